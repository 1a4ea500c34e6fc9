/*
 * Supplies the builders for particles drawn as whole models. The sizing pass adds up node and
 * table bytes, and the describing pass then takes the same pieces, so the two must stay in step
 * piece by piece. For each model part, requests for a program, buffers and textures are queued on
 * the tree, and the draw block keeps pointers to their result fields, through which the finished
 * objects are reached. The step builders all come from one attribute table, which reuses the
 * quads' attributes but adds orientation and swaps in texture matrices. No vertices are written
 * per particle.
 */
#include "effect/kinds/fx_model_particles.h"

#include <new>

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_tables.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_model.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"

namespace {

// The render states and draw parameters: drawFloatB, drawVector,
// drawFloatC, drawFloatD, drawVectorB.
// clang-format off
constexpr FxQuadDrawFields kModelFields = {
    kFxModelTextureName1, kFxModelTextureName2, kFxNoField, kFxModelTexSetting1A, kFxModelTexSetting1B, kFxModelTexSetting2A, kFxModelTexSetting2B,
    kFxModelBlendModeWord, kFxModelDepthFuncWord, kFxModelAlphaFuncWord, kFxModelAlphaRefValue, kFxModelAlphaTestOn, kFxModelCullBackOn, kFxModelDepthWriteOn, kFxModelDrawByte, kFxModelDepthSort,
    {kFxModelDrawParam0, kFxModelDrawVector, kFxModelDrawVector + 4, kFxModelDrawVector + 8, kFxModelDrawParam4, kFxModelDrawParam5, kFxModelDrawParam6to8, kFxModelDrawParam6to8 + 4, kFxModelDrawParam6to8 + 8},
    kFxModelKindCode};
// clang-format on
// Texture requests of model parts ask the host with this byte.
constexpr uint8_t kPartTextureHostFlag = 1;

using Tables = FxQuadTables<FxQuadLayout{kFxModelTexAnimMode1, kFxModelAlphaTrack, kFxModelTexOffsetTrack1,
                                         kFxModelTexColourBase1, kFxModelTexColourTrack1, kFxModelShapeFlag}>;

constexpr auto kColourRows = FxColourRows<kFxModelColourBase, kFxModelColourRange, kFxModelColourTrack>();
constexpr auto kTexMatrixRows1 = FxTexModelTransformRows<Tables::kPivot[0], Tables::kTracks[0], 0>();
constexpr auto kTexMatrixRows2 = FxTexModelTransformRows<Tables::kPivot[1], Tables::kTracks[1], 1>();

// Adapts the argument order to what the attribute table expects. The offsets passed in are
// ignored, because the called function reads its fields itself.
uint32_t OrientationSelector(const uint8_t* record, const std::array<uint16_t, 2>&,
                             const FxStepBuildContext* context) {
  return FxModelSelectOrientation(context, record);
}

// FxQuadA's layers and alpha, with the texture matrices of the model form
// in place of the quads' UV transforms.
constexpr std::array<FxAttribute, 18> ModelLayersAndAlpha() {
  // Indexes 10 and 11 are where the quads' table holds its two UV transforms. A change to that
  // table's order or length has to be followed here.
  std::array<FxAttribute, 18> rows = Tables::kLayersAndAlpha;
  rows[10] = FxSelectorAttribute(&Tables::UvTransform<0>, {0, 0}, kTexMatrixRows1);
  rows[11] = FxSelectorAttribute(&Tables::UvTransform<1>, {0, 0}, kTexMatrixRows2);
  return rows;
}

// The visiting order of every list: the orientation right after the
// field steps.
constexpr auto kModelAttributes = FxJoinAttributes(
    Tables::kTransform,
    std::array{FxFieldAttribute(),
               FxSelectorAttribute(&OrientationSelector, {kFxModelOrientMode, 0}, kFxModelOrientationRows)},
    ModelLayersAndAlpha(), Tables::Colour(kColourRows));

int Width(const FxBuildContext* args) { return FxDataCharWidth(args->scope.data); }

// A part's first (0) or second name; null for none or an empty one.
const char* PartName(const void* model, int32_t part, int which) {
  const char* name = FxModelPartName(model, part, which);
  return name != nullptr && name[0] != 0 ? name : nullptr;
}

// The list node and its payload are counted as two carves because Append takes them separately.
uint64_t RequestBytes(uint64_t payload) {
  return FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(payload);
}

// Used by both the sizing and the describing pass so their counts agree. An emitter of 200
// particles needs 200 items when sorted and 1 otherwise.
uint32_t DrawItemCount(const FxBuildContext* args, uint32_t particles) {
  return args->sorted != 0 ? particles : 1u;
}

// The node-region bytes of a description over B buffers, N particles and
// P parts, as DescribeDraw takes them.
uint64_t NodeBytes(uint64_t buffers, uint64_t particles, uint64_t parts) {
  // The terms follow the order in which the describing pass takes them. For 2 buffers, 100
  // particles and 3 parts: the block, two arrays of 2 pointers, two arrays of 100 instances, one
  // array of 200 order words, three arrays of 3 pointers and two arrays of 3 bindings.
  return FxCarveBytes(sizeof(FxModelDrawBlock)) + 2 * FxCarveArray(buffers, sizeof(void*)) +
         buffers * FxCarveArray(particles, sizeof(FxModelInstance)) +
         FxCarveArray(buffers * particles, sizeof(uint32_t)) + 3 * FxCarveArray(parts, sizeof(void*)) +
         2 * FxCarveArray(parts, sizeof(FxTextureBinding));
}

void* Append(FxBuildContext* args, uint32_t kind, uint64_t payload_bytes, uint32_t hash = 0) {
  // Room for both pieces is checked before either is taken, so a shortage does not leave a node
  // without its payload.
  if (args->tree == nullptr || args->tables.left < RequestBytes(payload_bytes)) return nullptr;
  void* node_memory = FxBuildTakeTable(args, sizeof(FxDeviceRequest));
  void* payload = FxBuildTakeTable(args, payload_bytes);
  if (node_memory == nullptr || payload == nullptr) return nullptr;
  FxDeviceRequest* node = new (node_memory) FxDeviceRequest{};
  node->kind = kind;
  node->request = payload;
  node->hash = hash;
  // The node is linked while its payload is still raw memory. The caller has to construct the
  // payload right after this returns.
  FxListAppend(&args->tree->device_requests, &node->link);
  return payload;
}

// A request for a part's own texture; the binding points at its result.
bool RequestTexture(FxBuildContext* args, const char* name, uint32_t word_a, uint32_t word_b,
                    FxTextureBinding* binding) {
  void* memory = Append(args, kFxRequestTexture, sizeof(FxTextureRequest), FxNameHash(name, 1));
  if (memory == nullptr) return false;
  FxTextureRequest* request = new (memory) FxTextureRequest{};
  request->name = name;
  request->host_flag = kPartTextureHostFlag;
  binding->name = name;
  // Points into the request itself, so the binding can be filled now and read once the texture has
  // been stored there. The name is kept by pointer too, so the model's strings must outlive the
  // binding.
  binding->slot = &request->record;
  binding->requested = 1;
  binding->word_a = word_a;
  binding->word_b = word_b;
  return true;
}

// One texture layer of part j: the record's name for every part when it
// has one, else the part's own (0 first, 1 second) by request.
bool BindPartLayer(FxBuildContext* args, const uint8_t* record, const void* model, int32_t j, int layer,
                   FxTextureBinding* binding) {
  static constexpr uint32_t kNameAt[2] = {kFxModelTextureName1, kFxModelTextureName2};
  static constexpr uint32_t kWordA[2] = {kFxModelTexSetting1A, kFxModelTexSetting2A};
  static constexpr uint32_t kWordB[2] = {kFxModelTexSetting1B, kFxModelTexSetting2B};
  const uint32_t word_a = FxRecordU32(record, kWordA[layer]);
  const uint32_t word_b = FxRecordU32(record, kWordB[layer]);
  const void* shared = FxRecordName(record, kNameAt[layer], Width(args));
  if (shared != nullptr) {
    FxBindTextureLayer(binding, args, static_cast<const uint8_t*>(shared), word_a, word_b);
    return true;
  }
  const char* own = PartName(model, j, layer);
  // A part without its own name for this layer is no failure; its binding stays cleared. False is
  // kept for a request that found no room.
  if (own == nullptr) return true;
  return RequestTexture(args, own, word_a, word_b, binding);
}

bool DescribePart(FxBuildContext* args, const uint8_t* record, const void* model, int32_t j,
                  FxModelDrawBlock* block) {
  void* memory = Append(args, kFxRequestProgram, sizeof(FxDrawBlock));
  if (memory == nullptr) return false;
  FxDrawBlock* draw = new (memory) FxDrawBlock{};
  draw->kind = kFxModelKindCode;
  draw->record = record;
  draw->model = model;
  draw->part = static_cast<uint32_t>(j);
  // This must be the address of the result field inside an FxDrawBlock, because FxDrawBlockProgram
  // steps back from it to the start of the block to find the program.
  block->draw_block_results[j] = &draw->result;

  memory = Append(args, kFxRequestVertexBuffer, sizeof(FxVertexRequest));
  if (memory == nullptr) return false;
  FxVertexRequest* vertices = new (memory) FxVertexRequest{};
  const uint64_t bytes = uint64_t{FxModelPartVertexCount(model, j)} * FxModelPartStride(model, j);
  // The product is formed in 64 bits and capped instead of wrapping: 70,000 vertices of 64,000
  // bytes make 4,480,000,000, which is stored as 4,294,967,295.
  vertices->bytes = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
  vertices->data = FxModelPartVertices(model, j);
  block->vertex_buffer_results[j] = &vertices->record;

  memory = Append(args, kFxRequestIndexBuffer, sizeof(FxIndexRequest));
  if (memory == nullptr) return false;
  FxIndexRequest* indices = new (memory) FxIndexRequest{};
  indices->count = FxModelPartIndexCount(model, j);
  indices->index_size = static_cast<uint32_t>(FxModelIndexSize(model, j));
  indices->data = FxModelPartIndices(model, j);
  block->index_buffer_results[j] = &indices->record;

  // Both bindings are cleared before the early return below, so an unnamed part reads as having no
  // layers rather than as raw memory.
  block->textures1[j] = FxTextureBinding{};
  block->textures2[j] = FxTextureBinding{};
  // A part without a first name draws untextured, whatever else it names.
  if (PartName(model, j, 0) == nullptr) return true;
  return BindPartLayer(args, record, model, j, 0, &block->textures1[j]) &&
         BindPartLayer(args, record, model, j, 1, &block->textures2[j]);
}

template <typename T>
T* TakeNodeArray(FxBuildContext* args, uint64_t count) {
  return static_cast<T*>(FxBuildTakeNodeArray(args, count, sizeof(T)));
}

}  // namespace

