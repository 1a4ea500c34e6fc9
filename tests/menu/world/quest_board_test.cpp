// The quest board over its fixture package, quests of each case on place
// 0, the scripted keys and mouse and the character select: the list's
// cursor, scrolling, arrows, marks and cues; the texts fitted to their
// fields and their alpha; the party it writes; the direct mode; an empty
// list; and the city news list's grid, page, texts, marks and result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "quest_board_fixture.h"

namespace qv::test {
namespace {

// Quest i is named "q1_0" plus i, so the names keep two digits up to ten quests. The board lists
// them in reverse: with n quests, entry e shows quest n - 1 - e, so of eight quests entry 0 is
// quest 7.
std::vector<BoardQuest> Quests(int n) {
  std::vector<BoardQuest> quests;
  for (int i = 0; i < n; ++i) quests.push_back({"q1_0" + std::to_string(i)});
  return quests;
}

enum class Act { kUp, kDown, kHover };
// row matters to kHover alone; the key actions leave it at 0.
struct Action {
  Act act;
  int row = 0;
};
constexpr Action U{Act::kUp}, D{Act::kDown};
constexpr Action Hover(int row) { return {Act::kHover, row}; }

class QuestBoardRunTest : public QuestBoardTest {
 protected:
  // Plays a script as real input. A key goes through Press(), which takes two frames, while a
  // hover places the pointer and takes one. The row of a hover is a place on screen, so it may lie
  // past the end of the list.
  void Run(const std::vector<Action>& script) {
    for (const Action& a : script) {
      switch (a.act) {
        case Act::kUp:
          Press(kKeyUpward);
          break;
        case Act::kDown:
          Press(kKeyDownward);
          break;
        case Act::kHover:
          MoveCursorOnto(kTestQuestRows[a.row]);
          Step();
          break;
      }
    }
  }
  bool UpArrowShown() { return board_->GetUpArrow().IsShown(); }
  // The down arrow's state is read from its current clip, where 5 and 6 count as active, while the
  // up arrow is asked whether it is shown at all.
  bool DownArrowActive() {
    const int clip = board_->GetDownArrow().GetCurrentClip();
    return clip == 5 || clip == 6;
  }
  // A cast without visibility data counts as showing no group, so the callers need no null check.
  bool GroupShown(int group) {
    const uint8_t* visible = board_->GetLayer().GetCast().GetGroupVisibility(2);
    return visible != nullptr && visible[group] != 0;
  }

