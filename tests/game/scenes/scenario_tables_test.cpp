/*
 * Checks the rules that tie story events, quests and medals to game flags, using small tables
 * built in memory. A test installs a plan whose four lists are flags, events, quests and quest
 * events, sets flag values by name, then asks the free functions under test what is picked,
 * listed, opened or counted. Rows are addressed by their position in the plan, so the expected
 * indices follow the order in which the rows are written. Names are the link between the lists: an
 * event's or quest's own flag carries its name, and the flag that opens a quest is that name after
 * "Op_". Flags, current mission, notices and counters are shared by the whole process, so the
 * fixture resets them around each test.
 */
#include "game/scenes/scenario_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "support/flag_table_writer.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

using qv::test::ConditionPlan;
using qv::test::EventRowPlan;
using qv::test::FlagRowPlan;
using qv::test::InstalledScenario;
using qv::test::QuestEventRowPlan;
using qv::test::QuestRowPlan;
using qv::test::ScenarioPlan;

// The type sets what a flag can hold. In a one-bit event flag 1 already means played, while in a
// two-bit one 1 means unlocked and 3 means played. The int type is for flags compared by number,
// such as "count" against ">=3".
constexpr int16_t kBit = 0, kTwoBit = 1, kInt32 = 2;
constexpr int16_t kBankGame = 1;

class ScenarioTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSessionState();
    ResetGameData(0);
  }
  // A scenario held in a test's local variable is already gone when this runs. The release here
  // matters for tables installed by hand, also when a failed ASSERT leaves the test body early.
  void TearDown() override {
    ReleaseScenarioData();
    ResetFlagStore();
    ResetSessionState();
  }

  // Builds the bit set that the event functions test an event's timing bit against. Bit 40, for
  // example, lands in word 1 as 1 << 8. Bits must be from 0 to 319, since the word index is not
  // checked.
  static std::vector<uint32_t> Mask(std::initializer_list<int> bits) {
    std::vector<uint32_t> mask(kTimingMaskWords, 0);
    for (int b : bits) mask[b / 32] |= 1u << (b % 32);
    return mask;
  }
  // Returns the name as a string so that comparisons are by text, and turns a null row into
  // "(none)" so that a failed pick shows up readably. A group of -1 does not narrow the pick to
  // one group.
  static std::string Picked(const std::vector<uint32_t>& mask, int group = -1) {
    const uint8_t* row = PickEvent(mask.data(), group);
    return row != nullptr ? GetEventName(row) : "(none)";
  }
};

// The kind given here is what a pick's group is compared with. Conditions and the counted mark
// keep the plan's defaults, so tests that need them set them on the returned plan.
EventRowPlan Event(const std::string& name, int16_t timing, int16_t priority, int16_t once = 0,
                   int16_t kind = 0) {
  EventRowPlan e;
  e.name = name;
  e.timing_bit = timing;
  e.priority = priority;
  e.once = once;
  e.kind = kind;
  return e;
}

// ------------------------------------------------------------------ events

TEST_F(ScenarioTablesTest, ThePickTakesTheLowestPriorityThenTheUnplayed) {
  // The played event of priority 0 is of group 1; the other three of group 0.
  const InstalledScenario scenario({{{kBit, kBankGame, "ev_low"},
                                     {kTwoBit, kBankGame, "ev_seen"},
                                     {kTwoBit, kBankGame, "ev_new"},
                                     {kTwoBit, kBankGame, "ev_locked"}},
                                    {Event("ev_seen", 1, 1), Event("ev_new", 1, 1),
                                     Event("ev_low", 1, 0, 0, 1), Event("ev_locked", 1, -5)}});
  // ev_locked is left at 0, which in its two-bit flag means not unlocked, so its priority of -5
  // never comes into play.
  SetFlagValue("ev_seen", 3);  // played
  SetFlagValue("ev_new", 1);   // unlocked, not played
  SetFlagValue("ev_low", 1);   // played, but of the lowest priority
  const std::vector<uint32_t> mask = Mask({1});
  // The locked event never counts, whatever its priority.
  int indices[8];
  // The indices come in row order, not by priority: ev_low leads the pick but is listed last, as
  // row 2. The array starts uninitialised, so the -1 behind the three entries must have been
  // written by the call as an end mark.
  EXPECT_EQ(CollectEligibleEvents(indices, 8, mask.data(), -1), 3);
  EXPECT_EQ(std::vector<int>(indices, indices + 4), (std::vector<int>{0, 1, 2, -1}));
  // Picks among equals are random, so one right answer could be luck; fifty in a row rule out a
  // tie with another event.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Picked(mask), "ev_low");
  // Among the two of priority 1, the unplayed one.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Picked(mask, 0), "ev_new");
  // Not in the caller's timing mask, or of another group: nothing.
  EXPECT_EQ(Picked(Mask({2})), "(none)");
  EXPECT_EQ(Picked(mask, 3), "(none)");
  // Timing bits are read within the 320 of the mask.
  const InstalledScenario far({{}, {Event("far", 400, 0), Event("below", -1, 0)}});
  // With every bit set, the mask itself turns nothing away. Bit 400 would lie in word 12 of a
  // 10-word mask and bit -1 before its start, so both events have to fail on the range of their
  // bit. Having no flag row does not exclude them, as the next test picks events without one.
  std::vector<uint32_t> all(kTimingMaskWords, 0xFFFFFFFFu);
  EXPECT_EQ(Picked(all), "(none)");
}

