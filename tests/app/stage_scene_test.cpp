// The stage scene's life cycle on the frame threads, over a loader that is
// busy for a given number of frames and a loading screen that counts its
// starts: the scene task's steps, the main steps, the outcome code, the
// next tower floor in the same scene without its preparation, the leave
// step's wait, the loader's calls in their order, the effect-pack names,
// and the release and exit when the scene is killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/fake_stage_frame.h"
#include "assets/load_queue.h"
#include "assets/loading_screen_hooks.h"
#include "camera/camera_manager.h"
#include "cast/cast_ctrl.h"
#include "chara/data/chara_resources.h"
#include "chara/data/chara_tables.h"
#include "effect/eff3d_ctrl.h"
#include "effect/fx3_ctrl.h"
#include "game/session_state.h"
#include "graphics/screen/wipe.h"
#include "stage/field/touch_poly_store.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "support/eff_mgr_rig.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

class CountingLoadingScreen : public LoadingScreenService {
 public:
  void Reset() override {}
  void Update() override {}
  void Draw() override {}
  void SetMode(int) override {}
  void Start(int mode) override {
    ++starts;
    last_mode = mode;
    finished = false;
  }
  void Finish() override { finished = true; }
  bool IsFinished() override { return finished; }
  int starts = 0;
  int last_mode = -1;
  bool finished = true;
};

// A loader child that stays for its count of frames.
void BusyLoad(CTask* task) {
  const uint32_t left = TaskGetParam(task);
  if (left == 0) {
    TaskKill(task);
    return;
  }
  TaskSetParam(task, left - 1);
}
void Idle(CTask*) {}

class StageSceneTest : public ::testing::Test {
 protected:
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
    CreateJobThreads();
    CreateFrameThreads();
    SetDrawEnabled(true);
    root_ = TaskCreateRoot(&Idle);
    loader_ = TaskCreate(root_, nullptr, &Idle);
    SetLoaderTask(loader_);
    TaskApplyPendingTree(root_);
    TaskRunFrame();
    qv::test::TakeStageLog();
    GetFx3Ctrl()->Shutdown();
    ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx_.Info(), fx_.Arena1()));
  }
  void TearDown() override {
    if (root_ != nullptr) {
      TaskKill(root_);
      TaskRunFrame();
    }
    GetFx3Ctrl()->Shutdown();
    SetDrawEnabled(false);
    StopFrameThreads();
    DestroyJobThreads();
    SetLoaderTask(nullptr);
    TaskResetAll();
    SetLoadingScreenService(nullptr);
    SetGameTimeScale(1.0f);
    ResetSessionState();
    TermMemoryMap();
    FreeMemoryArena();
  }

  // Keeps the loader busy for the next n frames.
  void BusyFor(uint32_t frames) {
    CTask* child = TaskCreate(loader_, nullptr, &BusyLoad);
    ASSERT_NE(child, nullptr);
    TaskSetParam(child, frames);
    TaskApplyPendingTree(root_);
  }

  CTask* StartScene() {
    // Made between frames: linked at once, as a flow's update would.
    scene_ = TaskCreate(root_, nullptr, &ActionScene::Enter);
    TaskApplyPendingTree(root_);
    return scene_;
  }

  // Frames until the main step is `step` (false after `limit`), the scene
  // task's steps seen on the way recorded.
  bool RunUntilMainStep(int step, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (ActionScene::GetMainStep() == step) return true;
      TaskRunFrame();
      ++frames_;
      if (scene_ != nullptr && scene_->in_use != 0) enter_steps_.push_back(TaskGetParam(scene_));
    }
    return ActionScene::GetMainStep() == step;
  }

  CountingLoadingScreen screen_;
  // The effect controller over a manager of its own: it keeps the stage's
  // pack requests.
  qv::test::EffMgrRig fx_;
  CTask* root_ = nullptr;
  CTask* loader_ = nullptr;
  CTask* scene_ = nullptr;
  int frames_ = 0;
  std::vector<uint32_t> enter_steps_;
};

std::vector<uint32_t> Distinct(const std::vector<uint32_t>& steps) {
  std::vector<uint32_t> out;
  for (uint32_t s : steps) {
    if (out.empty() || out.back() != s) out.push_back(s);
  }
  return out;
}

