/*
 * Checks content pack naming, the pack registry, the list of handled packs and the reader for pack
 * info files. The registry and the handled list live in system data shared by the whole process,
 * so the tests run from a reset state and read results back through the block or the lookup calls.
 * For info files, a plan is turned into bytes, the reader checks them and fills a ContentPackInfo,
 * and the text calls copy strings out of it. Applying an info goes further: it sets the named
 * flags and registers the pack's notice under the given id.
 */
#include "game/save/content_packs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/progress.h"
#include "support/flag_table_rig.h"
#include "support/pack_info_writer.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"

namespace {

using qv::test::BuildPackInfo;
using qv::test::PackInfoPlan;

// Resets on both sides of a test, so entries neither leak in from earlier tests nor stay behind
// for later ones.
class ContentPacksTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemData(); }
  void TearDown() override { ResetSystemData(); }
};

TEST_F(ContentPacksTest, IdsAndPathsFollowTheirPatterns) {
  char id[kContentPackIdBytes];
  ASSERT_TRUE(FormatContentPackId(0x0A, id, sizeof id));
  EXPECT_STREQ(id, "ACTIONQUORVALE0A");
  ASSERT_TRUE(FormatContentPackId(0x1F, id, sizeof id));
  EXPECT_STREQ(id, "ACTIONQUORVALE1F");
  // The number becomes two uppercase hex digits, and 0x1F (31) is accepted while 32 is refused,
  // although it would still fit in two digits.
  EXPECT_FALSE(FormatContentPackId(32, id, sizeof id));
  EXPECT_FALSE(FormatContentPackId(-1, id, sizeof id));
  char path[512];
  ASSERT_TRUE(FormatContentPackPath("ACTIONQUORVALE0A", "ifo", path, sizeof path));
  // The id serves as both folder and file stem. Only the tail is compared, so the test does not
  // depend on the root in front of it.
  EXPECT_TRUE(std::string(path).ends_with("/dlc/ACTIONQUORVALE0A/ACTIONQUORVALE0A.ifo")) << path;
  // Eight bytes cannot hold even the 16-character id, so the call must report failure instead of
  // passing off a cut path as good.
  char small[8];
  EXPECT_FALSE(FormatContentPackPath("ACTIONQUORVALE0A", "fnm", small, sizeof small));
}

TEST_F(ContentPacksTest, RegistryCutsTextsAndIdsAndStopsAtItsCapacity) {
  const std::string long_text(400, 'x');
  const std::string long_id(40, 'Q');
  RegisterContentPack(long_id.c_str(), long_text.c_str());
  ASSERT_EQ(ContentPackCount(), 1);
  const ContentPackEntry* e = ContentPackAt(0);
  EXPECT_EQ(std::strlen(e->text), 255u);
  EXPECT_EQ(std::strlen(e->id), 19u);
  // The hash covers the 19 characters kept, not the 40 passed in, so a lookup by the hash of the
  // full id would not match.
  EXPECT_EQ(e->id_hash, HashName(long_id.substr(0, 19).c_str()));
  EXPECT_TRUE(IsContentPackRegistered(e->id_hash));
  EXPECT_FALSE(IsContentPackRegistered(0));
  EXPECT_FALSE(IsContentPackRegistered(HashName("ACTIONQUORVALE01")));

  // A null id or a null text adds no entry.
  RegisterContentPack(nullptr, "t");
  RegisterContentPack("ACTIONQUORVALE01", nullptr);
  EXPECT_EQ(ContentPackCount(), 1);
  // One slot is already used, so these capacity + 4 calls meet capacity - 1 free slots and the
  // last five are dropped. Repeated ids are not merged; each takes a slot.
  for (int i = 1; i < kContentPackRegistryCapacity + 5; ++i) RegisterContentPack("ACTIONQUORVALE01", "more");
  EXPECT_EQ(ContentPackCount(), kContentPackRegistryCapacity);
  EXPECT_TRUE(IsContentPackRegistered(HashName("ACTIONQUORVALE01")));

  // The system data's reset empties it.
  ResetSystemData();
  EXPECT_EQ(ContentPackCount(), 0);
  EXPECT_FALSE(IsContentPackRegistered(HashName("ACTIONQUORVALE01")));
}

