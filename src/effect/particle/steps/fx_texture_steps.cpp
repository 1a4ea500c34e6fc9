/*
 * Steps that animate the texture layers of a particle and turn them into texture coordinates or a
 * matrix. Birth steps write a slice of particle data at the context's current position, update
 * steps change it in place, and output steps copy it into an FxTexLayer; whichever step handles a
 * slice also moves the position past it, so the step order and slice sizes must agree between
 * birth, update and output. A layer's cell rectangle has to be written first, by pattern or split
 * output, then flipped, and read last by the builders together with offset, rotation and scale.
 * Random births and redraws take from the context's shared generator, so reordering them changes
 * the values that follow.
 */
#include "effect/particle/steps/fx_texture_steps.h"

#include <cmath>
#include <cstring>

#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_tracks.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_data.h"

namespace {

constexpr float kFxZeroTest = 0.000001f;

// Views the current slice as floats without moving past it, so the slice must be aligned for
// float. Integer slices are copied with memcpy instead.
float* Slice(FxStepContext* c) { return reinterpret_cast<float*>(FxStepBlock(c)); }

// The mask leaves just layers 0 and 1 reachable: a layer number of 2 lands on layer 0 instead of
// reading past them.
FxTexLayer& Layer(FxStepContext* c, uint32_t layer) { return c->tex_layers[layer & 1]; }

// Products of data words wrap on 32 bits rather than overflow.
int32_t MulWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// An animation slice: frame or cell index, then the time left.
struct Anim {
  // May run beyond the grid in split animation, because OutSplit wraps it when it is read.
  int32_t index = 0;
  // Counted down by time_step; zero or less means the frame or cell is over.
  float time_left = 0.0f;
};

// Does not move the position. The caller has to finish with StoreAnim, or advance by 8 itself when
// it only reads.
Anim LoadAnim(FxStepContext* c) {
  Anim a;
  std::memcpy(&a.index, FxStepBlock(c), 4);
  std::memcpy(&a.time_left, FxStepBlock(c) + 4, 4);
  return a;
}

void StoreAnim(FxStepContext* c, const Anim& a) {
  std::memcpy(FxStepBlock(c), &a.index, 4);
  std::memcpy(FxStepBlock(c) + 4, &a.time_left, 4);
  FxStepAdvance(c, 8);
}

int32_t I32At(const void* p, uint32_t at) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 4);
  return v;
}

// The first 16-bit word of the pattern is the loop flag. Without a pattern nothing loops.
bool PatternLoops(const void* pattern) {
  if (pattern == nullptr) return false;
  uint16_t loop;
  std::memcpy(&loop, pattern, 2);
  return loop != 0;
}

// tick length x duration in time units.
float FrameTime(int32_t tick_length, int32_t duration) {
  // Widening to 64 bits before the multiplication keeps long frames from wrapping, unlike the
  // split cell times, which go through MulWrap.
  return static_cast<float>(int64_t{tick_length} * duration);
}

