/*
 * Carves one large allocation into fixed pools by a table of offsets, and hands out memory from a
 * pool by its number. SetupMemoryMap has to succeed before the pools have ranges to serve, and
 * TermMemoryMap gives the whole block back. The sound functions use a separate pool that is set
 * from outside; while none is set, allocation gives null and freeing does nothing.
 */
#include "system/memory/block_pool.h"

#include "system/memory/memory.h"

namespace {

struct MemoryMapRange {
  int32_t first;  // offset into the memory-map block; -1 for no range
  int32_t last;   // inclusive
};

constexpr MemoryMapRange kMemoryMapRanges[kMemoryMapPoolCount] = {
    {0x0, 0x7FFFF},          // 0: 512 KiB, widgets and effects
    {0x80000, 0x99FFF},      // 1: 104 KiB
    {0x9A000, 0x899FFF},     // 2: 8 MiB, casts, characters, stage objects
    {0x89A000, 0x1299FFF},   // 3: 10 MiB, the action stage
    {0x129A000, 0x1319FFF},  // 4: 512 KiB, cameras
    {0x131A000, 0x2219FFF},  // 5: 15 MiB, effect memory
    {0x221A000, 0x221AFFF},  // 6: 4 KiB
    {0x221B000, 0x221BFFF},  // 7: 4 KiB
    {0x221C000, 0x221CFFF},  // 8: 4 KiB
    {-1, -1},                // 9: no range, no user
    {-1, -1},                // 10: no range, no user
    {0x221D000, 0x223CFFF},  // 11: 128 KiB
    {0x223D000, 0x393CFFF},  // 12: 23 MiB, face animation
};
// Ties only the end of the last range to the block's size; when a range changes, the ones after it
// must be moved by hand.
static_assert(kMemoryMapRanges[12].last + 1 == kMemoryMapBytes);

MemoryMapPool g_memoryMapPools[kMemoryMapPoolCount];
MemAllocInfo g_memoryMapBlock;
BlockPool* g_soundPool = nullptr;

}  // namespace

bool SetupMemoryMap() {
  g_memoryMapBlock.Clear();
  for (MemoryMapPool& pool : g_memoryMapPools) pool.Init();
  if (!CMemory::MemAlloc(&g_memoryMapBlock, kMemoryMapBytes, kMemKindGeneral, 16, 0, "Use MemoryMap")) {
    return false;
  }
  uint8_t* block = static_cast<uint8_t*>(g_memoryMapBlock.block);
  for (int i = 0; i < kMemoryMapPoolCount; ++i) {
    const MemoryMapRange& range = kMemoryMapRanges[i];
    if (range.first < 0) continue;
    // Since last is inclusive, the size needs the + 1: pool 1 gets 0x99FFF - 0x80000 + 1 = 0x1A000
    // bytes, which is 104 KiB.
    g_memoryMapPools[i].Setup(block + range.first, range.last - range.first + 1, 1);
  }
  return true;
}

void TermMemoryMap() {
  // The pools were set up on addresses inside the block, so they are cleared before it is freed.
  for (MemoryMapPool& pool : g_memoryMapPools) pool.Clear();
  CMemory::MemFree(&g_memoryMapBlock);
}

MemoryMapPool* GetMemoryMapPool(int pool) {
  if (pool < 0 || pool >= kMemoryMapPoolCount) return nullptr;
  return &g_memoryMapPools[pool];
}

void* MemoryMapAlloc(int pool, int32_t size, int32_t alignment) {
  MemoryMapPool* p = GetMemoryMapPool(pool);
  if (p == nullptr || size <= 0) return nullptr;
  const int64_t align = alignment > 0 ? alignment : 1;
  // Rounds the size, not the address, up to a multiple of the alignment: 100 with 16 gives 115 /
  // 16 * 16 = 112. Division also handles alignments that are no power of two, and 64 bits keep the
  // sum from overflowing.
  const int64_t rounded = (int64_t{size} + align - 1) / align * align;
  if (rounded > INT32_MAX) return nullptr;
  return p->Alloc(static_cast<int32_t>(rounded), nullptr);
}

void MemoryMapFree(int pool, const void* address) {
  if (MemoryMapPool* p = GetMemoryMapPool(pool)) p->Free(address);
}

int MemoryMapRelease(int pool) { return pool; }

void SetSoundMemoryPool(BlockPool* pool) { g_soundPool = pool; }

void* SoundAlloc(int32_t size) {
  if (g_soundPool == nullptr || size <= 0) return nullptr;
  const int64_t rounded = (int64_t{size} + 15) & ~int64_t{15};
  if (rounded > INT32_MAX) return nullptr;
  void* block = g_soundPool->Alloc(static_cast<int32_t>(rounded), "CSoundMemory");
  // Clears the rounded size, so a request for 20 bytes gets 32 zeroed ones.
  if (block != nullptr) std::memset(block, 0, static_cast<std::size_t>(rounded));
  return block;
}

void SoundFree(void* block) {
  // The block goes to the pool set now, so the pool must not be exchanged while blocks from it are
  // in use.
  if (g_soundPool != nullptr && block != nullptr) g_soundPool->Free(block);
}
