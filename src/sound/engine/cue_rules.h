#pragma once
// Per-cue rules of the banks the game knows by name: which cues lower
// others while they play (ducking), which are lowered, and which share a
// limit group that caps how many of them play at once. The cue indices
// follow the cue order of each bank's data.
#include <cstdint>

struct CueRule {
  int32_t triggerMask;  // bit i: a trigger of ducking group i
  int32_t duckedMask;   // bit i: lowered by ducking group i
  int32_t limitMask;    // lowest set bit i: limit group i of the four
  int32_t furtherMask;  // lowest set bit i: the further limit group (bit 0)
};

struct KnownBankRow {
  const char* name;
  int32_t cueCount;
  const CueRule* rules;  // cueCount records, indexed by cue index
};

inline constexpr int kKnownBankCount = 25;

// The table, built on first use.
const KnownBankRow* KnownBankRules();

// The row whose bank name hashes to nameKey, or -1.
int FindKnownBankRow(uint32_t name_key);

// The rule of a cue of a row; all zero for row -1 and for a cue index the
// row's array does not reach.
CueRule GetCueRule(int row, int cue_index);
