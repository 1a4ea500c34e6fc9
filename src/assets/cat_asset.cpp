/*
 * Loads cat files into slots and answers lookups on them. CatHeadError checks a file's head,
 * SetCatHeadData sizes the slot's tables from it, and each group is then copied to a buffer and
 * passed to AttachCatGroup, which checks it and points the tables into it. Lookups read those flat
 * tables by position or by name hash, so the group buffers must stay in place while the slot is
 * loaded. Slots may share one file's memory: CopyCatSlot counts the sharers in a program-wide
 * table, and ReleaseCatSlotData frees only when the last one lets go. The objects made from a file
 * are left to registered hooks.
 */
#include "assets/cat_asset.h"

#include <climits>
#include <cstring>

#include "assets/cat_object_hooks.h"
#include "platform/core/byte_read.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

// A fileHash of 0 marks a free record. count is the number of slots holding the file, and built
// tells the sharers that one of them has already had the objects built.
struct CatShareRecord {
  uint32_t fileHash;
  int32_t count;
  uint8_t built;
};
// Only files that CopyCatSlot has shared have a record here; a file loaded into one slot and never
// copied has none.
CatShareRecord g_share[kCatShareRecordCount];

// Read as signed, so that a stored size of 0x80000000 or more comes out negative and the checks
// can refuse it.
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(ReadLe32(p)); }

// Head fields of group i.
struct HeadGroup {
  uint32_t offset, size, type, count;
};
// After its 12-byte start the head holds four columns of n words: offsets, sizes, types, counts.
// With n = 3 and i = 1 the words lie at bytes 16, 28, 40 and 52. Nothing is checked here, so the
// caller must know that the whole head is present.
HeadGroup HeadGroupAt(const uint8_t* head, uint32_t n, uint32_t i) {
  const uint8_t* t = head + kCatHeadStartBytes;
  return {ReadLe32(t + 4 * i), ReadLe32(t + 4 * (n + i)), ReadLe32(t + 4 * (2 * n + i)),
          ReadLe32(t + 4 * (3 * n + i))};
}

// Groups of other types are passed over by the head check and get no buffer.
bool IsLoadedType(uint32_t type) { return type < kCatEntryTypeCount || type == kCatNames; }
bool IsEntryType(int32_t type) { return type >= 0 && type < kCatEntryTypeCount; }

// 17 becomes 32, while 16 and 0 stay as they are. The 64-bit type lets sums be compared with
// INT32_MAX before they are narrowed.
int64_t RoundUp16(int64_t v) { return (v + 15) & ~int64_t{15}; }

CatShareRecord* FindShare(uint32_t file_hash) {
  // Free records carry hash 0, so without this test a slot with no file would match one of them.
  if (file_hash == 0) return nullptr;
  for (auto& r : g_share) {
    if (r.fileHash == file_hash) return &r;
  }
  return nullptr;
}

void ResetGroups(CatAssetInfo* slot) {
  for (int t = 0; t < kCatTypeCount; ++t) {
    slot->groupBuffer[t] = nullptr;
    // -1 means that the type has no place in the flat tables; 0 would be a valid first index.
    slot->firstIndex[t] = -1;
    slot->entryCount[t] = 0;
    slot->groupOffset[t] = 0;
    slot->groupSize[t] = 0;
  }
}

// Only drops the pointers. The tables lie in two work area blocks, which must have been freed
// before, or belong to another slot.
void ClearTables(CatAssetInfo* slot) {
  slot->ppFilePtr = nullptr;
  slot->nameTable = nullptr;
  slot->extraTable = nullptr;
  slot->piFileSize = nullptr;
  slot->nameHashTable = nullptr;
  slot->occurrenceTable = nullptr;
  slot->ppFileName = nullptr;
}

// Drops the object arrays without releasing them, for a slot that is being set up afresh or whose
// objects another slot still uses.
void ForgetObjects(CatAssetInfo* slot) {
  slot->pRmdArray = nullptr;
  slot->pRmoArray = nullptr;
  slot->pTextureArray = nullptr;
  slot->pRcmArray = nullptr;
}

// The common end of every release. keep leaves the memory and objects to another holder and only
// drops this slot's pointers; touch_share says whether the slot counts as a holder in the share
// table. The slot's label and work area stay, so it can be loaded again under the same label.
bool EmptySlot(CatAssetInfo* slot, bool keep, bool touch_share) {
  if (slot == nullptr) return false;
  if (!keep && touch_share) {
    if (CatShareRecord* r = FindShare(slot->fileHash)) {
      // With two sharers the first release takes the count from 2 to 1 and turns into a keep; the
      // second takes it to 0, clears the record and goes on to free everything.
      if (--r->count > 0) {
        keep = true;
      } else {
        *r = CatShareRecord{};
      }
    }
  }
  // With these pointers null, the frees further down find nothing to do, so the memory survives
  // for the other holder.
  if (keep) {
    slot->area = nullptr;
    slot->ppFilePtr = nullptr;
    slot->piFileSize = nullptr;
    slot->ppFileName = nullptr;
    for (auto& b : slot->groupBuffer) b = nullptr;
  }
  // Two frees cover all seven tables: the ppFilePtr block also holds the sizes, name pointers,
  // extra pointers, hashes and occurrences.
  if (slot->workArea != nullptr) {
    if (slot->ppFilePtr != nullptr) slot->workArea->Free(slot->ppFilePtr);
    if (slot->ppFileName != nullptr) slot->workArea->Free(slot->ppFileName);
  }
  slot->fileHash = 0;
  ClearTables(slot);
  slot->built = 0;
  // Kept objects stay for the slot that still shares them.
  if (keep) {
    ForgetObjects(slot);
  } else {
    // Called while total is still set, so the hook can still see how many entries the slot had.
    // The name and data tables are already gone by then.
    ReleaseCatObjectArrays(slot);
  }
  slot->total = 0;
  if (slot->area != nullptr) {
    for (int t = 0; t < kCatTypeCount; ++t) {
      if (slot->groupBuffer[t] != nullptr) {
        // The memory kind must be the one AllocCatGroupBuffer used for this type, which is why
        // both take it from CatTypeToMemKind.
        AreaKindFree(slot->area, slot->groupBuffer[t], CatTypeToMemKind(t));
      }
    }
  }
  ResetGroups(slot);
  return true;
}