// The integer part of a float, 0 for NaN and saturated at the int32 range.
int32_t TruncSaturated(float v) {
  // Only NaN differs from itself. The two range tests below matter because casting an out-of-range
  // float to int32_t is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Grids: columns (a power of two) by rows.
template <uint32_t kC, uint32_t kR>
struct Grid {
  static constexpr uint32_t kColumns = kC;
  static constexpr uint32_t kRows = kR;
  static constexpr uint32_t kCells = kC * kR;
  // The base-2 logarithm of the column count, for 2, 4 or 8 columns; other counts would fall
  // through to 3 and give wrong rows.
  static constexpr uint32_t kShift = kC == 2 ? 1 : kC == 4 ? 2 : 3;
};

// Picks a random start time within the smaller of the start limit and one whole pass over the
// grid, then divides it by the cell time: the quotient is the cell, the remainder the time already
// spent in it. With tick length 10, cell duration 3, a 2x2 grid and start limit 9, a cell lasts 30
// and the limit is min(90, 120) = 90. A draw of 130 gives 40, so cell 1 with 30 - 10 + 1 = 21
// left.
template <typename G>
void SplitTimedInit(FxStepContext* c, int32_t tick_length, int32_t cell_duration, int32_t start_limit) {
  const int32_t cell = MulWrap(tick_length, cell_duration);
  // Drawn before the cell time is tested, so the generator moves on by one draw whether or not the
  // result is used.
  const uint32_t r = FxRandomNext(c->random);
  Anim a;
  a.time_left = static_cast<float>(cell) + 1.0f;
  // A cell time not above 0 cannot be divided by: the layer starts and
  // stays on cell 0.
  if (cell > 0) {
    const int32_t all = MulWrap(static_cast<int32_t>(G::kCells), cell);
    const int32_t by_limit = MulWrap(tick_length, start_limit);
    const int32_t limit = by_limit < all ? by_limit : all;
    // A limit of 0 would make the remainder a division by zero, so it means starting at time 0.
    const uint32_t f = limit == 0 ? 0u : r % static_cast<uint32_t>(limit);
    a.index = static_cast<int32_t>(f / static_cast<uint32_t>(cell));
    a.time_left = static_cast<float>(cell - static_cast<int32_t>(f % static_cast<uint32_t>(cell))) + 1.0f;
  }
  StoreAnim(c, a);
}

// Starts on a random cell with its full time. The mask can stand in for a remainder because the
// cell count of each grid used here is a power of two.
template <typename G>
void SplitRandomInit(FxStepContext* c, int32_t tick_length, int32_t cell_duration) {
  Anim a;
  a.index = static_cast<int32_t>(FxRandomNext(c->random) & (G::kCells - 1));
  a.time_left = static_cast<float>(MulWrap(tick_length, cell_duration));
  StoreAnim(c, a);
}

// Jumps to a random cell when the time runs out. The new time replaces the old one, so any
// overshoot is dropped and a long step still causes a single change. The draw may return the same
// cell again.
template <typename G>
void SplitRetime(FxStepContext* c, int32_t tick_length, int32_t cell_duration) {
  const int32_t cell = MulWrap(tick_length, cell_duration);
  Anim a = LoadAnim(c);
  a.time_left -= c->time_step;
  // Written as a negated comparison so that a NaN time also counts as expired and gets replaced. A
  // cell time of 0 or less keeps the birth cell.
  if (!(a.time_left > 0.0f) && cell > 0) {
    a.index = static_cast<int32_t>(FxRandomNext(c->random) & (G::kCells - 1));
    a.time_left = static_cast<float>(cell);
  }
  StoreAnim(c, a);
}

// Converts the index into left, top, width and height as fractions of the texture. On a 4x4 grid
// index 6 is column 6 & 3 = 2 and row 6 >> 2 = 1, giving 0.5, 0.25, 0.25, 0.25; index 22 gives the
// same cell.
template <typename G>
void OutSplit(FxStepContext* c, uint32_t layer) {
  const uint32_t i = static_cast<uint32_t>(LoadAnim(c).index);
  float* cell = Layer(c, layer).cell;
  // The mask wraps a growing index back onto the grid.
  cell[0] = static_cast<float>(i & (G::kColumns - 1)) / static_cast<float>(G::kColumns);
  cell[1] = static_cast<float>((i >> G::kShift) & (G::kRows - 1)) / static_cast<float>(G::kRows);
  cell[2] = 1.0f / static_cast<float>(G::kColumns);
  cell[3] = 1.0f / static_cast<float>(G::kRows);
  FxStepAdvance(c, 8);
}

using Split2x1 = Grid<2, 1>;
using Split2x2 = Grid<2, 2>;
using Split4x1 = Grid<4, 1>;
using Split4x4 = Grid<4, 4>;
using Split8x8 = Grid<8, 8>;

// Leaves the position where it is, so each output step that reads the code must advance by 4
// itself, also when it does not flip.
int32_t FlipCode(FxStepContext* c) {
  int32_t code;
  std::memcpy(&code, FxStepBlock(c), 4);
  return code;
}

void StoreFlipCode(FxStepContext* c, int32_t code) {
  std::memcpy(FxStepBlock(c), &code, 4);
  FxStepAdvance(c, 4);
}

// Moves the origin to the far edge and negates the extent, so the same cell is read backwards.
// Left 0.25 with width 0.5 becomes 0.75 with width -0.5, and still covers 0.25 to 0.75. A second
// flip undoes the first, so the cell must be rewritten before each round of flips.
void FlipU(float* cell) {
  cell[0] += cell[2];
  cell[2] = -cell[2];
}
void FlipV(float* cell) {
  cell[1] += cell[3];
  cell[3] = -cell[3];
}

// Offset, rotation and scale of a layer. `factor` turns track values of
// the rotation from degrees into radians.
float RangeDraw(FxStepContext* c, float base, float range) {
  // Maps a unit draw onto both sides of the base: 0.5 gives the base itself, 0.75 gives base plus
  // half the range.
  return base + (2.0f * FxRandomUnit(c->random) - 1.0f) * range;
}

// Gives each component its own draw and then moves on 12 bytes. Calling it again for velocity and
// acceleration therefore builds the value, velocity, acceleration layout that IntegrateVel and
// IntegrateAcc read.
void RangeDraw3(FxStepContext* c, const float* base, const float* range) {
  float* s = Slice(c);
  for (int i = 0; i < 3; ++i) s[i] = RangeDraw(c, base[i], range[i]);
  FxStepAdvance(c, 12);
}

void Scale3(float* v, float factor) {
  for (int i = 0; i < 3; ++i) v[i] *= factor;
}

// Sets the birth value from the track at age 0. A null range selects the plain evaluation;
// otherwise the seed comes from FxParticleCurveSeed, as in Curve, so birth and later steps
// evaluate the track in the same way.
void CurveInit(FxStepContext* c, const void* track, const float* range, float factor) {
  float* s = Slice(c);
  if (range != nullptr) {
    FxEvalCurveRandom3(track, s, 0.0f, FxParticleCurveSeed(c), range);
  } else {
    FxEvalCurve3(track, s, 0.0f);
  }
  // Applied to the finished result, so for rotations the range is converted along with the track.
  Scale3(s, factor);
  FxStepAdvance(c, 12);
}

// Overwrites the slice from the normalized age, so nothing accumulates from step to step, in
// contrast to AddCurve.
void Curve(FxStepContext* c, const void* track, const float* range, float factor) {
  float* s = Slice(c);
  if (range != nullptr) {
    FxEvalCurveRandom3(track, s, c->normalized_age, FxParticleCurveSeed(c), range);
  } else {
    FxEvalCurve3(track, s, c->normalized_age);
  }
  Scale3(s, factor);
  FxStepAdvance(c, 12);
}

// Treats the track as a rate and adds it, times the time step, to what the slice holds, so a birth
// step must have filled the slice. A rotation rate of 90 over a time step of 0.5 adds 45 degrees,
// stored in radians.
void AddCurve(FxStepContext* c, const void* track, const float* range, float factor) {
  float* s = Slice(c);
  float rate[3];
  if (range != nullptr) {
    FxEvalCurveRandom3(track, rate, c->normalized_age, FxParticleCurveSeed(c), range);
  } else {
    FxEvalCurve3(track, rate, c->normalized_age);
  }
  for (int i = 0; i < 3; ++i) s[i] += rate[i] * factor * c->time_step;
  FxStepAdvance(c, 12);
}

// Expects six floats, the value followed by its velocity, as the birth steps with velocity leave
// them. Used on a 12-byte slice it would take the next slice for velocity.
void IntegrateVel(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegratePosition(s, s + 3, c);
  FxStepAdvance(c, 24);
}

void IntegrateAcc(FxStepContext* c) {
  float* s = Slice(c);
  FxIntegrateVelocity(s, s + 3, s + 6, c);
  FxStepAdvance(c, 36);
}

// Copies just the value, but advances by the size of the whole slice: 12 alone, 24 with velocity,
// 36 with acceleration too. A wrong size makes each following step read the wrong data.
void Out3(FxStepContext* c, float* to, uint32_t bytes) {
  const float* s = Slice(c);
  for (int i = 0; i < 3; ++i) to[i] = s[i];
  FxStepAdvance(c, bytes);
}

// The builders.
float InverseScale(float s) { return std::fabs(s) >= kFxZeroTest ? 1.0f / s : s; }

// t0, t1, ux, vx, uy, vy of the layer's cell with the parts given (null:
// no offset, no rotation, unit scale).
void TexTransform(const FxTexLayer& l, const float* o, const float* a, const float* s, const float* p,
                  float* out) {
  static constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};
  if (o == nullptr) o = kZero;
  // The first two rows of a 3D rotation, left as identity when there is none. The third row is not
  // needed because only u and v come out.
  float r0[3] = {1.0f, 0.0f, 0.0f};
  float r1[3] = {0.0f, 1.0f, 0.0f};
  if (a != nullptr) {
    // The angles are negated because coordinates have to move against the visible motion of the
    // image; the subtracted offset and inverted scale follow the same rule. The rows amount to a
    // turn about y, then x, then z.
    const float sx = std::sin(-a[0]);
    const float cx = std::cos(-a[0]);
    const float sy = std::sin(-a[1]);
    const float cy = std::cos(-a[1]);
    const float sz = std::sin(-a[2]);
    const float cz = std::cos(-a[2]);
    r0[0] = cz * cy - sz * sx * sy;
    r0[1] = -sz * cx;
    r0[2] = cz * sy + sz * sx * cy;
    r1[0] = sz * cy + cz * sx * sy;
    r1[1] = cz * cx;
    r1[2] = sz * sy - cz * sx * cy;
  }
  const float isx = s != nullptr ? InverseScale(s[0]) : 1.0f;
  const float isy = s != nullptr ? InverseScale(s[1]) : 1.0f;
  // The input point (0, 0, 0.5) taken relative to the offset and the pivot. The pivot is read
  // without a null test, so callers that ask for rotation or scale must pass one.
  const float d[3] = {-o[0] - p[0], -o[1] - p[1], 0.5f - o[2] - p[2]};
  const float* cell = l.cell;
  // Rotates and scales about the pivot, then maps the result into the cell. With a full cell, no
  // rotation or offset, scale 2 and pivot 0.5, this gives 0.5 - 0.5 * 0.5 = 0.25 with a step of
  // 0.5, so u runs from 0.25 to 0.75 and the image looks twice as large.
  out[0] = cell[0] + cell[2] * (p[0] + (r0[0] * d[0] + r0[1] * d[1] + r0[2] * d[2]) * isx);
  out[1] = cell[1] + cell[3] * (p[1] + (r1[0] * d[0] + r1[1] * d[1] + r1[2] * d[2]) * isy);
  out[2] = cell[2] * r0[0] * isx;
  out[3] = cell[3] * r1[0] * isy;
  out[4] = cell[2] * r0[1] * isx;
  out[5] = cell[3] * r1[1] * isy;
}

