#pragma once
// Packed asset ("cat") files: a head of typed groups, each group a table of
// entries, and optionally one group of entry names for the whole file.
// A CCatAsset owns a fixed number of slots; the loader reads a file's head
// into a slot (SetCatHeadData), then each group into a buffer of a named
// memory area, and binds it (BindCatGroupEntries). Entries are then found by
// index or by name hash.
//
// Nothing here takes a lock: slots are laid out, bound and read from task
// steps of the main frame thread.
#include <cstddef>
#include <cstdint>

#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/pooled_list.h"

// The type id of a group.
enum CatEntryType : int32_t {
  kCatModel = 0,
  kCatTexture = 1,
  kCatMotion = 2,
  kCatCameraMotion = 3,
  kCatPlain = 4,
  kCatText = 5,
  kCatMatAnim = 6,
  kCatPlain2 = 7,
  kCatPhysics = 8,
  kCatData = 9,
  kCatNotLoaded = 10,
  kCatNames = 11,
};
inline constexpr int kCatTypeCount = 12;
inline constexpr int kCatEntryTypeCount = 10;  // types 0..9 take part in the global order

// File layout.
inline constexpr uint32_t kCatHeadStartBytes = 12;  // word 0, N, word 2
inline constexpr uint32_t kCatHeadBytesPerGroup = 16;
inline constexpr uint32_t kCatGroupHeaderBytes = 20;  // flags, n, three words
inline constexpr uint32_t kCatGroupFlagNames = 1;
inline constexpr uint32_t kCatNamesHeaderBytes = 16;  // M, word, stride1, stride2

// Room for the slots' tables and object arrays, besides the slot nodes.
inline constexpr int32_t kCatWorkAreaBytes = 262144;
inline constexpr int kCatShareRecordCount = 256;

// Built by the renderer from the entries of types 0 to 3.
class CRmd_Toon;
class CRmo;
class CTexture;
class CRcm;

// One slot: one loaded cat file. Copied whole by CopyCatSlot; nothing in it
// points into itself.
struct CatAssetInfo {
  uint32_t fileHash;           // HashName of the path read; 0 when empty
  uint8_t** ppFilePtr;         // entry data, one per global entry
  const char** nameTable;      // ppFilePtr + total; null without a names group
  const uint8_t** extraTable;  // ppFilePtr + 2 x total; null without a names group
  int32_t* piFileSize;         // entry sizes
  uint32_t* nameHashTable;     // piFileSize + total; null without a names group
  int32_t* occurrenceTable;    // piFileSize + 2 x total; null without a names group
  const char** ppFileName;     // per entry, the name its group carries, else null
  uint8_t* groupBuffer[kCatTypeCount];
  int32_t firstIndex[kCatTypeCount];  // -1 when the type is absent
  int32_t entryCount[kCatTypeCount];
  uint32_t groupOffset[kCatTypeCount];
  int32_t groupSize[kCatTypeCount];
  int32_t total;
  uint32_t labelHash;  // 0 when unclaimed
  CRmd_Toon* pRmdArray;
  CRmo* pRmoArray;
  CTexture* pTextureArray;
  CRcm* pRcmArray;
  uint8_t built;
  uint8_t recovery;
  GameMemArea* area;
  CatBlockPool* workArea;
};

class CCatAsset {
 public:
  CCatAsset() = default;
  CCatAsset(const CCatAsset&) = delete;
  CCatAsset& operator=(const CCatAsset&) = delete;
  // Frees nothing: owners call Release first.
  virtual ~CCatAsset() = default;

  // Sets the recovery flag; true.
  virtual bool Init();
  // Empties every slot, removes them and frees the work area; true.
  // MakeBuff may be called again afterwards.
  virtual bool Release();

  // The recovery flag copied into each slot by MakeBuff: whether the slots'
  // objects are restored after a device reset.
  void SetState(uint8_t flag) { recovery_ = flag; }
  // Takes the work area and makes n empty, unclaimed slots. False when the
  // heap has no room.
  bool MakeBuff(int n);

  int GetSlotCount() const { return slots_.Count(); }
  // Null when i is not below the count.
  CatAssetInfo* GetSlot(int i);
  // The slot that carries the label, or the first free slot claimed for
  // it; null when every slot is claimed by other labels. A null or empty
  // label finds the first unlabelled slot and claims nothing.
  CatAssetInfo* FindSlot(const char* label);
  CatAssetInfo* FindCommonUiAsset() { return FindSlot("COMMON_UI"); }
  bool HasLabel(const char* label);
  bool IsLoaded(const char* label);
  bool AnyLoaded();
  bool ReleaseSlot(int i, bool keep);
  void ReleaseSlots();
  // BuildCatObjects on every slot in order; true when any of them built.
  bool BuildAllCatObjects();
  // The first slot that holds the file with that path hash, or null.
  CatAssetInfo* FindSlotByHash(uint32_t file_hash);

