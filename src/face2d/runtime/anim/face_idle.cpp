/*
 * Turns elapsed time into a face's pose: head sway, blinks, gaze jitter, layer oscillators and
 * waves, plus the look, eye lock, turn, shift and closure transitions. FaceInitIdleMotion
 * allocates the per-layer arrays and sets the defaults, and it or FaceFreeIdleMotion releases
 * them. FaceUpdateIdleMotion then runs one step function per part, all working on face.idle, and
 * ComposePose mixes their results into face.pose. The step order matters because the look result
 * feeds the eye lock, the blinks' lid floor and the gaze, and the blink result feeds the gaze. A
 * start time of 0 means not started yet throughout.
 */
#include "face2d/runtime/anim/face_idle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/face_random.h"
#include "face2d/runtime/face_system.h"

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;
// The oscillators' phases are the first seven entries of the phase array.
constexpr int kOscillators = 7;
// Outputs 0 to 4 come from StepOscillators and those from 5 up from StepLayerWaves. Entries 5 and
// 6 of the phase array are read by both functions.
constexpr int kFirstWaveLayer = 5;
// Each weight is 0.7 times the one before, so the earliest of the four samples weighs most.
constexpr float kSampleWeights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
// Advance of oscillators 1..6 per 1/30 s.
constexpr float kOscillatorRates[6] = {3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
constexpr float kOscillator0Rate = 3.5f;

float Sin(float degrees) { return static_cast<float>(std::sin(degrees * kDegrees)); }

// A duration in whole milliseconds from a float product (speed x 30 x n),
// truncated; kept inside 0..2^31 so an odd setting cannot convert out of range.
uint32_t TruncMs(float ms) {
  // Written as a negated test so that NaN also gives 0.
  if (!(ms > 0.0f)) return 0;
  // The float constant rounds to 2^31, so whatever passes this test lies below 2^31 and the cast
  // is defined.
  if (ms >= 2147483647.0f) return 2147483647u;
  return static_cast<uint32_t>(ms);
}

// At least seven entries, because the oscillator code uses fixed indices up to 6 even on a face
// with fewer layers.
int32_t LayerCapacity(const FaceContext& face) { return std::max(face.layer_count, kOscillators); }

// The pointer is stored even when the allocation fails, so after a failure FreeArrays sees null
// there and not a stale address.
template <typename T>
bool TakeLayerArray(T** array, int32_t capacity) {
  *array = static_cast<T*>(FaceAllocZeroed(static_cast<size_t>(capacity), sizeof(T)));
  return *array != nullptr;
}

// Moves one sway angle between random targets. When a segment runs out, the old target becomes the
// new starting point and a new length and target are drawn. The length starts at 0 on a reset
// channel, so its first step draws at once.
void StepSway(FaceSwayChannel& c, uint32_t now) {
  if (c.segment_start == 0) c.segment_start = now;
  c.elapsed = now - c.segment_start;
  if (c.elapsed >= c.segment_length && c.enabled == 1) {
    c.segment_start = now;
    c.elapsed = 0;
    const int32_t r = FaceRandom();
    // At speed 1 this gives 600 to 2070 ms for remainders 0 to 49; a larger speed makes the
    // segment longer.
    c.segment_length = TruncMs(c.speed * 30.0f * static_cast<float>(20 + r % 50));
    c.from = c.to;
    const int32_t r2 = FaceRandom();
    // The target covers about plus or minus the amplitude: with amplitude 6, a remainder of 0
    // gives -6 and 99 gives 5.88.
    c.to = (static_cast<float>(r2 % 100) * 0.01f - 0.5f) * 2.0f * c.amplitude;
  }
  // Guards the division; a segment of no length leaves the value as it was.
  if (c.segment_length > 0) {
    const float e = static_cast<float>(c.elapsed) / static_cast<float>(c.segment_length);
    c.value = c.from + (c.to - c.from) * (c.ease_kind == 1 ? FaceEase(e) : FaceEase2(e));
  }
}

// Milliseconds since a lid movement began, as an index into the lid rows:
// the slow half-closure holds its top from 200 ms to 1000 ms.
int32_t LidIndex(int32_t kind, int32_t t) {
  if (kind == 1) {
    // The pause takes 800 ms out of the row's time, so 1001 maps to 201 and the movement carries
    // on from where it was held.
    if (t > 1000) {
      t -= 800;
    } else if (t > 200) {
      t = 200;
    }
  }
  return std::clamp(t, 0, kFaceLidCurveLength - 1);
}

// The four sub-frame lid samples between the last update and now. Times are
// taken signed, so a movement that starts at this update samples its own
// beginning rather than a time before it.
void SampleLid(FaceLidCurve& lid, uint32_t start, uint32_t last, uint32_t now, float floor) {
  const int32_t kind = std::clamp(lid.kind, 0, kFaceLidCurveRows - 1);
  const float* row = FaceGetSystem().lid_curves[kind];
  const int32_t a = LidIndex(kind, static_cast<int32_t>(now - start));
  const int32_t b = LidIndex(kind, static_cast<int32_t>(last - start));
  const int32_t d = a - b;
  for (int j = 0; j < 4; ++j) {
    // Splits the index range since the last update into quarters, ending at now: from 10 to 50 it
    // reads entries 20, 30, 40 and 50.
    float sample = row[b + (d * (j + 1)) / 4];
    if (kind == 0) sample *= lid.depth;
    // The floor keeps the lid at least this far along while the look angle lowers it, whatever the
    // blink is doing.
    lid.samples[j] = std::max(sample, floor);
    lid.weights[j] = kSampleWeights[j];
  }
}

struct BlinkResult {
  bool started = false;
  bool jump = false;
  float half_closure = 0.0f;
};

// Starts a blink of random depth and kind whenever the interval since the last start has passed,
// then samples the lid curve. Sampling goes on when the timer is disabled, so a blink already
// begun still finishes.
BlinkResult StepBlinkTimer(FaceBlinkTimer& b, uint32_t last, uint32_t now, float floor) {
  BlinkResult result;
  if (b.start == 0) b.start = now;
  b.elapsed = now - b.start;
  if (b.elapsed >= b.interval && b.enabled != 0) {
    const float r = static_cast<float>(FaceRandom());
    // A draw of 8192 adds 0.2, giving a depth of 0.7, or 1.0 when weight 1 is zero. SampleLid
    // applies the depth to kind 0 alone.
    b.lid.depth = std::min(0.8f * r / 32767.0f + (b.weights[1] == 0 ? 0.8f : 0.5f), 1.0f);
    b.start = now;
    b.elapsed = 0;
    // 1200 to 2670 ms at scale 1, counted from the start of this blink.
    b.interval = TruncMs(b.interval_scale * 30.0f * static_cast<float>(40 + FaceRandom() % 50));
    const int32_t q = FaceRandom();
    // Summed in 64 bits so that large weights cannot overflow. With weights 5, 1 and 1, remainders
    // 0 to 4 pick kind 0, 5 picks kind 1 and 6 picks kind 2; weights that are all zero end at kind
    // 2. The same draw also decides the gaze jump, in three of five remainders.
    const int64_t sum = static_cast<int64_t>(b.weights[0]) + b.weights[1] + b.weights[2];
    const int64_t pick = sum > 0 ? q % sum : 0;
    b.lid.kind = pick < b.weights[0] ? 0 : pick < static_cast<int64_t>(b.weights[0]) + b.weights[1] ? 1 : 2;
    result.jump = q % 5 < 3;
    result.started = true;
  }
  SampleLid(b.lid, b.start, last, now, floor);
  if (b.enabled != 0 && b.lid.kind == 1) result.half_closure = b.lid.samples[3];
  return result;
}

// Plays a requested blink once. It reports a start on the update whose time equals its start time,
// which is the first update when start was left at 0.
BlinkResult StepForcedBlink(FaceForcedBlink& f, uint32_t last, uint32_t now, float floor) {
  BlinkResult result;
  if (f.active == 0) return result;
  if (f.start == 0) f.start = now;
  f.elapsed = now - f.start;
  if (f.elapsed == 0) {
    result.started = true;
    result.jump = FaceRandom() % 5 < 3;
  }
  SampleLid(f.lid, f.start, last, now, floor);
  // Callers test active after this step, so on the update that clears it the gaze and the lids
  // already follow the timer's blink again.
  if (f.elapsed >= static_cast<uint32_t>(kFaceLidCurveLength)) f.active = 0;
  if (f.active != 0 && f.lid.kind == 1) result.half_closure = f.lid.samples[3];
  return result;
}

float Jump(float step) { return static_cast<float>(FaceRandom() % 21 - 10) * step; }

// Moves the gaze by small random drifts at intervals, and by a larger jump at some blink starts. A
// blink start also restarts the drift interval.
void StepGaze(FaceGazeJitter& g, const BlinkResult& blink, bool looking, uint32_t now) {
  const float push = blink.half_closure * -0.07f;
  if (blink.started) {
    g.start = now;
    if (blink.jump && g.enabled != 0) {
      g.x = std::clamp(Jump(0.005f), -g.limit_x, g.limit_x);
      g.y = std::clamp(Jump(0.001f), -g.limit_y, g.limit_y);
    }
  }
  if (g.start == 0) g.start = now;
  g.elapsed = now - g.start;
  if (g.elapsed >= g.interval && g.enabled != 0) {
    g.x += Jump(0.002f);
    g.y += Jump(0.0006f);
    g.start = now;
    // 630 ms at a time scale of 1.
    g.interval = TruncMs(g.time_scale * 30.0f * 21.0f);
    g.x = std::clamp(g.x, -g.limit_x, g.limit_x);
    g.y = std::clamp(g.y, -g.limit_y, g.limit_y);
  }
  // While a half-closure is under way its downward push replaces the vertical jitter altogether.
  if (push < 0.0f) g.y = push;
  const float step = looking ? 0.01f : 0.02f;
  // Limits sideways movement per update, not per unit of time. The clipped value is stored back in
  // x, so a jump from 0 to 0.05 becomes 0.02, or 0.01 while looking.
  g.x = std::clamp(g.x, g.previous_x - step, g.previous_x + step);
  g.x = std::clamp(g.x, -0.1f, 0.1f);
  g.previous_x = g.x;
}

// Outputs are computed before the phases advance, so the first update shows the initial phases. At
// -90 degrees the sine is -1, which makes outputs 0, 1 and 4 begin at 0.
void StepOscillators(FaceLayerWaves& w, float frames) {
  const float* p = w.phase;
  w.output[0] = (0.3f + 0.3f * Sin(p[2])) * w.gain[0];
  w.output[1] = (0.3f + 0.3f * Sin(p[3])) * w.gain[1];
  w.output[2] = FaceEase(0.3f * (Sin(p[5]) + Sin(p[6])) + 0.1f) * w.gain[2];
  w.output[3] = (0.25f * (Sin(p[1]) + Sin(p[4])) + 0.1f) * w.gain[3];
  w.output[4] = (0.5f + 0.5f * Sin(p[0])) * w.gain[4];
  if (w.oscillators_enabled == 1) {
    for (int i = 0; i < 6; ++i) {
      w.phase[1 + i] += frames * kOscillatorRates[i] / w.oscillator_scale_a;
      if (w.phase[1 + i] >= 360.0f) w.phase[1 + i] -= 360.0f;
    }
  }
  if (w.oscillator0_enabled == 1) {
    w.phase[0] += frames * kOscillator0Rate / w.oscillator_scale_b;
    if (w.phase[0] >= 360.0f) w.phase[0] -= 360.0f;
  }
}

// Runs a triangular wave per enabled layer, rising over phases 0 to 180 and falling back until
// 360. A stop request fades all of them linearly over stop_length and then switches the waves off.
void StepLayerWaves(FaceLayerWaves& w, int32_t layers, float frames, uint32_t now) {
  if (w.active == 0) return;
  if (w.stopping != 0 && w.stop_latched == 0) {
    w.stop_latched = 1;
    w.stop_start = now;
  }
  float fade = 1.0f;
  if (w.stopping != 0) {
    // A stop of no length ends the waves at once.
    fade = w.stop_length > 0
               ? std::max(1.0f - static_cast<float>(now - w.stop_start) / static_cast<float>(w.stop_length),
                          0.0f)
               : 0.0f;
  }
  for (int32_t i = kFirstWaveLayer; i < layers; ++i) {
    if (w.enabled[i] == 0) continue;
    if (now - w.start[i] > w.delay[i]) {
      const float step = frames * w.speed[i];
      // When stopping, a wave still rising runs backwards while one already falling continues, so
      // both head down.
      w.phase[i] += (w.stopping != 0 && w.phase[i] < 180.0f) ? -step : step;
      // A finished cycle restarts at 0 without touching its start time, so the delay is not waited
      // for again.
      if (w.phase[i] >= 360.0f) {
        w.phase[i] = 0.0f;
        w.output[i] = 0.0f;
        continue;
      }
    }
    // With amplitude 1 and no fade, phases 90 and 270 both give 0.5.
    const float shape = w.phase[i] < 180.0f ? w.phase[i] : 360.0f - w.phase[i];
    w.output[i] = fade * w.amplitude[i] * shape / 180.0f;
  }
  if (w.stopping != 0 && fade <= 0.0f) {
    w.active = 0;
    w.stopping = 0;
    w.stop_latched = 0;
    // Once active is 0 this function returns early, so the outputs must be cleared here or their
    // last values would stay in the pose.
    for (int32_t i = kFirstWaveLayer; i < layers; ++i) {
      if (w.enabled[i] != 0) w.output[i] = 0.0f;
    }
  }
}

void StepTransition4(FaceTransition4& t, uint32_t now) {
  const float w = FaceTransitionWeight(&t.start, &t.elapsed, t.length, now, true);
  for (FaceTriple& v : t.values) FaceApplyWeight(&v, w);
}

struct LookResult {
  bool active = false;
  float lid_floor = 0.0f;
};

LookResult StepLook(FaceLookState& l, uint32_t now) {
  // Gaze and angles move linearly, the gain eased.
  const float w = FaceTransitionWeight(&l.start, &l.elapsed, l.length, now, false);
  const float g = FaceEase(w);
  FaceApplyWeight(&l.gaze_x, w);
  FaceApplyWeight(&l.gaze_y, w);
  FaceApplyWeight(&l.angle_x, w);
  FaceApplyWeight(&l.angle_y, w);
  FaceApplyWeight(&l.gain, g);
  LookResult result;
  result.active = l.angle_x.current != 0.0f || l.angle_y.current != 0.0f;
  if (l.angle_x.current > 0.0f) {
    l.layer2_offset = 0.1f * l.angle_x.current;
    result.lid_floor = 0.0f;
  } else {
    // Negative angles raise the lid floor: -8 with the default factor of -0.0375 gives 0.3.
    result.lid_floor = l.angle_x.current * l.lid_factor;
  }
  return result;
}

// Must run after StepLook, because it overwrites the gaze that StepLook has just computed. It does
// so during its transition and for as long as mode is 1; otherwise the look's gaze stands.
void StepEyeLock(FaceEyeLock& k, FaceLookState& look, uint32_t now) {
  const float w = FaceTransitionWeight(&k.start, &k.elapsed, k.length, now, false);
  FaceApplyWeight(&k.gaze_x, w);
  FaceApplyWeight(&k.gaze_y, w);
  FaceApplyWeight(&k.gain, FaceEase(w));
  if (k.elapsed < k.length || k.mode == 1) {
    look.gaze_x.current = k.gaze_x.current;
    look.gaze_y.current = k.gaze_y.current;
  }
}

void StepClosure(FaceEyeClosure& c, uint32_t now) {
  FaceApplyWeight(&c.closure, FaceTransitionWeight(&c.start, &c.elapsed, c.length, now, true));
  c.open = 1.0f - c.closure.current;
}

// Combines the stepped state into the pose, so it has to run after all the steps. Head angles are
// set before the gaze because the lock branch reads pose.head_angles.
void ComposePose(FaceContext& face, bool forced) {
  FaceIdleState& s = face.idle;
  FacePose& pose = face.pose;
  const FaceLidCurve& lid = forced ? s.forced_blink.lid : s.blink.lid;
  for (int e = 0; e < 2; ++e) FaceSetLidSamples(&face, e, lid.samples, lid.weights);

  const float g = s.look.gain.current;
  const float scale = s.head_turn.values[3].current;
  const float look_angles[3] = {s.look.angle_x.current, s.look.angle_y.current, s.look.third_angle};
  float angles[3];
  for (int a = 0; a < 3; ++a) {
    // The look gain scales sway and head turn but not the look's own angles; at gain 0 the head
    // follows the look alone.
    angles[a] = g * (scale * s.sway[a].value + s.head_turn.values[a].current) + look_angles[a];
  }
  FaceSetHeadAngles(&face, angles);

  float x = s.look.gaze_x.current + s.gaze.x;
  float y = s.look.gaze_y.current + s.gaze.y;
  // A locked gaze gets a correction from the head angles: a second angle of 5 adds 0.02 to x. The
  // lock gain scales the jitter, and at 0 removes it.
  if (s.lock.mode == 1) {
    x = s.look.gaze_x.current + 0.004f * pose.head_angles[1] + s.lock.gain.current * s.gaze.x;
    y = s.look.gaze_y.current - 0.001f * pose.head_angles[0] + s.lock.gain.current * s.gaze.y;
  }
  const float gaze[2] = {x, y};
  for (int e = 0; e < 2; ++e) FaceSetGaze(&face, e, gaze);

  const int32_t n = face.layer_count;
  const float wave_scale = s.fade.wave_scale.current;
  for (int32_t i = 0; i < n; ++i) pose.layer_values[i] = wave_scale * s.waves.output[i] + s.fade.current[i];
  // Layer 4 takes the oscillator directly, bypassing the wave scale and the fade computed just
  // above.
  if (s.waves.oscillator0_enabled == 1 && n > 4) pose.layer_values[4] = s.waves.output[4];
  if (n > 2) pose.layer_values[2] = g * pose.layer_values[2] + s.look.layer2_offset;
  FaceComposeMouth(&face);

  for (int e = 0; e < 2; ++e) FaceSetClosure(&face, e, s.closure.closure.current);
  const float offset[3] = {s.head_shift.values[0].current, s.head_shift.values[1].current,
                           s.head_shift.values[2].current};
  FaceSetHeadOffset(&face, offset);
}

// Releases the arrays and clears their pointers, so a repeated call finds nulls. A new per-layer
// array must be added both to the list and to the resets below.
void FreeArrays(FaceContext& face) {
  FaceLayerWaves& w = face.idle.waves;
  void* arrays[] = {w.enabled,
                    w.start,
                    w.delay,
                    w.speed,
                    w.amplitude,
                    w.phase,
                    w.output,
                    w.gain,
                    face.idle.fade.current,
                    face.idle.fade.from,
                    face.idle.fade.to,
                    face.pose.layer_values};
  for (void* a : arrays) FaceFree(a);
  w.enabled = nullptr;
  w.start = nullptr;
  w.delay = nullptr;
  w.speed = nullptr;
  w.amplitude = nullptr;
  w.phase = nullptr;
  w.output = nullptr;
  w.gain = nullptr;
  face.idle.fade.current = face.idle.fade.from = face.idle.fade.to = nullptr;
  face.pose.layer_values = nullptr;
}

}  // namespace

