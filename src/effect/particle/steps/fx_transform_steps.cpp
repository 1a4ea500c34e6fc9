/*
 * These steps give particles their position, rotation and scale, working on a packed block of
 * floats that a cursor in the step context walks through. Birth steps fill the block from random
 * ranges or curves, update steps move those values on and publish them to the context, and draw
 * steps copy them out or skip them. A step that keeps state reads it at the cursor and then
 * advances by that state's byte size. The birth, update and draw steps of one particle must
 * therefore agree on slice order and size, or later steps read floats that belong to another.
 * Small helpers hold the arithmetic, and the exported steps mostly choose an evaluator, an
 * integrator, a time source and a size.
 */
#include "effect/particle/steps/fx_transform_steps.h"

#include <cstring>

#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/fx_motion.h"
#include "effect/runtime/fx_curve.h"

namespace {

// The view starts at the cursor, so it must be taken before FxStepAdvance for the current slice,
// and taken again afterwards to reach the next one.
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }

// base + (2u - 1) x range, one draw.
float RangeDraw(FxStepContext* c, float base, float range) {
  // A unit draw of 0.5 gives the base itself. With base 10, range 2 and a draw of 0.75 the result
  // is 10 + 0.5 x 2 = 11.
  return base + (2.0f * FxRandomUnit(c->random) - 1.0f) * range;
}

// x, then y, then z.
void RangeDraw3(FxStepContext* c, const float* base, const float* range, float* out, float factor = 1.0f) {
  // The factor applies to the finished sum, so base and range share one unit, as in the rotation
  // births, which pass both in degrees and store radians.
  for (int i = 0; i < 3; ++i) out[i] = RangeDraw(c, base[i], range[i]) * factor;
}

// base x spawn direction + (2u - 1) x range, per component.
void DirectedDraw3(FxStepContext* c, const float* base, const float* range, float* out) {
  // Only the base follows the spawn direction; the random part spreads along the axis whatever the
  // direction is. Base 4, direction 0.5, range 1 and a draw of 0.75 give 4 x 0.5 + 0.5 = 2.5, and
  // a zero direction component still leaves the spread.
  for (int i = 0; i < 3; ++i) out[i] = RangeDraw(c, base[i] * c->spawn_direction[i], range[i]);
}

float Clamp0(float v) { return v < 0.0f ? 0.0f : v; }
void Clamp3(float* v) {
  for (int i = 0; i < 3; ++i) v[i] = Clamp0(v[i]);
}

void Copy3(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}
void Fill3(float* to, float v) {
  for (int i = 0; i < 3; ++i) to[i] = v;
}

// worldPosition = p x M + T, M's rows the images of the local axes.
void PublishWorld(FxStepContext* c, const float* p) {
  // The point is only read, so the block keeps the local position and the next update starts from
  // that, not from the world result. With rows (0,1,0), (-1,0,0), (0,0,1) and T = (10,0,0), the
  // point (1,2,0) becomes (8,1,0).
  const float* m = c->matrix_ref;
  const float* t = c->position_ref;
  for (int i = 0; i < 3; ++i) c->world_position[i] = p[0] * m[i] + p[1] * m[3 + i] + p[2] * m[6 + i] + t[i];
}

// The context gets both a copy and a pointer into the particle's block. The pointer refers to the
// stored velocity, so it is good only while that block stays in place.
void PublishVelocity(FxStepContext* c, float* v) {
  Copy3(c->velocity, v);
  c->velocity_ref = v;
}

// The birth position is local: it includes the spawn point but has not gone through the matrix.
void PublishBirth(FxStepContext* c, const float* p) { Copy3(c->birth_position, p); }

// The evaluators in one shape; the plain ones ignore seed and range.
using Eval3 = void (*)(const void* track, float* out, float time, FxCurveSeed seed, const float* range);
void Plain3(const void* track, float* out, float time, FxCurveSeed, const float*) {
  FxEvalCurve3(track, out, time);
}
void Plain3X(const void* track, float* out, float time, FxCurveSeed, const float*) {
  FxEvalCurve3X(track, out, time);
}
using Eval1 = void (*)(const void* track, float* out, float time, FxCurveSeed seed, float range);
void Plain1(const void* track, float* out, float time, FxCurveSeed, float) {
  *out = FxCurveSample(track, time);
}
// The range arrives by value and its address is passed on, so the pointer is valid only during the
// evaluator call.
void Random1(const void* track, float* out, float time, FxCurveSeed seed, float range) {
  FxEvalCurveRandom1(track, out, time, seed, &range);
}