  // Reads by label, which claim no slot: null, 0 or absent when no slot
  // carries the label (or the label is null or empty).
  CatAssetInfo* FindLabelledSlot(const char* label);
  // The index-th raw-data entry (type 9) of that name under the label, with
  // its size (0 when absent) through size_out when given; null when absent.
  uint8_t* GetDataEntryByLabel(const char* label, const char* name, int32_t index, int32_t* size_out);
  // The entries of that type (0 models, 9 raw data...) and name under the
  // label.
  int CountEntriesByLabel(const char* label, int32_t type, const char* name);
  // The texture object of the index-th texture entry of that name under the
  // label; null when absent or before the renderer's builders are
  // registered.
  CTexture* GetTextureByLabel(const char* label, const char* name, int32_t index);

  // Clears the slot and lays it out from a checked head (CatHeadError):
  // per type its counts, offsets, sizes and first global index, the entry
  // tables taken from the slot's work area, and the area's buffers of each
  // memory kind sized for the groups when not sized yet. False for a null
  // slot or head, and when the work area cannot hold the tables (the slot
  // is then empty). Its last step makes the object arrays of types 0..3
  // (cat_object_hooks.h).
  static bool SetCatHeadData(const char* path, CatAssetInfo* slot, GameMemArea* area, const uint8_t* head);

  CatBlockPool* WorkArea() { return &pool_; }

 private:
  template <typename F>
  void ForEachSlot(F f);

  PooledList<CatAssetInfo> slots_;
  CatBlockPool pool_;
  uint8_t recovery_ = 0;
};

// Memory kind of a group type: 2 for models, 5 for textures, else 1.
uint32_t CatTypeToMemKind(int32_t type);

// Checks a whole head (12 + 16 x N bytes, N its second word) against the
// file it came from, before any of it is used. Null when it is sound, else
// a short reason. Every group of a loaded type (0..9 and 11) must lie in
// the file, hold its 20-byte header and its entry table, and the entries
// of types 0..9 must number at most 2^31 - 1.
const char* CatHeadError(const uint8_t* head, uint64_t head_bytes, uint64_t file_size);

// A buffer of the type's memory kind in the slot's area for the type's
// group; null when the area has none of that size.
void* AllocCatGroupBuffer(GameMemArea* area, int32_t type, int32_t size);

// Checks a group loaded for a laid-out slot against the slot's record of
// its size and count, before anything is bound: the entry table, every
// entry's data and every name must lie inside the group, names must end
// inside it; for the names group the names entry must hold M names of
// stride1 bytes and M extra records, each name ending in its field, and M
// may not pass the slot's entry total. Null when sound, else a reason.
const char* CatGroupError(const CatAssetInfo* slot, int32_t type, const uint8_t* group);

// What the loader does with a group it has read into buffer (taken with
// AllocCatGroupBuffer): checks it, records it as the type's buffer and
// binds it. On a fault the buffer goes back to the area, nothing is bound
// and the reason is returned; null otherwise.
const char* AttachCatGroup(CatAssetInfo* slot, int32_t type, uint8_t* buffer);
// Empties a slot whose load failed, giving back everything the load took.
// The share table is left alone: the file was never shared.
void ClearFailedCatSlot(CatAssetInfo* slot);

// Binds a loaded group to the slot. False for a null group, a type outside
// 0..11, a group without entries, or one that fails CatGroupError (nothing
// is written then).
bool BindCatGroupEntries(CatAssetInfo* slot, int32_t type, uint8_t* group);

bool IsCatSlotLoaded(const CatAssetInfo* slot);
bool CatSlotHasLabelHash(const CatAssetInfo* slot, uint32_t file_hash);
bool CatSlotHasLabel(const CatAssetInfo* slot, const char* path);

// Entry i of a type 0..9 (i within the type's count). The outputs may be
// null. A type outside 0..9 gives null and leaves them alone; a type
// without entries gives null, size 0 and no name.
uint8_t* GetCatEntry(const CatAssetInfo* slot, int32_t i, int32_t type, int32_t* size_out,
                     const char** name_out);

