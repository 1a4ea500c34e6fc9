// Idle-motion settings by identifier and the steering operations: the
// rules of each setting, the settings block, head turn and shift, eye
// lock and closure, look limits and the layer-wave table and waves.
#include "face2d/runtime/anim/face_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/idle_face.h"
#include "face2d/runtime/face_system.h"

namespace {

using qv::test::IdleFace;
using qv::test::ScriptedRandom;

// Time of the first idle update in most tests, in milliseconds. Requests made before an update
// start counting from that update, so offsets from kT read as elapsed time.
constexpr uint32_t kT = 5000;

// Speeds and scales (3 to 5, 10, 13, 17, 18) refuse 0, though a negative speed such as -1 for
// setting 4 is accepted. Amplitudes (6, 8) and limits (14, 15) take 0 as well.
TEST(FaceControlsTest, FloatSettingsKeepTheirRules) {
  struct Case {
    int32_t id;
    float value;
    int result;  // 0: refused with error 1, the old value kept
    float prepared;
  };
  const Case cases[] = {
      {3, 0.0f, 0, 1.0f},  {3, 2.5f, 1, 1.0f},  {4, -1.0f, 1, 1.0f},  {5, 0.0f, 0, 1.0f},
      {6, 0.0f, 1, 6.0f},  {8, -3.0f, 1, 6.0f}, {10, 0.0f, 0, 1.0f},  {10, 0.5f, 1, 1.0f},
      {13, 0.0f, 0, 1.0f}, {14, 0.0f, 1, 0.1f}, {15, 0.2f, 1, 0.05f}, {17, 0.0f, 0, 1.0f},
      {18, 0.0f, 0, 1.0f}, {18, 4.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    // A new face per case, so that a refused value can be compared with the prepared one and not
    // with what an earlier case stored.
    IdleFace face;
    EXPECT_EQ(FaceGetIdleValue(face.get(), c.id), c.prepared);
    EXPECT_EQ(FaceSetIdleValue(face.get(), c.id, c.value), c.result);
    EXPECT_EQ(FaceGetLastError(), c.result == 1 ? kFaceErrorNone : kFaceErrorBadArgument);
    EXPECT_EQ(FaceGetIdleValue(face.get(), c.id), c.result == 1 ? c.value : c.prepared);
  }

  // Identifiers that name no float setting.
  IdleFace face;
  // These numbers belong to switches, blink weights or layer gains, or lie outside the range. The
  // getter answers 0 for them, which a real setting may hold too, so only the error tells the two
  // apart.
  for (int32_t id : {-1, 0, 2, 9, 11, 12, 16, 19, 20, 21}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FaceSetIdleValue(face.get(), id, 1.0f), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(FaceGetIdleValue(face.get(), id), 0.0f);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
}

// Switches, floats, weights and gains share one numbering, and each accessor accepts only its own
// identifiers. Reading a wrong switch gives -1, since 0 is a valid state.
TEST(FaceControlsTest, SwitchesAndBlinkWeightsKeepTheirRules) {
  IdleFace face;
  FaceContext* f = face.get();
  // Each switch lands on its own channel.
  struct Switch {
    int32_t id;
    const int32_t* field;
  };
  const Switch switches[] = {
      {0, &f->idle.sway[0].enabled},
      {1, &f->idle.sway[1].enabled},
      {2, &f->idle.sway[2].enabled},
      {9, &f->idle.blink.enabled},
      {12, &f->idle.gaze.enabled},
      {16, &f->idle.waves.oscillators_enabled},
      {20, &f->idle.waves.oscillator0_enabled},
  };
  for (const Switch& s : switches) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(FaceGetIdleSwitch(f, s.id), 1);
    // 7 instead of 1 shows that a switch stores the number as given, without reducing it to 0 or
    // 1. Comparing through the field pointer also proves that the identifier reached the right
    // channel.
    EXPECT_EQ(FaceSetIdleSwitch(f, s.id, 7), 1);
    EXPECT_EQ(*s.field, 7);
    EXPECT_EQ(FaceGetIdleSwitch(f, s.id), 7);
  }
  for (int32_t id : {-1, 3, 10, 11, 19, 21}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(FaceSetIdleSwitch(f, id, 1), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(FaceGetIdleSwitch(f, id), -1);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }

  struct Weights {
    int32_t id, w0, w1, w2;
    int result;
  };
  // At least one weight must be above 0 and none may be negative: -1, 5, 5 is refused although it
  // adds up to 9. Identifier 10 is refused even with good weights, because only 11 names them.
  const Weights weights[] = {
      {11, 0, 0, 0, 0}, {11, -1, 5, 5, 0}, {11, 5, 5, -1, 0},
      {10, 1, 1, 1, 0}, {11, 0, 0, 3, 1},  {11, 2, 3, 4, 1},
  };
  // Starts at the prepared weights and follows each accepted case, as all cases run on the same
  // face. After a refusal it therefore still holds what must have been kept.
  int32_t expected[3] = {5, 1, 1};
  for (const Weights& w : weights) {
    SCOPED_TRACE(testing::Message() << w.id << ": " << w.w0 << "," << w.w1 << "," << w.w2);
    EXPECT_EQ(FaceSetBlinkWeights(f, w.id, w.w0, w.w1, w.w2), w.result);
    EXPECT_EQ(FaceGetLastError(), w.result == 1 ? kFaceErrorNone : kFaceErrorBadArgument);
    if (w.result == 1) {
      expected[0] = w.w0;
      expected[1] = w.w1;
      expected[2] = w.w2;
    }
    int32_t got[3] = {};
    ASSERT_EQ(FaceGetBlinkWeights(f, 11, got), 1);
    EXPECT_EQ(std::memcmp(got, expected, sizeof got), 0);
  }
  int32_t got[3] = {};
  EXPECT_EQ(FaceGetBlinkWeights(f, 12, got), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
}

// A block is not all or nothing. Each field goes through the rule of its single setter; a broken
// one keeps its old value while the others are written, and the result is 0 with an error if any
// field was refused.
TEST(FaceControlsTest, SettingsBlockWritesEveryFieldAndKeepsTheBrokenOnes) {
  IdleFace face;
  FaceContext* f = face.get();
  // Value initialisation zeroes the fields not set below, which is how blink weights 1 and 2 come
  // to be 0 and make the whole triple invalid.
  FaceIdleSettings in{};
  in.sway_enabled[0] = 0;
  in.sway_enabled[1] = 1;
  in.sway_enabled[2] = 0;
  in.sway_speed[0] = 2.0f;
  in.sway_speed[1] = 0.0f;  // broken: kept at 1
  in.sway_speed[2] = 3.0f;
  in.sway_amplitude[0] = 1.0f;
  in.sway_amplitude[1] = 2.0f;
  in.sway_amplitude[2] = 0.0f;
  in.blink_enabled = 0;
  in.blink_interval_scale = 1.5f;
  in.blink_weights[0] = 0;  // broken: all 0, kept at 5, 1, 1
  in.gaze_enabled = 0;
  in.gaze_time_scale = 2.0f;
  in.gaze_limit_x = 0.2f;
  in.gaze_limit_y = 0.3f;
  in.oscillators_enabled = 0;
  in.oscillator0_enabled = 1;
  in.oscillator_scale_a = 0.0f;  // broken: kept at 1
  in.oscillator_scale_b = 4.0f;
  EXPECT_EQ(FaceApplyIdleSettings(f, &in), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);

  const int32_t switches[][2] = {{0, 0}, {1, 1}, {2, 0}, {9, 0}, {12, 0}, {16, 0}, {20, 1}};
  for (const auto& s : switches) EXPECT_EQ(FaceGetIdleSwitch(f, s[0]), s[1]) << s[0];
  // Pairs of identifier and expected value. The identifiers are stored as floats to share the
  // array; whole numbers this small are exact, so the cast back loses nothing. Settings 4 and 17
  // show the kept prepared value 1.
  const float values[][2] = {{3, 2.0f},  {4, 1.0f},  {5, 3.0f},  {6, 1.0f},  {7, 2.0f},  {8, 0.0f},
                             {10, 1.5f}, {13, 2.0f}, {14, 0.2f}, {15, 0.3f}, {17, 1.0f}, {18, 4.0f}};
  for (const auto& v : values) EXPECT_EQ(FaceGetIdleValue(f, static_cast<int32_t>(v[0])), v[1]) << v[0];
  int32_t weights[3] = {};
  ASSERT_EQ(FaceGetBlinkWeights(f, 11, weights), 1);
  EXPECT_EQ(weights[0], 5);
  EXPECT_EQ(weights[1], 1);
  EXPECT_EQ(weights[2], 1);

  // The model's own block, as the reader keeps it, is accepted whole.
  EXPECT_EQ(FaceApplyIdleSettings(f, &f->idle_settings), 1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
  // A null block is refused with an error, unlike a null layer-wave table, which returns -1 and
  // raises none.
  EXPECT_EQ(FaceApplyIdleSettings(f, nullptr), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
}

TEST(FaceControlsTest, LayerGainsAreClampedAndNeedTheirIdentifier) {
  IdleFace face;
  FaceContext* f = face.get();
  const std::vector<float> in = {-1.0f, 0.25f, 2.0f, 1.0f, 0.5f, 0.0f, 0.75f, 3.0f};
  // The gain calls take a bare pointer without a length and work on one value per layer, so the
  // array has to match the face's layer count exactly.
  ASSERT_EQ(static_cast<size_t>(f->layer_count), in.size());
  // Gains are limited to 0..1 instead of being refused: -1 becomes 0, while 2 and 3 become 1.
  EXPECT_EQ(FaceSetLayerGains(f, 19, in.data()), 1);
  std::vector<float> out(in.size());
  EXPECT_EQ(FaceGetLayerGains(f, 19, out.data()), 1);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.25f, 1.0f, 1.0f, 0.5f, 0.0f, 0.75f, 1.0f}));
  EXPECT_EQ(FaceSetLayerGains(f, 18, in.data()), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  EXPECT_EQ(FaceGetLayerGains(f, 20, out.data()), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
}

// The head angle is the sway times its scale plus the eased turn; the shift eases the offset in
// the same way. A negative length is refused for both.
TEST(FaceControlsTest, HeadTurnAndShiftEaseAndScaleTheSway) {
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  // A constant random source pushes the sways away from 0, so a sway that is wrongly dropped or
  // scaled would show in the angles.
  random.fallback = 99;  // every sway heads for +5.88 degrees
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  EXPECT_EQ(FaceTurnHead(f, -1, 1, 2, 3, 1), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  EXPECT_EQ(FaceShiftHead(f, -1, 1, 2, 3, 4), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);

  ASSERT_EQ(FaceTurnHead(f, 400, 10.0f, -20.0f, 4.0f, 5.0f), 1);  // sway scale clamped to 1
  ASSERT_EQ(FaceShiftHead(f, 400, 0.1f, 0.2f, 0.3f, 9.0f), 1);
  // The turn and the shift begin at this update, not at the call, so 100 ms later they are 100 /
  // 400 = 0.25 along and the weight is FaceEase(0.25). The sway is expected at full size because
  // the requested scale of 5 was limited to 1.
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 30), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 130), 1);
  const float w = FaceEase(0.25f);
  const float turn[3] = {10.0f * w, -20.0f * w, 4.0f * w};
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(f->pose.head_angles[a], f->idle.sway[a].value + turn[a], 1e-4f) << a;
    EXPECT_NEAR(f->pose.head_offset[a], (0.1f + 0.1f * a) * w, 1e-6f) << a;
  }
  EXPECT_EQ(f->idle.head_shift.values[3].to, 9.0f);  // kept, drives nothing

  // A turn with sway scale 0 removes the sway once reached.
  ASSERT_EQ(FaceTurnHead(f, 100, 1.0f, 2.0f, 3.0f, 0.0f), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 160), 1);
  // The new turn runs from kT + 160 to kT + 260, while the earlier shift ends at kT + 430. Waiting
  // until kT + 500 lets both finish, leaving exactly the turn's 1, 2, 3 once the sway scale is 0.
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 500), 1);  // the turn and the shift are done
  for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(f->pose.head_angles[a], 1.0f + a);
  EXPECT_FLOAT_EQ(f->pose.head_offset[2], 0.3f);
}

