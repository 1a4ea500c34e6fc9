// The stage events over event blocks the stage-layout writer makes: the
// controller's services point at recording doubles of the enemy manager,
// the enemy groups, the field objects and the items, the party is a lead
// character the cases move through the areas frame by frame, the display's
// goal line is a fake stage hook, and effects play on the effect controller
// over its manager.
#include "stage/events/event_ctrl.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/character/character.h"
#include "effect/fx3_ctrl.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "stage/ai/enemy_manager.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage/items/item_ctrl.h"
#include "stage/stage_hooks.h"
#include "support/cat_writer.h"
#include "support/eff_mgr_rig.h"
#include "support/effect_pack_writer.h"
#include "support/scenario_rig.h"
#include "support/stage_layout_writer.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::AppearOutSection;
using qv::test::EndOutSection;
using qv::test::EventValueSection;
using qv::test::LayoutLinkPlan;
using qv::test::LayoutSectionPlan;
using qv::test::StageLayoutRecordPlan;

// Points at the running test's log_. It is null outside a test, and Log then drops the entry, so a
// double may be called at any time. The doubles write into this one list, which is how the order
// of calls between different services can be compared.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& entry) {
  if (g_log != nullptr) g_log->push_back(entry);
}

// Commands leave a log entry, while the plain counts answer from fields a case sets and stay out
// of the log. GetTargetedEnemy does both, because its entry is the visible sign that a talk area's
// handler ran.
class RecordingEnemies : public EnemyManager {
 public:
  int GetDefeatCount() const override { return defeats; }
  void EscapeGroup(int group) override { Log("escape " + std::to_string(group)); }
  CCharacter* GetTargetedEnemy() override {
    Log("targeted");
    return targeted;
  }
  int CountUnfinished() const override { return unfinished; }
  int defeats = 0;
  int unfinished = 0;
  CCharacter* targeted = nullptr;
};

// The three passes log their order, and the queries compare with one chosen value each. The
// defaults of -100 match no kind or number the cases ask for, so a double nobody has set up
// answers false to every kind and number.
class RecordingGroups : public CEnemySceneCtrl {
 public:
  void UpdateGroups(CEventCtrl*) override { Log("groups.update"); }
  void TryEndGroups(const Float4*, CEventCtrl*) override { Log("groups.end"); }
  void TryStartGroups(const Float4*, CEventCtrl*) override { Log("groups.start"); }
  bool IsKindDown(int32_t kind) const override { return kind == down_kind; }
  // all_down makes every number count as down, while IsKindDown does not look at it. A case that
  // sets all_down therefore changes the answers about numbers only.
  bool IsNumberDown(int32_t number) const override { return number == down_number || all_down; }
  bool IsKindAlive(int32_t kind) const override { return kind == alive_kind; }
  bool IsNumberAlive(int32_t number) const override { return number == alive_number; }
  bool AllDown() const override { return all_down; }
  int GetGroupCount() const override { return groups; }
  int32_t down_kind = -100, down_number = -100, alive_kind = -100, alive_number = -100;
  bool all_down = false;
  int groups = 0;
};

// These two passes share the log with the group passes, so the last test can check how the object
// steps fall between them.
class RecordingObjects : public CFieldObjectCtrl {
 public:
  void UpdateEnd(const Float4*, CEventCtrl*) override { Log("objects.end"); }
  void UpdateAppear(const Float4*, CEventCtrl*) override { Log("objects.appear"); }
};

class RecordingItems : public CItemCtrl {
 public:
  // Logs the kind, the x position and the value; the four switches and the second vector are left
  // out. The cast to int keeps the text short and exact: 500.0f becomes "500", where
  // std::to_string of a float would give "500.000000".
  int Spawn(int kind, const Float4& position, bool, bool, bool, bool, const Float4*, int value) override {
    Log("item " + std::to_string(kind) + " at " + std::to_string(static_cast<int>(position.x)) + " value " +
        std::to_string(value));
    return 0;
  }
};

// The party the events see.
CCharacter* g_lead = nullptr;
// The hook lambdas capture nothing, so what they read and write has to live in globals. SetUp puts
// them back before each test.
int g_pad_mode = 0;
int g_full_gauges = 0;
bool g_party_down = false;
// -1 means that no goal line has been shown, since entries count from 0.
int g_goal_entry = -1;

// An area event of the name, centred at (x, 0, z), 100 across and 200
// high.
StageLayoutRecordPlan Area(const std::string& name, float x, float z,
                           std::vector<LayoutSectionPlan> sections) {
  StageLayoutRecordPlan p;
  p.name = name;
  p.position = {x, 0.0f, z};
  // The scale is the full width, so an area reaches 50 to each side of its centre: one at x = 80
  // covers 30 to 130. The cases that walk between areas depend on this.
  p.scale = {100.0f, 200.0f, 100.0f};
  p.sections = std::move(sections);
  return p;
}

// Link kind 0, which holds while the point lies in the event's own area.
LayoutLinkPlan InArea() { return {0, "", -1, 0, 0}; }
// End link kind 0 with its time in whole seconds. At the pacing SetUp chooses, one second is 60
// frames, and 0 ends at once.
LayoutSectionPlan EndAfter(int seconds) { return EndOutSection({0, "", -1, seconds, 0}); }

// A case usually builds records, calls Load, moves the lead with MoveTo, runs frames with Step and
// then compares Handlers or the controller's flags, slots and events. SetUp and TearDown surround
// this with the memory arena, the named areas and the hooks, all of which are global and must be
// put back.
class EventCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena comes before the named areas, and TearDown gives them back in the opposite order.
    // The assertion ends the set-up at once if there is no memory to work on.
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    SetPacingMode(0);
    // The factor is global, and the end-link test raises it to 3. Setting it to 1 here keeps the
    // frame counts of the other cases, such as 60 for a second, independent of the order in which
    // tests run.
    GetPacingState().factor = 1.0f;
    g_log = &log_;
    lead_ = std::make_unique<CCharacter>();
    g_lead = lead_.get();
    g_pad_mode = 0;
    g_full_gauges = 0;
    g_party_down = false;
    g_goal_entry = -1;
    // Far from the areas the cases place, so nothing fires until a case moves the lead on purpose.
    MoveTo(10000.0f, 0.0f, 10000.0f);
    // Static storage keeps the address handed to SetEventPartyHooks valid after SetUp returns. The
    // lambdas read the globals at each call, so a case can change the lead or the pad mode between
    // two frames.
    static constexpr EventPartyHooks kParty{
        .lead = [] { return g_lead; },
        .get_pad_mode = [] { return g_pad_mode; },
        .set_pad_mode = [](int mode) { g_pad_mode = mode; },
        .grant_full_gauge =
            [] {
              ++g_full_gauges;
              return 1;
            },
        .both_down = [] { return g_party_down; },
    };
    SetEventPartyHooks(&kParty);
    StageHooks hooks;
    hooks.set_goal = [](int entry) { g_goal_entry = entry; };
    SetStageHooks(hooks);
    ResetStageState();
    events_.Init();
  }

  void TearDown() override {
    // Released first, while the hooks, the log and the named areas are all still in place.
    events_.Release();
    SetEventPartyHooks(nullptr);
    SetStageHooks(StageHooks{});
    g_log = nullptr;
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // The block loaded with every service a double, then started.
  void Load(const std::vector<StageLayoutRecordPlan>& records, int variant = 3) {
    block_ = qv::test::BuildLayoutBlock(records);
    LoadBytes(block_, variant);
  }
  void LoadBytes(const std::vector<uint8_t>& bytes, int variant = 3) {
    // Load passes block_ itself, which makes this a self-assignment that leaves the vector
    // unchanged. For other callers the copy matters: the record below points into block_, and the
    // fixture's member outlives the caller's bytes.
    block_ = bytes;
    EventStageRecord record;
    record.enemies = &enemies_;
    record.enemy_scene = &groups_;
    record.scene_data = block_.data();
    record.scene_data_size = block_.size();
    record.objects = &objects_;
    record.items = &items_;
    events_.LoadStage(record, variant);
    events_.Start();
    // Whatever loading and starting wrote is dropped, so a case sees only what its own frames
    // cause.
    log_.clear();
  }

  void MoveTo(float x, float y, float z) {
    Float4 at{x, y, z, 1.0f};
    lead_->SetPosition(at);
  }
  void Step(int frames = 1) {
    // Several frames are separate updates, not one long one, so entering, leaving and timers are
    // judged frame by frame.
    for (int i = 0; i < frames; ++i) events_.Update(1.0f);
  }
  // The log's entries other than the groups' and objects' per-frame calls.
  std::vector<std::string> Handlers() {
    std::vector<std::string> out;
    for (const std::string& e : log_) {
      // rfind with position 0 tests only the start of the text, so it works as a prefix check. A
      // frame that logs "groups.update", "escape 2" and "objects.end" comes back as just "escape
      // 2". The log is emptied as well, so the next call reports only later frames.
      if (e.rfind("groups.", 0) != 0 && e.rfind("objects.", 0) != 0) out.push_back(e);
    }
    log_.clear();
    return out;
  }

  std::vector<std::string> log_;
  std::unique_ptr<CCharacter> lead_;
  RecordingEnemies enemies_;
  RecordingGroups groups_;
  RecordingObjects objects_;
  RecordingItems items_;
  CEventCtrl events_;
  std::vector<uint8_t> block_;
};

