#pragma once
// The stage's player party. The party does not run yet, so there is no
// lead character and no member; it only keeps the record of its character
// work buffer, which the set-up menu's viewer shares with it.
#include <cstdint>

class CCharacter;

class PlayerManager {
 public:
  // The character part of the lead (controlled) character; null when there
  // is none.
  static CCharacter* GetLeadCharacterBase();

  // The party's character work buffer and its size (null and 0: none);
  // the size output may be null.
  static uint8_t* GetWorkBuffer(int32_t* size);
  static void SetWorkBuffer(uint8_t* data, int32_t size);
  // Forgets the seven current-member references (there are none yet).
  static void ClearMembers();
};

// PlayerManager::GetLeadCharacterBase as a plain function, for the
// projectile pool's hook.
CCharacter* GetLeadCharacter();
