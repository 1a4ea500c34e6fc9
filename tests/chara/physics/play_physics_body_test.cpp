/*
 * Checks the helpers that turn a body's pose and the costume block into collision shapes and
 * frames for the physics. The fixture supplies the skeleton in its rest pose, a started physics
 * object and its node pool; a test writes block values, flags or the world matrix, calls a helper
 * and compares with positions worked out mostly from the bones. UpdateBodyPoints stores the joint
 * positions in the chain set, so it has to run again after a change of world matrix, flag or bone
 * index.
 */
#include "chara/physics/play_physics_body.h"

#include <gtest/gtest.h>

#include <string>

#include "chara/data/chara_records.h"
#include "physics_routine_rig.h"
#include "support/math_checks.h"

namespace {

using PhysicsBodyTest = PhysicsRigTest;

// Each capsule takes its radius from its own place in the costume block.
TEST_F(PhysicsBodyTest, TwelveCapsulesWithTheirRadii) {
  // The offset is the byte position in the costume block of the radius for the capsule between the
  // two named bones.
  struct Case {
    int offset;
    const char* from;
    const char* to;
  } cases[] = {
      {0x018, "neck", "thorax"},    {0x01c, "thorax", "hips"},        {0x02c, "shoulder_R", "elbow_R"},
      {0x030, "elbow_R", "hand_R"}, {0x024, "shoulder_L", "elbow_L"}, {0x028, "elbow_L", "hand_L"},
      {0x040, "hips", "groin_R"},   {0x034, "hips", "groin_L"},       {0x044, "groin_R", "knee_R"},
      {0x038, "groin_L", "knee_L"}, {0x048, "knee_R", "ankle_R"},     {0x03c, "knee_L", "ankle_L"},
  };
  UpdateBodyPoints(physics(), body);
  for (const Case& c : cases) {
    // Every other capsule in the table gets radius 0, so neighbours sharing a joint cannot move
    // the node, and a radius read from another capsule's place makes the case fail.
    for (const Case& other : cases) SetBlockFloat(other.offset, other.offset == c.offset ? 3.0f : 0.0f);
    const Float3 a = BonePos(c.from), b = BonePos(c.to);
    const Float3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    // The node starts 1 in front of the capsule's middle, inside the radius of 3, and must come
    // out straight along z to a distance of 3.
    const int n = AddNode(0, "skirtA_01", -1, {mid.x, mid.y, mid.z + 1});
    PushOutOfBodyCapsules(physics(), node(n));
    ExpectNear3(node(n).vPos, {mid.x, mid.y, mid.z + 3}, 1e-4f, c.from + std::string("-") + c.to);
  }
}

TEST_F(PhysicsBodyTest, BodyPointsCarryTheWorldTranslationOnlyWhileKept) {
  const Float3 head = BonePos("head"), ankle = BonePos("ankle_R");
  physics().mWorld = qv::test::Translation(5, 6, 7);
  UpdateBodyPoints(physics(), body);
  ExpectNear3(physics().chainSet.avTrunkPoint[3], {head.x + 5, head.y + 6, head.z + 7}, 1e-4f, "head, kept");
  ExpectNear3(physics().chainSet.avLegPoint[2], {ankle.x + 5, ankle.y + 6, ankle.z + 7}, 1e-4f,
              "ankle_R, kept");
  // The world matrix stays as it was, so the flag alone accounts for the change back to model
  // space.
  physics().bUseWorldTranslation = 0;
  UpdateBodyPoints(physics(), body);
  ExpectNear3(physics().chainSet.avTrunkPoint[3], head, 1e-4f, "head, model space");
  // The nearest invalid indices on both sides of the range 0 to bone count - 1; both must give a
  // zero point instead of a read outside the skeleton.
  physics().chainSet.aiArmBone[0] = -1;
  physics().chainSet.aiArmBone[1] = body->GetBoneCount();
  UpdateBodyPoints(physics(), body);
  ExpectNear3(physics().chainSet.avArmPoint[0], {0, 0, 0}, 0.0f, "no bone");
  ExpectNear3(physics().chainSet.avArmPoint[1], {0, 0, 0}, 0.0f, "bone outside the body");
}

TEST_F(PhysicsBodyTest, CollisionSphereRecords) {
  const int hips = Bone("hips"), thorax = Bone("thorax"), count = body->GetBoneCount();
  const Float3 h = BonePos("hips"), t = BonePos("thorax");
  struct Case {
    const char* name;
    // In order: bone A, bone B, the fraction of the way from A to B, the radius, the offset bone
    // and the offset along its three axes. For bone B and the offset bone -1 means none, while
    // another index outside the body makes the whole record unused. In the offset case the
    // thorax's x axis lies along world z and its z axis along world x, so (2, 0, -1) becomes z + 2
    // and x - 1.
    PhysicsSphereRecord record;
    bool used;
    Float3 centre;
  } cases[] = {
      {"bone A alone", {hips, -1, 0.5f, 4, -1, 0, 0, 0}, true, h},
      {"a quarter of the way to bone B",
       {hips, thorax, 0.25f, 4, -1, 0, 0, 0},
       true,
       {h.x, h.y + 0.25f * (t.y - h.y), h.z}},
      {"offsets along the offset bone's axes",
       {hips, -1, 0, 4, thorax, 2, 0, -1},
       true,
       {h.x - 1, h.y, h.z + 2}},
      {"unused record", {-1, thorax, 0.5f, 4, -1, 0, 0, 0}, false, {}},
      {"bone A outside the body", {count, -1, 0, 4, -1, 0, 0, 0}, false, {}},
      {"bone B outside the body", {hips, count + 5, 0.5f, 4, -1, 0, 0, 0}, false, {}},
      {"offset bone outside the body", {hips, -1, 0, 4, -7, 1, 0, 0}, false, {}},
  };
  for (const Case& c : cases) {
    Float3 centre{};
    float radius = 0;
    ASSERT_EQ(GetCollisionSphere(body, c.record, &centre, &radius), c.used) << c.name;
    if (!c.used) continue;
    ExpectNear3(centre, c.centre, 1e-4f, c.name);
    EXPECT_EQ(radius, 4.0f) << c.name;
  }
}

TEST_F(PhysicsBodyTest, BuiltSpheresLeaveOutBadRecordsAndStopAtTheLastRecord) {
  const int hips = Bone("hips");
  // The radius of 50 marks records that must not be used: one that slips through changes the count
  // or the radius checked below.
  for (int i = 0; i < CPlayPhysics::kSphereRecords; ++i) SetBlockRecord(i, {-1, -1, 0, 50, -1, 0, 0, 0});
  SetBlockRecord(0, {body->GetBoneCount() + 1, -1, 0, 50, -1, 0, 0, 0});
  // The one good record sits between two bad ones, so the builder has to skip a bad record without
  // ending there, and pack the result into slot 0.
  SetBlockRecord(1, {hips, -1, 0, 5, -1, 0, 0, 0});
  SetBlockRecord(2, {hips, 99999, 0, 50, -1, 0, 0, 0});
  physics().chainSet.iSphereCount = 3;
  PhysicsSpheres spheres;
  BuildCollisionSpheres(physics(), body, &spheres);
  ASSERT_EQ(spheres.count, 1);
  EXPECT_EQ(spheres.radius[0], 5.0f);
  physics().chainSet.iSphereCount = 1000;  // held to the 32 records
  // The same output is filled again, so a count of 1 also shows that the builder starts over and
  // does not append.
  BuildCollisionSpheres(physics(), body, &spheres);
  EXPECT_EQ(spheres.count, 1);
}

TEST_F(PhysicsBodyTest, HeadFrameHeightScaleAndWorldParts) {
  PartScaleItem item{0, 0, {1.0f, 1.5f, 1.0f}};
  Matrix44 turned;
  MakeRotationZMatrix(&turned, 1.5707964f);
  Matrix44 scaled;
  const Float4 two{2, 2, 2, 1};
  MakeScalingMatrix(&scaled, &two);
  Matrix44 turned_scaled;
  MultiplyMatrices(&turned_scaled, &turned, &scaled);
  // Set after the multiplication, so the translation itself is neither turned nor scaled.
  turned_scaled.r[3] = {10, 20, 30, 1};
  // The head bone sits at (0, y, 0) with no turn of its own.
  const float y = BonePos("head").y;
  struct Case {
    const char* name;
    bool bodyScaled, item;
    uint8_t rotation, translation;
    Matrix44 world;
    // The quarter turn takes +y to -x and the scale doubles it. With y = 10 the full world matrix
    // gives (10 - 20, 20, 30) = (-10, 20, 30); with the rotation off the scale stays and gives
    // (10, 20 + 20, 30) = (10, 40, 30); with the translation off (-20, 0, 0) remains.
    Float3 want;
  } cases[] = {
      {"rest pose", false, false, 1, 1, qv::test::Translation(0, 0, 0), {0, y, 0}},
      {"scaled body: height times 2 - 1.5",
       true,
       true,
       1,
       1,
       qv::test::Translation(0, 0, 0),
       {0, y * 0.5f, 0}},
      {"item without the body scaled", false, true, 1, 1, qv::test::Translation(0, 0, 0), {0, y, 0}},
      {"turned, scaled and moved", false, false, 1, 1, turned_scaled, {10 - 2 * y, 20, 30}},
      {"rotation replaced by its scale", false, false, 0, 1, turned_scaled, {10, 20 + 2 * y, 30}},
      {"translation left out", false, false, 1, 0, turned_scaled, {-2 * y, 0, 0}},
  };
  for (const Case& c : cases) {
    owner->bBodyScaled = c.bodyScaled ? 1 : 0;
    owner->pBodyScaleItem = c.item ? &item : nullptr;
    physics().bUseWorldRotation = c.rotation;
    physics().bUseWorldTranslation = c.translation;
    physics().mWorld = c.world;
    Matrix44 head;
    ASSERT_TRUE(GetHeadFrame(physics(), body, &head)) << c.name;
    ExpectNear3({head.r[3].x, head.r[3].y, head.r[3].z}, c.want, 1e-3f, c.name);
  }
  owner->bBodyScaled = 0;
  // The item is a local of this test, and the owner lives on into TearDown, so the pointer must
  // not stay behind.
  owner->pBodyScaleItem = nullptr;
}

TEST_F(PhysicsBodyTest, BackFrameAndHipRings) {
  physics().mWorld = qv::test::Translation(5, 0, 0);
  const PhysicsBackFrame back = GetBackFrame(physics(), body);
  const Float3 lback = BonePos("lback"), hips = BonePos("hips");
  ExpectNear3(back.point, {lback.x + 5, lback.y, lback.z - 10}, 1e-4f, "back point");
  ExpectNear3(back.dir, {0, 0, -1}, 1e-5f, "back direction");
  // The rings take no physics object and stay in model space: the world shift of 5 shows in the
  // back point but not here.
  const PhysicsHipRings rings = GetHipRings(body);
  for (int i = 0; i < PhysicsHipRings::kCount; ++i) {
    ExpectNear3(rings.point[i], {hips.x, hips.y, hips.z + 3 + 0.5f * static_cast<float>(i)}, 1e-4f,
                "ring point");
    ExpectNear3(rings.normal[i], {0, 0, 1}, 1e-5f, "ring normal");
  }
}

TEST_F(PhysicsBodyTest, BustSpheresSitBeforeTheBustPoints) {
  physics().chainSet.bust[0].vPos = {-8, 140, 10, 1};
  physics().chainSet.bust[1].vPos = {8, 140, 10, 1};
  physics().mWorld = qv::test::Translation(100, 0, 0);
  SetBlockFloat(CPlayPhysics::kBustDiameterOffset, 6.0f);
  // The block holds a diameter, so 6 gives radius 3. The centres move 2.5 against the back
  // direction passed in, from z = 10 to 12.5.
  const PhysicsBustSpheres model = GetBustSpheres(physics(), {0, 0, -1}, false);
  ASSERT_TRUE(model.present);
  EXPECT_EQ(model.radius, 3.0f);
  ExpectNear3(model.centre[0], {-8, 140, 12.5f}, 1e-5f, "side 0");
  ExpectNear3(model.centre[1], {8, 140, 12.5f}, 1e-5f, "side 1");
  const PhysicsBustSpheres world = GetBustSpheres(physics(), {0, 0, -1}, true);
  ExpectNear3(world.centre[1], {108, 140, 12.5f}, 1e-5f, "through the world");
  SetBlockFloat(CPlayPhysics::kBustDiameterOffset, 0.0f);
  EXPECT_FALSE(GetBustSpheres(physics(), {0, 0, -1}, false).present);
}

}  // namespace
