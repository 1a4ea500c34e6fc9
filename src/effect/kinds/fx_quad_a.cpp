#include "effect/kinds/fx_quad_a.h"

#include <new>

#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/fx_colour_steps.h"
#include "effect/particle/fx_emitter.h"
#include "effect/particle/fx_emitter_records.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_shapes.h"
#include "effect/particle/fx_texture_steps.h"
#include "effect/particle/fx_transform_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"

namespace {

constexpr uint32_t kQuadVertices = 6;
constexpr uint32_t kBaseVertexBytes = 16;
constexpr uint32_t kLayerVertexBytes = 24;
constexpr uint32_t kAlphaFuncWhenOff = 7;
constexpr uint32_t kQuadAKindCode = 1;
constexpr uint32_t kDrawParamsAt[9] = {
    kFxQuadADrawParam0,    kFxQuadADrawParam1,        kFxQuadADrawParam2,
    kFxQuadADrawParam3,    kFxQuadADrawParam4,        kFxQuadADrawParam5,
    kFxQuadADrawParam6to8, kFxQuadADrawParam6to8 + 4, kFxQuadADrawParam6to8 + 8};

int Width(const FxBuildContext* args) { return FxDataCharWidth(args->scope.data); }

bool StartsWithAt(const uint8_t* name, int width) {
  return width == 2 ? (name[0] == '@' && name[1] == 0) : name[0] == '@';
}

// The first entry whose hash is not below `hash`; taken without comparing
// its hash. Null when the search runs past the end.
const FxDeviceRequest* LowerBound(const FxNameTable* table, uint32_t hash) {
  if (table == nullptr) return nullptr;
  const uint32_t lo = FxNameTableLowerBound(table, hash);
  return lo < table->count ? &table->entries[lo] : nullptr;
}

void BindLayer(FxTextureBinding* b, const FxBuildContext* args, const uint8_t* name, uint32_t word_a,
               uint32_t word_b) {
  const int width = Width(args);
  const bool at = StartsWithAt(name, width);
  b->at_flag = at ? 1 : 0;
  b->name = at ? name + width : name;
  if (args->scope.textures != nullptr) {
    const FxDeviceRequest* d = LowerBound(args->scope.textures, FxTextureNameHash(name, width));
    if (d != nullptr && d->request != nullptr) b->slot = &static_cast<FxTextureRequest*>(d->request)->record;
  }
  b->word_a = word_a;
  b->word_b = word_b;
}

FxWriterFn Select(FxEmitterNode* node, uint8_t writer_flag, uint16_t depth_sort_at,
                  const FxWriterFn writers[4]) {
  FxWriterChoice choice = FxWriterChoice::kPlain;
  if (writer_flag != 0) {
    choice = FxWriterChoice::kSingle;
  } else if (node->record != nullptr && depth_sort_at != kFxNoField &&
             FxRecordU8(node->record, depth_sort_at) != 0) {
    choice = FxWriterChoice::kSorted;
  }
  node->writer_choice = choice;
  return writers[static_cast<int>(choice)];
}

// The writers of each kind and copy, by FxWriterChoice; null where a
// kind's writers are not built yet.
constexpr FxWriterFn kNoWriters[4] = {nullptr, nullptr, nullptr, nullptr};
constexpr FxWriterFn kQuadAWritersA[4] = {nullptr, &FxQuadAWriteA, &FxQuadAWriteSortedA, &FxQuadAWriteOneA};
constexpr FxWriterFn kQuadAWritersB[4] = {nullptr, &FxQuadAWriteB, &FxQuadAWriteSortedB, &FxQuadAWriteOneB};
constexpr FxWriterFn kQuadBWritersA[4] = {nullptr, &FxQuadBWriteA, &FxQuadBWriteSortedA, &FxQuadBWriteOneA};
constexpr FxWriterFn kQuadBWritersB[4] = {nullptr, &FxQuadBWriteB, &FxQuadBWriteSortedB, &FxQuadBWriteOneB};
constexpr FxWriterFn kPointWritersA[4] = {nullptr, &FxPointWriteA, &FxPointWriteSortedA, &FxPointWriteOneA};
constexpr FxWriterFn kPointWritersB[4] = {nullptr, &FxPointWriteB, &FxPointWriteSortedB, &FxPointWriteOneB};

uint16_t DepthSortAt(uint32_t type) { return FxEmitterFieldsOf(type)->depth_sort; }

}  // namespace

