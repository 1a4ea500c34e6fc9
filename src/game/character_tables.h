#pragma once
#include <cstdint>

// What the game data asks of the characters' tables, which come with the
// characters above it: the owner registers its query at start-up; until
// then (and for a null query) every key is 0.

// The default weapon, costume and third keys of character id 0..19 (ten
// characters, then their second forms): the first row of its weapon,
// costume and outfit tables; 0 for each without a row.
struct CharacterDefaultKeys {
  int32_t weapon;
  int32_t costume;
  int32_t third;
};
using CharacterDefaultKeysQuery = CharacterDefaultKeys (*)(int id);

void SetCharacterDefaultKeysQuery(CharacterDefaultKeysQuery query);
CharacterDefaultKeys GetCharacterDefaultKeys(int id);
