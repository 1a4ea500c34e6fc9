/*
 * Builds and runs an emitter kind that draws a node's points as trails, one trail for each
 * emission cycle. Points have their own step lists, while texture values are stepped once per
 * trail in a record held by the trail's FxTrailHead. In building, FxTrailAccountMemory totals the
 * memory that FxTrailDescribeDraw and FxTrailBuildTrailLists take later, so a change to one side
 * needs the other. At run time FxTrailResetPoints starts a head and FxTrailRunCycleSteps ages it.
 * Steps share an FxStepContext whose cursor walks the record, so a step must advance by exactly
 * the bytes of its row.
 */
#include "effect/kinds/fx_trail.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_b.h"
#include "effect/kinds/fx_trail_writers.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_vec3.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_texture_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"
#include "system/vector_math.h"

namespace {

constexpr uint32_t kWideVertexMode = 5;
constexpr uint32_t kWideVertexExtra = 36;
// Equal to kWideVertexMode by value only: one is handed to the draw block allocation, the other is
// compared with the record's second-layer mode.
constexpr uint32_t kTrailKindCode = 5;
constexpr uint32_t kAlphaFuncWhenOff = 7;
// Three floats, the space one edge's colour takes in a point's record.
constexpr uint32_t kColourBytes = 12;
// Inserted points a segment at most, so the estimate holds every bend.
constexpr uint64_t kMaxInsertedVertices = 198;

int Width(const FxBuildContext* args) { return FxDataCharWidth(args->scope.data); }

float RecordFloat(const FxStepContext* c, uint32_t at) { return FxRecordF32(c->emitter_record, at); }
const float* Triple(const FxStepContext* c, uint32_t at) {
  return reinterpret_cast<const float*>(c->emitter_record + at);
}
const void* Track(const FxStepContext* c, uint32_t at) { return c->emitter_record + at; }
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }

// Point tables.
constexpr auto kShapeRows =
    FxShapeRows<kFxTrailShapeInnerRatio, kFxTrailShapeExtents, kFxTrailShapeAngles, kFxTrailShapeOrientation,
                kFxTrailShapeModelScale, kFxTrailShapeFlag>();
constexpr auto kScaleRows = FxScale1Rows<kFxTrailScaleBase, kFxTrailScaleTrack>();
constexpr auto kRotationRows = FxRotationRows<kFxTrailPositionBase, kFxTrailPositionTrack>();
constexpr auto kPositionRows = FxPositionRows<kFxTrailPositionBase, kFxTrailPositionTrack>();
constexpr auto kAlphaRows = FxAlphaRows<kFxTrailAlphaBase, kFxTrailAlphaRange, kFxTrailAlphaTrack,
                                        kFxTrailAlphaPhaseRange, kFxTrailLifeBase>();

// Colour rows. Modes 1 to 4 keep one colour for both edges, 5 to 12 one
// colour per edge; 7, 8, 11 and 12 repeat 5, 6, 9 and 10.
using Colour1 = FxColourBinding<kFxTrailColourBase1, kFxTrailColourRange1, kFxTrailColourTrack1>;
// The steps of both edges bound to the record: from bases or from tracks,
// each with its range.
template <void (*Fn)(FxStepContext*, const float*, const float*, const float*, const float*)>
void FromBases(FxStepContext* c) {
  Fn(c, Triple(c, kFxTrailColourBase1), Triple(c, kFxTrailColourRange1), Triple(c, kFxTrailColourBase2),
     Triple(c, kFxTrailColourRange2));
}
template <void (*Fn)(FxStepContext*, const void*, const float*, const void*, const float*)>
void FromTracks(FxStepContext* c) {
  Fn(c, Track(c, kFxTrailColourTrack1), Triple(c, kFxTrailColourRange1), Track(c, kFxTrailColourTrack2),
     Triple(c, kFxTrailColourRange2));
}
template <void (*Fn)(FxStepContext*, const void*, const float*)>
void FromTrack1(FxStepContext* c) {
  Fn(c, Track(c, kFxTrailColourTrack1), Triple(c, kFxTrailColourRange1));
}

// The last value is the row's size in the point's record, here two edges of three floats. The
// birth, update and draw steps must each leave the cursor that many bytes further on, or the
// attributes after it read the wrong floats.
constexpr FxStepRow kLinked2 = {FromBases<FxStepTrailColour2RangeInitLinked>, FxStepSkipTrailColour2,
                                FxOutTrailColour2, 24};
constexpr FxStepRow kRange2 = {FromBases<FxStepTrailColour2RangeInit>, FxStepSkipTrailColour2,
                               FxOutTrailColour2, 24};
constexpr FxStepRow kCurveB2 = {FromTracks<FxStepTrailColour2CurveRandInitB>,
                                FromTracks<FxStepTrailColour2CurveRandB>, FxOutTrailColour2, 24};
constexpr FxStepRow kCurve2 = {FromTracks<FxStepTrailColour2CurveRandInit>,
                               FromTracks<FxStepTrailColour2CurveRand>, FxOutTrailColour2, 24};
