// Placed-object records over bytes the layout writer makes: the header's
// transform and kind, the labelled sections in the family's order, both
// link formats, the records the reader refuses, and the trigger area with
// its point test.
#include "stage/stage_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/stage_layout_writer.h"
#include "system/name_hash.h"

namespace {

using qv::test::AppearOut2Section;
using qv::test::AppearOutSection;
using qv::test::BuildLayoutEndLink;
using qv::test::BuildLayoutLink;
using qv::test::BuildStageLayoutRecord;
using qv::test::EndOutSection;
using qv::test::LayoutLinkPlan;
using qv::test::LayoutSectionPlan;
using qv::test::StageLayoutRecordPlan;

// "Area" before "AreaCheck": the first prefix in list order decides.
const char* const kKinds[] = {"Start", "AreaCheck", "Area", "Warp"};
// The order of this list is part of the format the tests check: a section is taken only if its
// label comes at or after the current place in the list. "EndOut" first therefore leaves a later
// "AppearOut" unread.
const LayoutSection kSections[] = {{"AppearOut", ReadAppearOutSection},
                                   {"AppearOut2", ReadAppearOut2Section},
                                   {"EndOut", ReadEndOutSection}};
// The counts 4 and 3 are written by hand and must follow kKinds and kSections when either list
// changes. A record's kind is the index of its prefix in kKinds, so reordering that list also
// changes the expected kinds below.
const StageLayoutFamily kFamily{kKinds, 4, kLayoutNameMax, kSections, 3};
// The same lists with a longer name limit: a 63-byte name is read here, while kFamily already
// refuses one of 32.
const StageLayoutFamily kObjectFamily{kKinds, 4, kLayoutObjectNameMax, kSections, 3};

// Returns the position just after the record, or null when the record is refused. Comparing the
// result with the end of the bytes therefore proves that everything was consumed, not only that
// the read succeeded.
const uint8_t* Read(const std::vector<uint8_t>& bytes, StageLayoutRecord* record,
                    const StageLayoutFamily& family = kFamily) {
  return ReadStageLayoutRecord(bytes.data(), bytes.data() + bytes.size(), family, record);
}

// The first vector is taken by value, so the caller's own bytes stay as they were and can still
// give the size of the first record.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StageLayoutTest, HeaderTransformKindAndNumber) {
  struct Case {
    const char* name;
    float degrees;
    float radians;
    int32_t kind, number;
  };
  // Angles come back in radians, wrapped to just above -pi up to and including +pi: 270 - 360 =
  // -90 gives -1.5707964, and 540 - 360 = 180 gives +pi. The number is what follows the matched
  // prefix, sign included, or -1 when that is missing or not a number. An unmatched prefix gives
  // -1 for both, so "Trap1" loses its 1.
  const Case cases[] = {
      {"Start", 180.0f, 3.1415927f, 0, -1},
      {"AreaCheck12", -180.0f, 3.1415927f, 1, 12},
      {"Area7", 270.0f, -1.5707964f, 2, 7},
      {"Warp", 540.0f, 3.1415927f, 3, -1},
      {"AreaCheck-3", 90.0f, 1.5707964f, 1, -3},
      {"AreaChecks", -90.0f, -1.5707964f, 1, -1},  // a bad digit
      {"Trap1", 0.0f, 0.0f, -1, -1},
      {"", 45.0f, 0.7853982f, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StageLayoutRecordPlan plan;
    plan.name = c.name;
    plan.position = {1.0f, -2.0f, 3.5f};
    // The z angle is negated so that one row tries both signs. Its expected value comes from
    // LayoutDegreesToRadians itself, so only x and y are held against literals.
    plan.rotation = {c.degrees, c.degrees, -c.degrees};
    plan.scale = {4.0f, 5.0f, 6.0f};
    const std::vector<uint8_t> bytes = BuildStageLayoutRecord(plan);
    StageLayoutRecord r;
    ASSERT_EQ(Read(bytes, &r), bytes.data() + bytes.size());
    EXPECT_STREQ(r.name, c.name);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.number, c.number);
    EXPECT_FLOAT_EQ(r.rotation.x, c.radians);
    EXPECT_FLOAT_EQ(r.rotation.y, c.radians);
    EXPECT_FLOAT_EQ(r.rotation.z, LayoutDegreesToRadians(-c.degrees));
    // The w parts are not in the bytes, since the transform is 36 bytes, three floats each for
    // position, rotation and scale. The reader fills them in: 0 for position and rotation, 1 for
    // scale.
    EXPECT_EQ(r.rotation.w, 0.0f);
    EXPECT_EQ(r.position.x, 1.0f);
    EXPECT_EQ(r.position.y, -2.0f);
    EXPECT_EQ(r.position.z, 3.5f);
    EXPECT_EQ(r.position.w, 0.0f);
    EXPECT_EQ(r.scale.z, 6.0f);
    EXPECT_EQ(r.scale.w, 1.0f);
    // A kind of -1 means no link. A record without sections must still leave all three links in
    // that state, because 0 is a real kind.
    EXPECT_EQ(r.link_a.kind, -1);
    EXPECT_EQ(r.link_b.kind, -1);
    EXPECT_EQ(r.end_link.kind, -1);
  }
  // Exactly pi and -pi: both land on +pi.
  EXPECT_EQ(LayoutDegreesToRadians(180.0f), 3.1415927f);
  // A greater-than test is enough here: it allows for rounding but fails if the result stays at
  // -pi.
  EXPECT_GT(LayoutDegreesToRadians(-180.0f), 3.14159f);
}

