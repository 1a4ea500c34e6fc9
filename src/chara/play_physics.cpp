#include "chara/play_physics.h"

#include <cstring>
#include <type_traits>

CPlayPhysics::CPlayPhysics() { ClearFields(); }

CPlayPhysics::~CPlayPhysics() { ClearFields(); }

void CPlayPhysics::ClearFields() {
  // Everything after the virtual table is plain data.
  static_assert(std::is_trivially_copyable_v<PhysicsChainSet>);
  bUseWorldTranslation = bUseWorldRotation = 0;
  pOwner = nullptr;
  mWorld = Matrix44{};
  vRotation = Float4{};
  std::memset(abPartEnabled, 0, sizeof abPartEnabled);
  std::memset(static_cast<void*>(&chainSet), 0, sizeof chainSet);
  std::memset(&bustParams, 0, sizeof bustParams);
  vPrevRotation = Float4{};
  std::memset(avHipRing, 0, sizeof avHipRing);
  std::memset(aiBodyModel, 0, sizeof aiBodyModel);
  std::memset(aiHairModel, 0, sizeof aiHairModel);
  iFrontHalf = 0;
  pResources = nullptr;
  std::memset(auBustBoneHash, 0, sizeof auBustBoneHash);
}

void CPlayPhysics::Init() {
  ClearFields();
  bUseWorldTranslation = bUseWorldRotation = 1;
  aiBodyModel[0] = aiBodyModel[1] = -1;
  aiHairModel[0] = aiHairModel[1] = -1;
  iFrontHalf = 0;
}

void CPlayPhysics::SetPartEnabled(int part, uint8_t on) {
  if (part < 0 || part >= kParts) return;
  abPartEnabled[part] = on;
}

bool CPlayPhysics::IsPartEnabled(int part) const {
  return part >= 0 && part < kParts && abPartEnabled[part] != 0;
}
