// Positional cues: the emitter and listener set-up, the distance curve and
// the values handed to the cue, the matrix bound of a slot, and the mix
// SDL's disk driver writes for a cue on either side of the listener and
// for one that has no listener to be placed against.
#include "sound/positional_sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "sound/engine/sound_engine.h"
#include "sound_fixture.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"

namespace {

using qv::test::SoundEngineRig;
using qv::test::SoundTest;

// The tolerance leaves room for the rounding of normalised vectors such as 0.6 and 0.8.
void ExpectVector(const qv::audio::Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
}

// Reads a variable back from the cue itself, so it shows what the engine handed over and not what
// the slot remembers. -1 stands for no slot, no cue or a value that was not written; the
// quantities read here are not negative, so it cannot pass for a result.
float CueVariable(int slot, const char* name) {
  const SoundSlot* s = GetSoundSlot(slot);
  if (s == nullptr || s->cue == nullptr) return -1.0f;
  float value = -1.0f;
  s->cue->GetVariable(s->cue->GetVariableIndex(name), &value);
  return value;
}

class PositionalTest : public SoundTest {
 protected:
  void SetUp() override {
    // The base class starts the engine, so it has to run before the checks and the registration
    // below.
    SoundTest::SetUp();
    ASSERT_TRUE(IsPositionalAudioReady());
    ASSERT_EQ(GetListenerCount(), 1);
    ASSERT_EQ(SoundEngineRig::RegisterTone(1, "OTHER", 4), 1);
  }
  static CueId Tone(int i = 0) { return SoundEngineRig::Cue(1, i); }
};

}  // namespace

TEST_F(PositionalTest, ListenerFrontIsNormalisedAndANullFrontFacesForward) {
  static const float kDouble[3] = {0, 0, 2};
  static const float kSlanted[3] = {3, 0, 4};
  static const float kDown[3] = {0, -5, 0};
  static const float kNull[3] = {0, 0, 0};
  // {3, 0, 4} has length 5 and becomes 0.6, 0, 0.8. A missing front and a zero front differ: the
  // first gets the default +z, the second cannot be divided by its length and is kept as it is.
  const struct {
    const float* front;
    float x, y, z;
  } cases[] = {
      {nullptr, 0, 0, 1}, {kDouble, 0, 0, 1}, {kSlanted, 0.6f, 0, 0.8f},
      {kDown, 0, -1, 0},  {kNull, 0, 0, 0},  // the null vector stays
  };
  for (const auto& c : cases) {
    const float position[3] = {1, 2, 3};
    SoundSetListener(0, position, c.front, nullptr);
    const qv::audio::Listener* l = GetSoundListener(0);
    ASSERT_NE(l, nullptr);
    ExpectVector(l->front, c.x, c.y, c.z);
    ExpectVector(l->position, 1, 2, 3);
    ExpectVector(l->top, 0, 1, 0);
    ExpectVector(l->velocity, 0, 0, 0);
  }
  // A missing position means the origin and not the last position set, here 1, 2, 3.
  SoundSetListener(0, nullptr, nullptr, nullptr);
  ExpectVector(GetSoundListener(0)->position, 0, 0, 0);
  SoundSetListener(1, nullptr, nullptr, nullptr);  // no such listener: nothing
  EXPECT_EQ(GetSoundListener(1), nullptr);
  EXPECT_FLOAT_EQ(GetHearingDistance(), 3500.0f);
}

