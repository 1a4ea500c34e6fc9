// The enemy manager over character packages from the package writer, loaded
// into the manager's own memory on the null device; items are a recording
// double and the defeats reach a real event controller.
#include "stage/ai/enemy_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_resources.h"
#include "chara/playable_package.h"
#include "chara/stage_services.h"
#include "effect/fx3_ctrl.h"
#include "fake_camera_services.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "platform/core/achievement_store.h"
#include "sound/stage_sound.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/items/item_ctrl.h"
#include "stage/party/player_party.h"
#include "stage/stage_hooks.h"
#include "stage/stage_services.h"
#include "support/chara_package_writer.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/achievements.h"

namespace {

// Bytes in the memory block of an ordinary slot and, below, of a large one. The layout test
// derives its expected addresses from these two sizes.
constexpr int32_t kSmall = 71680;
constexpr int32_t kLarge = 470016;
constexpr int32_t kEnemyId = 0x10;
constexpr int32_t kOtherId = 0x20;

struct ItemCall {
  int kind;  // -1: a scatter
  int count;
  bool no_timeout;
};

// Stands in for the item controller. Nothing is created; each request is appended to calls in
// order, so tests read both what was dropped and how often.
class RecordingItems : public CItemCtrl {
 public:
  // Keeps just the kind and the timeout flag. The count is fixed at 1 because this request places
  // a single item, while a scatter carries its own count.
  int Spawn(int kind, const Float4&, bool no_timeout, bool, bool, bool, const Float4*, int) override {
    calls.push_back({kind, 1, no_timeout});
    return 0;
  }
  void Scatter(const Float4&, int count) override { calls.push_back({-1, count, false}); }
  std::vector<ItemCall> calls;
};

// One body model: fits an ordinary slot.
qv::test::CharaPackagePlan SmallPlan() {
  qv::test::CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
  return plan;
}

// Body and head: more than an ordinary slot's budget.
qv::test::CharaPackagePlan TooLargePlan() {
  qv::test::CharaPackagePlan plan;
  // There is one body model and no costume, so a spawn still aims at an ordinary slot and fails on
  // size, not on slot choice.
  plan.labels["MODEL"].models = {{"HEAD", qv::test::TexturedQuadPlan(), 1},
                                 {"BODY", qv::test::TexturedQuadPlan(), 1}};
  return plan;
}

// A costume: only a large slot takes it.
qv::test::CharaPackagePlan CostumePlan() {
  qv::test::CharaPackagePlan plan = SmallPlan();
  plan.labels["COS"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
  return plan;
}

// Holds a fresh manager wired to the recording items, an event controller for the records and the
// loaded resources. A test normally calls AllocateMemory, spawns from a Record, changes the slot's
// character and runs Update to see the manager react.
class EnemyManagerTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    small_.SetUp();
    manager_ = std::make_unique<EnemyManager>();
    manager_->Reset();
    manager_->SetItemCtrl(&items_);
  }

  void TearDown() override {
    // The manager is released while the resources its enemies were built from still exist. They
    // follow, and the base fixture goes last.
    manager_->Release();
    manager_.reset();
    for (auto& r : resources_) r->cat.Release();
    resources_.clear();
    small_.TearDown();
    CharaModelTest::TearDown();
  }

  // A resource slot holding the plan's files (its own package).
  CharaResourceSlot* Resource(const qv::test::CharaPackagePlan& plan, int32_t id) {
    auto r = std::make_unique<CharaResourceSlot>();
    std::string error;
    // A function that returns a value cannot use ASSERT, so a failed load is reported here and the
    // slot is still returned.
    EXPECT_TRUE(qv::test::LoadCharaPackageFiles(&r->cat, GetGameMem()->FindArea(PlayablePackage::kArea),
                                                qv::test::BuildCharaPackage(plan), &error))
        << error;
    r->charaId = static_cast<uint32_t>(id);
    // The vector owns the slots through pointers, so the address returned here stays valid when
    // later calls make the vector grow.
    resources_.push_back(std::move(r));
    return resources_.back().get();
  }

  // Fills in just the id, the resource and the events; the other fields keep the record's defaults
  // and tests set the ones they need. A null resource is passed through, which the refusal test
  // relies on.
  EnemySpawnRecord Record(int32_t id, CharaResourceSlot* resource) {
    EnemySpawnRecord r;
    r.character_id = id;
    r.resource = resource;
    r.events = &events_;
    return r;
  }

  std::unique_ptr<EnemyManager> manager_;
  RecordingItems items_;
  CEventCtrl events_;
  PlayablePackage small_;
  std::vector<std::unique_ptr<CharaResourceSlot>> resources_;
};

