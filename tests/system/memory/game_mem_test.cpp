/*
 * Tests the named memory areas, each with one buffer per supported kind, and a block pool over
 * each buffer. Reserving sizes a buffer and attaches its pool, allocation then draws from that
 * pool, and a release empties the buffers but keeps the area. The object under test is shared, so
 * each test starts with Init and ends with Release, between setting up the arena and freeing it.
 * The heap's used count shows whether the arena buffers were given back.
 */
#include "system/memory/game_mem.h"

#include <gtest/gtest.h>

#include <cstring>

#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

// Release has to come before FreeMemoryArena, because buffers of the arena kinds are blocks of
// that arena.
class GameMemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    mem = GetGameMem();
    mem->Init();
  }
  void TearDown() override {
    mem->Release();
    FreeMemoryArena();
  }

  GameMemKindBuffer* Buffer(const char* name, uint32_t kind) {
    // Looks the name up by index because FindArea adds an area for a new name, which would upset
    // the counts the tests check.
    int index = mem->FindAreaIndex(name);
    return index < 0 ? nullptr : GameMemArea::KindBuffer(mem->AreaAt(index), kind);
  }

  CGameMem* mem = nullptr;
};

// Checks the full extent of the block against the reserved size, not just its first byte.
bool Inside(const void* block, int32_t size, const GameMemKindBuffer& buffer) {
  auto* p = static_cast<const uint8_t*>(block);
  auto* base = static_cast<const uint8_t*>(buffer.info.block);
  return p != nullptr && base != nullptr && p >= base && p + size <= base + buffer.reserved;
}

TEST_F(GameMemTest, ReservingTwiceKeepsTheBufferAndAReleaseLetsItSizeAgain) {
  mem->ReserveArea("X", kMemKindGeneral, 100, 16);
  ASSERT_EQ(mem->AreaCount(), 1);
  GameMemKindBuffer* b = Buffer("X", kMemKindGeneral);
  ASSERT_NE(b, nullptr);
  // 100 rounded up to the alignment of 16 is 112, and the pool gets the same size.
  EXPECT_EQ(b->reserved, 112);
  EXPECT_EQ(b->pool.Size(), 112);
  EXPECT_EQ(b->pool.Base(), b->info.block);
  void* first = b->info.block;
  ASSERT_NE(first, nullptr);

  void* used = mem->AllocInArea("X", 32, kMemKindGeneral);
  ASSERT_NE(used, nullptr);
  mem->ReserveArea("X", kMemKindGeneral, 100, 16);
  // A buffer that already has a size keeps it, even when the new request is larger. Moving it
  // would leave blocks already handed out pointing at the old memory.
  mem->ReserveArea("X", kMemKindGeneral, 4096, 16);
  EXPECT_EQ(b->info.block, first);
  EXPECT_EQ(b->reserved, 112);
  EXPECT_EQ(AreaKindFreeSpace(mem->AreaAt(0), kMemKindGeneral), 112 - 32);

  mem->ReleaseArea("X");
  // The area keeps its slot after the release, so b still points to the same, now empty, buffer
  // record.
  EXPECT_EQ(mem->AreaCount(), 1);
  EXPECT_EQ(b->reserved, 0);
  EXPECT_EQ(b->info.block, nullptr);
  EXPECT_EQ(b->pool.Base(), nullptr);
  EXPECT_EQ(mem->AllocInArea("X", 16, kMemKindGeneral), nullptr);
  EXPECT_EQ(GetHeapState().usedCount, 0u);

  mem->ReserveArea("X", kMemKindGeneral, 100, 16);
  EXPECT_EQ(b->reserved, 112);
  EXPECT_NE(mem->AllocInArea("X", 112, kMemKindGeneral), nullptr);
}

