/*
 * Checks how CCsvTable cuts a text into rows and cells, whether its cells point into the caller's
 * text, when its index memory is given back, and how rows are found by the bytes of one column.
 * Each test parses into the fixture's table and reads it back through the getters or the row
 * searches. The memory arena must stand before the first parse, and the table is released before
 * the arena is freed.
 */
#include "assets/csv_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/memory/memory.h"

namespace {

class CsvTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitMemoryArena()); }
  void TearDown() override {
    table.Release();
    FreeMemoryArena();
  }

  // Every cell as text, "<filler>" for a filler cell, row by row.
  std::vector<std::vector<std::string>> Cells() const {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.GetRowCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < table.GetColumnCount(); ++c) {
        // GetCell takes the column first, then the row. A filler cell has a null text, which tells
        // it from an empty cell of length 0.
        const CsvCell cell = table.GetCell(c, r);
        rows.back().push_back(cell.text == nullptr ? "<filler>" : std::string(cell.text, cell.length));
      }
    }
    return rows;
  }

  CCsvTable table;
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(CsvTableTest, TextsSplitIntoRowsAndCells) {
  // A carriage return is dropped just before a line feed; at the end of the text or before a comma
  // it stays. A final line feed opens no further row, but a final comma opens an empty cell.
  // Quotes and blanks are plain characters.
  const struct {
    std::string text;
    Rows rows;
  } cases[] = {
      {"a,b\r\ncd", {{"a", "b"}, {"cd", "<filler>"}}},
      {"a,,b\n", {{"a", "", "b"}}},
      {"a,b,", {{"a", "b", ""}}},
      {"x\n\ny", {{"x"}, {""}, {"y"}}},
      {"x", {{"x"}}},
      {"a\r", {{"a\r"}}},
      {"\"a,b\"", {{"\"a", "b\""}}},
      {"a\r,b\n", {{"a\r", "b"}}},
      {"a,\r\n", {{"a", ""}}},
      {" a\t, b", {{" a\t", " b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    table.Parse(c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(Cells(), c.rows);
    EXPECT_EQ(table.GetRowCount(), static_cast<int>(c.rows.size()));
  }
}

TEST_F(CsvTableTest, CellsPointIntoTheUnchangedText) {
  const std::string text = "ab,c\nd";
  const std::string before = text;
  table.Parse(text.data(), static_cast<int32_t>(text.size()));
  // In "ab,c\nd" the c is at offset 3 and the d at offset 5.
  EXPECT_EQ(table.GetCell(1, 0).text, text.data() + 3);
  EXPECT_EQ(table.GetCell(0, 1).text, text.data() + 5);
  EXPECT_EQ(text, before);
}

TEST_F(CsvTableTest, EmptyTextsAndReleaseLeaveAnEmptyTable) {
  const std::string text = "k,1\nj,2";
  int32_t rows[4];
  for (int32_t length : {0, -1}) {
    // A filled table comes first, so the parse of length 0 or -1 has rows to clear away.
    table.Parse(text.data(), 7);
    table.Parse(text.data(), length);
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetColumnCount(), 0);
    EXPECT_EQ(table.FindRows(rows, 4, 0, "k"), 0);
  }
  table.Parse(text.data(), 7);
  table.Release();
  EXPECT_EQ(table.GetRowCount(), 0);
  EXPECT_EQ(table.FindRowsByCell(rows, 0, 4, 0, "", 0), 0);
}

TEST_F(CsvTableTest, ParsingAgainGivesTheOldIndexBack) {
  const std::string text = "a,b,c\nd";
  const uint32_t used = GetHeapState().usedCount;
  for (int i = 0; i < 3; ++i) table.Parse(text.data(), static_cast<int32_t>(text.size()));
  // Three parses leave one block more than before, so a new index replaces the old one.
  EXPECT_EQ(GetHeapState().usedCount, used + 1);
  table.Release();
  EXPECT_EQ(GetHeapState().usedCount, used);
}

TEST_F(CsvTableTest, RowsAreFoundByOneColumnWithSkipAndMax) {
  const std::string text = "k,x\nj,y\nk,z\nk\nK,k\n,\n";
  table.Parse(text.data(), static_cast<int32_t>(text.size()));
  // Column 0 holds "k" in rows 0, 2 and 3; the "K" of row 4 does not match. Skip 1 with max 2
  // therefore gives rows 2 and 3.
  const struct {
    int skip, max, column;
    std::string bytes;
    std::vector<int32_t> rows;
  } cases[] = {
      {0, 2, 0, "k", {0, 2}}, {1, 2, 0, "k", {2, 3}}, {0, 9, 0, "k", {0, 2, 3}}, {3, 9, 0, "k", {}},
      {0, 9, 1, "k", {4}},    {0, 9, 1, "", {3, 5}},  // a filler cell and an empty one
      {0, 9, 0, "kk", {}},    {-1, 9, 0, "k", {}},    {0, 0, 0, "k", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes + " skip " + std::to_string(c.skip) + " column " + std::to_string(c.column));
    std::vector<int32_t> out(10, -7);
    const int n = table.FindRowsByCell(out.data(), c.skip, c.max, c.column, c.bytes.data(),
                                       static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + n), c.rows);
    // The -7 after the last result shows that nothing is written past the returned count.
    EXPECT_EQ(out[n], -7);
  }
  int32_t rows[2];
  EXPECT_EQ(table.FindRows(rows, 2, 0, "k"), 2);
  EXPECT_EQ(rows[0], 0);
  EXPECT_EQ(rows[1], 2);
}

}  // namespace
