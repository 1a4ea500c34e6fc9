// The audio engine over FACT under SDL's dummy driver: data is checked
// before FACT sees it, an engine without an output stays silent, cues start
// only with their waves loaded, indices past what the data holds are
// refused, and the positional calculator refuses settings that would
// overflow its matrix.
#include "platform/audio/faudio_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_driver.h"
#include "support/save_file_writer.h"
#include "support/sound_files.h"
#include "support/temp_folder.h"
#include "support/xact_writer.h"

namespace {

using qv::audio::AudioResult;
using qv::audio::Cue;
using qv::audio::SoundBank;
using qv::audio::StreamFile;
using qv::audio::WaveBank;

// Starts one engine on the dummy driver for each test and owns the bytes that its banks are built
// from. The members are destroyed in reverse order, so the engine goes first, then the bank data
// and settings, and the driver last. Moving engine_ above the data would free memory that the
// engine may still use.
class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = qv::audio::CreateFaudioEngine();
    ASSERT_NE(engine_, nullptr);
    ASSERT_EQ(engine_->Initialize(settings_.data(), settings_.size()), AudioResult::kOk);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the engine may not exist
    // here.
    if (engine_ != nullptr) engine_->ShutDown();
  }

  // Builds the bank from a plan and keeps its bytes in the fixture. Later calls may grow the outer
  // vector, but that moves the inner vectors without moving their buffers, so earlier banks keep
  // valid pointers. On failure the test is marked as failed and the caller gets null.
  SoundBank* MakeSoundBank(const qv::test::XsbPlan& plan) {
    sound_data_.push_back(qv::test::BuildXsb(plan).bytes);
    SoundBank* bank = nullptr;
    EXPECT_EQ(engine_->CreateSoundBank(sound_data_.back().data(), sound_data_.back().size(), &bank),
              AudioResult::kOk);
    return bank;
  }
  WaveBank* MakeWaveBank() {
    // FACT keeps using the data of an in-memory bank.
    wave_data_.push_back(qv::test::BuildXwb(qv::test::ToneWaveBankPlan()).bytes);
    WaveBank* bank = nullptr;
    EXPECT_EQ(engine_->CreateInMemoryWaveBank(wave_data_.back().data(), wave_data_.back().size(), &bank),
              AudioResult::kOk);
    return bank;
  }

  // Declared first so that the driver is chosen before anything else in the fixture is built and
  // is given back after the engine is gone.
  qv::test::ScopedAudioDriver driver_{"dummy"};
  std::vector<uint8_t> settings_ = qv::test::BuildXgs(qv::test::GameGlobalSettings()).bytes;
  std::vector<std::vector<uint8_t>> sound_data_, wave_data_;
  std::unique_ptr<qv::audio::AudioEngine> engine_;
};

// One audio device at a time: this test runs its own engine.
TEST(AudioEngineStart, SettingsAreCheckedBeforeTheEngineStarts) {
  qv::test::ScopedAudioDriver driver("dummy");
  const auto settings = qv::test::BuildXgs(qv::test::GameGlobalSettings()).bytes;
  auto engine = qv::audio::CreateFaudioEngine();
  ASSERT_NE(engine, nullptr);
  qv::audio::MixFormat format;
  // There is no mix to describe before Initialize has succeeded.
  EXPECT_EQ(engine->GetFinalMixFormat(&format), AudioResult::kFailed);
  auto broken = qv::test::GameGlobalSettings();
  // Makes a curve refer to variable 99, a reference that the check has to refuse.
  broken.curves[0].variable = 99;
  const auto bad = qv::test::BuildXgs(broken).bytes;
  EXPECT_EQ(engine->Initialize(bad.data(), bad.size()), AudioResult::kInvalidData);
  SoundBank* bank = nullptr;
  const auto xsb = qv::test::BuildXsb(qv::test::ToneSoundBankPlan()).bytes;
  EXPECT_EQ(engine->CreateSoundBank(xsb.data(), xsb.size(), &bank), AudioResult::kFailed)
      << "no bank before the engine runs";
  // The good settings are accepted after the bad ones were refused, so a refusal leaves the engine
  // ready for another try. A second start after a success is an error.
  EXPECT_EQ(engine->Initialize(settings.data(), settings.size()), AudioResult::kOk);
  ASSERT_EQ(engine->GetFinalMixFormat(&format), AudioResult::kOk);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(engine->Initialize(settings.data(), settings.size()), AudioResult::kFailed) << "initialised once";
  // What is left at shutdown goes with the engine.
  ASSERT_EQ(engine->CreateSoundBank(xsb.data(), xsb.size(), &bank), AudioResult::kOk);
  EXPECT_EQ(engine->ShutDown(), AudioResult::kOk);
}

