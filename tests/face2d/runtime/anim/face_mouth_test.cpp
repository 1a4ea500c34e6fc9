// The mouth on faces read from the sample model: the lip-sync timeline and
// its states, the envelope sampler and its shape segments, pause, resume,
// seek and stop, the refusals, layer fades and the mouth row's triggers,
// and envelopes too long for 32-bit arithmetic.
#include "face2d/runtime/anim/face_mouth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/idle_face.h"
#include "face2d/runtime/face_system.h"

namespace {

using qv::test::IdleFace;
using qv::test::SampleFacePlan;
using qv::test::ScriptedRandom;

constexpr uint32_t kT = 5000;

// An envelope record over its own samples.
struct Envelope {
  Envelope(std::vector<uint8_t> bytes, int32_t rate, float level = 0.6f) : samples(std::move(bytes)) {
    record.level = level;
    record.rate = rate;
    record.start_fraction = 0.0f;
    record.count = static_cast<int32_t>(samples.size());
    record.samples = samples.data();
  }
  std::vector<uint8_t> samples;
  FaceEnvelope record{};
};

const FaceMouthState& Mouth(IdleFace& face) { return face->idle.mouth; }

TEST(FaceMouthTest, TimelinePassesLeadInSpeechAndLeadOut) {
  IdleFace face;
  ScriptedRandom random;
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT - 1000), 1);
  Envelope env(std::vector<uint8_t>(44, 0), 30);
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  EXPECT_EQ(Mouth(face).speech_length, 1466);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthIdle);

  struct Step {
    uint32_t at;
    int32_t state;
    float keep;
    float progress;  // -1: not checked
  };
  const Step steps[] = {
      {0, kFaceMouthLeadIn, 1.0f, 0.0f},      {50, kFaceMouthLeadIn, 0.5f, 0.0f},
      {99, kFaceMouthLeadIn, -1.0f, 0.0f},    {100, kFaceMouthSpeaking, 0.0f, 0.0f},
      {833, kFaceMouthSpeaking, 0.0f, 0.5f},  {1565, kFaceMouthSpeaking, 0.0f, 1465.0f / 1466.0f},
      {1566, kFaceMouthLeadOut, 0.0f, 1.0f},  {1716, kFaceMouthLeadOut, 0.5f, 1.0f},
      {1865, kFaceMouthLeadOut, -1.0f, 1.0f}, {1866, kFaceMouthIdle, 1.0f, 1.0f},
      {4000, kFaceMouthIdle, 1.0f, 1.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + s.at), 1);
    EXPECT_EQ(FaceGetMouthState(face.get()), s.state);
    if (s.keep >= 0.0f) {
      EXPECT_NEAR(Mouth(face).keep.current, s.keep, 1e-6f);
    }
    EXPECT_NEAR(FaceGetLipSyncProgress(face.get()), s.progress, 1e-6f);
  }
}

TEST(FaceMouthTest, ConstantEnvelopeFadesItsShapeBySmoothedLoudness) {
  // 253 is loud with shape bits 01.
  struct Case {
    float level, applied;
  };
  const Case cases[] = {{1.0f, 1.0f}, {0.6f, 0.6f}, {2.0f, 1.0f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    IdleFace face;
    ScriptedRandom random;
    Envelope env(std::vector<uint8_t>(1000, 253), 100, c.level);
    ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
    EXPECT_EQ(env.record.level, c.applied);  // clamped in place

    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 110), 1);  // speech time 10
    // The previous shape starts as 0: a first segment of 1 ms.
    EXPECT_EQ(Mouth(face).segment.length, 1);
    EXPECT_EQ(Mouth(face).segment.previous, 0);
    EXPECT_EQ(Mouth(face).segment.upcoming, 1);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 140), 1);  // speech time 40
    EXPECT_EQ(Mouth(face).segment.length, 2000);
    EXPECT_EQ(Mouth(face).segment.previous, 1);
    EXPECT_EQ(Mouth(face).segment.upcoming, 1);

    // Halfway through the segment, with 35 taps of the loudness behind it
    // (0.7^35 is below 4e-6): sum x level x (1 - 0.5).
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 1140), 1);
    const float sum = 0.5f * (253.0f / 255.0f) / 0.3f;
    EXPECT_NEAR(Mouth(face).segment.weights[1], sum * c.applied * 0.5f, 1e-4f);
    EXPECT_EQ(Mouth(face).segment.weights[0], 0.0f);
    EXPECT_EQ(Mouth(face).segment.weights[2], 0.0f);
    // Shape 1's layer (6) carries the weight: mouth keep 0 while speaking.
    EXPECT_EQ(face->pose.layer_values[6], Mouth(face).segment.weights[1]);

    // FaceSampleMouth runs the same timeline and hands out the weights.
    float weights[3] = {-1, -1, -1};
    float* target = weights;
    ASSERT_EQ(FaceSampleMouth(face.get(), kT + 1640, &target), 1);
    const float e = FaceEase(1500.0f / 2000.0f);
    EXPECT_NEAR(weights[1], sum * c.applied * (1.0f - e), 1e-4f);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(FaceSampleMouth(face.get(), kT + 1700, nullptr), -1);
  }
}