// ------------------------------------------------------------------ loading

TEST_F(EventCtrlTest, RecordsSetTheParametersTheirSectionsName) {
  // One record for each event kind under test, with floors twice. Their order in Load is the index
  // used in the table below, so a new record must go at the end or shift the table.
  StageLayoutRecordPlan boss;
  boss.name = "BossEvent1_x";
  StageLayoutRecordPlan warp_pos;
  warp_pos.name = "WarpPos";
  warp_pos.sections = {qv::test::PosWarpSection(1), qv::test::PosRoomSection(77, 2, "Room")};
  StageLayoutRecordPlan effect;
  effect.name = "Effect";
  effect.sections = {qv::test::EffectOutSection(0, 1)};
  Load({
      Area("AreaAdv4", 0, 0, {qv::test::AdvEventSection("Story_0123456789ab", InArea())}),
      Area("AreaWarp", 0, 0, {EventValueSection("WarpOut", 7, InArea())}),
      Area("AreaFloor", 0, 0, {qv::test::WarpFloorSection(3, 8, InArea())}),
      Area("AreaFloor", 0, 0, {qv::test::WarpFloorSection(4, 9, InArea())}),
      warp_pos,
      Area("AreaMission", 0, 0, {qv::test::MissionOutSection(1, 2, 3, InArea())}),
      effect,
      Area("AreaState", 0, 0, {EventValueSection("StateChange", 9, InArea())}),
      Area("AreaTutorial", 0, 0, {EventValueSection("TutorialOut", 3, InArea())}),
      Area("AreaEscape", 0, 0, {EventValueSection("EscapeOut", 5, InArea())}),
      Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 6, InArea())}),
      boss,
      Area("Goal", 0, 0, {}),
  });
  // The table reads events up to index 12, so a shorter list has to stop the test here.
  ASSERT_EQ(events_.GetEventCount(), 13);
  struct Case {
    int index;
    int32_t kind, number, a, b, name_hash, warp_mode, link_a;
  };
  // The parameters are signed and the hash is not. The cast keeps the 32 bits, so the comparison
  // is exact even where the value turns negative.
  const int32_t room = static_cast<int32_t>(HashName("Room"));
  // -1 marks a parameter that no section set. A tutorial's value is stored moved up by 12: 3 gives
  // 15 here, and 1 gives 13 in the tutorial test.
  const Case cases[] = {
      {0, kEventAreaAdv, 4, -1, -1, 0, -1, 0},
      {1, kEventAreaWarp, -1, 7, -1, 0, 99, 0},
      {2, kEventAreaFloor, 1, 8, 3, 0, 1, 0},  // variant 3 reaches floor 3
      {3, kEventAreaFloor, 0, 9, 4, 0, 0, 0},
      {4, kEventWarpPos, -1, 77, 0, room, -1, -1},
      {5, kEventAreaMission, -1, -1, -1, 0, -1, 0},
      {6, kEventEffect, -1, 0, 1, 0, -1, 6},  // plays on its own
      {7, kEventAreaState, -1, 9, -1, 0, -1, 0},
      {8, kEventAreaTutorial, -1, 15, -1, 0, -1, 0},
      {9, kEventAreaEscape, -1, 5, -1, 0, -1, 0},
      {10, kEventAreaItem, -1, 6, -1, 0, -1, 0},
      {11, kEventBossEvent1, -1, -1, -1, 0, -1, -1},
      {12, kEventGoal, -1, -1, -1, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const CEvent* e = events_.GetEvent(c.index);
    EXPECT_EQ(e->GetParam(CEvent::kParamKind), c.kind);
    EXPECT_EQ(e->GetParam(CEvent::kParamNumber), c.number);
    EXPECT_EQ(e->GetParam(CEvent::kParamA), c.a);
    EXPECT_EQ(e->GetParam(CEvent::kParamB), c.b);
    EXPECT_EQ(e->GetParam(CEvent::kParamNameHash), c.name_hash);
    EXPECT_EQ(e->GetParam(CEvent::kParamWarpMode), c.warp_mode);
    EXPECT_EQ(e->link_a.kind, c.link_a);
    // Bit 0 of the status says that the event has appeared. Without an appear link there is
    // nothing to wait for, so it is set from the start; with a link it stays 0 until the link
    // holds.
    EXPECT_EQ(e->status_bits & 1, c.link_a == -1 ? 1 : 0);
  }
  // The name has 18 characters. Nineteen is the longest that loads, as the test of bad blocks
  // shows.
  EXPECT_STREQ(events_.GetEvent(0)->adv_name, "Story_0123456789ab");
  const CEvent* mission = events_.GetEvent(5);
  // The second and third values change places on loading: the section's 1, 2, 3 is kept as 1, 3,
  // 2.
  EXPECT_EQ(mission->mission[0], 1);
  EXPECT_EQ(mission->mission[1], 3);
  EXPECT_EQ(mission->mission[2], 2);
  // The start of the name gives the kind, but the hash covers the whole name with its "_x" ending.
  EXPECT_EQ(events_.GetBossEventName(), HashName("BossEvent1_x"));
  EXPECT_EQ(events_.GetEvent(11)->GetParam(CEvent::kParamBossHash),
            static_cast<int32_t>(HashName("BossEvent1_x")));
}

// Each value lies just past a limit or below zero: 9 is a state and 10 is not, 3 is a tutorial and
// 4 is not. The events still load and count; only the parameter reads -1.
TEST_F(EventCtrlTest, IndicesOutsideTheirTablesReadAsNone) {
  StageLayoutRecordPlan warp;
  warp.name = "WarpPos";
  warp.sections = {qv::test::PosWarpSection(2)};
  StageLayoutRecordPlan room;
  room.name = "WarpPos";
  room.sections = {qv::test::PosRoomSection(1, 4, "R")};
  StageLayoutRecordPlan effect;
  effect.name = "Effect";
  effect.sections = {qv::test::EffectOutSection(1, 0)};
  Load({Area("AreaState", 0, 0, {EventValueSection("StateChange", 10, InArea())}),
        Area("AreaState", 0, 0, {EventValueSection("StateChange", -2, InArea())}),
        Area("AreaTutorial", 0, 0, {EventValueSection("TutorialOut", 4, InArea())}),
        Area("AreaTutorial", 0, 0, {EventValueSection("TutorialOut", -1, InArea())}), warp, room, effect});
  ASSERT_EQ(events_.GetEventCount(), 7);
  // The first five are the two states, the two tutorials and the warp position with index 2.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(events_.GetEvent(i)->GetParam(CEvent::kParamA), -1) << i;
  EXPECT_EQ(events_.GetEvent(5)->GetParam(CEvent::kParamA), 1);
  EXPECT_EQ(events_.GetEvent(5)->GetParam(CEvent::kParamB), -1) << "room index 4";
  // An effect of no id plays nothing and gets no link of its own.
  EXPECT_EQ(events_.GetEvent(6)->GetParam(CEvent::kParamA), -1);
  EXPECT_EQ(events_.GetEvent(6)->link_a.kind, -1);
  // A rejected tutorial index requests nothing.
  MoveTo(0, 0, 0);
  // The lead now stands in both tutorial areas, so their links hold and only the rejected index
  // keeps the flag clear.
  Step();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagTutorial));
}

TEST_F(EventCtrlTest, BadBlocksKeepWhatCouldBeRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int events;
  };
  const auto record = [](const StageLayoutRecordPlan& p) { return qv::test::BuildStageLayoutRecord(p); };
  const std::vector<uint8_t> start = record(Area("Start", 1, 2, {}));
  const std::vector<uint8_t> adv20 =
      record(Area("AreaAdv", 0, 0, {qv::test::AdvEventSection(std::string(20, 'a'), InArea())}));
  const std::vector<uint8_t> adv19 =
      record(Area("AreaAdv", 0, 0, {qv::test::AdvEventSection(std::string(19, 'a'), InArea())}));
  std::vector<uint8_t> cut = record(Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 1, InArea())}));
  // Two bytes short, the last record begins properly and then runs out in its final section.
  cut.resize(cut.size() - 2);
  // Writes the count apart from the records, so that the two can disagree.
  auto block = [](int32_t count, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out;
    qv::test::PutLayoutI32(&out, count);
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
  };
  // Reading stops at the first record that cannot be used and keeps those before it. With the
  // 20-character name in the middle, the good third record is not reached, which leaves one event
  // of three. The huge count shows that the bytes set the end, not the number in front of them.
  const Case cases[] = {
      {"a count far past the bytes", block(1000000000, {start, start}), 2},
      {"a negative count", block(-5, {start}), 0},
      {"a record cut short at the end", block(3, {start, start, cut}), 2},
      {"an AdvEvent name of 20 characters", block(3, {start, adv20, start}), 1},
      {"an AdvEvent name of 19 characters", block(2, {start, adv19}), 2},
      {"fewer than four bytes", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events_.Release();
    // The cases share one controller, so each starts from a fresh Init and cannot pass on events
    // left from the one before.
    events_.Init();
    LoadBytes(c.bytes);
    EXPECT_EQ(events_.GetEventCount(), c.events);
    Float4 position, rotation;
    // Each block that yields any event begins with Start at (1, 2). Finding it proves that the
    // kept record is whole, and not finding it proves that a refused block left nothing.
    EXPECT_EQ(events_.FindStartTransform(&position, &rotation), c.events > 0);
    if (c.events > 0) {
      EXPECT_EQ(position.x, 1.0f);
      EXPECT_EQ(position.z, 2.0f);
    }
    // Nothing is compared here: the frames only have to run through on what was loaded.
    Step(2);
  }
}

