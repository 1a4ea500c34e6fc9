/*
 * Builds cat files in memory, loads them into slots and checks what the slot, lookup, sharing and
 * release functions report. Most cases run on a fixture that supplies a fresh area and three
 * slots; a label claims a slot, the load fills it from the built bytes, and reads then go through
 * the slot or its label. Share counts and area space are state common to the slots, so several
 * cases end by checking that a release gave everything back. One case needs no slots and reads
 * groups and nested entries straight from the file bytes.
 */
#include "assets/cat_asset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_area_fixture.h"
#include "support/asset_files.h"
#include "support/cat_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::BuildCat;
using qv::test::CatBytes;
using qv::test::CatEntry;
using qv::test::CatGroup;
using qv::test::CatPlan;
using qv::test::kCatAreaBytes;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The base fixture has to run first, since it sets up the arena and the area before the cat makes
// its slots. Three slots are few enough for a case to label them all and see the next label
// refused.
class CatAssetTest : public qv::test::CatAreaTest {
 protected:
  void SetUp() override {
    CatAreaTest::SetUp();
    cat.Init();
    ASSERT_TRUE(cat.MakeBuff(3));
  }

  // Claims the label's slot, or finds it again, and loads into the fixture's area. A failed load
  // is reported but does not stop the case, so the slot comes back either way. Callers pass
  // temporary vectors and read the slot after those are gone, so a loaded slot must not point into
  // the bytes it was loaded from.
  CatAssetInfo* Load(const char* label, const std::vector<uint8_t>& bytes,
                     const char* path = "data/test.cat") {
    CatAssetInfo* slot = cat.FindSlot(label);
    const char* error = nullptr;
    EXPECT_TRUE(CatLoadFromMemory(slot, area, path, bytes.data(), bytes.size(), &error))
        << (error != nullptr ? error : "");
    return slot;
  }

  // Copies one entry out for comparison by value. The index counts within the type, not across the
  // file. Size starts at -1 so that a call which leaves it unset gives an empty result; a missing
  // entry and one without data therefore look the same here.
  static std::vector<uint8_t> Entry(const CatAssetInfo* slot, int32_t i, int32_t type) {
    int32_t size = -1;
    const uint8_t* data = GetCatEntry(slot, i, type, &size, nullptr);
    if (data == nullptr || size < 0) return {};
    return {data, data + size};
  }
};

// A cat of every kind of group: models, textures, a skipped type-10 group
// between them, raw data with a repeated name, and the names group.
CatPlan MixedPlan() {
  // The global order is hero 0, sword 1, skin 2, cfg 3 and 4, empty 5. The type-10 entry takes no
  // number, which is why there are six extras and not seven. Cases below rely on these positions,
  // so a change to the groups shifts their expected numbers.
  CatPlan plan;
  plan.groups = {
      CatGroup{0, {CatEntry::Text("hero", "model-0"), CatEntry::Text("sword", "model-1")}, true},
      CatGroup{10, {CatEntry::Text("", "never read")}, false},
      CatGroup{1, {CatEntry::Text("skin", "png")}, false},
      CatGroup{9,
               {CatEntry::Text("cfg", "first"), CatEntry::Text("cfg", "second"), CatEntry{{}, "empty", true}},
               false},
  };
  plan.names.present = true;
  plan.names.stride1 = 16;
  plan.names.stride2 = 8;
  plan.names.extras = {Bytes("x-hero"), Bytes("x-sword"), Bytes("x-skin"),
                       Bytes("x-cfg0"), Bytes("x-cfg1"),  Bytes("x-empty")};
  return plan;
}

}  // namespace

