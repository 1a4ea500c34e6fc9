#pragma once
// The random generator every group and emitter node owns: xorshift128 over
// four words (shifts 11, 19, 8), seeded from the node record's fixed seed
// or from one of twelve global counters, one per node kind and copy, so
// that two instances of one effect differ while a fixed seed repeats.
#include <cstdint>

struct FxRandom {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;
  uint32_t w = 0;
};

// The seed mixer f(v) = (v ^ (v >> 30)) * 356714787, on 32 bits.
constexpr uint32_t kFxSeedMultiplier = 356714787u;
constexpr uint32_t FxSeedMix(uint32_t v) { return (v ^ (v >> 30)) * kFxSeedMultiplier; }

// x = f(s), y = f(x) + 1, z = f(y) + 2, w = f(z) + 3: never all zero.
inline void FxRandomSeed(FxRandom* r, uint32_t s) {
  r->x = FxSeedMix(s);
  r->y = FxSeedMix(r->x) + 1u;
  r->z = FxSeedMix(r->y) + 2u;
  r->w = FxSeedMix(r->z) + 3u;
}

// One step; the new w.
inline uint32_t FxRandomNext(FxRandom* r) {
  const uint32_t t = r->x ^ (r->x << 11);
  r->x = r->y;
  r->y = r->z;
  r->z = r->w;
  r->w = r->w ^ (r->w >> 19) ^ t ^ (t >> 8);
  return r->w;
}

// w mod n; 0 when n is 0.
inline uint32_t FxRandomBelow(FxRandom* r, uint32_t n) {
  const uint32_t w = FxRandomNext(r);
  return n == 0 ? 0u : w % n;
}

// [0, 1) in steps of 2^-23, from the top 23 bits of a draw.
float FxRandomUnitOf(uint32_t w);
inline float FxRandomUnit(FxRandom* r) { return FxRandomUnitOf(FxRandomNext(r)); }

// base + u x (2 x range) - range: between base - range and base + range.
inline float FxRandomFloatRange(FxRandom* r, float base, float range) {
  return base + FxRandomUnit(r) * (2.0f * range) - range;
}

// base - range + (w mod (2 x range)), the modulo unsigned and 0 when
// 2 x range is 0; wraps on 32 bits like the rest of the generator.
inline int32_t FxRandomIntRange(FxRandom* r, int32_t base, int32_t range) {
  const uint32_t span = 2u * static_cast<uint32_t>(range);
  const uint32_t w = FxRandomNext(r);
  const uint32_t offset = span == 0 ? 0u : w % span;
  return static_cast<int32_t>(static_cast<uint32_t>(base) - static_cast<uint32_t>(range) + offset);
}

// The kinds that own a generator; each has a counter per copy.
enum class FxSeedKind : uint32_t { kGroup, kQuadB, kQuadA, kModel, kTrail, kPoint };
constexpr uint32_t kFxSeedKinds = 6;
constexpr uint32_t kFxSeedStart = kFxSeedMultiplier;

// Copy A hangs under a group, copy B under the instance.
enum class FxSeedCopy : uint32_t { kA, kB };

// Increases the kind-and-copy counter and answers its new value (the first
// is kFxSeedStart + 1). Safe to call from several threads: each call gets a
// value of its own.
uint32_t FxTakeSeed(FxSeedKind kind, FxSeedCopy copy);
// The counter's current value.
uint32_t FxSeedCounter(FxSeedKind kind, FxSeedCopy copy);
// Seeds from `seed` when `fixed_seed` is not 0, else from the counter.
void FxSeedNodeRandom(FxRandom* r, uint32_t fixed_seed, uint32_t seed, FxSeedKind kind, FxSeedCopy copy);
