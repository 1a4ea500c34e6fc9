/*
 * Checks the effect arenas, which hand out memory in whole units and keep track of it with
 * descriptors linked into a free and a used ring. Helpers read the rings straight from the
 * descriptors, take snapshots and check that the blocks tile the arena, so a test can compare the
 * whole state after a call and not just the pointer returned. The first tests work on one arena of
 * their own. The two that go through the manager's functions use shared arenas and reset them
 * before and after. The last runs a long random sequence against a simple model. Heap counters
 * around the calls show that none reaches the process heap.
 */
#include "effect/eff_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "effect/eff_name_table.h"
#include "support/alloc_counter.h"

namespace {

// The cases below fix a unit at 16 bytes: 17 bytes need two units, and going from one unit past a
// 64-byte boundary to the next boundary takes three.
constexpr uint32_t kUnit = EffMgrArena::kUnit;

// A block in units counted from the arena's base, not in bytes.
struct Span {
  uint32_t first;
  uint32_t count;
  bool operator==(const Span&) const = default;
};

// The rings as the arena links them, each walked forwards and checked
// against a walk backwards.
std::vector<Span> Ring(const EffMgrArena& a, int32_t head) {
  std::vector<Span> out;
  int32_t i = head;
  // A negative head is an empty ring. The bound on n ends the walk even if a broken link never
  // leads back to the head.
  for (int32_t n = 0; i >= 0 && n <= a.descriptor_count; ++n) {
    out.push_back({a.descriptors[i].first, a.descriptors[i].count});
    const int32_t next = a.descriptors[i].next;
    EXPECT_EQ(a.descriptors[next].prev, i) << "ring links disagree";
    i = next;
    if (i == head) break;
  }
  return out;
}

// What an allocation or release could change, for "changes nothing".
struct ArenaState {
  // Rings are compared in link order from their heads, so even a reordering that keeps the same
  // blocks counts as a change.
  std::vector<Span> free_ring;
  std::vector<Span> used_ring;
  int32_t spare;
  int32_t free_count;
  int32_t used_count;
  std::size_t used_bytes;
  bool operator==(const ArenaState&) const = default;
};

ArenaState StateOf(const EffMgrArena& a) {
  return {Ring(a, a.free_head), Ring(a, a.used_head), a.CountSpareDescriptors(),
          a.free_count,         a.used_count,         a.used_bytes};
}

// The rings agree with their counts and sums, the free ring runs in address
// order from its head, and free and used blocks tile the arena exactly.
void CheckConsistent(const EffMgrArena& a) {
  const std::vector<Span> free_ring = Ring(a, a.free_head);
  const std::vector<Span> used_ring = Ring(a, a.used_head);
  ASSERT_EQ(a.free_count, static_cast<int32_t>(free_ring.size()));
  ASSERT_EQ(a.used_count, static_cast<int32_t>(used_ring.size()));
  // Each descriptor is in the free ring, in the used ring or spare; a sum that falls short means
  // one was lost.
  ASSERT_EQ(a.free_count + a.used_count + a.CountSpareDescriptors(), a.descriptor_count);
  std::size_t used_units = 0;
  for (const Span& s : used_ring) used_units += s.count;
  ASSERT_EQ(a.used_bytes, used_units * kUnit);
  ASSERT_EQ(a.UsedBytes(), a.used_bytes);
  for (std::size_t i = 1; i < free_ring.size(); ++i) {
    // Strictly less, because free blocks that touch should have become one: {8, 8} followed by
    // {16, 8} fails, since 16 is not less than 16.
    ASSERT_LT(free_ring[i - 1].first + free_ring[i - 1].count, free_ring[i].first)
        << "free blocks out of order, overlapping or left unmerged";
  }
  std::vector<Span> all = free_ring;
  all.insert(all.end(), used_ring.begin(), used_ring.end());
  std::sort(all.begin(), all.end(), [](const Span& x, const Span& y) { return x.first < y.first; });
  // Walks the sorted blocks with a running end. Each must start where the one before stopped, and
  // the last must stop at the arena's size, which rules out both gaps and overlaps.
  uint32_t at = 0;
  for (const Span& s : all) {
    ASSERT_EQ(s.first, at) << "blocks overlap or leave a gap";
    ASSERT_GT(s.count, 0u);
    at += s.count;
  }
  ASSERT_EQ(at, a.units);
}

// An arena of exactly the given units with its descriptors inside, on a
// 64-byte boundary when the descriptors fill whole 64-byte lines.
class ArenaRig {
 public:
  ArenaRig(uint32_t units, int32_t descriptors)
      : storage_(static_cast<std::size_t>(descriptors) * sizeof(EffArenaBlock) + units * kUnit + 64) {
    uint8_t* block = storage_.data();
    // The outer remainder turns a padding of 64 into 0 for an address already on the boundary. The
    // 64 extra bytes in storage_ pay for the padding.
    block += (64 - reinterpret_cast<uintptr_t>(block) % 64) % 64;
    const bool ok =
        arena.Init(true, block, static_cast<std::size_t>(descriptors) * sizeof(EffArenaBlock) + units * kUnit,
                   descriptors, "test");
    EXPECT_TRUE(ok);
    EXPECT_EQ(arena.units, units);
  }
  uint32_t UnitOf(const void* p) const {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - arena.base) / kUnit);
  }
  // At(units) is allowed and gives the address just past the arena, which the release test uses as
  // an address to refuse.
  void* At(uint32_t unit) const { return arena.base + std::size_t{unit} * kUnit; }

  EffMgrArena arena;

 private:
  std::vector<uint8_t> storage_;
};