TEST(StageLayoutTest, SectionsAreReadInTheFamilysOrderAndOthersLeftForTheNextRecord) {
  StageLayoutRecordPlan first;
  first.name = "AreaCheck1";
  LayoutLinkPlan button{7, "", -1, 0, 0x400};
  LayoutLinkPlan flag{15, "StageFlag", -1, 0, 0};
  LayoutLinkPlan end{2, "", -1, 90, 0};
  first.sections = {AppearOutSection(button), AppearOut2Section(1, flag), EndOutSection(end)};
  StageLayoutRecordPlan second;
  second.name = "Warp2";
  // Out of order: "EndOut" first, so "AppearOut" after it is not this
  // record's.
  StageLayoutRecordPlan third;
  third.name = "Start";
  third.sections = {EndOutSection(end), AppearOutSection(button)};

  const std::vector<uint8_t> one = BuildStageLayoutRecord(first);
  const std::vector<uint8_t> two = BuildStageLayoutRecord(second);
  // Nothing tells the reader where the first record ends, so it must stop by itself before the
  // name of "Warp2".
  const std::vector<uint8_t> bytes = Concat(one, two);
  StageLayoutRecord r;
  const uint8_t* next = Read(bytes, &r);
  ASSERT_EQ(next, bytes.data() + one.size());
  // Each section has its own destination: "AppearOut" fills link_a, "AppearOut2" fills link_b
  // along with its combine mode, and "EndOut" fills end_link.
  EXPECT_EQ(r.link_a.kind, 7);
  EXPECT_EQ(r.link_a.button_mask, 0x400);
  EXPECT_EQ(r.link_b.kind, 15);
  EXPECT_EQ(r.link_b.combine_mode, 1);
  EXPECT_STREQ(r.link_b.flag_name, "StageFlag");
  EXPECT_EQ(r.end_link.kind, 2);
  EXPECT_EQ(r.end_link.value, 90);
  EXPECT_EQ(r.end_link.elapsed, 0.0f);

  // The second read starts where the first one stopped and reuses the same record, so the name,
  // kind and number of "AreaCheck1" must be replaced.
  ASSERT_EQ(ReadStageLayoutRecord(next, bytes.data() + bytes.size(), kFamily, &r),
            bytes.data() + bytes.size());
  EXPECT_STREQ(r.name, "Warp2");
  EXPECT_EQ(r.kind, 3);
  EXPECT_EQ(r.number, 2);

  const std::vector<uint8_t> out_of_order = BuildStageLayoutRecord(third);
  const std::vector<uint8_t> appear = BuildLayoutLink(button);
  // A label that is out of order is not an error: the read succeeds and stops in front of it, and
  // link_a stays empty.
  next = Read(out_of_order, &r);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(r.end_link.kind, 2);
  EXPECT_EQ(r.link_a.kind, -1);
  // Left unread: the label "AppearOut" and its link.
  EXPECT_EQ(static_cast<size_t>(out_of_order.data() + out_of_order.size() - next), 1 + 9 + appear.size());
  // The returned position is that of the label's length byte, not of the text after it, so a label
  // that is looked at but not taken is not consumed.
  EXPECT_EQ(next[0], 9);
  EXPECT_EQ(std::memcmp(next + 1, "AppearOut", 9), 0);
}

