// Idle motion on faces read from the sample model: the first update and
// the time rule, sway segments, blinks and their lid samples, the forced
// blink, looks, gaze jitter, oscillators, layer waves and the pose, with
// a scripted random source.
#include "face2d/runtime/anim/face_idle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/anim/idle_face.h"
#include "face2d/runtime/counting_hooks.h"
#include "face2d/runtime/face_random.h"
#include "face2d/runtime/face_system.h"

namespace {

using qv::test::CountingHooks;
using qv::test::IdleFace;
using qv::test::SampleFaceWithLayers;
using qv::test::ScriptedRandom;

constexpr uint32_t kT = 5000;  // time of the first update

float Sin(float degrees) { return static_cast<float>(std::sin(degrees * 3.14159265358979323846 / 180.0)); }

const float* LidRow(int kind) { return FaceGetSystem().lid_curves[kind]; }

// The draws of a first update, in the order the update takes them.
struct FirstDraws {
  int32_t sway_length = 0;  // r of all three channels
  int32_t sway_to = 50;     // r' of all three (50: target 0)
  int32_t depth = 0;
  int32_t interval = 0;
  int32_t kind = 3;                    // q; 3 gives no jump (3 mod 5)
  int32_t drift_x = 10, drift_y = 10;  // 10: no drift
};

void PushFirst(ScriptedRandom& random, const FirstDraws& d) {
  for (int c = 0; c < 3; ++c) random.Push({d.sway_length, d.sway_to});
  random.Push({d.depth, d.interval, d.kind});
  if (d.kind % 5 < 3) random.Push({10, 10});  // the blink's jump, none
  random.Push({d.drift_x, d.drift_y});
}

TEST(FaceRandomTest, DefaultIsThePortableGeneratorAndSourcesAreMasked) {
  FaceSeedRandom(1);
  const int32_t expected[5] = {16838, 5758, 10113, 17515, 31051};
  for (int32_t v : expected) EXPECT_EQ(FaceRandom(), v);
  {
    ScriptedRandom random;
    random.Push({0x7FFF, 0x18001, -1});
    EXPECT_EQ(FaceRandom(), 0x7FFF);
    EXPECT_EQ(FaceRandom(), 1);
    EXPECT_EQ(FaceRandom(), 0x7FFF);
  }
  FaceSeedRandom(1);
  EXPECT_EQ(FaceRandom(), 16838);
}

TEST(FaceIdleTest, FirstUpdateStartsSwayAndBlinkOnce) {
  struct Case {
    int32_t r;
    float speed, scale;
    uint32_t sway_ms, blink_ms;
  };
  const Case cases[] = {
      {0, 1.0f, 1.0f, 600, 1200},
      {49, 1.0f, 1.0f, 2070, 2670},
      {99, 1.0f, 1.0f, 2070, 2670},  // r mod 50
      {0, 0.5f, 2.0f, 300, 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    IdleFace face;
    for (int id = 3; id <= 5; ++id) ASSERT_EQ(FaceSetIdleValue(face.get(), id, c.speed), 1);
    ASSERT_EQ(FaceSetIdleValue(face.get(), 10, c.scale), 1);
    ScriptedRandom random;
    FirstDraws draws;
    draws.sway_length = c.r;
    draws.sway_to = 75;
    draws.interval = c.r;
    PushFirst(random, draws);
    const int expected_draws = static_cast<int>(random.queue.size());

    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    EXPECT_EQ(random.draws, expected_draws);
    for (const FaceSwayChannel& sway : face->idle.sway) {
      EXPECT_EQ(sway.segment_start, kT);
      EXPECT_EQ(sway.segment_length, c.sway_ms);
      EXPECT_FLOAT_EQ(sway.to, 3.0f);  // (0.75 - 0.5) x 2 x 6
      EXPECT_EQ(sway.value, 0.0f);
    }
    EXPECT_EQ(face->idle.blink.start, kT);
    EXPECT_EQ(face->idle.blink.interval, c.blink_ms);
    // A frame step of 0: the oscillators have not moved.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(face->idle.waves.phase[i], -90.0f);
    EXPECT_EQ(face->idle.last_update, kT);

    // The same time again, or an earlier one, changes nothing.
    std::vector<uint8_t> before(sizeof(FaceIdleState));
    std::memcpy(before.data(), &face->idle, before.size());
    const std::vector<float> values(face->pose.layer_values, face->pose.layer_values + face->layer_count);
    EXPECT_EQ(FaceUpdateIdleMotion(face.get(), kT), 0);
    EXPECT_EQ(FaceUpdateIdleMotion(face.get(), kT - 1), 0);
    EXPECT_EQ(random.draws, expected_draws);
    EXPECT_EQ(std::memcmp(before.data(), &face->idle, before.size()), 0);
    EXPECT_EQ(std::vector<float>(face->pose.layer_values, face->pose.layer_values + face->layer_count),
              values);
  }
}

TEST(FaceIdleTest, SwayEasesByChannelAndADisabledChannelHolds) {
  IdleFace face;
  ScriptedRandom random;
  FirstDraws draws;
  draws.sway_to = 75;  // every channel heads for 3 degrees over 600 ms
  PushFirst(random, draws);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);

  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 150), 1);
  const float ease2 = FaceEase2(0.25f), ease = FaceEase(0.25f);
  EXPECT_FLOAT_EQ(face->idle.sway[0].value, 3.0f * ease2);
  EXPECT_FLOAT_EQ(face->idle.sway[1].value, 3.0f * ease);
  EXPECT_FLOAT_EQ(face->idle.sway[2].value, 3.0f * ease2);
  // The head angles carry the sway (look gain 1, sway scale 1, no turn).
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(face->pose.head_angles[a], face->idle.sway[a].value);

  // Channel B is switched off: it finishes at its target and holds; A and C
  // start new segments from there.
  ASSERT_EQ(FaceSetIdleSwitch(face.get(), 1, 0), 1);
  random.Push({49, 0, 49, 0});  // A: 2070 ms to -6; C the same
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 600), 1);
  for (int c : {0, 2}) {
    EXPECT_EQ(face->idle.sway[c].segment_start, kT + 600);
    EXPECT_EQ(face->idle.sway[c].segment_length, 2070u);
    EXPECT_FLOAT_EQ(face->idle.sway[c].from, 3.0f);
    EXPECT_FLOAT_EQ(face->idle.sway[c].to, -6.0f);
    EXPECT_FLOAT_EQ(face->idle.sway[c].value, 3.0f);
  }
  EXPECT_EQ(face->idle.sway[1].segment_start, kT);
  EXPECT_FLOAT_EQ(face->idle.sway[1].value, 3.0f);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 5000), 1);
  EXPECT_FLOAT_EQ(face->idle.sway[1].value, 3.0f);
}

