// The game states over the recording stand-ins of the world and of what the
// party, the events and the sequence player answer: the play-state check's
// transitions alone and together, the event states with known and unknown
// sequences, and the game over's ways out; the party switch's timings; the
// pause, tutorial, result and stage end with the achievements they grant;
// the clear's waits for a stage voice, over the sound front end booted with
// tone banks of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/fake_stage_frame.h"
#include "app/fake_stage_states.h"
#include "assets/load_queue.h"
#include "assets/loading_screen_hooks.h"
#include "camera/camera_manager.h"
#include "cast/effect_request.h"
#include "effect/fx3_ctrl.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/device/display.h"
#include "graphics/screen/screen_fade.h"
#include "platform/core/achievement_store.h"
#include "platform/core/user_paths.h"
#include "sound/sound_front_fixture.h"
#include "sound/stage_sound.h"
#include "sound/voice/chara_act_voice.h"
#include "sound/voice/voice.h"
#include "sound/voice_fixture.h"
#include "stage/events/event_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "support/audio_driver.h"
#include "support/scenario_rig.h"
#include "system/achievements.h"
#include "system/frame_time.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

// Flag kinds and banks of the scenario's flag table.
constexpr int16_t kBit = 0;
constexpr int16_t kBankGame = 1;

// The scenario fixture takes these plans as a list, and the tests use a plan's place in that list
// as its mission id. Adding or reordering rows in a test therefore renumbers its missions. What is
// not passed here keeps the plan's defaults.
qv::test::QuestRowPlan Quest(const std::string& name, int16_t dungeon = 0, int16_t kind = 0) {
  qv::test::QuestRowPlan q;
  q.name = name;
  q.dungeon = dungeon;
  q.kind = kind;
  return q;
}

// IsFinished answers true at once, so a stage that waits for the loading screen is not held by it.
// The fixture owns the object and TearDown takes the service pointer away before the object dies.
class NoLoadingScreen : public LoadingScreenService {
 public:
  void Reset() override {}
  void Update() override {}
  void Draw() override {}
  void SetMode(int) override {}
  void Start(int) override {}
  void Finish() override {}
  bool IsFinished() override { return true; }
};

// Body of the root and loader tasks. The tests need them as a parent for the scene task and as a
// loader handle, not for any work of their own.
void Idle(CTask*) {}

// Brings a real ActionScene up to its play step with a party of one and the fake answers at their
// defaults. Tests then put the scene in a state, run one or more frames, and compare the state,
// the sub-step and the stage log with a table.
class StageStatesTest : public ::testing::Test {
 protected:
  // The order matters: the arena and memory map come before anything that allocates, session and
  // fake answers are reset before the scene reads them, and the job and frame threads exist before
  // the first task frame runs.
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    TaskResetAll();
    ResetChildLoads();
    ResetLoader();
    SetLoadingScreenService(&screen_);
    ResetSessionState();
    SetPartySize(1);
    SetPartyMember(0, 0, false);
    qv::test::ResetFakeStageAnswers();
    // The screen fade runs without its cross-fade texture (no device).
    InitScreenFade();
    CreateJobThreads();
    CreateFrameThreads();
    SetDrawEnabled(true);
    root_ = TaskCreateRoot(&Idle);
    loader_ = TaskCreate(root_, nullptr, &Idle);
    // The loader task is registered and has run a frame before the scene task is created, so the
    // stage's preparation finds it in place.
    SetLoaderTask(loader_);
    TaskApplyPendingTree(root_);
    TaskRunFrame();
    TaskCreate(root_, nullptr, &ActionScene::Enter);
    TaskApplyPendingTree(root_);
    // The preparation takes several frames. The limit of 200 turns a stage that hangs into a
    // failed assertion on the next line instead of a test that does not end.
    for (int i = 0; i < 200 && ActionScene::GetMainStep() != ActionScene::kMainPlay; ++i) TaskRunFrame();
    ASSERT_EQ(ActionScene::GetMainStep(), ActionScene::kMainPlay);
    // Throws away what the preparation logged, so that a test sees just the entries of its own
    // frames.
    qv::test::TakeStageLog();
  }
  // Undoes SetUp roughly backwards. A frame runs between killing the root and stopping the
  // threads, so that the tasks can end while the threads and the arena they use still exist. The
  // arena goes last.
  void TearDown() override {
    TaskKill(root_);
    TaskRunFrame();
    SetDrawEnabled(false);
    StopFrameThreads();
    DestroyJobThreads();
    SetLoaderTask(nullptr);
    TaskResetAll();
    SetLoadingScreenService(nullptr);
    ResetSessionState();
    qv::test::ResetFakeStageAnswers();
    ReleaseCrossFadeTexture();
    TermMemoryMap();
    FreeMemoryArena();
  }

  // One frame of the program: the tasks, then the screen fade the shell
  // moves on.
  static void RunFrame() {
    // Tests that wait for a fade need this whole frame. Those that check a single step call
    // TaskRunFrame alone, which leaves the screen fade where it was.
    TaskRunFrame();
    UpdateScreenFade(GetFrameTime());
  }
  // Frames until the state is no longer `state` (at most `limit`).
  void RunWhileState(int state, int limit) {
    // Reaching the limit is not reported, so a caller has to check the game state afterwards to
    // tell a finished state from one that is stuck.
    for (int i = 0; i < limit && ActionScene::GetGameState() == state; ++i) RunFrame();
  }
  // After the stage left (main step 6): frames until it is gone, then play
  // again for the next case.
  static void BackToPlay() {
    // The wait accepts either end of leaving, main step -1 or kMainLeaving, and then forces the
    // play step and a fade-in. The game state is not touched here: the next case has to set its
    // own.
    for (int i = 0; i < 200 && ActionScene::GetMainStep() != -1 &&
                    ActionScene::GetMainStep() != ActionScene::kMainLeaving;
         ++i) {
      RunFrame();
    }
    ActionScene::SetMainStep(ActionScene::kMainPlay);
    StartScreenFadeIn(0.0f, 1.0f);
  }
  // Compares whole entries, arguments included, so "events.respawn 0" does not match
  // "events.respawn 1". It tells nothing about order or number; where the number matters the tests
  // use std::count.
  static bool Logged(const std::vector<std::string>& log, const char* entry) {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  NoLoadingScreen screen_;
  CTask* root_ = nullptr;
  CTask* loader_ = nullptr;
};

