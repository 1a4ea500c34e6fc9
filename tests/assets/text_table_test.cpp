/*
 * Builds text files in memory, loads them into a game memory area and looks their texts up by
 * kind, label hash and occurrence, or by index. LoadTextFile does the loading and then registers
 * the tables; until that has happened lookups find nothing and additions are dropped. Blocks added
 * afterwards continue a table's numbering behind its own entries. Crafted tables show where bad
 * data is caught: a wrong count refuses the whole table, while a wrong offset only makes its own
 * text absent.
 */
#include "assets/text_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "support/cat_writer.h"
#include "support/text_table_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::BuildTextFile;
using qv::test::BuildTextTable;
using qv::test::BuildTextTableRaw;
using Entries = std::vector<qv::test::TextEntry>;

// Only the hash of the label goes into the table, which is why lookups compare hashes and never
// the label's characters.
qv::test::TextEntry E(const char* label, const std::string& text) { return {HashName(label), text}; }

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    InitTextTables();
    GetGameMem()->ReserveMain("GAME_TEXT", kGameTextAreaBytes, 16);
    AttachTextAdditionBlocks();
  }
  // Goes backwards through the set-up, so the tables let go of their data before the memory
  // beneath them is released.
  void TearDown() override {
    ReleaseTextTables();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Loads a text file into the text asset's slot and binds the tables.
  void LoadTextFile(const std::vector<uint8_t>& file) {
    // The copy in the member keeps the file's bytes alive for the whole test, even though callers
    // pass temporaries.
    bytes_ = file;
    const char* error = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(TextAsset()->FindSlot("TEXT"), GetGameMem()->FindArea("GAME_TEXT"),
                                  "text.cat", bytes_.data(), bytes_.size(), &error))
        << error;
    RegisterTextTables();
  }

  std::vector<uint8_t> bytes_;
};

// Makes an absent text comparable: building a std::string from a null pointer is undefined, so
// null becomes a visible marker.
std::string Str(const char* text) { return text != nullptr ? text : "<null>"; }

