/*
 * Tests the arena heap, which divides one data area into blocks counted in 16 byte units and
 * described by a fixed table of descriptors. Each descriptor sits in one of three circular lists,
 * for spare, free and used blocks, and HeapIsSound walks them to check that nothing is lost and
 * that the blocks tile the data area. MemAlloc fills a MemAllocInfo record and MemFree empties it.
 * The arena has to be set up before any allocation. A randomised test repeats the full check after
 * every step.
 */
#include "system/memory/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// A run of heap units, not bytes. The comparison lets whole free lists be checked against an
// expected list at once.
struct Span {
  uint32_t first;
  uint32_t length;
  bool operator==(const Span&) const = default;
};

// Copies the free list in list order. The list is circular, so the walk is bounded by the count
// and not by an end mark.
std::vector<Span> FreeBlocks() {
  const HeapState& h = GetHeapState();
  std::vector<Span> out;
  uint32_t i = h.freeHead;
  for (uint32_t k = 0; k < h.freeCount; ++k, i = h.descriptors[i].next) {
    out.push_back({h.descriptors[i].firstUnit, h.descriptors[i].length});
  }
  return out;
}

// Walks one circular list from head, checking its links; returns its
// descriptors or fails when it does not close after `expected` steps.
::testing::AssertionResult WalkList(uint32_t head, uint32_t expected, const char* name,
                                    std::vector<uint32_t>* out) {
  const HeapState& h = GetHeapState();
  out->clear();
  if (head == kHeapNoBlock) {
    // Passing kHeapNoBlock as the expected count means that the length is not known beforehand, as
    // with the spare list, which is walked without a count.
    if (expected == 0 || expected == kHeapNoBlock) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " list empty, count " << expected;
  }
  uint32_t i = head;
  do {
    // Stops on an index outside the table, and on a loop that never comes back to the head, which
    // would otherwise run forever.
    if (i >= kHeapDescriptorCount || out->size() > kHeapDescriptorCount) {
      return ::testing::AssertionFailure() << name << " list broken at " << i;
    }
    // The next descriptor must point back here, so a half-finished insert or removal is caught at
    // the place where it happened.
    if (h.descriptors[h.descriptors[i].next].previous != i) {
      return ::testing::AssertionFailure() << name << " links disagree at " << i;
    }
    out->push_back(i);
    i = h.descriptors[i].next;
  } while (i != head);
  if (expected != kHeapNoBlock && out->size() != expected) {
    return ::testing::AssertionFailure()
           << name << " list holds " << out->size() << ", count says " << expected;
  }
  return ::testing::AssertionSuccess();
}

int SpareCount() {
  std::vector<uint32_t> spare;
  EXPECT_TRUE(WalkList(GetHeapState().spareHead, kHeapNoBlock, "spare", &spare));
  return static_cast<int>(spare.size());
}

