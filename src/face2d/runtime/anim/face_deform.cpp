#include "face2d/runtime/anim/face_deform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kImplicitKey = 131;
// Entries of FaceContext::layer_arrays that the deformers own.
constexpr int kActiveList = 2;
constexpr int kSlotList = 3;

struct Bulges {
  FaceBulgeEllipse eyes[2];
  // Beyond these offsets from an eye's centre (twice the reach of its
  // bulge, clear of rounding) the weight is surely 0 and is not computed.
  float reach_x[2], reach_y[2];
  // What a weight of 0 adds: 0 x the push, a zero of the push's sign.
  float zero_x[2], zero_y[2];
};

Bulges MakeBulges(const FaceContext* face) {
  Bulges b;
  for (int e = 0; e < 2; ++e) {
    FaceMakeBulgeEllipse(&b.eyes[e], face->pose.gaze[e], face->block.lists[1 + e],
                         face->block.tail[kFaceTailBulge0 + e]);
    b.reach_x[e] = 0.2f * std::fabs(b.eyes[e].radius_x);
    b.reach_y[e] = 0.2f * std::fabs(b.eyes[e].radius_y);
    b.zero_x[e] = 0.0f * b.eyes[e].push_x;
    b.zero_y[e] = 0.0f * b.eyes[e].push_y;
  }
  return b;
}

bool Far(const Bulges& b, int e, float rx, float ry) {
  const FaceBulgeEllipse& ellipse = b.eyes[e];
  return std::fabs(rx - ellipse.centre_x) > b.reach_x[e] || std::fabs(ry - ellipse.centre_y) > b.reach_y[e];
}

// Both bulges added to (x, y) for the rest point (rx, ry). A weight of 0
// is still added, so a sum of -0 turns +0 as it always did.
float BulgeWeight(const Bulges& b, int e, float rx, float ry) {
  return Far(b, e, rx, ry) ? 0.0f : FaceBulgeWeight(b.eyes[e], rx, ry);
}

void AddBulges(const Bulges& b, float rx, float ry, float* x, float* y) {
  for (int e = 0; e < 2; ++e) {
    const FaceBulgeEllipse& ellipse = b.eyes[e];
    const float w = BulgeWeight(b, e, rx, ry);
    *x += w * ellipse.push_x;
    *y += w * ellipse.push_y;
  }
}

// True when the whole box lies beyond the reach of eye e's bulge on one
// side, so that Far holds for every point in it: rest - centre rounds the
// same way for every rest coordinate, so a bound past the reach keeps
// every coordinate past it. False for a box of NaN.
bool BoxFar(const Bulges& b, int e, const float* box) {
  const FaceBulgeEllipse& ellipse = b.eyes[e];
  return box[0] - ellipse.centre_x > b.reach_x[e] || ellipse.centre_x - box[1] > b.reach_x[e] ||
         box[2] - ellipse.centre_y > b.reach_y[e] || ellipse.centre_y - box[3] > b.reach_y[e];
}

// The layers at or above the active weight, highest first; its length.
int32_t BuildActiveList(const float* weights, FaceContext* face) {
  auto* list = static_cast<int32_t*>(face->layer_arrays[kActiveList]);
  int32_t count = 0;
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
  const float* rest = nullptr;
  int32_t rest_count = 0;
  const uint16_t* ids = nullptr;
  int32_t id_count = 0;
  float* positions = nullptr;
  int64_t position_room = 0;  // vertices
  const float* displacement = nullptr;
  int64_t displacement_room = 0;  // floats
};

// Vertices are summed a block at a time, their x and y interleaved as in
// the table: each vertex keeps its own order of additions (so the sums are
// those of one vertex after another), while the block's sums no longer
// wait on one another and two vertices share one vector.
constexpr int32_t kBlock = 16;

// The next block (up to kBlock) of the job's listed vertices that lie
// inside its mesh, from list entry *i on; their count.
int32_t NextBlock(const MeshJob& job, int32_t* i, int32_t* v) {
  int32_t lanes = 0;
  for (; *i < job.id_count && lanes < kBlock; ++*i) {
    const int32_t id = job.ids[*i];
    if (id < job.rest_count && id < job.position_room) v[lanes++] = id;
  }
  return lanes;
}

