/*
 * Carves one reserved address range into blocks counted in 16-byte units, with the descriptor
 * table at its front and the data area behind it. CMemory::MemAlloc rounds the size, lets
 * HeapAllocBlock move a descriptor to the used list, and clears what may hold old data;
 * CMemory::MemFree finds the descriptor again by address and HeapFreeBlock merges it with free
 * neighbours. All of them work on g_heap and the dirty mark, and allocation fails until
 * InitMemoryArena has run.
 */
#include "system/memory/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

HeapState g_heap;
// Units below this mark have been handed out at some time and may hold
// data; units above it are still fresh anonymous pages, known to be zero.
// Zero-filling only below the mark keeps large untouched blocks uncommitted.
uint32_t g_dirtyUnits = 0;

// No range check: the index must be a real one, never kHeapNoBlock.
HeapBlock& Desc(uint32_t i) { return g_heap.descriptors[i]; }

// Leaves the list head alone, so a caller that inserts below the lowest free block must move the
// head itself.
void InsertBefore(uint32_t at, uint32_t i) {
  uint32_t prev = Desc(at).previous;
  Desc(i).previous = prev;
  Desc(i).next = at;
  Desc(prev).next = i;
  Desc(at).previous = i;
}

void InsertAfter(uint32_t at, uint32_t i) { InsertBefore(Desc(at).next, i); }

// In a ring the place before the head is also the tail; moving the head is what makes the entry
// first.
void PushFront(uint32_t* head, uint32_t i) {
  if (*head == kHeapNoBlock) {
    Desc(i).previous = i;
    Desc(i).next = i;
  } else {
    InsertBefore(*head, i);
  }
  *head = i;
}

// The entry must belong to the list whose head is passed, or that head ends up wrong. A self-link
// marks the only entry.
void Unlink(uint32_t* head, uint32_t i) {
  HeapBlock& d = Desc(i);
  if (d.next == i) {
    *head = kHeapNoBlock;
  } else {
    if (*head == i) *head = d.next;
    Desc(d.previous).next = d.next;
    Desc(d.next).previous = d.previous;
  }
  d.previous = i;
  d.next = i;
}

// A free block merged into its neighbour becomes a spare descriptor.
void RetireFree(uint32_t i) {
  Unlink(&g_heap.freeHead, i);
  --g_heap.freeCount;
  Desc(i).firstUnit = 0;
  Desc(i).length = 0;
  PushFront(&g_heap.spareHead, i);
}

// Position -1 is what makes MemFree and the destructor treat the record as holding nothing.
void EmptyRecord(MemAllocInfo* record) {
  record->block = nullptr;
  record->position = -1;
  record->length = -1;
  record->kind = 0;
}

}  // namespace

const HeapState& GetHeapState() { return g_heap; }

bool InitMemoryArena() {
  if (g_heap.arena != nullptr) return true;
  // Address space only: MAP_NORESERVE takes no commit charge and pages are
  // backed on first write. mmap's page alignment covers the 1024 asked for.
  void* p =
      mmap(nullptr, kArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  g_heap.arena = static_cast<uint8_t*>(p);
  // Correct only because the mapping is new and reads as zero.
  g_dirtyUnits = 0;
  HeapInit();
  return true;
}

void FreeMemoryArena() {
  if (g_heap.arena != nullptr) munmap(g_heap.arena, kArenaBytes);
  g_heap = HeapState{};
  g_dirtyUnits = 0;
}

// Links the table into a ring: with count 3 the next links are 1, 2, 0 and the previous links 2,
// 0, 1.
void HeapInitDescriptors(HeapBlock* table, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    table[i].firstUnit = 0;
    table[i].length = 0;
    table[i].next = (i + 1 == count) ? 0 : i + 1;
    table[i].previous = (i == 0) ? count - 1 : i - 1;
  }
}

// Forgets all blocks handed out so far. The dirty mark is kept, so a repeated call still gets old
// data cleared on the next allocation.
void HeapInit() {
  if (g_heap.arena == nullptr) return;
  g_heap.descriptors = reinterpret_cast<HeapBlock*>(g_heap.arena);
  g_heap.dataArea = g_heap.arena + kHeapTableBytes;
  g_heap.totalUnits = kHeapTotalUnits;
  HeapInitDescriptors(g_heap.descriptors, kHeapDescriptorCount);
  g_heap.spareHead = 0;
  g_heap.freeHead = kHeapNoBlock;
  g_heap.usedHead = kHeapNoBlock;
  g_heap.usedCount = 0;

  // One descriptor leaves the spare list to describe the whole data area as a single free block.
  uint32_t whole = g_heap.spareHead;
  Unlink(&g_heap.spareHead, whole);
  Desc(whole).firstUnit = 0;
  Desc(whole).length = kHeapTotalUnits;
  PushFront(&g_heap.freeHead, whole);
  g_heap.freeCount = 1;
}