TEST(EffArenaTest, StartsAsOneFreeBlockWithEveryOtherDescriptorSpare) {
  ArenaRig rig(64, 8);
  EXPECT_EQ(Ring(rig.arena, rig.arena.free_head), (std::vector<Span>{{0, 64}}));
  // One of the eight descriptors describes the single free block.
  EXPECT_EQ(rig.arena.CountSpareDescriptors(), 7);
  EXPECT_EQ(rig.arena.FreeBytes(), 64u * kUnit);
  EXPECT_EQ(rig.arena.LargestFreeBlock(), 64u * kUnit);
  EXPECT_EQ(rig.arena.LargestUsedBlock(), 0u);
  EXPECT_EQ(rig.arena.UsedBytes(), 0u);
  EXPECT_EQ(rig.arena.base, reinterpret_cast<uint8_t*>(rig.arena.descriptors + 8))
      << "descriptors come first";
  EXPECT_STREQ(rig.arena.name, "test");

  // A name longer than 15 characters keeps its first 15.
  EffMgrArena named;
  std::vector<uint8_t> block(1024);
  ASSERT_TRUE(named.Init(true, block.data(), block.size(), 4, "a-name-of-twenty-chars"));
  EXPECT_STREQ(named.name, "a-name-of-twent");
  // Descriptors that do not fit inside the block leave the arena unused.
  EXPECT_FALSE(named.Init(true, block.data(), 3 * sizeof(EffArenaBlock), 4, "x"));
  EXPECT_EQ(named.base, nullptr);
}

struct AllocCase {
  const char* what;
  int32_t descriptors;
  // Carving starts from one free block, so the pieces lie one after another: {10, 2, 4, 48} start
  // at units 0, 10, 12 and 16 and fill all 64.
  std::vector<uint32_t> carve;  // units taken in turn from the empty arena
  // Indices into carve. Releasing 0 and 2 of {10, 2, 4, 48} leaves free blocks of 10 units at 0
  // and 4 at 12, kept apart by the used piece between them.
  std::vector<int> release;     // which carved blocks are then given back
  std::size_t size;
  uint32_t alignment;
  int64_t unit;    // unit of the answer; -1 for null
  // Includes the padding for alignment. With unit 0 in use, 16 bytes at alignment 64 are answered
  // at unit 4, but the block starts at unit 1 and takes 4.
  uint32_t taken;  // units of the new used block
};

