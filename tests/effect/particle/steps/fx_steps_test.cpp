// Step lists over a small attribute list of our own: two mode words, the
// field point and the colour-finishing selector; and the colour-finishing
// steps themselves.
#include "effect/particle/steps/fx_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "support/effect_data_writer.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::EffectDataPlan;
using qv::test::EffectRecord;
using qv::test::EffectRecordPlan;

// What the test steps saw: their name and the cursor they found.
struct Seen {
  std::string step;
  uint32_t cursor;
  // Gives two logs a whole-vector comparison: they match only if the same steps ran in the same
  // order and found the same cursors.
  bool operator==(const Seen&) const = default;
};
// One log shared by the whole program. `TestStep` has no context field of its own to write to, so
// a test has to clear the log before the run it wants to check.
std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

// A step named by its characters that owns `kBytes` bytes.
template <char kA, char kB, uint32_t kBytes>
void TestStep(FxStepContext* c) {
  // Logged before the advance, so the entry holds the offset where this step's block starts.
  // Swapping the two lines would log the end of the block instead.
  Log().push_back({std::string{kA, kB}, c->cursor});
  FxStepAdvance(c, kBytes);
}

// Word A at 0x70: 1 owns 8 bytes in every list, 2 has update and draw steps
// and no bytes, 3 owns 12 bytes, 4 is not built yet.
constexpr FxStepRow kRowsA[] = {
    {&TestStep<'b', '1', 8>, &TestStep<'u', '1', 8>, &TestStep<'d', '1', 8>, 8},
    {nullptr, &TestStep<'u', '2', 0>, &TestStep<'d', '2', 0>, 0},
    {&TestStep<'b', '3', 12>, &TestStep<'u', '3', 12>, &TestStep<'d', '3', 12>, 12},
    {},
};
// Word B at 0x74: 1 owns 4 bytes; 2 claims bytes without an update step.
constexpr FxStepRow kRowsB[] = {
    {&TestStep<'b', '5', 4>, &TestStep<'u', '5', 4>, &TestStep<'d', '5', 4>, 4},
    {&TestStep<'b', '6', 16>, nullptr, &TestStep<'d', '6', 16>, 16},
};

constexpr uint16_t kWordA = 0x70;
constexpr uint16_t kWordB = 0x74;
constexpr uint16_t kWeight = 0x78;
constexpr uint16_t kBlend = 0x7C;

// The order here is the order of the steps in all three lists and of the blocks in the record.
// With A = 3 and B = 1, A's block is bytes 0 to 11 and B's starts at 12. The field point has no
// word of its own and takes its steps from the record's children; the selector reads two fields
// and turns them into one row number.
const FxAttribute kAttributes[] = {
    FxWordAttribute(kWordA, kRowsA),
    FxWordAttribute(kWordB, kRowsB),
    FxFieldAttribute(),
    FxSelectorAttribute(&FxColourFinishSelector, {kWeight, kBlend}, kFxColourFinishRows),
};

// The defaults select nothing: a word of 0 has no row, and a weight of 0 with blend 0 gives
// selector value 0.
struct Words {
  uint32_t a = 0;
  uint32_t b = 0;
  float weight = 0.0f;
  uint32_t blend = 0;
  std::vector<uint32_t> children;  // record types
};

Words W(uint32_t a, uint32_t b = 0, float weight = 0.0f, uint32_t blend = 0,
        std::vector<uint32_t> children = {}) {
  return Words{a, b, weight, blend, std::move(children)};
}

// A relocated block whose root's first child is the record under test.
class Fixture {
 public:
  // Builds and relocates the block before looking up the record, because `record` is found through
  // the relocated root. The check is an EXPECT because an ASSERT returns from its function, which
  // a constructor does not allow.
  explicit Fixture(const Words& w) {
    EffectRecordPlan r = EffectRecord(kFxNodeQuadA, "quad");
    r.words = {{kWordA, w.a}, {kWordB, w.b}, {kBlend, w.blend}};
    r.floats = {{kWeight, w.weight}};
    for (uint32_t type : w.children) r.children.push_back(EffectRecord(type, ""));
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {r});
    data_ = BuildEffectData(plan);
    EXPECT_TRUE(FxRelocateData(data_.data(), data_.size()));
    record = FxNodeChild(FxDataRoot(data_.data()), 0);
    // The tests hand this one context to sizing, counting and building in turn without resetting
    // it in between, so no call may depend on a state that only a fresh context has.
    build_context.child_list = record;
  }

  // Found through `data_`, so it is valid only while this fixture lives. A copied fixture would
  // still point at the first one's block.
  const uint8_t* record = nullptr;
  FxStepBuildContext build_context;

 private:
  std::vector<uint8_t> data_;
};