TEST_F(ContentPacksTest, EachNewPackIsTakenOnceAndListedHandled) {
  RegisterContentPack("ACTIONQUORVALE02", "second");
  RegisterContentPack("ACTIONQUORVALE03", "third");
  // Marked before the take, so the first pack registered is passed over and the third one's text
  // comes back. Taking marks that pack handled too, which brings the count to 2.
  MarkContentPackHandled(HashName("ACTIONQUORVALE02"));
  const ContentPackEntry* e = TakeNextNewContentPack();
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->text, "third");
  EXPECT_TRUE(IsContentPackHandled(HashName("ACTIONQUORVALE03")));
  EXPECT_EQ(TakeNextNewContentPack(), nullptr);
  EXPECT_EQ(GetSystemDataBlock()->handled_pack_count, 2);
  // Marking again or marking 0 adds nothing; 0 always reads handled.
  MarkContentPackHandled(HashName("ACTIONQUORVALE03"));
  MarkContentPackHandled(0);
  EXPECT_EQ(GetSystemDataBlock()->handled_pack_count, 2);
  EXPECT_TRUE(IsContentPackHandled(0));
}

TEST_F(ContentPacksTest, HandledListStopsAtTheBlocksCapacity) {
  SystemDataBlock* block = GetSystemDataBlock();
  // Holds the last slot's value from before the fill; comparing it later shows that the loop
  // really wrote that slot.
  const uint32_t after = block->handled_packs[kHandledPackCapacity - 1];
  // Starts at 1 because 0 is never stored. Hash h lands in slot h - 1, so the last slot ends up
  // holding the capacity itself and the ten values after it are dropped.
  for (uint32_t h = 1; h <= kHandledPackCapacity + 10; ++h) MarkContentPackHandled(h);
  EXPECT_EQ(block->handled_pack_count, kHandledPackCapacity);
  EXPECT_NE(after, kHandledPackCapacity);
  EXPECT_EQ(block->handled_packs[kHandledPackCapacity - 1], static_cast<uint32_t>(kHandledPackCapacity));
  EXPECT_TRUE(IsContentPackHandled(kHandledPackCapacity));
  EXPECT_FALSE(IsContentPackHandled(kHandledPackCapacity + 1));
  // The bytes after the list are untouched.
  for (uint8_t b : block->unused) ASSERT_EQ(b, 0);
  // A count read from a damaged block is taken within the list.
  block->handled_pack_count = 100000;
  EXPECT_FALSE(IsContentPackHandled(0xdeadbeef));
  MarkContentPackHandled(0xdeadbeef);
  // The damaged count is left as it was, neither repaired nor increased.
  EXPECT_EQ(block->handled_pack_count, 100000);
}

TEST_F(ContentPacksTest, InfoReaderChecksCountsAndSizesAgainstTheFile) {
  PackInfoPlan two_flags{{"DLC_FLAG_A", "DLC_FLAG_B"}, 32, {"A new pack"}, 256};
  std::vector<uint8_t> sound = BuildPackInfo(two_flags);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Part of the expected error text, matched as a substring.
    const char* fails;  // null: sound
  };
  PackInfoPlan over_flags = two_flags;
  // Claims 20 records of 32 bytes, 640 in all, while the file holds 320 bytes of records: two
  // flags and one 256-byte notice.
  over_flags.flag_count = 20;
  PackInfoPlan over_packs = two_flags;
  over_packs.pack_count = 2;
  PackInfoPlan huge = two_flags;
  huge.flag_count = 0x10000000;
  huge.flag_size = 16;  // 16 x 2^28 wraps to 0 in 32 bits
  PackInfoPlan zero_sf = two_flags;
  // A record size of 0 is refused even when the list has no names.
  zero_sf.flag_size = 0;
  zero_sf.flags.clear();
  PackInfoPlan zero_sp = two_flags;
  zero_sp.pack_size = 0;
  zero_sp.notices.clear();
  PackInfoPlan empty{{}, 4, {}, 4};
  std::vector<uint8_t> short_header(sound.begin(), sound.begin() + 12);
  const Case cases[] = {
      {"sound", sound, nullptr},
      {"no records", BuildPackInfo(empty), nullptr},
      {"header cut", short_header, "header"},
      {"flag count past the end", BuildPackInfo(over_flags), "flag records"},
      {"pack count past the end", BuildPackInfo(over_packs), "pack records"},
      {"product wraps in 32 bits", BuildPackInfo(huge), "flag records"},
      {"flag record size 0", BuildPackInfo(zero_sf), "flag record size"},
      {"pack record size 0", BuildPackInfo(zero_sp), "pack record size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentPackInfo info{};
    const char* why = ReadContentPackInfo(c.bytes.data(), c.bytes.size(), &info);
    if (c.fails == nullptr) {
      EXPECT_EQ(why, nullptr) << why;
    } else {
      // Must stop the test here, since building a std::string from null is undefined.
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(c.fails), std::string::npos) << why;
    }
  }
}