TEST(FaceMouthTest, ShapeSegmentsLookAheadInsideTheEnvelope) {
  // Three samples at 30 a second (100 ms of speech); the look-ahead runs up
  // to 2000 ms past them and reads the last sample there.
  struct Case {
    std::vector<uint8_t> samples;
    int64_t length1;
    int32_t upcoming1;
    int64_t length2;  // at speech time 40, when the first segment was 1 ms; -1 none
    int32_t upcoming2;
  };
  const Case cases[] = {
      {{0, 0, 1}, 57, 1, -1, 0},                                // index 2 from 67 ms
      {{0, 0, 0}, 2000, 0, -1, 0},                              // no change to the end
      {{0, 0, 3}, 57, 2, -1, 0},                                // shape 3 counts as 2
      {{2, 2, 3}, 1, 2, 2000, 2},                               // ... and so is no change from 2
      {{2, 2, 1}, 1, 2, 27, 1},    {{0xFD, 0, 0}, 1, 1, 1, 0},  // index 1 from 33 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.samples[0]} << "," << int{c.samples[1]} << ","
                                    << int{c.samples[2]});
    IdleFace face;
    ScriptedRandom random;
    Envelope env(c.samples, 30);
    ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 110), 1);
    EXPECT_EQ(Mouth(face).segment.length, c.length1);
    EXPECT_EQ(Mouth(face).segment.upcoming, c.upcoming1);
    if (c.length2 < 0) continue;
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 140), 1);
    EXPECT_EQ(Mouth(face).segment.start, 40);
    EXPECT_EQ(Mouth(face).segment.length, c.length2);
    EXPECT_EQ(Mouth(face).segment.upcoming, c.upcoming2);
  }
}

TEST(FaceMouthTest, PauseFreezesSpeechAndResumeContinuesFromTheProgress) {
  IdleFace face;
  ScriptedRandom random;
  Envelope env(std::vector<uint8_t>(44, 0), 30);
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);

  // A pause in the lead-in lasts one update: the state turns back to 3
  // and time runs on.
  FacePauseLipSync(face.get());
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthPaused);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 50), 1);
  EXPECT_EQ(Mouth(face).elapsed, 0);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthLeadIn);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 80), 1);
  EXPECT_EQ(Mouth(face).elapsed, 80);

  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 600), 1);
  const float progress = FaceGetLipSyncProgress(face.get());
  EXPECT_NEAR(progress, 500.0f / 1466.0f, 1e-6f);
  FacePauseLipSync(face.get());
  for (uint32_t at : {900u, 1500u, 2500u}) {
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + at), 1);
    EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthPaused) << at;
    EXPECT_EQ(Mouth(face).elapsed, 600) << at;
    EXPECT_EQ(FaceGetLipSyncProgress(face.get()), progress) << at;
  }

  FaceResumeLipSync(face.get());
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthSpeaking);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 3000), 1);
  const int64_t b = static_cast<int64_t>(Mouth(face).speech_length * progress);
  EXPECT_NEAR(static_cast<double>(b), 500.0, 1.0);
  EXPECT_EQ(Mouth(face).elapsed, 100 + b);
  EXPECT_EQ(static_cast<int64_t>(Mouth(face).start), kT + 3000 - 100 - b);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 3300), 1);
  EXPECT_EQ(Mouth(face).elapsed, 400 + b);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthSpeaking);

  // A seek past the end goes to the lead-out at the next update.
  FaceSeekLipSync(face.get(), 2.0f);
  EXPECT_EQ(FaceGetLipSyncProgress(face.get()), 1.0f);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 3400), 1);
  EXPECT_EQ(Mouth(face).elapsed, 100 + 1466);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthLeadOut);
}

