// The model-particle writers: each particle's draw list, then its instance
// record in the current draw buffer's array, the drawing order, the draw
// item and one draw entry of kind 4 for the renderer.
#include <cstring>

#include "effect/kinds/fx_model_particles.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// Carries one writer pass over one node and lives only for that call. Begin has to succeed first,
// because block, instances and order stay null until then. After that SetUpCycle prepares the
// context for a cycle, Write handles particles of that cycle, and Finish fills the draw item and
// hands it to the renderer.
struct ModelWriter {
  FxGatherFrame* frame;
  FxEmitterNode* node;
  bool copy_a;
  FxModelDrawBlock* block = nullptr;
  FxModelInstance* instances = nullptr;
  uint32_t* order = nullptr;
  float scratch[9] = {};
  FxStepContext context;

  ModelWriter(FxGatherFrame* f, void* n, bool a)
      : frame(f), node(static_cast<FxEmitterNode*>(n)), copy_a(a) {}

  // The node has a model draw block, the frame names one of its buffers
  // and the entry list has room; the context is set up for the pass.
  bool Begin() {
    block = static_cast<FxModelDrawBlock*>(node->draw_desc.kind_block);
    if (block == nullptr || node->record == nullptr) return false;
    const uint32_t b = frame->buffer_index;
    if (b >= block->buffers || block->instance_arrays == nullptr || block->order_lists == nullptr)
      return false;
    // Room for the draw entry is tested before any particle is handled, so a full list ends the
    // pass before a step runs or an instance record changes.
    if (frame->draw_cursor == nullptr || frame->draw_cursor >= frame->draw_end) return false;
    instances = block->instance_arrays[b];
    order = block->order_lists[b];
    const float view[3] = {frame->camera.At(3, 0), frame->camera.At(3, 1), frame->camera.At(3, 2)};
    FxBeginDrawPass(&context, node->record, frame, view);
    context.record_block = FxEmitterRecordBlock(node);
    return true;
  }

  void SetUpCycle(const FxEmissionCycle& cycle) {
    FxWriterBeginCycle(&context, node, cycle, copy_a, frame->scale[0], kFxModelColourInheritWeight,
                       kFxModelAlphaInheritWeight, kFxModelAlphaInheritMode, scratch);
  }

  // Particle slots are split evenly between the cycles. With 14 slots and 3 cycles per_cycle is 4,
  // so particle 9 belongs to cycle 2; particle 13 would give 3 and is clamped to 2, the last
  // cycle. The cycle capacity must not be 0 here, as the subtraction would wrap.
  uint32_t CycleOf(uint32_t particle) const {
    const uint32_t per_cycle = node->cycle_capacity == 0 ? 0 : node->particle_capacity / node->cycle_capacity;
    const uint32_t k = per_cycle == 0 ? 0 : particle / per_cycle;
    return k < node->cycle_capacity ? k : node->cycle_capacity - 1;
  }

  // The record goes to slot u, the particle's own index, so the instance array can have gaps and
  // only the order list says which records to draw. The draw steps must run before the record is
  // written, since it is copied from what they leave in the context, and the reset must follow
  // that copy.
  void Write(uint32_t u) {
    FxParticle& p = node->particles[u];
    FxBeginDrawParticle(&context, p.record, p.world_position);
    FxRunStepList(node->lists.draw, &context);
    FxModelWriteInstance(&instances[u], &context, p.world_position);
    FxResetDrawParticle(&context);
  }

  // The item mostly stores pointers into the node and its block, so both must stay alive until the
  // renderer has used the entry. It is filled before the entry is appended; if the append fails,
  // nothing refers to it.
  void Finish(FxModelDrawItem* item, const uint32_t* item_order, uint32_t count, float bias) {
    item->model = block->model;
    item->description = &node->draw_desc;
    item->vertex_buffer_results = block->vertex_buffer_results;
    item->index_buffer_results = block->index_buffer_results;
    item->instances = instances;
    item->order = item_order;
    item->count = count;
    item->draw_block_results = block->draw_block_results;
    item->parameters = node->draw_desc.draw_params;
    item->model_parameters = &block->params;
    item->textures1 = block->textures1;
    item->textures2 = block->textures2;
    FxDrawEntry* e = FxGatherAppendDraw(frame);
    if (e == nullptr) return;
    e->kind = kFxModelKindCode;
    e->payload = item;
    e->record = node->record;
    e->order_key = bias;
    // This kind has no vertices, so the field carries the number of instances.
    e->vertex_count = count;
  }

  float SortBias() const { return FxRecordF32(node->record, kFxModelSortBias); }
};