TEST_F(TextTableTest, OccurrencesCountTableEntriesThenAdditions) {
  LoadTextFile(BuildTextFile({{"HELP", {E("A", "a0"), E("B", "b0"), E("A", "a1"), E("A", "a2")}},
                              {"BUKI", {E("NOITEM", "none"), E("SWORD", "sword")}}}));
  const uint32_t a = HashName("A");
  EXPECT_EQ(CountTextLabel(kTextHelp, a), 3);
  // "A" stands at indices 0, 2 and 3, so occurrence 1 is index 2. Occurrence 3 is one past the
  // last and, like a negative one, gives -1 and no text.
  const struct {
    int occurrence;
    int index;
    std::string text;
  } cases[] = {{0, 0, "a0"}, {1, 2, "a1"}, {2, 3, "a2"}, {3, -1, "<null>"}, {-1, -1, "<null>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.occurrence);
    EXPECT_EQ(FindTextIndex(kTextHelp, a, c.occurrence), c.index);
    EXPECT_EQ(Str(GetText(kTextHelp, a, c.occurrence)), c.text);
  }
  EXPECT_EQ(Str(GetGameText("B", 0)), "b0");
  EXPECT_EQ(Str(GetGameText("MISSING", 0)), "<null>");
  // A key of 0 gives the text of "NOITEM", here the table's first entry.
  EXPECT_EQ(Str(GetWeaponName(0)), "none");
  EXPECT_EQ(Str(GetWeaponName(HashName("SWORD"))), "sword");
  // Kinds the file does not carry stay unbound.
  EXPECT_EQ(GetTextCount(kTextName), 0);
  // "A" exists in the help table, but a lookup does not move on to another kind when its own is
  // unbound.
  EXPECT_EQ(Str(GetSystemText("A", 0)), "<null>");

  // A pack defines "SWORD" again and a new label: the pack's text comes
  // after the table's.
  const std::vector<uint8_t> again = BuildTextTable({E("SWORD", "pack sword")});
  const std::vector<uint8_t> extra = BuildTextTable({E("AXE", "axe")});
  // The table has two entries, so these one-entry blocks become indices 2 and 3. "SWORD" is then
  // at 1 and 2, which makes the added text its occurrence 1 and leaves occurrence 0 unchanged.
  AddTextEntries(kTextBuki, again.data(), static_cast<int32_t>(again.size()));
  AddTextEntries(kTextBuki, extra.data(), static_cast<int32_t>(extra.size()));
  EXPECT_EQ(GetTextCount(kTextBuki), 4);
  EXPECT_EQ(Str(GetTextAt(kTextBuki, 2)), "pack sword");
  EXPECT_EQ(Str(GetTextAt(kTextBuki, 3)), "axe");
  EXPECT_EQ(Str(GetTextAt(kTextBuki, 4)), "<null>");
  EXPECT_EQ(Str(GetTextAt(kTextBuki, -1)), "<null>");
  EXPECT_EQ(Str(GetText(kTextBuki, HashName("SWORD"), 1)), "pack sword");
  EXPECT_EQ(Str(GetLabelText(kTextBuki, "AXE", 0)), "axe");
}

TEST_F(TextTableTest, NumberedTextsAreFoundByKeyInTableZero) {
  LoadTextFile(
      BuildTextFile({{"NAME", {E("n00", "Hana"), E("n00", "Hana two")}}, {"HELP", {E("n01", "help")}}}));
  // "n01" is present only in the help table and must not be found here. A key of 0 finds nothing
  // either, unlike in the weapon names.
  const struct {
    uint32_t key;
    int occurrence;
    std::string text;
  } cases[] = {{HashName("n00"), 0, "Hana"},    {HashName("n00"), 1, "Hana two"},
               {HashName("n00"), 2, "<null>"},  {HashName("n01"), 0, "<null>"},
               {HashName("n00"), -1, "<null>"}, {0, 0, "<null>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Str(GetNumberText(c.key, c.occurrence)), c.text);
  }
}

TEST_F(TextTableTest, NothingIsFoundBeforeTheTablesAreBoundOrAfterRelease) {
  for (int kind = 0; kind < kTextKindCount; ++kind) {
    EXPECT_EQ(GetText(kind, HashName("A"), 0), nullptr);
    EXPECT_EQ(GetTextCount(kind), 0);
  }
  // Additions to a table that never loaded are dropped.
  const std::vector<uint8_t> block = BuildTextTable({E("A", "a")});
  // The block itself is well formed; it is dropped only because its kind has no bound table to
  // extend.
  AddTextEntries(kTextBuki, block.data(), static_cast<int32_t>(block.size()));
  EXPECT_EQ(GetTextCount(kTextBuki), 0);

  LoadTextFile(BuildTextFile({{"HELP", {E("A", "a")}}}));
  EXPECT_EQ(Str(GetGameText("A", 0)), "a");
  ReleaseTextTables();
  EXPECT_EQ(GetGameText("A", 0), nullptr);
  // TearDown releases the tables once more, so they are initialised again first.
  InitTextTables();
}

TEST_F(TextTableTest, EveryKindBindsToItsNamedEntry) {
  std::vector<std::pair<std::string, Entries>> tables;
  // Each table carries its own kind number as its text, so two kinds bound to each other's entries
  // would show: kind 7 has to answer "7".
  for (int kind = 0; kind < kTextKindCount; ++kind)
    tables.push_back({TextTableName(kind), {E("L", std::to_string(kind))}});
  LoadTextFile(BuildTextFile(tables));
  for (int kind = 0; kind < kTextKindCount; ++kind)
    EXPECT_EQ(Str(GetTextByLabel(kind, "L", 0)), std::to_string(kind));
  EXPECT_EQ(Str(TextTableName(7)), "BUKI");
  EXPECT_EQ(Str(TextTableName(14)), "ARMSINFO");
}

TEST_F(TextTableTest, OffsetsAndCountsAreCheckedAgainstTheTable) {
  const std::string texts = std::string("ok\0", 3) + "open";  // the last text has no end
  // The texts begin behind a 4-byte count and four 8-byte records, at 36. "ok" is at 36, "open" at
  // 39, and 36 + 7 = 43 is the first offset past the end.
  const uint32_t start = 4 + 8 * 4;
  const std::vector<uint8_t> data =
      BuildTextTableRaw(4, {{start, 1}, {start + 3, 2}, {9999, 3}, {start + 7, 4}}, texts);
  ASSERT_TRUE(BindTextTable(kTextMenu, data.data(), static_cast<int32_t>(data.size())));
  EXPECT_EQ(Str(GetTextAt(kTextMenu, 0)), "ok");
  EXPECT_EQ(GetTextAt(kTextMenu, 1), nullptr);  // runs to the end unterminated
  EXPECT_EQ(GetTextAt(kTextMenu, 2), nullptr);  // offset outside
  EXPECT_EQ(GetTextAt(kTextMenu, 3), nullptr);  // offset at the end

  // This table has one record. Five would need 4 + 5 * 8 = 44 bytes, more than it holds. The large
  // counts test the arithmetic: 0x20000000 * 8 is 0 in 32 bits, so a size check that wraps would
  // accept it.
  for (uint32_t count : {5u, 0xFFFFFFFFu, 0x20000000u}) {
    const std::vector<uint8_t> bad = BuildTextTableRaw(count, {{start, 1}}, texts);
    EXPECT_FALSE(BindTextTable(kTextMenu, bad.data(), static_cast<int32_t>(bad.size())));
    // The four-entry table bound above is gone as well: a refused binding leaves the kind empty
    // instead of keeping the old table.
    EXPECT_EQ(GetTextCount(kTextMenu), 0);
  }
  EXPECT_FALSE(BindTextTable(kTextMenu, data.data(), 3));
}

TEST_F(TextTableTest, BadOrOverflowingAdditionsAreDropped) {
  LoadTextFile(BuildTextFile({{"BUKI", {E("NOITEM", "none")}}, {"MENUTEXT", {E("M", "m")}}}));
  const std::vector<uint8_t> good = BuildTextTable({E("G", "g")});
  const std::vector<uint8_t> outside = BuildTextTableRaw(1, {{500, HashName("O")}}, "o");
  AddTextEntries(kTextBuki, nullptr, 12);
  AddTextEntries(kTextBuki, good.data(), 0);
  // A count and one record take 4 + 8 = 12 bytes, so 11 cannot hold them.
  AddTextEntries(kTextBuki, good.data(), 11);  // too small for its record
  AddTextEntries(99, good.data(), static_cast<int32_t>(good.size()));
  EXPECT_EQ(GetTextCount(kTextBuki), 1);
  AddTextEntries(kTextBuki, outside.data(), static_cast<int32_t>(outside.size()));
  // Only the count is checked when a block is added. The entry with offset 500 is counted and
  // takes index 1, but its text is null when looked up.
  EXPECT_EQ(GetTextCount(kTextBuki), 2);
  EXPECT_EQ(GetLabelText(kTextBuki, "O", 0), nullptr);

  // Kinds without a node block take heap nodes.
  AddTextEntries(kTextMenu, good.data(), static_cast<int32_t>(good.size()));
  EXPECT_EQ(Str(GetTextAt(kTextMenu, 1)), "g");

  // Once the area's pool or the node block of kind 7 (512 nodes) runs out,
  // further additions are dropped and the earlier ones stay readable.
  for (int i = 0; i < 600; ++i) AddTextEntries(kTextBuki, good.data(), static_cast<int32_t>(good.size()));
  // Leaves out the file's own entry and the one with the bad offset. The added texts therefore
  // start at index 2, and the last is at 1 + added.
  const int added = GetTextCount(kTextBuki) - 2;
  EXPECT_LE(added, 512);
  EXPECT_GT(added, 0);
  EXPECT_LT(added, 600);
  EXPECT_EQ(CountTextLabel(kTextBuki, HashName("G")), added);
  EXPECT_EQ(Str(GetTextAt(kTextBuki, 1 + added)), "g");
}

TEST_F(TextTableTest, TheAreaRunningOutDropsAdditions) {
  LoadTextFile(BuildTextFile({{"MENUTEXT", {E("M", "m")}}}));
  std::vector<uint8_t> big = BuildTextTable({E("BIG", "big")});
  // Zeros behind the one entry enlarge the block to 32 KiB without changing its content, so
  // sixteen of them ask for 512 KiB and exhaust the area after a few additions.
  big.resize(0x8000);
  for (int i = 0; i < 16; ++i) AddTextEntries(kTextMenu, big.data(), static_cast<int32_t>(big.size()));
  const int added = GetTextCount(kTextMenu) - 1;
  EXPECT_GT(added, 0);
  EXPECT_LT(added, 16);
  EXPECT_EQ(Str(GetTextAt(kTextMenu, added)), "big");
}

// The boot refuses a text file that holds no text table, or one whose
// table the binding would refuse.
TEST_F(TextTableTest, AFileWithoutUsableTablesIsRefused) {
  EXPECT_STREQ(GameTextError(), "no file was read");
  // Wraps the given bytes unchanged as a named entry of a well-formed cat, so that the file loads
  // and only the text check can object.
  auto raw_file = [](const char* name, std::vector<uint8_t> bytes) {
    qv::test::CatGroup group;
    group.type = 9;
    group.entryNames = true;
    group.entries.push_back(qv::test::CatEntry::Bytes(name, std::move(bytes)));
    qv::test::CatPlan plan;
    plan.groups.push_back(group);
    plan.names.present = true;
    return qv::test::BuildCat(plan).bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* why;  // null: a text file
  };
  // The last table claims five records, 4 + 5 * 8 = 44 bytes, in an entry of 4 + 8 + 2 = 14.
  const Case cases[] = {
      {"one table", BuildTextFile({{"HELP", {E("A", "a")}}}), nullptr},
      {"another package", raw_file("FLAG", {0, 0, 0, 0}), "it holds none of the 18 text tables"},
      {"a count past its entry", raw_file("MENUTEXT", BuildTextTableRaw(5, {{12, 1}}, std::string("x\0", 2))),
       "a text table's count reaches past the end of its entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts with unbound tables; otherwise the good table of the first case could make
    // a later file look usable.
    ReleaseTextTables();
    InitTextTables();
    GetGameMem()->ReserveMain("GAME_TEXT", kGameTextAreaBytes, 16);
    LoadTextFile(c.file);
    const char* why = GameTextError();
    if (c.why == nullptr) {
      EXPECT_EQ(why, nullptr) << why;
    } else {
      ASSERT_NE(why, nullptr);
      // Looks for the reason anywhere in the message, so the message may say more around it.
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
  }
}

TEST(CharaKeys, AreTheNameHashesOfTheirKeys) {
  // The getters return cached hashes, so the cache is filled before they are read. This needs none
  // of the fixture's memory.
  CacheCharaKeyHashes();
  EXPECT_EQ(CharaKeyHashCharacos(), HashName("CHARACOS"));
  EXPECT_EQ(CharaKeyHashModel(), HashName("MODEL"));
  EXPECT_EQ(CharaKeyHashMotion(), HashName("MOTION"));
}

}  // namespace
