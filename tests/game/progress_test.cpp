/*
 * Checks the live system and game data blocks through their accessors and through raw byte offsets
 * at once, so that both the behaviour and the save layout are held in place. A typical test plants
 * bytes or takes a snapshot, makes its calls, and compares the whole block, so that a stray write
 * shows wherever it lands. The blocks, flags and pacing state are global; the fixture resets or
 * restores them around each test. The tests go from layout to pair counters, new games, play time,
 * character records, status records and the backlog, and end with the checks that a block must
 * pass.
 */
#include "game/progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/character_tables.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "support/flag_table_rig.h"
#include "support/flag_table_writer.h"
#include "support/save_block_writer.h"
#include "system/files/save_blocks.h"
#include "system/frame_time.h"
#include "system/system_settings.h"

namespace {

using qv::test::BuildStatusTable;
using qv::test::EmptyBlock;
using qv::test::FlagRowPlan;
using qv::test::Get;
using qv::test::GetRaw;
using qv::test::InstalledFlagTable;
using qv::test::kBlockBytes;
using qv::test::Put;
namespace sys = qv::test::system_block;
namespace game = qv::test::game_block;

// Byte offsets inside the settings record and a loadout, in the order the
// save format lays them out.
constexpr size_t kMusicVolume = 12, kEffectVolume = 16, kCameraSpeed = 36, kResolution = 52, kKeys = 88,
                 kPadSources = 248;
// Each loadout field is four bytes wide. The three accessory keys fill bytes 20 to 31, so the
// words after them start at 32.
constexpr size_t kLevel = 0, kExperience = 4, kWeapon = 8, kCostume = 12, kThird = 16, kAccessories = 20,
                 kWords = 32;

uint8_t* SystemBytes() { return reinterpret_cast<uint8_t*>(GetSystemDataBlock()); }
uint8_t* GameBytes() { return reinterpret_cast<uint8_t*>(GetGameDataBlock()); }

std::vector<uint8_t> Snapshot(const uint8_t* block) { return {block, block + kBlockBytes}; }

// Copies the bytes, so any offset works whatever its alignment. Nothing checks the range: the
// offset plus the size must stay within the block.
template <class T>
void PutRaw(uint8_t* block, size_t at, T value) {
  std::memcpy(block + at, &value, sizeof value);
}

// Counters are four bytes each. Passing kPairCount gives the offset just past the last one, which
// serves as the end of a range.
size_t PairEntry(int entry) { return game::kPairs + 4 * static_cast<size_t>(entry); }

// "" when the blocks agree outside [from, to), else the first byte that
// differs there.
std::string ChangedOutside(const std::vector<uint8_t>& before, const uint8_t* after, size_t from, size_t to) {
  // The range is half open, so a field of four bytes at offset p is passed as p and p + 4.
  for (size_t i = 0; i < kBlockBytes; ++i) {
    if ((i < from || i >= to) && before[i] != after[i]) {
      char line[80];
      std::snprintf(line, sizeof line, "byte %zu is 0x%02X, was 0x%02X", i, after[i], before[i]);
      return line;
    }
  }
  return "";
}

// From 0 to 0 is an empty range, so every byte of the block is compared.
std::string Unchanged(const std::vector<uint8_t>& before, const uint8_t* after) {
  return ChangedOutside(before, after, 0, 0);
}

// Weapon, costume and third keys that name the id they were asked for.
CharacterDefaultKeys FakeDefaultKeys(int id) { return {1000 + id, 2000 + id, 3000 + id}; }

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The resets below are not relied on for the pacing state, so it is copied here and put back
    // at the end.
    saved_pacing_ = GetPacingState();
    ResetFlagStore();
    ResetSystemData();
    ResetGameData(0);
  }
  void TearDown() override {
    // Removed before ResetGameData, which asks the query for each character's keys. In the other
    // order the closing reset would leave fake keys in the block.
    SetCharacterDefaultKeysQuery(nullptr);
    GetPacingState() = saved_pacing_;
    ResetFlagStore();
    ResetSystemData();
    ResetGameData(0);
  }

 private:
  PacingState saved_pacing_;
};

// ------------------------------------------------------------------ layout

TEST_F(ProgressTest, ResetsLeaveVersion100AndNothingElseOfTheOldBlocks) {
  // A non-zero fill makes any byte that a reset forgets stand out. The three setters do the same
  // for values that are read back only through accessors.
  std::memset(SystemBytes(), 0xCD, kBlockBytes);
  std::memset(GameBytes(), 0xCD, kBlockBytes);
  SetSaveSlotIndex(3);
  SetBacklogCount(7);
  SetAdvModeByte1(9);

  ResetSystemData();
  ResetGameData(0);

  EXPECT_EQ(GetRaw<int32_t>(SystemBytes(), sys::kVersion), 100);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::kVersion), 100);
  EXPECT_EQ(GetRaw<int32_t>(SystemBytes(), sys::kSettings + kMusicVolume), 100);  // settings defaults
  EXPECT_EQ(GetRaw<int32_t>(SystemBytes(), sys::kSettings + kResolution), 5);
  // The version and the settings come first and are not all zero, so the check starts at the
  // message marks and runs to the end of the block.
  const std::vector<uint8_t> zeros(kBlockBytes - sys::kMessageRead, 0);
  EXPECT_EQ(std::memcmp(SystemBytes() + sys::kMessageRead, zeros.data(), zeros.size()), 0);
  EXPECT_EQ(GetRaw<float>(GameBytes(), game::kPlayTime), 0.0f);
  EXPECT_EQ(GetSaveSlotIndex(), -1);
  EXPECT_EQ(GetBacklogCount(), 0);
  EXPECT_EQ(GetAdvModeByte1(), 0);
}