// The job's table when it holds every vertex of the mesh, else null (a
// table too short for the mesh, or none, moves nothing).
const float* TableOf(const MeshJob& job, int32_t layers) {
  if (job.displacement == nullptr || job.displacement_room < int64_t{job.rest_count} * layers * 2)
    return nullptr;
  return job.displacement;
}

}  // namespace

// Per deformed mesh, in the deformers' order: what the mesh was indexed
// over, and for each block of its vertices the layers (bit k) whose pushes
// are not all zero there. Adding a push of +0 or -0 leaves a sum as it
// was, except +0 to a sum of -0: blocks with a rest coordinate of -0 keep
// every layer, and a frame with a weight that is not finite uses no index.
struct FaceDeformIndex {
  struct Mesh {
    MeshJob job;
    int32_t layers;
    int32_t blocks;
    const uint64_t* live;
    // Per block: the first vertex id when the block is a full run of
    // ids, else -1; the vertex-list entry after the block; and the box of
    // its rest positions (min x, max x, min y, max y), NaN for a block with
    // a coordinate that is not a number.
    const int32_t* run_start;
    const int32_t* next_entry;
    const float (*box)[4];
    // Per block: its layer sums (before the bulges) as last computed, and
    // what they were computed from: the listed layers (bit k) and their
    // weights' bits. A block none of whose live layers changed takes its
    // sums from here; `primed` once a frame has filled them.
    float (*sums)[2 * kBlock];
    uint64_t summed_layers;
    uint32_t summed_weights[64];
    bool primed;
    // Per block near a bulge: each lane's bulge weights (eye 0, then 1),
    // which depend on the ellipses' centres and radii alone; `weighed`
    // marks the blocks that hold them for the ellipses in `ellipses`.
    float (*bulge_weights)[2][kBlock];
    uint8_t* weighed;
    uint32_t ellipses[2][4];
  };
  int32_t count;
  Mesh* meshes;
};

