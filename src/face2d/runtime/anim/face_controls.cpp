/*
 * Writes and reads the settings and steering state kept in face->idle; it moves nothing itself.
 * Single settings are reached through two lookups that turn an identifier into a pointer, and
 * FaceApplyIdleSettings sends a whole record through the same setters so that one set of rules
 * holds. The timed operations store a target beside the current value, put start and elapsed back
 * to 0 and leave the movement to later updates. The wave calls work on per-layer arrays, and those
 * that touch the arrays return -1 while there are none.
 */
#include "face2d/runtime/anim/face_controls.h"

#include <algorithm>
#include <cstring>

#include "face2d/runtime/face_system.h"

namespace {

constexpr int32_t kBlinkWeightsId = 11;
constexpr int32_t kLayerGainsId = 19;
// The reset in FaceSetLayerWaveTable and the single-layer calls work from this layer up; a wave
// table may still store entries for layers 1 to 4.
constexpr int32_t kFirstWaveLayer = 5;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The float setting of `id`, or null; `non_zero` tells its rule.
template <typename Face>
auto FloatSetting(Face* face, int32_t id, bool* non_zero) -> decltype(&face->idle.gaze.x) {
  // The return type follows the constness of the face, so one lookup serves the setter and the
  // const getter. Each setting returned here must therefore have the same type as gaze.x.
  auto& s = face->idle;
  *non_zero = false;
  switch (id) {
    case 3:
    case 4:
    case 5:
      *non_zero = true;
      // Identifiers 3 to 5 map to sway 0 to 2, so 4 is the speed of sway 1.
      return &s.sway[id - 3].speed;
    case 6:
    case 7:
    case 8:
      return &s.sway[id - 6].amplitude;
    case 10:
      *non_zero = true;
      return &s.blink.interval_scale;
    case 13:
      *non_zero = true;
      return &s.gaze.time_scale;
    case 14:
      return &s.gaze.limit_x;
    case 15:
      return &s.gaze.limit_y;
    case 17:
      *non_zero = true;
      return &s.waves.oscillator_scale_a;
    case 18:
      *non_zero = true;
      return &s.waves.oscillator_scale_b;
    default:
      // Identifiers of switches, blink weights and layer gains (9, 11 or 19, say) end here too,
      // which is how a wrong kind of identifier is refused.
      return nullptr;
  }
}

// The switch counterpart of FloatSetting. No rule is reported because a switch takes any integer,
// which is stored as given and not reduced to 0 or 1.
template <typename Face>
auto SwitchSetting(Face* face, int32_t id) -> decltype(&face->idle.gaze.enabled) {
  auto& s = face->idle;
  switch (id) {
    case 0:
    case 1:
    case 2:
      return &s.sway[id].enabled;
    case 9:
      return &s.blink.enabled;
    case 12:
      return &s.gaze.enabled;
    case 16:
      return &s.waves.oscillators_enabled;
    case 20:
      return &s.waves.oscillator0_enabled;
    default:
      return nullptr;
  }
}

// Returns 0 so that an operation can refuse in one statement; the getters call it for the error
// alone and return their own value.
int Refuse() {
  FaceSetLastError(kFaceErrorBadArgument);
  return 0;
}

// The sum is taken in 64 bits because three large weights would overflow 32: 3 x 2147483647 is
// 6442450941. Weights 1, 0, 0 pass; 0, 0, 0 do not.
bool WeightsValid(int32_t w0, int32_t w1, int32_t w2) {
  return w0 >= 0 && w1 >= 0 && w2 >= 0 && static_cast<int64_t>(w0) + w1 + w2 != 0;
}

// The phase pointer answers for all the per-layer arrays, so they must exist together, each with
// room for layer_count entries.
bool HasLayerArrays(const FaceContext* face) { return face->idle.waves.phase != nullptr; }

// Starting from the current value lets a new target interrupt a running transition without a jump:
// a value at 4 on its way from 0 to 10, sent back to 0, goes from 4 to 0.
void StartTriple(FaceTriple& t, float to) {
  t.from = t.current;
  t.to = to;
}

}  // namespace

