/*
 * Turns a node's emission cycles into one vertex strip in the frame's vertex memory and appends a
 * single draw entry for it. The plain loop writes each point's pair straight to the output; the
 * subdividing loop passes pairs through a four-pair window so that bends can be filled in. Both
 * drive a TrailWriter in the order Ready, Begin, then per trail BeginTrail, and per point
 * BeginPoint, the pair function and ResetPoint. The frame's used count moves only in Append at the
 * end, so a call that stops earlier draws nothing and claims no vertex memory.
 */
#include "effect/kinds/fx_trail_writers.h"

#include <cstring>

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/kinds/fx_trail.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/runtime/fx_nodes.h"

namespace {

constexpr uint32_t kTrailEntryKind = 3;
constexpr uint32_t kWideVertexMode = 5;
// Radians in a degree, for the record's subdivision angle: 30 becomes about 0.5236.
constexpr float kDegrees = 0.017453292f;

// A function pointer of any type goes through this one without a warning,
// and comes back unchanged when cast to its own type again.
using AnyFn = void (*)();

void Put(uint8_t*& out, const void* value, std::size_t bytes) {
  std::memcpy(out, value, bytes);
  out += bytes;
}

// One vertex of a point's pair: edge 0 plus, 1 minus.
uint8_t* PutVertex(FxStepContext* c, uint8_t* out, uint32_t vertex_size, int layers, int edge) {
  uint8_t* const start = out;
  const float sign = edge == 0 ? 1.0f : -1.0f;
  float position[3];
  // The two edges lie on either side of the point, so the ribbon is twice half_width across.
  for (int i = 0; i < 3; ++i) position[i] = c->world_position[i] + sign * c->half_width[i];
  Put(out, position, sizeof position);
  float colour[4];
  std::memcpy(colour, c->corner_colours[edge], sizeof colour);
  // The corner colour's own fourth component is dropped in favour of the point's alpha.
  colour[3] = c->alpha;
  const uint32_t packed = FxPackColourWord(colour);
  Put(out, &packed, sizeof packed);
  for (int l = 0; l < layers; ++l) {
    const float* cell = c->tex_layers[l].cell;
    // The cell is offset then size: the plus edge takes its far side in u, and v runs with the
    // place along the trail. Cell {0.5, 0, 0.5, 1} at along 0.25 gives (1, 0.25) for plus and
    // (0.5, 0.25) for minus.
    const float uv[2] = {edge == 0 ? cell[0] + cell[2] : cell[0], cell[1] + cell[3] * c->along};
    Put(out, uv, sizeof uv);
    Put(out, c->texture_colour_scales[l], 4 * sizeof(float));
  }
  // The wide vertex's further bytes would otherwise reach the device
  // holding whatever the frame memory held.
  const auto written = static_cast<uint32_t>(out - start);
  // The comparison keeps the unsigned difference from wrapping. Two layers write 16 + 48 = 64
  // bytes, so a 100-byte vertex has 36 cleared.
  if (vertex_size > written) std::memset(out, 0, vertex_size - written);
  return start + vertex_size;
}

uint8_t* PutPair(FxStepContext* c, uint8_t* out, uint32_t vertex_size, int layers) {
  out = PutVertex(c, out, vertex_size, layers, 0);
  return PutVertex(c, out, vertex_size, layers, 1);
}

uint8_t* PutJoin(FxStepContext* c, uint8_t* out, uint32_t vertex_size, float sign) {
  // A join vertex repeats the position of a real one, so the triangles it forms have no area and
  // its colour and coordinates can stay zero. The context must still hold the point whose edge is
  // repeated.
  std::memset(out, 0, vertex_size);
  float position[3];
  for (int i = 0; i < 3; ++i) position[i] = c->world_position[i] + sign * c->half_width[i];
  std::memcpy(out, position, sizeof position);
  return out + vertex_size;
}

uint32_t PairSub(FxTrailPairFn pair, FxTrailInsertFn insert, FxStepContext* c, float theta, uint32_t* slot,
                 uint8_t** out, uint8_t* window, uint32_t point_index, uint32_t vertex_size, bool first_trail,
                 const uint8_t* end) {
  // Saved first because the segment call moves *slot on; the answer is the slot this pair went
  // into.
  const uint32_t written = *slot;
  pair(c, window + uint64_t{2} * written * vertex_size, vertex_size);
  FxTrailSubdivideSegment(insert, c, theta, slot, out, window, point_index, vertex_size, first_trail, end);
  return written;
}

// What one writer call works with: the node, its frame and the one draw
// context of the call.
struct TrailWriter {
  FxGatherFrame* frame;
  FxEmitterNode* node;
  // Handed on to FxWriterBeginCycle; it is the one thing in which the A and B writers differ.
  bool copy_a;
  const FxTrailBlock* block = nullptr;
  uint32_t vertex_size = 0;
  uint32_t points = 0;  // listed points of the trails drawn
  uint32_t trails = 0;
  uint32_t last_trail = 0;  // index of the last cycle drawn
  float scratch[9] = {};
  FxStepContext context;