// kAge follows the particle's normalized age directly, while kLife goes through FxLifeCurveTime,
// which can hold the curve at time 0.
enum class When { kAge, kLife };
float CurveTime(const FxStepContext* c, When when) {
  return when == When::kLife ? FxLifeCurveTime(c) : c->normalized_age;
}

// Position.
void PositionCurveInit(FxStepContext* c, const void* track, const float* range, Eval3 eval) {
  // The slice is six floats: the position in 0 to 2 and the spawn point in 3 to 5. The spawn point
  // is kept because PositionCurve evaluates the curve afresh and needs the anchor to add to it.
  float* s = Slice(c);
  Copy3(s + 3, c->spawn_point);
  // The random form uses the same seed here as in the updates, so the birth position lies on the
  // same variant of the curve that the particle follows later.
  eval(track, s, 0.0f, FxParticleCurveSeed(c), range);
  for (int i = 0; i < 3; ++i) s[i] += s[3 + i];
  PublishBirth(c, s);
  FxStepAdvance(c, 24);
}

// Floats 0 to 2 are overwritten with the bare curve offset, and the sum with the spawn point goes
// to a local array. Storing the sum is not needed, since nothing carries over from one update to
// the next except the spawn point in floats 3 to 5.
void PositionCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  eval(track, s, CurveTime(c, when), FxParticleCurveSeed(c), range);
  float p[3];
  for (int i = 0; i < 3; ++i) p[i] = s[i] + s[3 + i];
  PublishWorld(c, p);
  FxStepAdvance(c, 24);
}

// Here the curve is a speed, and floats 3 to 5 are a factor per axis, not an anchor. This fits the
// layout that FxStepPositionRangeInitWithVel writes, where they hold the spawn direction. With
// direction 0.5, speed 4 and a time step of 0.1, the stored position grows by 0.2.
void PositionAddCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  float speed[3];
  eval(track, speed, CurveTime(c, when), FxParticleCurveSeed(c), range);
  for (int i = 0; i < 3; ++i) s[i] += s[3 + i] * speed[i] * c->time_step;
  PublishWorld(c, s);
  FxStepAdvance(c, 24);
}

using Integrate2 = void (*)(float* value, const float* rate, const FxStepContext* c);
using Integrate3 = void (*)(float* value, float* rate, const float* acceleration, const FxStepContext* c);

// Slice layout is position, then velocity, 24 bytes. Integration comes before publishing, so the
// context sees the position after this update.
void PositionVel(FxStepContext* c, Integrate2 integrate) {
  float* s = Slice(c);
  integrate(s, s + 3, c);
  PublishVelocity(c, s + 3);
  PublishWorld(c, s);
  FxStepAdvance(c, 24);
}

// Slice layout is position, velocity, acceleration, 36 bytes. The integrator takes the velocity as
// writable, so the velocity is published after the call, not before it.
void PositionAcc(FxStepContext* c, Integrate3 integrate) {
  float* s = Slice(c);
  integrate(s, s + 3, s + 6, c);
  PublishVelocity(c, s + 3);
  PublishWorld(c, s);
  FxStepAdvance(c, 36);
}

// Rotation.
void RotationCurveInit(FxStepContext* c, const void* track, const float* range, Eval3 eval) {
  float* s = Slice(c);
  eval(track, s, 0.0f, FxParticleCurveSeed(c), range);
  // Tracks and their random ranges are in degrees, the block in radians. Converting after the
  // evaluation covers the curve value and its random offset together.
  for (int i = 0; i < 3; ++i) s[i] *= kFxDegreesToRadians;
  FxStepAdvance(c, 12);
}

// The angle is replaced, not accumulated, so the birth value in the block does not affect the
// result. Later readers get the angles through a pointer into the block.
void RotationCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  eval(track, s, CurveTime(c, when), FxParticleCurveSeed(c), range);
  for (int i = 0; i < 3; ++i) s[i] *= kFxDegreesToRadians;
  c->angles_ref = s;
  FxStepAdvance(c, 12);
}

