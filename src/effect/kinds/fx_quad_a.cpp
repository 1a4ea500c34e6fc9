/*
 * Builds the draw side of the first quad kind and holds the helpers that other kinds share: memory
 * accounting, draw states, texture binding, draw-block requests and sort buffers. For a quad, the
 * number of usable texture names fixes the vertex size, and that size then runs through
 * accounting, description, geometry size and the choice of vertex function. The helpers share the
 * build context, whose totals they raise and whose table memory they take, and they queue draw
 * blocks on the tree's request list. The last part picks the function that writes a node each
 * frame, for the quad, point, model and trail kinds.
 */
#include "effect/kinds/fx_quad_a.h"

#include <new>

#include "effect/kinds/fx_model_particles.h"
#include "effect/kinds/fx_quad_tables.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/kinds/fx_trail.h"
#include "effect/kinds/fx_trail_writers.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"

namespace {

// Two triangles of three vertices each, with no corner shared.
constexpr uint32_t kQuadVertices = 6;
// A quad vertex is this base plus one layer block per texture layer, so the size alone tells how
// many layers it has.
constexpr uint32_t kBaseVertexBytes = kFxQuadVertexBytes;
constexpr uint32_t kLayerVertexBytes = kFxQuadLayerVertexBytes;
constexpr uint32_t kAlphaFuncWhenOff = 7;
constexpr uint32_t kQuadAKindCode = 1;
// clang-format off
constexpr FxQuadDrawFields kQuadAFields = {
    kFxQuadATextureName1, kFxQuadATextureName2, kFxQuadASecondLayerMode, kFxQuadATexSetting1A, kFxQuadATexSetting1B, kFxQuadATexSetting2A, kFxQuadATexSetting2B,
    kFxQuadABlendModeWord, kFxQuadADepthFuncWord, kFxQuadAAlphaFuncWord, kFxQuadAAlphaRefValue, kFxQuadAAlphaTestOn, kFxQuadACullBackOn, kFxQuadADepthWriteOn, kFxQuadADrawByte, kFxQuadADepthSort,
    {kFxQuadADrawParam0, kFxQuadADrawParam1, kFxQuadADrawParam2, kFxQuadADrawParam3, kFxQuadADrawParam4, kFxQuadADrawParam5, kFxQuadADrawParam6to8, kFxQuadADrawParam6to8 + 4, kFxQuadADrawParam6to8 + 8},
    kQuadAKindCode};
// clang-format on

int Width(const FxBuildContext* args) { return FxDataCharWidth(args->scope.data); }

// In two-byte text both bytes are compared, low byte first. A character such as U+0140 has the
// same low byte as the at sign, 0x40, and must not match.
bool StartsWithAt(const uint8_t* name, int width) {
  return width == 2 ? (name[0] == '@' && name[1] == 0) : name[0] == '@';
}

// The first entry whose hash is not below `hash`; taken without comparing
// its hash. Null when the search runs past the end.
const FxDeviceRequest* LowerBound(const FxNameTable* table, uint32_t hash) {
  if (table == nullptr) return nullptr;
  // With entry hashes 10, 20 and 30, a search for 20 gives index 1, while 31 gives 3, which equals
  // the count and so yields null.
  const uint32_t lo = FxNameTableLowerBound(table, hash);
  return lo < table->count ? &table->entries[lo] : nullptr;
}

}  // namespace

// The binding keeps a pointer into the caller's name, so that text must outlive it. The slot is
// written only when a request is found, which is why callers clear the binding beforehand.
void FxBindTextureLayer(FxTextureBinding* b, const FxBuildContext* args, const uint8_t* name, uint32_t word_a,
                        uint32_t word_b) {
  const int width = Width(args);
  const bool at = StartsWithAt(name, width);
  b->at_flag = at ? 1 : 0;
  // A leading at sign is skipped by one character, so by two bytes in wide text. The lookup below
  // still hashes the name with the sign in place.
  b->name = at ? name + width : name;
  if (args->scope.textures != nullptr) {
    const FxDeviceRequest* d = LowerBound(args->scope.textures, FxTextureNameHash(name, width));
    // The slot is the address of the record inside the request, not a copy, so whatever is stored
    // there later is seen through the binding.
    if (d != nullptr && d->request != nullptr) b->slot = &static_cast<FxTextureRequest*>(d->request)->record;
  }
  b->word_a = word_a;
  b->word_b = word_b;
}

