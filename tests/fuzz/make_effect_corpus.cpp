// Writes effect data and effect model resources, good and crafted bad, as
// the corpora of the effect_data and effect_model fuzz targets and the files
// of the assettool effect end-to-end test.
// Also effect packs, good and crafted bad, for the effect_pack target.
// usage: make_effect_corpus FOLDER   (writes FOLDER/effect_data,
// FOLDER/effect_model and FOLDER/effect_pack)
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/effect_data_writer.h"
#include "support/effect_pack_writer.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::BuildEffectModel;
using qv::test::CorpusFile;
using qv::test::EffectDataLayout;
using qv::test::EffectDataPlan;
using qv::test::EffectKey;
using qv::test::EffectModelPlan;
using qv::test::EffectRecord;
using qv::test::EffectRecordPlan;
using qv::test::PatchU32;
using qv::test::TriangleModelPart;

// A root with three children, the first with two of its own; names in every
// table, resources of each kind, a one- and a three-component track.
EffectDataPlan Tree() {
  EffectDataPlan plan;
  plan.root = EffectRecord(0, "root",
                           {EffectRecord(0, "burst", {EffectRecord(9, "gravity"), EffectRecord(13, "pull")}),
                            EffectRecord(4, "sparks"), EffectRecord(17, "ref")});
  plan.root.tracks = {{0x108, {{1, 0, 0, 0, 0}, {2, 1, -1, 1, 0.5f}, {1, 0, 0, 0, 1}}}};
  plan.root.words = {{0x230, 1}};
  plan.root.blobs = {{0x238, qv::test::Key3Bytes({qv::test::SameKey3({1, 0, 0, 0, 0}, 1, 0.5f, 0.25f)})}};
  EffectRecordPlan& sparks = plan.root.children[1];
  sparks.strings = {{0x28, "@spark"}};
  sparks.resource_table_at = 0x120;
  sparks.resources = {{"@spark", 2, "spark"}};
  plan.textures = {"@spark", "smoke"};
  plan.models = {"ring"};
  plan.effects = {"FX_EFF_0002"};
  plan.resources = {{"smoke", 2, "smoke"}, {"ring", 3, "ring"}, {"FX_EFF_0002", 4, "FX_EFF_0002"}};
  plan.duration = 2;
  plan.unit_scale = 1.5f;
  plan.sorted = 1;
  return plan;
}

// One record of every valid type below the root.
EffectDataPlan EveryType() {
  EffectDataPlan plan;
  plan.root = EffectRecord(0, "all");
  for (uint32_t type : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 17u}) {
    plan.root.children.push_back(EffectRecord(type, "type" + std::to_string(type)));
  }
  return plan;
}

std::vector<uint8_t> Patched(const EffectDataPlan& plan,
                             void (*patch)(std::vector<uint8_t>&, const EffectDataLayout&)) {
  EffectDataLayout layout;
  std::vector<uint8_t> bytes = BuildEffectData(plan, &layout);
  patch(bytes, layout);
  return bytes;
}

