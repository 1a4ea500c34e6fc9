// The sound engine's checks over arbitrary file contents: the bank file's
// header, then its sound bank and wave bank against the game's global
// settings; and the same bytes as a global settings file. Whatever the
// checks accept goes on to FACT, and every cue of it is started and
// stopped: the checks must leave FACT nothing to trip on.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/faudio_engine.h"
#include "platform/audio/xact_data.h"
#include "sound/engine/sound_bank_file.h"
#include "support/xact_writer.h"

namespace {

using qv::audio::AudioResult;

// Made once and kept across inputs. The engine starts from the same xgs bytes that filled
// settings, so the checks and FACT judge a bank against the same globals.
struct Rig {
  std::vector<uint8_t> xgs = qv::test::BuildXgs(qv::test::GameGlobalSettings()).bytes;
  qv::audio::GlobalSettingsLayout settings;
  std::unique_ptr<qv::audio::AudioEngine> engine;
  Rig() {
    // Set before the engine is created, so that no real audio device is needed.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!qv::audio::CheckGlobalSettings(xgs.data(), xgs.size(), &settings, nullptr)) std::abort();
    engine = qv::audio::CreateFaudioEngine();
    if (engine == nullptr || engine->Initialize(xgs.data(), xgs.size()) != AudioResult::kOk) {
      std::abort();
    }
  }
};

// Cue i owns the waves from cue_waves_begin[i] up to cue_waves_begin[i + 1]: two cues with 3 and 1
// waves give 0, 3, 4 and four waves. The size check comes first, so back() has an element to read.
void CheckLayout(const qv::audio::SoundBankLayout& l) {
  if (l.cue_waves_begin.size() != size_t{l.cue_count} + 1u) __builtin_trap();
  if (!std::is_sorted(l.cue_waves_begin.begin(), l.cue_waves_begin.end())) __builtin_trap();
  if (l.cue_waves_begin.back() != l.waves.size()) __builtin_trap();
  for (const qv::audio::WaveRef& w : l.waves) {
    if (w.bank >= l.wave_bank_names.size()) __builtin_trap();
  }
}

// Takes only bytes the checks accepted, so a refusal by FACT traps. An empty waves means the sound
// bank runs without a wave bank.
void ThroughFact(Rig& rig, const std::vector<uint8_t>& sound, const std::vector<uint8_t>& waves,
                 uint16_t cues) {
  qv::audio::SoundBank* bank = nullptr;
  if (rig.engine->CreateSoundBank(sound.data(), sound.size(), &bank) != AudioResult::kOk) {
    __builtin_trap();  // the checks and FACT disagree
  }
  qv::audio::WaveBank* wave_bank = nullptr;
  if (!waves.empty() &&
      rig.engine->CreateInMemoryWaveBank(waves.data(), waves.size(), &wave_bank) != AudioResult::kOk) {
    __builtin_trap();
  }
  // At most 64 cues, to bound the time one input takes.
  for (uint16_t i = 0; i < cues && i < 64; ++i) {
    qv::audio::Cue* cue = nullptr;
    // A cue may fail to play; only creating the banks must succeed.
    if (bank->Play(i, &cue) != AudioResult::kOk) continue;
    qv::audio::CueProperties props;
    cue->GetProperties(&props);
    rig.engine->DoWork();
    cue->Stop(qv::audio::kStopImmediate);
    cue->Destroy();
  }
  rig.engine->DoWork();
  // Both banks go after the last cue is destroyed, while the caller's vectors still hold their
  // bytes.
  if (wave_bank != nullptr) wave_bank->Destroy();
  bank->Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;

  if (size >= kSoundFileHeaderBytes) {
    qv::audio::GlobalSettingsLayout settings;
    if (qv::audio::CheckGlobalSettings(data + kSoundFileHeaderBytes, size - kSoundFileHeaderBytes, &settings,
                                       nullptr) &&
        settings.variable_names.size() != settings.variable_access.size()) {
      __builtin_trap();
    }
  }
  if (size >= qv::audio::kWaveBankHeaderBytes) qv::audio::WaveBankHeadBytes(data, size);

  BankFileHeader header;
  if (!ReadBankFileHeader(data, size, &header)) return 0;
  // Added in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and pass.
  if (uint64_t{header.soundBankOffset} + header.soundBankSize > size) __builtin_trap();
  const uint8_t* sound = data + header.soundBankOffset;
  qv::audio::SoundBankLayout layout;
  const bool sound_ok =
      qv::audio::CheckSoundBank(sound, header.soundBankSize, rig.settings, &layout, nullptr);
  if (sound_ok) CheckLayout(layout);
  std::vector<uint8_t> waves;
  if (header.waveBankSize != 0) {
    if (uint64_t{header.waveBankOffset} + header.waveBankSize > size) __builtin_trap();
    const uint8_t* wave = data + header.waveBankOffset;
    qv::audio::WaveBankLayout wave_layout;
    if (qv::audio::CheckWaveBank(wave, header.waveBankSize, header.waveBankSize, false, &wave_layout,
                                 nullptr)) {
      if (wave_layout.channels.size() != wave_layout.entry_count) __builtin_trap();
      // Filled only from an accepted wave bank; a refused one leaves waves empty and the sound
      // bank still plays.
      waves.assign(wave, wave + header.waveBankSize);
    }
  }
  if (sound_ok) {
    // The copy ends where the sound bank does, so a read past it can't land unnoticed in the rest
    // of the file.
    ThroughFact(rig, std::vector<uint8_t>(sound, sound + header.soundBankSize), waves, layout.cue_count);
  }
  return 0;
}
