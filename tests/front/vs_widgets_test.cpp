// Versus mode's widgets on the null device, bound to the vsmode writer's
// package: the character grid's moves and decisions, the small menus, the
// timers of the opening card, the result and the champion screen, the talk
// box's waits, and the settings panel's line bound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "front/vs_fixture.h"
#include "platform/core/clock.h"
#include "support/name_key.h"
#include "support/text_table_writer.h"
#include "support/wait_until.h"
#include "system/files/save_blocks.h"

namespace qv::test {
namespace {

// Takes one widget at a time through the same steps: bind it to a layout of the shared package,
// open it, let it settle, drop the cues heard so far, then feed keys, pointer or frames and read
// back answer, cursor, clips and sounds. In the answers -1 means still open, 0 decided, 1
// cancelled and 3 the set-up button. The player's choices, the tournament, the frame pacing and
// the voice player are global, so tests write them before the step that reads them. Waiting loops
// have a limit, so a widget that never answers fails a check instead of hanging the run.
template <class W>
void Bind(W* widget, CatAssetInfo* package, const char* layout) {
  widget->Init();
  widget->SetLayout(package, layout);
  widget->SetModelVisible(0, true);
}

// ------------------------------------------------------------------ grid

enum class Act { kUp, kDown, kLeft, kRight, kPoint18 };

// Mode 0 is the grid opened with Open and has 18 cells; mode 1 is opened with OpenForEntry and
// adds cell 18. The field after is the cell expected once the act is done.
struct GridCase {
  int mode;
  int cursor;
  Act act;
  int after;
};

class VsGridTest : public VsWidgetTest {
 protected:
  void SetUp() override {
    VsWidgetTest::SetUp();
    if (HasFatalFailure()) return;
    Bind(&grid_, vs_package_, "CHASL");
    // Method 0 is entry by hand; the voice test sets it for itself, and the other grid tests run
    // with method 1.
    GetVsChoices().vsEntryMethod = 1;
  }
  void TearDown() override {
    grid_.Release();
    VsWidgetTest::TearDown();
  }

  // Opens the grid in the mode with the cursor on the cell and waits for
  // its loop clip.
  void OpenOn(int mode, int cell) {
    grid_.ResetAnswer();
    // The grid takes a character id, not a cell, and the two differ from cell 9 on, so the cell is
    // converted first.
    grid_.SetCursorToChara(VsCellChara(cell));
    if (mode == 0) {
      grid_.Open();
    } else {
      grid_.OpenForEntry();
    }
    // A failure here leaves only this helper, which is why the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(VsSettle(grid_, 2), 0);
    ClearCues();
  }