// A node region of `bytes` over a buffer of its own.
struct Region {
  // The buffer is 16 bytes longer than the region is told, so `nodes.left` starts at exactly
  // `bytes` and the tests can reckon with it to the byte.
  explicit Region(uint64_t bytes) : buffer(new uint8_t[bytes + 16]) {
    context = std::make_unique<FxBuildContext>();
    context->nodes = {buffer.get(), bytes};
  }
  // Declared before the context, which holds a raw pointer into it, so it is destroyed after the
  // context.
  std::unique_ptr<uint8_t[]> buffer;
  std::unique_ptr<FxBuildContext> context;
};

// A count of 0 leaves the list pointer null, so null reads as an empty vector and compares equal
// to an expectation with no steps.
std::vector<FxStepFn> Steps(const FxStepList* list) {
  if (list == nullptr) return {};
  return std::vector<FxStepFn>(list->steps, list->steps + list->count);
}

TEST(FxStepListsTest, AllWordsZeroAndNoFieldsGiveNoRecordAndNoLists) {
  Fixture f(W(0));
  EXPECT_EQ(FxRecordSize(kAttributes, &f.build_context, f.record), 0u);
  FxStepCounts counts;
  FxCountSteps(kAttributes, &counts, &f.build_context, f.record);
  EXPECT_EQ(counts.birth, 0u);
  EXPECT_EQ(counts.update, 0u);
  EXPECT_EQ(counts.draw, 0u);
  Region region(64);
  FxStepLists lists;
  ASSERT_TRUE(FxAllocStepLists(&lists, region.context.get(), counts));
  EXPECT_EQ(lists.birth, nullptr);
  EXPECT_EQ(lists.update, nullptr);
  EXPECT_EQ(lists.draw, nullptr);
  EXPECT_EQ(region.context->nodes.left, 64u) << "nothing taken";
}

TEST(FxStepListsTest, CountsSizesAndListsFollowTheAttributeOrder) {
  const FxStepFn skip = &FxFieldSkip;
  struct Case {
    const char* what;
    Words words;
    uint32_t size;
    // The expected steps also give the expected counts, through their sizes.
    std::vector<FxStepFn> birth, update, draw;
  };
  // Sizes add the bytes of the selected rows: W(3, 1) gives 12 + 4 = 16. In that case weight 0.5
  // with blend 4 gives selector value 3, the combined draw step. A weight of exactly 0.000001
  // still counts, so blend 3 gives value 1. In W(4, 2) B's row claims 16 bytes but lacks an update
  // step, so the whole row drops out, bytes included; keeping its birth step alone would make the
  // lists disagree about the cursor. Past the tables means A above 4 and B above 2.
  const std::vector<Case> cases = {
      {"two words owning bytes",
       W(1, 1),
       12,
       {&TestStep<'b', '1', 8>, &TestStep<'b', '5', 4>},
       {&TestStep<'u', '1', 8>, &TestStep<'u', '5', 4>},
       {&TestStep<'d', '1', 8>, &TestStep<'d', '5', 4>}},
      {"a value without a birth step and without bytes",
       W(2),
       0,
       {},
       {&TestStep<'u', '2', 0>},
       {&TestStep<'d', '2', 0>}},
      {"the selector after the words, with colour and alpha finishing",
       W(3, 1, 0.5f, 4),
       16,
       {&TestStep<'b', '3', 12>, &TestStep<'b', '5', 4>},
       {&TestStep<'u', '3', 12>, &TestStep<'u', '5', 4>},
       {&TestStep<'d', '3', 12>, &TestStep<'d', '5', 4>, &FxStepColourByAlphaInherit}},
      {"the selector from blend mode 5 alone", W(0, 0, 0.0f, 5), 0, {}, {}, {&FxStepColourByAlpha}},
      {"field children at the field point, in child order, owning nothing",
       W(1, 0, 0.000001f, 3, {9, 13}),
       8,
       {&TestStep<'b', '1', 8>, skip, skip},
       {&TestStep<'u', '1', 8>, skip, skip},
       {&TestStep<'d', '1', 8>, skip, skip, &FxStepColourInherit}},
      {"a row not built yet and a row missing a step count as 0", W(4, 2), 0, {}, {}, {}},
      {"values past their tables count as 0", W(5, 99, 0.0f, 0xFFFFFFFF), 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.words);
    EXPECT_EQ(FxRecordSize(kAttributes, &f.build_context, f.record), c.size);
    FxStepCounts counts;
    FxCountSteps(kAttributes, &counts, &f.build_context, f.record);
    // Checked before the allocation, since these counts size the arrays that `FxBuildSteps` then
    // fills.
    EXPECT_EQ(counts.birth, c.birth.size());
    EXPECT_EQ(counts.update, c.update.size());
    EXPECT_EQ(counts.draw, c.draw.size());
    Region region(1024);
    FxStepLists lists;
    ASSERT_TRUE(FxAllocStepLists(&lists, region.context.get(), counts));
    FxBuildSteps(kAttributes, &lists, &f.build_context, f.record);
    EXPECT_EQ(Steps(lists.birth), c.birth);
    EXPECT_EQ(Steps(lists.update), c.update);
    EXPECT_EQ(Steps(lists.draw), c.draw);
  }
}