// Row i serves mode i + 1. The pairs are not in the same order throughout: modes 1 and 2 are plain
// then linked, but 5 and 6 are linked then plain; likewise 3 and 4 are plain then B, but 9 and 10
// are B then plain.
constexpr std::array<FxStepRow, 12> kColourRows = {{
    {Colour1::RangeInit, FxStepSkipTrailColour, FxOutTrailColour, kColourBytes},
    {Colour1::RangeInitLinked, FxStepSkipTrailColour, FxOutTrailColour, kColourBytes},
    {Colour1::CurveRandInit, FromTrack1<FxStepTrailColourCurveRand>, FxOutTrailColour, kColourBytes},
    {Colour1::CurveRandInitB, FromTrack1<FxStepTrailColourCurveRandB>, FxOutTrailColour, kColourBytes},
    kLinked2,
    kRange2,
    kLinked2,
    kRange2,
    kCurveB2,
    kCurve2,
    kCurveB2,
    kCurve2,
}};

// Rows without birth and update steps and without bytes: the width direction is worked out anew at
// draw time, since it can depend on the camera. FxTrailWidthDirectionSelect answers the row number
// counted from 1, so its table must follow any reordering here.
constexpr std::array<FxStepRow, 8> kWidthRows = {{
    {nullptr, nullptr, FxStepTrailWidthRotZXY, 0},
    {nullptr, nullptr, FxStepTrailWidthRotXYZ, 0},
    {nullptr, nullptr, FxStepTrailWidthCameraRightScaled, 0},
    {nullptr, nullptr, FxStepTrailWidthCameraRight, 0},
    {nullptr, nullptr, FxStepTrailWidthFacingEyeScaled, 0},
    {nullptr, nullptr, FxStepTrailWidthFacingEye, 0},
    {nullptr, nullptr, FxStepTrailWidthFacingViewScaled, 0},
    {nullptr, nullptr, FxStepTrailWidthFacingView, 0},
}};

// Adapts the selector to the attribute table's signature. The two offsets are ignored, because
// FxTrailWidthDirectionSelect reads the same two modes from the record itself.
uint32_t WidthSelector(const uint8_t* record, const std::array<uint16_t, 2>&, const FxStepBuildContext* c) {
  return FxTrailWidthDirectionSelect(c, record);
}

// The visiting order of every point list.
const FxAttribute kPointAttributes[] = {
    FxInheritAttribute(kFxTrailMatrixMode),
    FxWordAttribute(kFxTrailShapeMode, kShapeRows),
    FxWordAttribute(kFxTrailScaleMode, kScaleRows),
    FxWordAttribute(kFxTrailRotationMode, kRotationRows),
    FxWordAttribute(kFxTrailPositionMode, kPositionRows),
    FxFieldAttribute(),
    FxSelectorAttribute(&WidthSelector, {kFxTrailWidthMode, kFxTrailFacingMode}, kWidthRows),
    FxWordAttribute(kFxTrailAlphaMode, kAlphaRows),
    FxSelectorAttribute(&FxAlphaInheritSelector, {kFxTrailAlphaInheritWeight, kFxTrailAlphaInheritMode},
                        kFxAlphaInheritRows),
    FxWordAttribute(kFxTrailColourMode, kColourRows),
    FxSelectorAttribute(&FxColourFinishSelector, {kFxTrailColourInheritWeight, kFxTrailBlendModeWord},
                        kFxColourFinishRows),
};

// Trail value tables, per layer: animation block, pattern table, pivot
// block (pivot, then the offset, rotation and scale triples), tracks.
constexpr uint32_t kTracks1 = kFxTrailTexOffsetTrack1;
constexpr uint32_t kTracks2 = kFxTrailTexOffsetTrack2;
constexpr auto kAnimRows1 = FxTexAnimRows<kFxTrailTexAnimTickLength1, kFxTrailTexPattern1, 0>();
constexpr auto kAnimRows2 = FxTexAnimRows<kFxTrailTexAnimTickLength2, kFxTrailTexPattern2, 1>();
constexpr auto kFlipRows1 = FxTexFlipRows<0>();
constexpr auto kFlipRows2 = FxTexFlipRows<1>();
constexpr auto kOffsetRows1 = FxTexOffsetRows<kFxTrailTexPivot1, kTracks1, 0>();
constexpr auto kOffsetRows2 = FxTexOffsetRows<kFxTrailTexPivot2, kTracks2, 1>();
constexpr auto kRotateRows1 = FxTexRotateRows<kFxTrailTexPivot1, kTracks1, 0>();
constexpr auto kRotateRows2 = FxTexRotateRows<kFxTrailTexPivot2, kTracks2, 1>();
constexpr auto kTexScaleRows1 = FxTexScaleRows<kFxTrailTexPivot1, kTracks1, 0>();
constexpr auto kTexScaleRows2 = FxTexScaleRows<kFxTrailTexPivot2, kTracks2, 1>();
constexpr auto kUvRows1 = FxTexUvTransformRows<kFxTrailTexPivot1, kTracks1, 0>();
constexpr auto kUvRows2 = FxTexUvTransformRows<kFxTrailTexPivot2, kTracks2, 1>();
constexpr auto kTexColourRows1 =
    FxTexColourRows<kFxTrailTexColourBase1, kFxTrailTexColourRange1, kFxTrailTexColourTrack1, 0>();
