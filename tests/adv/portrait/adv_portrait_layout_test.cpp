// Portrait placement by kind and the portrait expression tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adv/portrait/adv_portrait_slot.h"
#include "adv/portrait/adv_portrait_tables.h"
#include "graphics/device/device.h"

namespace {

// Checks the portrait code against literal numbers, without drawing anything. The slot tests turn
// a kind and a width into a square rectangle, the width passed in or taken from the global screen
// size, and compare it through one helper. The expression tests go from a character and an
// expression number to a table row, to the part set the row names, and to a change record holding
// keys to clear, keys to set, a variant and three mouth layers. Numbers outside the tables must
// give zeros, null or false.
struct SlotCase {
  int32_t width;
  int32_t kind;
  int x, y, size;
};

// One size stands for both w and h because the expected slots are square. EXPECT carries on after
// a mismatch, so a single run reports each wrong field, and the message names the width and kind
// because the callers loop over cases.
void ExpectSlot(const SlotCase& c, const PortraitSlotRect& r) {
  EXPECT_EQ(r.x, c.x) << "W " << c.width << " kind " << c.kind;
  EXPECT_EQ(r.y, c.y) << "W " << c.width << " kind " << c.kind;
  EXPECT_EQ(r.w, c.size) << "W " << c.width << " kind " << c.kind;
  EXPECT_EQ(r.h, c.size) << "W " << c.width << " kind " << c.kind;
}

TEST(PortraitSlot, WholeTableAt960) {
  // Each row is written out because neighbouring kinds cannot be derived from one another: kinds 2
  // and 3 mirror exactly at x -224 and 224, but kinds 0 and 1 sit at -344 and 333.
  const SlotCase cases[] = {
      {960, 0, -344, -40, 464},  {960, 1, 333, -40, 464},   {960, 2, -224, -40, 464},
      {960, 3, 224, -40, 464},   {960, 4, 0, -40, 464},     {960, 5, -324, 0, 544},
      {960, 6, 300, 0, 544},     {960, 7, -208, 0, 544},    {960, 8, 180, 0, 544},
      {960, 9, 0, 0, 544},       {960, 10, -261, 0, 624},   {960, 11, 261, 0, 624},
      {960, 12, -143, 0, 624},   {960, 13, 143, 0, 624},    {960, 14, 0, 0, 624},
      {960, 15, -329, -20, 504}, {960, 16, 327, -20, 504},  {960, 17, -118, -20, 544},
      {960, 18, 114, -20, 544},  {960, 19, -7, -13, 407},   {960, 20, 374, -13, 407},
      {960, 21, 52, -13, 407},   {960, 22, 288, -13, 407},  {960, 23, 182, -13, 407},
      {960, 24, -350, -40, 464}, {960, 25, -177, -20, 544}, {960, 26, 182, -20, 544},
      {960, 27, 352, -40, 464},
  };
  for (const SlotCase& c : cases) ExpectSlot(c, ComputePortraitSlotRect(c.kind, c.width));
}

// Other widths, through the current screen width as the scene calls it.
TEST(PortraitSlot, OtherWidthsFollowTheScreen) {
  // These numbers are not the 960 rows scaled up. Kind 11 has x 261 and size 624 at 960; times 4/3
  // that gives 348 and 832, yet 349 and 831 are expected at 1280. A change to the order of
  // rounding shows up here.
  const SlotCase cases[] = {
      {1280, 0, -458, -53, 619}, {1280, 11, 349, 0, 831}, {1280, 19, -9, -18, 543},
      {1280, 26, 243, -26, 725}, {1920, 6, 600, 0, 1088}, {1920, 23, 365, -27, 814},
  };
  for (const SlotCase& c : cases) {
    // The height stays 720 even for width 1920, where the expected size is 1088, so the slot must
    // depend on the width alone.
    SetScreenSize(c.width, 720);
    ExpectSlot(c, ComputePortraitSlotRect(c.kind));
  }
  // The screen size is global and outlives the test, so it is put back to 960 by 544 for whatever
  // runs next.
  SetScreenSize(960, 544);
}

TEST(PortraitSlot, KindsOutsideTheTableGiveZeros) {
  // The table ends at kind 27, which makes 28 the first number past it; the negative values catch
  // a check of the upper bound only.
  for (int32_t kind : {28, 100, -1, INT32_MIN}) {
    const PortraitSlotRect r = ComputePortraitSlotRect(kind, 960);
    EXPECT_EQ(r.x, 0) << kind;
    EXPECT_EQ(r.y, 0) << kind;
    EXPECT_EQ(r.w, 0) << kind;
    EXPECT_EQ(r.h, 0) << kind;
  }
}

TEST(PortraitSlot, KindsSizedFromNHaveTheMiddleSize) {
  for (int32_t width : {640, 960, 1280, 1366, 1920}) {
    // At 960 these kinds and kind 9 share the size 544. Comparing them with PortraitMiddleSize at
    // several widths, 1366 among them, shows that they also round alike.
    for (int32_t kind : {17, 18, 25, 26})
      EXPECT_EQ(ComputePortraitSlotRect(kind, width).w, PortraitMiddleSize(width)) << width << " " << kind;
    EXPECT_EQ(ComputePortraitSlotRect(9, width).w, PortraitMiddleSize(width));
  }
}

// Lists the set bits in ascending order, so expected key lists must be sorted too.
std::vector<int> OnKeys(const std::bitset<kPortraitKeyCount>& bits) {
  std::vector<int> keys;
  for (int k = 0; k < kPortraitKeyCount; ++k)
    if (bits.test(k)) keys.push_back(k);
  return keys;
}

TEST(PortraitExpressions, NeutralExpressionOfEveryCharacter) {
  for (int32_t character = 0; character < kPortraitCharacters; ++character) {
    PortraitExpressionChange change;
    ASSERT_TRUE(ResolvePortraitExpression(character, 0, &change)) << character;
    EXPECT_TRUE(change.keys_on.none()) << character;
    EXPECT_EQ(change.variant, 0);
    EXPECT_EQ(change.mouth_layers[0], 5);
    EXPECT_EQ(change.mouth_layers[1], 6);
    EXPECT_EQ(change.mouth_layers[2], 7);
  }
}

TEST(PortraitExpressions, ExpressionSwitchesItsKeysAndPartSetOn) {
  PortraitExpressionChange change;
  ASSERT_TRUE(ResolvePortraitExpression(0, 26, &change));
  // All six of these keys are also in keys_off below, so whoever applies a change has to clear
  // first and set afterwards; the other order would switch them off again.
  EXPECT_EQ(OnKeys(change.keys_on), (std::vector<int>{7, 8, 9, 21, 28, 33}));
  EXPECT_EQ(change.variant, 7);
  EXPECT_EQ(change.part_set, 3);
  EXPECT_EQ(change.mouth_layers[0], 13);
  EXPECT_EQ(change.mouth_layers[1], 14);
  EXPECT_EQ(change.mouth_layers[2], 15);
  // Everything character 0's rows and their part sets name is cleared
  // first, so keys of an earlier expression never linger.
  EXPECT_EQ(OnKeys(change.keys_off),
            (std::vector<int>{4, 5, 6, 7, 8, 9, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33}));
  // Expression 0 clears the same keys and switches none on.
  PortraitExpressionChange neutral;
  ASSERT_TRUE(ResolvePortraitExpression(0, 0, &neutral));
  // The keys to clear depend on the character and not on the expression, which lets any expression
  // follow any other without knowing which one was shown.
  EXPECT_EQ(neutral.keys_off, change.keys_off);
}

TEST(PortraitExpressions, CountsOfCharactersAndPoses) {
  const int expressions[kPortraitCharacters] = {31, 33, 26, 24, 27, 32, 27, 27, 27, 26, 26,
                                                25, 20, 21, 19, 17, 19, 20, 23, 26, 26};
  const int poses[kPortraitCharacters] = {1, 2, 2, 2, 3, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1, 1, 1, 2, 2, 2, 1};
  int rows = 0;
  for (int32_t c = 0; c < kPortraitCharacters; ++c) {
    EXPECT_EQ(GetPortraitExpressionCount(c), expressions[c]) << c;
    EXPECT_EQ(GetPortraitPoseCount(c), poses[c]) << c;
    // Every row up to the count exists, with a part set that exists.
    for (int32_t e = 0; e < expressions[c]; ++e) {
      const PortraitExpression* row = GetPortraitExpression(c, e);
      // Fatal on purpose: the next line reads through row.
      ASSERT_NE(row, nullptr) << c << " " << e;
      EXPECT_NE(GetPortraitPartSet(row->part_set), nullptr);
      ++rows;
    }
  }
  // The loop runs over the expected counts, so this total also holds the list above to its sum.
  EXPECT_EQ(rows, 522);
}

TEST(PortraitExpressions, ClipsOfCharacterZeroPoseZero) {
  EXPECT_EQ(GetPortraitClipCount(0, 0), 3);
  const int16_t shown[3][2] = {{4, 1}, {7, 2}, {3, 3}};  // expression, part set
  for (int32_t clip = 0; clip < 3; ++clip) {
    const PortraitClipExpression* c = GetPortraitClipExpression(0, 0, clip);
    ASSERT_NE(c, nullptr) << clip;
    EXPECT_EQ(c->expression, shown[clip][0]);
    EXPECT_EQ(c->part_set, shown[clip][1]);
  }
}

TEST(PortraitExpressions, NumbersOutOfRangeFindNothing) {
  for (int32_t character : {-1, 21, 1000}) {
    EXPECT_EQ(GetPortraitExpressionCount(character), 0) << character;
    EXPECT_EQ(GetPortraitPoseCount(character), 0) << character;
    EXPECT_EQ(GetPortraitExpression(character, 0), nullptr) << character;
    EXPECT_EQ(GetPortraitClipExpression(character, 0, 0), nullptr) << character;
    PortraitExpressionChange change;
    EXPECT_FALSE(ResolvePortraitExpression(character, 0, &change));
  }
  // Character 0 has 31 rows, numbered 0 to 30, and character 1 has 33, so 32 is its last valid
  // number and 33 the first invalid one.
  EXPECT_EQ(GetPortraitExpression(0, 31), nullptr);
  EXPECT_EQ(GetPortraitExpression(0, -1), nullptr);
  EXPECT_EQ(GetPortraitExpression(1, 33), nullptr);
  EXPECT_NE(GetPortraitExpression(1, 32), nullptr);
  // A pose the character lacks, a clip past the pose's table, a pose
  // with no clip table.
  EXPECT_EQ(GetPortraitClipExpression(0, 1, 0), nullptr);
  EXPECT_EQ(GetPortraitClipExpression(0, -1, 0), nullptr);
  EXPECT_EQ(GetPortraitClipExpression(0, 0, 3), nullptr);
  EXPECT_EQ(GetPortraitClipExpression(0, 0, -1), nullptr);
  // Character 4 does have three poses, so pose 2 is a valid number here; having no clip table
  // gives null just as a bad number does.
  EXPECT_EQ(GetPortraitClipExpression(4, 2, 0), nullptr);
  EXPECT_EQ(GetPortraitPartSet(7), nullptr);
  EXPECT_EQ(GetPortraitPartSet(-1), nullptr);
  // The numbers are valid, so the null output alone makes this fail.
  EXPECT_FALSE(ResolvePortraitExpression(0, 0, nullptr));
}

}  // namespace
