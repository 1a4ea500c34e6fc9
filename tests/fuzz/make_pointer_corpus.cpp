// Writes the crafted rectangle tables, good and broken, as the corpus of
// the pointer_rects fuzz target (tests/fuzz/corpus/pointer_rects).
// usage: make_pointer_corpus OUT_FOLDER
#include <cstdio>

#include "fuzz/corpus_folder.h"
#include "support/rect_table_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pointer_corpus OUT_FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], qv::test::CraftedRectTables()) ? 0 : 1;
}