constexpr auto kTexColourRows2 =
    FxTexColourRows<kFxTrailTexColourBase2, kFxTrailTexColourRange2, kFxTrailTexColourTrack2, 1>();
constexpr auto kTexAlphaRows1 =
    FxTexAlphaRows<kFxTrailTexAlphaBase1, kFxTrailTexAlphaRange1, kFxTrailTexAlphaTrack1, 0>();
constexpr auto kTexAlphaRows2 =
    FxTexAlphaRows<kFxTrailTexAlphaBase2, kFxTrailTexAlphaRange2, kFxTrailTexAlphaTrack2, 1>();

template <int N>
uint32_t UvSelector(const uint8_t* record, const std::array<uint16_t, 2>&, const FxStepBuildContext* c) {
  return N == 0 ? FxTrailUvTransformSelect1(c, record) : FxTrailUvTransformSelect2(c, record);
}

// The texture attributes of both layers, alternating by layer. The order fixes where a step finds
// its bytes in the value record. The UV selectors get the offsets {0, 0} because UvSelector
// ignores them and reads the layer's three modes itself.
const FxAttribute kValueAttributes[] = {
    FxWordAttribute(kFxTrailTexAnimMode1, kAnimRows1),
    FxWordAttribute(kFxTrailTexAnimMode2, kAnimRows2),
    FxWordAttribute(kFxTrailTexFlipMode1, kFlipRows1),
    FxWordAttribute(kFxTrailTexFlipMode2, kFlipRows2),
    FxWordAttribute(kFxTrailTexOffsetMode1, kOffsetRows1),
    FxWordAttribute(kFxTrailTexOffsetMode2, kOffsetRows2),
    FxWordAttribute(kFxTrailTexRotateMode1, kRotateRows1),
    FxWordAttribute(kFxTrailTexRotateMode2, kRotateRows2),
    FxWordAttribute(kFxTrailTexScaleMode1, kTexScaleRows1),
    FxWordAttribute(kFxTrailTexScaleMode2, kTexScaleRows2),
    FxSelectorAttribute(&UvSelector<0>, {0, 0}, kUvRows1),
    FxSelectorAttribute(&UvSelector<1>, {0, 0}, kUvRows2),
    FxWordAttribute(kFxTrailTexColourMode1, kTexColourRows1),
    FxWordAttribute(kFxTrailTexColourMode2, kTexColourRows2),
    FxWordAttribute(kFxTrailTexAlphaMode1, kTexAlphaRows1),
    FxWordAttribute(kFxTrailTexAlphaMode2, kTexAlphaRows2),
};

// Callers make a new context before each counting, sizing or building pass, since a pass takes it
// by mutable pointer and may move it on. The field cursor starts at the child count, past the last
// index, as the value attributes include no field attribute.
FxStepBuildContext ValueContext(const FxBuildContext* args, const uint8_t* record) {
  FxStepBuildContext s;
  s.child_list = record;
  s.field_cursor = FxNodeChildCount(record);
  s.flag_b = args->preroll_steps[0];
  s.flag_c = args->preroll_steps[1];
  return s;
}

// The block FxTrailDescribeDraw places in the draw description. It may be null, so test it first;
// a head answered by FxTrailHeadOf already proves that it is there.
FxTrailBlock* BlockOf(const FxEmitterNode* node) {
  return static_cast<FxTrailBlock*>(node->draw_desc.kind_block);
}

// Runs the steps in list order, which matters because they share the context's cursor. A null list
// counts as an empty one.
void RunList(const FxStepList* list, FxStepContext* context) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) list->steps[i](context);
}

// Saturates instead of wrapping, so a long time step cannot turn an age negative.
int32_t Clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Row r of the frame's camera (0 right, 1 up, 3 position); the identity
// without draw arguments.
void CameraRow(const FxStepContext* c, int r, float* out) {
  for (int j = 0; j < 3; ++j) {
    // Without draw arguments row 3 matches no j, which puts the camera position at the origin.
    out[j] = c->draw_args != nullptr ? c->draw_args->camera.At(r, j) : (r == j ? 1.0f : 0.0f);
  }
}

// One step per edge: the plus edge's colour, then the minus edge's.
template <typename Source>
void BothEdges(void (*fn)(FxStepContext*, Source, const float*), FxStepContext* c, Source a1, const float* r1,
               Source a2, const float* r2) {
  // The second call relies on the cursor the first one leaves behind. The order has to match
  // FxOutTrailColour2, which reads the first edge's 12 bytes and then the second's.
  fn(c, a1, r1);
  fn(c, a2, r2);
}

const float kUnit3[3] = {1.0f, 1.0f, 1.0f};
const float kNoRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};

const float* ScaleRef(const FxStepContext* c) { return c->scale_ref != nullptr ? c->scale_ref : kUnit3; }

// S.x x s, times widthFactor for the scaled forms.
float HalfWidth(const FxStepContext* c, bool scaled) {
  // Only the x components count. With a scale reference of 2, a particle scale of 0.5 and a width
  // factor of 3 the plain form gives 1 and the scaled form 3.
  const float w = ScaleRef(c)[0] * c->particle_scale[0];
  return scaled ? w * RecordFloat(c, kFxTrailWidthFactor) : w;
}

