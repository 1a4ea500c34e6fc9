/*
 * Answers line and sweep queries against grids of triangles that are read in place from registered
 * chunks. AddChunk checks a chunk's offsets and counts once, and the queries rely on that check
 * when they follow them. A query fetches the chunk and a matrix pair, moves its points into the
 * chunk's space, picks a rectangle of cells, walks their polygons and takes the nearest hit back
 * to the world. Create must come before AddChunk, and SetChunkMatrix needs an index that AddChunk
 * returned. Stored matrix pairs are written and copied under a lock, so a query works on one
 * consistent pair.
 */
#include "stage/field/touch_poly_store.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "chara/stage_services.h"
#include "stage/field/collision_math.h"
#include "system/memory/game_mem.h"

using namespace collision_math;

namespace {

constexpr const char* kAreaName = "TOUCH_POLY_MEM";
constexpr size_t kHeaderBytes = 52;
constexpr size_t kCellHeaderBytes = 16;
constexpr size_t kPolygonBytes = 80;
// Compared with a cross product times a normal component, so it is no fixed distance: with that
// component at 1, a point may lie 0.01 outside an edge of length 1, but only 0.001 outside one of
// length 10.
constexpr float kEdgeTolerance = -0.01f;
constexpr float kNormalFloor = 0.001f;

struct Polygon {
  Float4 normal;
  uint32_t attribute;
  Float4 corner[3];
};

Polygon ReadPolygon(const uint8_t* p) {
  Polygon polygon;
  polygon.normal = {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), 0.0f};
  polygon.attribute = ReadU32(p + 12);
  for (int i = 0; i < 3; ++i) {
    const uint8_t* c = p + 16 + 16 * i;
    polygon.corner[i] = {ReadF32(c), ReadF32(c + 4), ReadF32(c + 8), 0.0f};
  }
  return polygon;
}

// The result is not made unit length again. The distance t does not suffer, since the normal's
// length cancels out of the division, and ToWorld normalises the reported one.
Float4 CleanNormal(const Float4& n) {
  return {std::fabs(n.x) < kNormalFloor ? 0.0f : n.x, std::fabs(n.y) < kNormalFloor ? 0.0f : n.y,
          std::fabs(n.z) < kNormalFloor ? 0.0f : n.z, 0.0f};
}

// The per-component edge test: the point lies inside (or within the
// tolerance of) every edge of the triangle.
bool InsideEdges(const Polygon& polygon, const Float4& n, const Float4& p) {
  for (int i = 0; i < 3; ++i) {
    const Float4& a = polygon.corner[i];
    const Float4& b = polygon.corner[(i + 1) % 3];
    const Float4 c = Cross(Sub(b, a), Sub(p, a));
    // The cross product must not point against the normal on any axis, so the corners' winding has
    // to agree with the stored normal. An axis whose normal component was cleaned to zero gives 0
    // and passes.
    if (c.x * n.x < kEdgeTolerance || c.y * n.y < kEdgeTolerance || c.z * n.z < kEdgeTolerance) return false;
  }
  return true;
}

// One shared bit is enough to include a polygon, but exclusion needs all of the mask's bits: with
// an exclude mask of 0x3, attribute 0x1 stays in and 0x3 is dropped.
bool Takes(uint32_t attribute, uint32_t include_mask, uint32_t exclude_mask) {
  if ((attribute & include_mask) == 0) return false;
  if (exclude_mask != 0 && (attribute & exclude_mask) == exclude_mask) return false;
  return (attribute & kTouchNeverHit) != kTouchNeverHit;
}

// A cell coordinate truncated toward zero; anything below -1 (or not a
// number) reads -1 and anything too large for an int INT_MAX, which the
// range tests treat alike.
int CellIndex(float v) {
  // Written as a negated test so that NaN, which fails every comparison, lands here too. A value
  // of -0.5 goes on and truncates to 0, so the strip just before the origin counts as cell 0.
  if (!(v > -1.0f)) return -1;
  if (v >= 2147483520.0f) return INT_MAX;
  return static_cast<int>(v);
}

