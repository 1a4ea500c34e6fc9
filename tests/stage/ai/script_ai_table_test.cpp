// The script brain's reading of an action table built in memory: level
// records, think times, the stance and condition tables and the weighted
// pick, with the tables' bad values (levels past the records, weights
// below -1, more qualifying entries than the pick weighs).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "script_ai_test_rig.h"
#include "stage/ai/script_ai.h"
#include "system/random.h"

namespace {

using script_rig::Entry;
using script_rig::SetLevelWord;
using script_rig::Table;
using script_rig::Words;

// Builds the counters a freshly bound table starts with. The picks in this file take them as they
// are and do not spend them, so one set can serve thousands of draws from the same starting point.
AiUseCounters Uses(const AiRecord& table) {
  AiUseCounters uses{};
  FillUseCounters(table, &uses);
  return uses;
}

// ------------------------------------------------------------ level records

TEST(ScriptAiTableTest, LevelRecordsAreReadAtTheLevelKeptWithin1To100) {
  // Word 21 of each record holds ten times its level, so the value read back tells which record
  // was used: 70 means record 7, and level 101 must read 1000, the word of record 100.
  auto table = Table({});
  for (int level = 1; level <= kAiLevels; ++level) SetLevelWord(table.get(), level, 21, level * 10);
  // Two more words on level 7 alone, to tie the named chances to their places in the record: word
  // 0 is read back as the combo chance and word 20 as the escape chance.
  SetLevelWord(table.get(), 7, 0, 11);
  SetLevelWord(table.get(), 7, 20, 33);
  struct Case {
    int level;
    int32_t record;
  };
  // The first three levels have records of their own. The rest fall outside 1 to 100 and are moved
  // to the nearer end, so 0 and -4 read record 1 while 101 and 100000 read record 100.
  for (const Case& c :
       {Case{1, 1}, Case{7, 7}, Case{100, 100}, Case{0, 1}, Case{-4, 1}, Case{101, 100}, Case{100000, 100}}) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(GetAiLevelParams(*table, c.level).p[21], c.record * 10);
  }
  const AiLevelParams seven = GetAiLevelParams(*table, 7);
  EXPECT_EQ(seven.p[kAiComboChance], 11);
  EXPECT_EQ(seven.p[kAiEscapeChance], 33);
}

TEST(ScriptAiTableTest, TheEntryCountIsUsedWithin0To50) {
  // The single entry has weight -1, which is taken at once whenever it is reached. A pick of -1
  // below therefore shows that the entry was not looked at.
  auto table = Table({Entry(-1)});
  for (int32_t declared : {-1, -50, INT32_MIN}) {
    table->iEntryCount = declared;
    EXPECT_EQ(GetAiEntryCount(*table), 0);
    EXPECT_EQ(PickWeightedEntry(*table, 1, ScriptSituation{}, Uses(*table)), -1) << declared;
  }
  // The count must be cut to the capacity before anything loops over it, since 500 entries would
  // run past the end of the table.
  table->iEntryCount = 500;
  EXPECT_EQ(GetAiEntryCount(*table), kAiEntryCapacity);
  AiUseCounters uses{};
  // Filled with a value the table does not contain, so a counter that is left untouched would
  // still show 7.
  uses.fill(7);
  FillUseCounters(*table, &uses);
  EXPECT_EQ(uses[kAiEntryCapacity - 1], 0) << "entries past the first are zero in the record";
  EXPECT_EQ(uses[kAiEntryCapacity], 0) << "counters past the table are cleared";
  EXPECT_EQ(uses[0], -1);
}

// ------------------------------------------------------------- think times