// The flag list is empty: an event that has no flag row counts as unlocked and unplayed, so a, b
// and c tie at priority 2.
TEST_F(ScenarioTablesTest, EqualLeadingEventsAreChosenEvenly) {
  const InstalledScenario scenario(
      {{}, {Event("a", 4, 2), Event("b", 4, 2), Event("c", 4, 2), Event("later", 4, 3)}});
  // A fixed seed makes the three counts the same on every run.
  GetGameRandom()->SetSeed(12345);
  const std::vector<uint32_t> mask = Mask({4});
  int a = 0, b = 0, c = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string picked = Picked(mask);
    a += picked == "a";
    b += picked == "b";
    c += picked == "c";
  }
  EXPECT_EQ(a + b + c, 3000) << "the later priority is never chosen";
  // An even choice gives each event about 1000 of 3000 picks with a standard deviation near 26, so
  // a margin of 100 leaves room for chance but not for a visible bias.
  for (int n : {a, b, c}) EXPECT_NEAR(n, 1000, 100);
}

// The generator is shared, so a pick that drew only on a tie would shift later random results
// depending on how many events lead.
TEST_F(ScenarioTablesTest, EveryPickDrawsOnceFromTheGenerator) {
  const InstalledScenario scenario(
      {{}, {Event("lead", 4, 1), Event("later", 4, 2), Event("x", 5, 0), Event("y", 5, 0)}, {}, {}});
  // At timing bit 4 "lead" stands alone with priority 1 ahead of 2. At bit 5 x and y tie at
  // priority 0.
  const struct {
    const char* what;
    int timing;
  } cases[] = {{"one event leads", 4}, {"two events lead", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> mask = Mask({c.timing});
    GetGameRandom()->SetSeed(777);
    // This draw stands in for the one the pick should make; the value after it is kept as the
    // reference.
    GetGameRandom()->RangeInt(0, 1000);
    const int32_t second = GetGameRandom()->RangeInt(0, 1000);
    // From the same seed the pick now takes the place of the first draw. If it drew nothing, the
    // next value would be the first of the sequence, and if it drew twice, the third.
    GetGameRandom()->SetSeed(777);
    ASSERT_NE(Picked(mask), "(none)");
    EXPECT_EQ(GetGameRandom()->RangeInt(0, 1000), second);
  }
}

TEST_F(ScenarioTablesTest, OnceAndTheConditionListsDecideEligibility) {
  // Conditions are numbered from 1 in the comments and from 0 in the array, so pair 5 is
  // conditions[4]. For events each used pair list must hold, unlike quests, where pair 5 can open
  // a quest by itself.
  EventRowPlan pair5 = Event("ev_pair5", 2, 0);
  pair5.conditions[0] = {"gate", "ON"};   // fails
  pair5.conditions[4] = {"other", "ON"};  // holds
  EventRowPlan all_hold = Event("ev_all", 2, 0);
  all_hold.conditions[2] = {"other", "ON"};
  all_hold.conditions[4] = {"count", ">=3"};
  const InstalledScenario scenario(
      {{{kBit, kBankGame, "ev_again"},
        {kBit, kBankGame, "ev_once"},
        {kBit, kBankGame, "gate"},
        {kBit, kBankGame, "other"},
        {kInt32, kBankGame, "count"}},
       {Event("ev_again", 2, 0, 0), Event("ev_once", 2, 0, 1), pair5, all_hold}});
  // Both events are played and differ only in their once value, so that value alone decides which
  // of them stays.
  SetFlagValue("ev_again", 1);
  SetFlagValue("ev_once", 1);
  SetFlagValue("other", 1);
  SetFlagValue("count", 3);
  int indices[8];
  const std::vector<uint32_t> mask = Mask({2});
  // Played: once 0 stays, once 1 drops out. Pair 5 cannot make up for pair
  // 1 failing; every used list holds for the last.
  ASSERT_EQ(CollectEligibleEvents(indices, 8, mask.data(), -1), 2);
  // Rows 0 and 3 remain: row 1 is played with once set, and row 2 fails on "gate", which is still
  // 0.
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[1], 3);
  // At 2 the ">=3" condition fails and ev_all drops out, leaving only ev_again.
  SetFlagValue("count", 2);
  EXPECT_EQ(CollectEligibleEvents(indices, 8, mask.data(), -1), 1);
  // The capacity bounds the list.
  SetFlagValue("count", 3);
  // Two events are eligible again, but the returned count is limited too: it tells how many were
  // stored, not how many there are.
  EXPECT_EQ(CollectEligibleEvents(indices, 1, mask.data(), -1), 1);
}