TEST_F(StageSceneTest, EnterLoadsBehindOneLoadingScreenAndPlaysWithOutcomeThree) {
  ActionScene::SetOutcome(kStageRetired);
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
  BusyFor(12);
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  // The preparation waited for the loader.
  EXPECT_GT(frames_, 12);
  EXPECT_EQ(Distinct(enter_steps_), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(screen_.starts, 1);
  EXPECT_EQ(screen_.last_mode, 2);
  EXPECT_EQ(ActionScene::GetGameState(), 0);
  EXPECT_EQ(ActionScene::GetOutcome(), kStageRetired);
  // The world the scene built.
  StageWorld& w = GetStageWorld();
  EXPECT_EQ(w.enemies.GetOrdinaryCapacity(), 40);
  EXPECT_EQ(w.enemies.GetLargeCapacity(), 4);
  EXPECT_EQ(GetCastList(0)->GetCapacity(), 128);
  EXPECT_EQ(GetCastList(0)->GetAttackCapacity(), 128);
  EXPECT_EQ(GetCastList(1)->GetCapacity(), 128);
  EXPECT_EQ(GetCastList(1)->GetAttackCapacity(), 0);
  EXPECT_FLOAT_EQ(w.camera_manager.GetBackCamera()->GetFov(), 0.69813174f);
  EXPECT_EQ(GetTouchPolyStore()->Capacity(), 32);
  EXPECT_EQ(GetCameraManager(), &w.camera_manager);
  EXPECT_EQ(EnemyManager::GetCurrent(), &w.enemies);
  // The party's pack, named once though the preparation and the loader
  // both add it, and "act" were requested.
  const uint32_t lead = ToNormalFormId(GetPartyMemberName(0));
  ASSERT_NE(lead, 0u);
  EXPECT_EQ(ActionScene::GetPackNameCount(), 1);
  EXPECT_EQ(ActionScene::GetPackName(0), lead);
  EXPECT_EQ(GetEff3DCtrl()->GetRequest(0).key, lead);
  const uint32_t act = HashName("act");
  std::set<uint32_t> packs;
  for (int i = 0; i < CFx3Ctrl::kPackRecords; ++i) packs.insert(GetFx3Ctrl()->GetPackRecord(i)->key);
  EXPECT_TRUE(packs.contains(act));
  EXPECT_TRUE(packs.contains(lead));
  // State 0 runs the world every frame.
  qv::test::TakeStageLog();
  TaskRunFrame();
  const auto log = qv::test::TakeStageLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "party.frame"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "ui.draw"), log.end());
}

TEST_F(StageSceneTest, TheNextTowerFloorLoadsInTheSameSceneWithoutItsPreparation) {
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  ASSERT_EQ(screen_.starts, 1);
  // A game state chose to go on and leaves the stage.
  ActionScene::SetOutcome(kStageTowerGoOn);
  ActionScene::SetMainStep(ActionScene::kMainLeave);
  enter_steps_.clear();
  ASSERT_TRUE(RunUntilMainStep(-1));
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  EXPECT_EQ(Distinct(enter_steps_), (std::vector<uint32_t>{3, 2, 3}));
  // The loader started the new screen; the preparation did not run again.
  EXPECT_EQ(screen_.starts, 2);
  EXPECT_EQ(TaskGetSignal(root_), 0u);
  // A restart keeps the outcome the last state set.
  EXPECT_EQ(ActionScene::GetOutcome(), kStageTowerGoOn);
}

TEST_F(StageSceneTest, TheFrameThreadsShareTheWorldWhileAWipeRuns) {
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  // A wipe slides over the screen while the world updates and the frame
  // draws.
  CWipe* wipe = GetWipe();
  wipe->phase = kWipeCovering;
  wipe->kind = 0;
  wipe->offset_x = -2.0f;
  wipe->speed = 0.05f;
  wipe->colour = 0x000000FFu;
  ActionScene::RequestScreenCapture(1);
  for (int i = 0; i < 60; ++i) TaskRunFrame();
  EXPECT_EQ(wipe->phase, kWipeCovered);
  EXPECT_EQ(GetStageWorld().capture_bits.load(), 0u);
  EXPECT_EQ(ActionScene::GetMainStep(), ActionScene::kMainPlay);
  wipe->Reset();
}

