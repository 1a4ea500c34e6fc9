#pragma once
// Face clip files ("BMAM", versions 0..5) made from a plan: the header by
// the version rules, the idle settings (88 or 84 bytes), the host values
// and every track, little-endian or fully byte-swapped, with the file
// offsets of the fields returned so that tests can break one. The writer
// keeps its own idea of the layout (plain words), so the tests do not lean
// on the runtime's records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

// The 22 idle-motion settings in their stored order.
struct FaceClipSettingsPlan {
  std::array<int32_t, 3> sway_enabled{1, 1, 1};
  std::array<float, 3> sway_speed{1, 1, 1};
  std::array<float, 3> sway_amplitude{6, 6, 6};
  int32_t blink_enabled = 1;
  float blink_interval_scale = 1;
  std::array<int32_t, 3> blink_weights{5, 1, 1};
  int32_t gaze_enabled = 1;
  float gaze_time_scale = 1;
  float gaze_limit_x = 0.1f, gaze_limit_y = 0.05f;
  int32_t oscillators_enabled = 1;
  int32_t oscillator0_enabled = 1;  // not stored in the 84-byte form
  float oscillator_scale_a = 1, oscillator_scale_b = 1;
};

struct FaceClipKeyPlan {
  std::array<float, 3> head_angles{};
  std::array<float, 3> head_offset{};
  std::array<float, 4> gaze{};  // eye 0 x, y, eye 1 x, y
  std::array<float, 2> closure{};
  std::vector<float> layers;  // missing entries are written as 0
  std::vector<float> params;
  float offset_x = 0, offset_y = 0, scale = 1;
  float host_value4 = 0;
  std::array<int32_t, 10> variants{};
  float keep_head = 0, keep_gaze = 0, keep_closure = 0, keep_layers = 0;
};

struct FaceClipPlan {
  int32_t version = 5;
  float frame_rate = 30;
  // The stored counts; a version that does not store A (below 2) or B
  // (below 3) writes the default's number of tracks (32, 35).
  int32_t layers = 8;
  int32_t params = 2;
  int32_t loop_first = 0, loop_end = 0;
  int32_t settings_flag = 1;
  FaceClipSettingsPlan settings;
  std::array<float, 4> host{0, 0, 0.5f, 0.5f};  // A, B and the two format values
  std::vector<FaceClipKeyPlan> keys;
  int32_t track_count = -1;  // -1: the count the version and counts give
  int32_t key_count = -1;    // -1: the number of keys
};

// Where BuildFaceClip put each field (offsets in the file).
struct FaceClipLayout {
  size_t version = 0, frame_rate = 0, track_count = 0, layers = 0, params = 0, key_count = 0;
  size_t loop_first = 0, loop_end = 0, settings_flag = 0, settings = 0, host = 0, tracks = 0;
  size_t size = 0;
};

// The track count a well-formed file of `plan`'s version and counts has.
int32_t FaceClipTrackCount(const FaceClipPlan& plan);
std::vector<uint8_t> BuildFaceClip(const FaceClipPlan& plan, bool swapped = false,
                                   FaceClipLayout* layout = nullptr);
// A version-5 clip of `keys` keyframes at 30 per second with 8 layers and
// 2 parameters; keyframe k has head angle x = k, layer 0 = k / 10, offset
// x = k / 100 and scale 1 + k / 10; loop 0 .. keys - 2.
FaceClipPlan SampleClipPlan(int32_t keys = 10);

}  // namespace qv::test