TEST(FaceIdleTest, BlinkKindFollowsTheWeights) {
  struct Case {
    int32_t w0, w1, w2;
    int32_t q;
    int32_t kind;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 2}, {0, 0, 1, 32767, 2}, {5, 1, 1, 4, 0}, {5, 1, 1, 5, 1},
      {5, 1, 1, 6, 2}, {5, 1, 1, 7, 0},     {0, 1, 0, 9, 1}, {1, 0, 0, 32766, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w0 << "," << c.w1 << "," << c.w2 << " q " << c.q);
    IdleFace face;
    ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, c.w0, c.w1, c.w2), 1);
    ScriptedRandom random;
    FirstDraws draws;
    draws.kind = c.q;
    PushFirst(random, draws);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    EXPECT_EQ(face->idle.blink.lid.kind, c.kind);
  }

  // With the built-in generator every blink over a minute is double.
  IdleFace face;
  ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, 0, 0, 1), 1);
  FaceSeedRandom(1);
  int blinks = 0;
  uint32_t start = 0;
  for (uint32_t t = kT; t < kT + 60000; t += 30) {
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), t), 1);
    if (face->idle.blink.start != start) {
      start = face->idle.blink.start;
      ++blinks;
      EXPECT_EQ(face->idle.blink.lid.kind, 2);
    }
  }
  EXPECT_GE(blinks, 20);
}