// Group header of a type's loaded group.
struct GroupView {
  // A group starts with a header whose first word is the flags and second the entry count n.
  // Columns of n words follow: offsets, sizes and, only when kCatGroupFlagNames is set, name
  // offsets. With n = 5 the sizes start 20 bytes after the offsets. Offsets count from the start
  // of the group, not of the file.
  const uint8_t* base;
  uint32_t size, flags, n;
  const uint8_t* offsets() const { return base + kCatGroupHeaderBytes; }
  const uint8_t* sizes() const { return offsets() + 4 * size_t{n}; }
  const uint8_t* names() const { return sizes() + 4 * size_t{n}; }
};

// True when a NUL ends the text at offset within size bytes.
bool TextEndsInside(const uint8_t* base, uint64_t offset, uint64_t size) {
  // The offset is tested first, because size - offset would wrap around for an offset beyond the
  // end.
  return offset < size && std::memchr(base + offset, 0, size - offset) != nullptr;
}

}  // namespace

// ----------------------------------------------------------------- CCatAsset

template <typename F>
void CCatAsset::ForEachSlot(F f) {
  // The callbacks in this class return true to go on and false to stop the walk.
  slots_.ForEach([&](CatAssetInfo& slot) { return f(&slot); });
}

// MakeBuff copies recovery_ into the slots it makes, so this has to run before it to reach them.
bool CCatAsset::Init() {
  recovery_ = 1;
  return true;
}

// Takes one block for everything: the n slot nodes, rounded up to 16 bytes, then kCatWorkAreaBytes
// from which loaded files get their tables. The size is worked out in 64 bits and refused when it
// does not fit the pool's 32-bit size. n = 0 gives a work area without slots.
bool CCatAsset::MakeBuff(int n) {
  if (n < 0) return false;
  const int64_t nodes = int64_t{n} * static_cast<int64_t>(PooledList<CatAssetInfo>::kNodeBytes);
  const int64_t bytes = RoundUp16(nodes) + kCatWorkAreaBytes;
  if (bytes > INT32_MAX) return false;
  void* block = AlignedMalloc(static_cast<size_t>(bytes), 16);
  if (block == nullptr) return false;
  pool_.Init();
  pool_.Setup(block, static_cast<int32_t>(bytes), 1);
  slots_.Init();
  if (n > 0) {
    void* node_block = pool_.Alloc(static_cast<int32_t>(nodes), "CCatAsset::MakeBuff");
    slots_.SetBuffer(node_block, static_cast<int32_t>(RoundUp16(nodes)));
  }
  CatAssetInfo empty{};
  // Each slot keeps the address of the member pool_, so this object must not move once it has
  // slots.
  empty.workArea = &pool_;
  empty.recovery = recovery_;
  for (int i = 0; i < n; ++i) {
    CatAssetInfo* slot = slots_.PushBack(empty);
    // Brings the new slot to the empty state, with first indexes of -1. keep is set, so nothing is
    // freed, no share is counted down and the release hook is not called.
    if (slot != nullptr) ReleaseCatSlotData(slot, true);
  }
  return true;
}

// The order matters: slots give their tables back to the pool while it still exists, then the
// nodes go, and the block that held both goes last.
bool CCatAsset::Release() {
  ForEachSlot([](CatAssetInfo* slot) {
    ReleaseCatSlotData(slot, false);
    return true;
  });
  slots_.RemoveAll();
  slots_.Init();
  // The pool's base is the block MakeBuff took; no other pointer to it is kept, so it must be read
  // before Clear.
  AlignedFree(pool_.Base());
  pool_.Clear();
  return true;
}

CatAssetInfo* CCatAsset::GetSlot(int i) { return slots_.At(i); }

// Not a pure lookup: when no slot has the label, the first slot with neither label nor data is
// claimed by writing the hash into it. Null means that the label is unknown and no slot is free.
CatAssetInfo* CCatAsset::FindSlot(const char* label) {
  const uint32_t h = HashName(label);
  CatAssetInfo* found = nullptr;
  CatAssetInfo* free = nullptr;
  ForEachSlot([&](CatAssetInfo* slot) {
    if (slot->labelHash == h) {
      found = slot;
      return false;
    }
    // Only remembered here, since a slot with the wanted label may still come later in the list.
    if (free == nullptr && slot->labelHash == 0 && slot->total <= 0) free = slot;
    return true;
  });
  if (found != nullptr) return found;
  if (free != nullptr) free->labelHash = h;
  return free;
}

// Looks without claiming a slot. True says only that the label is taken, not that anything is
// loaded under it.
bool CCatAsset::HasLabel(const char* label) {
  const uint32_t h = HashName(label);
  bool has = false;
  ForEachSlot([&](CatAssetInfo* slot) {
    has = slot->labelHash == h;
    return !has;
  });
  return has;
}

// HasLabel has to come first: for an unknown label FindSlot would claim a free slot.
bool CCatAsset::IsLoaded(const char* label) { return HasLabel(label) && IsCatSlotLoaded(FindSlot(label)); }

bool CCatAsset::AnyLoaded() {
  bool any = false;
  ForEachSlot([&](CatAssetInfo* slot) {
    any = IsCatSlotLoaded(slot);
    return !any;
  });
  return any;
}

bool CCatAsset::ReleaseSlot(int i, bool keep) { return ReleaseCatSlotData(GetSlot(i), keep); }