  CVsMenuCharaSel grid_;
};

TEST_F(VsGridTest, CursorMovesByModeAndCell) {
  // Cells 0..8 and 9..17 are two rows. Left and right wrap inside a row, as 9 to 17 and 8 to 0,
  // while up and down change the row by 9, as 12 to 3. In mode 1 cell 18 lies between the rows on
  // the wrapping side: up from 0 and down from 9 reach it, down from it goes to 0, up to 9, and
  // left and right do nothing.
  const GridCase cases[] = {
      {0, 0, Act::kUp, 9},    {0, 9, Act::kDown, 0},   {0, 5, Act::kPoint18, 5}, {0, 8, Act::kRight, 0},
      {0, 9, Act::kLeft, 17}, {0, 17, Act::kRight, 9}, {0, 12, Act::kUp, 3},     {1, 0, Act::kUp, 18},
      {1, 9, Act::kDown, 18}, {1, 18, Act::kLeft, 18}, {1, 18, Act::kRight, 18}, {1, 18, Act::kDown, 0},
      {1, 18, Act::kUp, 9},   {1, 8, Act::kRight, 0},  {1, 9, Act::kLeft, 17},   {1, 4, Act::kPoint18, 18},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " cell " << c.cursor << " act "
                                    << static_cast<int>(c.act));
    ASSERT_NO_FATAL_FAILURE(OpenOn(c.mode, c.cursor));
    ASSERT_EQ(grid_.GetCursor(), c.cursor);
    ASSERT_EQ(grid_.GetCellCount(), c.mode == 0 ? 18 : 19);
    switch (c.act) {
      case Act::kUp:
        VsTap(grid_, {kKeyMoveUp});
        break;
      case Act::kDown:
        VsTap(grid_, {kKeyMoveDown});
        break;
      case Act::kLeft:
        VsTap(grid_, {kKeyGoLeft});
        break;
      case Act::kRight:
        VsTap(grid_, {kKeyGoRight});
        break;
      case Act::kPoint18:
        // The grid reads the pointer in its own frame, so the move shows only after the VsFrame
        // that follows.
        VsPointAt("vs_cell_18");
        VsFrame(grid_);
        VsPointAt("vs_cell_00");  // away again, for the next case
        break;
    }
    EXPECT_EQ(grid_.GetCursor(), c.after);
    // A sound is expected exactly when the cursor has moved; a key that leads nowhere stays
    // silent.
    EXPECT_EQ(Sounded("CURSOR"), c.after != c.cursor);
    EXPECT_EQ(grid_.GetAnswer(), -1);
    if (c.after != c.cursor) {
      // The cell the cursor enters plays clip 2 and the one it leaves plays clip 3.
      EXPECT_EQ(grid_.GetIcon(VsCellChara(c.after))->GetChosenClip(), 2);
      EXPECT_EQ(grid_.GetIcon(VsCellChara(c.cursor))->GetChosenClip(), 3);
    }
    // Lets the grid see the pointer leave cell 18 only after the checks, since in mode 1 that move
    // may shift the cursor again.
    if (c.act == Act::kPoint18) VsFrame(grid_);
  }
}

TEST_F(VsGridTest, ClickConfirmsTheCursorCellNotTheClickedOne) {
  ASSERT_NO_FATAL_FAILURE(OpenOn(0, 3));
  // Mode 0 ignores the pointer over the monster's cell; the click there
  // decides the cursor's cell.
  VsPointAt("vs_cell_18");
  VsFrame(grid_);
  ASSERT_EQ(grid_.GetCursor(), 3);
  VsClick(grid_);
  EXPECT_TRUE(Sounded("DECIDE"));
  // The decision plays clip 6 before the answer comes; either state is accepted, as the click
  // helper may already have run some frames.
  EXPECT_TRUE(grid_.GetIcon(3)->IsClipCurrent(6) || grid_.GetAnswer() == 0);
  for (int n = 0; n < 40 && grid_.GetAnswer() == -1; ++n) VsFrame(grid_);
  EXPECT_EQ(grid_.GetAnswer(), 0);
  // The cursor's character, not the one under the pointer.
  EXPECT_EQ(grid_.GetChara(), 3);
}

TEST_F(VsGridTest, TheMonsterNeedsAPlaceInModeOne) {
  // Every slot but 5 and 7 taken, 6 the monster: no place for another.
  for (int s = 0; s < kVsSlots; ++s) GetVsTournament().entries[s].chara = s == 6 ? VsMonsterCharaId : 1;
  // Slot 5 never takes the monster, and 7 is paired with the monster in 6, so neither free slot
  // will do.
  GetVsTournament().entries[5].chara = kVsEmpty;
  GetVsTournament().entries[7].chara = kVsEmpty;
  // A known value, to show that the refused decision leaves the character to be placed untouched.
  GetVsTournament().placeChara = 2;
  ASSERT_NO_FATAL_FAILURE(OpenOn(1, 18));
  VsTap(grid_, {kKeyDecide});
  EXPECT_EQ(cues_, std::vector<std::string>{"ERROR"});
  // Gives a late answer time to appear before the test states that there is none.
  VsFrames(grid_, 20);
  EXPECT_EQ(grid_.GetAnswer(), -1);
  EXPECT_EQ(GetVsTournament().placeChara, 2);

  // Slot 7 opens up while the grid stays as it is, so the rule must be looked up at the moment of
  // the decision and not when the grid opens.
  GetVsTournament().entries[6].chara = 3;
  ClearCues();
  VsTap(grid_, {kKeyDecide});
  EXPECT_TRUE(Sounded("DECIDE"));
  // The character is handed over together with the cue, before the closing clip has run and the
  // answer is given.
  EXPECT_EQ(GetVsTournament().placeChara, VsMonsterCharaId);
  for (int n = 0; n < 40 && grid_.GetAnswer() == -1; ++n) VsFrame(grid_);
  EXPECT_EQ(grid_.GetAnswer(), 0);
}

TEST_F(VsGridTest, CancelAndTheSetUpButtonAnswer) {
  ASSERT_NO_FATAL_FAILURE(OpenOn(1, 4));
  VsTap(grid_, {kKeyCancel});
  EXPECT_EQ(grid_.GetAnswer(), 1);
  // Opened again so that the second key meets a grid without an answer.
  ASSERT_NO_FATAL_FAILURE(OpenOn(1, 4));
  VsTap(grid_, {kKeySetup});
  EXPECT_EQ(grid_.GetAnswer(), 3);
}

TEST(VsCellChara, CellsMapToIdsAndNothingOutside) {
  // From cell 9 on the ids run one ahead, so cell 9 is id 10 and cell 16 is id 17. Id 9 sits at
  // the end of the second row in cell 17, and cell 18 is the monster.
  const int expected[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 9, 18};
  for (int c = 0; c < 19; ++c) EXPECT_EQ(VsCellChara(c), expected[c]);
  EXPECT_EQ(VsCellChara(-1), -1);
  EXPECT_EQ(VsCellChara(19), -1);
}

// ----------------------------------------------------------------- menus

class VsMenusTest : public VsWidgetTest {
 protected:
  template <class M>
  void OpenMenu(M* menu, const char* layout) {
    // The template keeps the menu's own type for Bind; the wait is for clip 1, and the opening
    // cues are dropped after it.
    Bind(menu, vs_package_, layout);
    menu->Open();
    ASSERT_GT(VsSettle(*menu, 1), 0);
    ClearCues();
  }
};

TEST_F(VsMenusTest, AClickDecidesTheCursorEntry) {
  CVsMenuChapter01 difficulty;
  CVsMenuChapter02 method;
  CVsMenuChapter03 start;
  CVsMenuChapter04 after;
  // The field last is the index of the last entry, so the entry count is last + 1. The key back
  // differs by menu because the start confirmation moves only with left and right.
  struct MenuCase {
    CVsMenuChapterBase* menu;
    const char* layout;
    const char* last_rect;
    int last;
    int32_t back_key;  // moves the cursor one entry back
  };
  const MenuCase cases[] = {{&difficulty, "CHAPTER01", "diff_pro", 2, kKeyMoveUp},
                            {&method, "CHAPTER02", "method_random", 1, kKeyMoveUp},
                            {&start, "CHAPTER03", "start_no", 1, kKeyGoLeft},
                            {&after, "CHAPTER04", "proc_retry", 2, kKeyMoveUp}};
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.layout);
    ASSERT_NO_FATAL_FAILURE(OpenMenu(c.menu, c.layout));
    ASSERT_EQ(c.menu->GetEntryCount(), c.last + 1);
    // From off the menus' column: the menus share its rectangles.
    VsPointAt("place_01");
    // A frame with the pointer elsewhere comes first, so that the next one counts as moving onto
    // the last entry.
    VsFrame(*c.menu);
    VsPointAt(c.last_rect);
    VsFrame(*c.menu);
    EXPECT_EQ(c.menu->GetChoice(), c.last);
    EXPECT_TRUE(Sounded("CURSOR"));
    // Parts the cursor from the pointer: the cursor goes one entry back while the pointer still
    // rests on the last one.
    VsTap(*c.menu, {c.back_key});
    ASSERT_EQ(c.menu->GetChoice(), c.last - 1);
    // The entry gained plays clip 1 and the entry left plays clip 2.
    EXPECT_EQ(c.menu->GetBar(c.last - 1)->GetChosenClip(), 1);
    EXPECT_EQ(c.menu->GetBar(c.last)->GetChosenClip(), 2);
    // The pointer has not moved: the click decides the cursor's entry.
    VsClick(*c.menu);
    EXPECT_EQ(c.menu->GetAnswer(), 0);
    EXPECT_EQ(c.menu->GetChoice(), c.last - 1);
    EXPECT_TRUE(Sounded("DECIDE"));
    c.menu->Release();
  }
}

