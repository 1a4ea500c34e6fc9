// Writes the crafted stage headers, good and broken, as the corpus of the
// stage_header fuzz target.
// usage: make_stage_corpus FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/save_file_writer.h"
#include "support/stage_header_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stage_corpus FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  for (const auto& file : qv::test::CraftedStageHeaders()) {
    const std::string path = folder + "/" + file.name;
    if (!qv::test::WriteBytes(path, file.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
