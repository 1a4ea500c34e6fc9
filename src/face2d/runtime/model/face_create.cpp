/*
 * Builds a face context from an image in memory and takes it apart again. Creation reports the
 * memory estimate, reads header and body, falls back to a grid mesh when the image has none, sizes
 * the working tables and finally fills them from precomputed data if the image carries it. The
 * tables rest on targets: one per parameter plus an implicit last one; targets that agree on
 * certain fields share a buffer, and a byte map leads from a key to its slot. The precomputed
 * reader repeats the same slot numbering, so the two passes must change together. A failed
 * creation and a normal destruction end in the same release path, which relies on the record
 * starting out zeroed.
 */
#include "face2d/runtime/model/face_create.h"

#include <cstring>
#include <limits>

#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_model.h"
#include "face2d/runtime/model/face_swap.h"

namespace {

// Key of the implicit target that follows the parameters. It indexes the byte maps like a
// parameter's key, so the maps must have more than 131 entries.
constexpr int32_t kImplicitKey = 131;

// Saturates instead of wrapping. It matters when an estimate is negated: minus INT32_MIN does not
// fit in 32 bits and becomes INT32_MAX.
int32_t Clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A grid has one more line of vertices than cells in each direction: 4 columns and 3 rows give 5 *
// 4 = 20 vertices.
int32_t GridVertices() {
  const FaceSystemState& grid = FaceGetSystem();
  return (grid.columns + 1) * (grid.rows + 1);
}

// An index outside the mesh table counts as a mesh of 0 vertices, so callers can size buffers
// without checking it first.
int32_t MeshVertices(const FaceContext* face, int32_t mesh) {
  return mesh >= 0 && mesh < face->mesh_count ? face->meshes[mesh].vertex_count : 0;
}

// D(t): the vertices of target t's mesh.
int32_t TargetVertices(const FaceContext* face, int32_t t) {
  return MeshVertices(face, FaceTargetMesh(face, t));
}

// A zero-filled array of n values (at least one, so an empty table is
// still a block of its own).
template <class T>
T* Take(int64_t n) {
  if (n < 1) n = 1;
  return static_cast<T*>(FaceAllocZeroed(static_cast<size_t>(n), sizeof(T)));
}

// A byte fill is enough because each map entry is one byte wide.
void ClearMap(FaceSlotTable* table) { std::memset(table->key_map, kFaceNoSlot, sizeof(table->key_map)); }

// The slot table's pointer and length arrays for `count` slots.
bool TakeSlots(FaceSlotTable* table, int32_t count) {
  table->buffers = Take<float*>(count);
  table->lengths = Take<int32_t>(count);
  if (table->buffers == nullptr || table->lengths == nullptr) return false;
  // The count is set after both arrays exist. If one allocation fails, it stays as it was, 0 in a
  // zeroed record, and FreeSlots does not walk a half-made table.
  table->count = count;
  return true;
}

bool TakeBuffer(FaceSlotTable* table, int32_t slot, int64_t floats) {
  // Lengths are kept as int32, so a larger product is refused before anything is allocated.
  // Callers pass a 64-bit product for this check to mean something.
  if (floats > std::numeric_limits<int32_t>::max()) return false;
  table->buffers[slot] = Take<float>(floats);
  // Holds the requested number of floats, which may be 0 although Take then still allocates one
  // element. Readers must go by this length, not by the pointer being non-null.
  table->lengths[slot] = static_cast<int32_t>(floats);
  return table->buffers[slot] != nullptr;
}

// Also takes a table whose construction stopped halfway: slots not yet filled hold null because
// the pointer array was zeroed. The key map is left alone, so lookups must compare the slot with
// the count, now 0.
void FreeSlots(FaceSlotTable* table) {
  for (int32_t i = 0; table->buffers != nullptr && i < table->count; ++i) FaceFree(table->buffers[i]);
  FaceFree(table->buffers);
  FaceFree(table->lengths);
  table->buffers = nullptr;
  table->lengths = nullptr;
  table->count = 0;
}

// Decides whether target t shares the position buffer of a slot's first target. Mesh and mask bit
// must match in all versions; a target with mesh 0 and mask bit 0 is "plain" and has stricter
// rules later on. Take plain targets with keys 0, 5 and 7: version 20 puts them in one slot,
// version 30 gives each its own, and version 35 keeps key 0 apart while 5 and 7 share.
bool JoinsPosition(const FaceContext* face, int32_t t, int32_t first) {
  const int32_t m = FaceTargetMesh(face, t), b = FaceTargetMaskBit(face, t);
  if (m != FaceTargetMesh(face, first) || b != FaceTargetMaskBit(face, first)) return false;
  const bool plain = m == 0 && b == 0;
  if (face->version < 23) return true;
  if (face->version < 35) return !plain;
  return !plain || (FaceTargetKey(face, t) != 0 && FaceTargetKey(face, first) != 0);
}

// Mesh equality is part of the test because a slot's buffer is sized from its first target's mesh;
// joining across meshes could leave it too short.
bool JoinsDepth(const FaceContext* face, int32_t t, int32_t first) {
  return FaceTargetMesh(face, t) == FaceTargetMesh(face, first) &&
         FaceTargetDepthMap(face, t) == FaceTargetDepthMap(face, first);
}

bool JoinsTorso(const FaceContext* face, int32_t t, int32_t first) {
  return FaceTargetMesh(face, t) == FaceTargetMesh(face, first) &&
         FaceTargetTorsoMap(face, t) == FaceTargetTorsoMap(face, first);
}

// Fills the key map of a shared table and the first target of each slot;
// the slot count, or -1 beyond what a byte map can name.
template <class Joins>
int32_t MapSlots(const FaceContext* face, FaceSlotTable* table, int32_t* firsts, Joins joins,
                 bool positions) {
  // Starting from a cleared map leaves keys that no target uses at kFaceNoSlot, which lookups turn
  // into null.
  ClearMap(table);
  int32_t count = 0;
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t key = FaceTargetKey(face, t);
    // Before version 33, key 1 gets no position or displacement slot. PrecomputedCopy::Run skips
    // the same targets; if the two tests differed, its reads would drift out of step with the
    // image.
    if (positions && key == 1 && face->version < 33) continue;
    int32_t slot = -1;
    // Compares with each slot's first target in creation order, so slot numbers follow the order
    // in which new combinations appear among the targets. The precomputed data depends on that
    // numbering.
    for (int32_t s = 0; s < count && slot < 0; ++s) {
      if (joins(face, t, firsts[s])) slot = s;
    }
    if (slot < 0) {
      // Checked before the slot is created, so exactly kFaceMaxSlots slots are still accepted and
      // one more fails the file.
      if (count == kFaceMaxSlots) return -1;
      slot = count++;
      firsts[slot] = t;
    }
    // When two targets carry the same key, the later one overwrites the entry, so a key leads to
    // the slot of its last target.
    table->key_map[key] = static_cast<uint8_t>(slot);
  }
  return count;
}

