#pragma once
// Camera paths of the rail camera: a set of polylines in a local frame,
// read in place from a path block, with the nearest-point search the rail
// camera rides on.
//
// Path block (little-endian, offsets from its start): int32 at 4 the offset
// of the path table, int32 at 12 the offset of the point array. Path table
// entry n (16 bytes at table + 16 n): int32 at 0 the index of the path's
// first point, int32 at 4 its point count. Point k (48 bytes at points +
// 48 k): floats x, y, z at 0, 4, 8. The block comes from data: the header
// offsets and every path's first point and count are checked against its
// size before a point is read, and a path that fails the check has no
// points. A block with a point record whose coordinates are not finite or
// lie beyond kCameraPathMaxCoordinate is refused when it is bound.
//
// The block is not copied: it must outlive the path. No state beyond the
// two matrices and the block; no locks.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

inline constexpr size_t kCameraPathHeaderBytes = 16;
inline constexpr size_t kCameraPathEntryBytes = 16;
inline constexpr size_t kCameraPathPointBytes = 48;
// The largest coordinate a point may have: the squared distance between two
// such points, and to a position near them, still fits a float.
inline constexpr float kCameraPathMaxCoordinate = 1e18f;

// A place on a path: segment k joins point k to point k + 1, t runs 0..1
// along it.
struct CameraPathPosition {
  int32_t iPath;
  int32_t iSegment;
  float fT;
  uint32_t reserved[5];
};

// A zone of a rail: inside the radius (strictly) around the centre, zone j
// selects path j of its rail.
struct RailZone {
  Float4 vCentre;
  float fRadius;
};

class CameraPath {
 public:
  // No block, identity matrices.
  CameraPath();

  // Binds the block of `size` bytes; false (the path then has no points at
  // all) when null, when the header's offsets do not lie inside it or when
  // a point record's coordinates are not finite or too large.
  bool SetBlock(const uint8_t* block, size_t size);
  // The local-to-world matrix; the world-to-local one is kept beside it.
  void SetMatrices(const Matrix44& local_to_world, const Matrix44& world_to_local);

  // Points of path n after the checks; 0 for a path that fails them.
  int PointCount(int path) const;
  // Point k of path n in the local frame, w 1; the origin outside the
  // path's points.
  Float4 LocalPoint(int path, int k) const;

  // The index of the point of path n nearest q (local); the first of equal
  // ones; -1 for a path without points.
  int NearestVertex(const Float4& q, int path) const;
  // Projects q (local) on the segments on either side of vertex b; false
  // for a path without points or a vertex outside it.
  bool ProjectNear(CameraPathPosition* out, const Float4& q, int path, int vertex) const;
  // The place on path n nearest the world position; false, out untouched,
  // when the path has no points.
  bool Locate(CameraPathPosition* out, const Float4& world_position, int path) const;
  // The world point at a place; a place outside its path's points gives the
  // local origin.
  Float4 PointAt(const CameraPathPosition& position) const;

  Matrix44 mLocalToWorld;
  Matrix44 mWorldToLocal;
  const uint8_t* pBlock;
  size_t uBlockSize;

 private:
  // The first point's byte offset and the count of path n; false when the
  // path fails the checks.
  bool PathRange(int path, size_t* first_byte, int* count) const;
};
