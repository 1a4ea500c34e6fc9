/*
 * Writes an emitter's particles as vertices into the gather frame and adds a draw entry for the
 * run. Three loops write the live particles in cycle order, the same in depth order, or a single
 * one; each checks for room, begins the pass and sets up a particle's emission cycle before
 * writing it. For each particle the node's draw steps fill the shared FxStepContext, and its
 * vertex function turns that context into bytes. frame->used grows with each particle, and the
 * entry covers the run from where it stood at the start.
 */
#include "effect/kinds/fx_quad_writers.h"

#include <cmath>
#include <cstring>

#include "effect/kinds/fx_quad_b.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// What sets one kind's writers apart: its draw-entry code and the record
// offsets of its inheritance weights and sort bias.
struct WriterKind {
  // The code goes into the draw entry's kind. Of the record fields, the two weights and the sort
  // bias are read as floats, the alpha mode as a 32-bit word.
  uint32_t code;
  uint16_t colour_weight_at;
  uint16_t alpha_weight_at;
  uint16_t alpha_mode_at;
  uint16_t sort_bias_at;
};

constexpr WriterKind kQuadA = {1, kFxQuadAColourInheritWeight, kFxQuadAAlphaInheritWeight,
                               kFxQuadAAlphaInheritMode, kFxQuadASortBias};
constexpr WriterKind kQuadB = {0, 516, 512, 612, 508};
constexpr WriterKind kPoint = {2, 224, 220, 316, 216};

// The negated test also sends NaN to 0. The product is cut, not rounded: 0.5 gives 127.5 and so
// 127.
uint8_t Byte(float v) {
  // Clamped first: a float outside the byte range has no defined integer.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f);
}

// out is taken by reference, so a run of calls lays fields end to end without padding; memcpy asks
// no alignment of the destination.
void Put(uint8_t*& out, const void* value, std::size_t bytes) {
  std::memcpy(out, value, bytes);
  out += bytes;
}

// State of one writing call. scratch lives here because a matrix built in it has to stay valid
// while the cycle's particles are written, well after SetUpCycle has returned.
struct Writer {
  const WriterKind& kind;
  FxGatherFrame* frame;
  FxEmitterNode* node;
  bool copy_a;
  uint32_t particle_bytes = 0;
  float scratch[9] = {};
  FxStepContext context;

  Writer(const WriterKind& k, FxGatherFrame* f, FxEmitterNode* n, bool a)
      : kind(k), frame(f), node(n), copy_a(a) {
    particle_bytes = node->draw_desc.vertex_size * node->draw_desc.vertices_per_particle;
  }

  // Room for `particles` particles and one draw entry.
  bool Fits(uint64_t particles) const {
    // The callers test this before they write, so a node that does not fit leaves no partial run.
    // The sum is made in 64 bits, where a large particle count cannot wrap round and seem to fit.
    if (frame->vertices == nullptr || node->vertex_function == nullptr) return false;
    if (frame->draw_cursor == nullptr || frame->draw_cursor >= frame->draw_end) return false;
    return uint64_t{frame->used} + particles * particle_bytes <= frame->capacity;
  }

  void Begin() {
    // Row 3 of the camera is its position, passed on as the eye of the pass.
    const Float4& eye = frame->camera.r[3];
    const float view[3] = {eye.x, eye.y, eye.z};
    FxBeginDrawPass(&context, node->record, frame, view);
    context.record_block = FxEmitterRecordBlock(node);
  }

  void SetUpCycle(const FxEmissionCycle& cycle) {
    FxWriterBeginCycle(&context, node, cycle, copy_a, frame->scale[0], kind.colour_weight_at,
                       kind.alpha_weight_at, kind.alpha_mode_at, scratch);
  }

  uint32_t CycleOf(uint32_t particle) const {
    // Cycles own equal, consecutive runs of particle slots. With 100 slots and 8 cycles a run is
    // 12, so slot 30 belongs to cycle 2, and slot 99, which would give 8, is held at cycle 7.
    // cycle_capacity must not be 0, or the last subtraction wraps; WriteOne tests for that first.
    const uint32_t per_cycle = node->cycle_capacity == 0 ? 0 : node->particle_capacity / node->cycle_capacity;
    const uint32_t k = per_cycle == 0 ? 0 : particle / per_cycle;
    return k < node->cycle_capacity ? k : node->cycle_capacity - 1;
  }