TEST_F(ScenarioTablesTest, EventQueriesByNameAndPrefix) {
  // Only rows marked as counted enter the completion rate, so one played event out of two gives 50
  // percent although the table has four rows.
  EventRowPlan counted = Event("adv101", 1, 0);
  counted.counted = 1;
  EventRowPlan counted2 = Event("adv102", 1, 0);
  counted2.counted = 1;
  const InstalledScenario scenario({{{kBit, kBankGame, "adv101"}, {kBit, kBankGame, "adv102"}},
                                    {counted, counted2, Event("adv2", 1, 0), Event("side", 1, 0)}});
  EXPECT_EQ(GetEventCompletionPercent(), 0.0f);
  SetFlagValue("adv101", 1);
  EXPECT_EQ(GetEventCompletionPercent(), 50.0f);
  // The prefix matches both counted events, but only adv101 has been seen.
  EXPECT_EQ(CountSeenEventsWithPrefix("adv1"), 1);
  EXPECT_EQ(FindEventIndex("side"), 3);
  // A lookup by name needs the whole name; the beginning of "side" is not enough.
  EXPECT_EQ(FindEventIndex("sid"), -1);
  EXPECT_EQ(FindEventByName(nullptr), nullptr);
  EXPECT_EQ(GetEvent(4), nullptr);
  EXPECT_EQ(GetEvent(-1), nullptr);
}

// ------------------------------------------------------------------- quests

QuestRowPlan Quest(const std::string& name, int16_t dungeon = 0, int16_t kind = 0) {
  QuestRowPlan q;
  q.name = name;
  q.dungeon = dungeon;
  q.kind = kind;
  return q;
}

TEST_F(ScenarioTablesTest, MissionsAreQuestRows) {
  // The mission functions look quests up by name and return the row's position, so floor07 is
  // mission 2 and colosseum00 is mission 3.
  const InstalledScenario scenario(
      {{}, {}, {Quest("q1_00"), Quest("floor06"), Quest("floor07"), Quest("colosseum00")}});
  EXPECT_EQ(MakeMissionId(7, 2), 2);
  // No row is named floor08, so the lookup yields -1 instead of some neighbouring mission.
  EXPECT_EQ(MakeMissionId(8, 2), -1);
  EXPECT_EQ(MakeMissionId(0, 1), 3);
  // With type 0 the number is itself the mission id and is not looked up: 7 comes back although
  // the table has only four rows. An unknown type such as 3 gives -1.
  EXPECT_EQ(MakeMissionId(7, 0), 7);
  EXPECT_EQ(MakeMissionId(7, 3), -1);
  // Negative indices read the current mission.
  SetCurrentMissionId(2);
  EXPECT_STREQ(GetQuestName(-1), "floor07");
  EXPECT_EQ(GetQuestNameHash(-1), HashName("floor07"));
  // With no current mission the row is null, but the name is an empty string, so callers can use
  // it as text without a null check.
  SetCurrentMissionId(-1);
  EXPECT_EQ(GetQuest(-1), nullptr);
  EXPECT_STREQ(GetQuestName(-1), "");
  EXPECT_EQ(GetQuestNameHash(-1), 0u);
}

