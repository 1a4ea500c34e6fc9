// The structure checks of global settings, sound banks and wave banks: what
// they report of good data, and the refusals that the crafted bank files
// (registered by the sound tests) do not reach.
#include "platform/audio/xact_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/xact_writer.h"

namespace {

using qv::audio::CheckGlobalSettings;
using qv::audio::CheckSoundBank;
using qv::audio::CheckWaveBank;
using qv::audio::GlobalSettingsLayout;
using qv::audio::SoundBankLayout;
using qv::audio::WaveBankLayout;
using qv::audio::WaveRef;
using qv::test::BuildXgs;
using qv::test::BuildXsb;
using qv::test::BuildXwb;
using qv::test::GameGlobalSettings;

// Gives the other tests a settings layout to check sound banks against. It uses EXPECT because an
// ASSERT cannot stand in a function that returns a value, so a refused image still returns its
// layout and the caller's own checks go on.
GlobalSettingsLayout GameLayout() {
  const auto xgs = BuildXgs(GameGlobalSettings());
  GlobalSettingsLayout layout;
  EXPECT_TRUE(CheckGlobalSettings(xgs.bytes.data(), xgs.bytes.size(), &layout, nullptr));
  return layout;
}

// Reduces the check to its verdict: the layout is thrown away and no reason is asked for, so
// callers name the case themselves.
bool SettingsAccepted(const qv::test::XgsPlan& plan) {
  const auto xgs = BuildXgs(plan);
  GlobalSettingsLayout layout;
  return CheckGlobalSettings(xgs.bytes.data(), xgs.bytes.size(), &layout, nullptr);
}

// Silent 16-bit samples, two bytes for each channel of a frame: Pcm(2, 10) holds 40 bytes. The
// size is widened to size_t first so that the product is not formed in 32 bits.
qv::test::XwbWave Pcm(uint32_t channels, uint32_t frames) {
  qv::test::XwbWave w;
  w.channels = channels;
  w.data.assign(size_t{frames} * channels * 2, 0);
  return w;
}

TEST(GlobalSettingsCheck, ReportsWhatLaterChecksNeed) {
  const auto xgs = BuildXgs(GameGlobalSettings());
  const GlobalSettingsLayout layout = GameLayout();
  EXPECT_EQ(layout.category_count, 4);
  // An ASSERT, since the next lines index the list. Names and access flags run in parallel, so
  // index 1 means the same variable in both.
  ASSERT_EQ(layout.variable_names.size(), 5u);
  EXPECT_EQ(layout.variable_names[1], "Volume");
  EXPECT_EQ(layout.variable_access[1], qv::audio::kVariablePublic | qv::audio::kVariableCueInstance);
  EXPECT_EQ(layout.rpc_codes, xgs.curveCodes);

  // Null data of size 0 is accepted and stands for the built-in settings, which have three
  // categories where the game's have four, and no curve codes that a sound could refer to.
  GlobalSettingsLayout builtin;
  EXPECT_TRUE(CheckGlobalSettings(nullptr, 0, &builtin, nullptr));
  EXPECT_EQ(builtin.category_count, 3);
  EXPECT_TRUE(builtin.rpc_codes.empty());
}

// A curve's parameter number counts into the reverb's parameters from 5 on. With 22 of them the
// last valid number is 5 + 21 = 26, and 27 is refused. Without a preset there is nothing for 5 to
// refer to, so it is refused as well.
TEST(GlobalSettingsCheck, EffectPresetsNeedTheReverbsParameters) {
  struct Case {
    const char* what;
    std::vector<uint16_t> presets;
    uint16_t curveParameter;
    bool accepted;
  };
  const Case cases[] = {
      {"preset with the reverb's 22", {22}, 0, true},
      {"two presets", {22, 30}, 0, true},
      {"preset one short", {21}, 0, false},
      {"curve on a reverb parameter", {22}, 5 + 21, true},
      {"curve past the reverb's parameters", {22}, 5 + 22, false},
      {"curve on a parameter without preset", {}, 5, false},
  };
  for (const Case& c : cases) {
    auto plan = GameGlobalSettings();
    plan.presetParameters = c.presets;
    // Just the first curve changes. The rest of the plan stays as in the accepted game settings,
    // so a refusal comes from the preset list or from this curve.
    plan.curves[0].parameter = c.curveParameter;
    EXPECT_EQ(SettingsAccepted(plan), c.accepted) << c.what;
  }
  auto plan = GameGlobalSettings();
  // Two presets of equal size differ only in their codes, so this shows that the layout reports
  // both codes and in the builder's order.
  plan.presetParameters = {22, 22};
  const auto xgs = BuildXgs(plan);
  GlobalSettingsLayout layout;
  ASSERT_TRUE(CheckGlobalSettings(xgs.bytes.data(), xgs.bytes.size(), &layout, nullptr));
  EXPECT_EQ(layout.dsp_preset_codes, xgs.presetCodes);
}

// A preset's code is also its byte offset in the image. The count sits one byte after it as 16
// bits, here 16 00 for 22. With a 1 in the byte at offset 3, a 16-bit read still gives 22 while a
// 32-bit read gives 0x10016, so the check has to look at both widths.
TEST(GlobalSettingsCheck, PresetCountReadAsOneWordMustAgree) {
  auto plan = GameGlobalSettings();
  plan.presetParameters = {22};
  auto xgs = BuildXgs(plan);
  // The two bytes after the count make it 0x10016 to engines that read
  // 32 bits.
  xgs.bytes[xgs.presetCodes[0] + 3] = 1;
  GlobalSettingsLayout layout;
  EXPECT_FALSE(CheckGlobalSettings(xgs.bytes.data(), xgs.bytes.size(), &layout, nullptr));
}

TEST(SoundBankCheck, ListsTheWavesEachCueMayStart) {
  qv::test::XsbPlan plan;
  plan.waveBanks = {"First", "Second"};
  // The code comes from a second build of the same plan that GameLayout uses, so the sound's curve
  // reference resolves in the layout passed to the check.
  const uint32_t curve = BuildXgs(GameGlobalSettings()).curveCodes[0];
  plan.sounds = {{1, 0xB4, false, 0, 3, 0, {curve}, {}},
                 {2, 0xB4, true, 255, 7, 1, {}, {}},
                 {3, 0xB4, false, 0, 3, 1, {}, {}}};
  // The flag decides what a cue's number means: false makes it an index into the sounds, true an
  // index into the variations. So "b" plays sound 0, while "v" uses variation 0.
  plan.cues = {{"a", false, 1}, {"b", false, 0}, {"v", true, 0}, {"w", true, 1}};
  // The first entry picks among sounds 2, 0 and 2. The second names waves 4 and 5 of bank 1
  // directly, with no sound between.
  plan.variations = {{1, {2, 0, 2}, 0}, {0, {4, 5}, 1}};
  const auto xsb = BuildXsb(plan);
  SoundBankLayout layout;
  const char* why = nullptr;
  ASSERT_TRUE(CheckSoundBank(xsb.bytes.data(), xsb.bytes.size(), GameLayout(), &layout, &why)) << why;
  EXPECT_EQ(layout.cue_count, 4);
  EXPECT_EQ(layout.wave_bank_names, (std::vector<std::string>{"First", "Second"}));
  // The waves of all cues lie in one list, and cue n owns the range from begin[n] up to begin[n +
  // 1]. The index therefore has one entry more than there are cues: here 0, 1, 2, 4, 6 for four
  // cues.
  auto waves = [&](int cue) {
    return std::vector<WaveRef>(layout.waves.begin() + layout.cue_waves_begin[cue],
                                layout.waves.begin() + layout.cue_waves_begin[cue + 1]);
  };
  EXPECT_EQ(waves(0), (std::vector<WaveRef>{{1, 7}}));
  EXPECT_EQ(waves(1), (std::vector<WaveRef>{{0, 3}}));
  // Sound 2 appears twice in the variation, but its wave is listed once, at its first place.
  EXPECT_EQ(waves(2), (std::vector<WaveRef>{{1, 3}, {0, 3}}));
  EXPECT_EQ(waves(3), (std::vector<WaveRef>{{1, 4}, {1, 5}}));
}

TEST(SoundBankCheck, NeedsTheSettingsItIsPlayedWith) {
  qv::test::XsbPlan plan;
  // The sound is in category 3, the last of the game's four and one past the end of the built-in
  // three. The same bytes are thus good or bad depending on the settings they are checked against.
  plan.sounds = {{3, 0xB4, false, 0, 0, 0, {}, {}}};
  plan.cues = {{"voice", false, 0}};
  const auto xsb = BuildXsb(plan);
  SoundBankLayout layout;
  EXPECT_TRUE(CheckSoundBank(xsb.bytes.data(), xsb.bytes.size(), GameLayout(), &layout, nullptr));
  GlobalSettingsLayout builtin;  // three categories
  // The layout still holds the accepted bank's result from the call above, so the zero below shows
  // that a refusal clears old contents.
  EXPECT_FALSE(CheckSoundBank(xsb.bytes.data(), xsb.bytes.size(), builtin, &layout, nullptr));
  EXPECT_EQ(layout.cue_count, 0) << "a refused bank reports nothing";
}

TEST(SoundBankCheck, CueNamesAreOptional) {
  qv::test::XsbPlan plan;
  plan.sounds = {{1, 0xB4, false, 0, 0, 0, {}, {}}};
  plan.cues = {{"a", false, 0}, {"b", false, 0}};
  // The cue count must not depend on the name table, which this bank leaves out.
  plan.names = false;
  const auto xsb = BuildXsb(plan);
  SoundBankLayout layout;
  EXPECT_TRUE(CheckSoundBank(xsb.bytes.data(), xsb.bytes.size(), GameLayout(), &layout, nullptr));
  EXPECT_EQ(layout.cue_count, 2);
}

TEST(WaveBankCheck, AcceptsThePlayableFormats) {
  struct Case {
    const char* what;
    uint32_t format;  // tag | channels << 2 | rate << 5 | align << 23 | wide << 31
    uint32_t bytes;
    uint32_t duration;
    bool accepted;
  };
  constexpr uint32_t kRate = 22050u << 5;
  // A mono ADPCM block with align 14 takes 14 + 22 = 36 bytes and gives 60 samples, so 72 bytes
  // hold at most 120 samples and 70 bytes are no whole number of blocks. The five-channel row has
  // a whole block of 180 bytes, which leaves the channel count as the reason for its refusal.
  const Case cases[] = {
      {"16-bit stereo", 0x80000000u | kRate | 2u << 2, 400, 100, true},
      {"8-bit mono", kRate | 1u << 2, 100, 100, true},
      {"16-bit mono, odd bytes", 0x80000000u | kRate | 1u << 2, 101, 50, false},
      {"ADPCM mono, two blocks", 2u | kRate | 1u << 2 | 14u << 23, 72, 120, true},
      {"ADPCM mono, longer than its blocks", 2u | kRate | 1u << 2 | 14u << 23, 72, 121, false},
      {"ADPCM mono, part block", 2u | kRate | 1u << 2 | 14u << 23, 70, 64, false},
      {"ADPCM five channels", 2u | kRate | 5u << 2 | 14u << 23, 36 * 5, 64, false},
      {"WMA", 3u | kRate | 1u << 2, 100, 50, false},
      {"rate above 200 kHz", 0x80000000u | 210000u << 5 | 1u << 2, 100, 50, false},
      {"rate below 1 kHz", 0x80000000u | 999u << 5 | 1u << 2, 100, 50, false},
  };
  for (const Case& c : cases) {
    // The real wave has 400 bytes, the largest size in the table, so no case fails because its
    // data would run past the end.
    auto xwb = BuildXwb({"W", false, 4, {Pcm(1, 200)}});
    // The duration sits above four low bits, which stay zero here. Offset 8 of the entry, between
    // the format and the length, keeps the value that the builder wrote.
    qv::test::Put32(&xwb.bytes, xwb.layout.entries, c.duration << 4);
    qv::test::Put32(&xwb.bytes, xwb.layout.entries + 4, c.format);
    qv::test::Put32(&xwb.bytes, xwb.layout.entries + 12, c.bytes);
    WaveBankLayout layout;
    EXPECT_EQ(CheckWaveBank(xwb.bytes.data(), xwb.bytes.size(), xwb.bytes.size(), false, &layout, nullptr),
              c.accepted)
        << c.what;
  }
}

TEST(WaveBankCheck, ReportsNameCountAndChannels) {
  const auto xwb = BuildXwb({"Waves", false, 4, {Pcm(1, 10), Pcm(2, 10), Pcm(6, 4)}});
  WaveBankLayout layout;
  ASSERT_TRUE(CheckWaveBank(xwb.bytes.data(), xwb.bytes.size(), xwb.bytes.size(), false, &layout, nullptr));
  EXPECT_EQ(layout.name, "Waves");
  EXPECT_EQ(layout.entry_count, 3u);
  // One channel count for each entry, in the order of the entries.
  EXPECT_EQ(layout.channels, (std::vector<uint8_t>{1, 2, 6}));
}

TEST(WaveBankCheck, StreamingIsCheckedFromTheHeadOfTheFile) {
  const auto xwb = BuildXwb({"Stream", true, 2048, {Pcm(1, 3000)}});
  const size_t head = xwb.layout.waveData;
  // 52 bytes tell where the bank data lies; with it, the entry table.
  EXPECT_EQ(qv::audio::WaveBankHeadBytes(xwb.bytes.data(), 52), 52u + 96u);
  // The question is asked again as more of the file is read: 52 bytes lead to 148, and 148 lead to
  // the end of the entry table, which is 24 bytes for this single wave.
  EXPECT_EQ(qv::audio::WaveBankHeadBytes(xwb.bytes.data(), 52 + 96), xwb.layout.entries + 24);
  WaveBankLayout layout;
  // The two sizes differ here: the first is what is in memory, the second the length of the whole
  // file. Wave data is measured against the second, which is why one byte less there is refused
  // below although the head is unchanged.
  EXPECT_TRUE(CheckWaveBank(xwb.bytes.data(), head, xwb.bytes.size(), true, &layout, nullptr));
  EXPECT_TRUE(layout.streaming);
  EXPECT_FALSE(CheckWaveBank(xwb.bytes.data(), head, xwb.bytes.size(), false, &layout, nullptr))
      << "a streaming bank is not held in memory";
  EXPECT_FALSE(CheckWaveBank(xwb.bytes.data(), head, xwb.bytes.size() - 1, true, &layout, nullptr))
      << "wave data past the end of the file";
  // The head ends 10 bytes into the 24-byte entry, so the entry cannot be read whole.
  EXPECT_FALSE(
      CheckWaveBank(xwb.bytes.data(), xwb.layout.entries + 10, xwb.bytes.size(), true, &layout, nullptr))
      << "entry table not in the head";
}

}  // namespace
