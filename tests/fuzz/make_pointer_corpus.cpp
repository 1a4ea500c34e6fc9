// Writes the crafted rectangle tables, good and broken, as the corpus of
// the pointer_rects fuzz target (tests/fuzz/corpus/pointer_rects).
// usage: make_pointer_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/rect_table_writer.h"
#include "support/save_file_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pointer_corpus OUT_FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  mkdir(folder.c_str(), 0755);
  for (const auto& table : qv::test::CraftedRectTables()) {
    if (!qv::test::WriteBytes(folder + "/" + table.name, table.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), table.name.c_str());
      return 1;
    }
  }
  return 0;
}
