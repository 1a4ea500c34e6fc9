/*
 * Plays keyframe clips on a face and fades between them. FaceStartClip makes a clip the incoming
 * one and opens a transition; FaceAnimateFrame, called with the frame's time, samples the current
 * and incoming clips into two slots, blends them and writes the result through the face's setters.
 * A side without a clip is filled from the live pose, so fading in from nothing and out to nothing
 * take the same path. When the transition's time has passed, the incoming clip becomes the current
 * one. Playback state is split between the face's clip driver and the clip itself (start time,
 * passes, stop request), so one clip object has one playback position.
 */
#include "face2d/runtime/anim/face_clip.h"

#include <algorithm>
#include <cstring>

#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"

namespace {

// Keyframe positions at or past this do not fit the clip's 32-bit counts:
// such a clip counts as over rather than wrapping.
constexpr double kPositionLimit = 2147483647.0;

// One side of the blend: the pose a clip (or the live pose) gives this
// frame, its idle settings and the host's results.
struct Slot {
  float head_angles[3];
  float head_offset[3];
  // Indexed by eye, then by axis; the two axes have different scales in the keyframes (see
  // Sample).
  float gaze[2][2];
  float closure[2];
  float lids[2][4];
  float* layers;  // the face's layer count (the driver's scratch), or null
  // The keyframe pair of the parameter values; null: the live values.
  const FaceClipKey* first;
  const FaceClipKey* second;
  // Weights of first and second, 1 - f and f for a position with fraction f.
  float a, b;
  int32_t variants[kFacePartGroups];
  FaceIdleSettings idle;
  FaceClipOutputs out;
};

// Layers the driver can blend: the face's, when its scratch arrays and
// live values exist.
int32_t DriverLayers(const FaceContext* face) {
  // Both scratch arrays are required because a transition fills two slots at once. A result of 0
  // leaves the slots' layers null, and blending and writing then skip the layers.
  if (face->layer_count <= 0 || face->pose.layer_values == nullptr || face->layer_arrays[0] == nullptr ||
      face->layer_arrays[1] == nullptr) {
    return 0;
  }
  return face->layer_count;
}

// Gathers the face's settings into the struct a clip also carries, so that BlendIdle can treat
// both sides alike. The numbers are the selectors of the idle getters: in the loop, c = 1 reads 1,
// 4 and 7.
FaceIdleSettings OwnIdleSettings(const FaceContext* face) {
  FaceIdleSettings s{};
  for (int32_t c = 0; c < 3; ++c) {
    s.sway_enabled[c] = FaceGetIdleSwitch(face, c);
    s.sway_speed[c] = FaceGetIdleValue(face, 3 + c);
    s.sway_amplitude[c] = FaceGetIdleValue(face, 6 + c);
  }
  s.blink_enabled = FaceGetIdleSwitch(face, 9);
  s.blink_interval_scale = FaceGetIdleValue(face, 10);
  FaceGetBlinkWeights(face, 11, s.blink_weights);
  s.gaze_enabled = FaceGetIdleSwitch(face, 12);
  s.gaze_time_scale = FaceGetIdleValue(face, 13);
  s.gaze_limit_x = FaceGetIdleValue(face, 14);
  s.gaze_limit_y = FaceGetIdleValue(face, 15);
  s.oscillators_enabled = FaceGetIdleSwitch(face, 16);
  s.oscillator0_enabled = FaceGetIdleSwitch(face, 20);
  s.oscillator_scale_a = FaceGetIdleValue(face, 17);
  s.oscillator_scale_b = FaceGetIdleValue(face, 18);
  return s;
}

// The live pose as it is now, with the face's own settings, offset 0, 0,
// scale 1 and host values 0.
void LivePose(const FaceContext* face, float* layers, Slot* slot) {
  const FacePose& pose = face->pose;
  std::memcpy(slot->head_angles, pose.head_angles, sizeof slot->head_angles);
  std::memcpy(slot->head_offset, pose.head_offset, sizeof slot->head_offset);
  for (int e = 0; e < 2; ++e) {
    slot->gaze[e][0] = pose.gaze[e][0];
    slot->gaze[e][1] = pose.gaze[e][1];
    slot->closure[e] = pose.closure[e];
    std::memcpy(slot->lids[e], pose.lid_samples[e], sizeof slot->lids[e]);
  }
  const int32_t n = DriverLayers(face);
  slot->layers = n > 0 ? layers : nullptr;
  if (n > 0) std::memcpy(layers, pose.layer_values, sizeof(float) * static_cast<size_t>(n));
  // With no keyframe pair, ParamValue falls back to the face's own parameter values, so a and b
  // are not used for this slot.
  slot->first = slot->second = nullptr;
  slot->a = 1.0f;
  slot->b = 0.0f;
  std::memcpy(slot->variants, face->selected_variants, sizeof slot->variants);
  slot->idle = OwnIdleSettings(face);
  slot->out = FaceClipOutputs{};
}

// Tells Sample which layers keep their full live value under a clip.
bool IsMouthLayer(const FaceContext* face, int32_t i) {
  const int32_t* m = face->idle.mouth.layers;
  return i == m[0] || i == m[1] || i == m[2];
}

// The keyframe pair of `clip` at time `t`: false when the clip is over.
// Looping clips update their passes here.
bool Locate(FaceClip* clip, uint32_t t, int32_t* first, int32_t* second, float* f) {
  const int64_t count = clip->key_count;
  if (clip->keys == nullptr || count < 1) return false;
  // Times are in milliseconds and the rate in keyframes per second: 550 ms at rate 30 gives p =
  // 16.5, so k = 16 and f = 0.5.
  const double p = static_cast<double>(t - clip->start_time) / 1000.0 * static_cast<double>(clip->frame_rate);
  if (!(p >= 0.0 && p < kPositionLimit)) return false;  // NaN or beyond the clip
  int64_t k = static_cast<int64_t>(p);
  *f = static_cast<float>(p - static_cast<double>(k));
  int64_t next = 0;
  if (clip->looping == 0) {
    // A clip that does not loop is over once k reaches key_count - 2: with 10 keys the last pair
    // played is 7 and 8.
    if (k >= count - 2) return false;
    next = k + 1;
  } else {
    const int64_t loop_first = clip->loop_first, loop_last = clip->loop_last;
    const int64_t span = loop_last - loop_first + 1;
    if (span < 1) return false;
    // The second key is held at loop_last, so the last key of the loop is shown unblended for one
    // keyframe's time and the jump back to loop_first is not interpolated.
    if (k <= loop_last) {
      next = std::min(k + 1, loop_last);
    } else if (clip->stop_request == 0) {
      // With a loop of 2..5 (span 4), k = 6 gives pass 1 and key 2, k = 9 gives pass 1 and key 5,
      // and k = 10 gives pass 2 and key 2.
      clip->passes = static_cast<int32_t>((k - loop_last - 1) / span + 1);
      k = (k - loop_last - 1) % span + loop_first;
      next = std::min(k + 1, loop_last);
    } else {
      // After a stop request, passes is no longer updated, so taking off the passes already made
      // lets the position run on past the loop without a jump. With the loop 2..5 and passes 1, k
      // = 9 maps to key 5 and k = 10 to key 6.
      k -= static_cast<int64_t>(clip->passes) * span;
      if (k > count - 2) return false;
      // Past the loop section the clip plays on keyframe by keyframe.
      next = k <= loop_last ? std::min(k + 1, loop_last) : k + 1;
    }
  }
  // The loop bounds come from the clip's data and may lie outside its keys; this check keeps
  // Sample from indexing beyond the array.
  if (k < 0 || k >= count || next < 0 || next >= count) return false;
  *first = static_cast<int32_t>(k);
  *second = static_cast<int32_t>(next);
  return true;
}

// Samples `clip` at `t` into `slot`; false (and the live pose) when the
// clip is over. The pose values are computed only when `advanced`.
bool Sample(const FaceContext* face, FaceClip* clip, uint32_t t, bool advanced, float* layers, Slot* slot) {
  int32_t i0 = 0, i1 = 0;
  float f = 0.0f;
  if (!Locate(clip, t, &i0, &i1, &f)) {
    LivePose(face, layers, slot);
    return false;
  }
  const FaceClipKey& k0 = clip->keys[i0];
  const FaceClipKey& k1 = clip->keys[i1];
  const float a = 1.0f - f, b = f;
  auto mix = [a, b](float x, float y) { return a * x + b * y; };
  slot->first = &k0;
  slot->second = &k1;
  slot->a = a;
  slot->b = b;
  slot->idle = clip->idle_settings;
  slot->out.offset_x = mix(k0.offset_x, k1.offset_x);
  slot->out.offset_y = mix(k0.offset_y, k1.offset_y);
  slot->out.scale = mix(k0.scale, k1.scale);
  slot->out.host_a = clip->host_a;
  slot->out.host_b = clip->host_b;
  // Variants cannot be mixed, so the nearer keyframe supplies them; at exactly halfway that is the
  // second.
  std::memcpy(slot->variants, a > 0.5f ? k0.variants : k1.variants, sizeof slot->variants);
  const int32_t n = DriverLayers(face);
  slot->layers = n > 0 ? layers : nullptr;
  // From here on the slot's pose floats stay unset when the time has not moved, so callers may
  // read them only when advanced is true. The outputs, variants and idle settings above are valid
  // either way.
  if (!advanced) return true;

  const FacePose& live = face->pose;
  // The keep factors say how much of the live pose is added on top of the clip: at 0 the clip
  // replaces it, at 1 the clip is a pure offset. A clip angle of 10 with keep 0.5 and a live angle
  // of 4 gives 12.
  const float keep_head = mix(k0.keep_head, k1.keep_head);
  const float keep_gaze = mix(k0.keep_gaze, k1.keep_gaze);
  const float keep_closure = mix(k0.keep_closure, k1.keep_closure);
  const float keep_layers = mix(k0.keep_layers, k1.keep_layers);
  for (int i = 0; i < 3; ++i) {
    slot->head_angles[i] = mix(k0.head_angles[i], k1.head_angles[i]) + keep_head * live.head_angles[i];
    slot->head_offset[i] = mix(k0.head_offset[i], k1.head_offset[i]) + keep_head * live.head_offset[i];
  }
  for (int e = 0; e < 2; ++e) {
    // Keyframe gaze is scaled to the live pose's units before the live part is added: a key value
    // of 5 becomes 0.5 on the first axis and 0.25 on the second.
    slot->gaze[e][0] = mix(k0.gaze[e][0], k1.gaze[e][0]) * 0.1f + keep_gaze * live.gaze[e][0];
    slot->gaze[e][1] = mix(k0.gaze[e][1], k1.gaze[e][1]) * 0.05f + keep_gaze * live.gaze[e][1];
    slot->closure[e] = mix(k0.closure[e], k1.closure[e]) + keep_closure * live.closure[e];
    // Keyframes supply no lid samples here; the live ones are scaled by the same factor as the
    // live closure.
    for (int j = 0; j < 4; ++j) slot->lids[e][j] = keep_closure * live.lid_samples[e][j];
  }
  // Only the layers both the face and the clip have are read from the clip.
  const int32_t carried = std::min(n, clip->layer_count);
  for (int32_t i = 0; i < n; ++i) {
    const float value = i < carried ? mix(k0.layer_values[i], k1.layer_values[i]) : 0.0f;
    if (IsMouthLayer(face, i)) {
      // Mouth layers ignore keep_layers, so live mouth movement stays at full strength while a
      // clip plays.
      layers[i] = live.layer_values[i] + value;
    } else {
      layers[i] = value + keep_layers * live.layer_values[i];
    }
  }
  return true;
}

// Gives the live value for a live-pose slot, and also for parameters past the fixed number of
// slots a keyframe holds, which a clip cannot drive.
float ParamValue(const FaceContext* face, const Slot& slot, int32_t i) {
  if (slot.first == nullptr || i >= kFaceClipParamSlots) return face->params[i].value;
  return slot.a * slot.first->params[i] + slot.b * slot.second->params[i];
}

// The pose floats of `slot` into the face; the lid weights stay.
void WritePose(FaceContext* face, const Slot& slot) {
  FaceSetHeadAngles(face, slot.head_angles);
  FaceSetHeadOffset(face, slot.head_offset);
  if (slot.layers != nullptr) FaceSetLayerValues(face, slot.layers);
  for (int32_t e = 0; e < 2; ++e) {
    FaceSetGaze(face, e, slot.gaze[e]);
    FaceSetClosure(face, e, slot.closure[e]);
    const float weights[4] = {face->pose.lid_weights[e][0], face->pose.lid_weights[e][1],
                              face->pose.lid_weights[e][2], face->pose.lid_weights[e][3]};
    FaceSetLidSamples(face, e, slot.lids[e], weights);
  }
}

void WriteVariants(FaceContext* face, const int32_t* variants) {
  for (int32_t g = 0; g < kFacePartGroups; ++g) {
    // This runs on each advanced frame, so a group already showing the wanted variant is left
    // alone.
    if (variants[g] != FaceGetPartVariant(face, g)) FaceSelectPartVariant(face, g, variants[g]);
  }
}

float Lerp(float x, float y, float w) { return (1.0f - w) * x + w * y; }

// Integers from the nearer side, floats blended.
FaceIdleSettings BlendIdle(const FaceIdleSettings& s1, const FaceIdleSettings& s2, float w) {
  // The copy settles whatever is not blended below, namely the switches and blink_weights; at w =
  // 0.5 they still come from s1.
  FaceIdleSettings r = w <= 0.5f ? s1 : s2;
  for (int c = 0; c < 3; ++c) {
    r.sway_speed[c] = Lerp(s1.sway_speed[c], s2.sway_speed[c], w);
    r.sway_amplitude[c] = Lerp(s1.sway_amplitude[c], s2.sway_amplitude[c], w);
  }
  r.blink_interval_scale = Lerp(s1.blink_interval_scale, s2.blink_interval_scale, w);
  r.gaze_time_scale = Lerp(s1.gaze_time_scale, s2.gaze_time_scale, w);
  r.gaze_limit_x = Lerp(s1.gaze_limit_x, s2.gaze_limit_x, w);
  r.gaze_limit_y = Lerp(s1.gaze_limit_y, s2.gaze_limit_y, w);
  r.oscillator_scale_a = Lerp(s1.oscillator_scale_a, s2.oscillator_scale_a, w);
  r.oscillator_scale_b = Lerp(s1.oscillator_scale_b, s2.oscillator_scale_b, w);
  return r;
}

// Slot 1 blended towards slot 2 by w, in slot 1.
void BlendPose(Slot* s1, const Slot& s2, int32_t layers, float w) {
  for (int i = 0; i < 3; ++i) {
    s1->head_angles[i] = Lerp(s1->head_angles[i], s2.head_angles[i], w);
    s1->head_offset[i] = Lerp(s1->head_offset[i], s2.head_offset[i], w);
  }
  for (int e = 0; e < 2; ++e) {
    for (int j = 0; j < 2; ++j) s1->gaze[e][j] = Lerp(s1->gaze[e][j], s2.gaze[e][j], w);
    s1->closure[e] = Lerp(s1->closure[e], s2.closure[e], w);
    for (int j = 0; j < 4; ++j) s1->lids[e][j] = Lerp(s1->lids[e][j], s2.lids[e][j], w);
  }
  // The result lands in the first scratch array, which s1's layers point to.
  for (int32_t i = 0; s1->layers != nullptr && s2.layers != nullptr && i < layers; ++i)
    s1->layers[i] = Lerp(s1->layers[i], s2.layers[i], w);
}

// During a transition the incoming clip is the one reported on, even though the current one is
// still visible.
const FaceClip* ChosenClip(const FaceContext* face) {
  return face->clips.incoming != nullptr ? face->clips.incoming : face->clips.current;
}

}  // namespace