  // The horizontal extent of the glyphs whose centre lies within 12 pixels
  // of a screen row y.
  static float ExtentAt(const std::vector<DrawnGlyph>& glyphs, float y, float min_x, float max_x) {
    // The bounds start inside out. If no glyph matches, the result is a huge negative number,
    // which the callers' check for an extent above zero turns into a failure.
    float left = 1e9f, right = -1e9f;
    for (const DrawnGlyph& g : glyphs) {
      const float cy = (g.top + g.bottom) / 2.0f;
      // A glyph has to lie wholly between min_x and max_x; one that crosses a bound is left out,
      // not clipped.
      if (std::fabs(cy - y) > 12.0f || g.left < min_x || g.right > max_x) continue;
      left = std::min(left, g.left);
      right = std::max(right, g.right);
    }
    return right - left;
  }
  // The same text drawn at scale 1: its extent.
  static float NaturalExtent(const std::string& text) {
    // The glyph list is shared with the board's drawing, so it is emptied before and after. A
    // caller that still needs a frame's glyphs has to hold its own copy.
    CaughtGlyphs().clear();
    SelectFont(0);
    DrawTextAt(text.c_str(), 100.0f, 100.0f, 1, 1, 1, 1, 1.0f, 1.0f, 0x80000008u, 0.0f, -64.0f, -64.0f);
    const float extent = ExtentAt(CaughtGlyphs(), 100.0f, 0.0f, 960.0f);
    CaughtGlyphs().clear();
    return extent;
  }
  // Screen y of a layout point (the UI camera looks at the origin, y up).
  static float ScreenY(float layout_y) { return 272.0f - layout_y; }
};

// -------------------------------------------------------------- the list

TEST_F(QuestBoardRunTest, CursorScrollArrowsAndCues) {
  // cursor and first are list entries, not rows on screen: the cursor's row is cursor - first.
  struct Case {
    const char* what;
    int quests;
    std::vector<Action> script;
    int cursor, first;
    bool up_shown, down_active;
    int cues;  // "CURSOR" cues
  };
  // Six rows are visible, so with eight quests first runs from 0 to 2. Six downs put the cursor on
  // 6 and first on 6 - 5 = 1; one up from the top wraps to 7 with first 2. Six ups visit 7, 6, 5,
  // 4, 3, 2 with first still 2, and the seventh reaches 1 and pulls first to 1. The up arrow shows
  // while first is above 0, the down arrow is active while first is below 2.
  const Case cases[] = {
      {"down to visible row 5 keeps the list", 8, {D, D, D, D, D}, 5, 0, false, true, 5},
      {"down from visible row 5 scrolls the first row to 1", 8, {D, D, D, D, D, D}, 6, 1, true, true, 6},
      {"down to the last quest leaves the down arrow inactive",
       8,
       {D, D, D, D, D, D, D},
       7,
       2,
       true,
       false,
       7},
      {"down from the last quest wraps to the top", 8, {D, D, D, D, D, D, D, D}, 0, 0, false, true, 8},
      {"up from the first quest wraps to the last in the bottom row", 8, {U}, 7, 2, true, false, 1},
      {"up from the bottom row's top scrolls back by one", 8, {U, U, U, U, U, U}, 2, 2, true, false, 6},
      {"up to the second row keeps the list", 8, {U, U, U, U, U, U, U}, 1, 1, true, true, 7},
      {"five quests never scroll", 5, {D, D, D, D}, 4, 0, false, false, 4},
      {"five quests wrap up to the last", 5, {U}, 4, 0, false, false, 1},
      {"the pointer over a row moves the cursor there", 3, {Hover(2)}, 2, 0, false, false, 1},
      {"the pointer over a row past the list does nothing", 3, {Hover(3)}, 0, 0, false, false, 0},
      {"the pointer over the cursor's row plays nothing", 8, {D, Hover(1)}, 1, 0, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallQuests(Quests(c.quests));
    // A fatal assertion inside a helper leaves only the helper, so this wrapper is what stops the
    // test when the board does not open.
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    Run(c.script);
    EXPECT_EQ(board_->GetCursor(), c.cursor);
    EXPECT_EQ(board_->GetFirstVisible(), c.first);
    EXPECT_EQ(UpArrowShown(), c.up_shown);
    EXPECT_EQ(DownArrowActive(), c.down_active);
    // The scroll bar follows the first visible entry, not the cursor.
    EXPECT_EQ(board_->GetScrollBar().GetPos(), c.first);
    // A wrap or a scroll sounds one cue like a plain step, and a hover that changes nothing sounds
    // none.
    EXPECT_EQ(std::count(cues_.begin(), cues_.end(), "CURSOR"), c.cues);
    // The row groups: one per list entry, at most seven.
    for (int g = 0; g < CQuestInfoTop::kRowGroups; ++g)
      EXPECT_EQ(GroupShown(g), g < c.quests) << "group " << g;
    // The reload gives the next case a closed board with its cursor at the top, and clearing the
    // cues keeps its count from including this case's.
    board_->Release();
    board_->Init();
    board_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    board_->Bind();
    ClearCues();
  }
}

// The marks belong to rows on screen and must be worked out again when the list scrolls. Entry 1
// starts on row 1; after the wrap first is 2, so entry 1 is out of view and entry 7 sits on row 7
// - 2 = 5.
TEST_F(QuestBoardRunTest, NewMarksFollowTheClearedFlagsOfTheVisibleRows) {
  std::vector<BoardQuest> quests = Quests(8);
  quests[6].cleared = true;  // list entry 1
  quests[0].cleared = true;  // list entry 7, visible once scrolled
  InstallQuests(quests);
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  for (int r = 0; r < CQuestInfoTop::kVisibleRows; ++r) EXPECT_EQ(board_->GetNewFlag(r), r != 1) << r;
  Press(kKeyUpward);  // to the last quest: rows show entries 2..7
  ASSERT_EQ(board_->GetFirstVisible(), 2);
  for (int r = 0; r < CQuestInfoTop::kVisibleRows; ++r) EXPECT_EQ(board_->GetNewFlag(r), r != 5) << r;
}

TEST_F(QuestBoardRunTest, TheCursorRowSlidesOutAndTheOthersBack) {
  InstallQuests(Quests(3));
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  // The slide grows by 5 a frame and stops at its maximum of 19, so four frames are enough from
  // rest: 5, 10, 15, 19.
  Steps(4);
  EXPECT_FLOAT_EQ(board_->GetSlide(0), CQuestInfoTop::kMaxSlide);
  EXPECT_FLOAT_EQ(board_->GetSlide(1), 0.0f);
  // The row's bone carries the slide on top of its pose.
  ModelInstance* list = board_->GetLayer().GetRowModel(2);
  // This bone belongs to row 0, the cursor's row at this point, so its x is the row's node plus
  // the full slide.
  const int bone = list->FindBone("j_q_00");
  EXPECT_NEAR(list->GetBoneMatrix(bone)->r[3].x, QuestRowNode(0).x + CQuestInfoTop::kMaxSlide, 0.01f);
  // The press runs two frames, so the new row goes 0, 5, 10 while the old one goes 19, 14, 9.
  Press(kKeyDownward);
  // One frame at dt 1 after the move: 5 on the new row, 19 - 5 on the old.
  EXPECT_FLOAT_EQ(board_->GetSlide(1), 10.0f);
  EXPECT_FLOAT_EQ(board_->GetSlide(0), 9.0f);
}

TEST_F(QuestBoardRunTest, AnIrregularQuestHidesItsTitleAndShowsItsTutorialOnce) {
  std::vector<BoardQuest> quests = Quests(3);
  // The middle one of three quests is entry 1 whichever way the list runs, so a single press down
  // reaches it.
  quests[1] = {"q2_05", "B", 1, 1, false, "BBBB"};
  InstallQuests(quests);
  // Only this case's tutorial is unseen.
  SetFlagValue("adv503_n00", 0);
  // The record is indexed from 0 while tutorials are numbered from 1.
  GetTutorialSeenRecord()[CQuestInfoTop::kTutorial - 1] = 0;
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  // The cursor opens on an ordinary quest, so opening the board must not start the tutorial;
  // moving onto the irregular one does.
  EXPECT_TRUE(GetTutorialManager()->IsIdle());
  Press(kKeyDownward);
  ASSERT_EQ(board_->GetQuestAt(board_->GetCursor()), 1);
  EXPECT_FALSE(GetTutorialManager()->IsIdle());
  EXPECT_EQ(GetTutorialManager()->GetNumber(), CQuestInfoTop::kTutorial);
  // The title's place shows the hidden title.
  EXPECT_NE(Drawn().find(kIrregularTitle), std::string::npos) << Drawn();
  EXPECT_EQ(Drawn().find("BBBB"), std::string::npos) << Drawn();
  // The tutorial package is missing: it gives up; once seen it stays away.
  MarkTutorialSeen(CQuestInfoTop::kTutorial);
  // The frame limit turns a tutorial that does not end into a failed assertion instead of a hang.
  // The board itself is not stepped here, so it cannot start the tutorial again meanwhile.
  for (int n = 0; n < kFrameLimit && !GetTutorialManager()->IsIdle(); ++n) {
    StepUntilIdle();
    GetTutorialManager()->Move();
  }
  ASSERT_TRUE(GetTutorialManager()->IsIdle());
  // One more board frame with the cursor still on the irregular quest: the seen record has to keep
  // the tutorial from starting again.
  Step();
  EXPECT_TRUE(GetTutorialManager()->IsIdle());

  // Seen story: the real title.
  SetFlagValue("adv503_n00", 1);
  // Only the flag has changed and the cursor has not moved, so the title has to follow the flag on
  // an ordinary frame.
  Step();
  EXPECT_NE(Drawn().find("BBBB"), std::string::npos) << Drawn();
}

// ------------------------------------------------------------------ texts

TEST_F(QuestBoardRunTest, TextsAreSqueezedToTheirFieldsAndNarrowOnesKeepTheirScale) {
  const float a = MeasureTextWidth("A", 1.0f);
  ASSERT_GT(a, 0.0f);
  // Builds a text sure to exceed a width in whatever font is loaded. If an "A" were 10 wide, 275
  // would give 27 + 2 = 29 letters, 290 wide. The assertion above keeps the division from meeting
  // a zero.
  auto wider_than = [a](float width) { return std::string(static_cast<size_t>(width / a) + 2, 'A'); };
  // These two keys are the ones the rewards below refer to: the first text is too wide for its
  // line and the second fits.
  BindTexts(0, {{0x1001, wider_than(275.0f)}, {0x1002, "B"}});
  std::vector<BoardQuest> quests = Quests(2);
  // List entry 0 is the last row.
  quests[1].list_name = wider_than(400.0f);
  quests[1].short_text = wider_than(170.0f);
  quests[1].title = wider_than(360.0f);
  quests[1].rewards = {0x1001, 0x1002};
  quests[0].list_name = "BB";
  InstallQuests(quests);
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  Step();
  // A copy of the board's frame, taken before NaturalExtent() draws texts of its own.
  const std::vector<DrawnGlyph> drawn = glyphs_;

  // min_x and max_x choose the half of the screen: the list lies right of x 480 and the detail
  // window left of it. Glyphs of both halves can share a height, so y alone would mix them. The
  // 4000 bounds leave the outer side open.
  struct Field {
    const char* what;
    float y;  // layout
    std::string text;
    float limit;  // 0: kept at the node's scale
    float min_x, max_x;
  };
  const Field fields[] = {
      {"list name", QuestListNode(0).y, quests[1].list_name, 320.0f, 480.0f, 4000.0f},
      {"narrow list name", QuestListNode(1).y, "BB", 0.0f, 480.0f, 4000.0f},
      {"short text", QuestDetailNode(3).y, quests[1].short_text, 170.0f, -4000.0f, 480.0f},
      {"title", QuestDetailNode(5).y, quests[1].title, 360.0f, -4000.0f, 480.0f},
      {"reward line 0", QuestDetailNode(6).y, wider_than(275.0f), 275.0f, -4000.0f, 480.0f},
      {"reward line 1", QuestDetailNode(7).y, "B", 0.0f, -4000.0f, 480.0f},
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.what);
    const float natural = NaturalExtent(f.text);
    const float extent = ExtentAt(drawn, ScreenY(f.y), f.min_x, f.max_x);
    ASSERT_GT(natural, 0.0f);
    const float width = MeasureTextWidth(f.text.c_str(), 1.0f);
    // The expected scale is the field's limit over the text's full width: a 420 wide name in the
    // 320 field is drawn at about 0.76. A text that fits is expected at 1, not stretched to fill
    // the field.
    const float want = f.limit > 0.0f ? f.limit / width : 1.0f;
    // Comparing the drawn extent with the same text at scale 1 gives the scale itself, so no glyph
    // sizes have to be known here.
    EXPECT_NEAR(extent / natural, want, 0.01f);
  }
}

TEST_F(QuestBoardRunTest, TextAlphaRisesOverTenDrawsAndFallsOverSeven) {
  InstallQuests(Quests(2));
  // The board is opened by hand, without OpenBoard(), because the draws have to be counted from
  // the first one.
  board_->SetList(0, list_.data(), count_);
  ASSERT_TRUE(board_->Open(false));
  dt_ = 0.1f;  // slow clips: the window stays open and closing long enough
  // The alpha gains 0.1 a draw whatever dt is: nine draws give 0.9 even with dt_ at 0.1, and the
  // tenth reaches 1.
  Steps(9);
  EXPECT_LT(board_->GetTextAlpha(), 1.0f);
  EXPECT_NEAR(board_->GetTextAlpha(), 0.9f, 1e-4f);
  Step();
  EXPECT_FLOAT_EQ(board_->GetTextAlpha(), 1.0f);
  for (int n = 0; n < kFrameLimit && board_->GetWindowState() != CQuestInfoTop::kWindowRunning; ++n) Step();
  // On the way back each draw takes off 0.15. The press accounts for two draws and the steps below
  // for four, leaving 1 - 6 * 0.15 = 0.1; the seventh would pass zero and is held at 0.
  Press(kKeyCancel);
  ASSERT_EQ(board_->GetWindowState(), CQuestInfoTop::kWindowBack);
  // The press's two frames drew in the back state already.
  Steps(4);
  EXPECT_NEAR(board_->GetTextAlpha(), 0.1f, 1e-4f);
  EXPECT_GT(board_->GetTextAlpha(), 0.0f);
  Step();
  EXPECT_FLOAT_EQ(board_->GetTextAlpha(), 0.0f);
}

// ------------------------------------------------------------------ party

TEST_F(QuestBoardRunTest, DecidingRunsThePartyPageWhichWritesTheParty) {
  // party is the size the quest asks for and size the one expected in the session afterwards.
  // partner is checked only for a party of two, so -1 is a filler for one.
  struct Case {
    const char* what;
    int16_t party;
    int form_position;  // -1 none
    std::vector<int32_t> keys;
    int size;
    int lead, partner;
    bool lead_second, partner_second;
  };
  // form_position names the place that is switched to its second form: place 0 is the lead, place
  // 1 the partner. The flag must then turn up on that member and not on the other.
  const Case cases[] = {
      {"one character", 1, -1, {kKeyDecide, kKeyUpward, kKeyDecide}, 1, 0, -1, false, false},
      {"one character in its second form", 1, 0, {kKeyDecide, kKeyUpward, kKeyDecide}, 1, 0, -1, true, false},
      {"two characters with their forms", 2, 1, {kKeyDecide, kKeyDecide, kKeyDecide}, 2, 0, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BoardQuest> quests = Quests(3);
    // Every quest gets the case's party size, so the result does not depend on which entry is
    // chosen.
    for (BoardQuest& q : quests) q.party = c.party;
    InstallQuests(quests);
    ResetSessionState();
    ASSERT_NO_FATAL_FAILURE(OpenBoard());
    Press(kKeyDownward);
    Press(kKeyDecide);
    // The mission is written as soon as the quest is decided, before the party page is up, and the
    // last check of the case wants it unchanged at the end.
    EXPECT_EQ(GetCurrentMissionId(), board_->GetQuestAt(1));
    // There are two waits because the board enters its party page before the select on it is
    // running. The form and the keys are sent once both are there.
    for (int n = 0; n < kFrameLimit && board_->GetState() != CQuestInfoTop::kPartyPage; ++n) Step();
    ASSERT_EQ(board_->GetState(), CQuestInfoTop::kPartyPage);
    EXPECT_EQ(GetQuestSetCharTop()->IsTwoPlayer(), c.party == 2);
    for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
    ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
    if (c.form_position >= 0) sel_->SetPositionForm(c.form_position, 1);
    for (int32_t key : c.keys) Press(key);
    for (int n = 0; n < kFrameLimit && board_->IsActive(); ++n) {
      // A voice still playing is stopped, so that the wait does not depend on how long the line
      // is.
      if (IsVoicePlaying()) StopCurrentVoice();
      Step();
    }
    ASSERT_FALSE(board_->IsActive());
    EXPECT_EQ(board_->GetAccepted(), 1);
    EXPECT_EQ(GetPartySize(), c.size);
    EXPECT_EQ(GetPartyMemberId(0), c.lead);
    EXPECT_EQ(IsPartyMemberSecondForm(0), c.lead_second);
    if (c.size == 2) {
      EXPECT_EQ(GetPartyMemberId(1), c.partner);
      EXPECT_EQ(IsPartyMemberSecondForm(1), c.partner_second);
    }
    EXPECT_EQ(GetCurrentMissionId(), board_->GetQuestAt(1));
  }
}

TEST_F(QuestBoardRunTest, BackingOutOfTheSelectReturnsToTheSameBoard) {
  InstallQuests(Quests(8));
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  // Wraps to the last quest, entry 7 with first 2, so that a board reset to the top on return
  // would be noticed.
  Press(kKeyUpward);
  Press(kKeyDecide);
  for (int n = 0; n < kFrameLimit && board_->GetState() != CQuestInfoTop::kPartyPage; ++n) Step();
  for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
  Press(kKeyCancel);
  for (int n = 0; n < kFrameLimit && board_->GetState() != CQuestInfoTop::kBoard; ++n) {
    if (IsVoicePlaying()) StopCurrentVoice();
    Step();
  }
  ASSERT_EQ(board_->GetState(), CQuestInfoTop::kBoard);
  EXPECT_TRUE(board_->IsActive());
  // Backing out accepts nothing and keeps the cursor, the scroll position and the list, yet the
  // window plays its opening again, so the board takes input only after the second wait.
  EXPECT_EQ(board_->GetAccepted(), 0);
  EXPECT_EQ(board_->GetCursor(), 7);
  EXPECT_EQ(board_->GetFirstVisible(), 2);
  EXPECT_EQ(board_->GetCount(), 8);
  EXPECT_EQ(board_->GetWindowState(), CQuestInfoTop::kWindowOpening);
  for (int n = 0; n < kFrameLimit && board_->GetWindowState() != CQuestInfoTop::kWindowRunning; ++n) Step();
  EXPECT_EQ(board_->GetWindowState(), CQuestInfoTop::kWindowRunning);
  // Cancel on the board ends it without a quest.
  Press(kKeyCancel);
  EXPECT_GT(RunUntilEnded(), 0);
  EXPECT_EQ(board_->GetAccepted(), 0);
}

TEST_F(QuestBoardRunTest, DirectModeStartsThePartyPageOnTheStoryMissionAndCannotLeave) {
  // Both cases must end with the same four entries. When the list lacks the mission, the board has
  // to add it.
  struct Case {
    const char* what;
    bool mission_listed;
  };
  for (const Case& c :
       {Case{"the mission is listed", true}, Case{"the mission is missing from the list", false}}) {
    SCOPED_TRACE(c.what);
    std::vector<BoardQuest> quests = Quests(4);
    // The story mission is given a party of two, so that IsTwoPlayer() below shows the party page
    // was set up from this quest.
    quests[2].party = 2;
    InstallQuests(quests);
    if (!c.mission_listed) {
      // The story's quest is not open: the list lacks it.
      SetFlagValue("Op_q1_02", 0);
      // The list is gathered again after its flag is cleared, because count_ and list_ still hold
      // the four quests found by InstallQuests().
      count_ = ListOpenQuestsOfDungeon(0, list_.data(), CQuestInfoTop::kMaxQuests, nullptr);
      ASSERT_EQ(count_, 3);
    }
    // Direct mode takes its quest from the current mission, so this has to be set before opening.
    SetCurrentMissionId(2);
    ASSERT_NO_FATAL_FAILURE(OpenBoard(true));
    EXPECT_EQ(board_->GetState(), CQuestInfoTop::kPartyPage);
    EXPECT_EQ(board_->GetQuestAt(board_->GetCursor()), 2);
    EXPECT_EQ(board_->GetCount(), 4);
    EXPECT_TRUE(GetQuestSetCharTop()->IsTwoPlayer());
    EXPECT_TRUE(GetQuestSetCharTop()->IsDirect());
    // The select's notice first.
    Steps(20);
    // The steps before this loop give the notice time to open; a window not yet open would also
    // count as closed and end the loop at once.
    for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Press(kKeyDecide);
    ASSERT_TRUE(IsMessageWinClosed());
    for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
    ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
    // The presses that closed the notice may have left cues, and the count below is for the cancel
    // alone.
    ClearCues();
    // The cancel is refused: its cue plays once, but the select has no result, the party page
    // stays and the mission is kept.
    Press(kKeyCancel);
    Steps(10);
    EXPECT_EQ(board_->GetState(), CQuestInfoTop::kPartyPage);
    EXPECT_EQ(sel_->GetResult(), 0);
    EXPECT_TRUE(board_->IsActive());
    EXPECT_EQ(std::count(cues_.begin(), cues_.end(), "CANCEL"), 1);
    EXPECT_EQ(GetCurrentMissionId(), 2);
    board_->Release();
    board_->Init();
    board_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    board_->Bind();
  }
}

TEST_F(QuestBoardRunTest, AnEmptyListOpensNothing) {
  InstallQuests({});
  board_->SetList(0, list_.data(), 0);
  // Open() reports the refusal by returning false, and a later frame must not bring the board up
  // either.
  EXPECT_FALSE(board_->Open(false));
  EXPECT_FALSE(board_->IsActive());
  Step();
  EXPECT_FALSE(board_->IsActive());
  // Direct with no mission to show either.
  SetCurrentMissionId(-1);
  EXPECT_FALSE(board_->Open(true));
  EXPECT_FALSE(board_->IsActive());
}

TEST_F(QuestBoardRunTest, TheListKeepsAtMostAHundredQuests) {
  InstallQuests(Quests(3));
  std::vector<int> ids(150);
  // Only three quests exist, so the ids repeat. Repeats are not merged: 150 ids still fill all
  // hundred places.
  for (int i = 0; i < 150; ++i) ids[i] = i % 3;
  struct Case {
    int given, kept;
  };
  // A negative count is taken as an empty list.
  for (const Case& c : {Case{150, 100}, Case{100, 100}, Case{7, 7}, Case{-5, 0}}) {
    board_->SetList(0, ids.data(), c.given);
    EXPECT_EQ(board_->GetCount(), c.kept) << c.given;
  }
  // The last case left the list empty, so it is filled again before opening.
  board_->SetList(0, ids.data(), 150);
  ASSERT_TRUE(board_->Open(false));
  Press(kKeyUpward);
  EXPECT_EQ(board_->GetCursor(), 0);  // not running yet: nothing moves
  for (int n = 0; n < kFrameLimit && board_->GetWindowState() != CQuestInfoTop::kWindowRunning; ++n) Step();
  Press(kKeyUpward);
  // The wrap goes to the last kept entry, 99, not to 149, and the first visible entry is 99 - 5 =
  // 94.
  EXPECT_EQ(board_->GetCursor(), 99);
  EXPECT_EQ(board_->GetFirstVisible(), 94);
}

TEST_F(QuestBoardRunTest, WithoutItsPackageTheBoardStillRuns) {
  board_->Release();
  board_->Init();
  board_->Bind();  // nothing loaded: no rows, no bones
  ASSERT_EQ(board_->GetLayer().GetRowModel(0), nullptr);
  InstallQuests(Quests(8));
  ASSERT_NO_FATAL_FAILURE(OpenBoard());
  // The cursor and scroll results are the same as with the package loaded, so the list's logic
  // must not rely on models or bones being there.
  Press(kKeyUpward);
  EXPECT_EQ(board_->GetCursor(), 7);
  EXPECT_EQ(board_->GetFirstVisible(), 2);
  Press(kKeyDecide);
  for (int n = 0; n < kFrameLimit && board_->GetState() != CQuestInfoTop::kPartyPage; ++n) Step();
  EXPECT_EQ(board_->GetState(), CQuestInfoTop::kPartyPage);
  EXPECT_EQ(GetCurrentMissionId(), board_->GetQuestAt(7));
}

// The size includes the terminator. 12345 in 4 bytes keeps "123". With the two-byte characters, 4
// bytes hold "1" and one whole character, while 3 bytes have room for just half of one, which is
// dropped to leave "1". One byte gives an empty text.
TEST(QuestBoardTextTest, NumberTextsAreCutOnAWholeCharacter) {
  struct Case {
    size_t size;
    int n;
    const char* suffix;
    std::string want;
  };
  const std::string wide = "\x82\xa0\x82\xa2";  // two two-byte characters
  const Case cases[] = {
      {32, 2, " E", "2 E"},      {4, 12345, "", "123"}, {4, 1, wide.c_str(), "1\x82\xa0"},
      {3, 1, wide.c_str(), "1"}, {1, 7, "x", ""},
  };
  for (const Case& c : cases) {
    // The buffer is filled with '#' and not zeros, so the terminator has to come from the function
    // under test.
    std::vector<char> out(c.size, '#');
    FormatNumberText(out.data(), c.size, c.n, c.suffix);
    EXPECT_EQ(std::string(out.data()), c.want) << c.size << " " << c.n;
  }
}

// -------------------------------------------------------------- city news

class GameNewsRunTest : public QuestBoardTest {
 protected:
  void SetUp() override {
    QuestBoardTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<TextEntry> names;
    for (int g = 0; g < 10; ++g) {
      for (int e = 0; e < 3; ++e) {
        char label[32];
        std::snprintf(label, sizeof label, "NEWS_NAME_%02d_%02d", g, e);
        // Grid index 2's event 1 has no text; index 4's event 2 is 60
        // bytes long.
        if (g == 2 && e == 1) continue;
        // The first letter tells the event and the second the grid index, so index 4 has "AE" and
        // "BE". Indexes five apart share their texts, which makes the texts alone no proof of the
        // grid row.
        std::string text = std::string(1, static_cast<char>('A' + e)) + static_cast<char>('A' + g % 5);
        if (g == 4 && e == 2) text = std::string(60, 'C');
        names.push_back({NameKey(label), text});
      }
    }
    BindTexts(9, names);
    std::vector<FlagRowPlan> flags;
    // Here the first number is the character, not the grid index as in the labels above. An event
    // has two flags: the "Op_" one makes it available and the plain one marks it as watched.
    for (int c = 0; c < 10; ++c) {
      for (int e = 0; e < 3; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, e);
        flags.push_back({0, 1, name});
        std::snprintf(name, sizeof name, "adv507_n%02d_%02d", c, e);
        flags.push_back({0, 1, name});
      }
    }
    InstallQuests({}, flags);
  }

  // One frame of the news list. Input is polled before Move() reads it, and the caught glyphs are
  // emptied right before Draw(), so glyphs_ holds exactly the latest frame.
  void NewsStep() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    news_->Move();
    news_->Update(1.0f);
    CaughtGlyphs().clear();
    news_->Draw();
    glyphs_ = CaughtGlyphs();
    CollectCues();
    SoundEngineUpdate();
  }
  // The key is held for one frame and up for the next, so that pressing the same key twice counts
  // as two presses.
  void NewsPress(int32_t key) {
    input_.PressKey(key);
    NewsStep();
    input_.ReleaseKey(key);
    NewsStep();
  }
  // The pointer is parked in a corner so that it does not pick an icon during key tests. Cues from
  // opening are dropped, leaving a test's list with just those of its own input.
  void OpenNews() {
    MoveCursorTo(10.0f, 10.0f);
    news_->Open();
    for (int n = 0; n < kFrameLimit && news_->GetState() != CGameNewsTop::kGrid; ++n) NewsStep();
    ASSERT_EQ(news_->GetState(), CGameNewsTop::kGrid);
    ClearCues();
    StopCurrentVoice();
  }
  static void Available(int c, int e, bool seen) {
    char name[32];
    std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", c, e);
    SetFlagValue(name, 1);
    std::snprintf(name, sizeof name, "adv507_n%02d_%02d", c, e);
    SetFlagValue(name, seen ? 1 : 0);
  }
};

TEST_F(GameNewsRunTest, GridPageTextsMarksAndResult) {
  // index and chara differ because the grid is not in character order: index 4 is character 8.
  // index itself is row * 5 + column. marks needs an entry for each of texts, as one loop reads
  // both.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> available;  // (character, event), not watched
    std::vector<std::pair<int, int>> watched;
    std::vector<int32_t> keys;
    int state;
    int column, row, index, chara;
    std::vector<std::string> texts;  // what events 0..2 show, while on the grid or page
    std::vector<bool> marks;
    int result;
    std::vector<std::string> cues;
  };
  // An event's name is found by grid index but its flags by character, which the cases for index 4
  // tell apart. At index 2, event 1 is available but has no name, so it shows the hidden text and
  // still carries a mark. In the choosing case, up from event 0 wraps to event 2.
  const Case cases[] = {
      {"left on column 0 goes to column 4 of the same row",
       {},
       {},
       {kKeyGoLeft},
       CGameNewsTop::kGrid,
       4,
       0,
       4,
       8,
       {kHatena, kHatena, kHatena},
       {false, false, false},
       0,
       {"CURSOR"}},
      {"down on the bottom row goes to the top row",
       {},
       {},
       {kKeyDownward, kKeyDownward},
       CGameNewsTop::kGrid,
       0,
       0,
       0,
       0,
       {kHatena, kHatena, kHatena},
       {false, false, false},
       0,
       {"CURSOR", "CURSOR"}},
      {"grid index 4 uses the labels of 4 and the flags of character 8",
       {{8, 0}, {8, 2}},
       {{8, 1}},
       {kKeyGoLeft, kKeyDecide},
       CGameNewsTop::kPage,
       4,
       0,
       4,
       8,
       {"AE", "BE", std::string(60, 'C')},
       {true, false, true},
       0,
       {"CURSOR", "DECIDE"}},
      {"the flags of character 4 leave grid index 4 hidden",
       {{4, 0}},
       {},
       {kKeyGoLeft},
       CGameNewsTop::kGrid,
       4,
       0,
       4,
       8,
       {kHatena, kHatena, kHatena},
       {false, false, false},
       0,
       {"CURSOR"}},
      {"decide on an unavailable event plays the cancel cue and stays",
       {{0, 1}},
       {},
       {kKeyDecide, kKeyDecide},
       CGameNewsTop::kPage,
       0,
       0,
       0,
       0,
       {kHatena, "BA", kHatena},
       {false, true, false},
       0,
       {"DECIDE", "CANCEL"}},
      {"an available, watched event shows its name without the mark",
       {},
       {{0, 0}},
       {kKeyDecide},
       CGameNewsTop::kPage,
       0,
       0,
       0,
       0,
       {"AA", kHatena, kHatena},
       {false, false, false},
       0,
       {"DECIDE"}},
      {"an event the table lacks shows the hidden text",
       {{2, 1}},
       {},
       {kKeyGoRight, kKeyGoRight, kKeyDecide},
       CGameNewsTop::kPage,
       2,
       0,
       2,
       2,
       {kHatena, kHatena, kHatena},
       {false, true, false},
       0,
       {"CURSOR", "CURSOR", "DECIDE"}},
      {"choosing an available event ends with its character and event",
       {{1, 2}},
       {},
       {kKeyGoRight, kKeyDecide, kKeyUpward, kKeyDecide},
       CGameNewsTop::kLeaving,
       1,
       0,
       1,
       1,
       {},
       {},
       2,
       {"CURSOR", "DECIDE", "CURSOR", "DECIDE"}},
      {"cancel on the grid goes back",
       {},
       {},
       {kKeyCancel},
       CGameNewsTop::kLeaving,
       0,
       0,
       0,
       0,
       {},
       {},
       1,
       {"CANCEL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags outlive the reload at the end of a case, so all sixty are cleared before this case
    // sets its own.
    for (int ch = 0; ch < 10; ++ch) {
      for (int e = 0; e < 3; ++e) {
        char name[32];
        std::snprintf(name, sizeof name, "Op_adv507_n%02d_%02d", ch, e);
        SetFlagValue(name, 0);
        std::snprintf(name, sizeof name, "adv507_n%02d_%02d", ch, e);
        SetFlagValue(name, 0);
      }
    }
    for (const auto& a : c.available) Available(a.first, a.second, false);
    for (const auto& a : c.watched) Available(a.first, a.second, true);
    ASSERT_NO_FATAL_FAILURE(OpenNews());
    for (int32_t key : c.keys) NewsPress(key);
    EXPECT_EQ(news_->GetState(), c.state);
    EXPECT_EQ(news_->GetGridColumn(), c.column);
    EXPECT_EQ(news_->GetGridRow(), c.row);
    EXPECT_EQ(news_->GetGridIndex(), c.index);
    EXPECT_EQ(news_->GetCharaId(), c.chara);
    EXPECT_EQ(news_->GetResult(), c.result);
    // The whole list is compared, so an extra, missing or misplaced cue fails.
    EXPECT_EQ(cues_, c.cues);
    for (size_t e = 0; e < c.texts.size(); ++e) {
      EXPECT_EQ(std::string(news_->EventText(static_cast<int>(e))), c.texts[e]) << "event " << e;
      EXPECT_EQ(news_->ShowsMark(static_cast<int>(e)), c.marks[e]) << "event " << e;
    }
    if (!c.texts.empty()) {
      // What the page drew: the three texts in order.
      std::string want;
      // The page has to draw these texts and nothing else; a "NEW" text or a label drawn as glyphs
      // would break the match.
      for (const std::string& t : c.texts) want += t;
      EXPECT_EQ(Drawn(), want);
    }
    if (c.result == CGameNewsTop::kChosen) {
      // Two is the event reached by wrapping up from the first in the one case that ends with a
      // choice.
      EXPECT_EQ(news_->GetCityId(), 2);
    }
    // A choice and a cancel both leave through the same closing phase; result is already set at
    // its start.
    if (c.state == CGameNewsTop::kLeaving) {
      for (int n = 0; n < kFrameLimit && news_->IsRunning(); ++n) NewsStep();
      EXPECT_FALSE(news_->IsRunning());
      EXPECT_EQ(news_->GetState(), CGameNewsTop::kClosed);
    }
    news_->Release();
    news_->Init();
    news_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    news_->Bind();
    ClearCues();
  }
}

TEST_F(GameNewsRunTest, WithoutItsPackageTheListStillRuns) {
  news_->Release();
  news_->Init();
  news_->Bind();
  ASSERT_EQ(news_->GetLayer().GetRowModel(0), nullptr);
  Available(3, 0, false);
  ASSERT_NO_FATAL_FAILURE(OpenNews());
  // Two lefts go from column 0 to 4 and then 3, which is character 3. The first decide opens the
  // page and the second takes event 0, the one made available above.
  for (int32_t key : {kKeyGoLeft, kKeyGoLeft, kKeyDecide, kKeyDecide}) NewsPress(key);
  EXPECT_EQ(news_->GetResult(), CGameNewsTop::kChosen);
  EXPECT_EQ(news_->GetCharaId(), 3);
  for (int n = 0; n < kFrameLimit && news_->IsRunning(); ++n) NewsStep();
  EXPECT_FALSE(news_->IsRunning());
}

TEST_F(GameNewsRunTest, ThePointerMovesOverTheGridAndTheEventRows) {
  Available(6, 2, false);
  ASSERT_NO_FATAL_FAILURE(OpenNews());
  // Icon 7 is row 1, column 2, as 7 = 1 * 5 + 2, and stands for character 6, whose event 2 was
  // made available.
  MoveCursorOnto(kTestNewsGrid[7]);
  NewsStep();
  EXPECT_EQ(news_->GetGridColumn(), 2);
  EXPECT_EQ(news_->GetGridRow(), 1);
  EXPECT_EQ(news_->GetGridIndex(), 7);
  EXPECT_EQ(news_->GetCharaId(), 6);
  // Resting on the same icon moves nothing.
  NewsStep();
  EXPECT_EQ(cues_, std::vector<std::string>{"CURSOR"});
  NewsPress(kKeyDecide);
  ASSERT_EQ(news_->GetState(), CGameNewsTop::kPage);
  MoveCursorOnto(kTestNewsRows[2]);
  NewsStep();
  EXPECT_EQ(news_->GetCityId(), 2);
  // The pointer still rests on row 2 during this press, and the selection it made has to hold for
  // the decide.
  NewsPress(kKeyDecide);
  EXPECT_EQ(news_->GetResult(), CGameNewsTop::kChosen);
  EXPECT_EQ(cues_, (std::vector<std::string>{"CURSOR", "DECIDE", "CURSOR", "DECIDE"}));
}

TEST_F(GameNewsRunTest, ALongNameIsDrawnNarrower) {
  // Both events belong to character 8, found at grid index 4, which one press left reaches. Event
  // 1 stays hidden, so the "A" and "C" glyphs measured below come from the short and the long
  // name.
  Available(8, 2, false);
  Available(8, 0, false);
  ASSERT_NO_FATAL_FAILURE(OpenNews());
  NewsPress(kKeyGoLeft);
  const std::string name(60, 'C');
  EXPECT_FLOAT_EQ(CGameNewsTop::NameScaleX(name.c_str()), 0.4f);
  EXPECT_FLOAT_EQ(CGameNewsTop::NameScaleX("AE"), 0.8f);
  // The drawn glyphs: the long name's per-glyph width is half the short's.
  float short_width = 0.0f, long_width = 0.0f;
  for (const DrawnGlyph& g : glyphs_) {
    const float w = g.right - g.left;
    if (g.c == 'A') short_width = w;
    if (g.c == 'C') long_width = w;
  }
  ASSERT_GT(short_width, 0.0f);
  // The names are scaled by 0.8 and 0.4, hence the half. This relies on "A" and "C" being equally
  // wide in the font used.
  EXPECT_NEAR(long_width / short_width, 0.5f, 0.01f);
}

}  // namespace
}  // namespace qv::test