// Fails with the error to set (0: none).
class Builder {
 public:
  explicit Builder(FaceContext* face) : face_(face) {}

  // The list of first targets is temporary and is freed on success and failure alike. Tables
  // already built stay attached to the face after an error, and FaceCreate's failure path releases
  // them.
  int32_t Run() {
    firsts_ = Take<int32_t>(FaceTargetCount(face_) + 1);
    if (firsts_ == nullptr) return kFaceErrorOutOfMemory;
    const int32_t error = Steps();
    FaceFree(firsts_);
    return error;
  }

 private:
  int32_t Steps() {
    // 1. The scratch array.
    int32_t largest = kFaceScratchMinVertices;
    // The scratch array must hold three floats for each vertex of the largest mesh, with
    // kFaceScratchMinVertices as the lower limit.
    for (int32_t m = 0; m < face_->mesh_count; ++m) {
      if (face_->meshes[m].vertex_count > largest) largest = face_->meshes[m].vertex_count;
    }
    if ((face_->scratch = Take<float>(int64_t{largest} * 3)) == nullptr) return kFaceErrorOutOfMemory;
    face_->scratch_vertices = largest;
    const bool keyed = face_->param_count > 0;
    const int64_t grid = GridVertices();

    // 2. Position slots, then the base positions.
    FaceSlotTable& positions = face_->position_slots;
    if (keyed) {
      const int32_t count = MapSlots(face_, &positions, firsts_, JoinsPosition, true);
      if (count < 0) return kFaceErrorBadFile;
      if (!TakeSlots(&positions, count)) return kFaceErrorOutOfMemory;
      for (int32_t s = 0; s < count; ++s) {
        // Sizing by the first target is enough, since joined targets have the same mesh and so the
        // same vertex count.
        if (!TakeBuffer(&positions, s, int64_t{TargetVertices(face_, firsts_[s])} * 3))
          return kFaceErrorOutOfMemory;
      }
    } else {
      // The implicit key and key 2 get tables of their own and the remaining keys share table 0,
      // so three slots cover the whole map.
      UnkeyedMap(&positions);
      if (!TakeSlots(&positions, 3)) return kFaceErrorOutOfMemory;
      for (int32_t s = 0; s < 3; ++s) {
        if (!TakeBuffer(&positions, s, grid * 3)) return kFaceErrorOutOfMemory;
      }
    }
    // Borrowed from the slot table, not owned. It is null when no target has key 0.
    face_->base_positions = KeyBuffer(positions, 0);

    // 3. Depth slots, then the base and key-2 depths.
    FaceSlotTable& depths = face_->depth_slots;
    if (keyed) {
      const int32_t count = MapSlots(face_, &depths, firsts_, JoinsDepth, false);
      if (count < 0) return kFaceErrorBadFile;
      if (!TakeSlots(&depths, count)) return kFaceErrorOutOfMemory;
      for (int32_t s = 0; s < count; ++s) {
        if (!TakeBuffer(&depths, s, TargetVertices(face_, firsts_[s]))) return kFaceErrorOutOfMemory;
      }
    } else {
      UnkeyedMap(&depths);
      if (!TakeSlots(&depths, 3)) return kFaceErrorOutOfMemory;
      // Slot 1, the implicit key's, keeps a null buffer and length 0. PrecomputedCopy::Run matches
      // this by reading 0 vertices for table 1 when there are no parameters.
      if (!TakeBuffer(&depths, 0, grid) || !TakeBuffer(&depths, 2, grid)) return kFaceErrorOutOfMemory;
    }
    face_->base_depth = KeyBuffer(depths, 0);
    // May equal base_depth: if the targets of keys 0 and 2 share mesh and depth map, both pointers
    // name the same buffer. They are therefore freed through the table and not one by one.
    face_->key2_depth = KeyBuffer(depths, 2);

    // 4. Torso slots from version 37, one table per model mesh below.
    FaceSlotTable& torsos = face_->torso_slots;
    // Below version 37 the map stays cleared because those tables are indexed by mesh number, not
    // by key. From version 37 without parameters there are no torso slots at all and the count
    // remains 0.
    ClearMap(&torsos);
    if (face_->version >= 37) {
      if (keyed) {
        const int32_t count = MapSlots(face_, &torsos, firsts_, JoinsTorso, false);
        if (count < 0) return kFaceErrorBadFile;
        if (!TakeSlots(&torsos, count)) return kFaceErrorOutOfMemory;
        for (int32_t s = 0; s < count; ++s) {
          if (!TakeBuffer(&torsos, s, TargetVertices(face_, firsts_[s]))) return kFaceErrorOutOfMemory;
        }
      }
    } else {
      if (!TakeSlots(&torsos, face_->mesh_count)) return kFaceErrorOutOfMemory;
      for (int32_t m = 0; m < face_->mesh_count; ++m) {
        if (!TakeBuffer(&torsos, m, face_->meshes[m].vertex_count)) return kFaceErrorOutOfMemory;
      }
    }

    // 5. The eased layer values.
    if ((face_->eased_layers = Take<float>(face_->layer_count)) == nullptr) return kFaceErrorOutOfMemory;

    // 6. Displacement slots: as the position slots, N x D pairs each.
    const int32_t displacement_error =
        FaceBuildDisplacementSlots(face_, face_->layer_count, &face_->displacement_slots);
    // The displacement table may be partly built at this point; it already hangs on the face, so
    // the common release frees it.
    if (displacement_error != kFaceErrorNone) return displacement_error;

    // 7. Texture-coordinate arrays: one per keyed parameter, at its key.
    const int32_t keys = keyed ? (face_->key_count + 1 > 3 ? face_->key_count + 1 : 3) : 3;
    // At least three entries, so that 0 and 2 exist: a key count of 1 gives 3 entries, a key count
    // of 10 gives 11. KeyTableSize repeats this formula for the release and must stay equal to it.
    if ((face_->tex_coords = Take<float*>(keys)) == nullptr) return kFaceErrorOutOfMemory;
    if (keyed) {
      for (int32_t p = 0; p < face_->param_count; ++p) {
        float*& array = face_->tex_coords[face_->params[p].key];
        FaceFree(array);  // a later parameter with the same key replaces it
        if ((array = Take<float>(int64_t{TargetVertices(face_, p)} * 2)) == nullptr)
          return kFaceErrorOutOfMemory;
      }
    } else {
      // Entry 1 stays null; without parameters just keys 0 and 2 have coordinates, two floats per
      // grid vertex.
      if ((face_->tex_coords[0] = Take<float>(grid * 2)) == nullptr ||
          (face_->tex_coords[2] = Take<float>(grid * 2)) == nullptr) {
        return kFaceErrorOutOfMemory;
      }
    }

    // 8. The parameter-mesh table.
    if ((face_->param_meshes = Take<Anim2DMesh*>(keys)) == nullptr) return kFaceErrorOutOfMemory;
    return kFaceErrorNone;
  }

