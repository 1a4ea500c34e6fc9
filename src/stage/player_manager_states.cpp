// What the party answers the game states. There is no party yet: there is
// no lead or partner character, both slots count as down, nothing asks to
// switch and the retire line is done; the party's steps of the states do
// nothing until the party plays.
#include "stage/player_manager.h"

CCharacter* PlayerManager::GetLeadCharacterBase() { return nullptr; }
bool PlayerManager::CheckBothSlots() { return true; }
int PlayerManager::TakeSwitchRequest() { return -1; }
void PlayerManager::PlayRetireLine() {}
bool PlayerManager::IsRetireLineDone() { return true; }
void PlayerManager::ReviveAt(const Float4& position, const Float4& rotation) {
  RestartAt(position, rotation);
}
int PlayerManager::GetPartyLevel() { return 99; }
bool PlayerManager::IsLeadSlotDown() { return true; }
CCharacter* PlayerManager::GetPartnerCharacter() { return nullptr; }
bool PlayerManager::HasUsablePartner() { return false; }
void PlayerManager::SwitchLeadForm() {}
void PlayerManager::SwapToPartner() {}
void PlayerManager::PlayIntroLine() {}
void PlayerManager::AlignBackCamera() {}
void PlayerManager::RefreshAchievements() {}
void PlayerManager::ApplyCheats() {}
void PlayerManager::BlockComments() {}
void PlayerManager::UnblockComments() {}
void PlayerManager::StopLeadLine() {}
void PlayerManager::CollectStageStats() {}
void PlayerManager::PlayClearPose() {}
void PlayerManager::FillFormGauges() {}
