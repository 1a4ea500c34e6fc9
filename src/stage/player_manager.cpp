#include "stage/player_manager.h"

CCharacter* PlayerManager::GetLeadCharacterBase() { return nullptr; }

CCharacter* GetLeadCharacter() { return PlayerManager::GetLeadCharacterBase(); }
