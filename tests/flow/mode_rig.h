#pragma once
// The tower and versus flows on the story rig (tests/flow/story_rig.h)
// with scripted menus in the place of the tower menu, the character
// select, the set-up menu and the versus menu, scripted stages that end
// with an outcome and a floor, and the local achievement store. What the
// menus and stages were asked goes into the story rig's log, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "flow/flow_scenes.h"
#include "flow/story_rig.h"
#include "flow/tower_mode.h"
#include "flow/versus_mode.h"
#include "game/flow_menus.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "platform/core/achievement_store.h"
#include "platform/core/user_paths.h"
#include "support/scenario_writer.h"
#include "system/achievements.h"
#include "system/task.h"

namespace qv::test {

// One run of a menu: what it closes or finishes with. The tower menu sets
// the tower floor to `floor` unless it is left; the versus menu reports
// `won` and `entry`.
struct MenuRun {
  int result;
  int floor = 0;
  bool won = false;
  int entry = 0;
};
// One stage: its outcome and the floor counter it ends on.
struct StageRun {
  int outcome;
  int floor = 0;
};

struct ModeScript {
  std::vector<MenuRun> menus = {};    // then leave (tower 1, versus 0)
  std::vector<StageRun> stages = {};  // then outcome 3 on floor 1
};

struct ModeRun {
  size_t menu = 0, stage = 0;
  int floor = 0;
  // Calls of the menus' load, bind and release, by menu.
  int loads = 0, binds = 0, releases = 0;
};

inline ModeScript g_mode_script;
inline ModeRun g_mode_run;

inline MenuRun NextMenuRun(int leave) {
  if (g_mode_run.menu < g_mode_script.menus.size()) return g_mode_script.menus[g_mode_run.menu++];
  return MenuRun{leave};
}

// Logs "tower FLOOR REACHED" when opened; closes on its next step with the
// script's result.
class ScriptedTowerMenu : public FlowTowerMenu {
 public:
  void Init() override { open_ = false; }
  void Release() override {
    open_ = false;
    ++g_mode_run.releases;
  }
  void Load() override { ++g_mode_run.loads; }
  void BindCursors() override { ++g_mode_run.binds; }
  void Open(int floor, uint8_t reached) override {
    g_story_run.log.push_back("tower " + std::to_string(floor) + " " + std::to_string(reached));
    open_ = true;
  }
  void Move() override {
    if (!open_) return;
    const MenuRun run = NextMenuRun(kResultLeave);
    result_ = run.result;
    if (run.result != kResultLeave) SetTowerFloor(run.floor);
    open_ = false;
  }
  void Update(float) override {}
  void Draw() override {}
  bool IsClosed() const override { return !open_; }
  int GetResult() const override { return result_; }

 private:
  bool open_ = false;
  int result_ = 0;
};

// Logs "versus start", "versus battle OUTCOME" or "versus story" when it
// starts or resumes; finishes on its next step with the script's run.
class ScriptedVsMenu : public FlowVsMenu {
 public:
  void Init() override { state_ = 0; }
  void Release() override {
    state_ = 0;
    ++g_mode_run.releases;
  }
  void Load() override { ++g_mode_run.loads; }
  void Bind() override { ++g_mode_run.binds; }
  void Start() override { Begin("versus start"); }
  void SetBattleOutcome(int outcome) override { outcome_ = outcome; }
  void ResumeAfterBattle() override { Begin("versus battle " + std::to_string(outcome_)); }
  void ResumeAfterStory() override { Begin("versus story"); }
  void Move() override {
    if (state_ != 1) return;
    run_ = NextMenuRun(kResultLeave);
    state_ = 2;
  }
  void Update(float) override {}
  void Draw() override {}
  bool IsRunning() const override { return state_ == 1; }
  bool IsFinished() const override { return state_ == 2; }
  int GetResult() const override { return run_.result; }
  bool IsTournamentWon() const override { return run_.won; }
  int GetSelectedChara() const override { return run_.entry; }

