#include "effect/runtime/fx_curve.h"

#include <cmath>
#include <cstring>

#include "effect/runtime/fx_data.h"

namespace {

struct Key {
  uint32_t kind;
  float out_tangent;
  float in_tangent;
  float value;
  float time;
};

Key KeyAt(const uint8_t* keys, uint32_t i) {
  Key k;
  const uint8_t* p = keys + uint64_t{i} * kFxCurveKeyBytes;
  std::memcpy(&k.kind, p, 4);
  std::memcpy(&k.out_tangent, p + 4, 4);
  std::memcpy(&k.in_tangent, p + 8, 4);
  std::memcpy(&k.value, p + 12, 4);
  std::memcpy(&k.time, p + 16, 4);
  return k;
}

}  // namespace

float FxCurveSample(const void* curve, float time) {
  if (curve == nullptr) return 0.0f;
  uint32_t n;
  std::memcpy(&n, curve, 4);
  const uint8_t* keys = FxDataSlot(curve, 8);
  if (n == 0 || keys == nullptr) return 0.0f;
  const Key first = KeyAt(keys, 0);
  // A NaN time (or key time) fails every comparison: it reads the first
  // key, and a single key is read alone, so the search below never runs
  // past the keys.
  if (!(time > first.time) || n == 1) return first.value;
  const Key last = KeyAt(keys, n - 1);
  if (time >= last.time) return last.value;
  // The first key whose time is not less than the time; it is not key 0.
  uint32_t lo = 1;
  uint32_t hi = n - 1;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (KeyAt(keys, mid).time < time) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const Key next = KeyAt(keys, lo);
  const Key prev = KeyAt(keys, lo - 1);
  const float span = next.time - prev.time;
  const float e = std::fabs(span) < 1e-6f ? 0.0f : (time - prev.time) / span;
  switch (prev.kind) {
    case 0:
      return std::fabs(e - 1.0f) <= 1e-6f ? next.value : prev.value;
    case 1:
      return prev.value + (next.value - prev.value) * e;
    case 2:
    case 3: {
      const float e2 = e * e;
      const float e3 = e2 * e;
      return (2 * e3 - 3 * e2 + 1) * prev.value + (3 * e2 - 2 * e3) * next.value +
             (e3 - 2 * e2 + e) * prev.out_tangent + (e3 - e2) * next.in_tangent;
    }
    default:
      return 0.0f;
  }
}