// Returns -1 without a face, 0 when the clip is already current (nothing is restarted) and 1 when
// a transition was opened. A null clip fades to the live pose. The driver keeps the pointer, so
// the clip must outlive its playback. A call during a transition replaces the incoming clip and
// starts the fade anew.
int FaceStartClip(FaceContext* face, FaceClip* clip, uint32_t time, int32_t length, int32_t loop) {
  if (face == nullptr) return -1;
  FaceClipDriver& d = face->clips;
  if (clip == d.current) return 0;
  d.transition_weight = 0.0f;
  d.transition_length = length;
  d.transition_start = time;
  d.transition_active = 1;
  d.incoming = clip;
  if (clip != nullptr) {
    clip->stop_request = 0;
    clip->passes = 0;
    clip->start_time = time;
    clip->looping = loop != 0 ? 1 : 0;
  }
  for (int32_t i = 0; face->params != nullptr && i < face->param_count; ++i) {
    // A disabled parameter may hold an old value; zeroing it before enabling keeps that value out
    // of the fade.
    if (face->params[i].enabled == 0) face->params[i].value = 0.0f;
    face->params[i].enabled = 1;
  }
  return 1;
}

// Does not end the clip at once: Locate lets the running pass finish and then plays the keys after
// loop_last. FaceStartClip clears the request.
void FaceStopClipLoop(FaceContext* face) {
  if (face == nullptr) return;
  FaceClip* clip = face->clips.incoming != nullptr ? face->clips.incoming : face->clips.current;
  if (clip != nullptr) clip->stop_request = 1;
}

