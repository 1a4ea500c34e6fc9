#pragma once
// Characters: the casts of the party, the enemies and the other character
// kinds. What the casts below need of them is registered through
// CharaCharacterHooks; until the characters are built no cast is one.
#include "cast/character_hooks.h"
#include "game/character_tables.h"

class CCast;

class CCharacter {
 public:
  // The cast as a character when it is one, else null.
  static CCharacter* FromCast(const CCast* cast);
  // Whether the action's timed entries for that frame allow the target.
  bool RunActionTimeline(const void* action_record, int frame, CCharacter* target);
  // The reaction when this character's attack lands on the target.
  void OnOwnAttackLanded(CCharacter* target);
  // A timer that counts up by the frame time to at most 99999; 0 while no
  // character runs.
  float GetCountUpTimer() const;
  // Whether the character's camera follows this character; false without a
  // camera.
  bool IsCameraFocus() const;
  // This character as a cast; null while characters are not casts yet.
  CCast* AsCast();
};

// The character's switch that makes it ignore the per-cast slow motion.
bool IgnoresSlowMotion(const CCharacter* character);

// The default weapon, costume and third keys of character id 0..19 from the
// character tables; 0 each until the tables are installed.
CharacterDefaultKeys DefaultCharacterKeys(int id);

// The table the program registers with SetCharacterHooks.
const CharacterHooks* CharaCharacterHooks();