TEST_F(PositionalTest, PlayCue3DPlacesTheEmitterAndAPlainPlayClearsThePositionalFlag) {
  const float position[3] = {10, 20, 30};
  const float velocity[3] = {1, 0, 0};
  const float zero[3] = {0, 0, 0};
  CGameSoundCallback callback;
  // The front is left out to get the default +z. The callback is needed for the eight-step fade-in
  // to start at all.
  const int slot = PlayCue3D(Tone(), position, nullptr, velocity, kSoundPositional, -1, &callback, 0.5f, 8);
  ASSERT_GE(slot, 0);
  const SoundSlot* s = GetSoundSlot(slot);
  EXPECT_EQ(s->positional, 1);
  ExpectVector(s->emitter.position, 10, 20, 30);
  ExpectVector(s->emitter.front, 0, 0, 1);
  ExpectVector(s->emitter.velocity, 1, 0, 0);
  // The tone is mono and the output has the engine's channel count; their product is the number of
  // matrix coefficients the slot has to hold.
  EXPECT_EQ(s->dspSettings.source_channels, 1u);
  EXPECT_EQ(s->dspSettings.destination_channels, GetSoundEngineRecord()->outputChannels);
  EXPECT_EQ(callback.handle, slot);
  EXPECT_FLOAT_EQ(s->volume, 0.5f);
  EXPECT_EQ(s->fadeFlags & kFadingIn, kFadingIn);

  const float front[3] = {0, 0, -4};
  // Arguments left out go back to their defaults and do not keep the last value: the position
  // returns from 10, 20, 30 to the origin. A caller that moves a cue must therefore pass its front
  // and velocity again.
  SoundUpdateCue3D(slot, nullptr, front, nullptr);
  ExpectVector(s->emitter.position, 0, 0, 0);
  ExpectVector(s->emitter.front, 0, 0, -1);
  SoundUpdateCue3D(slot, nullptr, zero, nullptr);
  ExpectVector(s->emitter.front, 0, 0, 0);  // a null front stays as given

  StopAllCues();
  SoundEngineRig::Update(3);
  const int plain = SoundPlayCue(Tone(), kSoundEffect, -1, nullptr, 1.0f, 0);
  // The plain cue must get the very slot that was positional before. In another slot the cleared
  // flag below would prove nothing.
  ASSERT_EQ(plain, slot);
  EXPECT_EQ(GetSoundSlot(plain)->positional, 0);
  // Bank 7 was not registered, so there is no cue to place and no slot is taken.
  EXPECT_EQ(PlayCue3D(SoundEngineRig::Cue(7, 0), nullptr, nullptr, nullptr, 1, -1, nullptr, 1, 0), -1);
}

TEST_F(PositionalTest, TheDistanceCurveHoldsToHalfTheScaleAndFallsToSilenceAtIt) {
  SoundSetListener(0, nullptr, nullptr, nullptr);
  struct Case {
    float distance;
    float factor;
  };
  // The gain is 1 up to 1500 and then falls in a straight line to 0 at 3000: (3000 - 2250) / 1500
  // = 0.5 and (3000 - 2700) / 1500 = 0.2. Beyond 3000 it stays at 0.
  const Case cases[] = {{100, 1.0f},  {1000, 1.0f}, {1500, 1.0f}, {2250, 0.5f},
                        {2700, 0.2f}, {3000, 0.0f}, {4000, 0.0f}};
  float near_sum = -1.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // The cue lies straight ahead of the listener, so only the distance changes from case to case
    // and not the side.
    const float position[3] = {0, 0, c.distance};
    const int slot = PlayCue3D(Tone(), position, nullptr, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
    ASSERT_GE(slot, 0);
    SoundEngineRig::Update();
    const SoundSlot* s = GetSoundSlot(slot);
    // The first case lies on the flat part of the curve and serves as the measure for the rest.
    // Dividing by it removes whatever share the calculator gives to each speaker.
    const float sum = s->matrixCoefficients[0] + s->matrixCoefficients[1];
    if (near_sum < 0) near_sum = sum;
    ASSERT_GT(near_sum, 0.0f);
    EXPECT_NEAR(sum / near_sum, c.factor, 0.01f);
    EXPECT_NEAR(CueVariable(slot, "Distance"), c.distance, 0.01f * c.distance);
    // Neither the listener nor the cue moves, so there is no pitch shift.
    EXPECT_NEAR(CueVariable(slot, "DopplerPitchScalar"), 1.0f, 1e-3f);
    // Frees the slot, so the next case starts with a newly placed cue.
    StopAllCues();
    SoundEngineRig::Update(3);
  }
}

