#pragma once
// The memory arena: one 512 MiB range taken at start-up and given back at
// shutdown, carved by a best-fit heap in 16-byte units. Every allocation is
// described by a MemAllocInfo record that the caller owns.
//
// The arena takes no lock: callers must never allocate or free from two
// threads at the same time.
#include <cstddef>
#include <cstdint>

// Memory kinds recorded with an allocation; all come from the same heap.
enum MemKind : uint32_t {
  kMemKindGeneral = 1,
  kMemKindModel = 2,
  kMemKindTexture = 5,
};
constexpr uint32_t kMemKindLast = 5;  // the highest kind MemAlloc accepts

// One heap descriptor. The links are indices into the descriptor table
// rather than pointers so that a descriptor stays 16 bytes and the table
// keeps its size on 64-bit builds.
struct HeapBlock {
  uint32_t previous;
  uint32_t next;
  uint32_t firstUnit;  // first 16-byte unit of the block in the data area
  uint32_t length;     // in units
};
static_assert(sizeof(HeapBlock) == 16);

constexpr std::size_t kArenaBytes = 0x20000000;
constexpr std::size_t kArenaAlignment = 1024;
constexpr uint32_t kHeapDescriptorCount = 5120;
constexpr std::size_t kHeapUnitBytes = 16;
constexpr std::size_t kHeapTableBytes = kHeapDescriptorCount * sizeof(HeapBlock);
constexpr uint32_t kHeapTotalUnits = static_cast<uint32_t>((kArenaBytes - kHeapTableBytes) / kHeapUnitBytes);
constexpr uint32_t kHeapNoBlock = 0xFFFFFFFFu;  // the index of an empty list
static_assert(kHeapTableBytes % kArenaAlignment == 0);
static_assert(kHeapTotalUnits == 0x1FFEC00);

// The heap's bookkeeping, read-only for diagnostics. Every descriptor is in
// exactly one of three circular lists: the spare stack, the free blocks in
// ascending address order (head = lowest), and the used blocks (head = most
// recently allocated).
struct HeapState {
  uint8_t* arena = nullptr;  // null while the arena is absent
  HeapBlock* descriptors = nullptr;
  uint8_t* dataArea = nullptr;
  uint32_t totalUnits = 0;
  uint32_t spareHead = kHeapNoBlock;
  uint32_t freeHead = kHeapNoBlock;
  uint32_t usedHead = kHeapNoBlock;
  uint32_t freeCount = 0;
  uint32_t usedCount = 0;
};
const HeapState& GetHeapState();

// Reserves the arena's address space and sets up the heap. Pages are only
// backed when first written, so start-up does not commit 512 MiB. False when
// the address space cannot be had.
bool InitMemoryArena();
// Gives the arena back and forgets the descriptor table: later
// CMemory::MemFree calls only empty their records.
void FreeMemoryArena();

void HeapInit();
void HeapInitDescriptors(HeapBlock* table, uint32_t count);
// Best fit; the result is aligned and the alignment pad stays inside the
// block. Null for size 0, when nothing fits, or when a split needs a
// descriptor and none is spare. position, when given, is set only on success.
void* HeapAllocBlock(std::size_t size, std::size_t alignment, int32_t* position);
void HeapFreeBlock(HeapBlock* descriptor);
// The used block that holds the address (pad included), or null.
HeapBlock* HeapFindBlock(const void* address);

// The C runtime's aligned allocation, for buffers that must not live in the
// arena. Not zero-filled. AlignedFree ignores null.
void* AlignedMalloc(std::size_t size, std::size_t alignment);
void AlignedFree(void* pointer);

// The record of one allocation. position >= 0 means the record holds a
// block. Copies are plain copies of the fields: only one of them may be
// given back.
struct MemAllocInfo {
  void* block = nullptr;
  int32_t position = -1;
  int32_t length = -1;  // bytes after rounding up to the alignment
  uint32_t kind = 0;
  uint32_t flag = 0;  // the caller's; the arena does not read it

  MemAllocInfo() = default;
  MemAllocInfo(const MemAllocInfo&) = default;
  MemAllocInfo& operator=(const MemAllocInfo&) = default;
  // Gives the block back when the record still holds one.
  virtual ~MemAllocInfo();

  // Forgets the block without touching the heap; the flag stays.
  void Clear();
};

class CMemory {
 public:
  // Fills the record with a zero-filled block of size bytes rounded up to
  // the alignment. False, with the record unchanged, for a null record, a
  // kind above 5 or a negative size; false, with the record emptied, when
  // the heap cannot supply the block. A size that rounds to 0 gives true and
  // no block. A block the record already holds is not given back. The tag
  // names the allocation and is not kept.
  static bool MemAlloc(MemAllocInfo* record, int32_t size, uint32_t kind, uint32_t alignment, uint32_t flag,
                       const char* tag);
  // Gives the record's block back (when the arena is still there) and
  // empties the record. False for a null or empty record.
  static bool MemFree(MemAllocInfo* record);
};
