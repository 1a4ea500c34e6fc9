/*
 * Turns one quad emitter record into vertex sizes, draw state, and a list of per-particle steps
 * that work out the quad's size, orientation and corner colours. Selectors map record words to
 * 1-based values, which pick rows in the step tables; a row holds an init, an update and a draw
 * function and the bytes they keep per particle. Steps share one moving block position, so a step
 * with stored bytes must move past exactly its own size in all three phases. Texture, draw-state
 * and sort-buffer work goes to helpers shared with the FxQuadA kind, fed with this record's field
 * offsets.
 */
#include "effect/kinds/fx_quad_b.h"

#include <cmath>
#include <utility>

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_b_orient.h"
#include "effect/kinds/fx_quad_tables.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_tracks.h"

namespace {

// Second-layer mode 5 widens the vertex by 36 bytes.
constexpr uint32_t kWideVertexMode = 5;
constexpr uint32_t kWideVertexExtra = 36;
constexpr uint32_t kQuadBKindCode = 0;

// The draw parameters: drawFloatB, drawVector, drawFloatC, drawFloatD,
// drawVectorB.
// clang-format off
constexpr FxQuadDrawFields kQuadBFields = {
    kFxQuadBTextureName1, kFxQuadBTextureName2, kFxQuadBSecondLayerMode, kFxQuadBTexSetting1A, kFxQuadBTexSetting1B, kFxQuadBTexSetting2A, kFxQuadBTexSetting2B,
    kFxQuadBBlendModeWord, kFxQuadBDepthFuncWord, kFxQuadBAlphaFuncWord, kFxQuadBAlphaRefValue, kFxQuadBAlphaTestOn, kFxQuadBCullBackOn, kFxQuadBDepthWriteOn, kFxQuadBDrawByte, kFxQuadBDepthSort,
    {kFxQuadBDrawParam0, kFxQuadBDrawVector, kFxQuadBDrawVector + 4, kFxQuadBDrawVector + 8, kFxQuadBDrawParam4, kFxQuadBDrawParam5, kFxQuadBDrawParam6to8, kFxQuadBDrawParam6to8 + 4, kFxQuadBDrawParam6to8 + 8},
    kQuadBKindCode};
// clang-format on

using Tables = FxQuadTables<FxQuadLayout{kFxQuadBTexAnimMode1, kFxQuadBAlphaTrack, kFxQuadBTexOffsetTrack1,
                                         kFxQuadBTexColourBase1, kFxQuadBTexColourTrack1, kFxQuadBShapeFlag}>;

// Where each corner's colour comes from: base, range and track.
struct CornerSource {
  // Byte offsets from the start of the emitter record.
  uint32_t base, range, track;
};
constexpr CornerSource kCorners[4] = {
    {kFxQuadBColourBase1, kFxQuadBColourRange1, kFxQuadBColourTrack1},
    {kFxQuadBColourBase3, kFxQuadBColourRange3, kFxQuadBColourTrack3},
    {kFxQuadBColourBase4, kFxQuadBColourRange4, kFxQuadBColourTrack4},
    {kFxQuadBColourBase2, kFxQuadBColourRange2, kFxQuadBColourTrack2},
};
// Runs parallel to kCorners, so reorder both together. Mask 9 is 8 + 1, which makes corners 0 and
// 2 independent and leaves 1 and 3 linked.
constexpr uint32_t kCornerBits[4] = {8, 4, 1, 2};
constexpr uint32_t kCornerBytes = 12;
constexpr uint32_t kColourModes = 4;
constexpr uint32_t kCornerMasks = 16;

// The particle's stored bytes at the current block position. The pointer belongs to one step only:
// after FxStepAdvance it must be fetched again.
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }
const float* Triple(const FxStepContext* c, uint32_t at) {
  return reinterpret_cast<const float*>(c->emitter_record + at);
}

