// The lip-sync name table over a lip-sync pack of our own, loaded into a
// slot with the loader's own steps: which entry a voice name finds, and
// what it never finds.
#include "adv/portrait/adv_lipsync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "support/cat_writer.h"
#include "support/story_files.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

using qv::test::BuildLipSyncEntry;

class LipSyncTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitMemoryArena()); }
  void SetUp() override {
    ASSERT_TRUE(packs_.Init());
    ASSERT_TRUE(packs_.MakeBuff(1));
  }
  void TearDown() override {
    table_.Release();
    packs_.Release();
    GetGameMem()->ReleaseArea("lipsync_test");
  }

  // A pack of raw-data entries under their names, loaded into the slot.
  CatAssetInfo* LoadPack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    qv::test::CatGroup group{9, {}, true};
    for (const auto& [name, data] : entries) group.entries.push_back(qv::test::CatEntry::Bytes(name, data));
    qv::test::CatPlan plan;
    plan.groups.push_back(group);
    file_ = qv::test::CatBytes(plan);
    CatAssetInfo* slot = packs_.FindSlot("LIPSYNC_MP");
    const char* error = nullptr;
    EXPECT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea("lipsync_test"), "lipsync.cat", file_.data(),
                                  file_.size(), &error))
        << (error != nullptr ? error : "");
    return slot;
  }

  CCatAsset packs_;
  std::vector<uint8_t> file_;
  CLipSyncTable table_;
};

// A voice finds the entry named like it with ".env": its data and size,
// read in place from the pack; the full file name, another case and an
// unknown voice find nothing, and after Release nothing is found.
TEST_F(LipSyncTableTest, AVoiceFindsTheEntryOfItsName) {
  const std::vector<uint8_t> first = BuildLipSyncEntry(8000, {1, 2, 3});
  const std::vector<uint8_t> second = BuildLipSyncEntry(11025, {9, 8, 7, 6, 5});
  CatAssetInfo* pack = LoadPack({{"v001.env", first}, {"v002.env", second}});
  table_.Load(pack, true, 0);
  ASSERT_TRUE(table_.IsLoaded());
  EXPECT_EQ(table_.Count(), 2);
  EXPECT_STREQ(table_.Suffix(), ".env");

  const LipSyncEntry found = table_.Find("v002");
  int32_t size = 0;
  const uint8_t* in_pack = GetCatEntry(pack, 1, kCatData, &size, nullptr);
  ASSERT_NE(found.data, nullptr);
  EXPECT_EQ(found.data, in_pack) << "read in place";
  ASSERT_EQ(found.size, static_cast<int32_t>(second.size()));
  EXPECT_EQ(std::vector<uint8_t>(found.data, found.data + found.size), second);
  EXPECT_EQ(table_.Find("v001").data, GetCatEntry(pack, 0, kCatData, nullptr, nullptr));

  for (const char* voice :
       std::initializer_list<const char*>{"v002.env", "V002", "v00", "v003", "", nullptr}) {
    EXPECT_EQ(table_.Find(voice).data, nullptr) << (voice != nullptr ? voice : "null");
  }
  table_.Release();
  EXPECT_FALSE(table_.IsLoaded());
  for (const char* voice : {"v001", "v002"}) EXPECT_EQ(table_.Find(voice).data, nullptr) << voice;
  table_.Release();  // nothing left to free
}

