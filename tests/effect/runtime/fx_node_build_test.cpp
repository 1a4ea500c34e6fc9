// The rules every node kind shares: which records are nodes, how both
// build passes number them, what accounting leaves for creation, the takes
// from the build's regions, and lifting a stop request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_runtime.h"
#include "effect/runtime/fx_tree.h"
#include "support/alloc_counter.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"
#include "support/fx_test_nodes.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::EffectDataLayout;
using qv::test::EffectDataPlan;
using qv::test::EffectRecordPlan;

EffectRecordPlan Rec(uint32_t type, std::vector<EffectRecordPlan> children = {}) {
  EffectRecordPlan r;
  r.type = type;
  r.children = std::move(children);
  return r;
}

// The given records become children of a root that is itself numbered: the root takes node index
// 0, so the first numbered child gets index 1.
EffectDataPlan Plan(std::vector<EffectRecordPlan> children) {
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = std::move(children);
  return plan;
}

constexpr uint32_t kField = 9;
constexpr uint32_t kUnknown = 20;  // written as a field record, then retyped

// Relocated effect data whose records typed kUnknown in the plan were
// written as field records and retyped after relocation (the check refuses
// unknown types, the passes must still skip them).
std::vector<uint8_t> RelocatedData(EffectDataPlan plan) {
  // Walks the records with an explicit stack of pointers into the plan. The pointers stay valid
  // because the loop changes only type and size and never resizes a children vector. The plan is a
  // copy, so the caller's is untouched.
  std::vector<EffectRecordPlan*> stack = {&plan.root};
  while (!stack.empty()) {
    EffectRecordPlan* r = stack.back();
    stack.pop_back();
    if (r->type == kUnknown) {
      r->type = kField;
      // The size doubles as a mark that survives into the built bytes, where the loop below finds
      // it again. A plan that gives a kField record this same size would have it retyped as well.
      r->size = 0x200;
    }
    for (EffectRecordPlan& c : r->children) stack.push_back(&c);
  }
  EffectDataLayout layout;
  std::vector<uint8_t> data = BuildEffectData(plan, &layout);
  EXPECT_TRUE(FxRelocateData(data.data(), data.size()));
  for (uint32_t at : layout.records) {
    uint32_t size;
    std::memcpy(&size, data.data() + at + 4, 4);
    if (FxNodeTypeOf(data.data() + at) == kField && size == 0x200) {
      const uint32_t type = kUnknown;
      std::memcpy(data.data() + at, &type, 4);
    }
  }
  return data;
}

// The four counted nodes are the quad, the group, and the group's mesh and point. The root passed
// in is not counted, and neither are the fields, whether at the top or below a node.
TEST(FxNodeRulesTest, CountingTakesNodeRecordsAndTheirChildrenButNoFieldOrUnknownRecord) {
  std::vector<uint8_t> data = RelocatedData(Plan({
      Rec(kFxNodeQuadA, {Rec(kField)}),
      Rec(kFxNodeGroup, {Rec(kFxNodeMesh), Rec(kFxNodePoint, {Rec(kField)})}),
      Rec(kField),
      Rec(kUnknown),
  }));
  const uint8_t* root = FxDataRoot(data.data());
  ASSERT_NE(root, nullptr);
  // Children are addressed by their position among all records, so the unknown record still
  // occupies position 3 even though the count ignores it.
  ASSERT_EQ(FxNodeTypeOf(FxNodeChild(root, 3)), kUnknown);
  EXPECT_EQ(FxDataCountNodes(root), 4u);
  EXPECT_EQ(FxDataCountNodes(FxNodeChild(root, 2)), 0u) << "a field record holds no nodes";

  // Being a node and taking an index are separate properties. Type 5 is the row where they differ:
  // it is a node but uses up no index.
  struct Case {
    uint32_t type;
    bool node;
    bool numbered;
  };
  const Case types[] = {
      {0, true, true},    {1, false, false},  {2, true, true},  {3, true, true},    {4, true, true},
      {5, true, false},   {6, true, true},    {7, true, true},  {8, false, false},  {9, false, false},
      {15, false, false}, {16, false, false}, {17, true, true}, {20, false, false},
  };
  for (const Case& c : types) {
    EXPECT_EQ(FxIsNodeType(c.type), c.node) << c.type;
    EXPECT_EQ(FxTakesNodeIndex(c.type), c.numbered) << c.type;
  }
}