// Empties the slots but leaves them, their labels and the pool in place, so loading can go on
// without another MakeBuff.
void CCatAsset::ReleaseSlots() {
  ForEachSlot([](CatAssetInfo* slot) {
    ReleaseCatSlotData(slot, false);
    return true;
  });
}

// Compares the hash of the file's path, not the slot's label, and passes over slots that hold
// nothing.
CatAssetInfo* CCatAsset::FindSlotByHash(uint32_t file_hash) {
  CatAssetInfo* found = nullptr;
  ForEachSlot([&](CatAssetInfo* slot) {
    if (CatSlotHasLabelHash(slot, file_hash)) found = slot;
    return found == nullptr;
  });
  return found;
}

// Unlike FindSlot it never claims a free slot, so the ByLabel reads leave the slots unchanged.
CatAssetInfo* CCatAsset::FindLabelledSlot(const char* label) {
  if (label == nullptr || label[0] == '\0') return nullptr;
  const uint32_t h = HashName(label);
  CatAssetInfo* found = nullptr;
  ForEachSlot([&](CatAssetInfo* slot) {
    if (slot->labelHash == h) found = slot;
    return found == nullptr;
  });
  return found;
}

// index picks among the entries of that name: 0 is the first, 1 the second. The size is zeroed up
// front, so a null result comes with size 0.
uint8_t* CCatAsset::GetDataEntryByLabel(const char* label, const char* name, int32_t index,
                                        int32_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  CatAssetInfo* slot = FindLabelledSlot(label);
  if (slot == nullptr || index < 0) return nullptr;
  int32_t size = 0;
  uint8_t* data = GetCatData(slot, name, index, &size);
  if (data != nullptr && size_out != nullptr) *size_out = size;
  return data;
}

int CCatAsset::CountEntriesByLabel(const char* label, int32_t type, const char* name) {
  // An unknown label gives a null slot, which counts as 0 entries.
  return CountCatEntries(FindLabelledSlot(label), type, name);
}

CTexture* CCatAsset::GetTextureByLabel(const char* label, const char* name, int32_t index) {
  const CatAssetInfo* slot = FindLabelledSlot(label);
  if (slot == nullptr || index < 0) return nullptr;
  return GetCatTextureByName(slot, name, index);
}

// ------------------------------------------------------------ head and groups

uint32_t CatTypeToMemKind(int32_t type) {
  // Allocation, freeing and the size sums per kind all use this mapping. Changing it for one of
  // them alone would free memory to the wrong kind or reserve too little.
  switch (type) {
    case kCatModel:
      return kMemKindModel;
    case kCatTexture:
      return kMemKindTexture;
    default:
      return kMemKindGeneral;
  }
}

// Returns null for a good head, else the reason as text. head_bytes is what the caller has in
// memory and file_size the whole file, so the head can be checked before the groups are read.
// SetCatHeadData relies on this check and does not repeat it.
const char* CatHeadError(const uint8_t* head, uint64_t head_bytes, uint64_t file_size) {
  if (head == nullptr) return "no head";
  if (head_bytes < kCatHeadStartBytes || file_size < kCatHeadStartBytes) {
    return "the file is shorter than the 12-byte start of its head";
  }
  const uint32_t n = ReadLe32(head + 4);
  // Computed in 64 bits, so that a huge group count cannot wrap around to a small need.
  const uint64_t need = kCatHeadStartBytes + uint64_t{kCatHeadBytesPerGroup} * n;
  // Tested before the next line to tell a damaged file from a caller that read too little of a
  // good one.
  if (need > file_size) return "the head's group count reaches past the end of the file";
  if (need > head_bytes) return "the head is cut short";

  int64_t total = 0;
  int64_t kind_sum[kMemKindLast + 1] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const HeadGroup g = HeadGroupAt(head, n, i);
    if (!IsLoadedType(g.type)) continue;
    if (g.size > INT32_MAX || g.count > INT32_MAX) return "a group's size or count is too large";
    // An empty group of size 0 and count 0 is allowed.
    if (g.size == 0) {
      if (g.count > 0) return "a group with entries has no bytes";
      continue;
    }
    if (uint64_t{g.offset} + g.size > file_size) return "a group reaches past the end of the file";
    if (g.size < kCatGroupHeaderBytes) return "a group is smaller than its header";
    // Eight bytes an entry for its offset and size. Whether names add four more depends on the
    // group's own flags, so CatGroupError checks that later.
    if (kCatGroupHeaderBytes + 8 * uint64_t{g.count} > g.size) {
      return "a group is too small for its entry table";
    }
    // The names group describes entries of the other groups, so its own count does not go into the
    // total.
    if (g.type < kCatEntryTypeCount) {
      total += g.count;
      if (total > INT32_MAX) return "the file has too many entries";
    }
    int64_t& sum = kind_sum[CatTypeToMemKind(static_cast<int32_t>(g.type))];
    sum += RoundUp16(g.size);
    // The sum is a multiple of 16, and INT32_MAX - 15 = 2147483632 is the largest such multiple
    // that still fits 32 bits.
    if (sum > INT32_MAX - 15) return "the groups of one memory kind are too large";
  }
  return nullptr;
}