TEST_F(PositionalTest, OrientationAngleArrivesInDegreesAndTheLeftSideIsLouderOnTheLeft) {
  SoundSetListener(0, nullptr, nullptr, nullptr);
  // Left of a listener facing +z with its top +y.
  const float left[3] = {-1000, 0, 0};
  const int slot = PlayCue3D(Tone(), left, nullptr, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
  ASSERT_GE(slot, 0);
  SoundEngineRig::Update();
  const SoundSlot* s = GetSoundSlot(slot);
  EXPECT_GT(s->matrixCoefficients[0], 2.0f * s->matrixCoefficients[1])
      << "left " << s->matrixCoefficients[0] << " right " << s->matrixCoefficients[1];
  // The emitter faces +z; the listener lies along +x from it: a right angle.
  EXPECT_NEAR(CueVariable(slot, "OrientationAngle"), 90.0f, 0.1f);

  const float right[3] = {1000, 0, 0};
  // The slot stays the same when its cue is moved, so s can be read again after the update.
  SoundUpdateCue3D(slot, right, nullptr, nullptr);
  SoundEngineRig::Update();
  EXPECT_GT(s->matrixCoefficients[1], 2.0f * s->matrixCoefficients[0]);

  // Behind the emitter's back: the listener is straight ahead of it.
  const float behind[3] = {0, 0, -1000};
  SoundUpdateCue3D(slot, behind, nullptr, nullptr);
  SoundEngineRig::Update();
  // From z = -1000 the listener lies along +z, exactly where the emitter faces.
  EXPECT_NEAR(CueVariable(slot, "OrientationAngle"), 0.0f, 0.1f);
}

// ------------------------------------------------ the slot's matrix bound

namespace {

// A cue that records what it was told.
class RecordingCue : public qv::audio::Cue {
 public:
  qv::audio::AudioResult Play() override { return qv::audio::AudioResult::kOk; }
  qv::audio::AudioResult Stop(uint32_t) override { return qv::audio::AudioResult::kOk; }
  qv::audio::AudioResult Pause(bool) override { return qv::audio::AudioResult::kOk; }
  uint32_t GetState() override { return qv::audio::kCuePlaying; }
  // Index 0 for all names makes every variable look present, so a missing one cannot hide a call
  // from the count.
  uint16_t GetVariableIndex(const char*) override { return 0; }
  qv::audio::AudioResult SetVariable(uint16_t, float) override {
    ++variables;
    return qv::audio::AudioResult::kOk;
  }
  qv::audio::AudioResult GetVariable(uint16_t, float*) override { return qv::audio::AudioResult::kOk; }
  qv::audio::AudioResult SetMatrixCoefficients(uint32_t, uint32_t, const float*, size_t) override {
    ++matrices;
    return qv::audio::AudioResult::kOk;
  }
  qv::audio::AudioResult GetProperties(qv::audio::CueProperties*) override {
    return qv::audio::AudioResult::kOk;
  }
  void Destroy() override {}
  int variables = 0;
  int matrices = 0;
};

// A calculator that, like the library in a release build, checks nothing
// and writes source x destination coefficients.
class TrustingCalculator : public qv::audio::PositionalAudio {
 public:
  qv::audio::AudioResult Initialize(uint32_t, float) override { return qv::audio::AudioResult::kOk; }
  qv::audio::AudioResult Calculate(const qv::audio::Listener&, const qv::audio::Emitter& emitter, uint32_t,
                                   qv::audio::DspSettings* out) override {
    ++calls;
    // Keeps the pointer it was given, so the test can tell which speaker layout was chosen.
    azimuths = emitter.channel_azimuths;
    // Writes as many values as the channel counts ask for: 8 x 8 makes 64, which is 28 more than
    // the slot's 36. The slot has to refuse such counts before calling.
    for (uint32_t i = 0; i < out->source_channels * out->destination_channels; ++i) {
      out->matrix_coefficients[i] = 0.5f;
    }
    return qv::audio::AudioResult::kOk;
  }
  int calls = 0;
  const float* azimuths = nullptr;
};

}  // namespace

TEST(PositionalSlotTest, ChannelsBeyondTheSlotsMatrixGetNoPositionalParameters) {
  struct Case {
    uint32_t source, destination;
    bool positioned;
  };
  // The bound is on the product and not on either count: 6 x 6 = 36 still fits, 8 x 6 = 48 does
  // not. Seven channels would fit with two outputs (14) but have no speaker layout to place them
  // by.
  const Case cases[] = {
      {1, 2, true},  {2, 2, true},  {6, 6, true},  // 36: exactly the matrix
      {8, 6, false}, {8, 8, false},                // past its end
      {7, 2, false},                               // no standard layout
      {0, 2, false},                               // nothing to place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " x " << c.destination);
    // Room after the slot, so a write past its matrix would be seen.
    struct {
      SoundSlot slot;
      float after[64];
    } guarded;
    // -1 differs from the 0.5 the calculator writes, so an overwritten value is noticed.
    std::fill(std::begin(guarded.after), std::end(guarded.after), -1.0f);
    SoundSlot& slot = guarded.slot;
    slot.Construct();
    RecordingCue cue;
    TrustingCalculator calculator;
    // No engine runs here. The slot is put by hand into the state in which an update would place
    // it: a cue, playing, and marked positional.
    slot.cue = &cue;
    slot.state = kSlotPlaying;
    slot.positional = 1;
    slot.emitter.channel_count = c.source;
    slot.dspSettings.source_channels = c.source;
    slot.dspSettings.destination_channels = c.destination;
    slot.Apply3D(&calculator, qv::audio::Listener{});
    EXPECT_EQ(calculator.calls, c.positioned ? 1 : 0);
    // A placed cue gets one matrix and three variables. A refused one gets neither, so it is never
    // left half placed.
    EXPECT_EQ(cue.matrices, c.positioned ? 1 : 0);
    EXPECT_EQ(cue.variables, c.positioned ? 3 : 0);
    EXPECT_EQ(guarded.after[0], -1.0f);
    // A mono emitter is a single point and needs no layout; with more channels the standard one
    // for that count must be passed on.
    if (c.positioned && c.source > 1) {
      EXPECT_EQ(calculator.azimuths, StandardChannelAzimuths(c.source));
    }
  }
  // Not positional, or no cue: nothing.
  SoundSlot slot;
  slot.Construct();
  TrustingCalculator calculator;
  RecordingCue cue;
  slot.cue = &cue;
  // This slot has a cue but was not marked positional, so the calculator must not be reached.
  slot.Apply3D(&calculator, qv::audio::Listener{});
  EXPECT_EQ(calculator.calls, 0);
}

TEST(PositionalSlotTest, StandardLayoutsExistForTheUsualChannelCounts) {
  for (uint32_t n : {2u, 3u, 4u, 5u, 6u, 8u}) EXPECT_NE(StandardChannelAzimuths(n), nullptr) << n;
  // A null for one channel is no refusal, since mono cues are placed without a layout. For 7 it is
  // what keeps the cue from being placed.
  for (uint32_t n : {0u, 1u, 7u, 9u}) EXPECT_EQ(StandardChannelAzimuths(n), nullptr) << n;
}

// ----------------------------------------------------------- what is heard

namespace {

using Sides = qv::test::StereoLevels;

class PositionalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver was chosen when the members were built, so the engine started here already writes
    // to the file.
    rig_.Start();
    ASSERT_TRUE(IsPositionalAudioReady());
    ASSERT_EQ(GetSoundEngineRecord()->outputChannels, 2u);
    ASSERT_EQ(SoundEngineRig::RegisterTone(1, "OTHER"), 1);
  }

  // Both channels' levels once the mix has settled; the engine positions
  // the cue on every update, as the game's frames would.
  Sides Listen() {
    // The update runs repeatedly while the mix is being measured. Without it a moved cue would
    // keep the matrix of its old position.
    return qv::test::ListenSettled(output_, [] { SoundEngineRig::Update(); });
  }

  // The order of these members matters. The path needs the folder and the driver needs the path;
  // on the way out the engine goes first, then the driver, and the folder last, once nothing
  // writes to it.
  qv::test::TempFolder folder_;
  std::string output_ = folder_ / "mix.raw";
  qv::test::ScopedAudioDriver driver_{"disk", output_};
  SoundEngineRig rig_;
};

}  // namespace