TEST_F(EventCtrlTest, AStageWithoutEventsReservesNothingAndAnswersNoQuery) {
  Load({});
  EXPECT_EQ(events_.GetEventCount(), 0);
  // The event memory is a named area made on demand. With no events none is reserved, so the name
  // is unknown and the index is -1.
  EXPECT_EQ(GetGameMem()->FindAreaIndex("EVT_OBJ_MEM"), -1);
  // Filled with 5 beforehand, so the zero read afterwards proves that a failed search writes its
  // outputs instead of leaving them alone.
  Float4 position{5, 5, 5, 5}, rotation{5, 5, 5, 5};
  EXPECT_FALSE(events_.FindStartTransform(&position, &rotation));
  EXPECT_EQ(position.x, 0.0f);
  EXPECT_FALSE(events_.FindEventTransform(kEventClearPos, -1, &position, &rotation));
  EXPECT_FALSE(events_.FindCosBreakTransform({0, 0, 0, 1}, &position, &rotation));
  EXPECT_EQ(events_.GetBossEventName(), 0u);
  Float4 corners[4];
  EXPECT_FALSE(events_.GetArea(corners, kEventAreaGoal, -1));
  // Room for sixteen areas of four corners each, the most that CollectAreas writes.
  Float4 areas[16 * 4];
  EXPECT_EQ(events_.CollectAreas(areas, kEventAreaCheck, -1), 0);
  EXPECT_EQ(events_.GetSlot(0), nullptr);
  Step(3);
}

TEST_F(EventCtrlTest, TheFieldPackagesEventsFollowTheStagesWithOrWithoutAVersion) {
  struct Case {
    const char* what;
    bool versioned;
    int32_t count;    // -1: the records' number
    int stage_bytes;  // the stage block cut to this many bytes; -1: whole
    int events;
  };
  // A stage block of fewer bytes than its count holds no events; the
  // field's still follow.
  const Case cases[] = {
      {"with the version header", true, -1, -1, 3},  {"without it", false, -1, -1, 3},
      {"a count past its bytes", false, 500, -1, 3}, {"an empty stage block", true, -1, 0, 2},
      {"a stage block of 2 bytes", true, -1, 2, 2},  {"a stage block of 3 bytes", false, -1, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events_.Release();
    events_.Init();
    CFieldCtrl field;
    field.Init();
    qv::test::CatGroup group;
    group.type = 9;
    group.entryNames = true;
    // The package holds two events, ClearPos and Start3. c.versioned chooses whether a version
    // header stands before them, and c.count may claim more records than are there.
    group.entries.push_back(qv::test::CatEntry::Bytes(
        "data", qv::test::BuildFieldEventEntry({Area("ClearPos", 7, 0, {}), Area("Start3", 8, 0, {})},
                                               c.versioned, c.count)));
    qv::test::CatPlan plan;
    plan.groups.push_back(group);
    plan.names.present = true;
    const std::vector<uint8_t> bytes = qv::test::CatBytes(plan);
    const char* why = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(field.GetFieldChunk(), GetGameMem()->FindArea("FIELD_MEM"), "field/t01.cat",
                                  bytes.data(), bytes.size(), &why))
        << (why != nullptr ? why : "");
    block_ = qv::test::BuildLayoutBlock({Area("Start", 1, 0, {})});
    // The count alone takes four bytes, so blocks of 0, 2 or 3 bytes have no readable count and
    // give no stage events.
    if (c.stage_bytes >= 0) block_.resize(static_cast<size_t>(c.stage_bytes));
    EventStageRecord record;
    record.scene_data = block_.data();
    record.scene_data_size = block_.size();
    record.field = &field;
    record.area_name = "EVT_TEST_MEM";
    events_.LoadStage(record, 3);
    EXPECT_EQ(events_.GetEventCount(), c.events);
    ASSERT_GE(events_.GetEventCount(), 2);
    // Stage events come first and the field's follow. With three events the list is Start,
    // ClearPos, Start3; with the stage block cut away it is ClearPos, Start3. Counting from the
    // end therefore finds the field's pair in both.
    EXPECT_EQ(events_.GetEvent(0)->Kind(), c.events == 3 ? kEventStart : kEventClearPos);
    EXPECT_EQ(events_.GetEvent(c.events - 2)->Kind(), kEventClearPos);
    EXPECT_EQ(events_.GetEvent(c.events - 1)->GetParam(CEvent::kParamNumber), 3);
    // The record named its own memory area, and the events were reserved under that name.
    EXPECT_GE(GetGameMem()->FindAreaIndex("EVT_TEST_MEM"), 0);
    // The events go before the field, because the record they were loaded from points at it and it
    // lives only for this turn of the loop.
    events_.Release();
    field.Release();
  }
}

// ----------------------------------------------------------- order, flags

TEST_F(EventCtrlTest, TriggersOfOneFrameRunByKindAndTheStoryRequestStopsTheUpdate) {
  // Load order differs from running order on purpose. The talk area is loaded first and runs last,
  // and the item at x = 500 shares a kind with the one at 0 but is out of reach.
  Load({Area("AreaTalk", 0, 0, {AppearOutSection(InArea())}),
        Area("AreaAdv", 0, 0, {qv::test::AdvEventSection("", InArea())}),
        Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 4, InArea())}),
        Area("AreaEscape", 0, 0, {EventValueSection("EscapeOut", 2, InArea())}),
        Area("AreaItem", 500, 0, {EventValueSection("ItemOut", 5, InArea())})});
  MoveTo(0, 0, 0);
  Step();
  // Kinds 11, 13, 14 (no call of its own), 16.
  EXPECT_EQ(Handlers(), (std::vector<std::string>{"escape 2", "item 4 at 0 value 1", "targeted"}));
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagStory));
  EXPECT_EQ(events_.GetSlot(1), events_.GetEvent(1));
  EXPECT_EQ(events_.GetEvent(1)->busy, 1);
  EXPECT_EQ(events_.GetEvent(0)->busy, 1) << "no enemy is targeted";
  // From now on the update stops after the group step: the other item area
  // does nothing until the restart.
  MoveTo(500, 0, 0);
  Step(3);
  // The whole log is compared here, not Handlers, because the missing "groups.end" and object
  // entries are the proof that the update stopped early.
  EXPECT_EQ(log_, (std::vector<std::string>{"groups.update", "groups.update", "groups.update"}));
  log_.clear();
  events_.Restart();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagStory));
  EXPECT_EQ(events_.GetSlot(1), nullptr);
  Step();
  // The lead still stands at 500, so the second item fires in the first frame after the restart:
  // the stopped frames did not use it up.
  EXPECT_EQ(Handlers(), (std::vector<std::string>{"item 5 at 500 value 1"}));
}

TEST_F(EventCtrlTest, TheTutorialHoldsEveryTriggerAndEndLinkUntilItIsReleased) {
  Load({Area("AreaTutorial", 0, 0, {EventValueSection("TutorialOut", 1, InArea())}),
        Area("AreaItem", 500, 0, {EventValueSection("ItemOut", 1, InArea())}),
        Area("AreaState", 500, 0, {EventValueSection("StateChange", 3, InArea()), EndAfter(0)})});
  MoveTo(0, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagTutorial));
  ASSERT_EQ(events_.GetSlot(0), events_.GetEvent(0));
  // The section's 1 moved up by 12, the number under which the request is kept.
  EXPECT_EQ(events_.GetSlot(0)->GetParam(2), 13);
  MoveTo(500, 0, 0);
  // The lead stands in the item area and the state area for five frames, and neither may act while
  // the tutorial is open.
  Step(5);
  EXPECT_TRUE(Handlers().empty());
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagState));
  events_.ReleaseTutorial();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagTutorial));
  EXPECT_EQ(events_.GetSlot(0), nullptr);
  Step();
  EXPECT_EQ(Handlers(), (std::vector<std::string>{"item 1 at 500 value 1"}));
  // Both waiting areas act in the first free frame. The state's end link of 0 seconds does not
  // take the flag away within that frame.
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagState));
  // The tutorial area was consumed: it requests nothing again.
  MoveTo(0, 0, 0);
  Step();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagTutorial));
  // A restart clears the flag and lets the area request again.
  events_.SetFlag(kEventFlagTutorial);
  events_.Restart();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagTutorial));
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagTutorial));
}