uint32_t Word(const std::vector<uint8_t>& b, std::size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::vector<CorpusFile> EffectData() {
  std::vector<CorpusFile> files;
  files.push_back({"tree.ifxb", BuildEffectData(Tree())});
  EffectDataPlan wide = Tree();
  wide.encoding = 0x00;
  files.push_back({"tree_16bit.ifxb", BuildEffectData(wide)});
  files.push_back({"every_type.ifxb", BuildEffectData(EveryType())});
  EffectDataPlan deep;
  deep.root = qv::test::NestedGroups(64);
  files.push_back({"nested_64.ifxb", BuildEffectData(deep)});
  // Names for the runtime's tables: 64 of each kind are the most a table
  // holds (the fuzz target answers every referenced effect with the input
  // itself), 65 are refused.
  auto names = [](const char* stem, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
  };
  EffectDataPlan wide_names = Tree();
  wide_names.effects = names("FX_EFF_", 64);
  wide_names.models = names("model_", 64);
  wide_names.textures = names("@tex_", 64);
  files.push_back({"names_64.ifxb", BuildEffectData(wide_names)});
  // Trees for the fuzz target's test node kinds (tests/support/
  // fx_test_nodes.h), which read their words at 0x70 to 0x84: sorted and
  // ordered gathering, an effect that references itself, a creator that
  // fails, and vertex sizes past every limit.
  auto kind = [](uint32_t type, uint32_t flags, uint32_t vertices, uint32_t stride, float key) {
    EffectRecordPlan r = EffectRecord(type, "");
    r.words = {{0x70, flags}, {0x74, 2}, {0x7C, vertices}, {0x80, stride}, {0x84, 3}};
    r.floats = {{0x78, key}};
    return r;
  };
  EffectRecordPlan self = EffectRecord(17, "self");
  self.strings = {{0x28, "FX_SELF"}};
  EffectDataPlan kinds;
  kinds.root =
      EffectRecord(0, "root",
                   {kind(4, 2, 4, 8, 3.0f), EffectRecord(0, "group", {kind(2, 0, 6, 16, 1.0f), self}),
                    kind(5, 2, 1, 4, 2.0f), kind(7, 2, 3, 12, 0.5f)});
  kinds.effects = {"FX_SELF"};
  kinds.preroll = 2;
  kinds.step_preroll = 1;
  kinds.duration = 1;
  files.push_back({"kinds_tree.ifxb", BuildEffectData(kinds)});
  kinds.sorted = 1;
  kinds.alt_order = 1;
  files.push_back({"kinds_sorted.ifxb", BuildEffectData(kinds)});
  EffectDataPlan failing = kinds;
  failing.root.children[1].children[0].words[0].second = 1;
  files.push_back({"kinds_failing_creator.ifxb", BuildEffectData(failing)});
  EffectDataPlan wide_self = kinds;
  wide_self.root.children.assign(40, self);
  files.push_back({"kinds_wide_self_reference.ifxb", BuildEffectData(wide_self)});
  EffectDataPlan huge = kinds;
  huge.root.children[0].words[2].second = 0xFFFFFFFF;
  huge.root.children[0].words[3].second = 0xFFFFFFFF;
  files.push_back({"kinds_huge_vertices.ifxb", BuildEffectData(huge)});
  // Just under 4 GB of vertices: the device refuses the buffer.
  EffectDataPlan big = kinds;
  big.root.children[0].words[2].second = 0xFFFF;
  big.root.children[0].words[3].second = 0xFFFF;
  files.push_back({"kinds_vertices_4gb.ifxb", BuildEffectData(big)});
  for (const char* table : {"models", "effects", "textures"}) {
    EffectDataPlan over = Tree();
    std::vector<std::string>& list = std::string(table) == "models"    ? over.models
                                     : std::string(table) == "effects" ? over.effects
                                                                       : over.textures;
    list = names("name_", 65);
    files.push_back({std::string(table) + "_65.ifxb", BuildEffectData(over)});
  }

  // Groups and emitters with the emission fields they share, burst tables
  // and a pattern table; and more index-taking nodes than the node byte
  // table numbers.
  EffectDataPlan emitting;
  emitting.root = EffectRecord(0, "emit");
  for (uint32_t type : {0u, 2u, 3u, 4u, 6u, 7u}) {
    EffectRecordPlan r = EffectRecord(type, "emitter" + std::to_string(type));
    if (type == 0) r.children = {EffectRecord(4, "child"), EffectRecord(9, "gravity")};
    qv::test::EffectEmissionPlan e;
    e.burst_mode = type % 2;
    e.bursts = {{2.0f, 0.0f}, {4.0f, 0.5f}};
    e.fixed_seed = type == 3 ? 1 : 0;
    e.seed = 7;
    e.emit_loop = type == 4 ? 1 : 0;
    e.start_delay_range = 2;
    e.life_range = 1;
    qv::test::AddEmission(&r, e);
    if (type == 3) qv::test::AddPattern(&r, 1760, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}, {1}});
    emitting.root.children.push_back(r);
  }
  files.push_back({"nodes_emission.ifxb", BuildEffectData(emitting)});
  // Transform-inheritance words of every kind and the group, some past
  // their table, with field children and colour finishing.
  EffectDataPlan modes;
  modes.root = EffectRecord(0, "modes");
  const std::pair<uint32_t, uint32_t> inherit_words[] = {{0, 136}, {2, 356}, {3, 256},
                                                         {4, 156}, {6, 308}, {7, 288}};
  uint32_t value = 1;
  for (const auto& [type, at] : inherit_words) {
    for (uint32_t v : {value, value + 6, 18u, 0xFFFFFFFFu}) {
      EffectRecordPlan r = EffectRecord(type, "");
      r.words = {{at, v}};
      if (type == 3) {
        r.words.push_back({1680, v % 6});
        r.floats = {{416, 0.5f}};
      }
      r.children = {EffectRecord(9, "field"), EffectRecord(4, "child"), EffectRecord(13, "pull")};
      modes.root.children.push_back(r);
    }
    value += 2;
  }
  files.push_back({"steps_inherit_modes.ifxb", BuildEffectData(modes)});
  // Texture layers and colour values of quads on data that breaks their
  // timing: every cell animation with tick lengths and cell durations of
  // 0, below 0 and near the top of the range, start limits below 0,
  // pattern tables that are empty or whose frames add no time or take it
  // away, every texture, alpha and colour word up to and past its table,
  // and an alpha phase over a life of 0.
  EffectDataPlan layers;
  layers.root = EffectRecord(0, "layers");
  const int32_t timings[][3] = {{0, 0, 1}, {1, 5, 0}, {-1, -7, 2}, {0x7FFFFFFF, -1, 0x7FFFFFFF}, {3, 2, 2}};
  const std::vector<std::vector<qv::test::EffectPatternFrame>> patterns = {
      {}, {{0}, {0}}, {{-2}, {1}}, {{1, 0.0f, 0.0f, 0.5f, 0.5f}, {0x7FFFFFFF}}};
  uint32_t n = 0;
  for (uint32_t anim = 1; anim <= 13; ++anim) {
    for (const auto& t : timings) {
      EffectRecordPlan r = EffectRecord(3, "");
      qv::test::EffectEmissionPlan emission;
      emission.burst_mode = 1;
      emission.bursts = {{2.0f, 0.0f}};
      emission.life_base = static_cast<int32_t>(n % 3);
      emission.life_range = 1;
      qv::test::AddEmission(&r, emission);
      r.strings = {{64, "smoke"}};
      r.words.push_back({316, anim});
      r.words.push_back({360, 13 - anim});
      for (uint32_t at : {324u, 368u}) {
        r.words.push_back({at, static_cast<uint32_t>(t[0])});
        r.words.push_back({at + 4, static_cast<uint32_t>(t[1])});
        r.words.push_back({at + 12, static_cast<uint32_t>(t[2])});
      }
      qv::test::AddPattern(&r, 1760, n % 2 == 0, patterns[n % patterns.size()]);
      qv::test::AddPattern(&r, 1776, n % 2 == 1, patterns[(n + 1) % patterns.size()]);
      // Flip, colour scale, alpha, offset, rotation and scale words of both
      // layers, then alpha and colour, cycling through their values.
      const uint32_t words[][2] = {{320, 9}, {364, 9}, {340, 4}, {384, 4}, {344, 4}, {388, 4}, {348, 8},
                                   {392, 8}, {352, 8}, {396, 8}, {356, 8}, {400, 8}, {308, 7}, {304, 5}};
      for (const auto& w : words) r.words.push_back({w[0], (n + w[0]) % w[1]});
      r.words.push_back({312, n * 7});  // alphaPhaseRange
      r.words.push_back({516, n % 3});  // alpha inheritance mode
      r.floats.push_back({412, 0.5f});
      r.floats.push_back({1020, n % 2 == 0 ? 0.0f : 2.0f});  // a texture scale of 0
      layers.root.children.push_back(r);
      ++n;
    }
  }
  files.push_back({"quad_a_texture_layers.ifxb", BuildEffectData(layers)});
  // Every emission shape, with the shape model named (and missing), odd
  // inner ratios, sector bounds past the circle and both direction flags.
  EffectDataPlan shapes;
  shapes.root = EffectRecord(0, "shapes");
  shapes.models = {"shape_model"};
  for (uint32_t shape = 0; shape <= 9; ++shape) {
    for (uint32_t variant = 0; variant < 3; ++variant) {
      EffectRecordPlan r = EffectRecord(3, "");
      qv::test::EffectEmissionPlan emission;
      emission.emit_count = 3;
      emission.life_base = 2;
      emission.shape_model_source = variant == 2 ? 0 : 4;
      emission.shape_model_name = variant == 1 ? "absent" : "shape_model";
      qv::test::AddEmission(&r, emission);
      r.words.push_back({288, shape});
      r.words.push_back({292, 7});
      r.bytes.push_back({222, static_cast<uint8_t>(variant % 2)});
      const float inner[] = {0.0f, 1.0f, 2.5f};
      r.floats.push_back({424, inner[variant]});
      const float angles[] = {-90.0f, 720.0f, 0.0f, 400.0f};
      for (uint32_t i = 0; i < 4; ++i) r.floats.push_back({428 + 4 * i, angles[(i + variant) % 4]});
      for (uint32_t i = 0; i < 3; ++i) {
        r.floats.push_back({600 + 4 * i, static_cast<float>(i + variant)});
        r.floats.push_back({612 + 4 * i, 45.0f * static_cast<float>(i + shape)});
        r.floats.push_back({624 + 4 * i, 2.0f});
      }
      shapes.root.children.push_back(r);
    }
  }
  files.push_back({"quad_a_shapes.ifxb", BuildEffectData(shapes)});
  // The alpha phase modes over a life base of 0, with and without a phase
  // range, on one-key alpha tracks whose key sits at a NaN time or holds a
  // NaN; and the plain curve modes over the same tracks.
  EffectDataPlan phases;
  phases.root = EffectRecord(0, "phases");
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const EffectKey one_keys[] = {{1, 0, 0, 0.5f, 0}, {1, 0, 0, 0.5f, kNaN}, {1, 0, 0, kNaN, 0}};
  for (uint32_t alpha_mode : {3u, 4u, 5u, 6u}) {
    for (uint32_t phase_range : {0u, 7u}) {
      for (const EffectKey& key : one_keys) {
        EffectRecordPlan r = EffectRecord(3, "");
        qv::test::EffectEmissionPlan emission;
        emission.emit_count = 2;
        emission.life_base = 0;
        qv::test::AddEmission(&r, emission);
        r.words.push_back({308, alpha_mode});
        r.words.push_back({312, phase_range});
        r.floats.push_back({448, 0.25f});  // alpha range
        r.tracks.push_back({544, {key}});
        phases.root.children.push_back(r);
      }
    }
  }
  files.push_back({"quad_a_alpha_phase_life_0.ifxb", BuildEffectData(phases)});
  EffectDataPlan many;
  many.root = EffectRecord(0, "many");
  many.root.children.assign(1024, EffectRecord(17, ""));
  files.push_back({"nodes_past_table.ifxb", BuildEffectData(many)});
  EffectRecordPlan long_bursts = EffectRecord(3, "bursts");
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.burst_count = 100000;
  qv::test::AddEmission(&long_bursts, e);
  EffectDataPlan bursts;
  bursts.root = EffectRecord(0, "root", {long_bursts});
  files.push_back({"burst_past_area_b.ifxb", BuildEffectData(bursts)});
  // Quad records whose tracks and pattern tables the check refuses: one
  // byte short of the type's fields, a three-component track whose keys run
  // past area B, a pattern table with a negative frame count, and one whose
  // frames run past area B.
  auto quad = [](uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(3, "quad");
    r.size = size;
    r.words = {{1344, 1}};
    r.blobs = {{1352, std::vector<uint8_t>(52, 0)}};
    qv::test::AddPattern(&r, 1760, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}});
    for (const auto& w : words) r.words.push_back(w);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {r});
    return BuildEffectData(plan);
  };
  files.push_back({"quad_a_1792.ifxb", quad(1792, {})});
  files.push_back({"quad_a_1791.ifxb", quad(1791, {})});
  files.push_back({"quad_a_track_past_area_b.ifxb", quad(0, {{1344, 1u << 24}})});
  files.push_back({"quad_a_pattern_negative.ifxb", quad(0, {{1760, 1u | (0xFFFFu << 16)}})});
  files.push_back({"quad_a_pattern_past_area_b.ifxb", quad(0, {{1760, 1u | (0x7FFFu << 16)}})});
  // FxQuadB records the check refuses, and one of exactly its size: one
  // byte short, a colour track and the size track past area B, a pattern
  // table with a negative frame count.
  auto quad_b = [](uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(2, "quad b");
    r.size = size;
    r.words = {{1760, 1}, {2104, 1}};
    r.blobs = {{1768, std::vector<uint8_t>(52, 0)}, {2112, std::vector<uint8_t>(52, 0)}};
    qv::test::AddPattern(&r, 1904, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}});
    for (const auto& w : words) r.words.push_back(w);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {r});
    return BuildEffectData(plan);
  };
  files.push_back({"quad_b_2128.ifxb", quad_b(2128, {})});
  files.push_back({"quad_b_2127.ifxb", quad_b(2127, {})});
  files.push_back({"quad_b_colour_track_past_area_b.ifxb", quad_b(0, {{1760, 1u << 24}})});
  files.push_back({"quad_b_size_track_past_area_b.ifxb", quad_b(0, {{2104, 1u << 24}})});
  files.push_back({"quad_b_pattern_negative.ifxb", quad_b(0, {{1904, 1u | (0xFFFFu << 16)}})});
  // FxQuadB emitters over every colour mode and past it, with corner
  // colours out of range (NaN, above 1, below 0) and random corner tracks,
  // the size and orientation words and flags past their tables, the wide
  // vertex and both layers.
  EffectDataPlan quad_b_modes;
  quad_b_modes.root = EffectRecord(0, "quad b modes");
  quad_b_modes.textures = {"smoke"};
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 1.5f, -0.5f, 0.25f};
  for (uint32_t colour = 0; colour <= 38; ++colour) {
    EffectRecordPlan r = EffectRecord(2, "");
    qv::test::EffectEmissionPlan emission;
    emission.emit_count = 2;
    emission.life_base = 2;
    emission.depth_sort = static_cast<uint8_t>(colour % 2);
    qv::test::AddEmission(&r, emission);
    r.strings = {{64, colour % 3 == 0 ? "" : "smoke"}, {80, colour % 4 == 0 ? "" : "@smoke"}};
    r.words.push_back({404, colour});
    r.words.push_back({1840, colour % 6});
    r.words.push_back({1976, colour % 4});
    r.words.push_back({2120, colour % 8});
    r.words.push_back({2124, colour % 3});
    r.words.push_back({408, colour % 8});
    r.words.push_back({416, colour % 14});
    r.words.push_back({448, colour % 9});
    r.words.push_back({496, colour % 9});
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t base = 104 + 32 * k;
      for (uint32_t i = 0; i < 3; ++i) {
        r.floats.push_back({base + 4 * i, odd[(colour + k + i) % 4]});
        r.floats.push_back({base + 16 + 4 * i, 0.5f});
      }
      r.words.push_back({1728 + 16 * k, 2});
      r.blobs.push_back({1736 + 16 * k, std::vector<uint8_t>(104, 0)});
    }
    r.floats.push_back({1992, colour % 2 == 0 ? 1.0f : 2.0f});
    quad_b_modes.root.children.push_back(r);
  }
  files.push_back({"quad_b_modes.ifxb", BuildEffectData(quad_b_modes)});
  // Point emitters through every value (and one past) of each mode word,
  // with keys in every track, under the root and under a group; model
  // nodes named and unnamed, held, invisible and with spans whose sum
  // overflows a word.
  EffectDataPlan points;
  points.root = EffectRecord(0, "points");
  points.textures = {"spark"};
  points.models = {"ring"};
  EffectRecordPlan point_group = EffectRecord(0, "group");
  qv::test::EffectEmissionPlan group_emission;
  group_emission.emit_count = 2;
  group_emission.life_base = 3;
  qv::test::AddEmission(&point_group, group_emission);
  const std::vector<qv::test::EffectKey> point_keys = {{1, 0.0f, 0.0f, 0.5f, 0.0f},
                                                       {2, 1.0f, -1.0f, 2.0f, 1.0f}};
  for (uint32_t n = 0; n < 20; ++n) {
    EffectRecordPlan r = EffectRecord(4, "");
    qv::test::EffectEmissionPlan emission;
    emission.emit_count = 1 + n % 4;
    emission.life_base = static_cast<int32_t>(n % 5);
    emission.depth_sort = static_cast<uint8_t>(n % 2);
    qv::test::AddEmission(&r, emission);
    r.strings = {{64, n % 3 == 0 ? "@spark" : "spark"}, {80, "second"}};
    const uint32_t words[][2] = {{156, 19}, {188, 10}, {192, 16}, {196, 16}, {200, 6}, {204, 8}};
    for (const auto& w : words) r.words.push_back({w[0], (n * 3 + w[0]) % w[1]});
    r.words.push_back({208, n * 5});  // alphaPhaseRange
    r.words.push_back({316, n % 3});  // alpha inheritance mode
    r.words.push_back({568, n % 6});  // blend mode
    r.floats.push_back({220, n % 2 == 0 ? 0.0f : 0.5f});
    r.floats.push_back({224, n % 3 == 0 ? 0.0f : 0.25f});
    r.floats.push_back({252, static_cast<float>(n)});
    for (uint32_t at : {344u, 360u, 376u}) r.tracks.push_back({at, point_keys});
    for (uint32_t at : {512u, 528u, 552u}) {
      r.words.push_back({at, 2});
      r.blobs.push_back({at + 8, std::vector<uint8_t>(104, 0)});
    }
    (n % 2 == 0 ? points.root.children : point_group.children).push_back(r);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    EffectRecordPlan m = EffectRecord(5, "");
    m.strings = {{48, n == 1 ? "absent" : "ring"}, {64, n == 2 ? "@flash" : "spark"}, {80, "ring"}};
    m.words = {{316, 4},
               {512, n % 2 == 0 ? 4u : 0u},
               {152, n == 3 ? 0x7FFFFFFFu : 3u},
               {156, n == 3 ? 0x7FFFFFFFu : 1u},
               {192, n}};
    m.bytes = {{136, static_cast<uint8_t>(n != 1)}, {137, static_cast<uint8_t>(n == 2)}, {141, 1}};
    (n % 2 == 0 ? points.root.children : point_group.children).push_back(m);
  }
  points.root.children.push_back(point_group);
  files.push_back({"point_and_mesh_modes.ifxb", BuildEffectData(points)});
  // Point records the check refuses: one byte short, a one-component and a
  // three-component track past area B.
  auto point = [](uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(4, "point");
    r.size = size;
    r.words = {{376, 1}, {552, 1}};
    r.blobs = {{384, std::vector<uint8_t>(20, 0)}, {560, std::vector<uint8_t>(52, 0)}};
    for (const auto& w : words) r.words.push_back(w);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {r});
    return BuildEffectData(plan);
  };
  files.push_back({"point_588.ifxb", point(588, {})});
  files.push_back({"point_587.ifxb", point(587, {})});
  files.push_back({"point_alpha_track_past_area_b.ifxb", point(0, {{376, 1u << 24}})});
  files.push_back({"point_colour_track_past_area_b.ifxb", point(0, {{552, 1u << 24}})});
  // Trail records the check refuses, and one of exactly its size: one
  // byte short, a one-component and a three-component track past area B,
  // a pattern table with a negative frame count.
  auto trail = [](uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(7, "trail");
    r.size = size;
    r.words = {{672, 1}, {1672, 1}};
    r.blobs = {{680, std::vector<uint8_t>(20, 0)}, {1680, std::vector<uint8_t>(52, 0)}};
    qv::test::AddPattern(&r, 1768, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}});
    for (const auto& w : words) r.words.push_back(w);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {r});
    return BuildEffectData(plan);
  };
  files.push_back({"trail_1848.ifxb", trail(1848, {})});
  files.push_back({"trail_1847.ifxb", trail(1847, {})});
  files.push_back({"trail_alpha_track_past_area_b.ifxb", trail(0, {{672, 1u << 24}})});
  files.push_back({"trail_colour_track_past_area_b.ifxb", trail(0, {{1672, 1u << 24}})});
  files.push_back({"trail_pattern_negative.ifxb", trail(0, {{1768, 1u | (0xFFFFu << 16)}})});
  // GPU particle emitters whose alpha curve or cell entries run past area
  // B, or whose cell entry count is negative.
  auto gpu = [](std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(5, "gpu");
    r.words = std::move(words);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root");
    plan.root.children.push_back(r);
    return BuildEffectData(plan);
  };
  files.push_back({"gpu_alpha_curve_past_area_b.ifxb", gpu({{456, 1u << 24}})});
  files.push_back({"gpu_cells_past_area_b.ifxb", gpu({{496, 0x7FFFu << 16}})});
  files.push_back({"gpu_cells_negative.ifxb", gpu({{496, 0x8000u << 16}})});
  // Trail emitters through every value (and one past) of each point and
  // trail value word, the width and facing modes, subdivision on and off,
  // colours out of range, the wide vertex and both layers, under the root
  // and under a group.
  EffectDataPlan trails;
  trails.root = EffectRecord(0, "trails");
  trails.textures = {"smoke"};
  EffectRecordPlan trail_group = EffectRecord(0, "group");
  qv::test::AddEmission(&trail_group, group_emission);
  for (uint32_t n = 0; n < 20; ++n) {
    EffectRecordPlan r = EffectRecord(7, "");
    qv::test::EffectEmissionPlan emission;
    emission.emit_count = 1 + n % 3;
    emission.life_base = static_cast<int32_t>(n % 4);
    emission.life_range = static_cast<int32_t>(n % 3);
    emission.particle_loop = static_cast<uint8_t>(n % 2);
    qv::test::AddEmission(&r, emission);
    r.strings = {{64, n % 3 == 0 ? "" : "smoke"}, {80, n % 4 == 0 ? "" : "@smoke"}};
    const uint32_t words[][2] = {{288, 19}, {320, 10}, {324, 16}, {328, 15}, {332, 16}, {336, 14},
                                 {340, 8},  {348, 14}, {352, 10}, {372, 5},  {376, 5},  {380, 9},
                                 {384, 9},  {388, 9},  {392, 14}, {396, 10}, {416, 5},  {420, 5},
                                 {424, 9},  {428, 9},  {432, 9},  {1704, 6}, {1840, 4}, {1844, 3}};
    for (const auto& w : words) r.words.push_back({w[0], (n * 7 + w[0]) % w[1]});
    r.words.push_back({580, n % 3});
    r.words.push_back({1688, n % 6});
    r.floats.push_back({536, n % 3 == 0 ? 0.0f : 10.0f * static_cast<float>(n % 5)});
    r.floats.push_back({540, static_cast<float>(n % 2)});
    r.floats.push_back({476, 1.0f});
    r.floats.push_back({104, odd[n % 4]});
    r.floats.push_back({136, odd[(n + 1) % 4]});
    for (uint32_t at : {608u, 624u, 640u, 656u, 672u}) r.tracks.push_back({at, point_keys});
    for (uint32_t at : {1352u, 1384u, 1416u, 1624u, 1640u}) {
      r.words.push_back({at, 2});
      r.blobs.push_back({at + 8, std::vector<uint8_t>(104, 0)});
    }
    qv::test::AddPattern(&r, 1768, n % 2 == 0, {{2, 0.0f, 0.0f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 0.5f, 0.5f}});
    (n % 2 == 0 ? trails.root.children : trail_group.children).push_back(r);
  }
  trails.root.children.push_back(trail_group);
  files.push_back({"trail_modes.ifxb", BuildEffectData(trails)});
  // Model-particle records the check refuses, and one of exactly its
  // size: one byte short, a one-component and a three-component track past
  // area B, a pattern table with a negative frame count.
  auto model = [](uint32_t size, std::vector<std::pair<uint32_t, uint32_t>> words) {
    EffectRecordPlan r = EffectRecord(6, "model");
    r.size = size;
    r.words = {{640, 1}, {1728, 1}};
    r.blobs = {{648, std::vector<uint8_t>(20, 0)}, {1736, std::vector<uint8_t>(52, 0)}};
    r.strings = {{64, "cube"}};
    qv::test::AddPattern(&r, 1824, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}});
    for (const auto& w : words) r.words.push_back(w);
    EffectDataPlan plan;
    plan.models = {"cube"};
    plan.root = EffectRecord(0, "root", {r});
    return BuildEffectData(plan);
  };
  files.push_back({"model_1904.ifxb", model(1904, {})});
  files.push_back({"model_1903.ifxb", model(1903, {})});
  files.push_back({"model_alpha_track_past_area_b.ifxb", model(0, {{640, 1u << 24}})});
  files.push_back({"model_colour_track_past_area_b.ifxb", model(0, {{1728, 1u << 24}})});
  files.push_back({"model_pattern_negative.ifxb", model(0, {{1824, 1u | (0xFFFFu << 16)}})});
  // Model-particle emitters through every orientation mode and sub-mode
  // (and one past), every value (and one past) of the value words, shared
  // and per-part textures, depth sorting, named and unnamed models, under
  // the root and under a group.
  EffectDataPlan model_plan;
  model_plan.root = EffectRecord(0, "models");
  model_plan.models = {"cube"};
  model_plan.textures = {"smoke"};
  EffectRecordPlan model_group = EffectRecord(0, "group");
  qv::test::AddEmission(&model_group, group_emission);
  for (uint32_t n = 0; n < 24; ++n) {
    EffectRecordPlan r = EffectRecord(6, "");
    qv::test::EffectEmissionPlan emission;
    emission.emit_count = 1 + n % 3;
    emission.life_base = static_cast<int32_t>(n % 4);
    emission.particle_loop = static_cast<uint8_t>(n % 2);
    emission.depth_sort = static_cast<uint8_t>(n % 3 == 1);
    qv::test::AddEmission(&r, emission);
    r.strings = {{64, n % 5 == 4 ? "" : (n % 5 == 3 ? "absent" : "cube")},
                 {80, n % 3 == 0 ? "" : "@smoke"},
                 {96, n % 4 == 0 ? "" : "smoke"}};
    const uint32_t words[][2] = {{308, 19}, {340, 10}, {344, 16}, {348, 15}, {352, 30}, {356, 6},
                                 {360, 8},  {368, 14}, {372, 10}, {392, 5},  {396, 5},  {400, 9},
                                 {404, 9},  {408, 9},  {412, 14}, {416, 10}, {436, 5},  {440, 5},
                                 {444, 9},  {448, 9},  {452, 9},  {1896, 7}, {1900, 3}};
    for (const auto& w : words) r.words.push_back({w[0], (n * 7 + w[0]) % w[1]});
    r.words.push_back({1896, n % 7});
    r.words.push_back({580, n % 3});
    r.words.push_back({1744, n % 6});
    r.floats.push_back({476, 1.0f});
    r.floats.push_back({120, odd[n % 4]});
    r.floats.push_back({136, odd[(n + 1) % 4]});
    r.floats.push_back({724, odd[(n + 2) % 4]});
    for (uint32_t at : {608u, 624u, 640u}) r.tracks.push_back({at, point_keys});
    for (uint32_t at : {1392u, 1408u, 1424u, 1488u, 1696u, 1712u}) {
      r.words.push_back({at, 2});
      r.blobs.push_back({at + 8, std::vector<uint8_t>(104, 0)});
    }
    qv::test::AddPattern(&r, 1824, n % 2 == 0, {{2, 0.0f, 0.0f, 0.5f, 0.5f}, {1, 0.5f, 0.5f, 0.5f, 0.5f}});
    (n % 2 == 0 ? model_plan.root.children : model_group.children).push_back(r);
  }
  model_plan.root.children.push_back(model_group);
  files.push_back({"model_modes.ifxb", BuildEffectData(model_plan)});
  // Force fields of every type under a quad and under a group: enabled
  // ones with constants, enabled ones with every mode word on a track,
  // disabled ones; then degenerate ones (a zero axis, a sphere collider
  // whose particle sits at its centre, a plane along the step, equal and
  // reversed target ages, NaN strengths); then a field record one byte
  // short and one whose track runs past area B.
  struct FieldRow {
    uint32_t type, enabled_at, size;
    std::vector<uint32_t> modes, tracks1, tracks3;
  };
  const FieldRow field_rows[] = {
      {9, 56, 136, {80, 104}, {88}, {120}},
      {10, 57, 224, {84, 184, 216, 220}, {200}, {136, 152, 168}},
      {11, 57, 212, {88, 152, 156, 208}, {176, 192}, {120, 136}},
      {12, 57, 172, {80, 128, 132, 168}, {96, 112}, {152}},
      {13, 56, 104, {76}, {88}, {}},
      {14, 57, 208, {100, 200, 204}, {}, {152, 168, 184}},
      {15, 73, 200, {180}, {}, {184}},
  };
  const std::vector<EffectKey> keys1 = {{1, 0, 0, 0.5f, 0.0f}, {1, 0, 0, 2.0f, 1.0f}};
  auto field = [&](const FieldRow& row, uint8_t enabled, uint32_t mode) {
    EffectRecordPlan r = EffectRecord(row.type, "field");
    r.size = row.size;
    r.bytes = {{row.enabled_at, enabled}, {57, 1}, {59, 1}, {60, 1}};
    for (uint32_t at = 72; at + 4 <= row.size && at < 100; at += 4) r.words.push_back({at, 1});
    for (uint32_t at : row.modes) r.words.push_back({at, mode});
    for (uint32_t at : row.tracks1) r.tracks.push_back({at, keys1});
    for (uint32_t at : row.tracks3) {
      std::vector<uint8_t> keys(2 * 52, 0);
      for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 3; ++c) {
          const uint32_t linear = 1;
          const float v = static_cast<float>(k + c);
          std::memcpy(keys.data() + 52 * k + 4 * c, &linear, 4);
          std::memcpy(keys.data() + 52 * k + 36 + 4 * c, &v, 4);
        }
        const float t = static_cast<float>(k);
        std::memcpy(keys.data() + 52 * k + 48, &t, 4);
      }
      r.words.push_back({at, 2});
      r.blobs.push_back({at + 8, keys});
    }
    if (row.type == 15) {
      r.strings = {{48, "shape"}};
      r.words.push_back({100, mode == 1 ? 4u : 2u});
      r.floats = {{124, 0.2f}, {128, 0.6f}, {132, 1.0f}, {136, 1.0f}, {140, 1.0f}, {156, 1.0f}};
    }
    r.floats.push_back({row.type == 9 ? 84u : row.type == 10 ? 188u : row.type == 11 ? 160u : 84u, 1.5f});
    return r;
  };
  auto with_fields = [&](std::vector<EffectRecordPlan> fields) {
    qv::test::EffectEmissionPlan e;
    e.burst_mode = 1;
    e.bursts = {{3.0f, 0.0f}, {2.0f, 0.5f}};
    e.life_base = 2;
    EffectRecordPlan q = EffectRecord(3, "quad");
    qv::test::AddEmission(&q, e);
    q.children = fields;
    EffectRecordPlan g = EffectRecord(0, "group");
    qv::test::AddEmission(&g, e);
    g.children = fields;
    g.children.push_back(q);
    EffectDataPlan plan;
    plan.models = {"shape"};
    plan.root = EffectRecord(0, "root", {q, g});
    return BuildEffectData(plan);
  };
  std::vector<EffectRecordPlan> every;
  for (const FieldRow& row : field_rows) {
    every.push_back(field(row, 1, 0));
    every.push_back(field(row, 1, 1));
    every.push_back(field(row, 0, 1));
  }
  files.push_back({"fields_every_type.ifxb", with_fields(every)});
  EffectRecordPlan zero_axis = field(field_rows[2], 1, 0);
  zero_axis.floats.push_back({104, 0.0f});
  EffectRecordPlan at_centre = field(field_rows[5], 1, 0);
  at_centre.words = {{84, 1}};
  at_centre.floats = {{104, 1.0f}};
  EffectRecordPlan along = field(field_rows[5], 1, 0);
  along.words = {{84, 0}, {88, 2}};
  EffectRecordPlan equal_ages = field(field_rows[6], 1, 0);
  equal_ages.floats = {{124, 0.5f}, {128, 0.5f}};
  EffectRecordPlan reversed_ages = field(field_rows[6], 1, 0);
  reversed_ages.floats = {{124, 0.7f}, {128, 0.1f}};
  EffectRecordPlan nan_strength = field(field_rows[3], 1, 0);
  nan_strength.floats.push_back({84, std::nanf("")});
  files.push_back({"fields_degenerate.ifxb",
                   with_fields({zero_axis, at_centre, along, equal_ages, reversed_ages, nan_strength})});
  EffectRecordPlan short_field = field(field_rows[1], 1, 0);
  short_field.size = 223;
  files.push_back({"field_below_size.ifxb", with_fields({short_field})});
  EffectRecordPlan long_track = field(field_rows[0], 1, 1);
  long_track.words.push_back({120, 1u << 24});
  files.push_back({"field_track_past_area_b.ifxb", with_fields({long_track})});

  EffectDataPlan p = Tree();
  p.magic = 0x42584648;
  files.push_back({"bad_magic.ifxb", BuildEffectData(p)});
  p = Tree();
  p.version = 0x01030100;
  files.push_back({"bad_version.ifxb", BuildEffectData(p)});
  std::vector<uint8_t> cut = BuildEffectData(Tree());
  cut.resize(0x50);
  files.push_back({"header_cut.ifxb", cut});
  cut = BuildEffectData(Tree());
  cut.resize(cut.size() - 40);
  files.push_back({"areas_cut.ifxb", cut});
  p = Tree();
  p.area_a = 0x1000000;
  files.push_back({"area_past_end.ifxb", BuildEffectData(p)});
  p = Tree();
  p.root.children[2].size = 0x20;
  files.push_back({"record_below_header.ifxb", BuildEffectData(p)});
  p = Tree();
  p.root.children[1].size = 0x100;
  files.push_back({"record_below_fields.ifxb", BuildEffectData(p)});
  files.push_back(
      {"record_past_end.ifxb", Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         PatchU32(b, l.records[0] + 4, 0x1000000);
       })});
  p = Tree();
  p.root.child_table_count = 2;
  files.push_back({"child_counts_differ.ifxb", BuildEffectData(p)});
  p = Tree();
  p.root.child_count = 4000;
  p.root.child_table_count = 4000;
  files.push_back({"children_past_end.ifxb", BuildEffectData(p)});
  p = Tree();
  p.root.child_table_offset = 0x1000000;
  files.push_back({"child_table_outside.ifxb", BuildEffectData(p)});
  files.push_back(
      {"child_table_overlap.ifxb", Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         PatchU32(b, l.records[1] + 0x18, Word(b, l.records[0] + 0x18));
       })});
  p = Tree();
  p.root.raw_slots = {{0x28, 0x100000}};
  files.push_back({"string_slot_outside.ifxb", BuildEffectData(p)});
  p = Tree();
  p.root.children[1].raw_slots = {{0x150, 0x100000}};
  files.push_back({"data_slot_outside.ifxb", BuildEffectData(p)});
  p = Tree();
  p.area_a_tail = "tail";
  files.push_back(
      {"unterminated_string.ifxb", Patched(p, [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         PatchU32(b, l.records[5] + 0x28, l.a_tail - l.area_a);
         PatchU32(b, l.records[5] + 0x2C, 0);
       })});
  deep.root = qv::test::NestedGroups(65);
  files.push_back({"nested_65.ifxb", BuildEffectData(deep)});
  p = Tree();
  p.root.children[2].type = 8;
  files.push_back({"unknown_type.ifxb", BuildEffectData(p)});
  p = Tree();
  p.flags = 1;
  files.push_back({"marked_relocated.ifxb", BuildEffectData(p)});
  files.push_back(
      {"name_table_outside.ifxb", Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout&) {
         PatchU32(b, 0x24, 0x100000);
       })});
  files.push_back({"name_table_under_child_table.ifxb",
                   Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
                     PatchU32(b, 0x20, Word(b, l.records[0] + 0x18));
                   })});
  files.push_back(
      {"resource_count_huge.ifxb", Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         PatchU32(b, l.area_b, 0x10000);
       })});
  files.push_back(
      {"records_into_areas.ifxb", Patched(Tree(), [](std::vector<uint8_t>& b, const EffectDataLayout& l) {
         PatchU32(b, 0x58, l.records_end - 8);
       })});
  return files;
}

