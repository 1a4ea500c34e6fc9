/*
 * Keeps the table of sound banks and lets the game play, stop and pause cues by name or slot.
 * LoadSoundBank claims an entry and requests the file into the pool, PrepareSoundBank hands the
 * loaded bytes to the engine under the entry's index, and UnloadSoundBank takes them back. That
 * index is also the bank number in a cue id, so a lookup goes from bank name to index to cue id
 * before the engine plays. One shared FrontState holds the pool, the tables and the current music
 * name; SoundFrontInit sets it up and must come first.
 */
#include "sound/sound_front.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/game_state.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "sound/engine/sound_engine.h"
#include "sound/voice/voice.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

constexpr int kPausedBankFirst = 1;
constexpr int kPausedBankLast = 13;

struct GlobalSettingsBlock {
  void* data;
  uint32_t size;
};

// keys[i] names entries[i], and key 0 marks the entry as free. The key is set when the load is
// requested, data and size come with the file, and handedOver is set once the bank has gone to the
// engine.
struct FrontState {
  BlockPool pool;
  void* buffer = nullptr;
  SoundBankEntry entries[kSoundBankEntries] = {};
  uint32_t keys[kSoundBankEntries] = {};
  uint32_t resident[kResidentSoundBanks] = {};
  GlobalSettingsBlock globals = {};
  int bankCount = 0;
  char bgmName[kBgmNameBytes] = {};
  bool engineStarted = false;  // with the settings: a bank it refuses is damaged
};

FrontState& Front() {
  static FrontState state;
  return state;
}

void ClearEntries(FrontState& f) {
  for (int i = 0; i < kSoundBankEntries; ++i) {
    f.entries[i] = SoundBankEntry{0, nullptr, nullptr, 0};
    f.keys[i] = 0;
  }
}

void ClearResident(FrontState& f) {
  for (uint32_t& key : f.resident) key = 0;
}

// 0 stands for no name: LoadSoundBank refuses it as the name key, and as the second key takes it
// to mean that the name key serves for both.
uint32_t Key(const char* name) { return name != nullptr ? HashName(name) : 0; }

}  // namespace

// ---------------------------------------------------------- start and end

void InitSoundSystem() {
  SoundFrontInit(kSoundBankEntries);
  ResetVoiceState();
}

// Pair each call with SoundFrontTerm: a second call without it would overwrite f.buffer and lose
// the first buffer.
void SoundFrontInit(int bank_count) {
  FrontState& f = Front();
  f.pool.Init();
  f.buffer = AlignedMalloc(kSoundPoolBytes, 16);
  f.pool.AttachBuffer(f.buffer, kSoundPoolBytes, 1);
  SoundEngineSetup(nullptr);
  f.globals = GlobalSettingsBlock{nullptr, 0};
  ClearEntries(f);
  ClearResident(f);
  f.bankCount = bank_count < 0 ? 0 : (bank_count > kSoundBankEntries ? kSoundBankEntries : bank_count);
  f.bgmName[0] = '\0';
  f.engineStarted = false;
}

void TermSoundSystem() {
  SoundEngineRelease();
  SoundFrontTerm();
}

void SoundFrontTerm() {
  FrontState& f = Front();
  // UnloadSoundBank passes over entries that were loaded but not handed over; their data goes with
  // the buffer below.
  for (int i = kSoundBankEntries - 1; i >= 0; --i) UnloadSoundBank(i);
  // The engine was started on the globals and the pool, which both live on this buffer, so it
  // shuts down before the buffer is freed.
  SoundEngineShutdown();
  ClearEntries(f);
  f.globals = GlobalSettingsBlock{nullptr, 0};
  f.engineStarted = false;
  AlignedFree(f.buffer);
  f.buffer = nullptr;
  f.pool.Reset();
  ClearResident(f);
}

bool LoadSoundGlobals(CTask* task) {
  FrontState& f = Front();
  const FileNameEntry* entry = FindFilePath("SOUND", "ACF", nullptr, nullptr, 0);
  if (entry == nullptr) return false;
  return RequestPoolFileLoad(task, entry->path, &f.pool, &f.globals.data, &f.globals.size);
}

