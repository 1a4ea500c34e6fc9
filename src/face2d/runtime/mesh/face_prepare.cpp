/*
 * Turns a loaded face model into one ready to draw, and holds the lookups and mapping helpers the
 * mesh builders share. FaceBuildMeshes runs the steps of Build in a fixed order and stops at the
 * first one that reports failure. The model frame comes first because pieces are placed by it,
 * feature meshes come before the variants that copy their handles, and layer lists come before the
 * rest pose that works in them. The lookups turn a key into a target, then into a model mesh or a
 * slot buffer, with separate rules for faces without keyed parameters and for older model
 * versions.
 */
#include "face2d/runtime/mesh/face_prepare.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_eye_mesh.h"
#include "face2d/runtime/mesh/face_feature_mesh.h"
#include "face2d/runtime/mesh/face_frame.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/model/face_create.h"

namespace {

constexpr int32_t kImplicitKey = 131;
// Two eye points, then two mouth corners, in the order of the model frame; the first point of each
// pair has the larger x.
constexpr float kCanonicalFrame[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};

// The target (parameter, then the implicit one) of the first match of the
// key; -1 for none. Key 1 is passed over up to version 32 when asked.
int32_t FindTarget(const FaceContext* face, int32_t key, bool skip_old_key1) {
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t k = FaceTargetKey(face, t);
    if (skip_old_key1 && k == 1 && face->version <= 32) continue;
    if (k == key) return t;
  }
  return -1;
}

float* SlotBuffer(const FaceSlotTable& table, int32_t slot) {
  if (table.buffers == nullptr || slot < 0 || slot >= table.count) return nullptr;
  return table.buffers[slot];
}

float* KeySlotBuffer(const FaceSlotTable& table, int32_t key) {
  if (key < 0 || key >= kFaceKeyMapSize || table.key_map[key] == kFaceNoSlot) return nullptr;
  return SlotBuffer(table, table.key_map[key]);
}

// The draw-order lists; an append past their room fails the preparation.
class DrawLists {
 public:
  explicit DrawLists(FaceContext* face) : face_(face) {}

  bool Build() {
    FaceContext& f = *face_;
    f.list_a_count = f.list_b_count = 0;
    // Key 2 counts as flagged when no parameter is. Both keys must be settled before AppendKey
    // compares against them, and the last flagged parameter wins.
    f.flag_a_key = f.flag_b_key = 2;
    for (int32_t i = 0; i < f.param_count; ++i) {
      if (f.params[i].flag_a != 0) f.flag_a_key = f.params[i].key;
      if (f.params[i].flag_b != 0) f.flag_b_key = f.params[i].key;
    }
    if ((f.flags & kFaceFlagDetailedEyes) != 0) {
      static constexpr int32_t kFixed[] = {17, 18, 1,  2,  3,  4,  5,  19, 6,  7,  8, 9,
                                           10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0};
      // Detailed-eye models get this one list twice, whatever their parameters are.
      return AppendA(kFixed) && AppendB(kFixed);
    }
    if (f.param_count <= 0) {
      static constexpr int32_t kPlain[] = {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23};
      // Without keyed parameters list_b stays empty.
      return AppendA(kPlain);
    }
    for (int32_t i = 0; i < f.param_count; ++i) {
      if (!AppendKey(f.params[i].key)) return false;
    }
    return true;
  }

 private:
  template <size_t N>
  bool AppendA(const int32_t (&items)[N]) {
    return Append(face_->list_a, &face_->list_a_count, items, N);
  }
  template <size_t N>
  bool AppendB(const int32_t (&items)[N]) {
    return Append(face_->list_b, &face_->list_b_count, items, N);
  }
  static bool Append(int32_t* list, int32_t* count, const int32_t* items, size_t n) {
    // Tested before the first write, so a group of items goes in whole or not at all. The count
    // cannot pass the list size, so the difference is not negative when it is cast.
    if (static_cast<size_t>(kFaceDrawListSize - *count) < n) return false;
    for (size_t i = 0; i < n; ++i) list[(*count)++] = items[i];
    return true;
  }