TEST_F(StageStatesTest, ThePlayStateCheckTakesTheFirstTransitionThatHolds) {
  // In the table a boss_event of 0 means that there is no end event, so this has to be nonzero.
  constexpr uint32_t kEndEvent = 0x5eed1234u;
  struct Case {
    const char* what;
    bool down;
    bool cleared;
    uint32_t boss_event;
    bool event_if_cleared;
    bool event_if_not_cleared;
    int switch_request;
    int state;
    int sub_step;
  };
  // The rows fix the priority: a switch request beats the clear, and being down beats both. In
  // state 10 the sub-step tells the way in: 1 for the clear, 5 for the game over, 7 for an end
  // event. Example: down and cleared with an event accepted only without the clear; the set flag
  // rules the event out, down still beats the clear, and the result is 10 with sub-step 5.
  const Case cases[] = {
      {"nothing holds", false, false, 0, false, false, -1, 1, 0},
      {"down: game over", true, false, 0, false, false, -1, 10, 5},
      {"cleared: stage clear", false, true, 0, false, false, -1, 10, 1},
      {"switch request", false, false, 0, false, false, 1, 2, 0},
      {"down before the switch", true, false, 0, false, false, 0, 10, 5},
      {"the switch before the clear", false, true, 0, false, false, 0, 2, 0},
      {"down and cleared, the event accepts both", true, true, kEndEvent, true, true, -1, 10, 7},
      {"down and cleared, the event accepts only the clear", true, true, kEndEvent, true, false, -1, 10, 7},
      {"down and cleared, the event accepts only without it", true, true, kEndEvent, false, true, -1, 10, 5},
      {"down, the event accepts only without the clear", true, false, kEndEvent, false, true, -1, 10, 7},
      {"cleared with an end event that does not apply", false, true, kEndEvent, false, true, -1, 10, 1},
  };
  StageWorld& w = GetStageWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    // The reference stays bound to the shared answers, so this assignment puts them all back to
    // their defaults and nothing of the last case leaks into the next.
    a = qv::test::FakeStageAnswers{};
    a.both_down = c.down;
    a.boss_event = c.boss_event;
    a.event_if_cleared = c.event_if_cleared;
    a.event_if_not_cleared = c.event_if_not_cleared;
    a.switch_request = c.switch_request;
    // The flag lives in the stage world and outlasts a case, so it is written both ways instead of
    // just being set.
    if (c.cleared) {
      w.events.SetFlag(kEventFlagCleared);
    } else {
      w.events.ClearFlag(kEventFlagCleared);
    }
    ActionScene::SetGameState(1);
    // Exactly one frame: the transition has to happen in it, and further frames could move the new
    // state past the sub-step compared below.
    TaskRunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state);
    EXPECT_EQ(w.sub_step, c.sub_step);
    // The kind is compared just for the rows that end in the switch state; the others give no
    // expectation for it.
    if (c.state == 2) {
      EXPECT_EQ(w.switch_kind, c.switch_request);
    }
  }
  w.events.ClearFlag(kEventFlagCleared);
}

