/*
 * Places the meshes of a face on the CPU and draws them through the port. The common path sets and
 * applies the current matrix, records it with the draw state under a slot, binds an image, writes
 * positions, tints and draws. Parameter meshes, sub-meshes and the anchor grid are built in
 * face->scratch, which the next build overwrites, so positions must reach the mesh before another
 * one starts. Mask passes change face->draw for their own record and then set its modes back. The
 * follow functions draw nothing: they carry points along with the deformed mesh of key 0.
 */
#include "face2d/runtime/draw/face_draw.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_setup.h"

namespace {

constexpr int32_t kImplicitKey = 131;
constexpr int32_t kMaskPassSlot = 175;
constexpr int32_t kMaskResetSlot = 176;
constexpr float kDegrees = 3.1415927f / 180.0f;
// Eyeball colour used when the outline's second colour is black.
constexpr float kDefaultRing[3] = {0.31372f, 0.15686f, 0.03921f};

void Tint(Anim2DMesh* mesh, float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  FacePort().set_mesh_colour(FacePortRecord(), mesh, rgba);
}

void Bind(FaceImage* texture) { FacePort().set_texture(FacePortRecord(), texture); }

// p x M for a row vector p (x, y, z, 1).
void Transform(const float* m, float x, float y, float z, float* out) {
  // The translation sits in elements 12 to 14, and the fourth column is not read, so there is no
  // perspective divide.
  for (int k = 0; k < 3; ++k) out[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
}

// The key table has at least three entries, so keys 0 to 2 can be looked up even in a small model:
// a key_count of 1 gives 3, a key_count of 10 gives 11.
int32_t KeyTableSize(const FaceContext* face) { return face->key_count + 1 > 3 ? face->key_count + 1 : 3; }

Anim2DMesh* ParamMesh(const FaceContext* face, int32_t key) {
  if (face->param_meshes == nullptr || key < 0 || key >= KeyTableSize(face)) return nullptr;
  return face->param_meshes[key];
}

// A float buffer of a slot table and the count of floats it holds.
struct Buffer {
  const float* data = nullptr;
  int64_t room = 0;
  // An index outside the buffer reads as 0 instead of touching memory, so a depth or weight buffer
  // shorter than the mesh leaves the remaining vertices at depth 0 or unturned.
  float At(int64_t i) const { return data != nullptr && i >= 0 && i < room ? data[i] : 0.0f; }
};

Buffer Lookup(const FaceSlotTable& table, float* data) { return {data, FaceSlotLength(table, data)}; }

// Reads of a whole buffer, or 0 without one.
struct WholeBuffer {
  const float* data;
  float At(int64_t i) const { return data != nullptr ? data[i] : 0.0f; }
};

// Where vertex u's x, y and z go: the scratch array, or the port's mesh
// memory of `stride` bytes a vertex (the position first).
struct ScratchSink {
  float* scratch;
  float* At(int32_t u) const { return scratch + 3 * int64_t{u}; }
};
struct MeshSink {
  uint8_t* memory;
  int32_t stride;
  // The stride is in bytes, so the offset is added to the byte pointer before the cast; other
  // attributes of the vertex stay as they are.
  float* At(int32_t u) const { return reinterpret_cast<float*>(memory + int64_t{u} * stride); }
};

// The listed vertices below `vertices`: their positions in face screen
// space with their depths, turned towards the head matrix m by their
// torso weight times head_follow.
template <class Source, class Sink>
void VerticesOf(const uint16_t* ids, int32_t id_count, int32_t vertices, Source positions, Source depths,
                Source torso, const float* m, float z_offset, float head_follow, Sink out) {
  // Without torso weights (none, or all of them zeros) and with a finite
  // follow no vertex turns: the plain placement, without the tests per
  // vertex.
  bool turning = !(0.0f * head_follow == 0.0f);
  if (torso.data != nullptr && !turning) {
    // A weight other than +0 or -0 has a bit other than the sign; the bits
    // are gathered without an exit, so that the loop runs in vectors.
    uint32_t bits = 0;
    for (int32_t u = 0; u < vertices; ++u) {
      const float w = torso.At(u);
      uint32_t b;
      std::memcpy(&b, &w, sizeof b);
      bits |= b & 0x7FFFFFFFu;
    }
    turning = bits != 0;
  }
  if (!turning) {
    for (int32_t i = 0; i < id_count; ++i) {
      const int32_t u = ids[i];
      // An id at or past the limit is skipped, not clamped; its vertex keeps whatever the sink
      // held before.
      if (u >= vertices) continue;
      float* v = out.At(u);
      // Model coordinates 0..1 become screen coordinates -2..2: 0 gives -2, 0.5 gives 0 and 0.75
      // gives 1. The same mapping recurs throughout for positions, pivots and anchors.
      v[0] = 4.0f * positions.At(3 * int64_t{u}) - 2.0f;
      v[1] = 4.0f * positions.At(3 * int64_t{u} + 1) - 2.0f;
      v[2] = z_offset + depths.At(u) - kFaceDepthShift;
    }
    return;
  }
  for (int32_t i = 0; i < id_count; ++i) {
    const int32_t u = ids[i];
    if (u >= vertices) continue;
    const float px = 4.0f * positions.At(3 * int64_t{u}) - 2.0f;
    const float py = 4.0f * positions.At(3 * int64_t{u} + 1) - 2.0f;
    const float depth = depths.At(u);
    const float c = torso.At(u) * head_follow;
    float* v = out.At(u);
    // Besides saving the transform, this keeps an unturned vertex clear of the matrix: 0 times a
    // non-finite result would be NaN, not 0.
    if (c == 0.0f) {
      v[0] = px;
      v[1] = py;
      v[2] = z_offset + depth - kFaceDepthShift;
      continue;
    }
    float q[3];
    Transform(m, px, py, depth, q);
    // A blend of the turned and the resting place. A torso weight of 0.5 with head_follow 0.5
    // gives c = 0.25, so a vertex at x = 0 that the matrix takes to x = 1 lands at 0.25.
    v[0] = c * q[0] + (1.0f - c) * px;
    v[1] = c * q[1] + (1.0f - c) * py;
    // Only the resting share has kFaceDepthShift subtracted here; the turned share takes its depth
    // from the matrix as it is.
    v[2] = z_offset + c * q[2] + (1.0f - c) * (depth - kFaceDepthShift);
  }
}

// Steps 2 and 3 of the parameter meshes: the listed vertices into the
// port's memory of the key's mesh when the port gives it out (`direct`
// then says so), else into the scratch array for FaceWriteMeshPositions.
// The vertex-id list and its length go out; false when there is nothing
// to draw.
bool BuildParamVertices(int32_t key, FaceContext* face, const float* m, float z_offset, float head_follow,
                        Anim2DMesh* mesh, bool* direct, const uint16_t** ids_out, int32_t* id_count_out,
                        int32_t* vertex_count_out) {
  int32_t vertices = 0, id_count = 0;
  float* positions_data = FaceFindParamMesh(face, key, &vertices);
  const uint16_t* ids = FaceFindParamVertexList(face, key, &id_count);
  // This test and the one on the vertex count come before the port is asked for its memory, so a
  // false return leaves the mesh's vertices and the scratch array untouched.
  if (positions_data == nullptr || ids == nullptr || id_count <= 0 || face->scratch == nullptr) return false;
  // The port's mesh holds the first target's vertices; a later target of
  // the key may have more.
  const int32_t mesh_vertices = FaceParamMeshVertices(face, key);
  if (vertices > mesh_vertices) vertices = mesh_vertices;
  // The scratch limit applies even when the port gives out its memory, because the choice of
  // target is made only afterwards.
  if (vertices <= 0 || vertices > face->scratch_vertices) return false;
  const Buffer positions = Lookup(face->position_slots, positions_data);
  const Buffer depths = Lookup(face->depth_slots, FaceFindParamDepths(face, key));
  const Buffer torso = Lookup(face->torso_slots, FaceFindParamWeights(face, key));
  int32_t stride = 0;
  auto* memory = static_cast<uint8_t*>(FacePort().get_vertices(FacePortRecord(), mesh, &stride));
  *direct = memory != nullptr && stride >= 12;
  // Buffers that hold every vertex (or none) are read without a check per
  // vertex; a missing one reads 0, as At does.
  const bool whole = positions.data != nullptr && positions.room >= 3 * int64_t{vertices} &&
                     (depths.data == nullptr || depths.room >= vertices) &&
                     (torso.data == nullptr || torso.room >= vertices);
  // Both sinks share this choice of reader. Room is counted in floats, so a mesh of 100 vertices
  // needs 300 in the position buffer but only 100 each for depths and torso weights to skip the
  // checks.
  auto place = [&](auto sink) {
    if (whole) {
      VerticesOf(ids, id_count, vertices, WholeBuffer{positions.data}, WholeBuffer{depths.data},
                 WholeBuffer{torso.data}, m, z_offset, head_follow, sink);
    } else {
      VerticesOf(ids, id_count, vertices, positions, depths, torso, m, z_offset, head_follow, sink);
    }
  };
  if (*direct) {
    place(MeshSink{memory, stride});
  } else {
    place(ScratchSink{face->scratch});
  }
  *ids_out = ids;
  *id_count_out = id_count;
  *vertex_count_out = vertices;
  return true;
}

// The key's motion-channel matrix (the identity without a matching
// channel) as the current matrix.
void SetMotionMatrix(int32_t key, FaceContext* face, const float* m, float z_offset, float head_follow,
                     const float* eased) {
  float pivot[3] = {}, rotation[3] = {}, move[2] = {};
  bool matched = false;
  // Keys 0 to 2 take no layer motion, and a caller that passes null for eased switches it off for
  // the key.
  if (key > 2 && face->layer_motion_on != 0 && face->layer_motions != nullptr && eased != nullptr) {
    for (int32_t i = 0; i < face->layer_count; ++i) {
      const float w = eased[i];
      // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
      if (!(w > 0.0f)) continue;
      for (const FaceMotionChannel& ch : face->layer_motions[i].channels) {
        if (ch.target_key != key) continue;
        matched = true;
        // With several matching channels the pivot is that of the last one, while rotation and
        // move add up over all of them, scaled by their layer's weight.
        pivot[0] = 4.0f * ch.pivot_x - 2.0f;
        pivot[1] = 4.0f * ch.pivot_y - 2.0f;
        pivot[2] = FaceSampleParamDepth(face, key, ch.pivot_x, ch.pivot_y);
        for (int k = 0; k < 3; ++k) rotation[k] += w * ch.rotation[k];
        // A stored move of 0.5 means no shift. With 0.75 and a weight of 0.5 the term is 0.5 x (3
        // - 2) = 0.5.
        move[0] += w * (4.0f * ch.move_x - 2.0f);
        move[1] += w * (4.0f * ch.move_y - 2.0f);
      }
    }
  }
  if (!matched) {
    FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift);
    return;
  }
  float q[3];
  Transform(m, pivot[0], pivot[1], pivot[2], q);
  const float hw = head_follow;
  // The pivot goes through the same blend as the vertices, with head_follow alone as its weight,
  // so that the rotation centre moves along with the turned mesh.
  const float x = hw * q[0] + (1.0f - hw) * pivot[0];
  const float y = hw * q[1] + (1.0f - hw) * pivot[1];
  const float z = z_offset + hw * q[2] + (1.0f - hw) * (pivot[2] - kFaceDepthShift);
  FaceSetHeadMatrix(x, y, z, rotation[0], rotation[1], rotation[2], move[0], move[1], kFaceDepthShift);
}

// A sub-mesh of the base mesh (the part-1 mesh or an eye box), laid out
// as its builder made it: the grid of the range, or the descriptor's
// vertices.
void DrawSubMesh(FaceContext* face, Anim2DMesh* mesh, const int32_t* range, const FaceMeshOutline& outline,
                 int32_t position_key, int32_t depth_key, FaceImage* texture, float alpha, int32_t slot) {
  if (mesh == nullptr || texture == nullptr || face->meshes == nullptr || face->scratch == nullptr) return;
  int32_t vertices = 0;
  float* positions_data = FaceFindParamMesh(face, position_key, &vertices);
  if (positions_data == nullptr) return;
  const Buffer positions = Lookup(face->position_slots, positions_data);
  const Buffer depths = Lookup(face->depth_slots, FaceFindParamDepths(face, depth_key));
  const int64_t stride = int64_t{face->meshes[0].columns} + 1;
  // A descriptor with ids takes precedence over the grid range; with an empty list the range
  // decides, and then it must span at least one column and one row.
  const bool free_mesh = outline.ids != nullptr && outline.id_count > 0;
  const int32_t columns = range[1] - range[0], rows = range[3] - range[2];
  if (!free_mesh && (columns <= 0 || rows <= 0)) return;
  const int64_t count = free_mesh ? outline.id_count : (int64_t{columns} + 1) * (rows + 1);
  // The whole mesh must fit the scratch array; a larger one is not drawn at all rather than cut
  // short.
  if (count > face->scratch_vertices) return;
  float* out = face->scratch;
  for (int64_t k = 0; k < count; ++k) {
    int64_t id;
    if (free_mesh) {
      id = outline.ids[k];
    } else {
      // Turns the k-th vertex of the range into a base mesh id, row by row. With range {2, 5, 1,
      // 3} and 10 base columns the stride is 11 and a row has 4 vertices, so k = 5 is row 2,
      // column 3, id 25.
      id = (range[2] + k / (columns + 1)) * stride + range[0] + k % (columns + 1);
    }
    out[3 * k] = 4.0f * positions.At(3 * id) - 2.0f;
    out[3 * k + 1] = 4.0f * positions.At(3 * id + 1) - 2.0f;
    out[3 * k + 2] = depths.At(id);
  }
  FaceRecordDraw(face, slot, 1);
  Bind(texture);
  FaceWriteMeshPositions(mesh, out, static_cast<int32_t>(count), nullptr, 0);
  Tint(mesh, 1, 1, 1, alpha);
  FacePort().draw_grid(FacePortRecord(), mesh);
}

// One eyeball quad: texture, record, positions of the square and draw.
void DrawBallQuad(FaceContext* face, Anim2DMesh* mesh, int32_t part, int32_t slot, float left, float right,
                  float top, float bottom) {
  // The colour is not set here: the caller tints the mesh first. The matrix must already be
  // applied too, as the record copies the current one.
  Bind(FacePartImage(face, part));
  FaceRecordDraw(face, slot, 1);
  FaceSetQuadAndDraw(mesh, left, right, top, bottom, 0.0f);
}

}  // namespace

