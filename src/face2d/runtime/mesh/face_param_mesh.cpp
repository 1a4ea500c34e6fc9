/*
 * Gives each keyed piece of the face its texture coordinates, mesh, depths and torso weights, and
 * computes how far the layers push its vertices. FaceBuildParamMeshes drives the first part: it
 * fills the coordinate arrays, empties the mesh table and builds one mesh per key, sampling grey
 * maps into the slot buffers. The results live in buffers found by key, and several parameters may
 * share one key, so most loops are bounded by the buffer's length as well as by the mesh. The
 * depth samplers locate a cell over the rest positions and blend the z values of the position
 * buffer, so they need those buffers filled first.
 */
#include "face2d/runtime/mesh/face_param_mesh.h"

#include <cmath>

#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_frame.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"

namespace {

constexpr int32_t kDepthMaps = 34;
constexpr int32_t kTorsoMaps = 33;

// Keys run from 0 to key_count; the floor of 3 keeps entry 2 in range, which FaceBuildParamMeshes
// reads for key2_mesh whatever the parameters are.
int32_t KeyTableSize(const FaceContext* face) {
  if (face->param_count <= 0) return 3;
  return face->key_count + 1 > 3 ? face->key_count + 1 : 3;
}

// The model mesh of the first target with the key (mesh 0 without keyed
// parameters); -1 when no target has it.
int32_t FirstTargetMesh(const FaceContext* face, int32_t key) {
  if (face->param_count <= 0) return 0;
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    if (FaceTargetKey(face, t) == key) return FaceTargetMesh(face, t);
  }
  return -1;
}

// The vertices the key's texture-coordinate array was sized for: the mesh
// of the last parameter with the key, or the shared grid for keys 0 and 2
// without keyed parameters.
int64_t TexVertices(const FaceContext* face, int32_t key) {
  if (face->param_count <= 0) {
    const FaceSystemState& grid = FaceGetSystem();
    return key == 0 || key == 2 ? int64_t{grid.columns + 1} * (grid.rows + 1) : 0;
  }
  int64_t vertices = 0;
  for (int32_t p = 0; p < face->param_count; ++p) {
    // There is no break: a later parameter with the key overrides an earlier one, while
    // FirstTargetMesh stops at the first. Callers therefore have to compare the two counts.
    if (face->params[p].key == key) vertices = face->meshes[FaceTargetMesh(face, p)].vertex_count;
  }
  return vertices;
}

int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }

// One grey map of the face's grey-map size; null when there is none or the
// size is too small to sample.
struct GreyMap {
  const uint8_t* bytes = nullptr;
  int32_t width = 0, height = 0;

  // Bilinear over the four texels around (x, y); x and y in model space.
  float Sample(float x, float y) const {
    const float fx_full = x * static_cast<float>(width - 1);
    // At y = 1 the fraction would be 0 with the index held at height - 2, which reads the row
    // before the last. The cap avoids that: with height 5 it gives 3.99996, so row 3 blends almost
    // wholly into row 4.
    const float fy_full = (y < 0.99999f ? y : 0.99999f) * static_cast<float>(height - 1);
    int64_t ix, iy;
    float fx, fy;
    Texel(fx_full, width, &ix, &fx);
    Texel(fy_full, height, &iy, &fy);
    const uint8_t* row0 = bytes + iy * width;
    const uint8_t* row1 = row0 + width;
    return (1 - fx) * (1 - fy) * row0[ix] + fx * (1 - fy) * row0[ix + 1] + (1 - fx) * fy * row1[ix] +
           fx * fy * row1[ix + 1];
  }

  // The texel index (at most size - 2) and the fraction taken before that
  // clamp; a coordinate before the map (or not a number) reads its edge.
  static void Texel(float c, int32_t size, int64_t* index, float* fraction) {
    if (!(c >= 0.0f)) {
      *index = 0;
      *fraction = 0.0f;
      return;
    }
    const float whole = std::floor(c);
    *fraction = c - whole;
    *index = whole < static_cast<float>(size - 2) ? static_cast<int64_t>(whole) : size - 2;
  }
};