TEST_F(ContentPacksTest, TextsWithoutTerminatorStopAtTheirRecord) {
  // Flag records of 8 bytes holding 8 characters, then a notice filling
  // its record, with the file's end right after it.
  PackInfoPlan plan{{"ABCDEFGH", "IJKLMNOP"}, 8, {std::string(16, 'n')}, 16};
  std::vector<uint8_t> bytes = BuildPackInfo(plan);
  ContentPackInfo info{};
  ASSERT_EQ(ReadContentPackInfo(bytes.data(), bytes.size(), &info), nullptr);
  char out[64];
  // The first name has no terminator, so a reader that ignored the record size would run on into
  // "IJKLMNOP".
  ContentPackFlagName(info, 0, out, sizeof out);
  EXPECT_STREQ(out, "ABCDEFGH");
  ContentPackFlagName(info, 1, out, sizeof out);
  EXPECT_STREQ(out, "IJKLMNOP");
  ContentPackRecordText(info, 0, out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(16, 'n'));
  // Index 1 is past the only pack record and yields an empty string.
  ContentPackRecordText(info, 1, out, sizeof out);
  EXPECT_STREQ(out, "");
  // Four bytes leave room for three characters and the terminator.
  char tiny[4];
  ContentPackFlagName(info, 0, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "ABC");
}

TEST_F(ContentPacksTest, ApplyingAnInfoSetsFlagsAndRegistersRecords) {
  // No plan names DLC_FLAG_C, so it shows that other flags stay untouched.
  qv::test::InstalledFlagTable flags({{0, 2, "DLC_FLAG_A"}, {0, 2, "DLC_FLAG_B"}, {0, 2, "DLC_FLAG_C"}});
  struct Case {
    const char* what;
    PackInfoPlan plan;
    int64_t flag_count;
    int a, b, registered;
    bool fails;
  };
  const Case cases[] = {
      {"two flags, one pack",
       {{"DLC_FLAG_A", "DLC_FLAG_B"}, 32, {"Pack ten is here"}, 256},
       -1,
       1,
       1,
       1,
       false},
      {"no pack records", {{"DLC_FLAG_A", "DLC_FLAG_B"}, 32, {}, 256}, -1, 1, 1, 0, false},
      {"counts past the end", {{"DLC_FLAG_A", "DLC_FLAG_B"}, 32, {"x"}, 256}, 9, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSystemData();
    // Earlier cases leave these flags at 1, which would spoil the failing case's expected 0.
    SetFlagValue("DLC_FLAG_A", 0);
    SetFlagValue("DLC_FLAG_B", 0);
    PackInfoPlan plan = c.plan;
    // -1 leaves the count to the plan's list. With 9, the flags take 288 of the 320 record bytes
    // and would fit alone, but the 256-byte notice after them would not. Both flags must still
    // read 0, so the whole file is checked before anything is applied.
    plan.flag_count = c.flag_count;
    const std::vector<uint8_t> bytes = BuildPackInfo(plan);
    const char* why = ApplyContentPackInfo("ACTIONQUORVALE0A", bytes.data(), bytes.size());
    EXPECT_EQ(why != nullptr, c.fails);
    EXPECT_EQ(GetFlagValue("DLC_FLAG_A"), c.a);
    EXPECT_EQ(GetFlagValue("DLC_FLAG_B"), c.b);
    EXPECT_EQ(GetFlagValue("DLC_FLAG_C"), 0);
    ASSERT_EQ(ContentPackCount(), c.registered);
    if (c.registered > 0) {
      EXPECT_STREQ(ContentPackAt(0)->text, "Pack ten is here");
      EXPECT_STREQ(ContentPackAt(0)->id, "ACTIONQUORVALE0A");
    }
  }
}

}  // namespace
