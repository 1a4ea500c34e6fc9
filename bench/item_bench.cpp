// One items update of a full pool of 256: most medals resting away from the
// lead, some falling and bouncing, some flying in and taken, refilled each
// round. No field (no ground below: a falling item drops out and is drawn
// in), no package (no models). Built with -DQV_BUILD_BENCHMARKS=ON; not
// run by the tests.
#include <benchmark/benchmark.h>

#include <memory>

#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "stage/events/event_ctrl.h"
#include "stage/items/item_ctrl.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

CCharacter* g_lead = nullptr;

void Refill(CItemCtrl* items) {
  const Float4 away{1000, 0, 1000, 1};
  const Float4 near{0, 0, 150, 1};
  const Float4 up{1, 2, 0, 1};
  while (items->GetCount() < CItemCtrl::kPoolSize) {
    const int n = items->GetCount();
    if (n % 8 == 0) {
      items->Spawn(kItemKindMedal, away, false, false, true, true, &up, 0);
    } else if (n % 8 == 1) {
      items->Spawn(kItemKindRecovery, near, false, false, false, false, nullptr, 0);
    } else {
      items->Spawn(kItemKindMedal, away, false, n % 3 == 0, false, false, nullptr, 0);
    }
  }
}

void BM_ItemFrame(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  GetCastList(0)->Create(512, nullptr, 0);
  GetCastList(1)->Create(512, nullptr, 0);
  ResetGameSpeed();
  GetGameMem()->Init();
  auto lead = std::make_unique<CCharacter>();
  Float4 at{0, 0, 0, 0};
  lead->SetPosition(at);
  g_lead = lead.get();
  static constexpr EventPartyHooks kParty{.lead = [] { return g_lead; }};
  SetEventPartyHooks(&kParty);
  auto items = std::make_unique<CItemCtrl>();
  items->Init();
  items->Build(ItemBuildRecord{});
  for (auto _ : state) {
    state.PauseTiming();
    Refill(items.get());
    GetCastList(0)->ClearList();
    state.ResumeTiming();
    items->Update(1.0f);
  }
  items->Release();
  SetEventPartyHooks(nullptr);
  g_lead = nullptr;
  GetCastList(0)->Release();
  GetCastList(1)->Release();
  GetGameMem()->Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_ItemFrame);

}  // namespace