namespace {

// Layers an index covers: one bit each.
constexpr int32_t kIndexedLayers = 64;

// The index of mesh n when it was built over this job, else null.
FaceDeformIndex::Mesh* IndexedMesh(const FaceContext* face, int32_t n, const MeshJob& job) {
  const FaceDeformIndex* index = face->deform_index;
  if (index == nullptr || n >= index->count) return nullptr;
  FaceDeformIndex::Mesh& m = index->meshes[n];
  const MeshJob& a = m.job;
  const bool same = a.rest == job.rest && a.rest_count == job.rest_count && a.ids == job.ids &&
                    a.id_count == job.id_count && a.positions == job.positions &&
                    a.position_room == job.position_room && a.displacement == job.displacement &&
                    a.displacement_room == job.displacement_room && m.layers == face->layer_count;
  return same ? &m : nullptr;
}

// Compilers with vector types and shuffles (GCC 12 and up, Clang) add two
// vertices' (x, y) in one vector: lane by lane the same single-precision
// operations as the plain loop, which the others run.
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define QV_FACE_DEFORM_PAIRS 1
typedef float Pair2 __attribute__((vector_size(16)));
typedef float Half2 __attribute__((vector_size(8)));
#endif
#endif

// A full block's table rows: anywhere, or one after another (a run of
// vertex ids, the usual case, which needs no pointer per vertex).
struct ListedRows {
  const float* const* row;
  const float* operator[](int32_t n) const { return row[n]; }
};
struct RunRows {
  const float* first;
  int64_t stride;
  const float* operator[](int32_t n) const { return first + n * stride; }
};

// Adds the listed layers' weighted pushes, from the list's end, to the
// interleaved sums of a full block.
template <class Rows>
void SumBlock(Rows row, const float* weights, const int32_t* list, int32_t count, float* xy) {
#if defined(QV_FACE_DEFORM_PAIRS)
  Pair2 acc[kBlock / 2];
  for (int32_t p = 0; p < kBlock / 2; ++p) {
    acc[p] = Pair2{xy[4 * p], xy[4 * p + 1], xy[4 * p + 2], xy[4 * p + 3]};
  }
  for (int32_t j = count - 1; j >= 0; --j) {
    const int32_t k2 = 2 * list[j];
    const float w = weights[list[j]];
    const Pair2 wv = {w, w, w, w};
    for (int32_t p = 0; p < kBlock / 2; ++p) {
      Half2 a, b;
      std::memcpy(&a, row[2 * p] + k2, sizeof a);
      std::memcpy(&b, row[2 * p + 1] + k2, sizeof b);
      acc[p] += wv * __builtin_shufflevector(a, b, 0, 1, 2, 3);
    }
  }
  for (int32_t p = 0; p < kBlock / 2; ++p) {
    for (int32_t c = 0; c < 4; ++c) xy[4 * p + c] = acc[p][c];
  }
#else
  for (int32_t j = count - 1; j >= 0; --j) {
    const int32_t k2 = 2 * list[j];
    const float w = weights[list[j]];
    for (int32_t n = 0; n < kBlock; ++n) {
      xy[2 * n] += w * row[n][k2];
      xy[2 * n + 1] += w * row[n][k2 + 1];
    }
  }
#endif
}

// The sums of a full block that is a run of vertex ids: row n lies n
// strides after the first, so a pair of vertices is two loads a stride
// apart, each lane summed as SumBlock sums it.
void SumRunBlock(const float* first, int64_t stride, const float* weights, const int32_t* list, int32_t count,
                 float* xy) {
#if defined(__SSE2__)
  __m128 acc[kBlock / 2];
  for (int32_t p = 0; p < kBlock / 2; ++p) acc[p] = _mm_loadu_ps(xy + 4 * p);
  for (int32_t j = count - 1; j >= 0; --j) {
    const float* row = first + 2 * list[j];
    const __m128 w = _mm_set1_ps(weights[list[j]]);
    for (int32_t p = 0; p < kBlock / 2; ++p) {
      __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(row)));
      pair = _mm_loadh_pi(pair, reinterpret_cast<const __m64*>(row + stride));
      acc[p] = _mm_add_ps(acc[p], _mm_mul_ps(w, pair));
      row += 2 * stride;
    }
  }
  for (int32_t p = 0; p < kBlock / 2; ++p) _mm_storeu_ps(xy + 4 * p, acc[p]);
#else
  SumBlock(RunRows{first, stride}, weights, list, count, xy);
#endif
}

bool IsRun(const int32_t* v) {
  for (int32_t n = 1; n < kBlock; ++n) {
    if (v[n] != v[0] + n) return false;
  }
  return true;
}

// The sums of a block's lanes; a full block as one fixed-size copy.
void CopySums(float* to, const float* from, int32_t lanes) {
  if (lanes == kBlock) {
    std::memcpy(to, from, sizeof(float) * 2 * kBlock);
  } else {
    for (int32_t n = 0; n < 2 * lanes; ++n) to[n] = from[n];
  }
}

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Forgets the kept bulge weights when the ellipses are not those they were
// computed for (only the pushes change with the gaze).
void CheckEllipses(const Bulges& b, FaceDeformIndex::Mesh* m) {
  uint32_t now[2][4];
  for (int e = 0; e < 2; ++e) {
    const FaceBulgeEllipse& ellipse = b.eyes[e];
    now[e][0] = Bits(ellipse.centre_x);
    now[e][1] = Bits(ellipse.centre_y);
    now[e][2] = Bits(ellipse.radius_x);
    now[e][3] = Bits(ellipse.radius_y);
  }
  if (std::memcmp(now, m->ellipses, sizeof now) == 0) return;
  std::memcpy(m->ellipses, now, sizeof now);
  std::memset(m->weighed, 0, static_cast<size_t>(m->blocks));
}

