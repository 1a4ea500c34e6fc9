/*
 * Hands out memory from blocks supplied by the caller, in two ways. An arena divides its block
 * into units of kUnit bytes and describes runs of units by descriptors, which sit in a free, a
 * used or a spare ring. Allocation moves units from the free ring to the used ring, and freeing
 * joins them to their free neighbours again. Frame memory has two halves used in turn, each filled
 * from the front and emptied whole by EffMgrFlipFrame. No lock is taken, so two threads must not
 * use this state at once.
 */
#include "effect/eff_arena.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

struct FrameHalf {
  uint8_t* base = nullptr;
  std::size_t used = 0;
  std::size_t size = 0;
};

EffMgrArena g_arenas[kEffMgrArenaCount];
int32_t g_current_arena = 0;
FrameHalf g_frame[2];
int32_t g_frame_half = 0;

// Holds for powers of two and for 0, which AlignUp takes as no alignment: 8 & 7 is 0, while 12 &
// 11 is 8.
bool IsAlignment(uint32_t alignment) { return (alignment & (alignment - 1)) == 0; }

uintptr_t AlignUp(uintptr_t address, uint32_t alignment) {
  if (alignment == 0) return address;
  // Works for powers of two only: 0x1005 at 16 becomes 0x1014 with the low four bits cleared,
  // 0x1010.
  return (address + (alignment - 1)) & ~static_cast<uintptr_t>(alignment - 1);
}

// The rings are circular lists of descriptor indices; a head of -1 is empty.
void PushFront(EffArenaBlock* d, int32_t* head, int32_t i) {
  if (*head < 0) {
    d[i].prev = i;
    d[i].next = i;
  } else {
    // The head's prev is the tail, so the new entry goes between the two without a walk.
    const int32_t tail = d[*head].prev;
    d[i].next = *head;
    d[i].prev = tail;
    d[tail].next = i;
    d[*head].prev = i;
  }
  *head = i;
}

void InsertAfter(EffArenaBlock* d, int32_t at, int32_t i) {
  const int32_t after = d[at].next;
  d[i].prev = at;
  d[i].next = after;
  d[at].next = i;
  d[after].prev = i;
}

void InsertBefore(EffArenaBlock* d, int32_t at, int32_t i) { InsertAfter(d, d[at].prev, i); }

void Unlink(EffArenaBlock* d, int32_t* head, int32_t i) {
  if (d[i].next == i) {
    *head = -1;
  } else {
    d[d[i].prev].next = d[i].next;
    d[d[i].next].prev = d[i].prev;
    if (*head == i) *head = d[i].next;
  }
  d[i].prev = -1;
  d[i].next = -1;
}

// Walks at most every descriptor, so a damaged ring cannot loop forever.
template <typename Visit>
void ForEachInRing(const EffMgrArena& arena, int32_t head, Visit visit) {
  int32_t i = head;
  for (int32_t n = 0; i >= 0 && n < arena.descriptor_count; ++n) {
    visit(arena.descriptors[i]);
    i = arena.descriptors[i].next;
    if (i == head) break;
  }
}

int32_t RingLength(const EffMgrArena& arena, int32_t head) {
  int32_t n = 0;
  ForEachInRing(arena, head, [&n](const EffArenaBlock&) { ++n; });
  return n;
}

std::size_t RingSum(const EffMgrArena& arena, int32_t head) {
  std::size_t units = 0;
  ForEachInRing(arena, head, [&units](const EffArenaBlock& b) { units += b.count; });
  return units * EffMgrArena::kUnit;
}

std::size_t RingLargest(const EffMgrArena& arena, int32_t head) {
  uint32_t largest = 0;
  ForEachInRing(arena, head, [&largest](const EffArenaBlock& b) { largest = std::max(largest, b.count); });
  return std::size_t{largest} * EffMgrArena::kUnit;
}