// What the recording kinds saw: the index each record took, per pass.
struct Seen {
  std::map<uint32_t, std::vector<uint32_t>> accounted;  // type -> indices
  std::map<uint32_t, std::vector<uint32_t>> created;
  uint32_t triggers = 0;
};
// Global because the type rows hold plain function pointers, which cannot carry state of their
// own. A test that records must reset it before each case, or indices from the previous one
// remain.
Seen g_seen;

// The pass has already advanced node_index when a row is called, so the record's own index is one
// less. RecordCreate relies on the same rule.
int32_t RecordAccount(const uint8_t* record, FxBuildContext* c) {
  g_seen.accounted[FxNodeTypeOf(record)].push_back(c->node_index - 1);
  ++c->a;
  return 0;
}
bool RecordCreate(void*, const uint8_t* record, FxBuildContext* c) {
  g_seen.created[FxNodeTypeOf(record)].push_back(c->node_index - 1);
  return true;
}
// A group that visits its children in both passes.
int32_t GroupAccount(const uint8_t* record, FxBuildContext* c) {
  // The index is noted before the children are visited, because each numbered child moves
  // node_index on.
  g_seen.accounted[0].push_back(c->node_index - 1);
  return FxAccountChildren(record, c);
}
bool GroupCreate(void* node, const uint8_t* record, FxBuildContext* c) {
  g_seen.created[0].push_back(c->node_index - 1);
  // The node's memory is a single FxNodeList pointer, which is why Row sets node_size to the size
  // of one; FxCreateChildren receives its address.
  return FxCreateChildren(record, kFxSetS2, c, static_cast<FxNodeList**>(node));
}
// A group that visits its children in accounting and then will not be built.
int32_t RefusingAccount(const uint8_t* record, FxBuildContext* c) {
  // The children's result is dropped on purpose. They have taken their indices by now, and
  // creation has to step over those indices although the group itself is never built.
  GroupAccount(record, c);
  return -1;
}

void CountTrigger(void*, const void*) { ++g_seen.triggers; }

// Both create entries get the same function, so a record is logged whichever of them the build
// calls.
FxNodeTypeRow Row(int32_t (*account)(const uint8_t*, FxBuildContext*),
                  bool (*create)(void*, const uint8_t*, FxBuildContext*)) {
  FxNodeTypeRow row;
  row.node_size = sizeof(FxNodeList*);
  row.account_memory = account;
  row.create_a = create;
  row.create_b = create;
  row.trigger = &CountTrigger;
  return row;
}

// Adapts malloc to the allocator's 32-bit size parameter; free already has the right signature and
// is passed as it is.
void* TreeAllocate(uint32_t size) { return std::malloc(size); }

// Both passes over the data outside the runtime's block, so that the build
// context stays open to the test.
struct Passes {
  FxInstanceTree tree;
  FxBuildContext context;
  std::vector<uint8_t> block;
  int32_t estimate = -1;
  bool created = false;
  uint32_t index_after_accounting = 0;

  explicit Passes(std::vector<uint8_t>* data) {
    // The allocator has to be in place before the data is opened, so that what opening takes
    // matches the free used on release. Callers declare the data before this object, so the bytes
    // outlive the tree.
    FxSetTreeAllocator(&TreeAllocate, &std::free);
    EXPECT_TRUE(FxOpenData(&tree, data->data(), static_cast<uint32_t>(data->size())));
    context.tree = &tree;
    const uint8_t* root = FxDataRoot(tree.data);
    estimate = FxRootAccountMemory(root, &context);
    // Saved here because creation goes through the same context and its counter; tests compare the
    // two end values.
    index_after_accounting = context.node_index;
    // A negative estimate means accounting failed. No block is made and created stays false, but
    // the destructor still releases the tree.
    if (estimate < 0) return;
    const uint64_t tables = 4096;
    block.assign(static_cast<std::size_t>(estimate) + tables, 0);
    // The node region is exactly as large as the estimate, so creation fails if it takes more than
    // was accounted. Both regions point into block, which must not be resized after this.
    context.nodes = {block.data(), static_cast<uint64_t>(estimate)};
    context.tables = {block.data() + estimate, tables};
    created = FxRootCreate(tree.root, root, &context);
  }
  ~Passes() { FxReleaseTree(&tree); }
};