TEST_F(VsMenusTest, StartConfirmationMovesWithLeftAndRight) {
  CVsMenuChapter03 start;
  ASSERT_NO_FATAL_FAILURE(OpenMenu(&start, "CHAPTER03"));
  // The steps build on each other, starting from entry 0. With two entries right wraps from 1 to 0
  // and left from 0 to 1; up and down leave the choice at 1.
  const struct {
    int32_t key;
    int after;
  } steps[] = {{kKeyGoRight, 1}, {kKeyGoRight, 0}, {kKeyGoLeft, 1}, {kKeyMoveUp, 1}, {kKeyMoveDown, 1}};
  for (const auto& s : steps) {
    VsTap(start, {s.key});
    EXPECT_EQ(start.GetChoice(), s.after) << s.key;
  }
  VsTap(start, {kKeyDecide});
  EXPECT_EQ(start.GetAnswer(), 0);
  start.Release();
}

TEST_F(VsMenusTest, OnlyTheAfterTournamentMenuIgnoresCancelAndSetUp) {
  CVsMenuChapter01 difficulty;
  CVsMenuChapter04 after;
  ASSERT_NO_FATAL_FAILURE(OpenMenu(&after, "CHAPTER04"));
  VsTap(after, {kKeyCancel});
  VsTap(after, {kKeySetup});
  EXPECT_EQ(after.GetAnswer(), -1);
  // The two keys must be silent as well as without an answer.
  EXPECT_TRUE(cues_.empty());
  // Shows that the menu was still taking input and had only passed over those two keys.
  VsTap(after, {kKeyMoveDown});
  VsTap(after, {kKeyDecide});
  EXPECT_EQ(after.GetAnswer(), 0);
  EXPECT_EQ(after.GetChoice(), 1);

  ASSERT_NO_FATAL_FAILURE(OpenMenu(&difficulty, "CHAPTER01"));
  VsTap(difficulty, {kKeyCancel});
  EXPECT_EQ(difficulty.GetAnswer(), 1);
  EXPECT_TRUE(Sounded("CANCEL"));
  // The menu stays open, so clearing the answer is enough for the next key to be read.
  difficulty.ResetAnswer();
  VsTap(difficulty, {kKeySetup});
  EXPECT_EQ(difficulty.GetAnswer(), 3);
  after.Release();
  difficulty.Release();
}

