#pragma once
// Effect data: one block per effect, relocated in place the first time it is
// used and read where it lies. A 96-byte header, the root record at 0x60
// with every record below it in pre-order, then two areas found through the
// header: A (strings) and B (child tables, key arrays, name and resource
// tables).
//
// Addresses are wider than the 4 bytes the format keeps for them, so a
// relocated 8-byte pointer slot holds the whole address (0 for null) and a
// child-table entry the child's offset from its parent record. Readers go
// through FxDataSlot and FxNodeChild, never the raw words.
//
// Every byte is checked before relocation writes one: a block that fails is
// left as it was and never counts as relocated. A block counts as relocated
// only where it was relocated (its header remembers the address), so a file
// that arrives marked as relocated is refused rather than read as addresses.
#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t kFxDataMagic = 0x42584649;  // "IFXB"
constexpr uint32_t kFxDataVersion = 0x01030101;
constexpr uint32_t kFxDataHeaderBytes = 0x60;
constexpr uint32_t kFxNodeHeaderBytes = 0x28;
constexpr int kFxDataMaxDepth = 64;

enum FxNodeType : uint32_t {
  kFxNodeGroup = 0,
  kFxNodeQuadB = 2,
  kFxNodeQuadA = 3,
  kFxNodePoint = 4,
  kFxNodeMesh = 5,
  kFxNodeModel = 6,
  kFxNodeTrail = 7,
  kFxNodeRef = 17,
};

// An array a record describes by a count and a slot (base B): the check
// holds count x element bytes inside area B.
struct FxCountedArray {
  uint16_t count_at;
  uint16_t slot_at;
  uint16_t element_bytes;
  bool count_signed;  // an s32 count, 0 or less meaning none
  // An i16 count at count_at (texture pattern tables); a negative one
  // refuses the block.
  bool count_i16 = false;
};

// What the check and relocation know of one record type: its pointer slots
// by base, its embedded resource table (-1 none), the counted arrays whose
// extent is checked, and the smallest size that holds all of them. Each
// particle kind adds the arrays its records carry.
struct FxRecordRule {
  uint32_t type;
  std::span<const uint16_t> a_slots;
  std::span<const uint16_t> b_slots;
  int32_t resource_table_at;
  std::span<const FxCountedArray> arrays;
  uint32_t min_size;
};

// The rule of a valid record type (0, 2 to 7, 9 to 15, 17); null otherwise.
const FxRecordRule* FxRecordRuleOf(uint32_t type);

// Magic and version.
bool FxDataIsValid(const void* block);
// Valid and relocated where it lies.
bool FxDataIsRelocated(const void* block);
// Null when the block passes every check relocation relies on, else why not.
// A relocated block passes at once.
const char* FxDataCheck(const void* block, std::size_t size);
// Checks, then relocates a valid block that is not yet relocated; true when
// the block is relocated afterwards. A block that fails the check is not
// touched.
bool FxRelocateData(void* block, std::size_t size);
// The root record of a valid, relocated block; null otherwise.
const uint8_t* FxDataRoot(const void* block);

// Header fields of a valid block; 0 or false for any other. The name tables
// and the resource table are read only from blocks that passed the check.
int FxDataCharWidth(const void* block);  // 1 for 8-bit names, 2 for 16-bit
uint32_t FxDataTextureCount(const void* block);
uint32_t FxDataModelCount(const void* block);
uint32_t FxDataThirdCount(const void* block);
uint32_t FxDataEffectCount(const void* block);
// Name i of a table; null for an index outside it or a foreign block.
const void* FxDataTextureName(const void* block, int32_t i);
const void* FxDataModelName(const void* block, int32_t i);
const void* FxDataThirdName(const void* block, int32_t i);
const void* FxDataEffectName(const void* block, int32_t i);
int32_t FxDataPrerollCount(const void* block);
uint32_t FxDataWord48(const void* block);
bool FxDataSorted(const void* block);
bool FxDataAltOrder(const void* block);
bool FxDataPrerollBySteps(const void* block);
uint32_t FxDataDurationSeconds(const void* block);
float FxDataUnitScale(const void* block);
// Area A + the header's offset k (0..3, at 0x30 to 0x3C); null otherwise.
const uint8_t* FxDataAString(const void* block, int k);
// The block's resource table (area B + header 0x40).
const uint8_t* FxDataResourceTable(const void* block);

// Records of a relocated block.
uint32_t FxNodeTypeOf(const void* record);
uint32_t FxNodeSize(const void* record);
uint32_t FxNodeChildCount(const void* record);
// Child i, or null outside 0 .. child count - 1.
const uint8_t* FxNodeChild(const void* record, int32_t i);
// The address a relocated 8-byte slot holds; null for a null slot.
const uint8_t* FxDataSlot(const void* record, uint32_t offset);
const void* FxNodeName(const void* record);

// FNV-1a over the name's 8-bit or 16-bit units up to its terminator; the
// texture form skips one leading at-sign.
uint32_t FxNameHash(const void* name, int width);
uint32_t FxTextureNameHash(const void* name, int width);