TEST_F(EventCtrlTest, WarpFloorAndDockRequestsStopTheUpdateUntilRestart) {
  struct Case {
    const char* name;
    LayoutSectionPlan section;
    int flag;
    int slot;
  };
  // Each kind stops the update through its own flag and leaves its event in its own slot. The dock
  // shares flag and slot 1 with the story.
  const Case cases[] = {
      {"AreaWarp", EventValueSection("WarpOut", 1, InArea()), kEventFlagWarp, 2},
      {"AreaFloor", qv::test::WarpFloorSection(1, 2, InArea()), kEventFlagFloor, 3},
      {"AreaDock", AppearOutSection(InArea()), kEventFlagStory, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.Release();
    events_.Init();
    Load({Area(c.name, 0, 0, {c.section}),
          Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 1, InArea())})});
    MoveTo(0, 0, 0);
    Step();
    EXPECT_TRUE(events_.IsFlagSet(c.flag));
    EXPECT_EQ(events_.GetSlot(c.slot), events_.GetEvent(0));
    EXPECT_EQ(Handlers().size(), 1u) << "the item of the same frame still comes";
    // The item's used mark is taken off by hand. It could fire again now, so the silence of the
    // next two frames must come from the stopped update.
    events_.GetEvent(1)->consumed = 0;
    Step(2);
    EXPECT_TRUE(Handlers().empty());
    events_.Restart();
    EXPECT_FALSE(events_.IsFlagSet(c.flag));
    Step();
    // The restart frees both areas, and again the item is handled in the frame in which the
    // request is made.
    EXPECT_EQ(Handlers().size(), 1u);
  }
}

TEST_F(EventCtrlTest, ASecondLinkNeedsBothOrEither) {
  // Gives the flag store a row named EvOn, which SetFlagValue and the kind 5 link look up by name.
  const qv::test::InstalledScenario scenario({{{0, 1, "EvOn", 0, 0}}, {}, {}, {}});
  struct Case {
    int32_t mode;
    bool flag;
    bool inside;
    bool fires;
  };
  // Mode 0 needs both links and mode 1 is content with one. The rows where a single link holds
  // tell the modes apart: flag without area is false in mode 0 and true in mode 1.
  const Case cases[] = {{0, true, true, true},  {0, false, true, false}, {0, true, false, false},
                        {1, false, true, true}, {1, true, false, true},  {1, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.flag ? " flag" : " no flag") +
                 (c.inside ? " inside" : " outside"));
    events_.Release();
    events_.Init();
    SetFlagValue("EvOn", c.flag ? 1 : 0);
    // The extra section carries the flag link and the item section the area link, so each can be
    // switched alone through c.flag and c.inside.
    Load({Area("AreaItem", 0, 0,
               {qv::test::AppearOut2Section(c.mode, {5, "EvOn", -1, 0, 0}),
                EventValueSection("ItemOut", 2, InArea())})});
    MoveTo(c.inside ? 0.0f : 500.0f, 0, 0);
    Step();
    EXPECT_EQ(Handlers().size(), c.fires ? 1u : 0u);
    // The appeared bit goes on together with the handler, so an event whose links failed is still
    // waiting for them.
    EXPECT_EQ(events_.GetEvent(0)->status_bits & 1, c.fires ? 1 : 0);
  }
}

TEST_F(EventCtrlTest, SpecialEventsAndTalkAreasWaitForTheirConditions) {
  Load({Area("AreaTalk", 0, 0, {AppearOutSection(InArea())}),
        Area("AreaMission", 0, 0, {qv::test::MissionOutSection(4, 0, 0, InArea())}),
        Area("AreaMission", 0, 0, {qv::test::MissionOutSection(2, 0, 0, InArea())})});
  // A targeted enemy keeps the talk area waiting.
  CCharacter enemy;
  // Any character will do, as only whether the pointer is null matters here.
  enemies_.targeted = &enemy;
  MoveTo(0, 0, 0);
  Step();
  EXPECT_EQ(events_.GetEvent(0)->busy, 0);
  enemies_.targeted = nullptr;
  // The enemy is gone, so flag 7 is now the one thing that keeps the talk area waiting.
  events_.SetFlag(kEventFlagSpecial7);
  Step();
  EXPECT_EQ(events_.GetEvent(0)->busy, 0) << "flag 7 holds it";
  events_.ClearFlag(kEventFlagSpecial7);
  Step();
  EXPECT_EQ(events_.GetEvent(0)->busy, 1);

  // Pending: flag 6 or 7 and slot 5 holding an event whose first mission
  // value is not 4.
  EXPECT_FALSE(events_.IsSpecialEventPending());
  events_.SetFlag(kEventFlagSpecial6);
  // Event 1 carries the mission value 4 and event 2 the value 2. With flag 6 set both times, the
  // swap of the slot alone changes the answer from no to yes.
  events_.SetSlot(5, events_.GetEvent(1));
  EXPECT_FALSE(events_.IsSpecialEventPending());
  events_.SetSlot(5, events_.GetEvent(2));
  EXPECT_TRUE(events_.IsSpecialEventPending());
  // The reset acts only with flag 5 set.
  events_.ResetSpecialEvent();
  EXPECT_EQ(events_.GetSlot(5), events_.GetEvent(2));
  events_.SetFlag(kEventFlagFrozen);
  // The same call as before now works, because flag 5 is set. It empties slot 5 and clears that
  // flag, which also ends the pending state.
  events_.ResetSpecialEvent();
  EXPECT_EQ(events_.GetSlot(5), nullptr);
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagFrozen));
  EXPECT_FALSE(events_.IsSpecialEventPending());
}

TEST_F(EventCtrlTest, MissingServicesSkipTheirHandlers) {
  block_ =
      qv::test::BuildLayoutBlock({Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 2, InArea())}),
                                  Area("AreaEscape", 0, 0, {EventValueSection("EscapeOut", 1, InArea())}),
                                  Area("AreaTalk", 0, 0, {AppearOutSection(InArea())})});
  // Only the bytes are filled in, so enemies, groups, objects and items stay unset, unlike in
  // LoadBytes.
  EventStageRecord record;
  record.scene_data = block_.data();
  record.scene_data_size = block_.size();
  events_.LoadStage(record, 0);
  events_.Start();
  // With this flag the group start pass takes part in the frame, so it too has to cope with
  // missing groups.
  events_.SetFlag(kEventFlagPlay);
  MoveTo(0, 0, 0);
  Step(2);
  // Without an item service the event is not marked as used, and without an enemy manager the talk
  // area does not become busy, although the lead stands in both.
  EXPECT_EQ(events_.GetEvent(0)->consumed, 0);
  EXPECT_EQ(events_.GetEvent(2)->busy, 0);
  EXPECT_TRUE(log_.empty());
  // Without a lead no area holds.
  g_lead = nullptr;
  // No position to test against: the frame only has to run through.
  Step();
}

// ------------------------------------------------------ per-entry triggers

TEST_F(EventCtrlTest, AMenuAreaFiresOncePerEntry) {
  Load({Area("AreaMenu", 0, 0, {AppearOutSection(InArea()), EndAfter(1)})});
  // A value other than the menu's own 7, so that the check after the end link shows the earlier
  // mode being put back and not a fixed one.
  g_pad_mode = 3;
  // Inside when play starts: it must be left first.
  MoveTo(0, 0, 0);
  Step(5);
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagCameraHeld));
  MoveTo(500, 0, 0);
  Step();
  MoveTo(0, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagCameraHeld));
  EXPECT_EQ(events_.GetSlot(7), events_.GetEvent(0));
  // The menu area switches the pad to mode 7 and keeps the old mode for the end link.
  EXPECT_EQ(g_pad_mode, 7);
  // The end link gives control back a second later.
  Step(59);
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagCameraHeld));
  Step();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagCameraHeld));
  EXPECT_EQ(events_.GetSlot(7), nullptr);
  EXPECT_EQ(g_pad_mode, 3);
  // Staying inside does not fire it again; the end link holding on does
  // not touch the pad mode.
  g_pad_mode = 0;
  Step(120);
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagCameraHeld));
  EXPECT_EQ(g_pad_mode, 0);
  // Out for one frame and in again fires it.
  MoveTo(500, 0, 0);
  Step();
  MoveTo(0, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagCameraHeld));
  EXPECT_EQ(g_pad_mode, 7);
  // After a restart a lead inside must leave again.
  events_.Restart();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagCameraHeld));
  Step(3);
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagCameraHeld));
}