uint64_t FxDrawBlockBytes() {
  return FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(sizeof(FxDrawBlock));
}

uint32_t FxQuadATextureCount(const FxBuildContext* args, const uint8_t* record) {
  const int width = Width(args);
  if (FxRecordName(record, kFxQuadATextureName1, width) == nullptr) return 0;
  if (FxRecordU32(record, kFxQuadASecondLayerMode) == 0) return 1;
  return FxRecordName(record, kFxQuadATextureName2, width) != nullptr ? 2 : 0;
}

uint32_t FxQuadAAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t, uint32_t total) {
  const uint32_t n = FxQuadATextureCount(args, record);
  args->particles += total;
  args->emitters += 1;
  args->vertex_bytes += uint64_t{kBaseVertexBytes + kLayerVertexBytes * n} * total * kQuadVertices;
  args->a += args->sorted ? total : 1u;
  args->draw_block_bytes += FxDrawBlockBytes();
  if (FxRecordU8(record, kFxQuadADepthSort) == 0 || total == 0) return 0;
  return static_cast<uint32_t>(2 * FxCarveArray(total, sizeof(uint32_t)));
}

bool FxQuadADescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc, uint32_t) {
  const uint32_t n = FxQuadATextureCount(args, record);
  desc->primitive = 1;
  desc->vertex_size = kBaseVertexBytes + kLayerVertexBytes * n;
  desc->vertices_per_particle = kQuadVertices;
  desc->kind_block = nullptr;
  desc->blend_mode = FxRecordU32(record, kFxQuadABlendModeWord);
  desc->depth_func = FxRecordU32(record, kFxQuadADepthFuncWord);
  desc->alpha_test = FxRecordU8(record, kFxQuadAAlphaTestOn);
  desc->alpha_func = desc->alpha_test != 0 ? FxRecordU32(record, kFxQuadAAlphaFuncWord) : kAlphaFuncWhenOff;
  desc->alpha_ref = FxRecordF32(record, kFxQuadAAlphaRefValue);
  desc->cull_back = FxRecordU8(record, kFxQuadACullBackOn);
  desc->depth_write = FxRecordU8(record, kFxQuadADepthWriteOn);
  for (int i = 0; i < 9; ++i) desc->draw_params[i] = FxRecordF32(record, kDrawParamsAt[i]);
  desc->draw_param_word = 0;
  desc->draw_param_byte = FxRecordU8(record, kFxQuadADrawByte);
  desc->draw_block_result = FxQuadAAllocDrawBlock(args, record, 0);
  if (desc->draw_block_result == nullptr) return false;
  desc->textures[0] = FxTextureBinding{};
  desc->textures[1] = FxTextureBinding{};
  FxQuadABindTextures(desc->textures, args, record);
  return true;
}

void FxQuadABindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record) {
  const int width = Width(args);
  const void* first = FxRecordName(record, kFxQuadATextureName1, width);
  if (first == nullptr) return;
  BindLayer(&bindings[0], args, static_cast<const uint8_t*>(first), FxRecordU32(record, kFxQuadATexSetting1A),
            FxRecordU32(record, kFxQuadATexSetting1B));
  const void* second = FxRecordName(record, kFxQuadATextureName2, width);
  if (second == nullptr) return;
  BindLayer(&bindings[1], args, static_cast<const uint8_t*>(second),
            FxRecordU32(record, kFxQuadATexSetting2A), FxRecordU32(record, kFxQuadATexSetting2B));
}

