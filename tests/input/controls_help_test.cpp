// The controls text of --help against the default tables it is made from.
#include "input/controls_help.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window/key_codes.h"
#include "system/system_settings.h"

namespace {

// Splits the help text back into table rows and checks them in two ways: against the default
// binding tables by action number, and against fixed wording by meaning. The first check follows a
// changed default by itself; the second fails until its expected rows are changed too.
struct Row {
  std::string meaning, key, pad, mouse;
};

// The table's rows after its heading row; cells are parted by two blanks
// or more.
std::vector<Row> TableRows(const std::string& text) {
  std::vector<Row> rows;
  std::istringstream in(text);
  std::string line;
  bool in_table = false;
  while (std::getline(in, line)) {
    // The heading must begin the line. Text before it is skipped; after it, blank lines are
    // skipped without ending the table, so any further text would be counted as a row.
    if (line.rfind("  action ", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.empty()) continue;
    std::vector<std::string> cells;
    const std::regex gap(" {2,}");
    // The -1 picks the text between gaps, and starting two characters in keeps the indent from
    // giving an empty first cell. Single blanks stay inside a cell, as in "left stick up".
    for (std::sregex_token_iterator it(line.begin() + 2, line.end(), gap, -1), end; it != end; ++it) {
      cells.push_back(*it);
    }
    // An action without a mouse input has three cells, and this fills the fourth with an empty
    // string. Only trailing cells may be missing: an empty one in the middle would melt into the
    // gap and shift the rest left.
    cells.resize(4);
    rows.push_back({cells[0], cells[1], cells[2], cells[3]});
  }
  return rows;
}

}  // namespace

TEST(ControlsHelpTest, EveryActionShowsItsDefaultKeyAndPadInput) {
  const std::string text = ControlsHelpText();
  ASSERT_EQ(text.rfind("Controls", 0), 0u) << text;
  const std::vector<Row> rows = TableRows(text);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kSettingsActions)) << text;
  for (int action = 0; action < kSettingsActions; ++action) {
    SCOPED_TRACE(action);
    EXPECT_EQ(rows[action].key, qv::platform::KeyCodeName(DefaultKeyBinding(action)));
    EXPECT_EQ(rows[action].pad, PadSourceName(DefaultPadBinding(action)));
    // Without these two, a pair of empty names would count as a match.
    EXPECT_FALSE(rows[action].key.empty());
    EXPECT_FALSE(rows[action].pad.empty());
  }
}

TEST(ControlsHelpTest, ThePlayerReadsWhatEachDefaultDoes) {
  const Row expected[] = {
      {"move forward", "W", "left stick up", ""},
      {"move left", "A", "left stick left", ""},
      {"camera up", "Keypad 8", "right stick up", "left-button drag up"},
      {"camera right", "Keypad 6", "right stick right", "left-button drag right"},
      {"menus: up", "Up", "d-pad up", "wheel away"},
      {"menus: down", "Down", "d-pad down", "wheel toward you"},
      {"decide; in play: dash", "K", "A", "left click"},
      {"cancel; in play: special attack", "L", "B", "right click"},
      {"attack A; the set-up menu", "I", "X", ""},
      {"attack B; a page's extra action", "O", "Y", ""},
      {"previous tab; in play: lock on", "Q", "left shoulder", ""},
      {"next tab", "R", "right shoulder", ""},
      {"save on the world map; skip a movie", "Tab", "Start", ""},
      {"show the screen's tutorial again", "H", "Back", ""},
  };
  const std::vector<Row> rows = TableRows(ControlsHelpText());
  for (const Row& e : expected) {
    SCOPED_TRACE(e.meaning);
    // Rows are looked up by meaning, so their order is free, but a missing row gives 0 and a
    // doubled one gives 2.
    int found = 0;
    for (const Row& r : rows) {
      if (r.meaning != e.meaning) continue;
      ++found;
      EXPECT_EQ(r.key, e.key);
      EXPECT_EQ(r.pad, e.pad);
      EXPECT_EQ(r.mouse, e.mouse);
    }
    EXPECT_EQ(found, 1);
  }
}
