#pragma once
// The story-scene task on both frame threads under a test parent task,
// with the sound front end over tone banks of our own (the story banks
// "ADVSE", "ADV_VOICE" and "ADV_VOICEen" listed or not), the scenario
// packs of a plan when published, the load queue on the job pool (stepped
// after every frame, as the loader task would) and the fake loading
// screen. The parent runs first in every
// frame: it starts the scene task with the user words given and, when
// asked, kills it as soon as it sees it at a given step.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adv/adv_scene.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/audio_driver.h"
#include "support/fnm_writer.h"
#include "support/story_files.h"
#include "support/temp_folder.h"
#include "system/memory/memory.h"
#include "system/task.h"
#include "system/vector_math.h"

namespace qv::test {

inline const char* const kStoryBanks[] = {"ADVSE", "ADV_VOICE", "ADV_VOICEen"};

inline std::vector<FrontBankPlan> BanksWithStory(bool story) {
  std::vector<FrontBankPlan> banks = StandardBanks();
  if (story) {
    banks.push_back({"ADVSE", {"door", "steps"}});
    banks.push_back({"ADV_VOICE", NumberedCues(4), true, false, 2205});
    banks.push_back({"ADV_VOICEen", NumberedCues(4), true, false, 2205});
  }
  return banks;
}

struct SceneParent {
  uintptr_t fade_word = 0;
  uintptr_t hold_word = 0;
  int kill_at = -1;  // the step at which the parent kills the scene, -1 never
  CTask* scene = nullptr;
  bool killed = false;
  uint32_t signal = 0;  // what the scene reported
};

inline SceneParent g_scene_parent;

inline void SceneParentStep(CTask* task) {
  SceneParent& p = g_scene_parent;
  if (p.scene == nullptr && p.signal == 0 && !p.killed) {
    p.scene = TaskCreateNamed(task, &AdvSceneTaskStep, nullptr, p.fade_word, p.hold_word, 0, 0);
    return;
  }
  if (const uint32_t signal = TaskGetSignal(task); signal != 0) {
    TaskClearSignal(task);
    p.signal = signal;
    p.scene = nullptr;
    return;
  }
  if (p.scene != nullptr && p.kill_at >= 0 && static_cast<int>(TaskGetParam(p.scene)) == p.kill_at) {
    TaskKill(p.scene);
    p.scene = nullptr;
    p.killed = true;
  }
}

class AdvSceneRig {
 public:
  // The sound front end booted over the banks; the story banks listed or
  // not.
  void Start(bool story_banks) {
    sound_.Publish(BanksWithStory(story_banks));
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    ASSERT_TRUE(InitMemoryArena());
    CreateFrameThreads();
    ResetSessionState();
    SetRenderMode(2);
  }
  ~AdvSceneRig() {
    StopFrameThreads();
    TaskResetAll();
    SetNextScriptName("");
    SetNextScriptKind(0);
    ResetSessionState();
  }

  // Writes the plan's packs into the data folder and lists them in the
  // database (once per rig: tables of one name merge).
  void PublishPacks(const ScenarioPackPlan& plan) {
    const ScenarioPacks packs = BuildScenarioPacks(plan);
    ASSERT_TRUE(WriteScenarioPacks(sound_.data(), packs));
    FnmPlan fnm;
    fnm.tables = packs.tables;
    const std::vector<uint8_t> bytes = BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  // A new root with the parent, which starts the scene task on the first
  // frame.
  void Begin(const SceneParent& parent) {
    TaskResetAll();
    g_scene_parent = parent;
    root_ = TaskCreateRoot([](CTask*) {});
    CTask* p = TaskCreate(root_, &SceneParentStep, nullptr);
    TaskSetPriority(p, 1);
    TaskApplyPendingTree(root_);
  }

  // One frame, then the job pool let finish what the frame asked of it.
  static void Frame() {
    TaskRunFrame();
    WaitJobsIdle();
    StepQueue();
  }
  // The queued loads a frame of the loader task in fast mode would step.
  static void StepQueue() {
    for (int i = 0; i < 5; ++i) {
      LoadStep();
      WaitJobsIdle();
    }
  }

  static CTask* Scene() { return g_scene_parent.scene; }
  static int Step() { return Scene() != nullptr ? static_cast<int>(TaskGetParam(Scene())) : -1; }
  static AdvSceneStart& Start() { return GetAdvSceneStart(); }
  static AdvPlayer& Player() { return GetAdvSceneStart().player; }
  static uintptr_t Word(int i) { return static_cast<uintptr_t*>(TaskGetUserData(Scene()))[i]; }

  // Frames until done() holds between frames; false past the limit.
  static bool RunUntil(const std::function<bool()>& done, int limit = 3000) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Frames until the scene has ended (signalled or killed).
  static bool RunToEnd(int limit = 3000) {
    return RunUntil([] { return g_scene_parent.signal != 0 || g_scene_parent.killed; }, limit);
  }
  static bool RunToStep(int step, int limit = 3000) {
    return RunUntil([step] { return Step() == step; }, limit);
  }

 private:
  ScopedAudioDriver driver_{"dummy"};
  ScopedUserDataHome home_;
  SoundFrontRig sound_;
  CTask* root_ = nullptr;
};

}  // namespace qv::test