  bool AppendKey(int32_t key) {
    const bool is_a = key == face_->flag_a_key, is_b = key == face_->flag_b_key;
    switch (key) {
      case 0: {
        static constexpr int32_t kA[] = {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0};
        static constexpr int32_t kB[] = {17,  18,  1,   3,  5,  6,   8,  10, 161, 163, 165,
                                         166, 168, 170, 21, 30, 175, 11, 13, 171, 173, 0};
        return AppendA(kA) && AppendB(kB);
      }
      case 1: {
        static constexpr int32_t kBoth[] = {15, 16};
        return AppendA(kBoth) && AppendB(kBoth);
      }
      case 2: {
        static constexpr int32_t kHead[] = {32}, kMid[] = {12, 14}, kTail[] = {22, 23}, kFlagA[] = {176};
        if (!AppendA(kHead) || (is_b && !AppendA(kMid)) || !AppendA(kTail)) return false;
        // With no parameter flagged, key 2 carries both flags: list_a gets 32, 12, 14, 22, 23 and
        // list_b gets 32, 176, 12, 14, 22, 23.
        return AppendB(kHead) && (!is_a || AppendB(kFlagA)) && (!is_b || AppendB(kMid)) && AppendB(kTail);
      }
      default: {
        // Key 5 adds item 35, the same number as its part; here the flags add further items to
        // list_b alone.
        const int32_t item[] = {key + 30};
        static constexpr int32_t kFlagA[] = {176}, kFlagB[] = {172, 174};
        return AppendA(item) && AppendB(item) && (!is_a || AppendB(kFlagA)) && (!is_b || AppendB(kFlagB));
      }
    }
  }

  FaceContext* face_;
};

template <class T>
bool TakeTable(T** into, size_t count) {
  *into = static_cast<T*>(FaceAllocZeroed(count, sizeof(T)));
  return *into != nullptr;
}

bool BuildDrawSlots(FaceContext* face) {
  FaceDrawSlots& s = face->draw_slots;
  const size_t n = kFaceDrawItems;
  return TakeTable(&s.matrices, n) && TakeTable(&s.thresholds, n) && TakeTable(&s.blend_modes, n) &&
         TakeTable(&s.stencil_modes, n) && TakeTable(&s.hook_modes, n) && TakeTable(&s.mask_pass_modes, n) &&
         TakeTable(&s.rect_x, n) && TakeTable(&s.rect_width, n) && TakeTable(&s.rect_y, n) &&
         TakeTable(&s.rect_height, n) && TakeTable(&s.drawn, n);
}

// Variant meshes by id; a failure leaves that handle null and goes on.
bool BuildVariants(FaceContext* face) {
  // Without variants the group handles below are not recorded either.
  if (face->variant_count <= 0) return true;
  face->variant_meshes = static_cast<Anim2DMesh**>(FaceAllocZeroed(face->variant_count, sizeof(Anim2DMesh*)));
  if (face->variant_meshes == nullptr) return false;
  for (int32_t i = 0; i < face->variant_count; ++i) {
    const int32_t id = face->variants[i].id;
    // The id range picks the shape of the mesh; an id below 161 gets none and its handle stays
    // null.
    if (id >= 161 && id <= 200) {
      FaceBuildVariantGrid(i, face);
    } else if (id >= 201 && id <= 320) {
      FaceBuildVariantQuad(i, face);
    } else if (id >= 321 && id <= 340) {
      FaceBuildVariantEyeBox(face, 0, i);
    } else if (id >= 341) {
      FaceBuildVariantEyeBox(face, 1, i);
    }
  }
  for (int32_t g = 0; g < kFacePartGroups; ++g) {
    // Copies the handle each group's field holds at this moment, so the feature meshes must exist
    // already; a handle stored in the field later would not show up in these copies.
    face->group_default[g] = *FaceGroupMeshField(face, g);
    face->group_current[g] = face->group_default[g];
  }
  return true;
}

}  // namespace

void FacePrecomputeLayerDisplacement(FaceContext* face) {
  const FaceMesh& base = face->meshes[0];
  if (face->param_count <= 0) {
    for (int32_t i = 0; i < 3; ++i) {
      // Without keyed parameters the slot number is also the mask bit, and the three tables share
      // the vertices of mesh 0.
      FaceComputeLayerDisplacement(base.vertex_count, base.vertices, face,
                                   SlotBuffer(face->displacement_slots, i), i, 1.0f);
    }
    return;
  }
  bool done[kFaceMaxSlots] = {};
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t key = FaceTargetKey(face, t);
    const uint8_t slot = face->position_slots.key_map[key];
    if (slot != kFaceNoSlot) {
      // The first target on a slot decides its mask bit and plateau; later ones are passed over.
      if (done[slot]) continue;
      done[slot] = true;
    }
    float plateau = 1.0f;
    if (t < face->param_count) {
      // Softness 0.3 gives plateau 0.7; softness 0.95 would give 0.05 and is raised to 0.1.
      plateau = 1.0f - face->params[t].softness;
      if (plateau < 0.1f) plateau = 0.1f;
    }
    // Two parameters with one key may name meshes of different sizes; the
    // key's table holds the vertices of its slot's mesh only.
    const FaceMesh& mesh = face->meshes[FaceTargetMesh(face, t)];
    float* table = FaceKeyDisplacement(face, key, nullptr);
    int64_t count = mesh.vertex_count;
    if (face->layer_count > 0) {
      // A vertex takes two floats per layer, so 1200 floats with 5 layers hold 120 vertices. The
      // test on the layer count above keeps this from dividing by zero.
      const int64_t room = FaceSlotLength(face->displacement_slots, table) / (int64_t{face->layer_count} * 2);
      if (room < count) count = room;
    }
    FaceComputeLayerDisplacement(static_cast<int32_t>(count), mesh.vertices, face, table,
                                 FaceTargetMaskBit(face, t), plateau);
  }
}