TEST(AudioEngineStart, AnEngineWithoutAnOutputStaysSilentAndEndsCleanly) {
  // FACT leaves an engine that could not open its output half torn down;
  // releasing it wrecks the thread that did, which then dies as it ends.
  qv::test::ScopedAudioDriver driver("no-such-driver");
  const auto settings = qv::test::BuildXgs(qv::test::GameGlobalSettings()).bytes;
  // The engine is created, used and released on a thread that ends within the test, because the
  // damage would show when the owning thread ends. The join below is therefore part of the check.
  std::thread owner([&settings] {
    auto engine = qv::audio::CreateFaudioEngine();
    ASSERT_NE(engine, nullptr);
    // The settings are valid, so the result is kFailed and not kInvalidData: it is the output that
    // is missing. A second try must be refused as well, and ShutDown must still return kOk.
    EXPECT_EQ(engine->Initialize(settings.data(), settings.size()), AudioResult::kFailed);
    EXPECT_EQ(engine->Initialize(settings.data(), settings.size()), AudioResult::kFailed)
        << "not started again";
    qv::audio::MixFormat format;
    EXPECT_EQ(engine->GetFinalMixFormat(&format), AudioResult::kFailed);
    EXPECT_EQ(engine->ShutDown(), AudioResult::kOk);
  });
  owner.join();
}

// The sound bank is made first and is not told about the wave bank. The same Play call fails with
// kNotFound before the waves are loaded and succeeds afterwards, so the link is made inside the
// engine and not by the caller.
TEST_F(AudioEngineTest, CueStartsOnlyOnceItsWaveBankIsLoaded) {
  SoundBank* bank = MakeSoundBank(qv::test::ToneSoundBankPlan());
  Cue* cue = nullptr;
  EXPECT_EQ(bank->Play(0, &cue), AudioResult::kNotFound);
  // A refused Play must not leave a handle behind, or the caller might try to destroy it.
  EXPECT_EQ(cue, nullptr);
  MakeWaveBank();
  ASSERT_EQ(bank->Play(0, &cue), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCuePlaying);
  qv::audio::CueProperties props;
  ASSERT_EQ(cue->GetProperties(&props), AudioResult::kOk);
  EXPECT_STREQ(props.name, "cue000");
  EXPECT_EQ(props.channels, 1u);
  // Variables are reached by index, so the name is looked up once. The value starts at 100, and
  // reading back 40 shows that the set reached this cue.
  const uint16_t volume = cue->GetVariableIndex("Volume");
  float value = 0;
  ASSERT_EQ(cue->GetVariable(volume, &value), AudioResult::kOk);
  EXPECT_FLOAT_EQ(value, 100.0f);
  EXPECT_EQ(cue->SetVariable(volume, 40.0f), AudioResult::kOk);
  ASSERT_EQ(cue->GetVariable(volume, &value), AudioResult::kOk);
  EXPECT_FLOAT_EQ(value, 40.0f);
  cue->Destroy();
}

TEST_F(AudioEngineTest, IndicesPastTheDataAreRefused) {
  SoundBank* bank = MakeSoundBank(qv::test::ToneSoundBankPlan());
  MakeWaveBank();
  qv::audio::CueProperties props;
  Cue* cue = nullptr;
  // The bank holds one cue, at index 0, so 1 is the first index past the end; 0xFFFF tries the
  // largest 16-bit value.
  EXPECT_EQ(bank->GetCueProperties(1, &props), AudioResult::kInvalidData);
  EXPECT_EQ(bank->Play(1, &cue), AudioResult::kInvalidData);
  EXPECT_EQ(bank->Prepare(0xFFFF, &cue), AudioResult::kInvalidData);
  // Tests both sides of the limit: 3 is the last index accepted and 4 the first one refused.
  EXPECT_EQ(engine_->SetVolume(4, 0.5f), AudioResult::kInvalidData);
  EXPECT_EQ(engine_->SetVolume(3, 0.5f), AudioResult::kOk);
  ASSERT_EQ(bank->Play(0, &cue), AudioResult::kOk);
  // Only success is ruled out in these checks; the exact error code is left open.
  EXPECT_NE(cue->SetVariable(0, 1.0f), AudioResult::kOk) << "a global variable";
  EXPECT_NE(cue->SetVariable(99, 1.0f), AudioResult::kOk);
  float value = 0;
  EXPECT_NE(cue->GetVariable(qv::audio::kInvalidVariableIndex, &value), AudioResult::kOk);
  cue->Destroy();
}

