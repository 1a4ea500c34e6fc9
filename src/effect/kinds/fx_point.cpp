/*
 * Builds emitter nodes whose particles are one vertex each, mostly by passing this kind's record
 * fields and constants to helpers shared with the quad kinds. The accounting and the draw
 * description use the same vertex size, and the geometry size is computed from that description.
 * One attribute table drives step counting, record sizing and step building, so the three agree on
 * what a particle carries. The functions reach the rest of the program through the builder table
 * at the end.
 */
#include "effect/kinds/fx_point.h"

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// Three position floats (12), the packed colour (4) and the size twice (8) make 24.
constexpr uint32_t kPointVertexBytes = 24;
constexpr uint32_t kAlphaFuncWhenOff = 7;
constexpr uint32_t kPointKindCode = 2;
// The renderer's programs tell the point kind by this draw-block byte.
constexpr uint8_t kPointByteArg = 1;
// The sixth drawing parameter; the others stay 0.
constexpr int kPointSizeParam = 5;

constexpr auto kShapeRows =
    FxShapeRows<kFxPointShapeInnerRatio, kFxPointShapeExtents, kFxPointShapeAngles, kFxPointShapeOrientation,
                kFxPointShapeModelScale, kFxPointShapeFlag>();
// Each table is instantiated with this kind's own record fields; the attribute list below pairs it
// with the mode word that selects from it.
constexpr auto kScaleRows = FxScale1Rows<kFxPointScaleBase, kFxPointScaleTrack>();
constexpr auto kPositionRows = FxPositionRows<kFxPointPositionBase, kFxPointPositionTrack>();
constexpr auto kAlphaRows = FxAlphaRows<kFxPointAlphaBase, kFxPointAlphaRange, kFxPointAlphaTrack,
                                        kFxPointAlphaPhaseRange, kFxPointLifeBase>();
constexpr auto kColourRows = FxColourRows<kFxPointColourBase, kFxPointColourRange, kFxPointColourTrack>();

// The visiting order of every list.
const FxAttribute kPointAttributes[] = {
    FxInheritAttribute(kFxPointMatrixMode),
    FxWordAttribute(kFxPointShapeMode, kShapeRows),
    FxWordAttribute(kFxPointScaleMode, kScaleRows),
    FxWordAttribute(kFxPointPositionMode, kPositionRows),
    FxFieldAttribute(),
    FxWordAttribute(kFxPointAlphaMode, kAlphaRows),
    FxSelectorAttribute(&FxAlphaInheritSelector, {kFxPointAlphaInheritWeight, kFxPointAlphaInheritMode},
                        kFxAlphaInheritRows),
    FxWordAttribute(kFxPointColourMode, kColourRows),
    FxSelectorAttribute(&FxColourFinishSelector, {kFxPointColourInheritWeight, kFxPointBlendModeWord},
                        kFxColourFinishRows),
};

}  // namespace

// With one vertex per particle the bytes per particle equal the vertex size, so a total of 100
// adds 2400 vertex bytes. The result is the memory for the sort buffers, 0 when the record does
// not ask for depth sorting.
uint32_t FxPointAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t, uint32_t total) {
  return FxAccountEmitterDraw(args, kPointVertexBytes, total, FxRecordU8(record, kFxPointDepthSort));
}

bool FxPointDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc, uint32_t) {
  desc->blend_mode = FxRecordU32(record, kFxPointBlendModeWord);
  desc->depth_func = FxRecordU32(record, kFxPointDepthFuncWord);
  desc->alpha_test = FxRecordU8(record, kFxPointAlphaTestOn);
  // The record's function counts only while the alpha test is on; otherwise a fixed value is
  // stored.
  desc->alpha_func = desc->alpha_test != 0 ? FxRecordU32(record, kFxPointAlphaFuncWord) : kAlphaFuncWhenOff;
  desc->alpha_ref = FxRecordF32(record, kFxPointAlphaRefValue);
  // A point sprite has no back face to cull.
  desc->cull_back = 0;
  desc->depth_write = FxRecordU8(record, kFxPointDepthWriteOn);
  // The clearing has to come first, or it would wipe the size parameter set next.
  for (float& p : desc->draw_params) p = 0.0f;
  desc->draw_params[kPointSizeParam] = 1.0f;
  desc->draw_param_word = 0;
  desc->draw_param_byte = 0;
  desc->primitive = 0;
  desc->vertex_size = kPointVertexBytes;
  desc->vertices_per_particle = 1;
  desc->kind_block = nullptr;
  // Without its block the renderer would have no result word to read: the
  // node is not built.
  desc->draw_block_result = FxPointAllocDrawBlock(args, record, kPointByteArg);
  if (desc->draw_block_result == nullptr) return false;
  // Both bindings are cleared because the bind call leaves the second alone, and the first too
  // when the record names no texture.
  desc->textures[0] = FxTextureBinding{};
  desc->textures[1] = FxTextureBinding{};
  FxPointBindTextures(desc->textures, args, record);
  return true;
}

void FxPointBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record) {
  const void* name = FxRecordName(record, kFxPointTextureName1, FxDataCharWidth(args->scope.data));
  if (name == nullptr) return;
  FxBindTextureLayer(&bindings[0], args, static_cast<const uint8_t*>(name), 0,
                     FxRecordU32(record, kFxPointTexSetting1B));
}

uint32_t* FxPointAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg) {
  return FxAllocDrawBlock(args, record, kPointKindCode, byte_arg);
}

// The quad version works only from the description's vertex count and size, so it fits here: 1 x
// 24 x 100 particles gives 2400 bytes.
uint32_t FxPointGeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t cycles, uint32_t count) {
  return FxQuadAGeometrySize(record, desc, cycles, count);
}

// This function and the next two must walk the same table; a different list in one of them would
// make the counts or the record size disagree with the steps built.
void FxPointCountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record) {
  FxCountSteps(kPointAttributes, counts, context, record);
}
uint32_t FxPointRecordSize(FxStepBuildContext* context, const uint8_t* record) {
  return FxRecordSize(kPointAttributes, context, record);
}
void FxPointBuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record) {
  FxBuildSteps(kPointAttributes, lists, context, record);
}

// There is one vertex layout, so unlike the quads nothing in the description affects the choice.
FxVertexFn FxPointSelectVertexFunction(FxBuildContext*, const uint8_t*, const FxDrawDesc*) {
  return &FxPointVertex;
}

// Without depth sorting this succeeds and leaves the node's sort buffers untouched.
bool FxPointAllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) {
  return FxAllocSortBuffers(args, FxRecordU8(record, kFxPointDepthSort), node);
}

// The entries are matched by position, so their order must follow the members of FxKindBuilders.
const FxKindBuilders kFxPointBuilders = {
    &FxPointAccountMemory, &FxPointDescribeDraw, &FxPointGeometrySize,         &FxPointCountSteps,
    &FxPointRecordSize,    &FxPointBuildSteps,   &FxPointSelectVertexFunction, &FxPointAllocSortBuffers,
};
