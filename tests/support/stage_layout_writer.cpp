/*
 * Writes the parts of a stage file as packed little-endian bytes, from single values up to the
 * whole package. Links become section payloads, sections are joined behind a record's name and
 * transform, records behind a count, and the blocks become entries of a cat. Payloads carry no
 * size, so a reader must know the shape of every label, and a changed field order here breaks the
 * reading of all that follows. The crafted runs at the end use the same builders, with false
 * length bytes and cut tails for the broken cases.
 */
#include "support/stage_layout_writer.h"

#include <cstring>

#include "support/cat_writer.h"

namespace qv::test {

void PutLayoutI32(std::vector<uint8_t>* out, int32_t value) {
  // Shifting the unsigned bits avoids the sign: -1 becomes four bytes of 0xFF.
  const auto bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void PutLayoutF32(std::vector<uint8_t>* out, float value) {
  int32_t bits = 0;
  // Copies the float's bit pattern, not its value, so 1.0f ends up as 00 00 80 3F.
  std::memcpy(&bits, &value, sizeof bits);
  PutLayoutI32(out, bits);
}

// A negative length_byte means the text's real size; from 0 up it is written instead of it, which
// is how the broken strings are made. Plans use -1 for an honest length.
void PutLayoutText(std::vector<uint8_t>* out, const std::string& text, int length_byte) {
  out->push_back(static_cast<uint8_t>(length_byte < 0 ? static_cast<int>(text.size()) : length_byte));
  out->insert(out->end(), text.begin(), text.end());
}

// The kind decides which fields of the plan are written; the others are ignored. A name link takes
// 4 + 1 bytes and the name, so kind 17 with 19 characters gives 24 bytes, kind 8 gives 12 and a
// plain value gives 8.
std::vector<uint8_t> BuildLayoutLink(const LayoutLinkPlan& link) {
  std::vector<uint8_t> out;
  PutLayoutI32(&out, link.kind);
  switch (link.kind) {
    case 3:
    case 12:
    case 5:
    case 15:
    case 16:
    case 17:
    case 18:
      PutLayoutText(&out, link.name, link.name_length);
      break;
    case 7:
    case 9:
      PutLayoutI32(&out, link.mask);
      break;
    case 8:
      PutLayoutI32(&out, link.mask);
      PutLayoutI32(&out, link.value);
      break;
    default:
      PutLayoutI32(&out, link.value);
      break;
  }
  return out;
}

// End links have kinds of their own, although both functions take the same plan type. Kind 8 is a
// name here but a mask and a value in BuildLayoutLink, and kind 12 is a value here but a name
// there, so the two must not be swapped.
std::vector<uint8_t> BuildLayoutEndLink(const LayoutLinkPlan& end_link) {
  std::vector<uint8_t> out;
  PutLayoutI32(&out, end_link.kind);
  switch (end_link.kind) {
    case 3:
    case 8:
    case 5:
    case 6:
    case 7:
      PutLayoutText(&out, end_link.name, end_link.name_length);
      break;
    default:
      PutLayoutI32(&out, end_link.value);
      break;
  }
  return out;
}

LayoutSectionPlan AppearOutSection(const LayoutLinkPlan& link) {
  return {"AppearOut", -1, BuildLayoutLink(link)};
}

// The combine mode comes before the link, which is otherwise written as in "AppearOut".
LayoutSectionPlan AppearOut2Section(int32_t combine_mode, const LayoutLinkPlan& link) {
  LayoutSectionPlan section{"AppearOut2", -1, {}};
  PutLayoutI32(&section.payload, combine_mode);
  const std::vector<uint8_t> bytes = BuildLayoutLink(link);
  section.payload.insert(section.payload.end(), bytes.begin(), bytes.end());
  return section;
}

LayoutSectionPlan EndOutSection(const LayoutLinkPlan& end_link) {
  return {"EndOut", -1, BuildLayoutEndLink(end_link)};
}

namespace {

// Puts the link behind the fields the caller has already written, for sections that end in a link.
// The head is taken by value, so its buffer can be reused for the payload.
LayoutSectionPlan WithLink(std::string label, std::vector<uint8_t> head, const LayoutLinkPlan& link) {
  const std::vector<uint8_t> bytes = BuildLayoutLink(link);
  head.insert(head.end(), bytes.begin(), bytes.end());
  return {std::move(label), -1, std::move(head)};
}

}  // namespace

// name_length lets a test announce a false length for the event name without touching the link
// after it.
LayoutSectionPlan AdvEventSection(const std::string& name, const LayoutLinkPlan& link, int name_length) {
  std::vector<uint8_t> head;
  PutLayoutText(&head, name, name_length);
  return WithLink("AdvEvent", std::move(head), link);
}

LayoutSectionPlan WarpFloorSection(int32_t floor, int32_t target, const LayoutLinkPlan& link) {
  std::vector<uint8_t> head;
  PutLayoutI32(&head, floor);
  PutLayoutI32(&head, target);
  return WithLink("WarpFloor", std::move(head), link);
}

LayoutSectionPlan PosWarpSection(int32_t index) {
  LayoutSectionPlan section{"PosWarp", -1, {}};
  PutLayoutI32(&section.payload, index);
  return section;
}

LayoutSectionPlan PosRoomSection(int32_t value, int32_t index, const std::string& name) {
  LayoutSectionPlan section{"PosRoom", -1, {}};
  PutLayoutI32(&section.payload, value);
  PutLayoutI32(&section.payload, index);
  PutLayoutText(&section.payload, name);
  return section;
}

LayoutSectionPlan MissionOutSection(int32_t a, int32_t b, int32_t c, const LayoutLinkPlan& link) {
  std::vector<uint8_t> head;
  for (int32_t v : {a, b, c}) PutLayoutI32(&head, v);
  return WithLink("MissionOut", std::move(head), link);
}

// The payload is 5 bytes, an i32 and a single byte with no padding, so whatever follows is
// unaligned.
LayoutSectionPlan EffectOutSection(int32_t index, uint8_t attach) {
  LayoutSectionPlan section{"EffectOut", -1, {}};
  PutLayoutI32(&section.payload, index);
  section.payload.push_back(attach);
  return section;
}

namespace {
LayoutSectionPlan FloatsSection(const std::string& label, const std::vector<float>& values) {
  LayoutSectionPlan section{label, -1, {}};
  for (float v : values) PutLayoutF32(&section.payload, v);
  return section;
}
}  // namespace

// The parameters give the size first, but the offset is written first: six floats, 24 bytes.
LayoutSectionPlan BoxSection(const std::array<float, 3>& size, const std::array<float, 3>& offset) {
  return FloatsSection("Box", {offset[0], offset[1], offset[2], size[0], size[1], size[2]});
}

// Offset first again, then the radius: 16 bytes.
LayoutSectionPlan SphereSection(float radius, const std::array<float, 3>& offset) {
  return FloatsSection("Sphere", {offset[0], offset[1], offset[2], radius});
}

// Height comes before radius in the bytes too; two swapped floats would still read without an
// error.
LayoutSectionPlan CapsuleSection(float height, float radius, const std::array<float, 3>& offset) {
  return FloatsSection("Capsule", {offset[0], offset[1], offset[2], height, radius});
}

LayoutSectionPlan ObjectOutSection(uint8_t on, int32_t hit_points, int32_t event, int32_t break_kind,
                                   int32_t spare) {
  LayoutSectionPlan section{"ObjectOut", -1, {on}};
  // When off, the payload is the single byte 0 and the other arguments are dropped; when on, it is
  // 1 + 4 * 4 = 17 bytes.
  if (on != 0) {
    for (int32_t v : {hit_points, event, break_kind, spare}) PutLayoutI32(&section.payload, v);
  }
  return section;
}

LayoutSectionPlan CameraOutSection(uint8_t value) { return {"CameraOut", -1, {value}}; }

// Serves several labels that share the shape of one value and a link, so the caller picks the
// label.
LayoutSectionPlan EventValueSection(const std::string& label, int32_t value, const LayoutLinkPlan& link) {
  std::vector<uint8_t> head;
  PutLayoutI32(&head, value);
  return WithLink(label, std::move(head), link);
}

// No member count is written, so the reader has to know from elsewhere how many members to expect.
// An empty list with a label such as "None" gives an empty payload.
LayoutSectionPlan EnemyMembersSection(const std::string& label,
                                      const std::vector<EnemyGroupMemberPlan>& members,
                                      const LayoutLinkPlan& appear, uint8_t appear_flag, bool with_drops) {
  LayoutSectionPlan section{label, -1, {}};
  std::vector<uint8_t>& out = section.payload;
  for (const EnemyGroupMemberPlan& m : members) {
    PutLayoutText(&out, m.id, m.id_length);
    PutLayoutText(&out, m.variant);
    PutLayoutI32(&out, m.count);
    PutLayoutI32(&out, m.level);
    PutLayoutF32(&out, m.scale_min);
    PutLayoutF32(&out, m.scale_max);
    PutLayoutI32(&out, m.reinforcements);
    // Without drops each member is 5 bytes shorter, the older form. Nothing in the section says
    // which form it has, so the reader must know it from the data's version.
    if (with_drops) {
      out.push_back(m.has_drop);
      PutLayoutI32(&out, m.drop_kind);
    }
  }
  // These two labels end in a link and a flag byte; for other labels appear and appear_flag are
  // ignored.
  if (label == "Solo" || label == "Group") {
    const std::vector<uint8_t> link = BuildLayoutLink(appear);
    out.insert(out.end(), link.begin(), link.end());
    out.push_back(appear_flag);
  }
  return section;
}

// The version part comes before the record count. A negative count keeps the real number of
// records, and one from 0 up replaces it, so that a test can announce more or fewer than follow.
std::vector<uint8_t> BuildFieldEventEntry(const std::vector<StageLayoutRecordPlan>& records, bool versioned,
                                          int32_t count) {
  std::vector<uint8_t> out;
  if (versioned) {
    PutLayoutText(&out, "Ver.");
    PutLayoutI32(&out, 1);
  }
  std::vector<uint8_t> block = BuildLayoutBlock(records);
  if (count >= 0) {
    // BuildLayoutBlock starts with its own 4-byte count, which must go before another is written
    // in its place.
    block.erase(block.begin(), block.begin() + 4);
    PutLayoutI32(&out, count);
  }
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Neither a number of sections nor an end mark is written, so a reader finds the end of a record
// by its contents. The smallest record for "Start" is 1 + 5 + 36 = 42 bytes, the 36 being nine
// floats.
std::vector<uint8_t> BuildStageLayoutRecord(const StageLayoutRecordPlan& plan) {
  std::vector<uint8_t> out;
  PutLayoutText(&out, plan.name, plan.name_length);
  // The order is position, rotation, scale, three floats each.
  for (const auto* triple : {&plan.position, &plan.rotation, &plan.scale}) {
    for (float v : *triple) PutLayoutF32(&out, v);
  }
  for (const LayoutSectionPlan& section : plan.sections) {
    PutLayoutText(&out, section.label, section.label_length);
    out.insert(out.end(), section.payload.begin(), section.payload.end());
  }
  return out;
}

// Takes finished records, so damaged ones can be put in a block; the count is the number of
// records given, whatever they hold.
std::vector<uint8_t> BuildLayoutBlock(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  PutLayoutI32(&out, static_cast<int32_t>(records.size()));
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::vector<uint8_t> BuildLayoutBlock(const std::vector<StageLayoutRecordPlan>& records) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const StageLayoutRecordPlan& r : records) bytes.push_back(BuildStageLayoutRecord(r));
  return BuildLayoutBlock(bytes);
}

// Wraps the four parts as named entries of one type 9 group, always in the order of the table.
std::vector<uint8_t> BuildStagePackage(const StagePackagePlan& plan) {
  CatGroup group;
  group.type = 9;
  group.entryNames = true;
  const std::pair<const char*, const std::vector<uint8_t>*> entries[] = {
      {"FIELD", &plan.field}, {"EVENT", &plan.event}, {"ENEMY", &plan.enemy}, {"OBJECT", &plan.object}};
  for (const auto& [name, bytes] : entries) {
    // An empty part gets no entry at all, so a test can leave one out by not filling it.
    if (!bytes->empty()) group.entries.push_back(CatEntry::Bytes(name, *bytes));
  }
  CatPlan cat;
  cat.groups.push_back(group);
  cat.names.present = true;
  return BuildCat(cat).bytes;
}

// All four entries are present even for an empty plan, because a block without records is still
// the 4 bytes of a zero count.
std::vector<uint8_t> BuildStageData(const StageDataPlan& plan) {
  StagePackagePlan package;
  package.field = BuildStageHeader(plan.header);
  package.event = BuildLayoutBlock(plan.events);
  package.enemy = BuildLayoutBlock(plan.enemies);
  package.object = BuildLayoutBlock(plan.objects);
  return BuildStagePackage(package);
}

// Each run is a family byte followed by records without a count, so a reader goes on until the
// bytes end. The list mixes good runs and broken ones and does not say which are which; the file
// names tell.
std::vector<CraftedLayoutRecords> CraftedLayoutRecordRuns() {
  // Rotation and scale are set to values that differ from axis to axis in the scale, so mixed-up
  // fields show. name_length makes the false name lengths.
  auto record = [](std::string name, std::vector<LayoutSectionPlan> sections, int name_length = -1) {
    StageLayoutRecordPlan p;
    p.name = std::move(name);
    p.name_length = name_length;
    p.rotation = {0.0f, 270.0f, 0.0f};
    p.scale = {200.0f, 100.0f, 300.0f};
    p.sections = std::move(sections);
    return BuildStageLayoutRecord(p);
  };
  // Joins the records without a count, unlike BuildLayoutBlock.
  auto run = [](uint8_t family, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> out{family};
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
  };
  const std::vector<uint8_t> good = record(
      "AreaCheck12", {AppearOutSection({17, "FlagOfNineteenChars", -1, 0, 0}),
                      AppearOut2Section(1, {3, "Boss", -1, 0, 0}), EndOutSection({8, "Boss", -1, 0, 0})});
  std::vector<uint8_t> cut = good;
  // The record ends in the name "Boss", so the cut leaves its length byte 4 and the single letter
  // "B".
  cut.resize(cut.size() - 3);
  // Five members, the second without enemies.
  std::vector<EnemyGroupMemberPlan> groups5(5);
  groups5[1].count = 0;
  groups5[2].id = "en_vs";
  groups5[3].has_drop = 1;
  groups5[3].drop_kind = 2;
  // A negative count, to go with the zero above; both are values a reader must cope with.
  groups5[4].count = -4;
  EnemyGroupMemberPlan long_id;
  // 32 characters with an honest length, so the length itself is what is being tried.
  long_id.id = std::string(32, 'e');
  EnemyGroupMemberPlan negative_id;
  // 0xC0 is -64 as a signed byte.
  negative_id.id_length = 0xC0;
  std::vector<uint8_t> cut_group =
      record("EnmGroup", {EnemyMembersSection("Group", groups5, {6, "", -1, 0, 0})});
  // The section ends in 9 bytes of link and flag, so 40 bytes also take 31 from the members.
  cut_group.resize(cut_group.size() - 40);
  std::vector<uint8_t> cut_box = record("crate", {BoxSection({1.0f, 2.0f, 3.0f})});
  // 19 of the box's 24 bytes remain, which ends inside the fifth float.
  cut_box.resize(cut_box.size() - 5);
  std::vector<uint8_t> cut_object_out = record("crate", {ObjectOutSection(1, 1, -1, 0, 0)});
  // 15 of 17 bytes remain, so the last i32 is cut in half.
  cut_object_out.resize(cut_object_out.size() - 2);
  // A false length need not run past the end by itself. In "name_past_end.bin" the name "Start"
  // claims 31 bytes and 41 follow, so it swallows 26 bytes of the transform and leaves 10 for nine
  // floats. "label_past_end.bin" claims 20 bytes where 9 remain. "cut_header.bin" keeps 20 bytes:
  // the 12 of the name and two floats.
  std::vector<CraftedLayoutRecords> runs = {
      {"good.bin", run(0, {good, record("Start", {}), good})},
      {"empty.bin", {}},
      {"family_only.bin", {1}},
      {"cut_link.bin", run(0, {good, cut})},
      {"cut_header.bin", run(0, {std::vector<uint8_t>(good.begin(), good.begin() + 20)})},
      {"name_32.bin", run(0, {record(std::string(32, 'n'), {})})},
      {"name_64_objects.bin", run(1, {record(std::string(64, 'n'), {})})},
      {"name_negative.bin", run(1, {record("Start", {}, 0xFF)})},
      {"name_past_end.bin", run(0, {record("Start", {}, 31)})},
      {"flag_name_20.bin",
       run(0, {record("Start", {AppearOutSection({5, std::string(20, 'f'), -1, 0, 0})})})},
      {"flag_name_127.bin", run(1, {record("Start", {EndOutSection({6, std::string(40, 'f'), 127, 0, 0})})})},
      {"enemy_name_past_end.bin", run(0, {record("Start", {AppearOutSection({12, "Boss", 30, 0, 0})})})},
      {"label_40.bin", run(0, {record("Start", {{std::string(40, 'L'), -1, {}}})})},
      {"label_negative.bin", run(0, {record("Start", {{"AppearOut", 0x90, {}}})})},
      {"label_past_end.bin", run(0, {record("Start", {{"AppearOut", 20, {}}})})},
      {"events.bin", run(2, {record("AreaAdv3", {AdvEventSection("Story01", {0, "", -1, 0, 0}),
                                                 EndOutSection({0, "", -1, 2, 0})}),
                             record("AreaState1", {EventValueSection("StateChange", 4, {0, "", -1, 0, 0})}),
                             record("WarpPos", {PosWarpSection(1), PosRoomSection(3, 2, "Room")}),
                             record("Effect", {EffectOutSection(0, 1)}),
                             record("AreaFloor", {WarpFloorSection(2, 5, {6, "", -1, 0, 0}),
                                                  MissionOutSection(4, 5, 6, {6, "", -1, 0, 0})})})},
      {"event_adv_name_20.bin",
       run(2, {record("AreaAdv", {AdvEventSection(std::string(20, 'a'), {6, "", -1, 0, 0})})})},
      {"event_bad_indices.bin",
       run(2, {record("AreaTutorial", {EventValueSection("TutorialOut", 4, {6, "", -1, 0, 0})}),
               record("AreaState", {EventValueSection("StateChange", 10, {6, "", -1, 0, 0})}),
               record("WarpPos", {PosWarpSection(-1), PosRoomSection(0, 9, "R")})})},
      {"event_cut_effect.bin", run(2, {std::vector<uint8_t>(good.begin(), good.end() - 3)})},
      {"groups.bin",
       run(3, {record("EnmSolo", {EnemyMembersSection("Solo", {{}}, {6, "", -1, 0, 0}, 1)}),
               record("EnmGroup7",
                      {EnemyMembersSection("Group", groups5, {0, "", -1, 0, 0}),
                       AppearOut2Section(1, {12, "en01", -1, 0, 0}), EndOutSection({4, "", -1, 7, 0})}),
               record("EnmBoss", {EnemyMembersSection("Solo", {{}}, {5, "FlagBoss", -1, 0, 0})}),
               record("EnmGroup", {EnemyMembersSection("None", {}, {}), EndOutSection({0, "", -1, 3, 0})})})},
      {"groups_version_100.bin",
       run(4, {record("EnmGroup2", {EnemyMembersSection("Group", groups5, {6, "", -1, 0, 0}, 0, false)})})},
      {"group_id_32.bin",
       run(3, {record("EnmSolo", {EnemyMembersSection("Solo", {long_id}, {6, "", -1, 0, 0})})})},
      {"group_id_negative.bin",
       run(3, {record("EnmSolo", {EnemyMembersSection("Solo", {negative_id}, {6, "", -1, 0, 0})})})},
      {"group_cut_members.bin", run(3, {cut_group})},
      {"group_drops_in_old_data.bin",
       run(4, {record("EnmSolo", {EnemyMembersSection("Solo", {{}}, {6, "", -1, 0, 0})})})},
      {"objects.bin",
       run(5, {record("barrier", {BoxSection({400.0f, 300.0f, 40.0f}), ObjectOutSection(1, 3, 2, 1, 7),
                                  EffectOutSection(1, 0), AppearOutSection({6, "", -1, 0, 0}),
                                  AppearOut2Section(0, {5, "FlagBarrier", -1, 0, 0}),
                                  EndOutSection({3, "en01", -1, 0, 0}), CameraOutSection()}),
               record("crate", {SphereSection(10.0f), CapsuleSection(100.0f, 20.0f), ObjectOutSection(0)}),
               record("plain", {})})},
      {"object_name_64.bin", run(5, {record(std::string(64, 'o'), {})})},
      {"object_tag_64.bin", run(5, {record("crate", {{std::string(64, 'T'), -1, {}}})})},
      {"object_break_kind_4.bin", run(5, {record("crate", {ObjectOutSection(1, 1, -1, 4, 0)})})},
      {"object_effect_index_2.bin", run(5, {record("crate", {EffectOutSection(2, 0)})})},
      {"object_cut_box.bin", run(5, {cut_box})},
      {"object_cut_object_out.bin", run(5, {cut_object_out})},
      {"unknown_kinds.bin", run(0, {record("Warp", {AppearOutSection({-99, "", -1, 1, 0}),
                                                    EndOutSection({1000, "", -1, 2, 0})})})},
  };
  return runs;
}

}  // namespace qv::test
