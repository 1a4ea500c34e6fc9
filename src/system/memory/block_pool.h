#pragma once
// Block pools: a first-fit allocator over one buffer whose bookkeeping is a
// fixed table of block entries in address order, and the thirteen
// memory-map pools carved from one arena block at start-up.
//
// Pools take no lock; each pool is used by one owner at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct BlockPoolEntry {
  uint8_t* address;  // null marks an empty entry
  int32_t size;      // bytes, a multiple of 16
  uint8_t used;      // 1 handed out, 0 free
};

// The family's one implementation; N is the capacity of the entry table.
// The members below give the operations the names their owners use.
template <int N>
class BasicBlockPool {
 public:
  static constexpr int kCapacity = N;

  // Zeroes the table and every field; split flag 1.
  void Init() {
    std::memset(table_, 0, sizeof(table_));
    count_ = 0;
    base_ = nullptr;
    top_ = nullptr;
    size_ = 0;
    freeSpace_ = 0;
    split_ = 1;
  }

  // A block of size bytes rounded up to 16, or null when the request is
  // not positive, no buffer is attached, the block would pass the end of the
  // buffer, or the table has no entry left for it. The tag is not kept.
  void* Alloc(int32_t size, const char* tag);

  // Gives a block back (only when the split flag is set), merging it with
  // free neighbours; free blocks at the end go back to the top.
  void Free(const void* address);

  uint8_t* Base() const { return base_; }
  uint8_t* Top() const { return top_; }
  int32_t Size() const { return size_; }
  int32_t FreeSpace() const { return freeSpace_; }
  int Count() const { return count_; }
  uint8_t SplitFlag() const { return split_; }
  const BlockPoolEntry& EntryAt(int i) const { return table_[i]; }

 protected:
  // Only when no buffer is attached and both arguments are non-zero.
  void AttachBuffer(void* buffer, int32_t size, uint8_t split) {
    if (base_ != nullptr || buffer == nullptr || size == 0) return;
    base_ = static_cast<uint8_t*>(buffer);
    top_ = base_;
    size_ = size;
    freeSpace_ = size;
    split_ = split;
  }
  // Detaches the buffer (the owner frees it) and zeroes everything.
  void Reset() { Init(); }
  // Empties a live pool at once; the buffer, its size and the split flag stay.
  void ClearKeepBuffer() {
    std::memset(table_, 0, sizeof(table_));
    count_ = 0;
    top_ = base_;
    freeSpace_ = size_;
  }

 private:
  void RemoveEntry(int i) {
    std::memmove(&table_[i], &table_[i + 1], sizeof(BlockPoolEntry) * (count_ - i - 1));
    table_[count_ - 1] = BlockPoolEntry{};
    --count_;
  }

  BlockPoolEntry table_[N] = {};
  uint32_t count_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* top_ = nullptr;
  int32_t size_ = 0;
  int32_t freeSpace_ = 0;
  uint8_t split_ = 1;
};

template <int N>
void* BasicBlockPool<N>::Alloc(int32_t size, const char* tag) {
  if (base_ == nullptr || size <= 0) return nullptr;
  const int64_t need = (int64_t{size} + 15) & ~int64_t{15};

  if (split_ != 0) {
    for (uint32_t i = 0; i < count_; ++i) {
      BlockPoolEntry& e = table_[i];
      if (e.address == nullptr || e.used != 0 || e.size < need) continue;
      e.used = 1;
      if (e.size > need && count_ + 1 < static_cast<uint32_t>(N)) {
        std::memmove(&table_[i + 2], &table_[i + 1], sizeof(BlockPoolEntry) * (count_ - i - 1));
        table_[i + 1] = BlockPoolEntry{e.address + need, static_cast<int32_t>(e.size - need), 0};
        e.size = static_cast<int32_t>(need);
        ++count_;
      }
      freeSpace_ -= e.size;
      return e.address;
    }
    if (count_ >= static_cast<uint32_t>(N)) return nullptr;
  }

  if (need > (base_ + size_) - top_) return nullptr;
  // Without the split flag the pool keeps no table: entry 0 is overwritten.
  table_[count_] = BlockPoolEntry{top_, static_cast<int32_t>(need), 1};
  uint8_t* result = top_;
  top_ += need;
  freeSpace_ -= static_cast<int32_t>(need);
  if (split_ != 0) ++count_;
  return result;
}