int FaceApplyIdleSettings(FaceContext* face, const FaceIdleSettings* settings) {
  if (face == nullptr) return -1;
  if (settings == nullptr) return Refuse();
  const FaceIdleSettings& in = *settings;
  bool ok = true;
  for (int32_t c = 0; c < 3; ++c) {
    // &= evaluates its right side even when ok is already false, so a refused setting does not
    // stop the later ones; && would. With c = 1 the three calls write identifiers 1, 4 and 7.
    ok &= FaceSetIdleSwitch(face, c, in.sway_enabled[c]) == 1;
    ok &= FaceSetIdleValue(face, 3 + c, in.sway_speed[c]) == 1;
    ok &= FaceSetIdleValue(face, 6 + c, in.sway_amplitude[c]) == 1;
  }
  ok &= FaceSetIdleSwitch(face, 9, in.blink_enabled) == 1;
  ok &= FaceSetIdleValue(face, 10, in.blink_interval_scale) == 1;
  ok &= FaceSetBlinkWeights(face, kBlinkWeightsId, in.blink_weights[0], in.blink_weights[1],
                            in.blink_weights[2]) == 1;
  ok &= FaceSetIdleSwitch(face, 12, in.gaze_enabled) == 1;
  ok &= FaceSetIdleValue(face, 13, in.gaze_time_scale) == 1;
  ok &= FaceSetIdleValue(face, 14, in.gaze_limit_x) == 1;
  ok &= FaceSetIdleValue(face, 15, in.gaze_limit_y) == 1;
  ok &= FaceSetIdleSwitch(face, 16, in.oscillators_enabled) == 1;
  ok &= FaceSetIdleSwitch(face, 20, in.oscillator0_enabled) == 1;
  ok &= FaceSetIdleValue(face, 17, in.oscillator_scale_a) == 1;
  ok &= FaceSetIdleValue(face, 18, in.oscillator_scale_b) == 1;
  return ok ? 1 : 0;
}

int FaceSetIdleValue(FaceContext* face, int32_t id, float value) {
  if (face == nullptr) return -1;
  bool non_zero = false;
  float* setting = FloatSetting(face, id, &non_zero);
  // The check precedes the store, so a refused value leaves the old one. Negative values pass,
  // while -0 compares equal to 0 and is refused where zero is.
  if (setting == nullptr || (non_zero && value == 0.0f)) return Refuse();
  *setting = value;
  return 1;
}

// A null face gives 0 without setting an error, and 0 is also a legal value of some settings, so
// the result alone does not tell these cases apart.
float FaceGetIdleValue(const FaceContext* face, int32_t id) {
  if (face == nullptr) return 0.0f;
  bool non_zero = false;
  const float* setting = FloatSetting(face, id, &non_zero);
  if (setting == nullptr) {
    Refuse();
    return 0.0f;
  }
  return *setting;
}

int FaceSetIdleSwitch(FaceContext* face, int32_t id, int32_t value) {
  if (face == nullptr) return -1;
  int32_t* setting = SwitchSetting(face, id);
  if (setting == nullptr) return Refuse();
  *setting = value;
  return 1;
}

int32_t FaceGetIdleSwitch(const FaceContext* face, int32_t id) {
  if (face == nullptr) return -1;
  const int32_t* setting = SwitchSetting(face, id);
  if (setting == nullptr) {
    Refuse();
    return -1;
  }
  return *setting;
}

int FaceSetBlinkWeights(FaceContext* face, int32_t id, int32_t w0, int32_t w1, int32_t w2) {
  if (face == nullptr) return -1;
  // All three weights are checked before the first is written, so a refused call never leaves a
  // mixed set.
  if (id != kBlinkWeightsId || !WeightsValid(w0, w1, w2)) return Refuse();
  int32_t* weights = face->idle.blink.weights;
  weights[0] = w0;
  weights[1] = w1;
  weights[2] = w2;
  return 1;
}

int FaceGetBlinkWeights(const FaceContext* face, int32_t id, int32_t weights[3]) {
  if (face == nullptr) return -1;
  if (id != kBlinkWeightsId || weights == nullptr) return Refuse();
  std::memcpy(weights, face->idle.blink.weights, sizeof face->idle.blink.weights);
  return 1;
}

int FaceSetLayerGains(FaceContext* face, int32_t id, const float* gains) {
  if (face == nullptr || !HasLayerArrays(face)) return -1;
  if (id != kLayerGainsId || gains == nullptr) return Refuse();
  // No count is passed: the caller's array must hold layer_count floats. Layers below 5 are
  // written as well, and a gain of 1.5 is stored as 1.
  for (int32_t i = 0; i < face->layer_count; ++i) face->idle.waves.gain[i] = Clamp01(gains[i]);
  return 1;
}

int FaceGetLayerGains(const FaceContext* face, int32_t id, float* gains) {
  if (face == nullptr || !HasLayerArrays(face)) return -1;
  if (id != kLayerGainsId || gains == nullptr) return Refuse();
  for (int32_t i = 0; i < face->layer_count; ++i) gains[i] = face->idle.waves.gain[i];
  return 1;
}

namespace {

int StartTransition4(FaceTransition4& t, int32_t length, const float (&to)[4]) {
  // Checked before anything is written, so a refused call leaves a running transition as it was.
  // It also guards the cast below, where -1 would become 4294967295 ms.
  if (length < 0) return Refuse();
  for (int i = 0; i < 4; ++i) StartTriple(t.values[i], to[i]);
  t.start = 0;
  t.elapsed = 0;
  t.length = static_cast<uint32_t>(length);
  return 1;
}

}  // namespace

