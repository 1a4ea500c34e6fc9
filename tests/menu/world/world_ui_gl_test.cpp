// The world-map hub's widget set drawn on the GL device (headless) with
// the common UI camera over the world writer's package, and read back:
// the hub menu's frame-only draw leaves out the entry meshes, the hide
// flag leaves out the map and the place list although they are open, the
// quest entry's NEW mark shows once set, and the city spots lie over the
// city menu only during the city-event list.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "menu/world/world_ui.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/ui_rig_writer.h"
#include "support/world_ui_writer.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

class WorldUiGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    std::vector<UiRigLayout> layouts = CommonWinLayouts();
    for (UiRigLayout& l : MessageWinLayouts()) layouts.push_back(std::move(l));
    LoadCommonUiPackage(BuildUiRigPackage(layouts));
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/world.cat", BuildWorldUiPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"WORLD", "", "", "WORLD", "ui/world.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    // One open quest on place 0.
    ScenarioPlan scenario;
    QuestRowPlan row;
    row.name = "q_a";
    row.marks_a = 0x3FF;
    scenario.quests.push_back(row);
    scenario.quest_events.push_back({"q_a", 1, 1, {}});
    scenario.flags.push_back({0, 1, "q_a"});
    scenario.flags.push_back({0, 1, "Op_q_a"});
    scenario_.emplace(scenario);
    SetFlagValue("Op_q_a", 1);

    WorldUi::Construct();
    world_ = GetWorldUi();
    world_->Init();
    ASSERT_TRUE(world_->Load());
    ASSERT_GE(StepUntilIdle(), 0);
    ASSERT_TRUE(world_->Bind());
  }
  void TearDown() override {
    if (world_ != nullptr) world_->Release();
    WorldUi::Destroy();
    scenario_.reset();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  std::vector<uint32_t> Draw() {
    BeginModelFrame(kBackground);
    world_->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // Frames of the hub until the widget plays its clip, then two draws (a
  // part shows from its second draw on).
  void Settle(CMenuBaseUi* widget, int clip) {
    for (int n = 0; n < 100 && !widget->IsClipCurrent(clip); ++n) {
      world_->Move();
      world_->Update(1.0f);
    }
    ASSERT_TRUE(widget->IsClipCurrent(clip));
    Draw();
    world_->Move();
    world_->Update(1.0f);
  }
  uint32_t AtLayout(const std::vector<uint32_t>& pixels, UiQuadPoint at) const {
    return AtScreen(pixels, 480.0f + at.x, 272.0f - at.y);
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  WorldUi* world_ = nullptr;
};

TEST_F(WorldUiGlTest, HideFlagDrawsTheHubMenuFrameOnlyAndNeitherMapNorPlaceList) {
  const int ids[1] = {0};
  world_->SetPlaceList(1, ids, nullptr);
  world_->OpenHub();
  ASSERT_NO_FATAL_FAILURE(Settle(world_->GetMenu(), 1));
  world_->OpenPlaceList();
  ASSERT_NO_FATAL_FAILURE(Settle(world_->GetPlaceList(), 2));
  // A corner only the map covers.
  const UiQuadPoint map_only = {440.0f, -240.0f};
  const UiQuadPoint list_row = WorldListMeshCentre(0);
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    world_->SetHideMap(hide);
    const std::vector<uint32_t> pixels = Draw();
    for (int m = 0; m < 16; ++m) {
      const bool entry = m >= 1 && m <= 12;
      const uint32_t want = entry && hide ? Argb(kWorldMapColour) : Argb(WorldMenuColour(m));
      // With the map hidden, nothing lies under the entries.
      EXPECT_EQ(AtLayout(pixels, WorldMenuMeshCentre(m)), entry && hide ? kBackground : want) << "mesh " << m;
    }
    EXPECT_EQ(AtLayout(pixels, map_only), hide ? kBackground : Argb(kWorldMapColour));
    EXPECT_EQ(AtLayout(pixels, list_row), hide ? kBackground : Argb(kWorldListColour));
    // The list's second mesh has no place: hidden either way.
    EXPECT_EQ(AtLayout(pixels, WorldListMeshCentre(1)), hide ? kBackground : Argb(kWorldMapColour));
  }
}

TEST_F(WorldUiGlTest, TheQuestEntryWearsItsNewMarkOnceAPlaceHasAnUnclearedQuest) {
  world_->OpenHub();
  ASSERT_NO_FATAL_FAILURE(Settle(world_->GetMenu(), 1));
  // The marks' bones: right of the entries, 40 apart from y 200.
  const UiQuadPoint quest_mark = {420.0f, 200.0f};
  const UiQuadPoint setup_mark = {420.0f, 120.0f};
  const std::vector<uint32_t> before = Draw();
  EXPECT_NE(AtLayout(before, quest_mark), Argb(kCommonNewColour));
  const uint8_t bytes[2] = {0, 1};
  world_->SetQuestNew(2, bytes);
  // The mark's part shows from its second draw on.
  for (int n = 0; n < 2; ++n) {
    Draw();
    world_->Move();
    world_->Update(1.0f);
  }
  const std::vector<uint32_t> after = Draw();
  EXPECT_EQ(AtLayout(after, quest_mark), Argb(kCommonNewColour));
  EXPECT_NE(AtLayout(after, setup_mark), Argb(kCommonNewColour));
}

TEST_F(WorldUiGlTest, CitySpotsLieOverTheCityMenuOnlyDuringTheEventList) {
  world_->SetHideMap(true);
  world_->OpenCityMenu();
  ASSERT_NO_FATAL_FAILURE(Settle(world_->GetCityMenu(), 1));
  ASSERT_TRUE(world_->GetCitySpots()->IsClipCurrent(2));
  const struct {
    int step;
    uint32_t colour;
  } cases[] = {{0, Argb(kWorldCityColour)},
               {kWorldStepCityEvents, Argb(kWorldSpotColour)},
               {25, Argb(kWorldCityColour)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    world_->SetStep(c.step);
    const std::vector<uint32_t> pixels = Draw();
    EXPECT_EQ(AtLayout(pixels, kWorldSpotCentre), c.colour);
    // Outside the spots: the menu either way.
    EXPECT_EQ(AtLayout(pixels, {kWorldCityCentre.x, kWorldCityCentre.y + 90.0f}), Argb(kWorldCityColour));
  }
}

}  // namespace
}  // namespace qv::test