void* HeapAllocBlock(std::size_t size, std::size_t alignment, int32_t* position) {
  if (g_heap.arena == nullptr || size == 0) return nullptr;
  // Rounds up to units: 16 bytes need 1, 17 need 2. Size 0 would wrap around here, hence the test
  // above.
  const uint64_t need = (static_cast<uint64_t>(size) - 1) / kHeapUnitBytes + 1;

  uint32_t cand = kHeapNoBlock;
  uint64_t cand_total = 0;
  uint64_t cand_left = 0;
  uint64_t cand_gap = 0;
  uint32_t cur = g_heap.freeHead;
  // The ring has no end marker, so the count bounds the walk.
  for (uint32_t step = 0; step < g_heap.freeCount; ++step, cur = Desc(cur).next) {
    const HeapBlock& b = Desc(cur);
    if (b.length < need) continue;
    const uintptr_t addr =
        reinterpret_cast<uintptr_t>(g_heap.dataArea) + uintptr_t{b.firstUnit} * kHeapUnitBytes;
    // For a block at unit 1 and alignment 64 the address is 16 past a boundary: gap 48, pad 3
    // units. A 100-byte request then takes 7 + 3 = 10 units. The outer remainder turns a full
    // alignment step into 0.
    const uint64_t gap = alignment != 0 ? (alignment - addr % alignment) % alignment : 0;
    const uint64_t pad = gap != 0 ? (gap - 1) / kHeapUnitBytes + 1 : 0;
    const uint64_t total = need + pad;
    if (total > b.length) continue;
    const uint64_t left = b.length - total;
    // The strict comparison keeps the lowest address among equal fits, since the list ascends.
    if (cand == kHeapNoBlock || left < cand_left) {
      cand = cur;
      cand_total = total;
      cand_left = left;
      cand_gap = gap;
      if (left == 0) break;  // nothing can fit better than exactly
    }
  }
  if (cand == kHeapNoBlock) return nullptr;

  uint32_t chosen;
  if (cand_left > 0) {
    // The new block takes the low end; the free remainder stays in place.
    if (g_heap.spareHead == kHeapNoBlock) return nullptr;
    chosen = g_heap.spareHead;
    Unlink(&g_heap.spareHead, chosen);
    HeapBlock& c = Desc(cand);
    Desc(chosen).firstUnit = c.firstUnit;
    Desc(chosen).length = static_cast<uint32_t>(cand_total);
    // Taking 10 units from a free block at 100 with length 50 leaves 110 with length 40. Its rank
    // by address is unchanged, so the list needs no relinking.
    c.firstUnit += static_cast<uint32_t>(cand_total);
    c.length -= static_cast<uint32_t>(cand_total);
  } else {
    // An exact fit reuses the free descriptor and so works even with no spare left.
    chosen = cand;
    Unlink(&g_heap.freeHead, chosen);
    --g_heap.freeCount;
  }
  PushFront(&g_heap.usedHead, chosen);
  ++g_heap.usedCount;
  if (position != nullptr) *position = static_cast<int32_t>(Desc(cand).firstUnit);

  const HeapBlock& block = Desc(chosen);
  g_dirtyUnits = std::max(g_dirtyUnits, block.firstUnit + block.length);
  return g_heap.dataArea + std::size_t{block.firstUnit} * kHeapUnitBytes + cand_gap;
}

// The descriptor must be on the used list.
void HeapFreeBlock(HeapBlock* descriptor) {
  if (g_heap.arena == nullptr || descriptor == nullptr) return;
  const uint32_t d = static_cast<uint32_t>(descriptor - g_heap.descriptors);
  Unlink(&g_heap.usedHead, d);
  --g_heap.usedCount;

  if (g_heap.freeHead == kHeapNoBlock) {
    PushFront(&g_heap.freeHead, d);
    g_heap.freeCount = 1;
    return;
  }

  // Keep the free list in address order.
  uint32_t cur = g_heap.freeHead;
  // Stops at the first free block that starts higher, or at the last entry when none does; the
  // test below tells the two apart.
  for (uint32_t step = 0; Desc(cur).firstUnit <= descriptor->firstUnit && step + 1 < g_heap.freeCount;
       ++step) {
    cur = Desc(cur).next;
  }
  if (descriptor->firstUnit > Desc(cur).firstUnit) {
    InsertAfter(cur, d);
  } else {
    InsertBefore(cur, d);
  }
  ++g_heap.freeCount;

  // For the lowest block this wraps to the highest one, whose end cannot equal a lower start, so
  // the address test rejects it.
  const uint32_t below = descriptor->previous;
  if (below != d && Desc(below).firstUnit + Desc(below).length == descriptor->firstUnit) {
    // The freed descriptor survives the merge: 10 with length 5 below 15 with length 3 becomes 10
    // with length 8.
    descriptor->firstUnit = Desc(below).firstUnit;
    descriptor->length += Desc(below).length;
    RetireFree(below);
  }
  const uint32_t above = descriptor->next;
  // Once the lower neighbour is merged, the block may be alone in the ring and be its own
  // neighbour.
  if (above != d && descriptor->firstUnit + descriptor->length == Desc(above).firstUnit) {
    descriptor->length += Desc(above).length;
    RetireFree(above);
  }

  // Insertion and merging can leave the head on another entry, so walk down to the lowest address,
  // where the previous link wraps upward.
  uint32_t head = d;
  while (Desc(Desc(head).previous).firstUnit < Desc(head).firstUnit) head = Desc(head).previous;
  g_heap.freeHead = head;
}

