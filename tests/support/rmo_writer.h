#pragma once
// Motion ("rmo0") and camera-motion blocks made from scratch: one take of
// tracks of nine key channels each, compact or float keys, joint names, an
// optional bind table and, for camera motions, the lens block. The layout
// of what was built is returned too, so tests can break one field at a
// time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// A key: time and raw value (compact keys store the value as s16).
struct MotionKeyPlan {
  uint16_t time = 0;
  float value = 0.0f;
};

// Channels of one track: translation x, y, z, rotation x, y, z, scale x, y,
// z. An empty channel is absent.
struct MotionTrackPlan {
  std::array<std::vector<MotionKeyPlan>, 9> channels;
  uint32_t name = 0;                     // joint name hash
  std::array<float, 3> bindOffset = {};  // used when the plan has a bind table
};

struct RcmLensPlan {
  float aspect = 1.7777778f;
  float nearZ = 0.1f;
  float farZ = 10000.0f;
  float filmSizeInches = 1.417f;
  float focalLength = 36.0f;
};

struct MotionPlan {
  std::string magic = "rmo0";
  int16_t frameCount = 0;
  bool floatKeys = false;
  bool bindTable = false;
  std::vector<MotionTrackPlan> tracks;
  uint32_t extraTakes = 0;  // takes after take 0, copies of it
  bool lens = false;        // a camera motion: word 0x0A = the lens offset
  RcmLensPlan lensValues;
};

// Where the fields of a built block are.
struct MotionLayout {
  size_t body = 0;
  size_t takes = 0;
  size_t channels = 0;
  size_t keys = 0;
  size_t jointNames = 0;
  size_t bindTable = 0;  // 0 when none
  size_t lens = 0;       // 0 when none
  uint32_t channelCount = 0;
  uint32_t keyCount = 0;

  size_t BodyField(size_t at) const { return body + at; }
  // Channel record k (0..8) of track t.
  size_t ChannelRecord(int t, int k) const { return channels + 12 * (size_t(t) * 9 + size_t(k)); }
};

struct MotionFile {
  std::vector<uint8_t> bytes;
  MotionLayout layout;
};

MotionFile BuildMotion(const MotionPlan& plan);
inline std::vector<uint8_t> MotionBytes(const MotionPlan& plan) { return BuildMotion(plan).bytes; }

// A camera motion of three tracks (eye, target, lens) with float keys of
// positions only: eye and target keys per the given (time, x, y, z) lists
// and the lens track's translation z (the focal length) as one key at 0.
struct CameraKey {
  uint16_t time;
  float x, y, z;
};
MotionPlan CameraMotionPlan(int16_t frame_count, const std::vector<CameraKey>& eye,
                            const std::vector<CameraKey>& target, float focal_length);

void PutMotionWord16(std::vector<uint8_t>* bytes, size_t at, uint16_t value);
void PutMotionWord32(std::vector<uint8_t>* bytes, size_t at, uint32_t value);
uint16_t GetMotionWord16(const std::vector<uint8_t>& bytes, size_t at);
uint32_t GetMotionWord32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace qv::test
