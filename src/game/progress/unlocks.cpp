/*
 * Answers what the player owns by going from a table row to its flag name and reading the flag
 * store; the medal unlocks go the other way, from a medal set and row to the flags they set. The
 * champion bits and the pending notices live in the game data block instead. The notices are a
 * fixed array with a count: appending writes at the count and then raises it, and entries beyond
 * it are leftovers.
 */
#include "game/progress/unlocks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlock_tables.h"
#include "game/session_state.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"

namespace {

constexpr int kCharacterIdCount = 20;
constexpr int kMedalSets = 30;
constexpr int kRewardRowLast = 5;
constexpr int kChampionBits = 32;

// Refusing negative numbers matters: table rows that no medal gives carry -1 in both fields, so a
// request for (-1, -1) would otherwise unlock every such row that is not fixed.
bool IsMedalKey(int set, int row) {
  return set >= 0 && set < kMedalSets && row >= 0 && row <= kRewardRowLast;
}

// Row i of the medal reward table, or null.
const MedalRewardRow* RewardRow(int i) {
  return i >= 0 && i < kMedalRewardRows ? &kMedalRewardTable[i] : nullptr;
}

// The n-th row of `table` whose character is `character`, or null.
template <typename Row, int kRows>
const Row* NthRowOfCharacter(const Row (&table)[kRows], int character, int n) {
  if (character < 0 || character >= kCharacterIdCount || n < 0) return nullptr;
  for (const Row& row : table) {
    if (row.character != character) continue;
    // Only rows of this character use up n: with n 2, two matches are passed over and the third is
    // returned.
    if (n-- == 0) return &row;
  }
  return nullptr;
}

}  // namespace

bool IsOwnedFlag(const char* name) { return GetFlagValue(name) != 0; }

// ----------------------------------------------------------------- skills

bool IsSkillUnlocked(int character, int n) {
  const SkillRow* row = NthRowOfCharacter(kSkillTable, character, n);
  return row != nullptr && IsOwnedFlag(row->name);
}

// ---------------------------------------------------------------- weapons

void UnlockWeaponsOf(int set, int row) {
  if (!IsMedalKey(set, row)) return;
  for (const WeaponRow& weapon : kWeaponTable) {
    // The loop goes on after a match, since several weapons may share the same medal keys.
    if (!weapon.fixed && weapon.medal_set == set && weapon.reward_row == row) SetFlagValue(weapon.name, 1);
  }
}

// Reads the flag alone, so a fixed weapon whose flag is 0 is locked here although
// IsWeaponAvailable accepts it. The two also count differently: n is a place among the character's
// rows, i a row of the whole table.
bool IsWeaponUnlocked(int character, int n) {
  const WeaponRow* row = NthRowOfCharacter(kWeaponTable, character, n);
  return row != nullptr && IsOwnedFlag(row->name);
}

int GetWeaponCount() { return kWeaponRows; }

bool IsWeaponAvailable(int i) {
  if (i < 0 || i >= kWeaponRows) return false;
  return kWeaponTable[i].fixed || IsOwnedFlag(kWeaponTable[i].name);
}

// --------------------------------------------- accessories and boosts

void UnlockAccessoriesOf(int set, int row) {
  if (!IsMedalKey(set, row)) return;
  for (const MedalRewardRow& reward : kMedalRewardTable) {
    if (!reward.fixed && reward.medal_set == set && reward.reward_row == row) SetFlagValue(reward.name, 1);
  }
}

int GetAccessoryCount() { return kMedalRewardRows; }

bool IsAccessoryOwned(int i) {
  const MedalRewardRow* row = RewardRow(i);
  return row != nullptr && (row->fixed || IsOwnedFlag(row->name));
}

bool IsAccessoryUnlockedByHash(uint32_t key) {
  for (const MedalRewardRow& reward : kMedalRewardTable) {
    if (HashName(reward.name) == key) return IsOwnedFlag(reward.name);
  }
  return false;
}

bool IsAccessoryListed(int i) {
  const MedalRewardRow* row = RewardRow(i);
  if (row == nullptr) return false;
  // The special test stands outside the fixed test, so a row that is both fixed and special still
  // goes by its flag.
  if ((row->accessory && !row->fixed) || row->special) return IsOwnedFlag(row->name);
  return true;
}

bool IsParamBoostTaken(int i) {
  const MedalRewardRow* row = RewardRow(i);
  if (row == nullptr) return false;
  return row->fixed || row->accessory || IsOwnedFlag(row->name);
}

int GetParamBoostKind(int i) {
  const MedalRewardRow* row = RewardRow(i);
  // The whole chain of || is the condition of the ?:, and the null test comes first so that the
  // later ones can read the row.
  return row == nullptr || row->fixed || row->accessory ? -1 : row->boost_kind;
}

int GetParamBoostAmount(int i) {
  const MedalRewardRow* row = RewardRow(i);
  return row == nullptr || row->fixed || row->accessory ? -1 : row->boost_amount;
}