// Turns a checked head into an empty but sized slot: flat tables in the work area, object arrays
// through the hook, and room reserved in the memory area. No group data is read. The slot must
// have been released before, because the resets drop old pointers without freeing them. On false
// its tables and path hash are cleared again.
bool CCatAsset::SetCatHeadData(const char* path, CatAssetInfo* slot, GameMemArea* area, const uint8_t* head) {
  if (slot == nullptr || head == nullptr) return false;
  slot->area = area;
  ResetGroups(slot);
  ClearTables(slot);
  ForgetObjects(slot);
  slot->built = 0;
  slot->total = 0;
  slot->fileHash = HashName(path);

  const uint32_t n = ReadLe32(head + 4);
  int64_t total = 0;
  int64_t kind_sum[kMemKindLast + 1] = {};
  int64_t names_size = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const HeadGroup g = HeadGroupAt(head, n, i);
    if (g.type >= static_cast<uint32_t>(kCatTypeCount)) continue;
    const int32_t t = static_cast<int32_t>(g.type);
    // Types that are not loaded keep their count, but their groupSize stays 0, so no buffer is
    // made for them.
    slot->entryCount[t] = static_cast<int32_t>(g.count);
    if (t < kCatEntryTypeCount || t == kCatNames) {
      kind_sum[CatTypeToMemKind(t)] += RoundUp16(g.size);
      slot->groupSize[t] = static_cast<int32_t>(g.size);
      slot->groupOffset[t] = g.offset;
    }
    if (t < kCatEntryTypeCount) {
      // Flat indexes follow the order of groups in the head, not the type numbers. A head with 4
      // entries of type 1 and then 3 of type 0 gives firstIndex[1] = 0, firstIndex[0] = 4 and a
      // total of 7.
      slot->firstIndex[t] = static_cast<int32_t>(total);
      total += g.count;
    } else if (t == kCatNames) {
      names_size = g.size;
    }
  }

  if (total > 0) {
    const bool names = names_size > 0;
    // One block holds all pointer columns, then all 32-bit columns, which keeps both aligned. With
    // names there are three of each. For 10 entries and 8-byte pointers that is 30 pointers and 30
    // words, 240 + 120 = 360 bytes.
    const int64_t ptrs = (names ? 3 : 1) * total;
    const int64_t bytes = ptrs * static_cast<int64_t>(sizeof(void*) + sizeof(int32_t));
    const int64_t name_bytes = total * static_cast<int64_t>(sizeof(char*));
    CatBlockPool* work = slot->workArea;
    void* block = nullptr;
    void* name_block = nullptr;
    // name_bytes needs no test of its own, since it is smaller than bytes.
    if (work != nullptr && bytes <= INT32_MAX) {
      block = work->Alloc(static_cast<int32_t>(bytes),
                          "CCatAsset::SetCatHeadData pAssetInfo->ppFilePtr pAssetInfo->piFileSize");
      if (block != nullptr) {
        name_block =
            work->Alloc(static_cast<int32_t>(name_bytes), "CCatAsset::SetCatHeadData pAssetInfo->ppFileName");
        // Gives the first block back, so a failure of the second leaves nothing taken.
        if (name_block == nullptr) work->Free(block);
      }
    }
    if (name_block == nullptr) {
      // The work area cannot hold this file's tables.
      ResetGroups(slot);
      slot->fileHash = 0;
      return false;
    }
    // Entries without a name keep hash 0 and null pointers from this clearing.
    std::memset(block, 0, static_cast<size_t>(bytes));
    std::memset(name_block, 0, static_cast<size_t>(name_bytes));
    auto** pointers = static_cast<uint8_t**>(block);
    auto* sizes = reinterpret_cast<int32_t*>(pointers + ptrs);
    slot->ppFilePtr = pointers;
    slot->piFileSize = sizes;
    if (names) {
      // The pointer columns are data, names, extras; the word columns are sizes, name hashes,
      // occurrences. Each is total long.
      slot->nameTable = reinterpret_cast<const char**>(static_cast<void*>(pointers + total));
      slot->extraTable = reinterpret_cast<const uint8_t**>(static_cast<void*>(pointers + 2 * total));
      slot->nameHashTable = reinterpret_cast<uint32_t*>(sizes + total);
      slot->occurrenceTable = sizes + 2 * total;
    }
    // Names stored inside the entry groups themselves, kept apart from nameTable, which comes from
    // the names group.
    slot->ppFileName = static_cast<const char**>(name_block);
    // From here on IsCatSlotLoaded is true, although the data pointers stay null until the groups
    // are attached.
    slot->total = static_cast<int32_t>(total);
    // The object arrays come before the area is sized, so a work area too
    // small for them leaves nothing behind.
    if (!CreateCatObjectArrays(slot)) {
      work->Free(name_block);
      work->Free(block);
      ClearTables(slot);
      ResetGroups(slot);
      slot->total = 0;
      slot->fileHash = 0;
      return false;
    }
  }

  for (uint32_t kind : {kMemKindModel, kMemKindGeneral, kMemKindTexture}) {
    const int64_t sum = RoundUp16(kind_sum[kind]);
    // Reserves only when the kind has no free space left. The result is not looked at here; a
    // shortage shows when AllocCatGroupBuffer returns null.
    if (sum > 0 && sum <= INT32_MAX && AreaKindFreeSpace(area, kind) <= 0) {
      ReserveAreaKind("CCatAsset::SetCatHeadData", area, kind, static_cast<int32_t>(sum), 16);
    }
  }
  return true;
}

void* AllocCatGroupBuffer(GameMemArea* area, int32_t type, int32_t size) {
  return AreaKindAlloc(area, size, CatTypeToMemKind(type));
}

