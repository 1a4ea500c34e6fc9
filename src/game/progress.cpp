/*
 * Keeps the player's progress in two places: the game data block, with the character records, pair
 * values and play time, and g_run_time, with the backlog, the status records and the session's own
 * flags. ResetSystemData and ResetGameData put both into their starting state, and the two Check
 * functions test a block's version and clamp its values. The accessors read and write the live
 * data directly and check the character or entry index first.
 */
#include "game/progress.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/character_tables.h"
#include "game/progress/flag_store.h"
#include "game/save/content_packs.h"
#include "game/session_state.h"
#include "system/frame_time.h"

namespace {

RunTimeData g_run_time{};
CharacterDefaultKeysQuery g_default_keys = nullptr;

// Ascending order matters: RaisePairCounters stops at the first threshold above the counter. Nine
// thresholds give ranks 1 to 10.
constexpr int kPairThresholds[] = {3, 6, 9, 12, 15, 18, 20, 22, 25};
constexpr int kMaxFloor = 50;
constexpr int kMaxMedalCount = 999;

GameDataBlock& Game() { return *GetGameDataBlock(); }

bool ValidCharacter(int i) { return i >= 0 && i < kCharacterCount; }
bool ValidBacklog(int i) { return i >= 0 && i < kBacklogEntries; }

// Copies up to `field` bytes of a text, cut with a terminating zero.
void CopyText(char* destination, size_t field, const void* source) {
  if (source == nullptr) return;
  const auto* text = static_cast<const char*>(source);
  // Stopping at field - 1 leaves room for a zero: an 8-byte field takes 7 characters of a longer
  // text. A null source leaves the field unchanged.
  const size_t length = strnlen(text, field - 1);
  std::memcpy(destination, text, length);
  std::memset(destination + length, 0, field - length);
}

template <class T>
T Clamp(T value, T low, T high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

void SetCharacterDefaultKeysQuery(CharacterDefaultKeysQuery query) { g_default_keys = query; }

// With no query set the keys are 0, so the query has to be in place before ResetGameData builds
// the loadouts.
CharacterDefaultKeys GetCharacterDefaultKeys(int id) {
  return g_default_keys != nullptr ? g_default_keys(id) : CharacterDefaultKeys{0, 0, 0};
}

RunTimeData* GetRunTimeData() { return &g_run_time; }

// ------------------------------------------------------------------ blocks

void CopyIntoSystemBlock(const void* source, int length) {
  if (source == nullptr) return;
  const size_t bytes = length < 0 || length > kSaveBlockBytes ? kSaveBlockBytes : static_cast<size_t>(length);
  std::memcpy(GetSystemDataBlock(), source, bytes);
}

// Drops the backlog and the status records too, so LoadStatusRecords has to run after a reset.
void ClearRunTimeData() { g_run_time = RunTimeData{}; }

bool IsTowerIntroShown() { return g_run_time.tower_intro_shown != 0; }
void SetTowerIntroShown(uint8_t on) { g_run_time.tower_intro_shown = on != 0 ? 1 : 0; }
bool IsTowerRecordVoiced() { return g_run_time.tower_record_voiced != 0; }
void SetTowerRecordVoiced(uint8_t on) { g_run_time.tower_record_voiced = on != 0 ? 1 : 0; }
bool IsTowerRewardPending() { return g_run_time.tower_reward_pending != 0; }
void SetTowerRewardPending(uint8_t on) { g_run_time.tower_reward_pending = on != 0 ? 1 : 0; }

void ResetSystemData() {
  std::memset(GetSystemDataBlock(), 0, sizeof(SystemDataBlock));
  GetSystemDataBlock()->version = kSaveBlockVersion;
  ClearRunTimeData();
  ClearContentPackRegistry();
  ResetSystemSettings();
  // Set after ClearRunTimeData, which would overwrite both; AdvancePlayTime stops the clock at
  // this cap.
  g_run_time.play_time_cap = kPlayTimeCap;
  g_run_time.save_slot = -1;
}

void ResetGameData(uint8_t keep) {
  if (keep == 0) {
    GameDataBlock& game = Game();
    std::memset(&game, 0, sizeof game);
    game.version = kSaveBlockVersion;
    for (int c = 0; c < kCharacterCount; ++c) {
      CharacterRecord& record = game.characters[c];
      record.exe = record.pair_attack = 0;
      // Wipes both loadouts, so it comes before the keys and levels are written. The cast relies
      // on the loadouts lying at the start of the record, normal first.
      InitLoadoutPair(reinterpret_cast<int32_t*>(&record));
      Loadout* loadouts[2] = {&record.normal, &record.second_form};
      for (int form = 0; form < 2; ++form) {
        // Second forms use ids 10 above the normal ones: character 3 asks for 3 and 13.
        const CharacterDefaultKeys keys = GetCharacterDefaultKeys(c + 10 * form);
        loadouts[form]->weapon_key = keys.weapon;
        loadouts[form]->costume_key = keys.costume;
        loadouts[form]->third_key = keys.third;
        const int level = c < 4 ? 10 : (c < 8 ? 5 : 3);
        loadouts[form]->level = level;
      }
    }
    const struct {
      int a, b, value;
    } kStartingPairs[] = {{0, 1, 3}, {2, 3, 3}, {3, 4, 3}, {0, 4, 6}, {1, 5, 6}, {2, 6, 6}, {2, 7, 6},
                          {4, 5, 3}, {6, 7, 6}, {1, 8, 3}, {5, 8, 3}, {2, 9, 3}, {3, 9, 3}};
    // Pairs not listed stay at 0 from the memset, which is rank 1; a value of 3 starts at rank 2
    // and 6 at rank 3.
    for (const auto& p : kStartingPairs) game.pair_values[GetPairIndex(p.a, p.b)] = p.value;
    for (int i = 0; i < kCheatCount; ++i) SetCheatEnabled(i, 0);
  }
  ResetFlagBank1(keep);
}

bool CheckSystemBlock(SystemDataBlock* block) {
  if (block == nullptr || block->version != kSaveBlockVersion) return false;
  block->handled_pack_count = Clamp(block->handled_pack_count, 0, kHandledPackCapacity);
  if (block == GetSystemDataBlock()) {
    ClampSystemSettings();
  } else {
    // The setters clamp the record in use: clamp the block's through it.
    SystemSettings held;
    // The settings in use are put aside and restored at the end; without that, checking a block
    // would change the running game's settings.
    CopySystemSettingsOut(&held);
    CopySystemSettingsIn(&block->settings);
    ClampSystemSettings();
    CopySystemSettingsOut(&block->settings);
    CopySystemSettingsIn(&held);
  }
  return true;
}

bool CheckGameBlock(GameDataBlock* block) {
  if (block == nullptr || block->version != kSaveBlockVersion) return false;
  block->pending_count = Clamp(block->pending_count, 0, kPendingRewardCapacity);
  for (int32_t& medal : block->medal_counters) medal = Clamp(medal, 0, kMaxMedalCount);
  for (CharacterRecord& record : block->characters)
    record.best_floor = Clamp(record.best_floor, 0, kMaxFloor);
  // Comparisons with not-a-number are false, so the negated test catches it where play_time < 0
  // would let it through.
  if (!(block->play_time >= 0.0f)) block->play_time = 0.0f;  // not-a-number too
  if (block->play_time > kPlayTimeCap) block->play_time = kPlayTimeCap;
  return true;
}

// --------------------------------------------------------------- play time

void AdvancePlayTime() {
  const int rate = GetTargetFrameRate();
  if (rate <= 0) return;
  float& t = Game().play_time;
  // Play time counts sixtieths of a second: at a frame factor of 1, a target rate of 60 adds 1 per
  // frame and a rate of 30 adds 2.
  t += GetFrameFactor() * 60.0f / static_cast<float>(rate);
  if (t > g_run_time.play_time_cap) t = g_run_time.play_time_cap;
}

float GetPlayTime() { return Game().play_time; }

// Without minutes, hours is not written and seconds holds the full total. A time of 219045 leaves
// 45 sixtieths, returned as 75 hundredths, and 3650 seconds, which split into 1 hour, 0 minutes
// and 50 seconds.
int SplitPlayTime(int* seconds, int* minutes, int* hours) {
  const float t = Game().play_time;
  int s = t > 0.0f ? static_cast<int>(t) : 0;
  const int hundredths = (s % 60) * 100 / 60;
  s /= 60;
  if (minutes != nullptr) {
    int m = s / 60;
    s %= 60;
    if (hours != nullptr) {
      *hours = m / 60;
      m %= 60;
    }
    *minutes = m;
  }
  if (seconds != nullptr) *seconds = s;
  return hundredths;
}

// ------------------------------------------------------- slot, story bytes

int GetSaveSlotIndex() { return g_run_time.save_slot; }
void SetSaveSlotIndex(int slot) { g_run_time.save_slot = slot; }
uint8_t GetAdvModeByte0() { return g_run_time.adv_mode[0]; }
uint8_t GetAdvModeByte1() { return g_run_time.adv_mode[1]; }
uint8_t GetAdvModeByte2() { return g_run_time.adv_mode[2]; }
void SetAdvModeByte0(uint8_t value) { g_run_time.adv_mode[0] = value; }
void SetAdvModeByte1(uint8_t value) { g_run_time.adv_mode[1] = value; }
void SetAdvModeByte2(uint8_t value) { g_run_time.adv_mode[2] = value; }

// ----------------------------------------------------------------- backlog

int GetBacklogCount() { return g_run_time.backlog_count; }
void SetBacklogCount(int count) { g_run_time.backlog_count = count; }

const char* GetBacklogText(int i) { return ValidBacklog(i) ? g_run_time.backlog[i].text : nullptr; }
const char* GetBacklogName(int i) { return ValidBacklog(i) ? g_run_time.backlog[i].name : nullptr; }
const char* GetBacklogVoice(int i) { return ValidBacklog(i) ? g_run_time.backlog[i].voice : nullptr; }

void CopyBacklogEntry(int i, const void* source) {
  if (!ValidBacklog(i) || source == nullptr) return;
  BacklogEntry& entry = g_run_time.backlog[i];
  std::memcpy(&entry, source, sizeof entry);
  // Each text ends within its field.
  entry.text[sizeof entry.text - 1] = 0;
  entry.name[sizeof entry.name - 1] = 0;
  entry.voice[sizeof entry.voice - 1] = 0;
}

void SetBacklogText(int i, const char* text) {
  if (ValidBacklog(i)) CopyText(g_run_time.backlog[i].text, sizeof g_run_time.backlog[i].text, text);
}
void SetBacklogName(int i, const void* name) {
  if (ValidBacklog(i)) CopyText(g_run_time.backlog[i].name, sizeof g_run_time.backlog[i].name, name);
}
void SetBacklogVoice(int i, const void* voice) {
  if (ValidBacklog(i)) CopyText(g_run_time.backlog[i].voice, sizeof g_run_time.backlog[i].voice, voice);
}
void SetBacklogValue(int i, int value) {
  if (ValidBacklog(i)) g_run_time.backlog[i].value = value;
}

// ------------------------------------------------------- character records

CharacterRecord* GetCharacterRecord(int i) { return ValidCharacter(i) ? &Game().characters[i] : nullptr; }

void StoreCharacterBuild(int i, const void* build) {
  if (ValidCharacter(i) && build != nullptr) std::memcpy(&Game().characters[i], build, kCharacterBuildBytes);
}

void SetCharacterLevel(int i, int level, int experience, uint8_t second_form) {
  if (!ValidCharacter(i)) return;
  Loadout& loadout = second_form != 0 ? Game().characters[i].second_form : Game().characters[i].normal;
  loadout.level = level;
  loadout.experience = experience;
}

void InitLoadout(int32_t* loadout) {
  if (loadout == nullptr) return;
  std::memset(loadout, 0, sizeof(Loadout));
  // These word positions follow Loadout's layout, so moving a field there means changing the
  // indexes here.
  loadout[0] = 1;
  loadout[8] = 0;
  loadout[9] = 1;
  loadout[10] = -1;
}

void InitLoadoutPair(int32_t* record) {
  if (record == nullptr) return;
  InitLoadout(record);
  // The second loadout directly follows the first; the byte size is divided because the pointer
  // steps in 4-byte words.
  InitLoadout(record + sizeof(Loadout) / sizeof(int32_t));
}

int GetCharacterBestFloor(int i) { return ValidCharacter(i) ? Game().characters[i].best_floor : 0; }

void RaiseCharacterBestFloor(int i, int floor) {
  // An equal floor returns here as well, so only a real improvement clears the voiced flag.
  if (!ValidCharacter(i) || floor <= Game().characters[i].best_floor) return;
  Game().characters[i].best_floor = floor;
  // The tower top speaks its start voice again for the new best.
  SetTowerRecordVoiced(0);
}

void ClearCharacterBestFloor(int i) {
  if (ValidCharacter(i)) Game().characters[i].best_floor = 0;
}

int CountCharactersAtFloor50() {
  int n = 0;
  for (const CharacterRecord& record : Game().characters) n += record.best_floor == kMaxFloor ? 1 : 0;
  return n;
}

int GetStoryCounterA(int i) { return ValidCharacter(i) ? Game().characters[i].story_counter_a : 0; }
void SetStoryCounterA(int i, int value) {
  if (ValidCharacter(i)) Game().characters[i].story_counter_a = value;
}
int GetStoryCounterB(int i) { return ValidCharacter(i) ? Game().characters[i].story_counter_b : 0; }
void SetStoryCounterB(int i, int value) {
  if (ValidCharacter(i)) Game().characters[i].story_counter_b = value;
}
int GetPlayCount(int i) { return ValidCharacter(i) ? Game().characters[i].play_count : 0; }
void SetPlayCount(int i, int value) {
  if (ValidCharacter(i)) Game().characters[i].play_count = value;
}

void FindTopCharacter(int* character, int* level) {
  int best = 0;
  for (int c = 1; c < kCharacterCount; ++c) {
    const Loadout& a = Game().characters[c].normal;
    const Loadout& b = Game().characters[best].normal;
    // Both comparisons are strict, so a full tie keeps the lower number: in a new game characters
    // 0 to 3 share level 10 and 0 is returned.
    if (a.level > b.level || (a.level == b.level && a.experience > b.experience)) best = c;
  }
  if (character != nullptr) *character = best;
  if (level != nullptr) *level = Game().characters[best].normal.level;
}

// ------------------------------------------------------------------- pairs

int GetPairIndex(int a, int b) {
  if (!ValidCharacter(a) || !ValidCharacter(b) || a == b) return -1;
  const int i = std::min(a, b), j = std::max(a, b);
  // Numbers the pairs of ten characters row by row, each row holding the partners above i. Row 1
  // starts at 9 and row 2 at 17, so (2, 6) is 17 + 3 = 20 and the last pair, (8, 9), is 44.
  return i * (19 - i) / 2 + (j - i - 1);
}

void IncrementPairCounter(int a, int b) {
  const int p = GetPairIndex(a, b);
  if (p >= 0) ++Game().pair_values[p];
}

int GetPairCounter(int a, int b) {
  const int p = GetPairIndex(a, b);
  return p >= 0 ? Game().pair_values[p] : 0;
}

int GetPairValue(int a, int b) { return GetPairCounter(a, b); }

int GetPairRank(int a, int b) {
  const int value = GetPairValue(a, b);
  int rank = 1;
  for (int threshold : kPairThresholds) {
    if (value >= threshold) ++rank;
  }
  return rank;
}

void RaisePairCounters() {
  for (int32_t& counter : Game().pair_values) {
    for (int threshold : kPairThresholds) {
      // Lifts the counter to its next threshold, one rank up: 7 becomes 9. Without the break it
      // would climb on to 25; from 25 up it stays as it is.
      if (threshold > counter) {
        counter = threshold;
        break;
      }
    }
  }
}

// ------------------------------------------------------ status records

void LoadStatusRecords(const void* table, int32_t size) {
  if (table == nullptr || size < 4) return;
  const auto* bytes = static_cast<const uint8_t*>(table);
  int32_t count1;
  std::memcpy(&count1, bytes, 4);
  if (count1 < 0) return;
  // The table is a count, that many 20-byte rows, a second count and that many 40-byte rows.
  // 64-bit arithmetic keeps a huge count from overflowing. With counts of 2 and 3, the second
  // count sits at 44, its rows at 48, and 168 bytes are needed.
  const int64_t second = 4 + int64_t{count1} * 20;
  if (second + 4 > size) return;
  int32_t count2;
  std::memcpy(&count2, bytes + second, 4);
  if (count2 < 0 || second + 4 + int64_t{count2} * 40 > size) return;
  // Rows beyond kStatusRecords are dropped, and a shorter table leaves the older rows after its
  // own in place. StatusRecord has to be 40 bytes to match the stride checked above.
  const int keep = std::min(count2, kStatusRecords);
  std::memcpy(g_run_time.status, bytes + second + 4, static_cast<size_t>(keep) * sizeof(StatusRecord));
}

const StatusRecord* FindStatusRecord(uint32_t key) {
  // Zero is refused because unfilled rows are zeroed and would match it.
  if (key == 0) return nullptr;
  for (const StatusRecord& record : g_run_time.status) {
    if (record.key == key) return &record;
  }
  return nullptr;
}