  // Without keyed parameters: key 131 names table 1, key 2 table 2, every
  // other key table 0.
  static void UnkeyedMap(FaceSlotTable* table) {
    std::memset(table->key_map, 0, sizeof(table->key_map));
    table->key_map[kImplicitKey] = 1;
    table->key_map[2] = 2;
  }

  // Tests the slot against the count as well as kFaceNoSlot, because the maps used without
  // parameters name slots 1 and 2 whatever the table's size.
  static float* KeyBuffer(const FaceSlotTable& table, int32_t key) {
    const uint8_t slot = table.key_map[key];
    return slot != kFaceNoSlot && slot < table.count ? table.buffers[slot] : nullptr;
  }

  FaceContext* face_;
  int32_t* firsts_ = nullptr;
};

// The number of entries of the texture-coordinate and parameter-mesh tables.
int32_t KeyTableSize(const FaceContext* face) {
  // Derived from the model's counts and not stored, so it is valid until the model's tables are
  // released.
  if (face->param_count == 0) return 3;
  return face->key_count + 1 > 3 ? face->key_count + 1 : 3;
}

// Reads the precomputed tables from the image into the working tables;
// every read is checked against the image's end.
class PrecomputedCopy {
 public:
  PrecomputedCopy(FaceContext* face, const uint8_t* at, const uint8_t* end)
      : face_(face), at_(at), end_(end), swapped_(face->byte_swapped != 0) {}