TEST_F(ScenarioTablesTest, IrregularQuestsAndWhoMayJoin) {
  // Rows 0 and 1 share a dungeon and differ in kind. Only the row of kind 1 is irregular, so row 1
  // stays false even once the story flag is set.
  const InstalledScenario scenario(
      {{{kBit, kBankGame, "adv503_n02"}, {kBit, kBankGame, "adv200"}},
       {},
       {Quest("q2_07", 1, 1), Quest("q2_08", 1, 0), Quest("q1_02"), Quest("q1_03")}});
  EXPECT_FALSE(IsIrregularQuestStorySeen(0));
  SetFlagValue("adv503_n02", 1);
  EXPECT_TRUE(IsIrregularQuestStorySeen(0));
  EXPECT_FALSE(IsIrregularQuestStorySeen(1)) << "not irregular";

  struct Case {
    int mode, character, quest;
    bool adv200, allowed;
  };
  // Characters 8 and 9 are held back only in mode 0 while adv200 is unset. Then 8 may join row 2
  // (q1_02) and 9 may join row 3 (q1_03), but not the other way round. Modes 1 and 2, a set
  // adv200, or another character such as 3 lift the limit.
  const Case cases[] = {
      {1, 8, 0, false, true}, {2, 9, 0, false, true},  {0, 8, 0, false, false}, {0, 9, 0, false, false},
      {0, 8, 2, false, true}, {0, 9, 2, false, false}, {0, 9, 3, false, true},  {0, 8, 3, false, false},
      {0, 8, 0, true, true},  {0, 9, 0, true, true},   {0, 3, 0, false, true},
  };
  for (const Case& c : cases) {
    SetGameMode(c.mode);
    // Written on every round, also as 0, because a flag set by an earlier case would otherwise
    // carry over.
    SetFlagValue("adv200", c.adv200 ? 1 : 0);
    EXPECT_EQ(IsCharacterAllowedInQuest(c.character, c.quest), c.allowed)
        << "mode " << c.mode << " character " << c.character << " quest " << c.quest << " adv200 "
        << c.adv200;
  }
}

TEST_F(ScenarioTablesTest, PairQuestsAreQuestEventRowsOfKindThree) {
  // There are no quest rows here: the mission number indexes the quest-event table directly.
  const InstalledScenario scenario({{}, {}, {}, {{"q_pair", 3, 1}, {"q_odd", 1, 1}, {"q_plain", 0, 0}}});
  const struct {
    int mission;
    bool pair;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {-7, false}};
  // Mission 3 is one past the last row. Mission -7 falls back to the current mission, so its
  // result depends on the fixture's reset not leaving mission 0 current.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mission);
    EXPECT_EQ(IsPairQuest(c.mission), c.pair);
  }
  // A negative mission reads the current one.
  SetCurrentMissionId(0);
  EXPECT_TRUE(IsPairQuest(-1));
  SetCurrentMissionId(2);
  EXPECT_FALSE(IsPairQuest(-1));
  SetCurrentMissionId(-1);
  EXPECT_FALSE(IsPairQuest(-1));
}

TEST_F(ScenarioTablesTest, OpenQuestsOfADungeonComeLastRowFirst) {
  // An "Op_" flag marks a quest as open and the flag with the bare name marks it as cleared. q_b
  // and q_d have no cleared flag at all and therefore count as uncleared.
  const InstalledScenario scenario({{{kBit, kBankGame, "Op_q_a"},
                                     {kBit, kBankGame, "Op_q_b"},
                                     {kBit, kBankGame, "Op_q_c"},
                                     {kBit, kBankGame, "Op_q_d"},
                                     {kBit, kBankGame, "q_a"},
                                     {kBit, kBankGame, "q_c"}},
                                    {},
                                    {Quest("q_a", 4), Quest("q_b", 2), Quest("q_c", 4), Quest("q_d", 4)}});
  // q_b is opened as well but belongs to dungeon 2, so the list for dungeon 4 must leave it out.
  for (const char* open : {"Op_q_a", "Op_q_b", "Op_q_c"}) SetFlagValue(open, 1);
  SetFlagValue("q_a", 1);
  SetFlagValue("q_c", 1);
  int indices[8] = {};
  bool uncleared = false;
  EXPECT_EQ(ListOpenQuestsOfDungeon(4, indices, 8, &uncleared), 2);
  EXPECT_EQ(indices[0], 2);
  EXPECT_EQ(indices[1], 0);
  EXPECT_FALSE(uncleared);
  // q_d is open and not cleared, which turns the uncleared result to true and puts row 3 in front
  // of rows 2 and 0.
  SetFlagValue("Op_q_d", 1);
  EXPECT_EQ(ListOpenQuestsOfDungeon(4, indices, 8, &uncleared), 3);
  EXPECT_EQ(indices[0], 3);
  EXPECT_TRUE(uncleared);

  // More open quests than room: no more than the capacity is written.
  struct Room {
    int capacity;
    int stored;
  };
  for (const Room& r : {Room{0, 0}, Room{1, 1}, Room{2, 2}, Room{3, 3}, Room{5, 3}}) {
    // The filler -7 is no valid row index, so any slot that still holds it was not written.
    int bounded[4] = {-7, -7, -7, -7};
    EXPECT_EQ(ListOpenQuestsOfDungeon(4, bounded, r.capacity, nullptr), r.stored) << r.capacity;
    for (int k = r.stored; k < 4; ++k) EXPECT_EQ(bounded[k], -7) << r.capacity << " wrote " << k;
  }
  // A null array asks for the count alone: the answer is 3, the full number, while a real array
  // with capacity 0 gives 0.
  EXPECT_EQ(ListOpenQuestsOfDungeon(4, nullptr, 0, nullptr), 3);

  // No capacity is passed, so both arrays must have room for every dungeon. Dungeons come in
  // ascending order, and each one's mark is true when it has an open quest not yet cleared: q_b in
  // dungeon 2, q_d in dungeon 4.
  int dungeons[kDungeonCount];
  bool new_quests[kDungeonCount];
  ASSERT_EQ(ListDungeonsWithOpenQuests(dungeons, new_quests), 2);
  EXPECT_EQ(dungeons[0], 2);
  EXPECT_TRUE(new_quests[0]);
  EXPECT_EQ(dungeons[1], 4);
  EXPECT_TRUE(new_quests[1]);
}