// Each list walks the same blocks: a value that owns n bytes moves the
// cursor by n in all three, and the field skips move the field cursor
// through the field children only.
TEST(FxStepListsTest, TheThreeListsWalkTheSameBlocks) {
  // The child of type 0 between the two field children is the point of this case: the field cursor
  // has to go from 0 to 2, stepping over child 1, and then to 3, the number of children.
  Fixture f(W(3, 1, 0.0f, 0, {9, 0, 13}));
  const uint32_t size = FxRecordSize(kAttributes, &f.build_context, f.record);
  ASSERT_EQ(size, 16u);
  FxStepCounts counts;
  FxCountSteps(kAttributes, &counts, &f.build_context, f.record);
  Region region(1024);
  FxStepLists lists;
  ASSERT_TRUE(FxAllocStepLists(&lists, region.context.get(), counts));
  FxBuildSteps(kAttributes, &lists, &f.build_context, f.record);

  std::vector<uint8_t> record(size);
  const FxStepList* each[] = {lists.birth, lists.update, lists.draw};
  const char names[] = {'b', 'u', 'd'};
  for (int l = 0; l < 3; ++l) {
    SCOPED_TRACE(names[l]);
    // Without this the entries of the previous list would come first and the comparison below
    // would fail.
    Log().clear();
    FxStepContext context;
    context.child_list = f.record;
    context.record_base = record.data();
    // The steps run here without the runners' set-up, so the field cursor has to be placed by
    // hand. The record cursor keeps its default of 0.
    context.field_cursor = FxNextFieldChild(f.record, 0);
    EXPECT_EQ(context.field_cursor, 0u);
    for (uint32_t s = 0; s < each[l]->count; ++s) each[l]->steps[s](&context);
    // Two entries for four steps: the field skips do not log. The second value starts at 12, after
    // the 12 bytes of the first.
    const std::vector<Seen> expected = {{std::string{names[l], '3'}, 0}, {std::string{names[l], '5'}, 12}};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(context.cursor, size);
    EXPECT_EQ(context.field_cursor, 3u) << "past the last field child";
  }
}

