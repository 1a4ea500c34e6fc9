// One frame's CheckOverlaps, RestorePositions and CheckAttacks over the
// current cast list: 128 casts of mixed shapes (spheres, capsules, sectors,
// axis and oriented boxes) spread over a 4000 x 4000 stage with a few
// clusters whose members touch, and 32 attack objects. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>

#include "cast/attack/attack.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kCasts = 128;
constexpr int kAttacks = 32;
constexpr int kClusters = 8;
constexpr int kClusterSize = 4;  // the first 32 casts stand in clusters
constexpr float kStageHalf = 2000.0f;
constexpr float kPi = 3.1415927f;

// Counts the hits it takes, so the run shows the attacks reach targets.
class Target : public CCast {
 public:
  bool ReceiveAttack(CAtkObj*) override {
    ++hits_;
    return true;
  }
  int hits() const { return hits_; }

 private:
  int hits_ = 0;
};

// The casts and attacks of one frame and where each starts.
struct Stage {
  std::array<Target, kCasts> casts;
  std::array<Float4, kCasts> starts;
  std::array<CAtkObj, kAttacks> attacks;
  std::array<Float4, kAttacks> attack_starts;

  void Build() {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> across(-kStageHalf, kStageHalf);
    std::uniform_real_distribution<float> jitter(-40.0f, 40.0f);
    std::uniform_real_distribution<float> yaw(-kPi, kPi);
    Float4 centres[kClusters];
    for (Float4& c : centres) c = {across(rng), 0.0f, across(rng), 0.0f};

    // Party, enemies, a bystander and a field object in turn.
    const int kinds[] = {0, 1, 1, 2, 4};
    for (int i = 0; i < kCasts; ++i) {
      Target& cast = casts[i];
      cast.Reset();
      cast.SetKind(kinds[i % 5]);
      const int shape = i % 5;  // sphere, capsule, sector, box, oriented box
      cast.SetShapeKind(shape);
      cast.RotationRef().y = yaw(rng);
      if (shape == kShapeCylinderSector) {
        cast.SetRadius(120.0f);
        cast.SetSizeB(1.2f);
      } else if (shape == kShapeBox || shape == kShapeOrientedBox) {
        cast.GetBoxSize() = {60.0f, 80.0f, 45.0f, 0.0f};
      }
      if (i < kClusters * kClusterSize) {
        const Float4& c = centres[i / kClusterSize];
        starts[i] = {c.x + jitter(rng), 0.0f, c.z + jitter(rng), 0.0f};
      } else {
        starts[i] = {across(rng), 0.0f, across(rng), 0.0f};
      }
    }
    // Half the attacks strike into a cluster, half land anywhere.
    for (int a = 0; a < kAttacks; ++a) {
      CAtkObj& attack = attacks[a];
      attack.Reset();
      attack.SetKind(10);
      attack.SetShapeKind(a % 2 == 0 ? kShapeSphere : kShapeCapsule);
      attack.SetRemainingHits(3);
      attack.SetOwner(&casts[(a * 4) % kCasts]);
      if (a % 2 == 0) {
        const Float4& c = centres[(a / 2) % kClusters];
        attack_starts[a] = {c.x + jitter(rng), 0.0f, c.z + jitter(rng), 0.0f};
      } else {
        attack_starts[a] = {across(rng), 0.0f, across(rng), 0.0f};
      }
    }
  }

  // Every cast back where it started, standing still.
  void Restore() {
    for (int i = 0; i < kCasts; ++i) Place(casts[i], starts[i]);
    for (int a = 0; a < kAttacks; ++a) Place(attacks[a], attack_starts[a]);
  }

  int Moved() const {
    int moved = 0;
    for (int i = 0; i < kCasts; ++i) {
      const Float4& p = casts[i].GetCollisionPosition();
      if (p.x != starts[i].x || p.z != starts[i].z) ++moved;
    }
    return moved;
  }
  int Hits() const {
    int hits = 0;
    for (const Target& t : casts) hits += t.hits();
    return hits;
  }

 private:
  static void Place(CCast& cast, const Float4& at) {
    Float4 p = at;
    cast.MoveTo(p);
    cast.StorePosition();
    cast.UpdateBounds();
  }
};

void Frame(CCastCtrl& list) {
  list.CheckOverlaps();
  list.RestorePositions();
  list.CheckAttacks();
}

void BM_CastListFrameChecks(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory map");
    return;
  }
  CCastCtrl& list = *GetCastList(0);
  list.CreateWithAttackList(kCasts, kAttacks);
  auto stage_owner = std::make_unique<Stage>();
  Stage& stage = *stage_owner;
  stage.Build();
  for (Target& cast : stage.casts) list.Append(&cast);
  for (CAtkObj& attack : stage.attacks) list.AddAttack(&attack);

  // One frame untimed, to report how much of the stage is in contact.
  stage.Restore();
  const int hits_before = stage.Hits();
  Frame(list);
  state.counters["moved_casts"] = stage.Moved();
  state.counters["hits_per_frame"] = stage.Hits() - hits_before;

  for (auto _ : state) {
    state.PauseTiming();
    stage.Restore();
    state.ResumeTiming();
    Frame(list);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCasts);

  list.Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_CastListFrameChecks)->Unit(benchmark::kMicrosecond);

}  // namespace