// live_index holds the live particles grouped by cycle, and one pointer runs through it across all
// cycles. With live counts 2, 0 and 3, entries 0 and 1 belong to cycle 0 and entries 2 to 4 to
// cycle 2. The sum of the live counts must equal live_particles, which is the count the entry
// gets.
void WritePlain(FxGatherFrame* frame, void* n, bool copy_a) {
  ModelWriter w(frame, n, copy_a);
  if (!w.Begin() || w.block->draw_items == nullptr) return;
  FxEmitterNode* node = w.node;
  const uint32_t* index = node->live_index;
  uint32_t k = 0;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    const FxEmissionCycle& cycle = node->cycles[i];
    if (cycle.live_count == 0) continue;
    w.SetUpCycle(cycle);
    for (uint32_t j = 0; j < cycle.live_count; ++j) {
      const uint32_t u = *index++;
      w.Write(u);
      w.order[k++] = u;
    }
  }
  w.Finish(&w.block->draw_items[0], w.order, node->live_particles, w.SortBias());
}

void WriteSorted(FxGatherFrame* frame, void* n, bool copy_a) {
  ModelWriter w(frame, n, copy_a);
  FxEmitterNode* node = w.node;
  // A node built without depth sorting has no sort buffers, and the sort needs both.
  if (node->sort_buffers[0] == nullptr || node->sort_buffers[1] == nullptr) return;
  if (!w.Begin() || w.block->draw_items == nullptr) return;
  const uint32_t* sorted = FxSortLiveByDepth(node, frame);
  for (uint32_t k = 0; k < node->live_particles; ++k) {
    const uint32_t u = sorted[k];
    // Neighbours in depth order may belong to different cycles.
    w.SetUpCycle(node->cycles[w.CycleOf(u)]);
    w.Write(u);
    w.order[k] = u;
  }
  w.Finish(&w.block->draw_items[0], w.order, node->live_particles, w.SortBias());
}

// Slot u selects the instance, the order entry and the draw item alike, so several particles of
// one node can be written in a frame without overwriting each other. For u = 5, order[5] becomes 5
// and item 5 points at that single element.
void WriteOne(FxGatherFrame* frame, void* n, bool copy_a) {
  ModelWriter w(frame, n, copy_a);
  FxEmitterNode* node = w.node;
  const uint32_t u = frame->value;
  if (!w.Begin() || w.block->draw_items == nullptr) return;
  // Item u exists for every particle slot only under the writer flag.
  if (u >= node->particle_capacity || u >= w.block->item_count || node->cycle_capacity == 0) return;
  w.SetUpCycle(node->cycles[w.CycleOf(u)]);
  w.Write(u);
  w.order[u] = u;
  w.Finish(&w.block->draw_items[u], &w.order[u], 1, 0.0f);
}

}  // namespace

void FxModelWriteInstance(FxModelInstance* out, const FxStepContext* c, const float* world_position) {
  for (int i = 0; i < 3; ++i) {
    // Row 2, for example, takes matrix floats 6 to 8 into world[8] to world[10], and world[11]
    // becomes 0.
    std::memcpy(&out->world[4 * i], &c->model_matrix[3 * i], 3 * sizeof(float));
    out->world[4 * i + 3] = 0.0f;
  }
  std::memcpy(&out->world[12], world_position, 3 * sizeof(float));
  out->world[15] = 1.0f;
  // One colour serves the whole model, so only the first corner's colour is used.
  std::memcpy(out->colour, c->corner_colours[0], 3 * sizeof(float));
  out->colour[3] = c->alpha;
  for (int l = 0; l < 2; ++l) {
    // Rows (ux, vx, 0, 0), (uy, vy, 0, 0), (0, 0, 1, 0), (t0, t1, 0, 1).
    const float* t = c->tex_layers[l].matrix;
    out->translation[l][0] = t[12];
    out->translation[l][1] = t[13];
    // The matrix is stored by rows while axes keeps the two factors of u together, then those of
    // v, hence the picks 0, 4, 1, 5.
    out->axes[l][0] = t[0];
    out->axes[l][1] = t[4];
    out->axes[l][2] = t[1];
    out->axes[l][3] = t[5];
    std::memcpy(out->colour_scales[l], c->texture_colour_scales[l], 4 * sizeof(float));
  }
}

void FxModelWriteA(FxGatherFrame* frame, void* node) { WritePlain(frame, node, true); }
void FxModelWriteB(FxGatherFrame* frame, void* node) { WritePlain(frame, node, false); }
void FxModelWriteOneA(FxGatherFrame* frame, void* node) { WriteOne(frame, node, true); }
void FxModelWriteOneB(FxGatherFrame* frame, void* node) { WriteOne(frame, node, false); }
void FxModelWriteSortedA(FxGatherFrame* frame, void* node) { WriteSorted(frame, node, true); }
void FxModelWriteSortedB(FxGatherFrame* frame, void* node) { WriteSorted(frame, node, false); }
