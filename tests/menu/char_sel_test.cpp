// The character select over its fixture package, a quest of each case's
// characters, the scripted keys and mouse and the message window: the
// three modes' cursor, picks, results, cues and voices, its patterns, and
// the play counts its release settles.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "char_sel_fixture.h"
#include "platform/core/achievement_store.h"
#include "support/temp_folder.h"
#include "system/achievements.h"

namespace qv::test {
namespace {

// Drives the select frame by frame from short lists of actions and compares its cursor, picks, cue
// names, voice and result with expected values. A script goes through Run, which turns each action
// into fixture key presses, pointer moves or clicks. Most tests install a quest first and then
// open the select, because the quest decides which characters can be chosen and where the cursor
// starts. Further fixtures and plain tests cover the play counts settled by Release, the pose
// matrix and the panel tints.
enum class Act { kRight, kLeft, kUp, kDown, kDecide, kCancel, kForm, kDecideAndForm, kHover, kClick };
// One scripted step. The rectangle is read for kHover and kClick only; the key actions leave it at
// 0, which is itself a real mark, so it does not mean "none".
struct Action {
  Act act;
  int rect = 0;
};

constexpr Action R{Act::kRight}, L{Act::kLeft}, U{Act::kUp}, D{Act::kDown}, Dec{Act::kDecide},
    Can{Act::kCancel}, Form{Act::kForm}, DecForm{Act::kDecideAndForm};
// Rectangles 0 to 9 are the marks, numbered row * 5 + column, and 10 is the start button. Hover(7)
// therefore lands on (1, 2), which holds character 6.
constexpr Action Hover(int rect) { return {Act::kHover, rect}; }
constexpr Action ClickOn(int rect) { return {Act::kClick, rect}; }

class CharSelRunTest : public CharSelTest {
 protected:
  // Plays the actions in order and checks nothing itself, so callers look at the state afterwards.
  // Cues pile up in cues_ over the whole script unless the test calls ClearCues in between.
  void Run(const std::vector<Action>& script) {
    for (const Action& a : script) {
      switch (a.act) {
        case Act::kRight:
          Press(kKeyGoRight);
          break;
        case Act::kLeft:
          Press(kKeyGoLeft);
          break;
        case Act::kUp:
          Press(kKeyUpward);
          break;
        case Act::kDown:
          Press(kKeyDownward);
          break;
        case Act::kDecide:
          Press(kKeyDecide);
          break;
        case Act::kCancel:
          Press(kKeyCancel);
          break;
        case Act::kForm:
          Press(kKeyForm);
          break;
        case Act::kDecideAndForm:
          // Both keys go into a single Press so that they fall in the same frame. Two separate
          // presses would let decide pick a character before the form button is seen.
          Press({kKeyDecide, kKeyForm});
          break;
        case Act::kHover:
          // Moving the pointer is not enough: the select notices it only when a frame runs, hence
          // the Step.
          PointAt(a.rect);
          Step();
          break;
        case Act::kClick:
          Click(a.rect);
          break;
      }
    }
  }
  // The voice cue now playing, or -1.
  static int Voice() { return IsVoicePlaying() ? VoiceCue() : -1; }
};

constexpr int kBegin = 10;  // the start button's rectangle

// ------------------------------------------------------------------ mode 0

TEST_F(CharSelRunTest, QuestPartyCursorPicksAndCues) {
  // A full scenario: the quest and cheat set the stage, start is checked before the script and the
  // remaining fields after it. Cursor pairs are (row, column), with row 2 standing for the start
  // button.
  struct Case {
    const char* what;
    QuestSetUp quest;
    bool cheat;
    std::vector<Action> script;
    std::pair<int, int> start;  // the cursor after Start
    std::pair<int, int> cursor;
    int picked;
    bool row_lock;
    std::vector<std::string> cues;
    // The default of -1 equals no position in the checking loop, so such a case expects every
    // character to be in its first form.
    int form_position = -1;  // the position whose second form is on
  };
  // Expected cursors follow from the marks' layout: row 0 holds characters 0, 1, 2, 3, 8 and row 1
  // holds 4, 5, 6, 7, 9. In the wrapping case, decide picks 0 and moves the cursor to 1; three
  // rights then go to 3, to 8 in column 4, and round past the picked 0 to 1 again, giving (0, 1)
  // and three CURSOR2 cues.
  const Case cases[] = {
      {"a row with one choosable character ignores left and right",
       {.allowed = {2, 5, 6}},
       false,
       {R, L, R},
       {0, 2},
       {0, 2},
       0,
       false,
       {}},
      {"right wraps past the last choosable character, skipping the barred and the lead",
       {.allowed = {0, 1, 3, 8}},
       false,
       {Dec, R, R, R},
       {0, 0},
       {0, 1},
       1,
       false,
       {"DECIDE", "CURSOR2", "CURSOR2", "CURSOR2"}},
      {"left steps back over barred characters",
       {.allowed = {0, 3, 8}},
       false,
       {L, L},
       {0, 0},
       {0, 3},
       0,
       false,
       {"CURSOR2", "CURSOR2"}},
      {"down moves to the other row and settles on its first choosable character",
       {.allowed = {1, 7}},
       false,
       {D},
       {0, 1},
       {1, 3},
       0,
       false,
       {"CURSOR2"}},
      {"down towards a row without a choosable character is refused silently",
       {.allowed = {1, 2}},
       false,
       {D, U},
       {0, 1},
       {0, 1},
       0,
       false,
       {}},
      {"in a pair quest up and down never reach the start button",
       {.allowed = {0, 4}, .pair = true},
       false,
       {Dec, D, D, U},
       {0, 0},
       {1, 0},
       1,
       false,
       {"DECIDE", "CURSOR2", "CURSOR2", "CURSOR2"}},
      {"in a pair quest the pointer still reaches the start button",
       {.allowed = {0, 4}, .pair = true},
       false,
       {Dec, Hover(kBegin)},
       {0, 0},
       {2, 0},
       1,
       false,
       {"DECIDE", "CURSOR2"}},
      {"q3_00 has no start row either",
       {.name = "q3_00", .allowed = {0, 4}},
       false,
       {Dec, D},
       {0, 0},
       {1, 0},
       1,
       false,
       {"DECIDE", "CURSOR2"}},
      {"in other quests down goes on to the start button",
       {.allowed = {0, 4}},
       false,
       {Dec, D},
       {0, 0},
       {2, 0},
       1,
       false,
       {"DECIDE", "CURSOR2"}},
      {"decide and the form button in one frame switch the form and pick nothing",
       {.allowed = {0, 1}},
       true,
       {DecForm},
       {0, 0},
       {0, 0},
       0,
       false,
       {"DECIDE"},
       0},
      {"switching back plays the cancel cue",
       {.allowed = {0, 1}},
       true,
       {Form, Form},
       {0, 0},
       {0, 0},
       0,
       false,
       {"DECIDE", "CANCEL"}},
      {"without the cheat the form button does nothing and decide picks",
       {.allowed = {0, 1}},
       false,
       {DecForm},
       {0, 0},
       {0, 1},
       1,
       false,
       {"DECIDE"}},
      {"the pointer moves the cursor onto a choosable mark only",
       {.allowed = {0, 6}},
       false,
       {Hover(3), Hover(7)},
       {0, 0},
       {1, 2},
       0,
       false,
       {"CURSOR2"}},
      {"a click on a mark picks it",
       {.allowed = {0, 6}},
       false,
       {ClickOn(7)},
       {0, 0},
       {0, 0},
       1,
       false,
       {"CURSOR2", "DECIDE"}},
      {"with nothing choosable the cursor rests on row 1 and a pick is refused",
       {.allowed = {}},
       false,
       {Dec},
       {1, 0},
       {1, 0},
       0,
       false,
       {"CANCEL"}},
      {"characters 8 and 9 wait for adv200 in the story",
       {.allowed = {8, 9}, .adv200 = false},
       false,
       {Dec},
       {1, 0},
       {1, 0},
       0,
       false,
       {"CANCEL"}},
      {"with adv200 they join", {.allowed = {8, 9}}, false, {}, {0, 4}, {0, 4}, 0, false, {}},
      {"q1_02 brings character 8 alone",
       {.name = "q1_02", .allowed = {8, 9}, .adv200 = false},
       false,
       {},
       {0, 4},
       {0, 4},
       0,
       false,
       {}},
      {"q1_03 brings character 9 alone",
       {.name = "q1_03", .allowed = {8, 9}, .adv200 = false},
       false,
       {},
       {1, 4},
       {1, 4},
       0,
       false,
       {}},
      {"in versus mode everyone has joined",
       {.allowed = {9}, .game_mode = 1, .adv200 = false},
       false,
       {},
       {1, 4},
       {1, 4},
       0,
       false,
       {}},
      {"cancel undoes the partner, then the lead",
       {.allowed = {0, 1, 2}},
       false,
       {Dec, Dec, Can, Can},
       {0, 0},
       {0, 1},
       0,
       false,
       {"DECIDE", "DECIDE", "CANCEL", "CANCEL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallQuest(c.quest);
    SetCheatEnabled(0, c.cheat ? 1 : 0);
    // A fatal failure inside Open returns from Open only; the wrapper ends the test here instead
    // of letting the script run on a select that never opened.
    ASSERT_NO_FATAL_FAILURE(Open(0));
    EXPECT_EQ(Cursor(), c.start);
    Run(c.script);
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(sel_->GetPickedCount(), c.picked);
    EXPECT_EQ(sel_->IsRowLocked(), c.row_lock);
    EXPECT_EQ(cues_, c.cues);
    // No script in the table starts the quest or backs out of the menu, so the result has to stay
    // 0 throughout.
    EXPECT_EQ(sel_->GetResult(), 0);
    for (int p = 0; p < CMenuCharSel::kPositions; ++p) {
      // The getter is handed the character standing at p, not p itself. The two agree for
      // positions 0 to 3, but position 4 gives character 8 and position 5 gives 4.
      EXPECT_EQ(sel_->GetCharacterFlagByPosition(CMenuCharSel::CharacterAt(p)), p == c.form_position ? 1 : 0)
          << "position " << p;
    }
    // Cases share one select and may leave picks behind, so it is initialised and bound again
    // before the next quest goes in. No Load is needed because nothing was released.
    sel_->Init();
    sel_->Bind();
  }
}

TEST_F(CharSelRunTest, AQuestOfOneCharacterCentresItsPanelAndStartsAlone) {
  InstallQuest({.allowed = {6}});
  ASSERT_NO_FATAL_FAILURE(Open(0));
  EXPECT_TRUE(sel_->IsSolo());
  EXPECT_EQ(Cursor(), std::make_pair(1, 2));
  EXPECT_EQ(sel_->GetFirstChara(), 6);
  Run({Dec});
  EXPECT_EQ(sel_->GetPickedCount(), 1);
  // The single pick fills the party, so the cursor drops to the start row while keeping column 2,
  // where character 6 stood.
  EXPECT_EQ(Cursor(), std::make_pair(2, 2));
  EXPECT_TRUE(sel_->IsRowLocked());
  EXPECT_EQ(Voice(), LineCue(6, 4)) << "the pick's voice line 4";
  // The panel is centred on the single anchor.
  Steps(8);
  const Matrix44 world = sel_->PanelWorld(0);
  EXPECT_FLOAT_EQ(world.r[3].x, kCharSelAnchorNodes[0].x + 282.0f);
  EXPECT_FLOAT_EQ(world.r[3].y, kCharSelAnchorNodes[0].y);
  // Up and down are locked; decide starts the party alone.
  Run({U, D});
  EXPECT_EQ(Cursor(), std::make_pair(2, 2));
  // Drops the cues of the pick so that the comparison below sees the starting decide alone.
  ClearCues();
  Run({Dec});
  EXPECT_EQ(cues_, std::vector<std::string>{"DECIDE"});
  EXPECT_EQ(sel_->GetState(), CMenuCharSel::kClosing);
  EXPECT_EQ(sel_->GetFirstChara(), 6);
  // A party of one reports -1 for its missing partner.
  EXPECT_EQ(sel_->GetSecondChara(), -1);
}

TEST_F(CharSelRunTest, TheNoCancelNoticeComesFirstAndBackingOutIsRefused) {
  InstallQuest({.allowed = {0, 1}});
  sel_->SetNoCancel(true);
  sel_->Start(0, -1);
  // Start and PlayOpen are called directly so that the select can be examined while it is still
  // opening behind the notice.
  sel_->PlayOpen(false);
  Steps(20);
  EXPECT_EQ(notice_, "BEAD");
  EXPECT_FALSE(IsMessageWinClosed());
  EXPECT_EQ(sel_->GetState(), CMenuCharSel::kOpening) << "nothing moves while the notice shows";
  // Keys reach the notice, not the select.
  Press(kKeyGoRight);
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  // The frame limit bounds the wait: a notice that never closes fails the assertion below instead
  // of hanging the test. The loop after it guards the change to kRunning in the same way.
  for (int n = 0; n < kFrameLimit && !IsMessageWinClosed(); ++n) Press(kKeyDecide);
  ASSERT_TRUE(IsMessageWinClosed());
  for (int n = 0; n < kFrameLimit && sel_->GetState() != CMenuCharSel::kRunning; ++n) Step();
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
  Steps(2);
  ClearCues();
  Run({Can});
  EXPECT_EQ(cues_, std::vector<std::string>{"CANCEL"});
  EXPECT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
  // A move after the refused cancel shows that the select still takes input, which the unchanged
  // state alone would not prove.
  Run({R});
  EXPECT_EQ(Cursor(), std::make_pair(0, 1));
}

TEST_F(CharSelRunTest, ARefusedPickPlaysMenuVoiceSixAndChangesNothing) {
  InstallQuest({.allowed = {}});
  ASSERT_NO_FATAL_FAILURE(Open(0));
  // Silence is established first, so a cue heard after the decide can only come from the refusal.
  ASSERT_EQ(Voice(), -1);
  Run({Dec});
  EXPECT_EQ(cues_, std::vector<std::string>{"CANCEL"});
  const int cue = Voice();
  EXPECT_TRUE(cue >= 2 && cue <= 21) << "menu voice 6 (line 2 of a character): cue " << cue;
  EXPECT_EQ(sel_->GetPickedCount(), 0);
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  EXPECT_FALSE(sel_->IsRowLocked());
  // With nothing picked, the first character is the one under the cursor: (1, 0) is position 5,
  // which holds character 4.
  EXPECT_EQ(sel_->GetFirstChara(), 4);
  EXPECT_EQ(sel_->GetState(), CMenuCharSel::kRunning);
}

// With only character 3 allowed, the first decide picks it and the second starts the quest, which
// plays the voice under test. Each case lists the acceptable lines as a set, since several lines
// may answer to one kind of quest.
TEST_F(CharSelRunTest, TheQuestStartVoiceKindFollowsTheQuest) {
  struct Case {
    const char* what;
    QuestSetUp quest;
    const char* flag;  // set before the start
    std::set<int> lines;
  };
  const Case cases[] = {
      {"a plain quest", {.allowed = {3}}, nullptr, {16, 17, 18}},
      {"q3_06", {.name = "q3_06", .allowed = {3}}, nullptr, {19}},
      {"an irregular quest neither cleared nor seen",
       {.name = "q2_07", .allowed = {3}, .kind = 1},
       nullptr,
       {20, 21}},
      {"an irregular quest whose story was seen",
       {.name = "q2_07", .allowed = {3}, .kind = 1},
       "adv503_n02",
       {22, 23}},
      {"an irregular quest cleared", {.name = "q2_07", .allowed = {3}, .kind = 1}, "q2_07", {22, 23}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallQuest(c.quest);
    // The flag goes in after the quest is installed and before the select opens. The last two
    // cases reach the same lines by different flags: one for the story, one named after the quest
    // itself.
    if (c.flag != nullptr) SetFlagValue(c.flag, 1);
    ASSERT_NO_FATAL_FAILURE(Open(0));
    Run({Dec});
    Steps(8);
    Run({Dec});
    ASSERT_EQ(sel_->GetState(), CMenuCharSel::kClosing);
    const int cue = Voice();
    // The line is the cue less 3: cue 19 gives 16 and suits the plain quest, while cue 22 gives
    // 19, which only q3_06 accepts.
    EXPECT_TRUE(cue >= 3 && c.lines.count(cue - 3) == 1) << "cue " << cue;
    sel_->Init();
    sel_->Bind();
  }
}

// ------------------------------------------------------------------ results

TEST_F(CharSelRunTest, TheResultWaitsForTheClosingClipsAndTheVoice) {
  InstallQuest({.allowed = {3, 5}});
  // Gives the mask a known value, so that the 0 read after the start shows the earlier state
  // restored and the 1 read while running shows the select's own change.
  SetPointerClickMasked(0);
  ASSERT_NO_FATAL_FAILURE(Open(0));
  EXPECT_EQ(IsPointerClickMasked(), 1) << "a click is no decide button while it runs";
  // The first decide takes 3 and leaves 5 as the only choosable character. It is alone in its row,
  // so the right press changes nothing and the second decide takes 5.
  Run({Dec, R, Dec});
  ASSERT_EQ(sel_->GetPickedCount(), 2);
  Steps(8);
  Run({Dec});
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kClosing);
  EXPECT_EQ(sel_->GetResult(), 0);
  EXPECT_EQ(IsPointerClickMasked(), 0) << "the mask is put back at the start";
  // The closing clips end, yet the quest-start voice still plays (the
  // fixture's tones never end): the result waits.
  Steps(20);
  // Asserted so that the zero result below is known to be held back by the voice and not by clips
  // still running.
  ASSERT_TRUE(IsVoicePlaying());
  EXPECT_EQ(sel_->GetResult(), 0);
  // Decide stops the voice; then the result comes.
  Press(kKeyDecide);
  EXPECT_GE(RunUntilResult(), 0);
  EXPECT_EQ(sel_->GetResult(), CMenuCharSel::kDecided);
  EXPECT_EQ(sel_->GetFirstChara(), 3);
  EXPECT_EQ(sel_->GetSecondChara(), 5);
  EXPECT_EQ(sel_->GetState(), CMenuCharSel::kIdle);
}

TEST_F(CharSelRunTest, BackingOutGivesOneAfterTheClosingClips) {
  InstallQuest({});
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Run({Can});
  EXPECT_EQ(cues_, std::vector<std::string>{"CANCEL"});
  EXPECT_EQ(sel_->GetResult(), 0);
  EXPECT_GE(RunUntilResult(), 1) << "not before the closing clips";
  EXPECT_EQ(sel_->GetResult(), CMenuCharSel::kBack);
}

// ------------------------------------------------------------------ release

// Counts the store's statistics-stored callbacks: one per unlock.
class StoredCounter final : public qv::platform::StoreCallbackBase {
 public:
  // The store keeps a pointer to this object, so it must be unregistered before it dies. As a
  // local of the test body it is destroyed before the fixture's TearDown shuts the store down.
  StoredCounter() { qv::platform::AchievementStoreRegisterCallback(this, qv::platform::kUserStatsStoredId); }
  ~StoredCounter() override { qv::platform::AchievementStoreUnregisterCallback(this); }
  void Run(const void*) override { ++count; }
  int GetRecordSize() const override { return sizeof(qv::platform::UserStatsStoredRecord); }
  int count = 0;
};

// Adds a running achievement store to the select. The layer is initialised after the store, and
// callbacks are run once before readiness is asserted; teardown shuts the store down before the
// base fixture goes.
class CharSelReleaseTest : public CharSelRunTest {
 protected:
  void SetUp() override {
    CharSelRunTest::SetUp();
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }
  void TearDown() override {
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    CharSelRunTest::TearDown();
  }

  // Picks 3 and 5 and decides, or backs out; then the release.
  void Select(bool decide) {
    sel_->Init();
    sel_->Load();
    ASSERT_GE(StepUntilIdle(), 0);
    sel_->Bind();
    ASSERT_NO_FATAL_FAILURE(Open(0));
    if (decide) {
      Run({Dec, R, Dec});
      Steps(8);
      Run({Dec});
      // A decided party's result waits for the voice, and the fixture's tones never end, so
      // without this the wait below would not finish.
      StopCurrentVoice();
    } else {
      Run({Can});
    }
    ASSERT_GE(RunUntilResult(), 0);
    sel_->Release();
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
  // achievement store's whole life.
  ScopedUserDataHome home_;
};

TEST_F(CharSelReleaseTest, ADecidedPartyCountsItsPlaysAndTheLastFirstPlayGrantsTheAchievementOnce) {
  InstallQuest({.allowed = {3, 5}});
  // The condition groups as (c == 3 || c == 5) ? 0 : 2. Everyone but 3 and 5 has already played,
  // so one decided party of these two completes the set.
  for (int c = 0; c < 10; ++c) SetPlayCount(c, c == 3 || c == 5 ? 0 : 2);
  ASSERT_NO_FATAL_FAILURE(Select(false));
  EXPECT_EQ(GetPlayCount(3), 0) << "a back-out counts nothing";
  EXPECT_EQ(GetPlayCount(5), 0);
  EXPECT_FALSE(IsAchievementUnlocked(CMenuCharSel::kAllPlayedAchievement));

  // Registered after the back-out, so it counts only what the decided selections store.
  StoredCounter stored;
  ASSERT_NO_FATAL_FAILURE(Select(true));
  EXPECT_EQ(GetPlayCount(3), 1);
  EXPECT_EQ(GetPlayCount(5), 1);
  EXPECT_EQ(GetPlayCount(4), 2);
  EXPECT_TRUE(IsAchievementUnlocked(CMenuCharSel::kAllPlayedAchievement));
  qv::platform::AchievementStoreRunCallbacks();
  EXPECT_EQ(stored.count, 1) << "one unlock, stored once";

  // A later release counts again and grants nothing more.
  ASSERT_NO_FATAL_FAILURE(Select(true));
  EXPECT_EQ(GetPlayCount(3), 2);
  EXPECT_TRUE(IsAchievementUnlocked(CMenuCharSel::kAllPlayedAchievement));
  // Callbacks are delivered only when run, so the unchanged count means something only after this
  // call.
  qv::platform::AchievementStoreRunCallbacks();
  EXPECT_EQ(stored.count, 1);
}

// One more play on INT_MAX would overflow, so that count must hold still. Character 5 going to 1
// in the same release shows that counting did take place.
TEST_F(CharSelReleaseTest, APlayCountAtItsLimitStays) {
  InstallQuest({.allowed = {3, 5}});
  SetPlayCount(3, INT_MAX);
  ASSERT_NO_FATAL_FAILURE(Select(true));
  EXPECT_EQ(GetPlayCount(3), INT_MAX);
  EXPECT_EQ(GetPlayCount(5), 1);
}

// -------------------------------------------------------- levels, patterns

TEST_F(CharSelRunTest, LevelsAndPatternsOnMarksCursorAndPanels) {
  InstallQuest({.allowed = {3, 5}});
  SetCharacterLevel(3, 47, 0, 0);
  SetCharacterLevel(3, 62, 0, 1);
  SetCheatEnabled(0, 1);
  ASSERT_NO_FATAL_FAILURE(Open(0));
  // Row model indices: 3 is the cursor, 5 + position a mark, and 15 the lead panel. Character 3
  // stands at position 3, so its mark is model 8.
  constexpr int kMark3 = 5 + 3, kCursor = 3, kLeadPanel = 15;
  EXPECT_EQ(Pattern(kMark3, "QZX7_cha_"), 3);
  EXPECT_EQ(Pattern(5 + 4, "QZX7_cha_"), 8) << "position 4 holds character 8";
  EXPECT_EQ(Pattern(kCursor, "QZX7_cur00"), 21);
  EXPECT_EQ(Pattern(kCursor, "QZX8_cur01"), 21);

  Run({Dec});
  EXPECT_EQ(Pattern(kCursor, "QZX7_cur00"), 22);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_cha"), 3);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_cha_name"), 3);
  Steps(10);
  // Level 47 is split over two patterns, tens in QZX7_lv_00 and units in QZX7_lv_01. The second
  // form's level 62 gives 6 and 2 further down.
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_00"), 4);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_01"), 7);

