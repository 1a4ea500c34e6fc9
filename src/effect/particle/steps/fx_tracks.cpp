#include "effect/particle/steps/fx_tracks.h"

#include <cmath>
#include <cstring>

#include "effect/particle/fx_random.h"
#include "effect/runtime/fx_curve.h"
#include "effect/runtime/fx_data.h"

namespace {

// Where one component's fields sit in a key.
struct KeyLayout {
  uint32_t stride;
  uint32_t type;
  uint32_t out_tangent;
  uint32_t in_tangent;
  uint32_t value;
};

constexpr KeyLayout kKey1 = {kFxCurveKeyBytes, 0, 4, 8, 12};
constexpr KeyLayout Key3(uint32_t c) { return {kFxKey3Bytes, 4 * c, 12 + 4 * c, 24 + 4 * c, 36 + 4 * c}; }
constexpr KeyLayout kKey3[3] = {Key3(0), Key3(1), Key3(2)};

enum class Offsets { kNone, kIndependent, kLinked };

float F32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

struct Keys {
  const uint8_t* at = nullptr;
  uint32_t count = 0;
  uint32_t stride = 0;
  const uint8_t* Key(uint32_t i) const { return at + uint64_t{i} * stride; }
  float Time(uint32_t i) const { return F32(Key(i) + stride - 4); }  // time ends every key
};

Keys ReadKeys(const void* track, uint32_t stride) {
  Keys k;
  k.stride = stride;
  if (track == nullptr) return k;
  k.at = FxDataSlot(track, 8);
  k.count = k.at == nullptr ? 0 : U32(static_cast<const uint8_t*>(track));
  return k;
}

// The keys that bound time t and u between them; k0 == k1 when t is
// clamped to the first or last key.
struct Segment {
  uint32_t k0 = 0;
  uint32_t k1 = 0;
  float u = 0.0f;
};

Segment FindSegment(const Keys& keys, float t) {
  const uint32_t n = keys.count;
  // A NaN time (or key time) reads the first key, and a single key alone,
  // as FxCurveSample does.
  if (!(t > keys.Time(0)) || n == 1) return {0, 0, 0.0f};
  if (t >= keys.Time(n - 1)) return {n - 1, n - 1, 0.0f};
  // The first key whose time is not below t; key 0's is.
  uint32_t lo = 1;
  uint32_t hi = n - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (keys.Time(mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const float t0 = keys.Time(lo - 1);
  const float span = keys.Time(lo) - t0;
  return {lo - 1, lo, std::fabs(span) < 1e-6f ? 0.0f : (t - t0) / span};
}

// The same formulas as FxCurveSample, so that a range of 0 gives its
// results bit for bit.
float Interpolate(uint32_t type, float a, float b, float m0, float m1, float u) {
  switch (type) {
    case 0:
      return std::fabs(u - 1.0f) <= 1e-6f ? b : a;
    case 1:
      return a + (b - a) * u;
    case 2:
    case 3: {
      const float u2 = u * u;
      const float u3 = u2 * u;
      return (2 * u3 - 3 * u2 + 1) * a + (3 * u2 - 2 * u3) * b + (u3 - 2 * u2 + u) * m0 + (u3 - u2) * m1;
    }
    default:
      return 0.0f;
  }
}

// The offsets of one key (null: the empty track's), per component.
void KeyOffsets(const uint8_t* key, const void* track, FxCurveSeed seed, const float* range, Offsets mode,
                uint32_t components, float* out) {
  bool spread = false;
  for (uint32_t c = 0; mode != Offsets::kNone && c < components; ++c) spread |= range[c] != 0.0f;
  // Without a range every offset is 0 whatever the draw, so none is drawn.
  if (!spread) {
    for (uint32_t c = 0; c < components; ++c) out[c] = 0.0f;
    return;
  }
  uint32_t s = seed.particle;
  if (key != nullptr) {
    const void* origin = seed.origin != nullptr ? seed.origin : track;
    s += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) - reinterpret_cast<uintptr_t>(origin));
  }
  FxRandom r;
  FxRandomSeed(&r, s);
  float draw = FxRandomUnit(&r);
  for (uint32_t c = 0; c < components; ++c) {
    if (c > 0 && mode == Offsets::kIndependent) draw = FxRandomUnit(&r);
    out[c] = range[c] * (2.0f * draw - 1.0f);
  }
}

// The first `components` components of the track at t into out.
void Evaluate(const void* track, const KeyLayout* layouts, uint32_t components, float* out, float t,
              FxCurveSeed seed, const float* range, Offsets mode) {
  const Keys keys = ReadKeys(track, layouts[0].stride);
  if (keys.count == 0) {
    KeyOffsets(nullptr, track, seed, range, mode, components, out);
    return;
  }
  const Segment seg = FindSegment(keys, t);
  const uint8_t* k0 = keys.Key(seg.k0);
  const uint8_t* k1 = keys.Key(seg.k1);
  float off0[3];
  float off1[3];
  KeyOffsets(k0, track, seed, range, mode, components, off0);
  if (seg.k0 == seg.k1) {
    for (uint32_t c = 0; c < components; ++c) out[c] = F32(k0 + layouts[c].value) + off0[c];
    return;
  }
  KeyOffsets(k1, track, seed, range, mode, components, off1);
  for (uint32_t c = 0; c < components; ++c) {
    const KeyLayout& l = layouts[c];
    out[c] = Interpolate(U32(k0 + l.type), F32(k0 + l.value) + off0[c], F32(k1 + l.value) + off1[c],
                         F32(k0 + l.out_tangent), F32(k1 + l.in_tangent), seg.u);
  }
}

}  // namespace

void FxEvalCurveRandom1(const void* track, float* out, float time, FxCurveSeed seed, const float* range) {
  Evaluate(track, &kKey1, 1, out, time, seed, range, Offsets::kIndependent);
}

void FxEvalCurve3(const void* track, float* out, float time) {
  Evaluate(track, kKey3, 3, out, time, {}, nullptr, Offsets::kNone);
}

void FxEvalCurveRandom3(const void* track, float* out, float time, FxCurveSeed seed, const float* range) {
  Evaluate(track, kKey3, 3, out, time, seed, range, Offsets::kIndependent);
}

void FxEvalCurveRandom3Linked(const void* track, float* out, float time, FxCurveSeed seed,
                              const float* range) {
  Evaluate(track, kKey3, 3, out, time, seed, range, Offsets::kLinked);
}

void FxEvalCurve3X(const void* track, float* out, float time) {
  Evaluate(track, kKey3, 1, out, time, {}, nullptr, Offsets::kNone);
}

void FxEvalCurveRandom3X(const void* track, float* out, float time, FxCurveSeed seed, const float* range) {
  Evaluate(track, kKey3, 1, out, time, seed, range, Offsets::kIndependent);
}
