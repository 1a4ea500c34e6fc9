/*
 * Drives the block pools from the bare allocator up to the memory map and the sound allocator
 * built on it. PoolIsSound checks the whole entry table against the pool's base, top and free
 * space, and many tests call it after they have allocated and freed. The fixtures attach a local
 * buffer before any allocation. The memory map tests need the arena first, then the map, and take
 * them down in the opposite order. A randomised test compares the pool with its own list of live
 * blocks.
 */
#include "system/memory/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "system/memory/memory.h"

namespace {

// Entries tile base..top in address order, the last one is used, no two
// neighbours are free, the unused tail of the table is zero and the free
// space matches what is handed out.
template <int N>
::testing::AssertionResult PoolIsSound(const BasicBlockPool<N>& p) {
  // Follows the addresses through the table: each entry must start where the one before it ended,
  // which rules out both gaps and overlaps in one comparison.
  uint8_t* next = p.Base();
  int64_t handed_out = 0;
  for (int i = 0; i < p.Count(); ++i) {
    const BlockPoolEntry& e = p.EntryAt(i);
    if (e.address != next) return ::testing::AssertionFailure() << "gap or overlap at entry " << i;
    if (e.size <= 0 || e.size % 16 != 0) {
      return ::testing::AssertionFailure() << "bad size " << e.size << " at entry " << i;
    }
    // Two free neighbours would hide a fit: free blocks of 32 and 48 bytes side by side could not
    // serve a request for 80.
    if (i > 0 && e.used == 0 && p.EntryAt(i - 1).used == 0) {
      return ::testing::AssertionFailure() << "unmerged free entries at " << i;
    }
    if (e.used != 0) handed_out += e.size;
    next += e.size;
  }
  if (next != p.Top()) return ::testing::AssertionFailure() << "top is not the end of the table";
  // A free block at the end has to be given back by lowering the top, so a table that is not empty
  // ends in a used entry.
  if (p.Count() > 0 && p.EntryAt(p.Count() - 1).used == 0) {
    return ::testing::AssertionFailure() << "free entry left at the end";
  }
  // Entries removed by a merge or a trim must be cleared, not just left beyond the count.
  for (int i = p.Count(); i < N; ++i) {
    const BlockPoolEntry& e = p.EntryAt(i);
    if (e.address != nullptr || e.size != 0 || e.used != 0) {
      return ::testing::AssertionFailure() << "stale entry " << i << " past the count";
    }
  }
  // Free space counts the free entries inside the table as well as the room above the top, so only
  // used entries are subtracted from the size.
  if (p.FreeSpace() != p.Size() - handed_out) {
    return ::testing::AssertionFailure()
           << "free space " << p.FreeSpace() << ", expected " << p.Size() - handed_out;
  }
  return ::testing::AssertionSuccess();
}

// A pool over 1024 bytes with the split flag set to 1, which is the mode that keeps a table of
// entries and reuses freed blocks.
class Pool : public ::testing::Test {
 protected:
  static constexpr int32_t kBytes = 1024;
  void SetUp() override {
    pool.Init();
    pool.AttachBuffer(buffer, kBytes, 1);
  }
  alignas(16) uint8_t buffer[kBytes];
  BlockPool pool;
};

TEST(BlockPoolDetached, HandsOutNothingBeforeAttachOrAfterReset) {
  BlockPool pool;
  pool.Init();
  EXPECT_EQ(pool.Alloc(16, "test"), nullptr);
  EXPECT_EQ(pool.Top(), nullptr);

  alignas(16) uint8_t buffer[64];
  pool.AttachBuffer(buffer, 0, 1);  // a zero size attaches nothing
  EXPECT_EQ(pool.Base(), nullptr);
  // The refused zero-size attach must leave the pool detached, or this attach would be ignored as
  // a second one.
  pool.AttachBuffer(buffer, sizeof(buffer), 1);
  EXPECT_EQ(pool.Alloc(16, "test"), buffer);
  pool.Reset();
  EXPECT_EQ(pool.Base(), nullptr);
  EXPECT_EQ(pool.Size(), 0);
  EXPECT_EQ(pool.Alloc(16, "test"), nullptr);
}

TEST_F(Pool, SmallRequestsTakeWholeSixteens) {
  EXPECT_EQ(pool.Alloc(1, "test"), buffer);
  // The 1 byte request took 16 bytes, so this one starts at 16. It takes 32 itself, which puts the
  // next block at 48 and brings the total to 64.
  EXPECT_EQ(pool.Alloc(17, nullptr), buffer + 16);
  EXPECT_EQ(pool.Alloc(16, "test"), buffer + 48);
  EXPECT_EQ(pool.FreeSpace(), kBytes - 64);
  EXPECT_EQ(pool.Alloc(0, "test"), nullptr);
  EXPECT_EQ(pool.Alloc(-16, "test"), nullptr);
  EXPECT_TRUE(PoolIsSound(pool));
}

TEST_F(Pool, NeighbouringFreeBlocksMergeAndTheTailGoesBackToTop) {
  // Keeps a used block below a, so that the merged free block ends up as entry 1 and cannot merge
  // further down.
  void* guard = pool.Alloc(16, "test");
  void* a = pool.Alloc(32, "test");
  void* b = pool.Alloc(48, "test");
  void* c = pool.Alloc(16, "test");

  pool.Free(a);
  pool.Free(b);  // lies just above a
  // Four entries became three: the guard, one free block of 32 + 48 = 80 bytes, and c.
  ASSERT_EQ(pool.Count(), 3);
  EXPECT_EQ(pool.EntryAt(1).address, a);
  EXPECT_EQ(pool.EntryAt(1).size, 80);
  EXPECT_EQ(pool.EntryAt(1).used, 0);
  EXPECT_TRUE(PoolIsSound(pool));

  pool.Free(c);  // the last block: the merged a+b goes back to the top too
  EXPECT_EQ(pool.Count(), 1);
  EXPECT_EQ(pool.Top(), a);
  EXPECT_TRUE(PoolIsSound(pool));

  // With the last used block gone the table is empty and the top is back at the base.
  pool.Free(guard);
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.Top(), buffer);
  EXPECT_EQ(pool.FreeSpace(), kBytes);
}