void EmptyHit(CollisionHit* hit, const Float4& world_point) {
  hit->vContact = {};
  hit->vStop = world_point;
  hit->vNormal = {0.0f, 1.0f, 0.0f, 0.0f};
  hit->bHit = 0;
  hit->fDistance = kNoHitDistance;
  hit->pPolygon = nullptr;
  hit->uAttribute = 0;
}

// The hit's world point and normal taken from the chunk's space to the world.
void ToWorld(CollisionHit* hit, const Matrix44& world) {
  // vContact and fDistance are left alone, so the distance stays in the chunk's units even when
  // the matrix scales.
  hit->vStop = PointTimes(hit->vStop, world);
  hit->vNormal = Unit(DirectionTimes(hit->vNormal, world));
}

void Identity(Matrix44* m) { SetIdentityMatrix(m); }

}  // namespace

TouchPolyStore* GetTouchPolyStore() {
  static TouchPolyStore store;
  return &store;
}

int CompareHitDistance(const CollisionHit& a, const CollisionHit& b) {
  if (a.fDistance < b.fDistance) return -1;
  return a.fDistance > b.fDistance ? 1 : 0;
}

bool TouchPolyStore::Create(int capacity) {
  // Zeroed before anything can fail, so after a false return no index is valid and AddChunk finds
  // the store full.
  count_ = capacity_ = 0;
  if (capacity <= 0) return false;
  CGameMem* mem = GetGameMem();
  // Five arrays, each started on a 16-byte boundary.
  mem->ReserveMain(kAreaName, capacity * kSlotBytes + 5 * 16, 16);
  auto take = [&](size_t element) {
    return mem->AllocInArea(kAreaName, static_cast<int32_t>(element * capacity), 1);
  };
  void* chunks = take(sizeof(const uint8_t*));
  void* sizes = take(sizeof(size_t));
  void* worlds = take(sizeof(Matrix44));
  void* inverses = take(sizeof(Matrix44));
  void* cells = take(sizeof(const uint8_t*));
  if (chunks == nullptr || sizes == nullptr || worlds == nullptr || inverses == nullptr || cells == nullptr) {
    mem->ReleaseArea(kAreaName);
    return false;
  }
  chunks_ = static_cast<const uint8_t**>(chunks);
  sizes_ = static_cast<size_t*>(sizes);
  worlds_ = static_cast<Matrix44*>(worlds);
  inverses_ = static_cast<Matrix44*>(inverses);
  cell_tables_ = static_cast<const uint8_t**>(cells);
  capacity_ = capacity;
  for (int i = 0; i < capacity; ++i) {
    chunks_[i] = cell_tables_[i] = nullptr;
    sizes_[i] = 0;
    Identity(&worlds_[i]);
    Identity(&inverses_[i]);
  }
  return true;
}

void TouchPolyStore::Release() {
  count_ = capacity_ = 0;
  chunks_ = cell_tables_ = nullptr;
  sizes_ = nullptr;
  worlds_ = inverses_ = nullptr;
  GetGameMem()->ReleaseArea(kAreaName);
}

bool TouchPolyStore::Clear() {
  bool used = false;
  for (int i = 0; i < count_; ++i) {
    used = used || chunks_[i] != nullptr;
    chunks_[i] = cell_tables_[i] = nullptr;
    sizes_[i] = 0;
    Identity(&worlds_[i]);
    Identity(&inverses_[i]);
  }
  count_ = 0;
  return used;
}