TEST(EffArenaTest, AllocationTakesTheBestFitInWholeUnits) {
  // Best fit goes by the leftover: 3 units leave 7 in a block of 10 but 1 in a block of 4, so the
  // block of 4 is taken. With two descriptors and one unit carved, both are in use, so only an
  // exact fit of 63 succeeds. After {1, 62} the one free unit sits 48 bytes past a 64-byte
  // boundary, and the unit of padding it needs leaves no room.
  const std::vector<AllocCase> cases = {
      {"1 byte takes one unit", 8, {}, {}, 1, 0, 0, 1},
      {"17 bytes take two units", 8, {}, {}, 17, 0, 0, 2},
      {"the exact fit of 4 units wins over 10", 8, {10, 2, 4, 48}, {0, 2}, 4 * kUnit, 0, 12, 4},
      {"3 units take the block of 4 with the smaller leftover",
       8,
       {10, 2, 4, 48},
       {0, 2},
       3 * kUnit,
       0,
       12,
       3},
      {"of equal leftovers the first block is kept", 8, {4, 2, 4, 54}, {0, 2}, 3 * kUnit, 0, 0, 3},
      {"a block too small for every free block", 8, {10, 2, 4, 48}, {0, 2}, 11 * kUnit, 0, -1, 0},
      {"a split needs a spare descriptor", 2, {1}, {}, 1, 0, -1, 0},
      {"an exact fit needs no spare descriptor", 2, {1}, {}, 63 * kUnit, 0, 1, 63},
      {"64-byte alignment 16 bytes past a boundary pads 3 units", 8, {1}, {}, 16, 64, 4, 4},
      {"alignment 16 pads nothing", 8, {1}, {}, 16, 16, 1, 1},
      {"padding counts against the block", 8, {1, 62}, {}, 16, 64, -1, 0},
      {"size 0", 8, {}, {}, 0, 0, -1, 0},
      {"an alignment of 3", 8, {}, {}, 16, 3, -1, 0},
      {"an alignment of 48", 8, {}, {}, 16, 48, -1, 0},
      {"a size near the 32-bit limit", 8, {}, {}, 0xFFFFFFF0u, 0, -1, 0},
      {"the largest size", 8, {}, {}, SIZE_MAX, 16, -1, 0},
  };
  for (const AllocCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArenaRig rig(64, c.descriptors);
    std::vector<void*> carved;
    for (uint32_t units : c.carve) {
      carved.push_back(ArenaAlloc(&rig.arena, units * kUnit, 0));
      ASSERT_NE(carved.back(), nullptr);
    }
    for (int i : c.release) ASSERT_TRUE(rig.arena.Free(carved[i]));
    const ArenaState before = StateOf(rig.arena);

    // Counts from here on, so the vectors filled above do not add to it.
    const HeapCounter heap;
    void* p = ArenaAlloc(&rig.arena, c.size, c.alignment);
    EXPECT_EQ(heap.Allocations() + heap.Releases(), 0u);

    if (c.unit < 0) {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(StateOf(rig.arena), before) << "a refused request changed the arena";
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rig.UnitOf(p), c.unit);
    if (c.alignment != 0) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
    }
    EXPECT_EQ(rig.arena.used_bytes, before.used_bytes + c.taken * kUnit);
    const int32_t head = rig.arena.used_head;
    EXPECT_EQ(rig.arena.descriptors[head].count, c.taken) << "the new block heads the used ring";
    // The request must end inside the block that records it. The block's first unit is used and
    // not the answer's, since padding may lie between the two.
    EXPECT_LE(static_cast<const uint8_t*>(p) + c.size,
              static_cast<uint8_t*>(rig.At(rig.arena.descriptors[head].first + c.taken)));
    CheckConsistent(rig.arena);
  }
}

TEST(EffArenaTest, ReleasesMergeWithTheirNeighboursInAddressOrder) {
  ArenaRig rig(64, 16);
  std::vector<void*> blocks;
  // Eight blocks of 8 units fill the arena, so block i starts at unit 8 * i and the spans in the
  // steps can be read off directly.
  for (int i = 0; i < 8; ++i) blocks.push_back(ArenaAlloc(&rig.arena, 8 * kUnit, 0));
  ASSERT_EQ(rig.arena.free_count, 0) << "the last block was an exact fit";
  struct Step {
    int block;
    std::vector<Span> free_ring;
  };
  // The order covers each way to merge. Releasing block 2, units 16 to 23, closes the gap between
  // {0, 16} and {24, 16}, and three blocks become {0, 40}.
  const std::vector<Step> steps = {
      {3, {{24, 8}}},
      {1, {{8, 8}, {24, 8}}},
      {4, {{8, 8}, {24, 16}}},   // merges with the block before
      {0, {{0, 16}, {24, 16}}},  // with the block after
      {6, {{0, 16}, {24, 16}, {48, 8}}},
      {2, {{0, 40}, {48, 8}}},  // with both
      {7, {{0, 40}, {48, 16}}},
      {5, {{0, 64}}},
  };
  uint64_t heap_calls = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.block);
    // A new counter for each step, read before Ring and CheckConsistent, whose own vectors use the
    // heap.
    const HeapCounter heap;
    ASSERT_TRUE(rig.arena.Free(blocks[s.block]));
    heap_calls += heap.Allocations() + heap.Releases();
    EXPECT_EQ(Ring(rig.arena, rig.arena.free_head), s.free_ring);
    CheckConsistent(rig.arena);
  }
  // Each merge gives a descriptor back, so at the end one of the 16 is in use and 15 are spare.
  EXPECT_EQ(rig.arena.CountSpareDescriptors(), 15);
  EXPECT_EQ(rig.arena.LargestFreeBlock(), 64u * kUnit);
  EXPECT_EQ(heap_calls, 0u);
}