TEST(FxStepListsTest, AllocationTakesTheArrayThenThePairAndFailsWhenEitherIsShort) {
  // The update count of 0 takes no room, so the total below has two arrays and two pairs rather
  // than three.
  const FxStepCounts counts{3, 0, 1};
  const uint64_t array3 = FxCarveArray(3, sizeof(FxStepFn));
  const uint64_t array1 = FxCarveArray(1, sizeof(FxStepFn));
  const uint64_t pair = FxCarveBytes(sizeof(FxStepList));
  const uint64_t all = array3 + pair + array1 + pair;

  Region enough(all);
  FxStepLists lists;
  ASSERT_TRUE(FxAllocStepLists(&lists, enough.context.get(), counts));
  ASSERT_NE(lists.birth, nullptr);
  EXPECT_EQ(lists.birth->count, 3u);
  EXPECT_EQ(lists.update, nullptr);
  ASSERT_NE(lists.draw, nullptr);
  EXPECT_EQ(lists.draw->count, 1u);
  // An exact fit has to succeed and use the region up, which also shows that nothing is taken for
  // the empty list.
  EXPECT_EQ(enough.context->nodes.left, 0u);

  struct Short {
    const char* what;
    uint64_t bytes;
  };
  // Each size is one byte under the end of one of the four pieces, in the order they are taken.
  // The earlier pieces fit, so the failure comes at the piece named.
  for (const Short& s :
       {Short{"the first array", array3 - 1}, Short{"the first pair", array3 + pair - 1},
        Short{"the last array", array3 + pair + array1 - 1}, Short{"the last pair", all - 1}}) {
    SCOPED_TRACE(s.what);
    Region region(s.bytes);
    EXPECT_FALSE(FxAllocStepLists(&lists, region.context.get(), counts));
  }

  // A count whose array cannot be sized fails instead of wrapping.
  Region huge(1024);
  // With pointers of 8 bytes the array would need 34,359,738,360 bytes, which does not fit in 32
  // bits and is far above the 1024 available.
  EXPECT_FALSE(FxAllocStepLists(&lists, huge.context.get(), FxStepCounts{0xFFFFFFFF, 0, 0}));
}