 private:
  void Begin(const std::string& line) {
    g_story_run.log.push_back(line);
    state_ = 1;
  }
  int state_ = 0;
  int outcome_ = 0;
  MenuRun run_{0};
};

class CountingCharSel : public FlowCharSel {
 public:
  void Init() override {}
  void AdvanceModels(float) override {}
  void Load() override { ++g_mode_run.loads; }
  void Bind() override { ++g_mode_run.binds; }
  void Release() override { ++g_mode_run.releases; }
};

class CountingSetupMenu : public FlowSetupMenu {
 public:
  void Init() override {}
  void SetCharacters(int, int, int) override {}
  void Load() override { ++g_mode_run.loads; }
  void Bind() override { ++g_mode_run.binds; }
  void Release() override { ++g_mode_run.releases; }
};

// Logs "stage QUEST" (the current mission's name, "" for none) and ends
// with the script's next outcome and floor.
inline void ScriptedModeStage(CTask* task) {
  g_story_run.log.push_back(std::string("stage ") + GetQuestName(-1));
  StageRun run{3, 1};
  if (g_mode_run.stage < g_mode_script.stages.size()) run = g_mode_script.stages[g_mode_run.stage++];
  g_story_run.outcome = run.outcome;
  g_mode_run.floor = run.floor;
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// The story rig with the scripted menus and stages and a fresh local
// achievement store.
class ModeRig {
 public:
  void Start() {
    ASSERT_NO_FATAL_FAILURE(story_.Start());
    FlowTasks tasks = kScriptedFlowTasks;
    tasks.stage = &ScriptedModeStage;
    tasks.stage_floor = [] { return g_mode_run.floor; };
    tasks.tower_menu = &tower_menu_;
    tasks.char_sel = &char_sel_;
    tasks.setup_menu = &setup_menu_;
    tasks.vs_menu = &vs_menu_;
    SetFlowTasks(&tasks);
    Reset();
  }
  void Stop() {
    StopAchievements();
    story_.Stop();
  }

  // Empty scripts and logs, no achievement granted.
  void Reset() {
    g_story_script = StoryScript{};
    g_story_run = StoryRun{};
    g_mode_script = ModeScript{};
    g_mode_run = ModeRun{};
    StopAchievements();
    std::string path;
    ASSERT_TRUE(qv::platform::UserDataPath(qv::platform::kAchievementStoreFileName, true, &path));
    std::remove(path.c_str());
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }

  // The achievements granted, in number order.
  static std::vector<int> Granted() {
    std::vector<int> granted;
    for (int i = 0; i < AchievementCount(); ++i) {
      if (StatsAchievementFlag(i)) granted.push_back(i);
    }
    return granted;
  }

 private:
  static void StopAchievements() {
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
  }

  StoryRig story_;
  ScriptedTowerMenu tower_menu_;
  CountingCharSel char_sel_;
  CountingSetupMenu setup_menu_;
  ScriptedVsMenu vs_menu_;
};

// The scenes both flows name (and two rows that a number past two digits
// would be needed for), their flags, and the versus stage's QUEST row.
// Rows named in `without` are left out of the EVENT table.
inline ScenarioPlan ModeScenario(const std::vector<std::string>& without = {}) {
  constexpr int16_t kBit = 0;
  constexpr int16_t kBankGame = 1;
  ScenarioPlan plan;
  const char* scenes[] = {"adv506_02", "adv506_02_n00", "adv506_03", "adv401", "adv505_n03_01"};
  for (const char* name : scenes) {
    plan.flags.push_back({kBit, kBankGame, name});
    bool kept = true;
    for (const std::string& left_out : without) kept = kept && left_out != name;
    if (!kept) continue;
    EventRowPlan e;
    e.name = name;
    plan.events.push_back(e);
  }
  plan.quests.resize(1);
  plan.quests[0].name = "colosseum00";
  return plan;
}

// Runs the tower mode; the tower states in the order they were current.
inline std::vector<int> RunTower() {
  std::vector<int> states;
  const int32_t words[16] = {};
  EXPECT_TRUE(StoryRig::RunMode(&TowerModeStep, words, 400, [&] {
    const int state = GetTowerState().state;
    if (states.empty() || states.back() != state) states.push_back(state);
  }));
  return states;
}

// Runs the versus mode until it ends (false when it has not within 400
// frames).
inline bool RunVersus() {
  const int32_t words[16] = {};
  return StoryRig::RunMode(&VersusModeStep, words, 400);
}

}  // namespace qv::test