uint32_t* FxQuadAAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg) {
  if (args->tree == nullptr || args->tables.left < FxDrawBlockBytes()) return nullptr;
  void* node_memory = FxBuildTakeTable(args, sizeof(FxDeviceRequest));
  void* block_memory = FxBuildTakeTable(args, sizeof(FxDrawBlock));
  if (node_memory == nullptr || block_memory == nullptr) return nullptr;
  FxDrawBlock* block = new (block_memory) FxDrawBlock{};
  block->kind = kQuadAKindCode;
  block->record = record;
  block->byte_arg = byte_arg;
  FxDeviceRequest* node = new (node_memory) FxDeviceRequest{};
  node->kind = kFxRequestProgram;
  node->request = block;
  FxListAppend(&args->tree->device_requests, &node->link);
  return &block->result;
}

uint32_t FxQuadAGeometrySize(const uint8_t*, const FxDrawDesc* desc, uint32_t, uint32_t count) {
  const uint64_t bytes = uint64_t{desc->vertices_per_particle} * desc->vertex_size * count;
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

namespace {

// The emission shapes, floats by value and triples by address.
constexpr auto kShapeRows =
    FxShapeRows<kFxQuadAShapeInnerRatio, kFxQuadAShapeExtents, kFxQuadAShapeAngles, kFxQuadAShapeOrientation,
                kFxQuadAShapeModelScale, kFxQuadAShapeFlag>();

// The transform triples start at 636 and their tracks at 1328.
constexpr auto kPositionRows = FxPositionRows<636, 1328>();
constexpr auto kRotationRows = FxRotationRows<636, 1328>();
constexpr auto kScaleRows = FxScaleRows<636, 1328>();

// The texture layers: animation blocks, pattern tables, parameter blocks
// and track blocks of the first and the second layer.
constexpr auto kAnimRows1 = FxTexAnimRows<kFxQuadATexAnimTickLength1, kFxQuadATexPattern1, 0>();
constexpr auto kAnimRows2 = FxTexAnimRows<kFxQuadATexAnimTickLength2, kFxQuadATexPattern2, 1>();
constexpr auto kFlipRows1 = FxTexFlipRows<0>();
constexpr auto kFlipRows2 = FxTexFlipRows<1>();
constexpr auto kTexOffsetRows1 = FxTexOffsetRows<kFxQuadATexPivot1, kFxQuadATexOffsetTrack1, 0>();
constexpr auto kTexOffsetRows2 = FxTexOffsetRows<kFxQuadATexPivot2, kFxQuadATexOffsetTrack2, 1>();
constexpr auto kTexRotateRows1 = FxTexRotateRows<kFxQuadATexPivot1, kFxQuadATexOffsetTrack1, 0>();
constexpr auto kTexRotateRows2 = FxTexRotateRows<kFxQuadATexPivot2, kFxQuadATexOffsetTrack2, 1>();
constexpr auto kTexScaleRows1 = FxTexScaleRows<kFxQuadATexPivot1, kFxQuadATexOffsetTrack1, 0>();
constexpr auto kTexScaleRows2 = FxTexScaleRows<kFxQuadATexPivot2, kFxQuadATexOffsetTrack2, 1>();
constexpr auto kUvRows1 = FxTexUvTransformRows<kFxQuadATexPivot1, kFxQuadATexOffsetTrack1, 0>();
constexpr auto kUvRows2 = FxTexUvTransformRows<kFxQuadATexPivot2, kFxQuadATexOffsetTrack2, 1>();
constexpr auto kTexColourRows1 =
    FxTexColourRows<kFxQuadATexColourBase1, kFxQuadATexColourRange1, kFxQuadATexColourTrack1, 0>();
constexpr auto kTexColourRows2 =
    FxTexColourRows<kFxQuadATexColourBase2, kFxQuadATexColourRange2, kFxQuadATexColourTrack2, 1>();
constexpr auto kTexAlphaRows1 =
    FxTexAlphaRows<kFxQuadATexAlphaBase1, kFxQuadATexAlphaRange1, kFxQuadATexAlphaTrack1, 0>();
constexpr auto kTexAlphaRows2 =
    FxTexAlphaRows<kFxQuadATexAlphaBase2, kFxQuadATexAlphaRange2, kFxQuadATexAlphaTrack2, 1>();

constexpr auto kAlphaRows = FxAlphaRows<kFxQuadAAlphaBase, kFxQuadAAlphaRange, kFxQuadAAlphaTrack,
                                        kFxQuadAAlphaPhaseRange, kFxQuadALifeBase>();
constexpr auto kColourRows = FxColourRows<kFxQuadAColourBase, kFxQuadAColourRange, kFxQuadAColourTrack>();

uint32_t UvSelector1(const uint8_t* record, const std::array<uint16_t, 2>&, const FxStepBuildContext* c) {
  return FxQuadASelectUvTransform1(c, record);
}
uint32_t UvSelector2(const uint8_t* record, const std::array<uint16_t, 2>&, const FxStepBuildContext* c) {
  return FxQuadASelectUvTransform2(c, record);
}

uint32_t UvIndex(const uint8_t* record, uint16_t offset_at, uint16_t rotate_at, uint16_t scale_at) {
  return FxTexTransformIndex(FxRecordU32(record, offset_at), FxRecordU32(record, rotate_at),
                             FxRecordU32(record, scale_at));
}

// The visiting order of every list.
const FxAttribute kQuadAAttributes[] = {
    FxInheritAttribute(kFxQuadAMatrixMode),
    FxWordAttribute(kFxQuadAShapeMode, kShapeRows),
    FxWordAttribute(kFxQuadAScaleMode, kScaleRows),
    FxWordAttribute(kFxQuadARotationMode, kRotationRows),
    FxWordAttribute(kFxQuadAPositionMode, kPositionRows),
    FxFieldAttribute(),
    FxWordAttribute(kFxQuadATexAnimMode1, kAnimRows1),
    FxWordAttribute(kFxQuadATexAnimMode2, kAnimRows2),
    FxWordAttribute(kFxQuadATexFlipMode1, kFlipRows1),
    FxWordAttribute(kFxQuadATexFlipMode2, kFlipRows2),
    FxWordAttribute(kFxQuadATexOffsetMode1, kTexOffsetRows1),
    FxWordAttribute(kFxQuadATexOffsetMode2, kTexOffsetRows2),
    FxWordAttribute(kFxQuadATexRotateMode1, kTexRotateRows1),
    FxWordAttribute(kFxQuadATexRotateMode2, kTexRotateRows2),
    FxWordAttribute(kFxQuadATexScaleMode1, kTexScaleRows1),
    FxWordAttribute(kFxQuadATexScaleMode2, kTexScaleRows2),
    // Every layer gets its transform, a layer without a texture too.
    FxSelectorAttribute(&UvSelector1, {0, 0}, kUvRows1),
    FxSelectorAttribute(&UvSelector2, {0, 0}, kUvRows2),
    FxWordAttribute(kFxQuadATexColourMode1, kTexColourRows1),
    FxWordAttribute(kFxQuadATexColourMode2, kTexColourRows2),
    FxWordAttribute(kFxQuadATexAlphaMode1, kTexAlphaRows1),
    FxWordAttribute(kFxQuadATexAlphaMode2, kTexAlphaRows2),
    FxWordAttribute(kFxQuadAAlphaMode, kAlphaRows),
    FxSelectorAttribute(&FxAlphaInheritSelector, {kFxQuadAAlphaInheritWeight, kFxQuadAAlphaInheritMode},
                        kFxAlphaInheritRows),
    FxWordAttribute(kFxQuadAColourMode, kColourRows),
    FxSelectorAttribute(&FxColourFinishSelector, {kFxQuadAColourInheritWeight, kFxQuadABlendModeWord},
                        kFxColourFinishRows),
};

}  // namespace

uint32_t FxQuadASelectUvTransform1(const FxStepBuildContext*, const uint8_t* record) {
  return UvIndex(record, kFxQuadATexOffsetMode1, kFxQuadATexRotateMode1, kFxQuadATexScaleMode1);
}
uint32_t FxQuadASelectUvTransform2(const FxStepBuildContext*, const uint8_t* record) {
  return UvIndex(record, kFxQuadATexOffsetMode2, kFxQuadATexRotateMode2, kFxQuadATexScaleMode2);
}

void FxQuadACountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record) {
  FxCountSteps(kQuadAAttributes, counts, context, record);
}
uint32_t FxQuadARecordSize(FxStepBuildContext* context, const uint8_t* record) {
  return FxRecordSize(kQuadAAttributes, context, record);
}
void FxQuadABuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record) {
  FxBuildSteps(kQuadAAttributes, lists, context, record);
}

