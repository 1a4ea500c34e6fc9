/*
 * Exercises the effect-data block from check to use: a plan is written to bytes, FxDataCheck
 * returns null or the reason for a refusal, FxRelocateData turns offsets into addresses in place,
 * and the node, slot and header accessors read the result. Relocation has to come before a walk
 * from FxDataRoot, which returns null until then. Refusals are tested by damaging one thing in a
 * plan that passes and looking for part of the reason; several tests also compare the bytes with a
 * copy to see that nothing was written.
 */
#include "effect/runtime/fx_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/alloc_counter.h"
#include "support/effect_data_writer.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::EffectDataLayout;
using qv::test::EffectDataPlan;
using qv::test::EffectRecord;
using qv::test::EffectRecordPlan;

// A root with three children, the first with two of its own.
EffectDataPlan TreePlan() {
  EffectDataPlan plan;
  plan.root = EffectRecord(0, "root",
                           {EffectRecord(0, "first", {EffectRecord(9, "force"), EffectRecord(13, "pull")}),
                            EffectRecord(4, "points"), EffectRecord(17, "ref")});
  plan.textures = {"@spark", "smoke"};
  plan.models = {"ring"};
  plan.third = {"x"};
  plan.effects = {"FX_EFF_0001", "FX_EFF_0002"};
  plan.preroll = 12;
  plan.duration = 3;
  plan.unit_scale = 2.5f;
  plan.sorted = 1;
  // Two, not 1, so that the accessor test sees FxDataAltOrder answer false for a byte that is set
  // but not exactly 1.
  plan.alt_order = 2;
  return plan;
}

// Turns null into a readable text, since building a std::string from a null pointer is undefined
// and would hide which comparison failed.
std::string Text(const void* p) { return p == nullptr ? "(null)" : static_cast<const char*>(p); }

// Reads a slot's stored bits without going through FxDataSlot, for entries that relocation must
// leave as they were.
uint64_t Raw64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The descendants of a record lie behind it in pre-order, so the root's second child is found by
// adding up the sizes of first, force and pull. layout.records lists the six records in that
// order, with root at 0, first at 1, points at 4 and ref at 5.
TEST(FxDataTest, RelocationLinksEachRecordToItsDirectChildren) {
  EffectDataLayout layout;
  std::vector<uint8_t> data = BuildEffectData(TreePlan(), &layout);
  ASSERT_EQ(layout.records.size(), 6u);
  EXPECT_EQ(FxDataRoot(data.data()), nullptr) << "not relocated yet";
  ASSERT_EQ(FxDataCheck(data.data(), data.size()), nullptr);

  // Starts counting only after the block is built and checked, so that the zero below speaks for
  // FxRelocateData alone.
  const HeapCounter heap;
  ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
  EXPECT_EQ(heap.Allocations(), 0u);

  const uint8_t* block = data.data();
  const uint8_t* root = FxDataRoot(block);
  ASSERT_EQ(root, block + 0x60);
  ASSERT_EQ(FxNodeChildCount(root), 3u);
  // Records in pre-order: root, first, force, pull, points, ref.
  EXPECT_EQ(FxNodeChild(root, 0), block + layout.records[1]);
  EXPECT_EQ(FxNodeChild(root, 1), block + layout.records[4]);
  EXPECT_EQ(FxNodeChild(root, 2), block + layout.records[5]);
  EXPECT_EQ(FxNodeChild(root, 1), FxNodeChild(root, 0) + FxNodeSize(FxNodeChild(root, 0)) +
                                      FxNodeSize(block + layout.records[2]) +
                                      FxNodeSize(block + layout.records[3]))
      << "the second child starts right after the first child's last descendant";
  // A record without children takes exactly its own size.
  EXPECT_EQ(FxNodeChild(root, 2), FxNodeChild(root, 1) + FxNodeSize(FxNodeChild(root, 1)));
  const uint8_t* first = FxNodeChild(root, 0);
  EXPECT_EQ(FxNodeChild(first, 0), block + layout.records[2]);
  EXPECT_EQ(FxNodeChild(first, 1), block + layout.records[3]);
  for (int32_t i : {-1, 3}) EXPECT_EQ(FxNodeChild(root, i), nullptr) << i;
  EXPECT_EQ(FxNodeChild(first, 2), nullptr);
  EXPECT_EQ(FxNodeTypeOf(FxNodeChild(first, 1)), 13u);
  EXPECT_EQ(Text(FxNodeName(root)), "root");
  EXPECT_EQ(Text(FxNodeName(FxNodeChild(first, 1))), "pull");
  EXPECT_EQ(Text(FxNodeName(FxNodeChild(root, 2))), "ref");
}