void FaceRecordDraw(FaceContext* face, int32_t slot, uint8_t drawn) {
  FaceDrawSlots& s = face->draw_slots;
  // Two arrays are tested on behalf of the whole set: the others are written unchecked, so they
  // must exist whenever these two do.
  if (slot < 0 || slot >= kFaceDrawItems || s.matrices == nullptr || s.drawn == nullptr) return;
  // What is stored is the state at this moment, so matrix, hook mode and mask fields have to be
  // set before the call. A second record for the same slot replaces the first.
  FaceCopyMatrix(s.matrices[slot]);
  const FaceDrawState& d = face->draw;
  s.thresholds[slot] = d.alpha_threshold;
  s.stencil_modes[slot] = d.stencil_mode;
  s.blend_modes[slot] = d.blend_mode;
  s.hook_modes[slot] = d.hook_mode;
  s.mask_pass_modes[slot] = d.mask_pass_mode;
  s.rect_x[slot] = d.mask_x;
  s.rect_width[slot] = d.mask_width;
  s.rect_y[slot] = d.mask_y;
  s.rect_height[slot] = d.mask_height;
  s.drawn[slot] = drawn;
}

void FaceSumLayerWeights(const FaceDeformLayer* layers, float* mouth, const float* values, int32_t n,
                         float* eased) {
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    float v = values[i];
    if (layers[i].ease_mode == 1) v = FaceEase(v);
    eased[i] = v;
    // The sum uses the eased value, not the raw one, so the mouth total agrees with the weights
    // handed on in eased. With n at 0 the total is 0.
    sum += v * layers[i].weight;
  }
  *mouth = sum;
}