TEST_F(AudioEngineTest, DestroyingAWaveBankEndsTheCuesThatNeedIt) {
  SoundBank* first = MakeSoundBank(qv::test::ToneSoundBankPlan());
  auto other = qv::test::ToneSoundBankPlan();
  // The second sound bank gets its own name but uses the same waves, so destroying the wave bank
  // has to reach cues from both.
  other.name = "Other";
  SoundBank* second = MakeSoundBank(other);
  WaveBank* waves = MakeWaveBank();
  Cue* a = nullptr;
  Cue* b = nullptr;
  ASSERT_EQ(first->Play(0, &a), AudioResult::kOk);
  ASSERT_EQ(second->Play(0, &b), AudioResult::kOk);
  // Both cues stop at once, but their handles stay usable: they still report a state, refuse to
  // play again and have to be destroyed by the caller.
  waves->Destroy();
  EXPECT_EQ(a->GetState(), qv::audio::kCueStopped);
  EXPECT_EQ(b->GetState(), qv::audio::kCueStopped);
  EXPECT_NE(b->Play(), AudioResult::kOk);
  a->Destroy();
  b->Destroy();
  Cue* again = nullptr;
  // The sound bank itself survives and answers kNotFound again, as it did before any waves were
  // loaded.
  EXPECT_EQ(second->Play(0, &again), AudioResult::kNotFound);
  second->Destroy();
  first->Destroy();
}

// Takes one cue through its whole life and compares for equality after each step. A paused cue
// must report kCuePaused alone, not together with playing, and an immediate stop must show without
// waiting for an update.
TEST_F(AudioEngineTest, PausedAndStoppedCuesReportOneState) {
  SoundBank* bank = MakeSoundBank(qv::test::ToneSoundBankPlan());
  MakeWaveBank();
  Cue* cue = nullptr;
  ASSERT_EQ(bank->Prepare(0, &cue), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCuePrepared);
  ASSERT_EQ(cue->Play(), AudioResult::kOk);
  EXPECT_EQ(cue->Pause(true), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCuePaused);
  EXPECT_EQ(cue->Pause(false), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCuePlaying);
  EXPECT_EQ(cue->Stop(qv::audio::kStopImmediate), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCueStopped);
  cue->Destroy();
}

TEST_F(AudioEngineTest, MatrixMustFitTheBufferAndTheCue) {
  SoundBank* bank = MakeSoundBank(qv::test::ToneSoundBankPlan());
  MakeWaveBank();
  Cue* cue = nullptr;
  ASSERT_EQ(bank->Play(0, &cue), AudioResult::kOk);
  float matrix[36] = {1.0f, 1.0f};
  struct Case {
    uint32_t source, destination;
    size_t capacity;
    AudioResult result;
  };
  // The matrix needs source x destination values: 2 x 2 fits exactly in 4 and fails in 3. The
  // other refused rows have room enough, or a channel count of 0, 3, 6 or 9 that is out of range,
  // so the capacity alone does not decide. Two source channels are accepted even though the tone
  // is mono.
  const Case cases[] = {
      {1, 2, 36, AudioResult::kOk},          {2, 2, 4, AudioResult::kOk},
      {2, 2, 3, AudioResult::kInvalidData},  {3, 2, 36, AudioResult::kInvalidData},
      {0, 2, 36, AudioResult::kInvalidData}, {1, 6, 36, AudioResult::kInvalidData},
      {6, 6, 36, AudioResult::kInvalidData}, {1, 9, 36, AudioResult::kInvalidData},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cue->SetMatrixCoefficients(c.source, c.destination, matrix, c.capacity), c.result)
        << c.source << " x " << c.destination << " in " << c.capacity;
  }
  cue->Destroy();
}

