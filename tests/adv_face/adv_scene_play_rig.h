#pragma once
// A whole story scene played by the scene task on both frame threads,
// from a data folder made by our writers: the scenario packs of kind
// "MAIN", the "ADV" and "ADVEFF" UI packages, the portrait package of
// "hana" with the faces the program registers, tone banks of the sound
// front end over SDL's disk driver, and an event row for the scene. The
// player reads decide from the menu input snapshot of a scripted keyboard.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adv/adv_scene.h"
#include "adv/adv_scene_rig.h"
#include "adv/menu_keys.h"
#include "adv/story_packs.h"
#include "adv_face/adv_face_bridge.h"
#include "cast/cast_rig.h"
#include "face2d/anim2d.h"
#include "face2d/runtime/face_system.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "sound/engine/sound_engine.h"
#include "sound/sound_front_fixture.h"
#include "support/adv_ui_writer.h"
#include "support/audio_driver.h"
#include "support/fnm_writer.h"
#include "support/portrait_package_writer.h"
#include "support/scenario_rig.h"
#include "support/story_files.h"
#include "support/temp_folder.h"
#include "system/task.h"
#include "ui/ui_cat_fixture.h"

namespace qv::test {

class AdvScenePlayTest : public CastRendererTest {
 protected:
  static constexpr const char* kScene = "adv201";
  // The scene's event row: the second of the table.
  static constexpr int kEventRow = 1;

  static ScenarioPlan Scenario() {
    ScenarioPlan plan;
    plan.flags = {{0, 1, "FLAG_A"}, {0, 1, "FLAG_B"}, {0, 1, "adv000"}, {0, 1, kScene}};
    for (const char* name : {"adv000", kScene}) {
      EventRowPlan event;
      event.name = name;
      plan.events.push_back(event);
    }
    return plan;
  }

  // The scene: hana shown, a voiced page, a wait of 10, a page of each
  // branch on FLAG_A, music, FLAG_B set, a last page.
  static ScenarioPackPlan ScenePacks() {
    ScenarioPackPlan plan;
    plan.kind = 0;
    const std::string script =
        "{開始}\n"
        "{登場：hana：p0：左：0：前}\n"
        "{表情：hana：e2：0}\n"
        "{台詞：花子：ハナコ：最初の頁です：cue001：0}\n"
        "{待機：10}\n"
        "{選択：}\n"
        "{場合：FLAG_A：ON}\n"
        "{台詞：花子：ハナコ：旗が立った：：1}\n"
        "{場合：}\n"
        "{台詞：花子：ハナコ：旗はない：：2}\n"
        "{選択終}\n"
        "{音楽：001_Title：PLAY}\n"
        "{旗設定：FLAG_B：ON}\n"
        "{台詞：花子：ハナコ：終わり：：3}\n"
        "{終了}\n";
    plan.scripts = {{kScene, Utf8ToCp932(script)}};
    plan.csv = StoryCsvTables();
    // Speakers: key, lip-sync targets, row id.
    plan.csv[1] = WriteCsvRows({{"花子", "0", "-1", "7"}});
    plan.lipsync = {{"cue001.env", BuildLipSyncEntry(8000, {1, 2, 3})}};
    return plan;
  }

  void SetUp() override {
    CastRendererTest::SetUp();
    if (HasFatalFailure()) return;
    StartUiCatObjects();
    Anim2DInit();
    SetAdvFaceHooks(&AdvFaceBridge());
    sound_.Publish(BanksWithStory(true));
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    ResetSessionState();
    SetRenderMode(2);
    keys_.Start();
    // The packs and the scene's UI packages in the data folder, listed.
    const ScenarioPacks packs = BuildScenarioPacks(ScenePacks());
    ASSERT_TRUE(WriteScenarioPacks(sound_.data(), packs));
    FnmPlan fnm;
    fnm.tables = packs.tables;
    fnm.tables.emplace_back();
    ASSERT_TRUE(WriteAdvUiPackages(sound_.data(), &fnm.tables.back()));
    // hana (character 0) in pose p0 with a face.
    fnm.tables.emplace_back();
    ASSERT_TRUE(WritePortraitPackage(sound_.data(), 0, 0, PortraitPackagePlan{}, &fnm.tables.back()));
    const std::vector<uint8_t> bytes = BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }
  void TearDown() override {
    TaskResetAll();
    SetNextScriptName("");
    SetNextScriptKind(0);
    keys_.Stop();
    ResetSessionState();
    SetAdvFaceHooks(nullptr);
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    StopUiCatObjects();
    CastRendererTest::TearDown();
  }

  void Begin() {
    TaskResetAll();
    SetNextScriptKind(0);
    SetNextScriptName(kScene);
    g_scene_parent = SceneParent{};
    CTask* root = TaskCreateRoot([](CTask*) {});
    CTask* parent = TaskCreate(root, &SceneParentStep, nullptr);
    TaskSetPriority(parent, 1);
    TaskApplyPendingTree(root);
  }
  // One frame of the game: the menu snapshot, the task frame, the sound
  // engine, the loads.
  void Frame(bool decide = false) {
    keys_.Poll(decide);
    AdvSceneRig::Frame();
    SoundEngineUpdate();
  }
  // A frame with the buttons of the mask held.
  void FrameButtons(uint32_t mask) {
    keys_.PollButtons(mask);
    AdvSceneRig::Frame();
    SoundEngineUpdate();
  }
  static bool Ended() { return g_scene_parent.signal != 0; }

  TempFolder folder_;
  std::string mix_ = folder_ / "mix.raw";
  ScopedAudioDriver driver_{"disk", mix_};
  ScopedUserDataHome home_;
  SoundFrontRig sound_;
  const InstalledScenario scenario_{Scenario()};
  MenuKeys keys_;
};

}  // namespace qv::test