// `indexed`: the mesh's index (its blocks' runs, live layers and kept
// sums), or null.
void Deform(const MeshJob& job, const float* weights, int32_t layers, const int32_t* list, int32_t count,
            const Bulges* bulges, FaceDeformIndex::Mesh* indexed) {
  if (job.rest == nullptr || job.ids == nullptr || job.positions == nullptr) return;
  const float* d = TableOf(job, layers);
  const int64_t stride = int64_t{layers} * 2;
  const uint64_t* live = indexed != nullptr ? indexed->live : nullptr;
  if (live != nullptr && count > kIndexedLayers) live = nullptr;
  for (int32_t j = 0; live != nullptr && j < count; ++j) {
    if (!std::isfinite(weights[list[j]])) live = nullptr;
  }
  if (bulges != nullptr && indexed != nullptr) CheckEllipses(*bulges, indexed);
  // The layers whose weight or listing changed since the kept sums: a
  // block that none of them moves has the same list and weights, so the
  // same sums.
  const bool keep = live != nullptr && d != nullptr;
  uint64_t listed = 0, changed = ~uint64_t{0};
  if (keep) {
    for (int32_t j = 0; j < count; ++j) listed |= uint64_t{1} << list[j];
    if (indexed->primed) {
      changed = listed ^ indexed->summed_layers;
      for (int32_t j = 0; j < count; ++j) {
        if (Bits(weights[list[j]]) != indexed->summed_weights[list[j]]) changed |= uint64_t{1} << list[j];
      }
    }
  }
  int32_t i = 0;
  for (int32_t block = 0; i < job.id_count; ++block) {
    int32_t v[kBlock];
    int32_t lanes;
    const bool run = indexed != nullptr && block < indexed->blocks && indexed->run_start[block] >= 0;
    if (run) {
      for (int32_t n = 0; n < kBlock; ++n) v[n] = indexed->run_start[block] + n;
      lanes = kBlock;
      i = indexed->next_entry[block];
    } else {
      lanes = NextBlock(job, &i, v);
    }
    float xy[2 * kBlock];
    const bool kept_sums = keep && indexed->primed && (live[block] & changed) == 0;
    if (kept_sums) {
      CopySums(xy, indexed->sums[block], lanes);
    } else if (run) {
      std::memcpy(xy, job.rest + 2 * int64_t{v[0]}, sizeof xy);
    } else {
      for (int32_t n = 0; n < lanes; ++n) {
        xy[2 * n] = job.rest[2 * v[n]];
        xy[2 * n + 1] = job.rest[2 * v[n] + 1];
      }
    }
    // The block's own list: the layers that move it, in the list's order.
    const int32_t* block_list = list;
    int32_t block_count = count;
    int32_t kept[kIndexedLayers];
    if (kept_sums) {
      block_count = 0;
    } else if (d != nullptr && live != nullptr) {
      const uint64_t mask = live[block];
      block_count = 0;
      for (int32_t j = 0; j < count; ++j) {
        if ((mask >> list[j]) & 1u) kept[block_count++] = list[j];
      }
      block_list = kept;
    }
    if (d != nullptr && block_count > 0) {
      const float* row[kBlock];
      for (int32_t n = 0; n < lanes; ++n) row[n] = d + v[n] * stride;
      if (lanes == kBlock && (run || IsRun(v))) {
        SumRunBlock(row[0], stride, weights, block_list, block_count, xy);
      } else if (lanes == kBlock) {
        SumBlock(ListedRows{row}, weights, block_list, block_count, xy);
      } else {
        for (int32_t j = block_count - 1; j >= 0; --j) {
          const int32_t k2 = 2 * block_list[j];
          const float w = weights[block_list[j]];
          for (int32_t n = 0; n < lanes; ++n) {
            xy[2 * n] += w * row[n][k2];
            xy[2 * n + 1] += w * row[n][k2 + 1];
          }
        }
      }
    }
    if (keep && !kept_sums) CopySums(indexed->sums[block], xy, lanes);
    const Bulges* near = bulges;
    const bool boxed = indexed != nullptr && block < indexed->blocks;
    if (bulges != nullptr && boxed && BoxFar(*bulges, 0, indexed->box[block]) &&
        BoxFar(*bulges, 1, indexed->box[block])) {
      // As AddBulges with both weights 0.
      for (int32_t n = 0; n < lanes; ++n) {
        xy[2 * n] = (xy[2 * n] + bulges->zero_x[0]) + bulges->zero_x[1];
        xy[2 * n + 1] = (xy[2 * n + 1] + bulges->zero_y[0]) + bulges->zero_y[1];
      }
      near = nullptr;
    }
    if (near != nullptr && boxed) {
      // As AddBulges, with the weights kept for the block.
      float(*w)[kBlock] = indexed->bulge_weights[block];
      if (indexed->weighed[block] == 0) {
        for (int32_t n = 0; n < lanes; ++n) {
          for (int e = 0; e < 2; ++e)
            w[e][n] = BulgeWeight(*near, e, job.rest[2 * v[n]], job.rest[2 * v[n] + 1]);
        }
        indexed->weighed[block] = 1;
      }
      for (int32_t n = 0; n < lanes; ++n) {
        for (int e = 0; e < 2; ++e) {
          xy[2 * n] += w[e][n] * near->eyes[e].push_x;
          xy[2 * n + 1] += w[e][n] * near->eyes[e].push_y;
        }
      }
      near = nullptr;
    }
    for (int32_t n = 0; n < lanes; ++n) {
      float x = xy[2 * n], y = xy[2 * n + 1];
      if (near != nullptr) AddBulges(*near, job.rest[2 * v[n]], job.rest[2 * v[n] + 1], &x, &y);
      job.positions[3 * int64_t{v[n]}] = x;
      job.positions[3 * int64_t{v[n]} + 1] = y;
    }
  }
  if (keep) {
    indexed->summed_layers = listed;
    for (int32_t j = 0; j < count; ++j) indexed->summed_weights[list[j]] = Bits(weights[list[j]]);
    indexed->primed = true;
  } else if (indexed != nullptr) {
    indexed->primed = false;
  }
}