GreyMap MapOf(const FaceContext* face, const uint8_t* const* maps, int32_t count, int32_t index) {
  GreyMap map;
  if (index < 0 || index >= count || maps[index] == nullptr) return map;
  // Sample reads a texel together with its neighbours in the next column and row, so two texels
  // each way are the least it can work on.
  if (face->grey_width < 2 || face->grey_height < 2) return map;
  map.bytes = maps[index];
  map.width = face->grey_width;
  map.height = face->grey_height;
  return map;
}

// Clearing the caller's own handle keeps a table entry from pointing at a released mesh when its
// rebuild stops early.
void FreeMesh(Anim2DMesh*& mesh) {
  FacePort().free_mesh(FacePortRecord(), mesh);
  mesh = nullptr;
}

// Rest vertex (row, column) of a grid of `stride` vertices per row.
int64_t GridIndex(int32_t row, int32_t column, int32_t stride) { return int64_t{row} * stride + column; }

// The cell and its weights come from the rest positions but the depth from z in the position
// buffer, so the result follows whatever that buffer holds at the time of the call.
float SampleDepth(FaceContext* face, int32_t mesh, int32_t key, float x, float y) {
  FaceCell cell;
  if (!FaceCellWeights(mesh, key, face, x, y, &cell)) return 0.0f;
  int32_t vertices = 0;
  const float* positions = FaceFindParamMesh(face, key, &vertices);
  if (positions == nullptr) return 0.0f;
  const FaceSlotTable& table = face->position_slots;
  const int64_t room = FaceSlotLength(table, positions) / 3;
  const int32_t stride = face->meshes[mesh].columns + 1;
  const int64_t corners[4] = {
      GridIndex(cell.row, cell.column, stride), GridIndex(cell.row, cell.column + 1, stride),
      GridIndex(cell.row + 1, cell.column, stride), GridIndex(cell.row + 1, cell.column + 1, stride)};
  float depth = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (corners[i] >= room) return 0.0f;
    depth += cell.weights[i] * positions[3 * corners[i] + 2];
  }
  return depth;
}

}  // namespace

// Matches the start address of a buffer only; a pointer into the middle of one counts as unknown
// and gets 0.
int64_t FaceSlotLength(const FaceSlotTable& table, const float* buffer) {
  if (buffer == nullptr || table.buffers == nullptr) return 0;
  for (int32_t s = 0; s < table.count; ++s) {
    if (table.buffers[s] == buffer) return table.lengths[s];
  }
  return 0;
}

int FaceBuildParamMeshes(FaceContext* face) {
  // 1. Texture coordinates.
  if (face->tex_coords != nullptr && face->parts != nullptr) {
    if (face->tex_coords[0] != nullptr)
      FaceMapParamUv(&face->part_states[0], &face->parts[0], face, 0, face->tex_coords[0], nullptr);
    if (face->tex_coords[2] != nullptr)
      FaceMapParamUv(&face->part_states[5], &face->parts[5], face, 2, face->tex_coords[2], nullptr);
    for (int32_t p = 0; p < face->param_count; ++p) {
      const int32_t key = face->params[p].key;
      // A key above 2 takes part key + 30, so key 3 uses part 33. When parameters share a key, the
      // mapping of the last one stays in the array.
      if (key <= 2 || face->tex_coords[key] == nullptr) continue;
      FaceMapParamUv(&face->part_states[key + 30], &face->parts[key + 30], face, key, face->tex_coords[key],
                     &face->params[p]);
    }
  }
  if (face->param_meshes == nullptr) return 1;

  // 2. Every entry of the table starts empty (it holds one per key, which
  // may be fewer than the parameters).
  for (int32_t k = 0; k < KeyTableSize(face); ++k) FreeMesh(face->param_meshes[k]);

  // 3, 4. The meshes.
  FaceBuildParamMesh(face, 0, 0, 0, 0);
  if (face->param_count <= 0) FaceBuildParamMesh(face, 0, 0, 0, 2);
  for (int32_t p = 0; p < face->param_count; ++p) {
    const FaceKeyedParam& param = face->params[p];
    if (param.key <= 1) continue;
    const int32_t mesh = param.mesh >= 0 && param.mesh < face->mesh_count ? param.mesh : 0;
    FaceBuildParamMesh(face, mesh, param.depth_map, param.torso_map, param.key);
  }

  // 5. The base and second meshes.
  face->base_mesh = face->param_meshes[0];
  // Both fields repeat handles of the table and own no mesh themselves; once an entry is rebuilt
  // they are stale until assigned again.
  face->key2_mesh = face->param_meshes[2];
  return 1;
}