void SetHalfWidth(FxStepContext* c, const float* dir, float length) {
  for (int i = 0; i < 3; ++i) c->half_width[i] = dir[i] * length;
}

// The direction does not depend on the point, so points with equal scales get parallel widths.
void CameraRight(FxStepContext* c, bool scaled) {
  float r0[3];
  CameraRow(c, 0, r0);
  SetHalfWidth(c, r0, HalfWidth(c, scaled));
}

// Across the line of sight from `eye` to the point, in the camera's
// up-plane.
void Facing(FxStepContext* c, const float* eye, bool scaled) {
  float up[3];
  CameraRow(c, 1, up);
  float d[3];
  // The line of sight must have a length and must not run parallel to the camera's up row, since
  // otherwise the cross product below has no direction to give.
  for (int i = 0; i < 3; ++i) d[i] = c->world_position[i] - eye[i];
  FxNormalise3(d);
  float w[3];
  FxCross3(d, up, w);
  // Needed although both inputs have unit length: the cross product is as long as the sine of the
  // angle between them, so a line of sight 30 degrees from up would halve the width.
  FxNormalise3(w);
  SetHalfWidth(c, w, HalfWidth(c, scaled));
}

void FacingEye(FxStepContext* c, bool scaled) {
  float eye[3];
  CameraRow(c, 3, eye);
  Facing(c, eye, scaled);
}

// (a, b, c) turned by the rotation reference's quaternion, times f.
void TurnByQuaternion(FxStepContext* ctx, float a, float b, float c, float f) {
  // The quaternion is stored x, y, z, w and must have unit length, or the turn also changes the
  // width. Without a reference the identity leaves (a, b, c) as it is.
  const float* q = ctx->rotation_ref != nullptr ? ctx->rotation_ref : kNoRotation;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // The signs of the w terms set the sense of the turn. With x = y = 0 and z = w = 0.7071 the
  // vector (1, 0, 0) becomes (0, -1, 0); flipping those signs would give (0, 1, 0).
  ctx->half_width[0] =
      ((1 - 2 * (y * y + z * z)) * a + 2 * (x * y + w * z) * b + 2 * (x * z - w * y) * c) * f;
  ctx->half_width[1] =
      (2 * (x * y - w * z) * a + (1 - 2 * (x * x + z * z)) * b + 2 * (y * z + w * x) * c) * f;
  ctx->half_width[2] =
      (2 * (x * z + w * y) * a + 2 * (y * z - w * x) * b + (1 - 2 * (x * x + y * y)) * c) * f;
}

}  // namespace

// The number of layers a vertex carries, not the number of names present: with the second-layer
// mode on and no second name the answer is 0, even though the first name is there.
uint32_t FxTrailTextureCount(const FxBuildContext* args, const uint8_t* record) {
  const int width = Width(args);
  if (FxRecordName(record, kFxTrailTextureName1, width) == nullptr) return 0;
  if (FxRecordU32(record, kFxTrailSecondLayerMode) == 0) return 1;
  return FxRecordName(record, kFxTrailTextureName2, width) != nullptr ? 2 : 0;
}

// Must agree with the function FxTrailSelectVertexFunction picks, which goes by the same layer
// count. At 16 bytes for position and colour and 24 a layer, two layers make 64 bytes, or 100 in
// the wide mode.
uint32_t FxTrailVertexSize(const FxBuildContext* args, const uint8_t* record) {
  const uint32_t wide =
      FxRecordU32(record, kFxTrailSecondLayerMode) == kWideVertexMode ? kWideVertexExtra : 0;
  return kFxQuadVertexBytes + wide + kFxQuadLayerVertexBytes * FxTrailTextureCount(args, record);
}

// Upper estimate for the whole node: two vertices a point and two more for each trail after the
// first. 30 points in 3 trails give 2 x 33 - 2 = 64. With subdivision, the 9 segments of each
// 10-point trail add 9 x 3 x 198 = 5346, which makes 5410.
uint64_t FxTrailVertexEstimate(uint32_t trails, uint32_t points, bool subdivide) {
  if (trails == 0 || points == 0) return 0;
  const uint64_t t = trails;
  const uint64_t p = points;
  uint64_t v = 2 * (p + t) - 2;
  // The test keeps p / t - 1 from wrapping around in unsigned arithmetic when there are fewer
  // points than trails.
  if (subdivide && p / t >= 1) v += (p / t - 1) * t * kMaxInsertedVertices;
  return v;
}

// Zero, a negative angle and NaN all turn subdivision off. The memory estimate and the choice of
// vertex function both ask here, so that they cannot disagree.
bool FxTrailSubdivisionOn(const uint8_t* record) {
  return FxRecordF32(record, kFxTrailSubdivisionAngle) > 0.0f;
}

