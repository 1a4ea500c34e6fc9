// The stage's enemy groups over enemy blocks the layout writer makes: their
// reading, starting, spawning through the real enemy manager (the test
// enemy "en01" held by the character resource store), defeats, ends and
// the queries of the events' links. The events are a real controller
// without a field.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_resources.h"
#include "game/scenes/stage_state.h"
#include "game/session_state.h"
#include "stage/ai/enemy_manager.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/field/stage_field.h"
#include "stage/items/item_ctrl.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "support/stage_layout_writer.h"
#include "support/test_data_folder.h"
#include "system/name_hash.h"

namespace {

using qv::test::EnemyGroupMemberPlan;
using qv::test::EnemyMembersSection;
using qv::test::LayoutLinkPlan;
using qv::test::LayoutSectionPlan;
using qv::test::StageLayoutRecordPlan;

// The hash is cast to signed because the groups hand out their character ids as int32_t. The bits
// stay the same, so equality with a HashName value still holds.
int32_t Id(const char* name) { return static_cast<int32_t>(HashName(name)); }

// The last three values are fixed at -1, 0 and 0. A test that needs others writes the braces out
// itself, as the end links of kind 4 do.
LayoutLinkPlan Link(int32_t kind, const std::string& name = "") { return {kind, name, -1, 0, 0}; }

// The other fields keep the plan's defaults, which read back as level 1 and no drop. Tests that
// need a drop, level or variant set it on the returned plan.
EnemyGroupMemberPlan Member(const std::string& id, int32_t count, int32_t reinforcements = 0) {
  EnemyGroupMemberPlan m;
  m.id = id;
  m.count = count;
  m.reinforcements = reinforcements;
  return m;
}

// A group record of the name at (x, 0, z), 400 across, its members under
// the label and its appear link, then the extra sections.
StageLayoutRecordPlan Group(const std::string& name, const std::string& label,
                            const std::vector<EnemyGroupMemberPlan>& members, LayoutLinkPlan appear = Link(6),
                            std::vector<LayoutSectionPlan> extra = {}, bool drops = true) {
  // The members section goes first and the extras follow in the order given. `drops` says whether
  // the drop bytes are written at all and must agree with the version set before loading: true for
  // 101, false for 100.
  StageLayoutRecordPlan p;
  p.name = name;
  p.position = {1000.0f, 0.0f, 1000.0f};
  p.scale = {400.0f, 200.0f, 400.0f};
  p.sections = {EnemyMembersSection(label, members, appear, 0, drops)};
  for (LayoutSectionPlan& s : extra) p.sections.push_back(std::move(s));
  return p;
}

// A group record with other sections in place of its members.
StageLayoutRecordPlan Labelled(const std::string& name, std::vector<LayoutSectionPlan> sections) {
  // Without a members section the reader finds no members, and the group's first link reads back
  // with kind -1.
  StageLayoutRecordPlan p;
  p.name = name;
  p.sections = std::move(sections);
  return p;
}

// Five members for a "Group" record: the given ones, then empty ones.
std::vector<EnemyGroupMemberPlan> Five(std::vector<EnemyGroupMemberPlan> members) {
  while (members.size() < 5) members.push_back(Member("en01", 0));
  // The padding has a count of 0 and reading drops such members, so a test that gives two members
  // sees GetMemberCount() 2, with the given ones still at slots 0 and 1.
  return members;
}

// Not owned. It is a global because the lead hook is a lambda without captures and has nowhere
// else to read it from. A test that points it at its own character must clear it before that
// character goes.
CCharacter* g_lead = nullptr;

// Satisfies the item controller that the manager and the events are given, but does nothing: Spawn
// answers 0 and Scatter returns, so defeats and drops create no items in these tests.
class RecordingItems : public CItemCtrl {
 public:
  int Spawn(int, const Float4&, bool, bool, bool, bool, const Float4*, int) override { return 0; }
  void Scatter(const Float4&, int) override {}
};

// Holds one manager, one event controller and one group controller for each test. The usual path
// is Provide for the enemy's files, Load for the records, TryStartGroups to start, UpdateGroups to
// spawn, and the manager's Update to report defeats back to the groups. The layout bytes are
// members, so they stay valid after Load returns.
class EnemyGroupTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    g_lead = nullptr;
    // Static because only its address is handed over and the hooks are used long after SetUp
    // returns. TearDown takes the pointer away again.
    static constexpr EventPartyHooks kParty{.lead = [] { return g_lead; }};
    SetEventPartyHooks(&kParty);
    SetGameMode(kGameModeStory);
    // Matches the drop bytes that Group writes by default. A test that loads records without them
    // has to set version 100 first.
    SetStageDataVersion(101);
    InitCharaResourceStore();
    ASSERT_NE(GetCharaResourceStore(), nullptr);
    manager_ = std::make_unique<EnemyManager>();
    manager_->Reset();
    manager_->SetItemCtrl(&items_);
    // The first number gives four ordinary slots, 0 to 3, which the failed spawn test fills
    // completely. Large enemies sit behind them, from GetOrdinaryCapacity() on.
    manager_->AllocateMemory(4, 2);
    events_.Init();
  }

  // The groups and the events go before the manager, because the events were loaded with pointers
  // to both. Then the process-wide state is put back, since mode, version, hooks and the versus
  // name would otherwise carry over into the next test.
  void TearDown() override {
    groups_.Release();
    events_.Release();
    manager_->Release();
    manager_.reset();
    DestroyCharaResourceStore();
    SetEventPartyHooks(nullptr);
    SetGameMode(kGameModeStory);
    SetVersusEnemyName(nullptr);
    SetStageDataVersion(0);
    CharaModelTest::TearDown();
  }

  // The test enemy's files in the store under that id, as the loader would
  // have left them.
  void Provide(const char* id) {
    // Whatever id is asked for gets the same test package. The store starts empty, so the slot has
    // to be reserved before FindSlot can return it. An ASSERT in here ends only this helper, not
    // the test that called it.
    CharaResourceStore* store = GetCharaResourceStore();
    CharaResourceRequest request{};
    request.charaId = HashName(id);
    ASSERT_GE(store->GetSlotIndex(&request, true), 0);
    CharaResourceSlot* slot = store->FindSlot(request);
    ASSERT_NE(slot, nullptr);
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&slot->cat, store->Area(),
                                                qv::test::BuildCharaPackage(qv::test::TestEnemyPlan()),
                                                &error, CharaResourceStore::kLabels))
        << error;
  }

  // The groups read from the records; the events loaded with the manager
  // and the groups and no events of their own.
  void Load(const std::vector<StageLayoutRecordPlan>& records, CFieldCtrl* field = nullptr) {
    // May be called several times in one test: the groups are released before each new reading.
    // The manager is not reset here, so a test that cares about its counts between loads has to do
    // that itself. Version, game mode and versus values must be set beforehand, because reading
    // applies them.
    block_ = qv::test::BuildLayoutBlock(records);
    groups_.Release();
    groups_.Load(block_.data(), block_.size());
    EventStageRecord record;
    record.enemies = manager_.get();
    record.enemy_scene = &groups_;
    // An event block with no records, so the controller runs with valid data but no event of its
    // own can interfere with the groups.
    empty_ = qv::test::BuildLayoutBlock(std::vector<StageLayoutRecordPlan>{});
    record.scene_data = empty_.data();
    record.scene_data_size = empty_.size();
    record.items = &items_;
    record.field = field;
    events_.LoadStage(record, 1);
    events_.Start();
  }

  // The index must be that of a group that was read. EXPECT does not stop the test, so tests
  // unsure of the count assert GetGroupCount() first.
  CEnemyScene& G(int i) {
    CEnemyScene* g = groups_.GetGroup(i);
    EXPECT_NE(g, nullptr);
    return *g;
  }

  // Group steps until member `slot` of group 0 has `alive` enemies out
  // (at most 200 frames); the frames it took.
  int StepUntilAlive(int slot, int alive) {
    // Steps only the groups, not the manager, so enemies already out neither act nor fall while
    // the test waits. The 200 frame limit turns a spawn that never comes into a failed expectation
    // instead of an endless loop. Returns 0 when enough are out already.
    int frames = 0;
    while (G(0).GetAlive(slot) < alive && frames < 200) {
      groups_.UpdateGroups(&events_);
      ++frames;
    }
    EXPECT_EQ(G(0).GetAlive(slot), alive);
    return frames;
  }

  // The enemy in manager slot i falls (no life, its defeat action begun as
  // a fatal hit leaves it) and the manager reports it.
  void Defeat(int i) {
    // The index is a manager slot, not a member of a group. Life and action are both set before
    // the update, because it is the update that notices the fallen enemy, counts it and lowers the
    // numbers of its group.
    CPlayableCharacter& c = manager_->Slot(i).Chara();
    c.SetHp(0.0f);
    c.StartAction(kDefeatAction, 1, nullptr, -1, false);
    ASSERT_TRUE(c.IsInAction(kDefeatAction, 1));
    manager_->Update(1.0f);
  }
  static constexpr int kDefeatAction = 7;

  std::unique_ptr<EnemyManager> manager_;
  RecordingItems items_;
  CEventCtrl events_;
  CEnemySceneCtrl groups_;
  std::vector<uint8_t> block_;
  std::vector<uint8_t> empty_;
};

