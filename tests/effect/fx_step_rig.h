#pragma once
// A step context for calling steps by hand: a block of emitter-record
// fields that can hold tracks, a small particle record at the cursor and a
// seeded node generator.
#include <array>
#include <cstdint>
#include <cstring>

#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_steps.h"
#include "support/fx_track_writer.h"

struct FxStepRig {
  qv::test::TrackBlock data;
  std::array<float, 16> record{};
  FxRandom random;
  FxStepContext c;

  // `head` bytes of fields before the tracks' keys.
  explicit FxStepRig(uint32_t head, uint32_t seed) : data(head) {
    FxRandomSeed(&random, seed);
    c.emitter_record = data.base();
    c.random = &random;
    Begin();
  }
  // The cursor back at the start of the particle record.
  void Begin() {
    c.record_base = reinterpret_cast<FxParticleRecord*>(record.data());
    c.cursor = 0;
  }
  void Put(uint32_t at, float v) { std::memcpy(data.mutable_bytes() + at, &v, 4); }
  void Triple(uint32_t at, float x, float y, float z) {
    const float v[3] = {x, y, z};
    std::memcpy(data.mutable_bytes() + at, v, 12);
  }
};