int FaceTurnHead(FaceContext* face, int32_t length, float x, float y, float z, float sway_scale) {
  if (face == nullptr) return -1;
  return StartTransition4(face->idle.head_turn, length, {x, y, z, Clamp01(sway_scale)});
}

int FaceShiftHead(FaceContext* face, int32_t length, float x, float y, float z, float w) {
  if (face == nullptr) return -1;
  return StartTransition4(face->idle.head_shift, length, {x, y, z, w});
}

int FaceLookAt(FaceContext* face, int32_t length, float u, float v, float gain) {
  if (face == nullptr) return -1;
  if (length < 0) return Refuse();
  FaceLookState& l = face->idle.look;
  // Maps 0..1 to -1..1 around the centre. For u = 0.75, v = 0.5, c is 0.5 and f is 0, so before
  // the limits gaze x aims at 0.1 and angle y at -5 degrees, with gaze y and angle x at 0.
  const float c = 2.0f * u - 1.0f;
  const float f = 2.0f * v - 1.0f;
  // std::clamp wants low <= high; limits set the wrong way round pin to the
  // maximum rather than misbehave.
  auto limit = [](float value, float lo, float hi) { return std::min(std::max(value, lo), hi); };
  StartTriple(l.gaze_x, limit(0.2f * c, l.gaze_x_min, l.gaze_x_max));
  StartTriple(l.gaze_y, limit(0.1f * f, l.gaze_y_min, l.gaze_y_max));
  // The axes cross here: the vertical position drives the angle about x, and the horizontal one,
  // negated, the angle about y.
  StartTriple(l.angle_x, limit(10.0f * f, l.angle_min, l.angle_max));
  StartTriple(l.angle_y, limit(-10.0f * c, l.angle_min, l.angle_max));
  StartTriple(l.gain, Clamp01(gain));
  l.start = 0;
  l.elapsed = 0;
  l.length = static_cast<uint32_t>(length);
  return 1;
}

int FaceSetLookLimits(FaceContext* face, float gaze_x_max, float gaze_x_min, float gaze_y_max,
                      float gaze_y_min, float angle_max, float angle_min, float lid_factor) {
  if (face == nullptr) return -1;
  // The limits are stored unchecked, maximum before minimum in each pair. FaceLookAt applies them
  // when it sets its targets; targets already stored are not recomputed here.
  FaceLookState& l = face->idle.look;
  l.gaze_x_max = gaze_x_max;
  l.gaze_x_min = gaze_x_min;
  l.gaze_y_max = gaze_y_max;
  l.gaze_y_min = gaze_y_min;
  l.angle_max = angle_max;
  l.angle_min = angle_min;
  l.lid_factor = lid_factor;
  return 1;
}

int FaceGetLookLimits(const FaceContext* face, float* gaze_x_max, float* gaze_x_min, float* gaze_y_max,
                      float* gaze_y_min, float* angle_max, float* angle_min, float* lid_factor) {
  if (face == nullptr) return -1;
  const FaceLookState& l = face->idle.look;
  // The order must match that of the output pointers below, since the two arrays are paired by
  // index. Null outputs are skipped.
  const float values[7] = {l.gaze_x_max, l.gaze_x_min, l.gaze_y_max, l.gaze_y_min,
                           l.angle_max,  l.angle_min,  l.lid_factor};
  float* out[7] = {gaze_x_max, gaze_x_min, gaze_y_max, gaze_y_min, angle_max, angle_min, lid_factor};
  for (int i = 0; i < 7; ++i) {
    if (out[i] != nullptr) *out[i] = values[i];
  }
  return 1;
}

int FaceLockEyes(FaceContext* face, int32_t length, float u, float v, float gain, int32_t mode) {
  if (face == nullptr) return -1;
  if (length < 0) return Refuse();
  FaceEyeLock& k = face->idle.lock;
  // The mode changes at once, while the gaze and gain are set up as transitions.
  k.mode = mode > 0 ? 1 : 0;
  // The lock has fixed limits of its own and ignores those of FaceSetLookLimits. u = 0.6 gives
  // 0.04; from u = 0.75 on, the result stays at 0.1.
  StartTriple(k.gaze_x, std::clamp(0.2f * (2.0f * u - 1.0f), -0.1f, 0.1f));
  StartTriple(k.gaze_y, std::clamp(0.2f * (2.0f * v - 1.0f), -0.07f, 0.07f));
  StartTriple(k.gain, Clamp01(gain));
  k.start = 0;
  k.elapsed = 0;
  k.length = static_cast<uint32_t>(length);
  return 1;
}