// The cell moved by the offset, without scaling the offset by the cell.
void OffsetTransform(const FxTexLayer& l, const float* o, float* out) {
  // With a cell at 0.25 of width 0.25, an offset of 0.1 gives 0.15 here, while TexTransform would
  // give 0.225. Adding rotation or scale to a layer therefore changes what its offset measures.
  out[0] = l.cell[0] - (o != nullptr ? o[0] : 0.0f);
  out[1] = l.cell[1] - (o != nullptr ? o[1] : 0.0f);
  out[2] = l.cell[2];
  out[3] = 0.0f;
  out[4] = 0.0f;
  out[5] = l.cell[3];
}

// Bits that tell Compute which layer fields to read. A field left out is ignored whatever it still
// holds, so its output step need not have run.
enum Parts : uint32_t { kOffset = 1, kRotation = 2, kScale = 4 };

void Compute(FxStepContext* c, uint32_t layer, uint32_t parts, const float* pivot, float* out) {
  FxTexLayer& l = Layer(c, layer);
  const float* o = (parts & kOffset) != 0 ? l.offset : nullptr;
  // This path does not touch the pivot, which is why the builders with offset alone or no parts
  // can pass null.
  if ((parts & (kRotation | kScale)) == 0) {
    OffsetTransform(l, o, out);
    return;
  }
  TexTransform(l, o, (parts & kRotation) != 0 ? l.rotation : nullptr,
               (parts & kScale) != 0 ? l.scale : nullptr, pivot, out);
}

