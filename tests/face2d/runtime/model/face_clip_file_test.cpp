// The clip file reader over clips of the clip writer: the version rules,
// the loop clamps, the idle settings, the host values, byte order, the
// measured sizes, the refusals and the memory it takes and gives back.
#include "face2d/runtime/model/face_clip_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "face2d/runtime/counting_hooks.h"
#include "face2d/runtime/model/face_model.h"
#include "support/face_clip_writer.h"

namespace {

using qv::test::BuildFaceClip;
using qv::test::FaceClipLayout;
using qv::test::FaceClipPlan;
using qv::test::SampleClipPlan;

// Load remembers every clip it returns and TearDown frees them, so a test may stop at a failed
// ASSERT without leaking. TearDown runs before the hooks member is destroyed, so the clips are
// freed while it still exists. A test that frees a clip itself must call FaceLoadClip directly, or
// the clip would be freed twice.
class ClipFileTest : public ::testing::Test {
 protected:
  FaceClip* Load(const std::vector<uint8_t>& bytes) {
    FaceClip* clip = FaceLoadClip(bytes.data(), bytes.size());
    if (clip != nullptr) clips_.push_back(clip);
    return clip;
  }
  void TearDown() override {
    for (FaceClip* clip : clips_) FaceFreeClip(clip);
  }
  qv::test::CountingHooks hooks;

 private:
  std::vector<FaceClip*> clips_;
};

// Overwrites four bytes in the host's byte order, so it suits clips built unswapped. An offset too
// near the end changes nothing, and the case then fails because the clip still loads.
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &value, 4);
}

// Compares the raw bytes, so every field is covered without naming it and a field added later is
// included.
bool SameSettings(const FaceIdleSettings& a, const FaceIdleSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A version 1 clip stores neither loop section nor settings: 10 keyframes loop over 0 to 8, and
// the idle settings are the defaults.
TEST_F(ClipFileTest, AVersionOneClipLoopsOverAllButItsLastKeyWithTheDefaults) {
  FaceClipPlan plan = SampleClipPlan(10);
  plan.version = 1;
  plan.keys[4].layers.assign(32, 0.0f);
  // Only the last layer and the last parameter are set. If the reader got a track count or offset
  // wrong, the values would turn up in another place.
  plan.keys[4].layers[31] = 0.9f;
  plan.keys[4].params.assign(35, 0.0f);
  plan.keys[4].params[34] = 0.8f;
  FaceClip* clip = Load(BuildFaceClip(plan));
  ASSERT_NE(clip, nullptr) << FaceGetLastError();
  EXPECT_EQ(clip->key_count, 10);
  EXPECT_EQ(clip->layer_count, 32);
  EXPECT_EQ(clip->param_count, 35);
  EXPECT_EQ(clip->loop_first, 0);
  EXPECT_EQ(clip->loop_last, 8);
  EXPECT_TRUE(SameSettings(clip->idle_settings, FaceDefaultIdleSettings()));
  EXPECT_EQ(clip->host_a, 0.0f);
  EXPECT_EQ(clip->host_b, 0.0f);
  EXPECT_EQ(clip->format_values[0], 0.5f);
  EXPECT_EQ(clip->format_values[1], 0.5f);
  const FaceClipKey& key = clip->keys[4];
  // The head angle equals the keyframe's index, which shows that keyframe 4 was read and not a
  // neighbour.
  EXPECT_EQ(key.head_angles[0], 4.0f);
  EXPECT_EQ(key.layer_values[31], 0.9f);
  EXPECT_EQ(key.params[34], 0.8f);
  // Parameters past the 35 stored ones read as 0, although the keyframe has room for more.
  EXPECT_EQ(key.params[35], 0.0f);
  EXPECT_FLOAT_EQ(key.scale, 1.4f);
  // Version 1 has no tracks for keep weights or variants, so both stay 0.
  EXPECT_EQ(key.keep_head, 0.0f);
  EXPECT_EQ(key.variants[0], 0);
}

TEST_F(ClipFileTest, LoopSectionsAreClampedOntoKeyframesThatExist) {
  struct Case {
    // first and end are the stored values, and end is exclusive: a stored 10 makes keyframe 9 the
    // last. An end past the clip falls back to the last keyframe but one, 38 of 40, as in version
    // 1.
    int32_t keys, first, end, loop_first, loop_last;
  };
  const Case cases[] = {
      {40, 50, 60, 0, 38},  // both past the clip
      {40, 5, 10, 5, 9},    // as stored
      {40, 12, 10, 9, 9},   // first past last: first := last
      {10, 0, 0, 0, 0},     // last -1, then first -1: both on keyframe 0
      {1, 0, 1, 0, 0},      // a single keyframe
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    FaceClipPlan plan = SampleClipPlan(c.keys);
    // Version 2 is used because the loop section is stored there, whereas version 1 works it out
    // from the number of keyframes.
    plan.version = 2;
    plan.loop_first = c.first;
    plan.loop_end = c.end;
    FaceClip* clip = Load(BuildFaceClip(plan));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->loop_first, c.loop_first);
    EXPECT_EQ(clip->loop_last, c.loop_last);
  }
}

