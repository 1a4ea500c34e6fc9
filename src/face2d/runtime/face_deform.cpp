/*
 * Moves the x and y of the face's mesh vertices to follow the layer weights: rest position, plus
 * each active layer's weighted displacement, plus a gaze-driven push near the eyes. Both entry
 * points rebuild the active-layer list inside the face, then pass one mesh at a time to the same
 * summing routine. Results are computed from the rest positions and overwrite the old ones, so
 * repeated calls do not accumulate. A null face, or one without both list arrays, is left
 * unchanged.
 */
#include "face2d/runtime/face_deform.h"

#include <cmath>
#include <initializer_list>

#include "face2d/runtime/face_create.h"
#include "face2d/runtime/face_param_mesh.h"
#include "face2d/runtime/face_prepare.h"
#include "face2d/runtime/face_system.h"

namespace {

constexpr int32_t kImplicitKey = 131;
// Entries of FaceContext::layer_arrays that the deformers own.
constexpr int kActiveList = 2;
constexpr int kSlotList = 3;

struct Bulges {
  FaceBulgeEllipse eyes[2];
};

Bulges MakeBulges(const FaceContext* face) {
  Bulges b;
  for (int e = 0; e < 2; ++e) {
    FaceMakeBulgeEllipse(&b.eyes[e], face->pose.gaze[e], face->block.lists[1 + e],
                         face->block.tail[kFaceTailBulge0 + e]);
  }
  return b;
}

// The layers at or above the active weight, highest first; its length.
int32_t BuildActiveList(const float* weights, FaceContext* face) {
  auto* list = static_cast<int32_t*>(face->layer_arrays[kActiveList]);
  int32_t count = 0;
  // Null weights give an empty list, so the meshes go back to rest plus any bulges.
  for (int32_t k = face->layer_count - 1; weights != nullptr && k >= 0; --k) {
    if (weights[k] >= kFaceActiveLayerWeight) list[count++] = k;
  }
  face->active_layer_count = count;
  return count;
}

bool HasLists(const FaceContext* face) {
  return face->layer_arrays[kActiveList] != nullptr && face->layer_arrays[kSlotList] != nullptr;
}

// One mesh: rest + the listed layers' pushes (summed from the list's end),
// plus the bulges when asked, into the x and y of every listed vertex.
struct MeshJob {
  // Rest positions hold two floats per vertex and output positions three; displacement holds one
  // row per vertex with an (x, y) pair for each layer.
  const float* rest = nullptr;
  int32_t rest_count = 0;
  const uint16_t* ids = nullptr;
  int32_t id_count = 0;
  float* positions = nullptr;
  int64_t position_room = 0;  // vertices
  const float* displacement = nullptr;
  int64_t displacement_room = 0;  // floats
};

// Vertices summed side by side: each keeps its own order of additions,
// while the lanes' sums no longer wait on one another.
constexpr int32_t kLanes = 4;

void Deform(const MeshJob& job, const float* weights, int32_t layers, const int32_t* list, int32_t count,
            const Bulges* bulges) {
  if (job.rest == nullptr || job.ids == nullptr || job.positions == nullptr) return;
  // The size test is done in 64 bits so a large mesh cannot overflow it. 100 vertices with 20
  // layers need 4000 floats.
  const float* d = job.displacement;
  // A table too short for the mesh (or none) moves nothing.
  if (d != nullptr && job.displacement_room < int64_t{job.rest_count} * layers * 2) d = nullptr;
  int32_t i = 0;
  while (i < job.id_count) {
    // The next lanes of listed vertices inside the mesh.
    int32_t v[kLanes];
    int32_t lanes = 0;
    // An id outside the rest or position buffer is skipped without using up a lane, so only the
    // last group can hold fewer than four vertices.
    for (; i < job.id_count && lanes < kLanes; ++i) {
      const int32_t id = job.ids[i];
      if (id < job.rest_count && id < job.position_room) v[lanes++] = id;
    }
    float x[kLanes], y[kLanes];
    for (int32_t n = 0; n < lanes; ++n) {
      x[n] = job.rest[2 * v[n]];
      y[n] = job.rest[2 * v[n] + 1];
    }
    if (d != nullptr && lanes == kLanes) {
      const float* row[kLanes];
      // Layer 3 of vertex 5 with 20 layers lies at 5 * 40 + 6 = 206 for x and 207 for y.
      for (int32_t n = 0; n < kLanes; ++n) row[n] = d + int64_t{v[n]} * layers * 2;
      for (int32_t j = count - 1; j >= 0; --j) {
        const int32_t k = list[j];
        const float w = weights[k];
        for (int32_t n = 0; n < kLanes; ++n) {
          x[n] += w * row[n][2 * k];
          y[n] += w * row[n][2 * k + 1];
        }
      }
    } else if (d != nullptr) {
      // The short last group adds its layers in the same order as the full lanes, from the list's
      // end.
      for (int32_t n = 0; n < lanes; ++n) {
        const float* row = d + int64_t{v[n]} * layers * 2;
        for (int32_t j = count - 1; j >= 0; --j) {
          const int32_t k = list[j];
          x[n] += weights[k] * row[2 * k];
          y[n] += weights[k] * row[2 * k + 1];
        }
      }
    }
    for (int32_t n = 0; n < lanes; ++n) {
      // Bulge weights use the rest position, not the moved one, so the layers cannot change which
      // vertices the gaze pushes.
      const float rx = job.rest[2 * v[n]], ry = job.rest[2 * v[n] + 1];
      if (bulges != nullptr) {
        for (const FaceBulgeEllipse& e : bulges->eyes) {
          const float w = FaceBulgeWeight(e, rx, ry);
          x[n] += w * e.push_x;
          y[n] += w * e.push_y;
        }
      }
      // The third float of each triple, the depth, is not written here and keeps its value.
      job.positions[3 * int64_t{v[n]}] = x[n];
      job.positions[3 * int64_t{v[n]} + 1] = y[n];
    }
  }
}

MeshJob JobOf(FaceContext* face, int32_t key) {
  MeshJob job;
  job.rest = FaceFindParamRestPositions(face, key, &job.rest_count);
  job.ids = FaceFindParamVertexList(face, key, &job.id_count);
  job.positions = FaceFindParamMesh(face, key, nullptr);
  // Slot lengths count floats, hence the division by 3 to get vertices.
  job.position_room = FaceSlotLength(face->position_slots, job.positions) / 3;
  job.displacement = FaceKeyDisplacement(face, key, nullptr);
  job.displacement_room = FaceSlotLength(face->displacement_slots, job.displacement);
  return job;
}

}  // namespace