// A colour curve at `time`, clamped and stored.
void CurveStore(FxStepContext* c, const void* track, const float* range, float time, bool linked) {
  // Taken before the advance below, so the curve writes into this step's own 12 bytes.
  float* s = Slice(c);
  (linked ? &FxEvalCurveRandom3Linked : &FxEvalCurveRandom3)(track, s, time, FxParticleCurveSeed(c), range);
  // Clamping after the random range is applied keeps an overshooting curve from storing a colour
  // outside the unit range.
  for (int i = 0; i < 3; ++i) s[i] = FxClampUnit(s[i]);
  FxStepAdvance(c, kCornerBytes);
}

// Each CurveStore call moves the block by 12 bytes, so four calls fill the 48 bytes in corner
// order. The linked argument is the inverse of the mask test.
void CornerCurves(FxStepContext* c, uint32_t mask, float time) {
  for (uint32_t k = 0; k < 4; ++k) {
    const void* track = c->emitter_record + kCorners[k].track;
    CurveStore(c, track, Triple(c, kCorners[k].range), time, !FxQuadBCornerIndependent(mask, k));
  }
}

// A step row holds plain function pointers with no room for a mask, so the mask is baked into a
// separate function for each of its 16 values.
template <uint32_t M>
void RangeInitMask(FxStepContext* c) {
  FxQuadBCornerColoursRangeInit(c, M);
}
template <uint32_t M>
void CurveInitMask(FxStepContext* c) {
  FxQuadBCornerColoursCurveInit(c, M);
}
template <uint32_t M>
void CurveMask(FxStepContext* c) {
  FxQuadBCornerColoursCurve(c, M);
}

using Colour1 = FxColourBinding<kFxQuadBColourBase1, kFxQuadBColourRange1, kFxQuadBColourTrack1>;
void CurveRand1(FxStepContext* c) {
  FxQuadBColourCurveRand(c, c->emitter_record + kFxQuadBColourTrack1, Triple(c, kFxQuadBColourRange1));
}
void CurveRandLinked1(FxStepContext* c) {
  FxQuadBColourCurveRandLinked(c, c->emitter_record + kFxQuadBColourTrack1, Triple(c, kFxQuadBColourRange1));
}

// Mode v uses index v - 1. The two pack expansions follow the four single-colour rows: modes 5 to
// 20 are range colours with masks 0 to 15, modes 21 to 36 are curves with the same masks. Mode 14
// is index 13, so it is a range row with mask 9.
template <uint32_t... M>
constexpr std::array<FxStepRow, kColourModes + 2 * kCornerMasks> ColourRows(
    std::integer_sequence<uint32_t, M...>) {
  return {{
      {Colour1::RangeInit, FxQuadBColourSkip, FxQuadBOutColour, kCornerBytes},
      {Colour1::RangeInitLinked, FxQuadBColourSkip, FxQuadBOutColour, kCornerBytes},
      {Colour1::CurveRandInit, CurveRand1, FxQuadBOutColour, kCornerBytes},
      {Colour1::CurveRandInitB, CurveRandLinked1, FxQuadBOutColour, kCornerBytes},
      {RangeInitMask<M>, FxQuadBCornerColoursSkip, FxQuadBOutCornerColours, 4 * kCornerBytes}...,
      {CurveInitMask<M>, CurveMask<M>, FxQuadBOutCornerColours, 4 * kCornerBytes}...,
  }};
}

// Adapts the selector to the signature the attribute list wants. The two field offsets go unused
// because FxQuadBSelectSize reads the record itself.
uint32_t SizeSelector(const uint8_t* record, const std::array<uint16_t, 2>&, const FxStepBuildContext*) {
  return FxQuadBSelectSize(record);
}
uint32_t OrientationSelector(const uint8_t* record, const std::array<uint16_t, 2>&,
                             const FxStepBuildContext* c) {
  return FxQuadBSelectOrientation(c, record);
}

