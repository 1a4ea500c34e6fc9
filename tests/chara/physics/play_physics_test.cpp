// The physics object's records, set-up, work buffers, joint rests and the
// two halves of its recorded model indices.
#include <gtest/gtest.h>

#include <cstring>

#include "assets/cat_asset.h"
#include "chara/physics_rig.h"
#include "support/chara_package_loader.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::PhysicsBustPlan;
using qv::test::PhysicsCosPlan;
using qv::test::PhysicsHairPlan;

// Entry i gets bone 100 + i, so the bone of the last entry kept tells how many were read and that
// their order held.
PhysicsCosPlan CosWithEntries(int count, int32_t skirt_mode = 2) {
  PhysicsCosPlan cos;
  cos.skirt_mode = skirt_mode;
  for (int i = 0; i < count; ++i) cos.entries.push_back({1, 0, i, 100 + i});
  return cos;
}

// The header words differ from each other and from the 9 a test writes beforehand, so a header
// that was read can be told from one left alone.
PhysicsHairPlan HairWithEntries(int count) {
  PhysicsHairPlan hair;
  hair.header = {11, 12, 13, 14, 0, 16};
  for (int i = 0; i < count; ++i) hair.entries.push_back({0, i, "hair0_0"});
  return hair;
}

// The records to load and what the load must make of them. The flags tell whether a record's fixed
// values are taken over; the counts are what the entry counts must read afterwards.
struct RecordCase {
  const char* what;
  PhysicsRecordsPlan records;
  bool cos_read;
  int costume_entries;
  bool hair_read;
  int hair_entries;
  bool bust_read;
};

// Assigns all three records, so a nullopt really leaves one out. A default PhysicsRecordsPlan
// would already hold a costume and a bust record.
PhysicsRecordsPlan Records(std::optional<PhysicsCosPlan> cos, std::optional<PhysicsHairPlan> hair,
                           std::optional<PhysicsBustPlan> bust) {
  PhysicsRecordsPlan r;
  r.cos = std::move(cos);
  r.hair = std::move(hair);
  r.bust = std::move(bust);
  return r;
}

PhysicsCosPlan Cut(PhysicsCosPlan cos, size_t size) {
  cos.cut_to = size;
  return cos;
}

// Sets the entry size the hair record states, independent of the entries it holds. An entry takes
// 32 bytes, so 64 states two.
PhysicsHairPlan Declared(PhysicsHairPlan hair, int32_t bytes) {
  hair.declared_bytes = bytes;
  return hair;
}

// Swaps the records under a character that is already spawned, so that one character can go
// through many record sets.
class PhysicsRecordsTest : public PhysicsTest {
 protected:
  void TearDown() override {
    // The records were loaded with an area of the game memory, so they are released before the
    // base fixture is torn down.
    records_cat.Release();
    PhysicsTest::TearDown();
  }
  // Only the records, as the physics object's resources.
  void LoadRecords(const PhysicsRecordsPlan& records) {
    qv::test::CharaPackagePlan plan;
    AddPhysicsRecords(&plan, records);
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&records_cat, GetGameMem()->FindArea(kArea),
                                                qv::test::BuildCharaPackage(plan), &error, 6, false))
        << error;
  }
  CCatAsset records_cat;
};

