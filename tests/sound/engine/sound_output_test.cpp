// What the engine actually plays: SDL's disk audio driver writes the mix
// (48 kHz stereo floats) to a file as fast as it can, and the tests measure
// the level and pitch of what arrives after each change.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/engine/sound_engine.h"
#include "sound/sound_fixture.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"

namespace {

using qv::test::SoundEngineRig;

constexpr int kOutputRate = 48000;
constexpr size_t kFrameBytes = 2 * sizeof(float);

struct Level {
  double rms = 0;    // of the left channel
  double hertz = 0;  // from rising zero crossings
};

class SoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Start();
    ASSERT_NE(GetSoundEngineRecord(), nullptr);
    ASSERT_EQ(GetSoundEngineRecord()->outputChannels, 2u);
    ASSERT_EQ(SoundEngineRig::RegisterTone(1, "OTHER"), 1);
  }

  int64_t FileSize() const {
    struct stat st {};
    return stat(output_.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }

  // The level once a change has reached the mix: windows are measured until
  // two in a row agree (FACT applies changes on a thread of its own).
  Level Listen() {
    Level last = Window();
    for (int i = 0; i < 10; ++i) {
      const Level next = Window();
      const bool silent = last.rms < 1e-3 && next.rms < 1e-3;
      if (silent || std::fabs(next.rms - last.rms) <= 0.05 * std::max(next.rms, last.rms)) {
        return next;
      }
      last = next;
    }
    return last;
  }

  // What the mix writes next (its last quarter second), once a change has
  // had 30 ms and some mix to reach it; the wait is on the mix being
  // written, however long a busy machine keeps its thread.
  Level Window() {
    const int64_t from =
        qv::test::WaitForMix(output_, FileSize(), kOutputRate / 16, std::chrono::milliseconds(30));
    const int64_t to = qv::test::WaitForMix(output_, from, kOutputRate / 4, std::chrono::milliseconds(60));
    const int64_t frames = (to - from) / static_cast<int64_t>(kFrameBytes);
    EXPECT_GT(frames, kOutputRate / 100) << "the mix keeps being written";
    const int64_t take = std::min<int64_t>(frames, kOutputRate / 4);
    std::vector<float> samples(static_cast<size_t>(take) * 2);
    FILE* f = std::fopen(output_.c_str(), "rb");
    if (f == nullptr || take <= 0) {
      if (f != nullptr) std::fclose(f);
      return {};
    }
    const int64_t start =
        (from / static_cast<int64_t>(kFrameBytes) + frames - take) * static_cast<int64_t>(kFrameBytes);
    std::fseek(f, static_cast<long>(start), SEEK_SET);
    const size_t got = std::fread(samples.data(), kFrameBytes, static_cast<size_t>(take), f);
    std::fclose(f);
    Level level;
    double sum = 0;
    int rising = 0;
    for (size_t i = 0; i < got; ++i) {
      const double v = samples[2 * i];
      sum += v * v;
      if (i > 0 && samples[2 * (i - 1)] < 0 && v >= 0) ++rising;
    }
    if (got == 0) return level;
    level.rms = std::sqrt(sum / static_cast<double>(got));
    level.hertz = rising * static_cast<double>(kOutputRate) / static_cast<double>(got);
    return level;
  }

  static double Decibels(const Level& level, const Level& reference) {
    return 20.0 * std::log10(level.rms / reference.rms);
  }

  qv::test::TempFolder folder_;
  std::string output_ = folder_ / "mix.raw";
  qv::test::ScopedAudioDriver driver_{"disk", output_};
  SoundEngineRig rig_;
};

TEST_F(SoundOutputTest, ToneIsHeardAndVolumeZeroSilencesIt) {
  const Level before = Listen();
  EXPECT_LT(before.rms, 1e-4) << "nothing plays yet";

  const int slot = SoundPlayCue(MakeCueId("cue000", 1), kSoundEffect, -1, nullptr, 1.0f, 0);
  ASSERT_GE(slot, 0);
  SoundEngineRig::Update();
  const Level playing = Listen();
  // A half-scale sine: 0.35 RMS, less whatever the mono to stereo spread
  // takes.
  EXPECT_GT(playing.rms, 0.15);
  EXPECT_LT(playing.rms, 0.5);
  EXPECT_NEAR(playing.hertz, qv::test::kToneHertz, 10.0);

  SoundSetSlotVolume(slot, 0.0f);
  SoundEngineRig::Update();
  EXPECT_LT(Listen().rms, 1e-3) << "\"Volume\" 0 is -96 dB";

  SoundSetSlotVolume(slot, 1.0f);
  SoundEngineRig::Update();
  EXPECT_NEAR(Listen().rms, playing.rms, playing.rms * 0.1);

  StopCueSlot(slot);
  SoundEngineRig::Update(2);
  EXPECT_TRUE(IsSlotFree(slot));
  EXPECT_LT(Listen().rms, 1e-4) << "a stopped cue is silent";
}

TEST_F(SoundOutputTest, VolumeCategoryAndFadeChangeTheLevel) {
  CGameSoundCallback callback;
  const int slot = SoundPlayCue(MakeCueId("cue000", 1), kSoundEffect, -1, &callback, 1.0f, 0);
  ASSERT_GE(slot, 0);
  SoundEngineRig::Update();
  const Level full = Listen();
  ASSERT_GT(full.rms, 0.15);

  // The curve maps "Volume" 0..100 to -96..0 dB.
  SoundSetSlotVolume(slot, 0.75f);
  SoundEngineRig::Update();
  EXPECT_NEAR(Decibels(Listen(), full), -24.0, 2.0);
  SoundSetSlotVolume(slot, 1.0f);

  // The tone's category is 1, "Default".
  SoundSetCategoryVolume(1, 0.5f);
  SoundEngineRig::Update();
  EXPECT_NEAR(Decibels(Listen(), full), -6.02, 1.0);
  SoundSetCategoryVolume(1, 1.0f);
  SoundEngineRig::Update();
  EXPECT_NEAR(Decibels(Listen(), full), 0.0, 1.0);

  // A fade-out of four updates: 75, 50, 25, 0.
  FadeOutCueSlot(slot, 4);
  const double expected[] = {-24.0, -48.0, -72.0};
  for (double db : expected) {
    SoundEngineRig::Update();
    EXPECT_NEAR(Decibels(Listen(), full), db, 3.0);
  }
  SoundEngineRig::Update();
  EXPECT_LT(Listen().rms, 1e-3);
  SoundEngineRig::Update(3);
  EXPECT_TRUE(IsSlotFree(slot));
  EXPECT_EQ(callback.handle, -1);
}

}  // namespace
