// The playable character drives its secondary-motion physics: set-up at
// spawn, a pose reset, a step after every own step on the update thread
// and the pose handed to the models while drawing.
#include "chara/playable/playable_character.h"

void CPlayableCharacter::SetupPhysics() {
  physics.SetOwner(static_cast<CCharacter*>(this));
  physics.LoadCostumeParams();
  physics.RestoreJointRests();
}

void CPlayableCharacter::ResetPhysicsPose(int keep_bust_rest) {
  UpdateSkeleton();
  physics.ResetPose(keep_bust_rest);
}

void CPlayableCharacter::LoadPhysicsParams() { physics.LoadParams(); }

void CPlayableCharacter::StepPhysics(float) {
  Matrix44 world;
  GetWorldMatrix(&world);
  Float4 rotation{};
  GetRotation(&rotation);
  physics.Step(bIgnoreSlowMotion != 0 ? 1 : 0, 0, 0, world, rotation);
}

void CPlayableCharacter::ApplyPhysicsPose() {  // 4
  physics.Apply(bIgnoreSlowMotion != 0 ? 1 : 0);
}