void BuildUv(FxStepContext* c, uint32_t layer, uint32_t parts, const float* pivot) {
  Compute(c, layer, parts, pivot, Layer(c, layer).uv);
}

void BuildMatrix(FxStepContext* c, uint32_t layer, uint32_t parts, const float* pivot) {
  float t[6];
  Compute(c, layer, parts, pivot, t);
  // Laid out for a row vector (u, v, 0, 1): the u and v steps fill the first two rows and the
  // translation sits in the fourth.
  const float m[16] = {t[2], t[3], 0, 0, t[4], t[5], 0, 0, 0, 0, 1, 0, t[0], t[1], 0, 1};
  std::memcpy(Layer(c, layer).matrix, m, sizeof m);
}

}  // namespace

// Returns 0 for a missing pattern, a count that is not positive or a missing frame table.
// FxPatternFrameAt leans on this: an index that passes its range test implies that the table
// exists.
int32_t FxPatternFrameCount(const void* pattern) {
  if (pattern == nullptr) return 0;
  int16_t count;
  std::memcpy(&count, static_cast<const uint8_t*>(pattern) + 2, 2);
  if (count <= 0 || FxDataSlot(pattern, 8) == nullptr) return 0;
  return count;
}

// Each frame record takes 20 bytes, a 4-byte duration followed by a 16-byte rectangle. An index
// outside the table yields a default-constructed frame, so callers need no range test of their
// own.
FxPatternFrame FxPatternFrameAt(const void* pattern, int32_t index) {
  FxPatternFrame f;
  if (index < 0 || index >= FxPatternFrameCount(pattern)) return f;
  const uint8_t* at = FxDataSlot(pattern, 8) + 20 * static_cast<uint32_t>(index);
  std::memcpy(&f.duration, at, 4);
  std::memcpy(f.rect, at + 4, 16);
  return f;
}

// Pattern animation.
void FxStepTexPatternRandomLimitInit(FxStepContext* c, int32_t start_limit, const void* pattern,
                                     int32_t tick_length) {
  // The word at byte 4 is the pattern's total duration, which caps the start limit; without a
  // pattern it is 0 and the start is time 0.
  const int32_t total = pattern != nullptr ? I32At(pattern, 4) : 0;
  const int32_t limit = total < start_limit ? total : start_limit;
  const uint32_t r = FxRandomNext(c->random);
  int64_t e = limit == 0 ? 0 : r % static_cast<uint32_t>(limit);
  const int32_t count = FxPatternFrameCount(pattern);
  Anim a;
  int64_t left = 0;
  bool found = false;
  // Walks the table, taking off each duration until the start falls inside a frame. With durations
  // 5, 3, 4 and a start of 6, frame 0 leaves 1, which lies within frame 1 with 2 remaining; a tick
  // length of 10 then gives 21 time units.
  for (a.index = 0; a.index < count; ++a.index) {
    const int64_t d = FxPatternFrameAt(pattern, a.index).duration;
    if (e < d) {
      left = d - e;
      found = true;
      break;
    }
    e -= d;
  }
  // No frame holds the start (an empty table, or frames shorter than the
  // total claims): start on the first frame, or the default one.
  if (!found) {
    a.index = 0;
    left = FxPatternFrameAt(pattern, 0).duration;
  }
  a.time_left = static_cast<float>(tick_length * left) + 1.0f;
  StoreAnim(c, a);
}