  // Reads in a fixed order: width and height, depths of key 0 and key 2, displacements, torso
  // weights, then counted depth tables. Nothing in the data marks where a section begins, so one
  // wrong length shifts all that follows. The working tables must already be built, as their
  // lengths limit what is kept.
  bool Run() {
    uint32_t width, height;
    if (!Word(&width) || !Word(&height)) return false;
    face_->grey_width = static_cast<int32_t>(width);
    face_->grey_height = static_cast<int32_t>(height);
    // The amount to read comes from the key's mesh and the amount to keep from its slot. The two
    // are passed separately so that the read position moves by the full size even when no buffer
    // takes the values.
    if (!Floats(KeyVertices(0), face_->base_depth, SlotLength(face_->depth_slots, 0)) ||
        !Floats(KeyVertices(2), face_->key2_depth, SlotLength(face_->depth_slots, 2))) {
      return false;
    }
    const int32_t targets = FaceTargetCount(face_);
    const int64_t layers = face_->layer_count;
    // Displacements: once per position slot, at its first target.
    bool seen[kFaceMaxSlots] = {};
    // Numbers the slots afresh with MapSlots' predicate and skip rule. MapSlots has already
    // refused models with more than kFaceMaxSlots position slots, which keeps first_ and seen
    // within bounds.
    int32_t slot_of_next = 0;
    for (int32_t t = 0; t < targets; ++t) {
      const int32_t key = FaceTargetKey(face_, t);
      if (key == 1 && face_->version < 33) continue;
      int32_t slot = -1;
      for (int32_t s = 0; s < slot_of_next && slot < 0; ++s) {
        if (JoinsPosition(face_, t, first_[s])) slot = s;
      }
      // Later members of a slot have no data of their own in the image, so they must not advance
      // the read position.
      if (slot >= 0 && seen[slot]) continue;
      if (slot < 0) {
        slot = slot_of_next++;
        first_[slot] = t;
      }
      seen[slot] = true;
      float* into = nullptr;
      int64_t room = 0;
      const uint8_t s = face_->displacement_slots.key_map[key];
      if (s != kFaceNoSlot && s < face_->displacement_slots.count) {
        into = face_->displacement_slots.buffers[s];
        room = face_->displacement_slots.lengths[s];
      }
      // Two floats per vertex and layer: 3 layers on a 20-vertex mesh take 120 floats.
      if (!Floats(layers * TargetVertices(face_, t) * 2, into, room)) return false;
    }
    // Torso weights.
    FaceSlotTable& torsos = face_->torso_slots;
    // Stored in slot order with exactly the lengths the builder chose: one per joined group from
    // version 37, one per mesh before.
    for (int32_t s = 0; s < torsos.count; ++s) {
      if (!Floats(torsos.lengths[s], torsos.buffers[s], torsos.lengths[s])) return false;
    }
    // Counted depth tables, each sized by the first target using it.
    for (int32_t t = 0; t < targets; ++t) {
      bool joined = false;
      // Rebuilds the first target of each depth slot, since the builder's own list is gone by now.
      // The same predicate and target order give the same slot numbers that the image uses below.
      for (int32_t s = 0; s < depth_count_ && !joined; ++s) joined = JoinsDepth(face_, t, depth_firsts_[s]);
      if (!joined && depth_count_ < kFaceMaxSlots) depth_firsts_[depth_count_++] = t;
    }
    uint32_t count;
    if (!Word(&count)) return false;
    // A huge count cannot run on for long: each round consumes at least its 4-byte table number,
    // and Word fails at the end of the image.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t table;
      // The number is checked against the slot count before it indexes the buffers. A table listed
      // twice is allowed and the later values stay; a table that serves key 0 or 2 likewise
      // overwrites the depths read at the start.
      if (!Word(&table) || table >= static_cast<uint32_t>(face_->depth_slots.count)) return false;
      int64_t vertices;
      if (targets > 0) {
        vertices = DepthSlotVertices(static_cast<int32_t>(table));
      } else {
        vertices = table == 1 ? 0 : MeshVertices(face_, 0);
      }
      if (!Floats(vertices, face_->depth_slots.buffers[table], face_->depth_slots.lengths[table]))
        return false;
    }
    return true;
  }

 private:
  bool Word(uint32_t* out) {
    // Compares the remaining distance instead of forming at_ + 4, which could point past the end
    // of the image.
    if (end_ - at_ < 4) return false;
    // Copied bytewise because the position in the image need not be aligned for a 32-bit load.
    std::memcpy(out, at_, 4);
    if (swapped_) *out = FaceSwapValue32(*out);
    at_ += 4;
    return true;
  }
  // n floats from the image, the first `room` of them into `into` (null:
  // none kept).
  bool Floats(int64_t n, float* into, int64_t room) {
    // Dividing the remaining bytes avoids overflow in n * 4. With 10 bytes left, 10 / 4 = 2, so a
    // request for 3 floats is refused before anything is written.
    if (n < 0 || n > (end_ - at_) / 4) return false;
    if (into == nullptr) room = 0;
    const int64_t kept = n < room ? n : room;
    for (int64_t i = 0; i < kept; ++i) {
      uint32_t w = 0;
      Word(&w);
      std::memcpy(&into[i], &w, 4);
    }
    // Skips the floats that found no room. For n = 100 and room = 80, the loop advances 320 bytes
    // and this adds the other 80, so the next section starts in the right place.
    at_ += (n - kept) * 4;
    return true;
  }
  static int64_t SlotLength(const FaceSlotTable& table, int32_t key) {
    const uint8_t s = table.key_map[key];
    return s != kFaceNoSlot && s < table.count ? table.lengths[s] : 0;
  }
  // Vertices of key k: those of the mesh of the last target with that key
  // (mesh 0 without keyed parameters).
  int64_t KeyVertices(int32_t key) const {
    const int32_t targets = FaceTargetCount(face_);
    if (targets == 0) return MeshVertices(face_, 0);
    int64_t vertices = 0;
    for (int32_t t = 0; t < targets; ++t) {
      // No early exit: the last match has to win, as it does when MapSlots writes the key map.
      if (FaceTargetKey(face_, t) == key) vertices = TargetVertices(face_, t);
    }
    return vertices;
  }
  int64_t DepthSlotVertices(int32_t slot) const {
    return slot < depth_count_ ? TargetVertices(face_, depth_firsts_[slot]) : 0;
  }

  FaceContext* face_;
  const uint8_t* at_;
  const uint8_t* end_;
  bool swapped_;
  int32_t first_[kFaceMaxSlots] = {};
  int32_t depth_firsts_[kFaceMaxSlots] = {};
  int32_t depth_count_ = 0;
};