// Checks a group's bytes before any table points into them; null means good. The buffer must hold
// groupSize[type] bytes, as set from the head.
const char* CatGroupError(const CatAssetInfo* slot, int32_t type, const uint8_t* group) {
  if (slot == nullptr || group == nullptr) return "no group";
  if (type < 0 || type >= kCatTypeCount) return "not a group type";
  const int32_t size = slot->groupSize[type];
  if (size < static_cast<int32_t>(kCatGroupHeaderBytes)) return "a group is smaller than its header";
  GroupView g{group, static_cast<uint32_t>(size), ReadLe32(group), ReadLe32(group + 4)};
  // The tables were sized from the head's count, so a larger count in the group would make the
  // binding write past them.
  if (g.n != static_cast<uint32_t>(slot->entryCount[type])) {
    return "a group's entry count differs from the head's";
  }
  if (g.n == 0) return nullptr;
  const bool named = (g.flags & kCatGroupFlagNames) != 0;
  // Ten entries need 80 bytes of table, or 120 when the group carries names.
  if (kCatGroupHeaderBytes + uint64_t{g.n} * (named ? 12 : 8) > g.size) {
    return "a group is too small for its entry table";
  }

  if (type == kCatNames) {
    // Only the first entry of the names group is used. It holds the name count in word 0 and the
    // two field widths in words 2 and 3; after its header come all the names, then all the extras.
    const uint32_t at = ReadLe32(g.offsets());
    const int32_t bytes = I32(g.sizes());
    if (at == 0) return "the names entry has no data";
    // A negative size fails the first test, so the sum after it is made from valid numbers.
    if (bytes < static_cast<int32_t>(kCatNamesHeaderBytes) || uint64_t{at} + bytes > g.size) {
      return "the names entry does not fit in its group";
    }
    const uint8_t* entry = group + at;
    const uint32_t m = ReadLe32(entry);
    const uint32_t stride1 = ReadLe32(entry + 8);
    const uint32_t stride2 = ReadLe32(entry + 12);
    // Name i belongs to flat entry i, and the name table has only total places.
    if (m > static_cast<uint32_t>(slot->total)) return "there are more names than entries";
    if (m == 0) return nullptr;
    if (stride1 == 0) return "the names have no room";
    // With 3 names of width 32 and extras of width 8, 3 * 40 = 120 bytes must follow the header.
    // Bounding each width first keeps the product within 64 bits.
    if (stride1 > static_cast<uint32_t>(bytes) || stride2 > static_cast<uint32_t>(bytes) ||
        kCatNamesHeaderBytes + uint64_t{m} * (uint64_t{stride1} + stride2) > static_cast<uint64_t>(bytes)) {
      return "the names do not fit in the names entry";
    }
    for (uint32_t i = 0; i < m; ++i) {
      const uint8_t* name = entry + kCatNamesHeaderBytes + uint64_t{i} * stride1;
      // HashName reads up to the NUL, so a name without one would run on into the next field.
      if (std::memchr(name, 0, stride1) == nullptr) return "a name does not end in its field";
    }
    return nullptr;
  }

  for (uint32_t i = 0; i < g.n; ++i) {
    const uint32_t at = ReadLe32(g.offsets() + 4 * i);
    const int32_t bytes = I32(g.sizes() + 4 * i);
    if (bytes < 0) return "an entry has a negative size";
    // Offset 0 stands for an entry without data, which is allowed only with size 0.
    if (at == 0 && bytes != 0) return "an entry without data has a size";
    if (uint64_t{at} + static_cast<uint64_t>(bytes) > g.size) {
      return "an entry reaches past the end of its group";
    }
    if (named) {
      const uint32_t name_at = ReadLe32(g.names() + 4 * i);
      if (name_at != 0 && !TextEndsInside(group, name_at, g.size)) {
        return "an entry's name does not end inside its group";
      }
    }
  }
  return nullptr;
}

// Fills the slot's tables from a group and repeats the check, so it can be called on its own after
// SetCatHeadData. The tables then point into the group's buffer. An empty group returns false and
// is not recorded.
bool BindCatGroupEntries(CatAssetInfo* slot, int32_t type, uint8_t* group) {
  if (slot == nullptr || group == nullptr || type < 0 || type >= kCatTypeCount) return false;
  if (slot->groupSize[type] < static_cast<int32_t>(kCatGroupHeaderBytes)) return false;
  const uint32_t n = ReadLe32(group + 4);
  if (n == 0 || n > INT32_MAX) return false;
  if (CatGroupError(slot, type, group) != nullptr) return false;
  slot->groupBuffer[type] = group;
  GroupView g{group, static_cast<uint32_t>(slot->groupSize[type]), ReadLe32(group), n};

  if (type == kCatNames) {
    const uint8_t* entry = group + ReadLe32(g.offsets());
    const uint32_t m = ReadLe32(entry);
    const uint32_t stride1 = ReadLe32(entry + 8);
    const uint32_t stride2 = ReadLe32(entry + 12);
    // A file without entries has no name table, though it may still have a names group.
    if (m == 0 || slot->nameTable == nullptr) return true;
    const uint8_t* names = entry + kCatNamesHeaderBytes;
    const uint8_t* extras = names + uint64_t{m} * stride1;
    for (uint32_t i = 0; i < m; ++i) {
      const char* name = reinterpret_cast<const char*>(names + uint64_t{i} * stride1);
      slot->nameTable[i] = name;
      slot->nameHashTable[i] = HashName(name);
      // Without a second width the extras stay null.
      if (stride2 > 0) slot->extraTable[i] = extras + uint64_t{i} * stride2;
    }
    for (int32_t t = 0; t < kCatEntryTypeCount; ++t) {
      const int32_t first = slot->firstIndex[t];
      const int32_t count = slot->entryCount[t];
      if (first < 0 || count <= 0) continue;
      for (int32_t j = 0; j < count; ++j) {
        int32_t same = 0;
        // Counts the earlier entries of the same type with the same hash: hashes A, B, A, A give
        // 0, 0, 1, 2. Each entry is compared with all before it, so 1000 entries take 499500
        // compares.
        for (int32_t k = 0; k < j; ++k) {
          if (slot->nameHashTable[first + k] == slot->nameHashTable[first + j]) ++same;
        }
        slot->occurrenceTable[first + j] = same;
      }
    }
    return true;
  }

  if (type >= kCatEntryTypeCount || slot->ppFilePtr == nullptr) return true;
  const bool named = (g.flags & kCatGroupFlagNames) != 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Position in the group plus the type's first index gives the flat index.
    const int32_t index = slot->firstIndex[type] + static_cast<int32_t>(i);
    const uint32_t at = ReadLe32(g.offsets() + 4 * i);
    slot->ppFilePtr[index] = at != 0 ? group + at : nullptr;
    slot->piFileSize[index] = I32(g.sizes() + 4 * i);
    const uint32_t name_at = named ? ReadLe32(g.names() + 4 * i) : 0;
    slot->ppFileName[index] = name_at != 0 ? reinterpret_cast<const char*>(group + name_at) : nullptr;
  }
  return true;
}