// Every draw starts a frame at its beginning, so the time left is the full duration plus 1, with
// no partial frame as in the limited start.
void FxStepTexPatternRandomInit(FxStepContext* c, const void* pattern, int32_t tick_length) {
  const int32_t count = FxPatternFrameCount(pattern);
  Anim a;
  a.index = static_cast<int32_t>(FxRandomBelow(c->random, static_cast<uint32_t>(count)));
  a.time_left = FrameTime(tick_length, FxPatternFrameAt(pattern, a.index).duration) + 1.0f;
  StoreAnim(c, a);
}

// Carries the overshoot through as many frames as it spans, so long steps stay in time. With
// frames of 10 units, 5 left and a step of 30, the time falls to -25 and three frames bring it
// back to 5.
void FxStepTexPatternAdvance(FxStepContext* c, const void* pattern, int32_t tick_length) {
  Anim a = LoadAnim(c);
  a.time_left -= c->time_step;
  if (!(a.time_left > 0.0f)) {
    const int32_t count = FxPatternFrameCount(pattern);
    const bool loop = PatternLoops(pattern);
    // Data whose frames add no time would repeat without end: give up
    // after a whole pass over the table that did not move the time on.
    const int32_t pass = count > 0 ? count : 1;
    float pass_start = a.time_left;
    int32_t in_pass = 0;
    do {
      a.index += 1;
      // A pattern that does not loop stays on its last frame and keeps adding that frame's
      // duration. With an empty table this can give -1, which FxPatternFrameAt answers with the
      // default frame.
      if (a.index >= count || a.index < 0) a.index = loop ? 0 : count - 1;
      a.time_left += FrameTime(tick_length, FxPatternFrameAt(pattern, a.index).duration);
      if (++in_pass == pass) {
        // The negated test also leaves the loop when the time is NaN, or when the durations are
        // too small to change a large negative float.
        if (!(a.time_left > pass_start)) break;
        pass_start = a.time_left;
        in_pass = 0;
      }
    } while (!(a.time_left >= kFxZeroTest));
  }
  StoreAnim(c, a);
}

// Picks a new frame on expiry and discards the overshoot, so at most one change happens per step,
// unlike FxStepTexPatternAdvance.
void FxStepTexPatternAdvanceRandom(FxStepContext* c, const void* pattern, int32_t tick_length) {
  Anim a = LoadAnim(c);
  a.time_left -= c->time_step;
  if (!(a.time_left > 0.0f)) {
    const int32_t count = FxPatternFrameCount(pattern);
    a.index = static_cast<int32_t>(FxRandomBelow(c->random, static_cast<uint32_t>(count)));
    a.time_left = FrameTime(tick_length, FxPatternFrameAt(pattern, a.index).duration) + 1.0f;
  }
  StoreAnim(c, a);
}

// Replaces the layer's whole cell, dropping earlier flips, so flip steps belong after it.
void FxOutTexPattern(FxStepContext* c, const void* pattern, uint32_t layer) {
  const FxPatternFrame f = FxPatternFrameAt(pattern, LoadAnim(c).index);
  std::memcpy(Layer(c, layer).cell, f.rect, sizeof f.rect);
  FxStepAdvance(c, 8);
}