TEST(ScriptAiTableTest, ThinkBaseTimesFollowBandModeAndReaction) {
  AiLevelParams params{};
  // Each word holds 100 plus its own index, so the time returned names the word it came from: 112
  // is word 12.
  for (int i = 0; i < kAiLevelWords; ++i) params.p[i] = 100 + i;
  struct Case {
    bool near_band, mid_band, far_band, mode_two, reaction;
    int word;
  };
  // Words 10 to 13 serve the near, mid, far and remaining band, and words 14 to 17 the same bands
  // in mode 2. A reaction overrides the band: word 18 outside mode 2, with or without the near
  // flag, and word 19 in mode 2.
  const Case cases[] = {
      {true, false, false, false, false, 10}, {false, true, false, false, false, 11},
      {false, false, true, false, false, 12}, {false, false, false, false, false, 13},
      {true, false, false, true, false, 14},  {false, true, false, true, false, 15},
      {false, false, true, true, false, 16},  {false, false, false, true, false, 17},
      {true, false, false, false, true, 18},  {false, false, false, false, true, 18},
      {false, true, false, true, true, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // With none of the three flags set the index is that of the last band, which is why the rows
    // without a band expect words 13 and 17.
    const int b = ThinkBandIndex(c.near_band, c.mid_band, c.far_band);
    EXPECT_EQ(GetThinkBaseTime(params, b, c.mode_two, c.reaction), 100.0f + c.word);
  }
}

TEST(ScriptAiTableTest, ThinkIntervalsStayWithinTenPercentOfHalfTheBase) {
  // A fixed seed makes the 2000 draws the same on every run, so the checks on the ends of the
  // range below cannot fail by chance now and then.
  GetGameRandom()->SetSeed(12345);
  for (float base : {30.0f, 45.0f, 200.0f}) {
    // Start values outside any interval tested here, so the first draw replaces both.
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 2000; ++i) {
      const float t = NewThinkInterval(base);
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
    // For base 30 the interval runs from 13.5 to 16.5. The factors 0.9999 and 1.0001 leave room
    // for float rounding at the two ends.
    EXPECT_GE(lowest, 0.45f * base * 0.9999f) << base;
    EXPECT_LE(highest, 0.55f * base * 1.0001f) << base;
    // The draws reach both ends of the range.
    EXPECT_LT(lowest, 0.46f * base) << base;
    EXPECT_GT(highest, 0.54f * base) << base;
  }
  // A base of zero gives an interval of exactly zero, so the random spread must scale with the
  // base and not be added to it.
  EXPECT_EQ(NewThinkInterval(0.0f), 0.0f);
}

// -------------------------------------------------------- stance condition

TEST(ScriptAiTableTest, StanceConditionsHoldByModeReactionAndFreeze) {
  // Columns: ground, ground in reaction, mode 2, mode 2 in reaction, frozen.
  struct Case {
    int32_t stance;
    std::array<bool, 5> holds;
  };
  // Stances 0 and 1 ask for the mode alone, 2 and 3 for the mode together with a reaction, 5 for
  // no reaction and 6 for a reaction in either mode. Stance 8 is the one that holds while frozen.
  // The values 4, 7, 9 and -1 hold in no column, and other tests use 4 to make an entry fail.
  const Case cases[] = {
      {0, {true, true, false, false, false}},    {1, {false, false, true, true, false}},
      {2, {false, true, false, false, false}},   {3, {false, false, false, true, false}},
      {4, {false, false, false, false, false}},  {5, {true, false, true, false, false}},
      {6, {false, true, false, true, false}},    {7, {false, false, false, false, false}},
      {8, {false, false, false, false, true}},   {9, {false, false, false, false, false}},
      {-1, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    for (int col = 0; col < 5; ++col) {
      ScriptSituation s;
      // Columns 1 and 3 are the reaction columns and 2 and 3 those of mode 2, so column 3 sets
      // both flags. Column 4 sets the freeze alone.
      s.in_mode_two = col == 2 || col == 3;
      s.in_reaction = col == 1 || col == 3;
      s.frozen = col == 4;
      EXPECT_EQ(StanceHolds(c.stance, s), c.holds[col]) << "stance " << c.stance << " column " << col;
    }
  }
  // Frozen in mode 2 and in a reaction still takes only 8.
  ScriptSituation s;
  // Without the freeze these flags would satisfy stance 3, as column 3 of the table shows. The
  // freeze has to be tested before mode and reaction.
  s.frozen = s.in_mode_two = s.in_reaction = true;
  EXPECT_FALSE(StanceHolds(3, s));
  EXPECT_TRUE(StanceHolds(8, s));
}

// ---------------------------------------------------------------- conditions

TEST(ScriptAiTableTest, ConditionsHoldFromTheirBoundaries) {
  struct Case {
    const char* name;
    int32_t condition;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes
    // just the fields its case is about and leaves the rest at the defaults.
    void (*set)(ScriptSituation*);
    bool holds;
  };
  // Conditions 3 to 5 include their boundary and 7 to 9 exclude it, so at exactly 75 percent
  // condition 5 holds and 7 does not, and no value satisfies both. The cases with an empty setter
  // rely on the defaults: full health, visible, level with the target, target not attacking.
  const Case cases[] = {
      {"always", 0, [](ScriptSituation*) {}, true},
      {"level", 1, [](ScriptSituation*) {}, true},
      {"above: not level", 1, [](ScriptSituation* s) { s->target_above = true; }, false},
      {"below: not level", 1, [](ScriptSituation* s) { s->target_below = true; }, false},
      {"level: no height", 2, [](ScriptSituation*) {}, false},
      {"above", 2, [](ScriptSituation* s) { s->target_above = true; }, true},
      {"below", 2, [](ScriptSituation* s) { s->target_below = true; }, true},
      {"25 at 25", 3, [](ScriptSituation* s) { s->hp_percent = 25.0f; }, true},
      {"25 under 25", 3, [](ScriptSituation* s) { s->hp_percent = 24.99f; }, false},
      {"50 at 50", 4, [](ScriptSituation* s) { s->hp_percent = 50.0f; }, true},
      {"50 under 50", 4, [](ScriptSituation* s) { s->hp_percent = 49.99f; }, false},
      {"75 at 75", 5, [](ScriptSituation* s) { s->hp_percent = 75.0f; }, true},
      {"75 under 75", 5, [](ScriptSituation* s) { s->hp_percent = 74.99f; }, false},
      {"full", 6, [](ScriptSituation*) {}, true},
      {"not full", 6, [](ScriptSituation* s) { s->hp_full = false; }, false},
      {"below 75 at 75", 7, [](ScriptSituation* s) { s->hp_percent = 75.0f; }, false},
      {"below 75 under", 7, [](ScriptSituation* s) { s->hp_percent = 74.99f; }, true},
      {"below 50 at 50", 8, [](ScriptSituation* s) { s->hp_percent = 50.0f; }, false},
      {"below 50 under", 8, [](ScriptSituation* s) { s->hp_percent = 49.99f; }, true},
      {"below 25 at 25", 9, [](ScriptSituation* s) { s->hp_percent = 25.0f; }, false},
      {"below 25 under", 9, [](ScriptSituation* s) { s->hp_percent = 24.99f; }, true},
      {"hits 2", 10, [](ScriptSituation* s) { s->recent_hits = 2; }, false},
      {"hits 3", 10, [](ScriptSituation* s) { s->recent_hits = 3; }, true},
      {"hits 4", 11, [](ScriptSituation* s) { s->recent_hits = 4; }, false},
      {"hits 5", 11, [](ScriptSituation* s) { s->recent_hits = 5; }, true},
      {"hits 9", 12, [](ScriptSituation* s) { s->recent_hits = 9; }, false},
      {"hits 10", 12, [](ScriptSituation* s) { s->recent_hits = 10; }, true},
      {"target idle", 13, [](ScriptSituation*) {}, false},
      {"target attacking", 13, [](ScriptSituation* s) { s->target_attacking = true; }, true},
      {"fresh attack at the base", 14,
       [](ScriptSituation* s) {
         s->target_attacking = true;
         // Condition 14 compares how long the target has been attacking with the think base, and
         // equal counts as fresh: 20.0 against 20.0 holds, 20.5 does not.
         s->think_base = 20.0f;
         s->target_action_time = 20.0f;
       },
       true},
      {"attack past the base", 14,
       [](ScriptSituation* s) {
         s->target_attacking = true;
         s->think_base = 20.0f;
         s->target_action_time = 20.5f;
       },
       false},
      {"no attack, short time", 14, [](ScriptSituation* s) { s->think_base = 20.0f; }, false},
      {"never 15", 15, [](ScriptSituation*) {}, false},
      {"never 16", 16, [](ScriptSituation*) {}, false},
      {"not escaping", 17, [](ScriptSituation*) {}, false},
      {"escaping", 17, [](ScriptSituation* s) { s->in_escape_dash = true; }, true},
      {"visible", 18, [](ScriptSituation*) {}, true},
      {"hidden: not visible", 18, [](ScriptSituation* s) { s->visible = false; }, false},
      {"not visible: visible", 19, [](ScriptSituation*) {}, false},
      {"not visible", 19, [](ScriptSituation* s) { s->visible = false; }, true},
      {"on field at 300 x 60", 20, [](ScriptSituation* s) { s->time_on_field = 18000.0f; }, false},
      {"on field past 300 x 60", 20, [](ScriptSituation* s) { s->time_on_field = 18001.0f; }, true},
      {"on field past 300 x 30", 20,
       [](ScriptSituation* s) {
         // The limit is 300 times the frame rate, so at rate 30 it is 9000 and 9001 passes. The
         // same time would fail at the default rate, where the limit is 18000.
         s->frame_rate = 30;
         s->time_on_field = 9001.0f;
       },
       true},
      {"never 21", 21, [](ScriptSituation*) {}, false},
      {"never -1", -1, [](ScriptSituation*) {}, false},
  };
  for (const Case& c : cases) {
    // A new situation for each case, so nothing set by an earlier one carries over.
    ScriptSituation s;
    c.set(&s);
    EXPECT_EQ(ConditionHolds(c.condition, s), c.holds) << c.name;
  }
}

// ------------------------------------------------------------ entry checks

TEST(ScriptAiTableTest, EntriesQualifyOnlyWhenEveryWordAllows) {
  struct Case {
    const char* name;
    // The level and the use counter are handed over as pointers because the check takes them
    // beside the entry, not as part of it.
    void (*edit)(Words*, ScriptSituation*, int* level, int16_t* uses);
    bool qualifies;
  };
  // A level of 0 is raised to 1 before the comparison, but a level of 150 is not lowered to 100,
  // so it fails a highest level of 100. Unlimited use needs both limit words at -1: with word 12
  // set to 0 the counter decides, and -1 is no use left.
  const Case cases[] = {
      {"plain", [](Words*, ScriptSituation*, int*, int16_t*) {}, true},
      {"below the lowest level",
       [](Words* w, ScriptSituation*, int* level, int16_t*) {
         (*w)[0] = 5;
         *level = 4;
       },
       false},
      {"at the lowest level",
       [](Words* w, ScriptSituation*, int* level, int16_t*) {
         (*w)[0] = 5;
         *level = 5;
       },
       true},
      {"above the highest level",
       [](Words* w, ScriptSituation*, int* level, int16_t*) {
         (*w)[1] = 5;
         *level = 6;
       },
       false},
      {"level 0 counts as 1",
       [](Words* w, ScriptSituation*, int* level, int16_t*) {
         (*w)[0] = 1;
         (*w)[1] = 1;
         *level = 0;
       },
       true},
      {"level 150 against 1..100", [](Words*, ScriptSituation*, int* level, int16_t*) { *level = 150; },
       false},
      {"band 2 not allowed",
       [](Words* w, ScriptSituation* s, int*, int16_t*) {
         (*w)[4] = 0;
         // Word 4 is the permission for band 2. The next case leaves the word at 0 and moves to
         // band 3, which is still allowed.
         s->band_index = 2;
       },
       false},
      {"band 3 allowed, band 2 not",
       [](Words* w, ScriptSituation* s, int*, int16_t*) {
         (*w)[4] = 0;
         s->band_index = 3;
       },
       true},
      {"stance fails", [](Words* w, ScriptSituation*, int*, int16_t*) { (*w)[6] = 4; }, false},
      {"third condition fails", [](Words* w, ScriptSituation*, int*, int16_t*) { (*w)[9] = 15; }, false},
      {"no uses left",
       [](Words* w, ScriptSituation*, int*, int16_t* uses) {
         (*w)[11] = 2;
         *uses = 0;
       },
       false},
      {"one use left",
       [](Words* w, ScriptSituation*, int*, int16_t* uses) {
         (*w)[11] = 2;
         *uses = 1;
       },
       true},
      {"unlimited with an empty counter", [](Words*, ScriptSituation*, int*, int16_t* uses) { *uses = -40; },
       true},
      {"first limit word -1 alone",
       [](Words* w, ScriptSituation*, int*, int16_t* uses) {
         (*w)[12] = 0;
         *uses = -1;
       },
       false},
      {"weight 0", [](Words* w, ScriptSituation*, int*, int16_t*) { (*w)[10] = 0; }, false},
      {"weight -2", [](Words* w, ScriptSituation*, int*, int16_t*) { (*w)[10] = -2; }, false},
      {"weight -1", [](Words* w, ScriptSituation*, int*, int16_t*) { (*w)[10] = -1; }, true},
      {"step while it cannot start",
       [](Words* w, ScriptSituation* s, int*, int16_t*) {
         (*w)[13] = kAiStep;
         // The ability to step matters only to an entry whose type is the step. The attack case
         // further down clears both abilities and still qualifies.
         s->can_step = false;
       },
       false},
      {"escape while it cannot start",
       [](Words* w, ScriptSituation* s, int*, int16_t*) {
         (*w)[13] = kAiEscape;
         s->can_escape = false;
       },
       false},
      {"attack while neither can start",
       [](Words*, ScriptSituation* s, int*, int16_t*) {
         s->can_step = false;
         s->can_escape = false;
       },
       true},
  };
  for (const Case& c : cases) {
    // The unedited start is an entry of weight 5 at level 10 that qualifies, so a failure in a
    // case comes from what its edit changed.
    Words words = Entry(5);
    ScriptSituation s;
    int level = 10;
    int16_t uses = -1;
    c.edit(&words, &s, &level, &uses);
    AiEntry entry{};
    std::memcpy(entry.words, words.data(), sizeof(Words));
    EXPECT_EQ(EntryQualifies(entry, level, s, uses), c.qualifies) << c.name;
  }
}

TEST(ScriptAiTableTest, UseCountersStartFromTheLow16BitsOfTheLimit) {
  Words two = Entry(1), big = Entry(1), unlimited = Entry(1);
  two[11] = 2;
  two[12] = 0;
  // The lower half of 0x70003 is 3 and the 7 above it is dropped, so the counter starts at 3. The
  // -1 in the second limit word does not make the entry unlimited while the first word differs.
  big[11] = 0x70003;
  big[12] = -1;
  auto table = Table({two, big, unlimited});
  const AiUseCounters uses = Uses(*table);
  EXPECT_EQ(uses[0], 2);
  EXPECT_EQ(uses[1], 3);
  EXPECT_EQ(uses[2], -1);
  EXPECT_FALSE(HasUnlimitedUses(table->entries[1]));
  EXPECT_TRUE(HasUnlimitedUses(table->entries[2]));
}

// ------------------------------------------------------------ weighted pick

std::vector<int> CountPicks(const AiRecord& table, int draws, int width, const ScriptSituation& s = {}) {
  // One slot more than there are entries: the last collects the draws that chose nothing, so a
  // test can check that this did not happen.
  std::vector<int> counts(width + 1, 0);
  const AiUseCounters uses = Uses(table);
  for (int i = 0; i < draws; ++i) {
    const int pick = PickWeightedEntry(table, 1, s, uses);
    counts[pick < 0 ? width : pick]++;
  }
  return counts;
}

TEST(ScriptAiTableTest, PicksFollowTheWeightsAndAForcedEntryWinsAtOnce) {
  GetGameRandom()->SetSeed(777);
  {
    // The weights add up to 10, so 10000 draws should give about 1000, 3000, 0 and 6000. The
    // tolerances are at least five standard deviations wide.
    auto table = Table({Entry(1), Entry(3), Entry(0), Entry(6)});
    const std::vector<int> counts = CountPicks(*table, 10000, 4);
    EXPECT_NEAR(counts[0], 1000, 150);
    EXPECT_NEAR(counts[1], 3000, 250);
    EXPECT_EQ(counts[2], 0) << "weight 0 is never chosen";
    EXPECT_NEAR(counts[3], 6000, 300);
    EXPECT_EQ(counts[4], 0);
  }
  {
    // The forced entry is taken over any heavier earlier candidate, and
    // no draw is made for it.
    Words later_forced = Entry(-1);
    // Two forced entries, so the result also shows that the first in table order wins: index 1,
    // not 2, and not the heavy entry 0.
    auto table = Table({Entry(1000), Entry(-1), later_forced});
    GetGameRandom()->SetSeed(5);
    EXPECT_EQ(PickWeightedEntry(*table, 1, ScriptSituation{}, Uses(*table)), 1);
    // Seeded like the shared generator was just before the pick. Both give the same next number
    // only if the pick drew none.
    CGameRandom fresh;
    fresh.SetSeed(5);
    EXPECT_EQ(GetGameRandom()->Next32(), fresh.Next32());
  }
  {
    // A forced entry that does not qualify leaves the pick to the weights.
    Words forced = Entry(-1);
    // Stance 4 holds in no situation, so this entry drops out in spite of its weight of -1.
    forced[6] = 4;
    auto table = Table({forced, Entry(4)});
    EXPECT_EQ(PickWeightedEntry(*table, 1, ScriptSituation{}, Uses(*table)), 1);
  }
  {
    auto table = Table({Entry(0), Entry(0)});
    EXPECT_EQ(PickWeightedEntry(*table, 1, ScriptSituation{}, Uses(*table)), -1);
    auto empty = Table({});
    EXPECT_EQ(PickWeightedEntry(*empty, 1, ScriptSituation{}, Uses(*empty)), -1);
  }
}

TEST(ScriptAiTableTest, WeightsBelowMinusOneNeverQualifyNorSpoilTheSum) {
  GetGameRandom()->SetSeed(31);
  // Alone they would make the sum zero or negative.
  for (int32_t bad : {-2, -5, INT32_MIN}) {
    SCOPED_TRACE(bad);
    auto alone = Table({Entry(bad)});
    EXPECT_EQ(PickWeightedEntry(*alone, 1, ScriptSituation{}, Uses(*alone)), -1);
    // Added in, -5 would shrink the sum of 3 and 3 to 1, and INT32_MIN would make it negative.
    // Left out, the two good entries share the 2000 draws evenly, about 1000 each, well above the
    // 800 asked for.
    auto mixed = Table({Entry(3), Entry(bad), Entry(3)});
    const std::vector<int> counts = CountPicks(*mixed, 2000, 3);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[0] + counts[2], 2000);
    EXPECT_GT(counts[0], 800);
    EXPECT_GT(counts[2], 800);
  }
}

TEST(ScriptAiTableTest, WeightsWhoseSumPasses32BitsStillPickAnEntry) {
  GetGameRandom()->SetSeed(99);
  // The sum is 6442450946, more than even an unsigned 32-bit number holds, so it must be kept in a
  // wider type. Slot 4 counts the draws without a pick and has to stay empty.
  auto table = Table({Entry(INT32_MAX), Entry(INT32_MAX), Entry(INT32_MAX), Entry(5)});
  const std::vector<int> counts = CountPicks(*table, 300, 4);
  EXPECT_EQ(counts[4], 0);
}

TEST(ScriptAiTableTest, OnlyTheFirst32QualifyingEntriesAreCandidates) {
  GetGameRandom()->SetSeed(2024);
  std::vector<Words> entries;
  Words skipped = Entry(50);
  skipped[6] = 4;  // never qualifies, so it does not take a candidate place
  entries.push_back(skipped);
  // With the skipped entry this makes 45. The candidates are entries 1 to 32, each expected about
  // 200 times in 6400 draws, while 33 to 44 qualify but come too late to be weighed.
  for (int i = 1; i < 45; ++i) entries.push_back(Entry(1));
  auto table = Table(entries);
  const std::vector<int> counts = CountPicks(*table, 6400, 45);
  EXPECT_EQ(counts[0], 0);
  for (int i = 1; i <= 32; ++i) EXPECT_GT(counts[i], 100) << i;
  for (int i = 33; i < 45; ++i) EXPECT_EQ(counts[i], 0) << i;
  EXPECT_EQ(counts[45], 0);

  // A forced entry past the 32 candidates is still taken at once.
  script_rig::PutEntry(table.get(), 40, Entry(-1));
  EXPECT_EQ(PickWeightedEntry(*table, 1, ScriptSituation{}, Uses(*table)), 40);
}

}  // namespace