int FaceSetEyeClosure(FaceContext* face, int32_t length, float closure) {
  if (face == nullptr) return -1;
  if (length <= 0) return Refuse();
  FaceEyeClosure& c = face->idle.closure;
  StartTriple(c.closure, Clamp01(closure));
  c.start = 0;
  c.elapsed = 0;
  c.length = static_cast<uint32_t>(length);
  return 1;
}

int FaceForceBlink(FaceContext* face, int32_t kind, float depth) {
  if (face == nullptr) return -1;
  if (kind < 0 || kind > 2) return Refuse();
  FaceForcedBlink& f = face->idle.forced_blink;
  // A call during a forced blink starts it over with the new kind and depth.
  f.active = 1;
  f.start = 0;
  f.elapsed = 0;
  f.lid.kind = kind;
  f.lid.depth = Clamp01(depth);
  return 1;
}

int FaceSetLayerWaveTable(FaceContext* face, const FaceLayerWaveTable* table, int32_t swapped) {
  if (face == nullptr || table == nullptr || !HasLayerArrays(face)) return -1;
  FaceLayerWaves& w = face->idle.waves;
  // Only the wave's own settings are reset; phase, gain and output stay until FaceResetLayerWave
  // clears them. Layers 1 to 4 keep what an earlier table stored.
  for (int32_t i = kFirstWaveLayer; i < face->layer_count; ++i) {
    w.delay[i] = 0;
    w.speed[i] = 1.0f;
    w.amplitude[i] = 1.0f;
    w.enabled[i] = 0;
  }
  for (const FaceLayerWave& stored : table->entries) {
    FaceLayerWave entry = stored;
    // The swap works on a copy, so the caller's table stays unchanged, and it must precede the
    // range check: layer 7 in the opposite order reads as 0x07000000 and would be skipped.
    if (swapped != 0) {
      entry.layer = static_cast<int32_t>(FaceSwapValue32(static_cast<uint32_t>(entry.layer)));
      entry.delay = FaceSwapValue32(entry.delay);
      entry.speed = FaceSwapFloat(entry.speed);
      entry.amplitude = FaceSwapFloat(entry.amplitude);
    }
    // Layers outside the per-layer arrays are skipped.
    if (entry.layer <= 0 || entry.layer >= face->layer_count) continue;
    // When two entries name the same layer, the later one wins.
    w.delay[entry.layer] = entry.delay;
    w.speed[entry.layer] = entry.speed;
    w.amplitude[entry.layer] = entry.amplitude;
    w.enabled[entry.layer] = 1;
  }
  return 1;
}

int FaceSetLayerWave(FaceContext* face, int32_t layer, uint32_t delay, float speed, float amplitude,
                     int32_t enabled) {
  if (face == nullptr || !HasLayerArrays(face)) return -1;
  if (layer < kFirstWaveLayer || layer >= face->layer_count) return Refuse();
  FaceLayerWaves& w = face->idle.waves;
  w.delay[layer] = delay;
  w.speed[layer] = speed;
  w.amplitude[layer] = amplitude;
  // The start time is not touched, so a layer enabled after FaceStartLayerWaves keeps the one it
  // had until the next start.
  w.enabled[layer] = enabled;
  return 1;
}

int FaceStartLayerWaves(FaceContext* face, uint32_t now) {
  if (face == nullptr || !HasLayerArrays(face)) return -1;
  FaceLayerWaves& w = face->idle.waves;
  w.active = 1;
  // Clearing both stop fields cancels a fade-out in progress.
  w.stopping = 0;
  w.stop_latched = 0;
  for (int32_t i = 0; i < face->layer_count; ++i) {
    if (w.enabled[i] != 0) w.start[i] = now;
  }
  return 1;
}

int FaceStopLayerWaves(FaceContext* face, int32_t length) {
  if (face == nullptr) return -1;
  FaceLayerWaves& w = face->idle.waves;
  if (w.active == 0) return 1;
  w.stopping = 1;
  w.stop_latched = 0;
  // A negative length counts as 0 rather than being refused, and active stays set here because the
  // waves still have to fade.
  w.stop_length = static_cast<uint32_t>(std::max(length, 0));
  return 1;
}

int FaceResetLayerWave(FaceContext* face, int32_t layer) {
  if (face == nullptr || !HasLayerArrays(face)) return -1;
  // A layer out of range is silently accepted, unlike in FaceSetLayerWave.
  if (layer < kFirstWaveLayer || layer >= face->layer_count) return 1;
  FaceLayerWaves& w = face->idle.waves;
  w.phase[layer] = 0.0f;
  // This also discards a gain set through FaceSetLayerGains; delay, speed, amplitude, enabled and
  // start are kept.
  w.gain[layer] = 0.0f;
  w.output[layer] = 0.0f;
  return 1;
}