TEST_F(ProgressTest, AccessorsWriteTheirFieldsAtTheDocumentedOffsets) {
  // Each kind counts its slots per bank: every flag below is slot 0.
  const InstalledFlagTable table({{.kind = kFlagBit, .bank = 1, .name = "b1_bit"},
                                  {.kind = kFlagTwoBit, .bank = 1, .name = "b1_gate"},
                                  {.kind = kFlagBit, .bank = 2, .name = "b2_bit"}});
  struct FieldCase {
    const char* what;
    bool system;
    void (*set)();
    size_t at;
    int width;  // 1 or 4 bytes
    int32_t expected;
  };
  // Only one field may change in each case, so a call that sets two must repeat the other's
  // present value. Character 4 starts at level 5, and its case passes 5 again so that only the
  // experience moves. Pair (8, 9) starts at 0 and is given in reverse order to show that the order
  // doesn't matter.
  const FieldCase cases[] = {
      {"music volume", true, [] { SetMusicVolume(37); }, sys::kSettings + kMusicVolume, 4, 37},
      {"bank 2 bit 0", true, [] { SetFlagValue("b2_bit", 1); }, sys::kFlagBank2, 1, 1},
      {"bank 1 two-bit 0", false, [] { SetFlagValue("b1_gate", 3); }, game::kFlagBank1 + 256, 1, 3},
      {"tutorial 16", true, [] { MarkTutorialSeen(16); }, 13135, 1, 1},
      {"message row 3 bit 5", true, [] { MarkMessageRead(3, 5); }, sys::kMessageRead + 3 * 20, 1, 1 << 5},
      {"character 3 best floor", false, [] { RaiseCharacterBestFloor(3, 17); },
       game::Character(3) + game::kBestFloor, 4, 17},
      {"character 5 story counter A", false, [] { SetStoryCounterA(5, 1234); },
       game::Character(5) + game::kStoryA, 4, 1234},
      {"character 7 story counter B", false, [] { SetStoryCounterB(7, -8); },
       game::Character(7) + game::kStoryB, 4, -8},
      {"character 9 play count", false, [] { SetPlayCount(9, 42); }, game::Character(9) + game::kPlayCount, 4,
       42},
      {"character 1 level", false, [] { SetCharacterLevel(1, 64, 0, 0); }, game::Character(1) + kLevel, 4,
       64},
      {"character 6 second-form level", false, [] { SetCharacterLevel(6, 27, 0, 1); },
       game::Character(6) + game::kSecondForm + kLevel, 4, 27},
      {"character 4 second-form experience", false, [] { SetCharacterLevel(4, 5, 4321, 1); },
       game::Character(4) + game::kSecondForm + kExperience, 4, 4321},
      {"pair (8, 9)", false, [] { IncrementPairCounter(9, 8); }, PairEntry(44), 4, 1},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, since the writes of earlier cases stay in the blocks.
    const std::vector<uint8_t> system_before = Snapshot(SystemBytes());
    const std::vector<uint8_t> game_before = Snapshot(GameBytes());
    c.set();
    const uint8_t* block = c.system ? SystemBytes() : GameBytes();
    // Flags and marks are checked as one byte. A four-byte read would mix in their neighbours.
    const int32_t value = c.width == 1 ? GetRaw<uint8_t>(block, c.at) : GetRaw<int32_t>(block, c.at);
    EXPECT_EQ(value, c.expected);
    const size_t to = c.at + static_cast<size_t>(c.width);
    // The block that the case does not name gets the empty range, so not one byte of it may
    // change.
    EXPECT_EQ(ChangedOutside(system_before, SystemBytes(), c.system ? c.at : 0, c.system ? to : 0), "");
    EXPECT_EQ(ChangedOutside(game_before, GameBytes(), c.system ? 0 : c.at, c.system ? 0 : to), "");
  }
}

// ------------------------------------------------------------------- pairs

// The thirteen pairs a new game starts with, and their counters.
struct StartingPair {
  int a, b, counter;
};
// Listed with the lower number first, which the search below relies on. By the rank thresholds a
// counter of 3 means rank 2 and 6 means rank 3. The other 32 pairs start at 0.
constexpr StartingPair kStartingPairs[] = {{0, 1, 3}, {2, 3, 3}, {3, 4, 3}, {0, 4, 6}, {1, 5, 6},
                                           {2, 6, 6}, {2, 7, 6}, {4, 5, 3}, {6, 7, 6}, {1, 8, 3},
                                           {5, 8, 3}, {2, 9, 3}, {3, 9, 3}};

TEST_F(ProgressTest, PairsAreNumberedInOrderAndANewGameStartsThirteenOfThem) {
  EXPECT_EQ(GetPairIndex(4, 0), 3);
  EXPECT_EQ(GetPairIndex(0, 4), 3);
  EXPECT_EQ(GetPairIndex(8, 9), 44);
  // (0, 1), (0, 2) .. (0, 9), (1, 2) .. (8, 9): entries 0..44.
  int entry = 0;
  // The entry number runs on through both loops. Character 0 takes entries 0 to 8 and character 1
  // starts at 9, so each pair's place follows from the pairs before it.
  for (int a = 0; a < kCharacterCount; ++a) {
    EXPECT_EQ(GetPairIndex(a, a), -1) << a;
    for (int b = a + 1; b < kCharacterCount; ++b, ++entry) {
      EXPECT_EQ(GetPairIndex(a, b), entry) << a << ", " << b;
      EXPECT_EQ(GetPairIndex(b, a), entry) << b << ", " << a;
      int expected = 0;
      for (const StartingPair& p : kStartingPairs) {
        if (p.a == a && p.b == b) expected = p.counter;
      }
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), PairEntry(entry)), expected) << a << ", " << b;
      EXPECT_EQ(GetPairCounter(b, a), expected) << a << ", " << b;
    }
  }
  EXPECT_EQ(entry, kPairCount);

  // A character paired with itself has no entry, so the answer is 0 and no counter is read.
  EXPECT_EQ(GetPairValue(3, 3), 0);
  EXPECT_EQ(GetPairCounter(0, 4), 6);
  EXPECT_EQ(GetPairRank(0, 4), 3);
  EXPECT_EQ(GetPairRank(4, 0), 3);
  EXPECT_EQ(GetPairRank(0, 2), 1);
}

TEST_F(ProgressTest, PairRankFollowsTheThresholds) {
  // Ranks 2 to 10 begin at 3, 6, 9, 12, 15, 18, 20, 22 and 25: steps of three up to 18, then
  // uneven ones. Anything below 3, negative values included, is rank 1, and nothing goes above 10.
  const struct {
    int counter, rank;
  } cases[] = {{0, 1},  {2, 1},  {3, 2},  {5, 2},  {6, 3},  {9, 4},   {12, 5},  {15, 6},
               {18, 7}, {19, 7}, {20, 8}, {22, 9}, {24, 9}, {25, 10}, {99, 10}, {-4, 1}};
  for (const auto& c : cases) {
    // Written through (6, 2) and read through (2, 6), which must lead to the same entry.
    PutRaw(GameBytes(), PairEntry(GetPairIndex(6, 2)), int32_t{c.counter});
    EXPECT_EQ(GetPairRank(2, 6), c.rank) << "counter " << c.counter;
  }
}

