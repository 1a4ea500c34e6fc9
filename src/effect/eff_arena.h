#pragma once
// The effect manager's memory: up to 8 arenas, each a best-fit allocator in
// 16-byte units over one block taken at start-up, and the double-buffered
// frame memory. Block descriptors come from a fixed pool, so allocating and
// freeing never reach the process heap.
#include <cstddef>
#include <cstdint>

// One block of an arena, linked into one of its three rings by descriptor
// index (-1 none). It covers base + first x 16 up to base + (first + count) x 16.
struct EffArenaBlock {
  int32_t prev = -1;
  int32_t next = -1;
  uint32_t first = 0;
  uint32_t count = 0;
};

struct EffMgrArena {
  static constexpr uint32_t kUnit = 16;
  static constexpr int kNameLength = 15;

  uint8_t* base = nullptr;  // null: the arena is not in use
  std::size_t size = 0;     // usable bytes
  uint32_t units = 0;
  int32_t descriptor_count = 0;
  EffArenaBlock* descriptors = nullptr;
  // Ring heads (descriptor index, -1 empty). The free ring is kept in address
  // order with its head the lowest block.
  int32_t used_head = -1;
  int32_t free_head = -1;
  int32_t spare_head = -1;
  int32_t free_count = 0;
  int32_t used_count = 0;
  std::size_t used_bytes = 0;
  char name[kNameLength + 1] = {};

  // Takes the block: with inside set the descriptors are its first bytes,
  // otherwise they are allocated from arena 0. False, and the arena left
  // unused, when the block is null, too small for its descriptors, or arena
  // 0 cannot hold them. Longer names keep their first 15 characters.
  bool Init(bool inside, void* block, std::size_t bytes, int32_t count, const char* arena_name);
  // One free block over every unit; all other descriptors spare.
  void Reset();
  // False for null or an address no used block covers; otherwise the block
  // goes back to the free ring, merged with its neighbours.
  bool Free(void* address);

  // Ring lengths, walked.
  int32_t CountFreeBlocks() const;
  int32_t CountUsedBlocks() const;
  int32_t CountSpareDescriptors() const;
  // Sums and largest blocks of the rings, in bytes.
  std::size_t UsedBytes() const;
  std::size_t FreeBytes() const;
  std::size_t LargestFreeBlock() const;
  std::size_t LargestUsedBlock() const;
};

// Best fit from the arena's free ring; alignment 0 or a power of two. Null
// for size 0, a bad alignment, no fitting block or, for a split, no spare
// descriptor; a failed request changes nothing.
void* ArenaAlloc(EffMgrArena* arena, std::size_t size, uint32_t alignment);

// The manager's 8 arenas.
constexpr int kEffMgrArenaCount = 8;

// Every arena unused, arena 0 current, no frame memory.
void EffMgrResetArenas();
// From arena offset + index, index -1 standing for the current arena. Null
// outside the 8 or from an arena not in use.
void* EffMgrAlloc(std::size_t size, int32_t offset, uint32_t alignment, int32_t index);
// Tries the arenas in use in index order; false when none held the block.
bool EffMgrFree(void* address);
// Null outside 0..7.
EffMgrArena* EffMgrArenaAt(int32_t index);
EffMgrArena* EffMgrCurrentArenaAt();
int32_t EffMgrCurrentArenaIndex();
// Marks the arena unused; its block is the caller's.
void EffMgrDropArena(int32_t index);
// Initialises arena index + offset over the block unless it is in use or the
// block is null. Offset 0 keeps its descriptors inside the block, any other
// takes them from arena 0.
bool EffMgrAddArena(int32_t index, int32_t offset, void* block, std::size_t bytes, int32_t count);
// Makes the arena current; a reset of 1 empties it when in use.
void EffMgrSelectArena(int32_t index, int32_t reset);

// The frame memory: the block split into two halves, half 0 current.
void EffMgrInitFrameMemory(void* block, std::size_t bytes);
// Bump allocation from the current half. The used count keeps a failed
// request's overshoot until the next flip, and a request ending exactly at
// the half's end fails.
void* EffMgrFrameAlloc(std::size_t size, uint32_t alignment);
// The other half becomes current and empty.
void EffMgrFlipFrame();
