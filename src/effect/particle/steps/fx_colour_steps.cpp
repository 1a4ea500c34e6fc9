/*
 * Computes particle alpha, colour and texture-layer colour values in steps that share one cursor
 * over the particle record. A step works on the slice at the cursor and then advances past it, so
 * the birth, update and draw steps of one mode must all advance by the same number of bytes, or
 * the steps after them would read the wrong slice. Births store a starting value, updates
 * recompute or keep it, and draws copy it to the output fields of the context.
 */
#include "effect/particle/steps/fx_colour_steps.h"

#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_tracks.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_curve.h"

namespace {

// Gives the slice at the cursor, so fetch it before FxStepAdvance moves on.
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }

// Maps a unit draw to a factor from -1 up to but not including 1. With base 0.5, range 0.2 and a
// draw of 0.75 the factor is 0.5 and the result 0.6. Each call consumes one draw, so adding or
// reordering calls changes the values that follow.
float RangeDraw(FxStepContext* c, float base, float range) {
  return base + (2.0f * FxRandomUnit(c->random) - 1.0f) * range;
}

// Sets no upper limit, so a layer's alpha may exceed 1.
float Clamp0(float v) { return v < 0.0f ? 0.0f : v; }

void Copy3(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

void ClampUnit3(float* v) {
  for (int i = 0; i < 3; ++i) v[i] = FxClampUnit(v[i]);
}

float Random1(const void* track, float time, FxCurveSeed seed, float range) {
  float v;
  FxEvalCurveRandom1(track, &v, time, seed, &range);
  return v;
}

// Alpha: one value, clamped, stored and published.
void AlphaStore(FxStepContext* c, float value, uint32_t bytes) {
  // The byte count is the whole slice, 4 or 8. Only the first float is written, so a phase in the
  // second survives each update.
  float* s = Slice(c);
  s[0] = FxClampUnit(value);
  c->alpha = s[0];
  FxStepAdvance(c, bytes);
}

// Fills an 8-byte slice with the value first and the phase second. A null range selects the plain
// curve, otherwise the randomised one. With a phase range of 30 and a life base of 60, a draw
// leaving 15 gives phase 0.25. A phase range of 0 gives phase 0, but still consumes a draw.
void AlphaPhaseInit(FxStepContext* c, uint32_t phase_range, uint32_t life_base, const void* track,
                    const float* range) {
  const uint32_t e = FxRandomBelow(c->random, phase_range);
  float* s = Slice(c);
  // A life base of 0 is valid data: no offset drawn is the plain curve,
  // any other lies past the life's end, where the track holds its last key
  // (0/0 would leave a NaN phase, and the particle unseen for good).
  if (life_base != 0) {
    s[1] = static_cast<float>(e) / static_cast<float>(life_base);
  } else {
    s[1] = e == 0 ? 0.0f : 1.0f;
  }
  // Needs s[1] already set: the first value is sampled at the phase, which is where an update at
  // age 0 samples too.
  s[0] = FxClampUnit(range != nullptr ? Random1(track, s[1], FxParticleCurveSeed(c), *range)
                                      : FxCurveSample(track, s[1]));
  FxStepAdvance(c, 8);
}

void OutAlpha(FxStepContext* c, uint32_t bytes) {
  c->alpha = Slice(c)[0];
  FxStepAdvance(c, bytes);
}

// Colour: three values, clamped, stored and published.
void ColourStore(FxStepContext* c, float* s) {
  ClampUnit3(s);
  Copy3(c->colour, s);
  FxStepAdvance(c, 12);
}

// A layer's alpha: below 0 becomes 0.
void TexAlphaStore(FxStepContext* c, float value) {
  Slice(c)[0] = Clamp0(value);
  FxStepAdvance(c, 4);
}

}  // namespace

