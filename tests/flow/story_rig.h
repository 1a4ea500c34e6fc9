#pragma once
// The story flow on the frame threads with scripted tasks in place of the
// story scenes, the world map, the stages and the movies, over a scenario
// of our own: what each scripted task does comes from a script, and what
// they were started with goes into one log, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "flow/flow_scenes.h"
#include "flow/story_mode.h"
#include "game/message_win_hooks.h"
#include "game/progress/flag_store.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_requests.h"
#include "game/save_rig.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"
#include "support/wait_until.h"
#include "system/name_hash.h"
#include "system/task.h"

namespace qv::test {

// One visit of the world map: before signalling it makes the quest the
// current mission (when named) and sets "Chara_Id" and "City_Id" (when
// set_ids).
struct MapVisit {
  int32_t signal;
  std::string quest;
  bool set_ids = false;
  int chara = 0, city = 0;
};

struct StoryScript {
  std::vector<MapVisit> visits = {};                   // then -1, back to the title
  std::map<std::string, uint32_t> scene_signals = {};  // by event name; else 1
  std::map<std::string, int> outcomes = {};            // by quest name; else 1 (cleared)
  std::vector<int> answers = {};                       // to the save question; then 0 (no)
  std::vector<bool> saves = {};                        // a slot chosen for each save; then none
  int load_failures = 0;                               // the first stages fail their load
};

struct StoryRun {
  std::vector<std::string> log;
  size_t visit = 0, answer = 0, save = 0;
  int stages = 0;
  int outcome = 0;
  bool slot_chosen = false;
  std::string text;
};

inline StoryScript g_story_script;
inline StoryRun g_story_run;

inline void ScriptedEndAtOnce(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// Logs "scene NAME/KIND" and marks the event seen, as the scene player does.
inline void ScriptedScene(CTask* task) {
  const std::string name = GetNextScriptName();
  g_story_run.log.push_back("scene " + name + "/" + std::to_string(GetNextScriptKind()));
  SetFlagValue(name.c_str(), 1);
  const auto found = g_story_script.scene_signals.find(name);
  TaskSignalParent(task, found != g_story_script.scene_signals.end() ? found->second : 1);
  TaskKill(task);
}

// Logs "map FIRST QUEST DUNGEON" from its request.
inline void ScriptedWorldMap(CTask* task) {
  const auto* request = static_cast<const WorldMapRequest*>(TaskGetUserData(task));
  g_story_run.log.push_back("map " + std::to_string(request->first_visit) + " " +
                            std::to_string(request->quest) + " " + std::to_string(request->dungeon));
  MapVisit visit{-1, ""};
  if (g_story_run.visit < g_story_script.visits.size()) visit = g_story_script.visits[g_story_run.visit++];
  if (!visit.quest.empty()) SetCurrentMissionId(FindQuestIndexByName(visit.quest.c_str()));
  if (visit.set_ids) {
    SetFlagValue("Chara_Id", visit.chara);
    SetFlagValue("City_Id", visit.city);
  }
  TaskSignalParent(task, static_cast<uint32_t>(visit.signal));
  TaskKill(task);
}

// Logs "stage QUEST" (the current mission) and ends with its outcome, or
// as a failed load while the script has load failures left.
inline void ScriptedStage(CTask* task) {
  const std::string quest = GetQuestName(-1);
  g_story_run.log.push_back("stage " + quest);
  const auto found = g_story_script.outcomes.find(quest);
  g_story_run.outcome = found != g_story_script.outcomes.end() ? found->second : 1;
  if (g_story_run.stages++ < g_story_script.load_failures) g_story_run.outcome = kFlowStageLoadFailed;
  TaskSignalParent(task, 1);
  TaskKill(task);
}

inline CTask* ScriptedMovie(CTask* parent, const char* name, const char* second) {
  g_story_run.log.push_back(std::string("movie ") + name + "/" + second);
  return TaskCreate(parent, nullptr, &ScriptedEndAtOnce);
}

// The menus, the stage's floor and the rest stay the flow's stand-ins
// (null).
inline const FlowTasks kScriptedFlowTasks{
    .scene = &ScriptedScene,
    .world_map = &ScriptedWorldMap,
    .stage = &ScriptedStage,
    .start_movie = &ScriptedMovie,
    .stage_outcome = [] { return g_story_run.outcome; },
    .stage_load_fault = []() -> const char* {
      return g_story_run.outcome == kFlowStageLoadFailed ? "the stage package s.cat did not load: cut"
                                                         : nullptr;
    },
    .stage_floor = nullptr,
    .tower_menu = nullptr,
    .char_sel = nullptr,
    .setup_menu = nullptr,
    .vs_menu = nullptr,
    .boot_scene = nullptr,
    .logo_scene = nullptr,
    .title_scene = nullptr,
    .init_movies = nullptr,
    .init_effects = nullptr,
    .release_effects = nullptr,
};

// The message window: logs "ask TEXT KIND" when it opens and closes at once
// with the script's answer.
inline const MessageWinHooks kScriptedMessageWin{
    .set_text = [](const char* text) { g_story_run.text = text != nullptr ? text : "(null)"; },
    .set_pages = nullptr,
    .set_default = nullptr,
    .set_lead_voice = nullptr,
    .open =
        [](int kind) { g_story_run.log.push_back("ask " + g_story_run.text + " " + std::to_string(kind)); },
    .close_wait = nullptr,
    .is_closed = [] { return true; },
    .get_answer =
        [] {
          return g_story_run.answer < g_story_script.answers.size()
                     ? g_story_script.answers[g_story_run.answer++]
                     : 0;
        },
    .get_page = nullptr,
};

// The save window: logs "save" when it opens and closes at once, with slot
// 4 chosen or none, as the script says.
inline const SaveLoadWinHooks kScriptedSaveWin{
    .init = nullptr,
    .bind = nullptr,
    .move = nullptr,
    .release = nullptr,
    .draw = nullptr,
    .open_save =
        [](const SaveSlotRow*, int) {
          g_story_run.log.push_back("save");
          g_story_run.slot_chosen =
              g_story_run.save < g_story_script.saves.size() && g_story_script.saves[g_story_run.save++];
        },
    .open_load = nullptr,
    .set_rows = nullptr,
    .is_closed = [] { return true; },
    .is_slot_chosen = [] { return g_story_run.slot_chosen; },
    .get_chosen_slot = [] { return 4; },
    .set_dim_background = nullptr,
};

inline void StoryIdle(CTask*) {}

// The frame threads, the save sequencer (saving under a folder of the
// test's), the game text "SAVE_CONFIRM" and the scripted tasks and
// windows.
class StoryRig {
 public:
  void Start() {
    ASSERT_NO_FATAL_FAILURE(StartSaveRig());
    CreateFrameThreads();
    TaskResetAll();
    texts_ = BuildTextTable({{HashName("SAVE_CONFIRM"), "Save your progress?"},
                             {HashName("SAVE_CONFIRM_VS"), "Save the tournament?"}});
    ASSERT_TRUE(BindTextTable(kTextHelp, texts_.data(), static_cast<int32_t>(texts_.size())));
    SetFlowTasks(&kScriptedFlowTasks);
    SetMessageWinHooks(&kScriptedMessageWin);
    SetSaveLoadWinHooks(&kScriptedSaveWin);
    ResetSessionState();
    g_story_script = StoryScript{};
    g_story_run = StoryRun{};
  }
  void Stop() {
    StopFrameThreads();
    TaskResetAll();
    SetFlowTasks(nullptr);
    SetMessageWinHooks(nullptr);
    ResetSessionState();
    StopSaveRig();
  }

  // Runs a story task with the two words until it signals the end (false
  // when it has not within `limit` frames).
  static bool RunStory(int32_t new_game, int32_t choice, int limit = 400) {
    const int32_t words[16] = {new_game, choice};
    return RunMode(&StoryModeStep, words, limit);
  }

  // Runs a mode task with that second update and those parameter words
  // until it signals the end (false when it has not within `limit`
  // frames). The save, system-save and reward requests are stepped after
  // each frame, as the system task does, then `after_frame` runs.
  static bool RunMode(TaskCallback step, const int32_t (&words)[16], int limit,
                      const std::function<void()>& after_frame = nullptr) {
    int frame = 0;
    return RunModeWhile(
        step, words, [&] { return frame++ < limit; }, after_frame);
  }

  // RunMode for a mode that waits on other threads (loads on the job pool,
  // the mixer), whose frame count depends on the machine: false only when
  // it has not ended within `limit` of real time.
  static bool RunModePatiently(TaskCallback step, const int32_t (&words)[16],
                               const std::function<void()>& after_frame = nullptr,
                               std::chrono::steady_clock::duration limit = kPatientWait) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    return RunModeWhile(
        step, words, [&] { return std::chrono::steady_clock::now() < give_up; }, after_frame);
  }

 private:
  // Runs frames while more() holds and the mode has not signalled its end.
  static bool RunModeWhile(TaskCallback step, const int32_t (&words)[16], const std::function<bool()>& more,
                           const std::function<void()>& after_frame) {
    CTask* root = TaskCreateRoot(&StoryIdle);
    TaskCreateWithData(root, step, nullptr, words);
    TaskApplyPendingTree(root);
    bool ended = false;
    while (!ended && more()) {
      TaskRunFrame();
      GetSaveRequest()->Update();
      GetSysSaveRequest()->Update();
      GetRewardNotice()->Update();
      if (after_frame) after_frame();
      ended = TaskGetSignal(root) == 1;
    }
    TaskRunFrame();
    TaskKill(root);
    TaskRunFrame();
    return ended;
  }

  ScopedUserDataHome home_;
  std::vector<uint8_t> texts_;
};

}  // namespace qv::test