TEST_F(PositionalOutputTest, ACueLeftOfTheListenerIsLouderOnTheLeftAndFadesWithDistance) {
  SoundSetListener(0, nullptr, nullptr, nullptr);
  const float left[3] = {-1000, 0, 0};
  const int slot =
      PlayCue3D(SoundEngineRig::Cue(1, 0), left, nullptr, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
  ASSERT_GE(slot, 0);
  SoundEngineRig::Update();
  const Sides on_left = Listen();
  // A floor for the loud side, so the ratio below is not taken between two near-silent channels.
  EXPECT_GT(on_left.left, 0.05);
  EXPECT_GT(on_left.left, 2.0 * on_left.right) << on_left.left << " / " << on_left.right;

  const float right[3] = {1000, 0, 0};
  SoundUpdateCue3D(slot, right, nullptr, nullptr);
  SoundEngineRig::Update();
  const Sides on_right = Listen();
  EXPECT_GT(on_right.right, 2.0 * on_right.left) << on_right.left << " / " << on_right.right;
  EXPECT_NEAR(on_right.right, on_left.left, 0.1 * on_left.left) << "the same level, mirrored";

  // Half way down the curve: half the level (-6 dB) on the loud side.
  const float farther[3] = {2250, 0, 0};
  SoundUpdateCue3D(slot, farther, nullptr, nullptr);
  SoundEngineRig::Update();
  // At 2250 the curve gives (3000 - 2250) / 1500 = 0.5. Comparing with the earlier level on the
  // same side leaves the panning out of the result.
  EXPECT_NEAR(Listen().right / on_right.right, 0.5, 0.05);

  const float beyond[3] = {3200, 0, 0};
  SoundUpdateCue3D(slot, beyond, nullptr, nullptr);
  SoundEngineRig::Update();
  const Sides silent = Listen();
  // 3200 lies beyond the 3000 at which the curve reaches 0, so both sides are checked and not only
  // the loud one.
  EXPECT_LT(silent.left + silent.right, 1e-3) << "silent past the curve's end";
}

TEST_F(PositionalOutputTest, WithoutAListenerAPositionalCuePlaysAsAPlainOne) {
  struct Case {
    int listeners;
    bool positioned;
  };
  // With a listener the same observations see the cue placed.
  const Case cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.listeners << " listeners");
    SoundSettings settings = kDefaultSoundSettings;
    // The number of listeners is fixed when the engine starts, so each case starts it anew and
    // registers its tone again.
    settings.words[kSettingsListeners] = c.listeners;
    rig_.Start(&settings);
    ASSERT_EQ(GetListenerCount(), c.listeners);
    ASSERT_EQ(IsPositionalAudioReady(), c.positioned);
    ASSERT_EQ(SoundEngineRig::RegisterTone(1, "OTHER"), 1);
    SoundSetListener(0, nullptr, nullptr, nullptr);

    // The cue as authored.
    ASSERT_GE(SoundPlayCue(SoundEngineRig::Cue(1, 0), kSoundPositional, -1, nullptr, 1.0f, 0), 0);
    // The measure for this case: the same tone from the same engine, played without a position.
    const Sides plain = Listen();
    ASSERT_GT(plain.left + plain.right, 0.05);
    // The plain cue has to end first, or its sound would be added to the levels measured next.
    StopAllCues();
    SoundEngineRig::Update(3);

    const float left[3] = {-1000, 0, 0};
    const int slot =
        PlayCue3D(SoundEngineRig::Cue(1, 0), left, nullptr, nullptr, kSoundPositional, -1, nullptr, 1.0f, 0);
    ASSERT_GE(slot, 0);
    const SoundSlot* s = GetSoundSlot(slot);
    // A copy and not a pointer, because the updates made while listening may rewrite the slot's
    // array.
    const std::vector<float> before(std::begin(s->matrixCoefficients), std::end(s->matrixCoefficients));
    const Sides on_left = Listen();
    // Exact comparison is right here: without a listener the values must not be touched at all,
    // not merely stay close.
    const bool matrix_kept = std::equal(before.begin(), before.end(), std::begin(s->matrixCoefficients));
    EXPECT_EQ(matrix_kept, !c.positioned) << "the slot's matrix after the engine's updates";

    // Past the end of the distance curve.
    const float beyond[3] = {-3200, 0, 0};
    SoundUpdateCue3D(slot, beyond, nullptr, nullptr);
    const Sides distant = Listen();
    if (c.positioned) {
      EXPECT_GT(on_left.left, 2.0 * on_left.right) << on_left.left << " / " << on_left.right;
      EXPECT_LT(distant.left + distant.right, 1e-3);
    } else {
      // At 3200 the curve would give silence, so an unchanged level at both positions shows that
      // neither panning nor distance was applied.
      for (const Sides& heard : {on_left, distant}) {
        EXPECT_NEAR(heard.left, plain.left, 0.1 * plain.left);
        EXPECT_NEAR(heard.right, plain.right, 0.1 * plain.right);
      }
    }
    StopAllCues();
    SoundEngineRig::Update(3);
  }
}