namespace {

// Picks the writer and also records the choice in the node, so the two stay in step. The writer
// flag wins over depth sorting, because a single-particle writer has nothing to order within the
// node. A kind without a depth-sort field, or a node without a record, falls back to the plain
// writer.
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

// The writers of each kind and copy, by FxWriterChoice.
constexpr FxWriterFn kModelWritersA[4] = {nullptr, &FxModelWriteA, &FxModelWriteSortedA, &FxModelWriteOneA};
// Select indexes these tables with the enum's value, so the order null, plain, sorted, single must
// match FxWriterChoice.
constexpr FxWriterFn kModelWritersB[4] = {nullptr, &FxModelWriteB, &FxModelWriteSortedB, &FxModelWriteOneB};
constexpr FxWriterFn kQuadAWritersA[4] = {nullptr, &FxQuadAWriteA, &FxQuadAWriteSortedA, &FxQuadAWriteOneA};
constexpr FxWriterFn kQuadAWritersB[4] = {nullptr, &FxQuadAWriteB, &FxQuadAWriteSortedB, &FxQuadAWriteOneB};
constexpr FxWriterFn kQuadBWritersA[4] = {nullptr, &FxQuadBWriteA, &FxQuadBWriteSortedA, &FxQuadBWriteOneA};
constexpr FxWriterFn kQuadBWritersB[4] = {nullptr, &FxQuadBWriteB, &FxQuadBWriteSortedB, &FxQuadBWriteOneB};
constexpr FxWriterFn kPointWritersA[4] = {nullptr, &FxPointWriteA, &FxPointWriteSortedA, &FxPointWriteOneA};
constexpr FxWriterFn kPointWritersB[4] = {nullptr, &FxPointWriteB, &FxPointWriteSortedB, &FxPointWriteOneB};

uint16_t DepthSortAt(uint32_t type) { return FxEmitterFieldsOf(type)->depth_sort; }

}  // namespace

// The two sizes are carved separately because FxAllocDrawBlock takes them as two pieces; one carve
// of their sum need not come to the same amount.
uint64_t FxDrawBlockBytes() {
  return FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(sizeof(FxDrawBlock));
}

// The result, 0 to 2, sets the vertex size, so accounting and description must both get it from
// here.
uint32_t FxQuadKindTextureCount(const FxBuildContext* args, const uint8_t* record,
                                const FxQuadDrawFields& f) {
  const int width = Width(args);
  if (FxRecordName(record, f.texture_name1, width) == nullptr) return 0;
  if (FxRecordU32(record, f.second_layer_mode) == 0) return 1;
  // When a second layer is asked for but has no name the count is 0, not 1, so the quad gets the
  // plain base vertex.
  return FxRecordName(record, f.texture_name2, width) != nullptr ? 2 : 0;
}

// Adds one emitter to the running totals and returns the bytes its sort buffers will need. The
// vertex bytes are multiplied in 64 bits, so a large emitter does not wrap the total.
uint32_t FxAccountEmitterDraw(FxBuildContext* args, uint64_t particle_bytes, uint32_t total,
                              uint8_t depth_sort) {
  args->particles += total;
  args->emitters += 1;
  args->vertex_bytes += particle_bytes * total;
  args->a += args->sorted ? total : 1u;
  args->draw_block_bytes += FxDrawBlockBytes();
  if (depth_sort == 0 || total == 0) return 0;
  // Two arrays, matching the two buffers FxAllocSortBuffers takes: 100 particles need two of 400
  // bytes before any rounding by the carve.
  return static_cast<uint32_t>(2 * FxCarveArray(total, sizeof(uint32_t)));
}

uint32_t FxQuadKindAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t total,
                                 uint32_t vertex_size, const FxQuadDrawFields& f) {
  // The vertex size is widened before the multiplication, so the bytes per particle are computed
  // in 64 bits.
  return FxAccountEmitterDraw(args, uint64_t{vertex_size} * kQuadVertices, total,
                              FxRecordU8(record, f.depth_sort));
}

// On failure the description is left partly filled and must not be used. The draw block is
// requested before the textures are bound, so a node without room stops early.
bool FxQuadKindDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                            uint32_t vertex_size, const FxQuadDrawFields& f) {
  desc->primitive = 1;
  desc->vertex_size = vertex_size;
  desc->vertices_per_particle = kQuadVertices;
  desc->kind_block = nullptr;
  FxDescribeDrawStates(desc, record, f);
  desc->draw_block_result = FxAllocDrawBlock(args, record, f.kind_code, 0);
  if (desc->draw_block_result == nullptr) return false;
  // Binding may stop after no layer or one, so both entries must start out empty.
  desc->textures[0] = FxTextureBinding{};
  desc->textures[1] = FxTextureBinding{};
  FxQuadKindBindTextures(desc->textures, args, record, f);
  return true;
}

