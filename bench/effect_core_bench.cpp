// The effects core's frame costs. EffMgrUpdate over 2048 playing instances
// of a small effect (one point emitter keeping two particles alive; until
// the particle framework's point kind is registered, the test point kind of
// tests/support/fx_test_nodes.h), with a placement callback like the
// controller's: every instance is placed by a matrix made from its
// placement, for that update only.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "effect/eff_mgr.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_runtime.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_data_writer.h"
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

// Both draw passes over 2048 listed instances of an effect of the particle
// framework's point kind (two points that burst once and stay), on the
// null device: gathering, constants and one batch each, the batches joined
// into shared draws.
void BM_EffMgrDrawPasses2048(benchmark::State& state) {
  qv::test::EffMgrRig rig(qv::test::EffPointKind::kQuiet);
  FxRegisterParticleNodeTypes();
  qv::test::EffectDataPlan plan;
  plan.root.name = "root";
  for (float x : {-0.5f, 0.5f}) {
    qv::test::EffectEmissionPlan e;
    e.burst_mode = 1;
    e.bursts = {{1.0f, 0.0f}};
    e.life_base = 1000000;
    e.fixed_seed = 1;
    qv::test::EffectRecordPlan r;
    r.type = kFxNodePoint;
    qv::test::AddEmission(&r, e);
    r.words.push_back({kFxPointPositionMode, 2});
    r.floats.push_back({kFxPointPositionBase, x});
    plan.root.children.push_back(r);
  }
  if (!rig.Start() ||
      rig.Register(1, "FX_EFF_1", qv::test::BuildEffectData(plan), kEffMgrSlotCount) != kEffMgrSlotCount) {
    state.SkipWithError("the manager did not start");
    return;
  }
  for (int i = 0; i < kEffMgrSlotCount; ++i) {
    EffectPlacement p;
    p.effect_id = 1;
    p.position[0] = static_cast<float>(i % 64);
    EffMgrPlay(p);
  }
  EffMgrUpdate(0.5f);
  FxResetFrameStats();
  EffMgrDrawPassMain();
  EffMgrDrawPassSecond();
  if (FxGetStats()->elements_drawn != 2u * kEffMgrSlotCount) {
    state.SkipWithError("not every instance drew its two points");
    return;
  }
  for (auto _ : state) {
    EffMgrDrawPassMain();
    EffMgrDrawPassSecond();
    FxResetFrameStats();
  }
}
BENCHMARK(BM_EffMgrDrawPasses2048)->Unit(benchmark::kMicrosecond);

// Playing every slot of one effect, then stopping them all at once: each
// play searches the effect's registered slots for the lowest free one.
void BM_EffMgrPlay2048(benchmark::State& state) {
  qv::test::EffMgrRig rig(qv::test::EffPointKind::kQuiet);
  if (!rig.Start() ||
      rig.Register(1, "FX_EFF_1", qv::test::PointEffect(0), kEffMgrSlotCount) != kEffMgrSlotCount) {
    state.SkipWithError("the effect did not register");
    return;
  }
  EffectPlacement p;
  p.effect_id = 1;
  for (auto _ : state) {
    for (int i = 0; i < kEffMgrSlotCount; ++i) benchmark::DoNotOptimize(EffMgrPlay(p));
    if (EffMgrPlay(p) != -1) state.SkipWithError("a play found a free slot in a full pool");
    EffMgrStopAll(1, 1);
  }
}
BENCHMARK(BM_EffMgrPlay2048)->Unit(benchmark::kMillisecond);

}  // namespace