// The curve gives a turning speed in degrees per unit of time, added to the radians already
// stored. A speed of 90 over a time step of 0.1 adds 9 degrees. The stored angle is not wrapped.
void RotationAddCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  float speed[3];
  eval(track, speed, CurveTime(c, when), FxParticleCurveSeed(c), range);
  for (int i = 0; i < 3; ++i) s[i] += speed[i] * kFxDegreesToRadians * c->time_step;
  c->angles_ref = s;
  FxStepAdvance(c, 12);
}

// One of the two integrators must be given; the acceleration form wins when it is not null, and
// otherwise vel is called without a check. The byte count has to match the choice: 24 for angle
// and velocity, 36 with acceleration.
void RotationIntegrate(FxStepContext* c, Integrate2 vel, Integrate3 acc, uint32_t bytes) {
  float* s = Slice(c);
  if (acc != nullptr) {
    acc(s, s + 3, s + 6, c);
  } else {
    vel(s, s + 3, c);
  }
  c->angles_ref = s;
  FxStepAdvance(c, bytes);
}

// Only the first three floats are copied; the byte count covers the whole slice, so the velocity
// and acceleration behind the angle are stepped over.
void OutRotation(FxStepContext* c, uint32_t bytes) {
  Copy3(c->angles, Slice(c));
  FxStepAdvance(c, bytes);
}

// Scale, three components.
void ScaleStore(FxStepContext* c, float* s, uint32_t bytes) {
  // The clamp changes the block as well as the published value, so a shrinking scale rests at zero
  // and builds up no negative debt. From 0.1 with a rate of -3 and a time step of 0.1, the sum
  // -0.2 is stored as 0, and a later positive rate grows it at once.
  Clamp3(s);
  Copy3(c->scale, s);
  FxStepAdvance(c, bytes);
}

// The scale is only stored here, not published to the context; that is left to the update steps.
void ScaleCurveInit(FxStepContext* c, const void* track, const float* range, Eval3 eval) {
  float* s = Slice(c);
  eval(track, s, 0.0f, FxParticleCurveSeed(c), range);
  Clamp3(s);
  FxStepAdvance(c, 12);
}

void ScaleCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  eval(track, s, CurveTime(c, when), FxParticleCurveSeed(c), range);
  ScaleStore(c, s, 12);
}

// The curve is a rate of change, so the stored scale carries the running sum and needs a birth
// step to give it a starting value.
void ScaleAddCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  float rate[3];
  eval(track, rate, CurveTime(c, when), FxParticleCurveSeed(c), range);
  for (int i = 0; i < 3; ++i) s[i] += rate[i] * c->time_step;
  ScaleStore(c, s, 12);
}

// The particle's scale comes from the block, while the node scale comes from whatever scale_ref
// points to, so scale_ref must be set before this runs.
void OutScale(FxStepContext* c, uint32_t bytes) {
  Copy3(c->particle_scale, Slice(c));
  Copy3(c->node_scale, c->scale_ref);
  FxStepAdvance(c, bytes);
}

// One value: the uniform scale and the one-value scale.
void ValueStore(FxStepContext* c, float* v, uint32_t bytes) {
  *v = Clamp0(*v);
  Fill3(c->scale, *v);
  FxStepAdvance(c, bytes);
}

// The caller works out the value first; this stores it without going below zero and moves the
// cursor, so a rate drawn next lands right behind it.
void ValueInit(FxStepContext* c, float value) {
  *Slice(c) = Clamp0(value);
  FxStepAdvance(c, 4);
}

// The gated form leaves the value alone while first_update is set, but still publishes it and
// advances, so the steps that follow find their own slices.
void ValueVel(FxStepContext* c, bool gated) {
  float* s = Slice(c);
  if (!gated || c->first_update == 0) s[0] += s[1] * c->time_step;
  ValueStore(c, s, 8);
}

// The value moves by the old rate plus half of this step's gain, which is exact for constant
// acceleration. With value 1, rate 2, acceleration 4 and a time step of 0.5, b is 2, the value
// becomes 1 + (2 + 1) x 0.5 = 2.5 and the rate 4. Updating the rate first would count the gain one
// and a half times.
void ValueAccHalf(FxStepContext* c) {
  float* s = Slice(c);
  const float b = s[2] * c->time_step;
  s[0] += (s[1] + b * 0.5f) * c->time_step;
  s[1] += b;
  ValueStore(c, s, 12);
}

