// The bend subdivision of the trail writers: points inserted on a
// Catmull-Rom spline where a trail turns by more than the threshold.
#include <cmath>
#include <cstring>

#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_trail.h"
#include "effect/particle/fx_vec3.h"

namespace {

// Serves two units: against squared lengths in FxTrailBendAngle it means a length of 0.001, in
// FxTrailInsertCount it is an angle in radians.
constexpr float kZero = 0.000001f;
constexpr uint32_t kMaxInserted = 99;
constexpr uint32_t kColourAt = 12;
constexpr uint32_t kLayerAt = 16;
constexpr uint32_t kLayerCoordBytes = 8;

void ReadPosition(const uint8_t* vertex, float* p) { std::memcpy(p, vertex, 12); }

const uint8_t* Plus(const uint8_t* window, uint32_t slot, uint32_t vertex_size) {
  return window + uint64_t{2 * slot} * vertex_size;
}
const uint8_t* Minus(const uint8_t* window, uint32_t slot, uint32_t vertex_size) {
  return Plus(window, slot, vertex_size) + vertex_size;
}

// to - from, of the minus vertices of two window slots.
void MinusDelta(const uint8_t* window, uint32_t from, uint32_t to, uint32_t vertex_size, float* out) {
  // The bend is judged on the minus edge alone, so a change of width between points counts toward
  // the angle as well as a turn of the trail.
  float a[3];
  float b[3];
  ReadPosition(Minus(window, from, vertex_size), a);
  ReadPosition(Minus(window, to, vertex_size), b);
  for (int i = 0; i < 3; ++i) out[i] = b[i] - a[i];
}

float F32At(const uint8_t* vertex, uint32_t at) {
  float v;
  std::memcpy(&v, vertex + at, 4);
  return v;
}

// One inserted vertex at s, from the same edge (0 plus, 1 minus) of the
// four pairs: position on the spline, colour bytes and the first layer's
// coordinates between P1 and P2, the layer data after them as P1's.
void InsertVertex(uint8_t* out, const uint8_t* const* pairs, uint32_t edge, float s, uint32_t layers,
                  uint32_t vertex_size) {
  const uint8_t* v[4];
  for (int k = 0; k < 4; ++k) v[k] = pairs[k] + uint64_t{edge} * vertex_size;
  // The cubic Hermite weights. At s = 0.5 they are 0.5, 0.125, 0.5 and -0.125, so evenly spaced
  // points 0, 1, 2, 3 give 0.5 + 0.125 + 1 - 0.125 = 1.5, halfway between P1 and P2.
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = 3 * s2 - 2 * s3;
  const float h11 = s3 - s2;
  // Bytes past the layer data, which a wide vertex has, stay zero.
  std::memset(out, 0, vertex_size);
  for (uint32_t i = 0; i < 3; ++i) {
    const float p0 = F32At(v[0], 4 * i), p1 = F32At(v[1], 4 * i);
    const float p2 = F32At(v[2], 4 * i), p3 = F32At(v[3], 4 * i);
    // Each tangent is half the chord between the two neighbours, so inner segments that share a
    // point also share its tangent and meet without a kink.
    const float m1 = (p2 - p0) / 2;
    const float m2 = (p3 - p1) / 2;
    const float p = h00 * p1 + h10 * m1 + h01 * p2 + h11 * m2;
    std::memcpy(out + 4 * i, &p, 4);
  }
  // Each byte is blended on its own and truncated: 0 and 255 at s = 0.5 give 127.
  for (uint32_t i = 0; i < 4; ++i) {
    const float c1 = v[1][kColourAt + i];
    const float c2 = v[2][kColourAt + i];
    out[kColourAt + i] = static_cast<uint8_t>(static_cast<int>((c2 - c1) * s + c1));
  }
  // Needed before the copy below: without layers `end` would lie before `rest_at` and the unsigned
  // length would wrap to a huge value.
  if (layers == 0) return;
  for (uint32_t i = 0; i < 2; ++i) {
    const float t1 = F32At(v[1], kLayerAt + 4 * i);
    const float t2 = F32At(v[2], kLayerAt + 4 * i);
    const float t = (t2 - t1) * s + t1;
    std::memcpy(out + kLayerAt + 4 * i, &t, 4);
  }
  const uint32_t rest_at = kLayerAt + kLayerCoordBytes;
  const uint32_t end = kFxQuadVertexBytes + kFxQuadLayerVertexBytes * layers;
  std::memcpy(out + rest_at, v[1] + rest_at, end - rest_at);
}

uint8_t* Insert(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size,
                uint32_t layers) {
  if (n == 0) return out;
  // Cuts the segment into n + 1 equal parts and leaves out both ends, which the callers copy: n =
  // 3 gives s = 0.25, 0.5 and 0.75.
  const float step = 1.0f / static_cast<float>(n + 1);
  float s = step;
  for (uint32_t i = 0; i < n; ++i, s += step) {
    InsertVertex(out, pairs, 0, s, layers, vertex_size);
    out += vertex_size;
    InsertVertex(out, pairs, 1, s, layers, vertex_size);
    out += vertex_size;
  }
  return out;
}

uint8_t* CopyPair(uint8_t* out, const uint8_t* window, uint32_t slot, uint32_t vertex_size) {
  std::memcpy(out, Plus(window, slot, vertex_size), uint64_t{2} * vertex_size);
  return out + uint64_t{2} * vertex_size;
}

// Room for `vertices` more vertices before `end` (none given: no limit).
bool Fits(const uint8_t* out, const uint8_t* end, uint64_t vertices, uint32_t vertex_size) {
  if (end == nullptr) return true;
  // The order test comes first because a negative distance would turn into a huge unsigned room.
  return out != nullptr && out <= end && static_cast<uint64_t>(end - out) >= vertices * vertex_size;
}

uint32_t Inserts(const uint8_t* window, uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1, float theta,
                 uint32_t vertex_size) {
  float a[3];
  float b[3];
  MinusDelta(window, a0, a1, vertex_size, a);
  MinusDelta(window, b0, b1, vertex_size, b);
  return FxTrailInsertCount(FxTrailBendAngle(a, b), theta);
}

}  // namespace

