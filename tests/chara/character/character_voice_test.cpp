// A character's voices and sounds (placed unless the camera follows it),
// its effect colours and hips effect, its colour, near and vanish fades and
// the shader values they give, and the field effects of its actions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/character/character.h"
#include "graphics/camera.h"
#include "graphics/shader/game_shader.h"
#include "sound/stage_sound.h"
#include "support/rmd_writer.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

// A voice player that records what it is asked and answers a handle.
class RecordingVoice : public CCharaActVoice {
 public:
  // Each source is stored by value at the time of the call, so a test can still check it after the
  // caller's own VoiceSource has gone. Both play methods add to this list, while rows and ids tell
  // the two apart.
  std::vector<VoiceSource> sources;
  std::vector<int> rows, ids;
  int answer = 5;
  int PlayAction(int row, const VoiceSource* source, int) override {
    rows.push_back(row);
    sources.push_back(*source);
    return answer;
  }
  int PlayCueIndex(int id, const VoiceSource* source, int) override {
    ids.push_back(id);
    sources.push_back(*source);
    return answer;
  }
  // The added 100 makes a row looked up by kind differ from one passed in directly: kind 2 must
  // show up as row 102.
  int GetActionRow(int kind) override { return 100 + kind; }
};

class CharaVoiceTest : public CharaModelTest {
 protected:
  // A body whose bones are named as given (the skinned box's two).
  CCharacter& WithBones(const char* first, const char* second) {
    qv::test::RmdPlan plan = qv::test::SkinnedBoxPlan();
    plan.bones[0].name = first;
    plan.bones[1].name = second;
    // Moves the second bone away from the first, so that a position check can tell which of the
    // two was used.
    plan.bones[1].offset[1] = 40.0f;
    CCharacter& c = Make();
    GiveBody(c, BuildModel(plan));
    c.UpdateWorldMatrix();
    return c;
  }
};

TEST_F(CharaVoiceTest, VoicesSoundAtTheHeadBoneOrBoneZero) {
  struct Case {
    const char* second_bone;
    int voice_bone;
  };
  // With a bone named "head" the voice sits on bone 1; the body with only "root" and "tip" has
  // none, and the voice falls back to bone 0.
  for (const Case& k : {Case{"head", 1}, Case{"tip", 0}}) {
    SCOPED_TRACE(k.second_bone);
    CCharacter& c = WithBones("root", k.second_bone);
    c.SetupVoice();
    EXPECT_EQ(c.bVoiceReady, 1);
    EXPECT_NE(c.pVoiceSet, nullptr);
    EXPECT_EQ(c.iVoiceBone, k.voice_bone);
    Matrix44 bone;
    c.GetBodyBoneMatrix(&bone, k.voice_bone);
    // A value picked to be recognised: the placement must carry the appear serial as its owner
    // key, so 77 has to come back below.
    c.iAppearSerial = 77;
    VoicePlacement placement;
    c.GetVoicePosition(&placement);
    EXPECT_EQ(placement.position.y, bone.r[3].y);
    EXPECT_EQ(placement.ownerKey, 77u);
  }
}