TEST_F(StageSceneTest, APartyOfTwoAndThreePlayableKindsRequestFivePacksOnce) {
  // The enemy groups answer more kinds than the scene's 32 places.
  SetPartySize(2);
  SetPartyMember(1, 1, false);
  qv::test::SetFakeEnemyKinds(40, 3);
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  qv::test::SetFakeEnemyKinds(0, 0);
  EXPECT_EQ(ActionScene::GetEnemyKindCount(), ActionScene::kEnemyKindCapacity);
  const std::set<uint32_t> expected{
      ToNormalFormId(GetPartyMemberName(0)), ToNormalFormId(GetPartyMemberName(1)),
      ToNormalFormId(qv::test::FakeEnemyKind(0)), ToNormalFormId(qv::test::FakeEnemyKind(1)),
      ToNormalFormId(qv::test::FakeEnemyKind(2))};
  ASSERT_EQ(expected.size(), 5u);
  std::set<uint32_t> names;
  for (int i = 0; i < ActionScene::GetPackNameCount(); ++i) names.insert(ActionScene::GetPackName(i));
  EXPECT_EQ(ActionScene::GetPackNameCount(), 5);
  EXPECT_EQ(names, expected);
  // Each pack has one record.
  for (uint32_t name : expected) {
    int records = 0;
    for (int i = 0; i < CFx3Ctrl::kPackRecords; ++i) records += GetFx3Ctrl()->GetPackRecord(i)->key == name;
    EXPECT_EQ(records, 1) << std::hex << name;
  }
}

// The character-resource store's slots: those the scenes before left bound
// go at load step 5, those this stage asked for stay.
class StageResourcesTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    InitCharaResourceStore();
    ASSERT_NE(GetCharaResourceStore(), nullptr);
  }
  void TearDown() override {
    DestroyCharaResourceStore();
    qv::test::SetFakeEnemyKinds(0, 0);
    StageSceneTest::TearDown();
  }

  static CharaResourceRequest Stale(const char* id, int32_t kind) {
    CharaResourceRequest request{};
    request.charaId = HashName(id);
    request.costumeFileKey = HashName("c1");
    request.kind = kind;
    return request;
  }

  // Frames until the loader's step is `step` (false after `limit`).
  bool RunUntilLoadStep(int step, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (ActionScene::GetMainStep() == ActionScene::kMainLoad && GetStageWorld().work[0] == step)
        return true;
      TaskRunFrame();
    }
    return false;
  }
};

TEST_F(StageResourcesTest, LoadStepFiveReleasesTheSlotsNoRequestOfTheStageAskedFor) {
  CharaResourceStore* store = GetCharaResourceStore();
  // Left by an earlier stage, whose own release kept them: another party
  // member, and the lead met as an enemy.
  const CharaResourceRequest others = Stale("n07", 1);
  const CharaResourceRequest lead_as_enemy = Stale("n00", 0);
  store->BindFiles(others);
  store->BindFiles(lead_as_enemy);
  ReleaseCharaResources();
  ASSERT_EQ(store->UsedCount(), 2);
  qv::test::SetFakeEnemyKinds(2, 1);
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilLoadStep(5));
  // The party's forms and the playable enemy kind are bound beside them.
  const int bound = store->UsedCount() - 2;
  ASSERT_GE(bound, 2);
  EXPECT_NE(store->FindSlot(others), nullptr);
  EXPECT_NE(store->FindSlot(lead_as_enemy), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  EXPECT_EQ(store->UsedCount(), bound);
  EXPECT_EQ(store->FindSlot(others), nullptr);
  EXPECT_EQ(store->FindSlot(lead_as_enemy), nullptr);
  EXPECT_NE(FindCharaResource(qv::test::FakeEnemyKind(0)), nullptr);
}

TEST_F(StageResourcesTest, AVersusOpponentsNormalFormCarriesTheWeaponOfTheChapterChoice) {
  SetGameMode(kGameModeVersus);
  SetVersusDifficulty(1);
  qv::test::SetFakeEnemyKinds(1, 1);
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  const CharaResourceSlot* slot = FindCharaResource(qv::test::FakeEnemyKind(0));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->weaponFileKey, HashName("w1"));
  EXPECT_EQ(slot->costumeFileKey, HashName("c0"));
}

long g_trace_frame = 0;

TEST_F(StageSceneTest, TheTraceNamesEachChangeOfTheMainStepWithItsFrame) {
  SetStageTraceFrameSource([] { return g_trace_frame; });
  SetStageTrace(true);
  ::testing::internal::CaptureStderr();
  ASSERT_NE(StartScene(), nullptr);
  for (g_trace_frame = 0; g_trace_frame < 200 && ActionScene::GetMainStep() != ActionScene::kMainPlay;
       ++g_trace_frame) {
    TaskRunFrame();
  }
  ActionScene::SetOutcome(kStageTowerGoOn);
  ActionScene::SetMainStep(ActionScene::kMainLeave);
  ASSERT_TRUE(RunUntilMainStep(-1));
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  const std::string err = ::testing::internal::GetCapturedStderr();
  SetStageTrace(false);
  SetStageTraceFrameSource(nullptr);
  std::vector<int> steps;
  size_t at = 0;
  const std::string mark = "stage main step ";
  while ((at = err.find(mark, at)) != std::string::npos) {
    at += mark.size();
    steps.push_back(std::stoi(err.substr(at)));
  }
  EXPECT_EQ(steps, (std::vector<int>{0, 2, 4, 6, 7, 0, 2, 4}));
  // The first line carries the frame the main task started in.
  EXPECT_EQ(err.rfind("quorvale: frame ", 0), 0u) << err;
}