bool AreSoundGlobalsLoaded() { return Front().globals.data != nullptr; }

// The text is empty when the engine took the settings. engineStarted asks for more: with 0 output
// channels the text can be empty and the flag still false.
std::string StartSoundEngine() {
  FrontState& f = Front();
  if (f.globals.data == nullptr) return "the file did not load";
  std::string fault = SoundEngineInit(&f.pool, static_cast<const uint8_t*>(f.globals.data), f.globals.size);
  // An engine without an output device registers no bank: none is blamed.
  const SoundEngineRecord* engine = GetSoundEngineRecord();
  f.engineStarted = fault.empty() && engine != nullptr && engine->outputChannels > 0;
  return fault;
}

// ------------------------------------------------------------------ banks

int LoadSoundBankByName(CTask* task, const char* name, const char* key) {
  return LoadSoundBank(task, Key(name), Key(key));
}

// The index comes back as soon as the load is requested; PrepareSoundBank answers -1 until data is
// set. A missing AWB file is accepted and leaves wavePath null, a missing ACB file is not.
int LoadSoundBank(CTask* task, uint32_t name_key, uint32_t key) {
  FrontState& f = Front();
  if (name_key == 0) return -1;
  const uint32_t table = HashName("SOUND");
  const FileNameEntry* bank = FileDbFindPath(table, name_key, HashName("ACB"), 0, 0);
  const FileNameEntry* wave = FileDbFindPath(table, name_key, HashName("AWB"), 0, 0);
  if (bank == nullptr) return -1;
  const uint32_t entry_key = key != 0 ? key : name_key;
  // A key already in the table gives its entry again, loaded or still loading, so one bank is not
  // read twice under the same key.
  if (const int loaded = FindSoundBankByKey(entry_key); loaded >= 0) return loaded;
  const int index = FindSoundBankByKey(0);
  if (index < 0) return -1;
  f.keys[index] = entry_key;
  SoundBankEntry& e = f.entries[index];
  e.handedOver = 0;
  e.wavePath = wave != nullptr ? wave->path : nullptr;
  RequestPoolFileLoad(task, bank->path, &f.pool, &e.data, &e.size);
  return index;
}

int PrepareSoundBank(int index, uint32_t name_key) {
  FrontState& f = Front();
  if (index < 0 || index >= f.bankCount) return -1;
  SoundBankEntry& e = f.entries[index];
  if (e.handedOver != 0) return index;
  // The file has not arrived; the entry stays as it is, so a later call can succeed.
  if (e.data == nullptr) return -1;
  if (SoundEngineRegisterBank(index, static_cast<const uint8_t*>(e.data), e.size, e.wavePath, name_key) < 0 &&
      f.engineStarted) {
    // A running engine refused the file: it is freed and the entry too, so
    // a later load reads it anew. Without an engine no bank registers, and
    // the entry is kept as handed over.
    f.pool.Free(e.data);
    e = SoundBankEntry{};
    f.keys[index] = 0;
    return kSoundBankRefused;
  }
  e.handedOver = 1;
  return index;
}

int PrepareSoundBankByName(const char* name) { return PrepareSoundBankByKey(Key(name)); }

int PrepareSoundBankByKey(uint32_t key) {
  // A free entry has key 0, so without this test the search could return one as if it were the
  // bank.
  if (key == 0) return -1;
  return PrepareSoundBank(FindSoundBankByKey(key), key);
}

void UnloadSoundBank(int index) {
  FrontState& f = Front();
  if (index < 0 || index >= kSoundBankEntries) return;
  SoundBankEntry& e = f.entries[index];
  // Takes back only banks that were handed over; CancelSoundBankLoad deals with the others.
  if (e.handedOver == 0) return;
  // The engine was given the address in e.data, so it lets go of the bank before the pool takes
  // the memory back.
  SoundEngineUnregisterBank(index);
  e.wavePath = nullptr;
  e.handedOver = 0;
  f.keys[index] = 0;
  f.pool.Free(e.data);
  e.data = nullptr;
  e.size = 0;
}