HeapBlock* HeapFindBlock(const void* address) {
  if (g_heap.arena == nullptr || address == nullptr || g_heap.usedHead == kHeapNoBlock) {
    return nullptr;
  }
  // An address below the data area wraps to a huge unit number and fails the range test.
  const uintptr_t unit =
      (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(g_heap.dataArea)) / kHeapUnitBytes;
  if (unit >= g_heap.totalUnits) return nullptr;
  uint32_t cur = g_heap.usedHead;
  for (uint32_t step = 0; step < g_heap.usedCount; ++step, cur = Desc(cur).next) {
    const HeapBlock& b = Desc(cur);
    if (b.firstUnit <= unit && unit < uintptr_t{b.firstUnit} + b.length) return &Desc(cur);
  }
  return nullptr;
}

void* AlignedMalloc(std::size_t size, std::size_t alignment) {
  // posix_memalign rejects alignments smaller than a pointer.
  if (alignment < sizeof(void*)) alignment = sizeof(void*);
  void* p = nullptr;
  if (posix_memalign(&p, alignment, size) != 0) return nullptr;
  return p;
}

void AlignedFree(void* pointer) { std::free(pointer); }

MemAllocInfo::~MemAllocInfo() {
  // A block from the C heap kept in a record has position -1 and is left alone here.
  if (position >= 0 && block != nullptr) CMemory::MemFree(this);
}

void MemAllocInfo::Clear() {
  block = nullptr;
  position = -1;
  length = -1;
  kind = 0;
}

bool CMemory::MemAlloc(MemAllocInfo* record, int32_t size, uint32_t kind, uint32_t alignment, uint32_t flag,
                       const char* tag) {
  if (kind > kMemKindLast || record == nullptr || size < 0) return false;

  // Size 20 with alignment 16 gives 32. Alignment 0 gives length 0 and so success without a block.
  const int64_t length = alignment != 0 ? (int64_t{size} + alignment - 1) / alignment * alignment : 0;
  if (length == 0) {
    record->block = nullptr;
    record->length = 0;
    record->kind = kind;
    record->flag = flag;
    return true;
  }

  // Must be read before HeapAllocBlock raises the mark; afterwards the whole block would count as
  // dirty and fresh pages would be written needlessly.
  const uint32_t dirty_before = g_dirtyUnits;
  void* block = length <= INT32_MAX
                    ? HeapAllocBlock(static_cast<std::size_t>(length), alignment, &record->position)
                    : nullptr;
  if (block == nullptr) {
    // No room, or no descriptor left: the caller must not mistake an empty
    // record for memory.
    EmptyRecord(record);
    return false;
  }
  record->block = block;
  record->length = static_cast<int32_t>(length);
  record->kind = kind;
  record->flag = flag;

  uint8_t* start = static_cast<uint8_t*>(block);
  uint8_t* dirty_end = g_heap.dataArea + std::size_t{dirty_before} * kHeapUnitBytes;
  // With the old mark at unit 100, a 320-byte block starting at unit 90 has only its first 160
  // bytes cleared.
  if (start < dirty_end) {
    std::memset(
        start, 0,
        std::min<std::size_t>(static_cast<std::size_t>(length), static_cast<std::size_t>(dirty_end - start)));
  }
  return true;
}

bool CMemory::MemFree(MemAllocInfo* record) {
  if (record == nullptr || record->position < 0) return false;
  if (g_heap.arena != nullptr && record->block != nullptr) {
    // The lookup goes by range because an aligned address may lie past the block's first unit. If
    // no used block holds it, the record is still emptied and the result is true.
    if (HeapBlock* d = HeapFindBlock(record->block)) HeapFreeBlock(d);
  }
  EmptyRecord(record);
  return true;
}