// Checks how requested slot counts are limited and how the block is divided. The ordinary slots
// come first, the large ones follow without a gap, and slots beyond both have no memory.
TEST_F(EnemyManagerTest, MemoryIsOneBlockOfConsecutiveSlotBlocks) {
  struct Case {
    int ordinary, large;
    int want_ordinary, want_large;
    bool fits;  // pool 3 holds the block
  };
  // Negative counts become 0 and the sum is held to 44, with large slots served first: 40 and 10
  // become 34 and 10, while -3 and 50 become 0 and 44. That last request needs 44 * 470016 =
  // 20,680,704 bytes, more than the pool holds. Asking for no slots gives no block either.
  const Case cases[] = {{40, 4, 40, 4, true},
                        {40, 10, 34, 10, true},
                        {-3, 50, 0, 44, false},
                        {50, -2, 44, 0, true},
                        {0, 0, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ordinary << " " << c.large);
    // There is no release between the cases, so each call must replace the block of the one
    // before.
    manager_->AllocateMemory(c.ordinary, c.large);
    EXPECT_EQ(manager_->GetOrdinaryCapacity(), c.want_ordinary);
    EXPECT_EQ(manager_->GetLargeCapacity(), c.want_large);
    const uint8_t* base = manager_->GetMemory();
    if (!c.fits) {
      EXPECT_EQ(base, nullptr);
      // The case before this failing one did get memory, so the loop also proves that the slots
      // drop their old block pointers.
      for (int i = 0; i < EnemyManager::kSlots; ++i) EXPECT_EQ(manager_->Slot(i).GetMemoryBlock(), nullptr);
      continue;
    }
    ASSERT_NE(base, nullptr);
    for (int i = 0; i < EnemyManager::kSlots; ++i) {
      CEnemy& e = manager_->Slot(i);
      if (i < c.want_ordinary) {
        // Slot 2, for example, starts 2 * 71680 = 143,360 bytes into the block.
        EXPECT_EQ(e.GetMemoryBlock(), base + static_cast<ptrdiff_t>(i) * kSmall);
        EXPECT_EQ(e.GetMemoryBlockSize(), kSmall);
      } else if (i < c.want_ordinary + c.want_large) {
        // With 40 ordinary slots, slot 41 starts at 40 * 71680 + 1 * 470016 = 3,337,216 bytes.
        EXPECT_EQ(e.GetMemoryBlock(), base + static_cast<ptrdiff_t>(c.want_ordinary) * kSmall +
                                          static_cast<ptrdiff_t>(i - c.want_ordinary) * kLarge);
        EXPECT_EQ(e.GetMemoryBlockSize(), kLarge);
      } else {
        EXPECT_EQ(e.GetMemoryBlock(), nullptr);
      }
    }
  }
  manager_->AllocateMemory(40, 4);
  const CEnemy& last = manager_->Slot(43);
  // The end of the last slot is the size in use: 40 * 71680 = 2,867,200 plus 4 * 470016 =
  // 1,880,064 gives 4,747,264.
  EXPECT_EQ(last.GetMemoryBlock() + last.GetMemoryBlockSize() - manager_->GetMemory(), 4747264);
}

TEST_F(EnemyManagerTest, SpawnRefusesARecordWithoutAResourceBeforeAnySlot) {
  manager_->AllocateMemory(40, 4);
  EnemySpawnRecord r = Record(kEnemyId, nullptr);
  EXPECT_EQ(manager_->Spawn(&r), nullptr);
  EXPECT_EQ(manager_->Spawn(nullptr), nullptr);
  // A load count of 0 in every slot shows that the refusal came before a slot tried to load
  // anything.
  for (int i = 0; i < EnemyManager::kSlots; ++i) EXPECT_EQ(manager_->Slot(i).GetLoadCount(), 0);
  EXPECT_EQ(manager_->GetLiveCount(), 0);
}

// A body split in upper and lower models: more than one body model.
qv::test::CharaPackagePlan SplitBodyPlan() {
  qv::test::CharaPackagePlan plan;
  plan.labels["MODEL"].models = {{"BODYUP", qv::test::TexturedQuadPlan(), 1},
                                 {"BODYDOWN", qv::test::TexturedQuadPlan(), 1}};
  return plan;
}

// Checks which slot a spawn takes. Plain records search the ordinary slots from 0; a costume or a
// split body goes to the large blocks. A record marked large uses the boss range, which takes the
// last slots of ordinary and large together: 44 slots with 6 bosses start it at 38.
TEST_F(EnemyManagerTest, SpawnPicksTheSlotRangeOfTheRecord) {
  // The values index both resources and ids, so the three lists must keep the same order.
  enum Kind { kPlain, kCostume, kSplitBody };
  CharaResourceSlot* resources[] = {Resource(SmallPlan(), kEnemyId), Resource(CostumePlan(), kOtherId),
                                    Resource(SplitBodyPlan(), kOtherId + 1)};
  const int32_t ids[] = {kEnemyId, kOtherId, kOtherId + 1};
  struct Case {
    const char* what;
    Kind kind;
    uint8_t large;
    int ordinary, large_slots, bosses;
    int busy;  // plain enemies spawned first
    int want;  // the slot, -1 none
  };
  // In the case with 3 ordinary slots, 1 large slot and 3 bosses, the boss range starts at 4 - 3 =
  // 1. Slot 0 is then the one slot left for plain enemies, and since it is busy the spawn fails
  // although slots 1 and 2 are free.
  const Case cases[] = {
      {"plain: the first ordinary slot", kPlain, 0, 40, 4, 0, 0, 0},
      {"plain after two busy slots", kPlain, 0, 40, 4, 0, 2, 2},
      {"a costume: the first large slot", kCostume, 0, 40, 4, 0, 0, 40},
      {"two body models: the first large slot", kSplitBody, 0, 40, 4, 0, 0, 40},
      {"large, bosses fit the large slots", kPlain, 1, 40, 4, 4, 0, 40},
      {"large, two bosses more than large slots", kPlain, 1, 40, 4, 6, 0, 38},
      {"plain never takes the slots kept for bosses", kPlain, 0, 3, 1, 3, 1, -1},
      {"every slot of the range busy", kPlain, 0, 1, 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Brings the manager back to the state SetUp leaves, so no slot stays busy from the previous
    // case. The resources stay loaded and are shared by all cases.
    manager_->Release();
    manager_->Reset();
    manager_->SetItemCtrl(&items_);
    manager_->AllocateMemory(c.ordinary, c.large_slots);
    manager_->SetBossCount(c.bosses);
    EnemySpawnRecord plain = Record(kEnemyId, resources[kPlain]);
    for (int i = 0; i < c.busy; ++i) ASSERT_NE(manager_->Spawn(&plain), nullptr);
    EnemySpawnRecord r = Record(ids[c.kind], resources[c.kind]);
    r.large = c.large;
    CCharacter* placed = manager_->Spawn(&r);
    if (c.want < 0) {
      EXPECT_EQ(placed, nullptr);
      // A refused spawn must not change the live count.
      EXPECT_EQ(manager_->GetLiveCount(), c.busy);
      continue;
    }
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed, manager_->Slot(c.want).GetCharacter());
    EXPECT_EQ(placed->GetName(), static_cast<uint32_t>(ids[c.kind]));
    // IsLarge follows the record's flag and not the block size. The costume sits in large slot 40
    // without being large, and the large enemy placed in slot 38 has an ordinary block.
    EXPECT_EQ(manager_->Slot(c.want).IsLarge(), c.large != 0);
    EXPECT_EQ(manager_->GetLiveCount(), c.busy + 1);
  }
}