// Takes the pointer by reference so that the owner's field is cleared and a second pass does not
// release the same mesh again. After a failed creation the port's hook is also called with null,
// for meshes that were never made.
void FreeMesh(Anim2DMesh*& mesh) {
  FacePort().free_mesh(FacePortRecord(), mesh);
  mesh = nullptr;
}

// The drawing side: draw slots, the port's meshes, the texture-coordinate
// arrays and the per-layer arrays of preparation.
void ReleaseDrawing(FaceContext* face) {
  FaceDrawSlots& slots = face->draw_slots;
  FaceFree(slots.matrices);
  FaceFree(slots.thresholds);
  FaceFree(slots.blend_modes);
  FaceFree(slots.stencil_modes);
  FaceFree(slots.hook_modes);
  FaceFree(slots.mask_pass_modes);
  FaceFree(slots.rect_x);
  FaceFree(slots.rect_width);
  FaceFree(slots.rect_y);
  FaceFree(slots.rect_height);
  FaceFree(slots.drawn);
  // Resets the whole group at once, so no pointer to a freed array survives.
  slots = FaceDrawSlots{};

  const int32_t keys = KeyTableSize(face);
  if (face->param_meshes != nullptr) {
    for (int32_t k = 3; k < keys; ++k) FreeMesh(face->param_meshes[k]);
    FreeMesh(face->param_meshes[0]);
    FreeMesh(face->param_meshes[2]);
  }
  face->base_mesh = nullptr;  // copies of entries 0 and 2
  face->key2_mesh = nullptr;
  FreeMesh(face->part1_mesh);
  for (FaceEyeMeshes& eye : face->eye_meshes) {
    for (Anim2DMesh*& quad : eye.quads) FreeMesh(quad);
  }
  for (FaceEyeMeshes& eye : face->eye_meshes) {
    // The first grid stands for the pair: the second is released only if the first exists.
    if (eye.grids[0] != nullptr) {
      FreeMesh(eye.grids[0]);
      FreeMesh(eye.grids[1]);
    }
  }
  for (FaceEyeMeshes& eye : face->eye_meshes) FreeMesh(eye.box);
  FreeMesh(face->part4_grid);
  FreeMesh(face->part3_grid);
  for (FaceEyeMeshes& eye : face->eye_meshes) FreeMesh(eye.contour_strip);
  FreeMesh(face->shade_strip);
  for (FaceEyeMeshes& eye : face->eye_meshes) FreeMesh(eye.line_strip);
  for (FaceEyeMeshes& eye : face->eye_meshes) FreeMesh(eye.band);
  FreeMesh(face->texture_quad);
  for (int32_t i = 0; face->variant_meshes != nullptr && i < face->variant_count; ++i) {
    FreeMesh(face->variant_meshes[i]);
  }
  FaceFree(face->variant_meshes);
  face->variant_meshes = nullptr;
  // These are further references to meshes owned by the fields or the variant table, so they are
  // cleared without being released.
  for (Anim2DMesh*& mesh : face->group_default) mesh = nullptr;
  for (Anim2DMesh*& mesh : face->group_current) mesh = nullptr;

  for (int32_t k = 0; face->tex_coords != nullptr && k < keys; ++k) FaceFree(face->tex_coords[k]);
  FaceFree(face->tex_coords);
  face->tex_coords = nullptr;
  for (void*& array : face->layer_arrays) {
    FaceFree(array);
    array = nullptr;
  }
  FaceFree(face->deform_index);
  face->deform_index = nullptr;
}

// The working tables of creation.
void ReleaseWorkingTables(FaceContext* face) {
  FaceFree(face->scratch);
  face->scratch = nullptr;
  face->scratch_vertices = 0;
  FaceFree(face->param_meshes);
  face->param_meshes = nullptr;
  FreeSlots(&face->position_slots);
  FreeSlots(&face->torso_slots);
  FreeSlots(&face->displacement_slots);
  FreeSlots(&face->depth_slots);
  // The three pointers led into slot buffers that were just freed; clearing them is all that is
  // left to do.
  face->base_positions = nullptr;
  face->base_depth = nullptr;
  face->key2_depth = nullptr;
  FaceFree(face->eased_layers);
  face->eased_layers = nullptr;
}