TEST(StageLayoutTest, EachLinkKindReadsItsPayload) {
  struct Case {
    LayoutLinkPlan plan;
    bool end;
    int32_t value, mask;
    const char* flag;
  };
  // The cast keeps the bits of the hash, as the links hold it in a signed value and a large hash
  // shows up there as a negative number.
  const uint32_t boss = HashName("BossA");
  // The kind decides which fields the payload fills. In a link, 3 and 12 store the hash of a name,
  // 5 and 18 keep the name as a flag, 7 and 9 carry a button mask, and 8 carries a value and a
  // mask. End links number their kinds separately: 8 is a hashed name there, and 9 is a plain
  // value.
  const Case cases[] = {
      {{3, "BossA", -1, 0, 0}, false, static_cast<int32_t>(boss), 0, ""},
      {{12, "BossA", -1, 0, 0}, false, static_cast<int32_t>(boss), 0, ""},
      {{5, "GotKey", -1, 0, 0}, false, 0, 0, "GotKey"},
      {{16, "", -1, 0, 0}, false, 0, 0, ""},
      {{18, "Exactly19Characters", -1, 0, 0}, false, 0, 0, "Exactly19Characters"},
      {{7, "", -1, 0, 0x10}, false, 0, 0x10, ""},
      {{9, "", -1, 0, 0x200}, false, 0, 0x200, ""},
      {{8, "", -1, 4, 0x400}, false, 4, 0x400, ""},
      {{0, "", -1, 33, 0}, false, 33, 0, ""},
      {{11, "", -1, -7, 0}, false, -7, 0, ""},
      {{19, "", -1, 5, 0}, false, 5, 0, ""},  // outside 0..18: the generic value
      {{-4, "", -1, 6, 0}, false, 6, 0, ""},
      {{3, "BossA", -1, 0, 0}, true, static_cast<int32_t>(boss), 0, ""},
      {{8, "", -1, 0, 0}, true, 0, 0, ""},  // an empty name hashes to 0
      {{6, "Opened", -1, 0, 0}, true, 0, 0, "Opened"},
      {{9, "", -1, 120, 0}, true, 120, 0, ""},
      {{10, "", -1, 2, 0}, true, 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.end ? "end kind " : "kind ") << c.plan.kind);
    // Writer and parser must be chosen by the same switch, because one kind number can have a
    // different payload in the two formats.
    const std::vector<uint8_t> bytes = c.end ? BuildLayoutEndLink(c.plan) : BuildLayoutLink(c.plan);
    const uint8_t* end = bytes.data() + bytes.size();
    if (c.end) {
      EventEndLink link;
      link.Clear();
      // Set to something other than zero first, so the check below shows that parsing restarts the
      // elapsed time.
      link.elapsed = 3.0f;
      ASSERT_EQ(ParseEventEndLink(bytes.data(), end, &link), end);
      EXPECT_EQ(link.kind, c.plan.kind);
      EXPECT_EQ(link.value, c.value);
      EXPECT_EQ(link.elapsed, 0.0f);
      EXPECT_STREQ(link.flag_name, c.flag);
    } else {
      EventLink link;
      link.Clear();
      // The parser must end exactly at the end of the payload. A wrong size for one kind would
      // shift every section read after it.
      ASSERT_EQ(ParseEventLink(bytes.data(), end, &link), end);
      EXPECT_EQ(link.kind, c.plan.kind);
      EXPECT_EQ(link.value, c.value);
      EXPECT_EQ(link.button_mask, c.mask);
      EXPECT_STREQ(link.flag_name, c.flag);
    }
  }
}

