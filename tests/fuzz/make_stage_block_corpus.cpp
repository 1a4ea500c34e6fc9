// Writes the stage's whole blocks, good and broken, as the corpora of the
// stage_events, enemy_groups, field_objects and field_build fuzz targets:
// event blocks with a field package's "data" entry, enemy blocks of both
// data versions, field-object blocks naming the fuzz package's models, and
// whole field packages. The layout writer's crafted record runs join each
// family's corpus as blocks that count more records than they hold.
// usage: make_stage_block_corpus FOLDER   (writes FOLDER/stage_events,
// FOLDER/enemy_groups, FOLDER/field_objects and FOLDER/field_build)
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "fuzz/field_fuzz_package.h"
#include "support/stage_layout_writer.h"

namespace {

using qv::test::AdvEventSection;
using qv::test::AppearOut2Section;
using qv::test::AppearOutSection;
using qv::test::BoxSection;
using qv::test::BuildFieldEventEntry;
using qv::test::BuildLayoutBlock;
using qv::test::CameraOutSection;
using qv::test::CorpusFile;
using qv::test::EffectOutSection;
using qv::test::EndOutSection;
using qv::test::EnemyGroupMemberPlan;
using qv::test::EnemyMembersSection;
using qv::test::EventValueSection;
using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::LayoutLinkPlan;
using qv::test::LayoutSectionPlan;
using qv::test::MissionOutSection;
using qv::test::ObjectOutSection;
using qv::test::PatchU32;
using qv::test::PosRoomSection;
using qv::test::SphereSection;
using qv::test::StageLayoutRecordPlan;
using qv::test::WarpFloorSection;

// The scale is the same for every record; cases differ by name, sections and position, which
// defaults to the origin.
StageLayoutRecordPlan Record(const std::string& name, std::vector<LayoutSectionPlan> sections,
                             std::array<float, 3> position = {}) {
  StageLayoutRecordPlan p;
  p.name = name;
  p.position = position;
  p.scale = {100.0f, 200.0f, 100.0f};
  p.sections = std::move(sections);
  return p;
}

// The link shared by sections that need no special values; a section that needs others spells its
// link out, as the EndOutSection calls do with a nonzero fourth field.
LayoutLinkPlan InArea() { return {0, "", -1, 0, 0}; }

// Drops bytes from the end. The comparison keeps the unsigned subtraction from wrapping: 12 bytes
// less 9 leaves 3, while 12 less 20 gives an empty vector.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
  bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
  return bytes;
}

// A layout-record run of the family as a block counting eight records.
std::vector<std::vector<uint8_t>> RunBlocks(uint8_t family) {
  std::vector<std::vector<uint8_t>> blocks;
  for (const auto& run : qv::test::CraftedLayoutRecordRuns()) {
    // The first byte of a run is its family tag. Empty runs are skipped first, since they have no
    // byte to read.
    if (run.bytes.empty() || run.bytes[0] != family) continue;
    // The little-endian count 8 takes the place of the tag, so a run {2, a, b} becomes {8, 0, 0,
    // 0, a, b}.
    std::vector<uint8_t> block{8, 0, 0, 0};
    block.insert(block.end(), run.bytes.begin() + 1, run.bytes.end());
    blocks.push_back(block);
  }
  return blocks;
}

// ------------------------------------------------------------------ events

std::vector<uint8_t> EventInput(uint8_t flags, const std::vector<uint8_t>& scene,
                                const std::vector<uint8_t>& entry, int64_t length = -1) {
  // Input layout: one flags byte, four bytes of scene length, the scene block, then the field
  // entry, which runs to the end.
  std::vector<uint8_t> out{flags};
  // A negative length means the scene's true size; any other value is written as given, so a case
  // can state a length that does not match its bytes.
  const auto n = static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(scene.size()));
  // Lowest byte first: 0x7FFFFFFF is written as FF FF FF 7F.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  out.insert(out.end(), scene.begin(), scene.end());
  out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