// With a visiting group the indices run: root 0, group 1, quad A 2, inner group 3, point 4, quad B
// 5. The mesh takes none. The outer group thus spans 1 to 4, four indices. An inert group hides
// its children, so quad B follows at 2 and the span is 1.
TEST(FxNodeRulesTest, BothPassesNumberEveryNodeAlike) {
  // root: group {FxQuadA, FxMesh, group {FxPoint}}, FxQuadB
  const EffectDataPlan plan = Plan({
      Rec(kFxNodeGroup, {Rec(kFxNodeQuadA), Rec(kFxNodeMesh), Rec(kFxNodeGroup, {Rec(kFxNodePoint)})}),
      Rec(kFxNodeQuadB),
  });
  enum GroupKind { kInert, kVisiting, kRefusing };
  struct Case {
    const char* what;
    GroupKind group;
    std::vector<uint32_t> groups;  // indices the group rows saw, in order
    uint32_t quad_b;
    std::vector<uint32_t> points;
    uint32_t span_of_first_group;
  };
  const Case cases[] = {
      {"an inert group takes one index and is not visited", kInert, {}, 2, {}, 1},
      {"a group that visits its children", kVisiting, {1, 3}, 5, {4}, 4},
      {"a group that is not built after its children took indices", kRefusing, {1, 3}, 5, {4}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxClearNodeTypes();
    g_seen = Seen{};
    // Only quad B and the point always get a row. Quad A has none here, yet it still takes an
    // index when its group is visited.
    const FxNodeTypeRow recorder = Row(&RecordAccount, &RecordCreate);
    FxRegisterNodeType(kFxNodeQuadB, recorder);
    FxRegisterNodeType(kFxNodePoint, recorder);
    if (c.group == kVisiting) FxRegisterNodeType(kFxNodeGroup, Row(&GroupAccount, &GroupCreate));
    if (c.group == kRefusing) FxRegisterNodeType(kFxNodeGroup, Row(&RefusingAccount, &GroupCreate));
    std::vector<uint8_t> data = RelocatedData(plan);
    Passes passes(&data);
    ASSERT_GE(passes.estimate, 0);
    ASSERT_TRUE(passes.created);
    // node_index holds the next free index, hence one more than that of quad B, the last node.
    EXPECT_EQ(passes.index_after_accounting, c.quad_b + 1);
    EXPECT_EQ(passes.context.node_index, c.quad_b + 1) << "creation ends where accounting did";
    EXPECT_EQ(g_seen.accounted[kFxNodeQuadB], std::vector<uint32_t>{c.quad_b});
    EXPECT_EQ(g_seen.created[kFxNodeQuadB], std::vector<uint32_t>{c.quad_b});
    EXPECT_EQ(g_seen.accounted[kFxNodePoint], c.points);
    EXPECT_EQ(g_seen.accounted[kFxNodeGroup], c.groups);
    EXPECT_EQ(passes.context.node_span[1], c.span_of_first_group);
    EXPECT_GT(passes.context.node_bytes[c.quad_b], 0) << "a built node's entry is never 0";
    // The visiting case triggers the outer group and quad B; the inner group and the point are
    // left to their parent. In the other cases only quad B is built.
    EXPECT_EQ(g_seen.triggers, c.group == kVisiting ? 2u : 1u) << "only built top-level nodes are triggered";
    if (c.group == kVisiting) {
      EXPECT_EQ(g_seen.created[kFxNodeGroup], c.groups);
      EXPECT_EQ(g_seen.created[kFxNodePoint], c.points);
      EXPECT_GT(passes.context.node_bytes[1], 0);
    } else {
      EXPECT_EQ(passes.context.node_bytes[1], 0);
      EXPECT_TRUE(g_seen.created[kFxNodeGroup].empty()) << "a node that is not built is not created";
      EXPECT_TRUE(g_seen.created[kFxNodePoint].empty());
      // The unbuilt group still has an entry in the root's list, one that reports itself finished
      // and has no emit function to call.
      const FxNodeEntry& group = passes.tree.root->root_nodes->entries[0];
      EXPECT_TRUE(FxIsInertEntry(group));
      uint32_t zero = 0;
      EXPECT_TRUE(group.ops.is_finished(group.node, group.record, &zero)) << "created finished";
      EXPECT_EQ(group.ops.emit, nullptr);
    }
  }
  // The type table is shared by the whole process, so the recording rows must not stay behind for
  // later tests.
  FxClearNodeTypes();
}

// The root uses index 0, so kFxMaxNodes - 1 points fill the table exactly and the last point gets
// index kFxMaxNodes - 1. One point more already fails.
TEST(FxNodeRulesTest, AnIndexPastTheNodeByteTableFailsAccounting) {
  FxClearNodeTypes();
  FxRegisterNodeType(kFxNodePoint, Row(&RecordAccount, &RecordCreate));
  struct Case {
    uint32_t nodes;
    bool builds;
  };
  const Case cases[] = {{kFxMaxNodes - 1, true}, {kFxMaxNodes, false}, {kFxMaxNodes + 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    g_seen = Seen{};
    std::vector<EffectRecordPlan> points(c.nodes, Rec(kFxNodePoint));
    std::vector<uint8_t> data = RelocatedData(Plan(points));
    Passes passes(&data);
    EXPECT_EQ(passes.estimate >= 0, c.builds);
    EXPECT_EQ(passes.created, c.builds);
    // Even with several nodes too many, the counter stops at the table's size.
    EXPECT_LE(passes.index_after_accounting, kFxMaxNodes);
    if (c.builds) {
      EXPECT_EQ(g_seen.created[kFxNodePoint].back(), kFxMaxNodes - 1);
    }
  }
  FxClearNodeTypes();
}

// Accounting and taking must round alike, or creation would run out of the space it was promised.
// Sizes go up to the next multiple of 16: 17 bytes become 32, and 3 * 40 = 120 become 128. Taking
// zero bytes, or more than is left after rounding, gives null.
TEST(FxNodeRulesTest, AccountedTakesCoverWhatCreationTakes) {
  struct Case {
    const char* what;
    uint64_t count;
    uint64_t size;
    uint64_t left;
    bool taken;
  };
  const Case cases[] = {
      {"0 bytes", 1, 0, 64, false},
      {"an empty array", 0, 16, 64, false},
      {"more than left", 1, 65, 64, false},
      {"exactly what is left", 1, 64, 64, true},
      {"a size that rounds up to what is left", 1, 17, 32, true},
      {"a size whose rounding is more than left", 1, 17, 17, false},
      {"an array rounded up", 3, 40, 128, true},
      {"a size whose rounding overflows", 1, UINT64_MAX - 3, 256, false},
      {"a product that overflows", uint64_t{1} << 40, uint64_t{1} << 30, 256, false},
  };
  alignas(16) uint8_t memory[256] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t accounted = FxCarveArray(c.count, c.size);
    // UINT64_MAX is the answer for an overflow and the one result that is not a multiple of the
    // alignment.
    EXPECT_EQ(accounted % kFxCarveAlign == 0, accounted != UINT64_MAX);
    for (int region = 0; region < 2; ++region) {
      // A new context for each region lets both start at the same memory, as only one of them is
      // carved.
      FxBuildContext context;
      context.nodes = {memory, c.left};
      context.tables = {memory, c.left};
      void* at = region == 0 ? FxBuildTakeNodeArray(&context, c.count, c.size)
                             : FxBuildTakeTableArray(&context, c.count, c.size);
      const FxRegion& r = region == 0 ? context.nodes : context.tables;
      EXPECT_EQ(at != nullptr, c.taken);
      if (c.taken) {
        EXPECT_EQ(at, memory);
        EXPECT_GE(accounted, c.count * c.size);
        EXPECT_EQ(r.cursor, memory + accounted) << "the take is the accounted size";
        EXPECT_EQ(r.left, c.left - accounted);
      } else {
        EXPECT_EQ(r.cursor, memory) << "a failed take leaves the region as it was";
        EXPECT_EQ(r.left, c.left);
      }
    }
    if (c.count == 1) {
      FxBuildContext single;
      single.nodes = {memory, c.left};
      EXPECT_EQ(FxBuildTakeNode(&single, c.size) != nullptr, c.taken) << "the single form agrees";
    }
  }
}

// In every listed type the table's slot lies 8 bytes after its count. The positions differ by
// type, except that 6 and 7 share theirs.
TEST(FxNodeRulesTest, BurstTablesOfGroupsAndEmittersAreHeldInsideAreaB) {
  struct Case {
    uint32_t type;
    uint32_t count_at;
    uint32_t table_at;
  };
  const Case cases[] = {{0, 264, 272}, {2, 624, 632}, {3, 528, 536},
                        {4, 328, 336}, {6, 592, 600}, {7, 592, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    qv::test::EffectEmissionPlan emission;
    emission.burst_mode = 1;
    emission.bursts = {{3.0f, 0.0f}, {5.5f, 0.5f}};
    EffectRecordPlan record = Rec(c.type);
    ASSERT_TRUE(qv::test::AddEmission(&record, emission));
    if (c.type == kFxNodeQuadA) qv::test::AddPattern(&record, 1760, true, {{2, 0.0f, 0.0f, 0.5f, 0.5f}, {3}});
    std::vector<uint8_t> good = BuildEffectData(Plan({record}));
    ASSERT_TRUE(FxRelocateData(good.data(), good.size()));
    const uint8_t* r = FxNodeChild(FxDataRoot(good.data()), 0);
    uint32_t count;
    std::memcpy(&count, r + c.count_at, 4);
    EXPECT_EQ(count, 2u);
    const uint8_t* table = FxDataSlot(r, c.table_at);
    ASSERT_NE(table, nullptr);
    float second[2];
    // Bursts are 20 bytes apart and the two floats start at byte 12, so the second burst's pair is
    // read at byte 32.
    std::memcpy(second, table + 20 + 12, 8);
    EXPECT_EQ(second[0], 5.5f);
    EXPECT_EQ(second[1], 0.5f);
    if (c.type == kFxNodeQuadA) {
      const uint8_t* frames = FxDataSlot(r, 1768);
      ASSERT_NE(frames, nullptr);
      int32_t ticks;
      // Pattern frames are also 20 bytes apart; the second one begins with its tick count, 3.
      std::memcpy(&ticks, frames + 20, 4);
      EXPECT_EQ(ticks, 3);
    }

    // At 20 bytes each, 4000 bursts would need 80000 bytes, while the table is written with two.
    emission.burst_count = 4000;  // past the end of the data
    EffectRecordPlan long_count = Rec(c.type);
    qv::test::AddEmission(&long_count, emission);
    std::vector<uint8_t> bad = BuildEffectData(Plan({long_count}));
    const char* why = FxDataCheck(bad.data(), bad.size());
    ASSERT_NE(why, nullptr);
    EXPECT_STREQ(why, "an array runs past area B");
    EXPECT_FALSE(FxRelocateData(bad.data(), bad.size()));
  }
}

// Runs tests against the real runtime with the test node types and a test host. Setup registers
// the types and installs the host before FxInit. Teardown goes the other way: resources first,
// then the runtime, and the host's blocks are counted only after both have let go.
class FxRootRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::test::RegisterFxTestNodes();
    host_.Install();
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  }
  void TearDown() override {
    for (FxInstanceParams* p : made_) FxReleaseResource(p);
    FxTerminate();
    EXPECT_EQ(host_.BlocksInUse(), 0);
    qv::test::FxTestHost::Remove();
    FxClearNodeTypes();
  }
  // The bytes are kept in the fixture, so they live until after TearDown has released the
  // resources made from them. A refused resource returns null and is not recorded for release.
  FxInstanceParams* Make(std::vector<uint8_t> data) {
    data_.push_back(std::move(data));
    FxInstanceParams* p =
        FxCreateResource("FX_R", data_.back().data(), static_cast<uint32_t>(data_.back().size()));
    if (p != nullptr) made_.push_back(p);
    return p;
  }

  qv::test::FxTestHost host_;
  std::deque<std::vector<uint8_t>> data_;
  std::vector<FxInstanceParams*> made_;
};