TEST_F(ScenarioTablesTest, CityEventsReadTheirCharacterAndEventFlags) {
  const InstalledScenario scenario({{{kBit, kBankGame, "Op_adv507_n08_02"},
                                     {kBit, kBankGame, "adv507_n08_02"},
                                     {kBit, kBankGame, "Op_adv507_n00_00"}},
                                    {},
                                    {}});
  // The flag name is built from the character and then the event, two digits each, so character 8
  // with event 2 reads Op_adv507_n08_02. The case 2,8 catches a swapped order, and 0,0 is
  // available but has no flag to say it was seen.
  SetFlagValue("Op_adv507_n08_02", 1);
  SetFlagValue("Op_adv507_n00_00", 1);
  SetFlagValue("adv507_n08_02", 1);
  struct Case {
    int c, e;
    bool available, seen;
  };
  for (const Case& k :
       {Case{8, 2, true, true}, Case{0, 0, true, false}, Case{2, 8, false, false}, Case{8, 0, false, false},
        Case{-1, 0, false, false}, Case{10, 0, false, false}, Case{0, 3, false, false}}) {
    EXPECT_EQ(IsCityEventAvailable(k.c, k.e), k.available) << k.c << "," << k.e;
    EXPECT_EQ(IsCityEventSeen(k.c, k.e), k.seen) << k.c << "," << k.e;
  }
}

// ------------------------------------------------------------- quest opening

TEST_F(ScenarioTablesTest, QuestsOpenOnTheirListsOrOnPairFiveAlone) {
  // Opens through pair 5 alone: "gate" stays 0, so the first list fails, but "other" is set.
  QuestEventRowPlan by_pair5{"q_five", 1, 1};
  by_pair5.conditions[0] = {"gate", "ON"};
  by_pair5.conditions[4] = {"other", "ON"};
  QuestEventRowPlan only_pair5{"q_only5", 1, 1};
  only_pair5.conditions[4] = {"gate", "ON"};  // fails, yet A and B hold empty
  QuestEventRowPlan no_pair{"q_free", 2, 0};
  // Both ways are blocked: pair 1 fails and so does pair 5.
  QuestEventRowPlan shut{"q_shut", 3, 1};
  shut.conditions[0] = {"gate", "ON"};
  shut.conditions[4] = {"gate", "ON"};
  std::vector<FlagRowPlan> flags = {{kBit, kBankGame, "gate"}, {kBit, kBankGame, "other"}};
  for (const char* q : {"q_five", "q_only5", "q_free", "q_shut"}) {
    flags.push_back({kBit, kBankGame, q});
    flags.push_back({kBit, kBankGame, std::string("Op_") + q});
  }
  for (const char* d : {"DUNGEON03", "DUNGEON05"}) flags.push_back({kBit, kBankGame, d});
  // Only q_five and q_free have quest rows, and the dungeon number is stored there. Those rows
  // open dungeons 3 and 5, while q_only5 opens without touching a dungeon.
  const InstalledScenario scenario(
      {flags, {}, {Quest("q_five", 3), Quest("q_free", 5)}, {by_pair5, only_pair5, no_pair, shut}});
  SetFlagValue("other", 1);

  UpdateQuestOpenFlags();
  EXPECT_TRUE(IsFlagSet("Op_q_five"));
  EXPECT_TRUE(IsFlagSet("Op_q_only5"));
  EXPECT_TRUE(IsFlagSet("Op_q_free"));
  EXPECT_FALSE(IsFlagSet("Op_q_shut"));
  EXPECT_TRUE(IsFlagSet("DUNGEON03"));
  EXPECT_TRUE(IsFlagSet("DUNGEON05"));
  // One notice of each, however many quests and dungeons opened.
  EXPECT_EQ(GetPendingRewardCount(), 2);
  EXPECT_TRUE(IsRewardPending(HashName("Op_Dungeon"), 0));
  EXPECT_TRUE(IsRewardPending(HashName("Op_Quest"), 0));
  // A second update with nothing newly opened must not pile up further notices.
  UpdateQuestOpenFlags();
  EXPECT_EQ(GetPendingRewardCount(), 2);

  // The rates: q_five and q_only5 are counted (q_shut too), none cleared.
  EXPECT_FLOAT_EQ(GetQuestCompletionPercent(), 0.0f);
  // q_free is not counted, as its last value is 0, so one cleared quest out of three gives 33.3
  // percent.
  SetFlagValue("q_five", 1);
  EXPECT_NEAR(GetQuestCompletionPercent(), 100.0f / 3.0f, 1e-4f);
  // The argument selects the quest-event kind: q_five is the one cleared quest of kind 1, and
  // q_free of kind 2 is not cleared.
  EXPECT_EQ(CountClearedQuests(1), 1);
  EXPECT_EQ(CountClearedQuests(2), 0);
  EXPECT_TRUE(IsQuestEventCategory3(3));
  EXPECT_FALSE(IsQuestEventCategory3(0));
}

