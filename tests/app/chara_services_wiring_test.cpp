// The characters' stage, effect and camera services reach their owners
// once the program registers its hooks: the camera manager's followed
// character and requests, the effect controller's instance records and the
// stage's field (which has no ground yet); the stage sounds find the
// camera manager the stage set and its current camera.
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "camera/camera_manager.h"
#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "effect/fx3_ctrl.h"
#include "sound/sound_hooks.h"
#include "stage/field/stage_field.h"
#include "support/eff_mgr_rig.h"

namespace {

TEST(CharaServicesWiringTest, RegisteredServicesReachTheOwners) {
  RegisterGameHooks();

  auto character = std::make_unique<CCharacter>();
  auto other = std::make_unique<CCharacter>();
  CameraManager manager;
  character->pCamera = &manager;
  EXPECT_FALSE(character->IsCameraFocus());
  manager.SetTarget(character.get());
  EXPECT_TRUE(character->IsCameraFocus());
  manager.SetTarget(other.get());
  EXPECT_FALSE(character->IsCameraFocus());

  // The controller over a manager of its own with two instances of effect
  // 12.
  qv::test::EffMgrRig rig;
  GetFx3Ctrl()->Shutdown();
  ASSERT_TRUE(GetFx3Ctrl()->InitWith(rig.Info(), rig.Arena1()));
  ASSERT_EQ(rig.Register(12, "FX_EFF_12", qv::test::PointEffect(0), 2), 2);
  EffectPlayRequest request;
  InitCastEffectRequest(&request, character.get());
  request.effect_id = 12;
  const int first = PlayEffect(request);
  ASSERT_GE(first, 0);
  EXPECT_EQ(GetFx3Ctrl()->GetData(first), 12);
  StopEffectNow(-1, 1);
  EXPECT_FALSE(GetFx3Ctrl()->IsFinished(first));
  StopEffectNow(first, 1);
  EXPECT_TRUE(GetFx3Ctrl()->IsFinished(first));
  EXPECT_EQ(PlayEffect(request), first);
  GetFx3Ctrl()->Shutdown();

  CFieldCtrl field;
  const CharaStageServices& stage = GetCharaStageServices();
  EXPECT_FALSE(stage.has_ground(&field));
  EXPECT_EQ(stage.ground_height(&field, {0, 0, 0, 0}, nullptr, true), kNoGround);
  EXPECT_EQ(stage.lead_character(), nullptr);
  stage.start_focus_blur(&field, character.get());
  EXPECT_TRUE(field.IsFocusBlurOn());
  stage.end_focus_blur(&field);
  EXPECT_FALSE(field.IsFocusBlurOn());
}

TEST(CharaServicesWiringTest, TheStageSoundsAndTheCharactersReachTheCameraManager) {
  RegisterGameHooks();
  SetCameraManager(nullptr);
  EXPECT_EQ(SoundCameraManager(), nullptr);

  auto manager = std::make_unique<CameraManager>();
  SetCameraManager(manager.get());
  EXPECT_EQ(SoundCameraManager(), manager.get());
  Float4 eye{};
  EXPECT_FALSE(SoundCurrentEye(manager.get(), &eye));  // not created
  manager->SwitchTo(kCameraFixed, false);
  const Float4 fixed_eye{1, 2, 3, 1};
  manager->fixCamera.SetEye(&fixed_eye);
  ASSERT_TRUE(SoundCurrentEye(manager.get(), &eye));
  EXPECT_EQ(eye.x, 1);
  EXPECT_EQ(eye.y, 2);
  EXPECT_EQ(eye.z, 3);
  EXPECT_FALSE(SoundCurrentEye(nullptr, &eye));

  // The characters' requests land in the manager they point at.
  auto character = std::make_unique<CCharacter>();
  character->pCamera = manager.get();
  const CharaCameraServices& cameras = GetCharaCameraServices();
  cameras.override_eye(character->pCamera, {0, 0, 10, 0}, 9, 2);
  cameras.freeze_target(character->pCamera, 1);
  EXPECT_EQ(manager->uRequestBits, uint32_t{kRequestEyeOffset | kRequestFreezeTarget});
  EXPECT_EQ(manager->iEyeRateIn, 4);
  cameras.shake(character->pCamera, 5.0f, 8.0f, true, nullptr);
  EXPECT_EQ(manager->fShakeStrength, 5.0f);
  EXPECT_FALSE(cameras.is_stream_mode(character->pCamera));
  SetCameraManager(nullptr);
}

}  // namespace