TEST_F(CatAssetTest, LabelsClaimSlotsOnceAndKeepThemAfterRelease) {
  // A null or empty label finds the first unlabelled slot and claims nothing.
  EXPECT_EQ(cat.FindSlot(nullptr), cat.GetSlot(0));
  EXPECT_EQ(cat.FindSlot(""), cat.GetSlot(0));
  // A label hash of 0 marks a slot as unlabelled; the two searches above left it so.
  EXPECT_EQ(cat.GetSlot(0)->labelHash, 0u);

  CatAssetInfo* ui = Load("UI", CatBytes(MixedPlan()));
  EXPECT_EQ(ui, cat.GetSlot(0));
  EXPECT_EQ(cat.FindSlot("UI"), ui);
  // The unlabelled search skips a labelled slot, whatever it holds.
  EXPECT_EQ(cat.FindSlot(nullptr), cat.GetSlot(1));
  // Unlike FindSlot, these two queries do not label a free slot for a name they fail to find.
  EXPECT_TRUE(cat.IsLoaded("UI"));
  EXPECT_FALSE(cat.IsLoaded("STAGE"));
  EXPECT_FALSE(cat.HasLabel("STAGE"));  // asking did not claim

  // Release drops the file but keeps the label: UI still leads to slot 0, so A and B take slots 1
  // and 2 and use up the three.
  EXPECT_TRUE(cat.ReleaseSlot(0, false));
  EXPECT_FALSE(IsCatSlotLoaded(ui));
  EXPECT_EQ(cat.FindSlot("UI"), ui);
  EXPECT_EQ(cat.FindSlot("A"), cat.GetSlot(1));
  EXPECT_EQ(cat.FindSlot("B"), cat.GetSlot(2));
  // Every slot is labelled: a new label gets none although none holds a file.
  EXPECT_EQ(cat.FindSlot("C"), nullptr);
  EXPECT_FALSE(cat.AnyLoaded());
  EXPECT_EQ(cat.GetSlot(3), nullptr);

  // Made again, the slots are fresh.
  cat.Release();
  ASSERT_TRUE(cat.MakeBuff(3));
  ASSERT_EQ(cat.GetSlotCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cat.GetSlot(i)->labelHash, 0u);
    // An index of -1 means the slot has no entries of that type.
    EXPECT_EQ(cat.GetSlot(i)->firstIndex[0], -1);
  }
  EXPECT_EQ(cat.FindSlot("C"), cat.GetSlot(0));
}

TEST_F(CatAssetTest, EntriesFollowTheGlobalOrderWithNamesAndExtraRecords) {
  CatAssetInfo* slot = Load("MIX", CatBytes(MixedPlan()), "data/mix.cat");
  EXPECT_EQ(slot->fileHash, HashName("data/mix.cat"));
  EXPECT_TRUE(CatSlotHasLabel(slot, "data/mix.cat"));
  EXPECT_EQ(cat.FindSlotByHash(HashName("data/mix.cat")), slot);
  // Types 0, 1 and 9 in head order; the type-10 group takes no place.
  EXPECT_EQ(slot->total, 6);
  EXPECT_EQ(CatTypeFirstIndex(slot, 0), 0);
  EXPECT_EQ(CatTypeFirstIndex(slot, 1), 2);
  EXPECT_EQ(CatTypeFirstIndex(slot, 9), 3);
  EXPECT_EQ(CatTypeFirstIndex(slot, 2), -1);

  EXPECT_EQ(Entry(slot, 1, 0), Bytes("model-1"));
  EXPECT_EQ(Entry(slot, 0, 1), Bytes("png"));
  EXPECT_EQ(Entry(slot, 1, 9), Bytes("second"));
  const char* group_name = nullptr;
  GetCatEntry(slot, 1, 0, nullptr, &group_name);
  EXPECT_STREQ(group_name, "sword");
  GetCatEntry(slot, 0, 1, nullptr, &group_name);
  EXPECT_EQ(group_name, nullptr);  // the texture group carries no names

  int32_t size = -1;
  const char* name = nullptr;
  // This entry exists but has no data, so the pointer is null while the size is written as 0. A
  // type that holds no entries, tested at the end, leaves the outputs alone instead.
  EXPECT_EQ(GetCatEntry(slot, 2, 9, &size, &name), nullptr);  // no data
  EXPECT_EQ(size, 0);

  uint8_t* data = GetCatData(slot, "cfg", 1, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "second");
  EXPECT_EQ(FindCatEntryData(slot, "sword", 0, 0, &size, &name), GetCatEntry(slot, 1, 0, nullptr, nullptr));
  EXPECT_EQ(GetCatData(slot, "sword", 0, &size), nullptr);  // a model, not raw data
  // The result counts within the type: skin is texture 0, although its global position is 2.
  EXPECT_EQ(FindCatEntryIndex(slot, "skin", 0, 1), 0);

  // These two take the global position, not one within a type: 2 is skin, and 4 is the second cfg,
  // since raw data starts at 3. With six entries, 5 is the last valid position.
  EXPECT_STREQ(GetCatEntryAltPtr1(slot, 2), "skin");
  EXPECT_EQ(std::memcmp(GetCatEntryAltPtr2(slot, 4), "x-cfg1", 6), 0);
  EXPECT_EQ(GetCatEntryAltPtr1(slot, 6), nullptr);
  EXPECT_EQ(GetCatEntryAltPtr1(slot, -1), nullptr);

  // Counts come from the head, also for the group that is never read.
  EXPECT_EQ(CountSlotModels(slot, nullptr), 2);
  EXPECT_EQ(CountSlotTextures(slot, "skin"), 1);
  EXPECT_EQ(CountCatData(slot, "cfg"), 2);
  EXPECT_EQ(CountCatEntries(slot, 10, nullptr), 1);
  // The head still gives the unread group's total of 1 when no name is asked for, but a count by
  // name finds nothing there.
  EXPECT_EQ(CountCatEntries(slot, 10, "x"), 0);
  // Types 10 and 11 are not entries: nothing comes back, the outputs stay.
  for (int32_t type : {10, 11}) {
    // Preset values show whether the call touched its outputs.
    size = 77;
    name = "kept";
    EXPECT_EQ(GetCatEntry(slot, 0, type, &size, &name), nullptr);
    EXPECT_EQ(size, 77);
    EXPECT_STREQ(name, "kept");
  }
}

