/*
 * Turns progress flags, character records and champion bits into unlocks. A rule typically checks
 * that its target is still closed and that its condition holds, then writes the target and often
 * queues a notice; the written target is what stops it from firing twice. Modes open in two
 * stages: the after-story and tournament rules set an "Op_" flag silently, and UpdateModeUnlocks
 * later sets the mode's own flag and announces it. ValidatePartyEquipment and ApplyContentPacks
 * instead recompute from the present state on each call, and can take things away.
 */
#include <cstdio>
#include <initializer_list>

#include "game/progress.h"
#include "game/progress/chara_equipment_hooks.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlock_tables.h"
#include "game/progress/unlocks.h"
#include "game/save/content_packs.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

constexpr int kKindFeature = 0;
constexpr int kKindAccessory = 1;
constexpr int kKindCostumeSet0 = 2;
constexpr int kTopTowerFloor = 50;

ContentPackQuery g_pack_query = nullptr;

void Own(const char* name) { SetFlagValue(name, 1); }

void Notice(const char* name) { AppendPendingReward(kKindFeature, HashName(name)); }
// Match kind -1 accepts an entry of any kind, so rules sharing a name, such as the two
// special-skill rules, leave one notice while it is pending. Once the list is cleared, a later
// rule can queue it again.
void NoticeOnce(const char* name) { AppendPendingRewardOnce(kKindFeature, HashName(name), -1); }
void NoticeAccessory(const char* name) { AppendPendingReward(kKindAccessory, HashName(name)); }

// Every character's first (or second) special skill, in both forms.
void OpenSpecialSkills(bool second) {
  for (int c = 0; c < kUnlockCharacters; ++c) {
    const SpecialSkillNumbers& numbers = kSpecialSkillNumbers[c];
    // The table counts skills from 1 and the flag names from 0: number 3 of character 0 opens
    // "n00_Skill_02" and "g00_Skill_02".
    const int skill = (second ? numbers.second : numbers.first) - 1;
    char name[24];
    std::snprintf(name, sizeof name, "n%02d_Skill_%02d", c, skill);
    Own(name);
    std::snprintf(name, sizeof name, "g%02d_Skill_%02d", c, skill);
    Own(name);
  }
}

// No flag remembers that a group was opened; the pair_attack fields do. One closed member is
// enough to reopen the whole group, members without a record are skipped, and several groups
// opening together share one notice.
void OpenPairAttacks() {
  struct Group {
    int members[3];
    int count;
    const char* quest;
  };
  static constexpr Group kGroups[] = {
      {{0, 4}, 2, "q3_01"}, {{1, 5}, 2, "q3_02"}, {{2, 6, 7}, 3, "q3_03"},
      {{3}, 1, "q3_04"},    {{8, 9}, 2, "q3_05"},
  };
  for (const Group& group : kGroups) {
    bool some_closed = false;
    for (int i = 0; i < group.count; ++i) {
      const CharacterRecord* record = GetCharacterRecord(group.members[i]);
      if (record != nullptr && record->pair_attack == 0) some_closed = true;
    }
    if (!some_closed || !IsOwnedFlag(group.quest)) continue;
    for (int i = 0; i < group.count; ++i) {
      if (CharacterRecord* record = GetCharacterRecord(group.members[i])) record->pair_attack = 1;
    }
    NoticeOnce("Op_AmityAttack");
  }
}

void OpenExe() {
  bool some_closed = false;
  for (int c = 0; c < kUnlockCharacters; ++c) {
    const CharacterRecord* record = GetCharacterRecord(c);
    if (record != nullptr && record->exe == 0) some_closed = true;
  }
  if (!some_closed || !IsOwnedFlag("adv306")) return;
  for (int c = 0; c < kUnlockCharacters; ++c) {
    if (CharacterRecord* record = GetCharacterRecord(c)) record->exe = 1;
  }
  Notice("Op_HumanExe");
}

// Opens costume set `set` of one form ('n' or 'g') up to `count`; true
// when some flag was newly set.
bool OpenCostumes(char form, int character, int set, int count) {
  bool opened = false;
  for (int e = 0; e < count; ++e) {
    char name[24];
    // Form 'g', character 3, set 2 and e 1 give "g03ec1_2".
    std::snprintf(name, sizeof name, "%c%02dec%d_%d", form, character, e, set);
    if (IsOwnedFlag(name)) continue;
    Own(name);
    opened = true;
  }
  return opened;
}