// Moves a used block back to the free ring in address order, merged with the
// blocks that end where it starts and start where it ends.
void Release(EffMgrArena* arena, int32_t i) {
  EffArenaBlock* d = arena->descriptors;
  Unlink(d, &arena->used_head, i);
  --arena->used_count;
  arena->used_bytes -= std::size_t{d[i].count} * EffMgrArena::kUnit;
  if (arena->free_head < 0) {
    PushFront(d, &arena->free_head, i);
    arena->free_count = 1;
    return;
  }
  // Stops at the first block above the freed one or at the last of the ring; the comparison below
  // then tells which side to insert on.
  int32_t at = arena->free_head;
  while (d[at].first <= d[i].first && d[at].next != arena->free_head) at = d[at].next;
  if (d[i].first > d[at].first) {
    InsertAfter(d, at, i);
  } else {
    InsertBefore(d, at, i);
  }
  ++arena->free_count;

  // The lowest block's prev is the highest block, whose end lies above i, so no merge wraps round
  // the ring. A free run of first 4 and count 4 joins a freed run of first 8 and count 2 to first
  // 4 and count 6.
  const int32_t before = d[i].prev;
  if (before != i && d[before].first + d[before].count == d[i].first) {
    d[i].first = d[before].first;
    d[i].count += d[before].count;
    Unlink(d, &arena->free_head, before);
    PushFront(d, &arena->spare_head, before);
    --arena->free_count;
  }
  const int32_t after = d[i].next;
  if (after != i && d[i].first + d[i].count == d[after].first) {
    d[i].count += d[after].count;
    Unlink(d, &arena->free_head, after);
    PushFront(d, &arena->spare_head, after);
    --arena->free_count;
  }
  // free_head must name the lowest block, since the walk above starts there and expects rising
  // addresses.
  int32_t lowest = i;
  while (d[d[lowest].prev].first < d[lowest].first) lowest = d[lowest].prev;
  arena->free_head = lowest;
}

}  // namespace

// Clears everything first, so a failed call leaves base null, and ArenaAlloc and Free then refuse
// the arena.
bool EffMgrArena::Init(bool inside, void* block, std::size_t bytes, int32_t count, const char* arena_name) {
  *this = EffMgrArena{};
  if (arena_name != nullptr) std::strncpy(name, arena_name, kNameLength);
  if (block == nullptr || count < 0) return false;
  uint8_t* start = static_cast<uint8_t*>(block);
  std::size_t left = bytes;
  const std::size_t table_bytes = static_cast<std::size_t>(count) * sizeof(EffArenaBlock);
  EffArenaBlock* table = nullptr;
  if (inside) {
    const std::size_t pad = AlignUp(reinterpret_cast<uintptr_t>(start), alignof(EffArenaBlock)) -
                            reinterpret_cast<uintptr_t>(start);
    if (pad + table_bytes > left) return false;
    table = reinterpret_cast<EffArenaBlock*>(start + pad);
    std::memset(static_cast<void*>(table), 0, table_bytes);
    start += pad + table_bytes;
    left -= pad + table_bytes;
  } else if (count > 0) {
    // Arena 0 must be set up before an arena of this kind, and must not be reset while that arena
    // is in use, as the table lies in its memory.
    table = static_cast<EffArenaBlock*>(ArenaAlloc(EffMgrArenaAt(0), table_bytes, kUnit));
    if (table == nullptr) return false;
  }
  base = start;
  size = left;
  units = static_cast<uint32_t>(std::min<std::size_t>(left / kUnit, std::numeric_limits<uint32_t>::max()));
  descriptor_count = count;
  descriptors = table;
  Reset();
  return true;
}

// Forgets the allocations without looking at them, so pointers handed out before are stale. One
// descriptor then covers the whole arena and the rest are spare.
void EffMgrArena::Reset() {
  used_head = -1;
  free_head = -1;
  spare_head = -1;
  free_count = 0;
  used_count = 0;
  used_bytes = 0;
  // Pushed from the last so that the ring runs in array order.
  for (int32_t i = descriptor_count - 1; i >= 0; --i) {
    descriptors[i] = EffArenaBlock{};
    PushFront(descriptors, &spare_head, i);
  }
  if (spare_head < 0 || units == 0) return;
  const int32_t whole = spare_head;
  Unlink(descriptors, &spare_head, whole);
  descriptors[whole].first = 0;
  descriptors[whole].count = units;
  PushFront(descriptors, &free_head, whole);
  free_count = 1;
}