TEST_F(Pool, FreedBlockIsReusedFirstFitAndSplit) {
  void* a = pool.Alloc(64, "test");
  // The two 16 byte blocks stay in use and keep the freed 64 byte blocks from merging with each
  // other or with the top.
  pool.Alloc(16, "test");
  void* c = pool.Alloc(64, "test");
  pool.Alloc(16, "test");
  pool.Free(c);
  pool.Free(a);

  EXPECT_EQ(pool.Alloc(16, "test"), a);  // lowest fit, split
  // The split added one entry to the four: 16 used, 48 free, a guard, the free c and the last
  // guard.
  ASSERT_EQ(pool.Count(), 5);
  EXPECT_EQ(pool.EntryAt(1).address, static_cast<uint8_t*>(a) + 16);
  EXPECT_EQ(pool.EntryAt(1).size, 48);
  EXPECT_EQ(pool.EntryAt(1).used, 0);
  EXPECT_EQ(pool.Alloc(48, "test"), static_cast<uint8_t*>(a) + 16);  // exact, no split
  // a's 64 bytes are used up again by 16 + 48, so the next fit is c, and it fits exactly.
  EXPECT_EQ(pool.Alloc(64, "test"), c);
  EXPECT_TRUE(PoolIsSound(pool));
}

TEST_F(Pool, UnknownAddressOnlyTrimsTheTable) {
  pool.Alloc(16, "test");
  pool.Alloc(16, "test");
  int outside = 0;
  pool.Free(&outside);
  // A block is found by its start address only, so a pointer into its middle frees nothing and
  // both blocks stay counted.
  pool.Free(buffer + 8);  // inside a block, not its start
  EXPECT_EQ(pool.Count(), 2);
  EXPECT_EQ(pool.FreeSpace(), kBytes - 32);
  EXPECT_TRUE(PoolIsSound(pool));
}