TEST(FaceIdleTest, BlinkDepthRangeDependsOnTheHalfClosureWeight) {
  struct Case {
    int32_t w1;
    int32_t r;
    float depth;
  };
  const Case cases[] = {
      {0, 0, 0.8f}, {0, 4096, 0.8f * 4096 / 32767 + 0.8f},   {0, 32767, 1.0f},
      {1, 0, 0.5f}, {1, 16383, 0.8f * 16383 / 32767 + 0.5f}, {1, 32767, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "w1 " << c.w1 << " r " << c.r);
    IdleFace face;
    ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, 5, c.w1, 1), 1);
    ScriptedRandom random;
    FirstDraws draws;
    draws.depth = c.r;
    PushFirst(random, draws);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    EXPECT_FLOAT_EQ(face->idle.blink.lid.depth, c.depth);
  }

  // Without half-closures every depth of a minute of blinks lies in 0.8..1.
  IdleFace face;
  ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, 5, 0, 1), 1);
  FaceSeedRandom(7);
  float lowest = 2.0f, highest = 0.0f;
  for (uint32_t t = kT; t < kT + 60000; t += 30) {
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), t), 1);
    lowest = std::min(lowest, face->idle.blink.lid.depth);
    highest = std::max(highest, face->idle.blink.lid.depth);
  }
  EXPECT_GE(lowest, 0.8f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_LT(lowest, 0.9f);  // the range is used, not one value
}

TEST(FaceIdleTest, LidSamplesSplitTheUpdateIntoQuarters) {
  IdleFace face;
  ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, 1, 0, 0), 1);
  ScriptedRandom random;
  PushFirst(random, FirstDraws{});  // depth 0.8, 1200 ms, kind 0
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(face->pose.lid_samples[0][j], 0.0f);

  // (last, now) since the blink began, and the four row indices.
  struct Step {
    uint32_t now;
    int indices[4];
  };
  const Step steps[] = {{40, {10, 20, 30, 40}}, {77, {49, 58, 67, 77}}, {80, {77, 78, 79, 80}}};
  const float weights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + s.now), 1);
    for (int e = 0; e < 2; ++e) {
      for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(face->pose.lid_samples[e][j], 0.8f * LidRow(0)[s.indices[j]]);
        EXPECT_FLOAT_EQ(face->pose.lid_weights[e][j], weights[j]);
      }
    }
  }
}

TEST(FaceIdleTest, HalfClosureRisesHoldsAndOpensAndPushesTheGazeDown) {
  IdleFace face;
  ASSERT_EQ(FaceSetBlinkWeights(face.get(), 11, 0, 1, 0), 1);
  ScriptedRandom random;
  FirstDraws draws;
  draws.interval = 49;  // 2670 ms: no second blink in this test
  PushFirst(random, draws);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
  ASSERT_EQ(face->idle.blink.lid.kind, 1);

  struct Step {
    uint32_t at;
    float newest;
  };
  const Step steps[] = {{50, 0.2f}, {100, 0.4f}, {600, 0.4f}, {1199, 0.4f}, {1250, 0.2f}, {1300, 0.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + s.at), 1);
    EXPECT_NEAR(face->pose.lid_samples[0][3], s.newest, 1e-6f);
    // The newest sample pushes the gaze down by 0.07 of it.
    if (s.newest > 0.0f) {
      EXPECT_NEAR(face->pose.gaze[0][1], -0.07f * face->pose.lid_samples[0][3], 1e-6f);
    }
  }

  // Across the mapped hold: last 1300 ms was index 500, so take 1199 and
  // 1250 again on a fresh blink: indices 399 and 450, quarters of 51.
  IdleFace again;
  ASSERT_EQ(FaceSetBlinkWeights(again.get(), 11, 0, 1, 0), 1);
  PushFirst(random, draws);
  ASSERT_EQ(FaceUpdateIdleMotion(again.get(), kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(again.get(), kT + 1199), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(again.get(), kT + 1250), 1);
  const int indices[4] = {411, 424, 437, 450};
  for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(again->pose.lid_samples[1][j], LidRow(1)[indices[j]]);
}

