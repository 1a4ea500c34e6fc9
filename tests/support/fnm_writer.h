#pragma once
// Builds file-name files (the "/Fnames/" files and the packs' ".fnm"
// files) from scratch: a 16-byte header, then tables of entries with three
// keys, a name, a 128-byte path, extra bytes and a flag word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct FnmEntry {
  std::string key1, key2, key3;
  std::string name;
  std::string path;            // relative to the data (or content) folder
  uint32_t flags = 0;          // bit 1: skipped
  std::vector<uint8_t> extra;  // cut or padded to the file's extra bytes
};

struct FnmTable {
  std::string name;
  std::vector<FnmEntry> entries;
};

struct FnmPlan {
  uint32_t width = 32;      // W; texts longer than the field are cut, with no zero
  uint32_t extraBytes = 0;  // X
  uint32_t reserved = 0;
  std::vector<FnmTable> tables;
};

inline constexpr size_t kFnmWriterPathBytes = 128;

std::vector<uint8_t> BuildFnm(const FnmPlan& plan);
// Bytes of one entry in a file of that width and extra size.
inline size_t FnmEntryBytes(uint32_t width, uint32_t extra) {
  return 4 * size_t{width} + kFnmWriterPathBytes + extra + 4;
}
// File offset of table t's entry count (tables before it as the plan has
// them).
size_t FnmTableCountOffset(const FnmPlan& plan, size_t t);

}  // namespace qv::test