void UnloadSoundBankByName(const char* name) {
  if (name == nullptr) return;
  UnloadSoundBankByKey(HashName(name));
}

void UnloadSoundBankByKey(uint32_t key) {
  if (key == 0) return;
  UnloadSoundBank(FindSoundBankByKey(key));
}

void CancelSoundBankLoad(const char* name) {
  if (name == nullptr) return;
  const uint32_t key = HashName(name);
  if (key == 0) return;
  FrontState& f = Front();
  const int index = FindSoundBankByKey(key);
  if (index < 0) return;
  SoundBankEntry& e = f.entries[index];
  if (e.handedOver != 0) return;
  if (e.data != nullptr) f.pool.Free(e.data);
  e = SoundBankEntry{};
  f.keys[index] = 0;
}

int FindSoundBank(const char* name) {
  if (name == nullptr) return -1;
  return FindSoundBankByKey(HashName(name));
}

// Key 0 finds the first free entry, which is how LoadSoundBank gets its place; -1 then means that
// the table is full.
int FindSoundBankByKey(uint32_t key) {
  const FrontState& f = Front();
  for (int i = 0; i < kSoundBankEntries; ++i) {
    if (f.keys[i] == key) return i;
  }
  return -1;
}

const SoundBankEntry* GetSoundBankEntry(int i) {
  return i >= 0 && i < kSoundBankEntries ? &Front().entries[i] : nullptr;
}

uint32_t GetSoundBankKey(int i) { return i >= 0 && i < kSoundBankEntries ? Front().keys[i] : 0; }

BlockPool* GetSoundPool() { return &Front().pool; }

// ---------------------------------------------------------- resident list

void AddResidentSoundBank(uint32_t key) {
  FrontState& f = Front();
  if (IsResidentSoundBank(key)) return;
  for (uint32_t& place : f.resident) {
    if (place == 0) {
      place = key;
      return;
    }
  }
}

bool LoadResidentSoundBank(CTask* task, uint32_t key) {
  // The bank is listed only after LoadSoundBank has given it an entry; a key already listed
  // returns false without a new load.
  if (IsResidentSoundBank(key) || LoadSoundBank(task, key, 0) < 0) return false;
  AddResidentSoundBank(key);
  return true;
}

void PrepareResidentSoundBanks() {
  for (uint32_t key : Front().resident) {
    if (key != 0) PrepareSoundBankByKey(key);
  }
}

void UnloadResidentSoundBanks() {
  for (uint32_t& key : Front().resident) {
    if (key == 0) continue;
    UnloadSoundBankByKey(key);
    key = 0;
  }
}

bool IsResidentSoundBank(uint32_t key) {
  for (uint32_t place : Front().resident) {
    if (place == key) return true;
  }
  return false;
}

const char* GetBankCueName(int bank_index, int cue_index) {
  if (bank_index < 0) return nullptr;
  return SoundGetCueName(bank_index, cue_index);
}

// ------------------------------------------------------------ cues by name

CueId FindCueIdInBank(const char* bank_name, const char* cue_name) {
  return MakeCueId(cue_name, FindSoundBank(bank_name));
}

CueId FindCueIdInBankByKey(uint32_t key, const char* cue_name) {
  return MakeCueId(cue_name, FindSoundBankByKey(key));
}

// The action bank goes first, then the resident banks in the order of the list; the first bank
// with the cue wins.
CueId FindActionCueId(const char* cue_name) {
  const CueId id = FindCueIdInBank(GetActSeBankName(), cue_name);
  if (id != kNoCue) return id;
  for (uint32_t key : Front().resident) {
    if (key == 0) continue;
    const CueId found = FindCueIdInBankByKey(key, cue_name);
    if (found != kNoCue) return found;
  }
  return kNoCue;
}

int PlayCueByName(const char* bank_name, const char* cue_name, int kind, int reserved,
                  BRELOK::ISoundPlaybackCallback* callback, float volume, int fade_in_steps) {
  const CueId id = MakeCueId(cue_name, FindSoundBank(bank_name));
  if (id == kNoCue) return -1;
  return SoundPlayCue(id, kind, reserved, callback, volume, fade_in_steps);
}

