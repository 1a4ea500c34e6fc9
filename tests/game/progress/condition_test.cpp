/*
 * Checks how a flag's value and a short text become an entry of a ConditionList, and when that
 * entry holds. The fixture installs one flag of each kind; a typical test sets a flag, lets
 * SetCondition fill the entry's op, value and operand, and then asks EvaluateCondition, which
 * works from the entry and not from the flag. ClearConditions comes first, because it gives an
 * entry op -1, which does not hold. The flag store outlives a test, so the fixture clears it
 * before and after.
 */
#include "game/progress/condition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/progress/flag_store.h"
#include "support/flag_table_rig.h"
#include "system/name_hash.h"

namespace {

using qv::test::InstalledFlagTable;

// One flag of each kind; "none" is not in the table.
class ConditionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset also uninstalls the flag table, so it has to run before the rig puts its own table
    // in.
    ResetFlagStore();
    table_ = std::make_unique<InstalledFlagTable>(std::vector<qv::test::FlagRowPlan>{
        {kFlagBit, 0, "c_bit"},
        {kFlagTwoBit, 1, "c_two"},
        {kFlagInt32, 1, "c_i32"},
        {kFlagInt16, 2, "c_i16"},
        {kFlagByte, 3, "c_byte"},
    });
  }
  void TearDown() override {
    table_.reset();
    ResetFlagStore();
  }

  // Held by pointer so that the table can be installed after SetUp's reset and removed before the
  // one in TearDown.
  std::unique_ptr<InstalledFlagTable> table_;
};

struct ConditionCase {
  const char* flag;
  // Must be a number the flag's kind can hold, such as -56 and not 200 for a byte flag, or the
  // read-back check in the loop ends the test.
  int value;
  std::string text;
  // The expected code: 0 is ==, 1 >, 2 <, 3 >=, 4 <=, 5 !=, 6 a bit shared with the operand, 7 no
  // shared bit, and -1 an empty entry.
  int op;
  bool holds;
};