// A slot keeps its loaded character after the enemy leaves, so spawning the same id again skips
// the load.
TEST_F(EnemyManagerTest, ASecondEnemyOfTheSameIdReusesItsSlotWithoutLoading) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  EXPECT_EQ(manager_->Slot(0).GetLoadCount(), 1);
  // Leave frees the slot at once, which lets the next spawn choose slot 0 again.
  manager_->Slot(0).Leave();
  {
    CCharacter* placed = manager_->Spawn(&r);
    ASSERT_EQ(placed, manager_->Slot(0).GetCharacter());
  }
  EXPECT_EQ(manager_->Slot(0).GetLoadCount(), 1);
  // Slot 1 never loaded, so the second enemy did not go to a new slot.
  EXPECT_EQ(manager_->Slot(1).GetLoadCount(), 0);
}

TEST_F(EnemyManagerTest, TheTestDataEnemyFitsAnOrdinarySlotAndStandsWithItsBrain) {
  CharaResourceSlot* en01 = Resource(qv::test::TestEnemyPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, en01);
  CCharacter* c = manager_->Spawn(&r);
  ASSERT_NE(c, nullptr);
  CEnemy& e = manager_->Slot(0);
  EXPECT_LE(e.GetLoadedBytes(), e.GetMemoryBlockSize());
  EXPECT_FLOAT_EQ(c->GetMaxHp(), 30.0f);
  // The brain must read the action table of its own slot's character, not a copy or another
  // slot's.
  EXPECT_EQ(e.Brain().GetActionTable(), &e.Chara().aiRecord);
  // The character stores its brain as the base type, so the slot's brain is converted to that type
  // before the pointers are compared.
  EXPECT_EQ(c->pBrain, static_cast<CharaBrain*>(&e.Brain()));
  const Float4 start = c->PositionRef();
  // Thirty updates let the brain and the character run together. The enemy must survive them
  // without drifting in x or z; height is not checked.
  for (int i = 0; i < 30; ++i) manager_->Update(1.0f);
  EXPECT_FALSE(IsCharacterDead(c));
  EXPECT_FLOAT_EQ(c->PositionRef().x, start.x);
  EXPECT_FLOAT_EQ(c->PositionRef().z, start.z);
}

// Compares two ways out that are not defeats: StartLeaving runs a timer over several updates,
// Retire takes effect at the next one. Both lower the unfinished count and leave the defeat count
// at 0.
TEST_F(EnemyManagerTest, ALeavingEnemyFinishesUncountedOnceItsTimerRunsOut) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  EXPECT_EQ(manager_->CountUnfinished(), 2);
  CEnemy& leaving = manager_->Slot(0);
  leaving.StartLeaving();
  EXPECT_TRUE(leaving.IsLeaving());
  int frames = 0;
  // The limit of 200 frames ends the loop if the enemy never finishes; the check after it then
  // fails instead of the test hanging.
  while (!leaving.IsFinished() && frames < 200) {
    manager_->Update(1.0f);
    ++frames;
  }
  EXPECT_TRUE(leaving.IsFinished());
  EXPECT_TRUE(leaving.IsSettled());
  // 30 step-time units: no sooner than 30 frames of at most one unit.
  EXPECT_GE(frames, 30);
  EXPECT_EQ(manager_->CountUnfinished(), 1);
  EXPECT_EQ(manager_->GetDefeatCount(), 0);
  EXPECT_TRUE(manager_->AnyAlive());

  // A retired enemy finishes at once, dead but not counted.
  manager_->Slot(1).Retire(true);
  manager_->Update(1.0f);
  EXPECT_EQ(manager_->CountUnfinished(), 0);
  EXPECT_EQ(manager_->GetDefeatCount(), 0);

  manager_->StopBrains();
  // Covers every slot, including those that never held an enemy.
  for (int i = 0; i < EnemyManager::kSlots; ++i) EXPECT_FALSE(manager_->Slot(i).Brain().IsActive()) << i;
  EXPECT_TRUE(manager_->AreBrainsStopped());
}

// The versus flag has two effects on the spawned enemy: it is given the manager's first facial
// controller, and its skill gauge starts full at 1000.
TEST_F(EnemyManagerTest, AVersusEnemyTakesAFreeFacialController) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  r.versus = 1;
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  EXPECT_EQ(manager_->Slot(0).GetFacial(), &manager_->Facial(0));
  EXPECT_FLOAT_EQ(manager_->Slot(0).Chara().GetMaxSkillGauge(), 1000.0f);
  EXPECT_FLOAT_EQ(manager_->Slot(0).Chara().GetSkillGauge(), 1000.0f);
}

