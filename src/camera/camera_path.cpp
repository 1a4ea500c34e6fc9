/*
 * Reads polylines in place from a bound block and finds the place on one nearest a position.
 * SetBlock checks the header and the points, and PathRange checks a path's entry again on each
 * access, so a bad path simply has no points. Locate takes a world position into the local frame,
 * picks the nearest vertex and projects on the segments beside it; PointAt turns such a place back
 * into a world point. Both matrices must be set as a matching pair for the two to agree.
 */
#include "camera/camera_path.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float kFar = 3.4028235e38f;

// Copied bytewise because an offset taken from the data need not be aligned for a direct read.
int32_t ReadI32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

float ReadF32(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Float4 Sub3(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
float DistSq(const Float4& a, const Float4& b) {
  const Float4 d = Sub3(a, b);
  return Dot3(d, d);
}
Float4 Lerp3(const Float4& a, const Float4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
}

// The fraction of q's projection from p towards n, not below 0 and not
// capped above; a zero-length segment gives 0.
float Fraction(const Float4& p, const Float4& n, const Float4& q) {
  const Float4 d = Sub3(n, p);
  const float length_sq = Dot3(d, d);
  // Written as a negated test so that a NaN length also gives 0 instead of reaching the division.
  if (!(length_sq > 0.0f)) return 0.0f;
  const float t = Dot3(d, Sub3(q, p)) / length_sq;
  return t < 0.0f ? 0.0f : t;
}

// Whether every point record that a path could name has coordinates that
// are finite and small enough to square and sum in float: one point beyond
// that turns every distance and fraction on its path into infinity or NaN.
bool PointsUsable(const uint8_t* block, size_t size, size_t points) {
  // Whole records only; a shorter tail is ignored here, and PathRange rounds down in the same way,
  // so no path can name it.
  const size_t records = (size - points) / kCameraPathPointBytes;
  for (size_t k = 0; k < records; ++k) {
    const uint8_t* at = block + points + kCameraPathPointBytes * k;
    for (size_t c = 0; c < 3; ++c) {
      const float v = ReadF32(at + 4 * c);
      // NaN fails the comparison, so the negated test refuses it along with infinity and oversized
      // values.
      if (!(std::fabs(v) <= kCameraPathMaxCoordinate)) return false;
    }
  }
  return true;
}

// (x, y, z, 1) x m, all four lanes.
Float4 Transformed(const Matrix44& m, const Float4& p) {
  return {p.x * m.r[0].x + p.y * m.r[1].x + p.z * m.r[2].x + m.r[3].x,
          p.x * m.r[0].y + p.y * m.r[1].y + p.z * m.r[2].y + m.r[3].y,
          p.x * m.r[0].z + p.y * m.r[1].z + p.z * m.r[2].z + m.r[3].z,
          p.x * m.r[0].w + p.y * m.r[1].w + p.z * m.r[2].w + m.r[3].w};
}

}  // namespace

CameraPath::CameraPath() : pBlock(nullptr), uBlockSize(0) {
  SetIdentityMatrix(&mLocalToWorld);
  SetIdentityMatrix(&mWorldToLocal);
}

bool CameraPath::SetBlock(const uint8_t* block, size_t size) {
  // Unbound first, so that a refused block leaves the path empty rather than on its former block.
  pBlock = nullptr;
  uBlockSize = 0;
  if (block == nullptr || size < kCameraPathHeaderBytes) return false;
  const int32_t table = ReadI32(block + 4);
  const int32_t points = ReadI32(block + 12);
  // Keeping both offsets within the size lets later code subtract them from it without wrapping
  // below zero.
  if (table < 0 || points < 0 || size_t(table) > size || size_t(points) > size) return false;
  if (!PointsUsable(block, size, size_t(points))) return false;
  pBlock = block;
  uBlockSize = size;
  return true;
}

void CameraPath::SetMatrices(const Matrix44& local_to_world, const Matrix44& world_to_local) {
  mLocalToWorld = local_to_world;
  mWorldToLocal = world_to_local;
}

bool CameraPath::PathRange(int path, size_t* first_byte, int* count) const {
  if (pBlock == nullptr || path < 0) return false;
  const size_t table = size_t(ReadI32(pBlock + 4));
  const size_t points = size_t(ReadI32(pBlock + 12));
  const size_t entry = table + kCameraPathEntryBytes * size_t(path);
  // Only the first eight bytes of an entry are read.
  if (entry > uBlockSize || uBlockSize - entry < 8) return false;
  const int32_t first = ReadI32(pBlock + entry);
  const int32_t n = ReadI32(pBlock + entry + 4);
  if (first < 0 || n < 0) return false;
  // Compared by subtraction so that first + n cannot overflow. With a size of 400 and points at 64
  // there is room for 336 / 48 = 7 records: first 5 with n 2 passes, first 5 with n 3 fails.
  const size_t room = (uBlockSize - points) / kCameraPathPointBytes;
  if (size_t(first) > room || size_t(n) > room - size_t(first)) return false;
  *first_byte = points + kCameraPathPointBytes * size_t(first);
  *count = n;
  return true;
}

int CameraPath::PointCount(int path) const {
  size_t first = 0;
  int count = 0;
  return PathRange(path, &first, &count) ? count : 0;
}

Float4 CameraPath::LocalPoint(int path, int k) const {
  size_t first = 0;
  int count = 0;
  if (!PathRange(path, &first, &count) || k < 0 || k >= count) return {0.0f, 0.0f, 0.0f, 1.0f};
  const uint8_t* p = pBlock + first + kCameraPathPointBytes * size_t(k);
  return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), 1.0f};
}