// Every descriptor in one list; free blocks address-ordered from the lowest
// and never touching; free and used blocks tile the data area exactly.
::testing::AssertionResult HeapIsSound() {
  const HeapState& h = GetHeapState();
  std::vector<uint32_t> spare, free_list, used;
  if (auto r = WalkList(h.spareHead, kHeapNoBlock, "spare", &spare); !r) return r;
  if (auto r = WalkList(h.freeHead, h.freeCount, "free", &free_list); !r) return r;
  if (auto r = WalkList(h.usedHead, h.usedCount, "used", &used); !r) return r;
  // The lists together must hold the whole table. A descriptor that falls out of all three could
  // never be used again.
  if (spare.size() + free_list.size() + used.size() != kHeapDescriptorCount) {
    return ::testing::AssertionFailure()
           << "descriptors lost: " << spare.size() << " + " << free_list.size() << " + " << used.size();
  }
  for (size_t k = 1; k < free_list.size(); ++k) {
    const HeapBlock& a = h.descriptors[free_list[k - 1]];
    const HeapBlock& b = h.descriptors[free_list[k]];
    // Equality fails too: a free block of 4 units at 0 and another at 4 touch and should have been
    // merged into one.
    if (a.firstUnit + a.length >= b.firstUnit) {
      return ::testing::AssertionFailure() << "free blocks out of order or touching at unit " << b.firstUnit;
    }
  }
  // Puts free and used blocks together in address order. Each must then start where the last one
  // ended, from unit 0 up to the total, so no unit is lost or owned twice.
  std::vector<Span> all;
  for (uint32_t i : free_list) all.push_back({h.descriptors[i].firstUnit, h.descriptors[i].length});
  for (uint32_t i : used) all.push_back({h.descriptors[i].firstUnit, h.descriptors[i].length});
  std::sort(all.begin(), all.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  uint32_t next = 0;
  for (const Span& s : all) {
    if (s.first != next || s.length == 0) {
      return ::testing::AssertionFailure()
             << "gap or overlap at unit " << s.first << " (expected " << next << ")";
    }
    next += s.length;
  }
  if (next != h.totalUnits) {
    return ::testing::AssertionFailure() << "blocks cover " << next << " of " << h.totalUnits << " units";
  }
  return ::testing::AssertionSuccess();
}

bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

// Sets up a fresh arena for each test. The records are members and are destroyed after TearDown
// has freed the arena, so releasing a record must be harmless by then.
class Arena : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitMemoryArena()); }
  void TearDown() override { FreeMemoryArena(); }

  // Allocates and checks success; the record is owned by the test.
  MemAllocInfo* Alloc(int32_t size, uint32_t alignment = 16) {
    // Each record is allocated separately, so the pointers given to the tests stay valid when the
    // vector grows.
    records_.push_back(std::make_unique<MemAllocInfo>());
    MemAllocInfo* r = records_.back().get();
    EXPECT_TRUE(CMemory::MemAlloc(r, size, kMemKindGeneral, alignment, 0, "test"));
    return r;
  }
  // Turns an address into its unit number; the address must lie in the data area.
  uint32_t UnitOf(const void* p) const {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - GetHeapState().dataArea) / 16);
  }

  std::vector<std::unique_ptr<MemAllocInfo>> records_;
};

TEST_F(Arena, StartsAsOneFreeBlockOfTheWholeDataArea) {
  const HeapState& h = GetHeapState();
  EXPECT_EQ(h.totalUnits, 0x1FFEC00u);
  // The table in front of the data takes 5120 units. With the 0x1FFEC00 units of data that makes
  // 0x2000000 units, or 512 MiB.
  EXPECT_EQ(h.dataArea - h.arena, 5120 * 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h.dataArea) % 1024, 0u);
  EXPECT_EQ(FreeBlocks(), (std::vector<Span>{{0, 0x1FFEC00}}));
  EXPECT_EQ(h.usedCount, 0u);
  // One of the 5120 descriptors is already in use for the single free block.
  EXPECT_EQ(SpareCount(), 5119);
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, SmallAllocationsRoundToTheAlignmentAndWholeUnits) {
  struct Case {
    int32_t size;
    uint32_t alignment;
    int32_t length;
    uint32_t units;
  };
  // The length is rounded to the alignment and the units are rounded up from it: 100 at alignment
  // 4 stays 100 bytes but takes 7 units, and 3000 at 1024 becomes 3072 bytes or 192 units.
  const Case cases[] = {
      {1, 16, 16, 1},   {5, 4, 8, 1}, {16, 16, 16, 1},     {17, 16, 32, 2},
      {100, 4, 100, 7}, {1, 1, 1, 1}, {1, 1024, 1024, 64}, {3000, 1024, 3072, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " alignment " << c.alignment);
    MemAllocInfo r;
    ASSERT_TRUE(CMemory::MemAlloc(&r, c.size, kMemKindTexture, c.alignment, 1, "test"));
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.block) % c.alignment, 0u);
    EXPECT_GE(r.position, 0);
    EXPECT_EQ(r.kind, kMemKindTexture);
    EXPECT_EQ(r.flag, 1u);
    HeapBlock* d = HeapFindBlock(r.block);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->length, c.units);
    EXPECT_TRUE(CMemory::MemFree(&r));
    // The freed block must merge with the remainder, so each case starts from one whole free
    // block.
    EXPECT_EQ(FreeBlocks(), (std::vector<Span>{{0, 0x1FFEC00}}));
  }
}