struct LeaveCase {
  float time_scale;
  int frames;
};

class StageLeaveTest : public StageSceneTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(StageLeaveTest, TheLeaveStepWaitsOneAndAHalfSecondsOfScaledTime) {
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  ActionScene::SetOutcome(kStageCleared);
  ActionScene::SetMainStep(ActionScene::kMainLeave);
  TaskRunFrame();
  ASSERT_EQ(ActionScene::GetMainStep(), ActionScene::kMainLeaving);
  SetGameTimeScale(GetParam().time_scale);
  int frames = 0;
  while (ActionScene::GetMainStep() == ActionScene::kMainLeaving && frames < 1000) {
    TaskRunFrame();
    ++frames;
  }
  EXPECT_EQ(frames, GetParam().frames);
  SetGameTimeScale(1.0f);
  // The scene task then signals the flow and ends.
  for (int i = 0; i < 3 && TaskGetSignal(root_) == 0; ++i) TaskRunFrame();
  EXPECT_EQ(TaskGetSignal(root_), 1u);
  EXPECT_EQ(ActionScene::GetOutcome(), kStageCleared);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, StageLeaveTest,
                         ::testing::Values(LeaveCase{1.0f, 91}, LeaveCase{0.5f, 181}));

TEST_F(StageSceneTest, KillingTheSceneReleasesTheStageThenExits) {
  ASSERT_NE(StartScene(), nullptr);
  ASSERT_TRUE(RunUntilMainStep(ActionScene::kMainPlay));
  StageWorld& w = GetStageWorld();
  ASSERT_NE(w.screen_tex_ptr, nullptr);
  TaskKill(scene_);
  TaskApplyPendingTree(root_);
  TaskRunFrame();
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
  EXPECT_EQ(EnemyManager::GetCurrent(), nullptr);
  EXPECT_EQ(GetCastList(0)->GetCapacity(), 0);
  EXPECT_EQ(GetCastList(1)->GetCapacity(), 0);
  EXPECT_EQ(w.screen_tex_ptr, nullptr);
  EXPECT_EQ(w.screen_tex.GetState(), CTexture::kStateEmpty);
  EXPECT_EQ(GetTouchPolyStore()->Capacity(), 0);
  EXPECT_EQ(GetCameraManager(), nullptr);
  EXPECT_EQ(GetMemoryMapPool(2)->Count(), 0);
  EXPECT_EQ(GetMemoryMapPool(3)->Count(), 0);
  const uint32_t act = HashName("act");
  for (int i = 0; i < CFx3Ctrl::kPackRecords; ++i) EXPECT_NE(GetFx3Ctrl()->GetPackRecord(i)->key, act);
}

class StagePackNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
  }
  void TearDown() override {
    TermMemoryMap();
    FreeMemoryArena();
  }
};

TEST_F(StagePackNamesTest, ANameIsListedOnceAndNoneBeyondThePackRecords) {
  // A party of two adds its names in the preparation and again in the
  // loader; three playable enemy kinds follow.
  ActionScene::Release(nullptr);
  const uint32_t lead = HashName("c001");
  const uint32_t partner = HashName("c002");
  for (uint32_t name : {lead, partner, lead, partner, HashName("c003"), HashName("c004"), HashName("c005")}) {
    ActionScene::AddPackName(name);
  }
  EXPECT_EQ(ActionScene::GetPackNameCount(), 5);
  std::set<uint32_t> names;
  for (int i = 0; i < ActionScene::GetPackNameCount(); ++i) names.insert(ActionScene::GetPackName(i));
  EXPECT_EQ(names.size(), 5u);
  // The records besides "act" bound the list.
  for (int i = 0; i < 20; ++i) ActionScene::AddPackName(HashName("k") + static_cast<uint32_t>(i) + 1u);
  EXPECT_EQ(ActionScene::GetPackNameCount(), CFx3Ctrl::kPackRecords - 1);
  EXPECT_FALSE(ActionScene::AddPackName(0));
  ActionScene::Release(nullptr);
  EXPECT_EQ(ActionScene::GetPackNameCount(), 0);
}

}  // namespace
