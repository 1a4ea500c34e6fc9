#pragma once
// Character packages made from scratch: one cat file per label ("MODEL",
// "COS", "WEAPON_0"), each with named model entries built by the model
// writer and raw-data entries, among them the part entries "CHARA_ACC",
// "COS_ACC" and "WEAPON_PARAM": a 16-byte head (the record count, then
// 12 bytes) and 72-byte part records; and the record entries "ANIME",
// "ATTACK" (and "COMMON_ATK"), "AI", "CHARA_PARAM", "CHARA_SCALE" and
// "DEMO_PARAM", written field by field from plans. Every reader of a
// package entry adds its entry here.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/cat_writer.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"

namespace qv::test {

// One 72-byte part record, as the data holds it (angles in degrees).
struct CharaPartRecordPlan {
  int32_t part_slot = -1;
  uint32_t model_key = 0;
  uint32_t bone_key = 0;
  float offset[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  uint32_t part_key = 0;
  uint32_t flags = 0;
};
inline constexpr size_t kCharaPartRecordBytes = 72;
inline constexpr size_t kCharaPartHeadBytes = 16;

struct CharaPartEntryPlan {
  std::string name;  // "CHARA_ACC", "COS_ACC" or "WEAPON_PARAM"
  std::vector<CharaPartRecordPlan> records;
  // Written as the record count instead of the number of records.
  std::optional<int32_t> declared_count;
};

struct CharaModelEntryPlan {
  std::string name;  // "HAIR", "HEAD", "BODY", "BODYUP", "BODYDOWN"...
  RmdPlan model = TexturedQuadPlan();
  // Images of the texture entry of the same name written beside the model
  // (a texture group, type 1); 0: no texture entry.
  int textures = 1;
};

// A motion entry (type 2) of a label.
struct CharaMotionEntryPlan {
  std::string name;
  MotionPlan motion;
};

// The cat file of one label.
struct CharaLabelPlan {
  std::vector<CharaModelEntryPlan> models;
  std::vector<CharaMotionEntryPlan> motions;
  std::vector<CharaPartEntryPlan> part_entries;
  std::vector<CatEntry> raw_entries;      // any other raw-data entries
  std::vector<CatEntry> physics_entries;  // type 8: "physics_cos", "physics_here", "physics_bust"
  // Solid colours (0xRRGGBB) of the first images of a model's texture
  // entry, by model name; the images past the list keep the grey ramp.
  std::map<std::string, std::vector<uint32_t>> texture_colours;
};

struct CharaPackagePlan {
  std::map<std::string, CharaLabelPlan> labels;  // by label
};

// The bytes of one part entry.
std::vector<uint8_t> BuildCharaPartEntry(const CharaPartEntryPlan& entry);
// One label's cat file: a model group (type 0) and a raw-data group (type
// 9), each only when it has entries, and the names group.
std::vector<uint8_t> BuildCharaLabelCat(const CharaLabelPlan& label);
// Every label's cat file, by label.
std::map<std::string, std::vector<uint8_t>> BuildCharaPackage(const CharaPackagePlan& plan);

// ------------------------------------------------------ record entries
// A counted array: each record given as its words, padded with zeros (or
// cut) to the array's record size; the count written is declared_count
// when set.
struct RecordArrayPlan {
  std::vector<std::vector<int32_t>> records;
  std::optional<int32_t> declared_count;
};

// Cue tables: names of table A and B, and cue sets of eight table-A
// indices (-1 empty).
struct CueTablesPlan {
  std::vector<std::string> table_a;
  std::vector<std::array<int32_t, 8>> sets;
  std::vector<std::string> table_b;
  std::optional<int32_t> declared_a, declared_sets, declared_b;
};

// One motion id's row; the group indices default to -1.
struct MotionRowPlan {
  std::array<int32_t, 8> groups = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t visibility = 0;
  float start = 0, loop_start = 0, speed = 1, blend = 0;
};

// A timeline record of version 114: 19 arrays (record sizes as the reader
// has them) and the root-offset word.
struct TimelinePlan {
  std::array<RecordArrayPlan, 19> arrays;
  int32_t root_offset = 0;
};

struct ColourPlan {
  int32_t effect_key = 0;
  uint16_t colours[3][4] = {};
};

// "ANIME": the layout follows the version (the obsolete block below 106,
// timelines only at 114, the colour table from 106 with room 16 or 20).
struct MotionSetPlan {
  int32_t version = 114;
  CueTablesPlan cues;
  std::array<uint32_t, 5> part_ids = {};
  std::array<std::vector<uint32_t>, 8> lists;
  std::array<std::optional<int16_t>, 8> declared_list_counts;
  std::map<int, MotionRowPlan> rows;      // by motion id 0..118
  std::map<int, TimelinePlan> timelines;  // present ones, by motion id
  std::vector<ColourPlan> colours;        // at most the room is written
  std::optional<int32_t> declared_colour_count;
};

// One group of the attack table: rows of up to 65 words (13 cells of 5).
struct AttackGroupPlan {
  std::vector<std::vector<int32_t>> rows;
  std::optional<int32_t> declared_rows;
};

// "ATTACK" and "COMMON_ATK": the version, the attack table, the cue tables
// and the attacks' 17 arrays (pair 8 written only above version 102).
struct AttackEntryPlan {
  int32_t version = 103;
  std::array<AttackGroupPlan, 6> groups;
  CueTablesPlan cues;
  std::vector<std::array<RecordArrayPlan, 17>> attacks;
  std::optional<int32_t> declared_attacks;
};

// "AI": version, 12-byte head, 8800-byte parameter block filled with
// param_fill (then the 22 words of each level of `levels`, 1..100), the
// 64-byte entries.
struct AiEntryPlan {
  int32_t version = 101;
  std::array<int32_t, 3> head = {};
  uint8_t param_fill = 0;
  std::map<int, std::array<int32_t, 22>> levels;
  std::vector<std::array<int32_t, 16>> entries;
  std::optional<int32_t> declared_entries;
};

// One whole 48-byte level entry, field by field.
struct CharaLevelEntryPlan {
  int32_t max_hp = 1000;
  int16_t level = 1;
  int16_t attack = 100;
  int16_t defence = 100;
  int16_t push_share_b = 200;
  int16_t push_share_a = 50;
  int16_t radius = 70;
  int16_t height = 180;
  int16_t resist = 0;
  int16_t poise_max = 50;
  float move_speed = 48.0f;
  int32_t reward = 0;
  int32_t equip_effect = -1;
  int16_t drop_a = 0;
  int16_t drop_b = 0;
};
std::vector<uint8_t> BuildCharaLevelEntry(const CharaLevelEntryPlan& plan);

// A character package's "CHARA_PARAM": 16-byte head, 48-byte level entries
// with the level at offset 4 and the entry's index at offset 8, then the
// whole entries.
struct CharaParamPlan {
  int32_t chara_number = 0;
  std::array<int32_t, 2> kept = {};
  std::vector<int16_t> levels;
  std::optional<int32_t> declared_entries;
  std::vector<CharaLevelEntryPlan> entries;
};

struct PartScaleItemPlan {
  uint32_t bone_key = 0;
  uint32_t key = 0;
  float scale[3] = {1, 1, 1};
};

// "CHARA_SCALE": 20-byte head, then the items.
struct CharaScalePlan {
  float kept = 0;
  float gauge_height = 0;
  int32_t scale_class = 0;
  std::vector<PartScaleItemPlan> items;
  std::optional<int32_t> declared_items;
};

// "DEMO_PARAM": the rule count, 12 bytes, then rules of 15 words.
struct DemoParamPlan {
  std::vector<std::array<int32_t, 15>> rules;
  std::optional<int32_t> declared_rules;
};

std::vector<uint8_t> BuildCueTables(const CueTablesPlan& plan);
std::vector<uint8_t> BuildMotionSetEntry(const MotionSetPlan& plan);
// The attack table alone (no version word), as the attack entry holds it.
std::vector<uint8_t> BuildAttackTable(const std::array<AttackGroupPlan, 6>& groups);
std::vector<uint8_t> BuildAttackEntry(const AttackEntryPlan& plan);
std::vector<uint8_t> BuildAiEntry(const AiEntryPlan& plan);
std::vector<uint8_t> BuildCharaParamEntry(const CharaParamPlan& plan);
std::vector<uint8_t> BuildCharaScaleEntry(const CharaScalePlan& plan);
std::vector<uint8_t> BuildDemoParamEntry(const DemoParamPlan& plan);

// A "FACIAL" entry: eye and mouth patterns (a frame count, then three
// texture numbers) and entries (id, eye pattern, mouth pattern). The
// declared counts replace the real ones in the head when set.
struct FacialPatternPlan {
  int8_t frame_count = 1;
  std::array<int8_t, 3> frames = {0, 0, 0};
};
struct FacialEntryPlan {
  int32_t id = 0;
  int8_t eye = 0;
  int8_t mouth = 0;
};
struct FacialPlan {
  std::vector<FacialPatternPlan> eyes;
  std::vector<FacialPatternPlan> mouths;
  std::vector<FacialEntryPlan> entries;
  std::optional<int32_t> declared_eyes, declared_mouths, declared_entries;
};
std::vector<uint8_t> BuildFacialEntry(const FacialPlan& plan);

// "BREAK": the stage count and the effect texture index, then the stage
// entries as written (a stage's meshes and textures, each at most 7 kept
// by the layout; the counts are written as declared when set).
struct BreakStagePlan {
  std::vector<uint8_t> meshes;
  std::vector<uint8_t> textures;
  std::optional<uint8_t> declared_meshes, declared_textures;
};
struct BreakPlan {
  int32_t stage_count = 0;  // written as is
  int32_t effect_texture = 0;
  std::vector<BreakStagePlan> stages;
};
std::vector<uint8_t> BuildBreakEntry(const BreakPlan& plan);

// ------------------------------------------------------ physics records
// A costume chain entry of "physics_cos" (32 bytes).
struct PhysicsCostumeEntryPlan {
  int32_t kind = 1;  // 0 ignored, 7 sheet node, other: chain node
  int32_t chain = 0;
  int32_t index = 0;
  int32_t bone = -1;  // body model bone
  float damping = 0.9f;
  float stiffness = 0.5f;
  float lift = 0.0f;
  int32_t simulate = 1;
};
// A collision sphere record of the costume block (32 bytes).
struct PhysicsSpherePlan {
  int32_t bone_a = -1;
  int32_t bone_b = -1;
  float fraction = 0, radius = 1;
  int32_t offset_bone = -1;
  float offset_z = 0, offset_y = 0, offset_x = 0;
};
// "physics_cos": the 2132-byte costume block (skirt mode, the fourteen
// radii from 0x014, 32 sphere records at 0x44c, the entries' byte size at
// 0x84c), then the entries. declared_bytes replaces the byte size written;
// cut_to shortens the record.
struct PhysicsCosPlan {
  int32_t skirt_mode = 0;
  std::array<float, 14> radii = {};
  std::vector<PhysicsSpherePlan> spheres;  // at most 32 are written
  std::vector<PhysicsCostumeEntryPlan> entries;
  std::optional<int32_t> declared_bytes;
  std::optional<size_t> cut_to;
};
// A hair chain entry of "physics_here" (32 bytes); the bone by name in the
// hair model.
struct PhysicsHairEntryPlan {
  int32_t chain = 0;
  int32_t index = 0;
  std::string bone;
  int32_t shape_group = 0;
  float damping = 0.9f;
  float stiffness = 0.5f;
  int32_t simulate = 1;
};
// "physics_here": six header words (word 4 the entries' byte size unless
// declared), then the entries.
struct PhysicsHairPlan {
  std::array<int32_t, 6> header = {};
  std::vector<PhysicsHairEntryPlan> entries;
  std::optional<int32_t> declared_bytes;
  std::optional<size_t> cut_to;
};
// "physics_bust": 16 unread bytes, spring, damping, the box, the bone
// hashes of side 1 and side 0 (by name).
struct PhysicsBustPlan {
  float spring = 0.1f, damping = 0.8f;
  std::array<float, 3> min = {-1, -1, -1};
  std::array<float, 3> max = {1, 1, 1};
  std::string side1_bone = "bust_L";
  std::string side0_bone = "bust_R";
  std::optional<size_t> cut_to;
};
inline constexpr size_t kPhysicsCosHeadBytes = 2132;
inline constexpr size_t kPhysicsHairHeadBytes = 24;
inline constexpr size_t kPhysicsBustBytes = 56;
std::vector<uint8_t> BuildPhysicsCosEntry(const PhysicsCosPlan& plan);
std::vector<uint8_t> BuildPhysicsHairEntry(const PhysicsHairPlan& plan);
std::vector<uint8_t> BuildPhysicsBustEntry(const PhysicsBustPlan& plan);

// A skeleton for the physics: bone 0 "root" (rest 0, 0.5, 0), the trunk ("hips", "thorax",
// "neck", "head", "lback"), the limbs ("shoulder_R".."hand_L",
// "groin_R".."ankle_L"), the bust bones "bust_R" and "bust_L", skirt rows
// "skirtA_00".."skirtX_02" round the hips (rows of three, each bone 2
// below the one before) and the extra chains asked for: "<prefix>_00" on
// `parent`, then each 2 below the one before. Skinned so every bone has a
// matrix.
struct PhysicsChainBonesPlan {
  std::string prefix;
  std::string parent;
  int length = 3;
};
struct PhysicsSkeletonPlan {
  int skirt_rows = 10;
  std::vector<std::string> left_out;  // bone names not written
  std::vector<PhysicsChainBonesPlan> chains;
};
RmdPlan PhysicsSkeletonRmdPlan(const PhysicsSkeletonPlan& plan);
// A hair model: bone 0 "hair_root", then per chain c of `lengths` the
// bones "hair<c>_<i>" below it.
RmdPlan PhysicsHairRmdPlan(const std::vector<int>& lengths);

// A motion of `joints` tracks named joint0.., over `frames` frames.
MotionPlan JointMotionPlan(int joints, int frames = 4);

// A complete character: "MODEL" with hair, head, a body of bone "ido",
// "CHARA_ACC" and its model, "FACIAL", "CHARA_SCALE", "DEMO_PARAM"; "COS"
// with two bodies of 4 textures each, "COS_ACC" and "BREAK" (3 stages of
// 2 textures); "MOTION_0" with "ANIME" (body, hair and part motions bound
// by name), "ATTACK", "AI", "CHARA_PARAM" and the motions; "WEAPON_0" with
// "WEAPON_PARAM" and its model.
CharaPackagePlan CompleteCharaPackagePlan();
// The names the complete plan uses.
inline constexpr const char* kSampleAccessoryModel = "ACC_RIBBON";
inline constexpr const char* kSampleCostumeAccessoryModel = "ACC_CAPE";
inline constexpr const char* kSampleWeaponModel = "WPN_SWORD";
inline constexpr uint32_t kSamplePartKey = 0x5A11;

// Good plans with something in every part, for fixtures and corpora.
MotionSetPlan SampleMotionSetPlan(int32_t version = 114);
AttackEntryPlan SampleAttackPlan(int32_t version = 103);

// An attack entry a character can play: one attack, started by a single
// press of button A on the ground, whose motion plays `motion_id` and
// whose one window lands a single hit of `damage_rate` (tenths of the
// attack power) through a sphere of `radius` about the character's middle,
// `offset` from it in the character's own frame.
struct PlayableAttack {
  int32_t motion_id = 0;
  float radius = 120.0f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  int32_t damage_rate = 20;
};
AttackEntryPlan PlayableAttackPlan(const PlayableAttack& attack = {});

// The record entries, good and broken (one broken field each), for the
// record readers' fuzz corpus and the tool's tests. `reader` names the
// entry the bytes are: "ANIME", "ATTACK", "AI", "CHARA_PARAM",
// "CHARA_SCALE", "DEMO_PARAM" or "FACIAL"; `accepted` is whether the reader takes
// them.
struct CraftedRecordEntry {
  std::string name;
  std::string reader;
  std::vector<uint8_t> bytes;
  bool accepted;
};
std::vector<CraftedRecordEntry> CraftedCharaRecordEntries();

// Part entries, good and broken (counts that do not fit, cut records, a
// cut head), for the part-slot loader's fuzz corpus.
struct CraftedCharaEntry {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<CraftedCharaEntry> CraftedCharaPartEntries();

// Single "MODEL" cat files of whole characters (every label's entries
// under the one label), good and broken: bad "BREAK" tables, more model
// variants than the work area holds, broken part records, cut records;
// for the package loader's fuzz corpus and the tool's tests.
std::vector<CraftedCharaEntry> CraftedCharaPackages();

// Single "MODEL" cat files of the complete character with the physics
// records under that label too, good and broken (records shorter than
// they state, byte sizes past the buffers, unsorted and gapped hair
// entries, bone indices outside the skeleton); for the physics fuzz
// target's corpus.
std::vector<CraftedCharaEntry> CraftedPhysicsPackages();

}  // namespace qv::test
