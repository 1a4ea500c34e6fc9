#pragma once
// The two texture layers of a particle: cell animation (an explicit
// pattern table of rectangles with durations, or a texture split into a
// grid of 2 x 1, 2 x 2, 4 x 1, 4 x 4 or 8 x 8 cells), flips of the cell,
// and the offset, rotation and scale of the texture coordinates about a
// pivot; then the builders that turn a layer into the transform the quad
// and trail writers use (2 x 3) or the texture matrix of the model writers
// (4 x 4).
//
// Durations in effect data count animation ticks; a layer's tick length
// turns them into time units. An animation slice holds the frame or cell
// index (i32) and the time left in time units (f32). Draw steps take the
// layer (0 or 1) and work on that layer of the draw context, whose cell
// the writer resets to (0, 0, 1, 1) before each particle.
//
// The tables at the end bind the steps to a record's layer blocks, so
// every kind with texture layers shares them.
#include <array>
#include <cstdint>

#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_steps.h"

// A pattern table header: u16 loop flag, i16 frame count, i32 total ticks,
// an 8-byte slot to the 20-byte frames {i32 duration, f32 u, v, w, h}.
struct FxPatternFrame {
  int32_t duration = 1;
  float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};
// The table's frame count (0 for a null table or frame slot, or a negative
// count) and frame `index`; an index outside the table reads the default
// frame {1, (0, 0, 1, 1)}.
int32_t FxPatternFrameCount(const void* pattern);
FxPatternFrame FxPatternFrameAt(const void* pattern, int32_t index);

// Pattern animation.
void FxStepTexPatternRandomLimitInit(FxStepContext* c, int32_t start_limit, const void* pattern,
                                     int32_t tick_length);
void FxStepTexPatternRandomInit(FxStepContext* c, const void* pattern, int32_t tick_length);
void FxStepTexPatternAdvance(FxStepContext* c, const void* pattern, int32_t tick_length);
void FxStepTexPatternAdvanceRandom(FxStepContext* c, const void* pattern, int32_t tick_length);
void FxOutTexPattern(FxStepContext* c, const void* pattern, uint32_t layer);

// Split animation. The cell time is tick length x cell duration; a layer
// whose cell time is not above 0 holds its cell (and the timed births
// start at cell 0).
void FxStepTexSplitTimedInit2x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration,
                                int32_t start_limit);
void FxStepTexSplitTimedInit2x2(FxStepContext* c, int32_t tick_length, int32_t cell_duration,
                                int32_t start_limit);
void FxStepTexSplitTimedInit4x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration,
                                int32_t start_limit);
void FxStepTexSplitTimedInit4x4(FxStepContext* c, int32_t tick_length, int32_t cell_duration,
                                int32_t start_limit);
void FxStepTexSplitTimedInit8x8(FxStepContext* c, int32_t tick_length, int32_t cell_duration,
                                int32_t start_limit);