TEST_F(CatAssetTest, SameNamedEntriesAreFoundByOccurrence) {
  CatPlan plan;
  plan.groups = {CatGroup{2,
                          {CatEntry::Text("walk", "w0"), CatEntry::Text("run", "r0"),
                           CatEntry::Text("walk", "w1"), CatEntry::Text("walk", "w2")},
                          false}};
  plan.names.present = true;
  CatAssetInfo* slot = Load("MOTIONS", CatBytes(plan));
  EXPECT_EQ(FindCatEntryIndex(slot, "walk", 0, 2), 0);
  // The third argument picks the occurrence and the result is the place in the group. Run sits at
  // 1, so the second walk is at 2 and the third at 3; asking for a fourth gives -1.
  EXPECT_EQ(FindCatEntryIndex(slot, "walk", 1, 2), 2);
  EXPECT_EQ(FindCatEntryIndex(slot, "walk", 2, 2), 3);
  EXPECT_EQ(FindCatEntryIndex(slot, "walk", 3, 2), -1);
  EXPECT_EQ(FindCatEntryIndex(slot, "fly", 0, 2), -1);
  // The table holds, per entry, how many earlier ones share its name: walk 0, run 0, walk 1, walk
  // 2.
  const std::vector<int32_t> occurrences(slot->occurrenceTable, slot->occurrenceTable + 4);
  EXPECT_EQ(occurrences, (std::vector<int32_t>{0, 0, 1, 2}));
  EXPECT_EQ(CountSlotMotions(slot, "walk"), 3);
}

TEST_F(CatAssetTest, WithoutANamesGroupOnlyTheUnnamedLookupsWork) {
  CatPlan plan;
  plan.groups = {CatGroup{9,
                          {CatEntry::Text("a", "0"), CatEntry::Text("b", "1"), CatEntry::Text("c", "2"),
                           CatEntry::Text("d", "3")},
                          true}};
  CatAssetInfo* slot = Load("RAW", CatBytes(plan));
  EXPECT_EQ(CountCatEntries(slot, 9, nullptr), 4);
  // With a null name the occurrence number serves as the index itself, so 2 gives 2, and 4 is past
  // the last of four entries.
  EXPECT_EQ(FindCatEntryIndex(slot, nullptr, 2, 9), 2);
  EXPECT_EQ(FindCatEntryIndex(slot, nullptr, 4, 9), -1);
  // The group's own names are readable, but lookups go through the names
  // group, which this file lacks.
  const char* name = nullptr;
  GetCatEntry(slot, 2, 9, nullptr, &name);
  EXPECT_STREQ(name, "c");
  EXPECT_EQ(FindCatEntryIndex(slot, "c", 0, 9), -1);
  EXPECT_EQ(GetCatData(slot, "c", 0, nullptr), nullptr);
  EXPECT_EQ(CountCatData(slot, "c"), 0);
  EXPECT_EQ(GetCatEntryAltPtr1(slot, 0), nullptr);
}