namespace {

bool Fail(int32_t error) {
  FaceSetLastError(error);
  return false;
}

bool Build(FaceContext* face, uint32_t flags) {
  // 1. Defaults of a prepared face.
  face->base_alpha_threshold = 0.0f;
  std::memcpy(face->canonical_frame, kCanonicalFrame, sizeof(kCanonicalFrame));
  face->flags = flags;
  face->stencil_masking = 1;
  face->layer_motion_on = 1;
  const bool detailed = (flags & kFaceFlagDetailedEyes) != 0;

  // 2. The model face frame.
  if (detailed) {
    FaceComputeFrame(&face->block, face->model_frame);
  } else {
    FaceStoredFrame(&face->block, face->model_frame);
  }
  // An eye contour without points has no mean: every piece placed by the
  // frame would sit at no number, so the model is refused.
  for (const float v : face->model_frame) {
    if (!std::isfinite(v)) return Fail(kFaceErrorBadFile);
  }

  // 3. Parameter, feature and eye meshes.
  if (!FaceBuildParamMeshes(face) || !FaceBuildPart1SubMesh(face) || !FaceBuildEyeGrid(face, 0) ||
      !FaceBuildEyeGrid(face, 1) || !FaceBuildEyeBoxMesh(face, 0) || !FaceBuildEyeBoxMesh(face, 1) ||
      !FaceBuildPartGrids(face) || !FaceBuildShadeStrip(face) || !FaceBuildEyeQuads(face)) {
    return false;
  }

  // 4. Variants and the part groups.
  if (!BuildVariants(face)) return Fail(kFaceErrorOutOfMemory);

  // 5. Draw-order lists.
  if (!DrawLists(face).Build()) return Fail(kFaceErrorBadFile);

  // 6. Draw slots.
  if (!BuildDrawSlots(face)) return Fail(kFaceErrorOutOfMemory);

  // 7. Strips and bands.
  if (!FaceBuildEyeLineStrip(0, face) || !FaceBuildEyeLineStrip(1, face)) return false;
  if (detailed &&
      (!FaceBuildContourStrips(face) || !FaceBuildEyeBand(face, 0) || !FaceBuildEyeBand(face, 1))) {
    return false;
  }

  // 8. Layer displacement, unless the model carried it, and its index.
  if (face->precomputed == 0) FacePrecomputeLayerDisplacement(face);
  // Runs for displacement tables the model carried as well as for those just computed.
  FaceIndexLayerDisplacement(face);

  // 9. The head-rotation pivot.
  FaceResetRotationPivot(face);

  // 10. Layer bookkeeping, before the rest pose: the deformation works in
  // two of these lists.
  for (void*& array : face->layer_arrays) {
    // Releases the lists of an earlier preparation before replacing them. The new ones have room
    // for one entry even without layers, so a null result means that memory ran out.
    FaceFree(array);
    array =
        FaceAllocZeroed(face->layer_count > 0 ? static_cast<size_t>(face->layer_count) : 1, sizeof(int32_t));
    if (array == nullptr) return Fail(kFaceErrorOutOfMemory);
  }

  // 11. Rest pose.
  for (int32_t i = 0; face->eased_layers != nullptr && i < face->layer_count; ++i)
    face->eased_layers[i] = 0.0f;
  if (face->param_count <= 0) {
    FaceDeformDefaultMeshes(face->eased_layers, face);
  } else {
    // Writes x and y alone; z keeps what the parameter meshes of step 3 put there.
    FaceCopyRestPositions(face);
  }
  return true;
}

}  // namespace

// A failed step undoes nothing here: what was built before it stays attached to the face.
int FaceBuildMeshes(FaceContext* face, uint32_t flags) {
  if (face == nullptr) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  return Build(face, flags) ? 1 : 0;
}