TEST_F(EventCtrlTest, AStateAreaAppliesOncePerEntry) {
  Load({Area("AreaState", 0, 0, {EventValueSection("StateChange", 3, InArea())}),
        Area("AreaState", 80, 0, {EventValueSection("StateChange", 5, InArea())})});
  MoveTo(0, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagState));
  EXPECT_EQ(events_.GetSlot(6), events_.GetEvent(0));
  // Into the overlapping second area without leaving every area: nothing
  // new is applied.
  MoveTo(40, 0, 0);
  Step();
  MoveTo(80, 0, 0);
  Step(3);
  EXPECT_EQ(events_.GetSlot(6), events_.GetEvent(0));
  // Out of every area: the flag clears; the next entry applies again.
  MoveTo(500, 0, 0);
  Step();
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagState));
  MoveTo(80, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagState));
  // Entered from outside, the second area now takes slot 6, so it was the unbroken stay that held
  // it back before.
  EXPECT_EQ(events_.GetSlot(6), events_.GetEvent(1));
}

// ------------------------------------------------------------------ effects

class EventEffectTest : public EventCtrlTest {
 protected:
  void SetUp() override {
    EventCtrlTest::SetUp();
    // The base set-up has already made the memory and the event controller. The effects are added
    // here, before a case loads its stage, since markers start during Load.
    ASSERT_TRUE(GetFx3Ctrl()->InitWith(fx_.Info(), fx_.Arena1()));
    qv::test::EffectPackPlan pack;
    // Two effects with the numbers 0 and 40, each limited to 99 running at once, a limit the
    // marker test uses up.
    for (int id : {0, 40})
      pack.effects.push_back(qv::test::EffectPackEffect(id, false, 99, qv::test::PointEffect(0)));
    const std::vector<uint8_t> bytes = qv::test::BuildEffectPack(pack);
    ASSERT_TRUE(GetFx3Ctrl()->LoadPackFromMemory(HashName("act"), bytes.data(), bytes.size(), nullptr));
    GetFx3Ctrl()->ReloadPacks();
  }
  void TearDown() override {
    // The events hold handles of the effect controller, so they let go before it shuts down. The
    // base then calls Release once more on the emptied controller.
    events_.Release();
    GetFx3Ctrl()->Shutdown();
    EventCtrlTest::TearDown();
  }
  // Counts the taken entries from first to last, both included. A free entry reads -1, so any
  // value from 0 up is a running handle.
  int HeldHandles(int first, int last) {
    int n = 0;
    for (int i = first; i <= last; ++i) n += events_.GetEffectHandle(i) >= 0 ? 1 : 0;
    return n;
  }
  qv::test::EffMgrRig fx_;
};

// Has neither a place nor an appear link, so it needs no lead and starts in the first frame.
StageLayoutRecordPlan EffectEvent(std::vector<LayoutSectionPlan> sections) {
  StageLayoutRecordPlan p;
  p.name = "Effect";
  p.sections = std::move(sections);
  return p;
}