TEST_F(Arena, AlignmentPadStaysInsideTheBlock) {
  MemAllocInfo* small = Alloc(16);
  MemAllocInfo* aligned = Alloc(16, 1024);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned->block) % 1024, 0u);
  HeapBlock* d = HeapFindBlock(aligned->block);
  ASSERT_NE(d, nullptr);
  // The first allocation holds unit 0, so this block starts at unit 1. Its data must start at a
  // multiple of 1024 bytes, unit 64, which leaves units 1 to 63 as the pad.
  EXPECT_EQ(d->firstUnit, UnitOf(small->block) + 1);
  EXPECT_EQ(d->length, 63u + 64u);  // the pad, then 1024 bytes of data
  // An address in the pad also leads to this block, since the pad is not a free block of its own.
  EXPECT_EQ(HeapFindBlock(static_cast<uint8_t*>(aligned->block) - 1), d);
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, BestFitTakesTheSmallestLeftoverThenTheLowestAddress) {
  // Free holes of 3, 2, 3 and 2 units, kept apart by used guards.
  MemAllocInfo* a = Alloc(48);
  Alloc(16);
  MemAllocInfo* b = Alloc(32);
  Alloc(16);
  MemAllocInfo* c = Alloc(48);
  Alloc(16);
  MemAllocInfo* d = Alloc(32);
  Alloc(16);
  void* const hole_a = a->block;
  void* const hole_b = b->block;
  void* const hole_d = d->block;
  for (MemAllocInfo* r : {a, b, c, d}) ASSERT_TRUE(CMemory::MemFree(r));
  // The four holes and the large remainder above the last guard.
  ASSERT_EQ(GetHeapState().freeCount, 5u);

  EXPECT_EQ(Alloc(32)->block, hole_b);  // exact fits beat the lower, larger hole
  EXPECT_EQ(Alloc(32)->block, hole_d);
  // Only the two holes of 3 units and the remainder are left. Both holes would have 2 units over,
  // so the address decides.
  EXPECT_EQ(Alloc(16)->block, hole_a);  // equal leftovers of 2: the lower hole
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, FreeingTheMiddleOfThreeMergesAndReturnsDescriptors) {
  MemAllocInfo* x = Alloc(64);
  MemAllocInfo* y = Alloc(32);
  MemAllocInfo* z = Alloc(128);
  Alloc(16);  // keeps z off the free remainder above
  ASSERT_TRUE(CMemory::MemFree(x));
  ASSERT_TRUE(CMemory::MemFree(z));
  // x, z and the remainder above the guard; y still separates x from z.
  ASSERT_EQ(GetHeapState().freeCount, 3u);
  const int spare_before = SpareCount();

  ASSERT_TRUE(CMemory::MemFree(y));
  const std::vector<Span> blocks = FreeBlocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], (Span{0, 4 + 2 + 8}));  // the free head is the lowest block
  // Three free blocks with y between them become one, so y's descriptor and z's are no longer
  // needed, or an equivalent two.
  EXPECT_EQ(SpareCount(), spare_before + 2);
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, FreeingEverythingInAnyOrderLeavesOneWholeBlock) {
  const int32_t sizes[] = {48, 16, 1000, 32};
  std::vector<int> order = {0, 1, 2, 3};
  // Runs through all 24 orders, so blocks are freed with free neighbours below, above, on both
  // sides and on neither. The heap is checked after every single release.
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
    MemAllocInfo* r[4];
    for (int i = 0; i < 4; ++i) r[i] = Alloc(sizes[i]);
    for (int i : order) {
      ASSERT_TRUE(CMemory::MemFree(r[i]));
      ASSERT_TRUE(HeapIsSound());
    }
    EXPECT_EQ(FreeBlocks(), (std::vector<Span>{{0, 0x1FFEC00}}));
    EXPECT_EQ(GetHeapState().usedCount, 0u);
    EXPECT_EQ(SpareCount(), 5119);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Arena, NewBlocksAreZeroFilledEvenWhereMemoryWasUsed) {
  MemAllocInfo* first = Alloc(4096);
  std::memset(first->block, 0xAB, 4096);
  ASSERT_TRUE(CMemory::MemFree(first));
  // Half over used memory, half over memory never handed out.
  MemAllocInfo* second = Alloc(8192);
  // The new block must start on the dirtied memory, or the zero check would prove nothing about
  // reuse.
  EXPECT_EQ(second->block, GetHeapState().dataArea);
  EXPECT_TRUE(AllZero(second->block, 8192));
}