TEST_F(StageStatesTest, AnEventStatePlaysAKnownSequenceAndSkipsAnUnknownOne) {
  struct Case {
    const char* what;
    bool known;
  };
  const Case cases[] = {{"unknown", false}, {"known", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t name = HashName("demo_cosbreak00");
    qv::test::GetFakeStageAnswers().sequences.clear();
    if (c.known) qv::test::GetFakeStageAnswers().sequences.insert(name);
    qv::test::TakeStageLog();
    // Enters the event state directly instead of through the play check. Selecting and leaving are
    // logged in both cases; starting depends on whether the name's hash is in the fake's set of
    // known sequences.
    ActionScene::SetGameState(5, nullptr, 1, -1, name);
    RunWhileState(5, 20);
    EXPECT_EQ(ActionScene::GetGameState(), 1);
    const auto log = qv::test::TakeStageLog();
    EXPECT_TRUE(Logged(log, "sequence.select"));
    EXPECT_EQ(Logged(log, "sequence.start"), c.known);
    EXPECT_TRUE(Logged(log, "sequence.leave"));
    EXPECT_FALSE(ActionScene::TestStageFlag(kStageFlagSequence));
    // A started sequence shows the stage's screen texture: its full-screen
    // picture and the costume-break scene's costume.
    if (c.known) {
      // The null check comes first because two null pointers would compare equal below and the
      // test would pass without any picture.
      ASSERT_NE(GetStageWorld().screen_tex_ptr, nullptr);
      EXPECT_EQ(GetStageWorld().sequence.GetContext().picture, GetStageWorld().screen_tex_ptr);
    }
  }
}

TEST_F(StageStatesTest, AGameOverRestartsTheFirstMissionsAndOtherwiseRevivesAndAsks) {
  // Row 0 is mission (0, kind 0) by number, row 1 mission (0, kind 1).
  const qv::test::InstalledScenario scenario(
      {{}, {}, {Quest("q1_00"), Quest("colosseum00"), Quest("q1_05")}});
  // The table writes mission 1 as a plain number. This makes sure that it is still the id the code
  // computes for dungeon 0 and the colosseum kind.
  ASSERT_EQ(MakeMissionId(0, kMissionColosseum), 1);
  struct Case {
    const char* what;
    int mission;
    bool respawn_kind0, respawn_kind1;
    bool declined;
    int main_step;
    const char* respawn;  // the respawn point looked up last, or null
    bool asked;
    bool retire_line;
    int outcome;
  };
  // Missions 0 and 1 restart without a question, although their rows offer respawn points and a
  // refusal. Mission 2 revives the party and asks: a refusal leaves the stage as lost, a retry
  // restarts it. With both points present kind 1 is used; with just kind 0, that one.
  const Case cases[] = {
      {"mission (0, kind 0)", 0, true, true, true, ActionScene::kMainRestart, nullptr, false, false,
       kStageRetired},
      {"mission (0, kind 1)", 1, true, true, true, ActionScene::kMainRestart, nullptr, false, false,
       kStageRetired},
      {"given up at the kind-1 point", 2, true, true, true, ActionScene::kMainLeave, "events.respawn 1", true,
       true, kStageLost},
      {"given up at the kind-0 point", 2, true, false, true, ActionScene::kMainLeave, "events.respawn 0",
       true, true, kStageLost},
      {"retried", 2, false, false, false, ActionScene::kMainRestart, nullptr, true, false, kStageLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    a.has_respawn_kind0 = c.respawn_kind0;
    a.has_respawn_kind1 = c.respawn_kind1;
    a.continue_declined = c.declined;
    SetCurrentMissionId(c.mission);
    // A marker to detect writes: if the value is still -7 after the run, no voice line has taken a
    // speaker. That is expected in the rows that are not asked and in those that give up.
    SetVoiceLineChara(-7);
    // Set to retired beforehand so that the two ways show: the direct restarts leave it as it is,
    // while the rows that ask must turn it into lost.
    ActionScene::SetOutcome(kStageRetired);
    qv::test::TakeStageLog();
    ActionScene::SetGameState(3);
    // Runs until the main step leaves play, whichever way. If 600 frames do not suffice, the check
    // below fails and prints the sub-step in which the game over got stuck.
    for (int i = 0; i < 600 && ActionScene::GetMainStep() == ActionScene::kMainPlay; ++i) RunFrame();
    EXPECT_EQ(ActionScene::GetMainStep(), c.main_step)
        << "game over at sub-step " << GetStageWorld().sub_step;
    const auto log = qv::test::TakeStageLog();
    EXPECT_EQ(Logged(log, "party.revive"), c.asked);
    EXPECT_EQ(Logged(log, "ui.continue"), c.asked);
    EXPECT_EQ(Logged(log, "party.retire-line"), c.retire_line);
    if (c.respawn != nullptr) {
      EXPECT_TRUE(Logged(log, c.respawn));
    }
    // Kind 0 is asked only when there is no kind-1 point.
    EXPECT_EQ(Logged(log, "events.respawn 0"), c.asked && c.respawn_kind0 && !c.respawn_kind1);
    // The retry's menu voice speaks for the lead.
    EXPECT_EQ(GetVoiceLineChara() != -7, c.asked && !c.declined);
    EXPECT_EQ(ActionScene::GetOutcome(), c.outcome);
    if (c.main_step == ActionScene::kMainRestart) {
      // The restart comes back to play.
      for (int i = 0; i < 100 && ActionScene::GetMainStep() != ActionScene::kMainPlay; ++i) RunFrame();
      ASSERT_EQ(ActionScene::GetMainStep(), ActionScene::kMainPlay);
    } else {
      BackToPlay();
    }
  }
  // Back to no mission before the installed scenario goes out of scope, so that the id does not
  // outlive the rows it points into.
  SetCurrentMissionId(-1);
}

TEST_F(StageStatesTest, RetiringFromAnIrregularQuestWhoseStoryWasNotSeenLoses) {
  const qv::test::InstalledScenario scenario(
      {{{kBit, kBankGame, "adv503_n02"}}, {}, {Quest("q2_07", 1, 1), Quest("q1_02")}});
  struct Case {
    const char* what;
    int mission;
    bool story_seen;
    int outcome;
  };
  // The same quest and the same menu choice end differently by the story flag alone: mission 0 is
  // lost with adv503_n02 at 0 and retired with it at 1. Mission 1 has the flag at 0 too and is
  // still just retired, so the quest's row counts as well.
  const Case cases[] = {
      {"irregular, story not seen", 0, false, kStageLost},
      {"irregular, story seen", 0, true, kStageRetired},
      {"a regular quest", 1, false, kStageRetired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetCurrentMissionId(c.mission);
    SetFlagValue("adv503_n02", c.story_seen ? 1 : 0);
    ActionScene::SetGameState(1);
    // Sets the pause directly instead of opening the menu, so that the single frame below goes
    // straight to acting on result 5, the retirement.
    ActionScene::SetStageFlag(kStageFlagPaused);
    qv::test::GetFakeStageAnswers().pause_result = 5;
    TaskRunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), 9);
    EXPECT_EQ(ActionScene::GetOutcome(), c.outcome);
    // Retiring leaves the pause flag set, so the case takes it off itself.
    ActionScene::ClearStageFlag(kStageFlagPaused);
  }
  ActionScene::SetGameState(1);
  SetCurrentMissionId(-1);
}

TEST_F(StageStatesTest, APauseRequestOpensThePauseMenuOnceAndItsResultActs) {
  // The late update of the play state arms the check.
  ActionScene::SetGameState(1);
  // A pause is not allowed right after the state is set: a whole frame of play has to pass first,
  // which the assertion below confirms.
  RunFrame();
  ASSERT_TRUE(ActionScene::IsPauseAllowed());
  qv::test::GetFakeStageAnswers().pause_result = 3;  // nothing: the menu stays open
  qv::test::TakeStageLog();
  RunFrame();
  EXPECT_TRUE(ActionScene::TestStageFlag(kStageFlagPaused));
  EXPECT_FALSE(ActionScene::IsPauseAllowed());  // the world is paused
  // A second frame with the menu still open. The counts of exactly 1 below show that the open menu
  // is not opened, and its cue not played, once more per frame.
  RunFrame();
  auto log = qv::test::TakeStageLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ui.open-pause"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "ui.pause-cue"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "party.refresh-achievements"), 1);
  // The pause is a flag laid over the play state and not a state of its own, so the game state
  // stays 1 while the menu is open.
  EXPECT_EQ(ActionScene::GetGameState(), 1);

  struct Case {
    int result;
    int state;
    int main_step;
    bool paused;
    bool viewer;
  };
  // Result 1 resumes, 2 goes to state 6 with the viewer flag, 4 restarts the stage, 5 retires
  // through state 9, and 3 changes nothing. Resuming is the one result that takes the pause flag
  // off in this frame.
  const Case cases[] = {
      {1, 1, ActionScene::kMainPlay, false, false},   {2, 6, ActionScene::kMainPlay, true, true},
      {4, 1, ActionScene::kMainRestart, true, false}, {5, 9, ActionScene::kMainPlay, true, false},
      {3, 1, ActionScene::kMainPlay, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // Each row starts from the same paused play, since the row before may have changed the state,
    // the pause flag or the viewer flag. The outcome starts as cleared so that the change to
    // retired by result 5 can be seen.
    ActionScene::SetGameState(1);
    ActionScene::SetStageFlag(kStageFlagPaused);
    ActionScene::ClearStageFlag(kStageFlagViewer);
    ActionScene::SetOutcome(kStageCleared);
    qv::test::GetFakeStageAnswers().pause_result = c.result;
    qv::test::TakeStageLog();
    TaskRunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state);
    EXPECT_EQ(ActionScene::GetMainStep(), c.main_step);
    EXPECT_EQ(ActionScene::TestStageFlag(kStageFlagPaused), c.paused);
    EXPECT_EQ(ActionScene::TestStageFlag(kStageFlagViewer), c.viewer);
    log = qv::test::TakeStageLog();
    EXPECT_EQ(Logged(log, "ui.close-pause"), c.result == 1);
    EXPECT_EQ(Logged(log, "party.apply-cheats"), c.result == 1);
    // Retiring leaves retired; the story quest here is no irregular one.
    if (c.result == 5) {
      EXPECT_EQ(ActionScene::GetOutcome(), kStageRetired);
    }
    // The restart has to run to its end here; otherwise the next row would begin in the restart's
    // main step and not in play.
    if (c.main_step == ActionScene::kMainRestart) {
      for (int i = 0; i < 100 && ActionScene::GetMainStep() != ActionScene::kMainPlay; ++i) RunFrame();
      ASSERT_EQ(ActionScene::GetMainStep(), ActionScene::kMainPlay);
    }
  }
}

TEST_F(StageStatesTest, ThePauseLooksOnFromTheBackCameraInItsFreeModeUntilItCloses) {
  CameraManager& cameras = GetStageWorld().camera_manager;
  ActionScene::SetGameState(1);
  RunFrame();
  ASSERT_TRUE(ActionScene::IsPauseAllowed());
  // A fixed shot is current when the pause opens.
  const Float4 target{100.0f, 50.0f, 300.0f, 1.0f};
  const Float4 eye{400.0f, 250.0f, -200.0f, 1.0f};
  ASSERT_TRUE(cameras.StartFixed(false, &target, &eye));
  // Makes sure the fixed shot really is current; without this, finding the back camera below would
  // not prove that the pause chose it.
  ASSERT_EQ(cameras.iCurrentKind, kCameraFixed);
  qv::test::GetFakeStageAnswers().pause_result = 3;  // the menu stays open
  RunFrame();
  ASSERT_TRUE(ActionScene::TestStageFlag(kStageFlagPaused));
  EXPECT_EQ(cameras.iCurrentKind, kCameraBack);
  // The back camera's own type differs from the base pointer that GetCurrentCamera gives, so it is
  // cast to the base for the comparison.
  EXPECT_EQ(cameras.GetCurrentCamera(), static_cast<CCamera*>(cameras.GetBackCamera()));
  EXPECT_EQ(cameras.GetBackCamera()->iCameraMode, 1);
  EXPECT_FLOAT_EQ(cameras.GetBackCamera()->fFreeZoom, 1.0f);
  // Resuming chooses the game camera again, out of the free mode.
  qv::test::GetFakeStageAnswers().pause_result = 1;
  RunFrame();
  ASSERT_FALSE(ActionScene::TestStageFlag(kStageFlagPaused));
  // The fixed shot does not come back on resuming. The kind is the same as during the pause, so
  // the camera mode, 1 while paused and 0 now, is what tells the two apart.
  EXPECT_EQ(cameras.iCurrentKind, kCameraBack);
  EXPECT_EQ(cameras.GetBackCamera()->iCameraMode, 0);
}

TEST_F(StageStatesTest, PauseButtonsOpenTheMenuAtItsTopOrItsSubMenus) {
  // Menu buttons come from the pad; the request byte stands for 0x2 here.
  ActionScene::SetGameState(1);
  RunFrame();
  ASSERT_TRUE(ActionScene::IsPauseAllowed());
  qv::test::TakeStageLog();
  RunFrame();
  const auto log = qv::test::TakeStageLog();
  // The request from the fake opens the menu at its top. A sub-menu would have left an entry with
  // its number in the log as well.
  EXPECT_TRUE(Logged(log, "ui.open-pause"));
  EXPECT_FALSE(Logged(log, "ui.sub-menu 1"));
  EXPECT_EQ(PlayerManager::GetPadBrainMode(), 7);
}

TEST_F(StageStatesTest, TheResultAsksTheTowerQuestionBelowFloorFifty) {
  struct Case {
    int floor;
    bool declined;
    bool asked;
    int outcome;
    int floor_after;
  };
  // Floor 49 is asked, and going on raises it to 50. Floor 50 is not asked and keeps the outcome
  // cleared. Floor 10 is asked and refused, so it stays at 10 with the outcome set to stop.
  const Case cases[] = {
      {49, false, true, kStageTowerGoOn, 50},
      {50, false, false, kStageCleared, 50},
      {10, true, true, kStageTowerStop, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    GetSceneState().game_mode = kGameModeTower;
    ActionScene::SetFloor(c.floor);
    ActionScene::SetOutcome(kStageCleared);
    qv::test::GetFakeStageAnswers().tower_declined = c.declined;
    qv::test::TakeStageLog();
    ActionScene::SetGameState(7);
    // The result ends by leaving: the main step turns to kMainLeave while the game state becomes
    // 11, and both are checked because the loop watches just the main step.
    for (int i = 0; i < 200 && ActionScene::GetMainStep() == ActionScene::kMainPlay; ++i) RunFrame();
    EXPECT_EQ(ActionScene::GetMainStep(), ActionScene::kMainLeave);
    EXPECT_EQ(ActionScene::GetGameState(), 11);
    const auto log = qv::test::TakeStageLog();
    EXPECT_TRUE(Logged(log, "ui.result"));
    // The entry carries the floor at the time of the question, before going on raises it:
    // "ui.ask-tower 49" in the row that ends on floor 50.
    EXPECT_EQ(Logged(log, ("ui.ask-tower " + std::to_string(c.floor)).c_str()), c.asked);
    EXPECT_EQ(ActionScene::GetOutcome(), c.outcome);
    EXPECT_EQ(ActionScene::GetFloor(), c.floor_after);
    BackToPlay();
  }
}

}  // namespace

namespace {

// What one party switch did, by the switch timer at the start of the frame
// in which it happened.
struct SwitchTrace {
  // In the fields ending in _at, -1 means that the event was not seen. 0 is a real time: the old
  // lead's voice is expected in the very first frame of a switch.
  float first_voice_at = -1.0f;  // phase 1
  std::string first_voice;
  float effect_at = -1.0f;
  std::string effect;
  float sound_at = -1.0f;
  float hide_at = -1.0f;
  float fade_out_at = -1.0f;
  float fade_out_time = 0.0f;
  float phase_end_at = -1.0f;  // the frame that ends the first phase
  bool swapped = false;        // in the frame after it
  float fade_in_time = 0.0f;   // of the new lead
  float line_at = -1.0f;       // phase 2
  std::string line;
  float second_phase_end_at = -1.0f;
  bool muted_during = false;
};

// A slot counts while its timer is above 0, so a request that has run out does not hide a new one.
// RunSwitch calls this before and after a frame to find the frame in which the sound was asked
// for.
bool HasSwitchSound() {
  const CueId cue = ActionCueId(150);
  for (int i = 0; i < kSoundRequestCount; ++i) {
    const SoundRequest* r = GetSoundRequest(i);
    if (r != nullptr && r->timer > 0.0f && r->cueId == cue) return true;
  }
  return false;
}

// Records one whole switch frame by frame. The two characters log under the prefixes "old" and
// "new", which is how RunSwitch tells who spoke or started an effect.
class StageSwitchTest : public StageStatesTest {
 protected:
  // Runs the switch of `kind` from play until play again (at most 400
  // frames at 0.5 units a frame).
  SwitchTrace RunSwitch(int kind) {
    SwitchTrace t;
    StageWorld& w = GetStageWorld();
    // A sound request left by an earlier switch would already count as present in the first frame,
    // and the new one would then go unnoticed.
    ResetStageSounds();
    qv::test::GetFakeStageAnswers().switch_request = kind;
    ActionScene::SetGameState(1);
    RunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), 2);
    qv::test::TakeStageLog();
    for (int i = 0; i < 400 && ActionScene::GetGameState() == 2; ++i) {
      const int step = w.sub_step;
      // Read before the frame, because the frame moves the timer on. At sub-step 0 the switch has
      // not begun its timing, so 0 is used instead of whatever the field holds from before.
      const float timer = step == 0 ? 0.0f : w.switch_timer;
      const bool sound_before = HasSwitchSound();
      const bool fading_before = old_.IsColourFadeActive();
      RunFrame();
      // Sampled just while the switch is still running: the frame that returns to play may have
      // lifted the mute already. One muted frame is enough to set it.
      if (ActionScene::GetGameState() == 2) t.muted_during = t.muted_during || IsStageEndVoiceMute();
      // Taking the log empties it, so the entries seen here belong to this one frame and can be
      // given its starting time.
      for (const std::string& entry : qv::test::TakeStageLog()) {
        // The first voice of the old lead is kept and later ones are ignored. For the effect and
        // the new lead's line it is the last one that stays.
        if (entry.rfind("old.voice", 0) == 0 && t.first_voice.empty()) {
          t.first_voice = entry;
          t.first_voice_at = timer;
        } else if (entry.rfind("old.effect", 0) == 0) {
          t.effect = entry;
          t.effect_at = timer;
        } else if (entry.rfind("new.voice", 0) == 0) {
          t.line = entry;
          t.line_at = timer;
        } else if (entry == "party.switch-form" || entry == "party.swap") {
          // True just when the exchange happens in sub-step 3, the step after the first phase has
          // ended. The new lead's fade time is read in the same frame.
          t.swapped = step == 3;
          t.fade_in_time = new_.colourFade.fEndTime;
        }
      }
      if (!sound_before && HasSwitchSound() && t.sound_at < 0.0f) t.sound_at = timer;
      if (old_.fHideTime > 0.0f && t.hide_at < 0.0f) t.hide_at = timer;
      // Catches the start of the fade and not its presence: it was off before the frame and is on
      // after it.
      if (!fading_before && old_.IsColourFadeActive()) {
        t.fade_out_at = timer;
        t.fade_out_time = old_.colourFade.fEndTime;
      }
      // The phases end on the changes from sub-step 2 to 3 and from 4 to 5. The timer seen at the
      // start of that frame is recorded as the phase's length.
      if (step == 2 && w.sub_step == 3) t.phase_end_at = timer;
      if (step == 4 && w.sub_step == 5) t.second_phase_end_at = timer;
    }
    // One more frame after the switch, so that the caller looks at a stage that is playing again.
    RunFrame();
    return t;
  }

  void SetUp() override {
    StageStatesTest::SetUp();
    old_.fMaxHp = old_.fHp = 100.0f;
    new_.fMaxHp = new_.fHp = 100.0f;
  }

  qv::test::RecordingCharacter old_{"old"};
  qv::test::RecordingCharacter new_{"new"};
};