TEST_F(EnemyManagerTest, ACharacterTooLargeForItsSlotIsRefusedAndLeavesItsNeighboursIntact) {
  CharaResourceSlot* big = Resource(TooLargePlan(), kOtherId);
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(3, 0);
  // Slot 1's block directly follows slot 0's, so anything written past the end of slot 0 would
  // land here.
  uint8_t* next = manager_->Slot(1).GetMemoryBlock();
  // Fills the neighbour with a known byte, so a single overwritten byte shows in the loop below.
  std::memset(next, 0xA5, kSmall);
  EnemySpawnRecord r = Record(kOtherId, big);
  EXPECT_EQ(manager_->Spawn(&r), nullptr);
  for (int32_t i = 0; i < kSmall; ++i) ASSERT_EQ(next[i], 0xA5) << i;
  EXPECT_EQ(manager_->GetLiveCount(), 0);
  // The slot is free again for the next spawn.
  EnemySpawnRecord fits = Record(kEnemyId, small);
  {
    CCharacter* placed = manager_->Spawn(&fits);
    EXPECT_EQ(placed, manager_->Slot(0).GetCharacter());
  }
}

TEST_F(EnemyManagerTest, WithoutEnemyMemoryNoSpawnSucceeds) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  // More than pool 3 holds.
  manager_->AllocateMemory(0, 30);
  EXPECT_EQ(manager_->GetMemory(), nullptr);
  EnemySpawnRecord r = Record(kEnemyId, small);
  // Aims the record at the large slots, the ones that were asked for; without memory even they
  // must refuse it.
  r.large = 1;
  EXPECT_EQ(manager_->Spawn(&r), nullptr);
}

// One enemy dies by losing its hit points, the other is retired. Only the first counts as a defeat
// and only it is settled.
TEST_F(EnemyManagerTest, DefeatsAreCountedOnceAndReachTheEvents) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  manager_->Slot(0).Chara().SetHp(0.0f);
  manager_->Slot(1).Retire(true);
  manager_->Update(1.0f);
  // The second update sees the same dead enemy again; the counts of 1 below show that it is not
  // counted twice.
  manager_->Update(1.0f);
  EXPECT_EQ(manager_->GetDefeatCount(), 1);
  EXPECT_EQ(manager_->GetTotalDefeats(), 1);
  EXPECT_EQ(events_.GetDefeats(static_cast<uint32_t>(kEnemyId)), 1);
  EXPECT_TRUE(manager_->Slot(0).IsSettled());
  EXPECT_FALSE(manager_->Slot(1).IsSettled());

  // Clears the defeat and live counts but keeps the running total.
  manager_->ResetCounts();
  EXPECT_EQ(manager_->GetDefeatCount(), 0);
  EXPECT_EQ(manager_->GetTotalDefeats(), 1);
  EXPECT_EQ(manager_->GetLiveCount(), 0);
}

// Filled by hooks that are captureless lambdas and so cannot reach the fixture. It keeps its
// content between tests, so each one that uses it clears it first.
std::vector<std::string> g_said;

// Checks the order of the calls as well as their text. Ids are written as eight hex digits, so
// 0x10 reads 00000010, and for a boss the defeat lines come before its trace line.
TEST_F(EnemyManagerTest, SpawnsAndDefeatsReachTheSceneThroughItsHooks) {
  StageHooks hooks;
  hooks.play_defeat_lines = [] { g_said.push_back("defeat lines"); };
  hooks.trace_line = [](const char* line) { g_said.push_back(line); };
  SetStageHooks(hooks);
  g_said.clear();
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  // Slot 1 holds a boss: its defeat plays the scene's lines.
  manager_->Slot(1).Chara().iScaleClass = kEnemyBossClass;
  manager_->Slot(0).Chara().SetHp(0.0f);
  manager_->Slot(1).Chara().SetHp(0.0f);
  manager_->Update(1.0f);
  // The hooks are global, so they are removed before the result is compared and cannot be called
  // by teardown or a later test.
  SetStageHooks({});
  EXPECT_EQ(g_said,
            (std::vector<std::string>{"enemy spawned slot 0 id 00000010", "enemy spawned slot 1 id 00000010",
                                      "enemy defeated 00000010", "defeat lines", "enemy defeated 00000010"}));
}

TEST_F(EnemyManagerTest, ABossAsksForThePartnersCommentAndMarksTheMapAsABoss) {
  StageHooks hooks;
  hooks.request_partner_comment = [] { g_said.push_back("partner comment"); };
  SetStageHooks(hooks);
  g_said.clear();
  qv::test::CharaPackagePlan boss_plan = SmallPlan();
  qv::test::CharaScalePlan scale;
  scale.scale_class = kEnemyBossClass;
  // The boss class comes from the package here, so it is already known while the enemy spawns,
  // which is when the partner's comment is requested.
  boss_plan.labels["MODEL"].raw_entries.push_back(
      qv::test::CatEntry::Bytes("CHARA_SCALE", qv::test::BuildCharaScaleEntry(scale)));
  CharaResourceSlot* boss = Resource(boss_plan, kOtherId);
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  r.position = {10, 0, 20, 1};
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  // The plain enemy spawned first must not ask for a comment; the single entry expected later
  // therefore belongs to the boss.
  EXPECT_TRUE(g_said.empty());
  // Only a boss's marker asks the stage music for its boss track.
  manager_->AddMapMarkers();
  EXPECT_FALSE(GetStageMusicState().alternativeWanted);
  // Removes the marker of the first check. Without this the later count would include it.
  ClearStageMarkers();
  r = Record(kOtherId, boss);
  r.position = {30, 0, 40, 1};
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  SetStageHooks({});
  EXPECT_EQ(g_said, std::vector<std::string>{"partner comment"});

  ClearStageMarkers();
  manager_->AddMapMarkers();
  EXPECT_TRUE(GetStageMusicState().alternativeWanted);
  // The markers follow slot order: index 0 is the plain enemy and index 1 the boss.
  ASSERT_EQ(GetStageMarkerCount(), 2);
  const MapMarker a = GetStageMarkerPosition(0);
  const MapMarker b = GetStageMarkerPosition(1);
  // Without a scale entry the character keeps marker kind 0.
  EXPECT_EQ(a.id, 0);
  EXPECT_FLOAT_EQ(a.x, 10.0f);
  EXPECT_FLOAT_EQ(a.z, 20.0f);
  EXPECT_EQ(b.id, 4);
  EXPECT_FLOAT_EQ(b.x, 30.0f);
  EXPECT_FLOAT_EQ(b.z, 40.0f);
  ClearStageMarkers();
}