// Runs each version with and without a stored settings block. The plan's values differ from what
// the rules must produce, so copying the block as it stands would fail.
TEST_F(ClipFileTest, IdleSettingsFollowTheVersionAndTheFlag) {
  FaceClipPlan plan = SampleClipPlan(4);
  // Stored as off, yet expected as on below: the reader overrides these three switches.
  plan.settings.sway_enabled = {0, 0, 0};
  plan.settings.sway_speed = {2, 3, 4};
  // The two oscillator switches are set against each other. Versions 2 and 3 know only the first,
  // so oscillator 0 reads as off there, while 4 and 5 keep its own 1.
  plan.settings.oscillators_enabled = 0;
  plan.settings.oscillator0_enabled = 1;
  plan.settings.oscillator_scale_b = 7;
  for (int32_t version : {2, 3, 4, 5}) {
    SCOPED_TRACE(version);
    plan.version = version;
    plan.settings_flag = 1;
    FaceClip* clip = Load(BuildFaceClip(plan));
    ASSERT_NE(clip, nullptr);
    const FaceIdleSettings& s = clip->idle_settings;
    EXPECT_EQ(s.sway_enabled[0] + s.sway_enabled[1] + s.sway_enabled[2], 3);  // always switched on
    EXPECT_EQ(s.sway_speed[2], 4.0f);
    EXPECT_EQ(s.oscillators_enabled, 0);
    // The 84-byte form has one oscillator switch for both groups.
    EXPECT_EQ(s.oscillator0_enabled, version >= 4 ? 1 : 0);
    EXPECT_EQ(s.oscillator_scale_b, 7.0f);
    // The tracks follow the settings. A block read with the wrong length for its version would
    // shift every keyframe value, and this angle would not be 3.
    EXPECT_EQ(clip->keys[3].head_angles[0], 3.0f);

    plan.settings_flag = 0;
    clip = Load(BuildFaceClip(plan));
    ASSERT_NE(clip, nullptr);
    // A clip without the block gets all zeros here, not the defaults a version 1 clip gets.
    EXPECT_TRUE(SameSettings(clip->idle_settings, FaceIdleSettings{}));
    // Checked again without the block: the reader must not skip bytes that are not there.
    EXPECT_EQ(clip->keys[3].head_angles[0], 3.0f);
  }
}

TEST_F(ClipFileTest, HostValuesKeepWeightsAndVariantsComeFromTheirTracks) {
  FaceClipPlan plan = SampleClipPlan(3);
  // The first two values go to host_a and host_b, the last two to format_values.
  plan.host = {0.25f, -0.5f, 2.0f, 3.0f};
  // The keep weights are limited to 0..1 as they are read: 1.7 becomes 1, -0.2 becomes 0, 0.3 is
  // kept and NaN becomes 0.
  plan.keys[1].keep_head = 1.7f;
  plan.keys[1].keep_gaze = -0.2f;
  plan.keys[1].keep_closure = 0.3f;
  plan.keys[1].keep_layers = std::numeric_limits<float>::quiet_NaN();
  // Ten different integers, so that checking the last one also shows that the variant tracks were
  // read in order.
  plan.keys[1].variants = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  plan.keys[1].host_value4 = 9.0f;
  FaceClip* clip = Load(BuildFaceClip(plan));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->host_a, 0.25f);
  EXPECT_EQ(clip->host_b, -0.5f);
  EXPECT_EQ(clip->format_values[0], 2.0f);
  EXPECT_EQ(clip->format_values[1], 3.0f);
  const FaceClipKey& key = clip->keys[1];
  EXPECT_EQ(key.keep_head, 1.0f);
  EXPECT_EQ(key.keep_gaze, 0.0f);
  EXPECT_FLOAT_EQ(key.keep_closure, 0.3f);
  EXPECT_EQ(key.keep_layers, 0.0f);
  EXPECT_EQ(key.variants[9], 10);
  EXPECT_EQ(key.host_value4, 9.0f);
  // Fields the older version lacks take fixed values: 0 for the host values and 0.5 for the format
  // values. The variants are still read, so the missing track must not shift them.
  plan.version = 4;  // no host values, no fourth host track
  clip = Load(BuildFaceClip(plan));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->host_a, 0.0f);
  EXPECT_EQ(clip->format_values[1], 0.5f);
  EXPECT_EQ(clip->keys[1].host_value4, 0.0f);
  EXPECT_EQ(clip->keys[1].variants[9], 10);
}