std::vector<CorpusFile> EffectModels() {
  EffectModelPlan good;
  good.parts.push_back(TriangleModelPart(4, 2, "body"));
  good.parts.push_back(TriangleModelPart(3, 1, "blade"));
  good.parts[0].second_name = "body_lod";
  good.parts[0].colour = {255, 128, 0, 64};
  std::vector<CorpusFile> files;
  files.push_back({"two_parts.fr3m", BuildEffectModel(good)});
  files.push_back({"no_parts.fr3m", BuildEffectModel({})});
  EffectModelPlan p = good;
  p.magic = 0x4d335247;
  files.push_back({"bad_magic.fr3m", BuildEffectModel(p)});
  p = good;
  p.version = 0x24;
  files.push_back({"bad_version.fr3m", BuildEffectModel(p)});
  p = good;
  p.truncate = 1u << 20;
  files.push_back({"empty.fr3m", BuildEffectModel(p)});
  std::vector<uint8_t> cut = BuildEffectModel(good);
  cut.resize(0x20);
  files.push_back({"header_cut.fr3m", cut});
  p = good;
  p.part_count = 200;
  files.push_back({"parts_past_end.fr3m", BuildEffectModel(p)});
  p = good;
  p.parts[1].vertex_offset = 0x100000;
  files.push_back({"vertices_past_end.fr3m", BuildEffectModel(p)});
  p = good;
  p.parts[1].index_offset = 0x10000000;
  files.push_back({"indices_past_end.fr3m", BuildEffectModel(p)});
  p = good;
  p.parts[0].name_offset = 0x7FFFFFF0;
  files.push_back({"name_past_end.fr3m", BuildEffectModel(p)});
  p = good;
  p.truncate = 2;
  files.push_back({"surface_cut.fr3m", BuildEffectModel(p)});

  // Shape models: a good one, then parts the shapes cannot read.
  using qv::test::EffectModelVertex;
  using qv::test::MeshModelPart;
  const std::vector<EffectModelVertex> three = {
      {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 3, 4}}, {{0, 0, 1}, {0, 0, 0}}};
  EffectModelPlan shape;
  shape.parts.push_back(MeshModelPart(three, {{0, 1, 2}, {2, 1, 0}}));
  files.push_back({"shape_mesh.fr3m", BuildEffectModel(shape)});
  struct Bad {
    const char* name;
    qv::test::EffectModelPartPlan part;
  };
  const Bad bad[] = {
      {"shape_no_vertices.fr3m", MeshModelPart({}, {})},
      {"shape_no_triangles.fr3m", MeshModelPart(three, {})},
      {"shape_index_past_vertices.fr3m", MeshModelPart(three, {{0, 1, 3}})},
      {"shape_stride_12.fr3m", MeshModelPart(three, {{0, 1, 2}}, 12)},
      {"shape_zero_area.fr3m", MeshModelPart({three[0], three[0], three[0]}, {{0, 1, 2}, {1, 2, 0}})},
  };
  for (const Bad& b : bad) {
    EffectModelPlan m;
    m.parts = {b.part};
    files.push_back({b.name, BuildEffectModel(m)});
  }
  // A running-area table that falls and a total area of NaN.
  p = shape;
  p.parts[0].surface_table = {5.0f, 1.0f};
  p.parts[0].surface = std::nanf("");
  files.push_back({"shape_area_table_falls.fr3m", BuildEffectModel(p)});
  return files;
}