TEST_F(StageSwitchTest, AFormSwitchAndAPartnerSwapKeepTheirTimings) {
  struct Case {
    const char* what;
    int kind;
    bool lead_down;
    float voice_at;  // -1: no voice
    const char* voice;
    const char* effect;
    float t1, t2, t3, t4, t5, end;
    const char* line;
  };
  // t1 is when the effect, the sound and the hiding come, t2 when the fade-out starts, t3 its
  // length, t4 the end of phase 1, t5 the fade-in's length, and end closes phase 2. The timer
  // starts over for phase 2: a form switch ends phase 1 at 60 and phase 2 at 35. At 0.5 a frame
  // that is about 120 and 70 frames, well below RunSwitch's limit of 400.
  const Case cases[] = {
      {"form switch", 0, false, 0.0f, "old.voice 15 25", "old.effect 27", 30, 15, 20, 60, 20, 35,
       "new.voice 16 21"},
      {"partner swap", 1, false, 0.0f, "old.voice 14 21", "old.effect 28", 15, 5, 10, 30, 15, 5, ""},
      {"partner swap, lead slot down", 1, true, -1.0f, "", "old.effect 28", 15, 5, 10, 30, 15, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    a = qv::test::FakeStageAnswers{};
    a.lead = &old_;
    // Kind 0 exchanges the lead with its other form and kind 1 with the partner, so the new
    // character is offered in the slot that the kind reads.
    if (c.kind == 0) {
      a.other_form = &new_;
    } else {
      a.partner = &new_;
    }
    a.lead_down = c.lead_down;
    // Both characters are shared by the cases. A fade still active would hide the start of the
    // next one, and a leftover hide time would be recorded at timer 0.
    old_.ClearColourFade();
    new_.ClearColourFade();
    old_.fHideTime = new_.fBrainPauseTime = new_.fInvincibleTime = 0.0f;
    const SwitchTrace t = RunSwitch(c.kind);
    EXPECT_EQ(t.first_voice, c.voice);
    EXPECT_FLOAT_EQ(t.first_voice_at, c.voice_at);
    EXPECT_EQ(t.effect, c.effect);
    EXPECT_FLOAT_EQ(t.effect_at, c.t1);
    EXPECT_FLOAT_EQ(t.sound_at, c.t1);
    EXPECT_FLOAT_EQ(t.hide_at, c.t1);
    EXPECT_FLOAT_EQ(t.fade_out_at, c.t2);
    EXPECT_FLOAT_EQ(t.fade_out_time, c.t3);
    EXPECT_FLOAT_EQ(t.phase_end_at, c.t4);
    EXPECT_TRUE(t.swapped);
    EXPECT_FLOAT_EQ(t.fade_in_time, c.t5);
    EXPECT_EQ(t.line, c.line);
    // A partner swap has no line from the new lead; its empty text is checked above and its time
    // stays at -1.
    if (c.kind == 0) {
      EXPECT_FLOAT_EQ(t.line_at, c.end);
    }
    EXPECT_FLOAT_EQ(t.second_phase_end_at, c.end);
    EXPECT_TRUE(t.muted_during);
    EXPECT_FALSE(IsStageEndVoiceMute());
    EXPECT_EQ(ActionScene::GetGameState(), 1);
    // The exchange also has to reach the party's answer: the lead is the new character from now
    // on.
    EXPECT_EQ(qv::test::GetFakeStageAnswers().lead, &new_);
    EXPECT_TRUE(old_.IsSwitchedOut());
    // The skipped voice gives the new lead a moment before it acts.
    EXPECT_FLOAT_EQ(new_.fBrainPauseTime, c.lead_down ? 15.0f : 0.0f);
    EXPECT_FLOAT_EQ(new_.fInvincibleTime, c.lead_down ? 15.0f : 0.0f);
  }
}

TEST_F(StageSwitchTest, TheOldLeadsVoiceFollowsItsFormAndGauge) {
  struct Case {
    const char* what;
    bool second_form;
    float gauge;
    uint8_t exhausted;
    const char* voice;
  };
  // In normal form the voice is 15 25. In the second form the gauge chooses: 40 gives 35, the
  // exhausted mark with the gauge at 0 gives 34, and a gauge of -1 without the mark gives 33.
  const Case cases[] = {
      {"normal form", false, 0.0f, 0, "old.voice 15 25"},
      {"second form with gauge", true, 40.0f, 0, "old.voice 35 99"},
      {"second form, gauge out", true, 0.0f, 1, "old.voice 34 99"},
      {"second form, gauge empty", true, -1.0f, 0, "old.voice 33 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    a = qv::test::FakeStageAnswers{};
    a.lead = &old_;
    a.other_form = &new_;
    old_.second_form = c.second_form;
    old_.fFormGauge = c.gauge;
    old_.bFormExhausted = c.exhausted;
    // The switch runs to its end although just its first voice is compared, so the next case
    // starts from play again.
    EXPECT_EQ(RunSwitch(0).first_voice, c.voice);
  }
}

}  // namespace

namespace {

// The states over a fresh achievement store: nothing granted at the start
// of each case.
class StageAchievementsTest : public StageStatesTest {
 protected:
  // The achievements stop before the base class frees the memory arena and the tasks.
  void TearDown() override {
    StopAchievements();
    StageStatesTest::TearDown();
  }
  static void StopAchievements() {
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
  }
  // The file is deleted between the shutdown and the new start: a running store could write it
  // again, and one started earlier would load the old grants. The result of remove is ignored
  // because the first time there may be no file. The callbacks have to run before the layer
  // reports ready.
  static void FreshAchievements() {
    StopAchievements();
    std::string path;
    ASSERT_TRUE(qv::platform::UserDataPath(qv::platform::kAchievementStoreFileName, true, &path));
    std::remove(path.c_str());
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }
  // Both characters alive, neither down nor asking for anything.
  void SetUp() override {
    StageStatesTest::SetUp();
    for (qv::test::RecordingCharacter* c : {&lead_, &enemy_}) c->fMaxHp = c->fHp = 100.0f;
  }

  qv::test::RecordingCharacter lead_{"lead"};
  qv::test::RecordingCharacter enemy_{"enemy"};
};

TEST_F(StageAchievementsTest, ThePlayStateCheckPutsTheTutorialFirstAndBreaksCostumesOfCandidatesStillUp) {
  CEvent tutorial;
  // The play check hands this parameter to the tutorial state as its number; the test finds the 6
  // again in work[0].
  tutorial.params[2] = 6;
  struct Case {
    const char* what;
    bool tutorial;
    int lead_request;  // costume-break request of the lead, -1 none
    bool enemy_candidate;
    bool candidate_down;  // the candidate reports itself down
    bool candidate_dead;
    bool cleared;
    int switch_request;
    int state;
    const char* event;  // the event state's sequence, or null
    bool achievement18;
  };
  // The order checked is tutorial, costume break, then switch and clear. The lead's request 1 wins
  // over the enemies' candidate and picks demo_cosbreak01. A candidate that is down or has no
  // health left is passed over, so the next transition holds: the switch to state 2 in one row,
  // the clear to state 10 in the other.
  const Case cases[] = {
      {"tutorial over everything", true, 0, true, false, false, true, 1, 8, nullptr, false},
      {"the lead's request 0", false, 0, false, false, false, true, 1, 5, "demo_cosbreak00", true},
      {"the lead's request 1", false, 1, true, false, false, false, -1, 5, "demo_cosbreak01", true},
      {"the enemies' candidate", false, -1, true, false, false, false, -1, 5, "demo_cosbreak00", true},
      {"a candidate that reports itself down", false, 0, false, true, false, false, 0, 2, nullptr, false},
      {"a dead candidate", false, -1, true, false, true, true, -1, 10, nullptr, false},
  };
  StageWorld& w = GetStageWorld();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshAchievements();
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    a = qv::test::FakeStageAnswers{};
    a.lead = &lead_;
    a.switch_request = c.switch_request;
    a.tutorial_event = c.tutorial ? &tutorial : nullptr;
    if (c.tutorial) w.events.SetFlag(kEventFlagTutorial);
    if (c.cleared) w.events.SetFlag(kEventFlagCleared);
    lead_.ClearRequestFlag(2);
    lead_.ClearRequestFlag(3);
    // Request 0 is the character's request flag 2 and request 1 its flag 3. Both are cleared
    // first, since a row that breaks no costume may leave its flag set.
    if (c.lead_request >= 0) lead_.SetRequestFlag(2 + c.lead_request);
    w.enemies.SetCostumeBreakCandidate(c.enemy_candidate ? &enemy_ : nullptr);
    // Mirrors the code's choice: the lead if it asks, otherwise the enemy. Being down or dead is
    // then put on the one that would be taken, and it is also the one expected as the event's
    // character.
    qv::test::RecordingCharacter& candidate = c.lead_request >= 0 ? lead_ : enemy_;
    candidate.reports_down = c.candidate_down;
    candidate.fHp = c.candidate_dead ? 0.0f : 100.0f;
    candidate.fInvincibleTime = 0.0f;
    ActionScene::ClearStageFlag(kStageFlagPaused);  // the last tutorial's
    ActionScene::SetGameState(1);
    TaskRunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state);
    if (c.state == 8) {
      EXPECT_EQ(w.work[0], 6);  // the tutorial's number
    }
    if (c.event != nullptr) {
      EXPECT_EQ(w.event_name, HashName(c.event));
      EXPECT_EQ(w.event_character, &candidate);
      EXPECT_EQ(w.event_next_state, 1);
      // The character cannot be hurt while its scene plays: the check itself sets this long time,
      // having started from 0.
      EXPECT_FLOAT_EQ(candidate.fInvincibleTime, 999.0f);
      EXPECT_FALSE(candidate.TestRequestFlag(2) || candidate.TestRequestFlag(3));  // taken
    }
    EXPECT_EQ(StatsAchievementFlag(18), c.achievement18);
    // The rows just set these flags, so they are cleared here; a tutorial flag left on would win
    // over all that the next row tries.
    w.events.ClearFlag(kEventFlagTutorial);
    w.events.ClearFlag(kEventFlagCleared);
    w.enemies.SetCostumeBreakCandidate(nullptr);
    candidate.reports_down = false;
    candidate.fHp = 100.0f;
  }
}