MeshJob JobOf(FaceContext* face, int32_t key) {
  MeshJob job;
  job.rest = FaceFindParamRestPositions(face, key, &job.rest_count);
  job.ids = FaceFindParamVertexList(face, key, &job.id_count);
  job.positions = FaceFindParamMesh(face, key, nullptr);
  job.position_room = FaceSlotLength(face->position_slots, job.positions) / 3;
  job.displacement = FaceKeyDisplacement(face, key, nullptr);
  job.displacement_room = FaceSlotLength(face->displacement_slots, job.displacement);
  return job;
}

// The meshes the deformers write, in their order: fn(key, bulged, the
// key's displacement slot). Without keyed parameters, keys 0, 131 and 2;
// with them, every parameter's mesh once per position slot (key 1 skipped
// up to model version 32).
template <class Fn>
void ForEachMesh(FaceContext* face, bool parameters, Fn fn) {
  if (!parameters) {
    for (int32_t key : {0, kImplicitKey, 2}) fn(key, true, -1);
    return;
  }
  bool done[kFaceMaxSlots] = {};
  for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
    const int32_t key = FaceTargetKey(face, t);
    if (key == 1 && face->version <= 32) continue;
    const uint8_t slot = face->position_slots.key_map[key];
    if (slot == kFaceNoSlot || done[slot]) continue;
    done[slot] = true;
    int32_t displacement_slot = -1;
    FaceKeyDisplacement(face, key, &displacement_slot);
    fn(key, key == 0 || key == 1, displacement_slot);
  }
}