void FaceWriteMeshPositions(Anim2DMesh* mesh, const float* xyz, int32_t count, const uint16_t* ids,
                            int32_t id_count) {
  int32_t stride = 0;
  auto* memory = static_cast<uint8_t*>(FacePort().get_vertices(FacePortRecord(), mesh, &stride));
  // Three floats take 12 bytes; with a smaller stride neighbouring vertices would overlap.
  if (memory == nullptr || stride < 12) {
    // Neither count nor ids goes along here: the port receives the array as a whole, including
    // entries that the list does not name.
    FacePort().set_positions(FacePortRecord(), mesh, xyz);
    return;
  }
  if (ids == nullptr) {
    for (int32_t v = 0; v < count; ++v) std::memcpy(memory + int64_t{v} * stride, xyz + 3 * int64_t{v}, 12);
    return;
  }
  for (int32_t i = 0; i < id_count; ++i) {
    const int32_t v = ids[i];
    // The list may name vertices past the count, since a caller can have lowered it to what the
    // port's mesh holds.
    if (v < count) std::memcpy(memory + int64_t{v} * stride, xyz + 3 * int64_t{v}, 12);
  }
}

void FaceSetQuad(Anim2DMesh* mesh, float left, float right, float top, float bottom, float z) {
  if (mesh == nullptr) return;
  // Top left, top right, bottom left, bottom right: the row-by-row order that the larger grids use
  // as well.
  const float xyz[12] = {left, top, z, right, top, z, left, bottom, z, right, bottom, z};
  FaceWriteMeshPositions(mesh, xyz, 4, nullptr, 0);
}