TEST_F(GameMemTest, EachKindHasItsOwnBufferAndOtherKindsHaveNone) {
  // The reserved size is the request rounded up to the alignment: 1000 gives 1008 at 16, and 1
  // gives 256 at 256.
  struct Case {
    uint32_t kind;
    int32_t size;
    uint32_t alignment;
    int32_t reserved;
  };
  const Case cases[] = {
      {kMemKindGeneral, 1000, 16, 1008},
      {kMemKindModel, 4096, 4096, 4096},
      {kMemKindTexture, 1, 256, 256},
      {kMemKindAligned, 40, 16, 48},
  };
  // The name is new, so this call creates the area that the loop then fills kind by kind.
  GameMemArea* area = mem->FindArea("SCENE_MEM");
  ASSERT_NE(area, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    mem->ReserveArea("SCENE_MEM", c.kind, c.size, c.alignment);
    GameMemKindBuffer* b = GameMemArea::KindBuffer(area, c.kind);
    EXPECT_EQ(b->reserved, c.reserved);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->info.block) % 16, 0u);
    EXPECT_EQ(AreaKindFreeSpace(area, c.kind), c.reserved);

    void* block = AreaKindAlloc(area, 16, c.kind);
    EXPECT_TRUE(Inside(block, 16, *b));
    std::memset(block, 0x5A, 16);  // the block is really there
    AreaKindFree(area, block, c.kind);
    EXPECT_EQ(AreaKindFreeSpace(area, c.kind), c.reserved);
    // More than the buffer holds.
    EXPECT_EQ(AreaKindAlloc(area, c.reserved + 16, c.kind), nullptr);
  }
  // The four buffers are distinct.
  EXPECT_NE(area->kind1.info.block, area->kind2.info.block);
  EXPECT_NE(area->kind2.info.block, area->kind5.info.block);
  EXPECT_NE(area->kind5.info.block, area->kind6.info.block);

  // These kind numbers have no buffer: reserving is ignored, allocating gives null and the free
  // space reads 0.
  for (uint32_t other : {0u, 3u, 4u, 7u}) {
    SCOPED_TRACE(other);
    mem->ReserveArea("SCENE_MEM", other, 64, 16);
    EXPECT_EQ(GameMemArea::KindBuffer(area, other), nullptr);
    EXPECT_EQ(AreaKindAlloc(area, 16, other), nullptr);
    EXPECT_EQ(AreaKindFreeSpace(area, other), 0);
  }
  EXPECT_EQ(GameMemArea::KindBuffer(nullptr, kMemKindGeneral), nullptr);
}

TEST_F(GameMemTest, ArenaBuffersAreZeroFilledEvenAfterReuse) {
  mem->ReserveMain("A", 256, 16);
  GameMemKindBuffer* b = Buffer("A", kMemKindGeneral);
  // Dirties the memory first, because the second reservation is expected to get it back and has to
  // clear it.
  std::memset(b->info.block, 0xEE, 256);
  mem->ReleaseArea("A");
  mem->ReserveMain("A", 256, 16);
  const auto* bytes = static_cast<const uint8_t*>(b->info.block);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(GameMemTest, SizesThatCannotBeReservedLeaveTheBufferEmpty) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t size;
    uint32_t alignment;
  };
  // INT32_MAX - 4 would round up to 2147483648, one more than an int32_t can hold. INT32_MAX -
  // 0xFFFF is 0x7FFF0000, already a multiple of 16, so it fails only because the arena is smaller.
  const Case cases[] = {
      {"zero size", kMemKindGeneral, 0, 16},
      {"negative size", kMemKindModel, -16, 16},
      {"zero alignment", kMemKindGeneral, 64, 0},
      {"rounds past i32", kMemKindGeneral, INT32_MAX - 4, 16},
      {"more than the arena", kMemKindTexture, INT32_MAX - 0xFFFF, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem->ReserveArea("B", c.kind, c.size, c.alignment);
    GameMemKindBuffer* b = Buffer("B", c.kind);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->reserved, 0);
    EXPECT_EQ(b->info.block, nullptr);
    EXPECT_EQ(AreaKindAlloc(mem->FindArea("B"), 16, c.kind), nullptr);
    // It can still be sized afterwards.
    mem->ReserveArea("B", c.kind, 64, 16);
    EXPECT_EQ(b->reserved, 64);
    mem->ReleaseArea("B");
  }
}

TEST_F(GameMemTest, WithoutTheArenaArenaKindsStayEmpty) {
  FreeMemoryArena();
  mem->ReserveMain("C", 64, 16);
  EXPECT_EQ(Buffer("C", kMemKindGeneral)->reserved, 0);
  EXPECT_EQ(mem->AllocInArea("C", 16, kMemKindGeneral), nullptr);
  // Brings the arena back so that TearDown finds the state it expects.
  ASSERT_TRUE(InitMemoryArena());
}

TEST_F(GameMemTest, LookupsByNameAddOnlyWhereTheyShould) {
  // Releasing an unknown name adds an empty area.
  mem->ReleaseArea("NEVER_USED");
  // The release went through an adding lookup, so the count is 1 and the new area has index 0 with
  // nothing reserved.
  EXPECT_EQ(mem->AreaCount(), 1);
  EXPECT_EQ(mem->FindAreaIndex("NEVER_USED"), 0);
  EXPECT_EQ(Buffer("NEVER_USED", kMemKindGeneral)->reserved, 0);

  // Allocating in an unknown name adds nothing.
  EXPECT_EQ(mem->AllocInArea("ALSO_NEW", 16, kMemKindGeneral), nullptr);
  EXPECT_EQ(mem->AreaCount(), 1);
  EXPECT_EQ(mem->FindAreaIndex("ALSO_NEW"), -1);
  EXPECT_EQ(mem->AllocInAreaIndex(-1, 16, kMemKindGeneral), nullptr);

  // A null name is refused by AddArea, and FindArea gives null while no
  // area has hash 0.
  EXPECT_EQ(mem->AddArea(nullptr), -1);
  EXPECT_EQ(mem->FindArea(nullptr), nullptr);
  // Reserving under a null name must not create an area either, so the count stays the same.
  mem->ReserveMain(nullptr, 64, 16);
  EXPECT_EQ(mem->AreaCount(), 1);

  // Indices follow the order of adding.
  EXPECT_EQ(mem->AddArea("SECOND"), 1);
  EXPECT_EQ(mem->AddArea("THIRD"), 2);
  // Adding a known name gives its old index and no second area.
  EXPECT_EQ(mem->AddArea("SECOND"), 1);
  EXPECT_EQ(mem->AreaAt(3), nullptr);
  EXPECT_EQ(mem->AreaAt(-1), nullptr);
}