// A record counts as a whole: if it is shorter than its head plus its stated entries, nothing of
// it is taken. Two costume entries need 2132 + 64 bytes, so 2132 + 63 is refused, head included.
// Entries that are present but too many are cut instead: 130 * 32 = 4160 bytes exceed 3840, which
// leaves 3840 / 32 = 120.
TEST_F(PhysicsRecordsTest, TheSpawnLoadReadsWhatTheRecordsHoldAndIgnoresShortOnes) {
  PhysicsBustPlan short_bust;
  short_bust.cut_to = 55;
  PhysicsCosPlan negative = CosWithEntries(0, 3);
  // A negative size must not turn into a count; the head is still read, which the skirt mode of 3
  // shows.
  negative.declared_bytes = -32;
  const RecordCase cases[] = {
      {"every record", Records(CosWithEntries(3), Declared(HairWithEntries(2), 64), PhysicsBustPlan{}), true,
       3, true, 2, true},
      {"no records", Records(std::nullopt, std::nullopt, std::nullopt), false, 0, false, 0, false},
      {"a costume record shorter than its stated entries",
       Records(Cut(CosWithEntries(2), 2132 + 63), std::nullopt, std::nullopt), false, 0, false, 0, false},
      {"a costume record shorter than its head",
       Records(Cut(CosWithEntries(0), 2131), std::nullopt, std::nullopt), false, 0, false, 0, false},
      {"a negative entry size reads the head only", Records(negative, std::nullopt, std::nullopt), true, 0,
       false, 0, false},
      {"costume entries past 3840 bytes are cut to 120",
       Records(CosWithEntries(130), std::nullopt, std::nullopt), true, 120, false, 0, false},
      {"a hair header whose word 4 is 0",
       Records(std::nullopt, Declared(HairWithEntries(3), 0), std::nullopt), false, 0, true, 0, false},
      {"a hair record shorter than its stated entries",
       Records(std::nullopt, Declared(HairWithEntries(3), 4 * 32), std::nullopt), false, 0, false, 0, false},
      {"hair entries past 3840 bytes are cut to 120",
       Records(std::nullopt, Declared(HairWithEntries(130), 130 * 32), std::nullopt), false, 0, true, 120,
       false},
      {"a bust record of 55 bytes", Records(std::nullopt, std::nullopt, short_bust), false, 0, false, 0,
       false},
  };
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {1}, {}));
  CPlayPhysics& p = c.physics;
  for (const RecordCase& k : cases) {
    SCOPED_TRACE(k.what);
    LoadRecords(k.records);
    p.SetResources(&records_cat);
    // Earlier values that a record left out must keep.
    std::memset(p.chainSet.costumeBlock, 0x5A, sizeof p.chainSet.costumeBlock);
    // Unlike the block and the header, the entry counts are not kept: a refused or absent record
    // must bring them from 7 to 0.
    p.chainSet.iCostumeEntryCount = 7;
    p.chainSet.iHairEntryCount = 7;
    for (int32_t& w : p.chainSet.aiHairHeader) w = 9;
    p.bustParams.fSpring = 9.0f;
    p.chainSet.bMotionPush = 0;
    for (int part = 0; part < CPlayPhysics::kParts; ++part) p.SetPartEnabled(part, 1);

    // Reads the hair and bust records as well as the costume's, and switches all parts off.
    p.LoadCostumeParams();
    // The block was filled with 0x5A bytes, so an untouched skirt mode reads 0x5A5A5A5A.
    EXPECT_EQ(p.CostumeBlockInt(CPlayPhysics::kSkirtModeOffset),
              k.cos_read ? k.records.cos->skirt_mode : 0x5A5A5A5A);
    EXPECT_EQ(p.chainSet.iCostumeEntryCount, k.costume_entries);
    if (k.costume_entries > 0) {
      // Bones start at 100, so the last of n entries has bone 99 + n; with 120 kept that is 219.
      EXPECT_EQ(p.chainSet.pCostumeEntries[k.costume_entries - 1].iBone, 99 + k.costume_entries);
    }
    EXPECT_EQ(p.chainSet.aiHairHeader[0], k.hair_read ? 11 : 9);
    EXPECT_EQ(p.chainSet.iHairEntryCount, k.hair_entries);
    EXPECT_FLOAT_EQ(p.bustParams.fSpring, k.bust_read ? 0.1f : 9.0f);
    EXPECT_EQ(p.chainSet.iNodeCount, 0);
    EXPECT_EQ(p.chainSet.bMotionPush, 1);
    for (int part = 0; part < CPlayPhysics::kParts; ++part) EXPECT_FALSE(p.IsPartEnabled(part)) << part;
    EXPECT_NE(p.chainSet.pSpareEntries, nullptr);
  }
}