TEST_F(Pool, BlockPastTheEndOfTheBufferIsRefused) {
  // Takes 992 of the 1024 bytes. A further 48 would end at 1040 and is refused, while 32 ends
  // exactly at the end of the buffer and is accepted.
  ASSERT_NE(pool.Alloc(kBytes - 32, "test"), nullptr);
  EXPECT_EQ(pool.Alloc(48, "test"), nullptr);
  EXPECT_EQ(pool.FreeSpace(), 32);
  EXPECT_EQ(pool.Alloc(32, "test"), buffer + kBytes - 32);
  EXPECT_EQ(pool.Alloc(1, "test"), nullptr);
  EXPECT_EQ(pool.Top(), buffer + kBytes);
  EXPECT_TRUE(PoolIsSound(pool));
}

TEST_F(Pool, ClearKeepsTheBufferAndAttachingTwiceChangesNothing) {
  pool.Alloc(100, "test");
  alignas(16) uint8_t other[64];
  // The pool already has a buffer, so neither the new address nor the new split flag of 0 may be
  // taken over.
  pool.AttachBuffer(other, sizeof(other), 0);
  EXPECT_EQ(pool.Base(), buffer);
  EXPECT_EQ(pool.SplitFlag(), 1);

  // Drops the 112 byte block without a call to Free, and the pool can be used again at once with
  // the same buffer.
  pool.Clear();
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.Top(), buffer);
  EXPECT_EQ(pool.FreeSpace(), kBytes);
  EXPECT_EQ(pool.Alloc(16, "test"), buffer);
}

// With the split flag 0 no entries are kept: the count stays 0, Free has no effect and the top
// only rises. After three blocks of 16 the 64 byte buffer has 16 left, so 32 is refused and 16
// still fits.
TEST(BlockPoolNoSplit, CutsEveryBlockFromTheTopAndIgnoresReleases) {
  alignas(16) uint8_t buffer[64];
  BlockPool pool;
  pool.Init();
  pool.AttachBuffer(buffer, sizeof(buffer), 0);
  void* a = pool.Alloc(16, "test");
  EXPECT_EQ(a, buffer);
  EXPECT_EQ(pool.Alloc(16, "test"), buffer + 16);
  pool.Free(a);
  EXPECT_EQ(pool.Alloc(16, "test"), buffer + 32);
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.FreeSpace(), 16);
  EXPECT_EQ(pool.Alloc(32, "test"), nullptr);  // would pass the end
  EXPECT_EQ(pool.Alloc(16, "test"), buffer + 48);
}

// The buffer has 64 bytes for each table entry, so with requests of 16 or 32 bytes the table runs
// out long before the buffer does.
class FullTable : public ::testing::Test {
 protected:
  static constexpr int kN = AreaBlockPool::kCapacity;
  void SetUp() override {
    pool.Init();
    pool.Setup(buffer, sizeof(buffer), 1);
  }
  alignas(16) uint8_t buffer[kN * 64];
  AreaBlockPool pool;
};

TEST_F(FullTable, NoEntryLeftGivesNullEvenWithRoomInTheBuffer) {
  for (int i = 0; i < kN; ++i) ASSERT_NE(pool.Alloc(16, nullptr), nullptr) << i;
  // The refused request must change neither the count nor the free space, although three quarters
  // of the buffer is still free.
  const int32_t free_space = pool.FreeSpace();
  EXPECT_EQ(pool.Alloc(16, nullptr), nullptr);
  EXPECT_EQ(pool.Count(), kN);
  EXPECT_EQ(pool.FreeSpace(), free_space);
  EXPECT_TRUE(PoolIsSound(pool));
}