  // The pass begins with a reset context: the first particle is written
  // as it is, each later one after a reset of what the one before left.
  uint8_t* WriteNext(uint8_t* out, uint32_t particle) {
    FxResetDrawParticle(&context);
    return Write(out, particle);
  }

  uint8_t* Write(uint8_t* out, uint32_t particle) {
    FxParticle& p = node->particles[particle];
    FxBeginDrawParticle(&context, p.record, p.world_position);
    FxRunStepList(node->lists.draw, &context);
    // The function's returned pointer is not used: the output moves by particle_bytes. The node's
    // vertex_size and vertices_per_particle therefore have to match what its vertex function
    // writes.
    node->vertex_function(out, &context);
    frame->used += particle_bytes;
    return out + particle_bytes;
  }

  // The entry keeps pointers to the node's draw_desc and record, so both must outlive its use.
  // first is the value of frame->used when the run began, a byte offset into the vertices.
  void Append(uint32_t first, float bias, uint32_t particles) {
    FxDrawEntry* e = FxGatherAppendDraw(frame);
    if (e == nullptr) return;
    e->kind = kind.code;
    e->payload = &node->draw_desc;
    e->record = node->record;
    e->order_key = bias;
    e->first_vertex = first;
    e->vertex_count = particles * node->draw_desc.vertices_per_particle;
  }
};

// n has to point to an FxEmitterNode. live_index lists the live particles cycle by cycle, so one
// running pointer serves the whole loop: live counts of 3, 0 and 2 use entries 0 to 2 for cycle 0
// and 3 to 4 for cycle 2. The counts must add up to live_particles, for which room was checked.
void WritePlain(const WriterKind& kind, FxGatherFrame* frame, void* n, bool copy_a) {
  Writer w(kind, frame, static_cast<FxEmitterNode*>(n), copy_a);
  FxEmitterNode* node = w.node;
  if (!w.Fits(node->live_particles)) return;
  w.Begin();
  const uint32_t first = frame->used;
  uint8_t* out = frame->vertices + first;
  const uint32_t* index = node->live_index;
  bool started = false;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    const FxEmissionCycle& cycle = node->cycles[i];
    if (cycle.live_count == 0) continue;
    // Set once for the whole cycle, so the reset in WriteNext has to leave the cycle's terms and
    // frame standing.
    w.SetUpCycle(cycle);
    uint32_t k = 0;
    if (!started) {
      out = w.Write(out, *index++);
      k = 1;
      started = true;
    }
    for (; k < cycle.live_count; ++k) out = w.WriteNext(out, *index++);
  }
  w.Append(first, FxRecordF32(node->record, kind.sort_bias_at), node->live_particles);
}

void WriteSorted(const WriterKind& kind, FxGatherFrame* frame, void* n, bool copy_a) {
  Writer w(kind, frame, static_cast<FxEmitterNode*>(n), copy_a);
  FxEmitterNode* node = w.node;
  if (node->sort_buffers[0] == nullptr || node->sort_buffers[1] == nullptr) return;
  if (!w.Fits(node->live_particles)) return;
  // Sorting comes after the room test, so a node that does not fit costs no sort.
  const uint32_t* order = FxSortLiveByDepth(node, frame);
  w.Begin();
  const uint32_t first = frame->used;
  uint8_t* out = frame->vertices + first;
  for (uint32_t i = 0; i < node->live_particles; ++i) {
    const uint32_t u = order[i];
    // Neighbours in depth order may belong to different cycles.
    w.SetUpCycle(node->cycles[w.CycleOf(u)]);
    out = i == 0 ? w.Write(out, u) : w.WriteNext(out, u);
  }
  w.Append(first, FxRecordF32(node->record, kind.sort_bias_at), node->live_particles);
}

void WriteOne(const WriterKind& kind, FxGatherFrame* frame, void* n, bool copy_a) {
  Writer w(kind, frame, static_cast<FxEmitterNode*>(n), copy_a);
  FxEmitterNode* node = w.node;
  // frame->value picks the particle by slot, not by its place in live_index, hence the test
  // against particle_capacity.
  const uint32_t u = frame->value;
  if (u >= node->particle_capacity || node->cycle_capacity == 0 || !w.Fits(1)) return;
  w.Begin();
  const uint32_t first = frame->used;
  w.SetUpCycle(node->cycles[w.CycleOf(u)]);
  w.Write(frame->vertices + first, u);
  // A single particle gets order key 0 rather than the record's sort bias.
  w.Append(first, 0.0f, 1);
}