TEST(EffArenaTest, OnlyAddressesInsideUsedBlocksAreFreed) {
  ArenaRig rig(64, 8);
  void* a = ArenaAlloc(&rig.arena, 4 * kUnit, 0);
  void* b = ArenaAlloc(&rig.arena, 4 * kUnit, 0);
  ASSERT_TRUE(rig.arena.Free(a));
  const ArenaState before = StateOf(rig.arena);
  uint8_t outside = 0;
  // In turn: null, a block already released, unit 20 in the free space, the address just past the
  // arena, the byte before its base and an address on the stack.
  for (void* p : {static_cast<void*>(nullptr), a, rig.At(20), rig.At(64),
                  static_cast<void*>(rig.arena.base - 1), static_cast<void*>(&outside)}) {
    EXPECT_FALSE(rig.arena.Free(p)) << p;
    EXPECT_EQ(StateOf(rig.arena), before);
  }
  // Any byte of a used block names it.
  EXPECT_TRUE(rig.arena.Free(static_cast<uint8_t*>(b) + 4 * kUnit - 1));
  EXPECT_EQ(rig.arena.used_count, 0);
  EXPECT_FALSE(rig.arena.Free(b)) << "freed twice";
}

// The instance slot as the manager lays it out, so that its start-up
// reservations can be measured before the manager exists; the manager's own
// record takes its place then.
struct SlotShape {
  int32_t index, effect_id, sub_index;
  float speed;
  void *next, *prev;
  uint8_t registered, active, one_shot;
  float matrix[16];
  uint32_t flags;
  int32_t pass;
  struct {
    int32_t effect_id;
    float position[3], rotation[3], scale[3], colour[3];
    float speed;
    int32_t group_key;
    uint32_t sort_key;
    uint8_t kind;
    void* attachment;
    int32_t attachment_length;
  } placement;
  int32_t arena;
  uint8_t attachment[64];
  void* instance;
};