// Takes over the buffer, which must come from AllocCatGroupBuffer with the slot's area and this
// type. On an error it is freed here and the text returned; otherwise the slot owns it and null is
// returned.
const char* AttachCatGroup(CatAssetInfo* slot, int32_t type, uint8_t* buffer) {
  if (const char* error = CatGroupError(slot, type, buffer)) {
    if (slot != nullptr && buffer != nullptr) AreaKindFree(slot->area, buffer, CatTypeToMemKind(type));
    return error;
  }
  // Kept also when the group has no entries, so that releasing the slot
  // gives it back.
  slot->groupBuffer[type] = buffer;
  // After the check above, false can only mean an empty group, which is no error.
  BindCatGroupEntries(slot, type, buffer);
  return nullptr;
}

// Leaves the share table alone: the failed slot was never counted, but its path hash may match a
// record held by other slots.
void ClearFailedCatSlot(CatAssetInfo* slot) { EmptySlot(slot, false, false); }

// ------------------------------------------------------------------ lookups

bool IsCatSlotLoaded(const CatAssetInfo* slot) { return slot != nullptr && slot->total > 0; }

// Tests the hash of the path the file was loaded from; the slot's labelHash plays no part.
bool CatSlotHasLabelHash(const CatAssetInfo* slot, uint32_t file_hash) {
  return IsCatSlotLoaded(slot) && file_hash != 0 && slot->fileHash == file_hash;
}

bool CatSlotHasLabel(const CatAssetInfo* slot, const char* path) {
  return path != nullptr && CatSlotHasLabelHash(slot, HashName(path));
}

// i is the position within the type and is not range-checked, so callers must keep it below the
// type's entry count. With a first index of 4, i = 2 reads flat entry 6. The outputs are left
// untouched for a null slot or a bad type.
uint8_t* GetCatEntry(const CatAssetInfo* slot, int32_t i, int32_t type, int32_t* size_out,
                     const char** name_out) {
  if (slot == nullptr || !IsEntryType(type)) return nullptr;
  const int32_t first = slot->firstIndex[type];
  if (first < 0 || slot->entryCount[type] <= 0 || slot->ppFilePtr == nullptr) {
    if (size_out != nullptr) *size_out = 0;
    if (name_out != nullptr) *name_out = nullptr;
    return nullptr;
  }
  const int32_t g = first + i;
  if (size_out != nullptr) *size_out = slot->piFileSize[g];
  if (name_out != nullptr) *name_out = slot->ppFileName[g];
  return slot->ppFilePtr[g];
}

int CountCatEntries(const CatAssetInfo* slot, int32_t type, const char* name) {
  if (slot == nullptr || type < 0 || type >= kCatTypeCount) return 0;
  // Without a name the whole type is counted, which needs no name table.
  if (name == nullptr) return slot->entryCount[type];
  // Only types 0..9 have a place in the name table.
  if (!IsEntryType(type)) return 0;
  return CountNamedEntries(slot, name, slot->firstIndex[type], slot->entryCount[type]);
}

int CountSlotModels(const CatAssetInfo* slot, const char* name) {
  return CountCatEntries(slot, kCatModel, name);
}
int CountSlotTextures(const CatAssetInfo* slot, const char* name) {
  return CountCatEntries(slot, kCatTexture, name);
}
int CountSlotMotions(const CatAssetInfo* slot, const char* name) {
  return CountCatEntries(slot, kCatMotion, name);
}
int CountSlotCameraMotions(const CatAssetInfo* slot, const char* name) {
  return CountCatEntries(slot, kCatCameraMotion, name);
}
int CountCatData(const CatAssetInfo* slot, const char* name) { return CountCatEntries(slot, kCatData, name); }

// Names are compared by hash only. start and count must lie inside the slot's tables.
int CountNamedEntries(const CatAssetInfo* slot, const char* name, int32_t start, int32_t count) {
  if (slot == nullptr || slot->nameHashTable == nullptr) return 0;
  if (name == nullptr) return count;
  const uint32_t h = HashName(name);
  int matches = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (slot->nameHashTable[start + i] == h) ++matches;
  }
  return matches;
}

int32_t CatTypeFirstIndex(const CatAssetInfo* slot, int32_t type) {
  if (slot == nullptr || type < 0 || type >= kCatTypeCount) return -1;
  return slot->firstIndex[type];
}

// The result counts from start, not from the beginning of the slot. For hashes A, B, A, asking for
// A with n = 1 gives 2.
int32_t FindCatEntryIndexInRange(const CatAssetInfo* slot, uint32_t name_hash, int32_t n, int32_t start,
                                 int32_t count) {
  if (slot == nullptr) return -1;
  // Hash 0 means no name: n is then taken as the position itself.
  if (name_hash == 0) return n >= 0 && n < count ? n : -1;
  if (slot->nameHashTable == nullptr || n < 0) return -1;
  int32_t seen = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (slot->nameHashTable[start + i] != name_hash) continue;
    if (seen++ == n) return i;
  }
  return -1;
}

int32_t FindCatEntryIndex(const CatAssetInfo* slot, const char* name, int32_t n, int32_t type) {
  if (slot == nullptr || !IsEntryType(type)) return -1;
  // The index is relative to the type, as GetCatEntry expects it. A type without entries has count
  // 0, so its first index of -1 is never used to read.
  return FindCatEntryIndexInRange(slot, HashName(name), n, slot->firstIndex[type], slot->entryCount[type]);
}