// Without pair 5 list C is empty: it never opens a quest on its own.
TEST_F(ScenarioTablesTest, AnEmptyListCOpensNoQuest) {
  // Empty lists are not treated alike. An empty A or B holds, but an empty C does not; if it did,
  // q_fail would open although all four of its pairs fail.
  QuestEventRowPlan failing{"q_fail", 1, 1};
  QuestEventRowPlan holding{"q_hold", 1, 1};
  for (int p = 0; p < 4; ++p) {
    failing.conditions[p] = {"gate", "ON"};
    holding.conditions[p] = {"other", "ON"};
  }
  std::vector<FlagRowPlan> flags = {{kBit, kBankGame, "gate"}, {kBit, kBankGame, "other"}};
  for (const char* q : {"q_fail", "q_hold"}) flags.push_back({kBit, kBankGame, std::string("Op_") + q});
  const InstalledScenario scenario({flags, {}, {}, {failing, holding}});
  SetFlagValue("other", 1);

  UpdateQuestOpenFlags();
  EXPECT_FALSE(IsFlagSet("Op_q_fail"));
  EXPECT_TRUE(IsFlagSet("Op_q_hold"));
}

TEST_F(ScenarioTablesTest, NoNoticeIsAddedOnceAHundredArePending) {
  std::vector<FlagRowPlan> flags = {{kBit, kBankGame, "Op_q_x"}, {kBit, kBankGame, "DUNGEON01"}};
  const InstalledScenario scenario({flags, {}, {Quest("q_x", 1)}, {{"q_x", 1, 1}}});
  // Fills the pending list to its limit with distinct values, so none of them can be mistaken for
  // another or for the quest notice.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(AppendPendingReward(1, 1000 + i));
  UpdateQuestOpenFlags();
  // The flags are still set.
  EXPECT_TRUE(IsFlagSet("Op_q_x"));
  EXPECT_TRUE(IsFlagSet("DUNGEON01"));
  EXPECT_EQ(GetPendingRewardCount(), 100);
  EXPECT_FALSE(IsRewardPending(HashName("Op_Quest"), -1));
}

TEST_F(ScenarioTablesTest, ARowWithoutItsQuestSkipsTheDungeon) {
  // The quest event names a quest without a row, so there is no dungeon number to open. The open
  // flag and the quest notice do not depend on that row and still come.
  const InstalledScenario scenario({{{kBit, kBankGame, "Op_lost"}}, {}, {}, {{"lost", 1, 1}}});
  UpdateQuestOpenFlags();
  EXPECT_TRUE(IsFlagSet("Op_lost"));
  EXPECT_FALSE(IsRewardPending(HashName("Op_Dungeon"), -1));
  EXPECT_TRUE(IsRewardPending(HashName("Op_Quest"), -1));
}

// ------------------------------------------------------------------- medals