// Unlike ValueAccHalf, the rate is updated first and the value then uses the new rate in full. The
// same numbers, value 1, rate 2, acceleration 4 and time step 0.5, give a rate of 4 and a value of
// 3. On the first update neither changes.
void ValueAccGated(FxStepContext* c) {
  float* s = Slice(c);
  if (c->first_update == 0) {
    s[1] += s[2] * c->time_step;
    s[0] += s[1] * c->time_step;
  }
  ValueStore(c, s, 12);
}

// No clamp is needed here, because ValueInit has already kept the stored value from going below
// zero.
void ValueLoad(FxStepContext* c) {
  Fill3(c->scale, *Slice(c));
  FxStepAdvance(c, 4);
}

// The slice is one float, so the evaluator must be one that writes component x alone; a
// three-component one would run over the next 8 bytes of the block.
void UniformCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  eval(track, s, CurveTime(c, when), FxParticleCurveSeed(c), range);
  ValueStore(c, s, 4);
}

// The rate is a single float on the stack, so this too takes only evaluators that write x alone.
void UniformAddCurve(FxStepContext* c, const void* track, const float* range, Eval3 eval, When when) {
  float* s = Slice(c);
  float rate;
  eval(track, &rate, CurveTime(c, when), FxParticleCurveSeed(c), range);
  s[0] += rate * c->time_step;
  ValueStore(c, s, 4);
}

// This is the counterpart of UniformCurve for one-component tracks. The two key layouts differ in
// size, 20 against 52 bytes, so a track must go to the family that matches it.
void Scale1Curve(FxStepContext* c, const void* track, float range, Eval1 eval, When when) {
  float* s = Slice(c);
  eval(track, s, CurveTime(c, when), FxParticleCurveSeed(c), range);
  ValueStore(c, s, 4);
}

void Scale1AddCurve(FxStepContext* c, const void* track, float range, Eval1 eval, When when) {
  float* s = Slice(c);
  float rate;
  eval(track, &rate, CurveTime(c, when), FxParticleCurveSeed(c), range);
  s[0] += rate * c->time_step;
  ValueStore(c, s, 4);
}

// The node scale is written only on request, from the first component of scale_ref. The one-value
// draws pass false, leave node_scale as it was and do not read scale_ref.
void OutValue(FxStepContext* c, uint32_t bytes, bool node_scale) {
  Fill3(c->particle_scale, *Slice(c));
  if (node_scale) Fill3(c->node_scale, c->scale_ref[0]);
  FxStepAdvance(c, bytes);
}

}  // namespace

// The particle part is the record's distance from the start of its block, taken from record_base
// and not from the cursor, so every step of one particle gets the same seed. It holds as long as
// the record keeps its place. Without a block the part stays 0, and such particles share one
// variant for a given track.
FxCurveSeed FxParticleCurveSeed(const FxStepContext* context) {
  FxCurveSeed seed;
  if (context->record_block != nullptr) {
    seed.particle = static_cast<uint32_t>(context->record_base - context->record_block);
  }
  seed.origin = context->emitter_record;
  return seed;
}

// The curve stays at time 0 until the scaled age passes 1, then jumps to the current normalized
// age. An age of 5000 scales to 0.5 and gives 0; an age of 20000 scales to 2 and gives
// normalized_age. A null header also gives 0.
float FxLifeCurveTime(const FxStepContext* context) {
  if (context->header == nullptr) return 0.0f;
  return static_cast<float>(context->header->age) * 0.0001f > 1.0f ? context->normalized_age : 0.0f;
}

// Position births.
void FxStepPositionInit(FxStepContext* c) {
  float* s = Slice(c);
  Copy3(s, c->spawn_point);
  PublishBirth(c, s);
  FxStepAdvance(c, 12);
}

void FxStepPositionRangeInit(FxStepContext* c, const float* base, const float* range) {
  float* s = Slice(c);
  RangeDraw3(c, base, range, s);
  // The spawn point is added after the draws, and the birth position is taken from the finished
  // sum, so it matches the stored position exactly.
  for (int i = 0; i < 3; ++i) s[i] += c->spawn_point[i];
  PublishBirth(c, s);
  FxStepAdvance(c, 12);
}

void FxStepPositionRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range) {
  FxStepPositionRangeInit(c, base, range);
  // The call above has already advanced past the position, so Slice now gives the velocity slot at
  // byte 12. Drawing position first and velocity second also fixes the order in which random
  // numbers are used.
  DirectedDraw3(c, velocity_base, velocity_range, Slice(c));
  FxStepAdvance(c, 12);
}

void FxStepPositionRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range) {
  FxStepPositionRangeVelInit(c, base, range, velocity_base, velocity_range);
  DirectedDraw3(c, acceleration_base, acceleration_range, Slice(c));
  FxStepAdvance(c, 12);
}

void FxStepPositionCurveInit(FxStepContext* c, const void* track) {
  PositionCurveInit(c, track, nullptr, Plain3);
}
void FxStepPositionCurveRandInit(FxStepContext* c, const void* track, const float* range) {
  PositionCurveInit(c, track, range, FxEvalCurveRandom3);
}

// The slot behind the position receives the spawn direction itself, without a draw. The add-curve
// updates multiply their speed by it.
void FxStepPositionRangeInitWithVel(FxStepContext* c, const float* base, const float* range) {
  FxStepPositionRangeInit(c, base, range);
  Copy3(Slice(c), c->spawn_direction);
  FxStepAdvance(c, 12);
}

// Position updates.
void FxStepPositionToWorld(FxStepContext* c) {
  PublishWorld(c, Slice(c));
  FxStepAdvance(c, 12);
}
void FxStepPositionIntegrateVel(FxStepContext* c) { PositionVel(c, FxIntegratePosition); }
void FxStepPositionIntegrateAcc(FxStepContext* c) { PositionAcc(c, FxIntegrateVelocity); }
void FxStepPositionIntegrateVelGated(FxStepContext* c) { PositionVel(c, FxIntegratePositionGated); }
void FxStepPositionIntegrateAccGated(FxStepContext* c) { PositionAcc(c, FxIntegrateVelocityGated); }

