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
