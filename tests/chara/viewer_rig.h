#pragma once
// The character view's part of the rigs: the resource store made, the fake
// loading screen and an idle loader. The file-name database is empty, so
// binding only claims the store's slots; the rig then fills a bound slot
// with a package from the package writer, as the loader would have, and
// the view builds it. At the end the view is stopped and closed and the
// store destroyed. ViewerTest is this on the null-device playable rig.
#include <gtest/gtest.h>

#include <string>

#include "assets/fake_loading_screen.h"
#include "assets/load_queue.h"
#include "chara/data/chara_resources.h"
#include "chara/viewer/viewer_playable.h"
#include "chara/viewer/viewer_stage.h"
#include "game/session_state.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"

struct ViewerWorld {
  static constexpr uint32_t kFirstCostume = 0xC051;
  static constexpr uint32_t kSecondCostume = 0xC052;

  // `area` holds the packages the rig provides.
  void SetUp(GameMemArea* area) {
    area_ = area;
    LoaderFakes().Reset();
    ResetLoader();
    InitCharaResourceStore();
    ASSERT_NE(GetCharaResourceStore(), nullptr);
  }

  void TearDown() {
    ViewerStage::Stop();
    ViewerStage::Teardown();
    DestroyCharaResourceStore();
    ResetLoader();
  }

  static CViewerPlayable2& Viewer() { return ViewerStage::GetViewer(); }

  // Both forms' builds of character `index`, told apart by their costume.
  static void GiveBuilds(int index) {
    CharacterBuild normal{};
    normal.iCostume = static_cast<int32_t>(kFirstCostume);
    CharacterBuild second{};
    second.iCostume = static_cast<int32_t>(kSecondCostume);
    ViewerStage::SetBuild(index, normal, false);
    ViewerStage::SetBuild(index, second, true);
  }

  // Opens the view and asks for the form in its slot; Step then binds
  // (state 3).
  static void OpenAndRequest(int index, bool second) {
    ViewerStage::Setup();
    GiveBuilds(index);
    ViewerStage::SetSlot(second ? index + kSecondFormOffset : index);
    ViewerStage::Request(second);
    ViewerStage::Step();
  }

  // The request's store slot filled with the package's files; false when
  // the request has no slot.
  bool Provide(const CharaResourceRequest& request, const qv::test::CharaPackagePlan& plan) const {
    CharaResourceSlot* slot = GetCharaResourceStore()->FindSlot(request);
    if (slot == nullptr) return false;
    std::string error;
    const bool ok = qv::test::LoadCharaPackageFiles(&slot->cat, area_, qv::test::BuildCharaPackage(plan),
                                                    &error, CharaResourceStore::kLabels, false);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  // Steps until the view runs (at most `steps` steps).
  static void StepUntilRunning(int steps = 4) {
    for (int i = 0; i < steps && !ViewerStage::IsRunning(); ++i) ViewerStage::Step();
  }

  static CCatAsset* PackageOf(const CharaResourceRequest& request) {
    CharaResourceSlot* slot = GetCharaResourceStore()->FindSlot(request);
    return slot != nullptr ? &slot->cat : nullptr;
  }

 private:
  GameMemArea* area_ = nullptr;
};
