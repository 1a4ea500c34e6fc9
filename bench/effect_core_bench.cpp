// The effects core's frame costs. EffMgrUpdate over 2048 playing instances
// of a small effect (one point emitter keeping two particles alive; until
// the particle framework's point kind is registered, the test point kind of
// tests/support/fx_test_nodes.h), with a placement callback like the
// controller's: every instance is placed by a matrix made from its
// placement, for that update only.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "effect/eff_mgr.h"
#include "support/eff_mgr_rig.h"
#include "system/vector_math.h"

namespace {

void PlaceByMatrix(int32_t handle, EffectPlacement* p) {
  Matrix44 m;
  RotationFromAnglesA(&m, p->rotation[0], p->rotation[1], p->rotation[2]);
  for (int r = 0; r < 3; ++r) {
    m.r[r].x *= p->scale[r];
    m.r[r].y *= p->scale[r];
    m.r[r].z *= p->scale[r];
  }
  m.r[3] = {p->position[0], p->position[1], p->position[2], 1.0f};
  EffMgrSetMatrix(handle, m, 1);
}

void BM_EffMgrUpdate2048(benchmark::State& state) {
  qv::test::EffMgrRig rig(qv::test::EffPointKind::kQuiet);
  if (!rig.Start() ||
      rig.Register(1, "FX_EFF_1", qv::test::PointEffect(0), kEffMgrSlotCount) != kEffMgrSlotCount) {
    state.SkipWithError("the manager did not start");
    return;
  }
  EffMgrSetUserCallback(&PlaceByMatrix);
  uint32_t key = 7;
  for (int i = 0; i < kEffMgrSlotCount; ++i) {
    EffectPlacement p;
    p.effect_id = 1;
    p.position[0] = static_cast<float>(i % 64);
    p.position[2] = static_cast<float>(i / 64);
    p.rotation[1] = 0.01f * static_cast<float>(i);
    key = key * 1103515245u + 12345u;
    p.sort_key = key >> 16;
    EffMgrPlay(p);
  }
  EffMgrUpdate(0.5f);
  for (auto _ : state) {
    EffMgrUpdate(0.5f);
    benchmark::DoNotOptimize(EffMgrDrawCount());
  }
  if (EffMgrDrawCount() != kEffMgrSlotCount) state.SkipWithError("not every instance stayed listed");
  EffMgrSetUserCallback(nullptr);
}
BENCHMARK(BM_EffMgrUpdate2048)->Unit(benchmark::kMicrosecond);

}  // namespace