TEST_F(ProgressTest, RaisePairCountersTakesEachToItsNextThreshold) {
  // The next threshold is strictly above the present value, so 18 goes to 20 and does not stay.
  // From 25 on nothing moves, and -3 goes straight to 3, the first threshold.
  const struct {
    int entry, start, once, twice;
  } cases[] = {{0, 0, 3, 6},    {1, 2, 3, 6},    {2, 3, 6, 9},     {3, 17, 18, 20},
               {4, 18, 20, 22}, {5, 20, 22, 25}, {6, 21, 22, 25},  {7, 24, 25, 25},
               {8, 25, 25, 25}, {9, 40, 40, 40}, {44, 12, 15, 18}, {43, -3, 3, 6}};
  // All entries start at the top, where a raise has no effect. The cases then overwrite the few
  // that are meant to move.
  for (int i = 0; i < kPairCount; ++i) PutRaw(GameBytes(), PairEntry(i), int32_t{25});
  for (const auto& c : cases) PutRaw(GameBytes(), PairEntry(c.entry), int32_t{c.start});
  // The words on either side of the counters get non-zero values, so a loop running one entry too
  // far would disturb them and fail the last check.
  PutRaw(GameBytes(), game::kChampionBits, uint32_t{0x11});
  PutRaw(GameBytes(), game::kMedals, int32_t{2});
  const std::vector<uint8_t> before = Snapshot(GameBytes());

  RaisePairCounters();
  for (const auto& c : cases)
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), PairEntry(c.entry)), c.once) << "from " << c.start;
  RaisePairCounters();
  for (const auto& c : cases)
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), PairEntry(c.entry)), c.twice) << "from " << c.start;
  // Nothing beside the counters moves.
  EXPECT_EQ(ChangedOutside(before, GameBytes(), PairEntry(0), PairEntry(kPairCount)), "");
}

TEST_F(ProgressTest, PairsOfACharacterWithItselfOrOutsideTheTenAreNothing) {
  // Every counter and the words around them non-zero, so a stray index
  // would both read something and show its write.
  for (int i = 0; i < kPairCount; ++i) PutRaw(GameBytes(), PairEntry(i), int32_t{7 + i});
  PutRaw(GameBytes(), game::kChampionBits, uint32_t{0xFFFF});
  PutRaw(GameBytes(), game::kMedals, int32_t{5});
  const std::vector<uint8_t> before = Snapshot(GameBytes());
  // Covers equal numbers, one bad number on either side, and two bad ones. An index formula
  // without a range check could turn some of these into a valid entry of another pair.
  const struct {
    int a, b;
  } cases[] = {{3, 3},  {0, 0},   {9, 9},   {-1, 0},  {0, -1}, {10, 9},
               {9, 10}, {-1, 10}, {10, 10}, {-1, -1}, {100, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
    EXPECT_EQ(GetPairIndex(c.a, c.b), -1);
    // The write comes first and the block is compared straight after it. The reads that follow
    // must give 0 and rank 1 although no counter in the block is 0.
    IncrementPairCounter(c.a, c.b);
    EXPECT_EQ(Unchanged(before, GameBytes()), "");
    EXPECT_EQ(GetPairCounter(c.a, c.b), 0);
    EXPECT_EQ(GetPairValue(c.a, c.b), 0);
    EXPECT_EQ(GetPairRank(c.a, c.b), 1);
  }
  IncrementPairCounter(5, 3);
  // Entry 24 is (3, 4), so (3, 5) is entry 25. It was planted as 7 + 25 = 32 and one increment
  // makes it 33.
  EXPECT_EQ(GetPairCounter(3, 5), 7 + GetPairIndex(3, 5) + 1);
}

// ---------------------------------------------------------------- new game

TEST_F(ProgressTest, NewGameGivesEachCharacterItsLevelsKeysAndFreshLoadouts) {
  // Must be set before the reset, since that is when the keys are asked for.
  SetCharacterDefaultKeysQuery(FakeDefaultKeys);
  for (int i = 0; i < kCheatCount; ++i) SetCheatEnabled(i, 1);
  std::memset(GameBytes(), 0xAB, kBlockBytes);  // a played game before it

  ResetGameData(0);

  for (int i = 0; i < kCheatCount; ++i) EXPECT_FALSE(IsCheatEnabled(i)) << "cheat " << i;
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::kVersion), 100);
  EXPECT_EQ(GetRaw<float>(GameBytes(), game::kPlayTime), 0.0f);
  EXPECT_EQ(GetRaw<uint32_t>(GameBytes(), game::kChampionBits), 0u);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::kMedals), 0);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::kPendingCount), 0);
  for (int c = 0; c < kCharacterCount; ++c) {
    // Characters 0 to 3 start at level 10, 4 to 7 at 5, and 8 and 9 at 3. The second form gets the
    // same level as the first.
    const int level = c < 4 ? 10 : (c < 8 ? 5 : 3);
    for (int form = 0; form < 2; ++form) {
      SCOPED_TRACE("character " + std::to_string(c) + " form " + std::to_string(form));
      const size_t at = game::Character(c) + (form == 0 ? 0 : game::kSecondForm);
      // The query numbers second forms from 10 up. Character 3 in form 1 is id 13, so its weapon
      // key has to be 1013.
      const int id = c + 10 * form;
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kLevel), level);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kExperience), 0);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kWeapon), 1000 + id);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kCostume), 2000 + id);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kThird), 3000 + id);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kAccessories + 4 * k), 0);
      // The three words are not all zero in a fresh loadout: they start as 0, 1 and -1, so
      // clearing the record alone is not enough.
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kWords), 0);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kWords + 4), 1);
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kWords + 8), -1);
    }
    const size_t record = game::Character(c);
    EXPECT_EQ(GetRaw<uint8_t>(GameBytes(), record + game::kExe), 0) << c;
    EXPECT_EQ(GetRaw<uint8_t>(GameBytes(), record + game::kPairAttack), 0) << c;
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), record + game::kBestFloor), 0) << c;
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), record + game::kStoryA), 0) << c;
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), record + game::kStoryB), 0) << c;
    EXPECT_EQ(GetRaw<int32_t>(GameBytes(), record + game::kPlayCount), 0) << c;
  }
}

// No query is set here, and the keys must then be 0. This holds only because TearDown removes the
// query that another test may have set.
TEST_F(ProgressTest, NewGameWithoutAQueryHasZeroKeys) {
  ResetGameData(0);
  for (int c = 0; c < kCharacterCount; ++c) {
    for (size_t form : {size_t{0}, game::kSecondForm}) {
      const size_t at = game::Character(c) + form;
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kWeapon), 0) << c;
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kCostume), 0) << c;
      EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + kThird), 0) << c;
    }
  }
}