TEST(StageLayoutTest, BadRecordsFailWithoutReadingOrWritingPastTheirBuffers) {
  struct Case {
    const char* what;
    StageLayoutRecordPlan plan;
    const StageLayoutFamily* family;
    bool read;
  };
  // A length of -1 lets the writer store the real one. Other values replace only the length byte,
  // so it can disagree with the text that follows.
  auto named = [](std::string name, int length = -1) {
    StageLayoutRecordPlan p;
    p.name = std::move(name);
    p.name_length = length;
    return p;
  };
  // Takes the plan by value and returns it with one more section, so that each row can be built in
  // place.
  auto with = [](StageLayoutRecordPlan p, LayoutSectionPlan s) {
    p.sections.push_back(std::move(s));
    return p;
  };
  // Each pair is the longest name accepted and one byte more: 31 and 32 for kFamily, 63 and 64 for
  // kObjectFamily.
  const std::string n31(31, 'a'), n32(32, 'a'), n63(63, 'b'), n64(64, 'b');
  LayoutSectionPlan long_label{std::string(32, 'L'), -1, {}};
  // As a signed byte, 0x80 is -128, which must be refused before it is used as a size.
  LayoutSectionPlan negative_label{"AppearOut", 0x80, {}};
  const Case cases[] = {
      {"a 31-byte name", named(n31), &kFamily, true},
      {"a 32-byte name", named(n32), &kFamily, false},
      {"a 63-byte object name", named(n63), &kObjectFamily, true},
      {"a 64-byte object name", named(n64), &kObjectFamily, false},
      {"a negative name length", named("Start", 0xC0), &kFamily, false},
      {"a name length past the data", named("Start", 100), &kObjectFamily, false},
      {"a label of 32 bytes", with(named("Start"), long_label), &kFamily, false},
      {"a negative label length", with(named("Start"), negative_label), &kFamily, false},
      {"a 19-character flag name",
       with(named("Start"), AppearOutSection({17, std::string(19, 'f'), -1, 0, 0})), &kFamily, true},
      {"a 20-character flag name",
       with(named("Start"), AppearOutSection({17, std::string(20, 'f'), -1, 0, 0})), &kFamily, false},
      {"an end flag name of 20", with(named("Start"), EndOutSection({5, std::string(20, 'f'), -1, 0, 0})),
       &kFamily, false},
      {"an enemy name of 32", with(named("Start"), AppearOutSection({3, std::string(32, 'e'), -1, 0, 0})),
       &kFamily, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size copy: a read past the end is caught by the sanitizer.
    const std::vector<uint8_t> bytes = BuildStageLayoutRecord(c.plan);
    StageLayoutRecord r;
    const uint8_t* next = Read(bytes, &r, *c.family);
    if (c.read) {
      EXPECT_EQ(next, bytes.data() + bytes.size());
    } else {
      EXPECT_EQ(next, nullptr);
    }
  }
}

TEST(StageLayoutTest, ACutRecordFailsUnlessItEndsBetweenSections) {
  StageLayoutRecordPlan plan;
  plan.name = "AreaCheck3";
  plan.sections = {AppearOutSection({3, "Boss", -1, 0, 0}), AppearOut2Section(0, {8, "", -1, 1, 2}),
                   EndOutSection({7, "Done", -1, 0, 0})};
  const std::vector<uint8_t> whole = BuildStageLayoutRecord(plan);
  // The first boundary is the end of the header: one length byte, 10 characters of name and 36
  // bytes of transform, so 47. Sections are optional, so a cut there or after any whole section
  // looks like a complete, shorter record.
  std::vector<size_t> boundaries = {1 + plan.name.size() + 36};
  for (const LayoutSectionPlan& s : plan.sections)
    boundaries.push_back(boundaries.back() + 1 + s.label.size() + s.payload.size());
  // Checks the sizes added up here against the writer, so a change of format fails at this line
  // and not as a run of puzzling cuts.
  ASSERT_EQ(boundaries.back(), whole.size());
  // Runs from no bytes at all up to and including the whole record, which is itself a boundary and
  // must be read.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    StageLayoutRecord r;
    const uint8_t* next = Read(bytes, &r);
    const bool boundary = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
    EXPECT_EQ(next, boundary ? bytes.data() + cut : nullptr);
  }
}

