#pragma once
// The step tables both quad kinds share: transform inheritance, emission
// shape, scale, rotation and position; the two texture layers; the
// particle alpha with its inheritance; colour finishing. Their records keep
// these fields in the same order and spacing inside six blocks that stand
// at other offsets in each kind, so a kind names where its blocks start and
// every binding follows from the FxQuadA offsets.
#include <algorithm>
#include <array>
#include <cstdint>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/particle/steps/fx_texture_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"

// Where a quad kind's blocks start: the mode words (from texAnimMode1), the
// shape, transform and texture-pivot block (from the alpha track), the
// tracks (from layer 1's UV offset track), the texture colour scales, their
// tracks with the pattern tables and draw words, and the shape flag.
struct FxQuadLayout {
  uint32_t words, blocks, tracks, tints, tint_tracks, shape_flag;

  // The field that FxQuadA keeps at `a`, in this kind.
  constexpr uint32_t Word(uint32_t a) const { return words + a - kFxQuadATexAnimMode1; }
  constexpr uint32_t Block(uint32_t a) const { return blocks + a - kFxQuadAAlphaTrack; }
  constexpr uint32_t Track(uint32_t a) const { return tracks + a - kFxQuadATexOffsetTrack1; }
  constexpr uint32_t Tint(uint32_t a) const { return tints + a - kFxQuadATexColourBase1; }
  constexpr uint32_t TintTrack(uint32_t a) const { return tint_tracks + a - kFxQuadATexColourTrack1; }
};

template <FxQuadLayout L>
struct FxQuadTables {
  static constexpr auto kShapeRows =
      FxShapeRows<L.Word(kFxQuadAShapeInnerRatio), L.Block(kFxQuadAShapeExtents), L.Word(kFxQuadAShapeAngles),
                  L.Block(kFxQuadAShapeOrientation), L.Block(kFxQuadAShapeModelScale), L.shape_flag>();
  static constexpr uint32_t kTransformBase = L.Block(kFxQuadAPositionBase);
  static constexpr uint32_t kTransformTracks = L.Track(kFxQuadAPositionTrack);
  static constexpr auto kPositionRows = FxPositionRows<kTransformBase, kTransformTracks>();
  static constexpr auto kRotationRows = FxRotationRows<kTransformBase, kTransformTracks>();
  static constexpr auto kScaleRows = FxScaleRows<kTransformBase, kTransformTracks>();

  // Per layer: animation block, pattern table, pivot block and track block.
  static constexpr uint32_t kAnim[2] = {L.Word(kFxQuadATexAnimTickLength1),
                                        L.Word(kFxQuadATexAnimTickLength2)};
  static constexpr uint32_t kPattern[2] = {L.TintTrack(kFxQuadATexPattern1),
                                           L.TintTrack(kFxQuadATexPattern2)};
  static constexpr uint32_t kPivot[2] = {L.Block(kFxQuadATexPivot1), L.Block(kFxQuadATexPivot2)};
  static constexpr uint32_t kTracks[2] = {L.Track(kFxQuadATexOffsetTrack1), L.Track(kFxQuadATexOffsetTrack2)};
  static constexpr auto kAnimRows1 = FxTexAnimRows<kAnim[0], kPattern[0], 0>();
  static constexpr auto kAnimRows2 = FxTexAnimRows<kAnim[1], kPattern[1], 1>();
  static constexpr auto kFlipRows1 = FxTexFlipRows<0>();
  static constexpr auto kFlipRows2 = FxTexFlipRows<1>();
  static constexpr auto kOffsetRows1 = FxTexOffsetRows<kPivot[0], kTracks[0], 0>();
  static constexpr auto kOffsetRows2 = FxTexOffsetRows<kPivot[1], kTracks[1], 1>();
  static constexpr auto kRotateRows1 = FxTexRotateRows<kPivot[0], kTracks[0], 0>();
  static constexpr auto kRotateRows2 = FxTexRotateRows<kPivot[1], kTracks[1], 1>();
  static constexpr auto kScaleRows1 = FxTexScaleRows<kPivot[0], kTracks[0], 0>();
  static constexpr auto kScaleRows2 = FxTexScaleRows<kPivot[1], kTracks[1], 1>();
  static constexpr auto kUvRows1 = FxTexUvTransformRows<kPivot[0], kTracks[0], 0>();
  static constexpr auto kUvRows2 = FxTexUvTransformRows<kPivot[1], kTracks[1], 1>();
  // Per layer: colour scale base, range and track; its alpha's base, range
  // and track.
  static constexpr uint32_t kTint[2][3] = {
      {L.Tint(kFxQuadATexColourBase1), L.Tint(kFxQuadATexColourRange1), L.TintTrack(kFxQuadATexColourTrack1)},
      {L.Tint(kFxQuadATexColourBase2), L.Tint(kFxQuadATexColourRange2),
       L.TintTrack(kFxQuadATexColourTrack2)}};
  static constexpr uint32_t kTintAlpha[2][3] = {
      {L.Word(kFxQuadATexAlphaBase1), L.Word(kFxQuadATexAlphaRange1), L.Block(kFxQuadATexAlphaTrack1)},
      {L.Word(kFxQuadATexAlphaBase2), L.Word(kFxQuadATexAlphaRange2), L.Block(kFxQuadATexAlphaTrack2)}};
  static constexpr auto kTexColourRows1 = FxTexColourRows<kTint[0][0], kTint[0][1], kTint[0][2], 0>();
  static constexpr auto kTexColourRows2 = FxTexColourRows<kTint[1][0], kTint[1][1], kTint[1][2], 1>();
  static constexpr auto kTexAlphaRows1 =
      FxTexAlphaRows<kTintAlpha[0][0], kTintAlpha[0][1], kTintAlpha[0][2], 0>();
  static constexpr auto kTexAlphaRows2 =
      FxTexAlphaRows<kTintAlpha[1][0], kTintAlpha[1][1], kTintAlpha[1][2], 1>();
  static constexpr auto kAlphaRows =
      FxAlphaRows<L.Word(kFxQuadAAlphaBase), L.Word(kFxQuadAAlphaRange), L.Block(kFxQuadAAlphaTrack),
                  L.Word(kFxQuadAAlphaPhaseRange), L.Word(kFxQuadALifeBase)>();