TEST_F(ScenarioTablesTest, MedalCountersStayWithinTheirRange) {
  // Counts are clamped to 0 through 999 at both ends: 1500 is stored as 999, and 5 less 10 as 0.
  // The counters work without any scenario table.
  SetMedalCount(3, 1500);
  EXPECT_EQ(GetMedalCount(3), 999);
  SetMedalCount(3, 5);
  AddMedalCount(3, -10);
  EXPECT_EQ(GetMedalCount(3), 0);
  // A set outside the range is ignored on writing and reads as 0.
  SetMedalCount(30, 5);
  EXPECT_EQ(GetMedalCount(30), 0);
  EXPECT_EQ(GetMedalCount(-1), 0);

  struct Case {
    const char* enemy;
    int set;
  };
  // The set does not simply follow from the enemy's number: en00_03 and en09_00 share set 1, and
  // en17_02 comes before en17_01. A variant outside the known ones, such as en01_08, has no set.
  const Case cases[] = {{"en00_00", 0},  {"en00_03", 1},  {"en09_00", 1},  {"en01_05", 2},
                        {"en01_07", 2},  {"en01_08", -1}, {"en17_02", 18}, {"en17_01", 19},
                        {"en23_04", 25}, {"en29_00", 29}, {"en30_00", -1}};
  for (const Case& c : cases) EXPECT_EQ(FindMedalSetByKey(HashName(c.enemy)), c.set) << c.enemy;
  SetMedalCount(2, 7);
  AddMedalCountByKey(HashName("en01_05"), 2);
  EXPECT_EQ(GetMedalCount(2), 9);
  // An unknown key resolves to no set, so the loop below must find every counter but that of set 2
  // at 0.
  AddMedalCountByKey(HashName("nobody"), 2);
  for (int set = 0; set < kMedalSets; ++set) {
    if (set != 2) {
      EXPECT_EQ(GetMedalCount(set), 0) << set;
    }
  }
}

// ---------------------------------------------------------------- bad input

TEST_F(ScenarioTablesTest, TablesWhoseRowsRunPastTheirEntryAreRefused) {
  // The setter and the counter are stored as function pointers, so the same sequence of checks
  // runs for all three tables.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool (*set)(const void*, int32_t);
    int (*count)();
  };
  // Each table holds one row but claims more. The claim 0xFFFFFFFF also catches a check that
  // treats the count as signed, where it would be -1, or that multiplies it by the row size in 32
  // bits and wraps.
  const Case cases[] = {
      {"EVENT", qv::test::BuildEventTable({Event("a", 1, 0)}, 2), &SetEventTable, &GetEventCount},
      {"QUEST", qv::test::BuildQuestTable({Quest("a")}, 1000000), &SetQuestTable, &GetQuestCount},
      {"QUEST_EV", qv::test::BuildQuestEventTable({{"a"}}, 0xFFFFFFFF), &SetQuestEventTable,
       &GetQuestEventCount},
  };
  for (const Case& c : cases) {
    // The label is compared as a std::string because comparing two character pointers would
    // compare addresses, not text.
    const std::vector<uint8_t> good =
        c.what == std::string("EVENT")   ? qv::test::BuildEventTable({Event("a", 1, 0)})
        : c.what == std::string("QUEST") ? qv::test::BuildQuestTable({Quest("a")})
                                         : qv::test::BuildQuestEventTable({{"a"}});
    // A valid table goes in first, so the count of 0 after the refusal shows that the old rows
    // were dropped and not kept.
    ASSERT_TRUE(c.set(good.data(), static_cast<int32_t>(good.size()))) << c.what;
    EXPECT_EQ(c.count(), 1) << c.what;
    EXPECT_FALSE(c.set(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))) << c.what;
    EXPECT_EQ(c.count(), 0) << c.what;
    EXPECT_FALSE(c.set(good.data(), 3)) << c.what << ": no room for the count";
    // A null entry leaves the table as it is.
    ASSERT_TRUE(c.set(good.data(), static_cast<int32_t>(good.size())));
    EXPECT_TRUE(c.set(nullptr, 0));
    EXPECT_EQ(c.count(), 1) << c.what;
  }
}