TEST_F(CatAssetTest, ASharedSlotOutlivesItsSource) {
  CatAssetInfo* a = Load("A", CatBytes(MixedPlan()), "data/shared.cat");
  CatAssetInfo* b = cat.FindSlot("B");
  // Both slots now hold the same file, counted under the hash of its path. Copying a slot onto
  // itself succeeds without raising the count, or the file would outlive its last holder.
  ASSERT_TRUE(CopyCatSlot(a, b));
  const uint32_t hash = HashName("data/shared.cat");
  EXPECT_EQ(CatShareCount(hash), 2);
  EXPECT_TRUE(CopyCatSlot(a, a));
  EXPECT_EQ(CatShareCount(hash), 2);

  // The slot that loaded the file goes first, to show that the data belongs to whichever slots
  // remain and not to the loader.
  EXPECT_TRUE(ReleaseCatSlotData(a, false));
  EXPECT_FALSE(IsCatSlotLoaded(a));
  EXPECT_EQ(CatShareCount(hash), 1);
  EXPECT_EQ(Entry(b, 1, 9), Bytes("second"));
  EXPECT_NE(GetCatData(b, "cfg", 0, nullptr), nullptr);
  EXPECT_FALSE(AreaIsEmpty());

  // The last holder frees the file and the record goes.
  EXPECT_TRUE(ReleaseCatSlotData(b, false));
  EXPECT_EQ(CatShareCount(hash), 0);
  EXPECT_TRUE(AreaIsEmpty());

  // A slot without a file has nothing to share.
  EXPECT_FALSE(CopyCatSlot(a, b));
  EXPECT_FALSE(CopyCatSlot(nullptr, b));
}

TEST_F(CatAssetTest, LayoutSizesAnUnsizedAreaPerMemoryKind) {
  GameMemArea* fresh = GetGameMem()->FindArea("FRESH_MEM");
  const qv::test::CatFile file = BuildCat(MixedPlan());
  CatAssetInfo* slot = cat.FindSlot("FRESH");
  ASSERT_TRUE(CatLoadFromMemory(slot, fresh, "f.cat", file.bytes.data(), file.bytes.size(), nullptr));
  const auto& l = file.layout;
  // Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
  auto r16 = [](uint32_t v) { return static_cast<int32_t>((v + 15) & ~15u); };
  // Models take kind 2, textures kind 5, raw data and the names kind 1.
  EXPECT_EQ(GameMemArea::KindBuffer(fresh, kMemKindModel)->reserved, r16(l.groupSize[0]));
  EXPECT_EQ(GameMemArea::KindBuffer(fresh, kMemKindTexture)->reserved, r16(l.groupSize[2]));
  EXPECT_EQ(GameMemArea::KindBuffer(fresh, kMemKindGeneral)->reserved,
            r16(l.groupSize[3]) + r16(l.groupSize[4]));
  // The reservation fits exactly, so a load that asked for more than the layout counted would have
  // no spare room.
  EXPECT_EQ(AreaKindFreeSpace(fresh, kMemKindGeneral), 0);
  // A buffer sized before is left as it is.
  EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindModel)->reserved, kCatAreaBytes);
}

TEST_F(CatAssetTest, CraftedFilesLoadOrFailWithoutLeavingAnything) {
  for (const auto& file : qv::test::CraftedCatFiles()) {
    SCOPED_TRACE(file.name);
    // The label leads to the same slot on every pass, so each file meets whatever the one before
    // left behind.
    CatAssetInfo* slot = cat.FindSlot("CRAFTED");
    const char* error = nullptr;
    const bool loaded = CatLoadFromMemory(slot, area, "c.cat", file.bytes.data(), file.bytes.size(), &error);
    EXPECT_EQ(loaded, file.accepted) << (error != nullptr ? error : "loaded");
    if (!loaded) {
      EXPECT_NE(error, nullptr);
      EXPECT_FALSE(IsCatSlotLoaded(slot));
      EXPECT_EQ(slot->fileHash, 0u);
      EXPECT_EQ(slot->ppFilePtr, nullptr);
      for (auto* buffer : slot->groupBuffer) EXPECT_EQ(buffer, nullptr);
    }
    // Runs after failed loads too, so releasing a slot that holds nothing must do no harm.
    ReleaseCatSlotData(slot, false);
    EXPECT_TRUE(AreaIsEmpty());
    // Only the slot nodes remain taken from the work area.
    EXPECT_EQ(cat.WorkArea()->Count(), 1);
  }
}

TEST_F(CatAssetTest, ALoadIntoAnAreaWithoutABufferFails) {
  const std::vector<uint8_t> bytes = CatBytes(MixedPlan());
  CatAssetInfo* slot = cat.FindSlot("NOWHERE");
  const char* error = nullptr;
  EXPECT_FALSE(CatLoadFromMemory(slot, nullptr, "n.cat", bytes.data(), bytes.size(), &error));
  EXPECT_STREQ(error, "the memory area has no room for a group");
  EXPECT_FALSE(IsCatSlotLoaded(slot));
  // The count is back to the slot nodes alone, so the failed load kept nothing from the work area.
  EXPECT_EQ(cat.WorkArea()->Count(), 1);
}