  // The UV-transform index of layer N: 1, plus 4 when its scale word is 0,
  // plus 1 when its rotation word is 0, plus 2 when its offset word is 0.
  static constexpr uint32_t kUvWords[2][3] = {
      {L.Word(kFxQuadATexOffsetMode1), L.Word(kFxQuadATexRotateMode1), L.Word(kFxQuadATexScaleMode1)},
      {L.Word(kFxQuadATexOffsetMode2), L.Word(kFxQuadATexRotateMode2), L.Word(kFxQuadATexScaleMode2)}};
  template <int N>
  static uint32_t UvTransform(const uint8_t* record, const std::array<uint16_t, 2>& = {},
                              const FxStepBuildContext* = nullptr) {
    return FxTexTransformIndex(FxRecordU32(record, kUvWords[N][0]), FxRecordU32(record, kUvWords[N][1]),
                               FxRecordU32(record, kUvWords[N][2]));
  }

  static constexpr uint16_t W(uint32_t a) { return static_cast<uint16_t>(L.Word(a)); }

  // Transform inheritance, shape, scale, rotation, position.
  static constexpr std::array<FxAttribute, 5> kTransform = {{
      FxInheritAttribute(W(kFxQuadAMatrixMode)),
      FxWordAttribute(W(kFxQuadAShapeMode), kShapeRows),
      FxWordAttribute(W(kFxQuadAScaleMode), kScaleRows),
      FxWordAttribute(W(kFxQuadARotationMode), kRotationRows),
      FxWordAttribute(W(kFxQuadAPositionMode), kPositionRows),
  }};

  // The texture layers, then the particle alpha and its inheritance.
  static constexpr std::array<FxAttribute, 18> kLayersAndAlpha = {{
      FxWordAttribute(W(kFxQuadATexAnimMode1), kAnimRows1),
      FxWordAttribute(W(kFxQuadATexAnimMode2), kAnimRows2),
      FxWordAttribute(W(kFxQuadATexFlipMode1), kFlipRows1),
      FxWordAttribute(W(kFxQuadATexFlipMode2), kFlipRows2),
      FxWordAttribute(W(kFxQuadATexOffsetMode1), kOffsetRows1),
      FxWordAttribute(W(kFxQuadATexOffsetMode2), kOffsetRows2),
      FxWordAttribute(W(kFxQuadATexRotateMode1), kRotateRows1),
      FxWordAttribute(W(kFxQuadATexRotateMode2), kRotateRows2),
      FxWordAttribute(W(kFxQuadATexScaleMode1), kScaleRows1),
      FxWordAttribute(W(kFxQuadATexScaleMode2), kScaleRows2),
      // Every layer gets its transform, a layer without a texture too.
      FxSelectorAttribute(&UvTransform<0>, {0, 0}, kUvRows1),
      FxSelectorAttribute(&UvTransform<1>, {0, 0}, kUvRows2),
      FxWordAttribute(W(kFxQuadATexColourMode1), kTexColourRows1),
      FxWordAttribute(W(kFxQuadATexColourMode2), kTexColourRows2),
      FxWordAttribute(W(kFxQuadATexAlphaMode1), kTexAlphaRows1),
      FxWordAttribute(W(kFxQuadATexAlphaMode2), kTexAlphaRows2),
      FxWordAttribute(W(kFxQuadAAlphaMode), kAlphaRows),
      FxSelectorAttribute(
          &FxAlphaInheritSelector,
          {W(kFxQuadAAlphaInheritWeight), static_cast<uint16_t>(L.Block(kFxQuadAAlphaInheritMode))},
          kFxAlphaInheritRows),
  }};

  // The colour word, then colour finishing (last of every list).
  template <std::size_t N>
  static constexpr std::array<FxAttribute, 2> Colour(const std::array<FxStepRow, N>& rows) {
    return {{
        FxWordAttribute(W(kFxQuadAColourMode), rows),
        FxSelectorAttribute(
            &FxColourFinishSelector,
            {W(kFxQuadAColourInheritWeight), static_cast<uint16_t>(L.TintTrack(kFxQuadABlendModeWord))},
            kFxColourFinishRows),
    }};
  }
};

// The attribute rows of a kind, in the order of its parts.
template <std::size_t... N>
constexpr std::array<FxAttribute, (N + ...)> FxJoinAttributes(const std::array<FxAttribute, N>&... parts) {
  std::array<FxAttribute, (N + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(parts.begin(), parts.end(), at)), ...);
  return out;
}
