#pragma once
// The physics rig: the playable-character rig with packages whose body is
// the physics skeleton of the package writer (trunk, limbs, bust, skirt
// rows and any extra chains) and whose hair model has hair chains, plus
// the physics records wanted. A spawned character has gone through the
// loader, SetupPhysics and ResetPhysicsPose(0), as the stage does.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "chara/physics/play_physics.h"
#include "playable_rig.h"
#include "support/chara_package_writer.h"

struct PhysicsRecordsPlan {
  std::optional<qv::test::PhysicsCosPlan> cos = qv::test::PhysicsCosPlan{};
  std::optional<qv::test::PhysicsHairPlan> hair;
  std::optional<qv::test::PhysicsBustPlan> bust = qv::test::PhysicsBustPlan{};
};

// The three records as label files: "COS" with "physics_cos", "MODEL" with
// the other two (labels without records are left out).
inline void AddPhysicsRecords(qv::test::CharaPackagePlan* plan, const PhysicsRecordsPlan& records) {
  using qv::test::CatEntry;
  if (records.cos) {
    plan->labels["COS"].physics_entries.push_back(
        CatEntry::Bytes("physics_cos", qv::test::BuildPhysicsCosEntry(*records.cos)));
  }
  if (records.hair) {
    plan->labels["MODEL"].physics_entries.push_back(
        CatEntry::Bytes("physics_here", qv::test::BuildPhysicsHairEntry(*records.hair)));
  }
  if (records.bust) {
    plan->labels["MODEL"].physics_entries.push_back(
        CatEntry::Bytes("physics_bust", qv::test::BuildPhysicsBustEntry(*records.bust)));
  }
}

// The complete character with the physics skeleton as every "BODY" and
// the hair chains' model as "HAIR".
inline qv::test::CharaPackagePlan PhysicsCharaPlan(const qv::test::PhysicsSkeletonPlan& skeleton,
                                                   const std::vector<int>& hair_lengths,
                                                   const PhysicsRecordsPlan& records) {
  qv::test::CharaPackagePlan plan = qv::test::CompleteCharaPackagePlan();
  for (auto& [label, files] : plan.labels) {
    for (qv::test::CharaModelEntryPlan& m : files.models) {
      if (m.name == "BODY") m.model = qv::test::PhysicsSkeletonRmdPlan(skeleton);
      if (m.name == "HAIR") m.model = qv::test::PhysicsHairRmdPlan(hair_lengths);
    }
  }
  AddPhysicsRecords(&plan, records);
  return plan;
}

// A hair record over the chains of the hair model (every bone of each).
inline qv::test::PhysicsHairPlan HairChainsPlan(const std::vector<int>& lengths) {
  qv::test::PhysicsHairPlan hair;
  for (size_t c = 0; c < lengths.size(); ++c) {
    for (int i = 0; i < lengths[c]; ++i) {
      hair.entries.push_back(
          {static_cast<int32_t>(c), i, "hair" + std::to_string(c) + "_" + std::to_string(i)});
    }
  }
  return hair;
}

class PhysicsTest : public PlayableTest {
 protected:
  static constexpr int kBodyEntry = 2;
  static constexpr int kHairEntry = 0;

  // A character of this package through the loader, not yet spawned.
  CPlayableCharacter& Loaded(const qv::test::CharaPackagePlan& plan) {
    LoadPackage(plan);
    CPlayableCharacter& c = Bound();
    EXPECT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
    return c;
  }

  // Loaded, then spawned as the stage spawns a character.
  CPlayableCharacter& Spawned(const qv::test::CharaPackagePlan& plan) {
    CPlayableCharacter& c = Loaded(plan);
    c.SetupPhysics();
    c.ResetPhysicsPose(0);
    return c;
  }

  static ModelInstance* Body(const CPlayableCharacter& c) { return c.GetModel(kBodyEntry); }
  static int BodyBone(const CPlayableCharacter& c, const char* name) {
    const ModelInstance* m = Body(c);
    return m != nullptr ? m->FindBone(name) : -1;
  }
  static Float4 RestOf(const CPlayableCharacter& c, int joint) {
    Float4 rest{};
    int link = 0;
    if (const ModelInstance* m = Body(c)) m->GetJointRest(&rest, joint, &link);
    return rest;
  }
};