TEST_F(Arena, BadArgumentsLeaveTheRecordAlone) {
  struct Case {
    int32_t size;
    uint32_t kind;
  };
  const Case cases[] = {{16, 6}, {16, 0xFFFFFFFFu}, {-1, 1}, {INT32_MIN, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " kind " << c.kind);
    MemAllocInfo r;
    // The flag is set beforehand to show that a rejected call does not even write the flag it was
    // given, which is 1.
    r.flag = 7;
    EXPECT_FALSE(CMemory::MemAlloc(&r, c.size, c.kind, 16, 1, "test"));
    EXPECT_EQ(r.block, nullptr);
    EXPECT_EQ(r.position, -1);
    EXPECT_EQ(r.length, -1);
    EXPECT_EQ(r.kind, 0u);
    EXPECT_EQ(r.flag, 7u);
  }
  EXPECT_FALSE(CMemory::MemAlloc(nullptr, 16, 1, 16, 0, "test"));
  EXPECT_EQ(GetHeapState().usedCount, 0u);
}

TEST_F(Arena, SizeThatRoundsToZeroSucceedsWithNoBlock) {
  // Size 0 rounds to 0, and an alignment of 0 makes 5 round to 0 as well. The call reports success
  // and sets the length and kind, but takes no block, so callers must not read success as a
  // non-null pointer.
  const std::pair<int32_t, uint32_t> cases[] = {{0, 16}, {5, 0}};
  for (auto [size, alignment] : cases) {
    MemAllocInfo r;
    EXPECT_TRUE(CMemory::MemAlloc(&r, size, kMemKindModel, alignment, 1, "test"));
    EXPECT_EQ(r.block, nullptr);
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(r.position, -1);
    EXPECT_EQ(r.kind, kMemKindModel);
  }
  EXPECT_EQ(GetHeapState().usedCount, 0u);
}

TEST_F(Arena, NoFittingBlockFailsWithAnEmptyRecord) {
  // 0x1FFEC000 is the data area in bytes, so exactly 4096 bytes stay free.
  MemAllocInfo* most = Alloc(0x1FFEC000 - 4096);
  ASSERT_NE(most->block, nullptr);
  const uint32_t used = GetHeapState().usedCount;
  // The first size is 4096 bytes too large. The second is the largest multiple of 16 in an
  // int32_t, so working out its units must not overflow.
  for (int32_t size : {8192, 0x7FFFFFF0}) {
    MemAllocInfo r;
    // Unlike rejected arguments, which leave the record untouched, a failed search resets it.
    r.position = 123;  // a stale mark must not survive the failure
    EXPECT_FALSE(CMemory::MemAlloc(&r, size, kMemKindGeneral, 16, 0, "test"));
    EXPECT_EQ(r.block, nullptr);
    EXPECT_EQ(r.position, -1);
    EXPECT_EQ(r.length, -1);
    EXPECT_EQ(r.kind, 0u);
  }
  EXPECT_EQ(GetHeapState().usedCount, used);
  EXPECT_NE(Alloc(4096)->block, nullptr);  // the exact remainder still fits
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, NoSpareDescriptorFailsWithAnEmptyRecordButExactFitsStillWork) {
  // Each allocation splits one unit off the free block and takes one spare descriptor, so 5119 of
  // them use up all the spares while most of the memory is still free.
  std::vector<MemAllocInfo> records(kHeapDescriptorCount - 1);
  for (MemAllocInfo& r : records) {
    ASSERT_TRUE(CMemory::MemAlloc(&r, 16, kMemKindGeneral, 16, 0, "test"));
  }
  ASSERT_EQ(SpareCount(), 0);

  MemAllocInfo r;
  // There is plenty of room, but a split would need a descriptor for the remainder. The call must
  // fail without changing any list.
  EXPECT_FALSE(CMemory::MemAlloc(&r, 16, kMemKindGeneral, 16, 0, "test"));
  EXPECT_EQ(r.block, nullptr);
  EXPECT_EQ(r.position, -1);
  EXPECT_EQ(r.length, -1);
  EXPECT_TRUE(HeapIsSound());

  // The last free block taken whole needs no new descriptor.
  const int32_t rest = static_cast<int32_t>((0x1FFEC00 - (kHeapDescriptorCount - 1)) * 16);
  EXPECT_TRUE(CMemory::MemAlloc(&r, rest, kMemKindGeneral, 16, 0, "test"));
  EXPECT_EQ(GetHeapState().freeCount, 0u);
  EXPECT_TRUE(HeapIsSound());
}