TEST_F(EventEffectTest, EffectEventsTakeHandles110To117AndPlayAgainAfterTheirEnd) {
  std::vector<StageLayoutRecordPlan> records;
  // Nine events compete for the eight handles 110 to 117, so exactly one must go without.
  for (int i = 0; i < 9; ++i) records.push_back(EffectEvent({qv::test::EffectOutSection(0, 0)}));
  // Only the first event gets an end link, so one handle comes free after a second and the others
  // stay taken.
  records[0].sections.insert(records[0].sections.begin(), EndAfter(1));
  Load(records);
  ASSERT_EQ(events_.GetEventCount(), 9);
  Step();
  EXPECT_EQ(HeldHandles(110, 117), 8);
  EXPECT_EQ(HeldHandles(0, 109) + HeldHandles(118, 127), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(events_.GetEvent(i)->effect_slot, 110 + i) << i;
  EXPECT_EQ(events_.GetEvent(8)->effect_slot, -1) << "no handle left: nothing played";
  EXPECT_EQ(events_.GetEvent(8)->consumed, 0);
  // The handle's value is kept because the table position stays 110 when the effect starts again;
  // only a different value shows that it is a new one.
  const int first = events_.GetEffectHandle(110);
  // The first one's end link stops it a second later and frees its handle;
  // in the same frame it plays again, before the ninth in load order.
  Step(59);
  EXPECT_EQ(events_.GetEvent(0)->effect_slot, 110);
  Step();
  EXPECT_EQ(events_.GetEvent(0)->effect_slot, 110);
  EXPECT_NE(events_.GetEffectHandle(110), first) << "played anew";
  // The first event comes earlier in load order and takes the freed handle back in the same frame,
  // so the ninth stays without.
  EXPECT_EQ(events_.GetEvent(8)->effect_slot, -1);
  const int again = events_.GetEffectHandle(110);
  events_.Restart();
  EXPECT_EQ(HeldHandles(0, 127), 0);
  EXPECT_TRUE(GetFx3Ctrl()->IsFinished(again)) << "stopped at once";
}

TEST_F(EventEffectTest, StateMarkersTakeHandlesBelow100AndTheStatusComesWithoutOne) {
  // Effect 0 runs at most 99 times at once.
  std::vector<StageLayoutRecordPlan> records;
  // Beneficial statuses show their marker from the start; 3 does not.
  for (int status : {0, 1, 2, 3, 4, 6, 8}) {
    records.push_back(Area("AreaState", 1000, 0, {EventValueSection("StateChange", status, InArea())}));
  }
  Load(records);
  // Seven areas but six markers, since status 3 shows none. It takes no entry either, so the later
  // ones move up: status 4 gets entry 3, status 6 entry 4 and status 8 entry 5.
  EXPECT_EQ(HeldHandles(0, 99), 6);
  EXPECT_EQ(events_.GetEvent(3)->effect_slot, -1);
  EXPECT_EQ(events_.GetEvent(3)->effect_running, 0);
  EXPECT_EQ(events_.GetEvent(6)->effect_slot, 5);

  // 99 markers hold handles 0..98; the 100th cannot start its effect and
  // keeps no handle. The status of a state area still applies without its
  // marker.
  events_.Release();
  // Effect 0 may run 99 times, so the six markers of the first half are stopped and the effects
  // updated before the second half counts up to that limit.
  GetFx3Ctrl()->StopAll(true);
  GetFx3Ctrl()->Update(nullptr);
  events_.Init();
  records.clear();
  for (int i = 0; i < 100; ++i)
    records.push_back(Area("AreaState", 1000, 0, {EventValueSection("StateChange", 0, InArea())}));
  // The one area at the origin, where the lead will go, and number 100 in the list. It is loaded
  // when the markers before it have used up the effect's limit.
  records.push_back(Area("AreaState", 0, 0, {EventValueSection("StateChange", 7, InArea())}));
  Load(records);
  EXPECT_EQ(HeldHandles(0, 98), 99);
  EXPECT_EQ(events_.GetEffectHandle(99), -1);
  EXPECT_EQ(events_.GetEvent(99)->effect_running, 0);
  MoveTo(0, 0, 0);
  Step();
  EXPECT_TRUE(events_.IsFlagSet(kEventFlagState));
  EXPECT_EQ(events_.GetSlot(6), events_.GetEvent(100));
  // The status was applied and sits in slot 6 although its event never got a handle: the marker is
  // decoration, and the state does not wait for it.
  EXPECT_EQ(events_.GetEvent(100)->effect_slot, -1);
}

// -------------------------------------------------------------------- links

TEST_F(EventCtrlTest, LinkKindsAnswerFromTheirSources) {
  // Two check areas with different numbers, 1000 apart. The inside point lies in number 4 only, so
  // asking for 5 tests the number as well as the place.
  Load({Area("AreaCheck4", 0, 0, {}), Area("AreaCheck5", 1000, 0, {})});
  const Float4 inside{0, 0, 0, 1}, outside{500, 0, 0, 1};
  Float4 corners[4];
  ASSERT_TRUE(events_.GetArea(corners, kEventAreaCheck, 4));
  // Builds a link whose own area is that of AreaCheck4, starting from a cleared one so that
  // unnamed fields hold their empty values. snprintf cuts a long flag name to the field and always
  // ends it.
  auto link = [&](int kind, int32_t value = 0, const char* flag = "", int32_t mask = 0) {
    EventLink l;
    l.Clear();
    std::memcpy(l.corners, corners, sizeof corners);
    l.kind = kind;
    l.value = value;
    l.button_mask = mask;
    std::snprintf(l.flag_name, sizeof l.flag_name, "%s", flag);
    return l;
  };
  // Both flags exist, but only EvOn is set to 1, so a kind that wants a clear flag is tested on a
  // known name.
  const qv::test::InstalledScenario scenario({{{0, 1, "EvOn", 0, 0}, {0, 1, "EvOff", 0, 0}}, {}, {}, {}});
  SetFlagValue("EvOn", 1);
  enemies_.defeats = 5;
  groups_.down_kind = 21;
  groups_.down_number = 3;
  groups_.alive_kind = 22;
  groups_.alive_number = 6;
  struct Case {
    const char* what;
    EventLink link;
    const Float4* point;
    int answer;
  };
  // Built by hand with number 9, to stand in slot 5 for the check of kind 10 further down.
  CEvent special;
  special.params[CEvent::kParamNumber] = 9;
  // There are three answers: 1 for a link that holds, 0 for one that does not, and -1 where the
  // place is right and only the button press is lacking. Kind 9 has no place, so without the press
  // it gives -1 even outside.
  const Case cases[] = {
      {"0 in the area", link(0), &inside, 1},
      {"0 outside", link(0), &outside, 0},
      {"0 without a point", link(0), nullptr, 0},
      {"1 in an AreaCheck of the number", link(1, 4), &inside, 1},
      {"1 in an AreaCheck of another number", link(1, 5), &inside, 0},
      {"2 defeats reached", link(2, 5), &inside, 1},
      {"2 defeats short", link(2, 6), &inside, 0},
      {"3 kind down", link(3, 21), &inside, 1},
      {"3 other kind", link(3, 22), &inside, 0},
      {"4 group down", link(4, 3), &inside, 1},
      {"4 other group", link(4, 4), &inside, 0},
      {"5 flag set", link(5, 0, "EvOn"), &inside, 1},
      {"5 flag clear", link(5, 0, "EvOff"), &inside, 0},
      {"6 always", link(6), nullptr, 1},
      {"7 in the area without the press", link(7, 0, "", 0x400), &inside, -1},
      {"7 outside", link(7, 0, "", 0x400), &outside, 0},
      {"8 in the AreaCheck without the press", link(8, 4, "", 0x400), &inside, -1},
      {"8 outside the AreaCheck", link(8, 5, "", 0x400), &inside, 0},
      {"9 without the press", link(9, 0, "", 0x400), &outside, -1},
      {"10 without flag 6", link(10, 9), &inside, 0},
      {"11 never", link(11), &inside, 0},
      {"12 kind alive", link(12, 22), &inside, 1},
      {"12 other kind", link(12, 21), &inside, 0},
      {"13 group alive", link(13, 6), &inside, 1},
      {"13 other group", link(13, 3), &inside, 0},
      {"14 party up", link(14), &inside, 0},
      {"15 flag set", link(15, 0, "EvOn"), &inside, 1},
      {"16 flag set", link(16, 0, "EvOn"), &inside, 0},
      {"16 flag clear", link(16, 0, "EvOff"), &inside, 1},
      {"17 in the area, flag set", link(17, 0, "EvOn"), &inside, 1},
      {"17 outside, flag set", link(17, 0, "EvOn"), &outside, 0},
      {"18 in the area, flag clear", link(18, 0, "EvOff"), &inside, 1},
      {"18 in the area, flag set", link(18, 0, "EvOn"), &inside, 0},
      {"19 never", link(19), &inside, 0},
      {"-5 never", link(-5), &inside, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(events_.CheckLink(c.link, c.point), c.answer) << c.what;

  g_party_down = true;
  EXPECT_EQ(events_.CheckLink(link(14), &inside), 1);
  // Kind 10 needs flag 6 and, in slot 5, an event whose number equals the link's value: 9 matches
  // and 8 does not.
  events_.SetFlag(kEventFlagSpecial6);
  events_.SetSlot(5, &special);
  EXPECT_EQ(events_.CheckLink(link(10, 9), &inside), 1);
  EXPECT_EQ(events_.CheckLink(link(10, 8), &inside), 0);

  // Without the services they need, their kinds answer 0.
  events_.Release();
  events_.Init();
  EventStageRecord bare;
  events_.LoadStage(bare, 0);
  // These kinds ask the enemy manager or the enemy groups, and the bare record has neither.
  for (int kind : {2, 3, 4, 12, 13}) EXPECT_EQ(events_.CheckLink(link(kind, 0), &inside), 0) << kind;
  events_.SetFlag(kEventFlagPlay);
  events_.Update(1.0f);
}

// The button kinds over the real input poll: a key stands for each pad
// button bit.
TEST_F(EventCtrlTest, ButtonLinksHoldOnlyInTheFrameOfThePress) {
  // Feeds the real input code from a script, so the press passes through the key table and the
  // poll just as a player's would.
  qv::platform::ScriptedInputSource source;
  qv::platform::SetInputSourceForTesting(&source);
  InitKeyboardAndPads();
  InitDirectInput();
  SetInputBlocked(0);
  for (int action = 0; action < kInputActionCount; ++action) {
    // Action n gets the key n places after Q and the other places stay empty. Action 10 is the one
    // that shows up as pad bit 0x400, which is 1 shifted left by 10.
    const int32_t keys[kKeySlotCount] = {action < 12 ? qv::platform::kKeyQ + action : 0, 0, 0, 0};
    SetActionKeys(action, keys);
  }
  // Polls with no key down, so that the press below is a change from up to down.
  for (int i = 0; i < 4; ++i) PollInputOnce();
  Load({Area("AreaCheck4", 0, 0, {}),
        Area("AreaItem", 0, 0, {EventValueSection("ItemOut", 3, {7, "", -1, 0, 0x400})})});
  Float4 corners[4];
  ASSERT_TRUE(events_.GetArea(corners, kEventAreaCheck, 4));
  // One link in three forms with the same button: 7 wants the event's own area, 8 the AreaCheck
  // with the given number, and 9 no place at all.
  EventLink in_area;
  in_area.Clear();
  std::memcpy(in_area.corners, corners, sizeof corners);
  in_area.kind = 7;
  in_area.button_mask = 0x400;
  EventLink in_check = in_area;
  in_check.kind = 8;
  in_check.value = 4;
  EventLink anywhere = in_area;
  anywhere.kind = 9;
  const Float4 inside{0, 0, 0, 1}, outside{500, 0, 0, 1};

  MoveTo(0, 0, 0);
  Step();
  // The item's link answers -1 here, and the event must treat that as not holding.
  EXPECT_TRUE(Handlers().empty()) << "in the area without the press";
  source.PressKey(qv::platform::kKeyQ + 10);
  PollInputOnce();
  ASSERT_EQ(GetPadPressed() & 0x400, 0x400u);
  EXPECT_EQ(events_.CheckLink(in_area, &inside), 1);
  EXPECT_EQ(events_.CheckLink(in_area, &outside), 0);
  EXPECT_EQ(events_.CheckLink(in_check, &inside), 1);
  EXPECT_EQ(events_.CheckLink(anywhere, &outside), 1);
  // No poll lies between the press and this frame, so the event still sees the button as newly
  // pressed.
  Step();
  EXPECT_EQ(Handlers(), (std::vector<std::string>{"item 3 at 0 value 1"}));
  // Held on, it is no longer a press.
  PollInputOnce();
  EXPECT_EQ(events_.CheckLink(anywhere, &outside), -1);
  EXPECT_EQ(events_.CheckLink(in_area, &inside), -1);
  source.ReleaseAllKeys();
  PollInputOnce();
  ClearPadStates();
  ReleaseDirectInput();
  // The source is a local of this test while the input code is global, so it is taken out before
  // it goes away.
  qv::platform::SetInputSourceForTesting(nullptr);
}

TEST_F(EventCtrlTest, EndLinkKindsAnswerFromTheirSources) {
  Load({Area("AreaCheck4", 0, 0, {})});
  const Float4 inside{0, 0, 0, 1};
  const qv::test::InstalledScenario scenario({{{0, 1, "EvOn", 0, 0}, {0, 1, "EvOff", 0, 0}}, {}, {}, {}});
  SetFlagValue("EvOn", 1);
  enemies_.defeats = 2;
  groups_.down_kind = 21;
  groups_.down_number = 3;
  groups_.alive_kind = 22;
  groups_.alive_number = 6;
  // End links number their kinds apart from appear links: a clear flag is 16 there and 7 here, a
  // living kind 12 there and 8 here.
  auto end = [](int kind, int32_t value = 0, const char* flag = "") {
    EventEndLink l;
    l.Clear();
    l.kind = kind;
    l.value = value;
    std::snprintf(l.flag_name, sizeof l.flag_name, "%s", flag);
    return l;
  };
  struct Case {
    const char* what;
    EventEndLink link;
    int answer;
  };
  // 1195853639 seconds at 60 frames each are about 71.8 billion frames, far above the 2147483647
  // an int32_t holds. A product that wrapped could come out small or negative and end the event at
  // once, so the answer must be 0. Negative times do end at once.
  const Case cases[] = {
      {"0 at once for value 0", end(0, 0), 1},
      {"0 before its time", end(0, 1), 0},
      {"0 of more frames than an i32 holds", end(0, 1195853639), 0},
      {"0 of the most seconds", end(0, INT32_MAX), 0},
      {"0 of the fewest seconds: at once", end(0, INT32_MIN), 1},
      {"1 in the AreaCheck", end(1, 4), 1},
      {"1 another number", end(1, 7), 0},
      {"2 defeats reached", end(2, 2), 1},
      {"2 defeats short", end(2, 3), 0},
      {"3 kind down", end(3, 21), 1},
      {"4 group down", end(4, 3), 1},
      {"4 other group", end(4, 2), 0},
      {"5 flag set", end(5, 0, "EvOn"), 1},
      {"6 flag clear", end(6, 0, "EvOff"), 0},
      {"7 flag clear", end(7, 0, "EvOff"), 1},
      {"7 flag set", end(7, 0, "EvOn"), 0},
      {"8 kind alive", end(8, 22), 1},
      {"9 group alive", end(9, 6), 1},
      {"9 other group", end(9, 3), 0},
      {"10 never", end(10), 0},
  };
  // Taken by copy because CheckEndLink counts time inside the link it is given, and the table is
  // const.
  for (Case c : cases) EXPECT_EQ(events_.CheckEndLink(c.link, &inside), c.answer) << c.what;

  // Kind 0 counts frame factors up to value x the target rate.
  struct Timing {
    float factor;
    int frames_before;
  };
  // Two seconds are 120 units. At factor 1 the 120th call reaches them; at factor 3, 39 calls make
  // 117 and the 40th makes 120. The timer is one object used through the whole loop, since it
  // carries the count.
  for (Timing t : {Timing{1.0f, 119}, Timing{3.0f, 39}}) {
    GetPacingState().factor = t.factor;
    EventEndLink timer = end(0, 2);
    for (int i = 0; i < t.frames_before; ++i)
      ASSERT_EQ(events_.CheckEndLink(timer, &inside), 0) << t.factor << " " << i;
    EXPECT_EQ(events_.CheckEndLink(timer, &inside), 1) << t.factor;
  }
}

// ------------------------------------------------------------------ queries

TEST_F(EventCtrlTest, CosBreakPositionsInsideNearestOrNone) {
  // A size of 0 also takes the height away, which leaves a position without an area. The yaw is
  // given in degrees and read back in radians.
  auto at = [](const std::string& name, float x, float z, float yaw, float size) {
    StageLayoutRecordPlan p;
    p.name = name;
    p.position = {x, 0.0f, z};
    p.rotation = {0.0f, yaw, 0.0f};
    p.scale = {size, size == 0.0f ? 0.0f : 200.0f, size};
    return p;
  };
  Load({at("CosBreakPos0", 0, 0, 90, 100), at("CosBreakPos1", 1000, 0, 0, 100),
        at("CosBreakPos2", 300, 0, 0, 0)});
  EXPECT_EQ(events_.GetCosBreakCount(), 3);
  Float4 position, rotation;
  // Inside the second's area, though nearer to none other.
  EXPECT_TRUE(events_.FindCosBreakTransform({1010, 0, 0, 1}, &position, &rotation));
  EXPECT_EQ(position.x, 1000.0f);
  // Outside every area: the nearest; the area-less third counts only as
  // the nearest.
  EXPECT_TRUE(events_.FindCosBreakTransform({290, 0, 0, 1}, &position, &rotation));
  EXPECT_EQ(position.x, 300.0f);
  EXPECT_TRUE(events_.FindCosBreakTransform({-400, 0, 0, 1}, &position, &rotation));
  EXPECT_EQ(position.x, 0.0f);
  // The 90 degrees of the first record in radians, half of pi.
  EXPECT_NEAR(rotation.y, 1.5707964f, 1e-5f);

  events_.Release();
  events_.Init();
  Load({Area("Start", 5, 5, {})});
  // Filled with 9 so that the zeros below can only come from the failed search.
  position = rotation = {9, 9, 9, 9};
  EXPECT_FALSE(events_.FindCosBreakTransform({0, 0, 0, 1}, &position, &rotation));
  EXPECT_EQ(position.x, 0.0f);
  EXPECT_EQ(rotation.y, 0.0f);
}

TEST_F(EventCtrlTest, AreasAndTransformsAreFoundByKindAndNumber) {
  std::vector<StageLayoutRecordPlan> records;
  // Twenty areas with number 7, four more than CollectAreas returns, so the limit of sixteen is
  // met with a buffer that has room to spare.
  for (int i = 0; i < 20; ++i) records.push_back(Area("AreaCheck7", 100.0f * static_cast<float>(i), 0, {}));
  records.push_back(Area("AreaCheck8", -500, 0, {}));
  records.push_back(Area("Start", 11, 0, {}));
  records.push_back(Area("Start2", 22, 0, {}));
  records.push_back(Area("ClearPos", 33, 0, {}));
  Load(records);
  std::vector<Float4> buffer(20 * 4);
  EXPECT_EQ(events_.CollectAreas(buffer.data(), kEventAreaCheck, 7), 16);
  // Sixteen areas end with the one centred at 1500, and its first corner lies half a width
  // further, at 1550.
  EXPECT_EQ(buffer[4 * 15].x, 1550.0f) << "in load order";
  EXPECT_EQ(events_.CollectAreas(buffer.data(), kEventAreaCheck, 8), 1);
  EXPECT_EQ(events_.CollectAreas(buffer.data(), kEventAreaGoal, -1), 0);
  Float4 position, rotation;
  EXPECT_TRUE(events_.FindStartTransform(&position, &rotation));
  EXPECT_EQ(position.x, 11.0f);
  EXPECT_EQ(position.w, 1.0f);
  // Start and Start2 are the same kind and differ by number. The unnumbered one is found until a
  // number is chosen.
  events_.SetStartNumber(2);
  EXPECT_TRUE(events_.FindStartTransform(&position, &rotation));
  EXPECT_EQ(position.x, 22.0f);
  EXPECT_TRUE(events_.FindEventTransform(kEventClearPos, -1, &position, &rotation));
  EXPECT_EQ(position.x, 33.0f);
  // Start2 exists but Start5 does not: a wanted number must match, with no falling back to another
  // event of the kind.
  EXPECT_FALSE(events_.FindEventTransform(kEventStart, 5, &position, &rotation));
}

// ------------------------------------------------------------- mission goal

TEST_F(EventCtrlTest, MissionGoalsByKind) {
  const uint32_t kA = HashName("e_a"), kB = HashName("e_b");
  // Each row is one quest goal, the progress made towards it and what the frame should then
  // report. The lists fill the quest row, arrange makes the progress, and the rest are the
  // expected results.
  struct Case {
    const char* what;
    int16_t type;
    std::vector<int16_t> targets;
    std::vector<uint32_t> keys;
    std::vector<int16_t> indices;
    // Sets the counters and the doubles' answers; the number of frames.
    void (*arrange)(CEventCtrl* events, RecordingEnemies* enemies, RecordingGroups* groups, CCharacter* lead);
    int frames;
    bool cleared, time_over;
    int goal_entry;  // -1: none shown
    int remaining;
    int full_gauges;
    int16_t entries = -1;  // the row's entry count; -1: the targets' number
  };
  const std::vector<uint32_t> eight = {HashName("k0"), HashName("k1"), HashName("k2"), HashName("k3"),
                                       HashName("k4"), HashName("k5"), HashName("k6"), HashName("k7")};
  const Case cases[] = {
      {"1 with an empty list", 1, {}, {}, {}, nullptr, 1, true, false, -1, 0, 0},
      {"1 names the first unmet entry",
       1,
       {1, 2},
       {kA, kB},
       {},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // Entry 0 wants one defeat and has it; entry 1 wants two and has one. The goal line shown
         // is therefore entry 1, the first still open.
         e->AddDefeat(HashName("e_a"));
         e->AddDefeat(HashName("e_b"));
       },
       1,
       false,
       false,
       1,
       0,
       0},
      {"1 met",
       1,
       {1, 2},
       {kA, kB},
       {},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // One and two defeats meet both entries, so the goal is cleared and no line is named.
         e->AddDefeat(HashName("e_a"));
         e->AddDefeat(HashName("e_b"));
         e->AddDefeat(HashName("e_b"));
       },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"2 short of its target",
       2,
       {10},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups*, CCharacter*) { SetStageCounter(2, 4); },
       1,
       false,
       false,
       -1,
       6,
       0},
      {"2 past its target",
       2,
       {10},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups*, CCharacter*) { SetStageCounter(2, 14); },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"3 with 3 items of 5",
       3,
       {5},
       {},
       {1},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // Three of five grants the party one full gauge, and the next case with four grants none.
         // Together they tie the grant to the exact count and not to passing it.
         for (int i = 0; i < 3; ++i) e->AddItemCount(1);
       },
       1,
       false,
       false,
       -1,
       0,
       1},
      {"3 with 4 items of 5",
       3,
       {5},
       {},
       {1},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         for (int i = 0; i < 4; ++i) e->AddItemCount(1);
       },
       1,
       false,
       false,
       -1,
       0,
       0},
      {"3 met; entries of no counter skipped",
       3,
       {2, 50},
       {},
       {0, -1},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // Item 0 is wanted twice and arrives twice. The second entry wants 50 of index -1, which
         // has no counter, and counting it would make the goal impossible.
         e->AddItemCount(0);
         e->AddItemCount(0);
       },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"4 in the goal area",
       4,
       {},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups*, CCharacter* lead) {
         // The centre of the AreaGoal the loop loads at x = 600. The case after this one leaves
         // the lead at 0, outside it.
         Float4 at{600, 0, 0, 1};
         lead->SetPosition(at);
       },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"4 outside it", 4, {}, {}, {}, nullptr, 1, false, false, -1, 0, 0},
      {"5 one key unseen",
       5,
       {0, 0},
       {kA, kB},
       {},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) { e->MarkSeen(HashName("e_a")); },
       1,
       false,
       false,
       -1,
       0,
       0},
      {"5 every key seen",
       5,
       {0, 0},
       {kA, kB},
       {},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // Marked in the opposite order to the list, as only the set of keys matters.
         e->MarkSeen(HashName("e_b"));
         e->MarkSeen(HashName("e_a"));
       },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"5 counts no more entries than the list holds",
       5,
       std::vector<int16_t>(8, 0),
       eight,
       {},
       [](CEventCtrl* e, RecordingEnemies*, RecordingGroups*, CCharacter*) {
         // The row claims 30 entries while the list holds eight. All eight are seen, so the goal
         // clears only if the check stops at the end of the list.
         for (const char* k : {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7"}) e->MarkSeen(HashName(k));
       },
       1,
       true,
       false,
       -1,
       0,
       0,
       30},
      {"6 by the hit count",
       6,
       {30},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups*, CCharacter*) { SetStageCounter(0, 30); },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"6 short",
       6,
       {30},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups*, CCharacter*) { SetStageCounter(0, 29); },
       1,
       false,
       false,
       -1,
       0,
       0},
      {"9 every group down",
       9,
       {3, 3},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups* g, CCharacter*) { g->down_number = 3; },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"9 a group up",
       9,
       {3, 4},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups* g, CCharacter*) { g->down_number = 3; },
       1,
       false,
       false,
       -1,
       0,
       0},
      {"0 all down",
       0,
       {},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups* g, CCharacter*) {
         // Three things are set: everyone down, two groups present and a remaining count of 5 from
         // before. The expected 0 shows that the goal writes the count itself. The next case drops
         // the groups, and then all down is not enough.
         g->all_down = true;
         g->groups = 2;
         SetStageRemainingCount(5);
       },
       1,
       true,
       false,
       -1,
       0,
       0},
      {"0 without a group",
       0,
       {},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies*, RecordingGroups* g, CCharacter*) { g->all_down = true; },
       1,
       false,
       false,
       -1,
       0,
       0},
      {"8 an enemy unfinished",
       8,
       {},
       {},
       {},
       [](CEventCtrl*, RecordingEnemies* e, RecordingGroups* g, CCharacter*) {
         // The groups report all down, but the enemy manager still has one unfinished, and that
         // alone keeps the goal open.
         g->all_down = true;
         g->groups = 1;
         e->unfinished = 1;
       },
       1,
       false,
       false,
       -1,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::QuestRowPlan quest;
    quest.name = "q_goal";
    quest.goal_type = c.type;
    // The entry count normally follows the targets; a row sets its own only to make it disagree
    // with the list.
    quest.goal_entries = c.entries >= 0 ? c.entries : static_cast<int16_t>(c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) quest.goal_counts[i] = c.targets[i];
    for (size_t i = 0; i < c.keys.size(); ++i) quest.goal_keys[i] = static_cast<int32_t>(c.keys[i]);
    for (size_t i = 0; i < c.indices.size(); ++i) quest.goal_indices[i] = c.indices[i];
    const qv::test::InstalledScenario scenario({{}, {}, {quest}, {}});
    // The quest is the only row of its table, so its index is 0. The id goes back to -1 at the end
    // of each turn so that no later test runs with this mission.
    SetCurrentMissionId(0);
    // The stage counters are global. Without the reset the 14 of one case would still stand in the
    // next.
    ResetStageState();
    events_.Release();
    events_.Init();
    enemies_.defeats = enemies_.unfinished = 0;
    enemies_.targeted = nullptr;
    groups_ = RecordingGroups{};
    g_full_gauges = 0;
    g_goal_entry = -1;
    MoveTo(0, 0, 0);
    Load({Area("AreaGoal", 600, 0, {})});
    // Runs after Load, so the progress belongs to the stage being tested, and before Step, so the
    // first frame already sees it.
    if (c.arrange != nullptr) c.arrange(&events_, &enemies_, &groups_, lead_.get());
    Step(c.frames);
    EXPECT_EQ(events_.IsFlagSet(kEventFlagCleared), c.cleared);
    EXPECT_EQ(events_.IsFlagSet(kEventFlagDown), c.time_over);
    EXPECT_EQ(g_goal_entry, c.goal_entry);
    EXPECT_EQ(GetStageRemainingCount(), c.remaining);
    EXPECT_EQ(g_full_gauges, c.full_gauges);
    SetCurrentMissionId(-1);
  }
}