void FaceMapParamUv(int32_t* state, FacePart* part, FaceContext* face, int32_t key, float* out,
                    const FaceKeyedParam* param) {
  float first[2], second[2];
  // Has to run before the model rectangle is read: under state 0 it resets that rectangle to the
  // unit square, and otherwise it may change the state.
  FacePartTexRect(part, first, second, state);
  const float unit[4] = {0, 0, 1, 1};
  const float* model = part != nullptr ? part->model_rect : unit;
  FaceTexRect rect{first[0], first[1], second[0], second[1], model[0], model[1], model[2], model[3]};
  const bool own_rect = (state == nullptr || *state == 0) && key >= 3 && param != nullptr;
  if (own_rect) {
    // A parameter centred at 0.5 with width 0.4 spans 0.3 to 0.7, so x = 0.4 maps to u = 0.25 and
    // x = 0.8 to 1.25.
    rect.x0 = param->centre_x - param->width / 2;
    rect.y0 = param->centre_y - param->height / 2;
    rect.x1 = param->centre_x + param->width / 2;
    rect.y1 = param->centre_y + param->height / 2;
  }
  int32_t count = 0;
  const float* rest = FaceFindParamRestPositions(face, key, &count);
  if (rest == nullptr || out == nullptr) return;
  // The rest positions belong to the first target with the key, while the output was sized for the
  // last parameter with it; the smaller count keeps both in bounds.
  const int64_t n = Min(count, TexVertices(face, key));
  for (int64_t i = 0; i < n; ++i) {
    const float x = rest[2 * i], y = rest[2 * i + 1];
    if (own_rect) {
      out[2 * i] = (x - rect.x0) / (rect.x1 - rect.x0) * (rect.u1 - rect.u0) + rect.u0;
      out[2 * i + 1] = (y - rect.y0) / (rect.y1 - rect.y0) * (rect.v1 - rect.v0) + rect.v0;
    } else {
      FaceClampedMap(rect, x, y, &out[2 * i]);
    }
  }
}