// The size and orientation bindings.
void SizeStore(FxStepContext* c) {
  FxQuadBSizeStore(c, FxRecordF32(c->emitter_record, kFxQuadBSizeX),
                   FxRecordF32(c->emitter_record, kFxQuadBSizeY));
}
void SizeTrack(FxStepContext* c) { FxQuadBSizeTrack(c, c->emitter_record + kFxQuadBSizeTrack); }
void CornersRandomInit(FxStepContext* c) {
  FxQuadBCornersRandomInit(c, Triple(c, kFxQuadBCornerBase0), Triple(c, kFxQuadBCornerRange0),
                           Triple(c, kFxQuadBCornerBase1), Triple(c, kFxQuadBCornerRange1),
                           Triple(c, kFxQuadBCornerBase2), Triple(c, kFxQuadBCornerRange2),
                           Triple(c, kFxQuadBCornerBase3), Triple(c, kFxQuadBCornerRange3));
}
// V is the 1-based selector value, so the function table is indexed with V - 1.
template <uint32_t V>
void OrientDraw(FxStepContext* c) {
  kFxQuadBOrientations[V - 1](c, Triple(c, kFxQuadBPivot));
}
// Values 20 to 25 follow the travel direction and keep its 24 bytes.
constexpr uint32_t kFirstTravel = 20;
template <uint32_t... I>
constexpr std::array<FxStepRow, sizeof...(I)> OrientationRows(std::integer_sequence<uint32_t, I...>) {
  return {{(I + 1 < kFirstTravel
                ? FxStepRow{nullptr, nullptr, OrientDraw<I + 1>, 0}
                : FxStepRow{FxQuadBDirectionInit, FxQuadBDirectionUpdate, OrientDraw<I + 1>, 24})...}};
}

// The comparison is false for NaN, so a NaN size counts as not one and is stored like other sizes.
bool NearOne(float v) { return std::fabs(v - 1.0f) < 0.000001f; }

}  // namespace

const std::array<FxStepRow, 36> kFxQuadBColourRows =
    ColourRows(std::make_integer_sequence<uint32_t, kCornerMasks>());

// Value 1 needs no storage because both sizes are one. Value 2 stores the size once and then only
// skips it; value 3 clears it at init and refreshes it from the track on update. Value 4 keeps 32
// bytes, 8 for each of four corners.
const std::array<FxStepRow, 4> kFxQuadBSizeRows = {{
    {nullptr, nullptr, FxQuadBCornersUnit, 0},
    {SizeStore, FxQuadBSizeSkip, FxQuadBCornersFromSize, 8},
    {FxQuadBSizeClear, SizeTrack, FxQuadBCornersFromSize, 8},
    {CornersRandomInit, FxQuadBCornersSkip, FxQuadBCornersFromRecord, 32},
}};

const std::array<FxStepRow, 25> kFxQuadBOrientationRows =
    OrientationRows(std::make_integer_sequence<uint32_t, 25>());

namespace {

// The visiting order of every list.
constexpr auto kQuadBAttributes = FxJoinAttributes(
    Tables::kTransform,
    std::array{FxSelectorAttribute(&SizeSelector, {kFxQuadBSizeMode, kFxQuadBSizeX}, kFxQuadBSizeRows),
               FxFieldAttribute(),
               FxSelectorAttribute(&OrientationSelector, {kFxQuadBOrientMode, kFxQuadBOrientSubMode},
                                   kFxQuadBOrientationRows)},
    Tables::kLayersAndAlpha, Tables::Colour(kFxQuadBColourRows));

}  // namespace

uint32_t FxQuadBTextureCount(const FxBuildContext* args, const uint8_t* record) {
  return FxQuadKindTextureCount(args, record, kQuadBFields);
}

uint32_t FxQuadBWideBytes(const uint8_t* record) {
  return record != nullptr && FxRecordU32(record, kFxQuadBSecondLayerMode) == kWideVertexMode
             ? kWideVertexExtra
             : 0;
}

