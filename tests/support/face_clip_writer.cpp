/*
 * Serialises a face clip plan: magic, header words, optional idle settings and host values, then
 * the tracks. The version decides which fields exist, and the helpers for stored layer and
 * parameter counts feed both the track count in the header and the loops that write the tracks, so
 * the two agree unless the plan overrides the count. Offsets are noted from the growing buffer
 * just before each field is written, so the order of the statements is the file layout.
 */
#include "support/face_clip_writer.h"

#include <cstring>

namespace qv::test {

namespace {

// Emits 32-bit words byte by byte, low byte first, so the result does not depend on the host; a
// swapped file reverses the value beforehand and comes out big-endian.
class Out {
 public:
  explicit Out(bool swapped) : swapped_(swapped) {}
  void U32(uint32_t v) {
    if (swapped_) v = __builtin_bswap32(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    U32(w);
  }
  std::vector<uint8_t> bytes;

 private:
  bool swapped_;
};

int32_t StoredLayers(const FaceClipPlan& p) { return p.version >= 2 ? p.layers : 32; }
int32_t StoredParams(const FaceClipPlan& p) { return p.version >= 3 ? p.params : 35; }

float At(const std::vector<float>& values, int32_t i) {
  return i < static_cast<int32_t>(values.size()) ? values[i] : 0.0f;
}

// Writes 22 words, or 21 below version 4, where the oscillator 0 switch is left out and the two
// scales move down by 4 bytes.
void Settings(Out& out, const FaceClipSettingsPlan& s, int32_t version) {
  for (int32_t v : s.sway_enabled) out.I32(v);
  for (float v : s.sway_speed) out.F32(v);
  for (float v : s.sway_amplitude) out.F32(v);
  out.I32(s.blink_enabled);
  out.F32(s.blink_interval_scale);
  for (int32_t v : s.blink_weights) out.I32(v);
  out.I32(s.gaze_enabled);
  out.F32(s.gaze_time_scale);
  out.F32(s.gaze_limit_x);
  out.F32(s.gaze_limit_y);
  out.I32(s.oscillators_enabled);
  if (version >= 4) out.I32(s.oscillator0_enabled);
  out.F32(s.oscillator_scale_a);
  out.F32(s.oscillator_scale_b);
}

}  // namespace

int32_t FaceClipTrackCount(const FaceClipPlan& plan) {
  // The 12 are 3 head angles, 3 head offsets, 4 gaze and 2 closure values; the 3 are the offsets
  // and scale. The 14 below are 10 variants and 4 keep values. A version 5 plan with 8 layers and
  // 2 parameters has 12 + 8 + 2 + 3 + 1 + 14 = 40.
  int32_t t = 12 + StoredLayers(plan) + StoredParams(plan) + 3;
  if (plan.version >= 5) t += 1;
  if (plan.version >= 2) t += 14;
  return t;
}

std::vector<uint8_t> BuildFaceClip(const FaceClipPlan& plan, bool swapped, FaceClipLayout* layout) {
  FaceClipLayout l;
  Out out(swapped);
  const int32_t layers = StoredLayers(plan), params = StoredParams(plan);
  const auto keys = static_cast<int32_t>(plan.keys.size());
  out.bytes = {'B', 'M', 'A', 'M'};
  // The magic goes in as bytes and bypasses U32, so it has to be reversed by hand.
  if (swapped) out.bytes = {'M', 'A', 'M', 'B'};
  l.version = out.bytes.size();
  out.I32(plan.version);
  l.frame_rate = out.bytes.size();
  out.F32(plan.frame_rate);
  l.track_count = out.bytes.size();
  // A negative plan value selects the computed count, here and for the key count below.
  out.I32(plan.track_count >= 0 ? plan.track_count : FaceClipTrackCount(plan));
  // Offsets of header fields the version lacks stay 0 in the layout.
  if (plan.version >= 2) {
    l.layers = out.bytes.size();
    out.I32(plan.layers);
  }
  if (plan.version >= 3) {
    l.params = out.bytes.size();
    out.I32(plan.params);
  }
  l.key_count = out.bytes.size();
  out.I32(plan.key_count >= 0 ? plan.key_count : keys);
  if (plan.version >= 2) {
    l.loop_first = out.bytes.size();
    out.I32(plan.loop_first);
    l.loop_end = out.bytes.size();
    out.I32(plan.loop_end);
    l.settings_flag = out.bytes.size();
    out.I32(plan.settings_flag);
    // Recorded even when the flag is 0 and nothing is written; it then equals the offset of what
    // follows.
    l.settings = out.bytes.size();
    if (plan.settings_flag != 0) Settings(out, plan.settings, plan.version);
  }
  l.host = out.bytes.size();
  if (plan.version >= 5) {
    for (float v : plan.host) out.F32(v);
  }
  l.tracks = out.bytes.size();

  // One track holds one value for each key, and tracks follow one another, so key k of track t is
  // at tracks + 4 * (t * keys + k). Adding or removing a call below needs the same change in
  // FaceClipTrackCount.
  auto track = [&](auto value_of) {
    for (const FaceClipKeyPlan& k : plan.keys) value_of(k);
  };
  for (int i = 0; i < 3; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(k.head_angles[i]); });
  for (int i = 0; i < 3; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(k.head_offset[i]); });
  for (int i = 0; i < 4; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(k.gaze[i]); });
  for (int i = 0; i < 2; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(k.closure[i]); });
  // A key with fewer layers than stored gets zeros through At; surplus ones are dropped.
  for (int32_t i = 0; i < layers; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(At(k.layers, i)); });
  for (int32_t i = 0; i < params; ++i) track([&](const FaceClipKeyPlan& k) { out.F32(At(k.params, i)); });
  track([&](const FaceClipKeyPlan& k) { out.F32(k.offset_x); });
  track([&](const FaceClipKeyPlan& k) { out.F32(k.offset_y); });
  track([&](const FaceClipKeyPlan& k) { out.F32(k.scale); });
  if (plan.version >= 5) track([&](const FaceClipKeyPlan& k) { out.F32(k.host_value4); });
  if (plan.version >= 2) {
    for (int i = 0; i < 10; ++i) track([&](const FaceClipKeyPlan& k) { out.I32(k.variants[i]); });
    track([&](const FaceClipKeyPlan& k) { out.F32(k.keep_head); });
    track([&](const FaceClipKeyPlan& k) { out.F32(k.keep_gaze); });
    track([&](const FaceClipKeyPlan& k) { out.F32(k.keep_closure); });
    track([&](const FaceClipKeyPlan& k) { out.F32(k.keep_layers); });
  }
  l.size = out.bytes.size();
  if (layout != nullptr) *layout = l;
  return out.bytes;
}

FaceClipPlan SampleClipPlan(int32_t keys) {
  FaceClipPlan plan;
  plan.loop_first = 0;
  plan.loop_end = keys - 1;
  for (int32_t k = 0; k < keys; ++k) {
    // Key 3, for example, has head angle 3, layer 0 at 0.3, offset 0.03 and scale 1.3; its other
    // layers are written as 0.
    FaceClipKeyPlan key;
    const auto f = static_cast<float>(k);
    key.head_angles = {f, 0, 0};
    key.layers = {f / 10};
    key.offset_x = f / 100;
    key.scale = 1 + f / 10;
    plan.keys.push_back(key);
  }
  return plan;
}

}  // namespace qv::test