void FaceResetRotationPivot(FaceContext* face) {
  static constexpr float kPoint[2] = {0.5f, 0.25f};
  float p[2];
  // If the model frame equals the canonical one, the point maps to itself and the pivot becomes
  // (0, -1), because the lines below stretch 0..1 to -2..2.
  FaceFrameMap(face->model_frame, kPoint, face->canonical_frame, p, nullptr);
  face->pivot[0] = 4.0f * p[0] - 2.0f;
  face->pivot[1] = 4.0f * p[1] - 2.0f;
}

// Carries point p from frame k into frame m. The value b is the height within k, 0 at the mouth
// and 1 at the eyes, measured on the second point of each pair. In k the eyes and mouth must
// differ in height and the two sides in x, or the divisions give no finite result.
void FaceFrameMap(const float* m, const float* p, const float* k, float* out, float* scale) {
  const float b = (p[1] - k[7]) / (k[3] - k[7]);
  const float y = m[7] + b * (m[3] - m[7]);
  float gl = k[6], gr = k[4], ml = m[6], mr = m[4];
  // Above the mouth the side edges are blended towards the eyes and extrapolated past them; below
  // it the mouth's own width is kept. In the canonical frame y = 0.42 gives b = 0.5 and edges at
  // 0.41 and 0.59.
  if (b >= 0.0f) {
    gl = k[6] + b * (k[2] - k[6]);
    gr = k[4] + b * (k[0] - k[4]);
    ml = m[6] + b * (m[2] - m[6]);
    mr = m[4] + b * (m[0] - m[4]);
  }
  if (out != nullptr) {
    out[0] = ml + (p[0] - gl) / (gr - gl) * (mr - ml);
    out[1] = y;
  }
  if (scale != nullptr) {
    scale[0] = (mr - ml) / (gr - gl);
    scale[1] = (m[3] - m[7]) / (k[3] - k[7]);
  }
}

float* FaceFindParamMesh(FaceContext* face, int32_t key, int32_t* vertex_count) {
  if (face->param_count <= 0) {
    if (vertex_count != nullptr) *vertex_count = face->meshes[0].vertex_count;
    // Without keyed parameters, keys other than 2 and 131 read slot 0.
    return SlotBuffer(face->position_slots, key == 2 ? 2 : key == kImplicitKey ? 1 : 0);
  }
  const int32_t t = FindTarget(face, key, true);
  if (t < 0) return nullptr;
  // The count is stored before the buffer is looked up, so it can be nonzero while the result is
  // null; callers have to test the pointer.
  if (vertex_count != nullptr) *vertex_count = face->meshes[FaceTargetMesh(face, t)].vertex_count;
  return KeySlotBuffer(face->position_slots, key);
}

float* FaceFindParamDepths(FaceContext* face, int32_t key) {
  if (face->param_count <= 0) return SlotBuffer(face->depth_slots, key == 2 ? 2 : 0);
  if (FindTarget(face, key, false) < 0) return nullptr;
  return KeySlotBuffer(face->depth_slots, key);
}

float* FaceFindParamWeights(FaceContext* face, int32_t key) {
  if (face->param_count <= 0) return SlotBuffer(face->torso_slots, 0);
  const int32_t t = FindTarget(face, key, false);
  if (t < 0) return nullptr;
  // From version 37 the weights are found by key. Before that the slot is the number of the model
  // mesh, so keys on one mesh share their weights.
  if (face->version >= 37) return KeySlotBuffer(face->torso_slots, key);
  return SlotBuffer(face->torso_slots, FaceTargetMesh(face, t));
}

const float* FaceFindParamRestPositions(const FaceContext* face, int32_t key, int32_t* vertex_count) {
  const int32_t t = face->param_count <= 0 ? 0 : FindTarget(face, key, false);
  if (t < 0) return nullptr;
  const FaceMesh& mesh = face->meshes[FaceTargetMesh(face, t)];
  if (vertex_count != nullptr) *vertex_count = mesh.vertex_count;
  // This is the model mesh's own array, shared by the keys that use the mesh.
  return mesh.vertices;
}

const uint16_t* FaceFindParamVertexList(const FaceContext* face, int32_t key, int32_t* length) {
  const int32_t t = face->param_count <= 0 ? 0 : FindTarget(face, key, false);
  if (t < 0) return nullptr;
  const FaceMesh& mesh = face->meshes[FaceTargetMesh(face, t)];
  if (length != nullptr) *length = mesh.id_count;
  return mesh.ids;
}