TEST(FaceIdleTest, ForcedBlinkReplacesTheTimersLidsForItsCurve) {
  struct Case {
    int32_t kind;
    float depth;
    float scale;  // of the row's values
  };
  const Case cases[] = {{2, 5.0f, 1.0f}, {0, 0.5f, 0.5f}, {0, -1.0f, 0.0f}, {1, 0.25f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    IdleFace face;
    ScriptedRandom random;
    FirstDraws draws;
    draws.interval = 49;
    PushFirst(random, draws);
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
    ASSERT_EQ(FaceForceBlink(face.get(), c.kind, c.depth), 1);
    const int before = random.draws;
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 30), 1);
    EXPECT_EQ(face->idle.forced_blink.start, kT + 30);
    EXPECT_GE(random.draws, before + 1);  // its jump chance
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 150), 1);
    const int indices[4] = {30, 60, 90, 120};
    for (int j = 0; j < 4; ++j) {
      EXPECT_FLOAT_EQ(face->pose.lid_samples[0][j], c.scale * LidRow(c.kind)[indices[j]]);
      EXPECT_FLOAT_EQ(face->pose.lid_samples[1][j], face->pose.lid_samples[0][j]);
    }
    // After 1024 ms it ends and the timer's lids return.
    ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 30 + 1024), 1);
    EXPECT_EQ(face->idle.forced_blink.active, 0);
    EXPECT_EQ(std::memcmp(face->pose.lid_samples[0], face->idle.blink.lid.samples, sizeof(float) * 4), 0);
  }

  IdleFace face;
  for (int32_t kind : {3, -1}) {
    EXPECT_EQ(FaceForceBlink(face.get(), kind, 1.0f), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  EXPECT_EQ(face->idle.forced_blink.active, 0);
}

TEST(FaceIdleTest, LookAtMovesGazeAndAnglesToTheirLimits) {
  struct Case {
    float u, v, gain;
    float gaze_x, gaze_y, angle_x, angle_y;
    float lid_floor, layer2_offset;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 1.0f, 0, 0, 0, 0, 0, 0},
      {1.0f, 0.0f, 1.0f, 0.07f, -0.05f, -8, -8, 0.3f, 0},
      {0.6f, 0.7f, 0.5f, 0.04f, 0.04f, 4, -2, 0, 0.4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
    IdleFace face;
    FaceContext* f = face.get();
    for (int id : {0, 1, 2, 12}) ASSERT_EQ(FaceSetIdleSwitch(f, id, 0), 1);  // no sway, no jitter
    ScriptedRandom random;
    PushFirst(random, FirstDraws{});  // a kind-0 blink of depth 0.5 at the first update
    ASSERT_EQ(FaceLookAt(f, 300, c.u, c.v, c.gain), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);

    // Halfway: gaze and angles linear, the gain eased.
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 75), 1);
    EXPECT_NEAR(f->idle.look.gaze_x.current, 0.25f * c.gaze_x, 1e-6f);
    EXPECT_NEAR(f->idle.look.angle_y.current, 0.25f * c.angle_y, 1e-5f);
    EXPECT_NEAR(f->idle.look.gain.current, 1.0f + FaceEase(0.25f) * (c.gain - 1.0f), 1e-6f);

    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 300), 1);
    EXPECT_NEAR(f->idle.look.gaze_x.current, c.gaze_x, 1e-6f);
    EXPECT_NEAR(f->idle.look.gaze_y.current, c.gaze_y, 1e-6f);
    EXPECT_NEAR(f->idle.look.angle_x.current, c.angle_x, 1e-5f);
    EXPECT_NEAR(f->idle.look.angle_y.current, c.angle_y, 1e-5f);
    EXPECT_NEAR(f->idle.look.layer2_offset, c.layer2_offset, 1e-6f);
    for (int e = 0; e < 2; ++e) {
      EXPECT_NEAR(f->pose.gaze[e][0], c.gaze_x, 1e-6f);
      EXPECT_NEAR(f->pose.gaze[e][1], c.gaze_y, 1e-6f);
    }
    EXPECT_NEAR(f->pose.head_angles[0], c.angle_x, 1e-5f);
    EXPECT_NEAR(f->pose.head_angles[1], c.angle_y, 1e-5f);
    // Layer 2 follows the look gain and the offset (its oscillator wave is
    // still 0 this close to the prepared phase).
    EXPECT_NEAR(f->pose.layer_values[2], c.layer2_offset, 1e-6f);
    // A downward look holds the lids at its floor: the blink's lid at
    // 305..320 ms lies below 0.3.
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 320), 1);
    for (int j = 0; j < 4; ++j) {
      const float raw = 0.5f * LidRow(0)[305 + 5 * j];
      ASSERT_LT(raw, 0.3f);
      EXPECT_NEAR(f->pose.lid_samples[0][j], std::max(raw, c.lid_floor), 1e-6f);
    }
  }
}

