// The game flow's side of what the sound code asks of it. The settings
// record, the progress-flag store and the running game's state are not
// built yet: until they are, these keep the least state that answers.
#include "sound/game_services.h"

#include <cstdio>

#include "system/name_hash.h"

namespace {

constexpr int kFlagCapacity = 256;

struct SoundGameState {
  int voiceLanguage = 0;
  uint32_t flags[kFlagCapacity] = {};  // keys of set flags
  int flagCount = 0;
} g_state;

}  // namespace

int GetVoiceLanguage() { return g_state.voiceLanguage; }

bool IsFlagSet(const char* name) {
  const uint32_t key = HashName(name);
  for (int i = 0; i < g_state.flagCount; ++i) {
    if (g_state.flags[i] == key) return true;
  }
  return false;
}

void SetFlagValue(const char* name, int value) {
  const uint32_t key = HashName(name);
  for (int i = 0; i < g_state.flagCount; ++i) {
    if (g_state.flags[i] != key) continue;
    if (value == 0) g_state.flags[i] = g_state.flags[--g_state.flagCount];
    return;
  }
  if (value != 0 && g_state.flagCount < kFlagCapacity) g_state.flags[g_state.flagCount++] = key;
}

int GetCurrentMissionId() { return -1; }

int MakeMissionId(int number, int kind) {
  char name[32];
  switch (kind) {
    case 0:
      return number;
    case 1:
      std::snprintf(name, sizeof name, "colosseum%02d", number);
      return static_cast<int>(HashName(name));
    case 2:
      std::snprintf(name, sizeof name, "floor%02d", number);
      return static_cast<int>(HashName(name));
    default:
      return -1;
  }
}

int GetPartySize() { return 1; }
int GetPartyMemberId(int i) { return 0; }
bool IsPartyMemberSecondForm(int i) { return false; }
