/*
 * Turns an action of a speaking character into a started voice. An action number maps to a voice
 * row, the row to a random line of the bound set, the line to a cue index and, with the set's
 * bank, to a cue id that PlayCueId starts. The players live in one static group; GetActVoicePlayer
 * binds one to a set through Init, which does nothing until the player is marked uninitialised
 * again. UpdatePartyActVoices has to run every frame, because it releases ended voices and lets
 * the cooldown and the repeat chance fall.
 */
#include "sound/voice/chara_act_voice.h"

#include "game/session_state.h"
#include "sound/positional_sound.h"
#include "sound/sound_front.h"
#include "sound/sound_hooks.h"
#include "sound/stage_sound.h"
#include "sound/voice/voice.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

// Indexed by action, giving the row for PlayAction. Action 2 gives row 11, which PlayAction may
// still exchange for 12, 13 or 32.
constexpr int kRowsOfActionM[CCharaActVoiceM::kActionCount] = {6,  7,  11, 8,  9,  14, 15, 16, 17,
                                                               18, 19, 20, 21, 22, 23, 24, 25};
// Actions 0..3 share row 6; action 4 uses row 1.
constexpr int kRowsOfActionE[CCharaActVoiceE::kActionCount] = {6, 6, 6, 6, 1};

// Stays 29 without a partner kind; kind 1 turns it into row 31 and kind 2 into row 30.
constexpr int kPartnerRow = 29;
constexpr int kSpecialRow = 11;
constexpr int kSpecialBattleRow = 32;
constexpr int kChanceRow = 7;
constexpr int kCaptionFirstLine = 56;
constexpr int kCaptionLastLine = 83;
constexpr int kMaxChance = 100;
constexpr int kMaxCueIndex = 0xFFFF;

// [a][b]: kind 1 or 2 of the pair, 0 for the rest.
constexpr uint8_t kPartnerKinds[10][10] = {
    {0, 2, 0, 0, 1, 0, 0, 0, 0, 0},  // 0
    {2, 0, 0, 0, 0, 1, 0, 0, 0, 0},  // 1
    {0, 0, 0, 2, 0, 0, 1, 1, 0, 0},  // 2
    {0, 0, 2, 0, 1, 0, 0, 0, 0, 0},  // 3
    {1, 0, 0, 0, 0, 2, 0, 0, 0, 0},  // 4
    {0, 1, 0, 0, 2, 0, 0, 0, 0, 0},  // 5
    {0, 0, 1, 0, 0, 0, 0, 2, 0, 0},  // 6
    {0, 0, 1, 0, 0, 0, 2, 0, 0, 0},  // 7
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 2},  // 8
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 0},  // 9
};

// Static storage, so the pointers handed out stay valid for the whole run. After a reset the same
// object may be bound to a different set, so a holder should ask for its player again.
struct Players {
  CCharaActVoiceM party[kPartyActVoices];
  CCharaActVoiceM shared;
  CCharaActVoiceE enemies[kEnemyActVoices];
  CCharaActVoice plain;
  bool stageEndMute = false;
  bool enemyMute = false;
};
Players g_players;

// The line list of a row of the record; null for a row the set does not
// have (the row table stores no count of its own: rowCount bounds it).
const VoiceLineRow* RowOf(const VoiceSetRecord* record, int row) {
  // A player whose key matched no set has a null record and ends here with no lines.
  if (record == nullptr || record->rowTable == nullptr) return nullptr;
  if (row < 0 || row >= record->rowCount) return nullptr;
  return &record->rowTable[row];
}

// The cue index of line `line`, or -1 when the line table does not reach it.
int CueIndexOfLine(const VoiceSetRecord* record, int32_t line) {
  // Line numbers come from the row's list and are checked against the line table before they index
  // it.
  if (line < 0 || line >= record->lineCount) return -1;
  return record->lineTable[line];
}

// A null source counts as unplaced, so callers can test it without a check of their own.
bool IsPositional(const VoiceSource* source) { return source != nullptr && source->positional != 0; }

}  // namespace