TEST_F(ScenarioTablesTest, TextsAndArraysAreReadWithinTheirFields) {
  // Each text fills its field to the last byte, leaving no room for a terminating zero. A reader
  // that looked for one would run on into the next field.
  QuestRowPlan full = Quest(std::string(20, 'q'));
  full.board_text = std::string(40, 'b');
  full.note_text = std::string(64, 'n');
  // Goal counts, goal indices and labels are set in their last slots, 7, 12 and 15. The counts of
  // 30 and 40 claim more than that, so the reads at 8, 13 and 16 must be limited by the array and
  // return 0.
  full.goal_counts[7] = 70;
  full.goal_indices[12] = 120;
  full.labels[15] = 0xABCDu;
  full.goal_entries = 30;  // more than the arrays hold
  full.label_count = 40;
  const InstalledScenario scenario(
      {{}, {Event(std::string(24, 'e'), 1, 0)}, {full}, {{std::string(24, 'v'), 1, 1}}});
  EXPECT_EQ(std::string(GetQuestName(0)), std::string(20, 'q'));
  EXPECT_EQ(std::string(GetQuestBoardText(0)), std::string(40, 'b'));
  EXPECT_EQ(std::string(GetQuestNoteText(0)), std::string(64, 'n'));
  EXPECT_EQ(std::string(GetEventName(GetEvent(0))), std::string(24, 'e'));
  EXPECT_EQ(std::string(GetQuestEventName(GetQuestEvent(0))), std::string(24, 'v'));
  EXPECT_EQ(FindQuestIndexByName(std::string(20, 'q').c_str()), 0);
  // A full name found by name, even after many full texts were read.
  for (int i = 0; i < 10; ++i) GetQuestBoardText(0);
  // The argument is itself the result of a name getter, so its text must stay intact while the
  // search reads the names of the rows.
  EXPECT_EQ(FindQuestIndexByName(GetQuestName(0)), 0);
  EXPECT_EQ(GetQuestGoalCount(0, 7), 70);
  EXPECT_EQ(GetQuestGoalCount(0, 8), 0);
  EXPECT_EQ(GetQuestGoalIndex(0, 12), 120);
  EXPECT_EQ(GetQuestGoalIndex(0, 13), 0);
  EXPECT_EQ(GetQuestLabelHash(0, 15), 0xABCDu);
  EXPECT_EQ(GetQuestLabelHash(0, 16), 0u);
  EXPECT_EQ(GetQuestGoalKey(0, -1), 0);
  // The quest-event rows name no music: the stage keeps its own track.
  EXPECT_EQ(QuestEventMusicKey(GetQuestEvent(0)), 0u);
  EXPECT_EQ(QuestEventNoFollow(GetQuestEvent(0)), 0);
}

TEST_F(ScenarioTablesTest, ReleaseEmptiesAllFourTables) {
  // Installed by hand: the installed scenario's end would empty the flag
  // store itself.
  auto tables = qv::test::BuildScenarioTables(
      {{{kBit, kBankGame, "ev_a"}}, {Event("ev_a", 1, 0)}, {Quest("q_a", 1)}, {{"q_a", 1, 1}}});
  // The byte buffers belong to the local map of tables and stay alive until after the release
  // below.
  for (auto& [name, bytes] : tables) {
    const auto size = static_cast<int32_t>(bytes.size());
    if (name == "FLAG") LoadFlagTable(bytes.data(), size);
    if (name == "EVENT") {
      ASSERT_TRUE(SetEventTable(bytes.data(), size));
    }
    if (name == "QUEST") {
      ASSERT_TRUE(SetQuestTable(bytes.data(), size));
    }
    if (name == "QUEST_EV") {
      ASSERT_TRUE(SetQuestEventTable(bytes.data(), size));
    }
  }
  ASSERT_TRUE(IsFlagDefined("ev_a"));
  ASSERT_EQ(GetEventCount() + GetQuestCount() + GetQuestEventCount(), 3);

  ReleaseScenarioData();
  EXPECT_FALSE(IsFlagDefined("ev_a"));
  // The count shows that no definition is left, where the check above covers only one name.
  EXPECT_EQ(CountFlagDefinitions(-1), 0);
  EXPECT_EQ(GetEventCount(), 0);
  EXPECT_EQ(GetQuestCount(), 0);
  EXPECT_EQ(GetQuestEventCount(), 0);
}

TEST_F(ScenarioTablesTest, NothingIsFoundBeforeTheTablesAreLoaded) {
  // Bits 0 to 6 are set, so a null pick is due to the empty table and not to the mask.
  const std::vector<uint32_t> mask = Mask({0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(PickEvent(mask.data(), -1), nullptr);
  EXPECT_FALSE(PickCityEvent(3));
  EXPECT_EQ(GetQuest(0), nullptr);
  EXPECT_EQ(GetQuestEvent(-1), nullptr);
  EXPECT_EQ(MakeMissionId(49, 2), -1);
  EXPECT_FALSE(IsQuestFlagSet(0));
  // With no rows there is nothing to divide by, and both rates are 0 rather than not a number.
  EXPECT_EQ(GetQuestCompletionPercent(), 0.0f);
  EXPECT_EQ(GetEventCompletionPercent(), 0.0f);
  // Null arrays are accepted here because no dungeon is listed and so nothing is written.
  EXPECT_EQ(ListDungeonsWithOpenQuests(nullptr, nullptr), 0);
  UpdateQuestOpenFlags();
  EXPECT_EQ(GetPendingRewardCount(), 0);
}

}  // namespace