TEST(FaceIdleTest, GazeJitterStepIsLimitedPerUpdate) {
  struct Case {
    int32_t r;  // every draw: 20 jumps right, 0 left
    bool looking;
    float limit_x;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {20, false, 0.1f, {0.02f, 0.04f, 0.05f, 0.05f}},
      {0, false, 0.1f, {-0.02f, -0.04f, -0.05f, -0.05f}},
      {20, true, 0.1f, {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.05f}},
      {20, false, 0.03f, {0.02f, 0.03f, 0.03f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " looking " << c.looking);
    IdleFace face;
    FaceContext* f = face.get();
    ASSERT_EQ(FaceSetIdleValue(f, 14, c.limit_x), 1);
    // A look sideways (angle y only) makes the look active without a lid floor.
    if (c.looking) {
      ASSERT_EQ(FaceLookAt(f, 0, 0.0f, 0.5f, 1.0f), 1);
    }
    ScriptedRandom random;
    random.fallback = c.r;
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);  // first blink with a jump, and a drift
    EXPECT_NEAR(f->idle.gaze.x, c.xs[0], 1e-6f);
    for (size_t i = 1; i < c.xs.size(); ++i) {
      // A forced blink jumps again at every update: (r mod 21 - 10) x 0.005.
      ASSERT_EQ(FaceForceBlink(f, 0, 0.0f), 1);
      ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 30 * static_cast<uint32_t>(i)), 1);
      EXPECT_NEAR(f->idle.gaze.x, c.xs[i], 1e-6f) << i;
    }
  }
}

TEST(FaceIdleTest, OscillatorsAdvanceByTheirRatesAndWrap) {
  struct Case {
    int32_t on, on0;
    float scale_a, scale_b;
  };
  const Case cases[] = {{1, 1, 1.0f, 1.0f}, {1, 1, 2.0f, 0.5f}, {0, 1, 1.0f, 1.0f}, {1, 0, 1.0f, 1.0f}};
  const float rates[7] = {3.5f, 3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on << c.on0 << " " << c.scale_a << " " << c.scale_b);
    IdleFace face;
    FaceContext* f = face.get();
    ASSERT_EQ(FaceSetIdleSwitch(f, 16, c.on), 1);
    ASSERT_EQ(FaceSetIdleSwitch(f, 20, c.on0), 1);
    ASSERT_EQ(FaceSetIdleValue(f, 17, c.scale_a), 1);
    ASSERT_EQ(FaceSetIdleValue(f, 18, c.scale_b), 1);
    ScriptedRandom random;
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 60), 1);  // D = 2
    for (int i = 0; i < 7; ++i) {
      const bool moves = i == 0 ? c.on0 == 1 : c.on == 1;
      const float scale = i == 0 ? c.scale_b : c.scale_a;
      EXPECT_FLOAT_EQ(f->idle.waves.phase[i], moves ? -90.0f + 2.0f * rates[i] / scale : -90.0f) << i;
    }
  }

  // Phases lose 360 once they reach it: two steps of 100 frames.
  IdleFace face;
  ScriptedRandom random;
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 3000), 1);
  EXPECT_FLOAT_EQ(face->idle.waves.phase[0], 260.0f);
  ASSERT_EQ(FaceUpdateIdleMotion(face.get(), kT + 6000), 1);
  EXPECT_FLOAT_EQ(face->idle.waves.phase[0], 250.0f);
}