void FxStepTexSplitRandomInit2x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomInit2x2(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomInit4x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomInit4x4(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomInit8x8(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
// The index grows without wrapping; the outputs mask it.
void FxStepTexSplitAdvance(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomRetime2x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomRetime2x2(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomRetime4x1(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomRetime4x4(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxStepTexSplitRandomRetime8x8(FxStepContext* c, int32_t tick_length, int32_t cell_duration);
void FxOutTexSplit2x1(FxStepContext* c, uint32_t layer);
void FxOutTexSplit2x2(FxStepContext* c, uint32_t layer);
void FxOutTexSplit4x1(FxStepContext* c, uint32_t layer);
void FxOutTexSplit4x4(FxStepContext* c, uint32_t layer);
void FxOutTexSplit8x8(FxStepContext* c, uint32_t layer);

// Flips of the layer's cell: U moves u to u + width and negates the width,
// V likewise with v and the height. The random births store a flip code.
void FxStepTexFlipRandomInit(FxStepContext* c);
// Code ((second draw AND 1) << 4) OR (first draw AND 1): 1 U, 16 V.
void FxStepTexFlipRandomInit2(FxStepContext* c);
void FxStepSkipTexFlip(FxStepContext* c);
void FxOutTexFlipU(FxStepContext* c, uint32_t layer);
void FxOutTexFlipV(FxStepContext* c, uint32_t layer);
void FxOutTexFlipUV(FxStepContext* c, uint32_t layer);
void FxOutTexFlipRandomU(FxStepContext* c, uint32_t layer);
void FxOutTexFlipRandomV(FxStepContext* c, uint32_t layer);
void FxOutTexFlipRandomUV(FxStepContext* c, uint32_t layer);
void FxOutTexFlipUAndRandomV(FxStepContext* c, uint32_t layer);
void FxOutTexFlipVAndRandomU(FxStepContext* c, uint32_t layer);

// Offset, rotation and scale of a layer: slices of value (12 bytes), value
// and velocity (24), value, velocity and acceleration (36). No clamps;
// rotations are kept in radians (data in degrees).
void FxStepRangeInitTexOffset(FxStepContext* c, const float* base, const float* range);
void FxStepRangeVelInitTexOffset(FxStepContext* c, const float* base, const float* range,
                                 const float* velocity_base, const float* velocity_range);
void FxStepRangeVelAccInitTexOffset(FxStepContext* c, const float* base, const float* range,
                                    const float* velocity_base, const float* velocity_range,
                                    const float* acceleration_base, const float* acceleration_range);
void FxStepCurveInitTexOffset(FxStepContext* c, const void* track);
void FxStepCurveRandInitTexOffset(FxStepContext* c, const void* track, const float* range);
void FxStepSkipTexOffset(FxStepContext* c);
void FxStepIntegrateVelTexOffset(FxStepContext* c);
void FxStepIntegrateAccTexOffset(FxStepContext* c);
void FxStepCurveTexOffset(FxStepContext* c, const void* track);
void FxStepCurveRandTexOffset(FxStepContext* c, const void* track, const float* range);
void FxStepAddCurveTexOffset(FxStepContext* c, const void* track);
void FxStepAddCurveRandTexOffset(FxStepContext* c, const void* track, const float* range);
void FxOutTexOffset(FxStepContext* c, uint32_t layer);
void FxOutTexOffsetSkipVel(FxStepContext* c, uint32_t layer);
void FxOutTexOffsetSkipVelAcc(FxStepContext* c, uint32_t layer);

void FxStepRangeInitTexRotate(FxStepContext* c, const float* base, const float* range);
void FxStepRangeVelInitTexRotate(FxStepContext* c, const float* base, const float* range,
                                 const float* velocity_base, const float* velocity_range);
void FxStepRangeVelAccInitTexRotate(FxStepContext* c, const float* base, const float* range,
                                    const float* velocity_base, const float* velocity_range,
                                    const float* acceleration_base, const float* acceleration_range);
void FxStepCurveInitTexRotate(FxStepContext* c, const void* track);
void FxStepCurveRandInitTexRotate(FxStepContext* c, const void* track, const float* range);
void FxStepSkipTexRotate(FxStepContext* c);
void FxStepIntegrateVelTexRotate(FxStepContext* c);
void FxStepIntegrateAccTexRotate(FxStepContext* c);
void FxStepCurveTexRotate(FxStepContext* c, const void* track);
void FxStepCurveRandTexRotate(FxStepContext* c, const void* track, const float* range);
void FxStepAddCurveTexRotate(FxStepContext* c, const void* track);
void FxStepAddCurveRandTexRotate(FxStepContext* c, const void* track, const float* range);
void FxOutTexRotate(FxStepContext* c, uint32_t layer);
void FxOutTexRotateSkipVel(FxStepContext* c, uint32_t layer);
void FxOutTexRotateSkipVelAcc(FxStepContext* c, uint32_t layer);

void FxStepRangeInitTexScale(FxStepContext* c, const float* base, const float* range);
void FxStepRangeVelInitTexScale(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range);
void FxStepRangeVelAccInitTexScale(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range);
void FxStepCurveInitTexScale(FxStepContext* c, const void* track);
void FxStepCurveRandInitTexScale(FxStepContext* c, const void* track, const float* range);
void FxStepSkipTexScale(FxStepContext* c);
void FxStepIntegrateVelTexScale(FxStepContext* c);
void FxStepIntegrateAccTexScale(FxStepContext* c);
void FxStepCurveTexScale(FxStepContext* c, const void* track);
void FxStepCurveRandTexScale(FxStepContext* c, const void* track, const float* range);
void FxStepAddCurveTexScale(FxStepContext* c, const void* track);
void FxStepAddCurveRandTexScale(FxStepContext* c, const void* track, const float* range);
void FxOutTexScale(FxStepContext* c, uint32_t layer);
void FxOutTexScaleSkipVel(FxStepContext* c, uint32_t layer);
void FxOutTexScaleSkipVelAcc(FxStepContext* c, uint32_t layer);

// The layer's texture transform from its cell (cu, cv, cw, ch), offset o,
// rotation a, scale s and the pivot p: a local point (x, y) goes to
// Q = (x, y, 0.5) - o - p, Q' = Rz(-a.z) Rx(-a.x) Ry(-a.y) Q,
// u = cu + cw (p.x + Q'.x / s.x), v = cv + ch (p.y + Q'.y / s.y), where
// dividing by a scale below 0.000001 in size multiplies by it instead.
// Each builder takes only the parts its name lists (the others are 0
// offset, no rotation, unit scale). The offset-only builders move the cell
// by the offset unscaled: t = (cu - o.x, cv - o.y).
//
// Quad and trail builders fill the layer's 2 x 3 UV transform.
void FxBuildTexTransformRot1(FxStepContext* c, const float* pivot, uint32_t layer);         // o, a, s
void FxBuildTexTransformOffsetScale(FxStepContext* c, const float* pivot, uint32_t layer);  // o, s
void FxBuildTexTransformRot2(FxStepContext* c, const float* pivot, uint32_t layer);         // a, s
void FxBuildTexTransformScale(FxStepContext* c, const float* pivot, uint32_t layer);        // s
void FxBuildTexTransformRot3(FxStepContext* c, const float* pivot, uint32_t layer);         // o, a
void FxBuildTexTransformOffset(FxStepContext* c, uint32_t layer);                           // o
void FxBuildTexTransformRot4(FxStepContext* c, const float* pivot, uint32_t layer);         // a
void FxBuildTexTransformIdentity(FxStepContext* c, uint32_t layer);
// Model builders fill the layer's 4 x 4 texture matrix with the same
// numbers: rows (ux, vx, 0, 0), (uy, vy, 0, 0), (0, 0, 1, 0), (t0, t1, 0, 1).
void FxBuildTexTransformRot5(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransform1(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransformRot6(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransform2(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransformRot7(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransform3(FxStepContext* c, uint32_t layer);
void FxBuildTexTransformRot8(FxStepContext* c, const float* pivot, uint32_t layer);
void FxBuildTexTransform4(FxStepContext* c, uint32_t layer);

// The transform index of a layer from its three words: 1, plus 4 when the
// scale word is 0, plus 1 when the rotation word is 0, plus 2 when the
// offset word is 0.
constexpr uint32_t FxTexTransformIndex(uint32_t offset_mode, uint32_t rotate_mode, uint32_t scale_mode) {
  return 1 + (scale_mode == 0 ? 4u : 0u) + (rotate_mode == 0 ? 1u : 0u) + (offset_mode == 0 ? 2u : 0u);
}

constexpr uint32_t kFxTexAnimModes = 12;
constexpr uint32_t kFxTexFlipModes = 8;
constexpr uint32_t kFxTexMotionModes = 7;
constexpr uint32_t kFxTexTransformModes = 8;

// Layer L of a record whose animation block (tick length, start limit, an
// unused word, cell duration) starts at A and whose pattern table header
// is at P.
template <uint32_t A, uint32_t P, uint32_t L>
struct FxTexAnimBinding : FxRecordReads {
  static int32_t I(const FxStepContext* c, uint32_t at) { return static_cast<int32_t>(U(c, at)); }
  static int32_t Tick(const FxStepContext* c) { return I(c, A); }
  static int32_t Limit(const FxStepContext* c) { return I(c, A + 4); }
  static int32_t Cell(const FxStepContext* c) { return I(c, A + 12); }
  static const void* Pattern(const FxStepContext* c) { return c->emitter_record + P; }

  // clang-format off
  static void PatternLimitInit(FxStepContext* c) { FxStepTexPatternRandomLimitInit(c, Limit(c), Pattern(c), Tick(c)); }
  static void PatternRandomInit(FxStepContext* c) { FxStepTexPatternRandomInit(c, Pattern(c), Tick(c)); }
  static void PatternAdvance(FxStepContext* c) { FxStepTexPatternAdvance(c, Pattern(c), Tick(c)); }
  static void PatternAdvanceRandom(FxStepContext* c) { FxStepTexPatternAdvanceRandom(c, Pattern(c), Tick(c)); }
  static void OutPattern(FxStepContext* c) { FxOutTexPattern(c, Pattern(c), L); }
  static void Timed2x1(FxStepContext* c) { FxStepTexSplitTimedInit2x1(c, Tick(c), Cell(c), Limit(c)); }
  static void Timed2x2(FxStepContext* c) { FxStepTexSplitTimedInit2x2(c, Tick(c), Cell(c), Limit(c)); }
  static void Timed4x1(FxStepContext* c) { FxStepTexSplitTimedInit4x1(c, Tick(c), Cell(c), Limit(c)); }
  static void Timed4x4(FxStepContext* c) { FxStepTexSplitTimedInit4x4(c, Tick(c), Cell(c), Limit(c)); }
  static void Timed8x8(FxStepContext* c) { FxStepTexSplitTimedInit8x8(c, Tick(c), Cell(c), Limit(c)); }
  static void Random2x1(FxStepContext* c) { FxStepTexSplitRandomInit2x1(c, Tick(c), Cell(c)); }
  static void Random2x2(FxStepContext* c) { FxStepTexSplitRandomInit2x2(c, Tick(c), Cell(c)); }
  static void Random4x1(FxStepContext* c) { FxStepTexSplitRandomInit4x1(c, Tick(c), Cell(c)); }
  static void Random4x4(FxStepContext* c) { FxStepTexSplitRandomInit4x4(c, Tick(c), Cell(c)); }
  static void Random8x8(FxStepContext* c) { FxStepTexSplitRandomInit8x8(c, Tick(c), Cell(c)); }
  static void Advance(FxStepContext* c) { FxStepTexSplitAdvance(c, Tick(c), Cell(c)); }
  static void Retime2x1(FxStepContext* c) { FxStepTexSplitRandomRetime2x1(c, Tick(c), Cell(c)); }
  static void Retime2x2(FxStepContext* c) { FxStepTexSplitRandomRetime2x2(c, Tick(c), Cell(c)); }
  static void Retime4x1(FxStepContext* c) { FxStepTexSplitRandomRetime4x1(c, Tick(c), Cell(c)); }
  static void Retime4x4(FxStepContext* c) { FxStepTexSplitRandomRetime4x4(c, Tick(c), Cell(c)); }
  static void Retime8x8(FxStepContext* c) { FxStepTexSplitRandomRetime8x8(c, Tick(c), Cell(c)); }
  static void Out2x1(FxStepContext* c) { FxOutTexSplit2x1(c, L); }
  static void Out2x2(FxStepContext* c) { FxOutTexSplit2x2(c, L); }
  static void Out4x1(FxStepContext* c) { FxOutTexSplit4x1(c, L); }
  static void Out4x4(FxStepContext* c) { FxOutTexSplit4x4(c, L); }
  static void Out8x8(FxStepContext* c) { FxOutTexSplit8x8(c, L); }
  // clang-format on
};

template <uint32_t A, uint32_t P, uint32_t L>
constexpr std::array<FxStepRow, kFxTexAnimModes> FxTexAnimRows() {
  using B = FxTexAnimBinding<A, P, L>;
  return {{
      {B::PatternLimitInit, B::PatternAdvance, B::OutPattern, 8},
      {B::PatternRandomInit, B::PatternAdvanceRandom, B::OutPattern, 8},
      {B::Timed2x1, B::Advance, B::Out2x1, 8},
      {B::Timed2x2, B::Advance, B::Out2x2, 8},
      {B::Timed4x1, B::Advance, B::Out4x1, 8},
      {B::Timed4x4, B::Advance, B::Out4x4, 8},
      {B::Timed8x8, B::Advance, B::Out8x8, 8},
      {B::Random2x1, B::Retime2x1, B::Out2x1, 8},
      {B::Random2x2, B::Retime2x2, B::Out2x2, 8},
      {B::Random4x1, B::Retime4x1, B::Out4x1, 8},
      {B::Random4x4, B::Retime4x4, B::Out4x4, 8},
      {B::Random8x8, B::Retime8x8, B::Out8x8, 8},
  }};
}

template <uint32_t L>
struct FxTexFlipBinding {
  // clang-format off
  static void U(FxStepContext* c) { FxOutTexFlipU(c, L); }
  static void V(FxStepContext* c) { FxOutTexFlipV(c, L); }
  static void UV(FxStepContext* c) { FxOutTexFlipUV(c, L); }
  static void RandomU(FxStepContext* c) { FxOutTexFlipRandomU(c, L); }
  static void RandomV(FxStepContext* c) { FxOutTexFlipRandomV(c, L); }
  static void RandomUV(FxStepContext* c) { FxOutTexFlipRandomUV(c, L); }
  static void UAndRandomV(FxStepContext* c) { FxOutTexFlipUAndRandomV(c, L); }
  static void VAndRandomU(FxStepContext* c) { FxOutTexFlipVAndRandomU(c, L); }
  // clang-format on
};

template <uint32_t L>
constexpr std::array<FxStepRow, kFxTexFlipModes> FxTexFlipRows() {
  using B = FxTexFlipBinding<L>;
  return {{
      {nullptr, nullptr, B::U, 0},
      {nullptr, nullptr, B::V, 0},
      {nullptr, nullptr, B::UV, 0},
      {FxStepTexFlipRandomInit, FxStepSkipTexFlip, B::RandomU, 4},
      {FxStepTexFlipRandomInit, FxStepSkipTexFlip, B::RandomV, 4},
      {FxStepTexFlipRandomInit2, FxStepSkipTexFlip, B::RandomUV, 4},
      {FxStepTexFlipRandomInit, FxStepSkipTexFlip, B::UAndRandomV, 4},
      {FxStepTexFlipRandomInit, FxStepSkipTexFlip, B::VAndRandomU, 4},
  }};
}

// Layer L of a record whose parameter block (the pivot, then six offset,
// six rotation and six scale triples) starts at Q and whose track block
// (offset, offset add, rotation, rotation add, scale, scale add) at K.
template <uint32_t Q, uint32_t K, uint32_t L>
struct FxTexLayerBinding : FxRecordReads {
  static const float* Pivot(const FxStepContext* c) { return Triple(c, Q); }
  static const float* O(const FxStepContext* c, uint32_t i) { return Triple(c, Q + 12 + 12 * i); }
  static const float* R(const FxStepContext* c, uint32_t i) { return Triple(c, Q + 84 + 12 * i); }
  static const float* S(const FxStepContext* c, uint32_t i) { return Triple(c, Q + 156 + 12 * i); }
  static const void* Tk(const FxStepContext* c, uint32_t i) { return Track(c, K + 16 * i); }

  // clang-format off
  static void OffsetRangeInit(FxStepContext* c) { FxStepRangeInitTexOffset(c, O(c, 0), O(c, 1)); }
  static void OffsetRangeVelInit(FxStepContext* c) { FxStepRangeVelInitTexOffset(c, O(c, 0), O(c, 1), O(c, 2), O(c, 3)); }
  static void OffsetRangeVelAccInit(FxStepContext* c) { FxStepRangeVelAccInitTexOffset(c, O(c, 0), O(c, 1), O(c, 2), O(c, 3), O(c, 4), O(c, 5)); }
  static void OffsetCurveInit(FxStepContext* c) { FxStepCurveInitTexOffset(c, Tk(c, 0)); }
  static void OffsetCurveRandInit(FxStepContext* c) { FxStepCurveRandInitTexOffset(c, Tk(c, 0), O(c, 1)); }
  static void OffsetCurve(FxStepContext* c) { FxStepCurveTexOffset(c, Tk(c, 0)); }
  static void OffsetCurveRand(FxStepContext* c) { FxStepCurveRandTexOffset(c, Tk(c, 0), O(c, 1)); }
  static void OffsetAddCurve(FxStepContext* c) { FxStepAddCurveTexOffset(c, Tk(c, 1)); }
  static void OffsetAddCurveRand(FxStepContext* c) { FxStepAddCurveRandTexOffset(c, Tk(c, 1), O(c, 3)); }
  static void OutOffset(FxStepContext* c) { FxOutTexOffset(c, L); }
  static void OutOffsetSkipVel(FxStepContext* c) { FxOutTexOffsetSkipVel(c, L); }
  static void OutOffsetSkipVelAcc(FxStepContext* c) { FxOutTexOffsetSkipVelAcc(c, L); }

  static void RotateRangeInit(FxStepContext* c) { FxStepRangeInitTexRotate(c, R(c, 0), R(c, 1)); }
  static void RotateRangeVelInit(FxStepContext* c) { FxStepRangeVelInitTexRotate(c, R(c, 0), R(c, 1), R(c, 2), R(c, 3)); }
  static void RotateRangeVelAccInit(FxStepContext* c) { FxStepRangeVelAccInitTexRotate(c, R(c, 0), R(c, 1), R(c, 2), R(c, 3), R(c, 4), R(c, 5)); }
  static void RotateCurveInit(FxStepContext* c) { FxStepCurveInitTexRotate(c, Tk(c, 2)); }
  static void RotateCurveRandInit(FxStepContext* c) { FxStepCurveRandInitTexRotate(c, Tk(c, 2), R(c, 1)); }
  static void RotateCurve(FxStepContext* c) { FxStepCurveTexRotate(c, Tk(c, 2)); }
  static void RotateCurveRand(FxStepContext* c) { FxStepCurveRandTexRotate(c, Tk(c, 2), R(c, 1)); }
  static void RotateAddCurve(FxStepContext* c) { FxStepAddCurveTexRotate(c, Tk(c, 3)); }
  static void RotateAddCurveRand(FxStepContext* c) { FxStepAddCurveRandTexRotate(c, Tk(c, 3), R(c, 3)); }
  static void OutRotate(FxStepContext* c) { FxOutTexRotate(c, L); }
  static void OutRotateSkipVel(FxStepContext* c) { FxOutTexRotateSkipVel(c, L); }
  static void OutRotateSkipVelAcc(FxStepContext* c) { FxOutTexRotateSkipVelAcc(c, L); }

  static void ScaleRangeInit(FxStepContext* c) { FxStepRangeInitTexScale(c, S(c, 0), S(c, 1)); }
  static void ScaleRangeVelInit(FxStepContext* c) { FxStepRangeVelInitTexScale(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3)); }
  static void ScaleRangeVelAccInit(FxStepContext* c) { FxStepRangeVelAccInitTexScale(c, S(c, 0), S(c, 1), S(c, 2), S(c, 3), S(c, 4), S(c, 5)); }
  static void ScaleCurveInit(FxStepContext* c) { FxStepCurveInitTexScale(c, Tk(c, 4)); }
  static void ScaleCurveRandInit(FxStepContext* c) { FxStepCurveRandInitTexScale(c, Tk(c, 4), S(c, 1)); }
  static void ScaleCurve(FxStepContext* c) { FxStepCurveTexScale(c, Tk(c, 4)); }
  static void ScaleCurveRand(FxStepContext* c) { FxStepCurveRandTexScale(c, Tk(c, 4), S(c, 1)); }
  static void ScaleAddCurve(FxStepContext* c) { FxStepAddCurveTexScale(c, Tk(c, 5)); }
  static void ScaleAddCurveRand(FxStepContext* c) { FxStepAddCurveRandTexScale(c, Tk(c, 5), S(c, 3)); }
  static void OutScale(FxStepContext* c) { FxOutTexScale(c, L); }
  static void OutScaleSkipVel(FxStepContext* c) { FxOutTexScaleSkipVel(c, L); }
  static void OutScaleSkipVelAcc(FxStepContext* c) { FxOutTexScaleSkipVelAcc(c, L); }

  static void Rot1(FxStepContext* c) { FxBuildTexTransformRot1(c, Pivot(c), L); }
  static void OffsetScale(FxStepContext* c) { FxBuildTexTransformOffsetScale(c, Pivot(c), L); }
  static void Rot2(FxStepContext* c) { FxBuildTexTransformRot2(c, Pivot(c), L); }
  static void Scale(FxStepContext* c) { FxBuildTexTransformScale(c, Pivot(c), L); }
  static void Rot3(FxStepContext* c) { FxBuildTexTransformRot3(c, Pivot(c), L); }
  static void Offset(FxStepContext* c) { FxBuildTexTransformOffset(c, L); }
  static void Rot4(FxStepContext* c) { FxBuildTexTransformRot4(c, Pivot(c), L); }
  static void Identity(FxStepContext* c) { FxBuildTexTransformIdentity(c, L); }
  static void Rot5(FxStepContext* c) { FxBuildTexTransformRot5(c, Pivot(c), L); }
  static void Model1(FxStepContext* c) { FxBuildTexTransform1(c, Pivot(c), L); }
  static void Rot6(FxStepContext* c) { FxBuildTexTransformRot6(c, Pivot(c), L); }
  static void Model2(FxStepContext* c) { FxBuildTexTransform2(c, Pivot(c), L); }
  static void Rot7(FxStepContext* c) { FxBuildTexTransformRot7(c, Pivot(c), L); }
  static void Model3(FxStepContext* c) { FxBuildTexTransform3(c, L); }
  static void Rot8(FxStepContext* c) { FxBuildTexTransformRot8(c, Pivot(c), L); }
  static void Model4(FxStepContext* c) { FxBuildTexTransform4(c, L); }
  // clang-format on
};

template <uint32_t Q, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexMotionModes> FxTexOffsetRows() {
  using B = FxTexLayerBinding<Q, K, L>;
  return {{
      {B::OffsetRangeInit, FxStepSkipTexOffset, B::OutOffset, 12},
      {B::OffsetRangeVelInit, FxStepIntegrateVelTexOffset, B::OutOffsetSkipVel, 24},
      {B::OffsetRangeVelAccInit, FxStepIntegrateAccTexOffset, B::OutOffsetSkipVelAcc, 36},
      {B::OffsetCurveInit, B::OffsetCurve, B::OutOffset, 12},
      {B::OffsetCurveRandInit, B::OffsetCurveRand, B::OutOffset, 12},
      {B::OffsetRangeInit, B::OffsetAddCurve, B::OutOffset, 12},
      {B::OffsetRangeInit, B::OffsetAddCurveRand, B::OutOffset, 12},
  }};
}

template <uint32_t Q, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexMotionModes> FxTexRotateRows() {
  using B = FxTexLayerBinding<Q, K, L>;
  return {{
      {B::RotateRangeInit, FxStepSkipTexRotate, B::OutRotate, 12},
      {B::RotateRangeVelInit, FxStepIntegrateVelTexRotate, B::OutRotateSkipVel, 24},
      {B::RotateRangeVelAccInit, FxStepIntegrateAccTexRotate, B::OutRotateSkipVelAcc, 36},
      {B::RotateCurveInit, B::RotateCurve, B::OutRotate, 12},
      {B::RotateCurveRandInit, B::RotateCurveRand, B::OutRotate, 12},
      {B::RotateRangeInit, B::RotateAddCurve, B::OutRotate, 12},
      {B::RotateRangeInit, B::RotateAddCurveRand, B::OutRotate, 12},
  }};
}

template <uint32_t Q, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexMotionModes> FxTexScaleRows() {
  using B = FxTexLayerBinding<Q, K, L>;
  return {{
      {B::ScaleRangeInit, FxStepSkipTexScale, B::OutScale, 12},
      {B::ScaleRangeVelInit, FxStepIntegrateVelTexScale, B::OutScaleSkipVel, 24},
      {B::ScaleRangeVelAccInit, FxStepIntegrateAccTexScale, B::OutScaleSkipVelAcc, 36},
      {B::ScaleCurveInit, B::ScaleCurve, B::OutScale, 12},
      {B::ScaleCurveRandInit, B::ScaleCurveRand, B::OutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurve, B::OutScale, 12},
      {B::ScaleRangeInit, B::ScaleAddCurveRand, B::OutScale, 12},
  }};
}

// The builders by transform index (draw list only, no record bytes).
template <uint32_t Q, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexTransformModes> FxTexUvTransformRows() {
  using B = FxTexLayerBinding<Q, K, L>;
  return {{
      {nullptr, nullptr, B::Rot1, 0},
      {nullptr, nullptr, B::OffsetScale, 0},
      {nullptr, nullptr, B::Rot2, 0},
      {nullptr, nullptr, B::Scale, 0},
      {nullptr, nullptr, B::Rot3, 0},
      {nullptr, nullptr, B::Offset, 0},
      {nullptr, nullptr, B::Rot4, 0},
      {nullptr, nullptr, B::Identity, 0},
  }};
}

template <uint32_t Q, uint32_t K, uint32_t L>
constexpr std::array<FxStepRow, kFxTexTransformModes> FxTexModelTransformRows() {
  using B = FxTexLayerBinding<Q, K, L>;
  return {{
      {nullptr, nullptr, B::Rot5, 0},
      {nullptr, nullptr, B::Model1, 0},
      {nullptr, nullptr, B::Rot6, 0},
      {nullptr, nullptr, B::Model2, 0},
      {nullptr, nullptr, B::Rot7, 0},
      {nullptr, nullptr, B::Model3, 0},
      {nullptr, nullptr, B::Rot8, 0},
      {nullptr, nullptr, B::Model4, 0},
  }};
}
