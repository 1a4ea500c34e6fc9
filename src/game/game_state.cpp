// The running game's state as far as it is built. The settings record
// and the party are not built yet: until they are, these keep the least
// state that answers.
#include "game/game_state.h"

#include <atomic>
#include <cstdio>

#include "system/name_hash.h"

namespace {

// Set from the window thread and from task callbacks.
std::atomic<bool> g_quit{false};

struct GameState {
  int missionId = -1;
  int partySize = 1;
  int partyIds[2] = {0, 0};
  bool secondForm[2] = {false, false};
} g_state;

}  // namespace

bool IsQuitRequested() { return g_quit.load(); }
void SetQuitRequested(bool on) { g_quit.store(on); }

int GetCurrentMissionId() { return g_state.missionId; }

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

int GetPartySize() { return g_state.partySize; }
int GetPartyMemberId(int i) { return i >= 0 && i < 2 ? g_state.partyIds[i] : 0; }
bool IsPartyMemberSecondForm(int i) { return i >= 0 && i < 2 && g_state.secondForm[i]; }

void SetCurrentMissionId(int id) { g_state.missionId = id; }

void SetParty(int size, const int ids[2], const bool second_form[2]) {
  g_state.partySize = size == 2 ? 2 : 1;
  for (int i = 0; i < 2; ++i) {
    g_state.partyIds[i] = ids[i];
    g_state.secondForm[i] = second_form[i];
  }
}

void ResetGameState() {
  g_state = GameState{};
  ResetQuestState();
}
