// The subtitle text tables over packs the text-table writer builds: the
// tables bound from the pack's entries, the first item whose cue id is the
// key, and crafted entries whose counts, offsets and strings do not fit.
#include "assets/subtitle_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/text_table_writer.h"

namespace {
using qv::test::BuildSubtitleEntry;
using qv::test::BuildSubtitleEntryRaw;
using qv::test::BuildSubtitlePack;

// A bank of three cues: "cue_a" is 0, "cue_b" 1, "cue_c" 2.
int32_t CueIdOf(const char* name) {
  const char* names[] = {"cue_a", "cue_b", "cue_c"};
  for (int i = 0; i < 3; ++i)
    if (std::strcmp(names[i], name) == 0) return i;
  return -1;
}

class SubtitleTableTest : public ::testing::Test {
 protected:
  void Bind(const std::vector<std::vector<uint8_t>>& entries) {
    pack_ = BuildSubtitlePack(entries);
    ASSERT_TRUE(CTextPackTable::Load(GetSubtitleTable(), pack_.data(), static_cast<uint32_t>(pack_.size())));
  }
  void TearDown() override { ClearTextPackTable(); }
  std::vector<uint8_t> pack_;
};

TEST_F(SubtitleTableTest, FindsTheFirstItemOfTheCue) {
  Bind({BuildSubtitleEntry({{"cue_b", "first b"}, {"cue_a", "an a"}, {"cue_b", "second b"}}),
        BuildSubtitleEntry({{"cue_c", "a c"}})});
  EXPECT_EQ(GetSubtitleTable()->count, 2);
  int index = -1;
  EXPECT_STREQ(FindSubtitleText(0, 1, &index, &CueIdOf), "first b");
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(FindSubtitleText(0, 0, &index, &CueIdOf), "an a");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindSubtitleText(0, 2, nullptr, &CueIdOf), nullptr) << "cue_c is in table 1 only";
  EXPECT_EQ(FindSubtitleText(0, -1, nullptr, &CueIdOf), nullptr);
  // The list tries its tables in order.
  const int32_t list[] = {0, 1};
  int table = -1;
  EXPECT_STREQ(FindSubtitleTextIn(list, 2, 2, &table, &index, &CueIdOf), "a c");
  EXPECT_EQ(table, 1);
  EXPECT_EQ(index, 0);
}

TEST_F(SubtitleTableTest, TableIndexOutsideTheCountFindsNothing) {
  Bind({BuildSubtitleEntry({{"cue_a", "x"}})});
  EXPECT_NE(GetSubtitleTable()->GetTable(0), nullptr);
  for (int i : {-1, 1, 47, 48}) {
    EXPECT_EQ(GetSubtitleTable()->GetTable(i), nullptr) << i;
    EXPECT_EQ(FindSubtitleText(i, 0, nullptr, &CueIdOf), nullptr) << i;
  }
}

TEST_F(SubtitleTableTest, MoreThan48EntriesAreIgnored) {
  std::vector<std::vector<uint8_t>> entries(50, BuildSubtitleEntry({{"cue_a", "x"}}));
  Bind(entries);
  EXPECT_EQ(GetSubtitleTable()->count, 48);
  EXPECT_NE(GetSubtitleTable()->GetTable(47), nullptr);
  EXPECT_EQ(GetSubtitleTable()->GetTable(48), nullptr);
}

TEST_F(SubtitleTableTest, CraftedEntriesCountItemsThatDoNotFitAsAbsent) {
  // Strings start after one or two records (12 or 20 bytes).
  const std::string two = std::string("cue_a\0text a\0", 13);
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
  };
  const Case cases[] = {
      {"count beyond the entry", BuildSubtitleEntryRaw(1000, {{12, 18}}, two)},
      {"negative count", BuildSubtitleEntryRaw(-1, {{12, 18}}, two)},
      {"name offset past the end", BuildSubtitleEntryRaw(1, {{4000, 18}}, two)},
      {"text offset past the end", BuildSubtitleEntryRaw(1, {{12, 4000}}, two)},
      {"text offset negative", BuildSubtitleEntryRaw(1, {{12, -5}}, two)},
      {"negative name offset: no name", BuildSubtitleEntryRaw(1, {{-1, 18}}, two)},
      {"text without its terminator", BuildSubtitleEntryRaw(1, {{12, 18}}, std::string("cue_a\0text a", 12))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bind({c.entry});
    EXPECT_EQ(FindSubtitleText(0, 0, nullptr, &CueIdOf), nullptr);
  }
  // A bad item leaves the good ones after it.
  const std::string strings = std::string("cue_a\0text a\0", 13);
  Bind({BuildSubtitleEntryRaw(2, {{9000, 20}, {20, 26}}, strings)});
  EXPECT_STREQ(FindSubtitleText(0, 0, nullptr, &CueIdOf), "text a");
  // The well-formed entry the cases were broken from.
  Bind({BuildSubtitleEntryRaw(1, {{12, 18}}, two)});
  EXPECT_STREQ(FindSubtitleText(0, 0, nullptr, &CueIdOf), "text a");
}

TEST_F(SubtitleTableTest, NoPackNoTables) {
  ASSERT_TRUE(CTextPackTable::Load(GetSubtitleTable(), nullptr, 0));
  EXPECT_EQ(GetSubtitleTable()->count, 0);
  EXPECT_EQ(FindSubtitleText(0, 0, nullptr, &CueIdOf), nullptr);
}

}  // namespace