float FxTrailBendAngle(const float* a, const float* b) {
  const float la = FxDot3(a, a);
  const float lb = FxDot3(b, b);
  // Only a segment without length has no direction; a right angle bends
  // like any other.
  if (la < kZero || lb < kZero) return 0.0f;
  const float na = std::sqrt(la);
  const float nb = std::sqrt(lb);
  const float dot = (a[0] / na) * (b[0] / nb) + (a[1] / na) * (b[1] / nb) + (a[2] / na) * (b[2] / nb);
  // Rounding can carry the dot product of parallel directions just past 1, where acos answers NaN;
  // FxTrailInsertCount takes that as no bend.
  return std::acos(dot);
}

uint32_t FxTrailInsertCount(float angle, float theta) {
  if (std::isnan(angle) || angle < theta || std::fabs(angle) < kZero) return 0;
  // An angle of 0.5 at threshold 0.2 gives 2.5, rounded up to 3 parts, so 2 inserted pairs. An
  // angle equal to the threshold is one part and inserts none.
  const float q = angle / theta;
  const double c = std::ceil(static_cast<double>(q)) - 1.0;
  if (!(c > 0.0)) return 0;
  // Compared before the cast: a theta of 0 makes c infinite, which uint32_t cannot hold, and the
  // answer is then 99.
  return c >= kMaxInserted ? kMaxInserted : static_cast<uint32_t>(c);
}