std::vector<CorpusFile> EventFiles() {
  const std::vector<StageLayoutRecordPlan> stage = {
      Record("Start", {}),
      Record("Start1", {}, {500, 0, 0}),
      Record("CosBreakPos", {}),
      Record("AreaCheck2", {AppearOutSection(InArea())}),
      Record("AreaAdv", {AdvEventSection("adv_0101", InArea())}),
      Record("AreaFloor", {WarpFloorSection(2, 1, InArea())}),
      Record("AreaMission", {MissionOutSection(1, 2, 3, InArea())}),
      Record("AreaState", {EventValueSection("StateChange", 2, InArea())}),
      Record("Effect", {EffectOutSection(0, 1)}),
      Record("AreaWarp", {PosRoomSection(1, 2, "room02"), EndOutSection({0, "", -1, 3, 0})}),
  };
  // The field has its own records beside the stage's, built below both with and without the
  // version header so that the same content is read in both forms.
  const std::vector<StageLayoutRecordPlan> field = {Record("ClearPos", {}, {7, 0, 0}),
                                                    Record("Start3", {AppearOut2Section(1, InArea())})};
  const std::vector<uint8_t> scene = BuildLayoutBlock(stage);
  const std::vector<uint8_t> versioned = BuildFieldEventEntry(field, true);
  const std::vector<uint8_t> plain = BuildFieldEventEntry(field, false);
  std::vector<uint8_t> scene_past = scene;
  // The record count is the first word of a block. This one claims 5000 where ten records follow.
  PatchU32(scene_past, 0, 5000);
  std::vector<uint8_t> scene_negative = scene;
  PatchU32(scene_negative, 0, 0x80000000u);
  std::vector<uint8_t> field_past = versioned;
  // In a versioned entry the count comes after a nine-byte header, hence offset 9 rather than 0.
  // The field_version_header_alone case keeps just those nine bytes.
  PatchU32(field_past, 9, 0x7FFFFFFFu);
  const std::vector<uint8_t> long_adv =
      BuildLayoutBlock({Record("AreaAdv", {AdvEventSection(std::string(20, 'a'), InArea())})});
  // The value is 7: bit 0 set, and 3 in the bits above it. The stage_alone case passes 0 with an
  // empty entry.
  const uint8_t kField = 1 | (3 << 1);

  std::vector<CorpusFile> files = {
      {"stage_and_versioned_field", EventInput(kField, scene, versioned)},
      {"stage_and_plain_field", EventInput(kField, scene, plain)},
      {"stage_alone", EventInput(0, scene, {})},
      {"field_without_data", EventInput(kField, scene, {})},
      {"stage_count_past_its_bytes", EventInput(kField, scene_past, versioned)},
      {"stage_count_negative", EventInput(kField, scene_negative, versioned)},
      {"field_count_past_its_bytes", EventInput(kField, scene, field_past)},
      {"stage_record_cut", EventInput(kField, Cut(scene, 7), versioned)},
      {"field_record_cut", EventInput(kField, scene, Cut(versioned, 5))},
      {"field_version_header_alone", EventInput(kField, scene, Cut(versioned, versioned.size() - 9))},
      {"stage_block_of_two_bytes", EventInput(kField, {1, 0}, versioned)},
      {"stage_block_empty", EventInput(kField, {}, plain)},
      {"length_past_the_input", EventInput(kField, scene, {}, 0x7FFFFFFF)},
      {"adv_name_of_20", EventInput(kField, long_adv, versioned)},
  };
  int i = 0;
  // The runs stand in for the scene block and are paired with an intact field entry, so the damage
  // is confined to the stage side.
  for (const auto& block : RunBlocks(2))
    files.push_back({"layout_run_" + std::to_string(i++), EventInput(kField, block, plain)});
  return files;
}

// ----------------------------------------------------------------- enemies

EnemyGroupMemberPlan Member(const std::string& id, int32_t count) {
  // The other fields keep their defaults; EnemyFiles changes the drop and variant fields on single
  // members afterwards.
  EnemyGroupMemberPlan m;
  m.id = id;
  m.count = count;
  return m;
}