int FaceBuildParamMesh(FaceContext* face, int32_t m, int32_t zmap, int32_t torso_map, int32_t key) {
  if (key < 0 || key >= KeyTableSize(face) || face->param_meshes == nullptr) return 1;
  // Rest vertices and triangles from one model mesh, so the indices stay
  // below the mesh's vertex count even when two parameters share a key.
  const int32_t source = FirstTargetMesh(face, key);
  if (source < 0 || source >= face->mesh_count) return 1;
  if (m < 0 || m >= face->mesh_count) m = 0;
  const FaceMesh& rest_mesh = face->meshes[source];
  const int32_t count = rest_mesh.vertex_count;

  // 1. The mesh (a later parameter with the key replaces an earlier one).
  Anim2DMesh*& mesh = face->param_meshes[key];
  FreeMesh(mesh);
  mesh = FaceNewMesh(face->meshes[m].columns, face->meshes[m].rows, count, rest_mesh.index_count, false);
  // The table entry is null at this point, and the key's depths and weights stay unfilled too.
  if (mesh == nullptr) return 0;

  // 2. Texture coordinates and triangles; an array sized for another mesh
  // is not handed over.
  const FacePortOps& port = FacePort();
  if (face->tex_coords != nullptr && face->tex_coords[key] != nullptr && TexVertices(face, key) >= count)
    port.set_tex_coords(FacePortRecord(), mesh, face->tex_coords[key]);
  port.set_indices(FacePortRecord(), mesh, rest_mesh.indices);

  // 3..5. Depth and torso weight per rest vertex.
  float* positions = FaceFindParamMesh(face, key, nullptr);
  float* depths = FaceFindParamDepths(face, key);
  float* weights = FaceFindParamWeights(face, key);
  // A missing buffer has room 0, so the bounds tests in the loop also stand in for null checks.
  const int64_t position_room = FaceSlotLength(face->position_slots, positions) / 3;
  const int64_t depth_room = FaceSlotLength(face->depth_slots, depths);
  const int64_t weight_room = FaceSlotLength(face->torso_slots, weights);
  const bool stored = face->precomputed != 0;
  const GreyMap depth_map = MapOf(face, face->depth_maps, kDepthMaps, zmap);
  const GreyMap torso = MapOf(face, face->torso_maps, kTorsoMaps, torso_map);
  const float d = face->depth_scale;
  for (int64_t i = 0; i < count; ++i) {
    const float x = rest_mesh.vertices[2 * i], y = rest_mesh.vertices[2 * i + 1];
    if (i < depth_room) {
      if (stored) {
        // Depths carried by the model go straight into z; the grey maps are not sampled and the
        // torso weights keep their values.
        if (i < position_room) positions[3 * i + 2] = depths[i];
      } else if (depth_map.bytes != nullptr) {
        // Grey 0 gives -d and 255 gives d: with d = 0.2, a sample of 204 gives 0.32 - 0.2 = 0.12.
        const float depth = 2.0f * d * depth_map.Sample(x, y) / 255.0f - d;
        depths[i] = depth;
        if (i < position_room) positions[3 * i + 2] = depth;
      } else {
        depths[i] = 0.0f;
      }
    }
    if (!stored && i < weight_room) weights[i] = torso.bytes != nullptr ? torso.Sample(x, y) / 255.0f : 0.0f;
  }
  return 1;
}

float FaceControlPointWeight(const float* deform_frame, const float* model_frame,
                             const FaceControlPoint& point, float x, float y, float plateau) {
  const float centre_in[2] = {point.centre_x, point.centre_y};
  float centre[2], scale[2];
  // The arguments are target frame, point, source frame. The returned scale is the stretch at the
  // centre's height, and dividing by it below makes the falloff grow with the face.
  FaceFrameMap(model_frame, centre_in, deform_frame, centre, scale);
  const float a = point.rotation * 3.1415927f / 180.0f;
  const float dx = x - centre[0], dy = y - centre[1];
  const float c = std::cos(a), s = std::sin(a);
  const float along = (c * dx + s * dy) / point.radius_x / scale[0];
  const float across = (c * dy - s * dx) / point.radius_y / scale[1];
  // A scaled distance of 0.04 gives exp(-0.5), about 0.61; at 0.1 the weight is down to about
  // 0.04.
  const float g = std::exp(-(along * along + across * across) / 0.0032f);
  if (std::isnan(g)) return 0.0f;
  // Plateau 1 leaves the plain curve. With 0.1 the weight is 1 up to a scaled distance of about
  // 0.086 and falls at once to 0.1 or less beyond it.
  return g > plateau ? 1.0f : g;
}

int FaceComputeLayerDisplacement(int32_t count, const float* rest, FaceContext* face, float* table,
                                 int32_t mask_bit, float plateau) {
  if (table == nullptr || rest == nullptr) return 1;
  const int32_t n = face->layer_count;
  // Shifting a 32-bit value by 32 or more is undefined, so such a bit is sorted out here and
  // yields zero pushes.
  const bool bit_known = mask_bit >= 0 && mask_bit < 32;
  for (int64_t v = 0; v < count; ++v) {
    const float x = rest[2 * v], y = rest[2 * v + 1];
    const bool border = x == 0.0f || x == 1.0f || y == 0.0f || y == 1.0f;
    for (int32_t j = 0; j < n; ++j) {
      // Border vertices skip the control points but still get their zeros written, so no old
      // values remain in the table.
      float sx = 0.0f, sy = 0.0f;
      for (int c = 0; !border && bit_known && c < kFaceControlPoints; ++c) {
        const FaceControlPoint& point = face->layers[j].points[c];
        if (point.mask == 0 || ((static_cast<uint32_t>(point.mask) >> mask_bit) & 1u) == 0) continue;
        const float w = FaceControlPointWeight(face->deform_frame, face->model_frame, point, x, y, plateau);
        sx += w * point.move_x;
        sy += w * point.move_y;
      }
      // With 3 layers, layer 1 of vertex 2 lands at (2 * 3 + 1) * 2 = 14 and 15.
      table[(v * n + j) * 2] = sx;
      table[(v * n + j) * 2 + 1] = sy;
    }
  }
  return 1;
}