// Returns how far a transition has come, from 0 to 1 in the linear case, starting its clock on
// first use. A length of 0 returns 1 before the division is reached.
float FaceTransitionWeight(uint32_t* start, uint32_t* elapsed, uint32_t length, uint32_t now, bool eased) {
  if (*start == 0) *start = now;
  *elapsed = now - *start;
  if (*elapsed >= length) return 1.0f;
  const float e = static_cast<float>(*elapsed) / static_cast<float>(length);
  return eased ? FaceEase(e) : e;
}

void FaceApplyWeight(FaceTriple* value, float w) {
  // At full weight the target is copied, so the end value carries no rounding error.
  value->current = w >= 1.0f ? value->to : value->from + w * (value->to - value->from);
}

// Returns 1 on success, 0 when out of memory and -1 for a null face. The old arrays are freed
// first, because resetting the state would lose their pointers; they must therefore be null or
// valid on entry.
int FaceInitIdleMotion(FaceContext* face) {
  if (face == nullptr) return -1;
  FreeArrays(*face);
  FaceIdleState& s = face->idle;
  s = FaceIdleState{};
  face->mouth_row_state = FaceMouthRowState{};
  face->mouth_row_active = 0;
  // Held in a local because the pose is reset after the allocations; on failure it is handed to
  // the pose so that FreeArrays releases it too.
  float* layer_values = nullptr;
  const int32_t capacity = LayerCapacity(*face);
  FaceLayerWaves& w = s.waves;
  if (!TakeLayerArray(&w.enabled, capacity) || !TakeLayerArray(&w.start, capacity) ||
      !TakeLayerArray(&w.delay, capacity) || !TakeLayerArray(&w.speed, capacity) ||
      !TakeLayerArray(&w.amplitude, capacity) || !TakeLayerArray(&w.phase, capacity) ||
      !TakeLayerArray(&w.output, capacity) || !TakeLayerArray(&w.gain, capacity) ||
      !TakeLayerArray(&s.fade.current, capacity) || !TakeLayerArray(&s.fade.from, capacity) ||
      !TakeLayerArray(&s.fade.to, capacity) || !TakeLayerArray(&layer_values, capacity)) {
    face->pose.layer_values = layer_values;
    FreeArrays(*face);
    FaceSetLastError(kFaceErrorOutOfMemory);
    return 0;
  }
  face->pose = FacePose{};
  face->pose.layer_values = layer_values;

  const int32_t ease_kinds[3] = {2, 1, 0};
  for (int c = 0; c < 3; ++c) {
    s.sway[c].enabled = 1;
    s.sway[c].amplitude = 6.0f;
    s.sway[c].speed = 1.0f;
    s.sway[c].ease_kind = ease_kinds[c];
  }
  s.blink.enabled = 1;
  s.blink.interval_scale = 1.0f;
  s.blink.weights[0] = 5;
  s.blink.weights[1] = 1;
  s.blink.weights[2] = 1;
  s.gaze.enabled = 1;
  s.gaze.limit_x = 0.1f;
  s.gaze.limit_y = 0.05f;
  s.gaze.time_scale = 1.0f;
  w.oscillators_enabled = 1;
  w.oscillator0_enabled = 1;
  w.oscillator_scale_a = 1.0f;
  w.oscillator_scale_b = 1.0f;
  for (int32_t i = 0; i < capacity; ++i) {
    w.speed[i] = 1.0f;
    w.amplitude[i] = 1.0f;
    w.phase[i] = -90.0f;
    w.gain[i] = 1.0f;
  }
  // The target is set along with the current value, since a transition of length 0 copies the
  // target over it at the first update.
  s.head_turn.values[3].current = s.head_turn.values[3].to = 1.0f;
  s.look.gain.current = s.look.gain.to = 1.0f;
  s.look.gaze_x_min = -0.07f;
  s.look.gaze_x_max = 0.07f;
  s.look.gaze_y_min = -0.05f;
  s.look.gaze_y_max = 0.05f;
  s.look.angle_min = -8.0f;
  s.look.angle_max = 8.0f;
  s.look.lid_factor = -0.0375f;
  s.lock.gain.current = s.lock.gain.to = 1.0f;
  s.fade.wave_scale = FaceTriple{1.0f, 1.0f, 1.0f};
  s.mouth.keep = FaceTriple{1.0f, 1.0f, 1.0f};
  s.mouth.layers[0] = 5;
  s.mouth.layers[1] = 6;
  s.mouth.layers[2] = 7;
  return 1;
}

