#pragma once
// What the casts ask of the characters, which live above them: the owner
// registers its queries at start-up; until then (and for a null table) no
// cast is a character and nothing ignores slow motion.
class CCast;
class CCharacter;

struct CharacterHooks {
  // The cast as a character when its kind is a character kind, else null.
  CCharacter* (*from_cast)(const CCast* cast);
  // The character's own switch that makes it ignore the per-cast slow
  // motion.
  bool (*ignores_slow_motion)(const CCharacter* character);
};

// Null restores the defaults. Register before the update thread runs.
void SetCharacterHooks(const CharacterHooks* hooks);
const CharacterHooks& GetCharacterHooks();
