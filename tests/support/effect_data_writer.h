#pragma once
// Effect data ("IFXB") and effect model resources ("FR3M") built from small
// descriptions, for the effects core's tests, fuzz corpora and the
// end-to-end script. Offsets are the format's literal byte offsets, written
// here independently of the engine's constants.
//
// A block is laid out as header (0x60 bytes), records in pre-order, area A
// (strings; it starts with an empty name, so a zero slot of base A reads
// "") and area B (the header's resource table first, then name tables,
// child tables, resource entries, key arrays and blobs).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

struct EffectKey {
  uint32_t kind = 1;  // to the next key: 0 step, 1 linear, 2 and 3 Hermite
  float out_tangent = 0.0f;
  float in_tangent = 0.0f;
  float value = 0.0f;
  float time = 0.0f;
};

// A resource entry: kind 2 keeps its target as a string in area A, kinds 3
// and 4 as bytes (the text and a terminator) in area B; others write a null
// target.
struct EffectResourcePlan {
  std::string name;
  uint32_t kind = 2;
  std::string target;
};

struct EffectRecordPlan {
  uint32_t type = 0;
  uint32_t size = 0;  // 0: the smallest record of the type
  std::string name;   // the name slot at 0x20
  std::vector<EffectRecordPlan> children;
  std::vector<std::pair<uint32_t, uint32_t>> words;
  std::vector<std::pair<uint32_t, float>> floats;
  std::vector<std::pair<uint32_t, uint8_t>> bytes;               // after the words
  std::vector<std::pair<uint32_t, std::string>> strings;         // slot (base A) -> text
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> blobs;  // slot (base B) -> bytes
  // A key-frame track: {u32 key count, unused, slot to the keys} at the
  // offset; a three-component track is three of them, 16 bytes apart.
  std::vector<std::pair<uint32_t, std::vector<EffectKey>>> tracks;
  std::vector<std::pair<uint32_t, std::array<std::vector<EffectKey>, 3>>> tracks3;
  // An embedded resource table {s32 count, unused, slot} at the offset.
  std::optional<uint32_t> resource_table_at;
  std::vector<EffectResourcePlan> resources;

  // Knobs for crafted bad files, applied after everything else.
  std::vector<std::pair<uint32_t, uint64_t>> raw_slots;  // the 8 bytes as given
  std::optional<uint32_t> child_count;                   // field 0x08
  std::optional<uint32_t> child_table_count;             // field 0x10
  std::optional<uint32_t> child_table_offset;            // low word of the slot at 0x18
};

struct EffectDataPlan {
  uint32_t magic = 0x42584649;
  uint32_t version = 0x01030101;
  uint8_t encoding = 0x40;  // 0x40: 8-bit names; others 16-bit
  uint8_t flags = 0;
  std::vector<std::string> textures;
  std::vector<std::string> models;
  std::vector<std::string> third;
  std::vector<std::string> effects;
  std::vector<EffectResourcePlan> resources;  // the block's own table
  int32_t preroll = 0;
  uint32_t word48 = 0;
  uint8_t sorted = 0;
  uint8_t alt_order = 0;
  uint8_t step_preroll = 0;
  uint8_t step_preroll2 = 0;
  uint32_t duration = 0;
  float unit_scale = 1.0f;
  EffectRecordPlan root;

  std::size_t truncate = 0;  // bytes cut from the end
  std::optional<uint32_t> area_a;
  std::optional<uint32_t> area_b;
  std::string area_a_tail;  // raw bytes that end area A, without a terminator
};

// Where the writer put things, as offsets from the block's start.
struct EffectDataLayout {
  std::vector<uint32_t> records;  // in pre-order, the root first
  uint32_t area_a = 0;
  uint32_t area_b = 0;
  uint32_t records_end = 0;
  uint32_t a_tail = 0;  // where area_a_tail starts
};

// A record of the type and name with those children, the rest left as the
// plan's defaults.
inline EffectRecordPlan EffectRecord(uint32_t type, const std::string& name,
                                     std::vector<EffectRecordPlan> children = {}) {
  EffectRecordPlan r;
  r.type = type;
  r.name = name;
  r.children = std::move(children);
  return r;
}

std::vector<uint8_t> BuildEffectData(const EffectDataPlan& plan, EffectDataLayout* layout = nullptr);

// One entry of a burst table: how many particles, at which time of a pass.
struct EffectBurstEntry {
  float count = 0.0f;
  float time = 0.0f;  // 0..1
};

