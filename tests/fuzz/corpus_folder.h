#pragma once
// What the corpus makers share: a folder of crafted files, each written
// under its own name.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/save_file_writer.h"

namespace qv::test {

// Overwrites the little-endian word at `at` of a crafted file; an edit past
// the end is dropped (a cut file keeps its cut).
inline void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4 && at + 4 <= bytes.size(); ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void PatchU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  for (size_t i = 0; i < 2 && at + 2 <= bytes.size(); ++i)
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Makes `folder` (when missing) and writes each file's bytes to
// folder/name; stops at, and reports, the first file it cannot write.
template <class Files>
bool WriteCorpusFolder(const std::string& folder, const Files& files) {
  mkdir(folder.c_str(), 0755);
  for (const auto& file : files) {
    if (!WriteBytes(folder + "/" + file.name, file.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), file.name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace qv::test