TEST_F(GameMemTest, AnAreaWithHashZeroIsTakenOverByTheNextNewName) {
  // Hash 0 also marks an area as free to take. The empty name gets index 1, and the next new name
  // is stored over it, so the count stays at 2 instead of growing to 3.
  ASSERT_EQ(HashName(""), 0u);
  EXPECT_EQ(mem->AddArea("FIRST"), 0);
  EXPECT_EQ(mem->AddArea(""), 1);
  EXPECT_EQ(mem->FindArea(nullptr), mem->AreaAt(1));
  EXPECT_EQ(mem->AddArea("GAME_TEXT"), 1);
  EXPECT_EQ(mem->AreaAt(1)->nameHash, HashName("GAME_TEXT"));
  EXPECT_EQ(mem->AreaCount(), 2);
}

TEST_F(GameMemTest, NamesWithTheSameHashShareOneArea) {
  // The two texts differ but hash alike. Areas are told apart by hash alone, so allocating or
  // releasing through one name acts on the buffer reserved under the other.
  const char* a = "AREA__NCNWCT44EZY";
  const char* b = "AREA_CLTH9K8IXOTF";
  ASSERT_EQ(HashName(a), HashName(b));
  mem->ReserveMain(a, 64, 16);
  EXPECT_EQ(mem->FindAreaIndex(b), 0);
  EXPECT_NE(mem->AllocInArea(b, 64, kMemKindGeneral), nullptr);
  mem->ReleaseArea(b);
  EXPECT_EQ(Buffer(a, kMemKindGeneral)->reserved, 0);
  EXPECT_EQ(mem->AreaCount(), 1);
}

// This kind's buffer does not come from the arena, so the heap's used count cannot show a leak or
// a double free. The release must clear the pointer, which makes the two further releases
// harmless.
TEST_F(GameMemTest, AKind6BufferReleasedTwiceIsFreedOnce) {
  mem->ReserveArea("K6", kMemKindAligned, 100, 16);
  GameMemArea* area = mem->FindArea("K6");
  ASSERT_NE(area->kind6.info.block, nullptr);
  EXPECT_EQ(area->kind6.info.position, -1);  // never an arena block
  mem->ReleaseAreaKinds(area, kMemKindAligned);
  EXPECT_EQ(area->kind6.info.block, nullptr);
  EXPECT_EQ(area->kind6.reserved, 0);
  // A second free of the same block would be caught by the sanitizer.
  mem->ReleaseAreaKinds(area, kMemKindAligned);
  mem->ReleaseArea("K6");
  EXPECT_EQ(area->kind6.info.block, nullptr);
}

TEST_F(GameMemTest, ReleaseAllGivesEveryBufferBackAndForgetsTheAreas) {
  mem->ReserveMain("ONE", 256, 16);
  mem->ReserveKind2("ONE", 512, 16);
  mem->ReserveKind5("TWO", 1024, 16);
  mem->ReserveArea("TWO", kMemKindAligned, 64, 16);
  // Four buffers are reserved but only three are counted, because the kMemKindAligned one is not
  // an arena block.
  EXPECT_EQ(GetHeapState().usedCount, 3u);
  EXPECT_TRUE(mem->Release());
  EXPECT_EQ(GetHeapState().usedCount, 0u);
  EXPECT_EQ(mem->AreaCount(), 0);
  // Unlike ReleaseArea, this removes the areas themselves, so the old names are no longer found.
  EXPECT_EQ(mem->FindAreaIndex("ONE"), -1);
}

TEST_F(GameMemTest, FreeingOutsideASizedBufferDoesNothing) {
  GameMemArea* area = mem->FindArea("D");
  int local = 0;
  // The buffer has no size yet, so there is no pool to free into; the null area in the next call
  // is ignored in the same way.
  AreaKindFree(area, &local, kMemKindGeneral);
  AreaKindFree(nullptr, &local, kMemKindGeneral);
  mem->ReserveMain("D", 64, 16);
  void* block = AreaKindAlloc(area, 32, kMemKindGeneral);
  AreaKindFree(area, &local, kMemKindGeneral);  // not one of its blocks
  EXPECT_EQ(AreaKindFreeSpace(area, kMemKindGeneral), 32);
  AreaKindFree(area, block, kMemKindGeneral);
  EXPECT_EQ(AreaKindFreeSpace(area, kMemKindGeneral), 64);
}

}  // namespace
