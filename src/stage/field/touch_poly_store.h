#pragma once
// The touch-polygon store: every touch chunk of a stage (the field's and the
// field objects') in one program-wide table of slots, and the segment, wall,
// ceiling, ground and floor-list tests over them.
//
// A touch chunk is a triangle soup of one model and one query kind, sorted
// into a grid of cells and read in place from the package memory that holds
// it (little-endian; offsets from the chunk's start):
//   8 i32 columns, 12 i32 rows, 16/20 f32 grid origin x/z, 32/36 f32 cells
//   per unit along x/z, 40 i32 offset of the cell table (columns x rows i32
//   offsets, row-major), 48 i32 an offset that must lie in the chunk.
// A cell: i32 polygon count, i32 (unused), i32 reach back in columns and
// i32 in rows (0 or negative), then 80-byte polygons: normal (3 f32),
// attribute (u32), corners 0..2 at 16, 32, 48 (3 f32 each).
//
// Every test works in the chunk's own space through a matrix pair (the
// chunk's world matrix and its inverse). The queries of the field take the
// pair into their own state (ChunkSpace) and hand it in, so that two
// queries on different threads never test with each other's matrix; a test
// given no pair uses the one last stored in the chunk's slot.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "cast/sweep_query.h"
#include "system/vector_math.h"

// A polygon carrying both bits is never hit by any query.
inline constexpr uint32_t kTouchNeverHit = 0x28000000;
// Distance of a hit record that holds no hit.
inline constexpr float kNoHitDistance = 99999.0f;

// The three query kinds and the letters that end their chunks' names.
enum TouchKind : int { kTouchWalls = 0, kTouchCeilings = 1, kTouchGround = 2 };

// A caller-owned list of hits (floor lists).
struct CollisionHitList {
  CollisionHit* hits;
  int capacity;
  int count;
};

// A chunk's world matrix and its inverse.
struct ChunkSpace {
  Matrix44 world;
  Matrix44 inverse;
};

// The cells a segment visits: columns min_col..max_col, rows min_row..max_row.
struct TouchCellRange {
  int min_col, min_row, max_col, max_row;
};

class TouchPolyStore {
 public:
  // Bytes of one slot in "TOUCH_POLY_MEM": the chunk's address and size, its
  // two matrices and its cell table's address.
  static constexpr int32_t kSlotBytes =
      static_cast<int32_t>(sizeof(const uint8_t*) * 2 + sizeof(size_t) + sizeof(Matrix44) * 2);

  // Reserves capacity slots in "TOUCH_POLY_MEM" (sized once per stage) and
  // empties them; false, with no slots, when the memory cannot be had.
  bool Create(int capacity);
  // No slots; frees "TOUCH_POLY_MEM".
  void Release();
  // Empties every used slot; whether any was used.
  bool Clear();
  // Checks the chunk of `size` bytes whole and appends it: its index, or -1
  // for no chunk, a full store or a chunk that fails the check (nothing is
  // added then). The chunk is not changed and must outlive the stage.
  int AddChunk(const void* chunk, size_t size);
  // Stores the matrix and its inverse in the slot; nothing for an index
  // outside 0..Count()-1.
  void SetChunkMatrix(const Matrix44& matrix, int index);
  // SetChunkMatrix, and the pair written into *space; false (space
  // untouched) for a bad index.
  bool SetChunkMatrix(const Matrix44& matrix, int index, ChunkSpace* space);
  // The slot's matrix pair; false for a bad index.
  bool GetChunkSpace(int index, ChunkSpace* space) const;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }

  // The cells that a segment (in the chunk's space) visits, widened by the
  // reach back of every cell in it; false when the segment misses the grid
  // or the index is bad.
  bool GetCellRange(const Float4& from, const Float4& to, TouchCellRange* range, int index) const;

  // The nearest polygon carrying a bit of include_mask (and not every bit
  // of a non-zero exclude_mask) that faces the segment from start to end
  // (both in the world). On a hit the world point and normal are in the
  // world, the contact point in the chunk's space.
  void HitSegment(CollisionHit* hit, const Float4& start, const Float4& end, int index, uint32_t include_mask,
                  uint32_t exclude_mask, const ChunkSpace* space = nullptr) const;
  // The segment from start along the unit direction, no farther than
  // maximum, against one polygon (80 bytes); false when it misses.
  static bool IntersectTriangle(const Float4& start, const Float4& direction, float maximum,
                                const uint8_t* polygon, CollisionHit* hit);
  // A sphere of the radius swept from start to end against the walls: the
  // world point is where its centre may stand in front of the wall.
  void HitWall(CollisionHit* hit, const Float4& start, const Float4& end, float radius, int index,
               uint32_t exclude_mask, bool single_ray, const ChunkSpace* space = nullptr) const;
  void HitCeiling(CollisionHit* hit, const Float4& from, const Float4& to, int index,
                  const ChunkSpace* space = nullptr) const;
  void HitGround(CollisionHit* hit, const Float4& from, const Float4& to, int index,
                 const ChunkSpace* space = nullptr) const;

  // Every polygon of include_mask that the vertical line from the point
  // along the direction meets, appended to the list in the chunk's space;
  // the nearest, taken to the world, is returned.
  CollisionHit CollectVertical(const Float4& point, const Float4& direction, int index, uint32_t include_mask,
                               CollisionHitList* list, const ChunkSpace* space = nullptr) const;
  // The ground polygons under the point (and, with the second form, then
  // over it into the rest of the list); the number collected.
  int CollectBelow(CollisionHit* list, int capacity, const Float4& point, int index,
                   const ChunkSpace* space = nullptr) const;
  int CollectBelowAndAbove(CollisionHit* list, int capacity, const Float4& point, int index,
                           const ChunkSpace* space = nullptr) const;
  // Whether the vertical line from start (chunk space) along the direction
  // meets the polygon; the hit in the chunk's space.
  static bool MatchVertical(const Float4& start, const Float4& direction, const uint8_t* polygon,
                            CollisionHit* hit);
  // Replaces the first entry farther than the hit, if any.
  static void ReplaceFarther(CollisionHitList* list, const CollisionHit& hit);
  // Nearest first; entries of equal distance keep their order.
  static void SortHits(CollisionHit* list, int count);

 private:
  struct Chunk {
    const uint8_t* data;
    size_t size;
    const uint8_t* cells;
  };

  // The slot's chunk, or null data for a bad index.
  Chunk ChunkAt(int index) const;
  // The pair to test with: the given one, or the slot's copied under the
  // slot lock.
  bool SpaceFor(int index, const ChunkSpace* given, ChunkSpace* out) const;
  // Calls visit(polygon) for every polygon of the range's cells in walk
  // order.
  template <typename Visit>
  void WalkRange(const Chunk& chunk, const TouchCellRange& range, Visit&& visit) const;
  bool CellRangeOf(const Chunk& chunk, const Float4& from, const Float4& to, TouchCellRange* range) const;

  const uint8_t** chunks_ = nullptr;
  size_t* sizes_ = nullptr;
  Matrix44* worlds_ = nullptr;
  Matrix44* inverses_ = nullptr;
  const uint8_t** cell_tables_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  // Guards the stored matrices only: the tests themselves run on copies.
  mutable std::mutex matrix_lock_;
};

// The one store of the program.
TouchPolyStore* GetTouchPolyStore();

// -1, 0 or 1 as a's distance is below, equal to or above b's.
int CompareHitDistance(const CollisionHit& a, const CollisionHit& b);
