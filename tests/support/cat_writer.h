#pragma once
// Builds packed asset ("cat") files from scratch: typed groups of entries,
// entry names carried by a group, the names group of type 11 with its
// strides and extra records, and cats nested as entries of other cats.
// The layout of what was built is returned too, so tests can break one
// field at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct CatEntry {
  std::vector<uint8_t> data;
  std::string name;     // for the group's own names and for the names group
  bool noData = false;  // written with offset 0 and size 0

  static CatEntry Text(const std::string& name, const std::string& text);
  static CatEntry Bytes(const std::string& name, std::vector<uint8_t> bytes);
};

struct CatGroup {
  uint32_t type = 0;
  std::vector<CatEntry> entries;
  bool entryNames = false;  // flags bit 0: the group carries its entries' names
};

struct CatNames {
  bool present = false;
  // Bytes per name; 0 picks the longest name plus its zero, rounded up to 4.
  uint32_t stride1 = 0;
  // Bytes per extra record; 0 writes none.
  uint32_t stride2 = 0;
  // Extra record of each entry in global order, cut or padded to stride2.
  std::vector<std::vector<uint8_t>> extras;
};

struct CatPlan {
  std::vector<CatGroup> groups;
  CatNames names;               // written as the last group of the head
  uint32_t word0 = 0x00544143;  // "CAT"
  uint32_t word2 = 0;
};

// Where the fields of a built file are.
struct CatLayout {
  uint32_t groupCount = 0;            // N, the names group included
  std::vector<uint32_t> groupOffset;  // per head group
  std::vector<uint32_t> groupSize;
  std::vector<uint32_t> entryCount;
  int namesGroup = -1;            // head index of the names group
  uint32_t namesEntryOffset = 0;  // file offset of the names entry

  // File offsets of the head fields of group i.
  size_t OffsetField(uint32_t i) const { return 12 + 4 * size_t{i}; }
  size_t SizeField(uint32_t i) const { return 12 + 4 * (size_t{groupCount} + i); }
  size_t TypeField(uint32_t i) const { return 12 + 4 * (2 * size_t{groupCount} + i); }
  size_t CountField(uint32_t i) const { return 12 + 4 * (3 * size_t{groupCount} + i); }
  // File offsets of group g's fields.
  size_t GroupCountField(uint32_t g) const { return groupOffset[g] + 4; }
  size_t EntryOffsetField(uint32_t g, uint32_t i) const { return groupOffset[g] + 20 + 4 * size_t{i}; }
  size_t EntrySizeField(uint32_t g, uint32_t i) const {
    return groupOffset[g] + 20 + 4 * (size_t{entryCount[g]} + i);
  }
  size_t EntryNameField(uint32_t g, uint32_t i) const {
    return groupOffset[g] + 20 + 4 * (2 * size_t{entryCount[g]} + i);
  }
  // File offsets of the names entry's M, stride1 and stride2.
  size_t NamesCountField() const { return namesEntryOffset; }
  size_t Stride1Field() const { return namesEntryOffset + 8; }
  size_t Stride2Field() const { return namesEntryOffset + 12; }
};

struct CatFile {
  std::vector<uint8_t> bytes;
  CatLayout layout;
};

CatFile BuildCat(const CatPlan& plan);
inline std::vector<uint8_t> CatBytes(const CatPlan& plan) { return BuildCat(plan).bytes; }
// An entry whose data is a whole cat.
CatEntry NestedCat(const std::string& name, const CatPlan& inner);

void PutCatU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value);
uint32_t GetCatU32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace qv::test
