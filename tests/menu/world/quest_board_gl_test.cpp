// The quest board drawn on the GL device (headless) with the common UI
// camera over the quest writer's package, and read back: its three parts
// show only once an update has marked them drawn, the start button stands
// at the detail window's "j_start" node, and the list shows one row window
// per quest.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "menu/char_sel_menu.h"
#include "menu/world/quest_board.h"
#include "support/common_win_writer.h"
#include "support/fnm_writer.h"
#include "support/message_win_writer.h"
#include "support/quest_ui_writer.h"
#include "support/save_file_writer.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/ui_rig_writer.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

// Packs the first three bytes as opaque ARGB so that fixture colours compare directly with the
// pixels read back: {0x10, 0x20, 0x30, n} gives 0xFF102030 whatever n is.
uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

class QuestBoardGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    // A fatal failure inside the base SetUp() only returns from that function, so it has to be
    // asked for here before going on.
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    std::vector<UiRigLayout> layouts = CommonWinLayouts();
    for (UiRigLayout& l : MessageWinLayouts()) layouts.push_back(std::move(l));
    LoadCommonUiPackage(BuildUiRigPackage(layouts));
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/quest.cat", BuildQuestUiPackage()));
    FnmPlan plan;
    // The path in this entry has to stay the one the package was just written to, relative to the
    // data folder.
    plan.tables = {FnmTable{"UI", {FnmEntry{"QUEST", "", "", "QUEST", "ui/quest.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    ScenarioPlan scenario;
    // The position in this list is the quest id the tests hand to SetList(): q_a is 0, q_h is 7.
    // Each quest also gets a flag of its own name, which is how a test clears one with
    // SetFlagValue().
    for (const char* name : {"q_a", "q_b", "q_c", "q_d", "q_e", "q_f", "q_g", "q_h"}) {
      QuestRowPlan row;
      row.name = name;
      row.marks_a = 0x3FF;
      scenario.quests.push_back(row);
      scenario.quest_events.push_back({name, 1, 1, {}});
      scenario.flags.push_back({0, 1, name});
    }
    scenario_.emplace(scenario);
    MarkTutorialSeen(4);

    CMenuCharSel::Construct();
    CQuestSetCharTop::Construct();
    CQuestInfoTop::Construct();
    board_ = GetQuestInfoTop();
    GetCharSelMenu()->Init();
    board_->Init();
    board_->Load();
    // Binding comes after the load has run to its end; a negative result stops the set-up. The row
    // model check then makes sure there is something to draw, as the pixel tests would otherwise
    // fail for a less obvious reason.
    ASSERT_GE(StepUntilIdle(), 0);
    board_->Bind();
    ASSERT_NE(board_->GetLayer().GetRowModel(2), nullptr);
  }
  void TearDown() override {
    if (board_ != nullptr) board_->Release();
    GetCharSelMenu()->Release();
    CQuestInfoTop::Destroy();
    CQuestSetCharTop::Destroy();
    CMenuCharSel::Destroy();
    scenario_.reset();
    ResetSessionState();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  // The frame starts as plain kBackground, so a pixel still of that colour means nothing was drawn
  // there. The pixels are read before the frame target is ended.
  std::vector<uint32_t> Draw() {
    BeginModelFrame(kBackground);
    board_->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // Layout points have their origin mid-screen with y up, on a 960 by 544 screen: (100, 50) is
  // read at (580, 222).
  uint32_t AtLayout(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtScreen(pixels, 480.0f + x, 272.0f - y);
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::optional<InstalledScenario> scenario_;
  CQuestInfoTop* board_ = nullptr;
};

TEST_F(QuestBoardGlTest, PartsShowOnceMarkedDrawnAndTheStartButtonStandsAtItsNode) {
  const int ids[3] = {2, 1, 0};
  board_->SetList(0, ids, 3);
  ASSERT_TRUE(board_->Open(false));
  // Move() without an Update() must not mark the parts, so the first Draw() below has to leave
  // every probe at the background colour.
  board_->Move();
  for (int part = 0; part < CQuestInfoTop::kParts; ++part) ASSERT_FALSE(board_->IsPartDrawn(part)) << part;

  struct Probe {
    const char* what;
    float x, y;  // layout
    uint32_t drawn;
  };
  const uint32_t background = kBackground;
  // With three ids in the list, row windows 0 to 2 light up and row 3 stays dark. The probe at the
  // origin stays dark as well, which shows that the button was moved to its node and not drawn a
  // second time where it was modelled.
  const Probe probes[] = {
      {"detail window", kQuestDetailCentre.x, kQuestDetailCentre.y, Argb(kQuestModelColours[0])},
      {"start button at j_start", kQuestStartNode.x, kQuestStartNode.y, Argb(kQuestPictureColours[0])},
      {"start button's own origin", 0.0f, 0.0f, background},
      {"row window 0", QuestRowNode(0).x, QuestRowNode(0).y, Argb(kQuestPictureColours[0])},
      {"row window 2", QuestRowNode(2).x, QuestRowNode(2).y, Argb(kQuestPictureColours[0])},
      {"row window 3, past the list", QuestRowNode(3).x, QuestRowNode(3).y, background},
      {"row window 6", QuestRowNode(6).x, QuestRowNode(6).y, background},
  };
  const std::vector<uint32_t> before = Draw();
  for (const Probe& p : probes) EXPECT_EQ(AtLayout(before, p.x, p.y), background) << p.what << " before";

  board_->Update(1.0f);
  board_->Move();
  for (int part = 0; part < CQuestInfoTop::kParts; ++part) ASSERT_TRUE(board_->IsPartDrawn(part)) << part;
  const std::vector<uint32_t> after = Draw();
  for (const Probe& p : probes) EXPECT_EQ(AtLayout(after, p.x, p.y), p.drawn) << p.what;
  EXPECT_FLOAT_EQ(board_->GetStartTransform().r[3].x, kQuestStartNode.x);
  EXPECT_FLOAT_EQ(board_->GetStartTransform().r[3].y, kQuestStartNode.y);
}

TEST_F(QuestBoardGlTest, NewMarksShowForUnclearedRowsAndTheScrollBarOnlyAboveSixQuests) {
  SetFlagValue("q_b", 1);  // cleared
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::vector<bool> marks;  // rows 0..5
    bool bar;
  };
  // q_b is id 1. In the first list it is entry 1, so row 1 lacks the mark; in the second it is
  // entry 6, below the six rows probed, so all six show one.
  const Case cases[] = {
      {"three quests, the second cleared", {0, 1, 2}, {true, false, true, false, false, false}, false},
      {"eight quests", {7, 6, 5, 4, 3, 2, 1, 0}, {true, true, true, true, true, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board_->SetList(0, c.ids.data(), static_cast<int>(c.ids.size()));
    ASSERT_TRUE(board_->Open(false));
    for (int n = 0; n < 10; ++n) {
      board_->Move();
      board_->Update(1.0f);
    }
    ASSERT_EQ(board_->GetWindowState(), CQuestInfoTop::kWindowRunning);
    // A widget's part shows from its second draw on.
    Draw();
    board_->Move();
    board_->Update(1.0f);
    const std::vector<uint32_t> pixels = Draw();
    for (int r = 0; r < 6; ++r) {
      const QuestPoint at = QuestRowNode(r);
      EXPECT_EQ(AtLayout(pixels, at.x + 110.0f, at.y), c.marks[r] ? Argb(kCommonNewColour) : kBackground)
          << "row " << r;
    }
    // The bar is judged by anything being drawn at screen (840, 172), not by a particular colour.
    EXPECT_EQ(AtLayout(pixels, 360.0f, 100.0f) != kBackground, c.bar);
    // Reloads the board to where SetUp() left it, so the next case does not open over a running
    // window.
    board_->Release();
    board_->Init();
    board_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    board_->Bind();
  }
}

}  // namespace
}  // namespace qv::test
