// The set page's reward table as the characters' data holds it: each set's
// rows, thresholds and reward numbers, and its row texts, with the page
// constructed alone over the medal texts (no package: its rows are
// skipped).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "chara/data/chara_tables.h"
#include "menu/medal_pages.h"
#include "support/medal_writer.h"
#include "support/name_key.h"
#include "support/text_table_writer.h"

namespace qv::test {
namespace {

// Checks, for every medal set, which thresholds, reward numbers and row texts the set page reads
// from the character data. SetUp binds the kind 13 medal texts before the page is constructed and
// initialised, and TearDown undoes this in reverse. The test then selects each set in turn,
// refreshes the page and compares it with a table of expected thresholds.
class MedalTableTest : public testing::Test {
 protected:
  void SetUp() override {
    InitTextTables();
    std::vector<TextEntry> entries;
    for (const TestText& t : TestMedalTexts()) {
      if (t.kind == 13) entries.push_back({NameKey(t.label), t.text});
    }
    texts_ = BuildTextTable(entries);
    ASSERT_TRUE(BindTextTable(13, texts_.data(), static_cast<int32_t>(texts_.size())));
    CSetupMenuMedalCollection_Grandchild::Construct();
    page_ = GetSetupMedalSetPage();
    page_->Init();
  }
  void TearDown() override {
    page_->Release();
    CSetupMenuMedalCollection_Grandchild::Destroy();
    ReleaseTextTables();
  }

  // Held by the fixture so that the bytes outlast the binding, which TearDown releases.
  std::vector<uint8_t> texts_;
  CSetupMenuMedalCollection_Grandchild* page_ = nullptr;
};

// ------------------------------------------------------------- reward table

TEST_F(MedalTableTest, TheSetPageReadsTheRewardTableOfTheCharacterData) {
  // Sets with the same thresholds share one entry; -1 marks a row the set doesn't have, so {50,
  // 100, 250, -1, -1} means three rows.
  struct Case {
    std::vector<int> sets;
    std::vector<int> thresholds;
  };
  const Case cases[] = {
      {{0, 2}, {50, 100, 200, 300, 999}},
      {{1, 11, 12, 17, 18, 19}, {50, 100, 300, -1, -1}},
      {{3, 4, 5, 7, 8, 13, 14, 15, 16, 20, 21, 22, 23}, {100, 150, 300, 450, 700}},
      {{6, 9}, {50, 100, 200, 300, 400}},
      {{10}, {50, 100, 250, -1, -1}},
      {{24, 25, 26, 27, 28}, {10, 50, 150, -1, -1}},
      {{29}, {1, -1, -1, -1, -1}},
  };
  // Reward numbers run on from set to set without gaps: set 0 has 0 to 4, set 1 has 5 to 7, set 2
  // starts at 8.
  int number = 0;
  for (int s = 0; s < kMedalSets; ++s) {
    SCOPED_TRACE(testing::Message() << "set " << s);
    const Case* c = nullptr;
    for (const Case& candidate : cases) {
      if (std::find(candidate.sets.begin(), candidate.sets.end(), s) != candidate.sets.end()) c = &candidate;
    }
    // A set missing from the cases stops the test here, before c is dereferenced.
    ASSERT_NE(c, nullptr);
    page_->SetSetIndex(s);
    page_->RefreshPage();
    const int rows = static_cast<int>(
        std::count_if(c->thresholds.begin(), c->thresholds.end(), [](int t) { return t > 0; }));
    EXPECT_EQ(page_->GetRewardCount(), rows);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(page_->GetThreshold(k), c->thresholds[static_cast<size_t>(k)]) << "row " << k;
      if (k < rows) {
        EXPECT_EQ(GetMedalNumber(s, k), number++) << "row " << k;
        EXPECT_EQ(page_->GetRowText(k), "I" + std::to_string(s) + "-" + std::to_string(k));
      }
    }
    // Five rows give 4, but three rows give 3 and one row gives 1.
    EXPECT_EQ(page_->GetBottom(), rows < 5 ? rows : 4);
  }
  // 10 + 18 + 65 + 10 + 3 + 15 + 1 rows over the seven cases.
  EXPECT_EQ(number, 122);
  // A set from a caller outside the table shows set 0.
  for (int bad : {-1, 30, 1000}) {
    // The loop above left the page on set 29, so reading 0 after -1 shows a real change.
    page_->SetSetIndex(bad);
    EXPECT_EQ(page_->GetSetIndex(), 0) << bad;
  }
}

}  // namespace
}  // namespace qv::test