// The achievement store of a fresh user data folder, ready.
class EnemyAchievementTest : public EnemyManagerTest {
 protected:
  // The store is started after the manager fixture and stopped before it in TearDown.
  void SetUp() override {
    EnemyManagerTest::SetUp();
    StartStore();
  }
  void TearDown() override {
    StopStore();
    EnemyManagerTest::TearDown();
  }
  void StartStore() {
    // The temporary user folder has to be in place before the store starts, since the store keeps
    // its data there. Readiness is asserted after the callbacks have run.
    home_ = std::make_unique<qv::test::ScopedUserDataHome>();
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
  }
  void StopStore() {
    // The store is shut down before its folder is removed.
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    home_.reset();
  }
  // n enemies spawned into slot 0 and defeated one after another.
  void Defeat(int n, const EnemySpawnRecord& r) {
    // Leave at the end of each round frees slot 0 for the next spawn, so a single slot is enough
    // for any n. An assertion that fails here ends this helper, not the calling test.
    for (int i = 0; i < n; ++i) {
      ASSERT_NE(manager_->Spawn(&r), nullptr);
      manager_->Slot(0).Chara().SetHp(0.0f);
      manager_->Update(1.0f);
      manager_->Slot(0).Leave();
    }
  }
  std::unique_ptr<qv::test::ScopedUserDataHome> home_;
};

// The grant comes when the count is exactly 999, not at every count from there on. 998 defeats
// leave the flag clear and one more sets it.
TEST_F(EnemyAchievementTest, TheDefeatMilestoneGrantsItsAchievementOncePerCount) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(1, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  Defeat(998, r);
  EXPECT_EQ(manager_->GetDefeatCount(), 998);
  EXPECT_FALSE(StatsAchievementFlag(kEnemyDefeatAchievement));
  Defeat(1, r);
  EXPECT_TRUE(StatsAchievementFlag(kEnemyDefeatAchievement));

  // A new store forgets the grant: the 1000th defeat does not grant again.
  StopStore();
  StartStore();
  Defeat(1, r);
  EXPECT_EQ(manager_->GetDefeatCount(), 1000);
  EXPECT_FALSE(StatsAchievementFlag(kEnemyDefeatAchievement));
  // After ResetCounts the count starts again and reaches it anew.
  manager_->ResetCounts();
  Defeat(999, r);
  EXPECT_TRUE(StatsAchievementFlag(kEnemyDefeatAchievement));
  // ResetCounts does not touch the total: 998 + 1 + 1 = 1000 before it and 999 after it.
  EXPECT_EQ(manager_->GetTotalDefeats(), 1999);
}

TEST_F(EnemyManagerTest, AHitFromThePlayerSideMarksTheEnemySeen) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  auto attacker = std::make_unique<CCharacter>();
  attacker->Reset();
  struct Case {
    const char* what;
    int kind;
    bool seen;
  };
  // The enemy-side attacker has to come first, since nothing clears the seen mark between the
  // cases.
  const Case cases[] = {{"an enemy-side attacker", 1, false}, {"a player-side attacker", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    attacker->SetKind(c.kind);
    // Names an attacker without any pending damage, so the mark follows from the attacker's side
    // alone.
    manager_->Slot(0).Chara().damageRecord.pAttacker = attacker.get();
    manager_->Update(1.0f);
    EXPECT_EQ(events_.IsSeen(static_cast<uint32_t>(kEnemyId)), c.seen);
  }
  // The record must not keep pointing at the attacker once it is released and destroyed, because
  // the enemy lives on until TearDown.
  manager_->Slot(0).Chara().damageRecord.pAttacker = nullptr;
  attacker->Release();
}