// ---------------------------------------------------------------- timers

class VsTimersTest : public VsWidgetTest {};

TEST_F(VsTimersTest, ResultAnswersAfterEightSecondsOfFramePeriods) {
  for (float factor : {1.0f, 2.0f}) {
    for (int winner : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << " winner " << winner);
      CVsMenuResult result;
      Bind(&result, vs_package_, "AFTER");
      // The factor is the number of frame periods that one frame stands for, so at 2 the same time
      // passes in half the frames.
      GetPacingState().factor = factor;
      result.SetWinner(winner);
      result.Open();
      // The result loops in clip 2 when side 0 has won and in clip 5 when side 1 has; waiting for
      // the wrong one would not settle.
      const int loop = winner == 0 ? 2 : 5;
      ASSERT_GT(VsSettle(result, loop), 0);
      int frames = 0;
      while (result.GetAnswer() == -1 && frames < 1000) {
        VsFrame(result);
        ++frames;
      }
      // The count starts once the loop clip runs: 480 frames at factor 1 or 240 at factor 2, both
      // of them eight seconds at 60 periods a second.
      EXPECT_EQ(static_cast<float>(frames) * factor, 480.0f);
      // Decide answers earlier.
      result.Close();
      result.ResetAnswer();
      // Leaves frames for the closing before the same result is opened a second time.
      VsFrames(result, 20);
      result.Open();
      ASSERT_GT(VsSettle(result, loop), 0);
      // Ten frames are at most 20 of the 480 periods, so the answer below can only come from the
      // key.
      VsFrames(result, 10);
      ClearCues();
      VsTap(result, {kKeyDecide});
      EXPECT_EQ(result.GetAnswer(), 0);
      EXPECT_TRUE(Sounded("DECIDE"));
      result.Release();
    }
  }
}