TEST_F(ConditionTest, TextsBecomeOperatorsOverTheFlagsValue) {
  const uint32_t stage_hash = HashName("qStage01");
  // With "c_two" at 1, "ON" tests 1 & 2 = 0 and fails; at 3 it tests 3 & 2 = 2 and holds. "OFF"
  // gives the opposite answer through operator 7.
  const ConditionCase cases[] = {
      // Two-bit words test the unlocked and on bits.
      {"c_two", 1, "UNLOCK", 6, true},
      {"c_two", 1, "ON", 6, false},
      {"c_two", 1, "OFF", 7, true},
      {"c_two", 1, "LOCK", 7, false},
      {"c_two", 3, "ON", 6, true},
      {"c_two", 3, "OFF", 7, false},
      {"c_two", 3, "UNLOCK", 6, true},
      {"c_two", 0, "UNLOCK", 6, false},
      {"c_two", 0, "LOCK", 7, true},
      {"c_two", 1, "1", 0, true},
      {"c_two", 3, "1", 0, false},
      // Elsewhere "ON" is == 1 for a bit flag, >= 1 for others; "OFF" == 0.
      {"c_bit", 1, "ON", 0, true},
      {"c_bit", 0, "ON", 0, false},
      {"c_bit", 0, "OFF", 0, true},
      {"c_bit", 1, "OFF", 0, false},
      {"c_i32", 5, "ON", 3, true},
      {"c_i32", 1, "ON", 3, true},
      {"c_i32", 0, "ON", 3, false},
      {"c_i32", -3, "ON", 3, false},
      {"c_i32", 5, "OFF", 0, false},
      {"c_i32", 0, "OFF", 0, true},
      {"c_i16", 2, "ON", 3, true},
      // A q-text compares with the hash of the whole text.
      {"c_i32", static_cast<int>(stage_hash), "qStage01", 0, true},
      {"c_i32", static_cast<int>(HashName("Stage01")), "qStage01", 0, false},
      {"c_i32", static_cast<int>(HashName("qStage0")), "qStage01", 0, false},
      {"c_two", 1, "qStage01", 0, false},
      // Operators and numbers.
      {"c_i32", 3, "3", 0, true},
      {"c_i32", 4, "3", 0, false},
      {"c_i32", 7, "==7", 0, true},
      {"c_i32", 7, "=7", 0, true},
      {"c_i32", -7, "=-7", 0, true},
      {"c_i32", 6, ">5", 1, true},
      {"c_i32", 5, ">5", 1, false},
      {"c_i32", 4, "<5", 2, true},
      {"c_i32", 5, "<5", 2, false},
      {"c_i32", 10, ">=10", 3, true},
      {"c_i32", 9, ">=10", 3, false},
      {"c_i32", 5, "<=5", 4, true},
      {"c_i32", 6, "<=5", 4, false},
      {"c_i32", 0, "!=-1", 5, true},
      {"c_i32", -1, "!=-1", 5, false},
      {"c_i32", 3, "<>2", 5, true},
      {"c_i32", 2, "<>2", 5, false},
      {"c_byte", -56, "==-56", 0, true},
      {"c_i16", 4464, ">4463", 1, true},
      // The operator is everything before the number, spaces included: an
      // operator it does not know leaves ==.
      {"c_i32", 2, "<> 2", 0, true},
      {"c_i32", 3, "<> 2", 0, false},
      {"c_i32", 5, "> 4", 0, false},
      {"c_i32", 4, "=>4", 0, true},
      // Past its start the number keeps digits and '-' only.
      {"c_i32", 12, "==1a2", 0, true},
      {"c_i32", 11, "<=1a2", 4, true},
      {"c_i32", 12, "= 1 2", 0, true},
      {"c_i32", -1, "=5-3", 0, true},  // "5-3" is not a number
      // No number: an empty entry.
      {"c_i32", 0, "ABC", -1, false},
      {"c_i32", 0, "", -1, false},
      {"c_two", 0, "", -1, false},
      // An unknown flag reads 0 with no kind.
      {"none", 0, "ON", 3, false},
      {"none", 0, "OFF", 0, true},
      {"none", 0, "UNLOCK", -1, false},
      {"none", 0, "0", 0, true},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " = " + std::to_string(c.value) + " with \"" + c.text + "\"");
    SetFlagValue(c.flag, c.value);
    ASSERT_EQ(GetFlagValue(c.flag), c.value);
    ConditionList list;
    ClearConditions(&list);
    SetCondition(&list, 0, c.flag, c.text.c_str());
    EXPECT_EQ(list.op[0], c.op);
    EXPECT_EQ(list.value[0], c.value);
    EXPECT_EQ(EvaluateCondition(&list, 0), c.holds);
    // Entry 1 is its own.
    EXPECT_EQ(list.op[1], -1);
    EXPECT_FALSE(EvaluateCondition(&list, 1));
  }
}

TEST_F(ConditionTest, TheValueIsTakenWhenTheEntryIsSet) {
  ConditionList list;
  ClearConditions(&list);
  SetFlagValue("c_i32", 5);
  SetCondition(&list, 1, "c_i32", ">=5");
  // The entry keeps the 5 it read, so 5 >= 5 still holds. Setting the entry again reads the 0, and
  // 0 >= 5 fails.
  SetFlagValue("c_i32", 0);
  EXPECT_TRUE(EvaluateCondition(&list, 1));
  SetCondition(&list, 1, "c_i32", ">=5");
  EXPECT_FALSE(EvaluateCondition(&list, 1));
}

TEST_F(ConditionTest, ANullTextLeavesTheEntryAsItWas) {
  ConditionList list;
  ClearConditions(&list);
  SetFlagValue("c_i32", 5);
  SetCondition(&list, 0, "c_i32", "==5");
  // The flag moves to 6 so that a second reading would show: the entry would then hold 6, and 6 ==
  // 5 is false.
  SetFlagValue("c_i32", 6);
  SetCondition(&list, 0, "c_i32", nullptr);
  ParseConditionExpression(&list, 0, kFlagInt32, nullptr);
  EXPECT_EQ(list.op[0], 0);
  EXPECT_EQ(list.value[0], 5);
  EXPECT_EQ(list.operand[0], 5);
  EXPECT_TRUE(EvaluateCondition(&list, 0));
}