// Split animation.
// clang-format off
void FxStepTexSplitTimedInit2x1(FxStepContext* c, int32_t t, int32_t d, int32_t l) { SplitTimedInit<Split2x1>(c, t, d, l); }
void FxStepTexSplitTimedInit2x2(FxStepContext* c, int32_t t, int32_t d, int32_t l) { SplitTimedInit<Split2x2>(c, t, d, l); }
void FxStepTexSplitTimedInit4x1(FxStepContext* c, int32_t t, int32_t d, int32_t l) { SplitTimedInit<Split4x1>(c, t, d, l); }
void FxStepTexSplitTimedInit4x4(FxStepContext* c, int32_t t, int32_t d, int32_t l) { SplitTimedInit<Split4x4>(c, t, d, l); }
void FxStepTexSplitTimedInit8x8(FxStepContext* c, int32_t t, int32_t d, int32_t l) { SplitTimedInit<Split8x8>(c, t, d, l); }
void FxStepTexSplitRandomInit2x1(FxStepContext* c, int32_t t, int32_t d) { SplitRandomInit<Split2x1>(c, t, d); }
void FxStepTexSplitRandomInit2x2(FxStepContext* c, int32_t t, int32_t d) { SplitRandomInit<Split2x2>(c, t, d); }
void FxStepTexSplitRandomInit4x1(FxStepContext* c, int32_t t, int32_t d) { SplitRandomInit<Split4x1>(c, t, d); }
void FxStepTexSplitRandomInit4x4(FxStepContext* c, int32_t t, int32_t d) { SplitRandomInit<Split4x4>(c, t, d); }
void FxStepTexSplitRandomInit8x8(FxStepContext* c, int32_t t, int32_t d) { SplitRandomInit<Split8x8>(c, t, d); }
void FxStepTexSplitRandomRetime2x1(FxStepContext* c, int32_t t, int32_t d) { SplitRetime<Split2x1>(c, t, d); }
void FxStepTexSplitRandomRetime2x2(FxStepContext* c, int32_t t, int32_t d) { SplitRetime<Split2x2>(c, t, d); }
void FxStepTexSplitRandomRetime4x1(FxStepContext* c, int32_t t, int32_t d) { SplitRetime<Split4x1>(c, t, d); }
void FxStepTexSplitRandomRetime4x4(FxStepContext* c, int32_t t, int32_t d) { SplitRetime<Split4x4>(c, t, d); }
void FxStepTexSplitRandomRetime8x8(FxStepContext* c, int32_t t, int32_t d) { SplitRetime<Split8x8>(c, t, d); }
// The slice does not record its grid, so birth, retime and output must use the same one: cell 40
// of an 8x8 grid read as 4x4 would show cell 8.
void FxOutTexSplit2x1(FxStepContext* c, uint32_t layer) { OutSplit<Split2x1>(c, layer); }
void FxOutTexSplit2x2(FxStepContext* c, uint32_t layer) { OutSplit<Split2x2>(c, layer); }
void FxOutTexSplit4x1(FxStepContext* c, uint32_t layer) { OutSplit<Split4x1>(c, layer); }
void FxOutTexSplit4x4(FxStepContext* c, uint32_t layer) { OutSplit<Split4x4>(c, layer); }
void FxOutTexSplit8x8(FxStepContext* c, uint32_t layer) { OutSplit<Split8x8>(c, layer); }
// clang-format on

void FxStepTexSplitAdvance(FxStepContext* c, int32_t tick_length, int32_t cell_duration) {
  // No grid is needed here: the index simply grows and OutSplit wraps it, so the cells repeat in
  // order.
  const int32_t cell = MulWrap(tick_length, cell_duration);
  Anim a = LoadAnim(c);
  a.time_left -= c->time_step;
  // A cell time not above 0 holds the cell.
  if (!(a.time_left > 0.0f) && cell > 0) {
    // Counts the cells to move on in one go. With a cell time of 30 and -70 left, 70 / 30
    // truncates to 2, plus 1 makes 3, and the time becomes 20. At exactly 0 it moves one cell.
    const uint32_t n = static_cast<uint32_t>(TruncSaturated(-a.time_left / static_cast<float>(cell))) + 1u;
    // Adding as unsigned lets the index wrap, and since the grid sizes divide 2^32 the cell order
    // is unbroken across the wrap.
    a.index = static_cast<int32_t>(static_cast<uint32_t>(a.index) + n);
    a.time_left += static_cast<float>(n * static_cast<uint32_t>(cell));
  }
  StoreAnim(c, a);
}

// Flips.
void FxStepTexFlipRandomInit(FxStepContext* c) {
  // Stores 0 or 1, the codes for steps with a single random axis.
  StoreFlipCode(c, static_cast<int32_t>(FxRandomNext(c->random) & 1u));
}
void FxStepTexFlipRandomInit2(FxStepContext* c) {
  // Separate statements fix the order of the two draws. The first decides U in bit 0, the second V
  // in bit 4, giving the codes 0, 1, 16 and 17.
  const uint32_t first = FxRandomNext(c->random);
  const uint32_t second = FxRandomNext(c->random);
  StoreFlipCode(c, static_cast<int32_t>(((second & 1u) << 4) | (first & 1u)));
}
void FxStepSkipTexFlip(FxStepContext* c) { FxStepAdvance(c, 4); }

// Fixed flips own no slice, so the position stays put.
void FxOutTexFlipU(FxStepContext* c, uint32_t layer) { FlipU(Layer(c, layer).cell); }
void FxOutTexFlipV(FxStepContext* c, uint32_t layer) { FlipV(Layer(c, layer).cell); }
void FxOutTexFlipUV(FxStepContext* c, uint32_t layer) {
  FlipU(Layer(c, layer).cell);
  FlipV(Layer(c, layer).cell);
}
void FxOutTexFlipRandomU(FxStepContext* c, uint32_t layer) {
  // Compares with exactly 1, so it belongs with the one-draw birth: code 17 from the two-draw
  // birth would not flip here.
  if (FlipCode(c) == 1) FlipU(Layer(c, layer).cell);
  FxStepAdvance(c, 4);
}
void FxOutTexFlipRandomV(FxStepContext* c, uint32_t layer) {
  if (FlipCode(c) == 1) FlipV(Layer(c, layer).cell);
  FxStepAdvance(c, 4);
}
void FxOutTexFlipRandomUV(FxStepContext* c, uint32_t layer) {
  const int32_t code = FlipCode(c);
  // 17 carries both bits and so passes both tests; 0 passes neither.
  if (code == 1 || code == 17) FlipU(Layer(c, layer).cell);
  if (code == 16 || code == 17) FlipV(Layer(c, layer).cell);
  FxStepAdvance(c, 4);
}
void FxOutTexFlipUAndRandomV(FxStepContext* c, uint32_t layer) {
  FlipU(Layer(c, layer).cell);
  if (FlipCode(c) == 1) FlipV(Layer(c, layer).cell);
  FxStepAdvance(c, 4);
}
void FxOutTexFlipVAndRandomU(FxStepContext* c, uint32_t layer) {
  FlipV(Layer(c, layer).cell);
  if (FlipCode(c) == 1) FlipU(Layer(c, layer).cell);
  FxStepAdvance(c, 4);
}

