#pragma once
// The set-up package's layout names by index. The set-up pages play their
// clips by index (SetRowMotion takes a motion index, a layout index, a
// material-animation index and its layout index), and this table turns the
// layout index into the name the package files its entries under.
//
// The table is data: each row an index and a name, any order, so rows are
// added by adding a line. Indices with no row give null (nothing plays).
//
// Threads: any; the table is constant.

// Indices of the rows the pages use.
enum SetupLayout : int {
  kSetupUiTop = 0,
  kSetupUiLine = 1,
  kSetupSetUiWin = 2,
  kSetupSetUiBg = 3,
  kSetupSetR = 4,
  kSetupSetL = 5,
  kSetupSetMinWin = 6,
  kSetupSetCsl = 7,
  kSetupSetSkillWin = 8,
  kSetupSetItemIcon = 9,
  kSetupSetLv = 10,
  kSetupUiCharGrap = 11,
  // Rows 12..18: the skill list's and the partner-rank page's layouts.
  kSetupSkillWin = 12,
  kSetupSkillHlp = 13,
  kSetupAmityJoin = 14,
  kSetupAmityName = 15,
  kSetupAmityWin = 16,
  kSetupAmityLank = 17,
  kSetupAmityStui = 18,
  kSetupUiTex1 = 26,
};

// Room for indices 0..kSetupLayoutSlots - 1.
inline constexpr int kSetupLayoutSlots = 32;

// The name at an index; null for an index without a row or outside the
// table.
const char* SetupLayoutName(int index);
// The index of a name; -1 when no row has it (or for null).
int FindSetupLayoutIndex(const char* name);