// Adds the node's needs to the running totals in `args` and answers the extra node memory for step
// lists, value records, the block and the heads. What is carved here must mirror what
// FxTrailDescribeDraw and FxTrailBuildTrailLists take, in element sizes as well as in counts.
uint32_t FxTrailAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t trails, uint32_t points) {
  args->particles += points;
  args->emitters += 1;
  args->draw_block_bytes += FxDrawBlockBytes();
  args->vertex_bytes += uint64_t{FxTrailVertexSize(args, record)} *
                        FxTrailVertexEstimate(trails, points, FxTrailSubdivisionOn(record));
  // One draw entry for the whole node, sorted or not.
  args->a += 1;
  FxStepBuildContext s = ValueContext(args, record);
  FxStepCounts counts;
  FxTrailValueCountSteps(&counts, &s, record);
  uint64_t bytes = 0;
  // An empty list costs nothing, neither a function array nor a list header.
  for (uint32_t c : {counts.birth, counts.update, counts.draw}) {
    if (c != 0) bytes += FxCarveArray(c, sizeof(FxStepFn)) + FxCarveBytes(sizeof(FxStepList));
  }
  s = ValueContext(args, record);
  const uint32_t size = FxTrailValueRecordSize(&s, record);
  // A size of 0 means that no texture attribute keeps state, so there are no value records to pay
  // for.
  if (size != 0 && trails != 0) bytes += FxCarveArray(trails, size);
  bytes += FxCarveBytes(sizeof(FxTrailBlock));
  if (trails != 0) bytes += FxCarveArray(trails, sizeof(FxTrailHead));
  // Saturates, because a wrapped sum would ask for far too little memory.
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Answers false when either allocation fails, with `desc` filled only in part. The record supplies
// the drawing state; the trail heads come later, from FxTrailBuildTrailLists.
bool FxTrailDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc, uint32_t) {
  desc->primitive = 2;
  desc->vertex_size = FxTrailVertexSize(args, record);
  desc->vertices_per_particle = 2;
  desc->blend_mode = FxRecordU32(record, kFxTrailBlendModeWord);
  desc->depth_func = FxRecordU32(record, kFxTrailDepthFuncWord);
  desc->alpha_test = FxRecordU8(record, kFxTrailAlphaTestOn);
  // The record's function counts only while the alpha test is on; otherwise the fixed value goes
  // in, whatever the record holds.
  desc->alpha_func = desc->alpha_test != 0 ? FxRecordU32(record, kFxTrailAlphaFuncWord) : kAlphaFuncWhenOff;
  desc->alpha_ref = FxRecordF32(record, kFxTrailAlphaRefValue);
  desc->cull_back = FxRecordU8(record, kFxTrailCullBackOn);
  desc->depth_write = FxRecordU8(record, kFxTrailDepthWriteOn);
  // Byte offsets of nine floats. The vector and the last group are three consecutive floats each,
  // hence the steps of 4 and 8.
  const uint32_t params[9] = {kFxTrailDrawParam0,     kFxTrailDrawVector,        kFxTrailDrawVector + 4,
                              kFxTrailDrawVector + 8, kFxTrailDrawParam4,        kFxTrailDrawParam5,
                              kFxTrailDrawParam6to8,  kFxTrailDrawParam6to8 + 4, kFxTrailDrawParam6to8 + 8};
  for (int i = 0; i < 9; ++i) desc->draw_params[i] = FxRecordF32(record, params[i]);
  desc->draw_param_word = 0;
  desc->draw_param_byte = FxRecordU8(record, kFxTrailDrawByte);
  desc->draw_block_result = FxTrailAllocDrawBlock(args, record, 0);
  if (desc->draw_block_result == nullptr) return false;
  void* block = FxBuildTakeNode(args, sizeof(FxTrailBlock));
  if (block == nullptr) return false;
  // Value-initialised, so FxTrailHeadOf answers null until FxTrailBuildTrailLists has stored the
  // heads.
  desc->kind_block = new (block) FxTrailBlock{};
  // Both bindings are cleared first, because FxTrailBindTextures returns early on a missing name
  // and leaves the remaining bindings untouched.
  desc->textures[0] = FxTextureBinding{};
  desc->textures[1] = FxTextureBinding{};
  FxTrailBindTextures(desc->textures, args, record);
  return true;
}

// Goes by the names alone and does not look at the second-layer mode. Without a first name the
// second one is not bound either.
void FxTrailBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record) {
  const int width = Width(args);
  const void* first = FxRecordName(record, kFxTrailTextureName1, width);
  if (first == nullptr) return;
  FxBindTextureLayer(&bindings[0], args, static_cast<const uint8_t*>(first),
                     FxRecordU32(record, kFxTrailTexSetting1A), FxRecordU32(record, kFxTrailTexSetting1B));
  const void* second = FxRecordName(record, kFxTrailTextureName2, width);
  if (second == nullptr) return;
  FxBindTextureLayer(&bindings[1], args, static_cast<const uint8_t*>(second),
                     FxRecordU32(record, kFxTrailTexSetting2A), FxRecordU32(record, kFxTrailTexSetting2B));
}

uint32_t* FxTrailAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg) {
  return FxAllocDrawBlock(args, record, kTrailKindCode, byte_arg);
}