// Memory accounting and the draw description both take the size from here, so they agree. With two
// layers and mode 5 it is 16 + 36 + 48 = 100 bytes.
uint32_t FxQuadBVertexSize(const FxBuildContext* args, const uint8_t* record) {
  return kFxQuadVertexBytes + FxQuadBWideBytes(record) +
         kFxQuadLayerVertexBytes * FxQuadBTextureCount(args, record);
}

uint32_t FxQuadBAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t, uint32_t total) {
  return FxQuadKindAccountMemory(args, record, total, FxQuadBVertexSize(args, record), kQuadBFields);
}

bool FxQuadBDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc, uint32_t) {
  return FxQuadKindDescribeDraw(args, record, desc, FxQuadBVertexSize(args, record), kQuadBFields);
}

void FxQuadBBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record) {
  FxQuadKindBindTextures(bindings, args, record, kQuadBFields);
}

uint32_t* FxQuadBAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg) {
  return FxAllocDrawBlock(args, record, kQuadBKindCode, byte_arg);
}

// Both kinds draw six vertices per particle, so the FxQuadA calculation serves here too.
uint32_t FxQuadBGeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t cycles, uint32_t count) {
  return FxQuadAGeometrySize(record, desc, cycles, count);
}

// The template argument counts layers from 0, while the function names count from 1.
uint32_t FxQuadBSelectUvTransform1(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<0>(record);
}
uint32_t FxQuadBSelectUvTransform2(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<1>(record);
}

uint32_t FxQuadBSelectSize(const uint8_t* record) {
  switch (FxRecordU32(record, kFxQuadBSizeMode)) {
    case 0:
      // Both sizes must be near one: 1 and 1.5 give 2, since the unit row would lose the 1.5.
      return NearOne(FxRecordF32(record, kFxQuadBSizeX)) && NearOne(FxRecordF32(record, kFxQuadBSizeY)) ? 1
                                                                                                        : 2;
    case 1:
      return 3;
    default:
      return 4;
  }
}

uint32_t FxQuadBSelectOrientation(const FxStepBuildContext* context, const uint8_t* record) {
  uint32_t mode = FxRecordU32(record, kFxQuadBOrientMode);
  // Also keeps the by_mode index below within its six entries.
  if (mode > 5) mode = 0;
  const bool face_camera = FxRecordU32(record, kFxQuadBOrientSubMode) == 1;
  // Per orientMode; mode 2 as {facing the camera, facing the draw position}.
  struct Choice {
    // Entry 2 is a 0 that is never returned, because mode 2 reads facing instead.
    uint32_t by_mode[6];
    uint32_t facing[2];
  };
  // Together the four sets use each value from 1 to 25. Modes 4 and 5 hold exactly 20 to 25, the
  // rows that store a travel direction, so a renumbering here must keep to kFirstTravel.
  constexpr Choice kFlagB = {{6, 2, 0, 17, 21, 24}, {9, 13}};
  constexpr Choice kFlagCKeep = {{7, 3, 0, 18, 22, 25}, {10, 14}};
  constexpr Choice kFlagC = {{7, 4, 0, 19, 22, 25}, {11, 15}};
  constexpr Choice kNone = {{5, 1, 0, 16, 20, 23}, {8, 12}};
  const Choice* choice = &kNone;
  // flag_b wins when both flags are set, and a null context counts as no flags. inheritMode2
  // matters only under flag_c, and there only for modes 1, 2 and 3.
  if (context != nullptr && context->flag_b != 0) {
    choice = &kFlagB;
  } else if (context != nullptr && context->flag_c != 0) {
    choice = FxRecordU32(record, kFxQuadBInheritMode2) != 0 ? &kFlagCKeep : &kFlagC;
  }
  // With only flag_c set, inheritMode2 at 0, mode 2 and sub-mode 1, the result is the first facing
  // entry of kFlagC, 11.
  return mode == 2 ? choice->facing[face_camera ? 0 : 1] : choice->by_mode[mode];
}

FX_DEFINE_STEP_BUILDERS(QuadB, kQuadBAttributes)