TEST_F(VsTimersTest, ChampionAnswersAfterTenSecondsOfFramePeriods) {
  GetVsChoices().vsPlayerChara = 2;
  for (float factor : {1.0f, 2.0f}) {
    SCOPED_TRACE(factor);
    CVsMenuChamp champ;
    Bind(&champ, vs_package_, "WIN");
    GetPacingState().factor = factor;
    champ.Open();
    ASSERT_GT(VsSettle(champ, 1), 0);
    int frames = 0;
    while (champ.GetAnswer() == -1 && frames < 1000) {
      VsFrame(champ);
      ++frames;
    }
    // Ten seconds are 600 periods: 600 frames at factor 1 and 300 at factor 2.
    EXPECT_EQ(static_cast<float>(frames) * factor, 600.0f);
    champ.ResetAnswer();
    champ.Open();
    // Far too few frames for the timer to run out, so the answer below comes from the key.
    VsFrames(champ, 5);
    VsTap(champ, {kKeyDecide});
    EXPECT_EQ(champ.GetAnswer(), 0);
    champ.Release();
  }
}

TEST_F(VsTimersTest, OpeningCardSoundsEightTimesThenCloses) {
  CVsMenuChapter00 card;
  Bind(&card, vs_package_, "CHAPTER00");
  // Cleared before Open, so that a cue sounded by the opening itself would be counted too.
  adv_cues_ = 0;
  card.Open();
  int frames = 0;
  while (card.GetAnswer() == -1 && frames < 1000) {
    VsFrame(card);
    ++frames;
    if (card.GetTimer() < 64.0f) continue;
  }
  EXPECT_EQ(card.GetAnswer(), 0);
  // The card may not answer before its timer has reached 64, and the cues are counted over the
  // whole run.
  EXPECT_GE(card.GetTimer(), 64.0f);
  EXPECT_EQ(adv_cues_, 8);

  // Decide jumps to the card's end clip.
  card.ResetAnswer();
  card.Open();
  ASSERT_GT(VsSettle(card, 1), 0);
  VsFrames(card, 10);
  // Cleared again after ten frames, so only cues that come with or after the key are counted
  // below.
  adv_cues_ = 0;
  const float before = card.GetTimer();
  // Pressed and released around a single frame instead of through VsTap, so the clip and the timer
  // are read right after the frame that saw the key. The timer must stand still in that frame.
  input_.PressKey(kKeyDecide);
  VsFrame(card);
  input_.ReleaseKey(kKeyDecide);
  EXPECT_TRUE(card.IsClipCurrent(3));
  EXPECT_EQ(card.GetTimer(), before);
  for (int n = 0; n < 40 && card.GetAnswer() == -1; ++n) VsFrame(card);
  EXPECT_EQ(card.GetAnswer(), 0);
  EXPECT_EQ(adv_cues_, 0);
  card.Release();
}

// ----------------------------------------------------------- versus card