int TouchPolyStore::AddChunk(const void* chunk, size_t size) {
  if (chunk == nullptr || count_ >= capacity_ || size < kHeaderBytes) return -1;
  const auto* data = static_cast<const uint8_t*>(chunk);
  const int64_t columns = ReadI32(data + 8);
  const int64_t rows = ReadI32(data + 12);
  const int64_t table = ReadI32(data + 40);
  const int64_t extra = ReadI32(data + 48);
  const auto total = static_cast<int64_t>(size);
  // A grid without cells holds nothing, yet its column count would still
  // size every query's walk.
  if (columns <= 0 || rows <= 0 || table < 0 || extra < 0 || extra > total) return -1;
  const int64_t entries = columns * rows;
  // Dividing keeps the test free of overflow. A table that starts past the end gives a quotient of
  // zero or less, which fails as well because entries is at least 1.
  if (entries > (total - table) / 4) return -1;
  for (int64_t e = 0; e < entries; ++e) {
    const int64_t cell = ReadU32(data + table + 4 * e);
    if (cell > total - static_cast<int64_t>(kCellHeaderBytes)) return -1;
    const int64_t polygons = ReadI32(data + cell);
    const int64_t room = total - cell - static_cast<int64_t>(kCellHeaderBytes);
    // A chunk of 1000 bytes with a cell at 100 leaves 884 bytes after the cell's header, room for
    // 11 polygons.
    if (polygons < 0 || polygons > room / static_cast<int64_t>(kPolygonBytes)) return -1;
    const int64_t back_col = ReadI32(data + cell + 8);
    const int64_t back_row = ReadI32(data + cell + 12);
    // A reach may go back by at most the whole grid and never forward, so CellRangeOf can add it
    // without overflow and only has to clamp at zero.
    if (back_col > 0 || back_col < -columns || back_row > 0 || back_row < -rows) return -1;
  }
  const int index = count_;
  chunks_[index] = data;
  sizes_[index] = size;
  cell_tables_[index] = data + table;
  Identity(&worlds_[index]);
  Identity(&inverses_[index]);
  ++count_;
  return index;
}

void TouchPolyStore::SetChunkMatrix(const Matrix44& matrix, int index) {
  ChunkSpace space;
  SetChunkMatrix(matrix, index, &space);
}

bool TouchPolyStore::SetChunkMatrix(const Matrix44& matrix, int index, ChunkSpace* space) {
  if (index < 0 || index >= count_) return false;
  space->world = matrix;
  // The inverse is worked out before the lock is taken, so the lock covers two copies only.
  // Writing both under it keeps a reader from pairing a new world matrix with an old inverse.
  InvertMatrix(&space->inverse, &matrix);
  std::lock_guard<std::mutex> hold(matrix_lock_);
  worlds_[index] = space->world;
  inverses_[index] = space->inverse;
  return true;
}

bool TouchPolyStore::GetChunkSpace(int index, ChunkSpace* space) const {
  if (index < 0 || index >= count_) return false;
  std::lock_guard<std::mutex> hold(matrix_lock_);
  space->world = worlds_[index];
  space->inverse = inverses_[index];
  return true;
}

TouchPolyStore::Chunk TouchPolyStore::ChunkAt(int index) const {
  if (index < 0 || index >= count_) return {nullptr, 0, nullptr};
  return {chunks_[index], sizes_[index], cell_tables_[index]};
}

bool TouchPolyStore::SpaceFor(int index, const ChunkSpace* given, ChunkSpace* out) const {
  // A given pair skips both the lock and the index check, so the callers look the chunk up with
  // ChunkAt first.
  if (given != nullptr) {
    *out = *given;
    return true;
  }
  return GetChunkSpace(index, out);
}

bool TouchPolyStore::CellRangeOf(const Chunk& chunk, const Float4& from, const Float4& to,
                                 TouchCellRange* range) const {
  const uint8_t* h = chunk.data;
  const int columns = ReadI32(h + 8), rows = ReadI32(h + 12);
  const float origin_x = ReadF32(h + 16), origin_z = ReadF32(h + 20);
  const float per_x = ReadF32(h + 32), per_z = ReadF32(h + 36);
  const int c0 = CellIndex((from.x - origin_x) * per_x), c1 = CellIndex((to.x - origin_x) * per_x);
  const int r0 = CellIndex((from.z - origin_z) * per_z), r1 = CellIndex((to.z - origin_z) * per_z);
  if ((c0 < 0 && c1 < 0) || (r0 < 0 && r1 < 0)) return false;
  if ((c0 >= columns && c1 >= columns) || (r0 >= rows && r1 >= rows)) return false;
  // The result is the rectangle around both ends, so a slanted segment also covers cells it never
  // crosses. The refusals above keep each minimum at or below its maximum.
  int min_col = std::max(std::min(c0, c1), 0), max_col = std::min(std::max(c0, c1), columns - 1);
  int min_row = std::max(std::min(r0, r1), 0), max_row = std::min(std::max(r0, r1), rows - 1);
  int lowest_col = min_col, lowest_row = min_row;
  // A cell can ask for cells before it: one in column 7 with a reach of -2 moves the start to
  // column 5. The reaches of cells added this way are not followed in turn.
  for (int row = min_row; row <= max_row; ++row) {
    for (int col = min_col; col <= max_col; ++col) {
      const uint8_t* cell =
          chunk.data + ReadU32(chunk.cells + 4 * (static_cast<size_t>(row) * columns + col));
      lowest_col = std::min(lowest_col, col + ReadI32(cell + 8));
      lowest_row = std::min(lowest_row, row + ReadI32(cell + 12));
    }
  }
  *range = {std::max(lowest_col, 0), std::max(lowest_row, 0), max_col, max_row};
  return true;
}