// Builds each plan in both byte orders and expects equal clips. The versions chosen differ in the
// sections they store, and each section has to be swapped in the right units.
TEST_F(ClipFileTest, ASwappedClipReadsToTheSameClipAsItsTwin) {
  for (int32_t version : {0, 2, 3, 5}) {
    SCOPED_TRACE(version);
    FaceClipPlan plan = SampleClipPlan(6);
    plan.version = version;
    plan.loop_first = 1;
    plan.loop_end = 4;
    plan.host = {1, 2, 3, 4};
    plan.settings.sway_speed = {2, 3, 4};
    // Zeros look the same in either byte order, so the tracks get values other than 0 to make a
    // missed swap visible.
    for (auto& key : plan.keys) {
      key.gaze = {0.1f, 0.2f, 0.3f, 0.4f};
      key.params = {0.5f, 0.25f};
      key.variants[2] = 3;
      key.keep_layers = 0.5f;
    }
    const FaceClip* a = Load(BuildFaceClip(plan, false));
    const FaceClip* b = Load(BuildFaceClip(plan, true));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->frame_rate, b->frame_rate);
    EXPECT_EQ(a->key_count, b->key_count);
    EXPECT_EQ(a->layer_count, b->layer_count);
    EXPECT_EQ(a->loop_first, b->loop_first);
    EXPECT_EQ(a->loop_last, b->loop_last);
    EXPECT_TRUE(SameSettings(a->idle_settings, b->idle_settings));
    EXPECT_EQ(a->host_a, b->host_a);
    EXPECT_EQ(a->format_values[1], b->format_values[1]);
    for (int32_t k = 0; k < a->key_count; ++k) {
      // Copies, because the layer pointers must be cleared before comparing and the clips
      // themselves must stay intact for the fixture to free.
      FaceClipKey x = a->keys[k], y = b->keys[k];
      // Each clip has its own layer array, so the contents are compared first. The differing
      // addresses are then set to null so that memcmp can cover the rest of the keyframe.
      EXPECT_EQ(0, std::memcmp(x.layer_values, y.layer_values, sizeof(float) * a->layer_count));
      x.layer_values = y.layer_values = nullptr;
      EXPECT_EQ(0, std::memcmp(&x, &y, sizeof x)) << k;
    }
    if (version >= 2) {
      // Comparing the twins alone would miss an error made in both, so two values are also checked
      // against the plan.
      EXPECT_EQ(b->keys[5].variants[2], 3);
      EXPECT_EQ(b->keys[5].gaze[1][1], 0.4f);
    }
  }
}

// The measured sizes must match what loading takes. The record holds the clip, its keyframes and
// one float per keyframe and layer, here 7 x 5 x 4 = 140 bytes for the layers.
TEST_F(ClipFileTest, MeasureGivesTheRecordAndWorkBytes) {
  FaceClipPlan plan = SampleClipPlan(7);
  plan.layers = 5;
  const std::vector<uint8_t> bytes = BuildFaceClip(plan);
  int32_t record = 0, work = 0;
  ASSERT_EQ(FaceMeasureClip(bytes.data(), bytes.size(), &record, &work), 1);
  const int32_t tracks = qv::test::FaceClipTrackCount(plan);
  EXPECT_EQ(record, static_cast<int32_t>(sizeof(FaceClip) + 7 * sizeof(FaceClipKey) + 7 * 5 * 4));
  // Two 4-byte entries per track plus a 4-byte value per track and keyframe: with 7 keyframes that
  // is 8 + 28 = 36 bytes a track.
  EXPECT_EQ(work, tracks * 4 * 2 + 7 * tracks * 4);
  FaceClip* clip = Load(bytes);
  ASSERT_NE(clip, nullptr);
  // The loaded clip carries its own size, which must agree with the measured one.
  EXPECT_EQ(clip->record_bytes, record);
  EXPECT_EQ(FaceFreeClip(nullptr), 0);
}

