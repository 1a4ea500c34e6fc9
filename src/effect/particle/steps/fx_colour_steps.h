#pragma once
// The colour-like values of a particle, each driven by one mode word: the
// particle alpha, the particle colour (red, green, blue) and, per texture
// layer, a colour scale and its alpha. Births fill the value's slice of the
// particle record, updates advance it (and, for alpha and colour, publish
// it into the update context), draws publish it into the draw context:
// alpha into its alpha, colour into the first corner colour, the layer
// values into that layer's texture colour scale.
//
// Alpha and colour are clamped to 0..1 wherever a step computes them (not
// above 0, NaN included, gives 0); a layer's colour scale is never
// clamped, its alpha only below at 0.
//
// The tables at the end bind the steps to a record's field offsets, so
// every kind and the group share them.
#include <array>
#include <cstdint>
#include <cstring>

#include "effect/particle/steps/fx_steps.h"

// 0 for a value not above 0 (NaN included), 1 for one not below 1.
float FxClampUnit(float v);

// Particle alpha. Slices: value (4 bytes), or value and phase (8 bytes).
void FxStepUnitRangeInit(FxStepContext* c, float base, float range);
void FxStepUnitCurveInit(FxStepContext* c, const void* track);
void FxStepUnitCurveRandInit(FxStepContext* c, const void* track, float range);
// The phase is (a draw mod phaseRange) / lifeBase, drawn once at birth.
void FxStepUnitCurvePhaseInit(FxStepContext* c, uint32_t phase_range, uint32_t life_base, const void* track);
void FxStepUnitCurveRandPhaseInit(FxStepContext* c, uint32_t phase_range, uint32_t life_base,
                                  const void* track, float range);

void FxStepUnitClear(FxStepContext* c);
void FxStepUnitLoad(FxStepContext* c);
void FxStepUnitCurve(FxStepContext* c, const void* track);
void FxStepUnitCurveRand(FxStepContext* c, const void* track, float range);
void FxStepUnitCurvePhase(FxStepContext* c, const void* track);
void FxStepUnitCurveRandPhase(FxStepContext* c, const void* track, float range);

void FxOutAlphaZero(FxStepContext* c);
void FxOutAlpha(FxStepContext* c);
void FxOutAlphaSkipPhase(FxStepContext* c);

// Alpha inheritance, after the alpha's draw step, with the terms the writer
// sets per emission cycle: alpha x term1 + term2, or alpha x term1.
void FxOutAlphaInheritBlend(FxStepContext* c);
void FxOutAlphaInheritScale(FxStepContext* c);
// Selector values 1 (blend) and 2 (scale); no record bytes.
extern const std::array<FxStepRow, 2> kFxAlphaInheritRows;

// Particle colour, 12 bytes.
void FxStepUnit3RangeInit(FxStepContext* c, const float* base, const float* range);
// One draw shared by the three components, so they move together.
void FxStepUnit3RangeInitLinked(FxStepContext* c, const float* base, const float* range);
void FxStepUnit3CurveRandInit(FxStepContext* c, const void* track, const float* range);
// Each key's random offset is one factor shared by the components.
void FxStepUnit3CurveRandInitB(FxStepContext* c, const void* track, const float* range);

void FxStepUnit3Load(FxStepContext* c);
void FxStepUnit3CurveRand(FxStepContext* c, const void* track, const float* range);
void FxStepUnit3CurveRandB(FxStepContext* c, const void* track, const float* range);

void FxOutColour(FxStepContext* c);

// A layer's colour scale, 12 bytes, not clamped.
void FxStepRangeInitTexColor(FxStepContext* c, const float* base, const float* range);
void FxStepCurveInitTexColor(FxStepContext* c, const void* track);
void FxStepCurveRandInitTexColor(FxStepContext* c, const void* track, const float* range);
void FxStepSkipTexColor(FxStepContext* c);
void FxStepCurveTexColor(FxStepContext* c, const void* track);
void FxStepCurveRandTexColor(FxStepContext* c, const void* track, const float* range);
void FxOutTexColor(FxStepContext* c, uint32_t layer);