TEST_F(StageStatesTest, InVersusModeTheClearNeedsADefeatCountAndNotTheEventFlag) {
  struct Case {
    int defeats;
    bool event_flag;
    int state;
  };
  // With no defeat the event flag alone does not clear the stage. One defeat does so without the
  // flag, and three do so with it.
  const Case cases[] = {{0, true, 1}, {1, false, 10}, {3, true, 10}};
  StageWorld& w = GetStageWorld();
  GetSceneState().game_mode = kGameModeVersus;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defeats);
    SetStageCounter(2, c.defeats);
    if (c.event_flag) {
      w.events.SetFlag(kEventFlagCleared);
    } else {
      w.events.ClearFlag(kEventFlagCleared);
    }
    ActionScene::SetGameState(1);
    TaskRunFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state);
    if (c.state == 10) {
      EXPECT_EQ(w.sub_step, 1);
      // Entering the clear stops the enemies' brains in the same frame.
      EXPECT_TRUE(w.enemies.AreBrainsStopped());
    }
  }
  // The flag, the counter and the game mode are shared state outside the scene, so they are put
  // back for whatever runs next.
  w.events.ClearFlag(kEventFlagCleared);
  SetStageCounter(2, 0);
  GetSceneState().game_mode = kGameModeStory;
}