TEST_F(ClipFileTest, EveryBlockIsGivenBackAlsoWhenAnAllocationFails) {
  const std::vector<uint8_t> bytes = BuildFaceClip(SampleClipPlan(5));
  int32_t record = 0, work = 0;
  ASSERT_EQ(FaceMeasureClip(bytes.data(), bytes.size(), &record, &work), 1);
  // Loaded without the fixture's Load, since this test frees the clip itself.
  FaceClip* clip = FaceLoadClip(bytes.data(), bytes.size());
  ASSERT_NE(clip, nullptr);
  const int taken = hooks.allocations();
  // The hooks see signed byte counts in order: the record is taken, then the work memory, and the
  // work memory is returned before the load ends.
  EXPECT_EQ(hooks.reports, (std::vector<int32_t>{record, work, -work}));
  EXPECT_EQ(FaceFreeClip(clip), 1);
  EXPECT_TRUE(hooks.live.empty());
  EXPECT_EQ(hooks.reports.back(), -record);
  for (int fail = 0; fail < taken; ++fail) {
    SCOPED_TRACE(fail);
    // Fails the allocation numbered fail, counted from here. The loop covers each allocation that
    // the successful load made.
    hooks.fail_at = hooks.allocations() + fail;
    hooks.reports.clear();
    FaceGetLastError();
    EXPECT_EQ(FaceLoadClip(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    EXPECT_TRUE(hooks.live.empty());
    EXPECT_EQ(hooks.bad_frees, 0);
    // Every amount reported as taken must be reported as returned, so the sum is 0 wherever the
    // load stopped.
    EXPECT_EQ(std::accumulate(hooks.reports.begin(), hooks.reports.end(), 0), 0);
  }
}

// Each case damages one thing in a clip that is otherwise valid, using the offsets the writer
// reports in the layout. Both measuring and loading must refuse it.
TEST_F(ClipFileTest, BadClipsAreRefusedWithError2) {
  using Edit = std::function<void(std::vector<uint8_t>&, const FaceClipLayout&)>;
  const uint32_t neg = static_cast<uint32_t>(-1);
  // Gives the bits of a float as an integer, so that PatchU32 can write rates such as -30 or NaN.
  auto f32 = [](float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
  };
  struct Case {
    const char* name;
    Edit edit;
  };
  // The track total must equal the sum of its groups, which is 40 for the sample, so 41 is
  // refused. Claiming 11 keyframes over 10 stored ones runs past the data, and the huge count
  // checks that the size arithmetic does not wrap to something small.
  const Case cases[] = {
      {"magic", [](auto& b, auto&) { b[0] = 'X'; }},
      {"version 6", [](auto& b, auto& l) { PatchU32(b, l.version, 6); }},
      {"version -1", [&](auto& b, auto& l) { PatchU32(b, l.version, neg); }},
      {"rate 0", [](auto& b, auto& l) { PatchU32(b, l.frame_rate, 0); }},
      {"rate -30", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(-30)); }},
      {"rate NaN", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(std::nanf(""))); }},
      {"rate inf", [&](auto& b, auto& l) { PatchU32(b, l.frame_rate, f32(INFINITY)); }},
      {"T one more", [](auto& b, auto& l) { PatchU32(b, l.track_count, 12 + 8 + 2 + 3 + 1 + 14 + 1); }},
      {"T negative", [&](auto& b, auto& l) { PatchU32(b, l.track_count, neg); }},
      {"A negative", [&](auto& b, auto& l) { PatchU32(b, l.layers, neg); }},
      {"B negative", [&](auto& b, auto& l) { PatchU32(b, l.params, neg); }},
      {"K 0", [](auto& b, auto& l) { PatchU32(b, l.key_count, 0); }},
      {"K negative", [&](auto& b, auto& l) { PatchU32(b, l.key_count, neg); }},
      {"K past the tracks", [](auto& b, auto& l) { PatchU32(b, l.key_count, 11); }},
      {"K huge", [](auto& b, auto& l) { PatchU32(b, l.key_count, 0x7FFFFFFF); }},
      {"tracks cut", [](auto& b, auto&) { b.pop_back(); }},
      {"header cut", [](auto& b, auto& l) { b.resize(l.settings + 40); }},
      {"settings flag past the end", [](auto& b, auto& l) { b.resize(l.settings); }},
      {"short", [](auto& b, auto&) { b.resize(6); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceClipLayout layout;
    std::vector<uint8_t> bytes = BuildFaceClip(SampleClipPlan(10), false, &layout);
    c.edit(bytes, layout);
    // Values no measurement gives, so a refusal that still wrote its output would show.
    int32_t record = -5, work = -5;
    FaceGetLastError();
    EXPECT_EQ(FaceMeasureClip(bytes.data(), bytes.size(), &record, &work), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadFile);
    EXPECT_EQ(record, -5);
    EXPECT_EQ(FaceLoadClip(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadFile);
  }
  // B above the 131 values a keyframe holds, with T to match.
  FaceClipPlan wide = SampleClipPlan(3);
  wide.params = 132;
  const std::vector<uint8_t> bytes = BuildFaceClip(wide);
  EXPECT_EQ(FaceLoadClip(bytes.data(), bytes.size()), nullptr);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadFile);
  // 131 parameters still load, so the limit includes its end value.
  wide.params = 131;
  EXPECT_NE(Load(BuildFaceClip(wide)), nullptr);
  // A null pointer is refused even though the length given with it is not 0.
  EXPECT_EQ(FaceLoadClip(nullptr, 100), nullptr);
}

