// Versus mode's step machine over the vsmode writer's package: its widgets
// answer through the scripted keys, a recording set-up menu stands behind
// the front end's hook, and a fake flow plays the matches (outcome 1 or 2)
// and resumes the menu as the versus flow does. One table of cases: the
// steps visited, the exit codes, the set-up menus opened, the music, the
// party handed to the stage and the tournament afterwards.
#include "front/vs_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front/front_hooks.h"
#include "front/vs_fixture.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "platform/core/achievement_store.h"
#include "sound/sound_front.h"
#include "support/flag_table_rig.h"
#include "support/temp_folder.h"
#include "system/achievements.h"
#include "system/files/save_blocks.h"
#include "system/random.h"

namespace qv::test {
namespace {

// Stays open for three of its Moves after each Open.
class RecordingSetupMenu : public FlowSetupMenu {
 public:
  void Init() override {}
  void SetCharacters(int, int, int) override {}
  void Load() override {}
  void Bind() override {}
  void Release() override {}
  // The count of three is set anew here, so a second opening in the same run lasts as long as the
  // first: IsActive stays true through two Moves and turns false with the third.
  void Open() override {
    ++opens;
    moves_left = 3;
  }
  void Move() override {
    ++moves;
    // The guard holds the count at zero, so a Move that comes after the menu has closed is still
    // counted in `moves` but cannot make it active again.
    if (moves_left > 0) --moves_left;
  }
  void Update(float) override { ++updates; }
  void Draw() override { ++draws; }
  bool IsActive() const override { return moves_left > 0; }