int PlaySe(const char* bank_name, const char* cue_name, BRELOK::ISoundPlaybackCallback* callback,
           int fade_in_steps) {
  return PlayCueByName(bank_name, cue_name, kSoundEffect, -1, callback, 1.0f, fade_in_steps);
}

int PlayVoiceCueByName(const char* bank_name, const char* cue_name, CGameSoundCallback* owner) {
  return PlayCueByName(bank_name, cue_name, kSoundVoice, 1, owner, 1.0f, 0);
}

int StopCueByName(const char* bank_name, const char* cue_name, int fade_out_steps) {
  return SoundStopCue(MakeCueId(cue_name, FindSoundBank(bank_name)), fade_out_steps);
}

int StopCueInBank(int bank_index, const char* cue_name, int fade_out_steps) {
  return SoundStopCue(MakeCueId(cue_name, bank_index), fade_out_steps);
}

int StopCueId(CueId cue_id, int fade_out_steps) { return SoundStopCue(cue_id, fade_out_steps); }

bool IsSoundPlaying(CueId cue_id) { return IsCuePlaying(cue_id); }
bool IsSoundReady(CueId cue_id) { return IsCueReady(cue_id); }

// Without a slot there is nothing to wait for, so a null callback or handle -1 counts as ready.
bool IsCallbackSlotReady(const BRELOK::ISoundPlaybackCallback* callback) {
  if (callback == nullptr || callback->handle < 0) return true;
  return IsSlotReady(callback->handle);
}

// ------------------------------------------------------------- by slot

int StopCueSlotFade(int slot, int steps) {
  if (slot < 0) return -1;
  return steps <= 0 ? StopCueSlot(slot) : FadeOutCueSlot(slot, steps);
}

// These forms pass on to the engine's two-argument PauseCueSlot; a negative slot gives -1 here,
// where the engine's own form gives 0 for no slot.
int PauseCueSlot(int slot) { return slot < 0 ? -1 : PauseCueSlot(slot, true); }
int ResumeCueSlot(int slot) { return slot < 0 ? -1 : PauseCueSlot(slot, false); }
bool IsCueSlotActive(int slot) { return slot >= 0 && IsSlotActive(slot); }
int SetCueSlotVolume(int slot, float volume) { return slot < 0 ? -1 : SoundSetSlotVolume(slot, volume); }

int SetSoundCategoryVolume(int category, float volume) { return SoundSetCategoryVolume(category, volume); }

int PlayCueIdMusic(CueId cue_id, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps) {
  return SoundPlayCue(cue_id, kSoundMusic, 1, callback, 1.0f, fade_in_steps);
}

// all wins over keep_cue_id. A cue id of 0 or more pauses slot by slot; with kNoCue, banks 1 to 13
// are paused whole and bank 0 plays on.
void PauseSounds(bool all, CueId keep_cue_id) {
  if (all) {
    PauseAllCues(true);
  } else if (keep_cue_id >= 0) {
    for (int i = 0; i < GetSoundSlotCount(); ++i) {
      // With 0x00020005 to keep, cue 5 of bank 2 and the cues of bank 0 play on, while cue 6 of
      // bank 2 is paused.
      if (GetSlotCueId(i) != keep_cue_id && GetSlotBankIndex(i) != 0) PauseCueSlot(i, true);
    }
  } else {
    for (int b = kPausedBankFirst; b <= kPausedBankLast; ++b) PauseCuesOfBank(b, true);
  }
}

// Resumes every slot, whichever way PauseSounds chose them, and also slots paused singly through
// PauseCueSlot.
void ResumeAllSounds() { PauseAllCues(false); }

void StopSoundBanks(bool stop, bool all) {
  if (!stop) return;
  if (all) {
    StopAllCues();
    return;
  }
  // Bank 0, loaded first at boot, is the music: it plays on.
  for (int b = kPausedBankFirst; b <= kPausedBankLast; ++b) StopCuesOfBank(b);
}

// ------------------------------------------------------------------ music