TEST(FaceMouthTest, StopHandsTheMouthLayersBackAtOnce) {
  IdleFace face;
  ScriptedRandom random;
  Envelope env(std::vector<uint8_t>(1000, 253), 100);
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  for (uint32_t at = 0; at <= 1000; at += 30) ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + at), 1);
  ASSERT_GT(Mouth(face).segment.weights[1], 0.1f);
  EXPECT_EQ(Mouth(face).keep.current, 0.0f);

  FaceStopLipSync(face.get());
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthStopped);
  for (uint32_t at : {1030u, 3000u}) {
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + at), 1);
    for (float w : Mouth(face).segment.weights) EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(Mouth(face).keep.current, 1.0f);
    EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthStopped);
    // The mouth layers hold their composed values again (no wave, no fade).
    for (int layer = 5; layer < 8; ++layer) EXPECT_EQ(face->pose.layer_values[layer], 0.0f);
  }
  // The next start begins a new line.
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 3030), 1);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthLeadIn);
}

TEST(FaceMouthTest, BadStartsLeaveTheRunningLipSyncAlone) {
  IdleFace face;
  ScriptedRandom random;
  Envelope env(std::vector<uint8_t>(44, 0), 30);
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 500), 1);

  struct Case {
    const char* name;
    int32_t lead_in, lead_out, count, rate;
    bool no_envelope, no_samples;
  };
  const Case cases[] = {
      {"lead-in 0", 0, 300, 44, 30, false, false},        {"lead-in negative", -5, 300, 44, 30, false, false},
      {"lead-out 0", 100, 0, 44, 30, false, false},       {"count 0", 100, 300, 0, 30, false, false},
      {"count negative", 100, 300, -1, 30, false, false}, {"rate 0", 100, 300, 44, 0, false, false},
      {"no envelope", 100, 300, 44, 30, true, false},     {"no samples", 100, 300, 44, 30, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> before(sizeof(FaceMouthState));
    std::memcpy(before.data(), &Mouth(face), before.size());
    Envelope bad(std::vector<uint8_t>(44, 0xFF), 30, 5.0f);
    bad.record.count = c.count;
    bad.record.rate = c.rate;
    if (c.no_samples) bad.record.samples = nullptr;
    EXPECT_EQ(FaceStartLipSync(face.get(), c.no_envelope ? nullptr : &bad.record, c.lead_in, c.lead_out), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(std::memcmp(before.data(), &Mouth(face), before.size()), 0);
    EXPECT_EQ(bad.record.level, 5.0f);
  }
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 600), 1);
  EXPECT_EQ(Mouth(face).elapsed, 600);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthSpeaking);
}

TEST(FaceMouthTest, LongEnvelopesKeepTheirLengthAndSamples) {
  // 5,000,000 samples at 48 kHz: count x 1000 and the late sample indices
  // (time x rate) pass 32 bits. The last two seconds are loud shape 2.
  const int32_t rate = 48000;
  std::vector<uint8_t> samples(5000000, 0);
  std::fill(samples.end() - 2 * rate, samples.end(), uint8_t{0xFE});
  IdleFace face;
  ScriptedRandom random;
  Envelope env(std::move(samples), rate, 1.0f);
  ASSERT_EQ(FaceStartLipSync(face.get(), &env.record, 100, 300), 1);
  EXPECT_EQ(Mouth(face).speech_length, 104166);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
  FaceSeekLipSync(face.get(), 0.99f);
  for (uint32_t at = 30; at <= 150; at += 30) ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + at), 1);
  EXPECT_EQ(FaceGetMouthState(face.get()), kFaceMouthSpeaking);
  EXPECT_NEAR(FaceGetLipSyncProgress(face.get()), 0.99f, 0.002f);
  EXPECT_EQ(Mouth(face).segment.previous, 2);
  EXPECT_EQ(Mouth(face).segment.upcoming, 2);
  EXPECT_GT(Mouth(face).segment.weights[2], 0.5f);
}