// A stored slot is an offset from the base of its area. All ones stand for null, while zero is a
// real offset and yields the base itself, so a slot without a target must be written as all ones.
// The root gets nulls at 0x28 and 0x120, and zeros at 0x30 for area A and at 0x110 for area B.
TEST(FxDataTest, SlotsBecomeAddressesInTheirAreasAndNullStaysNull) {
  EffectDataPlan plan = TreePlan();
  EffectRecordPlan& root = plan.root;
  root.raw_slots = {{0x28, ~uint64_t{0}}, {0x30, 0}, {0x110, 0}, {0x120, ~uint64_t{0}}};
  root.blobs = {{0x238, {7, 8, 9}}};
  EffectRecordPlan& points = root.children[1];  // type 4: its resource table sits at 0x120
  points.strings = {{0x28, "spark.dds"}};
  points.resource_table_at = 0x120;
  points.resources = {{"own", 2, "own_tex"}};
  // Relocation follows the targets of kinds 2, 3 and 4. Kind 7 is one that it leaves alone, so the
  // target slot of that entry has to keep its all-ones bits.
  plan.resources = {{"tex", 2, "tex_a"}, {"mdl", 3, "m"}, {"fx", 4, "e"}, {"other", 7, ""}};
  EffectDataLayout layout;
  std::vector<uint8_t> data = BuildEffectData(plan, &layout);
  ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
  const uint8_t* block = data.data();
  const uint8_t* r = FxDataRoot(block);

  EXPECT_EQ(FxDataSlot(r, 0x28), nullptr) << "FF x 8 reads null";
  EXPECT_EQ(FxDataSlot(r, 0x30), block + layout.area_a) << "00 x 8 reads area A's base";
  EXPECT_EQ(FxDataSlot(r, 0x110), block + layout.area_b) << "00 x 8 reads area B's base";
  EXPECT_EQ(FxDataSlot(r, 0x120), nullptr);
  const uint8_t* blob = FxDataSlot(r, 0x238);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(blob, blob + 3), (std::vector<uint8_t>{7, 8, 9}));
  const uint8_t* p = FxNodeChild(r, 1);
  EXPECT_EQ(Text(FxDataSlot(p, 0x28)), "spark.dds");

  // Resource tables: names and texture targets in area A, model and effect
  // targets in area B, other kinds left as they were.
  struct Expect {
    const char* name;
    const char* target;
  };
  // A resource table holds the slot of its entries at offset 8. An entry takes 24 bytes, with the
  // name slot at 0 and the target slot at 0x10.
  const uint8_t* entries = FxDataSlot(FxDataResourceTable(block), 8);
  ASSERT_NE(entries, nullptr);
  const Expect expect[] = {{"tex", "tex_a"}, {"mdl", "m"}, {"fx", "e"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(FxDataSlot(entries + 24 * i, 0)), expect[i].name);
    EXPECT_EQ(Text(FxDataSlot(entries + 24 * i, 0x10)), expect[i].target);
  }
  // Entry 1 is the model. Its target must lie at or beyond the base of area B, which shows that
  // the right base was added.
  EXPECT_GE(FxDataSlot(entries + 24, 0x10), block + layout.area_b);
  EXPECT_EQ(Raw64(entries + 3 * 24 + 0x10), ~uint64_t{0}) << "kind 7 is not relocated";
  const uint8_t* own = FxDataSlot(p + 0x120, 8);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Text(FxDataSlot(own, 0)), "own");
  EXPECT_EQ(Text(FxDataSlot(own, 0x10)), "own_tex");
}

