// One stage frame of the projectile pool: UpdateProjectiles over 100 active
// projectiles, each homing in on the lead character and carrying an attack
// of its owner's controller, without a field (the fallback box). The hooks
// are the projectile tests' fakes: a real axis rotation, no effects. Built
// with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/fake_projectile_hooks.h"
#include "cast/attack/projectile.h"
#include "cast/attack/projectile_hooks.h"
#include "cast/cast.h"
#include "cast/game_speed.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

class Body : public CCast {
 public:
  Body(int kind, Float4 at, float height) {
    Reset();
    SetKind(kind);
    SetPosition(at);
    SetHeight(height);
  }
};

void BM_UpdateProjectiles(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory map");
    return;
  }
  SetGameTimeScale(1.0f);
  ResetGameSpeed();
  ClearCastSlowMotion();
  FakeProjectileHooks& fakes = InstallFakeProjectileHooks();
  Body enemy(1, {0, 0, -2000, 0}, 100.0f);
  Body lead(0, {0, 100, 0, 0}, 100.0f);
  fakes.lead = &lead;
  CAtkCtrl atk;
  atk.Create(kProjectileCount);
  atk.SetOwner(&enemy);
  atk.SetOwnerCharacter(AsFakeCharacter(&enemy));
  CreateProjectilePool();

  // Around the lead, each flying across its bearing so that it keeps
  // turning.
  for (int i = 0; i < kProjectileCount; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kProjectileCount;
    ProjectileParams p;
    p.Reset();
    p.flight_time = 1e9f;
    p.end_on_contact = false;  // bounces, so that none ends during the run
    p.position = {500.0f * std::sin(a), 150.0f + static_cast<float>(i % 7) * 20.0f, 500.0f * std::cos(a),
                  1.0f};
    p.direction = {std::cos(a), 0.0f, -std::sin(a), 0.0f};
    p.speed = 6.0f;
    p.turn_rates = {1.0f, 3.0f, 0.0f, 0.0f};
    p.cone_degrees = 180;
    p.hit_limit = 3;
    p.base_power = 100;
    FireProjectile(AsFakeCharacter(&enemy), &atk, p, nullptr, 1.0f);
  }
  int carrying = 0;
  for (int i = 0; i < kProjectileCount; ++i)
    carrying += GetProjectileRecord(i)->attack_object != nullptr ? 1 : 0;
  if (carrying != kProjectileCount) state.SkipWithError("not every projectile carries an attack");

  for (auto _ : state) {
    UpdateProjectiles(1.0f);
    benchmark::DoNotOptimize(GetProjectileRecord(0)->velocity);
  }
  state.counters["active"] = GetProjectileCount();

  ReleaseProjectilePool();
  atk.Release();
  SetProjectileHooks(nullptr);
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_UpdateProjectiles)->Unit(benchmark::kMicrosecond);

}  // namespace
