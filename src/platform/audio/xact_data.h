#pragma once
// Structure checks of the cue engine's three data formats: global settings,
// sound banks and wave banks. The engine reads these blocks trusting every
// count, offset and index in them, so each block is walked here exactly as
// the engine will read it, and refused unless every read stays inside the
// block, every section starts where the engine will look for it, and every
// index the engine follows at play time (categories, curves, effect
// presets, variables, sounds, variation tables, wave banks) names
// something that exists. Only what the engine can play safely is accepted:
// PCM and ADPCM waves, no compact or seek-table wave banks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::audio {

// What later checks and calls need of accepted global settings.
struct GlobalSettingsLayout {
  uint16_t category_count = 3;           // the engine's built-in set without data
  std::vector<uint8_t> variable_access;  // accessibility bits per variable
  std::vector<std::string> variable_names;
  std::vector<uint32_t> rpc_codes;         // offsets of the curves
  std::vector<uint32_t> dsp_preset_codes;  // offsets of the effect presets
};

// One wave a cue may start: the sound bank's wave-bank slot and the wave's
// index in that wave bank.
struct WaveRef {
  uint8_t bank = 0;
  uint16_t wave = 0;
  bool operator==(const WaveRef&) const = default;
};

struct SoundBankLayout {
  uint16_t cue_count = 0;
  std::vector<std::string> wave_bank_names;
  // Waves of cue i: waves[cue_waves_begin[i] .. cue_waves_begin[i + 1]),
  // led by the first wave of the first track of its first variation.
  std::vector<uint32_t> cue_waves_begin;
  std::vector<WaveRef> waves;
};

struct WaveBankLayout {
  std::string name;
  uint32_t entry_count = 0;
  std::vector<uint8_t> channels;  // per entry
  bool streaming = false;
};

// Variable accessibility bits.
inline constexpr uint8_t kVariablePublic = 0x01;
inline constexpr uint8_t kVariableReadOnly = 0x02;
inline constexpr uint8_t kVariableCueInstance = 0x04;

// An empty block stands for the engine's built-in settings. why (when
// given) receives a short reason on failure.
bool CheckGlobalSettings(const uint8_t* data, size_t size, GlobalSettingsLayout* out, const char** why);

// A sound bank checked against the global settings it will be used with.
bool CheckSoundBank(const uint8_t* data, size_t size, const GlobalSettingsLayout& settings,
                    SoundBankLayout* out, const char** why);

// The bytes a wave bank's headers, entry table and names take from the
// start of its file (the prefix CheckWaveBank needs), judged from the data
// at hand: at least kWaveBankHeaderBytes must be given; until the bank data
// is among them only its end is known, so ask again with more. 0 when the
// data is not a wave bank.
inline constexpr size_t kWaveBankHeaderBytes = 52;
uint64_t WaveBankHeadBytes(const uint8_t* data, size_t size);

// head holds the first head_size bytes of a wave bank file of file_size
// bytes (the whole bank for one held in memory); streaming says how the
// bank will be used.
bool CheckWaveBank(const uint8_t* head, size_t head_size, uint64_t file_size, bool streaming,
                   WaveBankLayout* out, const char** why);

}  // namespace qv::audio
