#pragma once
// The sound front end: what the rest of the game uses for sound. It owns
// the sound-memory pool, finds the global settings file and the bank files
// by name in the file-name database (table "SOUND": "ACF"; bank name with
// "ACB" and "AWB"), has them loaded into the pool by the load queue, keeps
// a table of 20 banks by name key (the entry index is the bank index of
// the engine), and plays, stops, pauses and asks about cues by bank and
// cue name: interface sounds, music with its fades, and effects.
//
// Boot: InitSoundSystem; LoadSoundGlobals; once loaded StartSoundEngine
// and LoadSoundBankByName of "BGM", "SYSTEM", "SYS_VOICE", "SYS_VOICEen"
// (entries 0..3); once loaded SelectSystemVoiceBank and
// PrepareSoundBankByName of the four. TermSoundSystem at program end.
//
// Runs on the thread of the game's update passes; the loads run on the
// load queue and write an entry's data and size when done.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/engine/sound_slot.h"

class CTask;
class BlockPool;

inline constexpr int kSoundBankEntries = 20;
inline constexpr int kResidentSoundBanks = 10;
inline constexpr int32_t kSoundPoolBytes = 0xE00000;
inline constexpr int kBgmNameBytes = 32;

struct SoundBankEntry {
  uint8_t handedOver;    // 1 once given to the engine
  const char* wavePath;  // the wave-bank file's path in the database, or null
  void* data;            // the loaded bank file; null until loaded
  uint32_t size;
};

// Start and end.
void InitSoundSystem();
void SoundFrontInit(int bank_count);
void TermSoundSystem();
void SoundFrontTerm();
// Asks the load queue for the global settings file; false when it is not
// in the database.
bool LoadSoundGlobals(CTask* task);
// Starts the engine once the global settings file has loaded. Empty when
// it started with them; else why not (SoundEngineInit), and the game plays
// no sound.
std::string StartSoundEngine();
// Whether the global settings file has loaded.
bool AreSoundGlobalsLoaded();

// Banks. Names are hashed with HashName; a null name or key 0 gives -1.
int LoadSoundBankByName(CTask* task, const char* name, const char* key);
// key 0: the entry is keyed by nameKey. The entry index, or -1 (no file
// in the database, no free entry). A key already loaded gives its index.
int LoadSoundBank(CTask* task, uint32_t name_key, uint32_t key);
// Hands a loaded entry to the engine once; index, or -1 when index is
// outside the table or the file has not loaded yet, or kSoundBankRefused
// when the engine, started with its settings, refuses the bank file (the
// entry is freed then).
inline constexpr int kSoundBankRefused = -2;
int PrepareSoundBank(int index, uint32_t name_key);
int PrepareSoundBankByName(const char* name);
int PrepareSoundBankByKey(uint32_t key);
// Only entries handed over: the engine lets go, the entry is freed.
void UnloadSoundBank(int index);
void UnloadSoundBankByName(const char* name);
void UnloadSoundBankByKey(uint32_t key);
// An entry never handed over, whose loading task ended before it was
// prepared: the data, if it arrived, is freed and the entry is free again,
// so that the next load of the name reads the file anew. Handed-over
// entries are left alone.
void CancelSoundBankLoad(const char* name);
int FindSoundBank(const char* name);
int FindSoundBankByKey(uint32_t key);
// Entry i (null outside the table) and its key, for tools and tests.
const SoundBankEntry* GetSoundBankEntry(int i);
uint32_t GetSoundBankKey(int i);
// The sound-memory pool.
BlockPool* GetSoundPool();

// The resident list (10 keys).
bool LoadResidentSoundBank(CTask* task, uint32_t key);
void PrepareResidentSoundBanks();
void UnloadResidentSoundBanks();
bool IsResidentSoundBank(uint32_t key);
void AddResidentSoundBank(uint32_t key);

// The cue's name, or null for a negative bank index.
const char* GetBankCueName(int bank_index, int cue_index);

// Cues by name; -1 when unknown.
CueId FindCueIdInBank(const char* bank_name, const char* cue_name);
CueId FindCueIdInBankByKey(uint32_t key, const char* cue_name);
// In the voice language's action-effect bank, else the first resident
// bank that has it.
CueId FindActionCueId(const char* cue_name);
int PlayCueByName(const char* bank_name, const char* cue_name, int kind, int reserved,
                  BRELOK::ISoundPlaybackCallback* callback, float volume, int fade_in_steps);
int PlaySe(const char* bank_name, const char* cue_name, BRELOK::ISoundPlaybackCallback* callback,
           int fade_in_steps);
// owner's first member is its CGameSoundCallback.
int PlayVoiceCueByName(const char* bank_name, const char* cue_name, CGameSoundCallback* owner);
int StopCueByName(const char* bank_name, const char* cue_name, int fade_out_steps);
int StopCueInBank(int bank_index, const char* cue_name, int fade_out_steps);
int StopCueId(CueId cue_id, int fade_out_steps);
bool IsSoundPlaying(CueId cue_id);
bool IsSoundReady(CueId cue_id);
// True for a null callback or a negative handle, else whether its slot is
// prepared or playing.
bool IsCallbackSlotReady(const BRELOK::ISoundPlaybackCallback* callback);

// By slot number; a negative slot gives -1 or false.
int StopCueSlotFade(int slot, int steps);
int PauseCueSlot(int slot);
int ResumeCueSlot(int slot);
bool IsCueSlotActive(int slot);
int SetCueSlotVolume(int slot, float volume);
int SetSoundCategoryVolume(int category, float volume);
int PlayCueIdMusic(CueId cue_id, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);

// all: every slot; else keepCueId >= 0: every slot but that cue's and bank
// 0's; else the active slots of banks 1..13.
void PauseSounds(bool all, CueId keep_cue_id);
void ResumeAllSounds();
// stop and all: every cue; stop alone: banks 1..13 (bank 0, the music,
// plays on); stop false: nothing.
void StopSoundBanks(bool stop, bool all);

// Music of the "BGM" bank.
// Remembers the name (31 characters at most), marks the track heard (the
// flag FormatBgmName of game/progress/unlocks.h makes of its name) and plays it; the
// slot or -1.
int PlayBgm(const char* name, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlayBgmCue(const char* name, BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int StopBgm(const char* name, int fade_out_steps);
int StopCurrentBgm(int fade_out_steps);
bool IsBgmSet();
const char* GetCurrentBgmName();

// Interface sounds of the "SYSTEM" bank.
int PlaySeCancel(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeCancel2(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeComplete(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeCursor(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeCursor2(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeDecide(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeEncounterAttack(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeEquip(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeError(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeImproper(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeLoveUp(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeMenuClose(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeMenuOpen(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeMenuOpen2(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeRanking(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeSet(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeWndClose(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeWndOpen(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeWndPage(BRELOK::ISoundPlaybackCallback* callback, int fade_in_steps);
int PlaySeDecidePlain();
int PlaySeCancelPlain();
int PlaySysCursor();
int PlaySysError();
int PlaySysPause();
int PlaySysScreenChange();