TEST_F(StageStatesTest, TheTutorialEndsAtOnceWhenSeenAndReleasesItsEvent) {
  struct Case {
    int number;
    bool seen;
    bool fills_gauges;
  };
  // Both tutorials are marked as seen and end in one frame, releasing their event. Number 15 also
  // fills the form gauges on its way out, which number 3 does not.
  const Case cases[] = {{15, true, true}, {3, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    MarkTutorialSeen(c.number);
    qv::test::TakeStageLog();
    ActionScene::SetGameState(8, nullptr, c.number);
    TaskRunFrame();
    // Seen before: the end runs in the frame the tutorial starts.
    EXPECT_EQ(ActionScene::GetGameState(), 1);
    EXPECT_FALSE(ActionScene::TestStageFlag(kStageFlagPaused));
    const auto log = qv::test::TakeStageLog();
    EXPECT_TRUE(Logged(log, "events.release-tutorial"));
    EXPECT_EQ(Logged(log, "party.fill-form-gauges"), c.fills_gauges);
  }
}

TEST_F(StageAchievementsTest, TheStageEndChoosesTheClearSequenceByPartnerAndForm) {
  qv::test::RecordingCharacter partner{"partner"};
  struct Case {
    const char* what;
    bool usable_partner;
    bool lead_second;
    bool partner_second;
    const char* event;
    bool achievement17;
  };
  // A usable partner chooses between single and double. The "_g" version needs a pair whose lead
  // is in the second form; a partner in the second form does not change the sequence. Achievement
  // 17 is granted if either of the two is in it, so the last row has the plain double with the
  // achievement.
  const Case cases[] = {
      {"alone", false, false, false, "demo_clear_single", false},
      {"alone in the second form", false, true, false, "demo_clear_single", true},
      {"a pair", true, false, false, "demo_clear_double", false},
      {"a pair led in the second form", true, true, false, "demo_clear_double_g", true},
      {"a pair whose partner is in the second form", true, false, true, "demo_clear_double", true},
  };
  StageWorld& w = GetStageWorld();
  SceneState& s = GetSceneState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshAchievements();
    qv::test::FakeStageAnswers& a = qv::test::GetFakeStageAnswers();
    a = qv::test::FakeStageAnswers{};
    a.lead = &lead_;
    // The partner is given even in the rows that are alone, so it is the usable_partner answer
    // that decides and not the mere presence of a partner.
    a.partner = &partner;
    a.usable_partner = c.usable_partner;
    lead_.second_form = c.lead_second;
    partner.second_form = c.partner_second;
    // The clear from its wait on: no wait left.
    ActionScene::SetGameState(10, nullptr, 1);
    RunFrame();
    // Written after the clear's first frame, once the clear is under way, so that the loop below
    // need not sit through the real wait.
    s.end_wait = 0.0f;
    qv::test::TakeStageLog();
    for (int i = 0; i < 200 && ActionScene::GetGameState() == 10; ++i) RunFrame();
    // State 4 plays the chosen sequence, and its next state 7 is the result.
    ASSERT_EQ(ActionScene::GetGameState(), 4);
    EXPECT_EQ(w.event_name, HashName(c.event));
    EXPECT_EQ(w.event_character, &lead_);
    EXPECT_EQ(w.event_next_state, 7);
    EXPECT_TRUE(Logged(qv::test::TakeStageLog(), "party.clear-pose"));
    EXPECT_EQ(StatsAchievementFlag(17), c.achievement17);
    EXPECT_EQ(ActionScene::GetOutcome(), kStageCleared);
    EXPECT_EQ(GetStageRequest().stage_ended, 1);
    EXPECT_TRUE(IsStageEndVoiceMute());
    // The clear leaves the mute on. It is lifted by hand here because the case jumps back to play
    // without going through the rest of the stage end.
    SetStageEndVoiceMute(false);
    ActionScene::SetGameState(1);
    StartScreenFadeIn(0.0f, 1.0f);
  }
}

