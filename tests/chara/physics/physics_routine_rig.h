#pragma once
// The rig of the physics routine tests: a character whose body (entry 2,
// also its hair model) is the physics skeleton in its rest pose, its
// physics object started with that owner, pools of the test's own, the
// body bone tables looked up by the spawn load and both halves recording the current models
// (as a Step and SwapBuffers would). Nodes and links are placed here
// directly; parts are switched on by the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "chara/chara_model_rig.h"
#include "chara/physics/play_physics.h"
#include "graphics/model/rmd.h"
#include "support/physics_skeleton_body.h"

class PhysicsRigTest : public CharaModelTest {
 protected:
  // A character whose body model index a test can move to another entry,
  // as a costume change does.
  struct Body : CCharacter {
    int body_entry = kBody;
    int GetBodyModelIndex() override { return body_entry; }
  };

  void SetUp() override {
    CharaModelTest::SetUp();
    skeleton_ = BuildModel(qv::test::RoutineSkeletonRmdPlan());
    owner = &Make<Body>();
    GiveBody(*owner, skeleton_);
    body = owner->GetModel(kBody);
    ASSERT_NE(body, nullptr);
    body->UpdateSkeleton(nullptr);
    nodes_.assign(CPlayPhysics::kMaxNodes, PhysicsNode{});
    links_.assign(CPlayPhysics::kMaxLinks, PhysicsLink{});
    physics().Init();
    physics().SetOwner(owner);
    PhysicsChainSet& set = physics().chainSet;
    set.pNodes = nodes_.data();
    set.pLinks = links_.data();
    // Without packages it only looks the body bone tables up (and takes
    // its entry buffers); every part stays off.
    physics().LoadCostumeParams();
    SetIdentityMatrix(&physics().mWorld);
    Record();
  }

  void TearDown() override {
    // The pools are the rig's, not the work pool's.
    physics().chainSet.pNodes = nullptr;
    physics().chainSet.pLinks = nullptr;
    physics().chainSet.iNodeCount = physics().chainSet.iLinkCount = 0;
    physics().Release();
    CharaModelTest::TearDown();
  }

  CPlayPhysics& physics() { return owner->physics; }
  PhysicsNode& node(int i) { return nodes_[static_cast<size_t>(i)]; }

  int Bone(const std::string& name) const { return body->FindBone(name.c_str()); }
  Float3 BonePos(const std::string& name) const {
    const Float4 t = body->GetBoneMatrix(Bone(name))->r[3];
    return {t.x, t.y, t.z};
  }

  // Both halves record the owner's current body and hair models.
  void Record() {
    for (int h = 0; h < 2; ++h) {
      physics().aiBodyModel[h] = owner->GetBodyModelIndex();
      physics().aiHairModel[h] = owner->GetHairModelIndex();
    }
  }

  // A node at `pos` on `bone` (by name, or -1 with an empty name): a root
  // without a parent, else weight 1 after `parent`. Simulating, no
  // damping, no pull (gravity scale 0), no lift, rest matrix identity.
  int AddNode(int kind, const std::string& bone, int parent, Float3 pos, bool root = false) {
    PhysicsChainSet& set = physics().chainSet;
    const int n = set.iNodeCount++;
    PhysicsNode& p = node(n);
    p = PhysicsNode{};
    p.iKind = kind;
    p.fGravityScale = 0.0f;
    p.fWeight = root ? 0.0f : 1.0f;
    p.iRoot = root ? 1 : 0;
    p.vPos = p.vPrev = pos;
    p.iBone = bone.empty() ? -1 : Bone(bone);
    p.iRootBone = -1;
    p.iParent = root ? -1 : parent;
    p.iShapeGroup = -1;
    SetIdentityMatrix(&p.mRest);
    p.fSimulate = 1.0f;
    return n;
  }

  int AddLink(int type, int a, int b, float rest, float stiffness = 1.0f) {
    PhysicsChainSet& set = physics().chainSet;
    const int l = set.iLinkCount++;
    links_[static_cast<size_t>(l)] = PhysicsLink{type, a, b, rest, stiffness};
    return l;
  }

  void SetBlockFloat(int offset, float v) { std::memcpy(physics().chainSet.costumeBlock + offset, &v, 4); }
  void SetBlockRecord(int index, const PhysicsSphereRecord& r) {
    std::memcpy(physics().chainSet.costumeBlock + CPlayPhysics::kSphereRecordsOffset + index * 32, &r, 32);
  }

  // The front skinning buffer's matrix of a bone of the model.
  static Matrix44 Skin(const ModelInstance* m, int bone) {
    return m->GetMatrixBuffer(m->GetFrontIndex())[bone];
  }
  // The model-space matrix a skinning matrix was made from.
  static Matrix44 DrawnModelSpace(const ModelInstance* m, int bone) {
    Matrix44 identity, inverse_bind, bind, out;
    SetIdentityMatrix(&identity);
    m->GetModel()->ComputeSkinMatrix(&inverse_bind, identity, bone);
    InvertMatrix(&bind, &inverse_bind);
    const Matrix44 skin = Skin(m, bone);
    MultiplyMatrices(&out, &bind, &skin);
    return out;
  }

  Body* owner = nullptr;
  ModelInstance* body = nullptr;

 private:
  CRmd* skeleton_ = nullptr;
  std::vector<PhysicsNode> nodes_;
  std::vector<PhysicsLink> links_;
};

inline void ExpectNear3(const Float3& got, const Float3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}