TEST_F(FullTable, ReusedBlockIsHandedOutWholeWhenNoEntryIsLeftForTheRest) {
  std::vector<void*> blocks;
  // Leaves one entry of the table unused. Even so, the freed 32 byte block is not split for a
  // request of 16, and the free space drops by the whole 32.
  for (int i = 0; i < kN - 1; ++i) blocks.push_back(pool.Alloc(32, nullptr));
  pool.Free(blocks[0]);
  const int32_t free_space = pool.FreeSpace();
  EXPECT_EQ(pool.Alloc(16, nullptr), blocks[0]);
  EXPECT_EQ(pool.Count(), kN - 1);
  EXPECT_EQ(pool.EntryAt(0).size, 32);
  EXPECT_EQ(pool.FreeSpace(), free_space - 32);
  EXPECT_TRUE(PoolIsSound(pool));
}

// This pool type differs from BlockPool, whose Clear keeps the buffer: here Setup has to be called
// again before anything can be allocated.
TEST_F(FullTable, ClearDetachesTheBuffer) {
  pool.Alloc(16, nullptr);
  pool.Clear();
  EXPECT_EQ(pool.Base(), nullptr);
  EXPECT_EQ(pool.FreeSpace(), 0);
  EXPECT_EQ(pool.Alloc(16, nullptr), nullptr);
}

TEST(BlockPoolRandom, MixedAllocAndFreeKeepTheTableSound) {
  alignas(16) static uint8_t buffer[64 << 10];
  BlockPool pool;
  pool.Init();
  pool.AttachBuffer(buffer, sizeof(buffer), 1);
  // The test's own record of a block. It keeps the size asked for, not the rounded one, and the
  // byte the block was filled with.
  struct Live {
    uint8_t* block;
    int32_t size;
    uint8_t fill;
  };
  std::vector<Live> live;
  // The fixed seed makes a failing step repeatable. The 55 percent share of allocations below lets
  // the number of live blocks grow until the pool has to refuse some.
  std::mt19937 rng(7);
  for (int step = 0; step < 5000; ++step) {
    SCOPED_TRACE(step);
    if (live.empty() || rng() % 100 < 55) {
      const int32_t size = 1 + static_cast<int32_t>(rng() % 2000);
      auto* block = static_cast<uint8_t*>(pool.Alloc(size, "random"));
      // A refusal is right only when neither a free entry nor the room above the top can hold the
      // rounded size, for example 32 for a request of 17. Running out of table entries would
      // therefore fail the test.
      if (block == nullptr) {
        const int32_t need = (size + 15) / 16 * 16;
        for (int i = 0; i < pool.Count(); ++i) {
          ASSERT_FALSE(pool.EntryAt(i).used == 0 && pool.EntryAt(i).size >= need)
              << "refused although entry " << i << " fits";
        }
        ASSERT_LT(pool.Base() + pool.Size() - pool.Top(), need) << "refused with room at the top";
        continue;
      }
      ASSERT_GE(block, buffer);
      ASSERT_LE(block + size, buffer + sizeof(buffer));
      for (const Live& l : live) {
        ASSERT_TRUE(block + size <= l.block || l.block + l.size <= block) << "blocks overlap";
      }
      const uint8_t fill = static_cast<uint8_t>(rng());
      std::memset(block, fill, static_cast<size_t>(size));
      live.push_back({block, size, fill});
    } else {
      const size_t victim = rng() % live.size();
      const Live l = live[victim];
      // The fill byte must still be there on release, which shows that no later allocation or
      // table change wrote into the block.
      ASSERT_TRUE(std::all_of(l.block, l.block + l.size, [&](uint8_t c) { return c == l.fill; }));
      pool.Free(l.block);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    ASSERT_TRUE(PoolIsSound(pool));
  }
  // Whatever order the survivors are freed in, merging and trimming must end with an empty table
  // and the top at the base.
  for (const Live& l : live) pool.Free(l.block);
  EXPECT_EQ(pool.Count(), 0);
  EXPECT_EQ(pool.Top(), buffer);
  EXPECT_EQ(pool.FreeSpace(), static_cast<int32_t>(sizeof(buffer)));
}

// The map takes its block from the arena, so the arena is set up first and freed last.
class MemoryMap : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
  }
  void TearDown() override {
    TermMemoryMap();
    FreeMemoryArena();
  }
};