// The leading byte tells which data version the block is in: 1 for version 100, 0 for version 101.
// No length is needed, as the block takes all the rest.
std::vector<uint8_t> EnemyInput(bool version_100, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> out{static_cast<uint8_t>(version_100 ? 1 : 0)};
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

std::vector<CorpusFile> EnemyFiles() {
  const LayoutLinkPlan appear{6, "", -1, 0, 0};
  // The list mixes a count of 0 with an id that comes twice, en01 with counts 2 and 1.
  std::vector<EnemyGroupMemberPlan> five = {Member("en01", 2), Member("en02", 0), Member("en_vs", 1),
                                            Member("en03", 3), Member("en01", 1)};
  five[3].has_drop = 1;
  five[3].drop_kind = 2;
  five[1].variant = "b";
  // Builds the same three groups with or without the drop data, the difference between the two
  // versions. It captures the members by reference, so it must be called after the edits above and
  // while they live.
  auto groups = [&](bool drops) {
    return std::vector<StageLayoutRecordPlan>{
        Record("EnmSolo", {EnemyMembersSection("Solo", {Member("en01", 1)}, appear, 0, drops)}),
        Record("EnmGroup3",
               {EnemyMembersSection("Group", five, {0, "", -1, 0, 0}, 1, drops),
                AppearOut2Section(1, InArea()), EndOutSection({0, "", -1, 5, 0})},
               {1000, 0, 1000}),
        Record("EnmBoss",
               {EnemyMembersSection("Solo", {Member("boss01", 1)}, {3, "Boss", -1, 0, 0}, 0, drops)}),
    };
  };
  const std::vector<uint8_t> v101 = BuildLayoutBlock(groups(true));
  const std::vector<uint8_t> v100 = BuildLayoutBlock(groups(false));
  std::vector<uint8_t> past = v101;
  PatchU32(past, 0, 100000);
  std::vector<uint8_t> negative = v101;
  // All bits set reads as -1 when the count is taken as signed.
  PatchU32(negative, 0, 0xFFFFFFFFu);
  std::vector<StageLayoutRecordPlan> many;
  // Forty records share one name but hold forty different member ids, en0 to en39.
  for (int i = 0; i < 40; ++i)
    many.push_back(Record(
        "EnmSolo", {EnemyMembersSection("Solo", {Member("en" + std::to_string(i), 1)}, appear, 0, true)}));
  // In v101_read_as_v100 the version byte disagrees with the block on purpose, so the records are
  // read at the wrong size.
  std::vector<CorpusFile> files = {
      {"groups_v101", EnemyInput(false, v101)},
      {"groups_v100", EnemyInput(true, v100)},
      {"v101_read_as_v100", EnemyInput(true, v101)},
      {"count_past_its_bytes", EnemyInput(false, past)},
      {"count_negative", EnemyInput(false, negative)},
      {"record_cut", EnemyInput(false, Cut(v101, 6))},
      {"count_alone", EnemyInput(false, {3, 0, 0, 0})},
      {"forty_kinds", EnemyInput(false, BuildLayoutBlock(many))},
  };
  int i = 0;
  // Family 4 runs go out with the version 100 byte and family 3 runs without it. The counter is
  // not reset between families, otherwise the second would reuse the first one's file names.
  for (uint8_t family : {3, 4}) {
    for (const auto& block : RunBlocks(family))
      files.push_back({"layout_run_" + std::to_string(i++), EnemyInput(family == 4, block)});
  }
  return files;
}

// ----------------------------------------------------------- field objects

std::vector<CorpusFile> ObjectFiles() {
  // The names crate and door each come twice with different sections, so records that share a name
  // are covered.
  const std::vector<StageLayoutRecordPlan> objects = {
      Record("crate", {SphereSection(10.0f), ObjectOutSection(1, 3, 2, 1, 0), AppearOutSection(InArea())}),
      Record("crate", {BoxSection({40, 30, 40}), EndOutSection({2, "", -1, 1, 0})}, {300, 0, 0}),
      Record("door", {BoxSection({400, 300, 40}), CameraOutSection(1)}, {0, 0, 300}),
      Record("door", {BoxSection({400, 300, 40})}),
      Record("gate", {EffectOutSection(1, 0), AppearOut2Section(0, InArea())}),
      Record("nothing", {SphereSection(5.0f)}),
  };
  const std::vector<uint8_t> good = BuildLayoutBlock(objects);
  std::vector<uint8_t> past = good;
  // Claims 1073741824 records where six follow.
  PatchU32(past, 0, 1 << 30);
  std::vector<StageLayoutRecordPlan> many;
  // Names repeat in steps of three and positions are 50 apart: record 4 takes name 1 at x = 200.
  // Each name is thus shared by 16 records. The name list must hold at least three entries.
  for (int i = 0; i < 48; ++i)
    many.push_back(Record(qv::test::FieldFuzzObjectNames()[static_cast<size_t>(i) % 3], {SphereSection(5.0f)},
                          {static_cast<float>(i * 50), 0, 0}));
  // These inputs are the bare blocks, with no flags or version byte in front.
  std::vector<CorpusFile> files = {
      {"objects", good},
      {"count_past_its_bytes", past},
      {"record_cut", Cut(good, 9)},
      {"break_kind_outside", BuildLayoutBlock({Record("crate", {ObjectOutSection(1, 1, -1, 7, 0)})})},
      {"name_of_64", BuildLayoutBlock({Record(std::string(64, 'c'), {})})},
      {"forty_eight_sharing", BuildLayoutBlock(many)},
      {"count_alone", {2, 0, 0, 0}},
  };
  int i = 0;
  for (const auto& block : RunBlocks(5)) files.push_back({"layout_run_" + std::to_string(i++), block});
  return files;
}

// ------------------------------------------------------------ field builds

FieldModelPlan Model(const std::string& name) {
  FieldModelPlan m;
  m.name = name;
  return m;
}

std::vector<CorpusFile> FieldFiles() {
  using qv::test::BuildFieldPackage;
  using qv::test::FieldFuzzChunk;
  using qv::test::FieldFuzzGrid;
  FieldPackagePlan rock;
  // Chunks and grids carry the model's stem, rock, with a letter after it; the other packages
  // follow the same naming.
  rock.models = {Model("rock_A_01")};
  rock.chunks = {{"rock_W", FieldFuzzChunk()}, {"rock_R", FieldFuzzChunk()}, {"rock_G", FieldFuzzChunk()}};
  rock.grids = {{"rock_I", FieldFuzzGrid(40)}};
  FieldPackagePlan groups;
  // The three models are covered unevenly: a has two chunks and a grid, b one chunk and a grid, c
  // neither.
  groups.models = {Model("a_N"), Model("b_N"), Model("c_B")};
  groups.chunks = {{"a_W", FieldFuzzChunk()}, {"b_W", FieldFuzzChunk()}, {"a_G", FieldFuzzChunk()}};
  groups.grids = {{"a_I", FieldFuzzGrid(10)}, {"b_I", FieldFuzzGrid(20)}};
  // Copied from rock, so its chunks and grids stay and only the models change: an empty name, a
  // name of 32 characters, one without model bytes, one without a texture and one ordinary model.
  FieldPackagePlan odd = rock;
  FieldModelPlan bare = Model("bare_N");
  bare.texture = false;
  FieldModelPlan broken = Model("broken_N");
  broken.model_bytes = false;
  odd.models = {Model(""), Model(std::string(32, 'l')), broken, bare, Model("rock_N")};
  FieldPackagePlan none;
  // A chunk with no model at all to go with it.
  none.chunks = {{"x_W", FieldFuzzChunk()}};
  FieldPackagePlan crowded;
  // Each of the forty models has a chunk of its own, but grids are given just for m0 and m1.
  for (int i = 0; i < 40; ++i) {
    const std::string base = "m" + std::to_string(i);
    crowded.models.push_back(Model(base + "_N"));
    crowded.chunks.push_back({base + "_W", FieldFuzzChunk()});
  }
  crowded.grids = {{"m0_I", FieldFuzzGrid(5)}, {"m1_I", FieldFuzzGrid(6)}};
  // Keeps rock's model and grid. The chunk list is replaced as a whole, so rock_G is gone, rock_W
  // has no written rows and rock_R is cut to 30 bytes.
  FieldPackagePlan bad_chunks = rock;
  qv::test::TouchChunkPlan no_rows = FieldFuzzChunk();
  no_rows.written_rows = 0;
  qv::test::TouchChunkPlan cut_chunk = FieldFuzzChunk();
  cut_chunk.truncate_to = 30;
  bad_chunks.chunks = {{"rock_W", no_rows}, {"rock_R", cut_chunk}};
  // Built once and used twice: as the intact case and, with its second half dropped, as rock_cut.
  const std::vector<uint8_t> whole = BuildFieldPackage(rock);
  return {
      {"rock.cat", whole},
      {"groups.cat", BuildFieldPackage(groups)},
      {"odd_entries.cat", BuildFieldPackage(odd)},
      {"no_models.cat", BuildFieldPackage(none)},
      {"forty_models.cat", BuildFieldPackage(crowded)},
      {"bad_chunks.cat", BuildFieldPackage(bad_chunks)},
      {"rock_cut.cat", Cut(whole, whole.size() / 2)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stage_block_corpus FOLDER\n");
    return 1;
  }
  const std::string root = argv[1];
  // Makes one level only, so the parent of FOLDER must exist. An existing folder is no error here,
  // as the result is not looked at.
  mkdir(root.c_str(), 0755);
  // The chain stops at the first folder that fails, so later corpora are then not written and the
  // exit code is 1.
  const bool ok = qv::test::WriteCorpusFolder(root + "/stage_events", EventFiles()) &&
                  qv::test::WriteCorpusFolder(root + "/enemy_groups", EnemyFiles()) &&
                  qv::test::WriteCorpusFolder(root + "/field_objects", ObjectFiles()) &&
                  qv::test::WriteCorpusFolder(root + "/field_build", FieldFiles());
  return ok ? 0 : 1;
}