// LoadParams differs from LoadCostumeParams in what it leaves standing: the costume block and the
// enabled part survive, while nodes, links and the front half go back to zero and the hair is read
// again.
TEST_F(PhysicsRecordsTest, TheRestartReloadKeepsTheCostumeBlockAndDropsItsEntries) {
  PhysicsRecordsPlan records;
  records.cos = CosWithEntries(3, 2);
  records.hair = Declared(HairWithEntries(2), 64);
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {1}, records));
  CPlayPhysics& p = c.physics;
  // Without nodes from the spawn the later check for zero would prove nothing.
  ASSERT_GT(p.chainSet.iNodeCount, 0);
  p.iFrontHalf = 1;
  p.SetPartEnabled(CPlayPhysics::kCostumePart, 1);
  PhysicsHairPlan hair = Declared(HairWithEntries(5), 5 * 32);
  hair.header[0] = 21;
  // These records hold no costume, so a skirt mode of 2 after the reload can only be the one from
  // the spawn.
  LoadRecords(Records(std::nullopt, hair, std::nullopt));
  p.SetResources(&records_cat);

  p.LoadParams();
  EXPECT_EQ(p.CostumeBlockInt(CPlayPhysics::kSkirtModeOffset), 2);
  EXPECT_EQ(p.chainSet.iCostumeEntryCount, 0);
  EXPECT_EQ(p.chainSet.aiHairHeader[0], 21);
  EXPECT_EQ(p.chainSet.iHairEntryCount, 5);
  EXPECT_EQ(p.chainSet.iNodeCount, 0);
  EXPECT_EQ(p.chainSet.iLinkCount, 0);
  EXPECT_EQ(p.chainSet.pNodes[0].iBone, 0);
  EXPECT_EQ(p.iFrontHalf, 0);
  EXPECT_TRUE(p.IsPartEnabled(CPlayPhysics::kCostumePart));
  // The bone tables must be filled again from the body model, by bone name.
  EXPECT_EQ(p.chainSet.aiTrunkBone[1], BodyBone(c, "thorax"));
  EXPECT_EQ(p.chainSet.aiLegBone[5], BodyBone(c, "ankle_L"));
}

// Init has to return the buffers itself, because a character can be reset without a Release. The
// second pass shows that set-up works again after such a reset and that the pool does not shrink
// from pass to pass.
TEST_F(PhysicsTest, InitAndReleaseGiveTheWorkBuffersBack) {
  MemoryMapPool* pool = GetMemoryMapPool(CPlayPhysics::kWorkPool);
  ASSERT_NE(pool, nullptr);
  CPlayableCharacter& c = Loaded(PhysicsCharaPlan({}, {}, {}));
  // Measured after loading, so what the loader took does not count.
  const int32_t free_before = pool->FreeSpace();
  for (int reset = 0; reset < 2; ++reset) {
    c.SetupPhysics();
    EXPECT_NE(c.physics.chainSet.pNodes, nullptr);
    EXPECT_LT(pool->FreeSpace(), free_before);
    // A reset without a release in between.
    c.physics.Init();
    EXPECT_EQ(pool->FreeSpace(), free_before);
    EXPECT_EQ(c.physics.chainSet.pNodes, nullptr);
    EXPECT_EQ(c.physics.aiBodyModel[1], -1);
    EXPECT_EQ(c.physics.bUseWorldRotation, 1);
  }
  c.SetupPhysics();
  c.physics.Release();
  EXPECT_EQ(pool->FreeSpace(), free_before);
  EXPECT_EQ(c.physics.pOwner, nullptr);
  // Release leaves the model index at 0, whereas Init sets it to -1.
  EXPECT_EQ(c.physics.aiBodyModel[0], 0);
}