  TrailWriter(FxGatherFrame* f, void* n, bool a)
      : frame(f), node(static_cast<FxEmitterNode*>(n)), copy_a(a) {}

  // The trails to draw and room for the strip's least vertices and the
  // entry; false when nothing is drawn.
  bool Ready() {
    // Call once per writer: the point and trail counts below add up from zero.
    block = static_cast<const FxTrailBlock*>(node->draw_desc.kind_block);
    vertex_size = node->draw_desc.vertex_size;
    if (block == nullptr || vertex_size == 0 || node->vertex_function == nullptr) return false;
    if (frame->vertices == nullptr || frame->draw_cursor == nullptr || frame->draw_cursor >= frame->draw_end)
      return false;
    for (uint32_t i = 0; i < node->active_cycles; ++i) {
      const uint32_t n = node->cycles[i].live_count;
      // A single point makes no segment. The writing loops skip the same cycles, and their counts
      // must agree with this one.
      if (n < 2) continue;
      points += n;
      ++trails;
      last_trail = i;
    }
    if (trails == 0) return false;
    // Two vertices a point and two for each join: trails of 5 and 3 points need 16 + 2 = 18. Pairs
    // inserted by subdivision are not in this sum; the subdividing loop checks for them as it
    // goes.
    const uint64_t vertices = 2 * uint64_t{points} + 2 * (uint64_t{trails} - 1);
    return frame->used <= frame->capacity && vertices * vertex_size <= frame->capacity - frame->used;
  }

  void Begin() {
    const float view[3] = {frame->camera.At(3, 0), frame->camera.At(3, 1), frame->camera.At(3, 2)};
    FxBeginDrawPass(&context, node->record, frame, view);
    context.record_block = FxEmitterRecordBlock(node);
    // Gives the first point the same starting values that later points get from the reset after
    // their predecessor.
    ResetPoint();
  }

  // Per trail: the parent's inheritance terms and frame, then the trail's
  // values once for all its points.
  void BeginTrail(const FxEmissionCycle& cycle) {
    FxWriterBeginCycle(&context, node, cycle, copy_a, frame->scale[0], kFxTrailColourInheritWeight,
                       kFxTrailAlphaInheritWeight, kFxTrailAlphaInheritMode, scratch);
    context.one = 1.0f;
    const FxTrailHead* head = FxTrailHeadOf(node, &cycle);
    // The trail's list reads the cycle's value record, not a particle's, so the record and the
    // cursor are set before it runs. It must run before the trail's points, whose pairs use the
    // values it leaves in the context.
    context.record_base = head != nullptr ? head->value_record : nullptr;
    context.cursor = 0;
    FxRunStepList(block->lists.draw, &context);
  }

  // A point's draw list at its place along the trail.
  void BeginPoint(uint32_t particle, float along) {
    FxParticle& p = node->particles[particle];
    FxBeginDrawParticle(&context, p.record, p.world_position);
    // Set before the list runs so that steps can read it; the pair function takes v from it
    // afterwards.
    context.along = along;
    FxRunStepList(node->lists.draw, &context);
  }

  // What the next point starts from. The trail's values stay for all its
  // points; the edge colours start white so that a node without colour
  // steps draws defined colours that inheritance does not pile up.
  void ResetPoint() {
    // The world position and half width are deliberately absent here: the closing join of a trail
    // is written after this reset and still needs them.
    context.field_cursor = FxNextFieldChild(context.child_list, 0);
    context.alpha = 1.0f;
    for (int i = 0; i < 3; ++i) {
      context.angles[i] = 0.0f;
      context.particle_scale[i] = 0.0f;
      context.node_scale[i] = 0.0f;
    }
    for (int edge = 0; edge < 2; ++edge) {
      for (int i = 0; i < 4; ++i) context.corner_colours[edge][i] = 1.0f;
    }
  }