// Calls the defeat callback directly instead of killing the enemy, so the item calls come from the
// callback alone. A key spawns one item, a medal drop scatters one medal, and drop values of 100
// scatter one without any drop kind.
TEST_F(EnemyManagerTest, DropsAndRewardsGoToTheItems) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  struct Case {
    int drop_kind;
    int32_t medal_bound;
    std::vector<int> kinds;  // the item calls' kinds, -1 a scatter
  };
  const Case cases[] = {
      {-1, 0, {}},
      {kDropKey, 0, {kItemKindKey}},
      {kDropMedal, 0, {-1}},
      {-1, 100, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop_kind);
    EnemySpawnRecord r = Record(kEnemyId, small);
    r.drop_kind = c.drop_kind;
    // Frees slot 0 as well, so every case finds its own enemy there.
    manager_->ResetCounts();
    ASSERT_NE(manager_->Spawn(&r), nullptr);
    CEnemy& e = manager_->Slot(0);
    // Both values are equal, so the outcome does not depend on which of the two is used.
    e.Chara().iDropValueA = e.Chara().iDropValueB = c.medal_bound;
    e.Chara().iRewardValue = 0;
    items_.calls.clear();
    // The comment request would otherwise stay set from the key case and spoil the cases after it.
    Party().comment = {};
    // A set flag does nothing.
    CEnemy::OnDefeatDrops(&e, 1);
    EXPECT_TRUE(items_.calls.empty());
    CEnemy::OnDefeatDrops(&e, 0);
    // The key asks the partner for comment 27.
    EXPECT_EQ(Party().comment.request27, c.drop_kind == kDropKey ? 1 : 0);
    ASSERT_EQ(items_.calls.size(), c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(items_.calls[i].kind, c.kinds[i]);
      if (c.kinds[i] == -1) {
        EXPECT_EQ(items_.calls[i].count, 1);
      }
      if (c.kinds[i] == kItemKindKey) {
        EXPECT_FALSE(items_.calls[i].no_timeout);
      }
    }
  }
}

TEST_F(EnemyManagerTest, ALargeRewardScattersOneToThreeMedals) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  CEnemy& e = manager_->Slot(0);
  e.Chara().iDropValueA = e.Chara().iDropValueB = 500;
  // A fixed seed gives the same sequence of counts on every run with the same C library.
  std::srand(7);
  // Indexed directly by the medal count, so entry 0 stays unused. The range assertions come before
  // the write and keep the index inside the array.
  bool seen[4] = {};
  for (int i = 0; i < 60; ++i) {
    items_.calls.clear();
    CEnemy::OnDefeatRewards(&e, 0);
    ASSERT_EQ(items_.calls.size(), 1u);
    const int n = items_.calls[0].count;
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    seen[n] = true;
  }
  EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

TEST_F(EnemyManagerTest, QueriesSeeOnlyActiveEnemies) {
  Float4 origin{0, 0, 0, 1};
  // Starts as true so that the check below proves the call writes false even when it finds no
  // enemy.
  bool large = true;
  EXPECT_EQ(manager_->FindNearest(origin), nullptr);
  EXPECT_EQ(manager_->CountActive(origin, 100.0f, &large), 0);
  EXPECT_FALSE(large);

  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  // With 4 slots and one boss the large enemy gets slot 3, while the plain one takes slot 0.
  manager_->SetBossCount(1);
  EnemySpawnRecord r = Record(kEnemyId, small);
  r.position = {50, 0, 0, 1};
  CCharacter* near = manager_->Spawn(&r);
  r.position = {100, 0, 0, 1};
  r.large = 1;
  CCharacter* edge = manager_->Spawn(&r);
  ASSERT_NE(near, nullptr);
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(manager_->FindNearest(origin), near);
  // Strictly inside the radius: the one at 100 is not counted.
  EXPECT_EQ(manager_->CountActive(origin, 100.0f, &large), 1);
  // The large enemy stands exactly at 100 and is left out, so it must not set the flag either.
  EXPECT_FALSE(large);
  EXPECT_EQ(manager_->CountActive(origin, 101.0f, &large), 2);
  EXPECT_TRUE(large);
  EXPECT_TRUE(manager_->AnyAlive());
}

// Recovery items the table's entry for the character's drop key gives over
// `tries` defeats with the seeded generator.
int RecoveryItems(CEnemy& e, RecordingItems& items, int tries) {
  int n = 0;
  for (int i = 0; i < tries; ++i) {
    // The list is cleared before each try, so an item is counted for one defeat only.
    items.calls.clear();
    CEnemy::OnDefeatDrops(&e, 0);
    for (const ItemCall& call : items.calls) n += call.kind == kItemKindRecovery ? 1 : 0;
  }
  return n;
}

// The first number of an entry is its chance in percent and the last is the key it answers to. The
// character's own key selects the entry.
TEST_F(EnemyManagerTest, TheDropEntryOfTheDropKeyRollsForARecoveryItem) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  CEnemy& e = manager_->Slot(0);
  // Zero drop values keep value-based medals out of the calls.
  e.Chara().iDropValueA = e.Chara().iDropValueB = 0;
  const CharaDropEntry table[] = {{100, 0, 7}, {0, 0, 8}, {50, 0, 9}};
  struct Case {
    const char* what;
    uint32_t key;
    int low, high;  // recovery items out of 40
  };
  const Case cases[] = {{"a sure chance", 7, 40, 40},
                        {"no chance", 8, 0, 0},
                        {"half a chance", 9, 5, 35},
                        {"a key without an entry", 10, 0, 0}};
  std::srand(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e.Chara().SetDropTable(table, 3, c.key);
    const int n = RecoveryItems(e, items_, 40);
    EXPECT_GE(n, c.low);
    EXPECT_LE(n, c.high);
  }
  // Without a table there is nothing to roll.
  e.Chara().SetDropTable(nullptr, 3, 7);
  EXPECT_EQ(RecoveryItems(e, items_, 10), 0);
}