bool TouchPolyStore::GetCellRange(const Float4& from, const Float4& to, TouchCellRange* range,
                                  int index) const {
  const Chunk chunk = ChunkAt(index);
  return chunk.data != nullptr && CellRangeOf(chunk, from, to, range);
}

template <typename Visit>
void TouchPolyStore::WalkRange(const Chunk& chunk, const TouchCellRange& range, Visit&& visit) const {
  const int columns = ReadI32(chunk.data + 8);
  // The walk order matters to the callers: they replace a hit only by a strictly nearer one, so
  // the first polygon walked wins a tie.
  for (int col = range.min_col; col <= range.max_col; ++col) {
    for (int row = range.min_row; row <= range.max_row; ++row) {
      const uint8_t* cell =
          chunk.data + ReadU32(chunk.cells + 4 * (static_cast<size_t>(row) * columns + col));
      const int count = ReadI32(cell);
      const uint8_t* polygon = cell + kCellHeaderBytes;
      for (int i = 0; i < count; ++i, polygon += kPolygonBytes) visit(polygon);
    }
  }
}

bool TouchPolyStore::IntersectTriangle(const Float4& start, const Float4& direction, float maximum,
                                       const uint8_t* polygon, CollisionHit* hit) {
  const Polygon p = ReadPolygon(polygon);
  const Float4 n = CleanNormal(p.normal);
  const float d = Dot(n, direction);
  if (d == 0.0f) return false;
  // For a floor at y = 2 with normal (0, 1, 0), a start at y = 5 and a direction straight down, d
  // is -1 and t is -(5 - 2) / -1 = 3.
  const float t = -(Dot(n, start) - Dot(n, p.corner[0])) / d;
  if (!(t >= 0.0f) || t > maximum) return false;
  const Float4 at = Add(start, Scale(direction, t));
  if (!InsideEdges(p, n, at)) return false;
  hit->vContact = hit->vStop = {at.x, at.y, at.z, 1.0f};
  hit->vNormal = n;
  hit->fDistance = t;
  hit->pPolygon = polygon;
  hit->uAttribute = p.attribute;
  hit->bHit = 1;
  return true;
}

void TouchPolyStore::HitSegment(CollisionHit* hit, const Float4& start, const Float4& end, int index,
                                uint32_t include_mask, uint32_t exclude_mask, const ChunkSpace* given) const {
  // A miss, a bad index and a zero-length segment all leave the segment's end as the stopping
  // point.
  EmptyHit(hit, end);
  const Chunk chunk = ChunkAt(index);
  ChunkSpace space;
  if (chunk.data == nullptr || !SpaceFor(index, given, &space)) return;
  const Float4 from = PointTimes(start, space.inverse);
  const Float4 to = PointTimes(end, space.inverse);
  const Float4 v = Sub(to, from);
  const float length = Length(v);
  if (!(length > 0.0f)) return;
  const Float4 direction = Scale(v, 1.0f / length);
  TouchCellRange range;
  if (!CellRangeOf(chunk, from, to, &range)) return;
  CollisionHit candidate;
  WalkRange(chunk, range, [&](const uint8_t* polygon) {
    const uint32_t attribute = ReadU32(polygon + 12);
    if (!Takes(attribute, include_mask, exclude_mask)) return;
    const Float4 normal = {ReadF32(polygon), ReadF32(polygon + 4), ReadF32(polygon + 8), 0.0f};
    // Polygons are one-sided here: the segment has to run against the normal, so one coming from
    // behind passes through.
    if (!(Dot(normal, direction) < 0.0f)) return;
    if (IntersectTriangle(from, direction, length, polygon, &candidate) &&
        candidate.fDistance < hit->fDistance) {
      *hit = candidate;
    }
  });
  if (hit->bHit != 0) ToWorld(hit, space.world);
}