void FaceSetQuadAndDraw(Anim2DMesh* mesh, float left, float right, float top, float bottom, float z) {
  if (mesh == nullptr) return;
  FaceSetQuad(mesh, left, right, top, bottom, z);
  FacePort().draw_grid(FacePortRecord(), mesh);
}

void FaceDrawEyeQuads(FaceContext* face, int32_t eye, const float* gaze, float opacity, int32_t offset) {
  if (eye < 0 || eye > 1) return;
  static constexpr int32_t kParts[2][3] = {{8, 6, 10}, {9, 7, 11}};
  Anim2DMesh* const* quads = face->eye_meshes[eye].quads;
  const float x = 4.0f * face->model_frame[2 * eye] - 2.0f;
  const float y = 4.0f * face->model_frame[2 * eye + 1] - 2.0f;
  // Each piece skips a slot, so eye 0 uses offset + 1, 3 and 5 and eye 1 uses offset + 6, 8 and
  // 10. The quads used are 0, 2 and 4, and their positions must have been written earlier.
  const int32_t first = offset + (eye == 0 ? 1 : 6);
  auto draw = [&](int32_t quad, int32_t n) {
    if (quads[quad] == nullptr) return;
    FaceRecordDraw(face, first + 2 * n, 1);
    Bind(FacePartImage(face, kParts[eye][n]));
    Tint(quads[quad], 1, 1, 1, opacity);
    FacePort().draw_grid(FacePortRecord(), quads[quad]);
  };
  FaceSaveMatrix();
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, 0, x, y, 0);
  FaceApplyMatrix();
  draw(0, 0);
  // Added on top of the shift to the eye's centre, so only the second quad follows the gaze. The
  // restore after it drops both shifts, and the third quad is placed at the centre afresh.
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, 0, gaze[0], gaze[1], gaze[2]);
  FaceApplyMatrix();
  draw(2, 1);
  FaceRestoreMatrix();
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, 0, x, y, 0);
  FaceApplyMatrix();
  draw(4, 2);
  // This is the second restore after a single save: both must bring back the matrix that the
  // caller had.
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