// The key holds 31 bytes: a voice of 27 bytes still fits with ".env", one
// of 28 finds nothing even when an entry carries the whole name (a cut key
// would find another voice's entry). ".lsd" is the other suffix.
TEST_F(LipSyncTableTest, TheKeyMustFitAndTheSuffixFollowsTheFlag) {
  const std::string fits(27, 'a');
  const std::string too_long(28, 'a');
  CatAssetInfo* pack = LoadPack({{fits + ".env", BuildLipSyncEntry(8000, {1})},
                                 {too_long + ".env", BuildLipSyncEntry(8000, {2})},
                                 {"v001.lsd", BuildLipSyncEntry(8000, {3})}});
  table_.Load(pack, true, 0);
  EXPECT_EQ(table_.Find(fits.c_str()).data, GetCatEntry(pack, 0, kCatData, nullptr, nullptr));
  EXPECT_EQ(table_.Find(too_long.c_str()).data, nullptr);
  EXPECT_EQ(table_.Find("v001").data, nullptr);

  table_.Release();
  table_.Load(pack, false, 0);
  EXPECT_STREQ(table_.Suffix(), ".lsd");
  EXPECT_EQ(table_.Find("v001").data, GetCatEntry(pack, 2, kCatData, nullptr, nullptr));
  EXPECT_EQ(table_.Find(fits.c_str()).data, nullptr);
}

// Entries go to slots from the first slot on; those past slot 2999 are
// not stored and not found, and the search never reads past the slots.
// Names the pack does not carry (null) are passed over.
TEST_F(LipSyncTableTest, EntriesPastTheLastSlotAreNotFound) {
  const uint8_t a[] = {1}, b[] = {2}, c[] = {3};
  const uint8_t* data[] = {a, b, c};
  const int32_t sizes[] = {1, 1, 1};
  const char* names[] = {"x.env", nullptr, "z.env"};
  struct Case {
    int32_t first;
    const uint8_t* x;
    const uint8_t* z;
  };
  const Case cases[] = {
      {0, a, c}, {2997, a, c}, {2998, a, nullptr}, {2999, a, nullptr}, {3000, nullptr, nullptr}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first);
    table_.Release();
    table_.SetNames(data, sizes, 3, names, true, k.first);
    EXPECT_EQ(table_.Find("x").data, k.x);
    EXPECT_EQ(table_.Find("z").data, k.z);
    if (k.z != nullptr) {
      EXPECT_EQ(table_.Find("z").size, 1);
    }
  }
}

// Of entries with equal names the first answers, also when its slot lies
// past the last and a later one's would not; installing new names forgets
// the old ones.
TEST_F(LipSyncTableTest, TheFirstOfEqualNamesAnswers) {
  const uint8_t a[] = {1}, b[] = {2}, c[] = {3};
  const uint8_t* data[] = {a, b, c};
  const int32_t sizes[] = {1, 2, 3};
  const char* names[] = {"y.env", "x.env", "x.env"};
  table_.SetNames(data, sizes, 3, names, true, 0);
  EXPECT_EQ(table_.Find("x").data, b);
  EXPECT_EQ(table_.Find("x").size, 2);
  const char* shifted[] = {"x.env", "y.env", "x.env"};
  table_.SetNames(data, sizes, 3, shifted, true, -1);
  EXPECT_EQ(table_.Find("x").data, nullptr) << "the first lies before slot 0";
  EXPECT_EQ(table_.Find("y").data, b);
  table_.Clear();
  EXPECT_EQ(table_.Find("y").data, nullptr);
}

// A pack without raw data, or none at all, leaves the table empty.
TEST_F(LipSyncTableTest, AnEmptyPackFindsNothing) {
  table_.Load(nullptr, true, 0);
  EXPECT_FALSE(table_.IsLoaded());
  qv::test::CatPlan plan;
  plan.groups.push_back(qv::test::CatGroup{5, {qv::test::CatEntry::Text("v001.env", "text")}, true});
  file_ = qv::test::CatBytes(plan);
  CatAssetInfo* slot = packs_.FindSlot("LIPSYNC_MP");
  ASSERT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea("lipsync_test"), "text.cat", file_.data(),
                                file_.size(), nullptr));
  table_.Load(slot, true, 0);
  EXPECT_EQ(table_.Count(), 0);
  EXPECT_EQ(table_.Find("v001").data, nullptr);
  table_.Clear();
  EXPECT_EQ(table_.Find("v001").data, nullptr);
}

}  // namespace
