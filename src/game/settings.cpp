/*
 * Maps a cheat index to a named progress flag, so the unlocked state lives in the flag store and
 * no copy is kept here.
 */
#include "game/settings.h"

#include <cstring>

#include "game/progress/flag_store.h"

namespace {

constexpr const char* kCheatFlags[kCheatCount] = {"CheatHenshin", "CheatMuteki", "CheatTeppeki",
                                                  "CheatAtkKill", "CheatExe",    "CheatSkill"};
constexpr int kSystemBank = 2;

bool ValidCheat(int index) { return index >= 0 && index < kCheatCount; }

}  // namespace

void SetCheatUnlocked(int index, uint8_t on) {
  if (ValidCheat(index)) SetFlagValue(kCheatFlags[index], on);
}

bool IsCheatUnlocked(int index) { return ValidCheat(index) && IsFlagSet(kCheatFlags[index]); }

int FindCheatFlagIndex(int index) {
  if (!ValidCheat(index)) return -1;
  const char* name = kCheatFlags[index];
  // Only a null row, past the bank's last definition, ends the search without a match.
  for (int n = 0;; ++n) {
    const FlagDefinition* row = GetFlagDefinition(n, kSystemBank);
    if (row == nullptr) return -1;
    // Both calls stop at the field's size, so a name filling it without a terminator still
    // compares correctly.
    if (strnlen(row->name, sizeof row->name) == std::strlen(name) &&
        std::strncmp(row->name, name, sizeof row->name) == 0) {
      return n;
    }
  }
}