TEST(FaceIdleTest, LayerValuesComposeWavesGainsFadeAndLook) {
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  std::vector<float> gains(f->layer_count, 1.0f);
  gains[0] = 0.5f;
  gains[3] = 0.25f;
  ASSERT_EQ(FaceSetLayerGains(f, 19, gains.data()), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 300), 1);
  // The waves are taken from the phases before an update advances them.
  std::vector<float> p(f->idle.waves.phase, f->idle.waves.phase + 7);
  // Every layer fades to 0.1 more with the wave scale halved.
  std::vector<float> targets(f->layer_count, 0.1f);
  ASSERT_EQ(FaceFadeLayers(f, 100, targets.data(), 0.5f), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 330), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 430), 1);
  p.assign(f->idle.waves.phase, f->idle.waves.phase + 7);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 460), 1);
  const float waves[5] = {
      (0.3f + 0.3f * Sin(p[2])) * 0.5f,
      0.3f + 0.3f * Sin(p[3]),
      FaceEase(0.3f * (Sin(p[5]) + Sin(p[6])) + 0.1f),
      (0.25f * (Sin(p[1]) + Sin(p[4])) + 0.1f) * 0.25f,
      0.5f + 0.5f * Sin(p[0]),
  };
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f->pose.layer_values[i], 0.5f * waves[i] + 0.1f, 1e-5f) << i;
  // Oscillator 0 on: layer 4 is its wave alone.
  EXPECT_NEAR(f->pose.layer_values[4], waves[4], 1e-5f);
  // Layers 5..7 carry no wave: the fade's 0.1 (mouth keep 1, no shape).
  for (int i = 5; i < 8; ++i) EXPECT_NEAR(f->pose.layer_values[i], 0.1f, 1e-6f) << i;
}

TEST(FaceIdleTest, LayerWaveStopFadesLinearlyThenSwitchesOff) {
  // Layer 7: layers 5 and 6 share their phases with oscillators 5 and 6.
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  ASSERT_EQ(FaceSetLayerWave(f, 7, 0, 3.0f, 0.5f, 1), 1);
  ASSERT_EQ(FaceStartLayerWaves(f, kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  EXPECT_EQ(f->idle.waves.phase[7], -90.0f);  // not past its delay yet
  uint32_t t = kT;
  while (f->idle.waves.phase[7] < 200.0f) {
    t += 30;
    ASSERT_EQ(FaceUpdateIdleMotion(f, t), 1);
  }
  // A triangle up to the amplitude and back.
  EXPECT_NEAR(f->idle.waves.output[7], 0.5f * (360.0f - f->idle.waves.phase[7]) / 180.0f, 1e-6f);

  ASSERT_EQ(FaceStopLayerWaves(f, 500), 1);
  t += 30;
  ASSERT_EQ(FaceUpdateIdleMotion(f, t), 1);  // latches the stop here
  const uint32_t stop = t;
  for (uint32_t at = 30; at < 500; at += 30) {
    ASSERT_EQ(FaceUpdateIdleMotion(f, stop + at), 1);
    const float fade = 1.0f - static_cast<float>(at) / 500.0f;
    const float phase = f->idle.waves.phase[7];
    EXPECT_NEAR(f->idle.waves.output[7], fade * 0.5f * (360.0f - phase) / 180.0f, 1e-5f) << at;
    EXPECT_NEAR(f->pose.layer_values[7], f->idle.waves.output[7], 1e-6f);
    EXPECT_EQ(f->idle.waves.active, 1);
  }
  ASSERT_EQ(FaceUpdateIdleMotion(f, stop + 500), 1);
  EXPECT_EQ(f->idle.waves.active, 0);
  EXPECT_EQ(f->idle.waves.stopping, 0);
  EXPECT_EQ(f->idle.waves.output[7], 0.0f);
  const float phase = f->idle.waves.phase[7];
  ASSERT_EQ(FaceUpdateIdleMotion(f, stop + 900), 1);
  EXPECT_EQ(f->idle.waves.phase[7], phase);
  EXPECT_EQ(f->pose.layer_values[7], 0.0f);

  // Stopping waves that do not run does nothing.
  ASSERT_EQ(FaceStopLayerWaves(f, 500), 1);
  EXPECT_EQ(f->idle.waves.stopping, 0);
}

TEST(FaceIdleTest, LayerWavesWaitForTheirDelayAndMoveBackWhileStopping) {
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  ASSERT_EQ(FaceSetLayerWave(f, 7, 100, 3.0f, 1.0f, 1), 1);
  ASSERT_EQ(FaceStartLayerWaves(f, kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 90), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 100), 1);
  EXPECT_EQ(f->idle.waves.phase[7], -90.0f);
  EXPECT_FLOAT_EQ(f->idle.waves.output[7], -0.5f);  // below 0 before it rises
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 130), 1);
  EXPECT_FLOAT_EQ(f->idle.waves.phase[7], -87.0f);
  // While stopping, a phase below 180 moves back.
  ASSERT_EQ(FaceStopLayerWaves(f, 1000), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 160), 1);
  EXPECT_FLOAT_EQ(f->idle.waves.phase[7], -90.0f);
  // A stop of no length ends the waves at the next update.
  ASSERT_EQ(FaceStartLayerWaves(f, kT + 160), 1);
  ASSERT_EQ(FaceStopLayerWaves(f, 0), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 190), 1);
  EXPECT_EQ(f->idle.waves.active, 0);
  EXPECT_EQ(f->idle.waves.output[7], 0.0f);
}

