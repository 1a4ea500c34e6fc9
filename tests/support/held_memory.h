#pragma once
// What is held of the memory arena and of the memory-map pools: take a
// snapshot before a piece of code starts and compare it with one taken after
// it ended. The process heap is counted by alloc_counter.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace qv::test {

struct HeldMemory {
  uint32_t arena_blocks = 0;
  uint64_t arena_bytes = 0;
  std::array<int32_t, kMemoryMapPoolCount> pool_free{};
  std::array<int, kMemoryMapPoolCount> pool_entries{};

  bool operator==(const HeldMemory&) const = default;
};

inline HeldMemory HeldMemoryNow() {
  HeldMemory held;
  const HeapState& heap = GetHeapState();
  held.arena_blocks = heap.usedCount;
  uint32_t at = heap.usedHead;
  for (uint32_t i = 0; i < heap.usedCount && at != kHeapNoBlock; ++i) {
    held.arena_bytes += uint64_t{heap.descriptors[at].length} * kHeapUnitBytes;
    at = heap.descriptors[at].next;
  }
  for (int p = 0; p < kMemoryMapPoolCount; ++p) {
    const MemoryMapPool* pool = GetMemoryMapPool(p);
    held.pool_free[static_cast<std::size_t>(p)] = pool->FreeSpace();
    held.pool_entries[static_cast<std::size_t>(p)] = pool->Count();
  }
  return held;
}

inline std::ostream& operator<<(std::ostream& out, const HeldMemory& held) {
  out << "arena " << held.arena_blocks << " blocks, " << held.arena_bytes << " bytes; pools (free/entries)";
  for (int p = 0; p < kMemoryMapPoolCount; ++p) {
    out << ' ' << p << ':' << held.pool_free[static_cast<std::size_t>(p)] << '/'
        << held.pool_entries[static_cast<std::size_t>(p)];
  }
  return out;
}

}  // namespace qv::test