// A length of 0 is refused here along with negative ones, whereas FaceLookAt accepts 0.
TEST(FaceControlsTest, EyeClosureEasesToItsClampedTarget) {
  IdleFace face;
  FaceContext* f = face.get();
  ScriptedRandom random;
  for (int32_t length : {0, -5}) {
    EXPECT_EQ(FaceSetEyeClosure(f, length, 1.0f), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
  ASSERT_EQ(FaceSetEyeClosure(f, 200, 3.0f), 1);
  // The first update only starts the 200 ms ease, so the closure is still 0. Half way it is 0.5 on
  // both eyes, and at the end 1, because the target of 3 was limited to 1. The open value is then
  // 0.
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  EXPECT_EQ(f->pose.closure[0], 0.0f);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 100), 1);
  EXPECT_FLOAT_EQ(f->pose.closure[0], 0.5f);
  EXPECT_FLOAT_EQ(f->pose.closure[1], 0.5f);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 200), 1);
  EXPECT_EQ(f->pose.closure[0], 1.0f);
  EXPECT_EQ(f->idle.closure.open, 0.0f);
}

TEST(FaceControlsTest, EyeLockHoldsTheGazeAgainstTheHead) {
  IdleFace face;
  FaceContext* f = face.get();
  // With the jitter off, the gaze comes only from the look and the lock, so it can be compared
  // exactly. The constant random source still keeps the head swaying, which gives the lock
  // something to counter.
  ASSERT_EQ(FaceSetIdleSwitch(f, 12, 0), 1);  // no jitter
  ScriptedRandom random;
  random.fallback = 99;
  EXPECT_EQ(FaceLockEyes(f, -1, 1, 1, 1, 1), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);

  struct Case {
    float u, v;
    int32_t mode;
    float gaze_x, gaze_y;
  };
  // The targets fit 0.4 times the distance from the middle 0.5: 0.25 gives -0.1 and 0.6 gives
  // 0.04. The 1.0 of the first case would give 0.2 and is held to 0.1 across and 0.07 up. A
  // positive mode is stored as 1.
  const Case cases[] = {
      {1.0f, 1.0f, 1, 0.1f, 0.07f}, {0.25f, 0.5f, 3, -0.1f, 0.0f}, {0.6f, 0.4f, 0, 0.04f, -0.04f}};
  uint32_t t = kT;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(FaceLockEyes(f, 100, c.u, c.v, 0.5f, c.mode), 1);
    // This update starts the 100 ms ease and the next one completes it. Time then moves on by 200
    // ms so that each case begins after the one before has finished.
    ASSERT_EQ(FaceUpdateIdleMotion(f, t), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, t + 100), 1);
    t += 200;
    EXPECT_EQ(f->idle.lock.mode, c.mode > 0 ? 1 : 0);
    EXPECT_NEAR(f->idle.lock.gaze_x.current, c.gaze_x, 1e-6f);
    EXPECT_NEAR(f->idle.lock.gaze_y.current, c.gaze_y, 1e-6f);
    if (c.mode > 0) {
      // The gaze counters the head's turn.
      EXPECT_NEAR(f->pose.gaze[0][0], c.gaze_x + 0.004f * f->pose.head_angles[1], 1e-6f);
      EXPECT_NEAR(f->pose.gaze[1][1], c.gaze_y - 0.001f * f->pose.head_angles[0], 1e-6f);
    } else {
      // Done and unlocked: the look's gaze (straight ahead) again.
      EXPECT_EQ(f->pose.gaze[0][0], 0.0f);
      EXPECT_EQ(f->pose.gaze[0][1], 0.0f);
    }
  }
}