// Spawns the same enemy under three setups and reads back what the manager gave its character.
// ResetCounts frees the slot each time, so every spawn lands in slot 0 and later ones reuse its
// load.
TEST_F(EnemyManagerTest, SetupGivesTheCharacterTheStageValuesAndPlacesIt) {
  FakeCameras& cameras = InstallFakeCameras();
  CCamera camera;
  cameras.current = &camera;
  CFieldCtrl field;
  CharaResourceSlot* en01 = Resource(qv::test::TestEnemyPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  manager_->SetStageValue(&field);
  struct Case {
    const char* what;
    bool params;  // the stage gave its record
    uint8_t neutral;
    float height;  // 180 from the level entry, 160 without the record
  };
  // The case without the stage's record must come first, as the record stays set once it is given.
  // It changes the height from 160 to 180.
  const Case cases[] = {{"before the stage's record", false, 0, 160.0f},
                        {"with the stage's record", true, 0, 180.0f},
                        {"a neutral enemy", true, 1, 180.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager_->ResetCounts();
    if (c.params) {
      manager_->SetStageParams(EnemyStageParams{FakeCameraManager(), 1, 0});
      EXPECT_EQ(manager_->GetStageParams().set, 1);
      // The slot has the camera as soon as the parameters are set, without an Update.
      EXPECT_EQ(manager_->Slot(0).GetCamera(), &camera);
    }
    EnemySpawnRecord r = Record(kEnemyId, en01);
    r.variant = 0x1234;
    r.neutral = c.neutral;
    r.position = {5, 6, 7, 1};
    r.scale = {2, 2, 2, 1};
    CCharacter* placed = manager_->Spawn(&r);
    ASSERT_NE(placed, nullptr);
    CPlayableCharacter& ch = manager_->Slot(0).Chara();
    ch.bImmortal = 1;  // cleared by the next spawn into the slot
    EXPECT_FLOAT_EQ(ch.fParamBlock[0], 40.0f);
    EXPECT_FLOAT_EQ(ch.fParamBlock[1], 25.0f);
    EXPECT_FLOAT_EQ(ch.fBrainPauseTime, 40.0f);
    EXPECT_FLOAT_EQ(ch.fHideTime, 10.0f);
    EXPECT_EQ(ch.uVariant, 0x1234u);
    EXPECT_EQ(ch.pFieldCtrl, &field);
    EXPECT_TRUE(ch.IsEnemyFlagSet());
    // A neutral enemy has kind 2 instead of 1, yet still carries the enemy flag checked above.
    EXPECT_EQ(ch.GetKind(), c.neutral != 0 ? 2 : 1);
    EXPECT_FLOAT_EQ(ch.GetHeight(), c.height);
    EXPECT_FLOAT_EQ(ch.PositionRef().x, 5.0f);
    EXPECT_FLOAT_EQ(ch.PositionRef().z, 7.0f);
    EXPECT_FLOAT_EQ(ch.ScaleRef().x, 2.0f);
    EXPECT_EQ(ch.pfnOnDefeat, &CEnemy::OnDefeatDrops);
    // The callback receives this pointer when the character is defeated, so it has to be the slot
    // that owns the character.
    EXPECT_EQ(ch.pOnDefeatContext, &manager_->Slot(0));
  }
  manager_->ResetCounts();
  // The manager keeps the record used for a slot, and that record can be spawned again. The
  // respawn clears the immortal flag set above, and the load count is still 1 after four spawns.
  manager_->Spawn(&manager_->StoredRecord(0));
  EXPECT_FALSE(manager_->Slot(0).Chara().IsImmortal());
  EXPECT_EQ(manager_->Slot(0).GetLoadCount(), 1);
  SetCharaCameraServices(nullptr);
}

TEST_F(EnemyManagerTest, UpdateHandsTheCameraWorldMatrixAndDisplayByteToTheEnemies) {
  FakeCameras& cameras = InstallFakeCameras();
  CCamera camera;
  const Float4 eye{100, 200, -300, 1};
  const Float4 angles{0.3f, 1.1f, 0, 0};
  camera.SetViewMode(0);
  camera.SetEye(&eye);
  camera.SetAngles(&angles);
  // Builds the view from the eye and angles set above, so it comes after them and before any
  // matrix is read.
  camera.BuildView();
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  CPlayableCharacter& c = manager_->Slot(0).Chara();
  manager_->SetDisplayByte(3);

  // Without a camera manager: identity.
  manager_->Update(1.0f);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(c.mCameraMatrix.r[i].x, identity.r[i].x);
    EXPECT_FLOAT_EQ(c.mCameraMatrix.r[i].y, identity.r[i].y);
    EXPECT_FLOAT_EQ(c.mCameraMatrix.r[i].w, identity.r[i].w);
  }
  EXPECT_EQ(c.bDisplayByte, 3);
  EXPECT_EQ(manager_->Slot(0).GetCamera(), nullptr);

  // With the current camera: the camera's world matrix, whose translation
  // is the eye; a camera current only now still reaches the gauges.
  manager_->SetStageParams(EnemyStageParams{FakeCameraManager(), 1, 0});
  // The camera becomes current only after the stage parameters were given, so Update itself has to
  // look it up.
  cameras.current = &camera;
  manager_->Update(1.0f);
  // Row 3 holds the translation. The tolerance allows for rounding at coordinates in the hundreds.
  EXPECT_NEAR(c.mCameraMatrix.r[3].x, eye.x, 1e-3f);
  EXPECT_NEAR(c.mCameraMatrix.r[3].y, eye.y, 1e-3f);
  EXPECT_NEAR(c.mCameraMatrix.r[3].z, eye.z, 1e-3f);
  Matrix44 view;
  camera.GetView(&view);
  Matrix44 product;
  // A world matrix times its own view matrix is the identity, so this also checks the rotation,
  // which the translation alone would not show.
  MultiplyMatrices(&product, &c.mCameraMatrix, &view);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(product.r[i].x, identity.r[i].x, 1e-4f) << i;
    EXPECT_NEAR(product.r[i].y, identity.r[i].y, 1e-4f) << i;
    EXPECT_NEAR(product.r[i].z, identity.r[i].z, 1e-4f) << i;
  }
  EXPECT_EQ(manager_->Slot(0).GetCamera(), &camera);
  SetCharaCameraServices(nullptr);
}