void TouchPolyStore::HitWall(CollisionHit* hit, const Float4& start, const Float4& end, float radius,
                             int index, uint32_t exclude_mask, bool single_ray,
                             const ChunkSpace* given) const {
  // A miss leaves the centre at start, whereas HitSegment reports the segment's end.
  EmptyHit(hit, start);
  const Float4 span = Sub(end, start);
  // A sweep that does not move touches nothing (and has no direction).
  if (!(Dot(span, span) > 0.0f)) return;
  // One pair serves all the rays, so a matrix stored meanwhile cannot split the sweep between two
  // poses.
  ChunkSpace space;
  if (ChunkAt(index).data == nullptr || !SpaceFor(index, given, &space)) return;
  const Float4 direction = Unit(span);
  const Float4 reach = Scale(direction, radius);
  const Float4 diagonal = Scale(reach, 0.707f);
  const Float4 side = Cross(direction, {0.0f, 1.0f, 0.0f, 0.0f});
  const int rays = (single_ray || (std::fabs(reach.x) < 0.00001f && std::fabs(reach.z) < 0.00001f)) ? 1 : 3;
  const Float4 back = Unit(Sub(start, end));
  float best = kNoHitDistance;
  CollisionHit candidate;
  for (int ray = 0; ray < rays; ++ray) {
    Float4 offset{};
    // The centre ray probes a full radius past the end; the side rays run half a radius to either
    // side and probe 0.707 of it. For a level sweep of radius 10 that is 10 ahead, or 5 aside and
    // 7.07 ahead.
    Float4 from = start, to = Add(end, reach);
    float pull = radius;
    if (ray > 0) {
      offset = Scale(side, (ray == 1 ? -radius : radius) * 0.5f);
      from = Add(start, offset);
      to = Add(Add(end, diagonal), offset);
      pull = radius * 0.707f;
    }
    HitSegment(&candidate, from, to, index, kHitWall, exclude_mask, &space);
    if (candidate.bHit == 0 || !(candidate.fDistance < best)) continue;
    // Turns the ray's wall point into a centre: back along the sweep by the ray's reach, then
    // sideways to undo the offset. With radius 10 and a wall 100 ahead, the centre ray gives 90.
    candidate.vStop = Sub(Add(candidate.vStop, Scale(back, pull)), offset);
    candidate.vStop.w = 1.0f;
    *hit = candidate;
    best = candidate.fDistance;
    // With radius 10 a centre hit stops 10 short of the wall and a side hit only 7.07. Lowering
    // best by 2.93 lets a side ray win only where its centre would stand nearer to start.
    if (ray == 0) best -= radius * 0.293f;
  }
}

void TouchPolyStore::HitCeiling(CollisionHit* hit, const Float4& from, const Float4& to, int index,
                                const ChunkSpace* space) const {
  HitSegment(hit, from, to, index, kHitCeiling, 0, space);
}

void TouchPolyStore::HitGround(CollisionHit* hit, const Float4& from, const Float4& to, int index,
                               const ChunkSpace* space) const {
  HitSegment(hit, from, to, index, kHitGround, 0, space);
}