// The local texture coordinates of the six corners.
constexpr float kCornerX[6] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
// Vertices 4 and 5 repeat corners 0 and 2, making two triangles that share that diagonal.
constexpr float kCornerY[6] = {0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
// The corners as signs of A and B.
constexpr float kSignA[6] = {-1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
// The signs agree with the texture points: x = (A + 1) / 2 and y = (1 - B) / 2, so texture y grows
// as B falls.
constexpr float kSignB[6] = {1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f};

// Per layer: u and v of vertex v's local point, then the layer's colour
// scale.
void PutLayers(uint8_t*& out, const FxStepContext* c, int layers, int v) {
  for (int l = 0; l < layers; ++l) {
    // uv holds the offset, then the image of the x axis, then that of the y axis. With (0.5, 0,
    // 0.25, 0, 0, 0.5), vertex 2 at (1, 1) gets u = 0.75 and v = 0.5. Each layer adds 8 + 16 = 24
    // bytes.
    const float* t = c->tex_layers[l].uv;
    const float uv[2] = {t[0] + kCornerX[v] * t[2] + kCornerY[v] * t[4],
                         t[1] + kCornerX[v] * t[3] + kCornerY[v] * t[5]};
    Put(out, uv, sizeof uv);
    Put(out, c->texture_colour_scales[l], 4 * sizeof(float));
  }
}

}  // namespace

// Loads what the particles of a cycle have in common: the source's colour and alpha with their
// inheritance settings, then its position, rotation, scale and matrix. It has to run before a
// particle of that cycle is written.
void FxWriterBeginCycle(FxStepContext* context, const FxEmitterNode* node, const FxEmissionCycle& cycle,
                        bool copy_a, float global_scale, uint32_t colour_weight_at, uint32_t alpha_weight_at,
                        uint32_t alpha_mode_at, float* scratch) {
  const FxCycleSource s = FxEmitterCycleSource(cycle.parent, copy_a);
  const uint8_t* r = node->record;
  FxSetDrawCycleTerms(context, FxRecordF32(r, colour_weight_at), s.colour, FxRecordF32(r, alpha_weight_at),
                      FxRecordU32(r, alpha_mode_at), s.colour[3]);
  // A node with an update_frame function may replace the source's matrix. The result can lie in
  // scratch, so the caller must keep scratch alive as long as the context is in use.
  const float* m = node->update_frame != nullptr
                       ? node->update_frame(scratch, global_scale, s.scale, s.rotation, s.matrix)
                       : s.matrix;
  FxSetCycleFrame(context, s.position, s.rotation, s.scale, m);
}

// colour[0] fills the lowest byte and alpha the highest: (1, 0.5, 0, 1) packs to 0xFF007FFF.
uint32_t FxPackColourWord(const float* colour) {
  return uint32_t{Byte(colour[3])} << 24 | uint32_t{Byte(colour[2])} << 16 | uint32_t{Byte(colour[1])} << 8 |
         uint32_t{Byte(colour[0])};
}

// Also writes the particle's alpha into corner 0's colour in the context, replacing the fourth
// component there.
uint32_t FxPackColour(FxStepContext* c) {
  float* colour = c->corner_colours[0];
  colour[3] = c->alpha;
  return FxPackColourWord(colour);
}

const uint32_t* FxSortLiveByDepth(FxEmitterNode* node, const FxGatherFrame* frame) {
  // The first sort buffer is used as floats and indexed by particle slot, not by place in the
  // list, so it needs room for particle_capacity keys.
  float* keys = reinterpret_cast<float*>(node->sort_buffers[0]);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  const Matrix44& m = frame->view != nullptr ? *frame->view : identity;
  const uint32_t* index = node->live_index;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    for (uint32_t k = 0; k < node->cycles[i].live_count; ++k) {
      const uint32_t u = *index++;
      const float* p = node->particles[u].world_position;
      // The key is the position along the view's third axis. The last term is the same for each
      // particle, so it shifts the keys alike and does not decide their order.
      keys[u] = p[0] * m.At(0, 2) + p[1] * m.At(1, 2) + p[2] * m.At(2, 2) - m.At(3, 2);
    }
  }
  uint32_t* order = node->sort_buffers[1];
  // The whole index list is copied, so live_index and the second buffer must both hold
  // particle_capacity entries, though only the first live_particles are sorted.
  std::memcpy(order, node->live_index, uint64_t{node->particle_capacity} * sizeof(uint32_t));
  FxSortIndicesByKey(order, node->live_particles, keys);
  return order;
}