template <int N>
void BasicBlockPool<N>::Free(const void* address) {
  if (address == nullptr || split_ == 0 || count_ == 0) return;

  uint32_t i = 0;
  while (i < count_ && table_[i].address != address) ++i;
  if (i < count_) {
    table_[i].used = 0;
    freeSpace_ += table_[i].size;
    if (i > 0 && table_[i - 1].used == 0) {
      table_[i - 1].size += table_[i].size;
      RemoveEntry(static_cast<int>(i));
      --i;
    }
    if (i + 1 < count_ && table_[i + 1].used == 0) {
      table_[i].size += table_[i + 1].size;
      RemoveEntry(static_cast<int>(i + 1));
    }
  }

  while (count_ > 0 && table_[count_ - 1].used == 0) {
    table_[count_ - 1] = BlockPoolEntry{};
    --count_;
  }
  top_ = count_ == 0 ? base_ : table_[count_ - 1].address + table_[count_ - 1].size;
}

// Free-standing pools: the file-name database, the sound memory, picture
// loaders.
class BlockPool : public BasicBlockPool<2048> {
 public:
  using BasicBlockPool::AttachBuffer;
  using BasicBlockPool::Reset;
  void Clear() { ClearKeepBuffer(); }
};

// The thirteen memory-map pools. Clear detaches the buffer.
class MemoryMapPool : public BasicBlockPool<6144> {
 public:
  void Setup(void* buffer, int32_t size, uint8_t split) { AttachBuffer(buffer, size, split); }
  void Clear() { Reset(); }
};

// Inside each buffer of a named memory area. Clear detaches the buffer.
class AreaBlockPool : public BasicBlockPool<128> {
 public:
  void Setup(void* buffer, int32_t size, uint8_t split) { AttachBuffer(buffer, size, split); }
  void Clear() { Reset(); }
};

// The work area of a loaded packed-asset file. Clear detaches the buffer.
class CatBlockPool : public BasicBlockPool<512> {
 public:
  void Setup(void* buffer, int32_t size, uint8_t split) { AttachBuffer(buffer, size, split); }
  void Clear() { Reset(); }
};

// Memory-map pools 0..12 over one arena block of kMemoryMapBytes.
constexpr int kMemoryMapPoolCount = 13;
constexpr int32_t kMemoryMapBytes = 60018688;

// Takes the arena block and attaches every pool to its range. False when the
// arena cannot supply the block (every pool then stays without a buffer).
bool SetupMemoryMap();
// Resets all thirteen pools and gives the block back to the arena.
void TermMemoryMap();
// size is rounded up to the alignment (a power of two), then to 16. Null for
// a pool number outside 0..12, for the pools without a range (9 and 10) and
// when the pool cannot hold the block.
void* MemoryMapAlloc(int pool, int32_t size, int32_t alignment);
void MemoryMapFree(int pool, const void* address);
// Marks the end of a group of users; each block still goes back through its
// own MemoryMapFree. Returns the pool number.
int MemoryMapRelease(int pool);
// The pool with that number, or null outside 0..12.
MemoryMapPool* GetMemoryMapPool(int pool);

// The sound memory: the pool the sound engine registers while it runs
// (null to unregister).
void SetSoundMemoryPool(BlockPool* pool);
// A zero-filled block of size rounded up to 16, or null when no pool is
// registered, size <= 0, or the pool has no room.
void* SoundAlloc(int32_t size);
void SoundFree(void* block);
