// The matrices a playable character keeps for its draws and for the
// attacks and effects (head, weapon and accessory matrices, bone world
// matrices, the rim-light direction), the rim-light block around the head,
// the outline pass and the hit-point bar bone, on the null device with
// models of our own whose bone matrices the tests set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "chara/playable_rig.h"
#include "graphics/scene_setters.h"
#include "playable_models.h"
#include "support/math_checks.h"
#include "system/name_hash.h"

namespace {

constexpr float kPi = 3.14159265f;

// A quad model skinned to the first of the given bones, the others its
// children.
qv::test::RmdPlan BonedQuad(std::vector<const char*> names) {
  qv::test::RmdPlan plan = qv::test::TexturedQuadPlan();
  int parent = -1;
  for (const char* name : names) {
    plan.bones.push_back({name, {0, 0, 0}, parent});
    parent = 0;
  }
  qv::test::SkinQuadPlan(&plan, false);
  return plan;
}

using qv::test::Apply;
using qv::test::Translation;
using qv::test::V;

void ExpectMatrixNear(const Matrix44& a, const Matrix44& b) { qv::test::ExpectMatrix(a, b, 1e-4f); }

Matrix44 Times(const Matrix44& a, const Matrix44& b) {
  Matrix44 out;
  MultiplyMatrices(&out, &a, &b);
  return out;
}

class PlayableDrawTest : public PlayableTest {
 protected:
  // Body (entry 2) of bones "ido", "head", "arm"; a head model of bone
  // "jaw"; a weapon model (entry 5) of bone "grip"; each bone placed by
  // hand.
  CPlayableCharacter& Posed() {
    CPlayableCharacter& c = MakePlayable();
    GiveModels(c, {{1, BuildModel(BonedQuad({"jaw"}))},
                   {2, BuildModel(BonedQuad({"ido", "head", "arm"}))},
                   {3, BuildModel(BonedQuad({"other0", "other1", "other2"}))},
                   {5, BuildModel(BonedQuad({"grip"}))}});
    ModelInstance* body = c.GetModel(2);
    body->SetBoneMatrix(0, Translation(0, 1, 0));
    body->SetBoneMatrix(1, Translation(0, 4, 0));
    body->SetBoneMatrix(2, Translation(3, 2, 0));
    c.GetModel(3)->SetBoneMatrix(1, Translation(50, 50, 50));
    c.GetModel(1)->SetBoneMatrix(0, Translation(0, -1, 0.5f));
    c.GetModel(5)->SetBoneMatrix(0, Translation(0, 0, 2));
    Matrix44 turn;
    MakeRotationYMatrix(&turn, kPi / 2);
    world = Times(turn, Translation(10, 0, 0));
    c.SetWorldMatrix(world);
    c.SetFlag(kCastActive);
    return c;
  }