// Follows one killing hit through both of its stages: ApplyDamage runs the character's defeat hook
// at once, and the events hear of it at the manager's next update.
TEST_F(EnemyManagerTest, AKillingHitReachesTheEventsThePartyAndTheDrops) {
  SetCharaStageServices(StageCharaServices());
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 0);
  EnemySpawnRecord r = Record(kEnemyId, small);
  r.drop_kind = kDropMedal;
  ASSERT_NE(manager_->Spawn(&r), nullptr);
  auto attacker = std::make_unique<CCharacter>();
  attacker->Reset();
  attacker->SetKind(0);
  CPlayableCharacter& c = manager_->Slot(0).Chara();
  // With no value-based medals, the one scatter expected below can come only from the record's
  // medal drop.
  c.iDropValueA = c.iDropValueB = 0;
  Party().pending_defeats = 0;
  items_.calls.clear();

  DamageRecord& hit = c.damageRecord;
  hit.bPending = 1;
  hit.pAttacker = attacker.get();
  hit.iReaction = -1;
  // One point more than the maximum kills from any number of hit points.
  hit.fDamage = c.GetMaxHp() + 1.0f;
  // Called directly instead of through Update, so the hook's results can be checked before the
  // manager counts the defeat.
  c.ApplyDamage();
  ASSERT_TRUE(IsCharacterDead(&c));
  // The character's defeat hook dropped the medal and counted the party's
  // defeat; the manager's update counts it for the events.
  ASSERT_EQ(items_.calls.size(), 1u);
  EXPECT_EQ(items_.calls[0].kind, -1);
  EXPECT_EQ(Party().pending_defeats, 1);
  manager_->Update(1.0f);
  EXPECT_EQ(events_.GetDefeats(static_cast<uint32_t>(kEnemyId)), 1);
  EXPECT_EQ(manager_->GetDefeatCount(), 1);
  SetCharaStageServices(nullptr);
  c.damageRecord.pAttacker = nullptr;
  attacker->Release();
}

// The appear and defeat effects on the effect controller over its manager.
class EnemyEffectTest : public EnemyManagerTest {
 protected:
  void SetUp() override {
    EnemyManagerTest::SetUp();
    // The controller must be running before the pack is loaded into it. The pack holds just the
    // appear and defeat effects, which the tests tell apart by id.
    ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx_.Info(), fx_.Arena1()));
    qv::test::EffectPackPlan pack;
    for (int id : {kEnemyAppearEffect, kEnemyDefeatEffect})
      pack.effects.push_back(qv::test::EffectPackEffect(id, false, 99, qv::test::PointEffect(0)));
    const std::vector<uint8_t> bytes = qv::test::BuildEffectPack(pack);
    ASSERT_TRUE(GetFx3Ctrl()->LoadPackFromMemory(HashName("act"), bytes.data(), bytes.size(), nullptr));
    GetFx3Ctrl()->ReloadPacks();
  }
  void TearDown() override {
    // The enemies go while the effect controller still runs. The base TearDown releases the
    // manager a second time, so Release has to bear being repeated.
    manager_->Release();
    GetFx3Ctrl()->Shutdown();
    EnemyManagerTest::TearDown();
  }
  // Running instances of the effect id.
  static int Running(int id) {
    int n = 0;
    // Looks through every handle, since an effect may hold any of them, and leaves out instances
    // that have finished.
    for (int h = 0; h < CFx3Ctrl::kMaxEffectInstances; ++h) {
      n += GetFx3Ctrl()->GetData(h) == id && !GetFx3Ctrl()->IsFinished(h) ? 1 : 0;
    }
    return n;
  }
  qv::test::EffMgrRig fx_;
};

// The appear effect follows the record's setting for both sizes. The defeat effect plays when the
// update moves the dead character from step 1 to step 2 of action 7, but not for a large enemy.
TEST_F(EnemyEffectTest, AnAppearEffectPlaysOnSpawnAndADefeatEffectUnlessLarge) {
  CharaResourceSlot* small = Resource(SmallPlan(), kEnemyId);
  manager_->AllocateMemory(4, 4);
  struct Case {
    const char* what;
    int appear;
    uint8_t large;
    int appear_effects, defeat_effects;  // running after the spawn / defeat
  };
  const Case cases[] = {
      {"no appear effect", 0, 0, 0, 1}, {"an appear effect", 1, 0, 1, 1}, {"a large enemy", 1, 1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stops the effects of the previous case, which would otherwise be counted again by Running.
    GetFx3Ctrl()->StopAll(true);
    manager_->ResetCounts();
    EnemySpawnRecord r = Record(kEnemyId, small);
    r.appear_effect = c.appear;
    r.large = c.large;
    CCharacter* placed = manager_->Spawn(&r);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(Running(kEnemyAppearEffect), c.appear_effects);
    EXPECT_EQ(Running(kEnemyDefeatEffect), 0);
    // Dead and in the first step of its defeat, as a killing hit leaves it.
    placed->SetHp(0.0f);
    placed->StartAction(7, 1, nullptr, -1, false);
    manager_->Update(1.0f);
    EXPECT_TRUE(placed->IsInAction(7, 2));
    EXPECT_EQ(Running(kEnemyDefeatEffect), c.defeat_effects);
  }
}

}  // namespace