uint8_t* FxTrailSplineInsert0(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size) {
  return Insert(out, pairs, n, vertex_size, 0);
}
uint8_t* FxTrailSplineInsert1(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size) {
  return Insert(out, pairs, n, vertex_size, 1);
}
uint8_t* FxTrailSplineInsert2(uint8_t* out, const uint8_t* const* pairs, uint32_t n, uint32_t vertex_size) {
  return Insert(out, pairs, n, vertex_size, 2);
}

// Call it for points 0, 1, 2 and so on in order, with *slot at 0 when a trail starts. Output lags
// one point behind, since a segment's bend needs the point after it: point 2 releases segment 0-1,
// point 3 releases segment 1-2. *slot goes 0, 1, 2, 3 and then stays at 3, because each later
// point pushes out the oldest pair. FxTrailSubdivide releases the last segment.
void FxTrailSubdivideSegment(FxTrailInsertFn insert, FxStepContext*, float theta, uint32_t* slot,
                             uint8_t** out, uint8_t* window, uint32_t point_index, uint32_t vertex_size,
                             bool first_trail, const uint8_t* end) {
  const uint64_t pair = uint64_t{2} * vertex_size;
  if (point_index == 1) {
    *slot = 2;
    return;
  }
  if (point_index == 0) {
    if (!Fits(*out, end, (first_trail ? 2 : 3), vertex_size)) {
      *out = nullptr;
      return;
    }
    if (!first_trail) {
      std::memcpy(*out, Plus(window, *slot, vertex_size), vertex_size);
      *out += vertex_size;
    }
    *out = CopyPair(*out, window, *slot, vertex_size);
    *slot = 1;
    return;
  }
  // The first segment (point 2) has no point before it: a runs along it,
  // b along the next. An inner one compares the segments on either side.
  const bool first_segment = point_index == 2;
  const uint32_t n = first_segment ? Inserts(window, 0, 1, 1, 2, theta, vertex_size)
                                   : Inserts(window, 0, 1, 2, 3, theta, vertex_size);
  // Room for the whole segment is checked before its first byte is written, so a segment is
  // complete or absent.
  if (!Fits(*out, end, 2 * uint64_t{n} + 2, vertex_size)) {
    *out = nullptr;
    return;
  }
  // P0 is P1 itself on the first segment.
  const uint32_t p1 = first_segment ? 0 : 1;
  // The first segment takes slots 0, 0, 1, 2 and an inner one 0, 1, 2, 3. The pointers lead into
  // the window, so it may move only after the insertion and the copy.
  const uint8_t* pairs[4] = {Plus(window, 0, vertex_size), Plus(window, p1, vertex_size),
                             Plus(window, p1 + 1, vertex_size), Plus(window, p1 + 2, vertex_size)};
  *out = insert(*out, pairs, n, vertex_size);
  *out = CopyPair(*out, window, p1 + 1, vertex_size);
  // The ranges overlap, hence memmove. After the first segment slot 3 is still free and nothing
  // has to move.
  if (!first_segment) std::memmove(window, window + pair, 3 * pair);
  *slot = 3;
}

uint8_t* FxTrailSubdivide(float theta, uint32_t last_slot, uint8_t* out, const uint8_t* window,
                          uint32_t texture_count, uint32_t vertex_size, const uint8_t* end) {
  uint32_t n = 0;
  // A trail of two points has no bend to measure and stays straight.
  if (last_slot >= 2) n = Inserts(window, 0, 1, 1, 2, theta, vertex_size);
  if (!Fits(out, end, 2 * uint64_t{n} + 2, vertex_size)) return nullptr;
  if (n != 0) {
    // No point follows the last one, so P2 doubles as P3 and the end tangent becomes half the last
    // segment.
    const uint8_t* pairs[4] = {Plus(window, 0, vertex_size), Plus(window, 1, vertex_size),
                               Plus(window, 2, vertex_size), Plus(window, 2, vertex_size)};
    out = Insert(out, pairs, n, vertex_size, texture_count > 2 ? 2 : texture_count);
  }
  return CopyPair(out, window, last_slot, vertex_size);
}
