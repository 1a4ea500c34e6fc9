/*
 * Produces lists of small binary files in memory, each paired with the result a parser should
 * give. Both lists start from a valid sample plan. Broken and BrokenFnm serialise the sample first
 * and then patch the finished bytes, which allows counts and offsets that contradict the content;
 * FnmWith edits the plan before it is serialised, so the structure stays consistent. Every case
 * builds its own sample, so no change carries over to the next.
 */
#include "support/asset_files.h"

#include <functional>

namespace qv::test {

namespace {

// Byte i is seed + 3i + 1, cut to eight bits: seed 1 gives 2, 5, 8 and so on. Different seeds keep
// the sample's entries distinguishable.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + 3 * i + 1);
  return v;
}

// The sample with one change made to its bytes.
CraftedFile Broken(const std::string& name, bool accepted,
                   const std::function<void(std::vector<uint8_t>*, const CatLayout&)>& change) {
  // The layout describes the file as built, so after a change it still gives the original offsets
  // and sizes.
  CatFile cat = BuildCat(SampleCatPlan());
  change(&cat.bytes, cat.layout);
  return {name, cat.bytes, accepted};
}

// The plan is handed to the change as well, so that it can compute where a table's fields lie. The
// entry count matters only for accepted files; the refused ones pass 0.
CraftedFile BrokenFnm(const std::string& name, bool accepted, int entries,
                      const std::function<void(std::vector<uint8_t>*, const FnmPlan&)>& change) {
  const FnmPlan plan = SampleFnmPlan();
  std::vector<uint8_t> bytes = BuildFnm(plan);
  change(&bytes, plan);
  return {name, bytes, accepted, entries};
}

// These files are always expected to load. Unusable entries show up as a count below the sample's
// three.
CraftedFile FnmWith(const std::string& name, int entries, const std::function<void(FnmPlan*)>& change) {
  FnmPlan plan = SampleFnmPlan();
  change(&plan);
  return {name, BuildFnm(plan), true, entries};
}

}  // namespace

// The cases below address groups and entries by index: group 0 is the models with two entries,
// group 1 the raw data with one. Reordering them would aim the patches at other fields. The extra
// records are one for each of the three entries.
CatPlan SampleCatPlan() {
  CatPlan plan;
  CatGroup models;
  models.type = 0;
  models.entryNames = true;
  models.entries = {CatEntry::Bytes("body", Pattern(40, 1)), CatEntry::Bytes("face", Pattern(24, 9))};
  CatGroup data;
  data.type = 9;
  data.entries = {CatEntry::Text("table", "id,value\n1,2\n")};
  plan.groups = {models, data};
  plan.names.present = true;
  plan.names.stride2 = 4;
  plan.names.extras = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  return plan;
}

// Table 0 holds two entries and table 1 one, three in all; the cases below depend on these
// positions and on that total.
FnmPlan SampleFnmPlan() {
  FnmPlan plan;
  plan.width = 16;
  plan.extraBytes = 4;
  plan.tables = {
      {"UI",
       {{"ADVBG", "0001", "", "bg1", "ui/advbg_0001.cat", 0, {}},
        {"ADVBG", "0002", "", "bg2", "ui/advbg_0002.cat", 0, {}}}},
      {"STAGE", {{"st01", "", "", "stage1", "stage/st01.cat", 0, {}}}},
  };
  return plan;
}