// A comb sort into ascending key order: it swaps over a shrinking gap, then repeats passes at gap
// 1 until one makes no swap. Only the indices move. Equal keys may change their relative order,
// and a count of 0 or 1 ends after one empty pass.
void FxSortIndicesByKey(uint32_t* indices, uint32_t count, const float* keys) {
  uint32_t gap = count;
  bool swapped = true;
  while (gap > 1 || swapped) {
    // From a count of 20 the gaps are 15, 11, 8, 6, 4, 3, 2 and 1. The 64-bit product keeps a
    // large gap from overflowing, and the next line stops the gap from falling to 0.
    gap = static_cast<uint32_t>(uint64_t{gap} * 10 / 13);
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    swapped = false;
    for (uint32_t i = 0; i + gap < count; ++i) {
      // The strict comparison leaves equal keys alone; swapping them would keep swapped true for
      // ever.
      if (keys[indices[i]] > keys[indices[i + gap]]) {
        const uint32_t t = indices[i];
        indices[i] = indices[i + gap];
        indices[i + gap] = t;
        swapped = true;
      }
    }
  }
}

uint8_t* FxWriteQuadVertices(uint8_t* out, FxStepContext* c, int layers) {
  const uint32_t colour = FxPackColour(c);
  const float* p = c->world_position;
  // These act as half extents, since the corners lie at plus and minus va and vb: sx = 2 gives a
  // quad 4 wide.
  const float sx = c->particle_scale[0] * c->node_scale[0];
  const float sy = c->particle_scale[1] * c->node_scale[1];
  const float a = c->angles[2];
  // Without draw arguments the camera is the identity.
  float r[3] = {1.0f, 0.0f, 0.0f};
  float u[3] = {0.0f, 1.0f, 0.0f};
  if (c->draw_args != nullptr) {
    const Float4& right = c->draw_args->camera.r[0];
    const Float4& up = c->draw_args->camera.r[1];
    r[0] = right.x;
    r[1] = right.y;
    r[2] = right.z;
    u[0] = up.x;
    u[1] = up.y;
    u[2] = up.z;
  }
  float va[3];
  float vb[3];
  // Below the threshold the turn is dropped and the camera axes are used as they are. Otherwise
  // both axes turn together: a quarter turn gives va = up x sx and vb = -right x sy.
  if (std::fabs(a) < 0.000001f) {
    for (int i = 0; i < 3; ++i) {
      va[i] = r[i] * sx;
      vb[i] = u[i] * sy;
    }
  } else {
    const float s = std::sin(a);
    const float co = std::cos(a);
    for (int i = 0; i < 3; ++i) {
      va[i] = (r[i] * co + u[i] * s) * sx;
      vb[i] = (u[i] * co - r[i] * s) * sy;
    }
  }
  for (int v = 0; v < 6; ++v) {
    float position[3];
    for (int i = 0; i < 3; ++i) position[i] = p[i] + kSignA[v] * va[i] + kSignB[v] * vb[i];
    Put(out, position, sizeof position);
    Put(out, &colour, sizeof colour);
    PutLayers(out, c, layers, v);
  }
  return out;
}

namespace {

// The FxQuadB quad: corners 0, 1, 2, 3, 0, 2 moved to the world position,
// each with its own colour word.
uint8_t* WriteQuadBVertices(uint8_t* out, FxStepContext* c, int layers) {
  // Corners 0 and 2 are used twice, for two triangles from four corners, in the same order as the
  // texture point tables.
  constexpr int kOrder[6] = {0, 1, 2, 3, 0, 2};
  const uint32_t wide = FxQuadBWideBytes(c->emitter_record);
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) {
    // The corners are moved in the context itself, so this may run only once after the draw steps
    // have set them; a second run would add the world position again.
    for (int i = 0; i < 3; ++i) c->quad_corners[k][i] += c->world_position[i];
    c->corner_colours[k][3] = c->alpha;
    colours[k] = FxPackColourWord(c->corner_colours[k]);
  }
  for (int v = 0; v < 6; ++v) {
    const int k = kOrder[v];
    Put(out, c->quad_corners[k], 3 * sizeof(float));
    Put(out, &colours[k], sizeof colours[k]);
    // Takes the vertex number v, not the corner k, because the texture point tables have six
    // entries.
    PutLayers(out, c, layers, v);
    // The wide vertex's further bytes would otherwise reach the device
    // holding whatever the frame memory held.
    std::memset(out, 0, wide);
    out += wide;
  }
  return out;
}

}  // namespace