// Takes the vertex size from `desc`, so FxTrailDescribeDraw must have filled it before. The vertex
// count comes from the same estimate as in FxTrailAccountMemory, and the result saturates at the
// 32-bit limit.
uint32_t FxTrailGeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t trails,
                             uint32_t points) {
  const uint64_t bytes =
      uint64_t{desc->vertex_size} * FxTrailVertexEstimate(trails, points, FxTrailSubdivisionOn(record));
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Two sets of builders: the Trail functions serve the points and go into kFxTrailBuilders, the
// TrailValue functions serve the heads' value records and are called directly in this kind's own
// code.
FX_DEFINE_STEP_BUILDERS(Trail, kPointAttributes)
FX_DEFINE_STEP_BUILDERS(TrailValue, kValueAttributes)

uint32_t FxTrailUvTransformSelect1(const FxStepBuildContext*, const uint8_t* record) {
  // Folds the layer's offset, rotation and scale modes into one index, so that a single combined
  // UV step can be chosen for them.
  return FxTexTransformIndex(FxRecordU32(record, kFxTrailTexOffsetMode1),
                             FxRecordU32(record, kFxTrailTexRotateMode1),
                             FxRecordU32(record, kFxTrailTexScaleMode1));
}
uint32_t FxTrailUvTransformSelect2(const FxStepBuildContext*, const uint8_t* record) {
  return FxTexTransformIndex(FxRecordU32(record, kFxTrailTexOffsetMode2),
                             FxRecordU32(record, kFxTrailTexRotateMode2),
                             FxRecordU32(record, kFxTrailTexScaleMode2));
}

// Answers a row of kWidthRows counted from 1. Flag B wins over flag C, and a null context counts
// as both flags clear. For modes other than 1 the flags decide about the width factor: with either
// set the unscaled step is taken, with both clear the scaled one.
uint32_t FxTrailWidthDirectionSelect(const FxStepBuildContext* context, const uint8_t* record) {
  // Columns: flag B set, flag C set (B clear), both clear.
  constexpr uint32_t kByMode[4][3] = {{4, 4, 3}, {2, 1, 1}, {6, 6, 5}, {8, 8, 7}};
  const uint32_t mode = FxRecordU32(record, kFxTrailWidthMode);
  // The facing mode matters only from width mode 2 upward. Width mode 3 with facing mode 1 and
  // flag C set reads row 2, column 1, which is 6: FxStepTrailWidthFacingEye. With both flags clear
  // it is 5, the scaled form.
  const uint32_t row = mode <= 1 ? mode : FxRecordU32(record, kFxTrailFacingMode) == 1 ? 2 : 3;
  uint32_t column = 2;
  if (context != nullptr && context->flag_b != 0) {
    column = 0;
  } else if (context != nullptr && context->flag_c != 0) {
    column = 1;
  }
  return kByMode[row][column];
}

// The subdividing and the plain functions have different types, and both are stored as one
// FxVertexFn. A caller has to know which type it got before using it; the record's subdivision
// angle decides that.
FxVertexFn FxTrailSelectVertexFunction(FxBuildContext* args, const uint8_t* record, const FxDrawDesc*) {
  const uint32_t n = FxTrailTextureCount(args, record);
  if (FxTrailSubdivisionOn(record)) {
    constexpr FxTrailPairSubFn kSub[3] = {&FxTrailPointPairSub0, &FxTrailPointPairSub1,
                                          &FxTrailPointPairSub2};
    return FxTrailStoredPairSub(kSub[n > 2 ? 2 : n]);
  }
  constexpr FxTrailPairFn kPlain[3] = {&FxTrailPointPair0, &FxTrailPointPair1, &FxTrailPointPair2};
  return FxTrailStoredPair(kPlain[n > 2 ? 2 : n]);
}

// Gives each cycle slot a head and, if any texture attribute keeps state, a zeroed value record,
// then builds the shared step lists. A node without a block has nothing to build and counts as
// success; a failed allocation answers false.
bool FxTrailBuildTrailLists(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) {
  FxTrailBlock* block = BlockOf(node);
  if (block == nullptr) return true;
  // One head for each cycle slot, because FxTrailHeadOf finds a head by the cycle's index in the
  // node.
  const uint32_t trails = node->cycle_capacity;
  block->heads = static_cast<FxTrailHead*>(FxBuildTakeNodeArray(args, trails, sizeof(FxTrailHead)));
  if (block->heads == nullptr) return false;
  for (uint32_t i = 0; i < trails; ++i) new (&block->heads[i]) FxTrailHead{};
  FxStepBuildContext s = ValueContext(args, record);
  const uint32_t size = FxTrailValueRecordSize(&s, record);
  if (size != 0) {
    auto* records = static_cast<uint8_t*>(FxBuildTakeNodeArray(args, trails, size));
    if (records == nullptr) return false;
    std::memset(records, 0, uint64_t{trails} * size);
    // Head i owns the bytes from i x size up to (i + 1) x size. When the size is 0 this is skipped
    // and the heads get no value record.
    for (uint32_t i = 0; i < trails; ++i) block->heads[i].value_record = records + uint64_t{i} * size;
  }
  FxStepCounts counts;
  s = ValueContext(args, record);
  // The lists are counted, allocated to those counts and then filled. The same record and flags
  // must go into both passes, or the filled steps would not fit the lists.
  FxTrailValueCountSteps(&counts, &s, record);
  if (!FxAllocStepLists(&block->lists, args, counts)) return false;
  s = ValueContext(args, record);
  FxTrailValueBuildSteps(&block->lists, &s, record);
  return true;
}

const FxKindBuilders kFxTrailBuilders = {
    &FxTrailAccountMemory, &FxTrailDescribeDraw, &FxTrailGeometrySize,         &FxTrailCountSteps,
    &FxTrailRecordSize,    &FxTrailBuildSteps,   &FxTrailSelectVertexFunction, &FxTrailBuildTrailLists,
};

// The trail head.

FxTrailHead* FxTrailHeadOf(const FxEmitterNode* node, const FxEmissionCycle* cycle) {
  // The head with the cycle's index, or null without a block, without heads or for a cycle outside
  // the node's array. The callers below treat null as nothing to do.
  const FxTrailBlock* block = BlockOf(node);
  if (block == nullptr || block->heads == nullptr || cycle < node->cycles) return nullptr;
  const auto i = static_cast<uint64_t>(cycle - node->cycles);
  return i < node->cycle_capacity ? &block->heads[i] : nullptr;
}

// Starts a trail over: draws its life, sets its age to 0 and runs the birth steps on its value
// record.
void FxTrailResetPoints(FxEmissionCycle* cycle, FxEmitterNode* node) {
  FxTrailHead* head = FxTrailHeadOf(node, cycle);
  if (head == nullptr) return;
  const uint8_t* record = node->record;
  const uint32_t range = FxRecordU32(record, kFxTrailLifeRange);
  const uint32_t span = 2u * range;
  // Drawn even when the range is 0, so the node's random sequence moves on by one number here
  // whatever the record says.
  const uint32_t r = FxRandomNext(&node->random);
  // Uniform steps from base - range to base + range - 1. Base 60, range 10 and r = 37 give 60 - 10
  // + 37 % 20 = 67. The sum is signed 64-bit because a range above the base can make it negative.
  int64_t life = int64_t{FxRecordU32(record, kFxTrailLifeBase)} - range + (span == 0 ? 0 : r % span);
  // Keeps at least one unit of life when the range reaches or exceeds the base.
  if (life <= 0) life = 1;
  head->life = FxUnitsToTicks(static_cast<double>(life));
  head->age = 0;
  head->loop = 1;
  FxStepContext context;
  context.record_base = head->value_record;
  context.emitter_record = record;
  context.child_list = record;
  context.field_cursor = FxNodeChildCount(record);
  context.random = &node->random;
  RunList(BlockOf(node)->lists.birth, &context);
}

// Ages the cycle's head and runs the value update steps on it. The caller's context is borrowed:
// record_base still points to the value record afterwards, so it must be set again before any
// point steps run. Without a head the context stays untouched.
void FxTrailRunCycleSteps(FxEmissionCycle* cycle, FxUpdateFrame* frame, FxStepContext* context,
                          FxEmitterNode* node) {
  FxTrailHead* head = FxTrailHeadOf(node, cycle);
  if (head == nullptr) return;
  // The sum is made in 64 bits and saturated. A head whose age has passed its life stops ageing
  // unless the wrap below brings it back.
  if (head->age <= head->life) head->age = Clamp32(int64_t{head->age} + FxUnitsToTicks(frame->time_step));
  // Wraps into 1 to life, not 0 to life - 1, so the full life is still reached. With a life of 100
  // an age of 250 becomes 249 % 100 + 1 = 50, and 200 becomes 100, which is a normalised age of 1.
  if (head->loop != 0 && head->life > 0 && head->age > head->life)
    head->age = (head->age - 1) % head->life + 1;
  context->normalized_age =
      head->life != 0 ? static_cast<float>(head->age) / static_cast<float>(head->life) : 0.0f;
  context->record_base = head->value_record;
  // The value steps read from the start of the head's record, wherever the cursor stood before.
  context->cursor = 0;
  context->header = nullptr;
  context->first_update = 0;
  RunList(BlockOf(node)->lists.update, context);
  // Sets the cursor to the first field child, ready for a walk over the point attributes, which do
  // include fields.
  context->field_cursor = FxNextFieldChild(node->record, 0);
}

// Queues the whole node as a single entry that calls its writer. The depth stays 0, so the points'
// distance has no say and the record's bias is what distinguishes such entries. Answers false when
// no entry could be added.
bool FxTrailGatherSortedEntry(FxGatherFrame* frame, FxEmitterNode* node) {
  FxSortEntry* e = FxGatherAppendSort(frame);
  if (e == nullptr) return false;
  e->callback = node->writer;
  e->argument = node;
  e->depth = 0.0f;
  e->second_key = FxRecordF32(node->record, kFxTrailSortBias);
  e->value = 0;
  return true;
}

// Width-direction steps.

void FxStepTrailWidthCameraRight(FxStepContext* c) { CameraRight(c, false); }
void FxStepTrailWidthCameraRightScaled(FxStepContext* c) { CameraRight(c, true); }
void FxStepTrailWidthFacingEye(FxStepContext* c) { FacingEye(c, false); }
void FxStepTrailWidthFacingEyeScaled(FxStepContext* c) { FacingEye(c, true); }
// Measures from the context's draw position, where the eye forms take the camera's position row.
void FxStepTrailWidthFacingView(FxStepContext* c) { Facing(c, c->draw_position, false); }
void FxStepTrailWidthFacingViewScaled(FxStepContext* c) { Facing(c, c->draw_position, true); }
// The rotation steps apply the width factor whatever the flags are; there is no unscaled form of
// them.
void FxStepTrailWidthRotZXY(FxStepContext* c) {
  FxTrailWidthByRotZXY(c, RecordFloat(c, kFxTrailWidthFactor));
}
void FxStepTrailWidthRotXYZ(FxStepContext* c) {
  FxTrailWidthByRotXYZ(c, RecordFloat(c, kFxTrailWidthFactor));
}

// Turns the x axis about z, then x, then y, scales the result per axis and then applies the
// rotation reference. The scale therefore follows the turned direction: with angles[2] at 90
// degrees and the others 0 the vector is (0, s3[1] x s, 0), so the y scale sets the width.
void FxTrailWidthByRotZXY(FxStepContext* c, float factor) {
  const float* s3 = ScaleRef(c);
  const float s = c->particle_scale[0];
  const float sx = std::sin(c->angles[0]), cx = std::cos(c->angles[0]);
  const float sy = std::sin(c->angles[1]), cy = std::cos(c->angles[1]);
  const float sz = std::sin(c->angles[2]), cz = std::cos(c->angles[2]);
  const float a = s3[0] * s * (sx * sz * sy + cz * cy);
  const float b = s3[1] * s * (cx * sz);
  const float d = s3[2] * s * (sx * sz * cy - cz * sy);
  TurnByQuaternion(c, a, b, d, factor);
}

// The x axis turned about x, then y, then z. The first turn leaves that axis where it is, which is
// why angles[0] is not read.
void FxTrailWidthByRotXYZ(FxStepContext* c, float factor) {
  const float* s3 = ScaleRef(c);
  const float s = c->particle_scale[0];
  const float sy = std::sin(c->angles[1]), cy = std::cos(c->angles[1]);
  const float sz = std::sin(c->angles[2]), cz = std::cos(c->angles[2]);
  TurnByQuaternion(c, s3[0] * s * cz * cy, s3[1] * s * sz * cy, -s3[2] * s * sy, factor);
}

// Colour steps: the shared one-colour steps once per edge.

void FxStepTrailColour2RangeInitLinked(FxStepContext* c, const float* base1, const float* range1,
                                       const float* base2, const float* range2) {
  // The linked form is applied to each edge separately, so it ties the components within one
  // edge's colour and not the two edges to each other.
  BothEdges(&FxStepUnit3RangeInitLinked, c, base1, range1, base2, range2);
}
void FxStepTrailColour2RangeInit(FxStepContext* c, const float* base1, const float* range1,
                                 const float* base2, const float* range2) {
  BothEdges(&FxStepUnit3RangeInit, c, base1, range1, base2, range2);
}
void FxStepTrailColour2CurveRandInitB(FxStepContext* c, const void* track1, const float* range1,
                                      const void* track2, const float* range2) {
  BothEdges(&FxStepUnit3CurveRandInitB, c, track1, range1, track2, range2);
}
void FxStepTrailColour2CurveRandInit(FxStepContext* c, const void* track1, const float* range1,
                                     const void* track2, const float* range2) {
  BothEdges(&FxStepUnit3CurveRandInit, c, track1, range1, track2, range2);
}
// The update forms store the track at the point's age as the quad's
// one-colour steps do.
void FxStepTrailColourCurveRand(FxStepContext* c, const void* track, const float* range) {
  FxQuadBColourCurveRand(c, track, range);
}
void FxStepTrailColourCurveRandB(FxStepContext* c, const void* track, const float* range) {
  FxQuadBColourCurveRandLinked(c, track, range);
}
void FxStepTrailColour2CurveRand(FxStepContext* c, const void* track1, const float* range1,
                                 const void* track2, const float* range2) {
  BothEdges(&FxQuadBColourCurveRand, c, track1, range1, track2, range2);
}
void FxStepTrailColour2CurveRandB(FxStepContext* c, const void* track1, const float* range1,
                                  const void* track2, const float* range2) {
  BothEdges(&FxQuadBColourCurveRandLinked, c, track1, range1, track2, range2);
}
// For colours fixed at birth: nothing changes in the update, but the cursor must still pass the
// stored floats so that the next attribute finds its own.
void FxStepSkipTrailColour(FxStepContext* c) { FxStepAdvance(c, kColourBytes); }
void FxStepSkipTrailColour2(FxStepContext* c) { FxStepAdvance(c, 2 * kColourBytes); }

// Gives both edges the one stored colour. The cursor moves on once, after both copies, because the
// record holds just 12 bytes for it.
void FxOutTrailColour(FxStepContext* c) {
  const float* s = Slice(c);
  for (int corner = 0; corner < 2; ++corner) {
    for (int i = 0; i < 3; ++i) c->corner_colours[corner][i] = s[i];
  }
  FxStepAdvance(c, kColourBytes);
}

void FxOutTrailColour2(FxStepContext* c) {
  for (int corner = 0; corner < 2; ++corner) {
    // Fetched again in each round, since the advance below has moved the cursor: corner 0 takes
    // bytes 0 to 11 and corner 1 bytes 12 to 23, which add up to the 24 bytes of the row.
    const float* s = Slice(c);
    for (int i = 0; i < 3; ++i) c->corner_colours[corner][i] = s[i];
    FxStepAdvance(c, kColourBytes);
  }
}