void FaceDrawMaskReset(FaceContext* face) {
  FaceSaveMatrix();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, -7.0f);
  FaceApplyMatrix();
  if (face->texture_quad != nullptr) Tint(face->texture_quad, 1, 1, 1, 1);
  float local[16];
  FaceCopyMatrix(local);
  const FacePortOps& port = FacePort();
  static constexpr int32_t kWhole[4] = {0, 0, 512, 512};
  port.mask_region(FacePortRecord(), 2, kWhole);
  FaceDrawState& d = face->draw;
  // The draw state is filled in before FaceRecordDraw, so that slot 176 records this pass and not
  // the state around it.
  d.mask_pass_mode = 2;
  d.mask_x = 0;
  d.mask_y = 0;
  d.mask_width = face->output_rect[2];
  d.mask_height = face->output_rect[3];
  port.mask_region(FacePortRecord(), 2, local);
  d.hook_mode = 2;
  FaceRecordDraw(face, kMaskResetSlot, 1);
  FaceSetQuadAndDraw(face->texture_quad, -2.0f, 2.0f, 2.0f, -2.0f, 0.0f);
  // The pass is closed in the reverse of its opening: first the region, then the hook. The state
  // fields follow, so later draws record mask mode -1 and hook mode 0.
  port.mask_region(FacePortRecord(), -1, face->output_rect);
  d.mask_x = face->output_rect[0];
  d.mask_y = face->output_rect[1];
  d.mask_width = face->output_rect[2];
  d.mask_height = face->output_rect[3];
  d.mask_pass_mode = -1;
  port.mask_region(FacePortRecord(), 0, local);
  d.hook_mode = 0;
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

