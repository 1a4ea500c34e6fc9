#pragma once
// Builds the cue engine's data from scratch: global settings (categories,
// variables, volume curves, effect presets), sound banks (simple and
// looping sounds, simple cues and variation cues, cue names) and wave
// banks of 8- or 16-bit PCM waves; and the game's sound files around them
// (the 16-byte headers of the global settings file and of bank files).
// Sections are written in the order the engine reads them, every offset
// exact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

// Global settings.
struct XgsCategory {
  std::string name;
  uint16_t parent = 0xFFFF;  // none
  uint8_t volume = 0xB4;     // 0 dB
  uint8_t instanceLimit = 0xFF;
};
struct XgsVariable {
  std::string name;
  uint8_t access;  // 0x01 public, 0x02 read-only, 0x04 cue instance
  float initial, min, max;
};
struct XgsCurvePoint {
  float x, y;
  uint8_t shape = 0;  // linear
};
struct XgsCurve {
  uint16_t variable;
  uint16_t parameter = 0;  // 0 volume (1/100 dB)
  std::vector<XgsCurvePoint> points;
};
struct XgsPlan {
  std::vector<XgsCategory> categories;
  std::vector<XgsVariable> variables;
  std::vector<XgsCurve> curves;
  std::vector<uint16_t> presetParameters;  // parameter count of each effect preset
};
struct XgsFile {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> curveCodes;   // offsets of the curves
  std::vector<uint32_t> presetCodes;  // offsets of the effect presets
};

// Categories Global, Default, Music, Voice; the global "SpeedOfSound" and
// the cue variables "Volume" (0..100, with a curve taking the level from
// -96 dB at 0 to 0 dB at 100), "Distance", "DopplerPitchScalar" and
// "OrientationAngle". Curve 0 is the "Volume" curve.
XgsPlan GameGlobalSettings();
// The same variables and curve under the game's whole category list:
// Global, Default, a spare 2, Music 3, Voice 4, the character voices 5..18
// and Effects 19, each directly under Global so that a category's level is
// its own volume alone.
XgsPlan GameCategoryGlobalSettings();
XgsFile BuildXgs(const XgsPlan& plan);
// Offsets of the header's offset fields (categories, variables, ...).
inline constexpr size_t kXgsOffsetFields = 33;

// Sound banks.
struct XsbSound {
  uint16_t category = 1;
  uint8_t volume = 0xB4;
  // Simple sounds play one wave once; complex ones one track whose wave
  // loops loopCount times (255: for ever).
  bool complex = false;
  uint8_t loopCount = 0;
  uint16_t wave = 0;
  uint8_t waveBank = 0;
  std::vector<uint32_t> curveCodes;   // global-settings curves on the sound
  std::vector<uint32_t> presetCodes;  // effect presets
};
struct XsbVariation {
  uint16_t type = 0;              // 0: entries are waves (wave, bank); 1: entries are sounds
  std::vector<uint16_t> entries;  // wave or sound indices
  uint8_t waveBank = 0;
};
struct XsbCue {
  std::string name;
  // Simple cues (before all others) play sound `target`; the others pick
  // from variation table `target`.
  bool variation = false;
  uint16_t target = 0;
};
struct XsbPlan {
  std::string name = "TestSB";
  std::vector<std::string> waveBanks = {"TestWB"};
  std::vector<XsbSound> sounds;
  std::vector<XsbCue> cues;
  std::vector<XsbVariation> variations;
  bool names = true;
};
struct XsbLayout {
  size_t sounds = 0;      // offset of the first sound
  size_t soundBytes = 0;  // of each sound (all the same shape)
  size_t simpleCues = 0;
  size_t complexCues = 0;
  size_t variations = 0;
  size_t nameIndex = 0;
  size_t names = 0;
};
struct XsbFile {
  std::vector<uint8_t> bytes;
  XsbLayout layout;
};
XsbFile BuildXsb(const XsbPlan& plan);
// Header positions.
inline constexpr size_t kXsbSimpleCueCount = 19;
inline constexpr size_t kXsbWaveBankCount = 27;
inline constexpr size_t kXsbSoundCount = 28;
inline constexpr size_t kXsbOffsetFields = 34;  // ten 32-bit offsets

// Wave banks.
struct XwbWave {
  uint32_t channels = 1;
  uint32_t rate = 22050;
  bool sixteenBit = true;
  std::vector<uint8_t> data;  // interleaved little-endian samples
  uint32_t loopStart = 0, loopLength = 0;
};
struct XwbPlan {
  std::string name = "TestWB";
  bool streaming = false;
  uint32_t alignment = 4;  // wave data placement in the data segment
  std::vector<XwbWave> waves;
};
struct XwbLayout {
  size_t bankData = 52;
  size_t entries = 0;
  size_t waveData = 0;
};
struct XwbFile {
  std::vector<uint8_t> bytes;
  XwbLayout layout;
};
XwbFile BuildXwb(const XwbPlan& plan);
inline constexpr size_t kXwbEntryBytes = 24;

// 16-bit mono sine samples at amplitude (0..1) of full scale.
std::vector<uint8_t> SineWave(float hertz, uint32_t rate, uint32_t samples, float amplitude);

// The game's files: global settings behind a header whose word 1 is the
// category count; a bank file of a sound bank and an optional in-memory
// wave bank (empty: streamed from its own file).
std::vector<uint8_t> GlobalSettingsFile(const std::vector<uint8_t>& xgs, uint32_t categories);
std::vector<uint8_t> BankFile(const std::vector<uint8_t>& xsb, const std::vector<uint8_t>& xwb);
// GameCategoryGlobalSettings as the file the engine starts from.
std::vector<uint8_t> GameCategoryGlobalSettingsFile();

// Little-endian field writes into existing bytes.
void Put16(std::vector<uint8_t>* bytes, size_t at, uint16_t v);
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t v);
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace qv::test