EffectRecordPlan Endless(uint32_t type) {
  EffectRecordPlan r = Rec(type);
  r.words = {{kFxTestFlagsAt, 2}, {kFxTestVerticesAt, 4}, {kFxTestStrideAt, 8}};
  return r;
}

TEST_F(FxRootRulesTest, FieldAndUnknownRecordsAreSkippedInEveryPass) {
  EXPECT_EQ(Make(RelocatedData(Plan({Rec(kField)}))), nullptr) << "a field record alone accounts -1";
  EXPECT_EQ(Make(RelocatedData(Plan({Rec(kUnknown)}))), nullptr);

  FxInstanceParams* p = Make(RelocatedData(Plan(
      {Rec(kUnknown), Endless(kFxNodePoint), Rec(kField), Rec(kFxNodeGroup, {Rec(kUnknown), Endless(3)})})));
  ASSERT_NE(p, nullptr);
  const FxNodeList* nodes = p->runtime->tree.root->root_nodes;
  // Entries are packed, so their positions differ from those of the records: the point is child 1
  // but entry 0, the group is child 3 but entry 1.
  ASSERT_EQ(nodes->count, 2u) << "only the point and the group get entries";
  EXPECT_EQ(FxNodeTypeOf(nodes->entries[0].record), uint32_t{kFxNodePoint});
  const auto* group = static_cast<const qv::test::FxTestGroup*>(nodes->entries[1].node);
  ASSERT_NE(group->children, nullptr);
  ASSERT_EQ(group->children->count, 1u);
  EXPECT_EQ(FxNodeTypeOf(group->children->entries[0].record), 3u);
  FxInstanceUpdate(p);
  EXPECT_FALSE(FxInstanceIsFinished(p));
}