TEST(FxDataTest, OnlyValidBlocksRelocateAndOnlyOnce) {
  std::vector<uint8_t> data = BuildEffectData(TreePlan());
  ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
  // A second relocation must change nothing and still succeed. Adding the bases again to slots
  // that are already addresses would turn them into wild pointers, so the bytes are compared with
  // this copy.
  const std::vector<uint8_t> once = data;
  EXPECT_TRUE(FxRelocateData(data.data(), data.size()));
  EXPECT_EQ(data, once) << "a relocated block is not changed again";
  EXPECT_EQ(FxDataRoot(data.data()), data.data() + 0x60);
  EXPECT_EQ(FxDataCheck(data.data(), data.size()), nullptr);

  struct Foreign {
    const char* what;
    uint32_t magic;
    uint32_t version;
  };
  // The version rows keep the magic 0x42584649 and flip one bit each of 0x01030101, at positions
  // 0, 1, 16 and 31; the first row flips the lowest bit of the magic. A comparison that skipped
  // one of these bits would let its row through.
  const Foreign foreign[] = {
      {"magic", 0x42584648, 0x01030101},          {"version bit 0", 0x42584649, 0x01030100},
      {"version bit 1", 0x42584649, 0x01030103},  {"version bit 31", 0x42584649, 0x81030101},
      {"version bit 16", 0x42584649, 0x01020101},
  };
  for (const Foreign& f : foreign) {
    SCOPED_TRACE(f.what);
    EffectDataPlan plan = TreePlan();
    plan.magic = f.magic;
    plan.version = f.version;
    std::vector<uint8_t> bytes = BuildEffectData(plan);
    const std::vector<uint8_t> before = bytes;
    EXPECT_FALSE(FxDataIsValid(bytes.data()));
    EXPECT_FALSE(FxRelocateData(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(FxDataRoot(bytes.data()), nullptr);
  }
  std::vector<uint8_t> fresh = BuildEffectData(TreePlan());
  EXPECT_TRUE(FxDataIsValid(fresh.data()));
  EXPECT_FALSE(FxDataIsRelocated(fresh.data()));
  EXPECT_EQ(FxDataRoot(fresh.data()), nullptr) << "valid but not relocated";
  EXPECT_EQ(FxDataRoot(nullptr), nullptr);

  // A relocated block moved elsewhere no longer counts as relocated, and
  // its addresses are not taken for offsets.
  std::vector<uint8_t> moved(once.size() + 8);
  std::memcpy(moved.data() + 8, once.data(), once.size());
  EXPECT_EQ(FxDataRoot(moved.data() + 8), nullptr);
  EXPECT_FALSE(FxRelocateData(moved.data() + 8, once.size()));
}

// The accessors are also called on a block whose magic is broken, and have to answer with 0, false
// or null there. Name lookups are tried just outside their range as well, at -1 and at the count.
TEST(FxDataTest, HeaderAccessorsAnswerForValidBlocksOnly) {
  std::vector<uint8_t> data = BuildEffectData(TreePlan());
  const void* block = data.data();
  std::vector<uint8_t> foreign_bytes = data;
  // Flipping one bit of the first byte spoils the magic and leaves the other fields as they were,
  // so a nonzero answer would show that an accessor skipped the validity test.
  foreign_bytes[0] ^= 1;
  const void* foreign = foreign_bytes.data();

  EXPECT_EQ(FxDataCharWidth(block), 1);
  EXPECT_EQ(FxDataCharWidth(foreign), 0);
  struct Table {
    const char* what;
    const void* (*name)(const void*, int32_t);
    uint32_t (*count)(const void*);
    std::vector<std::string> names;
  };
  const Table tables[] = {
      {"texture", FxDataTextureName, FxDataTextureCount, {"@spark", "smoke"}},
      {"model", FxDataModelName, FxDataModelCount, {"ring"}},
      {"third", FxDataThirdName, FxDataThirdCount, {"x"}},
      {"effect", FxDataEffectName, FxDataEffectCount, {"FX_EFF_0001", "FX_EFF_0002"}},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.what);
    const int32_t n = static_cast<int32_t>(t.names.size());
    EXPECT_EQ(t.count(block), static_cast<uint32_t>(n));
    EXPECT_EQ(t.count(foreign), 0u);
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(Text(t.name(block, i)), t.names[i]);
    EXPECT_EQ(t.name(block, -1), nullptr);
    EXPECT_EQ(t.name(block, n), nullptr);
    EXPECT_EQ(t.name(foreign, 0), nullptr);
    EXPECT_EQ(t.name(nullptr, 0), nullptr);
  }
  EXPECT_EQ(FxDataPrerollCount(block), 12);
  EXPECT_EQ(FxDataDurationSeconds(block), 3u);
  EXPECT_FLOAT_EQ(FxDataUnitScale(block), 2.5f);
  EXPECT_TRUE(FxDataSorted(block));
  EXPECT_FALSE(FxDataAltOrder(block)) << "only a byte of 1 sets it";
  EXPECT_FALSE(FxDataPrerollBySteps(block));
  EXPECT_NE(FxDataResourceTable(block), nullptr);
  EXPECT_EQ(FxDataPrerollCount(foreign), 0);
  EXPECT_EQ(FxDataDurationSeconds(foreign), 0u);
  EXPECT_EQ(FxDataUnitScale(foreign), 0.0f);
  EXPECT_FALSE(FxDataSorted(foreign));
  EXPECT_EQ(FxDataResourceTable(foreign), nullptr);
  EXPECT_EQ(FxDataAString(foreign, 0), nullptr);

  // Either pre-roll flag selects whole steps.
  for (int which = 0; which < 2; ++which) {
    // The conditional below yields a reference to one of the two flags, so a pass sets exactly
    // one.
    EffectDataPlan plan = TreePlan();
    (which == 0 ? plan.step_preroll : plan.step_preroll2) = 1;
    EXPECT_TRUE(FxDataPrerollBySteps(BuildEffectData(plan).data())) << which;
  }

  // Bits 6 and 7 of byte 0x08 choose the name width.
  const std::pair<uint8_t, int> widths[] = {{0x40, 1}, {0x7F, 1}, {0x00, 2}, {0xC0, 2}, {0x80, 2}};
  // Width 1 needs bit 6 set and bit 7 clear: 0x40 and 0x7F have that. 0xC0 has both bits, 0x80
  // only bit 7 and 0x00 neither, and those three read as 2.
  for (const auto& [encoding, width] : widths) {
    EffectDataPlan plan = TreePlan();
    plan.encoding = encoding;
    std::vector<uint8_t> bytes = BuildEffectData(plan);
    EXPECT_EQ(FxDataCharWidth(bytes.data()), width) << int{encoding};
    ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size())) << int{encoding};
    // A 16-bit name hashes like its 8-bit text, unit by unit.
    EXPECT_EQ(FxTextureNameHash(FxDataTextureName(bytes.data(), 0), width), FxNameHash("spark", 1));
    EXPECT_EQ(FxNameHash(FxNodeName(FxDataRoot(bytes.data())), width), FxNameHash("root", 1));
  }
}

// The hash starts at 0x811C9DC5 and, for each unit, xors the unit in and multiplies by 0x01000193.
// An empty name therefore hashes to the start value, and so does a texture name that is just an
// at-sign, once the sign is skipped.
TEST(FxDataTest, NamesHashWithFnv1aOverTheirUnits) {
  EXPECT_EQ(FxNameHash("", 1), 0x811C9DC5u);
  EXPECT_EQ(FxNameHash("a", 1), 0xE40C292Cu);
  const char16_t wide_a[] = u"a";
  EXPECT_EQ(FxNameHash(wide_a, 2), 0xE40C292Cu);
  // A 16-bit unit is one step, not two bytes.
  const char16_t wide[] = u"\u3042";
  EXPECT_EQ(FxNameHash(wide, 2), (0x811C9DC5u ^ 0x3042u) * 0x01000193u);
  // These are the two bytes of the unit 0x3042 in little-endian order. Hashed with width 1 they
  // take two steps, so the result must differ from the single 16-bit step.
  const char bytes[] = "\x42\x30";
  EXPECT_NE(FxNameHash(bytes, 1), FxNameHash(wide, 2));
  // Texture names skip one leading at-sign.
  EXPECT_EQ(FxTextureNameHash("@abc", 1), FxNameHash("abc", 1));
  EXPECT_EQ(FxTextureNameHash("@@abc", 1), FxNameHash("@abc", 1));
  EXPECT_EQ(FxTextureNameHash("abc", 1), FxNameHash("abc", 1));
  EXPECT_EQ(FxTextureNameHash(u"@abc", 2), FxNameHash("abc", 1));
  EXPECT_EQ(FxTextureNameHash("@", 1), 0x811C9DC5u);
}