uint8_t* FxQuadAQuadVertices0(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 0);
}
uint8_t* FxQuadAQuadVertices1(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 1);
}
uint8_t* FxQuadAQuadVertices2(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 2);
}

FxVertexFn FxQuadASelectVertexFunction(FxBuildContext*, const uint8_t*, const FxDrawDesc* desc) {
  if (desc->primitive != 1) return nullptr;
  switch (desc->vertex_size) {
    case kBaseVertexBytes:
      return &FxQuadAQuadVertices0;
    case kBaseVertexBytes + kLayerVertexBytes:
      return &FxQuadAQuadVertices1;
    default:
      return &FxQuadAQuadVertices2;
  }
}

bool FxQuadAAllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) {
  if (FxRecordU8(record, kFxQuadADepthSort) == 0) return true;
  const uint64_t size = uint64_t{node->particle_capacity} * sizeof(uint32_t);
  if (size == 0) return false;
  for (uint32_t*& buffer : node->sort_buffers) {
    buffer = static_cast<uint32_t*>(FxBuildTakeNode(args, size));
    if (buffer == nullptr) return false;
  }
  return true;
}

const FxKindBuilders kFxQuadABuilders = {
    &FxQuadAAccountMemory, &FxQuadADescribeDraw, &FxQuadAGeometrySize,         &FxQuadACountSteps,
    &FxQuadARecordSize,    &FxQuadABuildSteps,   &FxQuadASelectVertexFunction, &FxQuadAAllocSortBuffers,
};

