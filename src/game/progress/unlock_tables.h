#pragma once
// The fixed tables that name the flags of what the player owns: skills,
// weapons and medal rewards, the special-skill numbers and costume counts
// of the ten characters, and the content-pack ids. The unlock queries and
// rules read them; nothing writes them.
#include <cstdint>

constexpr int kSkillRows = 100;
constexpr int kSkillsPerCharacter = 5;
constexpr int kWeaponRows = 44;
constexpr int kMedalRewardRows = 135;
constexpr int kUnlockCharacters = 10;
constexpr int kContentPacks = 7;

// "n%02d_Skill_%02d" (ids 0..9) or "g%02d_Skill_%02d" (10..19), five rows
// per character id in id order.
struct SkillRow {
  char name[16];
  int32_t character;
};

// A fixed weapon is always available; the others through their flag. A
// weapon that is a medal reward carries its medal set and reward row,
// every other one -1 in both.
struct WeaponRow {
  char name[16];
  int32_t character;
  int32_t medal_set;
  int32_t reward_row;
  uint8_t fixed;
};

// An accessory item (accessory 1) or a parameter boost (kind 0..4 and
// amount); fixed rows are owned from the start, special rows are given by
// an unlock rule rather than a medal.
struct MedalRewardRow {
  char name[16];
  int32_t medal_set;   // 0..29, -1 none
  int32_t reward_row;  // 1..5, -1 none
  uint8_t fixed;
  uint8_t accessory;
  int32_t boost_kind;  // 5 for accessories
  int32_t boost_amount;
  uint8_t special;
};

// The skill numbers "Op_SpSkill03" and "Op_SpSkill04" open, per character.
struct SpecialSkillNumbers {
  int32_t first;
  int32_t second;
};

struct CostumeCounts {
  int32_t normal;
  int32_t second_form;
};

extern const SkillRow kSkillTable[kSkillRows];
extern const WeaponRow kWeaponTable[kWeaponRows];
extern const MedalRewardRow kMedalRewardTable[kMedalRewardRows];
extern const SpecialSkillNumbers kSpecialSkillNumbers[kUnlockCharacters];
extern const CostumeCounts kCostumeCounts[kUnlockCharacters];
// Pack i is "ACTIONQUORVALE%02X" of i + 1.
extern const char* const kContentPackIds[kContentPacks];
