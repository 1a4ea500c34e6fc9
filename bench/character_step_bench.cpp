// One frame of 48 appeared characters (a party and the enemy slots of a
// stage): the step with its phases, knock-back and push, then the motion,
// skeleton, post-update and late-update passes with a timeline of hide
// windows, and the frame's cast lists rotated. The characters hold no
// models, so this measures the character's own per-frame work. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kCharacters = 48;

void BM_CharacterFrame(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  GetCastList(0)->Create(128, nullptr, 0);
  GetCastList(1)->Create(128, nullptr, 0);
  ResetGameSpeed();

  const HideWindow windows[] = {{0, 10, 12}, {0, 40, 45}};
  TimelineRecord timeline{};
  timeline.iPresent = 1;
  timeline.arrays[kTimelineHideWindows] = {2, windows};

  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->Reset();
    c->SetKind(i < 4 ? 0 : 1);
    c->bAppeared = 1;
    c->fMotionMoveScale = 1.0f;
    c->pCurTimeline = &timeline;
    characters.push_back(std::move(c));
  }

  int frame = 0;
  for (auto _ : state) {
    for (auto& c : characters) {
      // A hit now and then keeps the knock-back and push decays busy.
      if (frame % 30 == 0) {
        c->vKnockVelocity = {12.0f, 0.0f, 4.0f, 0.0f};
        c->fKnockDamping = 0.5f;
        c->SetPushVelocity({0.0f, 0.0f, 6.0f, 0.0f}, 0.8f);
      }
      c->Step(0.5f);
    }
    for (auto& c : characters) {
      c->UpdateMotion(0.5f);
      c->fMotionFrame = static_cast<float>(frame % 100);
      c->UpdateSkeleton();
    }
    for (auto& c : characters) c->PostUpdate();
    for (auto& c : characters) c->LateUpdate();
    RotateCastLists();
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);

  for (auto& c : characters) c->Release();
  characters.clear();
  GetCastList(0)->Release();
  GetCastList(1)->Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_CharacterFrame);

}  // namespace