// -------------------------------------------------------------- the base

void CCharaActVoice::Init(bool, uint32_t) {}
// The same -1 as a failed start, so a character holding the plain object needs no special case.
int CCharaActVoice::PlayCueIndex(int, const VoiceSource*, int) { return -1; }
int CCharaActVoice::PlayAction(int, const VoiceSource*, int) { return -1; }
int CCharaActVoice::PlayCueId(CueId, const VoiceSource*, int) { return -1; }
void CCharaActVoice::Stop() {}
bool CCharaActVoice::IsPlaying() { return false; }
int CCharaActVoice::GetActionRow(int) { return -1; }
bool CCharaActVoice::Follow(const VoiceSource*) { return false; }
int CCharaActVoice::SetVoiceSet(uint32_t) { return -1; }
void CCharaActVoice::SetPartner(uint32_t) {}

// ------------------------------------------------------ playable players

void CCharaActVoiceM::Init(bool, uint32_t name) {
  // GetActVoicePlayer calls Init at every lookup. The early return keeps a repeated lookup from
  // dropping the current voice or changing the set.
  if (initialised_ != 0) return;
  SetVoiceSet(name);
  currentCueId_ = 0;
  currentSlot_ = -1;
  cooldown_ = 0;
  // Init clears the partner kind, so SetPartner has to come after it.
  partnerKind_ = 0;
  initialised_ = 1;
}

// Looks for a character set first and takes the enemy table only when there is none. The bank goes
// with the choice: a character set has its own bank, found through MapVoiceGroup, while enemy sets
// share the action effect bank. With no match in either table record_ is null, and the play calls
// by row or cue index then refuse.
int CCharaActVoiceM::SetVoiceSet(uint32_t key) {
  setKey_ = key;
  record_ = FindVoiceSetRecord(key);
  if (record_ != nullptr) {
    enemySet_ = 0;
    bankIndex_ = FindSoundBankByKey(MapVoiceGroup(key));
  } else {
    enemySet_ = 1;
    record_ = FindEnemyVoiceSetRecord(key);
    bankIndex_ = FindSoundBank(GetActSeBankName());
  }
  return bankIndex_;
}

// Uses setKey_, so the set must be bound first; a later SetVoiceSet does not work the kind out
// again. The own character goes first because the table is read as [own][partner].
void CCharaActVoiceM::SetPartner(uint32_t name) {
  partnerKind_ =
      static_cast<uint16_t>(PartnerKindOf(GetCharacterNumberByHash(setKey_), GetCharacterNumberByHash(name)));
}

bool CCharaActVoiceM::IsPlaying() {
  // Asks whether the slot still plays this very cue, because a slot number alone could by now
  // belong to another sound.
  return currentSlot_ != -1 && currentCueId_ != 0 && IsSlotPlayingCue(currentSlot_, currentCueId_);
}

// Keeps one voice at a time. While a voice of priority 2 plays, a request of 2 or less is refused
// and one of 3 cuts it.
int CCharaActVoiceM::PlayCueId(CueId cue_id, const VoiceSource* source, int priority) {
  if (cue_id < 0) return -1;
  if (IsPlaying() && priority_ >= priority) return -1;
  // The same cue is refused whatever its priority, and after it has ended it stays refused until
  // UpdateFrame or Follow clears currentCueId_.
  if (cue_id == currentCueId_) return -1;
  // Has to come before the fields are overwritten, since it needs the old slot.
  if (IsPlaying()) StopCueSlot(currentSlot_);
  currentCueId_ = cue_id;
  priority_ = static_cast<uint16_t>(priority);
  positional_ = IsPositional(source) ? 1 : 0;
  // A placed voice passes the hearing test in PlayVoiceAt and gives -1 when too far away; an
  // unplaced one starts without that test.
  currentSlot_ = positional_ != 0 ? PlayVoiceAt(cue_id, kSoundVoice, source)
                                  : SoundPlayCue(cue_id, kSoundVoice, -1, nullptr, 1.0f, 0);
  return currentSlot_;
}