TEST_F(EventCtrlTest, TheTimedGoalCountsThreeSecondsFromTheFirstDefeat) {
  const uint32_t key = HashName("e_t");
  qv::test::QuestRowPlan quest;
  quest.name = "q_timed";
  quest.goal_type = 7;
  quest.goal_entries = 1;
  quest.goal_counts[0] = 3;
  quest.goal_keys[0] = static_cast<int32_t>(key);
  const qv::test::InstalledScenario scenario({{}, {}, {quest}, {}});
  SetCurrentMissionId(0);
  // Frames of 0.5 time units after the first defeat's frame: 2.9 seconds
  // is 174 frames, 3.0 seconds 180.
  struct Case {
    int frames;
    bool cleared, time_over;
  };
  for (Case c : {Case{174, true, false}, Case{180, false, true}}) {
    SCOPED_TRACE(c.frames);
    events_.Restart();
    // Three defeats are needed. The first is given before the frame that starts the timer, and the
    // other two just before the last frame, so only the time between them differs between the
    // cases.
    events_.AddDefeat(key);
    Step();  // the timer starts
    // One less than c.frames, because the Step after the last defeats is the frame that makes up
    // the number: 173 and 1 give 174.
    Step(c.frames - 1);
    events_.AddDefeat(key);
    events_.AddDefeat(key);
    Step();
    // At 180 frames the third defeat is already counted in the same frame, yet the goal is lost:
    // reaching three seconds goes before meeting the target.
    EXPECT_EQ(events_.IsFlagSet(kEventFlagCleared), c.cleared);
    EXPECT_EQ(events_.IsFlagSet(kEventFlagDown), c.time_over);
  }
  // Nothing starts the timer before a defeat; met stays met.
  events_.Restart();
  // 300 frames are five seconds, well past the limit, so a timer running without a defeat would
  // show.
  Step(300);
  EXPECT_FALSE(events_.IsFlagSet(kEventFlagDown));
  SetCurrentMissionId(-1);
}