// Pushes below 2^-100 become exact zeros. A weighted push that small
// moves no sum of a vertex coordinate (the sums would have to lie below
// 2^-65 for a weight up to 1000), but as a subnormal number, or with a
// weight making one, it costs the processor a slow assist in every sum it
// enters; as a zero the index skips it.
// The box of the block's rest positions; NaN throughout when one of them
// is not a number.
void RestBox(const float* rest, const int32_t* v, int32_t lanes, float* box) {
  box[0] = box[2] = std::numeric_limits<float>::infinity();
  box[1] = box[3] = -std::numeric_limits<float>::infinity();
  for (int32_t n = 0; n < lanes; ++n) {
    const float x = rest[2 * v[n]], y = rest[2 * v[n] + 1];
    if (std::isnan(x) || std::isnan(y)) {
      box[0] = box[1] = box[2] = box[3] = std::numeric_limits<float>::quiet_NaN();
      return;
    }
    box[0] = std::min(box[0], x);
    box[1] = std::max(box[1], x);
    box[2] = std::min(box[2], y);
    box[3] = std::max(box[3], y);
  }
}

void FlushNegligiblePushes(FaceContext* face) {
  constexpr float kNegligible = 0x1p-100f;
  const FaceSlotTable& t = face->displacement_slots;
  for (int32_t slot = 0; t.buffers != nullptr && t.lengths != nullptr && slot < t.count; ++slot) {
    float* table = t.buffers[slot];
    for (int32_t i = 0; table != nullptr && i < t.lengths[slot]; ++i) {
      if (std::fabs(table[i]) < kNegligible) table[i] = 0.0f;
    }
  }
}

// The layers (bit k) whose pushes are not all zero over the block, all of
// them for a block with a rest coordinate of -0.
uint64_t BlockMask(const MeshJob& job, const float* d, int32_t layers, const int32_t* v, int32_t lanes) {
  uint64_t mask = 0;
  const int64_t stride = int64_t{layers} * 2;
  for (int32_t n = 0; n < lanes; ++n) {
    const float rx = job.rest[2 * v[n]], ry = job.rest[2 * v[n] + 1];
    if ((rx == 0.0f && std::signbit(rx)) || (ry == 0.0f && std::signbit(ry))) return ~uint64_t{0};
    const float* row = d + v[n] * stride;
    for (int32_t k = 0; k < layers; ++k) {
      if (row[2 * k] != 0.0f || row[2 * k + 1] != 0.0f) mask |= uint64_t{1} << k;
    }
  }
  return mask;
}

}  // namespace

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
  const float r = 10.0f * std::sqrt(nx * nx + ny * ny);
  if (!(r < 1.0f)) return 0.0f;  // also a zero radius (not a number at the centre)
  return 0.4f * (0.5f * std::sqrt(1.0f - r * r) + 0.5f * FaceEase(1.0f - r));
}

void FaceDeformDefaultMeshes(const float* weights, FaceContext* face) {
  if (face == nullptr || !HasLists(face)) return;
  const Bulges bulges = MakeBulges(face);
  const int32_t count = BuildActiveList(weights, face);
  const auto* list = static_cast<const int32_t*>(face->layer_arrays[kActiveList]);
  int32_t n = 0;
  ForEachMesh(face, false, [&](int32_t key, bool, int32_t) {
    const MeshJob job = JobOf(face, key);
    Deform(job, weights, face->layer_count, list, count, &bulges, IndexedMesh(face, n++, job));
  });
}

void FaceDeformParameterMeshes(const float* weights, FaceContext* face) {
  if (face == nullptr || !HasLists(face)) return;
  const Bulges bulges = MakeBulges(face);
  const int32_t active = BuildActiveList(weights, face);
  const auto* active_list = static_cast<const int32_t*>(face->layer_arrays[kActiveList]);
  auto* slot_list = static_cast<int32_t*>(face->layer_arrays[kSlotList]);
  int32_t n = 0;
  ForEachMesh(face, true, [&](int32_t key, bool bulged, int32_t displacement_slot) {
    const MeshJob job = JobOf(face, key);
    const int32_t* list = active_list;
    int32_t count = active;
    if (face->mask_count > 0 && displacement_slot >= 0 && displacement_slot < face->mask_count) {
      const uint8_t* mask = face->masks[displacement_slot];
      count = 0;
      for (int32_t j = active - 1; j >= 0; --j) {
        if (mask[active_list[j]] == 1) slot_list[count++] = active_list[j];
      }
      list = slot_list;
    }
    Deform(job, weights, face->layer_count, list, count, bulged ? &bulges : nullptr,
           IndexedMesh(face, n++, job));
  });
}