// Copies the fixed states from the record through the kind's field table, which lets kinds with
// different record layouts share this code. The alpha function is read only while the alpha test
// is on.
void FxDescribeDrawStates(FxDrawDesc* desc, const uint8_t* record, const FxQuadDrawFields& f) {
  desc->blend_mode = FxRecordU32(record, f.blend_mode);
  desc->depth_func = FxRecordU32(record, f.depth_func);
  desc->alpha_test = FxRecordU8(record, f.alpha_test);
  desc->alpha_func = desc->alpha_test != 0 ? FxRecordU32(record, f.alpha_func) : kAlphaFuncWhenOff;
  desc->alpha_ref = FxRecordF32(record, f.alpha_ref);
  desc->cull_back = FxRecordU8(record, f.cull_back);
  desc->depth_write = FxRecordU8(record, f.depth_write);
  for (int i = 0; i < 9; ++i) desc->draw_params[i] = FxRecordF32(record, f.draw_params[i]);
  desc->draw_param_word = 0;
  desc->draw_param_byte = FxRecordU8(record, f.draw_byte);
}

void FxQuadKindBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record,
                            const FxQuadDrawFields& f) {
  const int width = Width(args);
  const void* first = FxRecordName(record, f.texture_name1, width);
  // A missing first name ends the binding of both layers, so a second name on its own has no
  // effect.
  if (first == nullptr) return;
  FxBindTextureLayer(&bindings[0], args, static_cast<const uint8_t*>(first),
                     FxRecordU32(record, f.tex_setting1a), FxRecordU32(record, f.tex_setting1b));
  const void* second = FxRecordName(record, f.texture_name2, width);
  if (second == nullptr) return;
  FxBindTextureLayer(&bindings[1], args, static_cast<const uint8_t*>(second),
                     FxRecordU32(record, f.tex_setting2a), FxRecordU32(record, f.tex_setting2b));
}

// Queues a request for a draw block and returns the address of the result word inside it. The
// block keeps the record pointer rather than a copy, so the record must live as long as the
// request.
uint32_t* FxAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint32_t kind_code,
                           uint8_t byte_arg) {
  // Room for both pieces is checked before either is taken, so a shortage does not use up memory
  // for half a request.
  if (args->tree == nullptr || args->tables.left < FxDrawBlockBytes()) return nullptr;
  void* node_memory = FxBuildTakeTable(args, sizeof(FxDeviceRequest));
  void* block_memory = FxBuildTakeTable(args, sizeof(FxDrawBlock));
  if (node_memory == nullptr || block_memory == nullptr) return nullptr;
  // The table hands out raw memory, so both objects are constructed in place and start with their
  // default values.
  FxDrawBlock* block = new (block_memory) FxDrawBlock{};
  block->kind = kind_code;
  block->record = record;
  block->byte_arg = byte_arg;
  FxDeviceRequest* node = new (node_memory) FxDeviceRequest{};
  node->kind = kFxRequestProgram;
  node->request = block;
  // The request is linked in last, once it is complete, so the list never holds a half-filled one.
  FxListAppend(&args->tree->device_requests, &node->link);
  return &block->result;
}

uint32_t FxQuadATextureCount(const FxBuildContext* args, const uint8_t* record) {
  return FxQuadKindTextureCount(args, record, kQuadAFields);
}

uint32_t FxQuadAAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t, uint32_t total) {
  const uint32_t n = FxQuadATextureCount(args, record);
  // This must stay the same size formula as in FxQuadADescribeDraw, or the memory accounted would
  // differ from what the quads take.
  return FxQuadKindAccountMemory(args, record, total, kBaseVertexBytes + kLayerVertexBytes * n, kQuadAFields);
}

bool FxQuadADescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc, uint32_t) {
  const uint32_t n = FxQuadATextureCount(args, record);
  return FxQuadKindDescribeDraw(args, record, desc, kBaseVertexBytes + kLayerVertexBytes * n, kQuadAFields);
}

void FxQuadABindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record) {
  FxQuadKindBindTextures(bindings, args, record, kQuadAFields);
}

uint32_t* FxQuadAAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg) {
  return FxAllocDrawBlock(args, record, kQuadAKindCode, byte_arg);
}