// Seven distinct values make a swapped pair of arguments or fields show up. The order is upper
// then lower for gaze x, gaze y and the angle, with one more value at the end.
TEST(FaceControlsTest, LookLimitsAreStoredInOrderAndBoundTheLook) {
  IdleFace face;
  FaceContext* f = face.get();
  float v[7] = {};
  ASSERT_EQ(FaceGetLookLimits(f, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 1);
  const float prepared[7] = {0.07f, -0.07f, 0.05f, -0.05f, 8.0f, -8.0f, -0.0375f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v[i], prepared[i]) << i;

  ASSERT_EQ(FaceSetLookLimits(f, 0.02f, -0.01f, 0.03f, -0.04f, 5.0f, -2.0f, -0.1f), 1);
  ASSERT_EQ(FaceGetLookLimits(f, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 1);
  const float set[7] = {0.02f, -0.01f, 0.03f, -0.04f, 5.0f, -2.0f, -0.1f};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(v[i], set[i]) << i;
  EXPECT_EQ(FaceLookAt(f, -1, 0, 0, 1), 0);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  // Looking at the corner 0, 0 picks the lower gaze limits -0.01 and -0.04. Head angle x goes to
  // the lower angle limit -2, but angle y goes to the upper one, 5. The gain of 2 is limited to 1.
  // Targets are set by the call itself, so no update is needed.
  ASSERT_EQ(FaceLookAt(f, 0, 0.0f, 0.0f, 2.0f), 1);
  EXPECT_EQ(f->idle.look.gaze_x.to, -0.01f);
  EXPECT_EQ(f->idle.look.gaze_y.to, -0.04f);
  EXPECT_EQ(f->idle.look.angle_x.to, -2.0f);
  EXPECT_EQ(f->idle.look.angle_y.to, 5.0f);
  EXPECT_EQ(f->idle.look.gain.to, 1.0f);
}

// Reverses the bytes of each field in a copy, giving the table as the other byte order would store
// it. The layer passes through uint32_t so that negative numbers keep their bits: -1 stays -1,
// while 6 becomes 0x06000000.
FaceLayerWaveTable SwappedTable(const FaceLayerWaveTable& table) {
  FaceLayerWaveTable out = table;
  for (FaceLayerWave& e : out.entries) {
    e.layer = static_cast<int32_t>(FaceSwapValue32(static_cast<uint32_t>(e.layer)));
    e.delay = FaceSwapValue32(e.delay);
    e.speed = FaceSwapFloat(e.speed);
    e.amplitude = FaceSwapFloat(e.amplitude);
  }
  return out;
}

// Runs the same table in both byte orders and expects the same result. Entries that name no usable
// layer are skipped without failing the call, and the entries left at zero count as unused.
TEST(FaceControlsTest, LayerWaveTableKeepsToTheLayers) {
  FaceLayerWaveTable table{};
  table.entries[0] = {6, 100, 3.0f, 0.5f};
  table.entries[1] = {8, 10, 2.0f, 1.0f};   // at the layer count: ignored
  table.entries[2] = {3, 20, 9.0f, 2.0f};   // below 5: stored, moves nothing
  table.entries[3] = {-1, 30, 4.0f, 1.0f};  // unused
  table.entries[4] = {-2, 30, 4.0f, 1.0f};  // outside the layers
  table.entries[5] = {0, 40, 4.0f, 1.0f};   // unused
  for (int swapped = 0; swapped < 2; ++swapped) {
    SCOPED_TRACE(swapped);
    IdleFace face;
    FaceContext* f = face.get();
    // The table doesn't name layer 7, so this wave shows that applying a table first resets the
    // layers: it ends up disabled, with speed 1 and delay 0.
    ASSERT_EQ(FaceSetLayerWave(f, 7, 5, 7.0f, 7.0f, 1), 1);  // reset by the table
    const FaceLayerWaveTable given = swapped != 0 ? SwappedTable(table) : table;
    ASSERT_EQ(FaceSetLayerWaveTable(f, &given, swapped), 1);
    // A reference, so the phases checked after the updates below are the live ones and not a copy
    // taken here.
    const FaceLayerWaves& w = f->idle.waves;
    EXPECT_EQ(w.enabled[6], 1);
    EXPECT_EQ(w.delay[6], 100u);
    EXPECT_EQ(w.speed[6], 3.0f);
    EXPECT_EQ(w.amplitude[6], 0.5f);
    EXPECT_EQ(w.enabled[3], 1);
    EXPECT_EQ(w.speed[3], 9.0f);
    EXPECT_EQ(w.enabled[7], 0);
    EXPECT_EQ(w.speed[7], 1.0f);
    EXPECT_EQ(w.delay[7], 0u);
    EXPECT_EQ(w.enabled[5], 0);
    EXPECT_EQ(w.enabled[0], 0);

    // Layer 3 keeps following its oscillator alone.
    ScriptedRandom random;
    ASSERT_EQ(FaceStartLayerWaves(f, kT), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
    ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 300), 1);
    // In 300 ms the phase moves from -90 by 10 x 2.3 = 23 to -67. The speed of 9 stored for layer
    // 3 has no part in it. Layer 6 has passed its delay of 100 ms, so its own wave has begun to
    // move.
    EXPECT_FLOAT_EQ(w.phase[3], -90.0f + 10.0f * 2.3f);
    EXPECT_GT(w.phase[6], -90.0f);
  }
  IdleFace face;
  EXPECT_EQ(FaceSetLayerWaveTable(face.get(), nullptr, 0), -1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
}

TEST(FaceControlsTest, SingleLayerWavesKeepToLayersFiveAndUp) {
  IdleFace face;
  FaceContext* f = face.get();
  struct Case {
    int32_t layer;
    int result;
  };
  // The accepted range runs from 5 up to the layer count of 8, exclusive. Layer 4 is refused and,
  // as checked after the loop, keeps its prepared state.
  const Case cases[] = {{-1, 0}, {0, 0}, {4, 0}, {5, 1}, {7, 1}, {8, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    EXPECT_EQ(FaceSetLayerWave(f, c.layer, 10, 2.0f, 0.5f, 1), c.result);
    EXPECT_EQ(FaceGetLastError(), c.result == 1 ? kFaceErrorNone : kFaceErrorBadArgument);
  }
  EXPECT_EQ(f->idle.waves.enabled[4], 0);
  EXPECT_EQ(f->idle.waves.speed[4], 1.0f);

  // A reset zeroes phase, gain and output of a wave layer only.
  ScriptedRandom random;
  ASSERT_EQ(FaceStartLayerWaves(f, kT), 1);
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT), 1);
  // Layer 7 was enabled above with a delay of 10, so 300 ms is enough for its wave to start before
  // the reset.
  ASSERT_EQ(FaceUpdateIdleMotion(f, kT + 300), 1);
  const float phase2 = f->idle.waves.phase[2];
  // All three resets report success, even for layer 2, which only follows its oscillator, and
  // layer 8, which doesn't exist. Only layer 7 is cleared; layer 2 keeps the phase saved above and
  // its gain of 1.
  ASSERT_EQ(FaceResetLayerWave(f, 7), 1);
  ASSERT_EQ(FaceResetLayerWave(f, 2), 1);
  ASSERT_EQ(FaceResetLayerWave(f, 8), 1);
  EXPECT_EQ(f->idle.waves.phase[7], 0.0f);
  EXPECT_EQ(f->idle.waves.gain[7], 0.0f);
  EXPECT_EQ(f->idle.waves.output[7], 0.0f);
  EXPECT_EQ(f->idle.waves.phase[2], phase2);
  EXPECT_EQ(f->idle.waves.gain[2], 1.0f);
}

}  // namespace