int PlayBgm(const char* name, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps) {
  FrontState& f = Front();
  if (name == nullptr) return -1;
  // The name is recorded before the cue starts, so it stays even when PlayBgmCue returns -1. A
  // longer name is cut to kBgmNameBytes - 1 characters.
  std::snprintf(f.bgmName, sizeof f.bgmName, "%s", name);
  char mark[8];
  // The flag is written only while it is not set, and before the cue is started, so it does not
  // prove that the tune played.
  if (FormatBgmName(mark, sizeof mark, name) && !IsFlagSet(mark)) SetFlagValue(mark, 1);
  return PlayBgmCue(name, callback, fade_in_steps);
}

// Plays without recording the name or raising a flag, so StopCurrentBgm does not learn of this
// cue.
int PlayBgmCue(const char* name, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps) {
  return PlayCueByName(GetBgmBank(), name, kSoundMusic, 1, callback, 1.0f, fade_in_steps);
}

int StopBgm(const char* name, int fade_out_steps) {
  // StopCurrentBgm passes bgmName itself as name, so the stop must come before the buffer is
  // cleared; the other order would look for an empty name.
  const int count = StopCueByName(GetBgmBank(), name, fade_out_steps);
  Front().bgmName[0] = '\0';
  return count;
}

int StopCurrentBgm(int fade_out_steps) { return StopBgm(Front().bgmName, fade_out_steps); }

// Tells whether a name is recorded, not whether it sounds: a tune that ended by itself still
// counts until StopBgm.
bool IsBgmSet() { return Front().bgmName[0] != '\0'; }

const char* GetCurrentBgmName() { return Front().bgmName; }

// -------------------------------------------------------- interface sounds

namespace {
int SystemSe(const char* cue, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps) {
  return PlaySe(GetSystemSeBankName(), cue, callback, fade_in_steps);
}
}  // namespace

// Each use defines one whole function, so the lines below take no semicolon.
#define QV_SYSTEM_SE(function, cue)                                           \
  int function(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps) { \
    return SystemSe(cue, callback, fade_in_steps);                            \
  }
QV_SYSTEM_SE(PlaySeCancel, "CANCEL")
QV_SYSTEM_SE(PlaySeCancel2, "CANCEL2")
QV_SYSTEM_SE(PlaySeComplete, "COMPLETE")
QV_SYSTEM_SE(PlaySeCursor, "CURSOR")
QV_SYSTEM_SE(PlaySeCursor2, "CURSOR2")
QV_SYSTEM_SE(PlaySeDecide, "DECIDE")
QV_SYSTEM_SE(PlaySeEncounterAttack, "ENCNT_ATTACK")
QV_SYSTEM_SE(PlaySeEquip, "EQUIP")
QV_SYSTEM_SE(PlaySeError, "ERROR")
QV_SYSTEM_SE(PlaySeImproper, "IMPROPER")
QV_SYSTEM_SE(PlaySeLoveUp, "sys_love_up")
QV_SYSTEM_SE(PlaySeMenuClose, "MENU_CLOSE")
QV_SYSTEM_SE(PlaySeMenuOpen, "MENU_OPEN")
QV_SYSTEM_SE(PlaySeMenuOpen2, "MENU_OPEN2")
QV_SYSTEM_SE(PlaySeRanking, "sys_ranking")
QV_SYSTEM_SE(PlaySeSet, "SET")
QV_SYSTEM_SE(PlaySeWndClose, "WND_CLOSE")
QV_SYSTEM_SE(PlaySeWndOpen, "WND_OPEN")
QV_SYSTEM_SE(PlaySeWndPage, "WND_PAGE")
#undef QV_SYSTEM_SE

int PlaySeDecidePlain() { return SystemSe("DECIDE", nullptr, 0); }
// No callback and no fade: the returned slot number is the caller's one hold on the cue.
int PlaySeCancelPlain() { return SystemSe("CANCEL", nullptr, 0); }
int PlaySysCursor() { return SystemSe("CURSOR", nullptr, 0); }
int PlaySysError() { return SystemSe("ERROR", nullptr, 0); }
int PlaySysPause() { return SystemSe("sys_pause", nullptr, 0); }
int PlaySysScreenChange() { return SystemSe("sys_gamen_seni", nullptr, 0); }
