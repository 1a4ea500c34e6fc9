// The program-wide helpers kept with the characters, and the three seams
// above them: their stand-ins, and the fakes the character tests share.
#include "chara/chara_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "chara/camera_services.h"
#include "chara/chara_brain.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "fake_camera_services.h"
#include "fake_effect_services.h"
#include "fake_stage_services.h"
#include "graphics/shader/game_shader.h"

namespace {

TEST(CharaHelpersTest, FrameTests) {
  struct Case {
    const char* name;
    float a, b, c;
    bool passed;
    bool within;
  };
  const Case cases[] = {
      {"a = b = c", 4, 4, 4, true, false},         {"a = b != c", 4, 4, 5, false, false},
      {"a = b, c below", 4, 4, 3, false, false},   {"a > b", 6, 4, 5, false, false},
      {"a > b, c = a", 6, 4, 6, false, false},     {"c = a < b", 2, 6, 2, true, true},
      {"a < c < b", 2, 6, 5.5f, true, true},       {"c = b", 2, 6, 6, false, false},
      {"c below a", 2, 6, 1.9f, false, false},     {"c past b", 2, 6, 7, false, false},
      {"negative frames", -3, -1, -2, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Both accept a <= c < b: between 2 and 6 the frames 2 and 5.5 count and 6 does not, so a
    // frame on the border of two updates belongs to one of them. They part only at a = b = c,
    // where 4, 4, 4 counts as passed but lies within no range. A start above the end, as in 6, 4,
    // 5, is false for both.
    EXPECT_EQ(IsFramePassed(k.a, k.b, k.c), k.passed);
    EXPECT_EQ(IsFrameWithin(k.a, k.b, k.c), k.within);
  }
}

TEST(CharaHelpersTest, TranslationIsAppliedAfterTheMatrix) {
  Matrix44 m;
  SetIdentityMatrix(&m);
  m.r[0] = {0, 1, 0, 0};  // x turns into y
  m.r[1] = {-1, 0, 0, 0};
  m.r[3] = {5, 6, 7, 1};
  Matrix44 out;
  // The offset is added to row 3 unturned: 5 + 10, 6 + 20 and 7 + 30. Applied before the matrix,
  // it would first turn into (-20, 10, 30) and x would end at -15. The 99 must not reach w, which
  // stays 1.
  EXPECT_EQ(ApplyTranslationToMatrix(&out, m, {10, 20, 30, 99}), &out);
  EXPECT_EQ(out.r[0].y, 1.0f);
  EXPECT_EQ(out.r[3].x, 15.0f);
  EXPECT_EQ(out.r[3].y, 26.0f);
  EXPECT_EQ(out.r[3].z, 37.0f);
  EXPECT_EQ(out.r[3].w, 1.0f);
  EXPECT_FLOAT_EQ(TanFloat(0.5f), 0.54630249f);
}

// A negative handle is never passed on; the others reach the effects core.
TEST(CharaHelpersTest, EffectCallsGoThroughTheEffectServices) {
  FakeEffects& fx = InstallFakeEffects();
  EffectPlayRequest request;
  // Fills in the defaults that are checked further down, speed 1 and follow_time_scale 1; only the
  // id is set by hand.
  InitCastEffectRequest(&request, nullptr);
  request.effect_id = 77;
  // Handles count up from 0, so 0 is a real effect and only negative values mean none. The stop of
  // handle 0 below relies on this.
  EXPECT_EQ(PlayEffect(request), 0);
  EXPECT_EQ(PlayEffect(request), 1);
  ASSERT_EQ(fx.plays.size(), 2u);
  EXPECT_EQ(fx.plays[0].effect_id, 77);
  EXPECT_EQ(fx.plays[0].speed, 1.0f);
  EXPECT_EQ(fx.plays[0].follow_time_scale, 1);

  StopEffectNow(-1, 1);
  StopEffectLetFinish(-1, 0);
  StopEffectNow(-7, 0);
  EXPECT_TRUE(fx.stops.empty());
  StopEffectNow(1, 1);
  StopEffectLetFinish(0, 0);
  ASSERT_EQ(fx.stops.size(), 2u);
  EXPECT_EQ(fx.stops[0].handle, 1);
  EXPECT_TRUE(fx.stops[0].now);
  EXPECT_EQ(fx.stops[1].handle, 0);
  EXPECT_FALSE(fx.stops[1].now);
  // Both kinds of stop take their effect off the fake's running list.
  EXPECT_TRUE(fx.running.empty());

  // Without a registered effects core nothing plays and stops are taken.
  SetCharaEffectServices(nullptr);
  EXPECT_EQ(PlayEffect(request), -1);
  StopEffectNow(3, 1);
  // An unknown effect counts as finished, so a caller that waits for its end does not wait
  // forever.
  EXPECT_TRUE(GetCharaEffectServices().is_finished(3));
  EXPECT_FALSE(GetCharaEffectServices().has_model_effects());
  ModelEffectRequest model{};
  GetCharaEffectServices().spawn_model_effect(&model, true);
  EXPECT_EQ(model.iResult, -1);
}

TEST(CharaHelpersTest, ShaderVectorsLandInTheGameShaderParameters) {
  // Setters A, B and C fill chara_vectors 0, 1 and 2 in that order; the twelve different numbers
  // would show a swapped slot or component.
  SetShaderVectorA({1, 2, 3, 4});
  SetShaderVectorB({5, 6, 7, 8});
  SetShaderVectorC({9, 10, 11, 12});
  const GameShaderParams& p = GetGameShaderParams();
  EXPECT_EQ(p.chara_vectors[0].x, 1.0f);
  EXPECT_EQ(p.chara_vectors[0].w, 4.0f);
  EXPECT_EQ(p.chara_vectors[1].y, 6.0f);
  EXPECT_EQ(p.chara_vectors[2].z, 11.0f);
}

TEST(CharaHelpersTest, ModelEffectRequestClears) {
  ModelEffectRequest r;
  // Dirties every byte first, so a field that the clear skipped could not pass by being zero
  // already. The ids clear to -1 and the scale to 1, not to 0.
  std::memset(&r, 0x7f, sizeof r);
  ClearModelEffectRequest(&r);
  EXPECT_EQ(r.iResult, 0);
  EXPECT_EQ(r.pOwner, nullptr);
  EXPECT_EQ(r.iEffectId, -1);
  EXPECT_EQ(r.iBone, -1);
  EXPECT_EQ(r.iModel, -1);
  EXPECT_EQ(r.vPosition.x, 0.0f);
  EXPECT_EQ(r.vRotation.z, 0.0f);
  EXPECT_EQ(r.vScale.x, 1.0f);
  EXPECT_EQ(r.vScale.w, 1.0f);
  // Null must be accepted; the check is that the call returns.
  ClearModelEffectRequest(nullptr);
}

TEST(CharaHelpersTest, CountsOfAPackageWithoutOneAreZero) {
  EXPECT_EQ(CountCatModels(nullptr, "MODEL", "HAIR"), 0);
  EXPECT_EQ(CountLabelDataEntries(nullptr, "MODEL", "CHARA_SCALE"), 0);
  // The value is random, so only its range can be checked.
  const int bit = RandomBit();
  EXPECT_TRUE(bit == 0 || bit == 1);
}

TEST(CharaStageServicesTest, WithoutAStageThereIsNoFieldAndCallsAreTaken) {
  SetCharaStageServices(nullptr);
  const CharaStageServices& s = GetCharaStageServices();
  const Float4 p{0, 100, 0, 0};
  EXPECT_FALSE(s.has_ground(nullptr));
  EXPECT_EQ(s.ground_height(nullptr, p, nullptr, true), kNoGround);
  // kNoGround is the lowest finite float, so any real ground height compares above it.
  EXPECT_EQ(s.ground_height(nullptr, p, nullptr, true), -3.4028235e38f);
  CollisionHit hit;
  // Set beforehand to show that a miss also rewrites the record: no hit, a far distance and a
  // normal pointing up.
  hit.bHit = 1;
  EXPECT_FALSE(s.hit_field(nullptr, &hit, {{0, 100, 0, 0}, {0, -100, 0, 0}, 50}, kSweepFloor, 0));
  EXPECT_EQ(hit.bHit, 0);
  EXPECT_EQ(hit.fDistance, 99999.0f);
  EXPECT_EQ(hit.vNormal.y, 1.0f);
  Float4 out{1, 2, 3, 4};
  // The answer 0 means no ground was found, and then out keeps the caller's value.
  EXPECT_EQ(s.find_ground_point(nullptr, p, &out, true), 0u);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_FALSE(s.is_event_flag_set(11));
  EXPECT_FALSE(s.is_result_shown());
  EXPECT_EQ(s.current_enemy_manager(), nullptr);
  // Starts as true because the count has to write the flag even when it finds no enemy.
  bool boss = true;
  EXPECT_EQ(s.count_active_enemies(nullptr, p, 500, &boss), 0);
  EXPECT_FALSE(boss);
  EXPECT_EQ(s.lead_character(), nullptr);
  EXPECT_EQ(s.pad_brain_mode(nullptr), 0);
  // These three answer nothing; the test passes if they return without a stage.
  s.show_damage_number(p, 10, true, nullptr);
  s.count_enemy_defeat();
  s.play_low_health_announcement(true);
}

TEST(CharaStageServicesTest, TheFakeFieldIsMadeOfPlanes) {
  FakeStage& stage = InstallFakeStage();
  const CharaStageServices& s = GetCharaStageServices();
  CFieldCtrl* field = FakeFieldCtrl();
  EXPECT_EQ(s.ground_height(field, {0, 0, 0, 0}, nullptr, false), kNoGround);
  stage.planes = {FakeFloor(0.0f), FakeWallFacingMinusX(200.0f), FakeCeiling(300.0f)};
  // A floor patch at height 40 that covers only x 50 to 100 and z -10 to 10. At x = 0 the query
  // therefore finds the floor at 0, at x = 75 the step.
  FakePlane step = FakeFloor(40.0f, kHitGround | 1);
  step.min_x = 50;
  step.max_x = 100;
  step.min_z = -10;
  step.max_z = 10;
  stage.planes.push_back(step);
  int32_t tag = 0;
  EXPECT_EQ(s.ground_height(field, {0, 500, 0, 0}, &tag, false), 0.0f);
  EXPECT_EQ(s.ground_height(field, {75, 500, 0, 0}, &tag, false), 40.0f);
  EXPECT_EQ(tag, static_cast<int32_t>(kHitGround | 1));

  CollisionHit hit;
  // Walking into the wall stops the radius short of it.
  ASSERT_TRUE(s.hit_field(field, &hit, {{100, 50, 0, 0}, {300, 50, 0, 0}, 50}, kSweepWall, 0));
  EXPECT_FLOAT_EQ(hit.vContact.x, 200.0f);
  EXPECT_FLOAT_EQ(hit.vStop.x, 150.0f);
  // The distance runs from the start to the contact, 200 - 100, not to the stop point, which lies
  // one radius of 50 before the wall.
  EXPECT_FLOAT_EQ(hit.fDistance, 100.0f);
  EXPECT_EQ(hit.vNormal.x, -1.0f);
  // Walking away from it touches nothing; an excluded attribute neither.
  EXPECT_FALSE(s.hit_field(field, &hit, {{300, 50, 0, 0}, {100, 50, 0, 0}, 50}, kSweepWall, 0));
  // The same sweep that hit before, now with the wall's attribute in the exclusion mask.
  EXPECT_FALSE(s.hit_field(field, &hit, {{100, 50, 0, 0}, {300, 50, 0, 0}, 50}, kSweepWall, kHitWall));
  // A rising ray meets the ceiling, a falling one the nearest floor.
  ASSERT_TRUE(s.hit_field(field, &hit, {{0, 100, 0, 0}, {0, 400, 0, 0}, 0}, kSweepCeiling, 0));
  EXPECT_FLOAT_EQ(hit.vContact.y, 300.0f);
  ASSERT_TRUE(s.hit_field(field, &hit, {{75, 100, 0, 0}, {75, -100, 0, 0}, 0}, kSweepFloor, 0));
  EXPECT_FLOAT_EQ(hit.vContact.y, 40.0f);
  Float4 out{};
  // Only kHitGround is answered here, while ground_height above gave the step's whole tag,
  // kHitGround | 1.
  EXPECT_EQ(s.find_ground_point(field, {75, 90, 0, 0}, &out, false), kHitGround);
  EXPECT_EQ(out.y, 40.0f);

  // An address to compare with; it points at no real character, so nothing may read through it.
  stage.lead = reinterpret_cast<CCharacter*>(&stage);
  stage.flags_set = {11};
  EXPECT_EQ(s.lead_character(), stage.lead);
  EXPECT_TRUE(s.is_event_flag_set(11));
  s.show_damage_number({1, 2, 3, 0}, 250, true, nullptr);
  ASSERT_EQ(stage.popups.size(), 1u);
  EXPECT_EQ(stage.popups[0].amount, 250);
  // Takes the fake out again so that it does not stay installed for whatever runs next.
  SetCharaStageServices(nullptr);
}

TEST(CharaCameraServicesTest, WithoutCamerasNothingIsFollowedOrCurrent) {
  SetCharaCameraServices(nullptr);
  const CharaCameraServices& s = GetCharaCameraServices();
  CameraManager* manager = FakeCameraManager();
  int kind = 9;
  bool flag = true;
  EXPECT_EQ(s.followed_character(manager), nullptr);
  EXPECT_EQ(s.current_camera(manager, &kind, &flag), nullptr);
  EXPECT_EQ(kind, 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(s.find_lock_on_target(manager), nullptr);
  EXPECT_FALSE(s.request_back_recentre(manager));
  EXPECT_FALSE(s.is_stream_mode(manager));
  s.shake(manager, 1.0f, 8.0f, true, nullptr);
  s.start_stream(manager, nullptr, nullptr, 2, 0.0f, -1.0f, false);
  EXPECT_FALSE(s.is_stream_mode(manager));
}

TEST(CharaCameraServicesTest, TheFakeManagerFollowsAndRecords) {
  FakeCameras& cameras = InstallFakeCameras();
  const CharaCameraServices& s = GetCharaCameraServices();
  CameraManager* manager = FakeCameraManager();
  auto c = std::make_unique<CCharacter>();
  cameras.followed = c.get();
  cameras.current = reinterpret_cast<CCamera*>(&cameras);
  cameras.kind = 2;
  int kind = 0;
  EXPECT_EQ(s.followed_character(manager), c.get());
  // A null manager follows nobody, even though the fake has a followed character set.
  EXPECT_EQ(s.followed_character(nullptr), nullptr);
  // The flag pointer may be null when the caller needs only the kind.
  EXPECT_EQ(s.current_camera(manager, &kind, nullptr), cameras.current);
  EXPECT_EQ(kind, 2);
  const Float4 origin{4, 5, 6, 0};
  s.shake(manager, 2.0f, 8.0f, false, &origin);
  s.start_zoom_pulse(manager, 1.2f, 10.0f, 4.0f);
  ASSERT_EQ(cameras.shakes.size(), 1u);
  EXPECT_TRUE(cameras.shakes[0].has_origin);
  EXPECT_EQ(cameras.shakes[0].origin.y, 5.0f);
  ASSERT_EQ(cameras.zoom_pulses.size(), 1u);
  s.start_stream(manager, nullptr, c.get(), 2, 0.0f, -1.0f, false);
  EXPECT_TRUE(s.is_stream_mode(manager));
  // Choosing a mode ends the stream that start_stream began.
  s.choose_mode(manager, true);
  EXPECT_FALSE(s.is_stream_mode(manager));
  SetCharaCameraServices(nullptr);
}

class RecordingBrain : public CharaBrain {
 public:
  // last_step starts at -1, a value no normal step time has, so an update can be told from none.
  void Update(float step_time) override { last_step = step_time; }
  void SetOwner(CCharacter* c) override { owner = c; }
  CCharacter* owner = nullptr;
  float last_step = -1.0f;
};

TEST(CharaBrainTest, BindingABrainMakesTheCharacterItsOwner) {
  auto c = std::make_unique<CCharacter>();
  RecordingBrain brain;
  // SetBrain links both ways: the character stores the brain and the brain is told its owner.
  c->SetBrain(&brain);
  EXPECT_EQ(c->pBrain, &brain);
  EXPECT_EQ(brain.owner, c.get());
  // Null must unbind without calling SetOwner on it. The brain is declared after the character and
  // so is destroyed first; unbinding here leaves the character no dangling pointer.
  c->SetBrain(nullptr);
  EXPECT_EQ(c->pBrain, nullptr);
}

}  // namespace