// Returns -1 without a face or clip, 0 before loop_first, 1 while looping, 2 in the section up to
// loop_last when no further repeat is due, and 3 after it. The position is taken at the driver's
// last_time, not at the present moment.
int32_t FaceGetClipState(const FaceContext* face) {
  if (face == nullptr) return -1;
  const FaceClip* clip = ChosenClip(face);
  if (clip == nullptr) return -1;
  const double p = static_cast<double>(face->clips.last_time - clip->start_time) / 1000.0 *
                   static_cast<double>(clip->frame_rate);
  // Positions that do not fit are set to the limit, since converting an out-of-range double to an
  // integer is undefined.
  const int64_t k =
      p >= 0.0 && p < kPositionLimit ? static_cast<int64_t>(p) : static_cast<int64_t>(kPositionLimit);
  const int64_t first = clip->loop_first, last = clip->loop_last;
  if (clip->looping == 0) {
    if (k < first) return 0;
    return k >= last ? 3 : 2;
  }
  if (clip->stop_request == 0) return k < first ? 0 : 1;
  if (k <= last) return k < first ? 0 : 2;
  const int64_t span = last - first + 1;
  // The same pass correction as in Locate: with the loop 2..5 and passes 1, k = 9 gives 2 and k =
  // 10 gives 3.
  return k - static_cast<int64_t>(clip->passes) * span > last ? 3 : 2;
}

