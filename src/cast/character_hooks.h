#pragma once
// What the casts ask of the characters, which live above them: the owner
// registers its queries at start-up; until then (and for a null table) no
// cast is a character, nothing ignores slow motion and every action's
// timeline allows its hits.
class CCast;
class CCharacter;

struct CharacterHooks {
  // The cast as a character when its kind is a character kind, else null.
  CCharacter* (*from_cast)(const CCast* cast);
  // The character's own switch that makes it ignore the per-cast slow
  // motion.
  bool (*ignores_slow_motion)(const CCharacter* character);
  // Whether the owner's action, at that frame of its timeline, lets its
  // attack hit the target (null for a cast that is no character).
  bool (*run_action_timeline)(CCharacter* owner, const void* action_record, int frame, CCharacter* target);
};

// Null restores the defaults. Register before the update thread runs.
void SetCharacterHooks(const CharacterHooks* hooks);
const CharacterHooks& GetCharacterHooks();
