// The FxQuadA builder set, through the creation of FxQuadA emitters: draw
// description, texture bindings, draw block, sort arrays, vertex function,
// the estimate counters and the writer choice.
#include "effect/kinds/fx_quad_a.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter_records.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// A texture table of "glow" and "smoke", in rising hash order.
struct Textures {
  FxTextureRequest requests[2];
  FxDeviceRequest entries[2];
  // The table and its entries point into this same object, so a copy would still refer to the
  // original's arrays.
  FxNameTable table;
  Textures() {
    const char* names[2] = {"glow", "smoke"};
    for (int i = 0; i < 2; ++i) {
      requests[i].name = names[i];
      entries[i].kind = kFxRequestTexture;
      entries[i].request = &requests[i];
      entries[i].hash = FxNameHash(names[i], 1);
    }
    // Only the entries are swapped; the requests stay where they are and the entries' pointers go
    // along, so SlotOf can search the requests in any order.
    if (entries[1].hash < entries[0].hash) std::swap(entries[0], entries[1]);
    table.entries = entries;
    table.count = 2;
  }
  // A name that is not in the table gives null. That includes "(null)", the text of an unbound
  // layer, so the same comparison serves bound and unbound slots.
  const void* SlotOf(const std::string& name) {
    for (FxTextureRequest& r : requests) {
      if (name == r.name) return &r.record;
    }
    return nullptr;
  }
};

EffectEmissionPlan Emission(uint8_t depth_sort = 0) { return fx_emitter_rig::SmallEmission(depth_sort); }
std::string Text(const void* name) { return fx_emitter_rig::NameText(name); }

