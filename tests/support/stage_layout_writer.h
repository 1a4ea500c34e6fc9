#pragma once
// Stage layout data made from scratch: the placed-object records every
// record family shares (a name with a length byte, then position, rotation
// in degrees and scale as f32 triples, then labelled sections), the links
// and end links their sections carry, the i32-counted blocks the stage
// package's "EVENT", "ENEMY" and "OBJECT" entries hold, and the stage
// package itself. Numbers little-endian, no padding. Families add their
// own sections as LayoutSectionPlan payloads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/stage_header_writer.h"

namespace qv::test {

void PutLayoutI32(std::vector<uint8_t>* out, int32_t value);
void PutLayoutF32(std::vector<uint8_t>* out, float value);
// A length byte and the bytes: a label, a name or a flag name. The length
// byte is the text's own length unless given.
void PutLayoutText(std::vector<uint8_t>* out, const std::string& text, int length_byte = -1);

// A link or an end link: the kind, then the payload its kind takes (a name
// for link kinds 3, 12 and end kinds 3, 8; a flag name for link kinds 5,
// 15..18 and end kinds 5..7; a mask for link kinds 7, 9; a mask and a value
// for link kind 8; else the value).
struct LayoutLinkPlan {
  int32_t kind = 6;
  std::string name;
  int name_length = -1;  // the name's length byte; -1: its own length
  int32_t value = 0;
  int32_t mask = 0;
};
std::vector<uint8_t> BuildLayoutLink(const LayoutLinkPlan& link);
std::vector<uint8_t> BuildLayoutEndLink(const LayoutLinkPlan& end_link);

// A labelled section: the label (its length byte may differ) and the
// payload as bytes.
struct LayoutSectionPlan {
  std::string label;
  int label_length = -1;
  std::vector<uint8_t> payload;
};
LayoutSectionPlan AppearOutSection(const LayoutLinkPlan& link);
LayoutSectionPlan AppearOut2Section(int32_t combine_mode, const LayoutLinkPlan& link);
LayoutSectionPlan EndOutSection(const LayoutLinkPlan& end_link);

// The event family's sections, in the order events read them: "AdvEvent"
// (a name, its length byte as given, then link A), "WarpOut", "WarpFloor"
// (floor, target, link), "PosWarp" (an index), "PosRoom" (a value, an
// index and a name), "MissionOut" (a, b, c, link), "EffectOut" (an index
// and the attach byte), and the value-then-link sections "StateChange",
// "WarpMenu", "TutorialOut", "EscapeOut" and "ItemOut".
LayoutSectionPlan AdvEventSection(const std::string& name, const LayoutLinkPlan& link, int name_length = -1);
LayoutSectionPlan WarpFloorSection(int32_t floor, int32_t target, const LayoutLinkPlan& link);
LayoutSectionPlan PosWarpSection(int32_t index);
LayoutSectionPlan PosRoomSection(int32_t value, int32_t index, const std::string& name);
LayoutSectionPlan MissionOutSection(int32_t a, int32_t b, int32_t c, const LayoutLinkPlan& link);
LayoutSectionPlan EffectOutSection(int32_t index, uint8_t attach);
// "WarpOut", "StateChange", "WarpMenu", "TutorialOut", "EscapeOut",
// "ItemOut": an i32, then link A.
LayoutSectionPlan EventValueSection(const std::string& label, int32_t value, const LayoutLinkPlan& link);

// The field-object family's sections, in the order objects read them:
// "Box" (offset, then the full size, each three f32), "Sphere" (offset,
// radius), "Capsule" (offset, height, radius), "ObjectOut" (the on byte,
// then when on the hit points, event number, break kind and spare value as
// i32), "EffectOut" (EffectOutSection above: the index and a byte),
// "AppearOut", "AppearOut2", "EndOut" (above) and "CameraOut" (one byte).
LayoutSectionPlan BoxSection(const std::array<float, 3>& size, const std::array<float, 3>& offset = {});
LayoutSectionPlan SphereSection(float radius, const std::array<float, 3>& offset = {});
LayoutSectionPlan CapsuleSection(float height, float radius, const std::array<float, 3>& offset = {});
// With on 0 only the byte is written.
LayoutSectionPlan ObjectOutSection(uint8_t on, int32_t hit_points = 1, int32_t event = -1,
                                   int32_t break_kind = -1, int32_t spare = 0);
LayoutSectionPlan CameraOutSection(uint8_t value = 1);

// The enemy-group family: after the header, a member label ("Solo" with
// one member, "Group" with five; any other label writes no members), the
// members, the unlabelled appear link and its byte; then the optional
// "AppearOut2" and "EndOut" sections. The members' drop (a byte and an
// i32) is written only for data of version 101 or more.
struct EnemyGroupMemberPlan {
  std::string id = "en01";
  std::string variant;
  int id_length = -1;  // the id's length byte; -1: its own length
  int32_t count = 1;
  int32_t level = 1;
  float scale_min = 1.0f;
  float scale_max = 1.0f;
  int32_t reinforcements = 0;
  uint8_t has_drop = 0;
  int32_t drop_kind = 0;
};
// The member label, as many members as given, then (for "Solo" and
// "Group") the appear link and the appear byte, as one section whose label
// is the member label.
LayoutSectionPlan EnemyMembersSection(const std::string& label,
                                      const std::vector<EnemyGroupMemberPlan>& members,
                                      const LayoutLinkPlan& appear, uint8_t appear_flag = 0,
                                      bool with_drops = true);

struct StageLayoutRecordPlan {
  std::string name;
  int name_length = -1;  // the name's length byte; -1: its own length
  std::array<float, 3> position{};
  std::array<float, 3> rotation{};  // degrees
  std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
  std::vector<LayoutSectionPlan> sections;  // in the order written
};
std::vector<uint8_t> BuildStageLayoutRecord(const StageLayoutRecordPlan& plan);

// A field package's "data" entry of events: the optional version header
// (a length byte 4, "Ver.", an i32 version), the i32 count, the records.
std::vector<uint8_t> BuildFieldEventEntry(const std::vector<StageLayoutRecordPlan>& records, bool versioned,
                                          int32_t count = -1);
// An i32 count, then the records one after another.
std::vector<uint8_t> BuildLayoutBlock(const std::vector<std::vector<uint8_t>>& records);
std::vector<uint8_t> BuildLayoutBlock(const std::vector<StageLayoutRecordPlan>& records);

// A stage package: one raw-data group whose entries "FIELD" (a stage
// header, tests/support/stage_header_writer.h), "EVENT", "ENEMY" and
// "OBJECT" are found by name; an empty entry is left out.
struct StagePackagePlan {
  std::vector<uint8_t> field;
  std::vector<uint8_t> event;
  std::vector<uint8_t> enemy;
  std::vector<uint8_t> object;
};
std::vector<uint8_t> BuildStagePackage(const StagePackagePlan& plan);

// A whole stage package from one plan: the header and the three blocks of
// records (each written with its count, empty ones too).
struct StageDataPlan {
  StageHeaderPlan header;
  std::vector<StageLayoutRecordPlan> events;
  std::vector<StageLayoutRecordPlan> enemies;
  std::vector<StageLayoutRecordPlan> objects;
};
std::vector<uint8_t> BuildStageData(const StageDataPlan& plan);

// Runs of records, good and broken, for the layout fuzz target's corpus:
// the first byte picks the family's name limit (0: 31, else 63), the rest
// are records back to back.
// A first byte of 2 reads the runs as event records instead, 3 as enemy
// groups of data version 101, 4 as enemy groups of version 100 and 5 as
// field-object records.
struct CraftedLayoutRecords {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<CraftedLayoutRecords> CraftedLayoutRecordRuns();

}  // namespace qv::test