TEST(FaceMouthTest, LayerFadesEaseToClampedTargets) {
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  const std::vector<float> targets = {0.5f, 2.0f, -1.0f, 0.25f, 0.0f, 1.0f, 0.5f, 0.75f};
  for (int32_t length : {0, -1}) {
    EXPECT_EQ(FaceFadeLayers(f, length, targets.data(), 1.0f), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  EXPECT_EQ(FaceFadeLayers(f, 100, nullptr, 1.0f), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  EXPECT_EQ(f->idle.fade.length, 0u);

  ASSERT_EQ(FaceFadeLayers(f, 100, targets.data(), 3.0f), 1);
  EXPECT_EQ(FaceGetLayerFadeState(f, kT), 0);  // not started yet
  EXPECT_EQ(f->idle.fade.wave_scale.to, 1.0f);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  const int states[][2] = {{-1, 0}, {0, 1}, {99, 1}, {100, 0}, {101, 2}};
  for (const auto& s : states) EXPECT_EQ(FaceGetLayerFadeState(f, kT + s[0]), s[1]) << s[0];

  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 50), 1);
  const float clamped[8] = {0.5f, 1.0f, 0.0f, 0.25f, 0.0f, 1.0f, 0.5f, 0.75f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(f->idle.fade.current[i], 0.5f * clamped[i]) << i;
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 100), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(f->idle.fade.current[i], clamped[i]) << i;
  // Layers 5..7 carry no wave: their values are the fade's.
  for (int i = 5; i < 8; ++i) EXPECT_EQ(f->pose.layer_values[i], clamped[i]) << i;
}

TEST(FaceMouthTest, MouthRowsFadeTheirLayersAroundTheSpeech) {
  {
    qv::test::FaceModelPlan plan = SampleFacePlan();
    plan.mouth_rows.clear();
    IdleFace face(plan);
    EXPECT_EQ(FaceApplyMouthRow(face.get(), -2), -1);
    EXPECT_EQ(FaceApplyMouthRow(face.get(), 0), -1);
    EXPECT_EQ(FaceApplyMouthRow(face.get(), -1), -1);
  }
  // The sample row: layers 5, 6, 7; initial weights 0.2, 0.1, 0.1 (100 ms),
  // speaking 1, 0.5, 0.5 (50 ms), closing over 100 ms; leads 100 and 200.
  // A second plan adds row layers outside the face, which are skipped.
  qv::test::FaceModelPlan outside = SampleFacePlan();
  outside.mouth_rows[0].layers = {5, 50, -3};
  for (const qv::test::FaceModelPlan& plan : {SampleFacePlan(), outside}) {
    IdleFace face(plan);
    FaceContext* f = face.get();
    const bool all = plan.mouth_rows[0].layers[1] == 6;
    ScriptedRandom random;
    EXPECT_EQ(FaceApplyMouthRow(f, -2), 1);
    EXPECT_EQ(FaceApplyMouthRow(f, 1), -1);
    ASSERT_EQ(FaceApplyMouthRow(f, 0), 1);
    EXPECT_EQ(f->mouth_row_active, 1);
    EXPECT_EQ(f->idle.fade.length, 100u);
    EXPECT_FLOAT_EQ(f->idle.fade.to[5], 0.2f);
    EXPECT_FLOAT_EQ(f->idle.fade.to[6], all ? 0.1f : 0.0f);
    EXPECT_EQ(f->idle.fade.to[0], 0.0f);

    Envelope env(std::vector<uint8_t>(44, 0), 30);
    ASSERT_EQ(FaceStartLipSync(f, &env.record, 100, 300), 1);
    EXPECT_EQ(f->mouth_row_state.trigger_a, 1);
    EXPECT_EQ(f->mouth_row_state.trigger_b, 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
    EXPECT_EQ(f->mouth_row_state.trigger_a, 1);  // row elapsed 0 is not past 100 - 100
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 30), 1);
    EXPECT_EQ(f->mouth_row_state.trigger_a, 0);
    EXPECT_EQ(f->idle.fade.length, 50u);
    EXPECT_FLOAT_EQ(f->idle.fade.to[5], 1.0f);
    EXPECT_FLOAT_EQ(f->idle.fade.to[6], all ? 0.5f : 0.0f);

    // Before the speech ends: past 100 + 1466 - 200 ms the closing fade.
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 1366), 1);
    EXPECT_EQ(f->mouth_row_state.trigger_b, 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 1367), 1);
    EXPECT_EQ(f->mouth_row_state.trigger_b, 0);
    EXPECT_EQ(f->idle.fade.length, 100u);
    EXPECT_FLOAT_EQ(f->idle.fade.to[5], 0.2f);

    // A negative row lets every layer go over 500 ms and ends the row.
    ASSERT_EQ(FaceApplyMouthRow(f, -1), 1);
    EXPECT_EQ(f->mouth_row_active, 0);
    EXPECT_EQ(f->idle.fade.length, 500u);
    EXPECT_EQ(f->idle.fade.to[5], 0.0f);
    EXPECT_EQ(f->idle.fade.wave_scale.to, 0.0f);

    // Cancelling a row with a fade of the host's own.
    ASSERT_EQ(FaceApplyMouthRow(f, 0), 1);
    ASSERT_EQ(FaceStartLipSync(f, &env.record, 100, 300), 1);
    const std::vector<float> targets(f->layer_count, 0.3f);
    ASSERT_EQ(FaceFadeLayersCancelRow(f, 200, targets.data(), 1.0f), 1);
    EXPECT_EQ(f->mouth_row_active, 0);
    EXPECT_EQ(f->mouth_row_state.trigger_a, 0);
    EXPECT_EQ(f->mouth_row_state.trigger_b, 0);
    EXPECT_FLOAT_EQ(f->idle.fade.to[5], 0.3f);
  }
}

}  // namespace