void FaceDrawParameterMesh(int32_t key, FaceContext* face, FaceImage* texture, float z_offset,
                           float head_follow, float alpha, int32_t slot, const float* eased) {
  Anim2DMesh* mesh = ParamMesh(face, key);
  if (mesh == nullptr || texture == nullptr) return;
  FaceSaveMatrix();
  float m[16];
  // Taken before SetMotionMatrix replaces the current matrix. The vertices are turned with this
  // copy on the CPU, and drawing them under the head matrix as well would turn them twice.
  FaceCopyMatrix(m);
  const uint16_t* ids = nullptr;
  int32_t id_count = 0, vertices = 0;
  bool direct = false;
  if (!BuildParamVertices(key, face, m, z_offset, head_follow, mesh, &direct, &ids, &id_count, &vertices))
    return;
  SetMotionMatrix(key, face, m, z_offset, head_follow, eased);
  FaceApplyMatrix();
  FaceRecordDraw(face, slot, 1);
  Bind(texture);
  // With direct set, the vertices already lie in the port's memory; otherwise the scratch array
  // still holds them and is copied now, listed vertices only where the port gives out memory.
  if (!direct) FaceWriteMeshPositions(mesh, face->scratch, vertices, ids, id_count);
  Tint(mesh, 1, 1, 1, alpha);
  const FacePortOps& port = FacePort();
  port.draw_if_textured(FacePortRecord(), mesh);
  // Without stencil masking, key 0's mesh also serves as the mask: it is drawn a second time with
  // the same positions, colour and image, this time inside the mask region.
  if (key == 0 && face->stencil_masking == 0) {
    float current[16];
    FaceCopyMatrix(current);
    port.mask_region(FacePortRecord(), 1, face->output_rect);
    port.mask_region(FacePortRecord(), 1, current);
    FaceDrawState& d = face->draw;
    d.hook_mode = 1;
    d.mask_pass_mode = 1;
    d.mask_x = face->output_rect[0];
    d.mask_y = face->output_rect[1];
    d.mask_width = face->output_rect[2];
    d.mask_height = face->output_rect[3];
    // The same mesh needs a second record because hook mode, mask mode and rectangle now differ
    // from those stored under its own slot.
    FaceRecordDraw(face, kMaskPassSlot, 1);
    port.draw_if_textured(FacePortRecord(), mesh);
    port.mask_region(FacePortRecord(), -1, face->output_rect);
    port.mask_region(FacePortRecord(), 0, nullptr);
    d.mask_pass_mode = -1;
    d.hook_mode = 0;
  }
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

void FaceDrawParameterMeshFlat(int32_t key, FaceContext* face, FaceImage* texture, float z_offset,
                               float head_follow, float alpha, int32_t slot) {
  Anim2DMesh* mesh = ParamMesh(face, key);
  if (mesh == nullptr || texture == nullptr) return;
  float m[16];
  FaceCopyMatrix(m);
  const uint16_t* ids = nullptr;
  int32_t id_count = 0, vertices = 0;
  bool direct = false;
  // Builds with the head matrix before the flat one replaces it. An early return here has changed
  // neither the saved nor the current matrix.
  if (!BuildParamVertices(key, face, m, z_offset, head_follow, mesh, &direct, &ids, &id_count, &vertices))
    return;
  FaceSaveMatrix();
  // The turn is already in the vertices, so they are drawn under a matrix without rotation or
  // move. Unlike in FaceDrawParameterMesh, no layer motion applies and key 0 gets no mask pass.
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift);
  FaceApplyMatrix();
  FaceRecordDraw(face, slot, 1);
  Bind(texture);
  if (!direct) FaceWriteMeshPositions(mesh, face->scratch, vertices, ids, id_count);
  Tint(mesh, 1, 1, 1, alpha);
  FacePort().draw_if_textured(FacePortRecord(), mesh);
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

void FaceDrawSubMesh(FaceContext* face, FaceImage* texture, float alpha) {
  DrawSubMesh(face, face->part1_mesh, face->part1_range, face->outlines[0], kImplicitKey, kImplicitKey,
              texture, alpha, 0);
}

void FaceDrawEyeBoxMesh(FaceContext* face, int32_t eye, FaceImage* texture, float alpha) {
  if (eye < 0 || eye > 1) return;
  // The outlines are stored crosswise: index 2 belongs to eye 0 and index 1 to eye 1. Versions
  // above 32 take positions from key 1, older ones from key 0, while depths come from key 0 either
  // way.
  DrawSubMesh(face, face->eye_meshes[eye].box, face->eye_box_range[eye], face->outlines[eye == 0 ? 2 : 1],
              face->version > 32 ? 1 : 0, 0, texture, alpha, 15 + eye);
}

void FaceDrawAnchorGrid(const float* size, FaceContext* face, int32_t part, FaceImage* texture,
                        float y_offset, float z_offset, int32_t which, float alpha) {
  Anim2DMesh* mesh = which == 1 ? face->part4_grid : face->part3_grid;
  if (mesh == nullptr || texture == nullptr || face->scratch == nullptr) return;
  // 5 rows of 9 vertices make the 45 that the loops below write.
  if (face->scratch_vertices < 45) return;
  const FaceTexRect r = FacePartRect(face, part);
  const float ax = 4.0f * face->block.tail[kFaceTailAnchor2X] - 2.0f;
  const float ay = 4.0f * face->block.tail[kFaceTailAnchor2Y] - 2.0f;
  const float w = size[0], h = size[1];
  float* out = face->scratch;
  for (int32_t i = 0; i <= 4; ++i) {
    for (int32_t j = 0; j <= 8; ++j) {
      float* v = out + 3 * (i * 9 + j);
      // The grid covers just the part's rectangle within a picture of width w centred on the
      // anchor. With x0 = 0.25, x1 = 0.75, w = 2 and ax = 0 it runs from -0.5 to 0.5.
      v[0] = ax + (r.x0 + (r.x1 - r.x0) * static_cast<float>(j) / 8.0f) * w - w / 2.0f;
      // Row 0 is the top edge and y falls with i. With y0 = 0.25, y1 = 0.75, h = 2 and no offsets,
      // the rows run from 0.5 down to -0.5.
      v[1] = h / 2.0f - h * ((1.0f - r.y1) + (r.y1 - r.y0) * static_cast<float>(i) / 4.0f) + ay + y_offset;
      // Dividing by 4 and adding 0.5 undoes the screen mapping. The depth is therefore sampled
      // where the vertex finally lies, y_offset included, and the grid follows the face's relief.
      v[2] = FaceSampleBaseDepth(face, v[0] / 4.0f + 0.5f, v[1] / 4.0f + 0.5f) + z_offset;
    }
  }
  FaceRecordDraw(face, which == 1 ? 17 : 18, 1);
  Bind(texture);
  FaceWriteMeshPositions(mesh, out, 45, nullptr, 0);
  Tint(mesh, 1, 1, 1, alpha);
  FacePort().draw_grid(FacePortRecord(), mesh);
}

void FaceDrawEyeball(FaceContext* face, int32_t eye, const float* gaze, const float* rotation, float alpha) {
  if (eye < 0 || eye > 1) return;
  Anim2DMesh* const* quads = face->eye_meshes[eye].quads;
  // All five quads are needed; one missing means that nothing is drawn, not an incomplete eye.
  for (int q = 0; q < 5; ++q) {
    if (quads[q] == nullptr) return;
  }
  const float* tail = face->block.tail;
  const float ax = 4.0f * tail[eye == 0 ? kFaceTailAnchor0X : kFaceTailAnchor1X] - 2.0f;
  const float ay = 4.0f * tail[eye == 0 ? kFaceTailAnchor0Y : kFaceTailAnchor1Y] - 2.0f;
  const float model_ax = tail[eye == 0 ? kFaceTailAnchor0X : kFaceTailAnchor1X];
  const float bulge = tail[kFaceTailBulge0 + eye];
  // The factor is shared by the first quad's colour and the last quad's opacity: a stored 50 gives
  // about 0.0039, hence about 0.41 for the red of the first and 0.78 for the alpha of the last.
  const float b = tail[kFaceTailBrightness0 + eye] / 12750.0f;
  const FacePointList& contour = face->block.lists[1 + eye];
  const float* p0 = contour.points[0];
  const float* p3 = contour.points[3];
  // The two contour ends swap roles between the eyes, so that pa serves as the left edge and pb as
  // the right one.
  const float* pa = eye == 0 ? p0 : p3;
  const float* pb = eye == 0 ? p3 : p0;
  const FaceEyeOutline& outline = face->block.eyes[eye];
  float ring[3] = {outline.second_colour[0], outline.second_colour[1], outline.second_colour[2]};
  if (ring[0] == 0.0f && ring[1] == 0.0f && ring[2] == 0.0f) {
    for (int k = 0; k < 3; ++k) ring[k] = kDefaultRing[k];
  }
  const float k = outline.second_colour[3];
  const int32_t slot = eye == 0 ? 1 : 6;

  FaceSaveMatrix();
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, 0, ax + gaze[0], ay + gaze[1], gaze[2]);
  FaceApplyMatrix();
  Tint(quads[0], 105.0f * b, 100.0f * b, 95.0f * b, alpha);
  // Subtracting gaze[0] cancels the shift in the matrix, so the left and right edges stay on the
  // eye's contour while the quad follows the gaze vertically. With model_ax = 0.4 and pa[0] = 0.35
  // the left edge lands at 4 x 0.34 - 2 = -0.64 whatever gaze[0] is.
  DrawBallQuad(face, quads[0], 16, slot, 4.0f * (pa[0] - 0.01f - model_ax) - gaze[0],
               4.0f * (pb[0] + 0.01f - model_ax) - gaze[0], 10.0f * bulge, -10.0f * bulge);
  const float s = 8.0f * bulge;
  Tint(quads[1], ring[0] * 0.5f, ring[1] * 0.5f, ring[2] * 0.5f, 1.0f);
  DrawBallQuad(face, quads[1], 17, slot + 1, -s, s, s, -s);
  Tint(quads[2], outline.iris[0], outline.iris[1], outline.iris[2], 1.0f);
  DrawBallQuad(face, quads[2], 18, slot + 2, -s, s, s, -s);
  Tint(quads[3], ring[0] * 0.3f, ring[1] * 0.3f, ring[2] * 0.3f, 1.0f);
  // k comes from the fourth value of the second colour and scales this quad against the two before
  // it; at 0.5 it has half their width and height.
  DrawBallQuad(face, quads[3], 17, slot + 3, -s * k, s * k, s * k, -s * k);

  FaceRestoreMatrix();
  const float sy = rotation[1] == 0.0f ? 0.0f : std::sin(rotation[1] * kDegrees);
  const float sx = rotation[0] == 0.0f ? 0.0f : std::sin(rotation[0] * kDegrees);
  // Starts again from the saved matrix, so the last quad follows only a tenth of the gaze sideways
  // and up. A rotation[1] of 30 degrees adds 0.01 x 0.5 = 0.005 to x, and rotation[2] is applied
  // negated.
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, -rotation[2], ax + 0.1f * gaze[0] + 0.01f * sy,
                       ay + 0.1f * gaze[1] - 0.01f * sx, gaze[2]);
  FaceApplyMatrix();
  Tint(quads[4], 1, 1, 1, 200.0f * b);
  DrawBallQuad(face, quads[4], 19, slot + 4, -0.5f, 0.5f, 0.5f, -0.5f);
  FaceRestoreMatrix();
  FaceApplyMatrix();
}