// The first test is negated for the sake of NaN: written as v <= 0 it would let NaN through to the
// second line, which would return 1. So -0.2 gives 0, 0.4 stays and 1.7 gives 1.
float FxClampUnit(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// Alpha births.
void FxStepUnitRangeInit(FxStepContext* c, float base, float range) {
  Slice(c)[0] = FxClampUnit(RangeDraw(c, base, range));
  FxStepAdvance(c, 4);
}
// Births sample the track at time 0 and only store the result; c->alpha is set by the update and
// draw steps.
void FxStepUnitCurveInit(FxStepContext* c, const void* track) {
  Slice(c)[0] = FxClampUnit(FxCurveSample(track, 0.0f));
  FxStepAdvance(c, 4);
}
void FxStepUnitCurveRandInit(FxStepContext* c, const void* track, float range) {
  Slice(c)[0] = FxClampUnit(Random1(track, 0.0f, FxParticleCurveSeed(c), range));
  FxStepAdvance(c, 4);
}
void FxStepUnitCurvePhaseInit(FxStepContext* c, uint32_t phase_range, uint32_t life_base, const void* track) {
  AlphaPhaseInit(c, phase_range, life_base, track, nullptr);
}
void FxStepUnitCurveRandPhaseInit(FxStepContext* c, uint32_t phase_range, uint32_t life_base,
                                  const void* track, float range) {
  AlphaPhaseInit(c, phase_range, life_base, track, &range);
}

// Alpha updates.
void FxStepUnitClear(FxStepContext* c) { c->alpha = 0.0f; }
// Publishes the birth value unchanged, which keeps alpha constant through the particle's life.
void FxStepUnitLoad(FxStepContext* c) {
  c->alpha = Slice(c)[0];
  FxStepAdvance(c, 4);
}
void FxStepUnitCurve(FxStepContext* c, const void* track) {
  AlphaStore(c, FxCurveSample(track, c->normalized_age), 4);
}
void FxStepUnitCurveRand(FxStepContext* c, const void* track, float range) {
  AlphaStore(c, Random1(track, c->normalized_age, FxParticleCurveSeed(c), range), 4);
}
// The phase shifts where on the track the particle is: age 0.5 with phase 0.25 samples at 0.75.
// The sum is not wrapped, so age 0.9 samples at 1.15, beyond the end of the life.
void FxStepUnitCurvePhase(FxStepContext* c, const void* track) {
  AlphaStore(c, FxCurveSample(track, c->normalized_age + Slice(c)[1]), 8);
}
void FxStepUnitCurveRandPhase(FxStepContext* c, const void* track, float range) {
  AlphaStore(c, Random1(track, c->normalized_age + Slice(c)[1], FxParticleCurveSeed(c), range), 8);
}

// Alpha draws.
void FxOutAlphaZero(FxStepContext* c) { c->alpha = 0.0f; }
void FxOutAlpha(FxStepContext* c) { OutAlpha(c, 4); }
void FxOutAlphaSkipPhase(FxStepContext* c) { OutAlpha(c, 8); }

// Works on the alpha already in the context: 0.5 with terms 0.8 and 0.1 gives 0.5. The result is
// not clamped again.
void FxOutAlphaInheritBlend(FxStepContext* c) { c->alpha = c->alpha * c->alpha_term1 + c->alpha_term2; }
void FxOutAlphaInheritScale(FxStepContext* c) { c->alpha *= c->alpha_term1; }

// With no birth or update step and a size of 0, these rows own no slice, which is why their draw
// steps do not advance the cursor.
const std::array<FxStepRow, 2> kFxAlphaInheritRows = {{
    {nullptr, nullptr, &FxOutAlphaInheritBlend, 0},
    {nullptr, nullptr, &FxOutAlphaInheritScale, 0},
}};

// Colour births.
void FxStepUnit3RangeInit(FxStepContext* c, const float* base, const float* range) {
  float* s = Slice(c);
  // Each component takes its own draw, so the three vary independently and the hue can shift.
  for (int i = 0; i < 3; ++i) s[i] = FxClampUnit(RangeDraw(c, base[i], range[i]));
  FxStepAdvance(c, 12);
}
// With d at 0.5, base (0.5, 0.4, 0.2) and range (0.2, 0.1, 0) give (0.6, 0.45, 0.2). This consumes
// one draw where the unlinked form consumes three.
void FxStepUnit3RangeInitLinked(FxStepContext* c, const float* base, const float* range) {
  const float d = 2.0f * FxRandomUnit(c->random) - 1.0f;
  float* s = Slice(c);
  for (int i = 0; i < 3; ++i) s[i] = FxClampUnit(base[i] + range[i] * d);
  FxStepAdvance(c, 12);
}
// Evaluates straight into the slice and clamps there, so the record never keeps an out-of-range
// colour after the step.
void FxStepUnit3CurveRandInit(FxStepContext* c, const void* track, const float* range) {
  float* s = Slice(c);
  FxEvalCurveRandom3(track, s, 0.0f, FxParticleCurveSeed(c), range);
  ClampUnit3(s);
  FxStepAdvance(c, 12);
}
void FxStepUnit3CurveRandInitB(FxStepContext* c, const void* track, const float* range) {
  float* s = Slice(c);
  FxEvalCurveRandom3Linked(track, s, 0.0f, FxParticleCurveSeed(c), range);
  ClampUnit3(s);
  FxStepAdvance(c, 12);
}

// Colour updates.
void FxStepUnit3Load(FxStepContext* c) {
  Copy3(c->colour, Slice(c));
  FxStepAdvance(c, 12);
}
// ColourStore clamps the slice before copying it, so the record and c->colour hold the same
// values.
void FxStepUnit3CurveRand(FxStepContext* c, const void* track, const float* range) {
  float* s = Slice(c);
  FxEvalCurveRandom3(track, s, c->normalized_age, FxParticleCurveSeed(c), range);
  ColourStore(c, s);
}
void FxStepUnit3CurveRandB(FxStepContext* c, const void* track, const float* range) {
  float* s = Slice(c);
  FxEvalCurveRandom3Linked(track, s, c->normalized_age, FxParticleCurveSeed(c), range);
  ColourStore(c, s);
}

// Reads the record, not c->colour, and writes only the first corner.
void FxOutColour(FxStepContext* c) {
  Copy3(c->corner_colours[0], Slice(c));
  FxStepAdvance(c, 12);
}

// A layer's colour scale.
void FxStepRangeInitTexColor(FxStepContext* c, const float* base, const float* range) {
  // Left unclamped on purpose of the value's use as a scale: components may be negative or above
  // 1.
  float* s = Slice(c);
  for (int i = 0; i < 3; ++i) s[i] = RangeDraw(c, base[i], range[i]);
  FxStepAdvance(c, 12);
}
void FxStepCurveInitTexColor(FxStepContext* c, const void* track) {
  FxEvalCurve3(track, Slice(c), 0.0f);
  FxStepAdvance(c, 12);
}
void FxStepCurveRandInitTexColor(FxStepContext* c, const void* track, const float* range) {
  FxEvalCurveRandom3(track, Slice(c), 0.0f, FxParticleCurveSeed(c), range);
  FxStepAdvance(c, 12);
}
// The birth value stays for life, yet the cursor must still pass its 12 bytes to reach the next
// slice.
void FxStepSkipTexColor(FxStepContext* c) { FxStepAdvance(c, 12); }
void FxStepCurveTexColor(FxStepContext* c, const void* track) {
  FxEvalCurve3(track, Slice(c), c->normalized_age);
  FxStepAdvance(c, 12);
}
void FxStepCurveRandTexColor(FxStepContext* c, const void* track, const float* range) {
  FxEvalCurveRandom3(track, Slice(c), c->normalized_age, FxParticleCurveSeed(c), range);
  FxStepAdvance(c, 12);
}
// The mask keeps the index at 0 or 1. Only components 0 to 2 are written; the fourth belongs to
// FxOutTexColorAlpha.
void FxOutTexColor(FxStepContext* c, uint32_t layer) {
  Copy3(c->texture_colour_scales[layer & 1], Slice(c));
  FxStepAdvance(c, 12);
}

// A layer's colour-scale alpha.
void FxStepRangeInit1(FxStepContext* c, float base, float range) {
  TexAlphaStore(c, RangeDraw(c, base, range));
}
void FxStepScalarCurveInit(FxStepContext* c, const void* track) {
  TexAlphaStore(c, FxCurveSample(track, 0.0f));
}
void FxStepCurveRandInit1(FxStepContext* c, const void* track, float range) {
  TexAlphaStore(c, Random1(track, 0.0f, FxParticleCurveSeed(c), range));
}
// Keeps the birth alpha and only moves past it.
void FxStepSkipTexAlpha(FxStepContext* c) { FxStepAdvance(c, 4); }
void FxStepScalarCurve(FxStepContext* c, const void* track) {
  TexAlphaStore(c, FxCurveSample(track, c->normalized_age));
}
// Overwrites the stored alpha at the current age; the context receives it later, in the draw step.
void FxStepCurveRand1(FxStepContext* c, const void* track, float range) {
  TexAlphaStore(c, Random1(track, c->normalized_age, FxParticleCurveSeed(c), range));
}
// Completes the layer's four-component scale, using the same index mask as FxOutTexColor so both
// reach the same layer.
void FxOutTexColorAlpha(FxStepContext* c, uint32_t layer) {
  c->texture_colour_scales[layer & 1][3] = Slice(c)[0];
  FxStepAdvance(c, 4);
}