TEST_F(ConditionTest, ClearEmptiesBothEntries) {
  ConditionList list;
  // The pattern makes each field neither 0 nor -1, so the values checked below must have been
  // written by the call.
  std::memset(&list, 0x5A, sizeof list);
  ClearConditions(&list);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list.op[i], -1);
    EXPECT_EQ(list.value[i], 0);
    EXPECT_EQ(list.operand[i], 0);
    EXPECT_FALSE(EvaluateCondition(&list, i));
  }
  ClearConditions(nullptr);
}

TEST_F(ConditionTest, CodesSixAndSevenTestBits) {
  struct Case {
    int32_t op, value, operand;
    bool holds;
  };
  // 0b1010 & 0b0110 is 0b0010, so 6 holds and 7 does not; with 0b0101 the result is 0 and the
  // answers swap. -1 & INT32_MIN leaves only the sign bit, a negative number that must still count
  // as a shared bit.
  const Case cases[] = {
      {6, 0b1010, 0b0110, true},  {6, 0b1010, 0b0101, false}, {6, -1, INT32_MIN, true},
      {7, 0b1010, 0b0110, false}, {7, 0b1010, 0b0101, true},  {7, 0, -1, true},
  };
  for (const Case& c : cases) {
    ConditionList list;
    ClearConditions(&list);
    list.op[1] = c.op;
    list.value[1] = c.value;
    list.operand[1] = c.operand;
    EXPECT_EQ(EvaluateCondition(&list, 1), c.holds) << c.op << " " << c.value << " " << c.operand;
  }
}

TEST_F(ConditionTest, EntriesOutsideZeroAndOneAreNeitherSetNorTrue) {
  // Guards either side show a write outside the list.
  struct Guarded {
    int32_t before[6];
    ConditionList list;
    int32_t after[6];
  } g;
  std::memset(&g, 0, sizeof g);
  SetFlagValue("c_i32", 0);
  for (int i : {-1, 2, 3, -2}) {
    SetCondition(&g.list, i, "c_i32", "==0");
    ParseConditionExpression(&g.list, i, kFlagInt32, "==0");
    // The list is all zeros, which would read as 0 == 0 and hold, so a false answer has to come
    // from the index check.
    EXPECT_FALSE(EvaluateCondition(&g.list, i)) << i;
  }
  Guarded zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(&g, &zero, sizeof g), 0);
  SetCondition(nullptr, 0, "c_i32", "==0");
  EXPECT_FALSE(EvaluateCondition(nullptr, 0));
}

TEST_F(ConditionTest, LongTextsAreCutAtTheirBuffers) {
  struct Case {
    std::string text;
    int32_t op, operand;
  };
  // The limit applies to what is kept, not to how far the text is searched: the 5 after 100 '>'
  // and the 7 after 150 spaces are still found.
  const Case cases[] = {
      // 63 of the '>' are kept: not an operator it knows, so ==.
      {std::string(100, '>') + "5", 0, 5},
      // The number keeps 63 characters: the zeros and the 1.
      {">=" + std::string(62, '0') + "1" + std::string(136, '9'), 3, 1},
      {std::string(200, 'x'), -1, 0},
      {std::string(150, ' ') + "7", 0, 7},
      {"<" + std::string(199, '-'), 2, -1},  // the 63 '-' are not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConditionList list;
    ClearConditions(&list);
    SetCondition(&list, 0, "c_i32", c.text.c_str());
    EXPECT_EQ(list.op[0], c.op);
    EXPECT_EQ(list.operand[0], c.operand);
  }
}

}  // namespace
