#pragma once
// Characters: the casts of the party, the enemies and the other character
// kinds. What the casts below need of them is registered through
// CharaCharacterHooks; until the characters are built no cast is one.
#include "cast/character_hooks.h"

class CCast;

class CCharacter {
 public:
  // The cast as a character when it is one, else null.
  static CCharacter* FromCast(const CCast* cast);
};

// The character's switch that makes it ignore the per-cast slow motion.
bool IgnoresSlowMotion(const CCharacter* character);

// The table the program registers with SetCharacterHooks.
const CharacterHooks* CharaCharacterHooks();
