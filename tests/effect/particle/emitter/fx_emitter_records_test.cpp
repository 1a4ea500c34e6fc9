// The emitter records as the particle kinds read them: the shared fields
// against the effect-data writer's own offsets, the quad record against the
// shared tables and the check's rules, and names.
#include "effect/particle/emitter/fx_emitter_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/runtime/fx_data.h"
#include "support/effect_data_writer.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::EffectDataPlan;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecord;
using qv::test::EffectRecordPlan;

// The order is also that of the children built in the first test, whose loop over 5 records has to
// follow if a kind is added here.
constexpr uint32_t kEmitterTypes[] = {kFxNodeQuadB, kFxNodeQuadA, kFxNodePoint, kFxNodeModel, kFxNodeTrail};

// Every shared field written by the writer, with a value of its own, reads
// back through the table of the record's kind.
TEST(FxEmitterRecordsTest, SharedFieldsReadBackAtEachKindsOffsets) {
  // Nearly all fields get a number of their own: 3 to 7 for the byte fields and 11 to 27 for the
  // words. A table entry that points at a neighbouring field then reads a wrong value instead of
  // passing by chance.
  EffectEmissionPlan e;
  e.enabled = 3;
  e.particle_loop = 4;
  e.depth_sort = 5;
  e.emit_loop = 6;
  e.burst_loop = 7;
  e.start_delay = 11;
  e.start_delay_range = 12;
  e.life_base = 13;
  e.life_range = 14;
  e.seed = 15;
  e.fixed_seed = 16;
  e.emit_count = 17;
  e.emit_duration = 18;
  e.emit_repeats = 19;
  e.emit_pause = 20;
  e.emit_pause_range = 21;
  e.burst_loops = 22;
  e.sort_bias = 2.5f;
  e.emit_interval = 3.5f;
  e.inherit = {23, 24, 25};
  e.burst_mode = 26;
  e.bursts = {{1.0f, 0.0f}, {2.0f, 0.5f}};
  e.shape_model_source = 27;
  e.shape_model_name = "ring";
  EffectDataPlan plan;
  plan.root = EffectRecord(0, "root");
  for (uint32_t type : kEmitterTypes) {
    EffectRecordPlan r = EffectRecord(type, "");
    ASSERT_TRUE(qv::test::AddEmission(&r, e));
    plan.root.children.push_back(r);
  }
  std::vector<uint8_t> data = BuildEffectData(plan);
  // Relocation works in place and must come before the records are walked. The record pointers
  // taken below lead into this buffer, so it has to stay alive and unresized while they are used.
  ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
  const uint8_t* root = FxDataRoot(data.data());
  for (int32_t i = 0; i < 5; ++i) {
    const uint8_t* r = FxNodeChild(root, i);
    // The table is chosen by the type stored in the record itself, the same way for each child, so
    // the checks below need no case for a single kind except where a field is absent.
    const FxEmitterFields* f = FxEmitterFieldsOf(FxNodeTypeOf(r));
    SCOPED_TRACE(FxNodeTypeOf(r));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FxRecordU8(r, f->enabled), 3);
    EXPECT_EQ(FxRecordU8(r, f->particle_loop), 4);
    // A kind without the field holds kFxNoField in its table, which must be tested before the
    // value is used as an offset. Among these five kinds only the trail may lack it.
    if (f->depth_sort != kFxNoField) {
      EXPECT_EQ(FxRecordU8(r, f->depth_sort), 5);
    } else {
      EXPECT_EQ(f->type, kFxNodeTrail);
    }
    EXPECT_EQ(FxRecordU8(r, f->emit_loop), 6);
    EXPECT_EQ(FxRecordU8(r, f->burst_loop), 7);
    const uint16_t words[] = {
        f->start_delay,      f->start_delay_range, f->life_base,     f->life_range,    f->seed,
        f->fixed_seed,       f->emit_count,        f->emit_duration, f->emit_repeats,  f->emit_pause,
        f->emit_pause_range, f->burst_loops,       f->inherit_mode0, f->inherit_mode1, f->inherit_mode2,
        f->burst_mode,       f->shape_model_source};
    // Runs parallel to words, so both lists must change together. The index printed on failure
    // names the field: 5 is fixed_seed, which was written as 16.
    const uint32_t values[] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    for (std::size_t w = 0; w < std::size(words); ++w) EXPECT_EQ(FxRecordU32(r, words[w]), values[w]) << w;
    EXPECT_EQ(FxRecordF32(r, f->sort_bias), 2.5f);
    EXPECT_EQ(FxRecordF32(r, f->emit_interval), 3.5f);
    EXPECT_EQ(FxRecordU32(r, f->burst_count), 2u);
    const uint8_t* bursts = FxDataSlot(r, f->burst_table);
    ASSERT_NE(bursts, nullptr);
    // Reads the second burst, not the first, so that the entry size is tested along with the two
    // offsets inside an entry: count 2 and time 0.5 are found one whole entry on.
    EXPECT_EQ(FxRecordF32(bursts, kFxBurstEntryBytes + kFxBurstCountAt), 2.0f);
    EXPECT_EQ(FxRecordF32(bursts, kFxBurstEntryBytes + kFxBurstTimeAt), 0.5f);
    // The name's place isn't in the per-kind table; a single constant has to be right for all five
    // kinds. The last argument is the character width in bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(FxRecordName(r, kFxShapeModelNameAt, 1))), "ring");
  }
  EXPECT_EQ(FxEmitterFieldsOf(kFxNodeGroup), nullptr);
  EXPECT_EQ(FxEmitterFieldsOf(kFxNodeMesh), nullptr);
}