TEST_F(FxRootRulesTest, ResumingClearsTheStopRequestAndResumesEachTopLevelNodeOnce) {
  FxInstanceParams* p = Make(RelocatedData(
      Plan({Endless(kFxNodePoint), Rec(kFxNodeGroup, {Endless(3)}), Rec(kUnknown), Endless(kFxNodeTrail)})));
  ASSERT_NE(p, nullptr);
  FxInstanceTree* tree = &p->runtime->tree;
  // Set by hand, so that the resume can be tested without running any frames.
  tree->root->stop_latched = 1;
  FxResumeInstanceTree(tree);
  EXPECT_EQ(tree->root->stop_latched, 0);
  const FxNodeList* nodes = tree->root->root_nodes;
  ASSERT_EQ(nodes->count, 3u);
  EXPECT_EQ(static_cast<qv::test::FxTestParticle*>(nodes->entries[0].node)->stops, 1u);
  EXPECT_EQ(static_cast<qv::test::FxTestGroup*>(nodes->entries[1].node)->stops, 1u);
  // The unknown record got no entry, which puts the trail, the fourth record, at entry 2.
  EXPECT_EQ(static_cast<qv::test::FxTestParticle*>(nodes->entries[2].node)->stops, 1u);
}

TEST_F(FxRootRulesTest, FramesNeitherAllocateNorRelease) {
  FxInstanceParams* p = Make(RelocatedData(
      Plan({Rec(kFxNodeGroup, {Endless(kFxNodePoint)}), Endless(kFxNodeQuadA), Endless(kFxNodeTrail)})));
  ASSERT_NE(p, nullptr);
  // Grown before counting starts; otherwise the log's own growth could show up as an allocation
  // made by a frame.
  qv::test::FxTestNodeLog().emit_steps.reserve(256);
  const HeapCounter heap;
  for (int frame = 0; frame < 8; ++frame) {
    p->time_step = 0.25f;
    p->stop = frame == 2 || frame == 3 ? 1 : 0;  // held, then lifted: the tree resumes
    FxInstanceUpdate(p);
    FxInstanceDraw(p);
  }
  FxStartInstance(p);
  FxInstanceUpdate(p);
  FxInstanceDraw(p);
  EXPECT_EQ(heap.Allocations(), 0u);
  EXPECT_EQ(heap.Releases(), 0u);
  // The stop is held for frames 2 and 3 and lifted in frame 4, which resumes the tree once. Entry
  // 1 is the quad, and its count is still 1 after the restart.
  EXPECT_EQ(static_cast<qv::test::FxTestParticle*>(p->runtime->tree.root->root_nodes->entries[1].node)->stops,
            1u);
}

}  // namespace