// Packs of two effects, a model and two textures, then crafted: table
// counts past the entry or negative, names without terminators or with
// lengths outside the field, second texts of the wrong columns, counts
// outside 1..99, effect entries whose data is not effect data, and cut
// files.
std::vector<CorpusFile> EffectPacks() {
  using qv::test::BuildEffectPack;
  using qv::test::EffectPackEffect;
  using qv::test::EffectPackPlan;
  EffectPackPlan good;
  good.textures = {"glow", "smoke"};
  good.models = {{"FX_EFF_MODEL", "spark", {1, 2, 3, 4}}};
  good.effects = {EffectPackEffect(72, false, 2, BuildEffectData(Tree())),
                  EffectPackEffect(76, true, 1, BuildEffectData(Tree()))};
  std::vector<CorpusFile> files;
  files.push_back({"good.cat", BuildEffectPack(good)});
  struct Craft {
    const char* name;
    void (*edit)(EffectPackPlan&);
  };
  const Craft crafts[] = {
      {"table_count_past_entry.cat", [](EffectPackPlan& p) { p.table_count = 100000; }},
      {"table_count_negative.cat", [](EffectPackPlan& p) { p.table_count = -5; }},
      {"table_count_max.cat", [](EffectPackPlan& p) { p.table_count = 0x7fffffff; }},
      {"name_unterminated.cat",
       [](EffectPackPlan& p) {
         p.textures = {std::string(32, 'n'), "smoke"};
         p.name_lengths = {32, 5};
       }},
      {"name_lengths_outside.cat",
       [](EffectPackPlan& p) {
         p.name_lengths = {-100, 0x7fffffff};
       }},
      {"no_texture_object.cat", [](EffectPackPlan& p) { p.texture_object = false; }},
      {"no_texture_table.cat", [](EffectPackPlan& p) { p.texture_table = false; }},
      {"text_narrow.cat", [](EffectPackPlan& p) { p.text_stride = 4; }},
      {"text_shifted.cat", [](EffectPackPlan& p) { p.effects[0].text = "72 xx 2"; }},
      {"text_letters.cat", [](EffectPackPlan& p) { p.effects[0].text = " 7a 2D  3"; }},
      {"text_empty.cat", [](EffectPackPlan& p) { p.effects[0].text = ""; }},
      {"text_long.cat", [](EffectPackPlan& p) { p.effects[0].text = std::string(200, '9'); }},
      {"count_zero.cat", [](EffectPackPlan& p) { p.effects[0].text = " 72 xx  0"; }},
      {"count_negative.cat", [](EffectPackPlan& p) { p.effects[0].text = " 72 xx -5"; }},
      {"effect_not_data.cat",
       [](EffectPackPlan& p) {
         p.effects[0].data = {1, 2, 3};
       }},
      {"effect_empty.cat", [](EffectPackPlan& p) { p.effects[1].data.clear(); }},
      {"model_no_text.cat", [](EffectPackPlan& p) { p.models[0].text = ""; }},
      {"same_name_twice.cat", [](EffectPackPlan& p) { p.effects.push_back(p.effects[0]); }},
  };
  for (const Craft& c : crafts) {
    EffectPackPlan p = good;
    c.edit(p);
    files.push_back({c.name, BuildEffectPack(p)});
  }
  const std::vector<uint8_t> whole = BuildEffectPack(good);
  for (size_t cut : {size_t{0}, size_t{16}, whole.size() / 2, whole.size() - 1}) {
    files.push_back(
        {"cut_" + std::to_string(cut) + ".cat", std::vector<uint8_t>(whole.begin(), whole.begin() + cut)});
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_effect_corpus FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  const bool ok = qv::test::WriteCorpusFolder(folder + "/effect_data", EffectData()) &&
                  qv::test::WriteCorpusFolder(folder + "/effect_model", EffectModels()) &&
                  qv::test::WriteCorpusFolder(folder + "/effect_pack", EffectPacks());
  return ok ? 0 : 1;
}