TEST_F(ProgressTest, ResetKeepingMarkedFlagsRestoresBank1AndLeavesTheBlock) {
  // One flag for each case: restored, kept by its mark, a two-bit flag, and one in bank 2. The
  // bank 2 flag reads 0 and not its default of 4, because resetting game data leaves that bank
  // alone.
  const InstalledFlagTable table(
      {{.kind = kFlagInt32, .bank = 1, .name = "b1_count", .default_value = 7},
       {.kind = kFlagInt32, .bank = 1, .name = "b1_kept", .keep = 1, .default_value = 5},
       {.kind = kFlagTwoBit, .bank = 1, .name = "b1_gate", .default_value = 1},
       {.kind = kFlagInt32, .bank = 2, .name = "b2_count", .default_value = 4}});
  ResetGameData(0);
  EXPECT_EQ(GetFlagValue("b1_count"), 7);
  EXPECT_EQ(GetFlagValue("b1_kept"), 5);
  EXPECT_EQ(GetFlagValue("b1_gate"), 1);
  EXPECT_EQ(GetFlagValue("b2_count"), 0);  // not a game-data flag

  SetFlagValue("b1_count", 99);
  SetFlagValue("b1_kept", 42);
  SetFlagValue("b1_gate", 3);
  SetStoryCounterA(2, 77);
  SetCharacterLevel(4, 31, 900, 0);
  PutRaw(GameBytes(), game::kPlayTime, 5000.0f);
  SetCheatEnabled(2, 1);

  // With 1, only the unmarked flags of bank 1 return to their defaults. Levels, counters, play
  // time and cheats all survive, so this is not a way to start a new game.
  ResetGameData(1);
  EXPECT_EQ(GetFlagValue("b1_count"), 7);
  EXPECT_EQ(GetFlagValue("b1_kept"), 42);
  EXPECT_EQ(GetFlagValue("b1_gate"), 1);
  EXPECT_EQ(GetStoryCounterA(2), 77);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::Character(4) + kLevel), 31);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::Character(4) + kExperience), 900);
  EXPECT_EQ(GetPlayTime(), 5000.0f);
  EXPECT_TRUE(IsCheatEnabled(2));

  // With 0 the keep mark has no effect: the marked flag goes back to 5 and the rest of the block
  // is cleared too.
  ResetGameData(0);
  EXPECT_EQ(GetFlagValue("b1_kept"), 5);
  EXPECT_EQ(GetStoryCounterA(2), 0);
  EXPECT_EQ(GetPlayTime(), 0.0f);
  EXPECT_FALSE(IsCheatEnabled(2));
}

// --------------------------------------------------------------- play time

TEST_F(ProgressTest, PlayTimeAdvancesByTheFrameFactorAtTheTargetRate) {
  // The step is the factor times 60 over the target rate, since play time is counted in sixtieths
  // of a second. At 15 Hz a factor of 3 gives 3 * 4 = 12.
  const struct {
    int mode;  // 0 60 Hz, 1 30 Hz, 2 20 Hz, 3 15 Hz
    float factor;
    float step;  // in 1/60 s
  } cases[] = {{0, 1.0f, 1.0f}, {0, 2.5f, 2.5f}, {1, 1.0f, 2.0f},
               {1, 2.0f, 4.0f}, {2, 1.5f, 4.5f}, {3, 3.0f, 12.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " factor " + std::to_string(c.factor));
    // Starts above zero, so that adding to the stored time can be told from replacing it. Three
    // frames of 12 give 136.
    PutRaw(GameBytes(), game::kPlayTime, 100.0f);
    SetPacingMode(c.mode);
    GetPacingState().factor = c.factor;
    for (int i = 0; i < 3; ++i) AdvancePlayTime();
    EXPECT_FLOAT_EQ(GetRaw<float>(GameBytes(), game::kPlayTime), 100.0f + 3 * c.step);
    EXPECT_FLOAT_EQ(GetPlayTime(), 100.0f + 3 * c.step);
  }
}

TEST_F(ProgressTest, PlayTimeStopsAtTheCap) {
  // The cap is 64 frames below 1000 hours, which would be 1000 * 3600 * 60 = 216000000. The steps
  // below are worked out for this exact value, so the test stops if it changes.
  ASSERT_EQ(kPlayTimeCap, 215999936.0f);
  // Floats are 16 apart here: one step short of the cap, then past it.
  PutRaw(GameBytes(), game::kPlayTime, kPlayTimeCap - 16.0f);
  SetPacingMode(3);
  GetPacingState().factor = 3.0f;  // 12 a frame
  // The first frame gives the cap minus 4, which rounds to the cap in a float. One more step of 12
  // would round to 16 above it, so the later frames show the limit at work.
  for (int i = 0; i < 4; ++i) AdvancePlayTime();
  EXPECT_EQ(GetPlayTime(), kPlayTimeCap);

  // A time above the cap comes down to it.
  PutRaw(GameBytes(), game::kPlayTime, 3e9f);
  SetPacingMode(0);
  GetPacingState().factor = 1.0f;
  AdvancePlayTime();
  EXPECT_EQ(GetRaw<float>(GameBytes(), game::kPlayTime), kPlayTimeCap);
}

TEST_F(ProgressTest, SplitPlayTimeGivesHoursMinutesSecondsAndHundredths) {
  // Hundredths come from the whole frames left after the seconds: 56 frames give 56 * 100 / 60 =
  // 93. The fraction of a frame is dropped first, so 59.9 counts as 59 and gives 98, not 99.
  // Negative times and NaN give zeros throughout.
  const struct {
    float frames;  // 1/60 s
    int hundredths, hours, minutes, seconds, total_minutes, total_seconds;
  } cases[] = {
      // 215999936 frames = 3599998 s + 56 frames.
      {kPlayTimeCap, 93, 999, 59, 58, 59999, 3599998},
      {(3600 + 120 + 3) * 60 + 30, 50, 1, 2, 3, 62, 3723},
      {59.0f, 98, 0, 0, 0, 0, 0},
      {60.0f, 0, 0, 0, 1, 0, 1},
      {3599 * 60 + 59.9f, 98, 0, 59, 59, 59, 3599},
      {0.0f, 0, 0, 0, 0, 0, 0},
      {-300.0f, 0, 0, 0, 0, 0, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frames " + std::to_string(c.frames));
    PutRaw(GameBytes(), game::kPlayTime, c.frames);
    // Starting from -1 shows whether each output was really written, even where the right answer
    // is 0.
    int seconds = -1, minutes = -1, hours = -1;
    EXPECT_EQ(SplitPlayTime(&seconds, &minutes, &hours), c.hundredths);
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_EQ(seconds, c.seconds);

    // Without a place for hours they are folded into the minutes: 1 hour and 2 minutes become 62.
    // With seconds alone, all of it goes there, 3723 in that case.
    seconds = minutes = -1;
    EXPECT_EQ(SplitPlayTime(&seconds, &minutes, nullptr), c.hundredths);
    EXPECT_EQ(minutes, c.total_minutes);
    EXPECT_EQ(seconds, c.seconds);

    seconds = -1;
    EXPECT_EQ(SplitPlayTime(&seconds, nullptr, nullptr), c.hundredths);
    EXPECT_EQ(seconds, c.total_seconds);
    // With no outputs at all, the hundredths are still returned.
    EXPECT_EQ(SplitPlayTime(nullptr, nullptr, nullptr), c.hundredths);
  }
}

// ----------------------------------------------------------------- records

TEST_F(ProgressTest, BestFloorOnlyRises) {
  RaiseCharacterBestFloor(2, 40);
  RaiseCharacterBestFloor(2, 30);
  EXPECT_EQ(GetCharacterBestFloor(2), 40);
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), game::Character(2) + game::kBestFloor), 40);
  RaiseCharacterBestFloor(2, 40);
  EXPECT_EQ(GetCharacterBestFloor(2), 40);
  RaiseCharacterBestFloor(2, 41);
  EXPECT_EQ(GetCharacterBestFloor(2), 41);
  // Clearing is the way back down, as the raise ignores a lower floor.
  ClearCharacterBestFloor(2);
  EXPECT_EQ(GetCharacterBestFloor(2), 0);
}