TEST_F(VsTimersTest, VersusCardWaitsForItsStartPrompt) {
  CVsMenuCharaVS card;
  Bind(&card, vs_package_, "CHA_VS");
  // Both characters are set before Open, which already starts a voice cue.
  GetVsChoices().vsPlayerChara = 1;
  GetVsTournament().opponentChara = 3;
  card.Open();
  EXPECT_NE(GetCurrentVoiceCueId(), kNoCue);
  ASSERT_GT(VsSettle(card, 1), 0);
  VsFrame(card);
  EXPECT_EQ(card.GetPhase(), 1);
  // The start prompt is a widget of its own inside the card and reaches its loop clip later than
  // the card does.
  for (int n = 0; n < 40 && !card.GetStart()->IsInLoopClip(); ++n) VsFrame(card);
  ASSERT_TRUE(card.GetStart()->IsInLoopClip());
  // The card must not go on by itself: twenty frames in the prompt's loop bring no answer.
  VsFrames(card, 20);
  EXPECT_EQ(card.GetAnswer(), -1);
  VsTap(card, {kKeyDecide});
  // The tap may run more than one frame, so the prompt can be in either of these two clips by now.
  EXPECT_TRUE(card.GetStart()->IsClipCurrent(2) || card.GetStart()->IsClipCurrent(3));
  for (int n = 0; n < 60 && card.GetAnswer() == -1; ++n) VsFrame(card);
  // The prompt answers first; the card then moves to phase 2 and gives its own answer.
  EXPECT_EQ(card.GetStart()->GetAnswer(), 0);
  EXPECT_EQ(card.GetPhase(), 2);
  EXPECT_EQ(card.GetAnswer(), 0);
  card.Release();
}

// ------------------------------------------------------------------ talk

class VsTalkTest : public VsWidgetTest {
 protected:
  void SetUp() override {
    VsWidgetTest::SetUp();
    if (HasFatalFailure()) return;
    Bind(&talk_, vs_package_, "TALK");
  }
  void TearDown() override {
    talk_.Release();
    VsWidgetTest::TearDown();
  }
  CVsMenuVSTalk talk_;
};

TEST_F(VsTalkTest, MatchTalkWaitsForItsVoiceUnlessDecided) {
  talk_.StartMatchTalk(false);
  ASSERT_GT(VsSettle(talk_, 1), 0);
  ASSERT_TRUE(IsVoiceSequencePlaying());
  // The lines sound at the mixer's pace: only a voice still playing after
  // the patient limit of real time gives up.
  const auto give_up = std::chrono::steady_clock::now() + kPatientWait;
  while (IsVoiceSequencePlaying() && std::chrono::steady_clock::now() < give_up) {
    // Read before the frame, while the voice is known to be playing. After the frame the voice
    // could have ended inside it, and an answer would then be correct.
    EXPECT_EQ(talk_.GetAnswer(), -1);
    VsFrame(talk_);
    // The voice runs in real time and not by frames, so the loop sleeps a little instead of
    // spinning.
    qv::platform::SleepMillis(2);
  }
  ASSERT_FALSE(IsVoiceSequencePlaying());
  // One frame after the end of the voice is enough for the talk to notice it.
  VsFrame(talk_);
  EXPECT_EQ(talk_.GetAnswer(), 0);

  // Decide cuts the voice short.
  talk_.StartMatchTalk(true);
  VsFrames(talk_, 2);
  ASSERT_TRUE(IsVoiceSequencePlaying());
  ClearCues();
  input_.PressKey(kKeyDecide);
  VsFrame(talk_);
  input_.ReleaseKey(kKeyDecide);
  EXPECT_EQ(talk_.GetAnswer(), 0);
  EXPECT_FALSE(IsVoiceSequencePlaying());
  EXPECT_TRUE(Sounded("DECIDE"));
}