uint32_t Word(const std::vector<uint8_t>& b, std::size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void SetWord(std::vector<uint8_t>& b, std::size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A case can damage the plan before the bytes are built, the bytes afterwards, or both. patch is
// for values that need the finished layout, such as an offset next to the end of an area.
struct BadCase {
  const char* what;
  std::function<void(EffectDataPlan&)> plan;
  std::function<void(std::vector<uint8_t>&, const EffectDataLayout&)> patch;
  const char* why;  // part of the reason; null for any
};

// Each case starts from TreePlan, which passes. Record numbers follow pre-order, so l.records[1]
// is first and l.records[5] is children[2], ref. In a record, the word at 4 is its size and the
// word at 0x18 the offset of its child table in area B.
TEST(FxDataTest, BadBlocksAreRefusedBeforeAByteIsWritten) {
  const std::vector<BadCase> cases = {
      {"a cut header", nullptr, [](std::vector<uint8_t>& b, const EffectDataLayout&) { b.resize(0x5F); },
       "shorter"},
      {"area A past the block", [](EffectDataPlan& p) { p.area_a = 0x1000000; }, nullptr, "area"},
      {"area B inside the header", [](EffectDataPlan& p) { p.area_b = 0x10; }, nullptr, "area"},
      {"a record smaller than its header", [](EffectDataPlan& p) { p.root.children[2].size = 0x20; }, nullptr,
       "smaller than its header"},
      {"a record smaller than its type's fields", [](EffectDataPlan& p) { p.root.children[1].size = 0x100; },
       nullptr, "type's fields"},
      {"a record past the block", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) { SetWord(b, l.records[0] + 4, 0x1000000); },
       "runs past the block"},
      {"a root record cut by the block's end", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout&) {
         // The root's first 16 bytes end the block, its size word saying
         // 16: no name table or header string, area A empty at the end,
         // area B over the root, whose type word reads as an empty
         // resource table. Its header is cut, whatever its size says.
         b.resize(0x70);
         for (uint32_t at = 0x10; at < 0x60; at += 4) SetWord(b, at, 0);
         // Set after the loop, which has just cleared these two words as well: 0x58 places area A
         // at 0x70, the end of the cut block, and 0x5C places area B at 0x60, on top of the root.
         SetWord(b, 0x58, 0x70);
         SetWord(b, 0x5C, 0x60);
         SetWord(b, 0x64, 0x10);
       },
       "runs past the block"},
      {"child counts that differ", [](EffectDataPlan& p) { p.root.child_table_count = 2; }, nullptr,
       "child counts differ"},
      {"children past the block",
       [](EffectDataPlan& p) {
         // Both counts change together, since a difference between them is a separate reason for
         // refusal, tested above.
         p.root.child_count = 4000;
         p.root.child_table_count = 4000;
       },
       nullptr, nullptr},
      {"a child table outside area B", [](EffectDataPlan& p) { p.root.child_table_offset = 0x1000000; },
       nullptr, "child table runs past"},
      {"a child table running past area B", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         // The root's three entries from four bytes before the end.
         const uint32_t b_size = static_cast<uint32_t>(b.size()) - l.area_b;
         SetWord(b, l.records[0] + 0x18, b_size - 4);
       },
       "child table runs past"},
      {"a string slot outside area A",
       [](EffectDataPlan& p) {
         p.root.raw_slots = {{0x28, 0x100000}};
       },
       nullptr, "outside area A"},
      {"a data slot outside area B",
       [](EffectDataPlan& p) {
         p.root.children[1].raw_slots = {{0x150, 0x100000}};
       },
       nullptr, "outside area B"},
      {"a string without a terminator",
       [](EffectDataPlan& p) {
         p.area_a_tail = "tail";
         p.root.children[2].raw_slots = {{0x28, 0xFFFF}};  // patched below
       },
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         // Slots are relative to their area, hence the subtraction. Writing four bytes is enough,
         // because the placeholder 0xFFFF left the upper half of the eight-byte slot zero.
         SetWord(b, l.records[5] + 0x28, l.a_tail - l.area_a);
       },
       "no terminator"},
      {"nesting of 65 levels", [](EffectDataPlan& p) { p.root = qv::test::NestedGroups(65); }, nullptr,
       "deeper than 64"},
      {"an unknown record type", [](EffectDataPlan& p) { p.root.children[2].type = 8; }, nullptr,
       "unknown type"},
      {"a block marked relocated", [](EffectDataPlan& p) { p.flags = 1; }, nullptr, "marked as relocated"},
      {"a name table past area B", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout&) { SetWord(b, 0x24, 0x100000); }, "name table"},
      {"a name outside area A", [](EffectDataPlan& p) { p.textures = {"a"}; },
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         // Word 0x20 of the header is a name table's offset in area B; the table's first entry is
         // overwritten with an offset far past area A.
         SetWord(b, l.area_b + Word(b, 0x20), 0x100000);
       },
       "name of a name table"},
      {"two child tables on one another", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         // Gives first the child table offset of the root, so two records claim the same bytes.
         // The block has to be refused although the offset by itself lies inside area B.
         SetWord(b, l.records[1] + 0x18, Word(b, l.records[0] + 0x18));
       },
       "overlap"},
      {"a name table under a child table", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         SetWord(b, 0x20, Word(b, l.records[0] + 0x18));
       },
       "name table lies under"},
      {"a resource entry's name outside area A",
       [](EffectDataPlan& p) {
         p.resources = {{"tex", 2, "t"}};
       },
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         // The block's resource table starts area B, with its count in the first word and the
         // offset of its entries at 8, so the write below lands on the name slot of entry 0.
         const uint32_t entries = Word(b, l.area_b + 8);
         SetWord(b, l.area_b + entries, 0x100000);
       },
       "outside area A"},
      {"a resource table too long for area B", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) { SetWord(b, l.area_b, 0x10000); },
       "resource table runs past"},
      {"records running into the areas", nullptr,
       [](std::vector<uint8_t>& b, const EffectDataLayout& l) { SetWord(b, 0x58, l.records_end - 8); },
       nullptr},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = TreePlan();
    if (c.plan) c.plan(plan);
    EffectDataLayout layout;
    std::vector<uint8_t> bytes = BuildEffectData(plan, &layout);
    if (c.patch) c.patch(bytes, layout);
    // An exact allocation, so that a read past the block is an overflow.
    bytes.shrink_to_fit();
    const std::vector<uint8_t> before = bytes;
    const char* why = FxDataCheck(bytes.data(), bytes.size());
    ASSERT_NE(why, nullptr);
    if (c.why != nullptr) {
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
    EXPECT_FALSE(FxRelocateData(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, before) << "a refused block was written";
    EXPECT_EQ(FxDataRoot(bytes.data()), nullptr);
  }

  // The deepest nesting allowed relocates.
  EffectDataPlan deep;
  // 64 levels is the limit itself; 65 is refused above.
  deep.root = qv::test::NestedGroups(64);
  std::vector<uint8_t> bytes = BuildEffectData(deep);
  EXPECT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  EXPECT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
}

}  // namespace