// Both the sizing and the describing pass look the model up here, so one that is absent or fails
// the check is treated alike in each: no bytes counted and none taken.
const void* FxModelFindModel(const FxBuildContext* args, const uint8_t* record) {
  const void* model = FxEmitterFindModel(args, record, kFxModelModelName);
  return model != nullptr && FxModelCheck(model) ? model : nullptr;
}

uint32_t FxModelAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t, uint32_t total) {
  const void* model = FxModelFindModel(args, record);
  // Leaves before the counters are touched, so an emitter without a model adds nothing to the
  // totals.
  if (model == nullptr) return 0;
  args->particles += total;
  args->emitters += 1;
  args->b += DrawItemCount(args, total);
  const int32_t parts = FxModelPartCount(model);
  // A negative count becomes 0 here; cast directly, it would turn into an enormous unsigned
  // number.
  const uint64_t p = parts > 0 ? static_cast<uint64_t>(parts) : 0;
  const int width = Width(args);
  const bool shared1 = FxRecordName(record, kFxModelTextureName1, width) != nullptr;
  const bool shared2 = FxRecordName(record, kFxModelTextureName2, width) != nullptr;
  uint64_t tables = 0;
  // Mirrors DescribePart request for request. With no names in the record, a part that names both
  // textures counts 5 requests and an unnamed part 3, so a model with one of each needs 8.
  for (int32_t j = 0; j < parts; ++j) {
    tables += RequestBytes(sizeof(FxDrawBlock)) + RequestBytes(sizeof(FxVertexRequest)) +
              RequestBytes(sizeof(FxIndexRequest));
    if (PartName(model, j, 0) == nullptr) continue;
    // A name in the record is bound without a request for each part, so only the parts' own
    // textures are counted here.
    if (!shared1) tables += RequestBytes(sizeof(FxTextureRequest));
    if (!shared2 && PartName(model, j, 1) != nullptr) tables += RequestBytes(sizeof(FxTextureRequest));
  }
  // The draw items come from the table region, so they are added here and not in NodeBytes.
  tables += FxCarveArray(DrawItemCount(args, total), sizeof(FxModelDrawItem));
  args->draw_block_bytes += tables;
  uint64_t bytes = NodeBytes(args->draw_buffers, total, p);
  // Room for two arrays of one word per particle, under the same record byte that
  // FxModelAllocSortBuffers passes on.
  if (FxRecordU8(record, kFxModelDepthSort) != 0 && total != 0) {
    bytes += 2 * FxCarveArray(total, sizeof(uint32_t));
  }
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

bool FxModelDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                         uint32_t particle_capacity) {
  const void* model = FxModelFindModel(args, record);
  // Having no model counts as success: the description stays untouched, to match the 0 bytes that
  // were accounted.
  if (model == nullptr) return true;
  desc->primitive = 1;
  // Vertex size and count stay 0 because the geometry comes from the parts' own vertex and index
  // buffers.
  desc->vertex_size = 0;
  desc->vertices_per_particle = 0;
  FxDescribeDrawStates(desc, record, kModelFields);
  desc->textures[0] = FxTextureBinding{};
  desc->textures[1] = FxTextureBinding{};
  desc->draw_block_result = nullptr;
  desc->kind_block = nullptr;

  const uint32_t buffers = args->draw_buffers;
  const uint64_t n = particle_capacity;
  // From here on the takes must match NodeBytes, with the particle capacity equal to the total it
  // was given. A piece added here without being counted there can run the region short and make
  // the description fail.
  void* memory = FxBuildTakeNode(args, sizeof(FxModelDrawBlock));
  if (memory == nullptr) return false;
  FxModelDrawBlock* block = new (memory) FxModelDrawBlock{};
  desc->kind_block = block;
  block->buffers = buffers;
  block->instance_arrays = TakeNodeArray<FxModelInstance*>(args, buffers);
  block->order_lists = TakeNodeArray<uint32_t*>(args, buffers);
  if (block->instance_arrays == nullptr || block->order_lists == nullptr) return false;
  for (uint32_t b = 0; b < buffers; ++b) {
    block->instance_arrays[b] = TakeNodeArray<FxModelInstance>(args, n);
    if (block->instance_arrays[b] == nullptr) return false;
  }
  uint32_t* orders = TakeNodeArray<uint32_t>(args, uint64_t{buffers} * n);
  if (orders == nullptr) return false;
  // One array is cut into a list per buffer: with n = 100, list 0 starts at word 0 and list 1 at
  // word 100.
  for (uint32_t b = 0; b < buffers; ++b) block->order_lists[b] = orders + b * n;

  block->params.word = FxRecordU32(record, kFxModelParamWord);
  for (uint32_t i = 0; i < 3; ++i) {
    block->params.a[i] = FxRecordU32(record, kFxModelParamsA + 4 * i);
    block->params.b[i] = FxRecordU32(record, kFxModelParamsB + 4 * i);
  }
  block->params.float_a = FxRecordF32(record, kFxModelParamFloatA);
  block->params.float_b = FxRecordF32(record, kFxModelParamFloatB);
  block->model = model;

  const int32_t parts = FxModelPartCount(model);
  // Unlike a missing model, a model without parts makes the description fail.
  if (parts <= 0) return false;
  const uint64_t p = static_cast<uint64_t>(parts);
  block->vertex_buffer_results = TakeNodeArray<FxVertexBuffer**>(args, p);
  block->index_buffer_results = TakeNodeArray<FxIndexBuffer**>(args, p);
  block->draw_block_results = TakeNodeArray<uint32_t*>(args, p);
  block->textures1 = TakeNodeArray<FxTextureBinding>(args, p);
  block->textures2 = TakeNodeArray<FxTextureBinding>(args, p);
  if (block->vertex_buffer_results == nullptr || block->index_buffer_results == nullptr ||
      block->draw_block_results == nullptr || block->textures1 == nullptr || block->textures2 == nullptr) {
    return false;
  }
  for (int32_t j = 0; j < parts; ++j) {
    if (!DescribePart(args, record, model, j, block)) return false;
  }
  const uint32_t items = DrawItemCount(args, particle_capacity);
  block->draw_items =
      static_cast<FxModelDrawItem*>(FxBuildTakeTableArray(args, items, sizeof(FxModelDrawItem)));
  if (block->draw_items == nullptr) return false;
  block->item_count = items;
  // The array arrives as raw memory, so each item is constructed in place before use.
  for (uint32_t i = 0; i < items; ++i) new (&block->draw_items[i]) FxModelDrawItem{};
  return true;
}