  // The second form: + 10 on the mark and the panel, its own level.
  Run({Can, U, Form});
  EXPECT_EQ(Pattern(kMark3, "QZX7_cha_"), 13);
  Run({Dec});
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_cha"), 13);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_cha_name"), 13);
  Steps(10);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_00"), 6);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_01"), 2);

  // With "SET_ACCE009" holding a value the digits read 0 and 1.
  SetFlagValue("SET_ACCE009", 13);
  // The flag's 13 is not what is shown: the digits become 0 and 1 although the character's level
  // is still 62.
  Run({Can, U, Dec});
  Steps(10);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_00"), 0);
  EXPECT_EQ(Pattern(kLeadPanel, "QZX7_lv_01"), 1);
}

// ------------------------------------------------------------------ mode 2

TEST_F(CharSelRunTest, TowerPicksByBestFloor) {
  InstallQuest({.allowed = {}});
  const int floors[10] = {3, 12, 9, 10, 0, 0, 0, 25, 0, 0};
  for (int c = 0; c < 10; ++c) RaiseCharacterBestFloor(c, floors[c]);
  // The second argument is the floor needed. Of the floors above, 12, 10 and 25 qualify, so
  // characters 1, 3 and 7 are choosable; 3 has exactly 10, which shows the limit is inclusive. The
  // quest's empty list does not matter in this mode.
  ASSERT_NO_FATAL_FAILURE(Open(2, 10));
  EXPECT_EQ(Cursor(), std::make_pair(0, 1)) << "character 1 is the first at floor 10 or more";
  EXPECT_FALSE(sel_->IsSolo());
  EXPECT_EQ(Pattern(4, "QZX7_start_00"), 2);
  // Right skips character 2 (floor 9); down reaches character 7.
  Run({R});
  EXPECT_EQ(Cursor(), std::make_pair(0, 3));
  Run({Dec});
  EXPECT_EQ(Cursor(), std::make_pair(0, 1));
  Run({D});
  EXPECT_EQ(Cursor(), std::make_pair(1, 3));
  Run({Dec});
  EXPECT_EQ(sel_->GetPickedCount(), 2);
  // Undoing plays no cancel cue; backing out always works, with menu
  // voice 6 and no cancel cue.
  ClearCues();
  Run({Can, Can});
  EXPECT_EQ(sel_->GetPickedCount(), 0);
  EXPECT_EQ(cues_, std::vector<std::string>{});
  // Silences whatever the earlier picks started, so the voice read after backing out belongs to
  // the back-out.
  StopCurrentVoice();
  sel_->SetNoCancel(true);
  Run({Can});
  EXPECT_EQ(cues_, std::vector<std::string>{});
  const int cue = Voice();
  EXPECT_TRUE(cue >= 2 && cue <= 21) << "menu voice 6 (line 2 of a character): cue " << cue;
  ASSERT_EQ(sel_->GetState(), CMenuCharSel::kClosing);
  // The voice still plays, yet the result comes with the closing clips.
  EXPECT_GE(RunUntilResult(), 0);
  // Unlike a decided quest party, a tower back-out does not wait for its voice.
  EXPECT_TRUE(IsVoicePlaying());
  EXPECT_EQ(sel_->GetResult(), CMenuCharSel::kBack);
}