namespace {

// A track header {count, unused, slot} at `at` with `keys` keys of `bytes`
// bytes each, and `count` written in place of their number.
void AddRawTrack(EffectRecordPlan* r, uint32_t at, uint32_t count, uint32_t keys, uint32_t bytes) {
  // The count goes in as a word of its own, so a test can later Override it while the key bytes
  // stay as few as they were. That is how the refusal cases make a track claim more keys than area
  // B holds.
  r->words.push_back({at, count});
  r->blobs.push_back({at + 8, std::vector<uint8_t>(std::size_t{keys} * bytes, 0)});
}

// A quad record of `type` with a burst table, every track holding two keys
// (three one-component tracks from `one`, three-component tracks every 16
// bytes over each run) and both texture pattern tables from `patterns`.
struct TrackRun {
  // Offsets of the first and last track header, both included: {1328, 1600} is 18 headers 16 bytes
  // apart, and {2104, 2104} is one.
  uint32_t first, last;
};
EffectRecordPlan QuadPlan(uint32_t type, uint32_t one, std::initializer_list<TrackRun> runs,
                          uint32_t patterns) {
  EffectRecordPlan r = EffectRecord(type, "quad");
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}, {2.0f, 0.5f}};
  qv::test::AddEmission(&r, e);
  // Covers three headers: for type 3, where one is 544, they lie at 544, 560 and 576. Two keys of
  // 20 bytes make a blob of 40.
  for (uint32_t at = one; at < one + 48; at += 16) AddRawTrack(&r, at, 2, 2, 20);
  for (const TrackRun& run : runs) {
    for (uint32_t at = run.first; at <= run.last; at += 16) AddRawTrack(&r, at, 2, 2, 52);
  }
  qv::test::AddPattern(&r, patterns, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}, {1}});
  qv::test::AddPattern(&r, patterns + 16, false, {{1}});
  return r;
}

EffectRecordPlan QuadAPlan() { return QuadPlan(3, 544, {{1328, 1600}, {1632, 1664}}, 1760); }

EffectDataPlan WithChildren(std::vector<EffectRecordPlan> children) {
  EffectDataPlan plan;
  plan.root = EffectRecord(0, "root", std::move(children));
  return plan;
}

// Replaces the word at `at` (the writer applies words in order).
void Override(EffectRecordPlan* r, uint32_t at, uint32_t v) { r->words.push_back({at, v}); }

// The check refuses the block, naming `why` when given, and relocation
// leaves the refused block as it was.
void ExpectRefused(const EffectDataPlan& plan, const char* why) {
  std::vector<uint8_t> bytes = BuildEffectData(plan);
  const std::vector<uint8_t> before = bytes;
  const char* said = FxDataCheck(bytes.data(), bytes.size());
  // A failed ASSERT leaves just this helper, so the calling loop goes on with its next case.
  ASSERT_NE(said, nullptr);
  if (why != nullptr) {
    EXPECT_NE(std::string(said).find(why), std::string::npos) << said;
  }
  EXPECT_FALSE(FxRelocateData(bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, before) << "a refused block was written";
}

TEST(FxDataTest, QuadAndMeshRecordsAreCheckedAgainstTheirTables) {
  EffectDataPlan good = WithChildren({QuadAPlan(), EffectRecord(5, "mesh")});
  // These are the exact lower limits: the same records pass at 1792 and 516 bytes and are refused
  // at 1791 and 515.
  good.root.children[0].size = 1792;
  good.root.children[1].size = 516;
  std::vector<uint8_t> bytes = BuildEffectData(good);
  ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* quad = FxNodeChild(FxDataRoot(bytes.data()), 0);
  // A slot lies 8 bytes behind the count of its table: 536 belongs to the burst count at 528, 552
  // to the track at 544, 1672 to the track at 1664 and 1784 to the pattern table at 1776.
  for (uint32_t slot : {536u, 552u, 1336u, 1672u, 1768u, 1784u}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(FxDataSlot(quad, slot), nullptr);
  }

  // Far more keys than area B holds, yet small enough that the byte count still fits 32 bits: 2^24
  // keys of 20 bytes are 335,544,320 bytes, and of 52 bytes 872,415,232. The refusal is thus for
  // range and does not hang on wrapping.
  constexpr uint32_t kHuge = 1u << 24;
  struct Case {
    const char* what;
    std::function<void(EffectRecordPlan& quad, EffectRecordPlan& mesh)> change;
    const char* why;
  };
  // A pattern table's first word carries the frame count in its upper half. 0xFFFF there reads as
  // -1 in 16 signed bits and is refused as negative, while 0x7FFF is 32767, the largest positive
  // count, and fails for running past area B.
  const std::vector<Case> cases = {
      {"a quad record of 1791 bytes", [](EffectRecordPlan& q, EffectRecordPlan&) { q.size = 1791; },
       "type's fields"},
      {"a mesh record of 515 bytes", [](EffectRecordPlan&, EffectRecordPlan& m) { m.size = 515; },
       "type's fields"},
      {"a one-component track past area B",
       [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 576, kHuge); }, "past area B"},
      {"the first three-component track past area B",
       [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 1328, kHuge); }, "past area B"},
      {"the last three-component track past area B",
       [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 1664, kHuge); }, "past area B"},
      {"a pattern table with a negative frame count",
       [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 1760, 1u | (0xFFFFu << 16)); },
       "negative frame count"},
      {"pattern frames past area B",
       [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 1776, 0x7FFFu << 16); }, "past area B"},
      {"a burst count past area B", [](EffectRecordPlan& q, EffectRecordPlan&) { Override(&q, 528, kHuge); },
       "past area B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = WithChildren({QuadAPlan(), EffectRecord(5, "mesh")});
    c.change(plan.root.children[0], plan.root.children[1]);
    ExpectRefused(plan, c.why);
  }
}