// No vertex memory is asked for, whatever the particle count, as each part draws from its own
// buffer.
uint32_t FxModelGeometrySize(const uint8_t*, const FxDrawDesc*, uint32_t, uint32_t) { return 0; }

// Answers a row of kFxModelOrientationRows counted from 1; rows 2 and 4 are never chosen. A null
// context counts as both flags clear.
uint32_t FxModelSelectOrientation(const FxStepBuildContext* context, const uint8_t* record) {
  const bool flag_b = context != nullptr && context->flag_b != 0;
  const bool flag_c = context != nullptr && context->flag_c != 0;
  const bool either = flag_b || flag_c;
  switch (FxRecordU32(record, kFxModelOrientMode)) {
    case 1:
      return 1;
    case 2:
      // Submode 1 aims at the camera's position, other values at the draw position; either flag
      // switches from facing to facing away. Submode 1 without flags gives 5, with a flag 6.
      if (FxRecordU32(record, kFxModelOrientSubMode) == 1) return either ? 6 : 5;
      return either ? 8 : 7;
    case 3:
      return 9;
    case 4:
      // flag_b wins when both flags are set. Mode 4 with both gives 11, the x-y-z turn along the
      // travel direction; mode 5 gives 14, the same turn with the side towards the camera.
      return flag_b ? 11 : flag_c ? 12 : 10;
    case 5:
      return flag_b ? 14 : flag_c ? 15 : 13;
    default:
      // 0, and what effect data never holds.
      return 3;
  }
}