// A layer's colour-scale alpha, 4 bytes; below 0 becomes 0.
void FxStepRangeInit1(FxStepContext* c, float base, float range);
void FxStepScalarCurveInit(FxStepContext* c, const void* track);
void FxStepCurveRandInit1(FxStepContext* c, const void* track, float range);
void FxStepSkipTexAlpha(FxStepContext* c);
void FxStepScalarCurve(FxStepContext* c, const void* track);
void FxStepCurveRand1(FxStepContext* c, const void* track, float range);
void FxOutTexColorAlpha(FxStepContext* c, uint32_t layer);

constexpr uint32_t kFxAlphaModes = 6;
constexpr uint32_t kFxColourModes = 4;
constexpr uint32_t kFxTexColourModes = 3;
constexpr uint32_t kFxTexAlphaModes = 3;

// Reads of an emitter record at fixed offsets.
struct FxRecordReads {
  static float F(const FxStepContext* c, uint32_t at) {
    float v;
    std::memcpy(&v, c->emitter_record + at, 4);
    return v;
  }
  static uint32_t U(const FxStepContext* c, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, c->emitter_record + at, 4);
    return v;
  }
  static const float* Triple(const FxStepContext* c, uint32_t at) {
    return reinterpret_cast<const float*>(c->emitter_record + at);
  }
  static const void* Track(const FxStepContext* c, uint32_t at) { return c->emitter_record + at; }
};

// Alpha of a record with alphaBase at B, alphaRange at R, the alpha track
// at K, alphaPhaseRange at PH and lifeBase at LB.
template <uint32_t B, uint32_t R, uint32_t K, uint32_t PH, uint32_t LB>
struct FxAlphaBinding : FxRecordReads {
  // clang-format off
  static void RangeInit(FxStepContext* c) { FxStepUnitRangeInit(c, F(c, B), F(c, R)); }
  static void CurveInit(FxStepContext* c) { FxStepUnitCurveInit(c, Track(c, K)); }
  static void CurveRandInit(FxStepContext* c) { FxStepUnitCurveRandInit(c, Track(c, K), F(c, R)); }
  static void CurvePhaseInit(FxStepContext* c) { FxStepUnitCurvePhaseInit(c, U(c, PH), U(c, LB), Track(c, K)); }
  static void CurveRandPhaseInit(FxStepContext* c) { FxStepUnitCurveRandPhaseInit(c, U(c, PH), U(c, LB), Track(c, K), F(c, R)); }
  static void Curve(FxStepContext* c) { FxStepUnitCurve(c, Track(c, K)); }
  static void CurveRand(FxStepContext* c) { FxStepUnitCurveRand(c, Track(c, K), F(c, R)); }
  static void CurvePhase(FxStepContext* c) { FxStepUnitCurvePhase(c, Track(c, K)); }
  static void CurveRandPhase(FxStepContext* c) { FxStepUnitCurveRandPhase(c, Track(c, K), F(c, R)); }
  // clang-format on
};

template <uint32_t B, uint32_t R, uint32_t K, uint32_t PH, uint32_t LB>
constexpr std::array<FxStepRow, kFxAlphaModes> FxAlphaRows() {
  using A = FxAlphaBinding<B, R, K, PH, LB>;
  return {{
      {nullptr, FxStepUnitClear, FxOutAlphaZero, 0},
      {A::RangeInit, FxStepUnitLoad, FxOutAlpha, 4},
      {A::CurveInit, A::Curve, FxOutAlpha, 4},
      {A::CurveRandInit, A::CurveRand, FxOutAlpha, 4},
      {A::CurvePhaseInit, A::CurvePhase, FxOutAlphaSkipPhase, 8},
      {A::CurveRandPhaseInit, A::CurveRandPhase, FxOutAlphaSkipPhase, 8},
  }};
}