void FaceCopyRestPositions(FaceContext* face) {
  bool done[kFaceMaxSlots] = {};
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t key = FaceTargetKey(face, t);
    if (key == 1 && face->version <= 32) continue;
    const uint8_t slot = face->position_slots.key_map[key];
    // The slot's bound is tested before it indexes the done list. Of several targets on one slot,
    // the first supplies the positions.
    if (slot == kFaceNoSlot || slot >= face->position_slots.count || done[slot]) continue;
    done[slot] = true;
    float* positions = face->position_slots.buffers[slot];
    const FaceMesh& mesh = face->meshes[FaceTargetMesh(face, t)];
    const int64_t n = Min(mesh.vertex_count, face->position_slots.lengths[slot] / 3);
    for (int64_t i = 0; i < n; ++i) {
      positions[3 * i] = mesh.vertices[2 * i];
      positions[3 * i + 1] = mesh.vertices[2 * i + 1];
    }
  }
}

bool FaceCellWeights(int32_t m, int32_t key, const FaceContext* face, float x, float y, FaceCell* cell) {
  if (m < 0 || m >= face->mesh_count) m = 0;
  int32_t count = 0;
  const float* rest = FaceFindParamRestPositions(face, key, &count);
  if (rest == nullptr) return false;
  return FaceCellWeightsOver(face->meshes[m], rest, count, x, y, cell);
}

bool FaceCellWeightsOver(const FaceMesh& mesh, const float* rest, int32_t count, float x, float y,
                         FaceCell* cell) {
  const int32_t c = FaceFindColumn(&mesh, x), r = FaceFindRow(&mesh, y);
  const int32_t stride = mesh.columns + 1;
  // The corner at row r + 1, column c + 1 has the highest index of the four, so one test covers
  // them.
  if (GridIndex(r + 1, c + 1, stride) >= count) return false;
  // Column edges are read from row 0 and row edges from column 0, which is right only for a grid
  // whose lines are straight and parallel to the axes.
  const float xc = rest[2 * c], xc1 = rest[2 * (c + 1)];
  const float yr = rest[2 * GridIndex(r, 0, stride) + 1], yr1 = rest[2 * GridIndex(r + 1, 0, stride) + 1];
  const float fx = (x - xc) / (xc1 - xc);
  // Row r lies above row r + 1, so fy is 1 on row r and 0 on the next. With rows at 1 and 0.5, y =
  // 0.7 gives fy = 0.4; with fx = 0.2 the weights are 0.32, 0.08, 0.48 and 0.12. A point outside
  // the grid is not clamped here, so its weights extrapolate but still sum to 1.
  const float fy = (y - yr1) / (yr - yr1);
  cell->column = c;
  cell->row = r;
  cell->weights[0] = (1 - fx) * fy;
  cell->weights[1] = fx * fy;
  cell->weights[2] = (1 - fx) * (1 - fy);
  cell->weights[3] = fx * (1 - fy);
  return true;
}

int32_t FaceParamMeshVertices(const FaceContext* face, int32_t key) {
  const int32_t source = FirstTargetMesh(face, key);
  if (source < 0 || source >= face->mesh_count) return 0;
  return face->meshes[source].vertex_count;
}

float FaceSampleBaseDepth(FaceContext* face, float x, float y) { return SampleDepth(face, 0, 0, x, y); }

float FaceSampleParamDepth(FaceContext* face, int32_t key, float x, float y) {
  const int32_t mesh = FirstTargetMesh(face, key);
  // A key without a target falls to mesh 0 here but then finds no rest positions, so its depth is
  // 0.
  return SampleDepth(face, mesh < 0 ? 0 : mesh, key, x, y);
}
