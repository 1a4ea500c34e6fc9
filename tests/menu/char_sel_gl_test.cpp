// The character select's big panel drawn on the GL device (headless) with
// the common UI camera over the char-select writer's package, and read
// back: meshes 1..3 in the tint of the pick's character, the others as
// they are, and the tinted meshes black while the panel is idle.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/menu_buttons.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "support/char_sel_writer.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/tint_checks.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

class CharSelGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/charsel.cat", BuildCharSelPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"CHARSEL", "", "", "CHARSEL", "ui/charsel.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    QuestRowPlan row;
    row.name = "q_gl";
    row.marks_a = 1u << 3 | 1u << 5;
    scenario_.emplace(ScenarioPlan{{{2, 1, "SET_ACCE009", 0, -1}}, {}, {row}, {{"q_gl", 0, 1}}});
    SetCurrentMissionId(0);
    SetGameMode(0);
    MarkTutorialSeen(4);

    CMenuCharSel::Construct();
    sel_ = GetCharSelMenu();
    sel_->Init();
    sel_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    sel_->Bind();
    ASSERT_NE(sel_->GetLayer().GetRowModel(15), nullptr);
  }
  void TearDown() override {
    if (sel_ != nullptr) sel_->Release();
    CMenuCharSel::Destroy();
    scenario_.reset();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  // One frame of the owner's passes, with buttons pressed in it.
  void Frame(uint32_t pressed = 0) {
    ClearMenuInput();
    AddMenuButtonsPressed(pressed);
    sel_->Update();
    sel_->AdvanceModels(1.0f);
  }
  std::vector<uint32_t> Draw() {
    BeginModelFrame(kBackground);
    sel_->UpdateModels();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // The pixel at the centre of the lead panel's quad i.
  uint32_t AtPanelQuad(const std::vector<uint32_t>& pixels, int i) const {
    const Matrix44 world = sel_->PanelWorld(0);
    return AtScreen(pixels, 480.0f + world.r[3].x + CharSelPanelQuadX(i), 272.0f - world.r[3].y);
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  CMenuCharSel* sel_ = nullptr;
};

TEST_F(CharSelGlTest, TheLeadPanelTintsMeshesOneToThreeAndBlacksThemWhileIdle) {
  sel_->Start(0, -1);
  sel_->PlayOpen(true);
  for (int n = 0; n < 20 && sel_->GetState() != CMenuCharSel::kRunning; ++n) Frame();
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
  ASSERT_EQ(sel_->GetFirstChara(), 3);
  Frame(kMenuButtonDecide);
  ASSERT_EQ(sel_->GetPickedCount(), 1);
  for (int n = 0; n < 10; ++n) Frame();
  const Matrix44 world = sel_->PanelWorld(0);
  EXPECT_FLOAT_EQ(world.r[3].x, kCharSelAnchorNodes[1].x + 282.0f) << "two panels: the lead's at j_2P_1st";
  EXPECT_FLOAT_EQ(world.r[3].y, kCharSelAnchorNodes[1].y);

  const std::vector<uint32_t> picked = Draw();
  const Float4 tint{0.59765625f, 0.9921875f, 0.67578125f, 1.0f};
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    ExpectTint(AtPanelQuad(picked, i), argb::kWhite, tint);
  }
  // The picture shows the character's pattern, untinted.
  const auto colour = CharSelPatternColour(1, 3);
  const uint32_t picture = 0xFF000000u | uint32_t{colour[0]} << 16 | uint32_t{colour[1]} << 8 | colour[2];
  ExpectTint(AtPanelQuad(picked, 0), picture, {1, 1, 1, 1});
  const auto name = CharSelPatternColour(2, 3);
  ExpectTint(AtPanelQuad(picked, 4), 0xFF000000u | uint32_t{name[0]} << 16 | uint32_t{name[1]} << 8 | name[2],
             {1, 1, 1, 1});

  // Undone: the panel plays out its clip in the idle state, tint zero.
  Frame(kMenuButtonCancel);
  ASSERT_EQ(sel_->GetPanelState(0), CMenuCharSel::kPanelIdle);
  const std::vector<uint32_t> idle = Draw();
  ExpectTint(AtPanelQuad(idle, 0), picture, {1, 1, 1, 1});
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(AtPanelQuad(idle, i) & 0xFFFFFFu, 0u);
  }
}

}  // namespace
}  // namespace qv::test