  Matrix44 world;
};

// The bone world matrices that attacks and effects ask for, by entry.
TEST_F(PlayableDrawTest, BoneWorldMatricesByEntry) {
  CPlayableCharacter& c = Posed();
  c.mPartMatrixA[0] = Translation(100, 0, 0);
  const Matrix44 head_world = Times(Translation(0, 4, 0), world);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  const Matrix44 untouched = Translation(-7, -7, -7);
  struct Case {
    const char* what;
    int entry;
    int bone;
    Matrix44 expected;
  };
  const Case cases[] = {
      {"body bone", 2, 2, Times(Translation(3, 2, 0), world)},
      {"entry 3 takes the body's bone of that index", 3, 1, Times(Translation(0, 4, 0), world)},
      {"a body bone past the count", 2, 9, identity},
      {"head bone under the body's head", 1, 0, Times(Translation(0, -1, 0.5f), head_world)},
      {"head bone past the count", 1, 4, identity},
      {"weapon bone under the first weapon matrix", 5, 0, Times(Translation(0, 0, 2), c.mPartMatrixA[0])},
      {"negative bone", 5, -1, world},
      {"negative body bone", 2, -1, world},
      {"an entry without a model", 6, 0, untouched},
      {"an entry outside the table", 40, 0, untouched},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Matrix44 out = untouched;
    c.GetBoneWorldMatrix(&out, k.entry, k.bone);
    ExpectMatrixNear(out, k.expected);
  }
  c.GetBoneWorldMatrix(nullptr, 2, 0);

  // Without a body nothing is written.
  CPlayableCharacter& bare = MakePlayable();
  GiveModels(bare, {{5, BuildModel(BonedQuad({"grip"}))}});
  Matrix44 out = untouched;
  bare.GetBoneWorldMatrix(&out, 5, 0);
  ExpectMatrixNear(out, untouched);
}

TEST_F(PlayableDrawTest, BoneMatricesByName) {
  CPlayableCharacter& c = Posed();
  EXPECT_EQ(c.GetBoneMatrixByName(2, "arm"), c.GetModel(2)->GetBoneMatrix(2));
  EXPECT_EQ(c.GetBoneMatrixByName(1, "jaw"), c.GetModel(1)->GetBoneMatrix(0));
  EXPECT_EQ(c.GetBoneMatrixByName(2, "tail"), nullptr);
  EXPECT_EQ(c.GetBoneMatrixByName(6, "arm"), nullptr);
  EXPECT_EQ(c.GetBoneMatrixByName(2, nullptr), nullptr);
}

// The head follows the body's bone "head"; accessories and weapons their
// record's bone, each point turned, then scaled, then moved by the record.
TEST_F(PlayableDrawTest, PartMatricesFollowTheBodyBones) {
  CPlayableCharacter& c = Posed();
  const uint32_t arm = HashName("arm");
  AccessoryPartRecord& ribbon = c.accessoryParts[0];
  ribbon = {};
  ribbon.iPartSlot = 7;
  ribbon.uBoneKey = arm;
  ribbon.fRotation[2] = kPi / 2;  // about z: x turns to y
  ribbon.fScale[0] = ribbon.fScale[1] = ribbon.fScale[2] = 2.0f;
  ribbon.fOffset[0] = 1.0f;
  c.accessoryParts[1] = ribbon;
  c.accessoryParts[1].iPartSlot = -1;  // no part: its matrix stays
  c.accessoryParts[2] = ribbon;
  c.accessoryParts[2].iPartSlot = 12;  // no matrix of its own
  c.accessoryParts[2].uBoneKey = 0;    // no bone: at the world matrix
  c.partTable.iRecordCount = 3;
  for (int i = 0; i < 3; ++i) {
    c.partTable.records[i] = {};
    c.partTable.records[i].fScale[0] = c.partTable.records[i].fScale[1] = c.partTable.records[i].fScale[2] =
        1;
  }
  c.partTable.records[0].iPartSlot = 6;
  c.partTable.records[0].uBoneKey = HashName("head");
  c.partTable.records[1].iPartSlot = -1;
  c.partTable.records[2].iPartSlot = 40;  // past the four weapon matrices
  const Matrix44 kept = Translation(-9, -9, -9);
  for (Matrix44& m : c.mPartMatrixA) m = kept;
  for (Matrix44& m : c.mPartMatrixB) m = kept;

  c.UpdatePartMatrices();
  ExpectMatrixNear(c.mHead, Times(Translation(0, 4, 0), world));
  // (1, 0, 0): turned to (0, 1, 0), scaled to (0, 2, 0), moved to (1, 2, 0);
  // then the arm at (3, 2, 0) and the world.
  const Float4 expected = Apply(V(4, 4, 0), world);
  const Float4 got = Apply(V(1, 0, 0), c.mPartMatrixB[0]);
  EXPECT_NEAR(got.x, expected.x, 1e-4f);
  EXPECT_NEAR(got.y, expected.y, 1e-4f);
  EXPECT_NEAR(got.z, expected.z, 1e-4f);
  ExpectMatrixNear(c.mPartMatrixB[1], kept);
  ExpectMatrixNear(c.mPartMatrixA[1], Times(Translation(0, 4, 0), world));
  for (int i : {0, 2, 3}) ExpectMatrixNear(c.mPartMatrixA[i], kept);

  // Without a body the part matrices keep their values and the head takes
  // the world matrix.
  CPlayableCharacter& bare = MakePlayable();
  GiveModels(bare, {{1, BuildModel(BonedQuad({"jaw"}))}});
  bare.accessoryParts[0] = ribbon;
  bare.mPartMatrixB[0] = kept;
  bare.SetWorldMatrix(world);
  bare.UpdatePartMatrices();
  ExpectMatrixNear(bare.mPartMatrixB[0], kept);
  ExpectMatrixNear(bare.mHead, world);
}

// (0, 0, -1) through the head, turned a twelfth of a turn about the
// vertical, normalised, with w 0.5; without a model in entry 2 it stays.
TEST_F(PlayableDrawTest, RimDirectionFollowsTheHead) {
  struct Case {
    const char* what;
    float yaw;  // of the world
  };
  for (const Case& k : {Case{"facing +z", 0.0f}, Case{"a quarter turn", kPi / 2}}) {
    SCOPED_TRACE(k.what);
    CPlayableCharacter& c = Posed();
    Matrix44 turn;
    MakeRotationYMatrix(&turn, k.yaw);
    c.SetWorldMatrix(Times(turn, Translation(5, 5, 5)));
    c.UpdateRimDirection();
    const Float4 back = Apply(V(0, 0, -1, 0), turn);
    Float4 turned, expected;
    RotateYaw(&turned, &back, 0.5235988f);
    NormalizeVector3(&expected, &turned);
    EXPECT_NEAR(c.vRimDirection.x, expected.x, 1e-5f);
    EXPECT_NEAR(c.vRimDirection.y, expected.y, 1e-5f);
    EXPECT_NEAR(c.vRimDirection.z, expected.z, 1e-5f);
    EXPECT_FLOAT_EQ(c.vRimDirection.w, 0.5f);
    const float length =
        std::sqrt(c.vRimDirection.x * c.vRimDirection.x + c.vRimDirection.y * c.vRimDirection.y +
                  c.vRimDirection.z * c.vRimDirection.z);
    EXPECT_NEAR(length, 1.0f, 1e-5f);
  }
  // The turn is a twelfth of a turn away from straight back.
  CPlayableCharacter& c = Posed();
  c.SetWorldMatrix(Translation(0, 0, 0));
  c.UpdateRimDirection();
  EXPECT_NEAR(std::fabs(c.vRimDirection.x), 0.5f, 1e-5f);
  EXPECT_NEAR(c.vRimDirection.z, -std::sqrt(3.0f) / 2, 1e-5f);

  CPlayableCharacter& split = MakePlayable();
  GiveModels(split, {{3, BuildModel(BonedQuad({"head"}))}, {4, BuildModel(BonedQuad({"head"}))}});
  const Float4 before = split.vRimDirection;
  split.UpdateRimDirection();
  EXPECT_EQ(std::memcmp(&split.vRimDirection, &before, sizeof before), 0);
}

// Records which rim-light block 0 each model draw sees.
class RimRecorder : public CPlayableCharacter {
 public:
  bool DrawPart(int entry, const Matrix44& view, const Matrix44& projection, const Matrix44& world,
                uint8_t flag, bool cull, bool outline) override {
    seen.push_back({entry, *FindCharLight(0)});
    return CPlayableCharacter::DrawPart(entry, view, projection, world, flag, cull, outline);
  }
  struct Seen {
    int entry;
    CharLight block;
  };
  std::vector<Seen> seen;
};

TEST_F(PlayableDrawTest, TheHeadDrawsUnderItsRimDirectionAndTheBlockIsGivenBack) {
  CharLight old{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  SetCharLight(&old, 0);
  CharLight other{{-1, -1, -1, -1}, {-2, -2, -2, -2}, {-3, -3, -3, -3}};
  SetCharLight(&other, 1);
  RimRecorder& c = MakePlayable<RimRecorder>();
  c.vRimDirection = {0.25f, 0.5f, -0.75f, 0.5f};
  Matrix44 m;
  SetIdentityMatrix(&m);
  c.DrawHeadAndHair(m, m, m, 0, true, false);
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_EQ(c.seen[0].entry, 1);
  CharLight during = old;
  during.direction = c.vRimDirection;
  EXPECT_EQ(std::memcmp(&c.seen[0].block, &during, sizeof during), 0);
  EXPECT_EQ(c.seen[1].entry, 0);
  EXPECT_EQ(std::memcmp(&c.seen[1].block, &old, sizeof old), 0);
  EXPECT_EQ(std::memcmp(FindCharLight(0), &old, sizeof old), 0);
  EXPECT_EQ(std::memcmp(FindCharLight(1), &other, sizeof other), 0);
  EXPECT_EQ(std::memcmp(c.savedRimBlock, &old, sizeof old), 0);
}

// Counts the passes over the models by their outline switch.
class PassCounter : public CPlayableCharacter {
 public:
  void DrawHeadAndHair(const Matrix44& view, const Matrix44& projection, const Matrix44& world, uint8_t flag,
                       bool cull, bool outline) override {
    ++passes[outline ? 1 : 0];
    CPlayableCharacter::DrawHeadAndHair(view, projection, world, flag, cull, outline);
  }
  int passes[2] = {};
};

TEST_F(PlayableDrawTest, TheOutlinePassRunsOnceUnderCastFlagFive) {
  struct Case {
    const char* what;
    bool flag5;
    bool active;
    bool second_pass_only;
    int normal, outline;
  };
  const Case cases[] = {
      {"Draw without flag 5", false, true, false, 1, 0},
      {"Draw with flag 5", true, true, false, 1, 1},
      {"the outline pass alone, flag 5 set", true, true, true, 0, 1},
      {"inactive", true, false, false, 0, 0},
      {"inactive outline pass", true, false, true, 0, 0},
  };
  Matrix44 m;
  SetIdentityMatrix(&m);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PassCounter& c = MakePlayable<PassCounter>();
    if (k.active) c.SetFlag(kCastActive);
    // A reset cast has the flag set.
    if (!k.flag5) c.ClearFlag(kCastSecondPass);
    if (k.second_pass_only) {
      c.DrawSecondPass(m, m);
    } else {
      c.Draw(m, m);
    }
    EXPECT_EQ(c.passes[0], k.normal);
    EXPECT_EQ(c.passes[1], k.outline);
  }
}

// SetSecondDraw switches the outline pass of Draw off and on again.
TEST_F(PlayableDrawTest, SetSecondDrawSwitchesTheOutlinePass) {
  Matrix44 m;
  SetIdentityMatrix(&m);
  PassCounter& c = MakePlayable<PassCounter>();
  c.SetFlag(kCastActive);
  c.SetSecondDraw(false);
  c.Draw(m, m);
  EXPECT_EQ(c.passes[0], 1);
  EXPECT_EQ(c.passes[1], 0);
  c.SetSecondDraw(true);
  c.Draw(m, m);
  EXPECT_EQ(c.passes[0], 2);
  EXPECT_EQ(c.passes[1], 1);
}

// The bar bone's scale: the share of hit points left, within 0..1.
TEST_F(PlayableDrawTest, TheBarBoneScalesWithTheHitPointsLeft) {
  struct Case {
    float hp, max_hp, scale;
  };
  const Case cases[] = {{50, 100, 0.5f}, {100, 100, 1}, {150, 100, 1}, {-5, 100, 0}, {10, 0, 0}, {10, -4, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.hp << " of " << k.max_hp);
    CPlayableCharacter& c = MakePlayable();
    qv::test::RmdPlan bar = BonedQuad({"root", "j_bar"});
    GiveModels(c, {{11, BuildModel(bar)}});
    c.fHp = k.hp;
    c.fMaxHp = k.max_hp;
    c.UpdateGaugeBar();
    const ModelInstance* m = c.GetModel(11);
    const Matrix44* bone = m->GetBoneMatrix(m->FindBone("j_bar"));
    ASSERT_NE(bone, nullptr);
    EXPECT_NEAR(bone->r[0].x, k.scale, 1e-6f);
    EXPECT_NEAR(bone->r[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(bone->r[2].z, 1.0f, 1e-6f);
  }
  // Without a bar model nothing happens.
  CPlayableCharacter& none = MakePlayable();
  none.UpdateGaugeBar();
}

// A break table that reaches past the 32-entry mesh map: a body of more
// meshes than the map draws with its own groups (every mesh), and a stage
// mesh number past the map is left out, so a body the map holds shows only
// its stage's mesh 0 (ASan watches the map). The quads have no outline, so
// the outline pass draws none of them.
TEST_F(PlayableDrawTest, TheCostumeMapNeverReachesPastItsEntries) {
  const struct {
    int meshes;
    uint64_t drawn[2];  // the first pass's draws, the outline pass's
  } cases[] = {{3, {1, 0}}, {40, {40, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.meshes);
    CPlayableCharacter& c = MakePlayable();
    GiveModels(c, {{2, BuildModel(qv::test::QuadRowPlan(k.meshes, 0, 3))}});
    c.SetFlag(kCastActive);
    std::memset(c.breakTableCopy, 0, sizeof c.breakTableCopy);
    c.breakTableCopy[0] = 1;
    const uint8_t stage[16] = {3, 0, 33, 200, 0, 0, 0, 0, 0};
    std::memcpy(c.breakTableCopy + kBreakHeadBytes, stage, sizeof stage);
    c.pBreakTable = c.breakTableCopy;
    c.iBreakStage = 5;  // past the table's one stage
    Matrix44 m;
    SetIdentityMatrix(&m);
    for (const bool outline : {false, true}) {
      SCOPED_TRACE(outline ? "outline pass" : "first pass");
      const uint64_t before = Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
      c.DrawCostume(m, m, m, 0, false, outline);
      EXPECT_EQ(Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive) - before, k.drawn[outline ? 1 : 0]);
    }
  }
}

}  // namespace

namespace {

CTexture g_shadow;
CTexture* ShadowSource() { return &g_shadow; }

// The shadow texture a character takes when it loads comes from the
// registered source; without one it has none (and casts no shadow).
TEST_F(PlayableDrawTest, TheShadowTextureComesFromTheRegisteredSource) {
  LoadPackage(qv::test::CompleteCharaPackagePlan());
  struct Case {
    const char* what;
    CTexture* (*source)();
    CTexture* expected;
  };
  const Case cases[] = {{"registered", &ShadowSource, &g_shadow}, {"none", nullptr, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetShadowTextureSource(k.source);
    CPlayableCharacter& c = Bound();
    ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.pShadowTexture, k.expected);
    EXPECT_EQ(c.bDrawShadow, 1);
    c.Release();
  }
  SetShadowTextureSource(nullptr);
}

}  // namespace