// The FxQuadB record: the tracks of its transform and texture layers, its
// colours and texture colours, and its size track.
EffectRecordPlan QuadBPlan() { return QuadPlan(2, 640, {{1424, 1696}, {1728, 1808}, {2104, 2104}}, 1904); }

// Type 2 keeps its burst count at 624, its one-component tracks from 640 and its pattern tables at
// 1904 and 1920, so the same plan builder serves with other offsets. The overrides at 1424, 1696
// and 1808 hit the ends of runs, where a wrong loop bound would show.
TEST(FxDataTest, QuadBRecordsAreCheckedAgainstTheirTable) {
  EffectDataPlan good = WithChildren({QuadBPlan()});
  good.root.children[0].size = 2128;
  std::vector<uint8_t> bytes = BuildEffectData(good);
  ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* quad = FxNodeChild(FxDataRoot(bytes.data()), 0);
  for (uint32_t slot : {632u, 648u, 680u, 1432u, 1704u, 1736u, 1816u, 1912u, 1928u, 2112u}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(FxDataSlot(quad, slot), nullptr);
  }

  constexpr uint32_t kHuge = 1u << 24;
  struct Case {
    const char* what;
    uint32_t size;  // 0: the smallest
    uint32_t word_at, word;
    const char* why;
  };
  const Case cases[] = {
      {"a record of 2127 bytes", 2127, 0, 0, "type's fields"},
      {"a one-component track past area B", 0, 672, kHuge, "past area B"},
      {"the first three-component track past area B", 0, 1424, kHuge, "past area B"},
      {"the last texture track past area B", 0, 1696, kHuge, "past area B"},
      {"a colour track past area B", 0, 1760, kHuge, "past area B"},
      {"the texture colour track of layer 2 past area B", 0, 1808, kHuge, "past area B"},
      {"the size track past area B", 0, 2104, kHuge, "past area B"},
      {"a pattern table with a negative frame count", 0, 1904, 1u | (0xFFFFu << 16), "negative frame count"},
      {"pattern frames past area B", 0, 1920, 0x7FFFu << 16, "past area B"},
      {"a burst count past area B", 0, 624, kHuge, "past area B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = WithChildren({QuadBPlan()});
    plan.root.children[0].size = c.size;
    // Zero means no override, as in the size case. Offset 0 is the record's type word, which no
    // case here changes.
    if (c.word_at != 0) Override(&plan.root.children[0], c.word_at, c.word);
    ExpectRefused(plan, c.why);
  }
}

}  // namespace

namespace {

// A point record with a burst table and every track holding two keys, and
// a model-node record naming its two models and its texture.
EffectRecordPlan PointPlan() {
  EffectRecordPlan r = EffectRecord(4, "point");
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}, {2.0f, 0.5f}};
  qv::test::AddEmission(&r, e);
  for (uint32_t at : {344u, 360u, 376u}) AddRawTrack(&r, at, 2, 2, 20);
  // Listed one by one because the spacing is uneven: 16 bytes from 512 to 528, then 24 to 552.
  for (uint32_t at : {512u, 528u, 552u}) AddRawTrack(&r, at, 2, 2, 52);
  r.strings = {{64, "spark"}};
  return r;
}

EffectRecordPlan MeshPlan() {
  EffectRecordPlan r = EffectRecord(5, "mesh");
  // The names go into area A through the slots at 48, 64 and 80. The at-sign is stored as part of
  // the text and the slot gives it back unchanged; skipping it is left to the texture name hash.
  r.strings = {{48, "ring"}, {64, "@flash"}, {80, "cone"}};
  return r;
}