// The centre comes from contour points 0 to 5: x halfway between points 0 and 3, y the mean of the
// other four. A gaze x of 0.5 gives a push of 0.15 before weighting.
void FaceMakeBulgeEllipse(FaceBulgeEllipse* out, const float* gaze, const FacePointList& contour,
                          float bulge) {
  const auto& p = contour.points;
  out->centre_x = (p[0][0] + p[3][0]) / 2.0f;
  out->centre_y = (p[1][1] + p[2][1] + p[4][1] + p[5][1]) / 4.0f;
  out->push_x = 0.3f * gaze[0];
  out->push_y = 0.3f * gaze[1];
  out->radius_x = out->radius_y = 26.0f * bulge;
  out->zero = 0.0f;
}

float FaceBulgeWeight(const FaceBulgeEllipse& e, float x, float y) {
  const float nx = (x - e.centre_x) / e.radius_x, ny = (y - e.centre_y) / e.radius_y;
  // The factor 10 ends the push at a tenth of the radius: with bulge 1 the radius is 26 and the
  // reach 2.6. A vertex 1.3 from the centre has r = 0.5.
  const float r = 10.0f * std::sqrt(nx * nx + ny * ny);
  if (!(r < 1.0f)) return 0.0f;  // also a zero radius (not a number at the centre)
  return 0.4f * (0.5f * std::sqrt(1.0f - r * r) + 0.5f * FaceEase(1.0f - r));
}

void FaceDeformDefaultMeshes(const float* weights, FaceContext* face) {
  if (face == nullptr || !HasLists(face)) return;
  const Bulges bulges = MakeBulges(face);
  const int32_t count = BuildActiveList(weights, face);
  const auto* list = static_cast<const int32_t*>(face->layer_arrays[kActiveList]);
  // Layer masks are not consulted on this path, and all three meshes receive the bulges.
  for (int32_t key : {0, kImplicitKey, 2}) {
    Deform(JobOf(face, key), weights, face->layer_count, list, count, &bulges);
  }
}

void FaceDeformParameterMeshes(const float* weights, FaceContext* face) {
  if (face == nullptr || !HasLists(face)) return;
  const Bulges bulges = MakeBulges(face);
  const int32_t active = BuildActiveList(weights, face);
  const auto* active_list = static_cast<const int32_t*>(face->layer_arrays[kActiveList]);
  auto* slot_list = static_cast<int32_t*>(face->layer_arrays[kSlotList]);
  bool done[kFaceMaxSlots] = {};
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t key = FaceTargetKey(face, t);
    // Skipped before its slot is marked done, so another target sharing that slot is still
    // deformed.
    if (key == 1 && face->version <= 32) continue;
    const uint8_t slot = face->position_slots.key_map[key];
    // The no-slot test must come first: its value 255 would index past the 255 entries of done.
    // Targets sharing a position slot are deformed once, by the first of them.
    if (slot == kFaceNoSlot || done[slot]) continue;
    done[slot] = true;

    MeshJob job = JobOf(face, key);
    int32_t displacement_slot = -1;
    FaceKeyDisplacement(face, key, &displacement_slot);
    const int32_t* list = active_list;
    int32_t count = active;
    // Masks are indexed by displacement slot, not by key; a slot beyond the mask count uses the
    // full active list.
    if (face->mask_count > 0 && displacement_slot >= 0 && displacement_slot < face->mask_count) {
      const uint8_t* mask = face->masks[displacement_slot];
      count = 0;
      // Filtering from the end reverses the order: active layers 7, 4, 2 with 4 masked out become
      // 2, 7. The list is overwritten for each target.
      for (int32_t j = active - 1; j >= 0; --j) {
        if (mask[active_list[j]] == 1) slot_list[count++] = active_list[j];
      }
      list = slot_list;
    }
    Deform(job, weights, face->layer_count, list, count, key == 0 || key == 1 ? &bulges : nullptr);
  }
}