int CountCatEntries(const CatAssetInfo* slot, int32_t type, const char* name);
int CountSlotModels(const CatAssetInfo* slot, const char* name);
int CountSlotTextures(const CatAssetInfo* slot, const char* name);
int CountSlotMotions(const CatAssetInfo* slot, const char* name);
int CountSlotCameraMotions(const CatAssetInfo* slot, const char* name);
int CountCatData(const CatAssetInfo* slot, const char* name);
int CountNamedEntries(const CatAssetInfo* slot, const char* name, int32_t start, int32_t count);
int32_t CatTypeFirstIndex(const CatAssetInfo* slot, int32_t type);

// Index relative to start of the n-th entry (from 0) whose name hash is h;
// with h 0 it is n itself when n < count. -1 when none.
int32_t FindCatEntryIndexInRange(const CatAssetInfo* slot, uint32_t name_hash, int32_t n, int32_t start,
                                 int32_t count);
int32_t FindCatEntryIndex(const CatAssetInfo* slot, const char* name, int32_t n, int32_t type);
uint8_t* FindNamedEntryData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t start,
                            int32_t count, int32_t* size_out, const char** name_out);
uint8_t* FindCatEntryData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t type,
                          int32_t* size_out, const char** name_out);
uint8_t* GetCatMatAnim(const CatAssetInfo* slot, const char* name, int32_t n, int32_t* size_out);
uint8_t* GetCatData(const CatAssetInfo* slot, const char* name, int32_t n, int32_t* size_out);
// The bytes of the i-th raw-data entry of a loaded package slot, counted
// in package order whatever its name, and its size through size_out when
// given (0 when there is none). Null for a null slot, a slot without raw
// data, or i outside its raw-data entries.
uint8_t* GetCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out);

// The name and the extra record of global entry i from the names group;
// null without one or for i outside 0..total-1.
const char* GetCatEntryAltPtr1(const CatAssetInfo* slot, int32_t i);
const uint8_t* GetCatEntryAltPtr2(const CatAssetInfo* slot, int32_t i);
// Bytes of each extra record (the names group's second stride); 0 without
// a names group or extra records. A record need not end in a zero byte.
int32_t GetCatEntryAltSize2(const CatAssetInfo* slot);

// Builds the models, motions, textures and camera motions of a laid-out,
// fully bound slot from its entries (cat_object_hooks.h). False for a
// null slot, one built already or one without entries; true at once, with
// nothing built, when the file's objects were built through another slot
// that shares it. Objects whose data does not build are left so; the rest
// are built all the same.
bool BuildCatObjects(CatAssetInfo* slot);

// Shares src's loaded file with dst; both then point at the same tables and
// buffers, and the file is freed when the last of them is released. False
// for a null slot, a src without a file, or a full share table.
bool CopyCatSlot(CatAssetInfo* src, CatAssetInfo* dst);
// Empties the slot; with keep (or while another slot shares the file) the
// data is forgotten rather than freed. The label stays.
bool ReleaseCatSlotData(CatAssetInfo* slot, bool keep);
void ClearCatShareTable();
// References held on a shared file (0 when it has no record).
int32_t CatShareCount(uint32_t file_hash);

// A cat held whole in memory (head at its start, groups at their file
// offsets), of size bytes. Everything read is checked against size: a
// group or entry that does not lie inside gives -1, 0 or null.
int32_t CatHeadGroupCount(const uint8_t* cat, size_t size);
int32_t CatFindGroup(const uint8_t* cat, size_t size, int32_t type);
int32_t CatGroupEntryCount(const uint8_t* cat, size_t size, int32_t type);
// Entry n of the type's group; null when its offset is 0, the type is
// absent or n is not below the count. sizeOut, when given, receives the
// entry's size (0 for null).
const uint8_t* CatGroupEntryData(const uint8_t* cat, size_t size, int32_t type, int32_t n,
                                 int32_t* size_out = nullptr);
const uint8_t* GetPackageEntry(const uint8_t* cat, size_t size, int32_t n, int32_t* size_out = nullptr);
int32_t GetPackageEntryCount(const uint8_t* cat, size_t size);

// For tools and tests: the loader's steps over a file held in memory, in
// one call: head check, layout, each group copied into the area and
// checked and bound. On failure the slot is left empty and *error (when
// given) names the fault.
bool CatLoadFromMemory(CatAssetInfo* slot, GameMemArea* area, const char* path, const uint8_t* data,
                       size_t size, const char** error);