// Finds the nth entry of that name in the range. Unlike FindCatEntryIndexInRange it does not treat
// hash 0 as a request by position. Null can also mean that the entry was found but has no data.
uint8_t* FindNamedEntryData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t start,
                            int32_t count, int32_t* size_out, const char** name_out) {
  if (slot == nullptr || slot->nameHashTable == nullptr) return nullptr;
  if (size_out != nullptr) *size_out = 0;
  if (name_out != nullptr) *name_out = nullptr;
  const uint32_t h = HashName(name);
  int32_t seen = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t g = start + i;
    // seen advances only on a matching hash, because the left test ends the expression otherwise.
    // For A, B, A and n = 1 the first A raises it to 1 and the second A is returned.
    if (slot->nameHashTable[g] != h || seen++ != n) continue;
    if (size_out != nullptr) *size_out = slot->piFileSize[g];
    if (name_out != nullptr) *name_out = slot->ppFileName[g];
    return slot->ppFilePtr[g];
  }
  return nullptr;
}

uint8_t* FindCatEntryData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t type,
                          int32_t* size_out, const char** name_out) {
  if (slot == nullptr || !IsEntryType(type)) return nullptr;
  return FindNamedEntryData(slot, name, n, slot->firstIndex[type], slot->entryCount[type], size_out,
                            name_out);
}

uint8_t* GetCatMatAnim(const CatAssetInfo* slot, const char* name, int32_t n, int32_t* size_out) {
  return FindCatEntryData(slot, name, n, kCatMatAnim, size_out, nullptr);
}

uint8_t* GetCatData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t* size_out) {
  return FindCatEntryData(slot, name, n, kCatData, size_out, nullptr);
}

// Works by position, so it also serves files without a names group.
uint8_t* GetCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  // The entry lookup trusts its index: keep it inside the slot's raw data.
  if (slot == nullptr || i < 0 || i >= CountCatEntries(slot, kCatData, nullptr)) return nullptr;
  return GetCatEntry(slot, i, kCatData, size_out, nullptr);
}

const char* GetCatEntryAltPtr1(const CatAssetInfo* slot, int32_t i) {
  // i is a flat index over the whole slot; for an entry of one type, add CatTypeFirstIndex to its
  // position.
  if (slot == nullptr || slot->nameTable == nullptr || i < 0 || i >= slot->total) return nullptr;
  return slot->nameTable[i];
}

const uint8_t* GetCatEntryAltPtr2(const CatAssetInfo* slot, int32_t i) {
  if (slot == nullptr || slot->extraTable == nullptr || i < 0 || i >= slot->total) return nullptr;
  return slot->extraTable[i];
}

// All extras share one width, read again from the names entry. 0 means that there are none.
int32_t GetCatEntryAltSize2(const CatAssetInfo* slot) {
  if (slot == nullptr || slot->extraTable == nullptr || slot->groupBuffer[kCatNames] == nullptr) return 0;
  // The names group was checked when it was bound: its entry and header lie
  // inside it.
  const uint8_t* group = slot->groupBuffer[kCatNames];
  const uint8_t* entry = group + ReadLe32(group + kCatGroupHeaderBytes);
  const uint32_t stride2 = ReadLe32(entry + 12);
  return stride2 > INT32_MAX ? 0 : static_cast<int32_t>(stride2);
}

// ------------------------------------------------------------------ objects

bool BuildCatObjects(CatAssetInfo* slot) {
  // False means that there was nothing to do: no slot, already built, or empty.
  if (slot == nullptr || slot->built != 0 || slot->total <= 0) return false;
  CatShareRecord* share = FindShare(slot->fileHash);
  // Built already through another slot that shares the file.
  if (share != nullptr && share->built != 0) return true;
  slot->built = 1;
  BuildCatObjectArrays(slot);
  // Tells the other sharers, whose own built flag may still be 0, not to build the same objects
  // again.
  if (share != nullptr) share->built = 1;
  return true;
}

bool CCatAsset::BuildAllCatObjects() {
  bool any = false;
  ForEachSlot([&](CatAssetInfo* slot) {
    // The call stands left of the ||, so every slot is visited even after one has succeeded.
    any = BuildCatObjects(slot) || any;
    return true;
  });
  return any;
}

// ------------------------------------------------------------------ sharing

bool CopyCatSlot(CatAssetInfo* src, CatAssetInfo* dst) {
  // Makes dst a second holder of src's memory. dst is overwritten whole, its label included, and
  // nothing it held is released, so it must be empty.
  if (src == nullptr || dst == nullptr || src->fileHash == 0) return false;
  if (src == dst) return true;
  CatShareRecord* r = FindShare(src->fileHash);
  if (r == nullptr) {
    for (auto& e : g_share) {
      if (e.fileHash == 0) {
        r = &e;
        break;
      }
    }
    // A full table cannot count the references, so nothing is shared.
    if (r == nullptr) return false;
    *r = CatShareRecord{src->fileHash, 1, 0};
  }
  *dst = *src;
  // A new record starts at 1 for src, so the first copy makes it 2 and a second copy 3.
  ++r->count;
  return true;
}

// The release for slots in normal use. Only a call without keep counts the share down.
bool ReleaseCatSlotData(CatAssetInfo* slot, bool keep) { return EmptySlot(slot, keep, true); }

// Call this only when no slots share a file any more: without a record each sharer counts as the
// sole owner and would free the same memory.
void ClearCatShareTable() {
  for (auto& r : g_share) r = CatShareRecord{};
}

// 0 means not shared, not that the file is not loaded.
int32_t CatShareCount(uint32_t file_hash) {
  const CatShareRecord* r = FindShare(file_hash);
  return r != nullptr ? r->count : 0;
}

// ------------------------------------------------------- a cat held in memory