// ------------------------------------------------------------------ reading

TEST_F(EnemyGroupTest, RecordsAreReadAsTheirLabelsAndVersionSay) {
  // Both members carry drop kind 2 but only the first sets the byte that enables it, so version
  // 101 must read 2 and -1. The versus member's own level 7 must survive in story mode and give
  // way in versus mode.
  EnemyGroupMemberPlan with_drop = Member("en02", 3);
  with_drop.has_drop = 1;
  with_drop.drop_kind = 2;
  EnemyGroupMemberPlan without_drop = Member("en03", 1);
  without_drop.drop_kind = 2;
  EnemyGroupMemberPlan versus = Member("en_vs", 1);
  versus.level = 7;
  // `ids`, `drops` and `levels` run in parallel and the check loops over `ids`, so the other two
  // need at least as many entries. A link kind of -1 stands for a link the record did not set.
  struct Case {
    const char* what;
    std::vector<StageLayoutRecordPlan> records;
    int32_t version;
    bool versus_mode;
    int groups;                   // read
    int32_t members;              // of group 0
    std::vector<int32_t> ids;     // of group 0's members
    std::vector<int32_t> drops;   // of group 0's members
    std::vector<int32_t> levels;  // of group 0's members
    bool versus_byte;             // of member 0
    int32_t link_a;
    int32_t end_link;
  };
  // In the second case the counts are 2, 0, 3, 1 and -1, so the members at 0, 2 and 3 are kept and
  // move to 0, 1 and 2. In the version cases the end section after the members is read correctly
  // only if the reader skipped the right number of drop bytes.
  const Case cases[] = {
      {"another label: no members, no link, read again as the next label",
       {Labelled("EnmSolo", {qv::test::EndOutSection({4, "", -1, 3, 0})}),
        Group("EnmSolo", "Solo", {Member("en01", 1)})},
       101,
       false,
       2,
       0,
       {},
       {},
       {},
       false,
       -1,
       4},
      {"members without enemies are dropped and the rest move up",
       {Group(
           "EnmGroup4", "Group",
           {Member("en01", 2), Member("en05", 0), Member("en02", 3), Member("en03", 1), Member("en04", -1)})},
       101,
       false,
       1,
       3,
       {Id("en01"), Id("en02"), Id("en03")},
       {-1, -1, -1},
       {1, 1, 1},
       false,
       6,
       -1},
      {"version 101: the drop byte and kind",
       {Group("EnmGroup", "Group", Five({with_drop, without_drop}), Link(6),
              {qv::test::EndOutSection({4, "", -1, 3, 0})})},
       101,
       false,
       1,
       2,
       {Id("en02"), Id("en03")},
       {2, -1},
       {1, 1},
       false,
       6,
       4},
      {"version 100: no drop bytes",
       {Group("EnmGroup", "Group", Five({with_drop, without_drop}), Link(6),
              {qv::test::EndOutSection({4, "", -1, 3, 0})}, false),
        Group("EnmSolo", "Solo", {Member("en01", 1)}, Link(6), {}, false)},
       100,
       false,
       2,
       2,
       {Id("en02"), Id("en03")},
       {-1, -1},
       {1, 1},
       false,
       6,
       4},
      {"versus mode: the opponent stands in",
       {Group("EnmSolo", "Solo", {versus})},
       101,
       true,
       1,
       1,
       {Id("n05")},
       {-1},
       {5},
       true,
       6,
       -1},
      {"story mode: en_vs stays",
       {Group("EnmSolo", "Solo", {versus})},
       101,
       false,
       1,
       1,
       {Id("en_vs")},
       {-1},
       {7},
       false,
       6,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Everything the reading depends on is set before Load. The versus name and value are set in
    // the story cases too, which shows that the mode alone decides whether they are used.
    SetStageDataVersion(static_cast<uint32_t>(c.version));
    SetGameMode(c.versus_mode ? kGameModeVersus : kGameModeStory);
    SetVersusEnemyName("n05");
    SetVersusEnemyValue(4);
    Load(c.records);
    ASSERT_EQ(groups_.GetGroupCount(), c.groups);
    CEnemyScene& g = G(0);
    EXPECT_EQ(g.GetMemberCount(), c.members);
    EXPECT_EQ(g.LinkA().kind, c.link_a);
    EXPECT_EQ(g.EndLink().kind, c.end_link);
    for (size_t i = 0; i < c.ids.size(); ++i) {
      const int m = static_cast<int>(i);
      EXPECT_EQ(g.GetCharacterId(m), c.ids[i]) << i;
      EXPECT_EQ(g.Member(m).drop_kind, c.drops[i]) << i;
      EXPECT_EQ(g.Member(m).level, c.levels[i]) << i;
      // Nothing has been spawned yet, so the enemies remaining equal the count that was read.
      EXPECT_EQ(g.GetRemaining(m), g.Member(m).count) << i;
    }
    if (c.members > 0) {
      EXPECT_EQ(g.IsVersus(0), c.versus_byte);
    }
    // The second group comes out with its one member only if the reader left the first record at
    // exactly the right byte.
    if (c.groups > 1) {
      EXPECT_EQ(G(1).GetMemberCount(), 1);
    }
  }
}

TEST_F(EnemyGroupTest, TheVersusMenusOpponentAndDifficultyStandIn) {
  SetStageDataVersion(101);
  SetGameMode(kGameModeVersus);
  const struct {
    const char* what;
    uint32_t opponent;  // id name from the versus menu; 0 none
    const char* name;   // the older name value
    int32_t id;
  } cases[] = {
      {"the id name comes first", HashName("g08"), "n05", Id("g08")},
      {"without one the name stands in", 0, "n05", Id("n05")},
      {"with neither en_vs stays", 0, nullptr, Id("en_vs")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetVersusOpponentName(c.opponent);
    SetVersusEnemyName(c.name);
    SetVersusDifficulty(2);
    Load({Group("EnmSolo", "Solo", {Member("en_vs", 1)})});
    ASSERT_EQ(G(0).GetMemberCount(), 1);
    EXPECT_EQ(G(0).GetCharacterId(0), c.id);
    const bool stands_in = c.id != Id("en_vs");
    EXPECT_EQ(G(0).IsVersus(0), stands_in);
    if (stands_in) {
      EXPECT_EQ(G(0).Member(0).level, 3);  // the difficulty + 1
    }
  }
  // TearDown does not clear this value, and since it takes precedence over the name it would
  // change the opponent in later versus tests.
  SetVersusOpponentName(0);
}

TEST_F(EnemyGroupTest, AGroupWithoutMembersNeverStarts) {
  Load({Group("EnmSolo", "Other", {}, Link(-1))});
  // One call starts at most one group, so three calls give the single group more than enough
  // chances. With nothing started, AllStartedDown holds for lack of a counterexample, while
  // AllDown fails because a group exists that is not down.
  for (int i = 0; i < 3; ++i) groups_.TryStartGroups(nullptr, &events_);
  EXPECT_FALSE(G(0).IsStarted());
  EXPECT_TRUE(groups_.AllStartedDown());
  EXPECT_FALSE(groups_.AllDown());
}

TEST_F(EnemyGroupTest, BadDataKeepsTheGroupsBeforeItAndNeverOverrunsANameBuffer) {
  EnemyGroupMemberPlan long_id = Member(std::string(32, 'e'), 1);
  EnemyGroupMemberPlan long_variant = Member("en01", 1);
  long_variant.variant = std::string(32, 'v');
  // The bad record sits between two good ones. Reading stops at it, so the group after it is lost
  // as well and the count is 1, not 2.
  for (const EnemyGroupMemberPlan& bad : {long_id, long_variant}) {
    Load({Group("EnmSolo", "Solo", {Member("en01", 1)}), Group("EnmSolo1", "Solo", {bad}),
          Group("EnmSolo2", "Solo", {Member("en02", 1)})});
    EXPECT_EQ(groups_.GetGroupCount(), 1);
    EXPECT_EQ(G(0).GetCharacterId(0), Id("en01"));
  }
  // A count far beyond what the bytes can hold reads only what is there.
  block_ = qv::test::BuildLayoutBlock(
      std::vector<StageLayoutRecordPlan>{Group("EnmSolo", "Solo", {Member("en01", 1)})});
  // The block opens with a little-endian record count, and these bytes make it 0x7FFFFFFF, or
  // 2147483647, while the data still holds one record.
  block_[0] = 0xFF;
  block_[1] = 0xFF;
  block_[2] = 0xFF;
  block_[3] = 0x7F;
  groups_.Release();
  groups_.Load(block_.data(), block_.size());
  EXPECT_EQ(groups_.GetGroupCount(), 1);
  EXPECT_EQ(G(0).GetCharacterId(0), Id("en01"));

  // More groups than the memory arena holds: none, rather than a count
  // with no groups behind it.
  constexpr int32_t kMany = 600000;
  // Four count bytes and 37 for each record make 22,200,004 bytes, so the claimed count is backed
  // by data and the memory for the groups is what runs out.
  std::vector<uint8_t> many(4 + static_cast<size_t>(kMany) * 37, 0);
  std::memcpy(many.data(), &kMany, 4);
  groups_.Release();
  groups_.Load(many.data(), many.size());
  EXPECT_EQ(groups_.GetGroupCount(), 0);
  EXPECT_EQ(groups_.GetGroup(0), nullptr);
  EXPECT_TRUE(groups_.AllDown());
}

TEST_F(EnemyGroupTest, TheBossCountSumsTheBossMembersUpToTheLargestInt) {
  struct Case {
    const char* what;
    std::vector<int32_t> boss_counts;
    int expected;
  };
  // The sum has to stop at the limit instead of wrapping. In the last case 1850017536 + 557809666
  // is 2407827202, which would come out as -1887140094 in 32 bits.
  const Case cases[] = {
      {"two bosses", {2, 3}, 5},
      {"the largest count alone", {INT32_MAX}, INT32_MAX},
      {"past the largest by one", {INT32_MAX, 1}, INT32_MAX},
      {"two halves past it", {1850017536, 557809666}, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The solo group's seven enemies must stay out of the sum: the first case expects 2 + 3 = 5,
    // not 12.
    std::vector<StageLayoutRecordPlan> records = {Group("EnmSolo", "Solo", {Member("en01", 7)})};
    for (int32_t n : c.boss_counts) records.push_back(Group("EnmBoss", "Solo", {Member("en02", n)}));
    Load(records);
    ASSERT_EQ(groups_.GetGroupCount(), static_cast<int>(records.size()));
    EXPECT_EQ(groups_.CountBossEnemies(), c.expected);
  }
}

TEST_F(EnemyGroupTest, ListingKindsStopsAtTheCallersCapacity) {
  std::vector<StageLayoutRecordPlan> records;
  for (int i = 0; i < 8; ++i) {
    const std::string a = "en" + std::to_string(10 + 2 * i), b = "en" + std::to_string(11 + 2 * i);
    // Each group names its first id twice, with different counts. Group 0 gives en10, en11, en10
    // and group 7 gives en24, en25, en24, so there are 24 members but only 16 kinds.
    records.push_back(Group("EnmGroup", "Group", Five({Member(a, 1), Member(b, 1), Member(a, 2)})));
  }
  records.push_back(Group("EnmBoss", "Solo", {Member("en10", 2)}));
  records.push_back(Group("EnmBoss", "Solo", {Member("en11", 3)}));
  Load(records);
  EXPECT_EQ(groups_.CountBossEnemies(), 5);
  // 16 distinct pairs; arrays of 10 with a guard after them.
  uint32_t kinds[11] = {}, variants[11] = {};
  uint8_t versus[11] = {};
  // The element past the capacity holds a mark in each array. A listing that writes an eleventh
  // entry would overwrite it.
  kinds[10] = variants[10] = 0xDEAD;
  versus[10] = 0xAB;
  ::testing::internal::CaptureStderr();
  // The first five groups fill the ten places with en10 to en19. The next three hold en20 to en25,
  // the six reported as left out; counting members instead would give nine. The boss groups repeat
  // en10 and en11 and add nothing.
  EXPECT_EQ(groups_.ListEnemyKinds(kinds, 10, variants, 0, versus), 10);
  // Six pairs are left out; each of the last three groups names its first
  // pair twice, and a pair is one kind however many members name it.
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("more than 10 enemy kinds; 6 are not preloaded"), std::string::npos) << report;
  EXPECT_EQ(kinds[0], HashName("en10"));
  EXPECT_EQ(kinds[1], HashName("en11"));
  EXPECT_EQ(kinds[10], 0xDEADu);
  EXPECT_EQ(variants[10], 0xDEADu);
  EXPECT_EQ(versus[10], 0xAB);
  uint32_t all[32] = {}, all_variants[32] = {};
  ::testing::internal::CaptureStderr();
  // With room for 32 all 16 kinds fit. The versus array may be null when the caller does not want
  // those marks.
  EXPECT_EQ(groups_.ListEnemyKinds(all, 32, all_variants, 0, nullptr), 16);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "all fit: nothing to report";
}

// ----------------------------------------------------------------- spawning

TEST_F(EnemyGroupTest, AMemberWithAReinforcementSpawnsThreeAndIsDownAfterTheThirdDefeat) {
  // Two enemies come first and a third replaces the first loss. The reinforcement absorbs that
  // loss, so the remaining number stays 2 and falls to 1 and 0 only with the later defeats. The
  // reinforcements go 1, 0, -1, where -1 means a loss found none left.
  Provide("en01");
  Load({Group("EnmGroup", "Group", Five({Member("en01", 2, 1)}))});
  groups_.TryStartGroups(nullptr, &events_);
  CEnemyScene& g = G(0);
  ASSERT_TRUE(g.IsSpawning());
  // The first waits out the spawn interval; the second one more interval.
  EXPECT_GT(StepUntilAlive(0, 2), 1);
  EXPECT_TRUE(g.IsDone(0));
  EXPECT_FALSE(g.IsSpawning());
  EXPECT_EQ(manager_->GetLiveCount(), 2);

  Defeat(0);
  EXPECT_EQ(g.GetAlive(0), 1);
  EXPECT_EQ(g.GetReinforcementsLeft(0), 0);
  EXPECT_TRUE(g.IsSpawning());
  StepUntilAlive(0, 2);
  // Three, although one has fallen: the defeated enemy still counts and keeps slot 0. The
  // reinforcement therefore stands in slot 2, where the last defeat looks for it.
  EXPECT_EQ(manager_->GetLiveCount(), 3);
  EXPECT_EQ(g.GetRemaining(0), 2);

  Defeat(1);
  EXPECT_EQ(g.GetReinforcementsLeft(0), -1);
  EXPECT_EQ(g.GetRemaining(0), 1);
  groups_.UpdateGroups(&events_);
  groups_.UpdateGroups(&events_);
  EXPECT_FALSE(g.IsAllDown());
  Defeat(2);
  EXPECT_EQ(g.GetAlive(0), 0);
  EXPECT_EQ(g.GetRemaining(0), 0);
  groups_.UpdateGroups(&events_);
  EXPECT_FALSE(g.IsAllDown()) << "one down check is not enough";
  groups_.UpdateGroups(&events_);
  EXPECT_TRUE(g.IsAllDown());
  EXPECT_TRUE(groups_.AllDown());
  EXPECT_EQ(manager_->GetDefeatCount(), 3);
}

TEST_F(EnemyGroupTest, AFailedSpawnChangesNothingAndTheNextExpiryTriesAgain) {
  Provide("en01");
  Load({Group("EnmSolo", "Solo", {Member("en01", 1)})});
  // Every ordinary slot taken.
  EnemySpawnRecord filler;
  // The fillers are spawned directly through the manager and belong to no group, so they take up
  // the slots without touching the group's numbers.
  filler.character_id = Id("en01");
  filler.resource = FindCharaResource(HashName("en01"));
  for (int i = 0; i < 4; ++i) ASSERT_NE(manager_->Spawn(&filler), nullptr);
  groups_.TryStartGroups(nullptr, &events_);
  CEnemyScene& g = G(0);
  // Long enough for the spawn interval to run out and for the spawn to be refused. The member must
  // not be marked done by a refusal, or its enemy would never appear.
  for (int i = 0; i < 60; ++i) groups_.UpdateGroups(&events_);
  EXPECT_EQ(g.GetAlive(0), 0);
  EXPECT_FALSE(g.IsDone(0));
  EXPECT_TRUE(g.IsSpawning());
  EXPECT_EQ(manager_->GetLiveCount(), 4);
  // Frees one slot. A single group step then spawns the enemy, which shows that a refused spawn
  // does not start the whole interval over.
  manager_->Slot(2).Leave();
  groups_.UpdateGroups(&events_);
  EXPECT_EQ(g.GetAlive(0), 1);
  EXPECT_FALSE(g.IsSpawning());
  EXPECT_EQ(manager_->Slot(2).GetGroup(), &g);
}

TEST_F(EnemyGroupTest, AMemberWithoutItsFilesIsDoneWithoutSpawning) {
  Load({Group("EnmGroup", "Group", Five({Member("en09", 1), Member("en09", 2)}))});
  groups_.TryStartGroups(nullptr, &events_);
  // Missing files are treated differently from full slots: the member is marked done at once
  // instead of trying again, so the group does not stay spawning for an enemy that cannot come.
  for (int i = 0; i < 40; ++i) groups_.UpdateGroups(&events_);
  EXPECT_TRUE(G(0).IsDone(0));
  EXPECT_TRUE(G(0).IsDone(1));
  EXPECT_FALSE(G(0).IsSpawning());
  EXPECT_EQ(manager_->GetLiveCount(), 0);
}

TEST_F(EnemyGroupTest, WithoutAPlaceInTheAreaAGroupMemberAppearsAtTheLead) {
  Provide("en01");
  // A field without ground: every random point is tried and refused.
  CFieldCtrl bare;
  bare.Init();
  struct Case {
    const char* what;
    bool lead;
    CFieldCtrl* field;
    Float4 want;
  };
  const Case cases[] = {{"no field, no lead: the origin", false, nullptr, {0, 0, 0, 1}},
                        {"no field: the lead's place", true, nullptr, {50, 10, -60, 1}},
                        {"no ground in the area: the lead's place", true, &bare, {50, 10, -60, 1}}};
  auto lead = std::make_unique<CCharacter>();
  lead->Reset();
  lead->SetPosition(Float4{50, 10, -60, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_lead = c.lead ? lead.get() : nullptr;
    manager_->ResetCounts();
    Load({Group("EnmGroup", "Group", Five({Member("en01", 1)}))}, c.field);
    groups_.TryStartGroups(nullptr, &events_);
    StepUntilAlive(0, 1);
    CEnemy* placed = nullptr;
    // The scan keeps the highest active slot, which is the newest enemy as long as the slots fill
    // from the bottom, even if one from an earlier case is still out.
    for (int i = 0; i < EnemyManager::kSlots; ++i) {
      if (manager_->Slot(i).IsActive()) placed = &manager_->Slot(i);
    }
    ASSERT_NE(placed, nullptr);
    const Float4 at = placed->Chara().PositionRef();
    EXPECT_FLOAT_EQ(at.x, c.want.x);
    EXPECT_FLOAT_EQ(at.y, c.want.y);
    EXPECT_FLOAT_EQ(at.z, c.want.z);
  }
  // The hook must stop returning the lead before it is released. The field goes last, because the
  // events of the final case were loaded with a pointer to it.
  g_lead = nullptr;
  lead->Release();
  groups_.Release();
  events_.Release();
  bare.Release();
}

TEST_F(EnemyGroupTest, ABossCalledByAFlagLinkSpawnsAtOnceLargeWithoutTheAppearEffect) {
  Provide("en01");
  Load({Group("EnmBoss", "Solo", {Member("en01", 1)}, Link(5, "BossFlag")),
        Group("EnmSolo", "Solo", {Member("en01", 1)}, Link(6))});
  // Started directly, because nothing sets BossFlag and TryStartGroups would find the link not
  // fulfilled. The kind of the link still matters for how the enemy appears.
  G(0).Start();
  groups_.UpdateGroups(&events_);
  EXPECT_EQ(G(0).GetAlive(0), 1);
  const int large_slot = manager_->GetOrdinaryCapacity();
  ASSERT_TRUE(manager_->Slot(large_slot).IsActive());
  EXPECT_TRUE(manager_->Slot(large_slot).IsLarge());
  EXPECT_EQ(manager_->StoredRecord(large_slot).appear_effect, 0);
  // A solo enemy waits out its interval and appears with the effect.
  G(1).Start();
  groups_.UpdateGroups(&events_);
  EXPECT_EQ(G(1).GetAlive(0), 0);
  for (int i = 0; i < 40 && G(1).GetAlive(0) == 0; ++i) groups_.UpdateGroups(&events_);
  ASSERT_EQ(G(1).GetAlive(0), 1);
  // The solo enemy gets slot 0, since the boss went to the large slots and left the ordinary ones
  // free.
  EXPECT_EQ(manager_->StoredRecord(0).appear_effect, 1);
  EXPECT_EQ(manager_->StoredRecord(0).large, 0);
}

// ------------------------------------------------------- starting and ending

TEST_F(EnemyGroupTest, AtMostOneGroupStartsPerCall) {
  Load({Group("EnmSolo", "Solo", {Member("en01", 1)}), Group("EnmSolo", "Solo", {Member("en01", 1)})});
  groups_.TryStartGroups(nullptr, &events_);
  EXPECT_TRUE(G(0).IsStarted());
  EXPECT_FALSE(G(1).IsStarted());
  groups_.TryStartGroups(nullptr, &events_);
  EXPECT_TRUE(G(1).IsStarted());
}

TEST_F(EnemyGroupTest, HeldEventsStopStartsUnlessALinkWaitsForASpecialEvent) {
  // Both groups have the same first link; only the second has a further appear link, of kind 10.
  // While events are frozen the first is passed over and the second still starts in the same call.
  Load({Group("EnmSolo", "Solo", {Member("en01", 1)}),
        Group("EnmSolo", "Solo", {Member("en01", 1)}, Link(6),
              {qv::test::AppearOut2Section(1, {10, "", -1, 3, 0})})});
  events_.SetFlag(kEventFlagFrozen);
  groups_.TryStartGroups(nullptr, &events_);
  EXPECT_FALSE(G(0).IsStarted());
  EXPECT_TRUE(G(1).IsStarted());
  events_.ClearFlag(kEventFlagFrozen);
  groups_.TryStartGroups(nullptr, &events_);
  EXPECT_TRUE(G(0).IsStarted());
}

TEST_F(EnemyGroupTest, AnEscapedGroupResumesOnlyTheMembersWithEnemiesLeft) {
  Load({Group("EnmGroup3", "Group", Five({Member("en01", 2, 1), Member("en02", 1, 0)}))});
  groups_.TryStartGroups(nullptr, &events_);
  CEnemyScene& g = G(0);
  // Member 1 is all down, member 0 has used its reinforcement and lost one.
  g.SetAlive(0, 1);
  g.SetRemaining(0, 1);
  g.SetReinforcementsLeft(0, -1);
  g.SetDone(0, true);
  g.SetRemaining(1, 0);
  g.SetReinforcementsLeft(1, -1);
  g.SetDone(1, true);
  g.SetEscaped(true);
  EXPECT_FALSE(g.IsSpawning());
  groups_.TryStartGroups(nullptr, &events_);
  EXPECT_TRUE(g.IsSpawning());
  EXPECT_FALSE(g.IsEscaped());
  EXPECT_FALSE(g.IsDone(0));
  EXPECT_TRUE(g.IsDone(1));
  EXPECT_EQ(g.GetRemaining(0), 1);
  EXPECT_EQ(g.GetRemaining(1), 0);
  EXPECT_EQ(g.GetReinforcementsLeft(0), -1);
  EXPECT_EQ(g.GetAlive(0), 0);
}

TEST_F(EnemyGroupTest, TheManagersEscapeMarksTheGroupAndItsEnemiesLeave) {
  Provide("en01");
  Load({Group("EnmGroup4", "Group", Five({Member("en01", 1)}))});
  groups_.TryStartGroups(nullptr, &events_);
  StepUntilAlive(0, 1);
  // The number is the one at the end of the group's name, not its index: EnmGroup4 is group 0
  // here, ignores 3 and answers to 4.
  manager_->EscapeGroup(3);
  EXPECT_FALSE(G(0).IsEscaped());
  manager_->EscapeGroup(4);
  EXPECT_TRUE(G(0).IsEscaped());
  EXPECT_TRUE(manager_->Slot(0).IsLeaving());
}

TEST_F(EnemyGroupTest, AnEndedGroupRetiresItsEnemiesUncounted) {
  Provide("en01");
  Load({Group("EnmSolo", "Solo", {Member("en01", 1)}, Link(6),
              {qv::test::EndOutSection({5, "GroupEnds", -1, 0, 0})}),
        Group("EnmSolo", "Solo", {Member("en01", 1)})});
  // Two calls, because each starts only one group.
  for (int i = 0; i < 2; ++i) groups_.TryStartGroups(nullptr, &events_);
  for (int i = 0; i < 40 && (G(0).GetAlive(0) == 0 || G(1).GetAlive(0) == 0); ++i)
    groups_.UpdateGroups(&events_);
  ASSERT_EQ(manager_->GetLiveCount(), 2);
  // End kind 0 after no time: the end link holds at once.
  G(0).EndLink().kind = 0;
  G(0).EndLink().value = 0;
  groups_.TryEndGroups(nullptr, &events_);
  // Ending the group only marks its enemy; this update lets the manager act on it. It must count
  // as no defeat, leaving only the other group's enemy unfinished.
  manager_->Update(1.0f);
  EXPECT_EQ(manager_->GetDefeatCount(), 0);
  EXPECT_EQ(manager_->CountUnfinished(), 1);
  EXPECT_FALSE(G(0).IsSpawning());
  EXPECT_TRUE(G(0).IsStarted());
  EXPECT_TRUE(manager_->Slot(0).IsRetired());
  EXPECT_FALSE(manager_->Slot(1).IsRetired());
}

// ------------------------------------------------------------------ queries

TEST_F(EnemyGroupTest, WithoutGroupsEverythingIsDown) {
  Load({});
  EXPECT_TRUE(groups_.AllDown());
  EXPECT_TRUE(groups_.AllStartedDown());
  Load({Group("EnmSolo", "Solo", {Member("en01", 1)})});
  EXPECT_TRUE(groups_.AllStartedDown()) << "none started";
  EXPECT_FALSE(groups_.AllDown());
}

TEST_F(EnemyGroupTest, QueriesTellStartedAllDownAndUnstartedGroupsApart) {
  Load({Group("EnmGroup1", "Group", Five({Member("en01", 1)})),
        Group("EnmGroup2", "Group", Five({Member("en02", 1)})),
        Group("EnmGroup3", "Group", Five({Member("en03", 1)})),
        Group("EnmSolo2", "Solo", {Member("en04", 1)})});
  // 1 started with an enemy out; 2 all down; 3 and the solo not started.
  G(0).Start();
  G(0).SetAlive(0, 1);
  G(1).Start();
  G(1).SetRemaining(0, 0);
  G(1).SetReinforcementsLeft(0, -1);
  // A group is down only after two checks in a row find nothing left, so one call would leave it
  // not down.
  G(1).CheckAllDown();
  G(1).CheckAllDown();
  // An enemy count in a group that never started. The queries must ignore it, which is why en03
  // and number 3 are expected not alive.
  G(2).SetAlive(0, 1);
  struct Case {
    const char* query;
    int32_t value;
    bool want;
  };
  // Number 4 belongs to no group and is therefore not down. EnmSolo2 also ends in 2 but was never
  // started, and it must not keep number 2 from being down.
  const Case cases[] = {
      {"number down", 1, false},         {"number down", 2, true},         {"number down", 3, false},
      {"number down", 4, false},         {"kind alive", Id("en01"), true}, {"kind alive", Id("en02"), false},
      {"kind alive", Id("en03"), false}, {"kind down", Id("en02"), true},  {"kind down", Id("en01"), false},
      {"number alive", 1, true},         {"number alive", 2, false},       {"number alive", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.query << " " << c.value);
    const std::string q = c.query;
    // The last branch serves any string not matched before it, so a new query name needs a branch
    // of its own.
    const bool got = q == "number down"  ? groups_.IsNumberDown(c.value)
                     : q == "kind alive" ? groups_.IsKindAlive(c.value)
                     : q == "kind down"  ? groups_.IsKindDown(c.value)
                                         : groups_.IsNumberAlive(c.value);
    EXPECT_EQ(got, c.want);
  }
  EXPECT_FALSE(groups_.AllStartedDown());
  EXPECT_FALSE(groups_.AllDown());
  // The links of the events ask the same.
  EventLink link{};
  link.Clear();
  // Kind 4 asks whether the numbered group is down, kind 13 whether it is alive and kind 3 whether
  // a character id is down. They reach these groups through the record given in Load, and must
  // agree with the direct queries above.
  link.kind = 4;
  link.value = 2;
  EXPECT_EQ(events_.CheckLink(link, nullptr), 1);
  link.kind = 13;
  link.value = 1;
  EXPECT_EQ(events_.CheckLink(link, nullptr), 1);
  link.kind = 3;
  link.value = Id("en01");
  EXPECT_EQ(events_.CheckLink(link, nullptr), 0);
  // A rewind forgets every start.
  groups_.RewindAll();
  EXPECT_TRUE(groups_.AllStartedDown());
  EXPECT_FALSE(groups_.IsNumberDown(2));
}

}  // namespace
