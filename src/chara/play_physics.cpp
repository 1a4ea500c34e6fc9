/*
 * Keeps the fields and part switches of a character's secondary motion. Construction, destruction,
 * Init and Release all go through ClearFields, which forgets pointers without freeing what they
 * point to. Init has to come before SetOwner, SetResources and SetPartEnabled, because it wipes
 * what they store. SwapBuffers then alternates which half the draw side reads.
 */
#include "chara/play_physics.h"

#include <cstring>
#include <type_traits>

CPlayPhysics::CPlayPhysics() { ClearFields(); }

CPlayPhysics::~CPlayPhysics() { ClearFields(); }

void CPlayPhysics::ClearFields() {
  // Everything after the virtual table is plain data.
  static_assert(std::is_trivially_copyable_v<PhysicsChainSet>);
  // Members are cleared one by one because a memset over the whole object would also overwrite its
  // virtual table pointer. A new field has to be added here too, or it keeps its old value through
  // Init.
  bUseWorldTranslation = bUseWorldRotation = 0;
  pOwner = nullptr;
  mWorld = Matrix44{};
  vRotation = Float4{};
  std::memset(abPartEnabled, 0, sizeof abPartEnabled);
  // The node, link and entry pointers in the set become null here, so memory they own has to be
  // freed before this runs.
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
  // -1 stands for no model recorded, since 0 left by ClearFields is a valid model index.
  aiBodyModel[0] = aiBodyModel[1] = -1;
  aiHairModel[0] = aiHairModel[1] = -1;
  iFrontHalf = 0;
}

void CPlayPhysics::SetPartEnabled(int part, uint8_t on) {
  // Rejecting the number here keeps the write inside the four switches: 3 is stored, -1 and 4 are
  // ignored.
  if (part < 0 || part >= kParts) return;
  abPartEnabled[part] = on;
}

bool CPlayPhysics::IsPartEnabled(int part) const {
  return part >= 0 && part < kParts && abPartEnabled[part] != 0;
}

// Filled in by the following commits.
void CPlayPhysics::Release() { ClearFields(); }
int CPlayPhysics::SetOwner(CCharacter* owner) {
  pOwner = owner;
  return 1;
}
void CPlayPhysics::SetResources(CCatAsset* resources) { pResources = resources; }
void CPlayPhysics::LoadCostumeParams() {}
void CPlayPhysics::LoadParams() {}
void CPlayPhysics::RestoreJointRests() {}
void CPlayPhysics::ResetPose(int) {}
void CPlayPhysics::Step(int, int, int, const Matrix44&, const Float4&) {}
// Turns 0 into 1 and 1 into 0, which holds only while the value starts as one of these, as Init
// ensures.
void CPlayPhysics::SwapBuffers() { iFrontHalf = 1 - iFrontHalf; }
void CPlayPhysics::Apply(int) {}
void CPlayPhysics::BuildSkirtChains() {}
void CPlayPhysics::ResetBust(int) {}
void CPlayPhysics::CountHairChains() {}
void CPlayPhysics::BuildHairChains() {}
void CPlayPhysics::BuildCostumeChains() {}
void CPlayPhysics::BuildCostumeSheet() {}
int CPlayPhysics::AddNode(int, int, int, const Float3&) { return -1; }
int CPlayPhysics::AddLink(int, int, int, float) { return -1; }
const PhysicsCostumeEntry* CPlayPhysics::FindCostumeEntry(int) const { return nullptr; }
const PhysicsHairEntry* CPlayPhysics::FindHairEntry(const ModelInstance*, int) const { return nullptr; }
int32_t CPlayPhysics::CostumeBlockInt(int) const { return 0; }
float CPlayPhysics::CostumeBlockFloat(int) const { return 0; }
bool CPlayPhysics::GetSphereRecord(int, PhysicsSphereRecord*) const { return false; }
ModelInstance* CPlayPhysics::GetModelOf(int) const { return nullptr; }
int CPlayPhysics::CurrentBodyModel() const { return -1; }
int CPlayPhysics::CurrentHairModel() const { return -1; }
void CPlayPhysics::FreeWorkBuffers() {}
void CPlayPhysics::LookUpBoneTables(const ModelInstance&) {}
void CPlayPhysics::CountSpheres() {}
void CPlayPhysics::ReadHairRecord(bool) {}
void CPlayPhysics::ReadBustRecord() {}
