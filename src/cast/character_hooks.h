#pragma once
// What the casts ask of the characters, which live above them: the owner
// registers its query at start-up; until then (and for a null table) every
// action's timeline allows its hits.
class CCharacter;

struct CharacterHooks {
  // Whether the owner's action, at that frame of its timeline, lets its
  // attack hit the target (null for a cast that is no character).
  bool (*run_action_timeline)(CCharacter* owner, const void* action_record, int frame, CCharacter* target);
};

// Null restores the defaults. Register before the update thread runs.
void SetCharacterHooks(const CharacterHooks* hooks);
const CharacterHooks& GetCharacterHooks();