  void Append(uint32_t first, uint64_t bytes) {
    // Without a free entry the used count stays put, and the vertices already written are left for
    // the next writer to overwrite.
    FxDrawEntry* e = FxGatherAppendDraw(frame);
    if (e == nullptr) return;
    frame->used = first + static_cast<uint32_t>(bytes);
    e->kind = kTrailEntryKind;
    // The entry keeps pointers into the node, so the node has to outlive the entry's use.
    e->payload = &node->draw_desc;
    e->record = node->record;
    e->order_key = FxRecordF32(node->record, kFxTrailSortBias);
    e->first_vertex = first;
    e->vertex_count = static_cast<uint32_t>(bytes / vertex_size);
  }
};

void WritePlain(FxGatherFrame* frame, void* n, bool copy_a) {
  TrailWriter w(frame, n, copy_a);
  if (!w.Ready()) return;
  // Null when the node holds a subdividing function, whose signature this loop cannot call.
  const FxTrailPairFn pair = FxTrailPairOf(w.node->vertex_function);
  if (pair == nullptr) return;
  FxEmitterNode* node = w.node;
  w.Begin();
  const uint32_t first = frame->used;
  uint8_t* const start = frame->vertices + first;
  uint8_t* out = start;
  const uint32_t vs = w.vertex_size;
  // The list holds the cycles' particles one after another, so a skipped cycle must still move the
  // index past its own points.
  const uint32_t* index = node->live_index;
  bool first_trail = true;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    const FxEmissionCycle& cycle = node->cycles[i];
    const uint32_t count = cycle.live_count;
    if (count < 2) {
      index += count;
      continue;
    }
    // The count is at least 2 here, so the divisor is never 0. Five points give 0.25, and along
    // runs from 0 to 1.
    const float step = 1.0f / static_cast<float>(count - 1);
    w.BeginTrail(cycle);
    float along = 0.0f;
    for (uint32_t k = 0; k < count; ++k, along += step) {
      w.BeginPoint(*index++, along);
      // Comes after BeginPoint, since it repeats the plus vertex of this trail's first point, and
      // before the pair it leads into.
      if (k == 0 && !first_trail) out = FxTrailJoinVertexPlus(&w.context, out, vs);
      out = pair(&w.context, out, vs);
      w.ResetPoint();
    }
    // Tests against the last cycle drawn, not the last active one: cycles too short to draw may
    // follow, and a join there would exceed the room counted in Ready.
    if (i != w.last_trail) out = FxTrailJoinVertexMinus(&w.context, out, vs);
    first_trail = false;
  }
  w.Append(first, static_cast<uint64_t>(out - start));
}

uint32_t LayersOf(const FxEmitterNode* node, uint32_t vertex_size) {
  // Works the layer count back from the vertex size: 100 bytes in the wide mode leave 100 - 52 =
  // 48, which is two layers; a bare vertex of 16 gives 0.
  const uint32_t wide = FxRecordU32(node->record, kFxTrailSecondLayerMode) == kWideVertexMode ? 36 : 0;
  const uint32_t base = kFxQuadVertexBytes + wide;
  return vertex_size <= base ? 0 : (vertex_size - base) / kFxQuadLayerVertexBytes;
}

void WriteSubdivided(FxGatherFrame* frame, void* n, bool copy_a) {
  TrailWriter w(frame, n, copy_a);
  // The window on the stack has a fixed size, so larger vertices must be turned away before a pair
  // is written into it.
  if (!w.Ready() || w.vertex_size > kFxTrailMaxVertexBytes) return;
  const FxTrailPairSubFn pair = FxTrailPairSubOf(w.node->vertex_function);
  if (pair == nullptr) return;
  FxEmitterNode* node = w.node;
  const uint32_t vs = w.vertex_size;
  const uint32_t layers = LayersOf(node, vs);
  const float theta = FxRecordF32(node->record, kFxTrailSubdivisionAngle) * kDegrees;
  alignas(16) uint8_t window[kFxTrailWindowBytes];
  std::memset(window, 0, sizeof window);
  w.Begin();
  const uint32_t first = frame->used;
  uint8_t* const start = frame->vertices + first;
  // The number of inserted pairs is not known beforehand, so each write is checked against the end
  // of the vertex memory.
  const uint8_t* const end = frame->vertices + frame->capacity;
  uint8_t* out = start;
  const uint32_t* index = node->live_index;
  bool first_trail = true;
  for (uint32_t i = 0; i < node->active_cycles; ++i) {
    const FxEmissionCycle& cycle = node->cycles[i];
    const uint32_t count = cycle.live_count;
    if (count < 2) {
      index += count;
      continue;
    }
    const float step = 1.0f / static_cast<float>(count - 1);
    w.BeginTrail(cycle);
    uint32_t slot = 0;
    if (!first_trail) {
      // The previous trail's last minus vertex again.
      if (static_cast<uint64_t>(end - out) < vs) return;
      // The last thing a trail writes is its final pair with the minus vertex second, so the
      // vertex just before `out` is the one to repeat.
      std::memcpy(out, out - vs, vs);
      out += vs;
    }
    float along = 0.0f;
    for (uint32_t k = 0; k < count; ++k, along += step) {
      w.BeginPoint(*index++, along);
      pair(&w.context, theta, &slot, &out, window, k, vs, first_trail, end);
      // Running out of room gives up the whole node, trails already finished included, because
      // Append is never reached.
      if (out == nullptr) return;
      w.ResetPoint();
    }
    // A trail of two points ends in slot 1. From three points on the last pair sits in slot 2,
    // either placed there by point 2 or moved down from slot 3.
    out = FxTrailSubdivide(theta, count == 2 ? 1 : 2, out, window, layers, vs, end);
    if (out == nullptr) return;
    first_trail = false;
  }
  w.Append(first, static_cast<uint64_t>(out - start));
}

}  // namespace