// Accepts an address anywhere inside a used block, not just its start, because ArenaAlloc may
// return an address moved up for alignment.
bool EffMgrArena::Free(void* address) {
  if (address == nullptr || base == nullptr) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  if (at < start) return false;
  const uintptr_t unit = (at - start) / kUnit;
  int32_t i = used_head;
  for (int32_t n = 0; i >= 0 && n < used_count; ++n) {
    const EffArenaBlock& b = descriptors[i];
    if (unit >= b.first && unit < uintptr_t{b.first} + b.count) {
      Release(this, i);
      return true;
    }
    i = b.next;
  }
  return false;
}

int32_t EffMgrArena::CountFreeBlocks() const { return RingLength(*this, free_head); }
int32_t EffMgrArena::CountUsedBlocks() const { return RingLength(*this, used_head); }
int32_t EffMgrArena::CountSpareDescriptors() const { return RingLength(*this, spare_head); }
std::size_t EffMgrArena::UsedBytes() const { return RingSum(*this, used_head); }
std::size_t EffMgrArena::FreeBytes() const { return RingSum(*this, free_head); }
std::size_t EffMgrArena::LargestFreeBlock() const { return RingLargest(*this, free_head); }
std::size_t EffMgrArena::LargestUsedBlock() const { return RingLargest(*this, used_head); }

// Best fit: takes the free block that leaves the fewest units over. With 3 units needed and no
// padding, free blocks of 10 and 5 would leave 7 and 2, so the 5 is chosen; an exact fit ends the
// search early.
void* ArenaAlloc(EffMgrArena* arena, std::size_t size, uint32_t alignment) {
  if (arena == nullptr || arena->base == nullptr || size == 0 || !IsAlignment(alignment)) return nullptr;
  // Anything past the arena's bytes cannot fit; this also keeps the unit
  // counts below inside 32 bits.
  if (size > std::size_t{arena->units} * EffMgrArena::kUnit) return nullptr;
  const uint64_t need = (size + EffMgrArena::kUnit - 1) / EffMgrArena::kUnit;
  EffArenaBlock* d = arena->descriptors;
  int32_t best = -1;
  uint64_t best_total = 0;
  uint64_t best_left = 0;
  int32_t i = arena->free_head;
  for (int32_t n = 0; i >= 0 && n < arena->free_count; ++n, i = d[i].next) {
    const uint64_t u = d[i].count;
    if (need > u) continue;
    const uintptr_t start =
        reinterpret_cast<uintptr_t>(arena->base) + uintptr_t{d[i].first} * EffMgrArena::kUnit;
    // Padding depends on where the block starts, so one that is big enough for need alone may
    // still be too small. It is counted in whole units and stays part of the used block.
    const uint64_t pad = AlignUp(start, alignment) - start;
    const uint64_t total = need + (pad + EffMgrArena::kUnit - 1) / EffMgrArena::kUnit;
    if (total > u) continue;
    if (best < 0 || u - total < best_left) {
      best = i;
      best_total = total;
      best_left = u - total;
    }
    if (best_left == 0) break;
  }
  if (best < 0) return nullptr;

  int32_t used = best;
  // The used part is cut from the front and needs a descriptor of its own; the rest keeps its
  // place in the free ring, so address order and free_count hold. Without a spare descriptor the
  // call fails before anything has changed.
  if (best_left > 0) {
    used = arena->spare_head;
    if (used < 0) return nullptr;
    Unlink(d, &arena->spare_head, used);
    d[used].first = d[best].first;
    d[used].count = static_cast<uint32_t>(best_total);
    d[best].first += static_cast<uint32_t>(best_total);
    d[best].count -= static_cast<uint32_t>(best_total);
  } else {
    Unlink(d, &arena->free_head, best);
    --arena->free_count;
  }
  PushFront(d, &arena->used_head, used);
  ++arena->used_count;
  arena->used_bytes += best_total * EffMgrArena::kUnit;
  const uintptr_t start =
      reinterpret_cast<uintptr_t>(arena->base) + uintptr_t{d[used].first} * EffMgrArena::kUnit;
  return reinterpret_cast<void*>(AlignUp(start, alignment));
}