// The constant rows of types 0 to 7 are the lookup's: the group's for 0,
// each emitter kind's own, none for the other types.
TEST(FxEmitterRecordsTest, TheConstantEmissionRowsAnswerAsTheLookup) {
  for (uint32_t type = 0; type < kFxEmissionFieldRows.size(); ++type) {
    SCOPED_TRACE(type);
    const FxEmitterFields* row = kFxEmissionFieldRows[type];
    EXPECT_EQ(row, FxEmissionFieldsOf(type));
    const bool emitter =
        std::find(std::begin(kEmitterTypes), std::end(kEmitterTypes), type) != std::end(kEmitterTypes);
    if (emitter) {
      EXPECT_EQ(row, FxEmitterFieldsOf(type));
    } else if (type == kFxNodeGroup) {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->type, kFxNodeGroup);
      // The group has a row for its emission although FxEmitterFieldsOf gives null for it. The row
      // is not complete, so code that works on any row must check for kFxNoField before it reads
      // the enabled byte.
      EXPECT_EQ(row->enabled, kFxNoField);
    } else {
      EXPECT_EQ(row, nullptr);
    }
  }
}

// The quad record's own list agrees with the tables shared by the kinds and
// with the check's smallest sizes.
TEST(FxEmitterRecordsTest, QuadRecordAgreesWithTheSharedTables) {
  const FxEmitterFields* f = FxEmitterFieldsOf(kFxNodeQuadA);
  ASSERT_NE(f, nullptr);
  // Each pair holds the shared table's value and the quad, or mesh, constant for the same thing.
  // If a record's layout changes, both must move together, and the index printed below tells which
  // pair no longer agrees.
  const std::pair<uint32_t, uint32_t> same[] = {
      {f->enabled, kFxQuadAEnabled},
      {f->depth_sort, kFxQuadADepthSort},
      {f->start_delay, kFxQuadAStartDelay},
      {f->life_range, kFxQuadALifeRange},
      {f->seed, kFxQuadASeed},
      {f->emit_pause_range, kFxQuadAEmitPauseRange},
      {f->burst_loops, kFxQuadABurstLoops},
      {f->sort_bias, kFxQuadASortBias},
      {f->emit_interval, kFxQuadAEmitInterval},
      {f->inherit_mode0, kFxQuadAInheritMode0},
      {f->inherit_mode2, kFxQuadAInheritMode2},
      {f->burst_count, kFxQuadABurstCount},
      {f->burst_table, kFxQuadABurstTable},
      {f->shape_model_source, kFxQuadAShapeModelSource},
      {FxSharedModeWordsOf(kFxNodeQuadA)->inherit, kFxQuadAMatrixMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->shape, kFxQuadAShapeMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->scale, kFxQuadAScaleMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->rotation, kFxQuadARotationMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->position, kFxQuadAPositionMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->alpha, kFxQuadAAlphaMode},
      {FxSharedModeWordsOf(kFxNodeQuadA)->colour, kFxQuadAColourMode},
      {FxDrawSelectorFieldsOf(kFxNodeQuadA)->alpha_weight, kFxQuadAAlphaInheritWeight},
      {FxDrawSelectorFieldsOf(kFxNodeQuadA)->alpha_mode, kFxQuadAAlphaInheritMode},
      {FxDrawSelectorFieldsOf(kFxNodeQuadA)->colour_weight, kFxQuadAColourInheritWeight},
      {FxDrawSelectorFieldsOf(kFxNodeQuadA)->blend_mode, kFxQuadABlendModeWord},
      {FxRecordRuleOf(kFxNodeQuadA)->min_size, kFxQuadARecordBytes},
      {FxRecordRuleOf(kFxNodeQuadB)->min_size, kFxQuadBRecordBytes},
      {FxEmitterFieldsOf(kFxNodeQuadB)->depth_sort, kFxQuadBDepthSort},
      {FxEmitterFieldsOf(kFxNodeQuadB)->inherit_mode2, kFxQuadBInheritMode2},
      {FxSharedModeWordsOf(kFxNodeQuadB)->colour, kFxQuadBColourMode},
      {FxDrawSelectorFieldsOf(kFxNodeQuadB)->blend_mode, kFxQuadBBlendModeWord},
      {FxRecordRuleOf(kFxNodeMesh)->min_size, kFxMeshRecordBytes},
  };
  for (std::size_t i = 0; i < std::size(same); ++i) EXPECT_EQ(same[i].first, same[i].second) << i;
  // Every kind and the group have the shared mode words; only FxPoint lacks
  // a rotation word, and the group has no draw selectors.
  for (uint32_t type : {0u, 2u, 3u, 4u, 6u, 7u}) {
    SCOPED_TRACE(type);
    ASSERT_NE(FxSharedModeWordsOf(type), nullptr);
    // Comparing two truth values checks both directions at once: the point kind must lack the
    // word, and each other type in the list must have it. The next line does the same for the
    // group's missing selectors.
    EXPECT_EQ(FxSharedModeWordsOf(type)->rotation == kFxNoField, type == kFxNodePoint);
    EXPECT_EQ(FxDrawSelectorFieldsOf(type) == nullptr, type == kFxNodeGroup);
  }
}