// Everything the face holds, and the record itself.
void ReleaseFace(FaceContext* face) {
  // Must come before the working tables go, because it walks the param_meshes array that
  // ReleaseWorkingTables frees.
  ReleaseDrawing(face);
  // The model's tables hold the counts the tables above were sized by, so
  // they go last.
  ReleaseWorkingTables(face);
  FaceReleaseModel(face);
  FaceFree(face);
}

// A creation that fails after its estimate was reported reports it back.
FaceContext* Fail(FaceContext* face, int32_t error, bool reported) {
  // The estimate is read from the record, so it has to be given back before the record is freed.
  if (reported) FaceReportUsage(Clamp32(-int64_t{face->memory_estimate}));
  ReleaseFace(face);
  // Set after the release, so the reported error is the creation's and not one left behind by the
  // cleanup.
  FaceSetLastError(error);
  return nullptr;
}

}  // namespace

// Fills the map, pointers and lengths of out, with the layer count passed in so that a table can
// be built for a count other than the face's. On failure out may hold some buffers; the caller
// still owns them and gives them back with FaceFreeSlotTable. MapSlots and TakeSlots overwrite
// what out held, so it must not own buffers on entry.
int32_t FaceBuildDisplacementSlots(const FaceContext* face, int32_t layer_count, FaceSlotTable* out) {
  const int64_t layers = layer_count;
  if (face->param_count > 0) {
    int32_t* firsts = Take<int32_t>(FaceTargetCount(face) + 1);
    if (firsts == nullptr) return kFaceErrorOutOfMemory;
    int32_t error = kFaceErrorNone;
    const int32_t count = MapSlots(face, out, firsts, JoinsPosition, true);
    if (count < 0) {
      error = kFaceErrorBadFile;
    } else if (!TakeSlots(out, count)) {
      error = kFaceErrorOutOfMemory;
    }
    // The error doubles as the loop condition, so a failed allocation ends the loop and still
    // reaches the release of firsts.
    for (int32_t s = 0; error == kFaceErrorNone && s < count; ++s) {
      if (!TakeBuffer(out, s, layers * TargetVertices(face, firsts[s]) * 2)) error = kFaceErrorOutOfMemory;
    }
    FaceFree(firsts);
    return error;
  }
  // The byte map names at most 255 tables.
  const int32_t count = face->default_tables;
  if (count > kFaceMaxSlots) return kFaceErrorBadFile;
  std::memset(out->key_map, 0, sizeof(out->key_map));
  // Set even if the count is below 3; lookups reject a slot that is not below the count and return
  // null.
  out->key_map[kImplicitKey] = 1;
  out->key_map[2] = 2;
  if (!TakeSlots(out, count)) return kFaceErrorOutOfMemory;
  for (int32_t s = 0; s < count; ++s) {
    if (!TakeBuffer(out, s, layers * MeshVertices(face, 0) * 2)) return kFaceErrorOutOfMemory;
  }
  return kFaceErrorNone;
}

void FaceFreeSlotTable(FaceSlotTable* table) { FreeSlots(table); }

// With 5 parameters there are 6 targets, 0 to 5, and target 5 is the implicit one. Without
// parameters there is no implicit target either, which is why callers treat 0 as a separate case.
int32_t FaceTargetCount(const FaceContext* face) { return face->param_count > 0 ? face->param_count + 1 : 0; }

int32_t FaceTargetKey(const FaceContext* face, int32_t target) {
  if (target < 0 || target >= FaceTargetCount(face)) return -1;
  return target < face->param_count ? face->params[target].key : kImplicitKey;
}

// The implicit target and parameters with an invalid mesh number both fall back to mesh 0, so
// unlike the other target queries this one does not return -1.
int32_t FaceTargetMesh(const FaceContext* face, int32_t target) {
  if (target < 0 || target >= face->param_count) return 0;
  const int32_t mesh = face->params[target].mesh;
  return mesh >= 0 && mesh < face->mesh_count ? mesh : 0;
}

// The implicit target reports bit 1, so JoinsPosition does not count it as plain although its mesh
// is 0.
int32_t FaceTargetMaskBit(const FaceContext* face, int32_t target) {
  if (target < 0 || target >= FaceTargetCount(face)) return -1;
  return target < face->param_count ? face->params[target].mask_bit : 1;
}

int32_t FaceTargetDepthMap(const FaceContext* face, int32_t target) {
  if (target < 0 || target >= FaceTargetCount(face)) return -1;
  return target < face->param_count ? face->params[target].depth_map : 0;
}

int32_t FaceTargetTorsoMap(const FaceContext* face, int32_t target) {
  if (target < 0 || target >= FaceTargetCount(face)) return -1;
  return target < face->param_count ? face->params[target].torso_map : 0;
}