int CCharaActVoiceM::PlayCueIndex(int cue_index, const VoiceSource* source, int priority) {
  if (cue_index < 0 || cue_index > kMaxCueIndex || record_ == nullptr) return -1;
  return PlayCueId(MakeBankCueId(bankIndex_, cue_index), source, priority);
}

// Resolves the row to its final number, draws a line from it and hands the cue to PlayCueId. Each
// step that finds nothing returns -1 before the cooldown or a caption is touched.
int CCharaActVoiceM::PlayAction(int row, const VoiceSource* source, int priority) {
  if (row == -1 || record_ == nullptr || record_->lineTable == nullptr) return -1;
  // Rows 1 and 2 share one cooldown, so a voice from either holds back both.
  const bool limited = row == 1 || row == 2;
  if (limited && cooldown_ >= 1) return -1;
  if (row == kPartnerRow) {
    if (partnerKind_ == 1) row = 31;
    if (partnerKind_ == 2) row = 30;
  }
  if (row == kSpecialRow) {
    // The last mission comes before the partner: row 32 is used there even when a partner kind is
    // set.
    if (IsLastMission()) {
      row = kSpecialBattleRow;
    } else if (partnerKind_ == 1) {
      row = 12;
    } else if (partnerKind_ == 2) {
      row = 13;
    }
  }
  const VoiceLineRow* lines = RowOf(record_, row);
  if (lines == nullptr || lines->count == 0 || lines->lines == nullptr) return -1;
  // A single line is taken without drawing from the game's random generator. With 3 lines the
  // bounds passed are 0 and 2.
  const int32_t line =
      lines->count == 1 ? lines->lines[0] : lines->lines[GetGameRandom()->RangeInt(0, lines->count - 1)];
  const int cue_index = CueIndexOfLine(record_, line);
  if (cue_index < 0) return -1;
  const int slot = PlayCueId(MakeBankCueId(bankIndex_, cue_index), source, priority);
  // Cooldown and caption follow only a started voice, so a refused request neither blocks the next
  // one nor shows text without sound.
  if (slot == -1) return -1;
  if (limited) cooldown_ = kCooldownFrames;
  if (line >= kCaptionFirstLine && line <= kCaptionLastLine) {
    SoundShowCaption(line - kCaptionFirstLine, setKey_);
  }
  return slot;
}

void CCharaActVoiceM::Stop() {
  // Leaves cue and slot as they are; the next UpdateFrame or Follow notices the end and clears
  // them.
  if (IsPlaying()) StopCueId(currentCueId_, 0);
}

int CCharaActVoiceM::GetActionRow(int action) {
  // The -1 can go straight into PlayAction, which ignores row -1.
  if (action < 0 || action >= kActionCount) return -1;
  return kRowsOfActionM[action];
}

bool CCharaActVoiceM::Follow(const VoiceSource* source) {
  // Clears the ended voice itself, so the speaker learns of the end without waiting for
  // UpdateFrame.
  if (!IsPlaying()) {
    currentCueId_ = 0;
    currentSlot_ = -1;
    return false;
  }
  // Both the voice as started and the source of this call must be placed; a voice started unplaced
  // is not moved.
  if (positional_ != 0 && IsPositional(source)) {
    MoveTrackedSound(currentSlot_, &source->position.x, nullptr);
  }
  return true;
}

void CCharaActVoiceM::UpdateFrame() {
  if (currentSlot_ != -1 && !IsSlotPlayingCue(currentSlot_, currentCueId_)) {
    currentCueId_ = 0;
    currentSlot_ = -1;
  }
  // Counts calls, not time: 15 calls after the start, rows 1 and 2 are open again.
  if (cooldown_ > 0) --cooldown_;
}

// Only forgets the voice; a sound still playing is not stopped. The player stays bound to its set.
void CCharaActVoiceM::ClearVoice() {
  currentCueId_ = 0;
  currentSlot_ = -1;
  cooldown_ = 0;
}