FxWriterFn FxQuadASelectWriterA(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeQuadA), kQuadAWritersA);
}
FxWriterFn FxQuadASelectWriterB(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeQuadA), kQuadAWritersB);
}
FxWriterFn FxQuadBSelectWriterA(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeQuadB), kQuadBWritersA);
}
FxWriterFn FxQuadBSelectWriterB(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeQuadB), kQuadBWritersB);
}
FxWriterFn FxPointSelectWriterA(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodePoint), kPointWritersA);
}
FxWriterFn FxPointSelectWriterB(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodePoint), kPointWritersB);
}
FxWriterFn FxModelSelectWriterA(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeModel), kNoWriters);
}
FxWriterFn FxModelSelectWriterB(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeModel), kNoWriters);
}
// The subdivision test arrives with the trail kind; until then the plain
// writer.
FxWriterFn FxTrailSelectWriterA(FxEmitterNode* node) {
  node->writer_choice = FxWriterChoice::kPlain;
  return kNoWriters[static_cast<int>(FxWriterChoice::kPlain)];
}
FxWriterFn FxTrailSelectWriterB(FxEmitterNode* node) {
  node->writer_choice = FxWriterChoice::kPlain;
  return kNoWriters[static_cast<int>(FxWriterChoice::kPlain)];
}