TEST_F(Arena, MemFreeOfEmptyOrUnknownRecords) {
  MemAllocInfo empty;
  // A record without a block gives false, while a record with an unknown block gives true and is
  // emptied.
  EXPECT_FALSE(CMemory::MemFree(&empty));
  EXPECT_FALSE(CMemory::MemFree(nullptr));

  Alloc(64);
  const std::vector<Span> before = FreeBlocks();
  int outside = 0;
  MemAllocInfo stranger;
  stranger.block = &outside;
  stranger.position = 5;
  stranger.length = 16;
  stranger.kind = 1;
  EXPECT_TRUE(CMemory::MemFree(&stranger));
  EXPECT_EQ(stranger.block, nullptr);
  EXPECT_EQ(stranger.position, -1);
  EXPECT_EQ(stranger.length, -1);
  EXPECT_EQ(stranger.kind, 0u);
  // The heap itself must be unchanged: same free list, and the one real block still in use.
  EXPECT_EQ(FreeBlocks(), before);
  EXPECT_EQ(GetHeapState().usedCount, 1u);
}

TEST_F(Arena, RecordDestructorGivesTheBlockBackButClearDoesNot) {
  {
    // Goes out of scope without a MemFree call, so the destructor alone has to return the block.
    MemAllocInfo r;
    ASSERT_TRUE(CMemory::MemAlloc(&r, 256, kMemKindGeneral, 16, 0, "test"));
  }
  EXPECT_EQ(GetHeapState().usedCount, 0u);

  MemAllocInfo r;
  r.flag = 1;
  ASSERT_TRUE(CMemory::MemAlloc(&r, 256, kMemKindGeneral, 16, 1, "test"));
  // Keeps the address, because after Clear the record can no longer lead to the block and the heap
  // still counts it as used.
  void* block = r.block;
  r.Clear();
  EXPECT_EQ(r.block, nullptr);
  EXPECT_EQ(r.position, -1);
  EXPECT_EQ(r.flag, 1u);
  EXPECT_EQ(GetHeapState().usedCount, 1u);
  HeapFreeBlock(HeapFindBlock(block));  // the way some owners empty records
  EXPECT_EQ(FreeBlocks(), (std::vector<Span>{{0, 0x1FFEC00}}));
}

TEST_F(Arena, MemFreeAfterTheArenaIsGoneOnlyEmptiesTheRecord) {
  MemAllocInfo* r = Alloc(64);
  // The record still holds an address into the freed arena, so from here on it may be looked up
  // but not read.
  FreeMemoryArena();
  EXPECT_EQ(HeapFindBlock(r->block), nullptr);
  EXPECT_TRUE(CMemory::MemFree(r));
  EXPECT_EQ(r->block, nullptr);
  EXPECT_EQ(r->position, -1);
  MemAllocInfo later;
  EXPECT_FALSE(CMemory::MemAlloc(&later, 16, kMemKindGeneral, 16, 0, "test"));
}

TEST_F(Arena, FindBlockRejectsAddressesItDoesNotHold) {
  MemAllocInfo* r = Alloc(64);
  const HeapState& h = GetHeapState();
  EXPECT_EQ(HeapFindBlock(nullptr), nullptr);
  EXPECT_EQ(HeapFindBlock(h.arena), nullptr);                               // the descriptor table
  // The byte just after the block belongs to the free remainder, while the last byte, at offset
  // 63, still finds the block.
  EXPECT_EQ(HeapFindBlock(static_cast<uint8_t*>(r->block) + 64), nullptr);  // free space
  // One past the end of the data area, which must not be taken for part of the last block.
  EXPECT_EQ(HeapFindBlock(h.dataArea + std::size_t{h.totalUnits} * 16), nullptr);
  EXPECT_NE(HeapFindBlock(static_cast<uint8_t*>(r->block) + 63), nullptr);
}

// Reads the second number of statm, the resident pages, and turns it into bytes. On failure the
// result is negative, which the caller checks before it uses the value.
long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

TEST_F(Arena, TakingTheArenaAndALargeBlockCommitsLittle) {
  // SetUp already took an arena, so it is given back first and the measurement covers taking it
  // anew.
  FreeMemoryArena();
  const long before = ResidentBytes();
  ASSERT_GT(before, 0);
  ASSERT_TRUE(InitMemoryArena());
  MemAllocInfo* big = Alloc(64 << 20);
  ASSERT_NE(big->block, nullptr);
  // The 64 MiB block must read as zero, yet clearing it by writing would make all of it resident.
  // Fresh memory from the system is zero already, so the limit of 16 MiB holds only if such pages
  // are left untouched.
  EXPECT_LT(ResidentBytes() - before, 16L << 20);
}