TEST_F(CharSelRunTest, TowerWithNoCharacterAtTheFloorRestsOnRowOne) {
  InstallQuest({});
  ASSERT_NO_FATAL_FAILURE(Open(2, 50));
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  Run({Dec, R, D});
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  EXPECT_EQ(sel_->GetPickedCount(), 0);
  // The lone cue is the refused decide; right and down are ignored without a sound when no
  // character qualifies.
  EXPECT_EQ(cues_, std::vector<std::string>{"CANCEL"});
  EXPECT_EQ(sel_->GetFirstChara(), 4);
}

// ------------------------------------------------------------------ mode 1

TEST_F(CharSelRunTest, SetupCursorWrapsWithoutSkippingAndTakesClicks) {
  InstallQuest({.allowed = {}});
  ASSERT_NO_FATAL_FAILURE(Open(1));
  EXPECT_EQ(Pattern(3, "QZX7_cur00"), 23);
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  Run({L});
  EXPECT_EQ(Cursor(), std::make_pair(0, 4));
  Run({R});
  EXPECT_EQ(Cursor(), std::make_pair(0, 0));
  // Down, down, up goes through rows 1, 0 and 1, so up and down wrap between the two rows.
  // Together with the left and right before it, that makes the five cursor cues.
  Run({D, D, U});
  EXPECT_EQ(Cursor(), std::make_pair(1, 0));
  EXPECT_EQ(sel_->GetFirstChara(), 4);
  EXPECT_EQ(sel_->GetCursorCell(), 5);
  EXPECT_EQ(cues_, std::vector<std::string>(5, "CURSOR2"));

  // A click adds decide to the frame's pressed buttons, the button's own
  // decide being masked as the set-up menu masks it.
  SetPointerClickMasked(1);
  PointAt(8);
  Step();
  EXPECT_EQ(Cursor(), std::make_pair(1, 3));
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  bool decided = false;
  // This frame is run step by step instead of through Step, so that the pressed buttons can be
  // read directly after Update, which is what adds the decide bit for the click.
  PollInputOnce();
  GetPointerState().Update();
  UpdateMenuInput();
  sel_->Update();
  decided = (GetMenuButtonsPressed() & 0x400) != 0;
  EXPECT_TRUE(decided);
  EXPECT_EQ(sel_->GetResult(), 0) << "mode 1 never sets a result";

  // Losing focus plays clip 6 on every mark, gaining it clip 1.
  Steps(10);
  ModelInstance* mark = sel_->GetLayer().GetRowModel(5);
  ASSERT_NE(mark, nullptr);
  sel_->SetCursor(false);
  Step();
  // Model 5 is the mark at position 0, not the one under the cursor at (1, 3), so the clip is seen
  // to change on a mark that is not selected.
  EXPECT_EQ(mark->GetTrackMotion(0), FindCharSelUiMotion(6, "CHARSEL_UI_HISI"));
  Run({R});
  EXPECT_EQ(Cursor(), std::make_pair(1, 3)) << "no input without focus";
  sel_->SetCursor(true);
  Step();
  EXPECT_EQ(mark->GetTrackMotion(0), FindCharSelUiMotion(1, "CHARSEL_UI_HISI"));
}

