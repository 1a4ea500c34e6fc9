// The pause menu and the continue prompt as the stage's frames drive them
// through the menu snapshot and the pointer: what each key and click does,
// the pages the menu runs inside itself, the questions, and the prompt's
// answers and pulse.
#include "stage/hud/pause_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "pause_fixture.h"
#include "support/rect_table_writer.h"
#include "support/scenario_writer.h"
#include "support/test_data_folder.h"

namespace qv::test {
namespace {

// Drives the pause menu and the continue prompt with scripted keys and pointer moves, then checks
// the cursor, state, result and cues that come out. The fixture's StageFrame polls the input,
// updates the pointer and the menu snapshot, runs the display's Update and collects the cues, so a
// key must be down before the frame that should read it. Pages and questions are fakes whose
// closing and answers the tests set themselves. The menu, the fake question and the quit counter
// outlive a single table row, so rows reset what they depend on before opening the menu again.
CPauseMenu* Pause() { return ActUiCtrl::GetPauseMenu(); }

// Each row opens the menu, walks the cursor to its item, sends its keys and compares everything
// the menu reports. Result 0 means the menu is still open, 1 that play resumes and 2 that the
// viewer was asked for.
TEST_F(PauseTest, EachKeyOfTheMenuDoesItsAction) {
  struct Case {
    const char* what;
    int cursor;                 // moved there before the key
    std::vector<int32_t> keys;  // pressed together in one frame
    bool closed;
    int result;
    int cursor_after;
    std::vector<std::string> cues;
  };
  // Cancel, the pause key and the viewer key act from whatever item the cursor is on and make no
  // cue, while decide acts on the item and plays one. The eight items wrap at both ends, so down
  // on 7 gives 0 and up on 0 gives 7.
  const Case cases[] = {
      {"cancel resumes", 3, {kKeyCancel}, true, 1, 3, {}},
      {"the pause key resumes", 0, {kKeyBack}, true, 1, 0, {}},
      {"0x1 gives the viewer", 2, {kKeyNothing}, true, 2, 2, {}},
      {"decide on close", 7, {kKeyDecide}, true, 1, 7, {"DECIDE"}},
      {"decide on the viewer", 1, {kKeyDecide}, true, 2, 1, {"DECIDE"}},
      {"down on 7 wraps to 0", 7, {kKeyGoDown}, false, 0, 0, {"CURSOR"}},
      {"up on 0 wraps to 7", 0, {kKeyGoUp}, false, 0, 7, {"CURSOR"}},
      {"down on 3", 3, {kKeyGoDown}, false, 0, 4, {"CURSOR"}},
      {"decide on the quit item asks", 6, {kKeyDecide}, false, 0, 6, {"DECIDE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::Init();
    // The counter is a static of the fixture, so a count from an earlier row would otherwise carry
    // over.
    QuitQuestions() = 0;
    OpenPause();
    // CursorTo presses down until the item is reached, then clears the cues of the way there, so
    // cues_ later holds just those of the row's own keys.
    CursorTo(c.cursor);
    // Runs two frames, one with the keys down and one with them up, so the checks also show that
    // the release does nothing more.
    Press(c.keys);
    EXPECT_EQ(Pause()->IsClosed(), c.closed);
    EXPECT_EQ(ActUiCtrl::IsPauseClosed(), c.closed);
    EXPECT_EQ(ActUiCtrl::GetPauseResult(), c.result);
    EXPECT_EQ(Pause()->GetCursor(), c.cursor_after);
    EXPECT_EQ(cues_, c.cues);
    EXPECT_EQ(ActUiCtrl::GetState(), c.closed ? ActUiCtrl::kHudClosed : ActUiCtrl::kHudPause);
    // The quit item leaves the question to the hook set by the fixture; the menu itself stays open
    // with result 0.
    EXPECT_EQ(QuitQuestions(), c.cursor == 6 ? 1 : 0);
    // The help line follows the cursor.
    EXPECT_STREQ(Pause()->GetHelpLine(1), kPauseItemHelp[c.cursor_after]);
    EXPECT_STREQ(GetHelpWin()->GetText(1), kPauseItemHelp[c.cursor_after]);
    EXPECT_STREQ(GetHelpWin()->GetText(0), "BAD");
  }
}

// The retire item depends on the game's mode and quest. A refused retire must open no window and
// leave the menu usable, which the second half shows by pressing decide again on the same item.
TEST_F(PauseTest, RetireWhereItIsNotAllowedPlaysTheErrorCueAndStays) {
  QuestRowPlan quest;
  quest.name = "q_locked";
  quest.rule = 4;
  const std::vector<uint8_t> quests = BuildQuestTable({quest});
  ASSERT_TRUE(SetQuestTable(quests.data(), static_cast<int32_t>(quests.size())));
  SetGameMode(kGameModeStory);
  SetCurrentMissionId(0);
  // Confirms that this quest really forbids retiring in story mode; without that the error cue
  // would have no cause.
  ASSERT_FALSE(IsRetireAllowed());
  OpenPause();
  CursorTo(CPauseMenu::kItemRetire);
  Press({kKeyDecide});
  EXPECT_EQ(cues_, std::vector<std::string>{"ERROR"});
  EXPECT_FALSE(Pause()->IsClosed());
  EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
  // The fake window starts with opened at -1, so this value means the open hook was not called.
  EXPECT_EQ(Question().opened, -1);
  // In tower mode the same item asks.
  SetGameMode(kGameModeTower);
  Press({kKeyDecide});
  EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kRetireQuestion);
  EXPECT_EQ(Question().text, "RETIRE");
  // The fixture restores the game mode but neither the mission nor the quest table, so the test
  // puts both back itself.
  SetCurrentMissionId(-1);
  ReleaseScenarioData();
}

// Restart and retire share one path: decide opens the yes/no window with the item's text, and the
// menu waits until the window reports closed before it reads the answer. Yes closes the menu with
// result 4 or 5, and no returns to the menu with result 0.
TEST_F(PauseTest, TheQuestionsGiveRestartOrRetireOnYesAndTheMenuBackOnNo) {
  struct Case {
    const char* what;
    int item;
    int answer;
    bool closed;
    int result;
    const char* text;
  };
  const Case cases[] = {
      {"restart, yes", CPauseMenu::kItemRestart, 1, true, 4, "RESTART"},
      {"restart, no", CPauseMenu::kItemRestart, 0, false, 0, "RESTART"},
      {"retire, yes", CPauseMenu::kItemRetire, 1, true, 5, "RETIRE"},
      {"retire, no", CPauseMenu::kItemRetire, 0, false, 0, "RETIRE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::Init();
    // The fake window is shared by the rows, so an old answer or a closed flag would otherwise
    // reach the next question.
    Question() = FakeQuestion{};
    OpenPause();
    CursorTo(c.item);
    Press({kKeyDecide});
    EXPECT_EQ(Question().text, c.text);
    EXPECT_EQ(Question().opened, 2);
    // The window opens with yes as its default.
    EXPECT_TRUE(Question().default_yes);
    // Nothing moves while the window is open.
    Press({kKeyCancel});
    EXPECT_FALSE(Pause()->IsClosed());
    // Answer and closed flag are both set between two frames, so the next frame finds them
    // together.
    Question().answer = c.answer;
    Question().closed = true;
    StageFrame();
    EXPECT_EQ(Pause()->IsClosed(), c.closed);
    EXPECT_EQ(Pause()->GetResult(), c.result);
    if (!c.closed) {
      EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
      // After a no, the cursor is back on the item that asked, and the help window shows the
      // menu's texts again.
      EXPECT_EQ(Pause()->GetCursor(), c.item);
      EXPECT_STREQ(GetHelpWin()->GetText(0), "BAD");
      EXPECT_STREQ(GetHelpWin()->GetText(1), kPauseItemHelp[c.item]);
    }
  }
}

TEST_F(PauseTest, APointerMoveOrClickOnARectangleTakesTheFrameFromTheKeys) {
  OpenPause();
  // Moving onto the retire item in the frame decide is pressed: the cursor
  // follows the pointer and decide is not read.
  PointerOnto("pause_abanon");
  // The pointer was moved without running a frame, so the move and the key arrive in the same one.
  // The list below has CURSOR alone: a decide that had been read would have added its own cue and
  // opened the question.
  Press({kKeyDecide});
  EXPECT_EQ(Pause()->GetCursor(), CPauseMenu::kItemRetire);
  EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
  EXPECT_EQ(cues_, std::vector<std::string>{"CURSOR"});
  EXPECT_STREQ(GetHelpWin()->GetText(1), kPauseItemHelp[CPauseMenu::kItemRetire]);
  ClearCues();
  cues_.clear();
  // A click on "pause_close" with cancel held: the click's item, with its
  // cue.
  PointerOnto("pause_close");
  // This frame takes in the pointer's move, so the following ones test the click by itself.
  StageFrame();
  input_.SetMouseButton(0, true);
  StageFrame();
  // Cancel goes down in the same frame in which the mouse button comes up.
  input_.PressKey(kKeyCancel);
  input_.SetMouseButton(0, false);
  StageFrame();
  input_.ReleaseKey(kKeyCancel);
  EXPECT_TRUE(Pause()->IsClosed());
  EXPECT_EQ(Pause()->GetResult(), 1);
  // Cancel and the close item both give result 1, so the result cannot tell them apart. The cue
  // can: cancel resumes silently, while a chosen item plays DECIDE.
  EXPECT_TRUE(Heard("DECIDE"));
}

// A page opened from the menu gives the menu back when it closes, while a sub-menu opened straight
// from play closes the whole menu with result 1, as resuming does.
TEST_F(PauseTest, EachPageRunsUntilItReportsClosed) {
  struct Case {
    const char* what;
    int item;  // -1: the sub-menu of the play state's left or right
    bool medals;
    // Null for the tutorial list, which has no fake here.
    FakePage* page;
    int sub_state;
    bool closes_menu;
  };
  const Case cases[] = {
      {"set-up menu", CPauseMenu::kItemSetup, false, &setup_.page, CPauseMenu::kSetupMenu, false},
      {"settings screen", CPauseMenu::kItemConfig, false, &settings_.page, CPauseMenu::kSettings, false},
      {"tutorial list", CPauseMenu::kItemTutorials, false, nullptr, CPauseMenu::kTutorials, false},
      {"command list", -1, false, &commands_.page, CPauseMenu::kSubMenu, true},
      {"medal collection", -1, true, &medals_.page, CPauseMenu::kSubMenu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::Init();
    // Sets the page to stay open for three updates and puts its counters back to 0.
    if (c.page != nullptr) *c.page = FakePage{3};
    if (c.item >= 0) {
      OpenPause();
      CursorTo(c.item);
      // Press is not used here: its second frame would already update the page, and the counts
      // below would be one too high.
      input_.PressKey(kKeyDecide);
      StageFrame();
      input_.ReleaseKey(kKeyDecide);
      EXPECT_EQ(cues_, std::vector<std::string>{"DECIDE"});
    } else {
      ActUiCtrl::OpenPauseSubMenu(c.medals);
      EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudPause);
    }
    EXPECT_EQ(Pause()->GetSubState(), c.sub_state);
    if (c.page == nullptr) {
      // The list is not bound in this rig: its clip has ended at once.
      StageFrame();
      EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
      continue;
    }
    EXPECT_EQ(c.page->opened, 1);
    if (c.page == &settings_.page) {
      // The argument starts at -1, so 1 here was passed by the menu.
      EXPECT_EQ(c.page->open_argument, 1);
    }
    // The opening frame does not update the page, so frame n brings the count to n. The third
    // update closes the page, and the menu must react within that same frame rather than in the
    // next.
    for (int frame = 1; frame <= 3; ++frame) {
      StageFrame();
      EXPECT_EQ(c.page->updates, frame);
      const bool done = frame == 3;
      if (c.closes_menu) {
        EXPECT_EQ(Pause()->IsClosed(), done);
        EXPECT_EQ(ActUiCtrl::GetState(), done ? ActUiCtrl::kHudClosed : ActUiCtrl::kHudPause);
      } else {
        EXPECT_EQ(Pause()->GetSubState(), done ? CPauseMenu::kMenu : c.sub_state);
        EXPECT_FALSE(Pause()->IsClosed());
      }
    }
    if (c.closes_menu) {
      EXPECT_EQ(Pause()->GetResult(), 1);
    }
  }
  // Without pages the calls close them at once.
  ActUiCtrl::SetMenus(nullptr, nullptr, nullptr);
  ActUiCtrl::SetSubMenus(nullptr, nullptr);
  ActUiCtrl::Init();
  OpenPause();
  Press({kKeyDecide});
  EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
  ActUiCtrl::OpenPauseSubMenu(true);
  StageFrame();
  EXPECT_TRUE(Pause()->IsClosed());
}

TEST_F(PauseTest, TheViewerReturnsToTheMenuWithTheCancelCue) {
  OpenPause();
  Press({kKeyNothing});
  ASSERT_TRUE(ActUiCtrl::IsPauseClosed());
  ActUiCtrl::EnterViewerMode();
  ActUiCtrl::ReturnToPause();
  // ReturnToPause plays its cue outside a stage frame, so the cues are collected by hand.
  CollectCues();
  EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudPause);
  EXPECT_FALSE(ActUiCtrl::IsPauseClosed());
  EXPECT_EQ(Pause()->GetSubState(), CPauseMenu::kMenu);
  EXPECT_TRUE(Heard("CANCEL"));
  // Closing from outside goes back to the play state, unlike a menu that ended by itself and stays
  // in kHudClosed.
  ActUiCtrl::ClosePause();
  EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudPlay);
}

// Both tables stay valid but lack the pause menu's entries. The lookups must fail quietly: keys
// keep working, and the help window has no text.
TEST_F(PauseTest, WithoutItsRectanglesOrTextsTheKeysStillWorkAndNothingShows) {
  // The table without the pause screen's rectangles.
  std::vector<RectScreen> screens(kTestPointerScreens);
  // The other screens keep their rectangles, so just the pause screen's are missing from the new
  // table.
  for (const TestPointerRect& r : TestPointerRects()) {
    if (r.screen != CPauseMenu::kPointerScreen)
      screens.at(r.screen).push_back({r.name, r.x, r.y, r.width, r.height});
  }
  const std::vector<uint8_t> table = BuildRectTable(screens);
  GetPointerState().SetTable(table.data(), table.size());
  // And no texts.
  const std::vector<uint8_t> no_texts = BuildTextTable({{NameKey("OTHER"), "A"}});
  ASSERT_TRUE(BindTextTable(kTextHelp, no_texts.data(), static_cast<int32_t>(no_texts.size())));
  OpenPause();
  EXPECT_EQ(GetHelpWin()->GetText(0), nullptr);
  EXPECT_EQ(GetHelpWin()->GetText(1), nullptr);
  // The pointer moves over where the close item would be while down is
  // pressed: no rectangle takes the frame, the key is read.
  PointerOnto("pause_close");
  // The pointer was placed from the rig's own list of rectangles, which still has "pause_close",
  // and not from the table just set. The move is therefore real, but it hits nothing the menu
  // knows.
  Press({kKeyGoDown});
  EXPECT_EQ(Pause()->GetCursor(), 1);
  EXPECT_EQ(cues_, std::vector<std::string>{"CURSOR"});
  // The menu gives an empty string for a missing line, while the help window gives null.
  EXPECT_STREQ(Pause()->GetHelpLine(1), "");
  EXPECT_EQ(GetHelpWin()->GetText(1), nullptr);
  Press({kKeyCancel});
  EXPECT_TRUE(Pause()->IsClosed());
}

// ------------------------------------------------------------ continue prompt

TEST_F(PauseTest, TheContinuePromptAnswersByItsCursorAndWraps) {
  struct Case {
    const char* what;
    std::vector<int32_t> moves;
    int cursor;
    int answer;
  };
  // There are two options and the answer is the cursor plus 1. From 0, one right or one left both
  // reach 1, and a second right wraps back to 0.
  const Case cases[] = {
      {"first option", {}, 0, 1},
      {"right", {kKeyGoRight}, 1, 2},
      {"right twice wraps", {kKeyGoRight, kKeyGoRight}, 0, 1},
      {"left wraps", {kKeyGoLeft}, 1, 2},
  };
  CContinuePrompt* prompt = ActUiCtrl::GetContinuePrompt();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Opening has to put the cursor back on 0. The second row ends on 1, and from there the third
    // row's two rights would end on 1 instead of 0.
    ActUiCtrl::OpenContinuePrompt();
    EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudContinue);
    StageFrame();
    ClearCues();
    cues_.clear();
    for (int32_t key : c.moves) Press({key});
    EXPECT_EQ(prompt->GetCursor(), c.cursor);
    // One cue for each move, wrapping moves included, and none for the row without moves.
    EXPECT_EQ(cues_, std::vector<std::string>(c.moves.size(), "CURSOR"));
    EXPECT_FALSE(ActUiCtrl::IsContinuePromptDone());
    Press({kKeyDecide});
    EXPECT_TRUE(ActUiCtrl::IsContinuePromptDone());
    EXPECT_EQ(prompt->GetAnswer(), c.answer);
    // Answer 1 accepts; the other one declines.
    EXPECT_EQ(ActUiCtrl::IsContinueDeclined(), c.answer != 1);
    EXPECT_TRUE(Heard("DECIDE"));
    EXPECT_EQ(ActUiCtrl::GetState(), ActUiCtrl::kHudClosed);
  }
  // A click on the second option answers it.
  ActUiCtrl::OpenContinuePrompt();
  PointerOnto("continue_no");
  // Hovering alone moves the cursor to the option; the click afterwards answers it.
  StageFrame();
  EXPECT_EQ(prompt->GetCursor(), 1);
  input_.SetMouseButton(0, true);
  StageFrame();
  input_.SetMouseButton(0, false);
  StageFrame();
  EXPECT_TRUE(prompt->IsDone());
  EXPECT_EQ(prompt->GetAnswer(), 2);
}

