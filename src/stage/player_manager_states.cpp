// What the party answers the game states. There is no party yet: both
// slots count as down, nothing asks to switch and the retire line is done.
#include "stage/player_manager.h"

bool PlayerManager::CheckBothSlots() { return true; }
int PlayerManager::TakeSwitchRequest() { return -1; }
void PlayerManager::PlayRetireLine() {}
bool PlayerManager::IsRetireLineDone() { return true; }
void PlayerManager::ReviveAt(const Float4& position, const Float4& rotation) {
  RestartAt(position, rotation);
}
int PlayerManager::GetPartyLevel() { return 99; }