// ------------------------------------------------------- bad package, math

TEST_F(CharSelRunTest, AnEmptyPackageLeavesTheSelectionRunning) {
  // Without a package there are no row models, yet picking and closing must still work. Decide
  // takes 2, the cursor moves on to 7, the second decide takes it and the third starts the quest.
  sel_->Init();
  ReleaseCharSelUiAsset();
  sel_->Bind();  // nothing loaded: no rows
  ASSERT_EQ(sel_->GetLayer().GetRowModel(0), nullptr);
  InstallQuest({.allowed = {2, 7}});
  ASSERT_NO_FATAL_FAILURE(Open(0));
  Run({Dec, Dec});
  EXPECT_EQ(sel_->GetPickedCount(), 2);
  Run({Dec});
  StopCurrentVoice();
  EXPECT_GE(RunUntilResult(), 0);
  EXPECT_EQ(sel_->GetResult(), CMenuCharSel::kDecided);
  EXPECT_EQ(sel_->GetFirstChara(), 2);
  EXPECT_EQ(sel_->GetSecondChara(), 7);
}

TEST(ComposePoseMatrixTest, AddsTheOffsetToTheTranslationRowOnly) {
  Matrix44 node;
  // Gives every element a distinct role in the sums: row 3 is {4, 5, 6, 8}, so the offset yields
  // 14, 25 and 36. The resulting w is 1, neither the node's 8 nor a sum with the offset's 99.
  for (int r = 0; r < 4; ++r) node.r[r] = {1.0f + r, 2.0f + r, 3.0f + r, 5.0f + r};
  Matrix44 out;
  EXPECT_EQ(ComposePoseMatrix(&out, node, {10.0f, 20.0f, 30.0f, 99.0f}), &out);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(out.r[r].x, node.r[r].x);
    EXPECT_EQ(out.r[r].y, node.r[r].y);
    EXPECT_EQ(out.r[r].z, node.r[r].z);
    EXPECT_EQ(out.r[r].w, node.r[r].w);
  }
  EXPECT_EQ(out.r[3].x, 14.0f);
  EXPECT_EQ(out.r[3].y, 25.0f);
  EXPECT_EQ(out.r[3].z, 36.0f);
  EXPECT_EQ(out.r[3].w, 1.0f);
  // In place.
  ComposePoseMatrix(&node, node, {1.0f, 1.0f, 1.0f, 0.0f});
  // Output and input are the same matrix here: x goes from 4 to 5, and w is again set to 1.
  EXPECT_EQ(node.r[3].x, 5.0f);
  EXPECT_EQ(node.r[3].w, 1.0f);
}