TEST(FaceIdleTest, FewLayersKeepTheOscillatorsAndSkipMissingMouthLayers) {
  IdleFace face(SampleFaceWithLayers(3));
  FaceContext* f = face.get();
  ASSERT_EQ(f->layer_count, 3);
  ScriptedRandom random;
  for (uint32_t t = kT; t < kT + 3000; t += 30) ASSERT_EQ(FaceUpdateIdleMotion(f, t), 1);
  EXPECT_NE(f->idle.waves.phase[6], -90.0f);  // oscillator 6 runs without a layer 6
  EXPECT_NEAR(f->pose.layer_values[0], f->idle.waves.output[0], 1e-6f);
  EXPECT_EQ(FaceSetMouthLayers(f, 0, 1, 3), -1);
  EXPECT_EQ(FaceSetMouthLayers(f, 0, -1, 2), -1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
  EXPECT_EQ(FaceSetMouthLayers(f, 0, 1, 2), 1);
}

TEST(FaceIdleTest, InitTakesTwelveArraysAndGivesThemAllBack) {
  const std::vector<uint8_t> bytes = qv::test::BuildFaceModel(qv::test::SampleFacePlan());
  ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1);
  FaceContext face{};
  const uint8_t* tables = nullptr;
  ASSERT_EQ(FaceReadBody(bytes.data(), bytes.size(), &face, &tables), 1);
  {
    CountingHooks hooks;
    ASSERT_EQ(FaceInitIdleMotion(&face), 1);
    EXPECT_EQ(hooks.allocations(), 12);
    for (size_t bytes_taken : hooks.sizes) EXPECT_EQ(bytes_taken, 32u);  // 8 layers of 4 bytes
    ASSERT_EQ(FaceInitIdleMotion(&face), 1);                             // again: the first arrays go back
    EXPECT_EQ(hooks.live.size(), 12u);
    FaceFreeIdleMotion(&face);
    EXPECT_TRUE(hooks.live.empty());
    EXPECT_EQ(hooks.bad_frees, 0);
    EXPECT_EQ(FaceUpdateIdleMotion(&face, kT), 0);
  }
  for (int fail = 0; fail < 12; ++fail) {
    SCOPED_TRACE(fail);
    CountingHooks hooks;
    hooks.fail_at = fail;
    EXPECT_EQ(FaceInitIdleMotion(&face), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    EXPECT_TRUE(hooks.live.empty());
    EXPECT_EQ(face.pose.layer_values, nullptr);
    EXPECT_EQ(FaceUpdateIdleMotion(&face, kT), 0);
  }
  FaceReleaseModel(&face);
  FaceShutdownSystem();
}

}  // namespace