// --------------------------------------------------------- enemy players

void CCharaActVoiceE::Init(bool, uint32_t name) {
  if (initialised_ != 0) return;
  setKey_ = name;
  ClearEntries();
  record_ = FindEnemyVoiceSetRecord(name);
  bankIndex_ = FindSoundBank(GetActSeBankName());
  chance_ = 0;
  initialised_ = 1;
}

void CCharaActVoiceE::ClearEntries() {
  for (Entry& e : entries_) e = Entry{0, 0, -1};
}

// An entry counts as playing until UpdateFrame frees it, which can be some frames after its sound
// ended. The slot is tested first because a free entry may still hold an old owner key.
CCharaActVoiceE::Entry* CCharaActVoiceE::PlayingEntryOf(uint32_t owner_key) {
  for (Entry& e : entries_) {
    if (e.slot != -1 && e.ownerKey == owner_key) return &e;
  }
  return nullptr;
}

// The owner key decides here, not the priority: a speaker with a held entry is refused, and voices
// start with tracked priority 1. A null source has no owner and is refused. With all eight entries
// held the result is -1.
int CCharaActVoiceE::PlayCueId(CueId cue_id, const VoiceSource* source, int) {
  if (g_players.enemyMute || source == nullptr) return -1;
  if (PlayingEntryOf(source->ownerKey) != nullptr) return -1;
  for (Entry& e : entries_) {
    if (e.slot != -1) continue;
    e.cueId = cue_id;
    // A failed start stores -1 in the slot, which leaves the entry free even though its cue and
    // owner are filled in.
    e.slot = IsPositional(source) ? PlayTrackedSoundAt(cue_id, 1, &source->position.x, &source->front.x)
                                  : PlayTrackedSoundAt(cue_id, 1, nullptr, nullptr);
    e.ownerKey = source->ownerKey;
    return e.slot;
  }
  return -1;
}

int CCharaActVoiceE::PlayCueIndex(int cue_index, const VoiceSource* source, int priority) {
  if (g_players.enemyMute || cue_index < 0 || cue_index > kMaxCueIndex) return -1;
  return PlayCueId(MakeBankCueId(bankIndex_, cue_index), source, priority < 0 ? 0 : priority);
}

int CCharaActVoiceE::PlayAction(int row, const VoiceSource* source, int priority) {
  if (row == -1 || record_ == nullptr || record_->lineTable == nullptr || g_players.enemyMute) {
    return -1;
  }
  const VoiceLineRow* lines = RowOf(record_, row);
  if (lines == nullptr) return -1;
  if (row == kChanceRow) {
    // A true roll against chance_ keeps the enemy silent. Requests that get past it in quick
    // succession raise chance_ from 0 to 30, 60, 90 and then 100, not 120. It rises before a line
    // is chosen, so a request refused further on counts too.
    if (RandomPercent(chance_)) return -1;
    chance_ = chance_ + kChanceStep > kMaxChance ? kMaxChance : chance_ + kChanceStep;
  }
  if (lines->count == 0 || lines->lines == nullptr) return -1;
  const int32_t line = lines->lines[GetGameRandom()->RangeInt(0, lines->count - 1)];
  const int cue_index = CueIndexOfLine(record_, line);
  if (cue_index < 0) return -1;
  return PlayCueId(MakeBankCueId(bankIndex_, cue_index), source, priority);
}

int CCharaActVoiceE::GetActionRow(int action) {
  if (action < 0 || action >= kActionCount) return -1;
  return kRowsOfActionE[action];
}

bool CCharaActVoiceE::Follow(const VoiceSource* source) {
  if (source == nullptr) return false;
  Entry* e = PlayingEntryOf(source->ownerKey);
  if (e == nullptr) return false;
  if (IsPositional(source)) MoveTrackedSound(e->slot, &source->position.x, nullptr);
  return true;
}