TEST(FxStepListsTest, SelectorsTestTheirWeightsAgainstTheZeroLimit) {
  struct Alpha {
    float w;
    uint32_t mode;
    uint32_t value;
  };
  // The limit itself passes: 0.000001 counts as a weight and 0.00000099 does not. The sign is
  // ignored, so -0.5 counts too. Given a weight, mode 1 yields 2 and the other modes tried yield
  // 1; without one the result is 0 even in mode 1.
  for (const Alpha& c : {Alpha{0.000001f, 0, 1}, Alpha{0.00000099f, 1, 0}, Alpha{-0.5f, 1, 2},
                         Alpha{0.5f, 3, 1}, Alpha{0.0f, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.w << " mode " << c.mode);
    EXPECT_EQ(FxAlphaInheritValue(c.w, c.mode), c.value);
  }
  struct Colour {
    float k;
    uint32_t blend;
    uint32_t value;
  };
  // The value is a sum of two parts: 1 for a weight at or over the limit and 2 for blend 4 or 5.
  // So -0.5 with blend 4 gives 3, 0 with blend 5 gives 2, and 0 with blend 3 gives 0.
  for (const Colour& c : {Colour{0.000001f, 0, 1}, Colour{0.00000099f, 0, 0}, Colour{-0.5f, 4, 3},
                          Colour{0.0f, 5, 2}, Colour{0.5f, 3, 1}, Colour{0.0f, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.k << " blend " << c.blend);
    EXPECT_EQ(FxColourFinishValue(c.k, c.blend), c.value);
  }
}

TEST(FxStepListsTest, ColourFinishingChangesRedGreenAndBlueOfEveryCorner) {
  struct Case {
    uint32_t selector;
    float rgb[3];
  };
  // Red starts at 0.8, with keep 0.5, parent part 0.5 and alpha 0.5. Selector 1: 0.8 x 0.5 + 0.5 =
  // 0.9. Selector 2: 0.8 x 0.5 = 0.4. Selector 3 multiplies by alpha first: 0.4 x 0.5 + 0.5 = 0.7;
  // the other order would give 0.45.
  for (const Case& c :
       {Case{1, {0.9f, 0.2f, 0.1f}}, Case{2, {0.4f, 0.2f, 0.1f}}, Case{3, {0.7f, 0.1f, 0.05f}}}) {
    SCOPED_TRACE(c.selector);
    FxStepContext context;
    for (float* corner : context.corner_colours) {
      corner[0] = 0.8f;
      corner[1] = 0.4f;
      corner[2] = 0.2f;
      corner[3] = 0.5f;
    }
    const float parent[3] = {1.0f, 0.0f, 0.0f};
    // Sets the keep and add terms that the inheriting steps read, so it has to come before the
    // draw step.
    FxSetDrawCycleTerms(&context, 0.5f, parent, 0.0f, 0, 1.0f);
    // This is the multiplier the steps read. The corners have an alpha of their own in element 3,
    // which must stay as it is.
    context.alpha = 0.5f;
    // A cursor other than 0, so that a reset would show as well as an advance.
    context.cursor = 7;
    // Selector value 0 means no step and has no row, so value 1 is row 0.
    kFxColourFinishRows[c.selector - 1].draw(&context);
    for (const float* corner : context.corner_colours) {
      EXPECT_NEAR(corner[0], c.rgb[0], 1e-6f);
      EXPECT_NEAR(corner[1], c.rgb[1], 1e-6f);
      EXPECT_NEAR(corner[2], c.rgb[2], 1e-6f);
      EXPECT_EQ(corner[3], 0.5f) << "alpha untouched";
    }
    EXPECT_EQ(context.cursor, 7u) << "no record bytes";
  }
}

// What the runners' shared set-up leaves in the context, over a context
// that a previous particle left dirty.
TEST(FxStepListsTest, RunnersStartEachPassAndParticleFromTheDefaults) {
  Fixture f(W(0, 0, 0.0f, 0, {0, 9, 13}));
  FxStepContext c;
  // 9 is none of the defaults, so a field that the set-up leaves alone shows up below.
  for (float* v : {c.spawn_point, c.spawn_direction, c.velocity, c.scale, c.angles, c.particle_scale}) {
    v[0] = v[1] = v[2] = 9.0f;
  }
  c.alpha = 0.25f;
  c.texture_colour_scales[1][2] = 0.5f;
  c.field_model_index = 4;

  FxRandom random;
  const float position[3] = {1, 2, 3};
  const float rotation[4] = {0, 0, 0, 1};
  const float scale[3] = {2, 2, 2};
  FxBeginBirthPass(&c, f.record, &random, position, rotation, scale, nullptr, nullptr);
  EXPECT_EQ(c.emitter_record, f.record);
  EXPECT_EQ(c.random, &random);
  // The same pointer comes back, not a copy of the numbers, so the caller's arrays have to outlive
  // the pass. The rotation and the scale are held the same way.
  EXPECT_EQ(c.source_position, position);
  EXPECT_EQ(c.source_rotation, rotation);
  EXPECT_EQ(c.source_scale, scale);
  EXPECT_EQ(std::vector<float>(c.spawn_point, c.spawn_point + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(c.spawn_direction, c.spawn_direction + 3), (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(c.field_cursor, 1u) << "the first field child";
  uint8_t record[8];
  // Moves the field cursor on to 2, so the 1 expected below proves that the start of a particle
  // rewinds it. The cursor of 5 does the same for the record cursor.
  FxFieldSkip(&c);
  c.cursor = 5;
  FxBeginBirthParticle(&c, record, 6);
  EXPECT_EQ(c.record_base, record);
  EXPECT_EQ(c.cursor, 0u);
  EXPECT_EQ(c.spawn_index, 6u);
  EXPECT_EQ(c.field_cursor, 1u);
  EXPECT_EQ(c.field_model_index, 0u);

  FxUpdateFrame frame;
  frame.uniform_scale = 2.0f;
  frame.extra[0] = 4.0f;
  frame.extra[2] = -1.0f;
  FxBeginUpdatePass(&c, f.record, &random, &frame);
  EXPECT_EQ(c.frame_args, &frame);
  // All four values are 0, whatever the name suggests, so code that needs a unit quaternion cannot
  // take it from here.
  EXPECT_EQ(std::vector<float>(c.identity_rotation, c.identity_rotation + 4),
            (std::vector<float>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<float>(c.angles_ref, c.angles_ref + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(c.velocity, c.velocity + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(std::vector<float>(c.scale, c.scale + 3), (std::vector<float>{0, 0, 0}));
  // The single uniform scale is spread over three axes.
  EXPECT_EQ(std::vector<float>(c.global_scale, c.global_scale + 3), (std::vector<float>{2, 2, 2}));
  // The middle value was never set and comes from the frame's own default of 0.
  EXPECT_EQ(std::vector<float>(c.frame_vector, c.frame_vector + 3), (std::vector<float>{4, 0, -1}));
  EXPECT_EQ(c.alpha, 1.0f);
  FxFieldSkip(&c);
  FxBeginUpdateParticle(&c, record, 0.5f, nullptr, 0.25f, true);
  EXPECT_EQ(c.cursor, 0u);
  EXPECT_EQ(c.time_step, 0.5f);
  EXPECT_EQ(c.normalized_age, 0.25f);
  EXPECT_EQ(c.first_update, 1);
  EXPECT_EQ(c.field_cursor, 1u);

  FxGatherFrame gather;
  gather.scale[0] = gather.scale[1] = gather.scale[2] = 3.0f;
  const float view[3] = {7, 8, 9};
  c.alpha = 0.25f;
  FxBeginDrawPass(&c, f.record, &gather, view);
  EXPECT_EQ(c.draw_args, &gather);
  // Points into the gather frame, which therefore has to stay alive while particles are drawn.
  EXPECT_EQ(c.global_scale_ref, gather.scale);
  EXPECT_EQ(std::vector<float>(c.draw_position, c.draw_position + 3), (std::vector<float>{7, 8, 9}));
  const float world[3] = {1, 1, 2};
  FxBeginDrawParticle(&c, record, world);
  EXPECT_EQ(std::vector<float>(c.world_position, c.world_position + 3), (std::vector<float>{1, 1, 2}));
  // Dirtied after the particle has begun, so the values checked below can only come from
  // `FxResetDrawParticle`.
  c.alpha = 0.5f;
  c.angles[1] = c.particle_scale[2] = c.node_scale[0] = 3.0f;
  c.texture_colour_scales[1][2] = 0.5f;
  FxFieldSkip(&c);
  FxResetDrawParticle(&c);
  EXPECT_EQ(c.alpha, 1.0f);
  EXPECT_EQ(c.angles[1], 0.0f);
  // Scales go back to 0 and not to 1, while alpha and the texture colour scales go back to 1. A
  // particle whose steps set no scale is left with 0 here.
  EXPECT_EQ(c.particle_scale[2], 0.0f);
  EXPECT_EQ(c.node_scale[0], 0.0f);
  EXPECT_EQ(c.texture_colour_scales[1][2], 1.0f);
  EXPECT_EQ(c.field_cursor, 1u);
}

TEST(FxStepListsTest, DrawCycleTermsBlendTowardsOrMultiplyByTheParent) {
  struct Case {
    uint32_t alpha_mode;
    float term1, term2;
  };
  // With weight 0.5 and parent alpha 0.8, mode 1 puts the product 0.5 x 0.8 = 0.4 in the first
  // term and leaves the second at 0. Modes 0 and 2 blend: the first term is 1 - 0.5 = 0.5 and the
  // second is 0.4.
  for (const Case& t : {Case{1, 0.4f, 0.0f}, Case{0, 0.5f, 0.4f}, Case{2, 0.5f, 0.4f}}) {
    SCOPED_TRACE(t.alpha_mode);
    FxStepContext c;
    const float parent[3] = {1.0f, 0.5f, 0.0f};
    FxSetDrawCycleTerms(&c, 0.25f, parent, 0.5f, t.alpha_mode, 0.8f);
    // Colour does not depend on the alpha mode: the keep term is 1 - 0.25, and the add terms are
    // the parent's colour times 0.25, so 0.5 gives 0.125.
    EXPECT_FLOAT_EQ(c.colour_keep, 0.75f);
    EXPECT_FLOAT_EQ(c.colour_add[0], 0.25f);
    EXPECT_FLOAT_EQ(c.colour_add[1], 0.125f);
    EXPECT_FLOAT_EQ(c.colour_add[2], 0.0f);
    EXPECT_FLOAT_EQ(c.alpha_term1, t.term1);
    EXPECT_FLOAT_EQ(c.alpha_term2, t.term2);
  }
}

}  // namespace
