#pragma once
// A running sound engine over FACT for one test: the game's global
// settings, a sound-memory pool, tone banks registered under chosen names,
// and a look at what a slot's cue has been told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/engine/sound_engine.h"
#include "support/audio_driver.h"
#include "support/sound_files.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace qv::test {

class SoundEngineRig {
 public:
  static constexpr int32_t kPoolBytes = 256 * 1024;

  SoundEngineRig() : buffer_(new uint8_t[kPoolBytes]) {}
  ~SoundEngineRig() { SoundEngineRelease(); }

  // Setup and Init, after releasing whatever ran before.
  void Start(const SoundSettings* settings = nullptr,
             const std::vector<uint8_t>& global_settings = GameGlobalSettingsFile()) {
    SoundEngineRelease();
    SoundEngineSetup(settings);
    pool_.Reset();
    pool_.AttachBuffer(buffer_.get(), kPoolBytes, 1);
    SoundEngineInit(&pool_, global_settings.data(), global_settings.size());
  }

  // A bank of `cues` looping tone cues "cue000".. under the bank name
  // (which picks its rules), with a wave bank of its own.
  static int RegisterTone(int bank_index, const std::string& name, int cues = 1) {
    ToneBankOptions options;
    options.cues = cues;
    options.waveBankName = name + "_waves";
    const std::vector<uint8_t> file = ToneBankFile(options);
    return SoundEngineRegisterBank(bank_index, file.data(), file.size(), nullptr, HashName(name.c_str()));
  }

  static CueId Cue(int bank_index, int cue_index) { return bank_index << 16 | cue_index; }

  static void Update(int times = 1) {
    for (int i = 0; i < times; ++i) SoundEngineUpdate();
  }

  // The "Volume" the slot's cue holds (0..100), or -1 without a cue.
  static float CueVolume(int slot) {
    const SoundSlot* s = GetSoundSlot(slot);
    if (s == nullptr || s->cue == nullptr) return -1.0f;
    float value = -1.0f;
    s->cue->GetVariable(s->cue->GetVariableIndex("Volume"), &value);
    return value;
  }

  static int SlotState(int slot) {
    const SoundSlot* s = GetSoundSlot(slot);
    return s != nullptr ? s->state : -1;
  }

  // Updates until the slot is free; the number taken, or -1 past limit.
  static int UpdatesUntilFree(int slot, int limit = 10) {
    for (int n = 0; n <= limit; ++n) {
      if (IsSlotFree(slot)) return n;
      SoundEngineUpdate();
    }
    return -1;
  }

 private:
  BlockPool pool_;
  std::unique_ptr<uint8_t[]> buffer_;
};

// The engine over SDL's dummy driver, started with the defaults.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { rig_.Start(); }

  ScopedAudioDriver driver_{"dummy"};
  SoundEngineRig rig_;
};

}  // namespace qv::test
