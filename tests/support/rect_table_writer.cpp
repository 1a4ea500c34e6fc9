/*
 * Turns rectangle lists into screen entries, packs the entries as one group of an asset file, and
 * damages some of them in chosen ways to give tables with a known outcome. BuildRectScreen makes
 * one entry; RectTablePlan and the two table builders carry entries on to BuildCat.
 * CraftedRectTables changes bytes either in screen 0 before packing or in the finished file. The
 * counts and names listed with each case follow from the sample screens, so changing a sample
 * means changing those lists too.
 */
#include "support/rect_table_writer.h"

#include <cstring>

namespace qv::test {

namespace {

// Shifting puts the low byte first whatever the host's byte order: 0x0AAAAAAB becomes AB AA AA 0A.
void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AppendFloat(std::vector<uint8_t>* out, float f) {
  uint32_t v = 0;
  // Copies the bit pattern; a plain conversion to uint32_t would turn 0.5 into 0.
  std::memcpy(&v, &f, sizeof v);
  AppendU32(out, v);
}

RectScreen SampleScreen0() {
  return {{"Title_Start", 100.0f, 200.0f, 300.0f, 50.0f}, {"Title_Exit", 100.0f, 300.0f, 300.0f, 50.0f}};
}

// This screen follows the changed one, so its expected count of 3 shows that damage to screen 0
// stays in screen 0.
std::vector<uint8_t> SampleScreen2() {
  return BuildRectScreen(
      {{"A", 0.0f, 0.0f, 10.0f, 10.0f}, {"B", 10.0f, 0.0f, 10.0f, 10.0f}, {"C", 20.0f, 0.0f, 10.0f, 10.0f}});
}

// Screens 0 to 2 with screen 0 changed.
CraftedRectTable WithScreen0(const std::string& name, std::vector<uint8_t> screen0,
                             std::vector<int32_t> counts, std::vector<std::string> found,
                             std::vector<std::string> lost) {
  return {name, BuildRectTableFrom({std::move(screen0), BuildRectScreen({}), SampleScreen2()}).bytes,
          std::move(counts), std::move(found), std::move(lost)};
}

}  // namespace

std::vector<uint8_t> BuildRectScreen(const RectScreen& rects) {
  std::vector<uint8_t> out;
  AppendU32(&out, static_cast<uint32_t>(rects.size()));
  // Offsets count from the start of the entry, and the names begin after the last record. Two
  // records give 4 + 24 * 2 = 52, so "Title_Start" with its zero fills 52 to 63 and "Title_Exit"
  // begins at 64.
  size_t name_at = RectRecordOffset(rects.size());
  for (const RectPlan& r : rects) {
    AppendU32(&out, static_cast<uint32_t>(name_at));
    name_at += r.name.size() + 1;
    AppendFloat(&out, r.x);
    AppendFloat(&out, r.y);
    AppendFloat(&out, r.width);
    AppendFloat(&out, r.height);
    out.push_back(r.anchorX);
    out.push_back(r.anchorY);
    // Two zero bytes fill the record up to kRectRecordBytes: 4 for the name offset, 16 for the
    // floats, 2 for the anchors and these 2. Without them RectRecordOffset would miss later
    // records.
    out.push_back(0);
    out.push_back(0);
  }
  // The order and the extra byte for the zero must match the sums of name_at above, or the stored
  // offsets point into the wrong name.
  for (const RectPlan& r : rects) out.insert(out.end(), r.name.c_str(), r.name.c_str() + r.name.size() + 1);
  return out;
}

CatPlan RectTablePlan(const std::vector<std::vector<uint8_t>>& screens) {
  CatGroup group;
  group.type = 0;
  for (const std::vector<uint8_t>& s : screens) group.entries.push_back(CatEntry::Bytes("", s));
  CatPlan plan;
  plan.groups = {group};
  return plan;
}

CatFile BuildRectTableFrom(const std::vector<std::vector<uint8_t>>& screens) {
  return BuildCat(RectTablePlan(screens));
}

std::vector<uint8_t> BuildRectTable(const std::vector<RectScreen>& screens) {
  std::vector<std::vector<uint8_t>> entries;
  for (const RectScreen& s : screens) entries.push_back(BuildRectScreen(s));
  return BuildRectTableFrom(entries).bytes;
}

std::vector<CraftedRectTable> CraftedRectTables() {
  std::vector<CraftedRectTable> out;
  const std::vector<uint8_t> screen0 = BuildRectScreen(SampleScreen0());
  const std::vector<std::string> both = {"Title_Start", "Title_Exit"};
  const size_t name1 = RectRecordOffset(1);  // record 1's name offset field

  out.push_back(WithScreen0("good.cat", screen0, {2, 0, 3}, both, {"Missing"}));
  out.push_back({"empty.cat", {}, {}, {}, both});
  out.push_back({"zero_head.cat", std::vector<uint8_t>(64, 0), {}, {}, both});

  // Counts that do not fit in the screen: the screen is missing.
  for (uint32_t count : {3u, 1000u, 0x0AAAAAABu, 0xFFFFFFFFu}) {
    std::vector<uint8_t> s = screen0;
    // Screen 0 is 75 bytes long and three records need 4 + 24 * 3 = 76, so the count 3 misses by
    // one byte. 0x0AAAAAAB * 24 is 2^32 + 8, which in 32-bit arithmetic wraps to 8 and would seem
    // to fit.
    PutCatU32(&s, 0, count);
    out.push_back(WithScreen0("count_" + std::to_string(count) + ".cat", s, {0, 0, 3}, {}, both));
  }
  // An entry too short for its count.
  out.push_back(WithScreen0("screen_two_bytes.cat", {1, 0}, {0, 0, 3}, {}, both));

  // Names that do not lie and end inside the screen: only that record
  // loses its name.
  for (uint32_t at :
       {static_cast<uint32_t>(screen0.size()), static_cast<uint32_t>(screen0.size() + 64), 0xFFFFFFF0u}) {
    std::vector<uint8_t> s = screen0;
    // The first offset, 75, is the first byte past the entry. Record 0 is untouched, so the count
    // stays 2 and its name is still found.
    PutCatU32(&s, name1, at);
    out.push_back(WithScreen0("name_offset_" + std::to_string(at) + ".cat", s, {2, 0, 3}, {"Title_Start"},
                              {"Title_Exit"}));
  }
  {
    std::vector<uint8_t> s = screen0;
    s.pop_back();  // the last name's zero; the cat pads the entry with zeros
    out.push_back(WithScreen0("name_unterminated.cat", s, {2, 0, 3}, {"Title_Start"}, {"Title_Exit"}));
  }

  // Screen 0 moved off its 4-byte boundary.
  {
    CatFile cat = BuildRectTableFrom({screen0, BuildRectScreen({}), SampleScreen2()});
    const size_t field = cat.layout.EntryOffsetField(0, 0);
    // The entry's offset exists once the file is packed, so this case patches the finished file
    // instead of the screen.
    PutCatU32(&cat.bytes, field, GetCatU32(cat.bytes, field) + 2);
    out.push_back({"screen_misaligned.cat", cat.bytes, {0, 0, 3}, {}, both});
  }
  // The file cut inside the group: nothing lies inside.
  {
    std::vector<uint8_t> bytes = BuildRectTableFrom({screen0, BuildRectScreen({}), SampleScreen2()}).bytes;
    bytes.resize(bytes.size() / 2);
    out.push_back({"cut.cat", bytes, {}, {}, both});
  }
  // Eighteen screens: 16 and 17 are not counted.
  {
    std::vector<std::vector<uint8_t>> screens(18, SampleScreen2());
    // Screens 1 to 15 keep three rectangles, hence the fifteen threes after the 2.
    screens[0] = screen0;
    out.push_back({"eighteen_screens.cat",
                   BuildRectTableFrom(screens).bytes,
                   {2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
                   both,
                   {}});
  }
  return out;
}

}  // namespace qv::test