TEST(CatInMemory, GroupsAndEntriesAreReadWithinTheFile) {
  CatPlan inner;
  inner.groups = {CatGroup{0, {CatEntry::Text("", "in-0"), CatEntry::Text("", "in-1")}, false}};
  CatPlan outer;
  outer.groups = {CatGroup{5, {CatEntry::Text("", "csv")}, false},
                  CatGroup{0, {qv::test::NestedCat("", inner), CatEntry{{}, "", true}}, false}};
  const std::vector<uint8_t> cat = CatBytes(outer);
  EXPECT_EQ(CatHeadGroupCount(cat.data(), cat.size()), 2);
  // The result is the group's place in the head, not its type: type 0 comes second, after type 5.
  EXPECT_EQ(CatFindGroup(cat.data(), cat.size(), 0), 1);
  EXPECT_EQ(CatFindGroup(cat.data(), cat.size(), 3), -1);
  // The package calls read the type-0 group. An entry without data still counts, so there are two
  // although the second reads as null.
  EXPECT_EQ(GetPackageEntryCount(cat.data(), cat.size()), 2);
  EXPECT_EQ(CatGroupEntryData(cat.data(), cat.size(), 3, 0), nullptr);  // no such type
  EXPECT_EQ(GetPackageEntry(cat.data(), cat.size(), 1), nullptr);       // no data
  EXPECT_EQ(GetPackageEntry(cat.data(), cat.size(), 2), nullptr);       // past the count

  int32_t size = 0;
  const uint8_t* nested = GetPackageEntry(cat.data(), cat.size(), 0, &size);
  ASSERT_NE(nested, nullptr);
  // Size is both the nested file's length and the output. The length is passed by value, so
  // writing the leaf's size cannot disturb the bound in use.
  const uint8_t* leaf = GetPackageEntry(nested, static_cast<size_t>(size), 1, &size);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(leaf), size), "in-1");

  // Cut anywhere, nothing past the cut is read (the sanitizer watches).
  for (size_t cut = 0; cut < cat.size(); cut += 4) {
    // Each cut is copied to a vector of its own, so a read past the cut leaves the allocation
    // instead of landing in the rest of the full file. The first pass covers an empty file.
    std::vector<uint8_t> part(cat.begin(), cat.begin() + static_cast<long>(cut));
    const uint8_t* e = GetPackageEntry(part.data(), part.size(), 0, &size);
    // Null is a fair answer for a cut file, but an entry that is returned must end inside the
    // part.
    if (e != nullptr) {
      EXPECT_LE(e + size, part.data() + part.size());
    }
  }
}

// Reads by label find the labelled slot without claiming one: an absent
// label answers null or 0 and leaves every slot free.
TEST_F(CatAssetTest, ReadsByLabelFindEntriesWithoutClaimingSlots) {
  Load("MODEL", BuildCat(MixedPlan()).bytes);
  struct Case {
    const char* label;
    const char* name;
    int32_t index;
    const char* data;  // null: absent
  };
  const Case cases[] = {
      {"MODEL", "cfg", 0, "first"},  {"MODEL", "cfg", 1, "second"},
      {"MODEL", "cfg", 2, nullptr},  {"MODEL", "hero", 0, nullptr},  // a model, not raw data
      {"MODEL", "cfg", -1, nullptr}, {"COS", "cfg", 0, nullptr},
      {nullptr, "cfg", 0, nullptr},  {"", "cfg", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.label ? c.label : "(null)") << " " << c.name << " " << c.index);
    // Starts at -1 to prove that an absent entry sets the size to 0, whether the label, the name
    // or the index was at fault.
    int32_t size = -1;
    const uint8_t* data = cat.GetDataEntryByLabel(c.label, c.name, c.index, &size);
    if (c.data == nullptr) {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0);
    } else {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), c.data);
    }
  }
  // Counts are per type as well as per name: hero counts among the models and cfg does not.
  EXPECT_EQ(cat.CountEntriesByLabel("MODEL", kCatData, "cfg"), 2);
  EXPECT_EQ(cat.CountEntriesByLabel("MODEL", kCatModel, "hero"), 1);
  EXPECT_EQ(cat.CountEntriesByLabel("MODEL", kCatModel, "cfg"), 0);
  EXPECT_EQ(cat.CountEntriesByLabel("COS", kCatData, "cfg"), 0);
  // No renderer builders are registered here: no texture object exists.
  EXPECT_EQ(cat.GetTextureByLabel("MODEL", "skin", 0), nullptr);
  EXPECT_FALSE(cat.HasLabel("COS"));
  // The load took slot 0; the other two are still unlabelled after all the lookups that failed.
  EXPECT_EQ(cat.GetSlot(1)->labelHash, 0u);
  EXPECT_EQ(cat.GetSlot(2)->labelHash, 0u);
}