TEST(FxDataTest, PointRecordsAreCheckedAgainstTheirTables) {
  EffectDataPlan good = WithChildren({PointPlan(), MeshPlan()});
  good.root.children[0].size = 588;
  std::vector<uint8_t> bytes = BuildEffectData(good);
  ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* point = FxNodeChild(FxDataRoot(bytes.data()), 0);
  for (uint32_t slot : {336u, 352u, 368u, 384u, 520u, 536u, 560u}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(FxDataSlot(point, slot), nullptr);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FxDataSlot(point, 64))), "spark");
  const uint8_t* mesh = FxNodeChild(FxDataRoot(bytes.data()), 1);
  const std::pair<uint32_t, const char*> names[] = {{48, "ring"}, {64, "@flash"}, {80, "cone"}};
  for (const auto& [at, name] : names) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(FxDataSlot(mesh, at))), name);
  }

  constexpr uint32_t kHuge = 1u << 24;
  struct Case {
    const char* what;
    std::function<void(EffectRecordPlan& point)> change;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a point record of 587 bytes", [](EffectRecordPlan& p) { p.size = 587; }, "type's fields"},
      {"the size track past area B", [](EffectRecordPlan& p) { Override(&p, 344, kHuge); }, "past area B"},
      {"the alpha track past area B", [](EffectRecordPlan& p) { Override(&p, 376, kHuge); }, "past area B"},
      {"the position track past area B", [](EffectRecordPlan& p) { Override(&p, 512, kHuge); },
       "past area B"},
      {"the colour track past area B", [](EffectRecordPlan& p) { Override(&p, 552, kHuge); }, "past area B"},
      {"a burst count past area B", [](EffectRecordPlan& p) { Override(&p, 328, kHuge); }, "past area B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = WithChildren({PointPlan(), MeshPlan()});
    c.change(plan.root.children[0]);
    // Reuses the vector of the good block, so point and mesh above may dangle from here on and
    // must not be read in this loop.
    bytes = BuildEffectData(plan);
    const std::vector<uint8_t> before = bytes;
    const char* why = FxDataCheck(bytes.data(), bytes.size());
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    EXPECT_FALSE(FxRelocateData(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, before) << "a refused block was written";
  }
}

// The run of three-component tracks from 1352 to 1592 is 16 headers, followed after a gap by four
// from 1624. These carry one key each, enough for a slot to be non-null; the refusals come from
// overriding the count and not from the keys.
EffectRecordPlan TrailPlan() {
  EffectRecordPlan r = EffectRecord(7, "trail");
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  qv::test::AddEmission(&r, e);
  for (uint32_t at : {608u, 624u, 640u, 656u, 672u}) AddRawTrack(&r, at, 2, 2, 20);
  for (uint32_t at = 1352; at <= 1592; at += 16) AddRawTrack(&r, at, 1, 1, 52);
  for (uint32_t at : {1624u, 1640u, 1656u, 1672u}) AddRawTrack(&r, at, 1, 1, 52);
  qv::test::AddPattern(&r, 1768, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}});
  qv::test::AddPattern(&r, 1784, false, {{1, 0.5f, 0.5f, 0.5f, 0.5f}});
  r.strings = {{48, "ring"}, {64, "smoke"}, {80, "@glow"}};
  return r;
}

// The record passes at 1848 bytes and is refused at 1847. The slot list takes both ends of each
// run of headers: 616 and 680 for the one-component tracks, 1360 and 1600 for the long run, 1632
// and 1680 for the last four.
TEST(FxDataTest, TrailRecordsAreCheckedAgainstTheirTables) {
  EffectDataPlan good = WithChildren({TrailPlan()});
  good.root.children[0].size = 1848;
  std::vector<uint8_t> bytes = BuildEffectData(good);
  ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* trail = FxNodeChild(FxDataRoot(bytes.data()), 0);
  for (uint32_t slot : {600u, 616u, 680u, 1360u, 1600u, 1632u, 1680u, 1776u, 1792u}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(FxDataSlot(trail, slot), nullptr);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FxDataSlot(trail, 80))), "@glow");

  constexpr uint32_t kHuge = 1u << 24;
  struct Case {
    const char* what;
    std::function<void(EffectRecordPlan& trail)> change;
    const char* why;
  };
  // The pattern case keeps the low half of the word at 1 and raises the frame count in the upper
  // half to 32767, so it tests the range of the frames and not the sign of the count.
  const std::vector<Case> cases = {
      {"a trail record of 1847 bytes", [](EffectRecordPlan& t) { t.size = 1847; }, "type's fields"},
      {"the width track past area B", [](EffectRecordPlan& t) { Override(&t, 608, kHuge); }, "past area B"},
      {"layer 2's alpha track past area B", [](EffectRecordPlan& t) { Override(&t, 672, kHuge); },
       "past area B"},
      {"the position track past area B", [](EffectRecordPlan& t) { Override(&t, 1352, kHuge); },
       "past area B"},
      {"layer 2's last UV track past area B", [](EffectRecordPlan& t) { Override(&t, 1592, kHuge); },
       "past area B"},
      {"the colour track past area B", [](EffectRecordPlan& t) { Override(&t, 1624, kHuge); }, "past area B"},
      {"layer 2's colour scale track past area B", [](EffectRecordPlan& t) { Override(&t, 1672, kHuge); },
       "past area B"},
      {"layer 2's pattern past area B", [](EffectRecordPlan& t) { Override(&t, 1784, 1u | (0x7FFFu << 16)); },
       "past area B"},
      {"a burst count past area B", [](EffectRecordPlan& t) { Override(&t, 592, kHuge); }, "past area B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = WithChildren({TrailPlan()});
    c.change(plan.root.children[0]);
    ExpectRefused(plan, c.why);
  }
}