TEST(StageLayoutTest, PointInArea) {
  struct Case {
    const char* what;
    Float4 position, rotation, scale, point;
    bool inside;
  };
  // The position is the middle of the box and the scale its full size, so x runs from 0 to 200, y
  // from 0 to 100 and z from -400 to 0. Points on the limits count as inside.
  const Float4 p{100, 50, -200, 0}, flat{0, 0, 0, 0}, size{200, 100, 400, 1};
  // A quarter turn about y swaps the two half sizes. x then runs from -100 to 300, which takes in
  // 290, and z from -300 to -100, which leaves out -350.
  const Float4 turned{0, LayoutDegreesToRadians(90.0f), 0, 0};
  const Case cases[] = {
      {"the centre", p, flat, size, {100, 50, -200, 1}, true},
      {"on the +x edge", p, flat, size, {200, 50, -150, 1}, true},
      {"on the -z edge", p, flat, size, {50, 50, -400, 1}, true},
      {"at a corner", p, flat, size, {0, 50, 0, 1}, true},
      {"on the floor", p, flat, size, {100, 0, -200, 1}, true},
      {"on the ceiling", p, flat, size, {100, 100, -200, 1}, true},
      {"just past +x", p, flat, size, {200.01f, 50, -200, 1}, false},
      {"just past -x", p, flat, size, {-0.01f, 50, -200, 1}, false},
      {"just past +z", p, flat, size, {100, 50, 0.01f, 1}, false},
      {"just below the floor", p, flat, size, {100, -0.01f, -200, 1}, false},
      {"just over the ceiling", p, flat, size, {100, 100.01f, -200, 1}, false},
      {"turned: x reaches 200 out", p, turned, size, {290, 50, -200, 1}, true},
      {"turned: z reaches only 100 out", p, turned, size, {100, 50, -350, 1}, false},
      {"flat area at its height", p, flat, {200, 0, 400, 1}, {100, 50, -200, 1}, true},
      {"flat area above it", p, flat, {200, 0, 400, 1}, {100, 50.01f, -200, 1}, false},
      {"flat area below it", p, flat, {200, 0, 400, 1}, {100, 49.99f, -200, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageLayoutRecord r;
    r.Clear();
    r.position = c.position;
    r.rotation = c.rotation;
    r.scale = c.scale;
    SetRecordEventArea(&r);
    // Both links get the same corners, so testing the point against link_a is enough for link_b as
    // well.
    EXPECT_EQ(std::memcmp(r.link_a.corners, r.link_b.corners, sizeof r.link_a.corners), 0);
    EXPECT_EQ(IsPointInEventArea(&c.point, r.link_a.corners), c.inside);
  }
  StageLayoutRecord r;
  r.Clear();
  SetRecordEventArea(&r);
  // A null point is outside every area. The corners are set first, so the answer does not depend
  // on unset data.
  EXPECT_FALSE(IsPointInEventArea(nullptr, r.link_a.corners));
}

TEST(StageLayoutTest, LinkBCombinesWithLinkA) {
  struct Case {
    int32_t b_kind, mode;
    bool a, b, holds;
  };
  // With kind -1 link B is absent and the result is that of A alone, whatever B says. Otherwise
  // mode 0 needs both to hold, and mode 1 needs either one.
  const Case cases[] = {
      {-1, 0, true, false, true}, {-1, 0, false, true, false}, {0, 0, true, true, true},
      {0, 0, true, false, false}, {0, 0, false, true, false},  {0, 1, false, true, true},
      {0, 1, true, false, true},  {0, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b_kind << " mode " << c.mode << " " << c.a << c.b);
    StageLayoutRecord r;
    r.Clear();
    r.link_a.kind = 0;
    r.link_b.kind = c.b_kind;
    r.link_b.combine_mode = c.mode;
    // The two results are passed in already worked out; the record supplies only the kind and mode
    // that decide how they are joined.
    EXPECT_EQ(CombineEventLinks(r, c.a, c.b), c.holds);
  }
}

}  // namespace
