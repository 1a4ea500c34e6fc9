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
  // Whether the action's timed entries for that frame allow the target.
  bool RunActionTimeline(const void* action_record, int frame, CCharacter* target);
};

// The character's switch that makes it ignore the per-cast slow motion.
bool IgnoresSlowMotion(const CCharacter* character);

// The table the program registers with SetCharacterHooks.
const CharacterHooks* CharaCharacterHooks();
