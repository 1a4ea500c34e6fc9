// One stage frame of 44 active enemies of a fixture character whose script
// brains decide from a small action table: every slot's motion, the
// skeletons and one enemy manager update. The package is only laid out (no
// renderer objects), no effect plays. Built with -DQV_BUILD_BENCHMARKS=ON;
// not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/data/chara_resources.h"
#include "stage/ai/enemy_manager.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr const char* kArea = "ENEMY_BENCH_MEM";
constexpr int32_t kEnemyId = 0x10;

qv::test::CharaPackagePlan EnemyPlan() {
  qv::test::CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
  qv::test::AiEntryPlan ai;
  std::array<int32_t, 22> level{};
  for (int i = 10; i < 20; ++i) level[static_cast<size_t>(i)] = 20;
  ai.levels[1] = level;
  // A rest and a keep-near entry for every level and band.
  ai.entries.push_back({1, 100, 1, 1, 1, 1, 0, 0, 0, 0, 50, -1, -1, 4, 20, -1});
  ai.entries.push_back({1, 100, 1, 1, 1, 1, 0, 0, 0, 0, 50, -1, -1, 0, 20, -1});
  plan.labels["MOTION_0"].raw_entries.push_back(qv::test::CatEntry::Bytes("AI", qv::test::BuildAiEntry(ai)));
  return plan;
}

void BM_EnemyFrame(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  GetCastList(0)->Create(128, nullptr, 0);
  GetCastList(1)->Create(128, nullptr, 0);
  ResetGameSpeed();
  GetGameMem()->Init();
  for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
    GetGameMem()->ReserveArea(kArea, kind, 1 << 20, 16);
  }
  auto resource = std::make_unique<CharaResourceSlot>();
  std::string error;
  if (!qv::test::LoadCharaPackageFiles(&resource->cat, GetGameMem()->FindArea(kArea),
                                       qv::test::BuildCharaPackage(EnemyPlan()), &error, 6,
                                       /*build_objects=*/false)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto manager = std::make_unique<EnemyManager>();
  manager->Reset();
  manager->AllocateMemory(EnemyManager::kSlots, 0);
  for (int i = 0; i < EnemyManager::kSlots; ++i) {
    EnemySpawnRecord r;
    r.character_id = kEnemyId;
    r.resource = resource.get();
    r.position = {static_cast<float>(i % 11) * 150.0f, 0.0f, static_cast<float>(i / 11) * 150.0f, 1.0f};
    if (manager->Spawn(&r) == nullptr) {
      state.SkipWithError("an enemy did not spawn");
      break;
    }
  }

  for (auto _ : state) {
    for (int i = 0; i < EnemyManager::kSlots; ++i) manager->AnimateSlot(i, 0.5f);
    manager->UpdateSkeletons();
    manager->FinishSkeletons();
    manager->Update(0.5f);
    RotateCastLists();
  }
  state.SetItemsProcessed(state.iterations() * EnemyManager::kSlots);

  manager->Release();
  manager.reset();
  resource->cat.Release();
  GetGameMem()->Release();
  GetCastList(0)->Release();
  GetCastList(1)->Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_EnemyFrame);

}  // namespace