// Offset.
void FxStepRangeInitTexOffset(FxStepContext* c, const float* base, const float* range) {
  RangeDraw3(c, base, range);
}
void FxStepRangeVelInitTexOffset(FxStepContext* c, const float* base, const float* range,
                                 const float* velocity_base, const float* velocity_range) {
  RangeDraw3(c, base, range);
  RangeDraw3(c, velocity_base, velocity_range);
}
void FxStepRangeVelAccInitTexOffset(FxStepContext* c, const float* base, const float* range,
                                    const float* velocity_base, const float* velocity_range,
                                    const float* acceleration_base, const float* acceleration_range) {
  FxStepRangeVelInitTexOffset(c, base, range, velocity_base, velocity_range);
  RangeDraw3(c, acceleration_base, acceleration_range);
}
void FxStepCurveInitTexOffset(FxStepContext* c, const void* track) { CurveInit(c, track, nullptr, 1.0f); }
void FxStepCurveRandInitTexOffset(FxStepContext* c, const void* track, const float* range) {
  CurveInit(c, track, range, 1.0f);
}
// Leaves the stored offset unchanged but still steps over it, so the next step finds its own
// slice.
void FxStepSkipTexOffset(FxStepContext* c) { FxStepAdvance(c, 12); }
void FxStepIntegrateVelTexOffset(FxStepContext* c) { IntegrateVel(c); }
void FxStepIntegrateAccTexOffset(FxStepContext* c) { IntegrateAcc(c); }
void FxStepCurveTexOffset(FxStepContext* c, const void* track) { Curve(c, track, nullptr, 1.0f); }
void FxStepCurveRandTexOffset(FxStepContext* c, const void* track, const float* range) {
  Curve(c, track, range, 1.0f);
}
void FxStepAddCurveTexOffset(FxStepContext* c, const void* track) { AddCurve(c, track, nullptr, 1.0f); }
void FxStepAddCurveRandTexOffset(FxStepContext* c, const void* track, const float* range) {
  AddCurve(c, track, range, 1.0f);
}
void FxOutTexOffset(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).offset, 12); }
void FxOutTexOffsetSkipVel(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).offset, 24); }
void FxOutTexOffsetSkipVelAcc(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).offset, 36); }

// Rotation: births are the particle rotation's; curves convert degrees.
void FxStepRangeInitTexRotate(FxStepContext* c, const float* base, const float* range) {
  // The values are passed on without conversion here; only the curve steps apply the degree
  // factor.
  FxStepRotationRangeInit(c, base, range);
}
void FxStepRangeVelInitTexRotate(FxStepContext* c, const float* base, const float* range,
                                 const float* velocity_base, const float* velocity_range) {
  FxStepRotationRangeVelInit(c, base, range, velocity_base, velocity_range);
}
void FxStepRangeVelAccInitTexRotate(FxStepContext* c, const float* base, const float* range,
                                    const float* velocity_base, const float* velocity_range,
                                    const float* acceleration_base, const float* acceleration_range) {
  FxStepRotationRangeVelAccInit(c, base, range, velocity_base, velocity_range, acceleration_base,
                                acceleration_range);
}
void FxStepCurveInitTexRotate(FxStepContext* c, const void* track) {
  CurveInit(c, track, nullptr, kFxDegreesToRadians);
}
void FxStepCurveRandInitTexRotate(FxStepContext* c, const void* track, const float* range) {
  CurveInit(c, track, range, kFxDegreesToRadians);
}
void FxStepSkipTexRotate(FxStepContext* c) { FxStepAdvance(c, 12); }
void FxStepIntegrateVelTexRotate(FxStepContext* c) { IntegrateVel(c); }
void FxStepIntegrateAccTexRotate(FxStepContext* c) { IntegrateAcc(c); }
void FxStepCurveTexRotate(FxStepContext* c, const void* track) {
  Curve(c, track, nullptr, kFxDegreesToRadians);
}
void FxStepCurveRandTexRotate(FxStepContext* c, const void* track, const float* range) {
  Curve(c, track, range, kFxDegreesToRadians);
}
void FxStepAddCurveTexRotate(FxStepContext* c, const void* track) {
  AddCurve(c, track, nullptr, kFxDegreesToRadians);
}
void FxStepAddCurveRandTexRotate(FxStepContext* c, const void* track, const float* range) {
  AddCurve(c, track, range, kFxDegreesToRadians);
}
// The slice already holds radians, which TexTransform feeds straight to sine and cosine, so no
// conversion happens on output.
void FxOutTexRotate(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).rotation, 12); }
void FxOutTexRotateSkipVel(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).rotation, 24); }
void FxOutTexRotateSkipVelAcc(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).rotation, 36); }