// Steps the prompt directly, without stage frames, so each call is one step of the pulse.
TEST_F(PauseTest, TheContinuePulseRisesToOnePointOneAndFallsToPointNineFive) {
  CContinuePrompt* prompt = ActUiCtrl::GetContinuePrompt();
  prompt->Open();
  EXPECT_FLOAT_EQ(prompt->GetPulse(), 1.0f);
  std::vector<float> expected;
  // One cycle takes 30 steps of 0.01: ten up to 1.1, fifteen down to 0.95 and five back up to 1.0.
  // Step 10 gives 1.10 and step 11 gives 1.09, so the peak lasts one step; the low point at step
  // 25 is followed by 0.96 in the same way.
  for (int i = 1; i <= 10; ++i) expected.push_back(1.0f + 0.01f * static_cast<float>(i));
  for (int i = 9; i >= -5; --i) expected.push_back(1.0f + 0.01f * static_cast<float>(i));
  for (int i = -4; i <= 0; ++i) expected.push_back(1.0f + 0.01f * static_cast<float>(i));
  for (size_t n = 0; n < expected.size(); ++n) {
    prompt->Step();
    // The tolerance is a hundredth of a step: wide enough for float rounding, too narrow to hide a
    // turn that comes one step early or late.
    EXPECT_NEAR(prompt->GetPulse(), expected[n], 1e-4f) << "step " << n + 1;
  }
}

}  // namespace
}  // namespace qv::test