// Thousands of allocations and releases of mixed sizes, kinds and
// alignments; after every step the live blocks must be disjoint, aligned,
// untouched by others and the heap must tile the data area.
TEST_F(Arena, RandomAllocAndFreeKeepsTheHeapSound) {
  // The record is held by pointer, so its address stays the same when entries move within the
  // vector.
  struct Live {
    std::unique_ptr<MemAllocInfo> record;
    uint32_t alignment;
    unsigned char fill;
  };
  std::mt19937 rng(20240613);
  const uint32_t alignments[] = {4, 16, 64, 256, 1024, 4096};
  const uint32_t kinds[] = {kMemKindGeneral, kMemKindModel, kMemKindTexture};
  std::vector<Live> live;
  const HeapState& h = GetHeapState();

  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const bool alloc = live.empty() || rng() % 100 < 55;
    if (alloc) {
      const uint32_t pick = rng() % 100;
      // About 60 percent of the sizes are at most 256 bytes, 30 percent reach 16640, 9 percent
      // reach 540671 and 1 percent run from 512 KiB to just under 4.5 MiB. Small blocks break the
      // heap up, while large ones need long free runs.
      const int32_t size = pick < 60   ? 1 + rng() % 256
                           : pick < 90 ? 257 + rng() % 16384
                           : pick < 99 ? 16384 + rng() % (512 << 10)
                                       : (512 << 10) + rng() % (4 << 20);
      // The fill byte is never 0, so memory that is reused without being cleared always fails the
      // zero check.
      Live l{std::make_unique<MemAllocInfo>(), alignments[rng() % 6],
             static_cast<unsigned char>(1 + rng() % 255)};
      const uint32_t kind = kinds[rng() % 3];
      ASSERT_TRUE(CMemory::MemAlloc(l.record.get(), size, kind, l.alignment, 0, "random"));
      MemAllocInfo& r = *l.record;
      ASSERT_NE(r.block, nullptr);
      ASSERT_EQ(r.kind, kind);
      ASSERT_EQ(r.length % static_cast<int32_t>(l.alignment), 0);
      ASSERT_GE(r.length, size);
      ASSERT_EQ(reinterpret_cast<uintptr_t>(r.block) % l.alignment, 0u);
      ASSERT_TRUE(AllZero(r.block, static_cast<size_t>(r.length)));
      // Fills the full rounded length, not just the size asked for, since all of it belongs to the
      // caller.
      std::memset(r.block, l.fill, static_cast<size_t>(r.length));
      live.push_back(std::move(l));
    } else {
      const size_t victim = rng() % live.size();
      MemAllocInfo& r = *live[victim].record;
      const auto* b = static_cast<const unsigned char*>(r.block);
      ASSERT_TRUE(std::all_of(b, b + r.length, [&](unsigned char c) { return c == live[victim].fill; }))
          << "another block wrote into this one";
      ASSERT_TRUE(CMemory::MemFree(&r));
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }

    // Sorted by start address, the live blocks need only be compared with their neighbours to rule
    // out any overlap.
    std::vector<std::pair<uintptr_t, uintptr_t>> spans;
    for (const Live& l : live) {
      const auto start = reinterpret_cast<uintptr_t>(l.record->block);
      spans.emplace_back(start, start + static_cast<uintptr_t>(l.record->length));
    }
    std::sort(spans.begin(), spans.end());
    for (size_t k = 0; k < spans.size(); ++k) {
      ASSERT_GE(spans[k].first, reinterpret_cast<uintptr_t>(h.dataArea));
      ASSERT_LE(spans[k].second, reinterpret_cast<uintptr_t>(h.dataArea) + std::size_t{h.totalUnits} * 16);
      if (k > 0) {
        ASSERT_LE(spans[k - 1].second, spans[k].first) << "live blocks overlap";
      }
    }
    // The heap's count must equal the test's own, so neither a leaked nor a doubly counted block
    // can pass.
    ASSERT_EQ(h.usedCount, live.size());
    ASSERT_TRUE(HeapIsSound());
  }

  // Once the survivors are freed, merging must bring back the single free block the arena started
  // with.
  for (Live& l : live) ASSERT_TRUE(CMemory::MemFree(l.record.get()));
  EXPECT_EQ(FreeBlocks(), (std::vector<Span>{{0, 0x1FFEC00}}));
}

}  // namespace