// clang-format off
uint8_t* FxQuadBShapeQuad0(uint8_t* out, FxStepContext* c) { return WriteQuadBVertices(out, c, 0); }
// The last argument is the number of texture layers. A vertex takes 12 + 4 bytes for position and
// colour and 24 for each layer, so 16, 40 or 64 bytes before the wide part.
uint8_t* FxQuadBShapeQuad1(uint8_t* out, FxStepContext* c) { return WriteQuadBVertices(out, c, 1); }
uint8_t* FxQuadBShapeQuad2(uint8_t* out, FxStepContext* c) { return WriteQuadBVertices(out, c, 2); }
// clang-format on

uint8_t* FxPointVertex(uint8_t* out, FxStepContext* c) {
  const uint32_t colour = FxPackColour(c);
  // Only the x components of the two scales count, and a missing node scale stands for 1. The same
  // size is written twice, which makes the vertex 12 + 4 + 4 + 4 = 24 bytes.
  const float node_x = c->scale_ref != nullptr ? c->scale_ref[0] : 1.0f;
  const float size = node_x * c->particle_scale[0];
  Put(out, c->world_position, 3 * sizeof(float));
  Put(out, &colour, sizeof colour);
  Put(out, &size, sizeof size);
  Put(out, &size, sizeof size);
  return out;
}

// clang-format off
void FxQuadAWriteA(FxGatherFrame* f, void* n) { WritePlain(kQuadA, f, n, true); }
// The A and B forms differ only in copy_a, which is handed on to FxEmitterCycleSource when a
// cycle's parent values are fetched.
void FxQuadAWriteB(FxGatherFrame* f, void* n) { WritePlain(kQuadA, f, n, false); }
void FxQuadAWriteOneA(FxGatherFrame* f, void* n) { WriteOne(kQuadA, f, n, true); }
void FxQuadAWriteOneB(FxGatherFrame* f, void* n) { WriteOne(kQuadA, f, n, false); }
void FxQuadAWriteSortedA(FxGatherFrame* f, void* n) { WriteSorted(kQuadA, f, n, true); }
void FxQuadAWriteSortedB(FxGatherFrame* f, void* n) { WriteSorted(kQuadA, f, n, false); }
// The kind selects only the entry code and record offsets; the vertex layout comes from the node's
// own vertex_function and draw_desc, which have to suit it.
void FxQuadBWriteA(FxGatherFrame* f, void* n) { WritePlain(kQuadB, f, n, true); }
void FxQuadBWriteB(FxGatherFrame* f, void* n) { WritePlain(kQuadB, f, n, false); }
void FxQuadBWriteOneA(FxGatherFrame* f, void* n) { WriteOne(kQuadB, f, n, true); }
void FxQuadBWriteOneB(FxGatherFrame* f, void* n) { WriteOne(kQuadB, f, n, false); }
void FxQuadBWriteSortedA(FxGatherFrame* f, void* n) { WriteSorted(kQuadB, f, n, true); }
void FxQuadBWriteSortedB(FxGatherFrame* f, void* n) { WriteSorted(kQuadB, f, n, false); }
void FxPointWriteA(FxGatherFrame* f, void* n) { WritePlain(kPoint, f, n, true); }
void FxPointWriteB(FxGatherFrame* f, void* n) { WritePlain(kPoint, f, n, false); }
void FxPointWriteOneA(FxGatherFrame* f, void* n) { WriteOne(kPoint, f, n, true); }
void FxPointWriteOneB(FxGatherFrame* f, void* n) { WriteOne(kPoint, f, n, false); }
void FxPointWriteSortedA(FxGatherFrame* f, void* n) { WriteSorted(kPoint, f, n, true); }
void FxPointWriteSortedB(FxGatherFrame* f, void* n) { WriteSorted(kPoint, f, n, false); }
// clang-format on