TEST_F(CharaVoiceTest, TheFollowedCharacterIsHeardWithoutPosition) {
  for (const bool followed : {true, false}) {
    SCOPED_TRACE(followed ? "followed" : "another");
    CCharacter& c = Make();
    c.pCamera = FakeCameraManager();
    cameras->followed = followed ? &c : nullptr;
    c.SetPosition({10.0f, 0.0f, 20.0f, 1.0f});
    // A quarter turn about y, in radians, takes the front from +z to +x, which is what the
    // source's front vector is checked against.
    c.SetRotation({0.0f, 1.5707964f, 0.0f, 0.0f});
    c.UpdateWorldMatrix();
    RecordingVoice voice;
    c.pVoiceSet = &voice;
    c.bVoiceReady = 1;

    // The three calls reach the player by different ways. PlayVoice hands over row 3 as it is,
    // PlayVoiceVariant goes through the cue index with 9, and PlayVoiceOfKind first asks
    // GetActionRow, so kind 2 arrives as row 102.
    EXPECT_TRUE(c.PlayVoice(3, 1));
    EXPECT_TRUE(c.PlayVoiceVariant(9, 1));
    EXPECT_TRUE(c.PlayVoiceOfKind(2, 1));
    EXPECT_EQ(c.iCurVoice, 5);
    EXPECT_EQ(voice.rows, (std::vector<int>{3, 102}));
    EXPECT_EQ(voice.ids, (std::vector<int>{9}));
    for (const VoiceSource& s : voice.sources) {
      EXPECT_EQ(s.positional, followed ? 0 : 1);
      EXPECT_NEAR(s.front.x, 1.0f, 1e-6f);  // facing +x
      EXPECT_NEAR(s.front.z, 0.0f, 1e-6f);
    }

    // Clears the stage's sound requests so that nothing from the previous pass of the loop takes
    // part in this one.
    ResetStageSounds();
    const Float4 at{1.0f, 2.0f, 3.0f, 1.0f};
    const int record = c.PlaySoundAt(0x00010002, 1, &at, nullptr);
    ASSERT_GE(record, 0);
    const SoundRequest* request = GetSoundRequest(record);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->positional, followed ? 0 : 1);
    // The position is checked only for the placed sound; for the followed character the test asks
    // no more than that the request isn't positional.
    if (!followed) {
      EXPECT_EQ(request->position[2], 3.0f);
    }
  }
  ResetStageSounds();
}

TEST_F(CharaVoiceTest, WithoutAPlayerNoVoicePlays) {
  CCharacter& c = Make();
  c.iCurVoice = -1;
  // Marked ready while no player is set, so the refusals below must come from the missing player
  // and not from the ready flag.
  c.bVoiceReady = 1;
  EXPECT_FALSE(c.PlayVoice(3, 1));
  EXPECT_FALSE(c.PlayVoiceOfKind(3, 1));
  EXPECT_FALSE(c.PlayVoiceVariant(3, 1));
  EXPECT_FALSE(c.IsVoiceBusy());
  EXPECT_EQ(c.iCurVoice, -1);
  // A refused voice answers false and is remembered as none.
  RecordingVoice voice;
  // A negative handle is the player's refusal. PlayVoice has to turn it into false, where the
  // handle 5 of the earlier test counted as success.
  voice.answer = -1;
  c.pVoiceSet = &voice;
  EXPECT_FALSE(c.PlayVoice(3, 1));
  EXPECT_EQ(c.iCurVoice, -1);
  c.StartSpeaking();  // no facial controller: nothing happens
  c.StopSpeaking();
}

// ----------------------------------------------------------------- effects