  int opens = 0, moves = 0, updates = 0, draws = 0;
  int moves_left = 0;
};

// The hook is a plain function without a context argument, so it reaches the fixture's setup_
// through this pointer. SetUp sets it before the hooks are installed and TearDown clears it after
// they are removed.
RecordingSetupMenu* g_setup = nullptr;
FlowSetupMenu* SetupMenuHook() { return g_setup; }

// At `step`: `keys` tapped until the step changes, or, with once, one tap
// after the widget has settled. `before` runs when the step is reached.
struct Act {
  // Acts are consumed strictly in list order, and one waits until the menu stands in its step. Two
  // acts in a row may name the same step when the first does not leave it.
  int step;
  std::vector<int32_t> keys;
  // Needed for keys that leave the step as it is, such as a cursor move or a refused request:
  // without it Drive would go on tapping until its iteration limit.
  bool once = false;
  std::function<void(CVsMenuTop&)> before = nullptr;
};

Act Decide(int step) { return {step, {kKeyDecide}}; }
Act Cancel(int step) { return {step, {kKeyCancel}}; }
Act AskSetup(int step) { return {step, {kKeySetup}}; }
Act Once(int step, int32_t key) { return {step, {key}, true}; }
Act Pick(int step, int chara) {
  // The cursor is put on the character before the first decide, so the pick does not depend on
  // where the grid left the cursor.
  return {step, {kKeyDecide}, false, [chara](CVsMenuTop& m) { m.GetGrid()->SetCursorToChara(chara); }};
}

// What the fake flow saw when the menu stopped.
struct Stop {
  int exit_code;
  bool scene_pending;
  bool music;  // the music's name still set once the closing fade has ended
  int party_size, member, second_form;
};

// A computer match as step 32 decided it.
struct Decision {
  int fighters[2];
  int winner;
  // Worked out by a second generator given the same seed, so a test can compare it with `winner`
  // where the choice should be random and ignore it where the monster's presence fixes the result.
  int random_winner;  // what the next random number of the generator gave
};

struct MenuRun {
  std::vector<int> steps;  // each step as it was entered
  std::vector<Stop> stops;
  std::vector<Decision> decisions;
  // Indexed by step, 0 to 61, and written on the first entry only. Value initialisation leaves
  // zeros here, which would read as "entered without music", so Fresh has to fill it with -1.
  std::array<int, 62> music_on_entry{};  // 1 set, 0 not, -1 never entered
};

// The steps to reach the start confirmation: difficulty 0, method 0 or 1,
// the player's character, then for method 0 the nine entries placed in
// slot order 0, 1, 2, 3, 5, 6, 7, 8, 9.
std::vector<Act> ToConfirmation(int method, int player, const std::vector<int>& entries = {}) {
  // Method 0 with nine entries gives 3 + 9 * 2 = 21 acts; method 1 gives five, the extra one being
  // the single key down that moves from the first method to the second. Neither list answers step
  // 24, so the caller appends what happens at the confirmation.
  std::vector<Act> acts = {Decide(2)};
  if (method == 1) acts.push_back(Once(6, kKeyMoveDown));
  acts.push_back(Decide(6));
  acts.push_back(Pick(9, player));
  if (method == 0) {
    for (int id : entries) {
      acts.push_back(Pick(15, id));
      acts.push_back(Decide(18));
    }
  } else {
    acts.push_back(Decide(21));
  }
  return acts;
}

std::vector<Act> Join(std::vector<Act> a, const std::vector<Act>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<int> kNine = {0, 1, 2, 5, 6, 7, 8, 9, 10};
// Character 18 lands in slot 0, so it is side 0 of the first match.
const std::vector<int> kMonsterFirst = {18, 0, 1, 2, 5, 6, 7, 8, 9};
// The fourth placement is slot 3, which makes character 18 side 1 of the second match, against the
// entry in slot 2.
const std::vector<int> kMonsterFourth = {0, 1, 2, 18, 5, 6, 7, 8, 9};

// True when `want` appears in `seen` in that order, each right after the
// one before.
bool VisitsInOrder(const std::vector<int>& seen, const std::vector<int>& want) {
  if (want.empty()) return true;
  // The sum is compared instead of subtracting the sizes, because an unsigned difference would
  // wrap when `want` is longer than `seen`. With three wanted and two seen, 0 + 3 <= 2 fails at
  // once and the answer is false.
  for (size_t start = 0; start + want.size() <= seen.size(); ++start) {
    bool all = true;
    for (size_t i = 0; i < want.size() && all; ++i) all = seen[start + i] == want[i];
    if (all) return true;
  }
  return false;
}

std::string Steps(const std::vector<int>& steps) {
  std::string out;
  // Each number is followed by a space, the last one too; the failure messages rely on it when
  // they go straight on with "in".
  for (int s : steps) out += std::to_string(s) + " ";
  return out;
}

class VsMenuTest : public VsWidgetTest {
 protected:
  // Counts passes of Drive's loop, not frames: a pass that handles a `once` act runs 16 + 2
  // frames. It turns a menu that never reaches its goal into a failure instead of a hang.
  static constexpr int kRunLimit = 30000;

  void SetUp() override {
    VsWidgetTest::SetUp();
    if (HasFatalFailure()) return;
    // The one flag the cases switch: with adv401 at 0 a won tournament leaves for the champion's
    // scene, with 1 it goes on to the save question.
    flags_.emplace(std::vector<FlagRowPlan>{{0, 1, "adv401"}});
    InitScreenFade();
    g_setup = &setup_;
    // Static storage keeps the table's address valid after SetUp has returned, since the hooks are
    // installed by pointer.
    static constexpr FrontHooks kHooks{
        .start_logo_movie = nullptr,
        .settings_screen = nullptr,
        .set_mode_request_word = nullptr,
        .story_scene_step = nullptr,
        .confirm_close = nullptr,
        .stop_for_missing_file = nullptr,
        .setup_menu = &SetupMenuHook,
    };
    SetFrontHooks(&kHooks);
    menu_ = std::make_unique<CVsMenuTop>();
  }

  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp stopped at a fatal failure, in which case the menu
    // was never created.
    if (menu_ != nullptr) menu_->Release();
    menu_.reset();
    SetFrontHooks(nullptr);
    g_setup = nullptr;
    StopScreenFade();
    ReleaseCrossFadeTexture();
    StopAchievements();
    StopCurrentBgm(0);
    SetGameMode(kGameModeStory);
    flags_.reset();
    VsWidgetTest::TearDown();
  }

  void StartAchievements() {
    // Stopping first gives each case its own user data folder and an empty achievement state;
    // otherwise an unlock from an earlier case would spoil the checks that achievement 3 is still
    // locked.
    StopAchievements();
    user_.emplace();
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    // The callbacks are pumped once by hand because no MenuFrame has run yet, and the layer has to
    // be ready before the case begins.
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }
  void StopAchievements() {
    // The store is shut down before its folder goes away. This also runs when nothing was started,
    // from the first Fresh and from a TearDown after a failed SetUp.
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    user_.reset();
  }

  // Everything a case may have changed, then a fresh start from the card.
  void Fresh(uint32_t seed) {
    // On the first case this releases a menu that has not been initialised, and Resume releases it
    // again below, so Release has to tolerate both.
    menu_->Release();
    ResetVsGlobals();
    StopCurrentBgm(0);
    StopScreenFade();
    ClearParty();
    SetGameMode(kGameModeVersus);
    // A champion's bit left over from an earlier case would count towards the full set that
    // unlocks achievement 3.
    GetGameDataBlock()->champion_bits = 0;
    SetFlagValue("adv401", 0);
    MarkTutorialSeen(1);
    GetGameRandom()->SetSeed(seed);
    // Assigned in place, so the counters return to zero while g_setup keeps pointing at the same
    // object.
    setup_ = RecordingSetupMenu{};
    ASSERT_NO_FATAL_FAILURE(StartAchievements());
    run_ = MenuRun{};
    run_.music_on_entry.fill(-1);
    Resume(nullptr);
  }

  // As the versus flow: released, set up again, then started or resumed.
  void Resume(const std::function<void()>& how) {
    menu_->Release();
    menu_->Init();
    menu_->BindLayouts(vs_package_);
    if (how) {
      // The callback runs after Init and BindLayouts, so an outcome set in it is not wiped by the
      // new set-up, and it must itself call the resuming method.
      how();
    } else {
      menu_->Start();
    }
    // Recorded here because MenuFrame notes only changes made by Move, and would miss the step
    // that starting or resuming puts the menu in.
    Enter(menu_->GetStep());
  }

  void Enter(int step) {
    // Each entry is listed, repeats included, while the music is kept for the first entry alone;
    // the range check protects only the array.
    run_.steps.push_back(step);
    if (step >= 0 && step < 62 && run_.music_on_entry[step] < 0)
      run_.music_on_entry[step] = IsBgmSet() ? 1 : 0;
  }

  // One frame of the versus flow's menu step, with the system task's
  // message window, fade and shared requests.
  void MenuFrame() {
    PollInputOnce();
    GetPointerState().Update();
    UpdateMenuInput();
    SoundEngineUpdate();
    UpdateScreenFade(1.0f);
    menu_->Update(0.5f);
    // Read after Update, so the comparison covers Move alone. If Move passed through several steps
    // in one frame, only the last would be recorded.
    const int before = menu_->GetStep();
    // Seeded afresh while the decision is due, so that its bit is known.
    const uint32_t seed = 1000u + static_cast<uint32_t>(run_.decisions.size());
    // Repeated on each frame spent in step 32, so the decision starts from a known seed whichever
    // frame it falls on: 1000 for the first decision, 1001 for the second.
    if (before == 32) GetGameRandom()->SetSeed(seed);
    menu_->Move();
    const int after = menu_->GetStep();
    if (before == 32 && after != 32) {
      const VsTournamentState& t = GetVsTournament();
      CGameRandom same;
      // The same seed yields the same first number, so its remainder by two is the side a random
      // decision must name, provided the menu draws that number first.
      same.SetSeed(seed);
      run_.decisions.push_back(
          {{t.fighterChara[0], t.fighterChara[1]}, t.winnerSide, static_cast<int>(same.NextPositive() % 2)});
    }
    if (after != before) Enter(after);
    menu_->Draw();
    MoveMessageWin();
    GetSaveRequest()->Update();
    GetRewardNotice()->Update();
    GetSysSaveRequest()->Update();
    qv::platform::AchievementStoreRunCallbacks();
    CollectCues();
  }

  void MenuTap(const std::vector<int32_t>& keys) {
    // One frame down and one frame up make two tapped keys in a row two separate presses.
    for (int32_t k : keys) input_.PressKey(k);
    MenuFrame();
    for (int32_t k : keys) input_.ReleaseKey(k);
    MenuFrame();
  }

  // The steps that only show something: decide moves them on.
  static bool Shows(int step) {
    switch (step) {
      case 0:
      case 28:
      case 31:
      case 34:
      case 37:
      case 40:
      case 43:
        return true;
      default:
        return false;
    }
  }

  // Runs the acts in order, the fake flow playing the outcomes in order;
  // true once the acts are done and the menu is in stop_step, or, with
  // stop_step -1, when the menu has stopped for the flow to go on
  // without it.
  bool Drive(std::vector<Act> acts, std::vector<int> outcomes, int stop_step) {
    // `outcomes` and `acts` are copies, so consuming them here leaves the table of cases intact.
    size_t next_act = 0;
    bool ran_before = false;
    for (int n = 0; n < kRunLimit; ++n) {
      if (!menu_->IsRunning()) {
        if (!menu_->IsFinished()) return false;
        const bool won = menu_->IsTournamentWon();
        run_.stops.push_back({menu_->GetResult(), won, IsBgmSet(), GetPartySize(), GetPartyMemberId(0),
                              IsPartyMemberSecondForm(0) ? 1 : 0});
        const int code = menu_->GetResult();
        // Each match handed over uses up one outcome. When none is left the code falls through to
        // the final return, so an unexpected extra match ends the run.
        if (code == CVsMenuTop::kExitMatch && !outcomes.empty()) {
          const int outcome = outcomes.front();
          outcomes.erase(outcomes.begin());
          Resume([&] {
            menu_->SetBattleOutcome(outcome);
            menu_->ResumeAfterBattle();
          });
          continue;
        }
        // Only a lost tournament with a step still to reach is resumed after the scene; a won one
        // ends the run here, with the scene pending.
        if (code == CVsMenuTop::kExitStory && !won && stop_step >= 0) {
          Resume([&] { menu_->ResumeAfterStory(); });
          continue;
        }
        return next_act == acts.size() && stop_step < 0;
      }
      const int step = menu_->GetStep();
      // The acts must be used up first, since a run may pass its stop step on the way: the first
      // case goes through step 9 to pick the player and stops only on the second visit.
      if (next_act == acts.size() && step == stop_step) return true;
      if (next_act < acts.size() && acts[next_act].step == step) {
        Act& act = acts[next_act];
        // A tap that does not change the step comes back to the same act, and ran_before keeps the
        // preparation, such as a snapshot or a cursor move, from being repeated with it.
        if (!ran_before && act.before) act.before(*menu_);
        ran_before = true;
        if (act.once) {
          // A single tap is not retried, so the widget gets 16 frames to finish opening before the
          // key comes.
          for (int i = 0; i < 16; ++i) MenuFrame();
          MenuTap(act.keys);
        } else {
          MenuTap(act.keys);
          if (menu_->GetStep() == step) continue;
        }
        ++next_act;
        ran_before = false;
        continue;
      }
      // Reached only when no act is due at this step, so a case can still press another key in a
      // showing step, as with the set-up key in step 37.
      if (Shows(step)) {
        MenuTap({kKeyDecide});
      } else {
        MenuFrame();
      }
    }
    return false;
  }

  std::optional<InstalledFlagTable> flags_;
  std::optional<ScopedUserDataHome> user_;
  RecordingSetupMenu setup_;
  std::unique_ptr<CVsMenuTop> menu_;
  MenuRun run_;
  // Filled by an act's `before` and compared in the same case's `check`, which is why those
  // lambdas capture the fixture.
  VsEntry snapshot_[kVsSlots] = {};
};

struct StepCase {
  const char* what;
  std::vector<Act> acts;
  std::vector<int> outcomes;
  int stop_step;  // -1: until the menu stops for good
  std::vector<std::vector<int>> visits;
  std::vector<int> exits;
  int setup_opens;
  // Runs after Fresh has already started the menu, so it suits state that the menu reads later,
  // such as the scene flag and the champion bits.
  std::function<void()> arrange = nullptr;
  std::function<void(const MenuRun&, CVsMenuTop&)> check = nullptr;
};

// inTournament is left out, as it changes while matches are played; the restart case checks it
// separately.
void ExpectSameEntries(const VsEntry* a, const VsEntry* b) {
  for (int s = 0; s < kVsSlots; ++s) {
    EXPECT_EQ(a[s].chara, b[s].chara) << "slot " << s;
    EXPECT_EQ(a[s].isPlayer, b[s].isPlayer) << "slot " << s;
    EXPECT_EQ(a[s].order, b[s].order) << "slot " << s;
  }
}

TEST_F(VsMenuTest, StepsOfAWholeTournament) {
  const int kWinAll[] = {1, 1, 1, 1};  // the player's four matches from slot 4
  const std::vector<int> win_all(std::begin(kWinAll), std::end(kWinAll));
  const StepCase cases[] = {
      {"cancelling the grid with only the player's entry goes back to the player's choice",
       {Decide(2),
        Decide(6),
        Pick(9, 3),
        {15, {kKeyCancel}, false, [](CVsMenuTop& m) { m.GetGrid()->SetCursorToChara(5); }}},
       {},
       9,
       {{8, 9, 14, 15, 16, 8, 9}},
       {},
       0,
       nullptr,
       [](const MenuRun&, CVsMenuTop& m) {
         // The cursor stood on 5 when the grid was cancelled, so 3 shows that the player's earlier
         // choice was restored to the grid.
         EXPECT_EQ(m.GetGrid()->GetChara(), 3);
         EXPECT_EQ(GetVsChoices().vsPlayerChara, -1);
         EXPECT_EQ(GetVsTournament().entryCount, 0);
         EXPECT_EQ(GetVsTournament().entries[VsPlayerSlot].chara, kVsPlayerPending);
       }},
      {"cancelling the grid after placements takes the last entry back to be placed again",
       {Decide(2), Decide(6), Pick(9, 3), Pick(15, 18), Decide(18), Pick(15, 0), Decide(18), Cancel(15)},
       {},
       18,
       {{14, 15, 16, 17, 18}},
       {},
       0,
       nullptr,
       [](const MenuRun&, CVsMenuTop&) {
         const VsTournamentState& t = GetVsTournament();
         // Character 18 went to slot 0 and character 0 to slot 1. Cancelling lifts the latter
         // again, leaving two entries: the player's and 18.
         EXPECT_EQ(t.placeChara, 0);
         EXPECT_EQ(t.entryCount, 2);
         EXPECT_EQ(t.entries[0].chara, 18);
         EXPECT_EQ(t.entries[1].chara, kVsEmpty);
         EXPECT_EQ(t.entries[VsPlayerSlot].chara, 3);
       }},
      {"cancelling the confirmation by hand removes the tenth entry and asks for it again",
       Join(ToConfirmation(0, 3, kNine), {Cancel(24)}),
       {},
       15,
       {{18, 23, 24, 25, 15}},
       {},
       0,
       nullptr,
       [](const MenuRun&, CVsMenuTop& m) {
         const VsTournamentState& t = GetVsTournament();
         // The ninth placement, character 10 in slot 9, is the one removed; character 9 in slot 8
         // before it stays.
         EXPECT_EQ(t.entryCount, 9);
         EXPECT_EQ(t.entries[9].chara, kVsEmpty);
         EXPECT_EQ(t.entries[8].chara, 9);
         EXPECT_EQ(m.GetGrid()->GetMode(), 1);
       }},
      {"cancelling the confirmation of a draw shows the same draw again",
       Join(ToConfirmation(1, 0), {{24,
                                    {kKeyCancel},
                                    false,
                                    [this](CVsMenuTop&) {
                                      std::copy(GetVsTournament().entries,
                                                GetVsTournament().entries + kVsSlots, snapshot_);
                                    }}}),
       {},
       21,
       {{20, 21, 23, 24, 25, 21}},
       {},
       0,
       nullptr,
       [this](const MenuRun& r, CVsMenuTop& m) {
         ExpectSameEntries(GetVsTournament().entries, snapshot_);
         EXPECT_EQ(m.GetBracket()->GetMode(), CVsMenuTournamentUi::kDrawnAgain);
         // Equal entries show that the draw was kept, and the single visit to step 20 shows that
         // the way back enters 21 directly.
         int draws = 0;
         for (int s : r.steps) draws += s == 20 ? 1 : 0;
         EXPECT_EQ(draws, 1);
       }},
      {"the monster loses to a computer entry on side 1; two computer entries by one random bit",
       Join(ToConfirmation(0, 3, kMonsterFirst), {Decide(24)}),
       {},
       28,
       {{27, 29, 30, 31, 32, 36, 37, 38, 27, 29}},
       {},
       0,
       nullptr,
       [](const MenuRun& r, CVsMenuTop&) {
         ASSERT_EQ(r.decisions.size(), 2u);
         EXPECT_EQ(r.decisions[0].fighters[0], 18);
         EXPECT_EQ(r.decisions[0].winner, 1);
         // The second match has no monster, so it must follow the random bit; the first is checked
         // against side 1 alone.
         EXPECT_EQ(r.decisions[1].winner, r.decisions[1].random_winner);
         const VsTournamentState& t = GetVsTournament();
         EXPECT_EQ(t.entries[0].inTournament, 0);
         EXPECT_EQ(t.entries[1].inTournament, 1);
         // The second match is between slots 2 and 3, and the XOR picks the loser: winner 0 gives
         // slot 3 as the loser and slot 2 as the one that stays, winner 1 the reverse.
         EXPECT_EQ(t.entries[2 + (r.decisions[1].winner ^ 1)].inTournament, 0);
         EXPECT_EQ(t.entries[2 + r.decisions[1].winner].inTournament, 1);
         EXPECT_EQ(t.round, 2);
       }},
      {"the monster loses on side 1 as well",
       Join(ToConfirmation(0, 3, kMonsterFourth), {Decide(24)}),
       {},
       28,
       {{31, 32, 36}},
       {},
       0,
       nullptr,
       [](const MenuRun& r, CVsMenuTop&) {
         ASSERT_EQ(r.decisions.size(), 2u);
         EXPECT_EQ(r.decisions[0].winner, r.decisions[0].random_winner);
         EXPECT_EQ(r.decisions[1].fighters[1], 18);
         EXPECT_EQ(r.decisions[1].winner, 0);
         EXPECT_EQ(GetVsTournament().entries[3].inTournament, 0);
       }},
      {"the player's match is handed over; a loss shows the result and leaves for the scene with the music "
       "on",
       Join(ToConfirmation(1, 12), {Decide(24)}),
       {2},
       50,
       {{27, 28, 60, 61}, {33, 34, 35, 60, 61}, {49, 50}},
       {1, 2},
       0,
       nullptr,
       [](const MenuRun& r, CVsMenuTop& m) {
         ASSERT_EQ(r.stops.size(), 2u);
         EXPECT_EQ(r.stops[0].party_size, 1);
         // The versus character 12 is handed to the stage as party member 2 in the second form,
         // not under its own number.
         EXPECT_EQ(r.stops[0].member, 2);
         EXPECT_EQ(r.stops[0].second_form, 1);
         EXPECT_FALSE(r.stops[0].music);
         EXPECT_FALSE(r.stops[1].scene_pending);
         EXPECT_TRUE(r.stops[1].music);
         EXPECT_EQ(r.music_on_entry[34], 1);  // restarted for the result
         EXPECT_EQ(GetVsTournament().playerLost, 1);
         EXPECT_EQ(GetVersusOpponentName(), GetCharacterIdName(GetVsTournament().opponentChara));
         EXPECT_EQ(m.GetSelectedChara(), 12);
       }},
      {"a won tournament before the champion's scene leaves for it with the music stopped",
       Join(ToConfirmation(1, 7), {Decide(24)}),
       win_all,
       -1,
       {{37, 38, 39, 40, 41, 42, 43, 44, 60, 61}},
       {1, 1, 1, 1, 2},
       0,
       nullptr,
       [](const MenuRun& r, CVsMenuTop& m) {
         EXPECT_EQ(r.music_on_entry[39], 0);  // stopped after the final
         EXPECT_TRUE(r.stops.back().scene_pending);
         EXPECT_FALSE(r.stops.back().music);
         EXPECT_TRUE(m.IsTournamentWon());
         EXPECT_TRUE(IsVersusChampionBit(7));
         EXPECT_TRUE(IsAchievementUnlocked(8));
         // Only character 7's bit is set in this run, so winning unlocks 8 while the full set that
         // 3 needs is still incomplete.
         EXPECT_FALSE(IsAchievementUnlocked(3));
         EXPECT_EQ(GetVsTournament().round, kVsRounds);
       }},
      {"after the scene was seen the save question follows; a failed save asks again; restart replays the "
       "entries",
       Join(ToConfirmation(1, 4), {Decide(24),
                                   Decide(46),
                                   Cancel(46),
                                   {50,
                                    {kKeyMoveDown},
                                    true,
                                    [this](CVsMenuTop&) {
                                      // Copied before the cursor moves to restart, so it holds the
                                      // entries of the finished tournament.
                                      std::copy(GetVsTournament().entries,
                                                GetVsTournament().entries + kVsSlots, snapshot_);
                                    }},
                                   Decide(50)}),
       win_all,
       29,
       {{44, 45, 46, 47, 48, 45, 46, 49, 50, 52, 27, 29}},
       {1, 1, 1, 1},
       0,
       [] {
         SetFlagValue("adv401", 1);
         // Every champion bit but the player's: this one completes them.
         for (int id = 0; id < 18; ++id) {
           // Character 4 is the one the player wins with, so its bit has to come from the win
           // itself.
           if (id != 4) SetVersusChampionBit(id);
         }
       },
       [this](const MenuRun&, CVsMenuTop& m) {
         EXPECT_FALSE(m.IsTournamentWon());
         ExpectSameEntries(GetVsTournament().entries, snapshot_);
         EXPECT_EQ(GetVsTournament().round, 0);
         for (int s = 0; s < kVsSlots; ++s) EXPECT_EQ(GetVsTournament().entries[s].inTournament, 1) << s;
         EXPECT_TRUE(IsAchievementUnlocked(8));
         EXPECT_TRUE(IsAchievementUnlocked(3));
       }},
      {"retry after the tournament goes back to the difficulty menu with every choice cleared",
       Join(ToConfirmation(1, 4),
            {Decide(24), Cancel(46), Once(50, kKeyMoveDown), Once(50, kKeyMoveDown), Decide(50)}),
       win_all,
       2,
       {{46, 49, 50, 53, 2}},
       {1, 1, 1, 1},
       0,
       [] { SetFlagValue("adv401", 1); },
       [](const MenuRun&, CVsMenuTop& m) {
         const VsModeChoices& c = GetVsChoices();
         EXPECT_EQ(c.vsDifficulty, -1);
         EXPECT_EQ(c.vsEntryMethod, -1);
         EXPECT_EQ(c.vsPlayerChara, -1);
         EXPECT_EQ(m.GetDifficultyMenu()->GetAnswer(), -1);
         EXPECT_TRUE(IsAchievementUnlocked(8));
         EXPECT_FALSE(IsAchievementUnlocked(3));
       }},
      {"finishing after the tournament asks first and leaves with exit code 0",
       Join(ToConfirmation(1, 4), {Decide(24), Cancel(46), Decide(50), Once(51, kKeyGoLeft), Decide(51)}),
       win_all,
       -1,
       {{49, 50, 51, 60, 61}},
       {1, 1, 1, 1, 0},
       0,
       [] { SetFlagValue("adv401", 1); },
       [](const MenuRun& r, CVsMenuTop&) { EXPECT_FALSE(r.stops.back().music); }},
      {"the set-up menu from each menu by hand comes back to the same widget with a fresh answer",
       {AskSetup(2), Decide(2), AskSetup(6), Decide(6), AskSetup(9), Pick(9, 3), AskSetup(15), Pick(15, 0),
        AskSetup(18), Decide(18), Pick(15, 1), Decide(18), AskSetup(15), Cancel(15)},
       {},
       18,
       {{2, 57, 58, 59, 2, 5},
        {6, 57, 58, 59, 6, 8},
        {9, 57, 58, 59, 9, 14},
        {15, 57, 58, 59, 15, 17},
        {18, 57, 58, 59, 18, 14},
        {15, 57, 58, 59, 15, 16, 17}},
       {},
       6,
       nullptr,
       [](const MenuRun&, CVsMenuTop& m) {
         // Six openings of three Moves each, so the menu stops moving the set-up menu as soon as
         // it is no longer active.
         EXPECT_EQ(g_setup->moves, 6 * 3);
         // While it runs it alone is stepped and drawn.
         EXPECT_GT(g_setup->updates, 0);
         EXPECT_GT(g_setup->draws, 0);
         EXPECT_EQ(m.GetReturnStep(), 15);
         // Character 0 stays placed; cancelling the grid lifts character 1, the last one placed,
         // back for placing.
         EXPECT_EQ(GetVsTournament().placeChara, 1);
       }},
      {"the set-up menu from the draw and the confirmation, not from the questions, the advance or the last "
       "menu",
       {Cancel(2), Once(3, kKeySetup), Cancel(3), Decide(2), Once(6, kKeyMoveDown), Decide(6), Pick(9, 4),
        AskSetup(21), Decide(21), AskSetup(24), Decide(24), Once(37, kKeySetup), Once(46, kKeySetup),
        Cancel(46), Once(50, kKeySetup)},
       win_all,
       50,
       {{2, 3, 2, 5}, {21, 57, 58, 59, 21, 23}, {24, 57, 58, 59, 24, 27}, {46, 49, 50}},
       {1, 1, 1, 1},
       2,
       [] { SetFlagValue("adv401", 1); },
       [](const MenuRun&, CVsMenuTop& m) { EXPECT_EQ(m.GetAfterMenu()->GetAnswer(), -1); }},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fresh(5));
    if (c.arrange) c.arrange();
    const bool done = Drive(c.acts, c.outcomes, c.stop_step);
    // An expectation rather than an assertion, so a stuck case still reports its visits and exits
    // and the later cases still run.
    EXPECT_TRUE(done) << "stuck in step " << menu_->GetStep() << "; steps " << Steps(run_.steps);
    for (const std::vector<int>& v : c.visits) {
      EXPECT_TRUE(VisitsInOrder(run_.steps, v)) << "missing " << Steps(v) << "in " << Steps(run_.steps);
    }
    std::vector<int> exits;
    for (const Stop& s : run_.stops) exits.push_back(s.exit_code);
    EXPECT_EQ(exits, c.exits);
    EXPECT_EQ(setup_.opens, c.setup_opens);
    if (c.check) c.check(run_, *menu_);
  }
}

TEST_F(VsMenuTest, WithoutASetupMenuTheRequestIsIgnoredAndTheMenuGoesOn) {
  // Removed before Fresh, so the menu is started with no hook in place.
  SetFrontHooks(nullptr);
  ASSERT_NO_FATAL_FAILURE(Fresh(1));
  // The request is tapped once because it leaves step 2 unchanged; the decide that follows must
  // still work and lead on to step 6.
  ASSERT_TRUE(Drive({Once(2, kKeySetup), Decide(2)}, {}, 6)) << Steps(run_.steps);
  EXPECT_TRUE(VisitsInOrder(run_.steps, {2, 5, 6})) << Steps(run_.steps);
  for (int s : run_.steps) EXPECT_NE(s, CVsMenuTop::kSetupStep);
  EXPECT_EQ(setup_.opens, 0);
}

}  // namespace
}  // namespace qv::test
