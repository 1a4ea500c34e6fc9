// The settings record pushed out: its volumes and voice switches as the
// sound engine's categories take them (read back from the engine's record,
// and heard in the mix that SDL's disk audio driver writes), and its
// bindings as the input system takes them.
#include "sound/settings_apply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "flow/boot.h"
#include "input/input_settings.h"
#include "platform/window/key_codes.h"
#include "sound/engine/sound_engine.h"
#include "sound/sound_fixture.h"
#include "sound/sound_front.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"
#include "support/xact_writer.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using qv::test::SoundEngineRig;

constexpr int kCategories = 20;
constexpr int kMusic = 3;
constexpr int kVoice = 4;
constexpr int kEffects = 19;
// Set on every category before an apply, so that one it skips shows.
constexpr float kUntouched = 0.5f;

using Volumes = std::vector<float>;

Volumes EngineVolumes() {
  const SoundEngineRecord* engine = GetSoundEngineRecord();
  if (engine == nullptr || engine->categoryVolumes == nullptr) return {};
  return Volumes(engine->categoryVolumes, engine->categoryVolumes + engine->categoryCount);
}

void ExpectVolumes(const Volumes& expected) {
  const Volumes got = EngineVolumes();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t c = 0; c < got.size(); ++c) EXPECT_FLOAT_EQ(got[c], expected[c]) << "category " << c;
}

// What an apply should leave: 0..2 untouched, then the given levels, with
// the character voice categories listed in `silent` at 0.
Volumes Expected(float music, float voice, float effects, const std::vector<int>& silent = {}) {
  Volumes v(kCategories, voice);
  v[0] = v[1] = v[2] = kUntouched;
  v[kMusic] = music;
  v[kEffects] = effects;
  for (int c : silent) v[c] = 0.0f;
  return v;
}

void ApplyOverUntouched() {
  for (int c = 0; c < kCategories; ++c) SetSoundCategoryVolume(c, kUntouched);
  ApplySystemSettings();
}

class SettingsApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystemSettings();
    rig_.Start(nullptr, qv::test::GameCategoryGlobalSettingsFile());
    ASSERT_NE(GetSoundEngineRecord(), nullptr);
    ASSERT_EQ(GetSoundEngineRecord()->categoryCount, kCategories);
  }
  void TearDown() override { ResetSystemSettings(); }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  SoundEngineRig rig_;
};

TEST_F(SettingsApplyTest, AVoiceSwitchSilencesOnlyItsRowsCategories) {
  struct Case {
    int row;
    std::vector<int> categories;
  };
  const Case cases[] = {{0, {5}},
                        {1, {6}},
                        {2, {7}},
                        {3, {8}},
                        {4, {9}},
                        {5, {10}},
                        {6, {11}},
                        {7, {12}},
                        {8, {13}},
                        {9, {14}},
                        {10, {15, 16, 17, 18}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row));
    ResetSystemSettings();
    SetVoiceVolume(100);
    SetCharacterVoiceSwitch(c.row, 0);
    ApplyOverUntouched();
    ExpectVolumes(Expected(1.0f, 1.0f, 1.0f, c.categories));

    // On again, the row follows the voice volume like every other.
    SetCharacterVoiceSwitch(c.row, 1);
    SetVoiceVolume(40);
    ApplyOverUntouched();
    ExpectVolumes(Expected(1.0f, 0.4f, 1.0f));
  }
}

