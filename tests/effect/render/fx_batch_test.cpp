// The draw orderings and the draw-list build over draw records of our own:
// which records merge into one batch, which are handed on or skipped, and
// when two draw descriptions may share a draw call.
#include "effect/render/fx_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/render/fx_renderer.h"

namespace {

// Only the address of its result member matters here. Desc() stores it so that a description
// counts as having a program request; a null pointer there keeps records apart.
FxDrawBlock g_program_request;

// A description that may merge with copies of itself: triangle lists of
// 24-byte vertices with a program request.
FxDrawDesc Desc() {
  FxDrawDesc d;
  d.primitive = 1;
  d.vertex_size = 24;
  d.draw_block_result = &g_program_request.result;
  d.blend_mode = 1;
  d.depth_func = 1;
  d.alpha_func = 4;
  d.alpha_ref = 0.5f;
  d.depth_write = 1;
  // The nine material values run 0, 0.25, 0.5 up to 2.0, so neighbouring values differ by far more
  // than the comparison tolerance.
  for (int i = 0; i < 9; ++i) d.draw_params[i] = 0.25f * static_cast<float>(i);
  return d;
}

// The first argument after the payload is a byte offset, not a vertex index: 40 vertices of 24
// bytes starting at 0 end at 960, where a following record has to start. The payload is kept as a
// bare pointer, so what it points at must outlive the record.
FxDrawEntry Record(uint32_t kind, const void* payload, uint32_t first, uint32_t count, float key = 0.0f) {
  FxDrawEntry e;
  e.kind = kind;
  e.payload = payload;
  e.first_vertex = first;
  e.vertex_count = count;
  e.order_key = key;
  return e;
}

// A pass with room for `room` entries and batches, all vertices written.
struct Pass {
  std::vector<FxDrawListEntry> entries;
  std::vector<FxParticleBatch> batches;
  FxDrawList list;
  FxPassOutput out;
  FxVertexBuffer buffer;
  // The output holds raw pointers into this object's own vectors and members. A copied Pass would
  // still point into the first one, and growing a vector would leave its pointer dangling, so each
  // test builds its Pass in place and leaves the sizes alone.
  explicit Pass(uint32_t room) : entries(room), batches(room) {
    list.entries = entries.data();
    list.capacity = room;
    out.list = &list;
    out.batches = batches.data();
    out.batch_capacity = room;
    // One mebibyte lies far beyond the offsets used in these tests, so the written-bytes limit
    // matters only where a test lowers it.
    out.vertex_bytes = 1u << 20;
    out.vertex_buffer = &buffer;
  }
  // Each entry as kind:first+count for batches, kind:payload for others.
  std::vector<std::string> Summary() const {
    std::vector<std::string> s;
    // Only the first out.count entries were filled by the build; the rest of the vector is spare
    // room.
    for (uint32_t i = 0; i < out.count; ++i) {
      const FxDrawListEntry& e = entries[i];
      if (e.kind == 0) {
        const auto* b = static_cast<const FxParticleBatch*>(e.address);
        s.push_back("0:" + std::to_string(b->first_vertex) + "+" + std::to_string(b->vertex_count));
      } else {
        // Entries of other kinds carry the record's payload pointer unchanged, so this cast holds
        // only because the tests hand in C strings for those kinds.
        s.push_back(std::to_string(e.kind) + ":" + static_cast<const char*>(e.address));
      }
    }
    return s;
  }
};

TEST(FxBatchTest, BackToBackRecordsOfCompatibleDescriptionsMergeIntoOneBatch) {
  const FxDrawDesc a = Desc();
  const FxDrawDesc same = Desc();
  FxDrawDesc other = Desc();
  other.blend_mode = 4;
  FxDrawDesc strip = Desc();
  strip.primitive = 2;
  FxDrawDesc not_a_number = Desc();
  // A NaN fails every ordered comparison, even against itself, so a tolerance check cannot accept
  // this description as equal to itself.
  not_a_number.draw_params[3] = std::numeric_limits<float>::quiet_NaN();
  FxDrawDesc unready = Desc();
  unready.draw_block_result = nullptr;
  static const char kModel[] = "model";
  static const char kGpu[] = "gpu";
  struct Case {
    const char* what;
    std::vector<FxDrawEntry> records;
    std::vector<std::string> built;
  };
  // Offsets step by 40 x 24 = 960 bytes, so three full records end at 2880. The gap case starts at
  // 984, one vertex too late. Kinds 0 to 2 can merge, kind 3 makes a batch of its own, and kinds 4
  // and 5 come out as entry kinds 1 and 2.
  const Case cases[] = {
      {"one emitter's three records, 40 vertices of 24 bytes each",
       {Record(1, &a, 0, 40), Record(1, &a, 960, 40), Record(1, &a, 1920, 40)},
       {"0:0+120"}},
      {"equal descriptions of two emitters merge too",
       {Record(0, &a, 0, 40), Record(2, &same, 960, 10)},
       {"0:0+50"}},
      {"one description, an equal one, then the first again",
       {Record(1, &a, 0, 40), Record(1, &same, 960, 40), Record(1, &a, 1920, 40), Record(1, &other, 2880, 1)},
       {"0:0+120", "0:2880+1"}},
      {"a NaN in the material keeps even one description's records apart",
       {Record(1, &not_a_number, 0, 40), Record(1, &not_a_number, 960, 40),
        Record(1, &not_a_number, 1920, 1)},
       {"0:0+40", "0:960+40", "0:1920+1"}},
      {"a description without a program request keeps its records apart",
       {Record(2, &unready, 0, 40), Record(2, &unready, 960, 40)},
       {"0:0+40", "0:960+40"}},
      {"a gap between two records", {Record(1, &a, 0, 40), Record(1, &a, 984, 40)}, {"0:0+40", "0:984+40"}},
      {"a record before the run's end",
       {Record(1, &a, 960, 40), Record(1, &a, 0, 40)},
       {"0:960+40", "0:0+40"}},
      {"an incompatible description",
       {Record(1, &a, 0, 40), Record(1, &other, 960, 40)},
       {"0:0+40", "0:960+40"}},
      {"a trail record never merges",
       {Record(3, &strip, 0, 40), Record(3, &strip, 960, 40), Record(1, &a, 1920, 1)},
       {"0:0+40", "0:960+40", "0:1920+1"}},
      {"a trail record takes no following record",
       {Record(3, &a, 0, 40), Record(1, &a, 960, 40)},
       {"0:0+40", "0:960+40"}},
      {"a run never takes a trail record",
       {Record(1, &strip, 0, 40), Record(3, &strip, 960, 40)},
       {"0:0+40", "0:960+40"}},
      {"model batches and GPU particle sets are handed on and end a run",
       {Record(1, &a, 0, 40), Record(4, kModel, 0, 0), Record(1, &a, 960, 40), Record(5, kGpu, 0, 0)},
       {"0:0+40", "1:model", "0:960+40", "2:gpu"}},
      {"records without a description or payload are skipped",
       {Record(1, nullptr, 0, 40), Record(4, nullptr, 0, 0), Record(5, nullptr, 0, 0), Record(1, &a, 960, 1)},
       {"0:960+1"}},
      {"kinds above 5 are skipped",
       {Record(6, &a, 0, 40), Record(9, kModel, 0, 0), Record(2, &a, 960, 1)},
       {"0:960+1"}},
      {"a run stops at a record of an unknown kind",
       {Record(1, &a, 0, 40), Record(7, &a, 960, 40)},
       {"0:0+40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No case has more than four records, so room for eight keeps capacity from deciding a result.
    Pass pass(8);
    FxBuildBatches(&pass.out, c.records.data(), c.records.data() + c.records.size());
    EXPECT_EQ(pass.Summary(), c.built);
    // Handed-on entries take a place in the list but none in the batch array: the model and GPU
    // case makes four entries and two batches.
    EXPECT_EQ(pass.out.batch_count,
              static_cast<uint32_t>(
                  std::count_if(c.built.begin(), c.built.end(), [](auto& s) { return s[0] == '0'; })));

    // The indexed build in stored order makes the same list.
    std::vector<uint32_t> order(c.records.size());
    // With the identity order 0, 1, 2 and so on, the indexed build visits the records exactly as
    // the plain one does, so both must give the same summary.
    std::iota(order.begin(), order.end(), 0u);
    Pass indexed(8);
    FxBuildBatchesIndexed(&indexed.out, c.records.data(), order.data(), static_cast<uint32_t>(order.size()));
    EXPECT_EQ(indexed.Summary(), c.built);
  }
}

TEST(FxBatchTest, ABatchCarriesItsRunsDescriptionAndTheInstancesBuffer) {
  FxDrawDesc d = Desc();
  d.textures[1].word_a = 1;
  // The first record ends at 480 + 40 x 24 = 1440, where the second starts, so they merge into 42
  // vertices. The non-zero start shows that the batch keeps the first record's offset.
  const FxDrawEntry records[2] = {Record(1, &d, 480, 40), Record(1, &d, 1440, 2)};
  Pass pass(2);
  FxBuildBatches(&pass.out, records, records + 2);
  ASSERT_EQ(pass.out.count, 1u);
  const FxParticleBatch& b = pass.batches[0];
  // The entry points into the batch array instead of holding a copy, so that array must stay in
  // place until the list has been used.
  EXPECT_EQ(pass.entries[0].address, &b);
  EXPECT_EQ(b.description, &d);
  EXPECT_EQ(b.primitive, 1u);
  EXPECT_EQ(b.vertex_buffer, &pass.buffer);
  EXPECT_EQ(b.first_vertex, 480u);
  EXPECT_EQ(b.stride, 24u);
  EXPECT_EQ(b.vertex_count, 42u);
  EXPECT_EQ(b.program, nullptr) << "no programs are made yet";
  // Material and samplers are pointers into the description, so the description has to outlive the
  // batch.
  EXPECT_EQ(b.material, d.draw_params);
  EXPECT_EQ(b.samplers[0], &d.textures[0]);
  EXPECT_EQ(b.samplers[1], &d.textures[1]);
}

TEST(FxBatchTest, TheIndexedBuildFollowsTheIndexArrayAndNothingPassesTheRoom) {
  const FxDrawDesc d = Desc();
  const FxDrawEntry records[3] = {Record(1, &d, 0, 40), Record(1, &d, 960, 40), Record(1, &d, 1920, 40)};
  {
    // Record 2 comes first and ends at 2880, which is not where record 0 starts, so a new batch
    // begins. Records 0 and 1 then touch at 960 and merge into 80 vertices.
    const uint32_t order[3] = {2, 0, 1};
    Pass pass(4);
    FxBuildBatchesIndexed(&pass.out, records, order, 3);
    EXPECT_EQ(pass.Summary(), (std::vector<std::string>{"0:1920+40", "0:0+80"}));
  }
  {
    // Room for one entry: the second run is dropped, not written past it.
    const FxDrawEntry gapped[2] = {Record(1, &d, 0, 40), Record(1, &d, 2000, 40)};
    Pass pass(2);
    // Two batches could still be stored, so it is the list's capacity alone that stops the second
    // run.
    pass.list.capacity = 1;
    FxBuildBatches(&pass.out, gapped, gapped + 2);
    EXPECT_EQ(pass.Summary(), (std::vector<std::string>{"0:0+40"}));
    Pass no_batches(2);
    // The opposite limit: the list has room but no batch can be stored, and then no entry may
    // appear either, since it would have no batch to point at.
    no_batches.out.batch_capacity = 0;
    FxBuildBatches(&no_batches.out, gapped, gapped + 2);
    EXPECT_EQ(no_batches.out.count, 0u);
  }
  {
    // A run starts only inside the vertices this gathering wrote.
    Pass pass(4);
    // The limit is exactly the end of the three records, 3 x 960. The run starts at 0, inside it,
    // and is kept whole.
    pass.out.vertex_bytes = 2880;
    FxBuildBatches(&pass.out, records, records + 3);
    EXPECT_EQ(pass.Summary(), (std::vector<std::string>{"0:0+120"}));
    // This record starts at 2880, equal to the limit, which shows that the limit itself is already
    // outside.
    const FxDrawEntry late[1] = {Record(1, &d, 2880, 40)};
    FxBuildBatches(&pass.out, late, late + 1);
    // The count stays at 1 instead of falling to 0, because a build adds to what the output
    // already holds.
    EXPECT_EQ(pass.out.count, 1u);
  }
}

TEST(FxBatchTest, SortsOrderTheIndexArrayWithTheirTolerancesAndTieRules) {
  struct Case {
    const char* what;
    std::function<void(uint32_t*, uint32_t)> sort;
    std::vector<std::vector<float>> keys;  // per element: first key, second key
    std::vector<uint32_t> order;
  };
  std::vector<FxDrawEntry> records;
  std::vector<FxSortEntry> entries;
  // The lambdas capture the vectors by reference and ask for data() at the time of the sort,
  // because refilling the vectors for each case may move their storage.
  auto by_depth = [&](uint32_t* index, uint32_t n) { FxSortDrawRecordsByDepth(index, n, records.data()); };
  auto by_key = [&](uint32_t* index, uint32_t n) { FxSortEntriesByKey(index, n, entries.data()); };
  auto by_two = [&](uint32_t* index, uint32_t n) { FxSortEntriesByTwoKeys(index, n, entries.data()); };
  // Each expected order lists element indices, first place first. In the last case element 1 leads
  // with first key 0. The other first keys are near each other, so the second keys 3, 2 and 2.0002
  // decide: 2 and 3 tie and go by index, then 0. Nearness is not transitive in general, so the
  // keys are either clearly near or clearly apart.
  const Case cases[] = {
      {"depth: keys 0.0004 apart keep their order", by_depth, {{1.0004f}, {1.0f}}, {0, 1}},
      {"depth: 2.0 and 1.0 are swapped", by_depth, {{2.0f}, {1.0f}}, {1, 0}},
      {"depth: ascending over many",
       by_depth,
       {{5}, {-1}, {3}, {4}, {0}, {2}, {9}, {1}},
       {1, 4, 7, 5, 2, 3, 0, 6}},
      {"depth: near keys meet in index order", by_depth, {{3}, {1.0002f}, {2}, {1.0f}}, {1, 3, 2, 0}},
      {"one key: no tolerance", by_key, {{1.0004f}, {1.0f}}, {1, 0}},
      {"one key: ascending", by_key, {{3}, {1}, {2}}, {1, 2, 0}},
      {"two keys: the first decides", by_two, {{2, 0}, {1, 5}}, {1, 0}},
      {"two keys: near first keys, the second decides", by_two, {{1.0004f, 2}, {1.0f, 1}}, {1, 0}},
      {"two keys: both near, the smaller index first", by_two, {{1.0004f, 1.0004f}, {1.0f, 1.0f}}, {0, 1}},
      {"two keys: mixed", by_two, {{1, 3}, {0, 9}, {1, 2}, {1.0001f, 2.0002f}}, {1, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    records.clear();
    entries.clear();
    // Every key list fills both a draw record and a sort entry, so the same loop serves all three
    // sorts.
    for (const std::vector<float>& k : c.keys) {
      records.push_back(Record(1, nullptr, 0, 0, k[0]));
      FxSortEntry e;
      e.depth = k[0];
      e.second_key = k.size() > 1 ? k[1] : 0.0f;
      entries.push_back(e);
    }
    std::vector<uint32_t> index(c.keys.size());
    std::iota(index.begin(), index.end(), 0u);
    // The sort rearranges only the indices; records and entries stay where they are.
    c.sort(index.data(), static_cast<uint32_t>(index.size()));
    EXPECT_EQ(index, c.order);
  }
}

TEST(FxBatchTest, CompatibilityComparesStateTexturesAndMaterialWithTolerances) {
  FxTextureRef first;
  FxTextureRef second;
  FxTextureRef* slot_first = &first;
  // Two pointer variables at different addresses lead to the same record. Comparing slot addresses
  // would call them different, so the check has to follow the slot to the record.
  FxTextureRef* slot_first_again = &first;
  FxTextureRef* slot_second = &second;
  FxDrawBlock other_request;
  auto textured = [&](FxDrawDesc* d) {
    d->textures[0].slot = &slot_first;
    d->textures[0].word_a = 1;
    d->textures[0].word_b = 1;
  };
  struct Case {
    const char* what;
    std::function<void(FxDrawDesc*)> change;
    bool compatible;
  };
  // The base alpha reference is 0.5, so 0.5005 is off by 0.0005 and passes, while 0.502 is off by
  // 0.002 and fails. The draw_param_word and draw_param_byte cases show fields that do not take
  // part in the comparison.
  const Case cases[] = {
      {"identical", [](FxDrawDesc*) {}, true},
      {"another program request", [&](FxDrawDesc* d) { d->draw_block_result = &other_request.result; }, true},
      {"no program request", [](FxDrawDesc* d) { d->draw_block_result = nullptr; }, false},
      {"primitive", [](FxDrawDesc* d) { d->primitive = 2; }, false},
      {"vertex size", [](FxDrawDesc* d) { d->vertex_size = 28; }, false},
      {"blend mode", [](FxDrawDesc* d) { d->blend_mode = 2; }, false},
      {"depth function", [](FxDrawDesc* d) { d->depth_func = 2; }, false},
      {"alpha-test function", [](FxDrawDesc* d) { d->alpha_func = 5; }, false},
      {"alpha reference 0.5005", [](FxDrawDesc* d) { d->alpha_ref = 0.5005f; }, true},
      {"alpha reference 0.502", [](FxDrawDesc* d) { d->alpha_ref = 0.502f; }, false},
      {"cull byte", [](FxDrawDesc* d) { d->cull_back = 1; }, false},
      {"depth-write byte", [](FxDrawDesc* d) { d->depth_write = 0; }, false},
      {"alpha-test byte", [](FxDrawDesc* d) { d->alpha_test = 1; }, false},
      {"material within 0.001",
       [](FxDrawDesc* d) {
         for (float& p : d->draw_params) p += 0.0005f;
       },
       true},
      {"fourth displacement value", [](FxDrawDesc* d) { d->draw_param_word = 77; }, true},
      {"soft-edge byte", [](FxDrawDesc* d) { d->draw_param_byte = 1; }, true},
      {"a texture on one only", textured, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FxDrawDesc a = Desc();
    FxDrawDesc b = Desc();
    c.change(&b);
    // Asking in both directions catches a check that looks at the program request or the textures
    // of one side only.
    EXPECT_EQ(FxDrawDescCompatible(&a, &b), c.compatible);
    EXPECT_EQ(FxDrawDescCompatible(&b, &a), c.compatible);
  }
  // Moving one value at a time by 0.002 shows that none of the nine is left out of the comparison.
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE("material value " + std::to_string(i));
    const FxDrawDesc a = Desc();
    FxDrawDesc b = Desc();
    b.draw_params[i] += 0.002f;
    EXPECT_FALSE(FxDrawDescCompatible(&a, &b));
  }

  // Both layers textured: the same record, address mode and filter.
  struct Layer {
    const char* what;
    FxTextureRef** slot;
    uint32_t address;
    uint32_t filter;
    bool compatible;
  };
  const Layer layers[] = {
      {"the same record through another request", &slot_first_again, 1, 1, true},
      {"another record", &slot_second, 1, 1, false},
      {"the same texture, another address mode", &slot_first, 2, 1, false},
      {"the same texture, another filter", &slot_first, 1, 0, false},
  };
  for (int layer = 0; layer < 2; ++layer) {
    for (const Layer& l : layers) {
      SCOPED_TRACE(std::string(l.what) + " on layer " + std::to_string(layer));
      FxDrawDesc a = Desc();
      FxDrawDesc b = Desc();
      // Both sides start out equal on the layer under test, with the other layer left at its
      // default, so a refusal can come only from the change made to b below.
      for (FxDrawDesc* d : {&a, &b}) {
        d->textures[layer].slot = &slot_first;
        d->textures[layer].word_a = 1;
        d->textures[layer].word_b = 1;
      }
      b.textures[layer].slot = l.slot;
      b.textures[layer].word_a = l.address;
      b.textures[layer].word_b = l.filter;
      EXPECT_EQ(FxDrawDescCompatible(&a, &b), l.compatible);
    }
  }
  // Two null descriptions are the same pointer and still do not count as compatible.
  EXPECT_FALSE(FxDrawDescCompatible(nullptr, nullptr));
}

}  // namespace