TEST_F(StageStatesTest, AClearEffectThatCouldNotStartDoesNotHoldTheStageEnd) {
  // No pack of this stage holds effect 76, so the controller cannot start it.
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = 76;
  // A negative handle is how the controller reports an effect it could not start. The test depends
  // on that for this effect, so it is checked before the clear tries the same.
  ASSERT_LT(GetFx3Ctrl()->Play(request), 0);
  ActionScene::SetGameState(10, nullptr, 2);
  GetSceneState().end_wait = 0.0f;
  TaskRunFrame();
  // The failed handle is kept in work[0], and the next sub-step waits on it. -1 has to count as
  // ended: the second frame moves from sub-step 3 to 4 instead of waiting for an effect that does
  // not exist.
  EXPECT_EQ(GetStageWorld().work[0], -1);
  EXPECT_EQ(GetStageWorld().sub_step, 3);
  TaskRunFrame();
  EXPECT_EQ(GetStageWorld().sub_step, 4);
  ActionScene::SetGameState(1);
  StartScreenFadeIn(0.0f, 1.0f);
}

TEST_F(StageAchievementsTest, TheResultGrantsTheTowerTopAtLowLevelAndTheSpecialEquipment) {
  struct Case {
    const char* what;
    int mode;
    int floor;
    int level;
    bool special;
    bool achievement5;
    bool achievement23;
  };
  // Achievement 5 needs both floor 50 and level 1: level 2 or floor 49 alone fails it. Achievement
  // 23 comes from the accessory in a story clear and does not depend on the floor.
  const Case cases[] = {
      {"floor 50 at level 1", kGameModeTower, 50, 1, false, true, false},
      {"floor 50 at level 2", kGameModeTower, 50, 2, false, false, false},
      {"floor 49 at level 1", kGameModeTower, 49, 1, false, false, false},
      {"a story clear with a special accessory", kGameModeStory, 0, 1, true, false, true},
  };
  CharacterRecord* record = GetCharacterRecord(GetPartyMemberId(0));
  ASSERT_NE(record, nullptr);
  // The record belongs to the session and not to the case, so the accessory is kept here, put back
  // by the rows without the special one, and restored at the end.
  const int32_t kept = record->normal.accessory_keys[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshAchievements();
    GetSceneState().game_mode = c.mode;
    ActionScene::SetFloor(c.floor);
    ActionScene::SetOutcome(kStageCleared);
    qv::test::GetFakeStageAnswers().party_level = c.level;
    record->normal.accessory_keys[0] = c.special ? static_cast<int32_t>(HashName("ACCE008")) : kept;
    ActionScene::SetGameState(7);
    // The grants are made in the result's first frame, so one frame suffices and the result's own
    // screens need not be finished.
    TaskRunFrame();
    EXPECT_EQ(StatsAchievementFlag(5), c.achievement5);
    EXPECT_EQ(StatsAchievementFlag(23), c.achievement23);
    if (c.mode == kGameModeTower) {
      // At least and not equal: the best floor stays when a lower one follows, so the row for
      // floor 49 can still find the 50 of the rows before it.
      EXPECT_GE(GetCharacterBestFloor(GetPartyMemberId(0)), c.floor);
    }
  }
  record->normal.accessory_keys[0] = kept;
  GetSceneState().game_mode = kGameModeStory;
  ActionScene::SetGameState(1);
}