// Colour of a record with colourBase at B, colourRange at R and the colour
// track at K.
template <uint32_t B, uint32_t R, uint32_t K>
struct FxColourBinding : FxRecordReads {
  // clang-format off
  static void RangeInit(FxStepContext* c) { FxStepUnit3RangeInit(c, Triple(c, B), Triple(c, R)); }
  static void RangeInitLinked(FxStepContext* c) { FxStepUnit3RangeInitLinked(c, Triple(c, B), Triple(c, R)); }
  static void CurveRandInit(FxStepContext* c) { FxStepUnit3CurveRandInit(c, Track(c, K), Triple(c, R)); }
  static void CurveRandInitB(FxStepContext* c) { FxStepUnit3CurveRandInitB(c, Track(c, K), Triple(c, R)); }
  static void CurveRand(FxStepContext* c) { FxStepUnit3CurveRand(c, Track(c, K), Triple(c, R)); }
  static void CurveRandB(FxStepContext* c) { FxStepUnit3CurveRandB(c, Track(c, K), Triple(c, R)); }
  // clang-format on
};

template <uint32_t B, uint32_t R, uint32_t K>
constexpr std::array<FxStepRow, kFxColourModes> FxColourRows() {
  using C = FxColourBinding<B, R, K>;
  return {{
      {C::RangeInit, FxStepUnit3Load, FxOutColour, 12},
      {C::RangeInitLinked, FxStepUnit3Load, FxOutColour, 12},
      {C::CurveRandInit, C::CurveRand, FxOutColour, 12},
      {C::CurveRandInitB, C::CurveRandB, FxOutColour, 12},
  }};
}

// A layer's colour scale (base at B, range at R, track at K) and its alpha
// (base at AB, range at AR, one-component track at AK), for layer L.
template <uint32_t B, uint32_t R, uint32_t K, uint32_t L>
struct FxTexColourBinding : FxRecordReads {
  // clang-format off
  static void RangeInit(FxStepContext* c) { FxStepRangeInitTexColor(c, Triple(c, B), Triple(c, R)); }
  static void CurveInit(FxStepContext* c) { FxStepCurveInitTexColor(c, Track(c, K)); }
  static void CurveRandInit(FxStepContext* c) { FxStepCurveRandInitTexColor(c, Track(c, K), Triple(c, R)); }
  static void Curve(FxStepContext* c) { FxStepCurveTexColor(c, Track(c, K)); }
  static void CurveRand(FxStepContext* c) { FxStepCurveRandTexColor(c, Track(c, K), Triple(c, R)); }
  static void Out(FxStepContext* c) { FxOutTexColor(c, L); }
  // clang-format on
};

template <uint32_t B, uint32_t R, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexColourModes> FxTexColourRows() {
  using T = FxTexColourBinding<B, R, K, L>;
  return {{
      {T::RangeInit, FxStepSkipTexColor, T::Out, 12},
      {T::CurveInit, T::Curve, T::Out, 12},
      {T::CurveRandInit, T::CurveRand, T::Out, 12},
  }};
}

template <uint32_t AB, uint32_t AR, uint32_t AK, uint32_t L>
struct FxTexAlphaBinding : FxRecordReads {
  // clang-format off
  static void RangeInit(FxStepContext* c) { FxStepRangeInit1(c, F(c, AB), F(c, AR)); }
  static void CurveInit(FxStepContext* c) { FxStepScalarCurveInit(c, Track(c, AK)); }
  static void CurveRandInit(FxStepContext* c) { FxStepCurveRandInit1(c, Track(c, AK), F(c, AR)); }
  static void Curve(FxStepContext* c) { FxStepScalarCurve(c, Track(c, AK)); }
  static void CurveRand(FxStepContext* c) { FxStepCurveRand1(c, Track(c, AK), F(c, AR)); }
  static void Out(FxStepContext* c) { FxOutTexColorAlpha(c, L); }
  // clang-format on
};

template <uint32_t AB, uint32_t AR, uint32_t AK, uint32_t L>
constexpr std::array<FxStepRow, kFxTexAlphaModes> FxTexAlphaRows() {
  using T = FxTexAlphaBinding<AB, AR, AK, L>;
  return {{
      {T::RangeInit, FxStepSkipTexAlpha, T::Out, 4},
      {T::CurveInit, T::Curve, T::Out, 4},
      {T::CurveRandInit, T::CurveRand, T::Out, 4},
  }};
}