// Makes one mesh from the system's grid stops. On failure the arrays made so far stay on the face
// and its caller has to release them.
int FaceBuildDefaultMesh(FaceContext* face) {
  const FaceSystemState& grid = FaceGetSystem();
  const int32_t columns = grid.columns, rows = grid.rows;
  const int32_t vertices = (columns + 1) * (rows + 1);
  face->meshes = Take<FaceMesh>(1);
  if (face->meshes == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return 0;
  }
  // Set before the mesh's own arrays are allocated, so the mesh is already counted on the face if
  // one of them fails.
  face->mesh_count = 1;
  FaceMesh& mesh = face->meshes[0];
  mesh.columns = columns;
  mesh.rows = rows;
  mesh.words_4[0] = vertices;
  mesh.vertex_count = vertices;
  mesh.id_count = vertices;
  // Two triangles of three indices per cell: 4 columns by 3 rows give 72 indices.
  mesh.index_count = columns * rows * 6;
  mesh.vertices = Take<float>(int64_t{vertices} * 2);
  mesh.ids = Take<uint16_t>(vertices);
  mesh.indices = Take<uint16_t>(mesh.index_count);
  mesh.column_lookup = Take<uint8_t>(kFaceLookupSize);
  mesh.row_lookup = Take<uint8_t>(kFaceLookupSize);
  if (mesh.vertices == nullptr || mesh.ids == nullptr || mesh.indices == nullptr ||
      mesh.column_lookup == nullptr || mesh.row_lookup == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return 0;
  }
  for (int32_t r = 0; r <= rows; ++r) {
    for (int32_t c = 0; c <= columns; ++c) {
      // Vertices run row by row, and the index loop below relies on this order to find the
      // neighbour in the next row at i + columns + 1.
      const int32_t i = r * (columns + 1) + c;
      mesh.vertices[2 * i] = grid.column_stops[c];
      mesh.vertices[2 * i + 1] = grid.row_stops[r];
      mesh.ids[i] = static_cast<uint16_t>(i);
    }
  }
  uint16_t* index = mesh.indices;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const auto a = static_cast<uint16_t>(r * (columns + 1) + c);
      // The vertex below a in row order. With 4 columns, the cell at a = 0 has e = 5 and yields
      // the triangles 0, 5, 1 and 1, 5, 6, which share the edge from 1 to 5.
      const auto e = static_cast<uint16_t>(a + columns + 1);
      *index++ = a;
      *index++ = e;
      *index++ = static_cast<uint16_t>(a + 1);
      *index++ = static_cast<uint16_t>(a + 1);
      *index++ = e;
      *index++ = static_cast<uint16_t>(e + 1);
    }
  }
  for (int k = 0; k < kFaceLookupSize; ++k) {
    const float t = static_cast<float>(k) / 100.0f;
    int32_t c = 0;
    while (c < columns && !(grid.column_stops[c] > t)) ++c;
    // The scan stops at the first stop above t, and the cell is the one before it. With stops 0,
    // 0.5 and 1, k = 30 stops at c = 1 and stores 0, while k = 60 runs to c = 2 and stores 1.
    // Since c cannot exceed the column count, the result is a valid cell.
    mesh.column_lookup[k] = static_cast<uint8_t>(c > 0 ? c - 1 : 0);
    int32_t r = rows;
    while (r > 0 && !(grid.row_stops[r] > t)) --r;
    mesh.row_lookup[k] = static_cast<uint8_t>(r > 0 ? r - 1 : 0);
  }
  return 1;
}

void FaceSetDepth(FaceContext* face, float depth_scale, float pivot_depth) {
  face->depth_scale = depth_scale;
  // Below version 39 the eye depth follows the scale at half its value; from 39 on it is left for
  // the caller to set.
  if (face->version < 39) face->eye_depth = depth_scale * 0.5f;
  face->pivot[2] = pivot_depth;
}

