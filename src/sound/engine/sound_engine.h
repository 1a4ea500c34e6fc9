#pragma once
// The sound engine: the only owner of the audio engine. Plain functions
// over module records: up to 16 sound banks with their wave banks, kept
// under the small bank index the caller chooses (the upper part of every
// CueId), the sound slots, the cue limit and ducking groups, the
// listeners, and the per-frame update.
//
// The engine never reads files by name: the sound front end loads the
// global settings file and each bank file and hands them over. Bank data
// is checked before the audio engine sees it; a bank that fails is
// refused. Runs on the thread of the game's update passes; no locks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/engine/sound_bank_file.h"
#include "sound/engine/sound_slot.h"

class BlockPool;

// Twelve words, of which three are read: 3 slots, 4 sound-bank (and
// wave-bank) records, 10 listeners (0: no positional sound at all).
struct SoundSettings {
  int32_t words[12];
};
inline constexpr SoundSettings kDefaultSoundSettings = {{0, 1, 1, 32, 16, 6, 6, 16, 6, 4, 1, 48}};
inline constexpr int kSettingsSlots = 3;
inline constexpr int kSettingsBanks = 4;
inline constexpr int kSettingsListeners = 10;

struct SoundEngineRecord {
  qv::audio::AudioEngine* engine;  // null when creation failed
  uint8_t* settingsCopy;           // the global settings data
  int32_t categoryCount;
  float* categoryVolumes;   // 1.0 at start
  uint32_t outputChannels;  // 0 until initialisation succeeded
};

struct SoundBankRecord {
  qv::audio::SoundBank* bank;  // null when free
  uint8_t* data;               // the copy the bank was made from
  int32_t bankIndex;           // -1 when free
  int32_t ruleRow;             // row of the known-bank rules, or -1
};

struct WaveBankRecord {
  qv::audio::WaveBank* bank;  // null when free
  uint8_t* data;              // the in-memory copy; null when streamed
  uint8_t ownsFile;           // the record opened the stream file
  qv::audio::StreamFile* file;
  int32_t bankIndex;  // -1 when free
};

// Forgets the sound-memory pool and copies the settings (null: the
// defaults). Called once before anything else.
void SoundEngineSetup(const SoundSettings* settings);
// Creates the audio engine from the global settings file (header
// included) and every record array; records come from pool. Empty when
// the engine started with the settings; else why not (settings the engine
// refuses, or no audio device): the records are made all the same, and
// the game plays no sound.
std::string SoundEngineInit(BlockPool* pool, const uint8_t* global_settings, size_t size);
// Destroys everything SoundEngineInit made; harmless when nothing exists.
void SoundEngineRelease();
void SoundEngineShutdown();

// 1, or -1 when no sound-bank or wave-bank record is free, or the bank
// file or any bank in it fails its checks (nothing changes then).
// waveFilePath names the wave-bank file streamed when the bank file holds
// no wave bank (null, or a file that cannot be opened: no wave bank).
// nameKey: HashName of the bank's name, which picks its cue rules.
int SoundEngineRegisterBank(int bank_index, const uint8_t* bank_file, size_t size, const char* wave_file_path,
                            uint32_t name_key);
// Stops the bank's cues, destroys its banks, empties its slots (their
// callbacks let go of them). Returns 1.
int SoundEngineUnregisterBank(int bank_index);

// Record lookups; -1 when none. A record is in use when it has a bank.
int FindBankSlot(int bank_index);
int FindFreeSoundBankRecord();
int FindFreeWaveBankRecord();
int FindWaveBankSlot(int bank_index);

// -1 when the bank index has no sound bank or the bank has no such cue.
CueId MakeCueId(const char* cue_name, int bank_index);
// The cue's name in a buffer the next call overwrites (127 characters at
// most); null when the bank is not registered or has no such cue.
const char* SoundGetCueName(int bank_index, int cue_index);

// Categories by their index in the global settings; volume 1.0 leaves the
// authored level.
void SoundEngineSetCategoryVolume(SoundEngineRecord* engine, int category, float volume);
// Through the module's engine record: 0 when there is none, else 1.
int SoundSetCategoryVolume(int category, float volume);

// The per-frame step: slot updates, limit-group purges, ducking, then the
// audio engine's work. Called once per frame from the game flow.
void SoundEngineUpdate();
void SoundEngineDoWork();

// World units beyond which positional requests start no cue.
float GetHearingDistance();

// State for tools and tests.
const SoundEngineRecord* GetSoundEngineRecord();
const SoundBankRecord* GetSoundBankRecord(int i);
const WaveBankRecord* GetWaveBankRecord(int i);
int GetListenerCount();
bool IsPositionalAudioReady();