void FaceFollowBaseMeshCached(FaceContext* face, float* points, int32_t count) {
  FaceFollowCache* cache = face->follow_cache;
  // A count too large for an entry goes straight to the computation, which writes the same results
  // in place.
  if (cache == nullptr || count <= 0 || count > FaceFollowCache::kPoints) {
    FaceFollowBaseMesh(face, points, count);
    return;
  }
  const size_t bytes = sizeof(float) * 3 * static_cast<size_t>(count);
  for (const FaceFollowCache::Entry& e : cache->entries) {
    // Only the count and the input bytes are compared, including each point's old third value. A
    // hit is therefore right only while key 0's mesh is still the one that the entry was computed
    // from.
    if (e.count == count && std::memcmp(e.in, points, bytes) == 0) {
      std::memcpy(points, e.out, bytes);
      return;
    }
  }
  FaceFollowCache::Entry& e = cache->entries[cache->next];
  // The index flips between 0 and 1, so a miss replaces the older of the two entries and two
  // alternating point sets can both stay cached.
  cache->next ^= 1;
  // The input has to be copied first, because the computation overwrites the points in place.
  std::memcpy(e.in, points, bytes);
  FaceFollowBaseMesh(face, points, count);
  std::memcpy(e.out, points, bytes);
  e.count = count;
}