FaceContext* FaceCreate(const void* image, size_t size) {
  // The grid must be configured first, since the table sizes and the default mesh are derived from
  // it.
  if (FaceGetSystem().columns <= 0) {
    FaceSetLastError(kFaceErrorBadArgument);
    return nullptr;
  }
  FaceHeaderInfo header;
  if (!FaceReadHeader(image, size, &header)) return nullptr;

  int32_t estimate = header.memory_estimate;
  if (header.sizes_present != 0) {
    // Raises the estimate when the file assumed a smaller record than this runtime uses: a record
    // size 200 bytes too small adds 200. A zero in either field means there is nothing to correct.
    if (estimate != 0 && header.record_size != 0 && header.record_size < kFaceRecordSize) {
      estimate = Clamp32(int64_t{estimate} + kFaceRecordSize - int64_t{header.record_size});
    }
    // A report answered with -1 is a refusal, so nothing is reported back on this path.
    if (FaceReportUsage(estimate) == -1) {
      FaceSetLastError(kFaceErrorOutOfMemory);
      return nullptr;
    }
  }
  const bool reported = header.sizes_present != 0;
  // The zero fill is essential: release may run after any later step and tells by null pointers
  // and zero counts what was never built.
  auto* face = static_cast<FaceContext*>(FaceAllocZeroed(1, sizeof(FaceContext)));
  if (face == nullptr) {
    if (reported) FaceReportUsage(Clamp32(-int64_t{estimate}));
    FaceSetLastError(kFaceErrorOutOfMemory);
    return nullptr;
  }
  face->sizes_present = header.sizes_present;
  // Stores the corrected value, so that Fail and FaceDestroy give back the amount that was
  // reported and not the one in the file.
  face->memory_estimate = estimate;
  face->record_size = header.record_size;

  const uint8_t* tables = nullptr;
  if (!FaceReadBody(image, size, face, &tables)) {
    const int32_t error = FaceGetLastError();
    // Passes on the reader's error and uses the bad-file error when none was recorded, so a
    // failure does not end with error 0.
    return Fail(face, error != kFaceErrorNone ? error : kFaceErrorBadFile, reported);
  }
  if (face->mesh_count == 0 && !FaceBuildDefaultMesh(face))
    return Fail(face, kFaceErrorOutOfMemory, reported);

  const float* tail = face->block.tail;
  // An anchor distance of 0.19 gives a depth scale of 0.7, and the scale grows in proportion to
  // the distance.
  const float x = (tail[kFaceTailAnchor0X] - tail[kFaceTailAnchor1X]) / 0.19f * 0.7f;
  FaceSetDepth(face, x, -x);
  // The order matters: the file's own pair replaces the derived one, and the eye depth of version
  // 39 and later comes after both, as FaceSetDepth leaves it alone there.
  if (face->depth_pair_present != 0) FaceSetDepth(face, face->file_depth_scale, face->file_pivot_depth);
  if (face->version < 38) face->mouth_depth = face->file_depth_scale;
  if (face->version >= 39) face->eye_depth = face->file_eye_depth;

  // Runs once the meshes are final, because buffer sizes are taken from their vertex counts.
  Builder builder(face);
  const int32_t error = builder.Run();
  if (error != kFaceErrorNone) return Fail(face, error, reported);

  if (tables != nullptr) {
    // The end is that of the whole image, so the reader can use all bytes from the tables' start
    // onward.
    PrecomputedCopy copy(face, tables, static_cast<const uint8_t*>(image) + size);
    if (!copy.Run()) return Fail(face, kFaceErrorBadFile, reported);
    face->precomputed = 1;
  }
  return face;
}

void FaceDestroy(FaceContext* face) {
  if (face == nullptr) return;
  // Every group back to its default, so each mesh is released once: the
  // variant table owns the variants' meshes.
  static constexpr int32_t kOrder[kFacePartGroups] = {2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
  for (int32_t group : kOrder) {
    // A group without a default keeps whatever mesh its field holds.
    if (face->group_default[group] == nullptr) continue;
    *FaceGroupMeshField(face, group) = face->group_default[group];
    face->selected_variants[group] = 0;
  }
  for (int32_t g = 0; g < kFacePartGroups; ++g) face->group_current[g] = *FaceGroupMeshField(face, g);
  // Has to precede ReleaseFace, which frees the record holding the estimate.
  FaceReportUsage(Clamp32(-int64_t{face->memory_estimate}));
  FaceFreeIdleMotion(face);
  ReleaseFace(face);
}

// Returns a buffer owned by the face, or null for a key out of range or without a table. The slot
// number is written on success and otherwise left untouched.
float* FaceKeyDisplacement(const FaceContext* face, int32_t key, int32_t* slot) {
  if (key < 0 || key >= kFaceKeyMapSize) return nullptr;
  const FaceSlotTable& table = face->displacement_slots;
  int32_t s;
  if (face->param_count == 0) {
    // The same assignment as in the map built without parameters; the count check below then
    // rejects tables that do not exist.
    s = key == 2 ? 2 : key == kImplicitKey ? 1 : 0;
  } else {
    s = table.key_map[key] == kFaceNoSlot ? -1 : table.key_map[key];
  }
  if (s < 0 || s >= table.count || table.buffers == nullptr) return nullptr;
  if (slot != nullptr) *slot = s;
  return table.buffers[s];
}

const uint16_t* FaceKeyMeshIndices(const FaceContext* face, int32_t key, int32_t* count) {
  int32_t mesh = -1;
  if (face->param_count == 0) {
    mesh = 0;
  } else {
    for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
      // The last target with the key decides, in line with the key maps. An unknown key leaves
      // mesh at -1 and gives null without touching the count.
      if (FaceTargetKey(face, t) == key) mesh = FaceTargetMesh(face, t);
    }
  }
  if (mesh < 0 || mesh >= face->mesh_count) return nullptr;
  if (count != nullptr) *count = face->meshes[mesh].index_count;
  return face->meshes[mesh].indices;
}

// Returns the address of the field, so that callers can exchange the mesh as well as read it.
// Groups 2 to 9 come in pairs, one per eye: group 5 is entry 5 - 4 = 1 of eye_meshes, first quad.
// Any other group gives null, which callers must not dereference.
Anim2DMesh** FaceGroupMeshField(FaceContext* face, int32_t group) {
  switch (group) {
    case 0:
      return &face->part3_grid;
    case 1:
      return &face->part4_grid;
    case 2:
    case 3:
      return &face->eye_meshes[group - 2].quads[2];
    case 4:
    case 5:
      return &face->eye_meshes[group - 4].quads[0];
    case 6:
    case 7:
      return &face->eye_meshes[group - 6].quads[4];
    case 8:
    case 9:
      return &face->eye_meshes[group - 8].box;
    default:
      return nullptr;
  }
}