TEST(FxQuadABuildersTest, TextureLayersSetTheVertexSizeFunctionAndBindings) {
  struct Case {
    const char* what;
    std::string first, second;
    uint32_t second_word;
    uint32_t vertex_size;
    FxVertexFn function;
    std::string bound_first, bound_second;
    uint8_t at_flag;
  };
  // A vertex takes 16 bytes and 24 more for each layer drawn: 16, 40 or 64. Being bound and being
  // drawn are separate matters: a switched-on second layer without a name brings the count down to
  // 0 although the first layer stays bound, and a second layer whose word is 0 is bound but not
  // drawn.
  const Case cases[] = {
      {"a switched-on second layer without a name", "smoke", "", 1, 16, &FxQuadAQuadVertices0, "smoke",
       "(null)", 0},
      {"an at sign names the word after it", "@glow", "", 0, 40, &FxQuadAQuadVertices1, "glow", "(null)", 1},
      {"two layers", "glow", "smoke", 1, 64, &FxQuadAQuadVertices2, "glow", "smoke", 0},
      {"the second layer is bound whatever its word", "smoke", "glow", 0, 40, &FxQuadAQuadVertices1, "smoke",
       "glow", 0},
      {"no first layer binds nothing", "", "glow", 1, 16, &FxQuadAQuadVertices0, "(null)", "(null)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = QuadA(Emission());
    // This replaces the plan's whole string list, so these two names are the only ones in the
    // record.
    r.strings = {{kFxQuadATextureName1, c.first}, {kFxQuadATextureName2, c.second}};
    r.words.push_back({kFxQuadASecondLayerMode, c.second_word});
    // Four different values, so that a mix-up of layers or of the two words would show.
    r.words.push_back({kFxQuadATexSetting1A, 11});
    r.words.push_back({kFxQuadATexSetting1B, 12});
    r.words.push_back({kFxQuadATexSetting2A, 21});
    r.words.push_back({kFxQuadATexSetting2B, 22});
    Textures textures;
    Options o;
    o.textures = &textures.table;
    Built b(Plan({r}), o);
    ASSERT_TRUE(b.created);
    const FxDrawDesc& d = b.Node()->draw_desc;
    EXPECT_EQ(d.primitive, 1u);
    EXPECT_EQ(d.vertex_size, c.vertex_size);
    EXPECT_EQ(d.vertices_per_particle, 6u);
    EXPECT_EQ(b.Node()->vertex_function, c.function);
    EXPECT_EQ(Text(d.textures[0].name), c.bound_first);
    EXPECT_EQ(Text(d.textures[1].name), c.bound_second);
    EXPECT_EQ(d.textures[0].at_flag, c.at_flag);
    EXPECT_EQ(d.textures[0].slot, textures.SlotOf(c.bound_first));
    EXPECT_EQ(d.textures[1].slot, textures.SlotOf(c.bound_second));
    if (c.bound_first != "(null)") {
      EXPECT_EQ(d.textures[0].word_a, 11u);
      EXPECT_EQ(d.textures[0].word_b, 12u);
    }
    if (c.bound_second != "(null)") {
      EXPECT_EQ(d.textures[1].word_a, 21u);
      EXPECT_EQ(d.textures[1].word_b, 22u);
    }
    // Vertex bytes at full capacity: 6 vertices per particle.
    EXPECT_EQ(b.context.vertex_bytes, uint64_t{c.vertex_size} * 6 * b.Node()->particle_capacity);
    EXPECT_EQ(FxQuadANodeMaxGeometry(b.Node()), c.vertex_size * 6 * b.Node()->particle_capacity);
  }
}

TEST(FxQuadABuildersTest, RenderStatesAndParametersComeFromTheRecord) {
  struct Case {
    uint8_t alpha_test;
    uint32_t alpha_func;
  };
  // The record is filled the same way both times except for the alpha-test byte. With that byte 0
  // the description has alpha function 7, with 1 it has 3.
  for (const Case& c : {Case{0, 7}, Case{1, 3}}) {
    SCOPED_TRACE(c.alpha_test);
    EffectRecordPlan r = QuadA(Emission());
    fx_emitter_rig::AddDrawFields(&r,
                                  {kFxQuadABlendModeWord,
                                   kFxQuadAAlphaFuncWord,
                                   kFxQuadADepthFuncWord,
                                   kFxQuadAAlphaRefValue,
                                   kFxQuadAAlphaTestOn,
                                   kFxQuadACullBackOn,
                                   kFxQuadADepthWriteOn,
                                   kFxQuadADrawByte,
                                   {456, 136, 140, 144, 460, 480, 852, 856, 860}},
                                  c.alpha_test);
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(b.Node()->draw_desc.alpha_func, c.alpha_func);
    fx_emitter_rig::ExpectDrawDescription(b, c.alpha_test, 1);
  }
}

TEST(FxQuadABuildersTest, SortingAndTheWriterFlagSetArraysCountsAndWriter) {
  struct Case {
    const char* what;
    uint8_t depth_sort;
    uint8_t writer_flag;
    FxWriterChoice writer;
    FxWriterFn function;
    bool arrays;
  };
  // The writer flag decides the writer ahead of the depth sort, while the sort arrays follow the
  // depth sort alone. The last case shows both: the single writer, with arrays present.
  const Case cases[] = {
      {"plain", 0, 0, FxWriterChoice::kPlain, &FxQuadAWriteB, false},
      {"sorted by depth", 1, 0, FxWriterChoice::kSorted, &FxQuadAWriteSortedB, true},
      {"the writer flag, unsorted", 0, 1, FxWriterChoice::kSingle, &FxQuadAWriteOneB, false},
      {"the writer flag, sorted", 1, 1, FxWriterChoice::kSingle, &FxQuadAWriteOneB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = Plan({QuadA(Emission(c.depth_sort))});
    // The plan's sorted field carries the writer flag; the depth sort went in through the emission
    // above.
    plan.sorted = c.writer_flag;
    Built b(plan);
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    const uint32_t total = n->particle_capacity;
    EXPECT_EQ(n->writer_choice, c.writer);
    EXPECT_EQ(n->writer, c.function);
    // This counter grows by the particle capacity only for an emitter with the writer flag;
    // otherwise it is 1.
    EXPECT_EQ(b.context.a, c.writer_flag ? total : 1u);
    EXPECT_EQ(b.context.particles, total);
    EXPECT_EQ(b.context.emitters, 1u);
    EXPECT_EQ(n->sort_buffers[0] != nullptr, c.arrays);
    EXPECT_EQ(n->sort_buffers[1] != nullptr, c.arrays);
    if (c.arrays) {
      // The second array starts where the first one's carved space ends. Using FxCarveArray
      // instead of total * 4 keeps any rounding it does in the comparison.
      EXPECT_EQ(
          reinterpret_cast<uint8_t*>(n->sort_buffers[1]) - reinterpret_cast<uint8_t*>(n->sort_buffers[0]),
          static_cast<std::ptrdiff_t>(FxCarveArray(total, 4)));
    }
    // Accounting counted the arrays: creation used the region to its end.
    EXPECT_EQ(b.context.nodes.left, 0u);
  }
}

TEST(FxQuadABuildersTest, ADrawRegionTooShortForTheBlockFailsCreation) {
  Options o;
  // The draw region is made one short, so creation has to give up when it reaches the block.
  o.table_room_change = -1;
  Built b(Plan({QuadA(Emission())}), o);
  EXPECT_FALSE(b.created);
  // A failed creation must leave no program request as the newest entry. The empty test comes
  // first because an empty list has no last request to look at.
  EXPECT_TRUE(FxListEmpty(&b.tree.device_requests) ||
              FxRequestOf(b.tree.device_requests.prev)->kind != kFxRequestProgram);
}

}  // namespace