TEST_F(ProgressTest, ANewBestFloorClearsTheTowerRecordVoice) {
  RaiseCharacterBestFloor(0, 5);
  // Only a floor strictly above the best so far clears the mark. The best is 5 at the start, so 5
  // and 4 leave it set. The order of the cases counts, since 6 becomes the new best before 50 is
  // tried.
  const struct {
    int floor;
    bool voiced_after;
  } cases[] = {{5, true}, {4, true}, {6, false}, {50, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.floor);
    SetTowerIntroShown(1);
    SetTowerRecordVoiced(1);
    RaiseCharacterBestFloor(0, c.floor);
    EXPECT_EQ(IsTowerRecordVoiced(), c.voiced_after);
    EXPECT_TRUE(IsTowerIntroShown()) << "the intro byte is the menu's alone";
  }
  ClearRunTimeData();
}

TEST_F(ProgressTest, TheTowerRunBytesStartClearAndAreNeverSaved) {
  ClearRunTimeData();
  EXPECT_FALSE(IsTowerIntroShown());
  EXPECT_FALSE(IsTowerRecordVoiced());
  EXPECT_FALSE(IsTowerRewardPending()) << "false until the stage sets it";
  std::vector<uint8_t> game_before(GameBytes(), GameBytes() + kSaveBlockBytes);
  std::vector<uint8_t> system_before(SystemBytes(), SystemBytes() + kSaveBlockBytes);
  // Each setter is paired with its query, so that the three bytes go through the same steps.
  const struct {
    void (*set)(uint8_t);
    bool (*is)();
  } bytes[] = {{SetTowerIntroShown, IsTowerIntroShown},
               {SetTowerRecordVoiced, IsTowerRecordVoiced},
               {SetTowerRewardPending, IsTowerRewardPending}};
  for (const auto& b : bytes) {
    // Any non-zero value reads as true, not just 1.
    b.set(7);
    EXPECT_TRUE(b.is());
    b.set(0);
    EXPECT_FALSE(b.is());
    // Left set on purpose: the block comparisons and the system reset that follow prove something
    // only while the bytes are non-zero.
    b.set(1);
  }
  EXPECT_EQ(std::vector<uint8_t>(GameBytes(), GameBytes() + kSaveBlockBytes), game_before);
  EXPECT_EQ(std::vector<uint8_t>(SystemBytes(), SystemBytes() + kSaveBlockBytes), system_before);
  ResetSystemData();
  for (const auto& b : bytes) EXPECT_FALSE(b.is()) << "the run-time data goes with a system reset";
}

TEST_F(ProgressTest, CountCharactersAtFloor50CountsOnlyFloor50) {
  EXPECT_EQ(CountCharactersAtFloor50(), 0);
  RaiseCharacterBestFloor(0, 50);
  // One floor short, so it must not be counted. A test for any climbed floor would give 4 here.
  RaiseCharacterBestFloor(4, 49);
  RaiseCharacterBestFloor(9, 50);
  RaiseCharacterBestFloor(6, 50);
  EXPECT_EQ(CountCharactersAtFloor50(), 3);
  ClearCharacterBestFloor(6);
  EXPECT_EQ(CountCharactersAtFloor50(), 2);
}

TEST_F(ProgressTest, TopCharacterIsByLevelThenExperienceThenLowerNumber) {
  // The cases build on a new game, where characters 0 to 3 share level 10 with no experience. That
  // is why character 9 wins at level 10 with a single point, and why an empty list gives character
  // 0.
  const struct {
    const char* what;
    std::vector<std::vector<int>> levels;  // character, level, experience
    int character, level;
  } cases[] = {
      {"new game: four at 10, the first wins", {}, 0, 10},
      {"experience breaks the tie", {{2, 10, 500}, {3, 10, 700}}, 3, 10},
      {"equal experience: the lower number", {{5, 30, 100}, {7, 30, 100}}, 5, 30},
      {"level before experience", {{9, 11, 0}, {1, 10, 99999}}, 9, 11},
      {"the last character", {{9, 10, 1}}, 9, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetGameData(0);
    for (const std::vector<int>& l : c.levels) SetCharacterLevel(l[0], l[1], l[2], 0);
    // Set after the case's own levels and higher than all of them, so a search that looked at
    // second forms would pick character 6.
    SetCharacterLevel(6, 90, 90, 1);  // a second form's level is not the character's
    int character = -1, level = -1;
    FindTopCharacter(&character, &level);
    EXPECT_EQ(character, c.character);
    EXPECT_EQ(level, c.level);
  }
  // Both outputs may be null; the call just has to return.
  FindTopCharacter(nullptr, nullptr);
}

TEST_F(ProgressTest, StoreCharacterBuildCopiesTheFirst92BytesOfTheRecord) {
  std::vector<uint8_t> build(game::kRecordBytes);
  // Each byte holds its index plus one, so a copy that starts at the wrong place is noticed as
  // well as one of the wrong length.
  for (size_t i = 0; i < build.size(); ++i) build[i] = static_cast<uint8_t>(i + 1);
  std::memset(GameBytes() + game::Character(4), 0xEE, game::kRecordBytes);
  const std::vector<uint8_t> before = Snapshot(GameBytes());

  // The source is a full record long, so a copy that took more than 92 bytes would stay within it
  // and show up as changed bytes in the block.
  StoreCharacterBuild(4, build.data());

  const size_t at = game::Character(4);
  EXPECT_EQ(std::memcmp(GameBytes() + at, build.data(), 92), 0);
  EXPECT_EQ(ChangedOutside(before, GameBytes(), at, at + 92), "");
  // The best floor lies past the copied part, so storing a build never alters the character's
  // progress.
  EXPECT_EQ(GetRaw<int32_t>(GameBytes(), at + game::kBestFloor), static_cast<int32_t>(0xEEEEEEEE));
}

TEST_F(ProgressTest, StatusTableKeepsTheFirst32RecordsAfterTheFirstPart) {
  std::vector<uint32_t> keys;
  for (uint32_t i = 0; i < 40; ++i) keys.push_back(0x100 + i);
  keys[10] = 0;  // a record with key 0 is never found
  const std::vector<uint8_t> table = BuildStatusTable(3, keys);
  // What follows the records in the run-time data must not take the rest.
  SetBacklogCount(12);
  SetBacklogText(0, "first line");

  LoadStatusRecords(table.data(), static_cast<int32_t>(table.size()));

  EXPECT_EQ(GetBacklogCount(), 12);
  EXPECT_STREQ(GetBacklogText(0), "first line");

  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const StatusRecord* record = FindStatusRecord(0x100 + i);
    // Two reasons for a miss: records from 32 on were never taken in, and record 10 was stored
    // with key 0 in place of 0x10A.
    if (i >= kStatusRecords || i == 10) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->key, 0x100u + i);
    EXPECT_EQ(record->data[0], i);  // the writer fills record i's data with i
    // Byte 35 is the last of the data: a record is 40 bytes, four of key and 36 of data.
    EXPECT_EQ(record->data[35], i);
  }
  // A zero key is refused even though record 10 carries one, so an empty record can't be mistaken
  // for a match.
  EXPECT_EQ(FindStatusRecord(0), nullptr);
  EXPECT_EQ(FindStatusRecord(keys[32]), nullptr);  // record 33
}