void CCharaActVoiceE::UpdateFrame() {
  if (chance_ > 0) --chance_;
  for (Entry& e : entries_) {
    if (e.slot != -1 && !IsTrackedSoundActive(e.slot)) {
      // Eight voices ending together take eight calls to free, and until its entry is freed a
      // speaker gets no new voice.
      e = Entry{0, 0, -1};
      return;
    }
  }
}

// ------------------------------------------------------ module functions

namespace {
// The player already bound to the set, else the first free one, else
// `fallback`.
template <typename Players>
CCharaActVoice* PickPlayer(Players& players, uint32_t name, CCharaActVoice* fallback) {
  // The whole group is searched before a free player is taken. Stopping at the first free one
  // could bind a set twice when its own player stands later in the group.
  CCharaActVoice* first_free = nullptr;
  for (auto& p : players) {
    if (p.IsInitialised() && p.setKey() == name) return &p;
    if (!p.IsInitialised() && first_free == nullptr) first_free = &p;
  }
  return first_free != nullptr ? first_free : fallback;
}
}  // namespace

CCharaActVoice* GetActVoicePlayer(bool non_party, uint32_t name) {
  CCharaActVoice* chosen = &g_players.plain;
  if (!non_party) {
    chosen = PickPlayer(g_players.party, name, chosen);
  } else if (FindVoiceSetRecord(name) != nullptr) {
    // One player serves all characters outside the party. Once initialised it keeps its set until
    // ResetEnemyActVoices or ResetCharaActVoices releases it.
    chosen = &g_players.shared;
  } else if (FindEnemyVoiceSetRecord(name) != nullptr) {
    chosen = PickPlayer(g_players.enemies, name, chosen);
  }
  // Does nothing on the plain object or on a player already bound.
  chosen->Init(non_party, name);
  return chosen;
}

CCharaActVoice* GetPartyActVoice(int i) {
  if (i < 0 || i >= kPartyActVoices) return &g_players.plain;
  return &g_players.party[i];
}

CCharaActVoiceM* GetSharedActVoice() { return &g_players.shared; }

CCharaActVoiceE* GetEnemyActVoice(int i) {
  return i >= 0 && i < kEnemyActVoices ? &g_players.enemies[i] : nullptr;
}

CCharaActVoice* GetPlainActVoice() { return &g_players.plain; }

// Releases the bindings without stopping sounds. Records and keys stay in place until the next
// Init overwrites them.
void ResetCharaActVoices() {
  for (CCharaActVoiceM& p : g_players.party) p.MarkUninitialised();
  ResetEnemyActVoices();
  g_players.stageEndMute = false;
  g_players.enemyMute = false;
}

void ResetEnemyActVoices() {
  for (CCharaActVoiceE& p : g_players.enemies) p.MarkUninitialised();
  // The shared player is released with the enemies, so the party keeps its bindings here.
  g_players.shared.MarkUninitialised();
}

// Keeps the bindings, unlike the resets: players need no new Init afterwards.
void InitPartyActVoices() {
  for (CCharaActVoiceM& p : g_players.party) p.ClearVoice();
  g_players.shared.ClearVoice();
  for (CCharaActVoiceE& p : g_players.enemies) p.ClearEntries();
}

void UpdatePartyActVoices() {
  for (CCharaActVoiceM& p : g_players.party) {
    if (p.IsInitialised()) p.UpdateFrame();
  }
  if (g_players.shared.IsInitialised()) g_players.shared.UpdateFrame();
  for (CCharaActVoiceE& p : g_players.enemies) {
    if (p.IsInitialised()) p.UpdateFrame();
  }
}

// Stops the party's voices only; the shared player and the enemies speak on.
void StopPartyActVoices() {
  for (CCharaActVoiceM& p : g_players.party) p.Stop();
}