// Character -1 has a tint of its own, while 10 and -2 lie outside the table and give zero in all
// four parts, alpha included. Exact comparison works because the values are whole 256ths, such as
// 153/256 = 0.59765625, which a float holds exactly.
TEST(CharSelTintTest, PanelTintsByCharacter) {
  const struct {
    int character;
    Float4 tint;
  } cases[] = {
      {-1, {0.8046875f, 0.609375f, 0.98828125f, 1}},
      {3, {0.59765625f, 0.9921875f, 0.67578125f, 1}},
      {5, {0.76171875f, 0.76171875f, 0.76171875f, 1}},
      {9, {0.98828125f, 0.76171875f, 0.6328125f, 1}},
      {10, {0, 0, 0, 0}},
      {-2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    const Float4 t = CMenuCharSel::TintOf(c.character);
    EXPECT_EQ(t.x, c.tint.x);
    EXPECT_EQ(t.y, c.tint.y);
    EXPECT_EQ(t.z, c.tint.z);
    EXPECT_EQ(t.w, c.tint.w);
  }
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The key stays down for 13 frames, long enough for one repeat. Each switch plays one cue, so the
// cue count is the switch count, and its parity gives the form: one switch leaves the second form
// on, two bring the first form back.
TEST_F(CharSelRunTest, HoldingTheFormButtonSwitchesAgainOnlyInTheTower) {
  const struct {
    const char* what;
    int mode;
    size_t switches;
  } cases[] = {{"quest party: the pressed word, once", 0, 1}, {"tower: the repeat word, again", 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    InstallQuest({.allowed = {0, 1}});
    // Puts everyone above the floor of 1 that Open asks for, so character 0 is choosable in the
    // tower as well as in the quest.
    for (int ch = 0; ch < 10; ++ch) RaiseCharacterBestFloor(ch, 5);
    SetCheatEnabled(0, 1);
    ASSERT_NO_FATAL_FAILURE(Open(c.mode, 1));
    input_.PressKey(kKeyForm);
    Steps(13);
    input_.ReleaseKey(kKeyForm);
    Step();
    EXPECT_EQ(cues_.size(), c.switches);
    EXPECT_EQ(sel_->GetCharacterFlagByPosition(0), c.switches % 2);
    EXPECT_EQ(sel_->GetPickedCount(), 0);
    sel_->Init();
    sel_->Bind();
  }
}

}  // namespace
}  // namespace qv::test