FxVertexFn FxQuadBSelectVertexFunction(FxBuildContext* args, const uint8_t* record, const FxDrawDesc* desc) {
  // Callers get null for a missing description or a primitive other than 1.
  if (desc == nullptr || desc->primitive != 1) return nullptr;
  switch (FxQuadBTextureCount(args, record)) {
    case 0:
      return &FxQuadBShapeQuad0;
    case 1:
      return &FxQuadBShapeQuad1;
    default:
      return &FxQuadBShapeQuad2;
  }
}

bool FxQuadBAllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) {
  return FxAllocSortBuffers(args, FxRecordU8(record, kFxQuadBDepthSort), node);
}

const FxKindBuilders kFxQuadBBuilders = {
    &FxQuadBAccountMemory, &FxQuadBDescribeDraw, &FxQuadBGeometrySize,         &FxQuadBCountSteps,
    &FxQuadBRecordSize,    &FxQuadBBuildSteps,   &FxQuadBSelectVertexFunction, &FxQuadBAllocSortBuffers,
};

// Colour steps.

bool FxQuadBCornerIndependent(uint32_t mask, uint32_t corner) {
  // The range test comes first so that a corner past 3 never indexes kCornerBits; such a corner
  // counts as linked.
  return corner < 4 && (mask & kCornerBits[corner]) != 0;
}

// A constant colour needs no update, but its bytes must still be passed over, or the next step
// would work on them as its own.
void FxQuadBColourSkip(FxStepContext* c) { FxStepAdvance(c, kCornerBytes); }
void FxQuadBCornerColoursSkip(FxStepContext* c) { FxStepAdvance(c, 4 * kCornerBytes); }

void FxQuadBColourCurveRand(FxStepContext* c, const void* track, const float* range) {
  CurveStore(c, track, range, c->normalized_age, false);
}
void FxQuadBColourCurveRandLinked(FxStepContext* c, const void* track, const float* range) {
  CurveStore(c, track, range, c->normalized_age, true);
}

// The loop does not move the block itself; it relies on the two init functions to step past the 12
// bytes they fill. Corner order here must match the order FxQuadBOutCornerColours reads.
void FxQuadBCornerColoursRangeInit(FxStepContext* c, uint32_t mask) {
  for (uint32_t k = 0; k < 4; ++k) {
    const float* base = Triple(c, kCorners[k].base);
    const float* range = Triple(c, kCorners[k].range);
    if (FxQuadBCornerIndependent(mask, k)) {
      FxStepUnit3RangeInit(c, base, range);
    } else {
      FxStepUnit3RangeInitLinked(c, base, range);
    }
  }
}

// Evaluates the curves at time 0 to give a new particle its starting colours; the update then
// overwrites the same 48 bytes at the current age.
void FxQuadBCornerColoursCurveInit(FxStepContext* c, uint32_t mask) { CornerCurves(c, mask, 0.0f); }
void FxQuadBCornerColoursCurve(FxStepContext* c, uint32_t mask) { CornerCurves(c, mask, c->normalized_age); }

void FxQuadBOutColour(FxStepContext* c) {
  const float* s = Slice(c);
  // Takes whatever alpha corner 3 holds when this step runs, so the alpha has to be written first;
  // the attribute list puts the alpha steps ahead of the colour ones.
  const float alpha = c->corner_colours[3][3];
  for (float* corner : c->corner_colours) {
    for (int i = 0; i < 3; ++i) corner[i] = s[i];
    corner[3] = alpha;
  }
  FxStepAdvance(c, kCornerBytes);
}

// Writes only red, green and blue, so each corner keeps the alpha it already has.
void FxQuadBOutCornerColours(FxStepContext* c) {
  for (float* corner : c->corner_colours) {
    // Fetched inside the loop because each advance moves on to the next corner's triple; fetched
    // once outside, it would give all four corners the first colour.
    const float* s = Slice(c);
    for (int i = 0; i < 3; ++i) corner[i] = s[i];
    FxStepAdvance(c, kCornerBytes);
  }
}
