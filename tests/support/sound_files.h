#pragma once
// The game's sound files made with the writers: the global settings file
// and bank files of a 440 Hz tone, good and broken. The unit tests register
// each one, and tests/fuzz/corpus/sound_bank holds them as the replayed
// corpus (written by make_sound_corpus).
#include <cstdint>
#include <string>
#include <vector>

#include "support/xact_writer.h"

namespace qv::test {

inline constexpr float kToneHertz = 440.0f;
inline constexpr uint32_t kToneRate = 22050;
inline constexpr float kToneAmplitude = 0.5f;

// The game's global settings as the file the front end loads.
std::vector<uint8_t> GameGlobalSettingsFile();

struct ToneBankOptions {
  std::string waveBankName = "TestWB";
  int cues = 1;                  // "cue000", "cue001", ... all playing the tone
  bool looping = true;           // the tone loops for ever
  uint32_t toneSamples = 11025;  // half a second
};
XsbPlan ToneSoundBankPlan(const ToneBankOptions& options = {});
XwbPlan ToneWaveBankPlan(const ToneBankOptions& options = {}, bool streaming = false);
// A bank file holding the sound bank and, unless streamed, its wave bank.
std::vector<uint8_t> ToneBankFile(const ToneBankOptions& options = {}, bool streamed = false);
// The wave-bank file a streamed tone bank plays from.
std::vector<uint8_t> ToneWaveBankFile(const ToneBankOptions& options = {});

struct CraftedSoundFile {
  enum Kind { kBank, kGlobalSettings };
  std::string name;
  Kind kind;
  std::vector<uint8_t> bytes;
  bool accepted;
};
std::vector<CraftedSoundFile> CraftedSoundFiles();

}  // namespace qv::test
