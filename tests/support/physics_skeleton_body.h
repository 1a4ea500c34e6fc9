#pragma once
// The physics skeleton of the package writer with a costume chain
// "cape_00".."cape_02" on the thorax and a hair chain "hair_00".."hair_02"
// on the head, and a character whose body (entry 2 of three, also its hair
// model) is that skeleton in its rest pose, its physics object started with
// that owner over the caller's pools and its body bone tables looked up.
#include <cstdint>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "chara/physics/play_physics.h"
#include "graphics/model/rmd.h"
#include "support/chara_package_writer.h"

namespace qv::test {

inline PhysicsSkeletonPlan RoutineSkeletonPlan() {
  PhysicsSkeletonPlan plan;
  plan.chains = {{"cape", "thorax", 3}, {"hair", "head", 3}};
  return plan;
}

inline RmdPlan RoutineSkeletonRmdPlan() { return PhysicsSkeletonRmdPlan(RoutineSkeletonPlan()); }

}  // namespace qv::test

// Null when the model cannot be made. The model is made in place in
// `block`, which must outlive it.
inline ModelInstance* GivePhysicsSkeletonBody(CCharacter& c, CRmd& model, std::vector<uint8_t>& block,
                                              PhysicsNode* nodes, PhysicsLink* links) {
  if (model.MakeFromMemory(block.data(), block.size(), 0, 1) != 0) return nullptr;
  c.Reset();
  const int variants[3] = {0, 0, 1};
  c.SetupModels(3, nullptr, 0, variants);
  CastModelParams params;
  params.Init();
  params.entry = 2;
  params.model = &model;
  c.LoadModel(params);
  ModelInstance* body = c.GetModel(2);
  if (body == nullptr) return nullptr;
  body->UpdateSkeleton(nullptr);
  CPlayPhysics& p = c.physics;
  p.Init();
  p.SetOwner(&c);
  p.chainSet.pNodes = nodes;
  p.chainSet.pLinks = links;
  p.LoadCostumeParams();  // without packages: the bone tables only
  return body;
}

// Hands the pools back to the caller before the physics and the character
// are released.
inline void ReleasePhysicsSkeletonBody(CCharacter& c) {
  c.physics.chainSet.pNodes = nullptr;
  c.physics.chainSet.pLinks = nullptr;
  c.physics.chainSet.iNodeCount = c.physics.chainSet.iLinkCount = 0;
  c.physics.Release();
  c.Release();
}
