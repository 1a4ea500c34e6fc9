// When a slot's object arrays are made, built and released, over fakes of
// the renderer's side that take real blocks of the work area: which types
// get arrays, the recovery byte they see, building once (also through a
// shared file), and every array given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/cat_area_fixture.h"
#include "assets/cat_asset.h"
#include "assets/fake_cat_objects.h"
#include "support/cat_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

using qv::test::CatEntry;
using qv::test::CatGroup;
using qv::test::CatPlan;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Per type 0..3 that many named entries with data; a raw entry besides.
CatPlan Plan(const int counts[4]) {
  CatPlan plan;
  for (uint32_t t = 0; t < 4; ++t) {
    if (counts[t] == 0) continue;
    CatGroup g{t, {}, false};
    for (int i = 0; i < counts[t]; ++i) {
      // (Appended: GCC 12's optimiser warns wrongly about a literal or string
      // + a temporary string.)
      g.entries.push_back(CatEntry::Bytes(
          std::string("e").append(std::to_string(t)).append(std::to_string(i)), Bytes("data")));
    }
    plan.groups.push_back(g);
  }
  plan.groups.push_back(CatGroup{9, {CatEntry::Bytes("raw", Bytes("raw"))}, false});
  plan.names.present = true;
  return plan;
}

class CatObjectsTest : public qv::test::CatAreaTest {
 protected:
  void SetUp() override {
    CatObjectFakes().Reset();
    CatAreaTest::SetUp();
  }

  bool Load(CatAssetInfo* slot, const CatPlan& plan, const char* path) {
    file = qv::test::CatBytes(plan);
    const char* error = nullptr;
    const bool ok = CatLoadFromMemory(slot, area, path, file.data(), file.size(), &error);
    EXPECT_TRUE(ok || CatObjectFakes().refuse) << (error != nullptr ? error : "");
    return ok;
  }

  std::vector<uint8_t> file;
};

}  // namespace

TEST_F(CatObjectsTest, ArraysFollowTheTypesPresentAndTheOwnersRecoveryFlag) {
  struct Case {
    const char* name;
    int counts[4];
    uint8_t state;  // -> SetState
  };
  const Case cases[] = {
      {"every type", {2, 3, 1, 1}, 1},
      {"textures only", {0, 2, 0, 0}, 1},
      {"state 0", {1, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CatObjectFakes().Reset();
    cat.Init();
    cat.SetState(c.state);
    ASSERT_TRUE(cat.MakeBuff(1));
    CatAssetInfo* slot = cat.FindSlot("OBJ");
    ASSERT_TRUE(Load(slot, Plan(c.counts), "a.cat"));
    EXPECT_EQ(CatObjectFakes().creates, 1);
    EXPECT_EQ(CatObjectFakes().recovery, c.state);
    EXPECT_EQ(slot->recovery, c.state);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(CatObjectFakes().made[t], c.counts[t]) << t;
    EXPECT_EQ(slot->pRmdArray != nullptr, c.counts[0] > 0);
    EXPECT_EQ(slot->pTextureArray != nullptr, c.counts[1] > 0);
    EXPECT_EQ(slot->pRmoArray != nullptr, c.counts[2] > 0);
    EXPECT_EQ(slot->pRcmArray != nullptr, c.counts[3] > 0);

    EXPECT_TRUE(BuildCatObjects(slot));
    EXPECT_EQ(slot->built, 1);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(CatObjectFakes().built[t], c.counts[t]) << t;
    // A second build builds nothing.
    EXPECT_FALSE(BuildCatObjects(slot));
    EXPECT_EQ(CatObjectFakes().builds, 1);

    // Released without keep: the arrays go back, only the slot node block
    // stays in the work area.
    EXPECT_TRUE(ReleaseCatSlotData(slot, false));
    EXPECT_EQ(CatObjectFakes().releases, 1);
    EXPECT_EQ(slot->pRmdArray, nullptr);
    EXPECT_EQ(slot->pTextureArray, nullptr);
    EXPECT_EQ(slot->built, 0);
    EXPECT_EQ(cat.WorkArea()->Count(), 1);
    cat.Release();
  }
}

TEST_F(CatObjectsTest, TwoSlotsSharingAFileBuildOnceAndTheObjectsOutliveTheFirstRelease) {
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(2));
  CatAssetInfo* a = cat.FindSlot("A");
  CatAssetInfo* b = cat.FindSlot("B");
  const int counts[4] = {2, 1, 0, 0};
  ASSERT_TRUE(Load(a, Plan(counts), "shared.cat"));
  ASSERT_TRUE(CopyCatSlot(a, b));
  EXPECT_TRUE(BuildCatObjects(a));
  EXPECT_TRUE(BuildCatObjects(b));  // through the share: nothing built
  EXPECT_EQ(CatObjectFakes().builds, 1);
  EXPECT_EQ(b->built, 0);
  EXPECT_EQ(CatObjectFakes().built[0], 2);

  CRmd_Toon* models = b->pRmdArray;
  ASSERT_NE(models, nullptr);
  EXPECT_TRUE(ReleaseCatSlotData(a, false));
  EXPECT_EQ(CatObjectFakes().releases, 0);
  EXPECT_EQ(b->pRmdArray, models);
  EXPECT_TRUE(ReleaseCatSlotData(b, false));
  EXPECT_EQ(CatObjectFakes().releases, 1);
  EXPECT_EQ(cat.WorkArea()->Count(), 1);
}

TEST_F(CatObjectsTest, BuildAllNeedsALoadedSlotAndNullOrEmptySlotsBuildNothing) {
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(3));
  EXPECT_FALSE(cat.BuildAllCatObjects());
  EXPECT_FALSE(BuildCatObjects(nullptr));
  EXPECT_FALSE(BuildCatObjects(cat.FindSlot("EMPTY")));
  const int counts[4] = {1, 0, 1, 0};
  ASSERT_TRUE(Load(cat.FindSlot("LOADED"), Plan(counts), "x.cat"));
  EXPECT_TRUE(cat.BuildAllCatObjects());
  EXPECT_FALSE(cat.BuildAllCatObjects());  // built already
  EXPECT_EQ(CatObjectFakes().builds, 1);
}

TEST_F(CatObjectsTest, AWorkAreaWithoutRoomForTheArraysLeavesTheSlotEmpty) {
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(1));
  CatAssetInfo* slot = cat.FindSlot("OBJ");
  CatObjectFakes().refuse = true;
  const int counts[4] = {1, 1, 0, 0};
  EXPECT_FALSE(Load(slot, Plan(counts), "a.cat"));
  EXPECT_FALSE(IsCatSlotLoaded(slot));
  EXPECT_EQ(slot->fileHash, 0u);
  EXPECT_EQ(slot->ppFilePtr, nullptr);
  EXPECT_EQ(cat.WorkArea()->Count(), 1);
  // The slot takes the next file.
  CatObjectFakes().refuse = false;
  EXPECT_TRUE(Load(slot, Plan(counts), "a.cat"));
  EXPECT_TRUE(BuildCatObjects(slot));
}