TEST_F(ProgressTest, StatusTableWhoseCountsRunPastItLoadsNothing) {
  const std::vector<uint32_t> old_keys = {0xA1, 0xA2, 0xA3};
  // A good table goes in first, so that a bad one which clears or partly overwrites the records is
  // noticed.
  const std::vector<uint8_t> good = BuildStatusTable(2, old_keys);
  LoadStatusRecords(good.data(), static_cast<int32_t>(good.size()));
  ASSERT_NE(FindStatusRecord(0xA3), nullptr);
  const RunTimeData& run_time = *GetRunTimeData();
  const std::vector<uint8_t> loaded(
      reinterpret_cast<const uint8_t*>(run_time.status),
      reinterpret_cast<const uint8_t*>(run_time.status) + sizeof run_time.status);

  const std::vector<uint32_t> keys = {0xB1, 0xB2, 0xB3, 0xB4};
  // The table is a count, that many records of 20 bytes, a second count, then records of 40 bytes.
  // With two first records the second count is at 4 + 40 = 44.
  const size_t second = 4 + 20 * 2;  // count2's place with two first records
  struct BadTable {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t size;
  };
  std::vector<BadTable> cases;
  // `size` -1: the table's own size.
  auto add = [&cases](const char* what, std::vector<uint8_t> bytes, int32_t size = -1) {
    // The size is read before the vector is moved from; afterwards it could no longer be relied
    // on.
    if (size < 0) size = static_cast<int32_t>(bytes.size());
    cases.push_back({what, std::move(bytes), size});
  };
  // The last two arguments replace the stored counts without adding records, and -1 leaves the
  // true count in place. Fifty records of 20 bytes would need 1000, far more than the table has.
  add("count1 past the end", BuildStatusTable(2, keys, 50));
  // A count this large overflows a 32-bit product, so a check that multiplies in 32 bits could
  // accept it.
  add("count1 huge", BuildStatusTable(2, keys, 0x7FFFFFFF));
  add("count2 one too many", BuildStatusTable(2, keys, -1, 5));
  add("count2 huge", BuildStatusTable(2, keys, -1, 0x7FFFFFFF));
  // The full table is 4 + 40 + 4 + 160 = 208 bytes, and 207 cuts the last record by one. The bytes
  // are all there, but the stated size has to be obeyed.
  add("size one byte short", BuildStatusTable(2, keys), 4 + 20 * 2 + 4 + 40 * 4 - 1);
  // The second count takes bytes 44 to 47, and a size of 47 ends one byte before it is complete.
  add("no room for count2", BuildStatusTable(2, keys), static_cast<int32_t>(second) + 3);
  add("no room for count1", BuildStatusTable(2, keys), 3);
  {
    std::vector<uint8_t> t = BuildStatusTable(2, keys);
    Put(&t, 0, int32_t{-5});
    add("negative count1", std::move(t));
  }
  {
    std::vector<uint8_t> t = BuildStatusTable(2, keys);
    Put(&t, second, int32_t{-1});
    add("negative count2", std::move(t));
  }
  {
    std::vector<uint8_t> t = BuildStatusTable(2, keys);
    // In 32 bits the lowest value times 40 wraps to exactly 0, which would look like an empty list
    // that fits. Negative counts have to be refused before the multiplication.
    Put(&t, second, int32_t{std::numeric_limits<int32_t>::min()});
    add("lowest count2", std::move(t));
  }
  for (const BadTable& c : cases) {
    SCOPED_TRACE(c.what);
    LoadStatusRecords(c.bytes.data(), c.size);
    // Compared as bytes and then by key: the old records must be whole, and none of the new ones
    // may be found.
    EXPECT_EQ(std::memcmp(run_time.status, loaded.data(), loaded.size()), 0);
    EXPECT_NE(FindStatusRecord(0xA1), nullptr);
    EXPECT_EQ(FindStatusRecord(0xB1), nullptr);
  }
  // A null table is ignored even when the size given with it is positive.
  LoadStatusRecords(nullptr, 100);
  EXPECT_EQ(std::memcmp(run_time.status, loaded.data(), loaded.size()), 0);
}

// ---------------------------------------------------------- range checks

TEST_F(ProgressTest, CharacterCallsOutsideTheTenDoNothing) {
  // Out of range gives null, so callers that take the record directly have to check it.
  EXPECT_EQ(GetCharacterRecord(-1), nullptr);
  EXPECT_EQ(GetCharacterRecord(10), nullptr);
  for (int c = 0; c < kCharacterCount; ++c)
    EXPECT_EQ(reinterpret_cast<uint8_t*>(GetCharacterRecord(c)), GameBytes() + game::Character(c)) << c;

  std::vector<uint8_t> build(game::kRecordBytes, 0x77);
  const std::vector<uint8_t> before = Snapshot(GameBytes());
  // Ten is the first number past the end and also the number of a second form elsewhere. These
  // calls take the form as a separate argument, so 10 is refused.
  for (int i : {-1, 10, 1000}) {
    SCOPED_TRACE("character " + std::to_string(i));
    SetCharacterLevel(i, 50, 50, 0);
    SetCharacterLevel(i, 50, 50, 1);
    StoreCharacterBuild(i, build.data());
    RaiseCharacterBestFloor(i, 30);
    ClearCharacterBestFloor(i);
    SetStoryCounterA(i, 3);
    SetStoryCounterB(i, 3);
    SetPlayCount(i, 3);
    // One comparison after all the setters is enough, since none of them may change a byte. The
    // getters then answer 0 and don't read beyond the records.
    EXPECT_EQ(Unchanged(before, GameBytes()), "");
    EXPECT_EQ(GetCharacterBestFloor(i), 0);
    EXPECT_EQ(GetStoryCounterA(i), 0);
    EXPECT_EQ(GetStoryCounterB(i), 0);
    EXPECT_EQ(GetPlayCount(i), 0);
  }
}