void FaceDropLayerIndex(FaceContext* face) {
  if (face == nullptr) return;
  FaceFree(face->deform_index);
  face->deform_index = nullptr;
}

void FaceIndexLayerDisplacement(FaceContext* face) {
  if (face == nullptr) return;
  FaceDropLayerIndex(face);
  FlushNegligiblePushes(face);
  const int32_t layers = face->layer_count;
  if (layers <= 0 || layers > kIndexedLayers) return;
  const bool parameters = face->param_count > 0;
  // Sizes first, then one block: the header, the meshes, the masks.
  int32_t meshes = 0;
  int64_t blocks = 0;
  ForEachMesh(face, parameters, [&](int32_t key, bool, int32_t) {
    ++meshes;
    blocks += (int64_t{JobOf(face, key).id_count} + kBlock - 1) / kBlock;
  });
  const size_t bytes = sizeof(FaceDeformIndex) + sizeof(FaceDeformIndex::Mesh) * static_cast<size_t>(meshes) +
                       (sizeof(uint64_t) + (4 + 4 * kBlock) * sizeof(float) + 2 * sizeof(int32_t) + 1) *
                           static_cast<size_t>(blocks);
  auto* memory = static_cast<unsigned char*>(FaceAlloc(bytes));
  if (memory == nullptr) return;  // every frame sums every active layer
  auto* index = reinterpret_cast<FaceDeformIndex*>(memory);
  index->count = 0;
  index->meshes = reinterpret_cast<FaceDeformIndex::Mesh*>(memory + sizeof(FaceDeformIndex));
  auto* masks = reinterpret_cast<uint64_t*>(index->meshes + meshes);
  auto* sums = reinterpret_cast<float(*)[2 * kBlock]>(masks + blocks);
  auto* bulge_weights = reinterpret_cast<float(*)[2][kBlock]>(sums + blocks);
  auto* boxes = reinterpret_cast<float(*)[4]>(bulge_weights + blocks);
  auto* runs = reinterpret_cast<int32_t*>(boxes + blocks);
  auto* ends = runs + blocks;
  auto* weighed = reinterpret_cast<uint8_t*>(ends + blocks);
  ForEachMesh(face, parameters, [&](int32_t key, bool, int32_t) {
    FaceDeformIndex::Mesh& m = index->meshes[index->count++];
    m.job = JobOf(face, key);
    m.layers = layers;
    m.blocks = 0;
    m.live = masks;
    m.run_start = runs;
    m.next_entry = ends;
    m.box = boxes;
    m.sums = sums;
    m.summed_layers = 0;
    std::memset(m.summed_weights, 0, sizeof m.summed_weights);
    m.primed = false;
    m.bulge_weights = bulge_weights;
    m.weighed = weighed;
    // Taken at the first bulged frame; the blocks start unweighed.
    std::memset(m.ellipses, 0xFF, sizeof m.ellipses);
    const float* d = TableOf(m.job, layers);
    if (m.job.rest == nullptr || m.job.ids == nullptr || m.job.positions == nullptr) d = nullptr;
    int32_t i = 0;
    while (d != nullptr && i < m.job.id_count) {
      int32_t v[kBlock];
      const int32_t lanes = NextBlock(m.job, &i, v);
      masks[m.blocks] = BlockMask(m.job, d, layers, v, lanes);
      runs[m.blocks] = lanes == kBlock && IsRun(v) ? v[0] : -1;
      ends[m.blocks] = i;
      RestBox(m.job.rest, v, lanes, boxes[m.blocks]);
      ++m.blocks;
    }
    std::memset(weighed, 0, static_cast<size_t>(m.blocks));
    masks += m.blocks;
    sums += m.blocks;
    bulge_weights += m.blocks;
    weighed += m.blocks;
    boxes += m.blocks;
    runs += m.blocks;
    ends += m.blocks;
  });
  face->deform_index = index;
}