TEST(EffArenaTest, TheManagersStartUpFitsItsArenasAndFreesFindTheirArena) {
  EffMgrResetArenas();
  std::vector<uint8_t> block0(0x300000);
  std::vector<uint8_t> block1(0xc00000);
  ASSERT_TRUE(EffMgrAddArena(0, 0, block0.data(), block0.size(), 8000));
  EXPECT_FALSE(EffMgrAddArena(0, 0, block1.data(), block1.size(), 20000)) << "arena 0 is in use";
  EXPECT_FALSE(EffMgrAddArena(3, 0, nullptr, 100, 4));
  // The first two arguments add up to the arena's index: 7 + 1 is 8, one past the last index, 7.
  EXPECT_FALSE(EffMgrAddArena(7, 1, block1.data(), block1.size(), 4)) << "past the 8 arenas";

  // Everything the manager takes once from arena 0, in its order.
  const std::vector<std::size_t> reservations = {
      2048 * sizeof(SlotShape),     2048 * sizeof(void*),
      EffNameTable::WorkSize(2048), EffNameTable::WorkSize(1024),
      EffNameTable::WorkSize(1024), 1024 * 2 * sizeof(void*),
      EffNameTable::WorkSize(256),  0x200000,
  };
  for (std::size_t bytes : reservations) {
    // An arena of -1 means the current one, which is arena 0 until another is selected. The eight
    // requests have to fit in 3 MiB together with the 8000 descriptors.
    EXPECT_NE(EffMgrAlloc(bytes, 0, 16, -1), nullptr)
        << bytes << " bytes do not fit, " << EffMgrArenaAt(0)->FreeBytes() << " free";
  }
  EXPECT_EQ(EffMgrCurrentArenaIndex(), 0);

  ASSERT_TRUE(EffMgrAddArena(1, 0, block1.data(), block1.size(), 20000));
  // The second argument asks for a reset: 1 empties the arena as it is selected, 0 keeps its
  // blocks.
  EffMgrSelectArena(1, 1);
  EXPECT_EQ(EffMgrCurrentArenaAt(), EffMgrArenaAt(1));
  void* runtime = EffMgrAlloc(1000, 0, 16, -1);
  ASSERT_NE(runtime, nullptr);
  EXPECT_GE(static_cast<uint8_t*>(runtime), block1.data());

  // An arena whose descriptors come from arena 0: index 1 + offset 1.
  std::vector<uint8_t> block2(4096);
  const std::size_t arena0_used = EffMgrArenaAt(0)->used_bytes;
  ASSERT_TRUE(EffMgrAddArena(1, 1, block2.data(), block2.size(), 10));
  // With an offset above 0 the descriptors are allocated from arena 0 instead of cut from the new
  // block, so arena 0 grows by exactly ten of them.
  EXPECT_EQ(EffMgrArenaAt(0)->used_bytes, arena0_used + 10 * sizeof(EffArenaBlock));
  EXPECT_EQ(EffMgrArenaAt(2)->base, block2.data()) << "the whole block is usable";
  // Offset 1 on arena 1 leads to arena 2, the same sum as when it was added.
  void* third = EffMgrAlloc(64, 1, 0, 1);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(EffMgrAlloc(64, 0, 0, 5), nullptr) << "arena 5 is not in use";

  const HeapCounter heap;
  // EffMgrFree is given only the address and finds the arena it belongs to; the counts below show
  // that the right one changed.
  EXPECT_TRUE(EffMgrFree(third));
  EXPECT_EQ(EffMgrArenaAt(2)->used_count, 0);
  EXPECT_TRUE(EffMgrFree(runtime));
  EXPECT_EQ(EffMgrArenaAt(1)->used_count, 0);
  // The eight reservations and the descriptors of arena 2 make nine.
  EXPECT_EQ(EffMgrArenaAt(0)->used_count, 9) << "arena 0 untouched";
  EXPECT_FALSE(EffMgrFree(runtime));
  EXPECT_EQ(heap.Allocations() + heap.Releases(), 0u);

  // A reset on selection empties the arena; a dropped arena is skipped.
  EffMgrAlloc(64, 0, 0, 1);
  EffMgrSelectArena(1, 0);
  EXPECT_EQ(EffMgrArenaAt(1)->used_count, 1);
  EffMgrSelectArena(1, 1);
  EXPECT_EQ(EffMgrArenaAt(1)->used_count, 0);
  void* dropped = EffMgrAlloc(64, 0, 0, 2);
  EffMgrDropArena(2);
  EXPECT_FALSE(EffMgrFree(dropped));
  EXPECT_EQ(EffMgrAlloc(64, 0, 0, 2), nullptr);
  // The arenas are shared and still point into this test's vectors, so they are dropped before
  // those go away.
  EffMgrResetArenas();
}

TEST(EffArenaTest, FrameMemoryFailsARequestEndingAtTheHalfsEnd) {
  EffMgrResetArenas();
  EXPECT_EQ(EffMgrFrameAlloc(16, 0), nullptr) << "no frame memory yet";
  std::vector<uint8_t> block(0x200000 + 64);
  uint8_t* half0 = block.data() + (64 - reinterpret_cast<uintptr_t>(block.data()) % 64) % 64;
  uint8_t* half1 = half0 + 0x100000;
  // The 2 MiB become two halves of 1 MiB. Requests are served from one half, and a flip moves to
  // the other and starts it empty.
  EffMgrInitFrameMemory(half0, 0x200000);

  const HeapCounter heap;
  EXPECT_EQ(EffMgrFrameAlloc(0x80000, 0), half0);
  EXPECT_EQ(EffMgrFrameAlloc(0x7fff0, 0), half0 + 0x80000);
  // The two requests above end at 0xffff0, so 16 more bytes would end at 0x100000. That is the
  // half's size, and a request has to end before it.
  EXPECT_EQ(EffMgrFrameAlloc(16, 0), nullptr) << "would end exactly at the half's end";
  EffMgrFlipFrame();
  EXPECT_EQ(EffMgrFrameAlloc(1, 0), half1);
  // One byte is taken, so the next address on a 64-byte boundary is 64 bytes into the half.
  EXPECT_EQ(EffMgrFrameAlloc(16, 64), half1 + 64);
  EXPECT_EQ(EffMgrFrameAlloc(16, 24), nullptr) << "not a power of two";
  EXPECT_EQ(EffMgrFrameAlloc(SIZE_MAX, 0), nullptr);
  // A refused request still moves the position on. This half has handed out less than 100 bytes,
  // yet even 16 are refused until a flip.
  EXPECT_EQ(EffMgrFrameAlloc(16, 0), nullptr) << "the overshoot stays until the next flip";
  EffMgrFlipFrame();
  EXPECT_EQ(EffMgrFrameAlloc(0x80000, 0), half0) << "empty again after two flips";
  EXPECT_EQ(heap.Allocations() + heap.Releases(), 0u);
  EffMgrResetArenas();
}