void FxStepPositionCurve(FxStepContext* c, const void* track) {
  PositionCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepPositionCurveRand(FxStepContext* c, const void* track, const float* range) {
  PositionCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepPositionCurveLife(FxStepContext* c, const void* track) {
  PositionCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepPositionCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  PositionCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}
void FxStepPositionAddCurve(FxStepContext* c, const void* track) {
  PositionAddCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepPositionAddCurveRand(FxStepContext* c, const void* track, const float* range) {
  PositionAddCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepPositionAddCurveLife(FxStepContext* c, const void* track) {
  PositionAddCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepPositionAddCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  PositionAddCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}

// Position draws.
void FxStepSkipPosition(FxStepContext* c) { FxStepAdvance(c, 12); }
// The skips must equal the slice sizes of the matching updates: 12 for a position, 24 with a
// velocity or a curve anchor, 36 with velocity and acceleration.
void FxStepSkipPositionVel(FxStepContext* c) { FxStepAdvance(c, 24); }
void FxStepSkipPositionVelAcc(FxStepContext* c) { FxStepAdvance(c, 36); }
void FxStepSkipPositionCurve(FxStepContext* c) { FxStepAdvance(c, 24); }

// Rotation births.
void FxStepRotationRangeInit(FxStepContext* c, const float* base, const float* range) {
  RangeDraw3(c, base, range, Slice(c), kFxDegreesToRadians);
  FxStepAdvance(c, 12);
}

void FxStepRotationRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range) {
  FxStepRotationRangeInit(c, base, range);
  // Velocity goes through the same step as the angle, so it too is converted from degrees to
  // radians and lands in the next 12 bytes. The integrators can then add it to the angle without a
  // conversion.
  FxStepRotationRangeInit(c, velocity_base, velocity_range);
}

void FxStepRotationRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range) {
  FxStepRotationRangeVelInit(c, base, range, velocity_base, velocity_range);
  FxStepRotationRangeInit(c, acceleration_base, acceleration_range);
}

void FxStepRotationCurveInit(FxStepContext* c, const void* track) {
  RotationCurveInit(c, track, nullptr, Plain3);
}
void FxStepRotationCurveRandInit(FxStepContext* c, const void* track, const float* range) {
  RotationCurveInit(c, track, range, FxEvalCurveRandom3);
}

// Rotation updates.
void FxStepRotationLoad(FxStepContext* c) {
  c->angles_ref = Slice(c);
  FxStepAdvance(c, 12);
}
void FxStepRotationIntegrateVel(FxStepContext* c) { RotationIntegrate(c, FxIntegratePosition, nullptr, 24); }
void FxStepRotationIntegrateAcc(FxStepContext* c) { RotationIntegrate(c, nullptr, FxIntegrateVelocity, 36); }
void FxStepRotationIntegrateVelGated(FxStepContext* c) {
  RotationIntegrate(c, FxIntegratePositionGated, nullptr, 24);
}
void FxStepRotationIntegrateAccGated(FxStepContext* c) {
  RotationIntegrate(c, nullptr, FxIntegrateVelocityGated, 36);
}

void FxStepRotationCurve(FxStepContext* c, const void* track) {
  RotationCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepRotationCurveRand(FxStepContext* c, const void* track, const float* range) {
  RotationCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepRotationCurveLife(FxStepContext* c, const void* track) {
  RotationCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepRotationCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  RotationCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}
void FxStepRotationAddCurve(FxStepContext* c, const void* track) {
  RotationAddCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepRotationAddCurveRand(FxStepContext* c, const void* track, const float* range) {
  RotationAddCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepRotationAddCurveLife(FxStepContext* c, const void* track) {
  RotationAddCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepRotationAddCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  RotationAddCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}

// Rotation draws.
void FxOutRotation(FxStepContext* c) { OutRotation(c, 12); }
void FxOutRotationSkipVel(FxStepContext* c) { OutRotation(c, 24); }
void FxOutRotationSkipVelAcc(FxStepContext* c) { OutRotation(c, 36); }

// Scale births.
void FxStepScaleRangeInit(FxStepContext* c, const float* base, const float* range) {
  float* s = Slice(c);
  RangeDraw3(c, base, range, s);
  Clamp3(s);
  FxStepAdvance(c, 12);
}

void FxStepScaleRangeVelInit(FxStepContext* c, const float* base, const float* range, const float* rate_base,
                             const float* rate_range) {
  FxStepScaleRangeInit(c, base, range);
  // Rates are stored without the clamp that the scale gets, since a negative rate is what makes a
  // particle shrink.
  RangeDraw3(c, rate_base, rate_range, Slice(c));
  FxStepAdvance(c, 12);
}

void FxStepScaleRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                const float* rate_base, const float* rate_range,
                                const float* acceleration_base, const float* acceleration_range) {
  FxStepScaleRangeVelInit(c, base, range, rate_base, rate_range);
  RangeDraw3(c, acceleration_base, acceleration_range, Slice(c));
  FxStepAdvance(c, 12);
}

void FxStepScaleCurveInit(FxStepContext* c, const void* track) { ScaleCurveInit(c, track, nullptr, Plain3); }
void FxStepScaleCurveRandInit(FxStepContext* c, const void* track, const float* range) {
  ScaleCurveInit(c, track, range, FxEvalCurveRandom3);
}

// Scale updates.
void FxStepScaleUnit(FxStepContext* c) { Fill3(c->scale, 1.0f); }
void FxStepScaleLoad(FxStepContext* c) {
  Copy3(c->scale, Slice(c));
  FxStepAdvance(c, 12);
}

void FxStepScaleIntegrateVel(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegratePosition(s, s + 3, c);
  ScaleStore(c, s, 24);
}
void FxStepScaleIntegrateAcc(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegrateVelocity(s, s + 3, s + 6, c);
  ScaleStore(c, s, 36);
}
// The clamp and the publishing in ScaleStore follow the integrator call either way, so the context
// receives a scale even when the value has not moved.
void FxStepScaleIntegrateVelGated(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegratePositionGated(s, s + 3, c);
  ScaleStore(c, s, 24);
}
void FxStepScaleIntegrateAccGated(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegrateVelocityGated(s, s + 3, s + 6, c);
  ScaleStore(c, s, 36);
}

void FxStepScaleCurve(FxStepContext* c, const void* track) {
  ScaleCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepScaleCurveRand(FxStepContext* c, const void* track, const float* range) {
  ScaleCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepScaleCurveLife(FxStepContext* c, const void* track) {
  ScaleCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepScaleCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  ScaleCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}
void FxStepScaleAddCurve(FxStepContext* c, const void* track) {
  ScaleAddCurve(c, track, nullptr, Plain3, When::kAge);
}
void FxStepScaleAddCurveRand(FxStepContext* c, const void* track, const float* range) {
  ScaleAddCurve(c, track, range, FxEvalCurveRandom3, When::kAge);
}
void FxStepScaleAddCurveLife(FxStepContext* c, const void* track) {
  ScaleAddCurve(c, track, nullptr, Plain3, When::kLife);
}
void FxStepScaleAddCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  ScaleAddCurve(c, track, range, FxEvalCurveRandom3, When::kLife);
}

// Scale draws.
void FxOutScaleUnit(FxStepContext* c) {
  // A unit scale has no slice, so nothing is read from the block and the cursor stays where it is.
  Fill3(c->particle_scale, 1.0f);
  Copy3(c->node_scale, c->scale_ref);
}
void FxOutScale(FxStepContext* c) { OutScale(c, 12); }
void FxOutScaleSkipVel(FxStepContext* c) { OutScale(c, 24); }
void FxOutScaleSkipVelAcc(FxStepContext* c) { OutScale(c, 36); }

// Uniform scale births.
void FxStepUniformScaleRangeInit(FxStepContext* c, const float* base, const float* range) {
  // Only x of each triple is used, with a single draw, so the three axes stay equal and the random
  // sequence moves by one number instead of three.
  FxStepRangeInit1B(c, base[0], range[0]);
}
void FxStepUniformScaleRangeVelInit(FxStepContext* c, const float* base, const float* range,
                                    const float* rate_base, const float* rate_range) {
  FxStepRangeVelInit1(c, base[0], range[0], rate_base[0], rate_range[0]);
}
void FxStepUniformScaleRangeVelAccInit(FxStepContext* c, const float* base, const float* range,
                                       const float* rate_base, const float* rate_range,
                                       const float* acceleration_base, const float* acceleration_range) {
  FxStepRangeVelAccInit1(c, base[0], range[0], rate_base[0], rate_range[0], acceleration_base[0],
                         acceleration_range[0]);
}
void FxStepUniformScaleXCurveInit(FxStepContext* c, const void* track) {
  float v;
  FxEvalCurve3X(track, &v, 0.0f);
  ValueInit(c, v);
}
void FxStepUniformScaleXCurveRandInit(FxStepContext* c, const void* track, const float* range) {
  float v;
  // The value goes to a local first, because ValueInit clamps it before it reaches the block. The
  // seed matches the one UniformCurve uses in the updates.
  FxEvalCurveRandom3X(track, &v, 0.0f, FxParticleCurveSeed(c), range);
  ValueInit(c, v);
}

// Uniform scale updates.
void FxStepUniformScaleLoad(FxStepContext* c) { ValueLoad(c); }
void FxStepUniformScaleIntegrateVel(FxStepContext* c) { ValueVel(c, false); }
void FxStepUniformScaleIntegrateAcc(FxStepContext* c) { ValueAccHalf(c); }
void FxStepUniformScaleIntegrateVelGated(FxStepContext* c) { ValueVel(c, true); }
void FxStepUniformScaleIntegrateAccGated(FxStepContext* c) { ValueAccGated(c); }

void FxStepUniformScaleXCurve(FxStepContext* c, const void* track) {
  UniformCurve(c, track, nullptr, Plain3X, When::kAge);
}
void FxStepUniformScaleXCurveRand(FxStepContext* c, const void* track, const float* range) {
  UniformCurve(c, track, range, FxEvalCurveRandom3X, When::kAge);
}
void FxStepUniformScaleXCurveLife(FxStepContext* c, const void* track) {
  UniformCurve(c, track, nullptr, Plain3X, When::kLife);
}
void FxStepUniformScaleXCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  UniformCurve(c, track, range, FxEvalCurveRandom3X, When::kLife);
}
void FxStepUniformScaleXAddCurve(FxStepContext* c, const void* track) {
  UniformAddCurve(c, track, nullptr, Plain3X, When::kAge);
}
void FxStepUniformScaleXAddCurveRand(FxStepContext* c, const void* track, const float* range) {
  UniformAddCurve(c, track, range, FxEvalCurveRandom3X, When::kAge);
}
void FxStepUniformScaleXAddCurveLife(FxStepContext* c, const void* track) {
  UniformAddCurve(c, track, nullptr, Plain3X, When::kLife);
}
void FxStepUniformScaleXAddCurveRandLife(FxStepContext* c, const void* track, const float* range) {
  UniformAddCurve(c, track, range, FxEvalCurveRandom3X, When::kLife);
}

// Uniform scale draws.
void FxOutUniformScaleUnit(FxStepContext* c) {
  Fill3(c->particle_scale, 1.0f);
  Fill3(c->node_scale, c->scale_ref[0]);
}
void FxOutUniformScale(FxStepContext* c) { OutValue(c, 4, true); }
void FxOutUniformScaleSkipVel(FxStepContext* c) { OutValue(c, 8, true); }
void FxOutUniformScaleSkipVelAcc(FxStepContext* c) { OutValue(c, 12, true); }

// One-value scale births.
void FxStepRangeInit1B(FxStepContext* c, float base, float range) { ValueInit(c, RangeDraw(c, base, range)); }

// Value and rate take one float each, 8 bytes in all, which is the slice ValueVel expects. The
// rate may be negative and is not clamped.
void FxStepRangeVelInit1(FxStepContext* c, float base, float range, float rate_base, float rate_range) {
  FxStepRangeInit1B(c, base, range);
  *Slice(c) = RangeDraw(c, rate_base, rate_range);
  FxStepAdvance(c, 4);
}

// The acceleration becomes the third float, completing the 12-byte slice that ValueAccHalf and
// ValueAccGated read as value, rate, acceleration.
void FxStepRangeVelAccInit1(FxStepContext* c, float base, float range, float rate_base, float rate_range,
                            float acceleration_base, float acceleration_range) {
  FxStepRangeVelInit1(c, base, range, rate_base, rate_range);
  *Slice(c) = RangeDraw(c, acceleration_base, acceleration_range);
  FxStepAdvance(c, 4);
}

void FxStepUniformScale1CurveInit(FxStepContext* c, const void* track) {
  ValueInit(c, FxCurveSample(track, 0.0f));
}
void FxStepUniformScale1CurveRandInit(FxStepContext* c, const void* track, float range) {
  float v;
  FxEvalCurveRandom1(track, &v, 0.0f, FxParticleCurveSeed(c), &range);
  ValueInit(c, v);
}

// One-value scale updates.
void FxStepScaleUnitB(FxStepContext* c) { FxStepScaleUnit(c); }
void FxStepUniformScaleLoadB(FxStepContext* c) { ValueLoad(c); }
void FxStepUniformScaleIntegrateVelB(FxStepContext* c) { ValueVel(c, false); }
void FxStepUniformScaleIntegrateAccB(FxStepContext* c) { ValueAccHalf(c); }
void FxStepUniformScaleIntegrateVelGatedB(FxStepContext* c) { ValueVel(c, true); }
void FxStepUniformScaleIntegrateAccGatedB(FxStepContext* c) { ValueAccGated(c); }

void FxStepUniformScale1Curve(FxStepContext* c, const void* track) {
  // Plain1 ignores the range, so the 0 passed here has no effect on the result.
  Scale1Curve(c, track, 0.0f, Plain1, When::kAge);
}
void FxStepUniformScale1CurveRand(FxStepContext* c, const void* track, float range) {
  Scale1Curve(c, track, range, Random1, When::kAge);
}
void FxStepUniformScale1CurveLife(FxStepContext* c, const void* track) {
  Scale1Curve(c, track, 0.0f, Plain1, When::kLife);
}
void FxStepUniformScale1CurveRandLife(FxStepContext* c, const void* track, float range) {
  Scale1Curve(c, track, range, Random1, When::kLife);
}
void FxStepUniformScale1AddCurve(FxStepContext* c, const void* track) {
  Scale1AddCurve(c, track, 0.0f, Plain1, When::kAge);
}
void FxStepUniformScale1AddCurveRand(FxStepContext* c, const void* track, float range) {
  Scale1AddCurve(c, track, range, Random1, When::kAge);
}
void FxStepUniformScale1AddCurveLife(FxStepContext* c, const void* track) {
  Scale1AddCurve(c, track, 0.0f, Plain1, When::kLife);
}
void FxStepUniformScale1AddCurveRandLife(FxStepContext* c, const void* track, float range) {
  Scale1AddCurve(c, track, range, Random1, When::kLife);
}

// One-value scale draws.
void FxOutUniformScale1Unit(FxStepContext* c) { Fill3(c->particle_scale, 1.0f); }
void FxOutUniformScale1(FxStepContext* c) { OutValue(c, 4, false); }
// The sizes 8 and 12 step over the rate, and the acceleration if there is one, that the births
// placed behind the value.
void FxOutUniformScale1SkipVel(FxStepContext* c) { OutValue(c, 8, false); }
void FxOutUniformScale1SkipVelAcc(FxStepContext* c) { OutValue(c, 12, false); }