// Asks the same selector as row 10 of the attribute table, so a caller gets the choice the step
// lists were built with.
uint32_t FxModelSelectTexMatrix1(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<0>(record);
}
uint32_t FxModelSelectTexMatrix2(const FxStepBuildContext*, const uint8_t* record) {
  return Tables::UvTransform<1>(record);
}

// Defines the step counting, record size and step building functions from one table, so the three
// agree on which steps exist and in what order.
FX_DEFINE_STEP_BUILDERS(Model, kModelAttributes)

uint8_t* FxModelNoVertices(uint8_t*, FxStepContext*) { return nullptr; }

// Answers a function that does nothing rather than null, so the slot can still be called. Its null
// result is not an address to go on writing from.
FxVertexFn FxModelSelectVertexFunction(FxBuildContext*, const uint8_t*, const FxDrawDesc*) {
  return &FxModelNoVertices;
}

// Reads the same depth sort byte as the sizing pass; using another field here would take buffers
// that were never counted.
bool FxModelAllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) {
  return FxAllocSortBuffers(args, FxRecordU8(record, kFxModelDepthSort), node);
}

// The entries follow the slot order of FxKindBuilders. All eight slots have different signatures,
// so two swapped entries would not compile.
const FxKindBuilders kFxModelBuilders = {
    &FxModelAccountMemory, &FxModelDescribeDraw, &FxModelGeometrySize,         &FxModelCountSteps,
    &FxModelRecordSize,    &FxModelBuildSteps,   &FxModelSelectVertexFunction, &FxModelAllocSortBuffers,
};