void OpenStoryCostumes() {
  // Story flag suffix per costume set: set 1 opens on "_02", set 2 on "_01".
  static constexpr int kStorySuffix[3] = {0, 2, 1};
  for (int c = 0; c < kUnlockCharacters; ++c) {
    char id_name[16];
    std::snprintf(id_name, sizeof id_name, "n%02d", c);
    const uint32_t hash = HashName(id_name);
    for (int set = 0; set < 3; ++set) {
      char story[24];
      std::snprintf(story, sizeof story, "adv507_n%02d_%02d", c, kStorySuffix[set]);
      if (!IsOwnedFlag(story)) continue;
      // The three sets of a character queue the same hash and differ only in kind (set 1 gives
      // kind 3), so the duplicate check must match the kind too. With -1, a pending notice for one
      // set would suppress those of the others.
      const int kind = kKindCostumeSet0 + set;
      // Both forms' costumes are announced once, under the normal form.
      if (OpenCostumes('n', c, set, kCostumeCounts[c].normal)) AppendPendingRewardOnce(kind, hash, kind);
      if (OpenCostumes('g', c, set, kCostumeCounts[c].second_form)) {
        AppendPendingRewardOnce(kind, hash, kind);
      }
    }
  }
}

bool AnyChampionBit(int last) {
  for (int n = 0; n <= last; ++n) {
    if (IsVersusChampionBit(n)) return true;
  }
  return false;
}

bool AllChampionBits(int last) {
  for (int n = 0; n <= last; ++n) {
    if (!IsVersusChampionBit(n)) return false;
  }
  return true;
}

// A missing record counts as not there yet, so all ten characters need a record whose best_floor
// equals 50.
bool AllAtTopTowerFloor() {
  for (int c = 0; c < kUnlockCharacters; ++c) {
    const CharacterRecord* record = GetCharacterRecord(c);
    if (record == nullptr || record->best_floor != kTopTowerFloor) return false;
  }
  return true;
}

bool Contains(CharaKeyList list, int32_t key) {
  for (int i = 0; i < list.count; ++i) {
    if (list.keys[i] == key) return true;
  }
  return false;
}

// The weapon key doubles as the hash of the weapon's flag. The test asks for a set flag, not a
// nonzero one: a two-bit flag at 1 (unlocked, off) fails here although IsOwnedFlag accepts it.
// Both lists need at least one key, because the fallback reads keys[0] without looking at count.
void ValidateLoadout(Loadout& loadout, int id) {
  const CharaKeyList costumes = ListCostumesOfCharacter(id);
  const CharaKeyList weapons = ListWeaponsOfCharacter(id);
  if (!Contains(costumes, loadout.costume_key)) loadout.costume_key = costumes.keys[0];
  if (!Contains(weapons, loadout.weapon_key) || !IsFlagSetByHash(static_cast<uint32_t>(loadout.weapon_key))) {
    loadout.weapon_key = weapons.keys[0];
  }
}

bool IsPackOn(int i) {
  const ContentPackQuery registered = g_pack_query != nullptr ? g_pack_query : &IsContentPackRegistered;
  return registered(HashName(kContentPackIds[i])) && IsDlcPackSwitchOn(i);
}

// A costume pack: its flag follows the pack, and an absent pack's costume
// row leaves the table.
void ApplyCostumePack(int character, bool on) {
  char name[24];
  std::snprintf(name, sizeof name, "n%02dec3", character);
  // Unlike Own, this also writes 0, so ownership ends when the pack is removed or switched off.
  SetFlagValue(name, on ? 1 : 0);
  if (on) return;
  char row[24];
  std::snprintf(row, sizeof row, "dlc_n%02dec3", character);
  RemoveCharaCostumeRow(HashName(row));
}

void ApplyQuestPack(int first, bool on) {
  // With first 30 this covers "Op_q4_su30" to "Op_q4_su34".
  for (int q = first; q < first + 5; ++q) {
    char name[24];
    std::snprintf(name, sizeof name, "Op_q4_su%02d", q);
    SetFlagValue(name, on ? 1 : 0);
  }
}

}  // namespace

void SetContentPackQuery(ContentPackQuery query) { g_pack_query = query; }