TEST_F(MemoryMap, PoolsCoverTheirRangesOfOneBlock) {
  struct Range {
    int32_t first;
    int32_t size;
  };
  // Offsets are relative to the start of the map's block, and each range begins where the one
  // before it ends: 512 KiB is 0x80000, and 104 KiB more gives 0x9A000. An offset of -1 marks a
  // pool that has no memory.
  const Range ranges[kMemoryMapPoolCount] = {
      {0x0, 512 << 10},
      {0x80000, 104 << 10},
      {0x9A000, 8 << 20},
      {0x89A000, 10 << 20},
      {0x129A000, 512 << 10},
      {0x131A000, 15 << 20},
      {0x221A000, 4 << 10},
      {0x221B000, 4 << 10},
      {0x221C000, 4 << 10},
      {-1, 0},
      {-1, 0},
      {0x221D000, 128 << 10},
      {0x223D000, 23 << 20},
  };
  const uint8_t* block = GetMemoryMapPool(0)->Base();
  ASSERT_NE(block, nullptr);
  // The heap counts in units of 16 bytes. The total equals the end of the last range, 0x223D000
  // plus 23 MiB.
  EXPECT_EQ(HeapFindBlock(block)->length * 16u, 60018688u);
  for (int i = 0; i < kMemoryMapPoolCount; ++i) {
    SCOPED_TRACE(i);
    const MemoryMapPool* p = GetMemoryMapPool(i);
    EXPECT_EQ(p->Size(), ranges[i].size);
    EXPECT_EQ(p->FreeSpace(), ranges[i].size);
    if (ranges[i].first < 0) {
      EXPECT_EQ(p->Base(), nullptr);
      EXPECT_EQ(MemoryMapAlloc(i, 16, 16), nullptr);
    } else {
      EXPECT_EQ(p->Base() - block, ranges[i].first);
      EXPECT_EQ(MemoryMapAlloc(i, 16, 16), p->Base());
    }
  }
  EXPECT_EQ(GetMemoryMapPool(-1), nullptr);
  EXPECT_EQ(GetMemoryMapPool(13), nullptr);
}

TEST_F(MemoryMap, SizeIsRoundedToTheAlignmentThenToSixteen) {
  for (int32_t alignment : {16, 4}) {
    const int32_t before = GetMemoryMapPool(2)->FreeSpace();
    ASSERT_NE(MemoryMapAlloc(2, 100, alignment), nullptr);
    // 100 rounds to 112 at alignment 16. At alignment 4 it stays 100, and the pool then rounds it
    // to 112 as well.
    EXPECT_EQ(before - GetMemoryMapPool(2)->FreeSpace(), 112) << alignment;
  }
  // Takes all of pool 12, so even one byte is refused until the block is freed.
  void* big = MemoryMapAlloc(12, 23 << 20, 4);
  EXPECT_NE(big, nullptr);
  EXPECT_EQ(MemoryMapAlloc(12, 1, 4), nullptr);
  MemoryMapFree(12, big);
  EXPECT_NE(MemoryMapAlloc(12, 1, 4), nullptr);
}

