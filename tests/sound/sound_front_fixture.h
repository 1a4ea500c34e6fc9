#pragma once
// The sound front end as the game boots it, over files of our own: a data
// folder with the game's global settings and tone banks, listed in a
// file-name file's "SOUND" table, loaded through the load queue on the job
// pool, and the engine running over FACT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "game/game_state.h"
#include "sound/engine/sound_engine.h"
#include "sound/fake_sound_hooks.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "support/audio_driver.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"

namespace qv::test {

// One bank file: cues named as given (all playing the 440 Hz tone, or
// each the tone of its own entry of hertz when that is given).
struct FrontBankPlan {
  std::string name;
  std::vector<std::string> cues;
  bool listed = true;   // in the database at all
  bool looping = true;  // else each cue sounds once, for toneSamples
  uint32_t toneSamples = 11025;
  std::vector<float> hertz = {};  // empty, or one per cue
};

// Cue names "cue000".."cue<n-1>".
inline std::vector<std::string> NumberedCues(int n) {
  std::vector<std::string> cues;
  for (int i = 0; i < n; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "cue%03d", i);
    cues.push_back(name);
  }
  return cues;
}

class SoundFrontRig {
 public:
  SoundFrontRig() {
    data_ = folder_ / "data";
    mkdir(data_.c_str(), 0755);
    mkdir((data_ + "/sound").c_str(), 0755);
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    LoaderFakes().Reset();
    SoundFakes().Reset();
  }
  ~SoundFrontRig() {
    TermSoundSystem();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
  }

  // Writes the bank files and lists them (and, the first time, the global
  // settings file) in a file-name file that the database parses.
  void Publish(const std::vector<FrontBankPlan>& banks) {
    FnmTable table{"SOUND", {}};
    if (!settingsListed_) {
      EXPECT_TRUE(WriteBytes(data_ + "/sound/global.acf", GameGlobalSettingsFile()));
      table.entries.push_back(FnmEntry{"ACF", "", "", "acf", "sound/global.acf", 0, {}});
      settingsListed_ = true;
    }
    for (const FrontBankPlan& bank : banks) {
      ToneBankOptions options;
      options.waveBankName = bank.name + "_waves";
      options.cues = static_cast<int>(bank.cues.size());
      options.looping = bank.looping;
      options.toneSamples = bank.toneSamples;
      XsbPlan plan = ToneSoundBankPlan(options);
      XwbPlan waves = ToneWaveBankPlan(options);
      for (size_t i = 0; i < bank.cues.size(); ++i) plan.cues[i].name = bank.cues[i];
      if (!bank.hertz.empty()) {
        // Cue i plays sound i, whose one wave is its own tone.
        EXPECT_EQ(bank.hertz.size(), bank.cues.size()) << bank.name;
        const XsbSound sound = plan.sounds.at(0);
        const XwbWave wave = waves.waves.at(0);
        plan.sounds.clear();
        waves.waves.clear();
        for (size_t i = 0; i < bank.cues.size() && i < bank.hertz.size(); ++i) {
          plan.sounds.push_back(sound);
          plan.sounds.back().wave = static_cast<uint16_t>(i);
          plan.cues[i].target = static_cast<uint16_t>(i);
          waves.waves.push_back(wave);
          waves.waves.back().data = SineWave(bank.hertz[i], kToneRate, bank.toneSamples, kToneAmplitude);
        }
      }
      const std::string path = "sound/" + bank.name + ".acb";
      EXPECT_TRUE(WriteBytes(data_ + "/" + path, BankFile(BuildXsb(plan).bytes, BuildXwb(waves).bytes)));
      if (bank.listed) table.entries.push_back(FnmEntry{bank.name, "ACB", "", bank.name, path, 0, {}});
    }
    FnmPlan fnm;
    fnm.tables = {table};
    const std::vector<uint8_t> bytes = BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  // The boot's sound steps: the system, the global settings, the engine,
  // then the four resident banks as entries 0..3, handed to the engine.
  void Boot() {
    InitSoundSystem();
    ASSERT_TRUE(LoadSoundGlobals(nullptr));
    ASSERT_GE(StepUntilIdle(), 0);
    StartSoundEngine();
    ASSERT_NE(GetSoundEngineRecord(), nullptr);
    for (const char* name : {"BGM", "SYSTEM", "SYS_VOICE", "SYS_VOICEen"}) {
      ASSERT_GE(LoadSoundBankByName(nullptr, name, nullptr), 0) << name;
    }
    ASSERT_GE(StepUntilIdle(), 0);
    SelectSystemVoiceBank();
    for (const char* name : {"BGM", "SYSTEM", "SYS_VOICE", "SYS_VOICEen"}) {
      ASSERT_GE(PrepareSoundBankByName(name), 0) << name;
    }
  }

  // Loads and prepares one more bank; its entry index.
  static int LoadAndPrepare(const char* name) {
    const int index = LoadSoundBankByName(nullptr, name, nullptr);
    if (index < 0) return -1;
    if (StepUntilIdle() < 0) return -1;
    return PrepareSoundBankByName(name);
  }

  static void Update(int times = 1) {
    for (int i = 0; i < times; ++i) SoundEngineUpdate();
  }

  // Updates until the slot is free; the number taken, or -1 past limit.
  static int UpdatesUntilFree(int slot, int limit) {
    for (int n = 0; n <= limit; ++n) {
      if (IsSlotFree(slot)) return n;
      SoundEngineUpdate();
    }
    return -1;
  }

  const std::string& data() const { return data_; }

 private:
  TempFolder folder_;
  std::string data_;
  bool settingsListed_ = false;
  QueueRig queue_;
};

// The usual banks: music cues "001_Title", "002_Field"; the interface
// sounds; two voice banks of 64 numbered cues; two effect banks.
inline std::vector<FrontBankPlan> StandardBanks() {
  return {
      {"BGM", {"001_Title", "002_Field", "x1_Bad"}},
      {"SYSTEM",
       {"CANCEL",      "CANCEL2", "COMPLETE",  "CURSOR",      "CURSOR2",    "DECIDE",    "ENCNT_ATTACK",
        "EQUIP",       "ERROR",   "IMPROPER",  "sys_love_up", "MENU_CLOSE", "MENU_OPEN", "MENU_OPEN2",
        "sys_ranking", "SET",     "WND_CLOSE", "WND_OPEN",    "WND_PAGE",   "sys_pause", "sys_gamen_seni"}},
      // Voices sound once, for a tenth of a second.
      {"SYS_VOICE", NumberedCues(64), true, false, 2205},
      {"SYS_VOICEen", NumberedCues(64), true, false, 2205},
      {"ACTSE", {"hit", "swing"}},
      {"ACTSEen", {"hit_en", "swing_en"}},
      {"STAGE01", {"only_here"}},
  };
}

// The engine over SDL's dummy driver, booted with the standard banks.
class SoundFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Publish(StandardBanks());
    rig_.Boot();
  }

  ScopedAudioDriver driver_{"dummy"};
  SoundFrontRig rig_;
};

}  // namespace qv::test