TEST_F(VsTalkTest, ChampionTalkWaitsForTheRewardNoticesAndTheSave) {
  // A change the system save must write.
  GetSysSaveRequest()->Prepare(kSysPartTutorials);
  SystemDataBlock* block = GetSystemDataBlock();
  // The block is global, so the byte is kept and put back at the end for the tests that follow.
  const uint8_t kept = block->tutorial_seen[15];
  // Flipping one bit changes the byte whatever it held; writing a fixed value could leave it as it
  // was.
  block->tutorial_seen[15] ^= 0x80;
  talk_.StartChampionTalk(true);
  ASSERT_GT(VsSettle(talk_, 1), 0);
  EXPECT_TRUE(IsVoiceSequencePlaying());
  VsTap(talk_, {kKeyDecide});
  // The key ends the talking, but the answer is held back in phase 2 until both the reward notices
  // and the save request are idle.
  EXPECT_EQ(talk_.GetPhase(), 2);
  EXPECT_FALSE(GetRewardNotice()->IsIdle());
  EXPECT_FALSE(GetSysSaveRequest()->IsIdle());
  VsFrames(talk_, 30);
  EXPECT_EQ(talk_.GetAnswer(), -1);
  // The notices have nothing to show: they go idle on their next steps.
  for (int n = 0; n < 10 && !GetRewardNotice()->IsIdle(); ++n) GetRewardNotice()->Update();
  ASSERT_TRUE(GetRewardNotice()->IsIdle());
  VsFrames(talk_, 5);
  // With the notices idle the save alone must still hold the answer back.
  EXPECT_EQ(talk_.GetAnswer(), -1);
  // The save has written (its sequencer is not part of this rig).
  GetSysSaveRequest()->Prepare(-1);
  VsFrame(talk_);
  EXPECT_EQ(talk_.GetAnswer(), 0);
  block->tutorial_seen[15] = kept;
}

// ----------------------------------------------------------------- icons

TEST_F(VsGridTest, ThePlayerMarkStaysFullSizeWhateverTheClip) {
  ASSERT_NO_FATAL_FAILURE(OpenOn(1, 0));
  // Only icon 4 gets the mark; icon 5 is left without it and shows what the clip alone does to the
  // bone.
  grid_.GetIcon(4)->SetPlayerMark(true);
  VsFrames(grid_, 3);
  float y[2] = {};
  for (int id : {4, 5}) {
    const ModelInstance* model = grid_.GetIcon(id)->GetModel(0);
    ASSERT_NE(model, nullptr);
    const Matrix44* mark = model->GetBoneMatrix(model->FindBone("j_player"));
    ASSERT_NE(mark, nullptr);
    // The length of the matrix's first row is the scale along that axis, and it stays right when
    // the bone is turned in the plane: a row of (0.6, 0.8) gives 1.
    const float scale = std::sqrt(mark->r[0].x * mark->r[0].x + mark->r[0].y * mark->r[0].y);
    EXPECT_NEAR(scale, id == 4 ? 1.0f : kVsPlayerClipScale, 1e-4f) << id;
    y[id - 4] = mark->r[3].y;
  }
  // Only the size is kept: the mark stays where the clip puts it.
  EXPECT_FLOAT_EQ(y[0], y[1]);
}

TEST_F(VsGridTest, ModeZeroSpeaksTheChosenCharacterWhenEntriesArePlacedByHand) {
  // Replaces the fixture's method 1 before the grid opens.
  GetVsChoices().vsEntryMethod = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOn(0, 2));
  VsTap(grid_, {kKeyDecide});
  // The sequence is the character's id plus 39, so id 2 plays 41. Cell 9 holds id 10 and plays 49,
  // from the system voice bank instead of the adventure one.
  EXPECT_EQ(GetVoiceSequencePlayer().sequence, 2 + 39);
  EXPECT_EQ(GetVoiceBankIndex(), FindSoundBank(GetAdvVoiceBankName()));
  // Ends the first voice and closes the grid, so that what is read after the second decision
  // belongs to that decision.
  StopVoice(0);
  grid_.ResetAnswer();
  grid_.Close();
  VsFrames(grid_, 10);
  ASSERT_NO_FATAL_FAILURE(OpenOn(0, 9));  // id 10, a second form
  VsTap(grid_, {kKeyDecide});
  EXPECT_EQ(GetVoiceSequencePlayer().sequence, 10 + 39);
  EXPECT_EQ(GetVoiceBankIndex(), FindSoundBank(GetSystemVoiceBankName()));
}

// -------------------------------------------------------------- settings