TEST_F(MemoryMap, PoolNumbersOutsideTheMapAreRefused) {
  for (int pool : {-1, 13, 1000}) {
    EXPECT_EQ(MemoryMapAlloc(pool, 16, 16), nullptr);
    // Passes a real pool address with a bad pool number, which must not reach pool 0.
    MemoryMapFree(pool, GetMemoryMapPool(0)->Base());
  }
  EXPECT_EQ(GetMemoryMapPool(0)->FreeSpace(), 512 << 10);
}

TEST_F(MemoryMap, ReleaseLeavesBlocksInPlace) {
  void* a = MemoryMapAlloc(3, 64, 16);
  // The call returns the pool number it was given and frees nothing; the block stays until
  // MemoryMapFree.
  EXPECT_EQ(MemoryMapRelease(3), 3);
  EXPECT_EQ(GetMemoryMapPool(3)->Count(), 1);
  MemoryMapFree(3, a);
  EXPECT_EQ(GetMemoryMapPool(3)->Count(), 0);
}

TEST_F(MemoryMap, TermDetachesEveryPoolAndGivesTheBlockBack) {
  MemoryMapAlloc(0, 64, 16);
  // TearDown calls this again, so a second call has to be harmless.
  TermMemoryMap();
  for (int i = 0; i < kMemoryMapPoolCount; ++i) {
    EXPECT_EQ(GetMemoryMapPool(i)->Base(), nullptr) << i;
  }
  EXPECT_EQ(MemoryMapAlloc(0, 16, 16), nullptr);
  EXPECT_EQ(GetHeapState().usedCount, 0u);
}

TEST(MemoryMapWithoutArena, SetupFailsAndEveryPoolStaysEmpty) {
  EXPECT_FALSE(SetupMemoryMap());
  for (int i = 0; i < kMemoryMapPoolCount; ++i) EXPECT_EQ(MemoryMapAlloc(i, 16, 16), nullptr);
  // Taking down a map whose setup failed must be harmless too.
  TermMemoryMap();
}

// Only the first 256 of the 512 bytes belong to the pool. Everything starts as 0xCD, so a byte
// written without cause can be seen, even past the pool's end.
class SoundMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(buffer, 0xCD, sizeof(buffer));
    pool.Init();
    pool.AttachBuffer(buffer, 256, 1);
  }
  // The registration outlives a single test while the pool is a member of the fixture, so it is
  // removed before the pool is destroyed.
  void TearDown() override { SetSoundMemoryPool(nullptr); }
  alignas(16) uint8_t buffer[512];
  BlockPool pool;
};

TEST_F(SoundMemory, NothingWithoutARegisteredPoolOrAPositiveSize) {
  EXPECT_EQ(SoundAlloc(16), nullptr);
  SetSoundMemoryPool(&pool);
  EXPECT_EQ(SoundAlloc(0), nullptr);
  EXPECT_EQ(SoundAlloc(-5), nullptr);
  EXPECT_EQ(pool.Count(), 0);
  SoundFree(nullptr);
}

TEST_F(SoundMemory, BlocksAreRoundedAndZeroFilled) {
  SetSoundMemoryPool(&pool);
  auto* a = static_cast<uint8_t*>(SoundAlloc(1));
  ASSERT_EQ(a, buffer);
  EXPECT_TRUE(std::all_of(a, a + 16, [](uint8_t c) { return c == 0; }));
  // The request for 1 byte clears its whole 16 byte block and stops there.
  EXPECT_EQ(buffer[16], 0xCD);
  SoundFree(a);
  EXPECT_EQ(pool.Count(), 0);
}

TEST_F(SoundMemory, FullPoolGivesNullAndWritesNothing) {
  SetSoundMemoryPool(&pool);
  // Leaves 16 bytes, too few for 32. The refused call must not zero anything from offset 240 on.
  ASSERT_NE(SoundAlloc(240), nullptr);
  EXPECT_EQ(SoundAlloc(32), nullptr);
  EXPECT_TRUE(std::all_of(buffer + 240, buffer + sizeof(buffer), [](uint8_t c) { return c == 0xCD; }));
}

}  // namespace