TEST_F(StageStatesTest, ADisplayModeChangeDuringTheResultRecapturesTheSceneOneFrameLater) {
  // No draws: the capture request stays to be seen.
  SetDrawEnabled(false);
  StageWorld& w = GetStageWorld();
  ActionScene::SetOutcome(kStageCleared);
  // Holds the result at sub-step 4, the step in which the callback is installed and a display
  // change can be answered.
  qv::test::GetFakeStageAnswers().result_done = false;
  ActionScene::SetGameState(7);
  for (int i = 0; i < 10 && w.sub_step != 4; ++i) RunFrame();
  ASSERT_EQ(w.sub_step, 4);
  ASSERT_NE(GetDisplayState().mode_changed, nullptr);
  w.capture_bits.store(0);
  // A frame without a change must not ask for a capture; otherwise the request seen further down
  // would prove nothing.
  RunFrame();
  EXPECT_EQ(w.capture_bits.load(), 0u);
  // As the window thread calls it.
  GetDisplayState().mode_changed(GetDisplayState().mode_changed_data);
  // The callback runs on another thread in the program, so it just notes the change. The capture
  // is asked for by the stage's own next frame.
  EXPECT_EQ(w.capture_bits.load(), 0u);
  RunFrame();
  EXPECT_EQ(w.capture_bits.load(), 1u);
  w.capture_bits.store(0);
  // One change gives one capture: with the bit taken away, the following frame does not set it
  // again.
  RunFrame();
  EXPECT_EQ(w.capture_bits.load(), 0u);
  // The result's end takes the callback away.
  qv::test::GetFakeStageAnswers().result_done = true;
  RunFrame();
  EXPECT_EQ(GetDisplayState().mode_changed, nullptr);
  SetDrawEnabled(true);
  BackToPlay();
}

TEST_F(StageStatesTest, TheWindowThreadAsksForThePauseWhileTheStagePlays) {
  ActionScene::SetGameState(1);
  RunFrame();
  // Shared with the window thread below and therefore atomic; the thread reads the scene just
  // through IsPauseAllowed.
  std::atomic<bool> stop{false};
  std::atomic<int> allowed{0};
  std::thread window([&] {
    while (!stop.load()) {
      if (ActionScene::IsPauseAllowed()) allowed.fetch_add(1);
    }
  });
  // However late the window thread gets to run, it is asked while the
  // stage plays: no frame runs until it has been.
  for (long i = 0; i < 100000000 && allowed.load() == 0; ++i) std::this_thread::yield();
  // The pause opens, the menu stays open, then closes to play again.
  qv::test::GetFakeStageAnswers().pause_result = 3;
  // The pause opens and closes while the other thread keeps asking, so the flag is read and
  // written at the same time. That overlap is what the test exercises.
  for (int i = 0; i < 20; ++i) RunFrame();
  qv::test::GetFakeStageAnswers().pause_result = 1;
  for (int i = 0; i < 20; ++i) RunFrame();
  // The thread holds references to the locals above and must have ended before they go. A
  // std::thread destroyed without join would also end the program.
  stop.store(true);
  window.join();
  EXPECT_GT(allowed.load(), 0);
  EXPECT_EQ(ActionScene::GetGameState(), 1);
}

// The states with the sound engine running over SDL's dummy driver: a stage
// voice is a cue of the voice bank, and it loops, so that it plays until a
// case ends it.
class StageVoiceTest : public StageStatesTest {
 protected:
  // The engine starts once the stage plays: the stage's own banks are not
  // among ours, and their loads would hold its preparation. The rig loads
  // ours through the queue itself, as the boot does before the loader task.
  void SetUp() override {
    StageStatesTest::SetUp();
    std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
    for (qv::test::FrontBankPlan& bank : banks) {
      if (bank.name.rfind("SYS_VOICE", 0) == 0) bank.looping = true;
    }
    rig_.Publish(banks);
    // With no loader task set, the boot's loads go through the queue directly. The task is put
    // back at once, since the stage relies on it.
    SetLoaderTask(nullptr);
    rig_.Boot();
    SetLoaderTask(loader_);
    // Both table slots get the same set, so a line is found whichever slot is asked.
    SetVoiceTables(0, &tables_.set);
    SetVoiceTables(1, &tables_.set);
  }
  // The stage goes first and the tables after it, so that nothing of the stage can look up a voice
  // in a missing table. They have to be taken away here because they are members and die with the
  // fixture.
  void TearDown() override {
    StageStatesTest::TearDown();
    SetVoiceTables(0, nullptr);
    SetVoiceTables(1, nullptr);
  }

  // A negative result means that no line was started. The sound engine needs an update before the
  // voice counts as playing.
  static void StartStageVoice() {
    ASSERT_GE(PlayStageVoiceLine(1), 0);
    qv::test::SoundFrontRig::Update();
    ASSERT_TRUE(IsStageVoicePlaying());
  }
  static void EndStageVoice() {
    StopStageVoiceLine();
    qv::test::SoundFrontRig::Update();
    ASSERT_FALSE(IsStageVoicePlaying());
  }
  // A frame of the program with the sound engine's step the shell runs.
  static void RunVoicedFrame() {
    // The stage's frame comes first and the engine's step after it, so a voice asked for in a
    // frame is handled in the same one.
    RunFrame();
    qv::test::SoundFrontRig::Update();
  }

  // Declared first, so the dummy driver is chosen before the rig exists and given back after the
  // rig is gone.
  qv::test::ScopedAudioDriver driver_{"dummy"};
  qv::test::SoundFrontRig rig_;
  qv::test::VoiceFixtureTables tables_;
};

TEST_F(StageVoiceTest, TheClearWaitsWhileAStageVoicePlaysAndGoesOnOnceItEnds) {
  struct Case {
    const char* what;
    int state, sub_step;  // where the case starts
    int state_after, sub_step_after;
  };
  // Each row is a place that must stand still while a voice plays and move on by itself
  // afterwards: play goes to the clear at sub-step 1, the wait goes from 2 to 3, and the step
  // after it from 3 to 4.
  const Case cases[] = {
      {"the play state's check", 1, 0, 10, 1},
      {"the clear's wait, its time over", 10, 2, 10, 3},
      // The step after the wait, there for the clear's own line, holds
      // for any stage voice as well.
      {"the wait for the clear's line", 10, 3, 10, 4},
  };
  StageWorld& w = GetStageWorld();
  SceneState& s = GetSceneState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.events.SetFlag(kEventFlagCleared);
    ActionScene::SetGameState(c.state);
    // Written after SetGameState, so that the case starts right at the step under test. Both times
    // are 0, which leaves the voice as the one thing that can hold it.
    w.sub_step = c.sub_step;
    s.end_wait = 0.0f;
    s.end_timer = 0.0f;
    StartStageVoice();
    // Ten frames, because a single one would not show a wait that merely takes a frame longer. The
    // voice loops, so it cannot run out meanwhile.
    for (int i = 0; i < 10; ++i) RunVoicedFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state);
    EXPECT_EQ(w.sub_step, c.sub_step);
    EndStageVoice();
    // One frame is enough once the voice has ended; a second could already carry the clear past
    // the sub-step that is compared.
    RunVoicedFrame();
    EXPECT_EQ(ActionScene::GetGameState(), c.state_after);
    EXPECT_EQ(w.sub_step, c.sub_step_after);
    // The step just taken may have started a voice of its own. It is stopped too, so that the next
    // row starts in silence.
    EndStageVoice();
    w.events.ClearFlag(kEventFlagCleared);
    SetStageEndVoiceMute(false);
    ActionScene::SetGameState(1);
    StartScreenFadeIn(0.0f, 1.0f);
  }
}

}  // namespace