uint8_t* FxTrailPointPair0(FxStepContext* c, uint8_t* out, uint32_t vertex_size) {
  return PutPair(c, out, vertex_size, 0);
}
uint8_t* FxTrailPointPair1(FxStepContext* c, uint8_t* out, uint32_t vertex_size) {
  return PutPair(c, out, vertex_size, 1);
}
uint8_t* FxTrailPointPair2(FxStepContext* c, uint8_t* out, uint32_t vertex_size) {
  return PutPair(c, out, vertex_size, 2);
}

uint32_t FxTrailPointPairSub0(FxStepContext* c, float theta, uint32_t* slot, uint8_t** out, uint8_t* window,
                              uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end) {
  return PairSub(&FxTrailPointPair0, &FxTrailSplineInsert0, c, theta, slot, out, window, point_index,
                 vertex_size, first_trail, end);
}
uint32_t FxTrailPointPairSub1(FxStepContext* c, float theta, uint32_t* slot, uint8_t** out, uint8_t* window,
                              uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end) {
  return PairSub(&FxTrailPointPair1, &FxTrailSplineInsert1, c, theta, slot, out, window, point_index,
                 vertex_size, first_trail, end);
}
uint32_t FxTrailPointPairSub2(FxStepContext* c, float theta, uint32_t* slot, uint8_t** out, uint8_t* window,
                              uint32_t point_index, uint32_t vertex_size, bool first_trail,
                              const uint8_t* end) {
  return PairSub(&FxTrailPointPair2, &FxTrailSplineInsert2, c, theta, slot, out, window, point_index,
                 vertex_size, first_trail, end);
}

uint8_t* FxTrailJoinVertexPlus(FxStepContext* c, uint8_t* out, uint32_t vertex_size) {
  return PutJoin(c, out, vertex_size, 1.0f);
}
uint8_t* FxTrailJoinVertexMinus(FxStepContext* c, uint8_t* out, uint32_t vertex_size) {
  return PutJoin(c, out, vertex_size, -1.0f);
}

FxVertexFn FxTrailStoredPair(FxTrailPairFn fn) {
  // The stored form is only for keeping and comparing; it must be cast back to its own type before
  // a call.
  return reinterpret_cast<FxVertexFn>(reinterpret_cast<AnyFn>(fn));
}
FxVertexFn FxTrailStoredPairSub(FxTrailPairSubFn fn) {
  return reinterpret_cast<FxVertexFn>(reinterpret_cast<AnyFn>(fn));
}

// Only the functions of the matching kind come back; anything else stored
// in the slot answers null.
FxTrailPairFn FxTrailPairOf(FxVertexFn stored) {
  // Matching against the known functions also proves the signature, so the pointer that comes back
  // can be called as it is.
  for (FxTrailPairFn fn : {&FxTrailPointPair0, &FxTrailPointPair1, &FxTrailPointPair2}) {
    if (FxTrailStoredPair(fn) == stored) return fn;
  }
  return nullptr;
}
FxTrailPairSubFn FxTrailPairSubOf(FxVertexFn stored) {
  for (FxTrailPairSubFn fn : {&FxTrailPointPairSub0, &FxTrailPointPairSub1, &FxTrailPointPairSub2}) {
    if (FxTrailStoredPairSub(fn) == stored) return fn;
  }
  return nullptr;
}

void FxTrailWriterA(FxGatherFrame* f, void* n) { WritePlain(f, n, true); }
void FxTrailWriterB(FxGatherFrame* f, void* n) { WritePlain(f, n, false); }
void FxTrailWriterSubA(FxGatherFrame* f, void* n) { WriteSubdivided(f, n, true); }
void FxTrailWriterSubB(FxGatherFrame* f, void* n) { WriteSubdivided(f, n, false); }