// The emission fields that groups and the emitter kinds share, each written
// at the offset its record type keeps it at. Fields a type lacks (the
// group's enabled byte, sortBias and depthSort; the trail's depthSort) are
// not written; endMode is the group's only.
struct EffectEmissionPlan {
  uint8_t enabled = 1;
  uint8_t particle_loop = 0;
  uint8_t depth_sort = 0;
  uint8_t emit_loop = 0;
  uint8_t burst_loop = 0;
  int32_t start_delay = 0;
  int32_t start_delay_range = 0;
  int32_t life_base = 1;
  int32_t life_range = 0;
  uint32_t seed = 0;
  uint32_t fixed_seed = 0;
  int32_t emit_count = 1;
  int32_t emit_duration = 1;
  int32_t emit_repeats = 1;
  int32_t emit_pause = 0;
  uint32_t emit_pause_range = 0;
  int32_t burst_loops = 1;
  float sort_bias = 0.0f;
  float emit_interval = 1.0f;
  std::array<uint32_t, 3> inherit = {0, 0, 0};
  uint32_t burst_mode = 0;
  std::vector<EffectBurstEntry> bursts;  // burstCount is their number
  std::optional<uint32_t> burst_count;   // knob: a count other than theirs
  uint32_t shape_model_source = 0;
  std::string shape_model_name;  // empty: a null slot
  int32_t end_mode = 0;
};

// Adds the emission fields to a record of type 0, 2, 3, 4, 6 or 7; false
// for any other type.
bool AddEmission(EffectRecordPlan* record, const EffectEmissionPlan& emission);

// An emitter record of type 2, 3, 4, 6 or 7 that bursts `count` particles
// at the start of its first pass, each living `life_base` ticks, from a
// fixed seed: the particles a test looks at.
EffectRecordPlan BurstEmitter(uint32_t type, int32_t life_base, float count = 1.0f);

// The draw features an emitter's shader program is chosen by, each written
// at the offset its record type keeps it at (types 2, 3, 4, 6 and 7).
// Fields a type lacks are not written (the point's second layer, mode,
// soft edge, fog and screen coordinates; the model's second screen word;
// rim and lighting but on the model). Empty names leave their slots null.
struct EffectDrawFeatures {
  std::string layer1;
  std::string layer2;
  uint32_t layer2_mode = 0;
  uint8_t alpha_test = 0;
  uint8_t soft_edge = 0;
  float fog = 0.0f;
  uint32_t screen1 = 0;
  uint32_t screen2 = 0;
  uint8_t rim = 0;
  uint8_t light = 0;
};
bool AddDrawFeatures(EffectRecordPlan* record, const EffectDrawFeatures& features);

// One frame of a texture-layer pattern table.
struct EffectPatternFrame {
  int32_t ticks = 1;
  float u = 0.0f;
  float v = 0.0f;
  float width = 1.0f;
  float height = 1.0f;
};

// A pattern table header at `at`: u16 loop flag, i16 frame count, i32 total
// ticks (the frames' sum), a slot to the frames (20 bytes each; null when
// there are none).
void AddPattern(EffectRecordPlan* record, uint32_t at, bool loop,
                const std::vector<EffectPatternFrame>& frames);

// A root with a chain of `depth` groups below it.
EffectRecordPlan NestedGroups(int depth);

struct EffectModelPartPlan {
  uint32_t stride = 12;
  uint32_t vertex_count = 0;
  std::vector<uint8_t> vertices;  // written as given
  uint32_t index_count = 0;
  std::vector<uint8_t> indices;  // written as given
  std::string name;              // empty: -1
  std::string second_name;       // empty: -1
  std::array<uint8_t, 4> colour = {255, 255, 255, 255};
  float surface = 0.0f;
  std::vector<float> surface_table;
  // Knobs: raw offsets in place of the written ones.
  std::optional<uint32_t> vertex_offset;
  std::optional<uint32_t> index_offset;
  std::optional<int32_t> name_offset;
};

struct EffectModelPlan {
  uint32_t magic = 0x4d335246;
  uint32_t version = 0x23;
  std::vector<EffectModelPartPlan> parts;
  std::optional<uint8_t> part_count;  // the count byte in place of the parts' number
  std::size_t truncate = 0;
};

std::vector<uint8_t> BuildEffectModel(const EffectModelPlan& plan);

// A part of `vertices` vertices of 12 bytes and indices 0, 1, 2 repeated
// for `triangles` triangles (16-bit up to 65535 vertices, else 32-bit).
EffectModelPartPlan TriangleModelPart(uint32_t vertices, uint32_t triangles, const std::string& name);

// A vertex of a shape model: position at byte 0, normal at byte 16.
struct EffectModelVertex {
  std::array<float, 3> position = {0.0f, 0.0f, 0.0f};
  std::array<float, 3> normal = {0.0f, 0.0f, 0.0f};
};

// A part of the given vertices (`stride` bytes each, at least 28) and
// triangles, with indices of the part's own size (2 bytes up to 65535
// vertices, else 4), each triangle's area summed into the running-area
// table and the total area.
EffectModelPartPlan MeshModelPart(const std::vector<EffectModelVertex>& vertices,
                                  const std::vector<std::array<uint32_t, 3>>& triangles,
                                  uint32_t stride = 28);

}  // namespace qv::test