// Multiplies in 64 bits and caps the result. Six vertices of 40 bytes for 20,000,000 particles
// make 4,800,000,000 bytes, above the 32-bit limit, so UINT32_MAX is returned instead of a
// wrapped, far too small size.
uint32_t FxQuadAGeometrySize(const uint8_t*, const FxDrawDesc* desc, uint32_t, uint32_t count) {
  const uint64_t bytes = uint64_t{desc->vertices_per_particle} * desc->vertex_size * count;
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

namespace {

using Tables = FxQuadTables<FxQuadLayout{kFxQuadATexAnimMode1, kFxQuadAAlphaTrack, kFxQuadATexOffsetTrack1,
                                         kFxQuadATexColourBase1, kFxQuadATexColourTrack1, kFxQuadAShapeFlag}>;

constexpr auto kColourRows = FxColourRows<kFxQuadAColourBase, kFxQuadAColourRange, kFxQuadAColourTrack>();

// The visiting order of every list.
constexpr auto kQuadAAttributes = FxJoinAttributes(Tables::kTransform, std::array{FxFieldAttribute()},
                                                   Tables::kLayersAndAlpha, Tables::Colour(kColourRows));

}  // namespace

// The template argument is the layer index, and the choice depends on the record alone.
uint32_t FxQuadASelectUvTransform1(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<0>(record);
}
uint32_t FxQuadASelectUvTransform2(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<1>(record);
}

// Defines the step counting, record size and step building functions named in the builder table
// below, all from one attribute list so that they cannot drift apart.
FX_DEFINE_STEP_BUILDERS(QuadA, kQuadAAttributes)

uint8_t* FxQuadAQuadVertices0(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 0);
}
// The last argument is the number of texture layers. Each count has its own function because the
// vertex function type has no parameter for it.
uint8_t* FxQuadAQuadVertices1(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 1);
}
uint8_t* FxQuadAQuadVertices2(uint8_t* out, FxStepContext* context) {
  return FxWriteQuadVertices(out, context, 2);
}

// Reads the layer count back from the vertex size: the base alone means none, one layer block more
// means one, and any other size is taken as two. A description with another primitive, such as the
// point kind's 0, gets null.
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
  return FxAllocSortBuffers(args, FxRecordU8(record, kFxQuadADepthSort), node);
}

// True means the node can go on, either because no sorting is wanted or because both buffers were
// taken. If the second one does not fit, the first stays set in the node although the call fails.
bool FxAllocSortBuffers(FxBuildContext* args, uint8_t depth_sort, FxEmitterNode* node) {
  if (depth_sort == 0) return true;
  const uint64_t size = uint64_t{node->particle_capacity} * sizeof(uint32_t);
  // Sorting asked for with no particle slots counts as a failure, not as nothing to do.
  if (size == 0) return false;
  for (uint32_t*& buffer : node->sort_buffers) {
    buffer = static_cast<uint32_t*>(FxBuildTakeNode(args, size));
    if (buffer == nullptr) return false;
  }
  return true;
}

// The order of the entries must follow the members of FxKindBuilders, as they are matched by
// position.
const FxKindBuilders kFxQuadABuilders = {
    &FxQuadAAccountMemory, &FxQuadADescribeDraw, &FxQuadAGeometrySize,         &FxQuadACountSteps,
    &FxQuadARecordSize,    &FxQuadABuildSteps,   &FxQuadASelectVertexFunction, &FxQuadAAllocSortBuffers,
};

// The selectors from here to the model kind differ only in the type that locates the depth-sort
// field and in the writer table. Each call also updates the node's writer choice.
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
  return Select(node, flag, DepthSortAt(kFxNodeModel), kModelWritersA);
}
FxWriterFn FxModelSelectWriterB(FxEmitterNode* node, uint8_t flag) {
  return Select(node, flag, DepthSortAt(kFxNodeModel), kModelWritersB);
}
// A trail node draws all its trails in one strip whatever the writer flag
// says; the global sorted pass reaches the same writer through the node's
// one sort entry.
FxWriterFn FxTrailSelectWriterA(FxEmitterNode* node) {
  // Subdivision, read from the record, is the only choice for a trail. It sets both the stored
  // choice and the returned function, so the two agree.
  const bool sub = FxTrailSubdivisionOn(node->record);
  node->writer_choice = sub ? FxWriterChoice::kSubdivided : FxWriterChoice::kPlain;
  return sub ? &FxTrailWriterSubA : &FxTrailWriterA;
}
FxWriterFn FxTrailSelectWriterB(FxEmitterNode* node) {
  // Same decision as for copy A, so both copies store the same writer choice for a given record.
  const bool sub = FxTrailSubdivisionOn(node->record);
  node->writer_choice = sub ? FxWriterChoice::kSubdivided : FxWriterChoice::kPlain;
  return sub ? &FxTrailWriterSubB : &FxTrailWriterB;
}