TEST(FxDataTest, ModelParticleRecordsAreCheckedAgainstTheirTables) {
  // Type 6 has the same kinds of tables as the quads, so QuadPlan builds it with other offsets:
  // one-component tracks at 608, 624 and 640, 18 three-component ones from 1392, three from 1696
  // and patterns at 1824 and 1840.
  EffectRecordPlan model = QuadPlan(6, 608, {{1392, 1664}, {1696, 1728}}, 1824);
  model.strings = {{48, "ring"}, {64, "cube"}, {80, "@glow"}, {96, "smoke"}};
  EffectDataPlan good = WithChildren({model});
  good.root.children[0].size = 1904;
  std::vector<uint8_t> bytes = BuildEffectData(good);
  ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* record = FxNodeChild(FxDataRoot(bytes.data()), 0);
  for (uint32_t slot : {600u, 616u, 648u, 1400u, 1672u, 1704u, 1736u, 1832u, 1848u}) {
    SCOPED_TRACE(slot);
    EXPECT_NE(FxDataSlot(record, slot), nullptr);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FxDataSlot(record, 64))), "cube");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FxDataSlot(record, 96))), "smoke");

  constexpr uint32_t kHuge = 1u << 24;
  struct Case {
    const char* what;
    std::function<void(EffectRecordPlan& model)> change;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a model record of 1903 bytes", [](EffectRecordPlan& m) { m.size = 1903; }, "type's fields"},
      {"the alpha track past area B", [](EffectRecordPlan& m) { Override(&m, 608, kHuge); }, "past area B"},
      {"layer 2's alpha track past area B", [](EffectRecordPlan& m) { Override(&m, 640, kHuge); },
       "past area B"},
      {"the position track past area B", [](EffectRecordPlan& m) { Override(&m, 1392, kHuge); },
       "past area B"},
      {"layer 2's last UV track past area B", [](EffectRecordPlan& m) { Override(&m, 1664, kHuge); },
       "past area B"},
      {"the colour track past area B", [](EffectRecordPlan& m) { Override(&m, 1696, kHuge); }, "past area B"},
      {"layer 2's colour scale track past area B", [](EffectRecordPlan& m) { Override(&m, 1728, kHuge); },
       "past area B"},
      {"layer 1's pattern past area B", [](EffectRecordPlan& m) { Override(&m, 1824, 1u | (0x7FFFu << 16)); },
       "past area B"},
      {"layer 2's pattern past area B", [](EffectRecordPlan& m) { Override(&m, 1840, 1u | (0x7FFFu << 16)); },
       "past area B"},
      {"a burst count past area B", [](EffectRecordPlan& m) { Override(&m, 592, kHuge); }, "past area B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copies the good record, so that one case's damage does not carry over into the next.
    EffectRecordPlan bad = model;
    c.change(bad);
    ExpectRefused(WithChildren({bad}), c.why);
  }
}

TEST(FxDataTest, GroupAndFieldRecordsAreCheckedToTheirSizesAndTracks) {
  // One record type with the smallest size it may have and the offsets of its track headers,
  // tracks1 with keys of 20 bytes and tracks3 with keys of 52. An empty list gives the record no
  // tracks of that width, as for type 13 and tracks3.
  struct Row {
    uint32_t type;
    uint32_t size;
    std::vector<uint32_t> tracks1, tracks3;
  };
  const Row rows[] = {
      {0, 696, {280}, {560, 576, 592, 608, 624, 640, 672}},
      {9, 136, {88}, {120}},
      {10, 224, {200}, {136, 152, 168}},
      {11, 212, {176, 192}, {120, 136}},
      {12, 172, {96, 112}, {152}},
      {13, 104, {88}, {}},
      {14, 208, {}, {152, 168, 184}},
      {15, 200, {}, {184}},
  };
  constexpr uint32_t kHuge = 1u << 24;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    // Builds a fresh good record on each call, so every damaged variant starts from the same
    // state. The lambda holds row by reference and is used within the pass that created it.
    auto field = [&row]() {
      EffectRecordPlan r = EffectRecord(row.type, "field");
      r.size = row.size;
      for (uint32_t at : row.tracks1) AddRawTrack(&r, at, 2, 2, 20);
      for (uint32_t at : row.tracks3) AddRawTrack(&r, at, 2, 2, 52);
      if (row.type == 15) r.strings = {{48, "model"}};
      return r;
    };
    // Placed under a quad and not under the root, so the check and the relocation have to reach a
    // record two levels down.
    std::vector<uint8_t> bytes = BuildEffectData(WithChildren({EffectRecord(3, "quad", {field()})}));
    ASSERT_EQ(FxDataCheck(bytes.data(), bytes.size()), nullptr);
    ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
    const uint8_t* f = FxNodeChild(FxNodeChild(FxDataRoot(bytes.data()), 0), 0);
    for (uint32_t at : row.tracks1) EXPECT_NE(FxDataSlot(f, at + 8), nullptr) << at;
    for (uint32_t at : row.tracks3) EXPECT_NE(FxDataSlot(f, at + 8), nullptr) << at;
    if (row.type == 15) {
      EXPECT_STREQ(reinterpret_cast<const char*>(FxDataSlot(f, 48)), "model");
    }

    // Pairs of the reason wanted and the damaged record. A type gives one record that is a byte
    // short and one for each track: type 9, with tracks at 88 and 120, gives three, the first of
    // them 135 bytes long.
    std::vector<std::pair<std::string, EffectRecordPlan>> bad;
    EffectRecordPlan short_one = field();
    short_one.size = row.size - 1;
    bad.push_back({"type's fields", short_one});
    for (const std::vector<uint32_t>* list : {&row.tracks1, &row.tracks3}) {
      for (uint32_t at : *list) {
        EffectRecordPlan r = field();
        Override(&r, at, kHuge);
        bad.push_back({"past area B", r});
      }
    }
    for (const auto& [why, record] : bad) {
      bytes = BuildEffectData(WithChildren({EffectRecord(3, "quad", {record})}));
      const char* got = FxDataCheck(bytes.data(), bytes.size());
      ASSERT_NE(got, nullptr);
      EXPECT_NE(std::string(got).find(why), std::string::npos) << got;
    }
  }
}

}  // namespace