void SetStageEndVoiceMute(bool flag) { g_players.stageEndMute = flag; }
bool IsStageEndVoiceMute() { return g_players.stageEndMute; }
// Blocks new enemy voices; those already playing run to their end.
void SetEnemyVoiceMute(bool flag) { g_players.enemyMute = flag; }
bool IsEnemyVoiceMute() { return g_players.enemyMute; }

int PlayVoiceAt(CueId cue_id, int kind, const VoiceSource* source) {
  if (source == nullptr) return -1;
  if (IsBeyondHearing(&source->position.x)) return -1;
  return PlayCue3D(cue_id, &source->position.x, &source->front.x, nullptr, kind, -1, nullptr, 1.0f, 0);
}

int PartnerKindOf(int a, int b) {
  // Covers characters without a number in the table, who get no partner kind.
  if (a < 0 || a > 9 || b < 0 || b > 9) return 0;
  return kPartnerKinds[a][b];
}

// ------------------------------------------------------------- enemy ids

namespace {

// Unused places are null and end the list; a kind with eight names has no null at its end.
struct EnemyKindIds {
  const char* names[8];
};

// Kinds 0..29 in the lookup's order.
constexpr EnemyKindIds kEnemyKindIds[kEnemyKindCount] = {
    {{"en00_00", "en00_01", "en00_02"}},
    {{"en00_03", "en09_00"}},
    {{"en01_00", "en01_01", "en01_02", "en01_03", "en01_04", "en01_05", "en01_06", "en01_07"}},
    {{"en02_00", "en02_01", "en02_02"}},
    {{"en03_00", "en03_01", "en03_02", "en03_03"}},
    {{"en04_00", "en04_01", "en04_02"}},
    {{"en05_00", "en05_01", "en05_02"}},
    {{"en06_00", "en06_01", "en06_02"}},
    {{"en07_00", "en07_01", "en07_02"}},
    {{"en08_00", "en08_01", "en08_02"}},
    {{"en10_00"}},
    {{"en11_00"}},
    {{"en12_00"}},
    {{"en13_00", "en13_01", "en13_02"}},
    {{"en14_00", "en14_01", "en14_02", "en14_03"}},
    {{"en15_00", "en15_01", "en15_02", "en15_03"}},
    {{"en16_00", "en16_01", "en16_02"}},
    {{"en17_00"}},
    {{"en17_02"}},
    {{"en17_01"}},
    {{"en18_00", "en18_01", "en18_02"}},
    {{"en19_00", "en19_01", "en19_02", "en19_03"}},
    {{"en20_00", "en20_01", "en20_02", "en20_03"}},
    {{"en21_00", "en21_01", "en21_02", "en21_03"}},
    {{"en22_00", "en22_01", "en22_02"}},
    {{"en23_00", "en23_01", "en23_02", "en23_03", "en23_04"}},
    {{"en24_00", "en24_01", "en24_02", "en24_03"}},
    {{"en25_00"}},
    {{"en26_00"}},
    {{"en27_00", "en28_00", "en29_00"}},
};

// Hashes the names once, during static initialisation, so lookups compare keys without hashing
// again. The lookups must not be called from another unit's static constructors, which may run
// earlier.
struct EnemyKindKeys {
  uint32_t keys[kEnemyKindCount][8] = {};
  int counts[kEnemyKindCount] = {};
  EnemyKindKeys() {
    for (int k = 0; k < kEnemyKindCount; ++k) {
      for (const char* name : kEnemyKindIds[k].names) {
        if (name == nullptr) break;
        keys[k][counts[k]++] = HashName(name);
      }
    }
  }
};

const EnemyKindKeys g_enemyKindKeys;

}  // namespace

int GetEnemyKindIdCount(int kind) {
  return kind >= 0 && kind < kEnemyKindCount ? g_enemyKindKeys.counts[kind] : 0;
}

uint32_t GetEnemyKindIdKey(int kind, int i) {
  // The count is 0 for a kind out of range, so this one test guards both indices.
  if (i < 0 || i >= GetEnemyKindIdCount(kind)) return 0;
  return g_enemyKindKeys.keys[kind][i];
}
