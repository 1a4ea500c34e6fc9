// The characters' stage, effect and camera services reach their owners
// once the program registers its hooks: the camera manager's followed
// character, the effect controller's instance records and the stage's
// field (which has no ground yet).
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "camera/camera_manager.h"
#include "chara/chara_helpers.h"
#include "chara/character.h"
#include "chara/stage_services.h"
#include "effect/fx3_ctrl.h"
#include "stage/stage_field.h"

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

  GetFx3Ctrl()->Shutdown();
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

}  // namespace