int CameraPath::NearestVertex(const Float4& q, int path) const {
  size_t first = 0;
  int count = 0;
  if (!PathRange(path, &first, &count)) return -1;
  int best = -1;
  float best_sq = 0.0f;
  for (int k = 0; k < count; ++k) {
    const uint8_t* at = pBlock + first + kCameraPathPointBytes * size_t(k);
    const float d = DistSq(q, {ReadF32(at), ReadF32(at + 4), ReadF32(at + 8), 1.0f});
    // The strict comparison keeps the first of equally near points.
    if (best < 0 || d < best_sq) {
      best = k;
      best_sq = d;
    }
  }
  return best;
}

bool CameraPath::ProjectNear(CameraPathPosition* out, const Float4& q, int path, int vertex) const {
  const int count = PointCount(path);
  if (count <= 0 || vertex < 0 || vertex >= count) return false;
  const Float4 p = LocalPoint(path, vertex);
  float t_next = 0.0f;
  // A missing neighbour keeps this huge distance, so an end vertex chooses the side that exists.
  float d_next = kFar;
  if (vertex + 1 < count) {
    const Float4 n = LocalPoint(path, vertex + 1);
    t_next = Fraction(p, n, q);
    d_next = std::sqrt(DistSq(q, Lerp3(p, n, t_next)));
  }
  float t_prev = 0.0f;
  float d_prev = kFar;
  if (vertex > 0) {
    const Float4 n = LocalPoint(path, vertex - 1);
    t_prev = Fraction(p, n, q);
    d_prev = std::sqrt(DistSq(q, Lerp3(p, n, t_prev)));
  }
  int segment = vertex;
  float t = t_next;
  // A tie takes the previous side; a lone point has neither side and stays
  // on segment 0 at t = 0.
  if (!(d_prev > d_next) && vertex > 0) {
    segment = vertex - 1;
    // t_prev runs backwards from the vertex, while a segment's t runs forwards. For vertex 3 and
    // t_prev 0.25 the place is segment 2 at t 0.75.
    t = 1.0f - t_prev;
  }
  // Seen from the nearest vertex neither fraction passes one half; the clamp matters when a caller
  // names some other vertex and the projection runs past the neighbour.
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  out->iPath = path;
  out->iSegment = segment;
  out->fT = t;
  return true;
}

bool CameraPath::Locate(CameraPathPosition* out, const Float4& world_position, int path) const {
  const Float4 q = Transformed(mWorldToLocal, world_position);
  const int b = NearestVertex(q, path);
  // Filled apart from out, so that a failure leaves the caller's place as it was.
  CameraPathPosition found{};
  if (b < 0 || !ProjectNear(&found, q, path, b)) return false;
  *out = found;
  return true;
}

Float4 CameraPath::PointAt(const CameraPathPosition& position) const {
  const int count = PointCount(position.iPath);
  Float4 local{0.0f, 0.0f, 0.0f, 1.0f};
  if (position.iSegment >= 0 && position.iSegment < count) {
    local = LocalPoint(position.iPath, position.iSegment);
    // The last point starts no segment, so a place there is the point itself and fT is ignored.
    if (position.iSegment + 1 < count) {
      local = Lerp3(local, LocalPoint(position.iPath, position.iSegment + 1), position.fT);
    }
  }
  local.w = 1.0f;
  return Transformed(mLocalToWorld, local);
}