void EffMgrResetArenas() {
  for (EffMgrArena& a : g_arenas) a = EffMgrArena{};
  g_current_arena = 0;
  EffMgrInitFrameMemory(nullptr, 0);
}

void* EffMgrAlloc(std::size_t size, int32_t offset, uint32_t alignment, int32_t index) {
  // The offset is added to the chosen index, with -1 standing for the current arena: if that is 2,
  // an offset of 1 means arena 3.
  const int64_t at = int64_t{index == -1 ? g_current_arena : index} + offset;
  if (at < 0 || at >= kEffMgrArenaCount) return nullptr;
  return ArenaAlloc(&g_arenas[at], size, alignment);
}

bool EffMgrFree(void* address) {
  for (EffMgrArena& a : g_arenas) {
    if (a.base != nullptr && a.Free(address)) return true;
  }
  return false;
}

EffMgrArena* EffMgrArenaAt(int32_t index) {
  if (index < 0 || index >= kEffMgrArenaCount) return nullptr;
  return &g_arenas[index];
}

EffMgrArena* EffMgrCurrentArenaAt() { return &g_arenas[g_current_arena]; }

int32_t EffMgrCurrentArenaIndex() { return g_current_arena; }

void EffMgrDropArena(int32_t index) {
  // A null base makes the arena refuse allocations and lets EffMgrAddArena set it up again.
  if (EffMgrArena* a = EffMgrArenaAt(index)) a->base = nullptr;
}

bool EffMgrAddArena(int32_t index, int32_t offset, void* block, std::size_t bytes, int32_t count) {
  const int64_t at = int64_t{index} + offset;
  if (at < 0 || at >= kEffMgrArenaCount) return false;
  EffMgrArena* a = &g_arenas[at];
  if (a->base != nullptr || block == nullptr) return false;
  return a->Init(offset == 0, block, bytes, count, " ");
}

void EffMgrSelectArena(int32_t index, int32_t reset) {
  EffMgrArena* a = EffMgrArenaAt(index);
  if (a == nullptr) return;
  g_current_arena = index;
  if (a->base != nullptr && reset == 1) a->Reset();
}

void EffMgrInitFrameMemory(void* block, std::size_t bytes) {
  uint8_t* start = static_cast<uint8_t*>(block);
  // An odd byte is left unused: 101 bytes give two halves of 50.
  const std::size_t half = start == nullptr ? 0 : bytes / 2;
  g_frame[0] = FrameHalf{start, 0, half};
  g_frame[1] = FrameHalf{start == nullptr ? nullptr : start + half, 0, half};
  g_frame_half = 0;
}

// Moves a mark forward; single blocks cannot be freed, and the mark moves even when the request is
// refused. The end must stay below the size: with 90 of 100 bytes used and no padding, 9 more fit
// and 10 do not.
void* EffMgrFrameAlloc(std::size_t size, uint32_t alignment) {
  FrameHalf& h = g_frame[g_frame_half];
  if (h.base == nullptr || !IsAlignment(alignment)) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(h.base);
  const std::size_t start = AlignUp(base + h.used, alignment) - base;
  h.used = size > std::numeric_limits<std::size_t>::max() - start ? std::numeric_limits<std::size_t>::max()
                                                                  : start + size;
  return h.used < h.size ? h.base + start : nullptr;
}

// Only the half now selected is emptied, so blocks from the frame before stay intact until the
// next flip.
void EffMgrFlipFrame() {
  g_frame_half ^= 1;
  g_frame[g_frame_half].used = 0;
}