std::vector<CraftedFile> CraftedCatFiles() {
  using Bytes = std::vector<uint8_t>;
  std::vector<CraftedFile> files;
  files.push_back({"good_sample.cat", BuildCat(SampleCatPlan()).bytes, true});
  {
    CatPlan inner = SampleCatPlan();
    CatPlan outer;
    CatGroup raw;
    raw.type = 9;
    raw.entryNames = true;
    // The inner cat is a complete file of its own, stored as the first entry of a raw-data group.
    raw.entries = {NestedCat("inner", inner), CatEntry::Text("note", "nested")};
    outer.groups = {raw};
    outer.names.present = true;
    files.push_back({"good_nested.cat", CatBytes(outer), true});
  }
  files.push_back({"empty.cat", {}, false});
  // The group table starts at byte 12, so 8 bytes do not even hold what precedes it.
  files.push_back(Broken("head_start_cut.cat", false, [](Bytes* b, const CatLayout&) { b->resize(8); }));
  // At 16 bytes per group this count needs exactly 2^32 bytes, which is 0 in 32-bit arithmetic, so
  // a size check done in 32 bits would let it pass.
  files.push_back(Broken("group_count_past_end.cat", false,
                         [](Bytes* b, const CatLayout&) { PutCatU32(b, 4, 0x10000000); }));
  files.push_back(Broken("head_cut_short.cat", false, [](Bytes* b, const CatLayout& l) {
    // Ends the file 4 bytes before the end of the group table; with three groups that is 56 bytes
    // instead of 60.
    b->resize(12 + 16 * size_t{l.groupCount} - 4);
  }));
  files.push_back(Broken("group_offset_past_end.cat", false, [](Bytes* b, const CatLayout& l) {
    PutCatU32(b, l.OffsetField(0), static_cast<uint32_t>(b->size() + 16));
  }));
  files.push_back(Broken("group_size_past_end.cat", false, [](Bytes* b, const CatLayout& l) {
    // The size alone equals the whole file, so with any offset above 0 the group ends past the
    // file.
    PutCatU32(b, l.SizeField(1), static_cast<uint32_t>(b->size()));
  }));
  // Offset plus size wraps in 32 bits: with a size of 0x40 the end would come out as 0x30,
  // seemingly inside the file.
  files.push_back(Broken("group_offset_wraps.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.OffsetField(0), 0xFFFFFFF0u); }));
  // Negative when read as a signed 32-bit number.
  files.push_back(Broken("group_size_above_2g.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.SizeField(0), 0x80000010u); }));
  files.push_back(Broken("group_smaller_than_header.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.SizeField(1), 8); }));
  files.push_back(Broken("head_count_too_large.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.CountField(0), 0x00FFFFFF); }));
  // Changes the count stored in the group itself, while the head still says two entries.
  files.push_back(Broken("group_count_differs.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.GroupCountField(0), 3); }));
  files.push_back(Broken("entry_offset_past_group.cat", false, [](Bytes* b, const CatLayout& l) {
    // Entry offsets count from the start of their group, so this lands 64 bytes past its end.
    PutCatU32(b, l.EntryOffsetField(0, 1), l.groupSize[0] + 64);
  }));
  files.push_back(Broken("entry_size_negative.cat", false, [](Bytes* b, const CatLayout& l) {
    // Reads as -16 when taken as signed.
    PutCatU32(b, l.EntrySizeField(0, 0), 0xFFFFFFF0u);
  }));
  files.push_back(Broken("entry_reaches_past_group.cat", false, [](Bytes* b, const CatLayout& l) {
    PutCatU32(b, l.EntrySizeField(0, 1), l.groupSize[0]);
  }));
  // Clears only the offset and keeps the size, so the entry claims bytes it does not have.
  files.push_back(Broken("entry_without_data_has_size.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.EntryOffsetField(1, 0), 0); }));
  files.push_back(Broken("entry_name_outside_group.cat", false, [](Bytes* b, const CatLayout& l) {
    PutCatU32(b, l.EntryNameField(0, 0), l.groupSize[0] + 4);
  }));
  files.push_back(Broken("entry_name_unterminated.cat", false, [](Bytes* b, const CatLayout& l) {
    (*b)[l.groupOffset[0] + l.groupSize[0] - 1] = 'x';
    // The name starts at the group's last byte, which was just overwritten with a letter, so no
    // terminator follows within the group.
    PutCatU32(b, l.EntryNameField(0, 1), l.groupSize[0] - 1);
  }));
  // The sample has only three entries to be named.
  files.push_back(Broken("names_more_than_entries.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.NamesCountField(), 100); }));
  files.push_back(Broken("names_zero_stride.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.Stride1Field(), 0); }));
  files.push_back(Broken("names_stride_past_entry.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.Stride1Field(), 0x10000); }));
  // Three extra records of 4096 bytes each would need 12288 bytes, far more than the entry holds.
  files.push_back(Broken("names_extras_past_entry.cat", false,
                         [](Bytes* b, const CatLayout& l) { PutCatU32(b, l.Stride2Field(), 0x1000); }));
  files.push_back(Broken("names_unterminated.cat", false, [](Bytes* b, const CatLayout& l) {
    // The name records begin 16 bytes into the entry; filling one whole stride leaves the first
    // name without a terminator.
    const uint32_t stride1 = GetCatU32(*b, l.Stride1Field());
    for (uint32_t i = 0; i < stride1; ++i) (*b)[l.namesEntryOffset + 16 + i] = 'A';
  }));
  files.push_back(Broken("names_entry_without_data.cat", false, [](Bytes* b, const CatLayout& l) {
    const uint32_t g = static_cast<uint32_t>(l.namesGroup);
    // Offset and size are both cleared, so the entry is consistently empty, yet the names group
    // cannot do without it.
    PutCatU32(b, l.EntryOffsetField(g, 0), 0);
    PutCatU32(b, l.EntrySizeField(g, 0), 0);
  }));
  files.push_back(Broken("names_entry_past_group.cat", false, [](Bytes* b, const CatLayout& l) {
    const uint32_t g = static_cast<uint32_t>(l.namesGroup);
    PutCatU32(b, l.EntrySizeField(g, 0), l.groupSize[g]);
  }));
  // The raw-data group pointed at the model group's bytes: a consistent
  // overlap (the same count) loads; one that lands inside a group does not.
  files.push_back(Broken("overlapping_groups_same_bytes.cat", true, [](Bytes* b, const CatLayout& l) {
    PutCatU32(b, l.OffsetField(1), l.groupOffset[0]);
    PutCatU32(b, l.SizeField(1), l.groupSize[0]);
    // The count has to follow as well: group 1 had one entry, while the bytes it now shares
    // describe two.
    PutCatU32(b, l.CountField(1), l.entryCount[0]);
  }));
  files.push_back(Broken("overlapping_groups_inside.cat", false, [](Bytes* b, const CatLayout& l) {
    // Only the offset moves, so the bytes 16 into the model group would be read as the start of a
    // group.
    PutCatU32(b, l.OffsetField(1), l.groupOffset[0] + 16);
  }));
  {
    CatPlan plan = SampleCatPlan();
    // Appended after the sample's two groups, these become groups 2 and 3, the indices patched in
    // the loop below.
    plan.groups.push_back(CatGroup{0x1234, {}, false});
    plan.groups.push_back(CatGroup{10, {}, false});
    CatFile cat = BuildCat(plan);
    for (uint32_t g : {2u, 3u}) {
      PutCatU32(&cat.bytes, cat.layout.OffsetField(g), 0xFFFFFFFFu);
      PutCatU32(&cat.bytes, cat.layout.SizeField(g), 0xFFFFFFFFu);
      PutCatU32(&cat.bytes, cat.layout.CountField(g), 0x7FFFFFFFu);
    }
    // Groups of an unknown type and of type 10 are never read.
    files.push_back({"unread_groups_wild.cat", cat.bytes, true});
  }
  {
    CatPlan plan;
    CatGroup many;
    many.type = 9;
    // Every entry is the same empty one and no field is patched; the sheer number of entries is
    // what makes the file unacceptable.
    many.entries.assign(15000, CatEntry{{}, "", true});
    plan.groups = {many};
    files.push_back({"tables_past_work_area.cat", CatBytes(plan), false});
  }
  {
    CatPlan plan = SampleCatPlan();
    CatGroup again;
    // Type 9 is already used by the sample's second group; a repeated type is expected to load.
    again.type = 9;
    again.entries = {CatEntry::Text("other", "x"), CatEntry::Text("more", "y")};
    plan.groups.push_back(again);
    files.push_back({"same_type_twice.cat", CatBytes(plan), true});
  }
  return files;
}

std::vector<CraftedFile> CraftedFnmFiles() {
  using Bytes = std::vector<uint8_t>;
  std::vector<CraftedFile> files;
  files.push_back({"good_sample.fnm", BuildFnm(SampleFnmPlan()), true, 3});
  files.push_back({"empty.fnm", {}, false});
  // The header is 16 bytes, its last field being the 32-bit value at offset 12, so 15 bytes cut
  // into that field.
  files.push_back(BrokenFnm("header_cut.fnm", false, 0, [](Bytes* b, const FnmPlan&) { b->resize(15); }));
  files.push_back(BrokenFnm("width_33.fnm", false, 0, [](Bytes* b, const FnmPlan&) { PutCatU32(b, 8, 33); }));
  files.push_back(
      BrokenFnm("width_huge.fnm", false, 0, [](Bytes* b, const FnmPlan&) { PutCatU32(b, 8, 0xFFFFFFFFu); }));
  // Width 0 is expected to be accepted but to add no entries, unlike the oversized widths above,
  // which refuse the file.
  files.push_back(BrokenFnm("width_zero.fnm", true, 0, [](Bytes* b, const FnmPlan&) { PutCatU32(b, 8, 0); }));
  files.push_back(
      BrokenFnm("tables_past_end.fnm", false, 0, [](Bytes* b, const FnmPlan&) { PutCatU32(b, 0, 1000); }));
  // Table 1 really holds one entry. Table 0 before it is intact, but the whole file is still
  // expected to be refused.
  files.push_back(BrokenFnm("entries_past_end.fnm", false, 0, [](Bytes* b, const FnmPlan& s) {
    PutCatU32(b, FnmTableCountOffset(s, 1), 1000);
  }));
  files.push_back(BrokenFnm("entry_count_huge.fnm", false, 0, [](Bytes* b, const FnmPlan& s) {
    PutCatU32(b, FnmTableCountOffset(s, 0), 0xFFFFFFFFu);
  }));
  // Adding as little as 16 to this value wraps to 0 in 32 bits, so an entry's size could appear
  // tiny.
  files.push_back(
      BrokenFnm("extra_huge.fnm", false, 0, [](Bytes* b, const FnmPlan&) { PutCatU32(b, 12, 0xFFFFFFF0u); }));
  files.push_back(
      BrokenFnm("last_entry_cut.fnm", false, 0, [](Bytes* b, const FnmPlan&) { b->resize(b->size() - 10); }));
  // A path that is not acceptable costs only its own entry: the file loads with two of the three.
  // The next two cases expect the same.
  files.push_back(
      FnmWith("path_absolute.fnm", 2, [](FnmPlan* s) { s->tables[0].entries[1].path = "/etc/passwd"; }));
  files.push_back(FnmWith("path_to_parent.fnm", 2,
                          [](FnmPlan* s) { s->tables[1].entries[0].path = "../../outside.cat"; }));
  files.push_back(FnmWith("path_unterminated.fnm", 2,
                          [](FnmPlan* s) { s->tables[0].entries[0].path = std::string(128, 'p'); }));
  // With width 4 both changed names are longer than their fields, and the key "0001" fills its
  // field exactly. All three entries are still expected, so a field used to its full width is no
  // error.
  files.push_back(FnmWith("fields_fill_width.fnm", 3, [](FnmPlan* s) {
    s->width = 4;
    s->tables[0].name = "UIUIUI";
    s->tables[0].entries[0].key1 = "ADVBGXX";
  }));
  return files;
}

}  // namespace qv::test