void FaceFollowBaseMesh(FaceContext* face, float* points, int32_t count) {
  int32_t deformed_count = 0, rest_count = 0;
  float* deformed_data = FaceFindParamMesh(face, 0, &deformed_count);
  const float* rest = FaceFindParamRestPositions(face, 0, &rest_count);
  if (deformed_data == nullptr || rest == nullptr || face->meshes == nullptr || face->mesh_count <= 0) {
    // Without a base mesh the points keep their x and y and get depth 0, so the caller has defined
    // values in every case.
    for (int32_t i = 0; i < count; ++i) points[3 * i + 2] = 0.0f;
    return;
  }
  const Buffer deformed = Lookup(face->position_slots, deformed_data);
  // Cells lie below rest_count vertices: a buffer that holds them all is
  // read without a check per corner.
  const bool whole = deformed.room >= 3 * int64_t{rest_count};
  const int64_t stride = int64_t{face->meshes[0].columns} + 1;
  int32_t last_column = -1, last_row = -1;
  float dx[4] = {}, dy[4] = {}, dz[4] = {};
  for (int32_t i = 0; i < count; ++i) {
    float* p = points + 3 * int64_t{i};
    FaceCell cell;
    // The cell is searched in the rest positions, so points must come in undeformed model
    // coordinates. One outside the mesh keeps its x and y and gets depth 0.
    if (!FaceCellWeightsOver(face->meshes[0], rest, rest_count, p[0], p[1], &cell)) {
      p[2] = 0.0f;
      continue;
    }
    // Neighbouring points often share a cell, so its corner values are kept until the cell
    // changes; only the weights are new for each point.
    if (cell.column != last_column || cell.row != last_row) {
      const int64_t corners[4] = {cell.row * stride + cell.column, cell.row * stride + cell.column + 1,
                                  (cell.row + 1) * stride + cell.column,
                                  (cell.row + 1) * stride + cell.column + 1};
      for (int c = 0; c < 4; ++c) {
        const int64_t v = corners[c];
        const float* at = deformed.data + 3 * v;
        // x and y are kept as displacements from rest, at two floats a vertex there against three
        // in the deformed buffer, while the depth is taken as it stands.
        dx[c] = (whole ? at[0] : deformed.At(3 * v)) - rest[2 * v];
        dy[c] = (whole ? at[1] : deformed.At(3 * v + 1)) - rest[2 * v + 1];
        dz[c] = whole ? at[2] : deformed.At(3 * v + 2);
      }
      last_column = cell.column;
      last_row = cell.row;
    }
    float mx = 0.0f, my = 0.0f, z = 0.0f;
    for (int c = 0; c < 4; ++c) {
      mx += cell.weights[c] * dx[c];
      my += cell.weights[c] * dy[c];
      z += cell.weights[c] * dz[c];
    }
    // The point moves by the weighted mean of its corners' displacements: with four weights of
    // 0.25 and dx of 0.04, 0.04, 0 and 0 it shifts by 0.02. Its depth is replaced, not added to.
    p[0] += mx;
    p[1] += my;
    p[2] = z;
  }
}