int32_t FaceGetClipInfo(const FaceClip* clip, int32_t selector) {
  if (clip != nullptr) {
    switch (selector) {
      case 0:
        return clip->key_count;
      case 1:
        return clip->loop_first;
      case 2: {
        // For a loop of more than one key the answer is loop_last + 2, capped at the key count:
        // with 10 keys, 2..5 gives 7 and 2..8 gives 10. The sum is made in 64 bits so that it
        // cannot overflow.
        const int64_t last =
            static_cast<int64_t>(clip->loop_last) + (clip->loop_first != clip->loop_last ? 2 : 0);
        return static_cast<int32_t>(std::min<int64_t>(last, clip->key_count));
      }
      default:
        break;
    }
  }
  FaceSetLastError(kFaceErrorBadArgument);
  return -1;
}

// Returns 1 when a frame was produced, 0 when there is nothing to play or a clip has just ended,
// and -1 for a time before the last transition's start. The outputs are reset first, so they hold
// defaults on the early returns.
int FaceAnimateFrame(FaceContext* face, uint32_t time, FaceClipOutputs* out) {
  FaceClipOutputs unused;
  FaceClipOutputs& result = out != nullptr ? *out : unused;
  result = FaceClipOutputs{};
  if (face == nullptr) return 0;
  FaceClipDriver& d = face->clips;
  if (time < d.transition_start) return -1;
  // Must be taken before last_time is filled in on the next line, or the first frame would not
  // count as advanced and would write no pose.
  const bool advanced = time != d.last_time;
  if (d.last_time == 0) d.last_time = time;
  // Placed ahead of the returns for an idle driver, so idle motion is updated even when no clip
  // plays.
  FaceUpdateIdleMotion(face, time);

  float w = 0.0f;
  if (d.transition_active != 0) {
    // The comparison is strict, so the end time itself still belongs to the fade: with start 1000
    // and length 200, time 1200 draws w = 1 and a later frame makes the switch.
    if (time > d.transition_start + static_cast<uint32_t>(d.transition_length)) {
      d.current = d.incoming;
      d.incoming = nullptr;
      d.transition_weight = 0.0f;
      d.transition_active = 0;
      if (d.current == nullptr) return 0;
    } else {
      // A zero length would divide by zero; it counts as fully faded at the start time.
      w = d.transition_length == 0
              ? 1.0f
              : static_cast<float>(time - d.transition_start) / static_cast<float>(d.transition_length);
      d.transition_weight = w;
    }
  }
  const bool transition = d.transition_active != 0;
  auto* scratch1 = static_cast<float*>(face->layer_arrays[0]);
  auto* scratch2 = static_cast<float*>(face->layer_arrays[1]);

  Slot s1, s2;
  if (d.current != nullptr) {
    if (!Sample(face, d.current, time, advanced, scratch1, &s1)) {
      d.current = nullptr;
      // In a transition the fade goes on, because a failed Sample has already filled s1 with the
      // live pose.
      if (!transition) return 0;
    }
  } else {
    if (!transition) return 0;
    LivePose(face, scratch1, &s1);
  }
  if (d.incoming != nullptr) {
    if (!Sample(face, d.incoming, time, advanced, scratch2, &s2)) {
      d.incoming = nullptr;
      return 0;
    }
  } else if (transition) {
    // A transition without an incoming clip fades towards the live pose.
    LivePose(face, scratch2, &s2);
  }

  if (!transition) {
    // A repeated call with the same time writes nothing to the face and just returns the outputs
    // again.
    if (advanced) {
      WritePose(face, s1);
      for (int32_t i = 0; face->params != nullptr && i < face->param_count; ++i)
        face->params[i].value = ParamValue(face, s1, i);
      WriteVariants(face, s1.variants);
      FaceApplyIdleSettings(face, &s1.idle);
    }
    result = s1.out;
  } else {
    if (advanced) {
      BlendPose(&s1, s2, DriverLayers(face), w);
      WritePose(face, s1);
      const int32_t elapsed = static_cast<int32_t>(time - d.transition_start);
      for (int32_t i = 0; face->params != nullptr && i < face->param_count; ++i) {
        // Parameters do not follow w: each key gets its own pair of fade weights from the elapsed
        // time, so parameters can fade at different moments of the transition.
        const FaceFadeWeights fade =
            FaceParamFadeWeights(face, face->params[i].key, d.transition_length, elapsed);
        face->params[i].value =
            fade.incoming * ParamValue(face, s2, i) + fade.outgoing * ParamValue(face, s1, i);
      }
      WriteVariants(face, w <= 0.5f ? s1.variants : s2.variants);
      const FaceIdleSettings idle = BlendIdle(s1.idle, s2.idle, w);
      FaceApplyIdleSettings(face, &idle);
    }
    result.offset_x = Lerp(s1.out.offset_x, s2.out.offset_x, w);
    result.offset_y = Lerp(s1.out.offset_y, s2.out.offset_y, w);
    result.scale = Lerp(s1.out.scale, s2.out.scale, w);
    result.host_a = Lerp(s1.out.host_a, s2.out.host_a, w);
    result.host_b = Lerp(s1.out.host_b, s2.out.host_b, w);
  }
  d.last_time = time;
  return 1;
}