FaceTexRect FacePartRect(FaceContext* face, int32_t id) {
  // A key's part sits at key + 30, so the last valid id is key_count + 30.
  const bool known = face->parts != nullptr && id >= 0 && id < face->key_count + 31;
  FacePart* part = known ? &face->parts[id] : nullptr;
  int32_t* state = known && face->part_states != nullptr ? &face->part_states[id] : nullptr;
  float first[2], second[2];
  // Must come before model_rect is read, since it may reset that rectangle; it can also change the
  // stored state.
  FacePartTexRect(part, first, second, state);
  if (part == nullptr) return FaceWholeRect();
  return {first[0],
          first[1],
          second[0],
          second[1],
          part->model_rect[0],
          part->model_rect[1],
          part->model_rect[2],
          part->model_rect[3]};
}

FaceTexRect FaceVariantRect(FaceContext* face, int32_t variant) {
  if (variant < 0 || variant >= face->variant_count) return FaceWholeRect();
  FacePart* part = &face->variants[variant];
  float first[2], second[2];
  // The variant's flag serves as its image-source state, so asking for the rectangle may change
  // it.
  FacePartTexRect(part, first, second, &face->variant_flags[variant]);
  return {first[0],
          first[1],
          second[0],
          second[1],
          part->model_rect[0],
          part->model_rect[1],
          part->model_rect[2],
          part->model_rect[3]};
}

FaceTexRect FaceWholeRect() { return {0, 0, 1, 1, 0, 0, 1, 1}; }

namespace {
// With c running from 0.4 to 0.8 and t from 0 to 1, c = 0.5 gives 0.25 and c = 0.9 gives 1. When
// both bounds are equal, a c on them divides zero by zero.
float Clamped(float c, float c0, float c1, float t0, float t1) {
  if (c < c0) return t0;
  if (c > c1) return t1;
  return t0 + (c - c0) / (c1 - c0) * (t1 - t0);
}
}  // namespace

void FaceClampedMap(const FaceTexRect& r, float x, float y, float* out) {
  out[0] = Clamped(x, r.x0, r.x1, r.u0, r.u1);
  out[1] = Clamped(y, r.y0, r.y1, r.v0, r.v1);
}

void FacePlainMap(const FaceTexRect& r, float fx, float fy, float* out) {
  out[0] = r.u0 + fx * (r.u1 - r.u0);
  out[1] = r.v0 + fy * (r.v1 - r.v0);
}

FaceScratch::FaceScratch(FaceContext* face, FaceScratchArea area, int64_t bytes) {
  if (bytes < 0 || static_cast<uint64_t>(bytes) > SIZE_MAX / 2) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return;
  }
  const bool colour = area == kFaceScratchColour;
  // Once the sizes are known, scratch is borrowed from the face's buffer for the area, so two live
  // objects of one area share the same memory. Before that, the largest request is recorded and
  // the memory is allocated.
  if (face->sizes_present != 0) {
    void* work = colour ? face->colour_work : face->position_work[area];
    const int32_t room = colour ? face->size_b : face->size_a;
    // With room for 4096 bytes a request for 3000 is borrowed, while one for 5000 goes on to the
    // allocation below.
    if (work != nullptr && bytes <= room) {
      data_ = static_cast<float*>(work);
      return;
    }
  } else {
    int32_t& mark = colour ? face->size_b : face->size_a;
    if (bytes > mark) mark = static_cast<int32_t>(bytes);
  }
  data_ = static_cast<float*>(FaceAlloc(static_cast<size_t>(bytes)));
  owned_ = data_ != nullptr;
  if (data_ == nullptr) FaceSetLastError(kFaceErrorOutOfMemory);
}

FaceScratch::~FaceScratch() {
  // A borrowed buffer belongs to the face and must survive this object.
  if (owned_) FaceFree(data_);
}

Anim2DMesh* FaceNewGrid(int32_t columns, int32_t rows, bool coloured) {
  Anim2DMesh* mesh = FacePort().create_grid(FacePortRecord(), columns, rows, coloured);
  // The error is set together with the null result, so a caller need only pass the failure on.
  if (mesh == nullptr) FaceSetLastError(kFaceErrorOutOfMemory);
  return mesh;
}

Anim2DMesh* FaceNewMesh(int32_t columns, int32_t rows, int32_t vertices, int32_t indices, bool coloured) {
  Anim2DMesh* mesh = FacePort().create_mesh(FacePortRecord(), columns, rows, vertices, indices, coloured);
  if (mesh == nullptr) FaceSetLastError(kFaceErrorOutOfMemory);
  return mesh;
}