TEST_F(ProgressTest, BacklogCallsOutsideTheHundredDoNothing) {
  const RunTimeData& run_time = *GetRunTimeData();
  const auto* first = reinterpret_cast<const uint8_t*>(&run_time);
  // The whole of the run-time data is kept and not just the backlog, because entry -1 or 100 would
  // land in whatever lies beside it.
  const std::vector<uint8_t> before(first, first + sizeof run_time);
  BacklogEntry entry{};
  // Filled with a non-zero byte, so that copying it to a wrong place can't pass unnoticed.
  std::memset(&entry, 'e', sizeof entry);
  for (int i : {-1, 100, 5000}) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(GetBacklogText(i), nullptr);
    EXPECT_EQ(GetBacklogName(i), nullptr);
    EXPECT_EQ(GetBacklogVoice(i), nullptr);
    SetBacklogText(i, "text");
    SetBacklogName(i, "name");
    SetBacklogVoice(i, "voice");
    SetBacklogValue(i, 9);
    CopyBacklogEntry(i, &entry);
    EXPECT_EQ(std::memcmp(first, before.data(), before.size()), 0);
  }
  // The first and last valid entries must still work, which rules out a range check that is one
  // too strict.
  for (int i : {0, 99}) {
    SetBacklogText(i, "text");
    SetBacklogName(i, "name");
    SetBacklogVoice(i, "voice");
    SetBacklogValue(i, 9);
    EXPECT_STREQ(GetBacklogText(i), "text");
    EXPECT_STREQ(GetBacklogName(i), "name");
    EXPECT_STREQ(GetBacklogVoice(i), "voice");
    EXPECT_EQ(run_time.backlog[i].value, 9);
  }
}

TEST_F(ProgressTest, BacklogTextsAreCutToTheirFieldsWithAZero) {
  // Set before the long text, so that a text running over its field would damage a name that is
  // checked afterwards.
  SetBacklogName(7, "Ayla");
  const std::string long_text(600, 't');
  SetBacklogText(7, long_text.c_str());
  ASSERT_NE(GetBacklogText(7), nullptr);
  // The text field holds 512 bytes, and the last is kept for the closing zero, which leaves 511 of
  // the 600 characters.
  EXPECT_EQ(std::string(GetBacklogText(7)), long_text.substr(0, 511));
  EXPECT_STREQ(GetBacklogName(7), "Ayla");

  // Forty bytes and no zero: read no further than the field holds.
  const std::vector<char> name(40, 'n');
  const std::vector<char> voice(40, 'v');
  // Set before the name and voice are written, so that either one running past its 32 bytes could
  // be seen here or in the text.
  SetBacklogValue(7, 12);
  SetBacklogName(7, name.data());
  SetBacklogVoice(7, voice.data());
  EXPECT_EQ(std::string(GetBacklogName(7)), std::string(31, 'n'));
  EXPECT_EQ(std::string(GetBacklogVoice(7)), std::string(31, 'v'));
  EXPECT_EQ(std::string(GetBacklogText(7)), long_text.substr(0, 511));
  EXPECT_EQ(GetRunTimeData()->backlog[7].value, 12);

  // A shorter text leaves nothing of the longer one behind it.
  SetBacklogText(7, "hi");
  const BacklogEntry& entry = GetRunTimeData()->backlog[7];
  EXPECT_STREQ(entry.text, "hi");
  // The whole rest of the field has to be zero; a single closing zero after "hi" would not do.
  for (size_t i = 2; i < sizeof entry.text; ++i) ASSERT_EQ(entry.text[i], 0) << i;

  BacklogEntry source;
  // No field of this entry has a closing zero. The copy must put one in each, which is why 511 and
  // 31 characters come out. The value is set apart from the fill because it is copied unchanged.
  std::memset(&source, 'x', sizeof source);
  source.value = -3;
  CopyBacklogEntry(8, &source);
  EXPECT_EQ(std::string(GetBacklogText(8)), std::string(511, 'x'));
  EXPECT_EQ(std::string(GetBacklogName(8)), std::string(31, 'x'));
  EXPECT_EQ(std::string(GetBacklogVoice(8)), std::string(31, 'x'));
  EXPECT_EQ(GetRunTimeData()->backlog[8].value, -3);
  EXPECT_STREQ(GetBacklogName(7), std::string(31, 'n').c_str());  // the neighbour stays
}

// ------------------------------------------------------------ block checks

TEST_F(ProgressTest, BlocksOfAnotherVersionAreRefused) {
  // Only 100 is accepted. The neighbours rule out a test for at least or at most, and -100 rules
  // out one that ignores the sign.
  for (int32_t version : {99, 101, 0, -100}) {
    std::vector<uint8_t> system = EmptyBlock(version);
    std::vector<uint8_t> game = EmptyBlock(version);
    EXPECT_FALSE(CheckSystemBlock(reinterpret_cast<SystemDataBlock*>(system.data()))) << version;
    EXPECT_FALSE(CheckGameBlock(reinterpret_cast<GameDataBlock*>(game.data()))) << version;
  }
  EXPECT_FALSE(CheckSystemBlock(nullptr));
  EXPECT_FALSE(CheckGameBlock(nullptr));
}

