#pragma once
// The stage's player party. The party does not run yet, so there is no
// lead character.
class CCharacter;

class PlayerManager {
 public:
  // The character part of the lead (controlled) character; null when there
  // is none.
  static CCharacter* GetLeadCharacterBase();
};

// PlayerManager::GetLeadCharacterBase as a plain function, for the
// projectile pool's hook.
CCharacter* GetLeadCharacter();