void UpdateWorldUnlocks() {
  if (!IsOwnedFlag("Op_Chara") && IsOwnedFlag("adv200")) {
    Own("Op_Chara");
    Notice("Op_Chara");
  }
  if (!IsOwnedFlag("Op_SpSkill03") && IsOwnedFlag("adv300")) {
    Own("Op_SpSkill03");
    OpenSpecialSkills(false);
    NoticeOnce("Op_SpSkill");
  }
  if (!IsOwnedFlag("Op_SpSkill04") && IsOwnedFlag("q3_06")) {
    Own("Op_SpSkill04");
    OpenSpecialSkills(true);
    NoticeOnce("Op_SpSkill");
  }
  if (!IsOwnedFlag("Op_Story4") && IsOwnedFlag("q3_06")) {
    Own("Op_Story4");
    Notice("Op_Story4");
  }
  OpenPairAttacks();
  OpenExe();
  if (!IsCheatUnlocked(0) && IsOwnedFlag("q3_06")) {
    SetCheatUnlocked(0, 1);
    NoticeOnce("Op_CheatSkill");
  }
  if (!IsOwnedFlag("ACCE113") && GetQuestCompletionPercent() >= 100.0f) {
    Own("ACCE113");
    NoticeAccessory("ACCE113");
  }
  OpenStoryCostumes();
}

void UnlockVersusModeAfterStory() {
  if (!IsOwnedFlag("Op_VSMode") && IsOwnedFlag("q3_06")) Own("Op_VSMode");
}

void UpdateModeUnlocks() {
  if (!IsOwnedFlag("VSMode") && IsOwnedFlag("Op_VSMode")) {
    Own("VSMode");
    Notice("Op_VSMode");
  }
  if (!IsOwnedFlag("TowerMode") && IsOwnedFlag("Op_TowerMode")) {
    Own("TowerMode");
    Notice("Op_TowerMode");
  }
}

bool UpdateVersusUnlocks() {
  if (!IsCheatUnlocked(2) && AnyChampionBit(19)) {
    SetCheatUnlocked(2, 1);
    NoticeOnce("Op_CheatSkill");
  }
  if (!IsCheatUnlocked(5) && AllChampionBits(17)) {
    SetCheatUnlocked(5, 1);
    NoticeOnce("Op_CheatSkill");
  }
  for (int n = 0; n <= 17; ++n) {
    char name[24];
    // Bits 0..17 map to "ACCE115".."ACCE132"; bits 18 and 19 have no accessory and count only in
    // the tests for any bit.
    std::snprintf(name, sizeof name, "ACCE%03d", 115 + n);
    if (IsOwnedFlag(name) || !IsVersusChampionBit(n)) continue;
    Own(name);
    NoticeAccessory(name);
  }
  if (!IsOwnedFlag("Op_TowerMode") && AnyChampionBit(19)) Own("Op_TowerMode");
  // The count includes notices queued before this call, so the champion notice is added only to an
  // empty list. False therefore still leaves one entry pending, unlike a false from the append
  // functions.
  if (GetPendingRewardCount() > 0) return true;
  Notice("Op_VSMode_Champ");
  return false;
}

void UpdateEndingUnlocks() {
  if (!IsOwnedFlag("ACCE114") && GetFloor50Accessory() != 0) {
    Own("ACCE114");
    NoticeAccessory("ACCE114");
  }
  // Both cheats share this condition, so it is worked out once; when both open together,
  // NoticeOnce leaves a single notice.
  const bool all_at_top = AllAtTopTowerFloor();
  if (!IsCheatUnlocked(3) && all_at_top) {
    SetCheatUnlocked(3, 1);
    NoticeOnce("Op_CheatSkill");
  }
  if (!IsCheatUnlocked(4) && all_at_top) {
    SetCheatUnlocked(4, 1);
    NoticeOnce("Op_CheatSkill");
  }
}

void ValidatePartyEquipment() {
  for (int c = 0; c < kUnlockCharacters; ++c) {
    CharacterRecord* record = GetCharacterRecord(c);
    if (record == nullptr) continue;
    ValidateLoadout(record->normal, c);
    // The second form has its own lists, found under the character number plus the offset.
    ValidateLoadout(record->second_form, c + kSecondFormOffset);
  }
}

void ApplyContentPacks() {
  // This must come first: rows removed by an earlier call have to return, or a pack switched back
  // on would get its flag but not its costume row.
  RestoreCharaCostumeTable();
  bool on[kContentPacks];
  for (int i = 0; i < kContentPacks; ++i) on[i] = IsPackOn(i);
  ApplyCostumePack(8, on[0]);
  ApplyCostumePack(9, on[1]);
  for (int c = 0; c < 8; ++c) ApplyCostumePack(c, on[2]);
  // Weapon packs change flags only. A loadout may still hold such a weapon until
  // ValidatePartyEquipment reads the new flags, so that check belongs after this call.
  for (const char* weapon : {"n00w3", "n01w3"}) SetFlagValue(weapon, on[3] ? 1 : 0);
  for (const char* weapon : {"n02w3", "n03w3"}) SetFlagValue(weapon, on[4] ? 1 : 0);
  ApplyQuestPack(30, on[5]);
  ApplyQuestPack(25, on[6]);
}