// A float that is not a number anywhere the face reads it refuses the clip
// in either byte order; the integer variant tracks may hold any bits and
// the keep weights are clamped.
TEST_F(ClipFileTest, NonFiniteFloatsAreRefusedWithError2) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using Edit = std::function<void(FaceClipPlan&)>;
  struct Case {
    const char* name;
    Edit edit;
    bool refused;
  };
  const Case cases[] = {
      {"head angle", [&](FaceClipPlan& p) { p.keys[3].head_angles[1] = nan; }, true},
      {"head offset", [&](FaceClipPlan& p) { p.keys[0].head_offset[2] = inf; }, true},
      {"gaze", [&](FaceClipPlan& p) { p.keys[9].gaze[3] = -inf; }, true},
      {"layer value", [&](FaceClipPlan& p) { p.keys[5].layers = {0, 0, 0, 0, 0, 0, 0, nan}; }, true},
      {"parameter", [&](FaceClipPlan& p) { p.keys[2].params = std::vector<float>(2, inf); }, true},
      {"scale", [&](FaceClipPlan& p) { p.keys[1].scale = inf; }, true},
      {"keep weight, clamped as read", [&](FaceClipPlan& p) { p.keys[4].keep_layers = inf; }, false},
      {"host value", [&](FaceClipPlan& p) { p.host[2] = nan; }, true},
      {"sway amplitude", [&](FaceClipPlan& p) { p.settings.sway_amplitude[1] = inf; }, true},
      {"gaze limit", [&](FaceClipPlan& p) { p.settings.gaze_limit_y = nan; }, true},
      {"settings not stored",
       [&](FaceClipPlan& p) {
         // With the flag at 0 the writer stores no settings, so this NaN does not reach the file.
         p.settings_flag = 0;
         p.settings.sway_speed[0] = nan;
       },
       false},
      {"variant bits of a NaN", [](FaceClipPlan& p) { p.keys[6].variants[2] = 0x7FC00000; }, false},
  };
  for (const Case& c : cases) {
    // Finite values have to be judged after swapping: the stored bytes of a swapped NaN may look
    // like an ordinary number.
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? ", swapped" : ""));
      FaceClipPlan plan = SampleClipPlan(10);
      c.edit(plan);
      const std::vector<uint8_t> bytes = BuildFaceClip(plan, swapped);
      FaceGetLastError();
      // Measuring refuses these clips as well, so a caller learns of the bad value before taking
      // memory. Both outputs may be null.
      EXPECT_EQ(FaceMeasureClip(bytes.data(), bytes.size(), nullptr, nullptr), c.refused ? 0 : 1);
      EXPECT_EQ(Load(bytes) == nullptr, c.refused);
      // The error is read after both calls. For an accepted clip neither may have set one, which
      // is why any earlier error is dropped first.
      EXPECT_EQ(FaceGetLastError(), c.refused ? kFaceErrorBadFile : kFaceErrorNone);
    }
  }
}

}  // namespace