// Only -1 means nothing is equipped; 0 counts as equipped, and 0 is also what an unknown flag name
// reads.
bool IsAcce009Equipped() { return GetFlagValue("SET_ACCE009") != -1; }

bool IsSpecialAccessoryKey(uint32_t key) {
  static constexpr int kNumbers[] = {8,   9,   10,  71,  72,  73,  91,  92,  93,  123, 124,
                                     125, 126, 127, 128, 129, 130, 131, 132, 133, 134};
  for (int number : kNumbers) {
    char name[16];
    std::snprintf(name, sizeof name, "ACCE%03d", number);
    if (HashName(name) == key) return true;
  }
  return false;
}

bool PartyHasSpecialAccessory() {
  for (int slot = 0; slot < GetPartySize(); ++slot) {
    const CharacterRecord* record = GetCharacterRecord(GetPartyMemberId(slot));
    if (record == nullptr) continue;
    for (const Loadout* loadout : {&record->normal, &record->second_form}) {
      for (int32_t key : loadout->accessory_keys) {
        // Loadouts store the hash as a signed number; the cast keeps its 32 bits, so it compares
        // equal to the unsigned hash.
        if (IsSpecialAccessoryKey(static_cast<uint32_t>(key))) return true;
      }
    }
  }
  return false;
}

// ------------------------------------------------------------------ misc

bool CanTransform(int character) {
  if (character < 0 || character >= kUnlockCharacters) return false;
  if (character < 8) return true;
  char name[16];
  std::snprintf(name, sizeof name, "n%02d_Henshin", character);
  return IsOwnedFlag(name);
}

bool FormatBgmName(char* out, size_t out_size, const char* music_name) {
  // Seven bytes, the closing zero included, so the eight-byte buffer in IsBgmUnlocked is large
  // enough.
  constexpr size_t k_mark_bytes = sizeof "bgm000";
  if (out == nullptr || out_size == 0) return false;
  // Emptied before the remaining checks, so a refused name leaves an empty string and not old
  // text.
  out[0] = '\0';
  if (music_name == nullptr || out_size < k_mark_bytes) return false;
  for (int i = 0; i < 3; ++i) {
    // A name shorter than three characters ends at a zero, not a digit.
    if (!std::isdigit(static_cast<unsigned char>(music_name[i]))) return false;
  }
  std::snprintf(out, out_size, "bgm%.3s", music_name);
  return true;
}

bool IsBgmUnlocked(const char* music_name) {
  char mark[8];
  return FormatBgmName(mark, sizeof mark, music_name) && IsFlagSet(mark);
}

// The word holds 32 bits; a wider n would address the fields after it.
void SetVersusChampionBit(int n) {
  if (n < 0 || n >= kChampionBits) return;
  // The unsigned 1 keeps the shift well defined up to bit 31.
  GetGameDataBlock()->champion_bits |= 1u << n;
}

bool IsVersusChampionBit(int n) {
  if (n < 0 || n >= kChampionBits) return false;
  return (GetGameDataBlock()->champion_bits >> n) & 1u;
}

// -------------------------------------------------------- pending rewards

int GetPendingRewardCount() {
  // A stored count outside the range reads as the nearest bound, which keeps loops over the list
  // inside the array.
  return std::clamp(GetGameDataBlock()->pending_count, 0, kPendingRewardCapacity);
}

void SetPendingRewardCount(int n) {
  GetGameDataBlock()->pending_count = std::clamp(n, 0, kPendingRewardCapacity);
}

PendingReward* GetPendingRewardSlot(int i) {
  // The limit is the capacity, not the count, so a slot past the pending entries can be reached
  // and may hold an old notice.
  if (i < 0 || i >= kPendingRewardCapacity) return nullptr;
  return &GetGameDataBlock()->pending[i];
}

void ClearPendingRewards() { GetGameDataBlock()->pending_count = 0; }

bool IsRewardPending(uint32_t hash, int kind) {
  const int n = GetPendingRewardCount();
  for (int i = 0; i < n; ++i) {
    const PendingReward& entry = GetGameDataBlock()->pending[i];
    if (entry.name_hash == hash && (kind < 0 || entry.kind == kind)) return true;
  }
  return false;
}

bool AppendPendingReward(int kind, uint32_t hash) {
  const int n = GetPendingRewardCount();
  if (n >= kPendingRewardCapacity) return false;
  GetGameDataBlock()->pending[n] = PendingReward{kind, hash};
  // The new count comes from the clamped n, which also repairs a bad stored one: -5 is read as 0,
  // the entry goes to slot 0 and the count becomes 1.
  GetGameDataBlock()->pending_count = n + 1;
  return true;
}

// match_kind is separate from kind so a caller can look for the hash under any kind yet append
// under its own. False does not tell a duplicate from a full list.
bool AppendPendingRewardOnce(int kind, uint32_t hash, int match_kind) {
  if (IsRewardPending(hash, match_kind)) return false;
  return AppendPendingReward(kind, hash);
}
