#pragma once
// What the player owns and what waits to be announced. Ownership is a set
// of progress flags named by the fixed tables of game/progress/unlock_tables.h; the
// queries below read them (nonzero owns). The pending reward notices of the
// game block (kind 0 a feature notice, 1 an accessory, 2..4 a costume
// notice) are appended to by the unlock rules and the quest opening; the
// reward notices show one per entry and clear it.
//
// Threads: main thread only.
#include <cstddef>
#include <cstdint>

// Whether the flag of that name is owned (its value nonzero).
bool IsOwnedFlag(const char* name);

// ----------------------------------------------------------------- skills
// The n-th skill row of character id 0..19; false when there is none.
bool IsSkillUnlocked(int character, int n);

// ---------------------------------------------------------------- weapons
// Set 0..29 and row 0..5, else nothing: every non-fixed weapon with these
// medal keys gets its flag set.
void UnlockWeaponsOf(int set, int row);
// The flag of the n-th weapon row of character id 0..19; false when none.
bool IsWeaponUnlocked(int character, int n);
int GetWeaponCount();
// Row i (0..43, else false): fixed rows always, the others by their flag.
bool IsWeaponAvailable(int i);

// --------------------------------------------- accessories and boosts
// Rows outside 0..134 read false (or -1 for the boost values).
// Set 0..29 and row 0..5, else nothing: every non-fixed reward row with
// these medal keys gets its flag set.
void UnlockAccessoriesOf(int set, int row);
int GetAccessoryCount();
// A fixed row, else its flag.
bool IsAccessoryOwned(int i);
// The flag of the row whose name hashes to `key` (the fixed byte is not
// consulted); false when no row does.
bool IsAccessoryUnlockedByHash(uint32_t key);
// Whether the set-up menu lists row i: a non-fixed accessory or a special
// row by its flag, every other row always.
bool IsAccessoryListed(int i);
// Fixed and accessory rows always; a boost by its flag.
bool IsParamBoostTaken(int i);
// -1 for fixed and accessory rows; else the boost's kind / amount.
int GetParamBoostKind(int i);
int GetParamBoostAmount(int i);
// The int flag "SET_ACCE009" holds a value other than -1.
bool IsAcce009Equipped();
// `key` names one of "ACCE008".."ACCE010", "ACCE071".."ACCE073",
// "ACCE091".."ACCE093" or "ACCE123".."ACCE134".
bool IsSpecialAccessoryKey(uint32_t key);
// Some party member wears such an accessory in either loadout of its
// character record.
bool PartyHasSpecialAccessory();

// ------------------------------------------------------------------ misc
// Characters 0..7 always; 8 and 9 by "n%02d_Henshin"; others never.
bool CanTransform(int character);
// The heard mark of a track: "bgm" and the track's three-digit number
// ("001_Title" gives "bgm001"). False, with out empty, when the name does
// not begin with three digits or out cannot hold the mark.
bool FormatBgmName(char* out, size_t out_size, const char* music_name);
// The track's heard mark is set; false for a null name.
bool IsBgmUnlocked(const char* music_name);
// Bit n of the versus champion word, n 0..31; other n are ignored / false.
void SetVersusChampionBit(int n);
bool IsVersusChampionBit(int n);

// -------------------------------------------------------- pending rewards

struct PendingReward;

int GetPendingRewardCount();
// Clamped to 0..100.
void SetPendingRewardCount(int n);
// Entry i of the list (0..99), or null.
PendingReward* GetPendingRewardSlot(int i);
void ClearPendingRewards();
// Whether one of the first GetPendingRewardCount() entries has `hash` (and, with kind >= 0, that
// kind).
bool IsRewardPending(uint32_t hash, int kind);
// Appends (kind, hash); false, with nothing appended, when 100 are pending.
bool AppendPendingReward(int kind, uint32_t hash);
// The same unless an entry with `hash` (and, with match_kind >= 0, that
// kind) is already pending; false when nothing was appended.
bool AppendPendingRewardOnce(int kind, uint32_t hash, int match_kind);

// ------------------------------------------------------------------ rules
// Each rule sets its own flag when it fires, so running it again changes
// nothing; a notice is dropped when 100 are pending, the flags still set.

// When the world map opens: new characters, special skills, the story's
// fourth part, pair attacks, EXE, the first cheat, the completion
// accessory and the story costumes, in that order.
void UpdateWorldUnlocks();
// Each time a game slot is saved: the versus mode once the story is over.
void UnlockVersusModeAfterStory();
// From the title screen: the versus and tower modes' notices.
void UpdateModeUnlocks();
// After a versus tournament: true when rewards are pending, false when
// the champion notice was added instead.
bool UpdateVersusUnlocks();
// At the tower's ending, before its system-file save.
void UpdateEndingUnlocks();
// From the title screen: loadout costumes and weapons that are no longer
// in the character's lists, or whose weapon is not owned, become the
// list's first key.
void ValidatePartyEquipment();
// From the title screen: the content packs' costume, weapon and quest
// flags follow whether each pack is both installed and switched on.
void ApplyContentPacks();

// Whether a content pack (by id hash) is installed; null restores the
// registry. For tests that fake the registry.
using ContentPackQuery = bool (*)(uint32_t id_hash);
void SetContentPackQuery(ContentPackQuery query);