// Random allocations and frees over a small arena whose descriptors run out
// now and then, against a model of the units handed out: after every step
// the used ring covers exactly those units and the rings tile the arena.
TEST(EffArenaTest, RandomAllocationsKeepTheRingsConsistent) {
  constexpr uint32_t kUnits = 512;
  // Forty descriptors for 512 units, so small blocks can use up the descriptors while there is
  // still room.
  ArenaRig rig(kUnits, 40);
  // A fixed seed gives the same sequence on each run, so a failure reported at a step can be
  // repeated.
  std::mt19937 random(20261216u);
  struct Live {
    uint8_t* p;
    std::size_t size;
    Span span;
  };
  std::vector<Live> live;
  std::vector<uint8_t> model(kUnits, 0);
  uint64_t heap_calls = 0;
  int refused = 0;
  const uint32_t alignments[] = {0, 16, 32, 64, 256};
  for (int step = 0; step < 12000; ++step) {
    // Allocates in 55 of 100 steps, and whenever nothing is live, so the arena tends to fill up
    // and stay near its limits.
    if (live.empty() || random() % 100 < 55) {
      const std::size_t size = 1 + random() % (40 * kUnit);
      const uint32_t alignment = alignments[random() % 5];
      const HeapCounter heap;
      uint8_t* p = static_cast<uint8_t*>(ArenaAlloc(&rig.arena, size, alignment));
      heap_calls += heap.Allocations() + heap.Releases();
      if (p == nullptr) {
        ++refused;
      } else {
        if (alignment != 0) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        }
        // The newest block is at the head of the used ring, so its span, padding included, can be
        // read there right after the call.
        const EffArenaBlock& b = rig.arena.descriptors[rig.arena.used_head];
        ASSERT_GE(p, static_cast<uint8_t*>(rig.At(b.first)));
        ASSERT_LE(p + size, static_cast<uint8_t*>(rig.At(b.first + b.count)));
        for (uint32_t u = b.first; u < b.first + b.count; ++u) {
          ASSERT_EQ(model[u], 0) << "a unit was handed out twice";
          model[u] = 1;
        }
        live.push_back({p, size, {b.first, b.count}});
      }
    } else {
      const std::size_t pick = random() % live.size();
      const Live l = live[pick];
      // The last entry fills the gap, which keeps removal cheap; the order of live does not
      // matter, as the next pick is random anyway.
      live[pick] = live.back();
      live.pop_back();
      // Any byte of the block names it.
      uint8_t* inside = l.p + random() % l.size;
      const HeapCounter heap;
      ASSERT_TRUE(rig.arena.Free(inside));
      ASSERT_FALSE(rig.arena.Free(l.p)) << "freed twice";
      heap_calls += heap.Allocations() + heap.Releases();
      for (uint32_t u = l.span.first; u < l.span.first + l.span.count; ++u) model[u] = 0;
    }
    CheckConsistent(rig.arena);
    std::vector<uint8_t> ring_used(kUnits, 0);
    for (const Span& s : Ring(rig.arena, rig.arena.used_head)) {
      for (uint32_t u = s.first; u < s.first + s.count; ++u) ring_used[u] = 1;
    }
    ASSERT_EQ(ring_used, model) << "at step " << step;
    // A fatal assertion inside CheckConsistent or Ring ends only that function, so the loop has to
    // look for it and stop here.
    if (testing::Test::HasFatalFailure()) FAIL() << "at step " << step;
  }
  EXPECT_EQ(heap_calls, 0u) << "the arena reached the process heap";
  // Makes sure that the refusing path was taken at least once; otherwise the run would say nothing
  // about it.
  EXPECT_GT(refused, 0) << "the sequence never ran out of space or descriptors";
  for (const Live& l : live) ASSERT_TRUE(rig.arena.Free(l.p));
  // With everything given back, the free blocks must have merged into one of 512 units, which
  // leaves 39 of the 40 descriptors spare.
  EXPECT_EQ(Ring(rig.arena, rig.arena.free_head), (std::vector<Span>{{0, kUnits}}));
  EXPECT_EQ(rig.arena.CountSpareDescriptors(), 39);
}

}  // namespace