TEST(FxEmitterRecordsTest, NullSlotsAndEmptyNamesAreNoName) {
  // The plan's encoding decides the width of the stored characters: 0x40 gives one byte each and
  // 0x00 two. The same rules must hold for both.
  for (uint8_t encoding : {uint8_t{0x40}, uint8_t{0x00}}) {
    const int width = encoding == 0x40 ? 1 : 2;
    SCOPED_TRACE(width);
    EffectRecordPlan r = EffectRecord(kFxNodeQuadA, "");
    r.strings = {{kFxQuadATextureName1, ""}, {kFxQuadATextureName2, "@tex"}};
    // A slot with all bits set stands for no name, so it must survive relocation as null instead
    // of being turned into a pointer.
    r.raw_slots = {{kFxShapeModelNameAt, ~uint64_t{0}}};
    EffectDataPlan plan;
    plan.encoding = encoding;
    plan.root = EffectRecord(0, "root", {r});
    std::vector<uint8_t> data = BuildEffectData(plan);
    ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
    const uint8_t* quad = FxNodeChild(FxDataRoot(data.data()), 0);
    EXPECT_EQ(FxRecordName(quad, kFxShapeModelNameAt, width), nullptr);
    // An empty string is stored here, yet the answer is the same null as for the empty slot above,
    // so callers have a single case to test for.
    EXPECT_EQ(FxRecordName(quad, kFxQuadATextureName1, width), nullptr);
    const void* name = FxRecordName(quad, kFxQuadATextureName2, width);
    ASSERT_NE(name, nullptr);
    // The hash leaves out the leading @ and doesn't depend on the width: "@tex" in one-byte or
    // two-byte characters hashes like the plain one-byte "tex".
    EXPECT_EQ(FxTextureNameHash(name, width), FxNameHash("tex", 1));
  }
}

}  // namespace
