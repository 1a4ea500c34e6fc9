#include "effect/particle/fx_random.h"

#include <atomic>
#include <bit>

namespace {

// One per kind and copy. Instances may be created on more than one thread;
// relaxed increments hand out distinct values without ordering anything
// else, and the same values as plain words when creation is sequential.
std::atomic<uint32_t> g_seed_counters[kFxSeedKinds][2] = {
    {kFxSeedStart, kFxSeedStart}, {kFxSeedStart, kFxSeedStart}, {kFxSeedStart, kFxSeedStart},
    {kFxSeedStart, kFxSeedStart}, {kFxSeedStart, kFxSeedStart}, {kFxSeedStart, kFxSeedStart},
};

std::atomic<uint32_t>& Counter(FxSeedKind kind, FxSeedCopy copy) {
  return g_seed_counters[static_cast<uint32_t>(kind) % kFxSeedKinds][static_cast<uint32_t>(copy) & 1u];
}

}  // namespace

float FxRandomUnitOf(uint32_t w) { return std::bit_cast<float>(0x3f800000u | (w >> 9)) - 1.0f; }

uint32_t FxTakeSeed(FxSeedKind kind, FxSeedCopy copy) {
  return Counter(kind, copy).fetch_add(1, std::memory_order_relaxed) + 1u;
}

uint32_t FxSeedCounter(FxSeedKind kind, FxSeedCopy copy) {
  return Counter(kind, copy).load(std::memory_order_relaxed);
}

void FxSeedNodeRandom(FxRandom* r, uint32_t fixed_seed, uint32_t seed, FxSeedKind kind, FxSeedCopy copy) {
  FxRandomSeed(r, fixed_seed != 0 ? seed : FxTakeSeed(kind, copy));
}