bool TouchPolyStore::MatchVertical(const Float4& start, const Float4& direction, const uint8_t* polygon,
                                   CollisionHit* hit) {
  const Polygon p = ReadPolygon(polygon);
  const Float4 n = CleanNormal(p.normal);
  // Unlike IntersectTriangle there is no facing test and no upper limit, so a polygon is found
  // from above and from below. Upright polygons are refused.
  if (n.y == 0.0f) return false;
  const float d = Dot(n, direction);
  if (d == 0.0f) return false;
  const float t = -(Dot(n, start) - Dot(n, p.corner[0])) / d;
  if (!(t >= 0.0f)) return false;
  const Float4 at = Add(start, Scale(direction, t));
  if (!InsideEdges(p, n, at)) return false;
  hit->vContact = hit->vStop = {at.x, at.y, at.z, 1.0f};
  hit->vNormal = n;
  hit->fDistance = t;
  hit->pPolygon = polygon;
  hit->uAttribute = p.attribute;
  hit->bHit = 1;
  return true;
}

CollisionHit TouchPolyStore::CollectVertical(const Float4& point, const Float4& direction, int index,
                                             uint32_t include_mask, CollisionHitList* list,
                                             const ChunkSpace* given) const {
  CollisionHit best;
  EmptyHit(&best, point);
  const Chunk chunk = ChunkAt(index);
  ChunkSpace space;
  if (chunk.data == nullptr || !SpaceFor(index, given, &space)) return best;
  const Float4 start = PointTimes(point, space.inverse);
  // The far end serves only to choose the cells. A vertical direction leaves x and z unchanged, so
  // that is one cell plus its reach back.
  const Float4 end = Add(start, Scale(direction, kNoHitDistance));
  TouchCellRange range;
  if (!CellRangeOf(chunk, start, end, &range)) return best;
  CollisionHit match;
  WalkRange(chunk, range, [&](const uint8_t* polygon) {
    if (!Takes(ReadU32(polygon + 12), include_mask, 0)) return;
    if (!MatchVertical(start, direction, polygon, &match)) return;
    if (list != nullptr) {
      // The list fills in walk order, not by distance. Once it is full, a new hit can only take
      // the place of a farther one.
      if (list->count < list->capacity) {
        list->hits[list->count++] = match;
      } else {
        ReplaceFarther(list, match);
      }
    }
    if (match.fDistance < best.fDistance) best = match;
  });
  if (best.bHit != 0) ToWorld(&best, space.world);
  return best;
}

int TouchPolyStore::CollectBelow(CollisionHit* list, int capacity, const Float4& point, int index,
                                 const ChunkSpace* space) const {
  CollisionHitList hits{list, capacity, 0};
  CollectVertical(point, {0.0f, -1.0f, 0.0f, 0.0f}, index, kHitGround, &hits, space);
  return hits.count;
}

int TouchPolyStore::CollectBelowAndAbove(CollisionHit* list, int capacity, const Float4& point, int index,
                                         const ChunkSpace* space) const {
  const int below = CollectBelow(list, capacity, point, index, space);
  // With a capacity of 8 and 3 hits below, the upper pass gets entries 3 to 7. If the lower pass
  // filled the list, the remaining capacity is 0 and nothing more is written. A polygon exactly at
  // the point's height has distance 0 in both passes and can be listed twice.
  CollisionHitList hits{list + below, capacity - below, 0};
  CollectVertical(point, {0.0f, 1.0f, 0.0f, 0.0f}, index, kHitGround, &hits, space);
  return below + hits.count;
}

void TouchPolyStore::ReplaceFarther(CollisionHitList* list, const CollisionHit& hit) {
  // Runs to capacity rather than count, so the list must be full. With distances 9, 5, 7, a hit at
  // 6 replaces the 9, while a hit at 10 is dropped.
  for (int i = 0; i < list->capacity; ++i) {
    if (list->hits[i].fDistance > hit.fDistance) {
      list->hits[i] = hit;
      return;
    }
  }
}

void TouchPolyStore::SortHits(CollisionHit* list, int count) {
  // Insertion sort: the lists are a few entries long and it keeps equal
  // distances in their order without taking memory.
  for (int i = 1; i < count; ++i) {
    const CollisionHit hit = list[i];
    int j = i;
    for (; j > 0 && CompareHitDistance(hit, list[j - 1]) < 0; --j) list[j] = list[j - 1];
    list[j] = hit;
  }
}