TEST_F(ProgressTest, CheckingABlockPutsCountsFloorsAndPlayTimeBackInRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Most fields are tried past a limit, and several right on it, so a limit that is off by one
  // fails. Whole numbers are held as floats here and are small enough to be exact. NaN fails every
  // comparison, so a plain pair of limits would let it through; it must become 0, while infinity
  // comes down to the cap.
  const struct {
    const char* what;
    bool system;
    size_t at;
    bool is_float;
    float stored, expected;
  } cases[] = {
      {"handled packs 201", true, sys::kPackCount, false, 201, 200},
      {"handled packs 200", true, sys::kPackCount, false, 200, 200},
      {"handled packs -1", true, sys::kPackCount, false, -1, 0},
      {"pending 101", false, game::kPendingCount, false, 101, 100},
      {"pending 100", false, game::kPendingCount, false, 100, 100},
      {"pending -5", false, game::kPendingCount, false, -5, 0},
      {"medal 0 at 1500", false, game::kMedals, false, 1500, 999},
      {"medal 0 at 999", false, game::kMedals, false, 999, 999},
      {"medal 29 at -2", false, game::kMedals + 4 * 29, false, -2, 0},
      {"floor 70", false, game::Character(0) + game::kBestFloor, false, 70, 50},
      {"floor 50", false, game::Character(5) + game::kBestFloor, false, 50, 50},
      {"floor -4 of the last", false, game::Character(9) + game::kBestFloor, false, -4, 0},
      {"play time NaN", false, game::kPlayTime, true, nan, 0.0f},
      {"play time 3e9", false, game::kPlayTime, true, 3e9f, kPlayTimeCap},
      {"play time infinite", false, game::kPlayTime, true, std::numeric_limits<float>::infinity(),
       kPlayTimeCap},
      {"play time -60", false, game::kPlayTime, true, -60.0f, 0.0f},
      {"play time 1234.5", false, game::kPlayTime, true, 1234.5f, 1234.5f},
  };
  const std::vector<uint8_t> live_system = Snapshot(SystemBytes());
  const std::vector<uint8_t> live_game = Snapshot(GameBytes());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = EmptyBlock();
    // An empty block has zeros for settings, and the check may correct those as well. Valid
    // settings are copied in, so that the field under test is the only one to change.
    if (c.system) CopySystemSettingsOut(block.data() + sys::kSettings);
    if (c.is_float) {
      // Written in the field's own type: a play time stored as an integer would leave quite
      // different bits.
      Put(&block, c.at, c.stored);
    } else {
      Put(&block, c.at, static_cast<int32_t>(c.stored));
    }
    // Kept before the check, which corrects the block in place. Everything but the four bytes of
    // the tested field must still match it.
    const std::vector<uint8_t> crafted = block;
    const bool ok = c.system ? CheckSystemBlock(reinterpret_cast<SystemDataBlock*>(block.data()))
                             : CheckGameBlock(reinterpret_cast<GameDataBlock*>(block.data()));
    EXPECT_TRUE(ok);
    if (c.is_float) {
      EXPECT_EQ(Get<float>(block, c.at), c.expected);
    } else {
      EXPECT_EQ(Get<int32_t>(block, c.at), static_cast<int32_t>(c.expected));
    }
    EXPECT_EQ(ChangedOutside(crafted, block.data(), c.at, c.at + 4), "");
    // The checked block is a separate buffer, so neither live block may change. A check that
    // worked on the global settings by mistake would be caught here.
    EXPECT_EQ(Unchanged(live_system, SystemBytes()), "");
    EXPECT_EQ(Unchanged(live_game, GameBytes()), "");
  }
}

TEST_F(ProgressTest, CheckingASystemBlockClampsItsSettingsAndNotTheLiveOnes) {
  // Valid values that differ from both the defaults and the crafted ones, so that a change to the
  // live settings can't go unnoticed.
  SetMusicVolume(37);
  SetResolutionIndex(2);
  const std::vector<uint8_t> live_system = Snapshot(SystemBytes());
  std::vector<uint8_t> block = EmptyBlock();
  CopySystemSettingsOut(block.data() + sys::kSettings);
  const size_t s = sys::kSettings;
  Put(&block, s + kMusicVolume, int32_t{500});
  Put(&block, s + kEffectVolume, int32_t{55});
  Put(&block, s + kResolution, int32_t{42});
  Put(&block, s + kCameraSpeed, int32_t{7});
  Put(&block, s + kKeys + 4 * 3, int32_t{300});
  // Each set has 20 actions, so entry 21 is 20 + 1.
  Put(&block, s + kPadSources + 4 * 21, int32_t{30});  // set 1, action 1
  const std::vector<uint8_t> crafted = block;

  ASSERT_TRUE(CheckSystemBlock(reinterpret_cast<SystemDataBlock*>(block.data())));

  // Values out of range are not all treated alike. A volume of 500 comes down to 100, but a key of
  // 300 becomes 0 and an unknown pad source becomes kNoPadSource. The effect volume of 55 is in
  // range and stays.
  EXPECT_EQ(Get<int32_t>(block, s + kMusicVolume), 100);
  EXPECT_EQ(Get<int32_t>(block, s + kEffectVolume), 55);
  EXPECT_EQ(Get<int32_t>(block, s + kResolution), 5);
  EXPECT_EQ(Get<int32_t>(block, s + kCameraSpeed), 1);
  EXPECT_EQ(Get<int32_t>(block, s + kKeys + 4 * 3), 0);
  EXPECT_EQ(Get<int32_t>(block, s + kPadSources + 4 * 21), kNoPadSource);
  EXPECT_EQ(ChangedOutside(crafted, block.data(), s, s + sizeof(SystemSettings)), "");
  // The record in use is the live block's, untouched.
  EXPECT_EQ(Unchanged(live_system, SystemBytes()), "");
  EXPECT_EQ(GetMusicVolume(), 37);
  EXPECT_EQ(GetResolutionIndex(), 2);
}

TEST_F(ProgressTest, CheckingTheLiveSystemBlockClampsTheLiveSettings) {
  // Planted as raw bytes, so that the values reach the block without passing through the setters.
  PutRaw(SystemBytes(), sys::kSettings + kMusicVolume, int32_t{500});
  PutRaw(SystemBytes(), sys::kSettings + kResolution, int32_t{42});
  PutRaw(SystemBytes(), sys::kPackCount, int32_t{201});
  // A valid value beside the bad ones: it has to survive, which rules out a check that falls back
  // to defaults for the whole record.
  SetEffectVolume(55);

  ASSERT_TRUE(CheckSystemBlock(GetSystemDataBlock()));

  EXPECT_EQ(GetMusicVolume(), 100);
  EXPECT_EQ(GetResolutionIndex(), 5);
  EXPECT_EQ(GetEffectVolume(), 55);
  EXPECT_EQ(GetRaw<int32_t>(SystemBytes(), sys::kPackCount), 200);
}

TEST_F(ProgressTest, CopyIntoSystemBlockCopiesAtMostTheBlock) {
  // Longer than the block, so that a copy which ignored the limit would still read within the
  // source and be found by its result.
  std::vector<uint8_t> source(kBlockBytes + 4000);
  // Neighbouring bytes always differ, so a copy shifted by one place would not match.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> game_before = Snapshot(GameBytes());

  // The length is limited at the top only; a negative one asks for the whole block. Zero is a real
  // length and copies nothing, so it must not be confused with -1.
  const struct {
    const char* what;
    int length;
    size_t copied;
  } cases[] = {
      {"negative: the whole block", -1, kBlockBytes},
      {"the block's size", static_cast<int>(kBlockBytes), kBlockBytes},
      {"past the block", static_cast<int>(kBlockBytes) + 4000, kBlockBytes},
      {"a part", 100, 100},
      {"nothing", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled again for each case, so the bytes after a short copy can be told from those an
    // earlier full copy left.
    std::memset(SystemBytes(), 0x5C, kBlockBytes);
    CopyIntoSystemBlock(source.data(), c.length);
    EXPECT_EQ(std::memcmp(SystemBytes(), source.data(), c.copied), 0);
    // Everything past the copied part must keep the fill, and the game block is compared too, in
    // case a long copy runs on into it.
    for (size_t i = c.copied; i < kBlockBytes; ++i) ASSERT_EQ(SystemBytes()[i], 0x5C) << i;
    EXPECT_EQ(Unchanged(game_before, GameBytes()), "");
  }
}

}  // namespace