class VsSettingTest : public VsWidgetTest {
 protected:
  void SetUp() override {
    VsWidgetTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<TextEntry> help;
    for (const TestText& t : kTestVersusTexts) help.push_back({NameKey(t.label), t.text});
    help_ = BuildTextTable(help);
    // Holds a single name, the one for character 2, so that other ids have no entry to find.
    names_ = BuildTextTable({{NameKey("n02"), "BAD"}});
    // The tables are fields, so their bytes last as long as the binding; TearDown resets the text
    // tables before the fields are destroyed.
    ASSERT_TRUE(BindTextTable(kTextHelp, help_.data(), static_cast<int32_t>(help_.size())));
    ASSERT_TRUE(BindTextTable(kTextName, names_.data(), static_cast<int32_t>(names_.size())));
  }
  void TearDown() override {
    InitTextTables();
    VsWidgetTest::TearDown();
  }
  std::vector<uint8_t> help_, names_;
};

TEST_F(VsSettingTest, LinesFollowTheModesChoices) {
  CVsMenuSettingUi panel;
  Bind(&panel, vs_package_, "SETTING");
  panel.Open();
  ASSERT_GT(VsSettle(panel, 1), 0);
  // The panel's texts in table order: the detail, the difficulty's title
  // and its three values, the method's title and its two values, the
  // characters' title.
  const auto text = [](int n) { return std::string(kTestVersusTexts[n].text); };
  // Each line is a title with its value added. A choice of -1 adds nothing. Difficulty 2 is the
  // third value, text 4; method 0 is text 6 and method 1 text 7; character 2 is looked up as n02.
  // Difficulty 7 and character 3 have no text, so only their titles remain.
  const struct {
    int difficulty, method, chara;
    std::string lines[4];
  } cases[] = {
      {-1, -1, -1, {text(0), text(1), text(5), text(8)}},
      {2, 0, 2, {text(0), text(1) + text(4), text(5) + text(6), text(8) + "BAD"}},
      // Texts the tables lack add nothing.
      {7, 1, 3, {text(0), text(1), text(5) + text(7), text(8)}},
  };
  for (const auto& c : cases) {
    GetVsChoices() = VsModeChoices{c.difficulty, c.method, c.chara};
    VsFrame(panel);
    // Emptied for each case, so that the glyphs found below come from this drawing.
    CaughtGlyphs().clear();
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    panel.Draw(view, projection);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(panel.GetLine(i), c.lines[i]) << c.difficulty << " line " << i;
    EXPECT_FALSE(CaughtGlyphs().empty());
  }
  panel.Release();
}

TEST(VsSettingLine, KeepsSixtyThreeBytesAndWholeCharacters) {
  // Setting and reading lines needs only Init, with no layout bound and no package.
  CVsMenuSettingUi panel;
  panel.Init();
  const std::string kana = "\x82\xa0";  // one two-byte character
  // The limit is 63 bytes. After 62 letters the two-byte character would take bytes 63 and 64, so
  // it is dropped whole and the B behind it does not move up: 62 stay. After 61 letters it fills
  // bytes 62 and 63 exactly, and only the B is lost.
  const struct {
    std::string text;
    size_t kept;
  } lines[] = {
      {std::string(70, 'A'), 63},
      {std::string(62, 'A') + kana + "B", 62},
      {std::string(61, 'A') + kana + "B", 63},
      {"ACE", 3},
      {"", 0},
  };
  for (const auto& l : lines) {
    panel.SetLine(1, l.text.c_str());
    EXPECT_EQ(std::strlen(panel.GetLine(1)), l.kept);
    // What is kept must be the front of the text unchanged, not just a text of the right length.
    EXPECT_EQ(std::string(panel.GetLine(1)), l.text.substr(0, l.kept));
  }
  // Null is taken as an empty text.
  panel.SetLine(1, nullptr);
  EXPECT_STREQ(panel.GetLine(1), "");
  panel.SetLine(4, "ACE");
  panel.SetLine(-1, "ACE");
  EXPECT_STREQ(panel.GetLine(4), "");
}

}  // namespace
}  // namespace qv::test