// Scale.
void FxStepRangeInitTexScale(FxStepContext* c, const float* base, const float* range) {
  // Three components are drawn to fill the 12-byte slice, although TexTransform reads only the
  // first two.
  RangeDraw3(c, base, range);
}
void FxStepRangeVelInitTexScale(FxStepContext* c, const float* base, const float* range,
                                const float* velocity_base, const float* velocity_range) {
  FxStepRangeVelInitTexOffset(c, base, range, velocity_base, velocity_range);
}
void FxStepRangeVelAccInitTexScale(FxStepContext* c, const float* base, const float* range,
                                   const float* velocity_base, const float* velocity_range,
                                   const float* acceleration_base, const float* acceleration_range) {
  FxStepRangeVelAccInitTexOffset(c, base, range, velocity_base, velocity_range, acceleration_base,
                                 acceleration_range);
}
void FxStepCurveInitTexScale(FxStepContext* c, const void* track) { CurveInit(c, track, nullptr, 1.0f); }
void FxStepCurveRandInitTexScale(FxStepContext* c, const void* track, const float* range) {
  CurveInit(c, track, range, 1.0f);
}
void FxStepSkipTexScale(FxStepContext* c) { FxStepAdvance(c, 12); }
void FxStepIntegrateVelTexScale(FxStepContext* c) { IntegrateVel(c); }
void FxStepIntegrateAccTexScale(FxStepContext* c) { IntegrateAcc(c); }
void FxStepCurveTexScale(FxStepContext* c, const void* track) { Curve(c, track, nullptr, 1.0f); }
void FxStepCurveRandTexScale(FxStepContext* c, const void* track, const float* range) {
  Curve(c, track, range, 1.0f);
}
// The rate is added, not multiplied: scale 1 with a rate of 0.5 over a time step of 2 becomes 2.
void FxStepAddCurveTexScale(FxStepContext* c, const void* track) { AddCurve(c, track, nullptr, 1.0f); }
void FxStepAddCurveRandTexScale(FxStepContext* c, const void* track, const float* range) {
  AddCurve(c, track, range, 1.0f);
}
void FxOutTexScale(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).scale, 12); }
void FxOutTexScaleSkipVel(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).scale, 24); }
void FxOutTexScaleSkipVelAcc(FxStepContext* c, uint32_t layer) { Out3(c, Layer(c, layer).scale, 36); }

// The builders.
// clang-format off
void FxBuildTexTransformRot1(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kOffset | kRotation | kScale, p); }
void FxBuildTexTransformOffsetScale(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kOffset | kScale, p); }
void FxBuildTexTransformRot2(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kRotation | kScale, p); }
void FxBuildTexTransformScale(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kScale, p); }
void FxBuildTexTransformRot3(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kOffset | kRotation, p); }
// Goes through OffsetTransform, so the offset counts in texture units, not in cell widths.
void FxBuildTexTransformOffset(FxStepContext* c, uint32_t layer) { BuildUv(c, layer, kOffset, nullptr); }
void FxBuildTexTransformRot4(FxStepContext* c, const float* p, uint32_t layer) { BuildUv(c, layer, kRotation, p); }
void FxBuildTexTransformIdentity(FxStepContext* c, uint32_t layer) { BuildUv(c, layer, 0, nullptr); }
// From here on the same combinations of parts are written to the layer's matrix instead of its uv
// values, so a reader of uv would not see them.
void FxBuildTexTransformRot5(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kOffset | kRotation | kScale, p); }
void FxBuildTexTransform1(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kOffset | kScale, p); }
void FxBuildTexTransformRot6(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kRotation | kScale, p); }
void FxBuildTexTransform2(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kScale, p); }
void FxBuildTexTransformRot7(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kOffset | kRotation, p); }
void FxBuildTexTransform3(FxStepContext* c, uint32_t layer) { BuildMatrix(c, layer, kOffset, nullptr); }
void FxBuildTexTransformRot8(FxStepContext* c, const float* p, uint32_t layer) { BuildMatrix(c, layer, kRotation, p); }
// Even without parts the matrix is not an identity: it still maps 0 to 1 onto the layer's cell,
// flips included.
void FxBuildTexTransform4(FxStepContext* c, uint32_t layer) { BuildMatrix(c, layer, 0, nullptr); }
// clang-format on