// Rests come back from two places: RestoreJointRests covers both the skirt and the bust, whereas
// SetupPhysics brings back just the bust. The root is checked along the way because joint 0 is
// what an unset bone index would hit.
TEST_F(PhysicsTest, JointRestsComeBackWithoutTouchingTheRoot) {
  CPlayableCharacter& c = Loaded(PhysicsCharaPlan({}, {}, {}));
  // The bust bones are not known before the first pose reset: the root
  // keeps its rest.
  c.SetupPhysics();
  EXPECT_FLOAT_EQ(RestOf(c, 0).y, 0.5f);
  c.ResetPhysicsPose(0);

  const int skirt = BodyBone(c, "skirtA_01");
  const int bust = BodyBone(c, "bust_R");
  const Float4 moved = {7.0f, 7.0f, 7.0f, 1.0f};
  Body(c)->SetJointRest(&moved, skirt, false);
  Body(c)->SetJointRest(&moved, bust, false);
  c.physics.RestoreJointRests();
  EXPECT_FLOAT_EQ(RestOf(c, skirt).y, -2.0f);
  EXPECT_FLOAT_EQ(RestOf(c, bust).x, -1.0f);
  EXPECT_FLOAT_EQ(RestOf(c, 0).y, 0.5f);

  // At the next spawn the pools are empty; the bust rests still come back.
  Body(c)->SetJointRest(&moved, skirt, false);
  Body(c)->SetJointRest(&moved, bust, false);
  c.SetupPhysics();
  // The skirt keeps the moved rest here, since its chain nodes are no longer there to restore it
  // from.
  EXPECT_FLOAT_EQ(RestOf(c, skirt).y, 7.0f);
  EXPECT_FLOAT_EQ(RestOf(c, bust).x, -1.0f);
}

// Bones that are not found are stored as -1. The second SetupPhysics is the one that would write
// the bust rests back, and with index -1 it must write to no joint, the root included.
TEST_F(PhysicsTest, ABustWhoseBonesAreMissingLeavesTheJointsAlone) {
  PhysicsRecordsPlan records;
  records.bust->side0_bone = "no_bust_R";
  records.bust->side1_bone = "no_bust_L";
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {}, records));
  EXPECT_EQ(c.physics.chainSet.bust[0].iBone, -1);
  c.SetupPhysics();
  EXPECT_FLOAT_EQ(RestOf(c, 0).y, 0.5f);
  EXPECT_FLOAT_EQ(RestOf(c, 0).x, 0.0f);
}

// The model indices exist twice. Step writes the half that is not iFrontHalf, and SwapBuffers
// flips iFrontHalf, so a step must be followed by a swap before the draw sees its result.
TEST_F(PhysicsTest, StepWritesTheBackHalfAndTheSwapHandsItOver) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {1}, {}));
  CPlayPhysics& p = c.physics;
  EXPECT_EQ(p.iFrontHalf, 0);
  EXPECT_EQ(p.aiBodyModel[0], -1);
  Matrix44 world;
  SetIdentityMatrix(&world);
  world.r[3] = {1.0f, 2.0f, 3.0f, 1.0f};
  p.Step(0, 0, 0, world, Float4{0.1f, 0.2f, 0.3f, 0.0f});
  EXPECT_EQ(p.aiBodyModel[1], kBodyEntry);
  EXPECT_EQ(p.aiHairModel[1], kHairEntry);
  EXPECT_EQ(p.aiBodyModel[0], -1);  // the front half is what the draw reads
  EXPECT_FLOAT_EQ(p.mWorld.r[3].y, 2.0f);
  EXPECT_FLOAT_EQ(p.vRotation.z, 0.3f);
  p.SwapBuffers();
  EXPECT_EQ(p.iFrontHalf, 1);
  // The next frame's step writes the other half; the draw still reads the
  // previous frame's until the swap.
  p.aiBodyModel[0] = 77;
  p.Step(0, 0, 0, world, Float4{});
  EXPECT_EQ(p.aiBodyModel[0], kBodyEntry);
  EXPECT_EQ(p.aiBodyModel[1], kBodyEntry);
  p.SwapBuffers();
  EXPECT_EQ(p.iFrontHalf, 0);
  EXPECT_EQ(p.aiBodyModel[p.iFrontHalf], kBodyEntry);
}

}  // namespace