namespace {

// The head fields of group i after the head has been found to fit.
bool WholeHead(const uint8_t* cat, size_t size, uint32_t* n) {
  if (cat == nullptr || size < kCatHeadStartBytes) return false;
  *n = ReadLe32(cat + 4);
  return kCatHeadStartBytes + uint64_t{kCatHeadBytesPerGroup} * *n <= size;
}

// The type's group when its header and entry table lie inside the cat.
bool WholeGroup(const uint8_t* cat, size_t size, int32_t type, GroupView* out) {
  uint32_t n = 0;
  const int32_t i = CatFindGroup(cat, size, type);
  if (i < 0 || !WholeHead(cat, size, &n)) return false;
  const HeadGroup h = HeadGroupAt(cat, n, static_cast<uint32_t>(i));
  // The group must lie inside the cat before its first two words are read.
  if (h.size < kCatGroupHeaderBytes || uint64_t{h.offset} + h.size > size) return false;
  const uint8_t* base = cat + h.offset;
  GroupView g{base, h.size, ReadLe32(base), ReadLe32(base + 4)};
  // Covers only the offset and size columns; each entry's own range is checked when it is asked
  // for.
  if (kCatGroupHeaderBytes + 8 * uint64_t{g.n} > g.size) return false;
  *out = g;
  return true;
}

}  // namespace

int32_t CatHeadGroupCount(const uint8_t* cat, size_t size) {
  uint32_t n = 0;
  if (!WholeHead(cat, size, &n) || n > INT32_MAX) return -1;
  return static_cast<int32_t>(n);
}

// The first group of the type wins. -1 stands both for a type that is absent and for a head that
// does not fit.
int32_t CatFindGroup(const uint8_t* cat, size_t size, int32_t type) {
  uint32_t n = 0;
  if (!WholeHead(cat, size, &n)) return -1;
  for (uint32_t i = 0; i < n && i <= INT32_MAX; ++i) {
    if (HeadGroupAt(cat, n, i).type == static_cast<uint32_t>(type)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CatGroupEntryCount(const uint8_t* cat, size_t size, int32_t type) {
  GroupView g{};
  if (!WholeGroup(cat, size, type, &g)) return 0;
  // The cast cannot overflow: at 8 bytes an entry, a 32-bit group size allows fewer than 2^29
  // entries.
  return static_cast<int32_t>(g.n);
}

// Returns a pointer into the caller's cat, so it is valid only as long as that memory. Nothing is
// copied and no slot is needed.
const uint8_t* CatGroupEntryData(const uint8_t* cat, size_t size, int32_t type, int32_t n,
                                 int32_t* size_out) {
  if (size_out != nullptr) *size_out = 0;
  GroupView g{};
  if (!WholeGroup(cat, size, type, &g) || n < 0 || static_cast<uint32_t>(n) >= g.n) return nullptr;
  const uint32_t at = ReadLe32(g.offsets() + 4 * size_t(n));
  const int32_t bytes = I32(g.sizes() + 4 * size_t(n));
  // Offsets count from the group's start, so the range is held against the group's size, not the
  // cat's.
  if (at == 0 || bytes < 0 || uint64_t{at} + static_cast<uint64_t>(bytes) > g.size) return nullptr;
  if (size_out != nullptr) *size_out = bytes;
  return g.base + at;
}

const uint8_t* GetPackageEntry(const uint8_t* cat, size_t size, int32_t n, int32_t* size_out) {
  // A package's entries are those of its kCatModel group.
  return CatGroupEntryData(cat, size, kCatModel, n, size_out);
}

int32_t GetPackageEntryCount(const uint8_t* cat, size_t size) {
  return CatGroupEntryCount(cat, size, kCatModel);
}

// ----------------------------------------------------------- tools and tests

bool CatLoadFromMemory(CatAssetInfo* slot, GameMemArea* area, const char* path, const uint8_t* data,
                       size_t size, const char** error) {
  // Runs the whole load in its required order: check the head, size the slot, then copy and attach
  // each group. A bad head is refused before the slot is touched.
  const char* fault = nullptr;
  if (slot == nullptr || data == nullptr) {
    fault = "nothing to load";
  } else if ((fault = CatHeadError(data, size, size)) == nullptr) {
    if (!CCatAsset::SetCatHeadData(path, slot, area, data)) {
      fault = "the work area cannot hold the file's tables";
    }
    for (int32_t t = 0; fault == nullptr && t < kCatTypeCount; ++t) {
      const int32_t bytes = slot->groupSize[t];
      if (bytes <= 0) continue;
      auto* buffer = static_cast<uint8_t*>(AllocCatGroupBuffer(slot->area, t, bytes));
      if (buffer == nullptr) {
        fault = "the memory area has no room for a group";
        break;
      }
      // The groups are copied, so the caller may drop data afterwards.
      std::memcpy(buffer, data + slot->groupOffset[t], static_cast<size_t>(bytes));
      fault = AttachCatGroup(slot, t, buffer);
    }
    // Frees the groups attached so far. The one that failed was already freed by AttachCatGroup
    // and never recorded, so it is not freed twice.
    if (fault != nullptr) ClearFailedCatSlot(slot);
  }
  if (error != nullptr) *error = fault;
  return fault == nullptr;
}

namespace {
// One set of hooks for all slots. Setting them replaces the whole set, so objects should be
// released through the hooks that made them.
CatObjectHooks g_cat_object_hooks;
}  // namespace

void SetCatObjectHooks(const CatObjectHooks& hooks) { g_cat_object_hooks = hooks; }

bool CreateCatObjectArrays(CatAssetInfo* slot) {
  // Without a hook this counts as success, so files can be loaded with no object layer at all.
  return g_cat_object_hooks.create == nullptr || g_cat_object_hooks.create(slot);
}

void BuildCatObjectArrays(CatAssetInfo* slot) {
  if (g_cat_object_hooks.build != nullptr) g_cat_object_hooks.build(slot);
}

CTexture* GetCatTextureByName(const CatAssetInfo* slot, const char* name, int32_t n) {
  return g_cat_object_hooks.texture != nullptr ? g_cat_object_hooks.texture(slot, name, n) : nullptr;
}

void ReleaseCatObjectArrays(CatAssetInfo* slot) {
  if (g_cat_object_hooks.release != nullptr) g_cat_object_hooks.release(slot);
}