TEST_F(AudioEngineTest, StreamingWaveBanksAreCheckedFromTheirFile) {
  qv::test::TempFolder folder;
  const std::string good = folder / "tone.xwb";
  ASSERT_TRUE(qv::test::WriteBytes(good, qv::test::ToneWaveBankFile()));
  auto broken = qv::test::ToneWaveBankFile();
  // Spoils one field of an otherwise good file, so the refusal below can only come from that
  // field.
  qv::test::Put32(&broken, 52 + 72, 28);  // entries wider than the engine's record
  const std::string bad = folder / "bad.xwb";
  ASSERT_TRUE(qv::test::WriteBytes(bad, broken));

  StreamFile* file = nullptr;
  EXPECT_EQ(engine_->OpenStreamFile((folder / "missing.xwb").c_str(), &file), AudioResult::kNotFound);
  // Opening does not judge the contents: the broken file opens, while the missing one already
  // fails here. CheckStreamingWaveBank and CreateStreamingWaveBank each refuse the broken data.
  ASSERT_EQ(engine_->OpenStreamFile(bad.c_str(), &file), AudioResult::kOk);
  EXPECT_EQ(engine_->CheckStreamingWaveBank(file), AudioResult::kInvalidData);
  WaveBank* waves = nullptr;
  EXPECT_EQ(engine_->CreateStreamingWaveBank(file, 0, 32, &waves), AudioResult::kInvalidData);
  // A refused bank does not take over the file, so the caller still has to close it.
  file->Close();

  ASSERT_EQ(engine_->OpenStreamFile(good.c_str(), &file), AudioResult::kOk);
  // The file is good, so it is the start offset of 2048 that is refused; the same call with 0
  // succeeds.
  EXPECT_EQ(engine_->CreateStreamingWaveBank(file, 2048, 32, &waves), AudioResult::kInvalidData)
      << "only a whole file";
  ASSERT_EQ(engine_->CreateStreamingWaveBank(file, 0, 32, &waves), AudioResult::kOk);
  SoundBank* bank = MakeSoundBank(qv::test::ToneSoundBankPlan());
  Cue* cue = nullptr;
  ASSERT_EQ(bank->Play(0, &cue), AudioResult::kOk);
  EXPECT_EQ(cue->GetState(), qv::audio::kCuePlaying);
  // Ends in reverse order of use: the cue plays from the bank and the bank streams from the file,
  // so the file is closed last.
  cue->Destroy();
  waves->Destroy();
  file->Close();
}

TEST(PositionalAudioTest, RefusesSettingsItCannotFill) {
  auto positional = qv::audio::CreateF3dAudio();
  // The speaker mask 0x3 has two bits set, so the calculator works for two output channels. The
  // second argument is the speed of sound.
  ASSERT_EQ(positional->Initialize(0x3, 343.5f), AudioResult::kOk);
  qv::audio::Listener listener;
  float matrix[36] = {};
  const float azimuths[2] = {0.0f, 3.14f};
  const qv::audio::DistanceCurvePoint one_point[1] = {{0.0f, 1.0f}};
  struct Case {
    const char* what;
    uint32_t emitter_channels, source, destination;
    size_t capacity;
    const float* azimuths;
    const qv::audio::DistanceCurvePoint* curve;
    uint32_t curve_points;
    AudioResult result;
  };
  // Each refused row differs from an accepted one in a single point, so its result can be traced
  // to that point. For example, mono to stereo needs 1 x 2 = 2 values, and a capacity of 1 is too
  // small.
  const Case cases[] = {
      {"mono to stereo", 1, 1, 2, 36, nullptr, nullptr, 0, AudioResult::kOk},
      {"stereo with azimuths", 2, 2, 2, 36, azimuths, nullptr, 0, AudioResult::kOk},
      {"matrix too small", 1, 1, 2, 1, nullptr, nullptr, 0, AudioResult::kInvalidData},
      {"source differs from emitter", 1, 2, 2, 36, nullptr, nullptr, 0, AudioResult::kInvalidData},
      {"stereo without azimuths", 2, 2, 2, 36, nullptr, nullptr, 0, AudioResult::kInvalidData},
      {"more speakers than the mask", 1, 1, 6, 36, nullptr, nullptr, 0, AudioResult::kInvalidData},
      {"curve of one point", 1, 1, 2, 36, nullptr, one_point, 1, AudioResult::kInvalidData},
  };
  for (const Case& c : cases) {
    qv::audio::Emitter emitter;
    // Placed 10 units along one axis, which gives the distance of 10 expected below.
    emitter.position = {0.0f, 0.0f, 10.0f};
    emitter.channel_count = c.emitter_channels;
    emitter.channel_azimuths = c.azimuths;
    emitter.volume_curve = c.curve;
    emitter.volume_curve_points = c.curve_points;
    qv::audio::DspSettings dsp;
    dsp.matrix_coefficients = matrix;
    dsp.matrix_capacity = c.capacity;
    dsp.source_channels = c.source;
    dsp.destination_channels = c.destination;
    EXPECT_EQ(positional->Calculate(listener, emitter, qv::audio::kCalcMatrix, &dsp), c.result) << c.what;
    if (c.result == AudioResult::kOk) {
      // The distance is filled in although only the matrix was asked for. It is checked for
      // accepted rows only, as a refused call promises no output.
      EXPECT_NEAR(dsp.emitter_to_listener_distance, 10.0f, 1e-3f) << c.what;
    }
  }
}

}  // namespace
