#include "chara/character.h"

CCharacter* CCharacter::FromCast(const CCast*) { return nullptr; }

bool IgnoresSlowMotion(const CCharacter*) { return false; }

const CharacterHooks* CharaCharacterHooks() {
  static const CharacterHooks hooks{&CCharacter::FromCast, &IgnoresSlowMotion};
  return &hooks;
}
