/*
 * Runs a node that shows one model. Creation queues a request for the model and fills the render
 * and texture words once; a trigger then stores the parent, each update copies the parent's
 * transform and colour into the node's draw block and counts life down, and each draw hands out a
 * pointer to that block. Time and the updated flag gather between draws and are cleared by the
 * draw. A reset starts the life again but keeps the request and the words read at creation.
 */
#include "effect/particle/fx_mesh.h"

#include <bit>
#include <new>

#include "effect/kinds/fx_quad_a.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"

namespace {

constexpr uint32_t kModelByName = 4;
constexpr uint32_t kBlendWhenUnset = 7;
constexpr uint32_t kMeshDrawKind = 5;

FxMeshNode* Mesh(void* node) { return static_cast<FxMeshNode*>(node); }

// The five spans summed wide: each is a whole word of the data.
float Life(const uint8_t* record) {
  // A negative sum makes a node without the hold byte count as finished before its first update.
  const int64_t sum = int64_t{FxRecordI32(record, kFxMeshTime0)} + FxRecordI32(record, kFxMeshTime1) +
                      FxRecordI32(record, kFxMeshTime2) + FxRecordI32(record, kFxMeshTime3) +
                      FxRecordI32(record, kFxMeshTime4);
  return static_cast<float>(sum);
}

void Identity(float* m) {
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

// Touches only what a parent supplies. The record, texture and render pointers set at creation
// must survive, because FxMeshNodeReset calls this and does not set them again.
void ClearBlock(FxMeshDrawBlock* b) {
  Identity(b->matrix);
  for (float& c : b->colour) c = 1.0f;
  b->scale = 0.0f;
}

// Any source word other than kModelByName gives null without a lookup.
const void* ModelOf(const FxBuildContext* context, const uint8_t* record, uint32_t source_at,
                    uint32_t name_at) {
  if (FxRecordU32(record, source_at) != kModelByName) return nullptr;
  return FxEmitterFindModel(context, record, name_at);
}

// The request and its list node from the draw region, the node appended at
// the list's tail; null when either take fails (what was taken stays taken).
FxMeshRequest* Request(FxBuildContext* context, const uint8_t* record) {
  if (context->tree == nullptr) return nullptr;
  // FxMeshNodeAccountMemory counts the bytes of these two takes, so a change of size or number
  // here must be made there as well.
  void* link_memory = FxBuildTakeTable(context, sizeof(FxDeviceRequest));
  if (link_memory == nullptr) return nullptr;
  void* request_memory = FxBuildTakeTable(context, sizeof(FxMeshRequest));
  if (request_memory == nullptr) return nullptr;
  FxMeshRequest* r = new (request_memory) FxMeshRequest{};
  r->record = record;
  r->first_model = ModelOf(context, record, kFxMeshModelSource, kFxMeshModelName);
  r->second_model = ModelOf(context, record, kFxMeshModelSource2, kFxMeshModelName2);
  FxDeviceRequest* d = new (link_memory) FxDeviceRequest{};
  d->kind = kFxRequestGpuParticles;
  d->request = r;
  // Appended only after both takes have succeeded and the fields are set, so the list never holds
  // an entry without its request.
  FxListAppend(&context->tree->device_requests, &d->link);
  return r;
}

void Simulate(FxMeshNode* node, FxUpdateFrame* frame, bool copy_a) {
  // A finished node stays frozen, its elapsed time included, until a reset.
  if (node->finished) return;
  // Without a parent the block keeps its last values, which after a reset are the identity and
  // white.
  if (node->parent != nullptr) {
    const FxCycleSource s = FxEmitterCycleSource(node->parent, copy_a);
    const float x = s.rotation[0], y = s.rotation[1], z = s.rotation[2], w = s.rotation[3];
    // The first scale component serves all three axes: a source scale of (2, 3, 4) scales by 2.
    const float k = s.scale[0];
    // The same rotation terms as FxQuatToMatrix, with a zero fourth column. Rotation (0, 0, 0, 1)
    // with k = 2 gives rows (2, 0, 0, 0), (0, 2, 0, 0) and (0, 0, 2, 0).
    const float rows[12] = {
        k * (1 - 2 * (y * y + z * z)), 2 * k * (x * y - w * z),       2 * k * (x * z + w * y),       0,
        2 * k * (x * y + w * z),       k * (1 - 2 * (x * x + z * z)), 2 * k * (y * z - w * x),       0,
        2 * k * (x * z - w * y),       2 * k * (y * z + w * x),       k * (1 - 2 * (x * x + y * y)), 0};
    float* m = node->block.matrix;
    for (int i = 0; i < 12; ++i) m[i] = rows[i];
    m[12] = s.position[0];
    m[13] = s.position[1];
    m[14] = s.position[2];
    m[15] = 1.0f;
    for (int i = 0; i < 4; ++i) node->block.colour[i] = s.colour[i];
    node->block.scale = k;
  }
  node->elapsed += frame->time_step;
  node->updated = 1;
  // Tested before the step is taken off, so the flag is set one update after life drops below
  // zero. With life 2 and step 1, the updates leave 1, 0 and -1, and the fourth sets it. The hold
  // byte keeps it at 0 while life still runs down.
  node->finished = FxRecordU8(node->record, kFxMeshHold) != 0 ? 0 : (node->life_left < 0.0f ? 1 : 0);
  node->life_left -= frame->time_step;
}

}  // namespace

// Leaves the record, handle slot, render words and texture alone. first_draw starts at 0 here;
// only a reset raises it.
void FxMeshNodeInit(FxMeshNode* node) {
  node->updated = 0;
  node->first_draw = 0;
  node->elapsed = 0.0f;
  ClearBlock(&node->block);
  node->block.model = nullptr;
  node->parent = nullptr;
  node->finished = 0;
  node->life_left = 0.0f;
}

bool FxMeshNodeCreate(void* memory, const uint8_t* record, FxBuildContext* context) {
  FxMeshNode* node = new (memory) FxMeshNode{};
  node->record = record;
  node->handle_slot = nullptr;
  FxMeshNodeInit(node);
  // Keeps the address of the handle, not its value, so that a handle filled in after creation is
  // seen by the draw.
  if (FxMeshRequest* r = Request(context, record)) node->handle_slot = &r->handle;
  // Must follow FxMeshNodeInit, which sets life_left to zero.
  node->life_left = Life(record);

  const uint8_t blend_set = FxRecordU8(record, kFxMeshBlendSet);
  node->render.word_a = FxRecordU32(record, kFxMeshRenderWordA);
  node->render.word_b = FxRecordU32(record, kFxMeshRenderWordB);
  node->render.blend = blend_set != 0 ? FxRecordU32(record, kFxMeshBlend) : kBlendWhenUnset;
  node->render.value = FxRecordF32(record, kFxMeshRenderFloat);
  node->render.bytes[0] = 0;
  node->render.bytes[1] = FxRecordU8(record, kFxMeshRenderByte);
  node->render.bytes[2] = blend_set;

  // A record without a texture name leaves the texture at its defaults, with present at 0.
  const void* name = FxRecordName(record, kFxMeshTextureName, FxDataCharWidth(context->scope.data));
  if (name != nullptr) {
    FxTextureBinding layer;
    FxBindTextureLayer(&layer, context, static_cast<const uint8_t*>(name), 0, 0);
    node->texture.name = layer.name;
    node->texture.slot = layer.slot;
    node->texture.at_flag = layer.at_flag;
    node->texture.present = 1;
    node->texture.word = FxRecordU32(record, kFxMeshTextureWord);
  }

  node->block.record = record;
  // These pointers lead into the node itself, so the node must not be moved or copied once
  // created.
  node->block.texture = &node->texture;
  node->block.render = &node->render;
  return true;
}

// Only the pointer is kept. The source is read again on every update, so it must outlive them or
// be replaced by another trigger or a reset.
void FxMeshNodeTrigger(void* node, const void* source) { Mesh(node)->parent = source; }

void FxMeshNodeSimulate(void* node, const uint8_t*, FxUpdateFrame* frame) {
  Simulate(Mesh(node), frame, false);
}

void FxMeshNodeSimulateA(void* node, const uint8_t*, FxUpdateFrame* frame) {
  Simulate(Mesh(node), frame, true);
}

void FxMeshNodeDraw(void* memory, const uint8_t*, FxGatherFrame* frame) {
  FxMeshNode* node = Mesh(memory);
  // Leaving here skips the clearing below, so a hidden node that still updates goes on gathering
  // elapsed time.
  if (node->handle_slot == nullptr || node->finished || FxRecordU8(node->record, kFxMeshVisible) == 0) return;
  node->block.model = *node->handle_slot;
  node->block.elapsed = node->elapsed;
  node->block.updated = node->updated;
  node->block.first_draw = node->first_draw;
  if (FxDrawEntry* e = FxGatherAppendDraw(frame)) {
    e->kind = kMeshDrawKind;
    e->record = node->record;
    e->payload = &node->block;
    // The layer word lies where the other kinds keep their sort bias, and
    // the depth order reads it there.
    e->order_key = std::bit_cast<float>(FxRecordU32(node->record, kFxMeshLayer));
    e->first_vertex = 0;
    e->vertex_count = 1;
  }
  // Cleared even when no draw entry could be had. The block holds its own copies, so the entry
  // still sees the values from before the clear.
  node->elapsed = 0.0f;
  node->updated = 0;
  node->first_draw = 0;
}

void FxMeshNodeReset(void* memory, const uint8_t*, void*) {
  FxMeshNode* node = Mesh(memory);
  node->finished = 0;
  node->updated = 0;
  node->first_draw = 1;
  node->elapsed = 0.0f;
  ClearBlock(&node->block);
  // The old parent is dropped, so the node needs a new trigger before it follows anything again.
  node->parent = nullptr;
  node->life_left = Life(node->record);
}

bool FxMeshNodeIsFinished(void* memory, const uint8_t*, void*) {
  const FxMeshNode* node = Mesh(memory);
  if (FxRecordU8(node->record, kFxMeshHold) != 0) return false;
  // Reads the remaining life, not the finished flag, and so turns true one update before the flag
  // does. Exactly zero is not yet finished.
  return node->life_left < 0.0f;
}

int32_t FxMeshNodeAccountMemory(const uint8_t*, FxBuildContext* context) {
  context->c += 1;
  context->model_node_counts[0] += 1;
  context->model_node_counts[1] += 1;
  context->draw_block_bytes += FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(sizeof(FxMeshRequest));
  return 0;
}

uint32_t FxMeshDataDuration(const uint8_t* record, FxBuildContext*) {
  // Only two of the five spans count here, while Life adds them all: spans of 1, 2, 3, 4 and 5
  // give a duration of 7 but a life of 15.
  return FxRecordU32(record, kFxMeshTime2) + FxRecordU32(record, kFxMeshTime3);
}

// Both copies share everything but the simulate step, which tells FxEmitterCycleSource how to read
// the parent.
FxNodeTypeRow FxMeshNodeTypeRow() {
  FxNodeTypeRow row;
  row.node_size = sizeof(FxMeshNode);
  row.account_memory = &FxMeshNodeAccountMemory;
  row.data_duration = &FxMeshDataDuration;
  row.create_a = &FxMeshNodeCreate;
  row.create_b = &FxMeshNodeCreate;
  row.ops_a = {nullptr, &FxMeshNodeSimulateA, &FxMeshNodeDraw,
               nullptr, &FxMeshNodeReset,     &FxMeshNodeIsFinished};
  row.ops_b = {nullptr, &FxMeshNodeSimulate, &FxMeshNodeDraw,
               nullptr, &FxMeshNodeReset,    &FxMeshNodeIsFinished};
  row.trigger = &FxMeshNodeTrigger;
  return row;
}