TEST_F(EventCtrlTest, CountersStopAt99999AndKeepSixtyFourKeys) {
  // Six more than the limit, so a counter that ran on would read 100005.
  for (int i = 0; i < 100005; ++i) {
    events_.AddItemCount(2);
    events_.AddDefeat(7);
  }
  EXPECT_EQ(events_.GetItemCount(2), 99999);
  EXPECT_EQ(events_.GetDefeats(7), 99999);
  events_.AddItemCount(3);
  events_.AddItemCount(-1);
  // Item counters exist for 0 to 2. Counts for 3 and -1 are dropped, and reading 3 gives 0.
  EXPECT_EQ(events_.GetItemCount(3), 0);
  // 63 keys, 100 to 162, which together with key 7 from above fill the 64 places. 500 is then the
  // first with no room.
  for (uint32_t key = 100; key < 163; ++key) events_.AddDefeat(key);
  events_.AddDefeat(500);
  events_.MarkSeen(500);
  EXPECT_EQ(events_.GetDefeats(162), 1);
  EXPECT_EQ(events_.GetDefeats(500), 0) << "a 65th key is not counted";
  EXPECT_FALSE(events_.IsSeen(500));
  // Defeats and seen marks share one table of keys. 162 already has its place from a defeat, so it
  // can still be marked although the table is full.
  events_.MarkSeen(162);
  EXPECT_TRUE(events_.IsSeen(162));
  events_.Restart();
  EXPECT_EQ(events_.GetDefeats(7), 0);
  EXPECT_EQ(events_.GetItemCount(2), 0);
  EXPECT_FALSE(events_.IsSeen(162));
}

TEST_F(EventCtrlTest, TheFrameRunsItsPassesInOrderAndTheGroupsStartOnlyWithFlag0) {
  Load({Area("AreaGoal", 0, 0, {})});
  Step();
  // Ending comes before appearing, and "groups.start" is absent because the play flag is not yet
  // set.
  EXPECT_EQ(log_, (std::vector<std::string>{"groups.update", "groups.end", "objects.end", "objects.appear"}));
  log_.clear();
  events_.SetFlag(kEventFlagPlay);
  Step();
  EXPECT_EQ(log_.back(), "groups.start");
  // The draw pass marks the goal area on the map.
  ClearStageMarkers();
  events_.Draw();
  ASSERT_EQ(GetStageMarkerCount(), 1);
  EXPECT_EQ(GetStageMarkerPosition(0).id, 5);
  // The running stage's flags, for the characters.
  EXPECT_TRUE(CEventCtrl::IsCurrentFlagSet(kEventFlagPlay));
  events_.Release();
  EXPECT_FALSE(CEventCtrl::IsCurrentFlagSet(kEventFlagPlay));
  // Started again so that TearDown finds an initialised controller to release.
  events_.Init();
}

}  // namespace
