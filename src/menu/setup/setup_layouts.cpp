/*
 * Maps layout slot numbers to layout names and back. A short list of index and name pairs is
 * spread at compile time into one table with a slot per index, which both lookups then read, by
 * direct index one way and by linear search the other.
 */
#include "menu/setup/setup_layouts.h"

#include <array>
#include <cstring>

namespace {

struct LayoutRow {
  int index;
  const char* name;
};

// 19..25 and 27 on are not named yet; the equipment page adds its rows.
constexpr LayoutRow kRows[] = {
    {kSetupUiTop, "SETUP_UI_TOP"},
    {kSetupUiLine, "SETUP_UI_LINE"},
    {kSetupSetUiWin, "SETUP_SET_UI_WIN"},
    {kSetupSetUiBg, "SETUP_SET_UI_BG"},
    {kSetupSetR, "SETUP_SET_R"},
    {kSetupSetL, "SETUP_SET_L"},
    {kSetupSetMinWin, "SETUP_SET_MIN_WIN"},
    {kSetupSetCsl, "SETUP_SET_CSL"},
    {kSetupSetSkillWin, "SETUP_SET_SKILLWIN"},
    {kSetupSetItemIcon, "SETUP_SET_ITEMICON"},
    {kSetupSetLv, "SETUP_SET_LV"},
    {kSetupUiCharGrap, "SETUP_UI_CHARGRAP"},
    {kSetupSkillWin, "SETUP_SKILL_WIN"},
    {kSetupSkillHlp, "SETUP_SKILL_HLP"},
    {kSetupAmityJoin, "SETUP_AMITY_JOIN"},
    {kSetupAmityName, "SETUP_AMITY_NAME"},
    {kSetupAmityWin, "SETUP_AMITY_WIN"},
    {kSetupAmityLank, "SETUP_AMITY_LANK"},
    {kSetupAmityStui, "SETUP_AMITY_STUI"},
    {kSetupUiTex1, "SETUP_UI_TEX_1"},
};

constexpr std::array<const char*, kSetupLayoutSlots> MakeTable() {
  // Value-initialised, so a slot that no row names stays null; both lookups rely on that.
  std::array<const char*, kSetupLayoutSlots> table{};
  for (const LayoutRow& row : kRows) {
    // An index outside the table is dropped without an error, and of two rows with the same index
    // the later one wins.
    if (row.index >= 0 && row.index < kSetupLayoutSlots) table[static_cast<size_t>(row.index)] = row.name;
  }
  return table;
}

constexpr std::array<const char*, kSetupLayoutSlots> kTable = MakeTable();

}  // namespace

// Null means either an index out of range or a slot without a name.
const char* SetupLayoutName(int index) {
  if (index < 0 || index >= kSetupLayoutSlots) return nullptr;
  return kTable[static_cast<size_t>(index)];
}

int FindSetupLayoutIndex(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kSetupLayoutSlots; ++i) {
    // The null test must come first, as strcmp cannot take an unnamed slot. The match is
    // case-sensitive, and the lowest matching slot is returned.
    if (kTable[static_cast<size_t>(i)] != nullptr && std::strcmp(kTable[static_cast<size_t>(i)], name) == 0) {
      return i;
    }
  }
  return -1;
}