TEST_F(SettingsApplyTest, EachVolumeReachesItsOwnCategories) {
  struct Case {
    const char* what;
    int music, effects, voice;
    std::vector<int> rows_off;
    Volumes expected;
  };
  const Case cases[] = {
      {"three different levels", 25, 70, 40, {}, Expected(0.25f, 0.4f, 0.7f)},
      {"a switched-off row stays at 0 at any voice volume",
       100,
       100,
       40,
       {3, 10},
       Expected(1.0f, 0.4f, 1.0f, {8, 15, 16, 17, 18})},
      {"voices at 0", 100, 100, 0, {}, Expected(1.0f, 0.0f, 1.0f)},
      {"music and effects at 0", 0, 0, 100, {}, Expected(0.0f, 1.0f, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSystemSettings();
    SetMusicVolume(c.music);
    SetEffectVolume(c.effects);
    SetVoiceVolume(c.voice);
    for (int row : c.rows_off) SetCharacterVoiceSwitch(row, 0);
    ApplyOverUntouched();
    ExpectVolumes(c.expected);
  }
}

TEST_F(SettingsApplyTest, BindingsOfTheDeviceInUseReachTheInputSystem) {
  // A key neither the record's defaults nor the input system's own use, as
  // the second key of action 0.
  constexpr int kKey = qv::platform::kKeyZ;
  ApplySystemSettings();
  ASSERT_FALSE(IsKeyBound(kKey));
  EXPECT_TRUE(IsKeyBound(DefaultKeyBinding(0)));
  SetKeyBinding(0, 1, kKey, kInputDeviceKeyboard);
  ApplySystemSettings();
  EXPECT_TRUE(IsKeyBound(kKey));
  EXPECT_GE(FindKeyAction(kKey, 1), 0);

  // With the pad in use the keyboard binds nothing.
  SetInputDevice(kInputDevicePad);
  ApplySystemSettings();
  EXPECT_FALSE(IsKeyBound(kKey));
  EXPECT_FALSE(IsKeyBound(DefaultKeyBinding(0)));
}

// The boot scene's end puts the stored record in force: its volumes in
// the sound categories and its keys in the input system.
TEST_F(SettingsApplyTest, TheBootScenesEndAppliesTheStoredVolumesAndBindings) {
  constexpr int kKey = qv::platform::kKeyZ;
  SetMusicVolume(30);
  SetEffectVolume(60);
  SetVoiceVolume(90);
  SetKeyBinding(0, 1, kKey, kInputDeviceKeyboard);
  for (int c = 0; c < kCategories; ++c) SetSoundCategoryVolume(c, kUntouched);
  ASSERT_FALSE(IsKeyBound(kKey));
  BootSceneEnd(nullptr);
  ExpectVolumes(Expected(0.3f, 0.9f, 0.6f));
  EXPECT_TRUE(IsKeyBound(kKey));
}

// A looping 440 Hz tone cue in each category the settings drive, in one
// bank: what an apply does to a category is heard in the mix.
class SettingsApplyOutputTest : public ::testing::Test {
 protected:
  static constexpr int kBank = 1;
  static constexpr int kToneCategories[] = {kMusic, kVoice, 8, 15, 18, kEffects};

  void SetUp() override {
    ResetSystemSettings();
    rig_.Start(nullptr, qv::test::GameCategoryGlobalSettingsFile());
    ASSERT_NE(GetSoundEngineRecord(), nullptr);
    ASSERT_EQ(GetSoundEngineRecord()->outputChannels, 2u);
    ASSERT_EQ(RegisterToneBank(), 1);
  }
  void TearDown() override { ResetSystemSettings(); }

  static int RegisterToneBank() {
    qv::test::ToneBankOptions options;
    options.waveBankName = "SETTINGS_waves";
    qv::test::XsbPlan plan = qv::test::ToneSoundBankPlan(options);
    // The "Volume" curve sits elsewhere in this settings file than in the
    // usual one.
    const uint32_t curve = qv::test::BuildXgs(qv::test::GameCategoryGlobalSettings()).curveCodes.at(0);
    const qv::test::XsbSound tone = plan.sounds.at(0);
    plan.sounds.clear();
    plan.cues.clear();
    for (int category : kToneCategories) {
      qv::test::XsbSound sound = tone;
      sound.category = static_cast<uint16_t>(category);
      sound.curveCodes = {curve};
      plan.cues.push_back({CueName(category), false, static_cast<uint16_t>(plan.sounds.size())});
      plan.sounds.push_back(sound);
    }
    const std::vector<uint8_t> file = qv::test::BankFile(
        qv::test::BuildXsb(plan).bytes, qv::test::BuildXwb(qv::test::ToneWaveBankPlan(options)).bytes);
    return SoundEngineRegisterBank(kBank, file.data(), file.size(), nullptr, HashName("SETTINGS"));
  }

  static std::string CueName(int category) { return "category" + std::to_string(category); }

  static int Play(int category) {
    const int kind = category == kMusic ? kSoundMusic : kSoundEffect;
    return SoundPlayCue(MakeCueId(CueName(category).c_str(), kBank), kind, 1, nullptr, 1.0f, 0);
  }

  // RMS of the left channel once the mix has settled.
  double Level() const {
    return qv::test::ListenSettled(output_, [] { SoundEngineRig::Update(); }).left;
  }

  qv::test::TempFolder folder_;
  std::string output_ = folder_ / "mix.raw";
  qv::test::ScopedAudioDriver driver_{"disk", output_};
  SoundEngineRig rig_;
};

// A half-scale sine is 0.35 RMS, less what the mono to stereo spread takes.
constexpr double kHeard = 0.15;
constexpr double kSilent = 1e-3;

TEST_F(SettingsApplyOutputTest, MusicVolumeSetsTheLevelOfMusicCues) {
  SetMusicVolume(0);
  ApplySystemSettings();
  const int slot = Play(kMusic);
  ASSERT_GE(slot, 0);
  EXPECT_LT(Level(), kSilent) << "a cue started after music 0 is silent";

  SetMusicVolume(100);
  ApplySystemSettings();
  const double full = Level();
  EXPECT_GT(full, kHeard);
  EXPECT_LT(full, 0.5);

  // The scale is an amplitude: half is -6 dB.
  SetMusicVolume(50);
  ApplySystemSettings();
  EXPECT_NEAR(20.0 * std::log10(Level() / full), -6.02, 1.0);

  SetMusicVolume(0);
  ApplySystemSettings();
  EXPECT_LT(Level(), kSilent);

  // Nothing else the settings drive touches the music.
  SetMusicVolume(100);
  SetEffectVolume(0);
  SetVoiceVolume(0);
  for (int row = 0; row < kVoiceRows; ++row) SetCharacterVoiceSwitch(row, 0);
  ApplySystemSettings();
  EXPECT_NEAR(Level(), full, full * 0.1);
}

TEST_F(SettingsApplyOutputTest, EachSettingSilencesItsCategory) {
  struct Case {
    const char* what;
    int category;
    std::function<void()> mute;
  };
  const Case cases[] = {
      {"effect volume 0", kEffects, [] { SetEffectVolume(0); }},
      {"voice volume 0", kVoice, [] { SetVoiceVolume(0); }},
      {"row 3 off", 8, [] { SetCharacterVoiceSwitch(3, 0); }},
      {"row 10 off, its first category", 15, [] { SetCharacterVoiceSwitch(10, 0); }},
      {"row 10 off, its last category", 18, [] { SetCharacterVoiceSwitch(10, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSystemSettings();
    ApplySystemSettings();
    const int slot = Play(c.category);
    ASSERT_GE(slot, 0);
    EXPECT_GT(Level(), kHeard);
    c.mute();
    ApplySystemSettings();
    EXPECT_LT(Level(), kSilent);
    StopCueSlot(slot);
    SoundEngineRig::Update(2);
  }
}

}  // namespace