void FaceFreeIdleMotion(FaceContext* face) {
  if (face != nullptr) FreeArrays(*face);
}

// Returns 1 when a new pose was composed, and 0 without changing anything when the arrays are
// absent or the time has not moved forward.
int FaceUpdateIdleMotion(FaceContext* face, uint32_t now) {
  if (face == nullptr || face->pose.layer_values == nullptr) return 0;
  FaceIdleState& s = face->idle;
  // This also rejects a time of 0, which the start fields use as their unset mark.
  if (!(now > s.last_update)) return 0;
  // The first update covers no time, so frames is 0 and nothing jumps ahead by the whole clock
  // value.
  if (s.last_update == 0) s.last_update = now;
  const uint32_t last = s.last_update;
  // A frame is 30 ms: a gap of 60 ms gives 2.0 and moves oscillator 0 by 7 degrees at scale 1.
  const float frames = static_cast<float>(now - last) / 30.0f;

  if (face->mouth_row_active != 0) FaceUpdateMouthRowTriggers(face, now);
  for (FaceSwayChannel& c : s.sway) StepSway(c, now);
  const LookResult look = StepLook(s.look, now);
  StepEyeLock(s.lock, s.look, now);
  const BlinkResult blink = StepBlinkTimer(s.blink, last, now, look.lid_floor);
  // The timer's blink keeps running beneath a forced one; its result is simply not used while the
  // forced blink is active.
  const BlinkResult forced = StepForcedBlink(s.forced_blink, last, now, look.lid_floor);
  StepGaze(s.gaze, s.forced_blink.active != 0 ? forced : blink, look.active, now);
  StepOscillators(s.waves, frames);
  StepLayerWaves(s.waves, face->layer_count, frames, now);
  StepTransition4(s.head_turn, now);
  FaceUpdateLayerFade(face, now);
  FaceUpdateMouth(face, now);
  StepClosure(s.closure, now);
  StepTransition4(s.head_shift, now);

  ComposePose(*face, s.forced_blink.active != 0);
  s.last_update = now;
  return 1;
}