TEST_F(CharaVoiceTest, EffectColoursComeFromTheListedChannelOrWhite) {
  CCharacter& c = Make();
  c.BindData();
  c.motionSet.iColourCount = 2;
  // The channels are bytes that come out divided by 255, so 51 gives 0.2 and 102 gives 0.4. Each
  // entry holds an id and three colours, channels 0 to 2.
  c.motionSet.colours[0] = {40, {{255, 0, 51, 255}, {0, 255, 0, 102}, {0, 0, 255, 0}}};
  c.motionSet.colours[1] = {41, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
  // An entry past the count is never read.
  c.motionSet.colours[2] = {42, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  struct Case {
    int id, channel;
    Float4 colour;
  };
  // The white rows cover each way to miss: id 99 isn't listed, id 42 lies past the count of 2, and
  // channels 3, 36 and -1 name none of the three stored colours.
  const Case cases[] = {
      {40, 0, {1.0f, 0.0f, 0.2f, 1.0f}},
      {40, 1, {0.0f, 1.0f, 0.0f, 0.4f}},
      {40, 2, {0.0f, 0.0f, 1.0f, 0.0f}},
      {41, 2, {9 / 255.0f, 10 / 255.0f, 11 / 255.0f, 12 / 255.0f}},
      {99, 0, {1, 1, 1, 1}},
      {42, 0, {1, 1, 1, 1}},
      {40, 3, {1, 1, 1, 1}},
      {40, 36, {1, 1, 1, 1}},
      {40, -1, {1, 1, 1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id << " channel " << k.channel);
    // Starts at -1, which no case expects, so a call that writes nothing can't pass.
    Float4 out{-1, -1, -1, -1};
    c.GetEffectColour(k.id, k.channel, &out);
    EXPECT_FLOAT_EQ(out.x, k.colour.x);
    EXPECT_FLOAT_EQ(out.y, k.colour.y);
    EXPECT_FLOAT_EQ(out.z, k.colour.z);
    EXPECT_FLOAT_EQ(out.w, k.colour.w);
  }
  // A count past the table's room reads only the table.
  c.motionSet.iColourCount = 1000;
  Float4 out{};
  // The id is in no entry, so the search runs to its end and must stop at the table's size instead
  // of at 1000.
  c.GetEffectColour(12345, 0, &out);
  EXPECT_EQ(out.x, 1.0f);
  // Channel 32: the random bit picks channel 0 when set, else 1.
  for (uint32_t seed = 0; seed < 8; ++seed) {
    // A second generator with the same seed foretells the byte that GetEffectColour will draw.
    // This holds only while that call takes its bit from the first byte drawn after seeding, so an
    // extra draw before it would break the test.
    CGameRandom copy;
    copy.SetSeed(seed);
    const bool bit = (copy.NextByte() & 1) != 0;
    GetGameRandom()->SetSeed(seed);
    c.GetEffectColour(40, 32, &out);
    EXPECT_EQ(out.x, bit ? 1.0f : 0.0f) << seed;
    EXPECT_EQ(out.y, bit ? 0.0f : 1.0f) << seed;
  }
  // Without a motion set the colour is left as it was.
  CCharacter& bare = Make();
  out = {0.5f, 0.5f, 0.5f, 0.5f};
  // This character never had BindData called, so the output keeps its 0.5; a caller has to fill in
  // its own default first.
  bare.GetEffectColour(40, 0, &out);
  EXPECT_EQ(out.x, 0.5f);
}

TEST_F(CharaVoiceTest, SpawnedEffectsCarryTheCharacterAndItsColour) {
  CCharacter& c = WithBones("root", "hips");
  c.BindData();
  c.motionSet.iColourCount = 1;
  c.motionSet.colours[0] = {7, {{0, 255, 0, 255}, {}, {}}};
  const Float4 scale{2, 2, 2, 1};
  EXPECT_EQ(c.SpawnEffect(7, 1, &scale, 0, 1), 0);
  EXPECT_EQ(c.SpawnEffectAt(7, {5, 6, 7, 1}, nullptr, nullptr, 3, 0), 1);
  // Neither the refused effect nor the id of -1 below may leave a play behind, which is why just
  // two plays are counted afterwards.
  fx->refuse = true;
  EXPECT_EQ(c.SpawnEffect(7, 1, nullptr, 0, 0), -1);
  fx->refuse = false;
  EXPECT_EQ(c.SpawnEffectOnBone(-1, kBody, HashName("hips")), -1);
  ASSERT_EQ(fx->plays.size(), 2u);
  const EffectPlayRequest& on_body = fx->plays[0];
  EXPECT_EQ(on_body.owner, &c);
  EXPECT_EQ(on_body.model_entry, kBody);
  // The body effect lands on bone 1, the one named "hips", though SpawnEffect was given no bone.
  EXPECT_EQ(on_body.bone, 1);
  EXPECT_EQ(on_body.kind, 1);
  EXPECT_EQ(on_body.scale.x, 2.0f);
  EXPECT_EQ(on_body.colour.x, 0.0f);
  EXPECT_EQ(on_body.colour.y, 1.0f);
  const EffectPlayRequest& placed = fx->plays[1];
  EXPECT_EQ(placed.position.y, 6.0f);
  EXPECT_EQ(placed.colour.x, 1.0f);  // channel 3: white
  // No scale was passed for this one, and a null scale means 1.
  EXPECT_EQ(placed.scale.x, 1.0f);

  c.StopEffect(0, true);
  c.StopEffect(1, false);
  ASSERT_EQ(fx->stops.size(), 2u);
  EXPECT_TRUE(fx->stops[0].now);
  EXPECT_FALSE(fx->stops[1].now);
  // The bool given to StopEffect decides only whether the stop is immediate; force is 1 in both
  // cases.
  EXPECT_EQ(fx->stops[0].force, 1);
  EXPECT_EQ(fx->stops[1].force, 1);
}

TEST_F(CharaVoiceTest, HipsEffectStopsOnlyWhileItsHandleStillPlaysIt) {
  CCharacter& c = WithBones("root", "hips");
  c.StartHipsEffect();
  // Handle 0 is a valid effect, so "none" has to be -1 and a test for zero would be wrong.
  ASSERT_EQ(c.iHipsEffect, 0);
  EXPECT_EQ(fx->plays[0].effect_id, CCharacter::kHipsEffectData);
  EXPECT_EQ(fx->plays[0].bone, 1);
  // Starting again stops the first one first.
  c.StartHipsEffect();
  ASSERT_EQ(fx->stops.size(), 1u);
  EXPECT_EQ(fx->stops[0].handle, 0);
  EXPECT_TRUE(fx->stops[0].now);
  EXPECT_EQ(c.iHipsEffect, 1);
  // The controller has given handle 1 to another effect: left alone.
  fx->plays[1].effect_id = 5;
  c.StopHipsEffect(false);
  EXPECT_EQ(fx->stops.size(), 1u);
  EXPECT_EQ(c.iHipsEffect, -1);
  // Keep: nothing is stopped and the handle stays.
  c.StartHipsEffect();
  c.StopHipsEffect(true);
  // The handle is 2 because this was the third effect played.
  EXPECT_EQ(c.iHipsEffect, 2);
  EXPECT_EQ(fx->stops.size(), 1u);
}

// ------------------------------------------------------------------- fades

TEST_F(CharaVoiceTest, ColourFadesRunFromTheirStartToTheirEndTime) {
  struct Sample {
    int step;  // after this many updates
    float value;
    bool active;
  };
  struct Case {
    const char* what;
    void (CCharacter::*start)(float, float);
    // The end comes before the begin, in the order the start methods take them.
    float end, begin;
    std::vector<Sample> samples;
  };
  // Worked for the first row: the fade runs from 25 to 40, 15 units, so update 26 gives 1 - 1/15 =
  // 14/15. A fade that reaches 0 turns inactive, while one that ends at 1 stays active and holds
  // its value, as at update 20. With equal begin and end the value jumps at 5, with no division by
  // the zero length.
  const Case cases[] = {
      {"from one, 40 after 25",
       &CCharacter::StartFadeFromOne,
       40,
       25,
       {{1, 1.0f, true},
        {25, 1.0f, true},
        {26, 14.0f / 15.0f, true},
        {39, 1.0f / 15.0f, true},
        {40, 0.0f, false}}},
      {"from zero over 10",
       &CCharacter::StartFadeFromZero,
       10,
       0,
       {{5, 0.5f, true}, {10, 1.0f, true}, {20, 1.0f, true}}},
      {"no length snaps to the end",
       &CCharacter::StartFadeFromZero,
       5,
       5,
       {{4, 0.0f, true}, {5, 1.0f, true}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Make();
    // One unit per update makes the number of updates equal to the elapsed time.
    c.fStepTime = 1.0f;
    (c.*k.start)(k.end, k.begin);
    int done = 0;
    for (const Sample& s : k.samples) {
      // The counter runs on across samples, so a step counts from the start of the fade and not
      // from the sample before.
      for (; done < s.step; ++done) c.UpdateColourFade();
      EXPECT_NEAR(c.colourFade.fValue, s.value, 1e-5f) << "after " << s.step;
      EXPECT_EQ(c.IsColourFadeActive(), s.active) << "after " << s.step;
    }
    // Done and active are separate: a fade resting at 1 is done but still in force.
    EXPECT_TRUE(c.IsColourFadeDone());
  }
  // From the current value back to 0.
  CCharacter& c = Make();
  c.fStepTime = 1.0f;
  c.StartFadeFromZero(10, 0);
  for (int i = 0; i < 4; ++i) c.UpdateColourFade();
  // Four of ten units have brought the value to 0.4. The new fade takes that to 0 over 4 units,
  // 0.1 per update, so the first update gives 0.3.
  c.StartFadeFromCurrent(4, 0);
  EXPECT_NEAR(c.colourFade.fValue, 0.4f, 1e-6f);
  EXPECT_FALSE(c.IsColourFadeDone());
  c.UpdateColourFade();
  EXPECT_NEAR(c.colourFade.fValue, 0.3f, 1e-6f);
}

TEST_F(CharaVoiceTest, ACharacterInTheCamerasWayFadesOutAndComesBack) {
  // Frames of GetFrameTime() until the near fade is complete.
  const int frames = static_cast<int>(7.5f / GetFrameTime() + 0.5f);
  struct Case {
    float eye_distance;
    bool at_once;
  };
  // From 700 the character comes back in one update, from 500 the fade runs backwards. The limit
  // lies somewhere between, and this test doesn't pin it down.
  for (const Case& k : {Case{700.0f, true}, Case{500.0f, false}}) {
    SCOPED_TRACE(k.eye_distance);
    CCharacter& c = Make();
    c.SetRadius(70.0f);
    c.bVisible = 1;
    for (int i = 0; i < frames - 1; ++i) c.UpdateNearFade(false, false, 100.0f);
    EXPECT_EQ(c.bVisible, 1);
    EXPECT_TRUE(c.IsDrawnInSecondPass());
    c.UpdateNearFade(false, false, 100.0f);
    // One update more than the count, so rounding in the summed frame times can't leave the timer
    // short. The exact 7.5 below then shows that the timer is clamped.
    c.UpdateNearFade(false, false, 100.0f);
    EXPECT_EQ(c.bVisible, 0);
    EXPECT_EQ(c.nearFade.fTimer, 7.5f);
    EXPECT_EQ(c.nearFade.fValueA, 1.0f);
    EXPECT_EQ(c.nearFade.fValueB, 1.0f);

    c.UpdateNearFade(true, false, k.eye_distance);
    EXPECT_EQ(c.bVisible, 1);
    if (k.at_once) {
      EXPECT_EQ(c.nearFade.fTimer, 0.0f);
      EXPECT_FALSE(c.IsDrawnInSecondPass());
    } else {
      EXPECT_EQ(c.nearFade.fTimer, 7.5f - GetFrameTime());
      // The second value covers the later half of the fade, from 3.75 to 7.5. One frame back from
      // the end it is therefore (3.75 - frame time) / 3.75.
      EXPECT_NEAR(c.nearFade.fValueB, (3.75f - GetFrameTime()) / 3.75f, 1e-6f);
      // Starts at 1 because the first update back has already run above.
      for (int i = 1; i < frames; ++i) c.UpdateNearFade(true, false, k.eye_distance);
      EXPECT_EQ(c.nearFade.fTimer, 0.0f);
      EXPECT_EQ(c.nearFade.bActive, 0);
    }
  }
}

TEST_F(CharaVoiceTest, TheCameraTestReportsCharactersOffTheAxisOrTooNear) {
  CCamera camera;
  camera.Reset(1, 0);
  // The camera sits at the origin and looks along +z, so a negative z is behind it.
  const Float4 eye{0, 0, 0, 1}, target{0, 0, 100, 1};
  camera.SetEye(&eye);
  camera.SetTarget(&target);
  struct Case {
    const char* what;
    Float4 position;
    float d;
    bool off_view, far_off;
  };
  // With a height of 100, y = -50 puts the middle of the body level with the eye, and the expected
  // distance depends on x and z alone. At z = 80 the character is straight ahead but nearer than d
  // = 100, which also sets off_view; only the one behind sets far_off.
  const Case cases[] = {
      {"ahead, far", {0, -50, 1000, 1}, 100, false, false},
      {"ahead, within d", {0, -50, 80, 1}, 100, true, false},
      {"to the side", {2000, -50, 1000, 1}, 100, true, false},
      {"behind", {0, -50, -500, 1}, 100, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Make();
    c.SetHeight(100.0f);
    c.SetPosition(k.position);
    bool off_view = false, far_off = false;
    float distance = 0;
    c.TestCameraDistance(&camera, k.d, &off_view, &far_off, &distance);
    EXPECT_EQ(off_view, k.off_view);
    EXPECT_EQ(far_off, k.far_off);
    EXPECT_NEAR(distance, std::sqrt(k.position.x * k.position.x + k.position.z * k.position.z), 1e-2f);
  }
}

TEST_F(CharaVoiceTest, ShaderValuesTakeTheVanishBeforeTheNearFade) {
  // These are the shared game shader parameters, not a copy, so values outlast a case. Each case
  // first fills them with 9 to prove that ApplyFadeShaderValues writes them.
  Float4* v = GetGameShaderParams().chara_vectors;
  struct Case {
    const char* what;
    bool colour, vanish, near;
    Float4 c;
    bool in_force;
  };
  const Case cases[] = {
      {"none", false, false, false, {0, 0, 0, 0}, false},
      {"colour fade", true, false, false, {0.25f, 0, 0.25f, 0}, true},
      {"near fade", false, false, true, {0, 1.0f, 0, 0.5f}, true},
      {"vanish over near", true, true, true, {0.25f, 0.5f, 0.25f, 0.5f}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Make();
    v[0] = v[1] = v[2] = {9, 9, 9, 9};
    if (k.colour) c.colourFade = {1, 0, 0, 4, 0.25f, 0, 0.25f};
    if (k.vanish) {
      c.StartVanish();
      // Half of the 30 units of a vanish in a single update, which gives the 0.5 in y and w.
      c.fStepTime = 15.0f;
      c.UpdateVanish();
    }
    // A timer of 5.625 is halfway through the fade's second half: (5.625 - 3.75) / 3.75 = 0.5. In
    // the last case w is 0.5 for vanish and near fade alike, so only y, 0.5 against 1, shows that
    // the vanish won.
    if (k.near) c.nearFade = {1, 5.625f, 1.0f, 0.5f};
    EXPECT_EQ(c.ApplyFadeShaderValues(), k.in_force);
    for (int i : {0, 1}) {
      EXPECT_EQ(v[i].x, 1.0f);
      EXPECT_EQ(v[i].w, 0.0f);
    }
    EXPECT_EQ(v[2].x, k.c.x);
    EXPECT_EQ(v[2].y, k.c.y);
    EXPECT_EQ(v[2].z, k.c.z);
    EXPECT_EQ(v[2].w, k.c.w);
    c.ResetFadeShaderValue();
    EXPECT_EQ(v[2].x, 0.0f);
    EXPECT_EQ(v[2].y, 0.0f);
  }
}

TEST_F(CharaVoiceTest, VanishEndsAfterThirtyUnits) {
  CCharacter& c = Make();
  c.fStepTime = 1.0f;
  c.StartVanish();
  EXPECT_TRUE(c.IsVanishing());
  EXPECT_TRUE(c.IsDrawnInSecondPass());
  for (int i = 0; i < 29; ++i) c.UpdateVanish();
  EXPECT_FALSE(c.IsVanishDone());
  // The timer stands at 29, so a step of 4 would overshoot to 33; the exact 30 below shows the
  // clamp.
  c.fStepTime = 4.0f;
  c.UpdateVanish();
  EXPECT_TRUE(c.IsVanishDone());
  EXPECT_EQ(c.vanishFade.fTimer, 30.0f);
}

TEST_F(CharaVoiceTest, FieldDimmingAndBlurKeepTheirFlagsWithOrWithoutAField) {
  for (const bool field : {false, true}) {
    SCOPED_TRACE(field ? "field" : "no field");
    CCharacter& c = Make();
    c.pFieldCtrl = field ? FakeFieldCtrl() : nullptr;
    // Drops fades recorded earlier, so the list compared below holds only what this pass asked
    // for.
    stage->normal_colour_fades.clear();
    c.DimField({0.2f, 0.2f, 0.2f, 1.0f}, 5.0f);
    EXPECT_TRUE(c.IsFieldDimmed());
    c.UndimField();
    EXPECT_FALSE(c.IsFieldDimmed());
    // Undimming asks the stage for a single fade of 10, whatever time DimField was given. Without
    // a field the character's flag still changes but the stage hears nothing.
    EXPECT_EQ(stage->normal_colour_fades, field ? std::vector<float>{10.0f} : std::vector<float>{});
    c.StartFieldBlur();
    EXPECT_TRUE(c.IsFieldBlur());
    EXPECT_EQ(stage->blur_on, field);
    EXPECT_EQ(stage->blur_character, field ? &c : nullptr);
    c.EndFieldBlur();
    EXPECT_FALSE(c.IsFieldBlur());
    EXPECT_FALSE(stage->blur_on);
  }
}

}  // namespace
