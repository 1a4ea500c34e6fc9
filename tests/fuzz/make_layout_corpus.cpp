// Writes the crafted runs of layout records, good and broken, as the
// corpus of the stage_layout fuzz target.
// usage: make_layout_corpus FOLDER
#include <cstdio>

#include "fuzz/corpus_folder.h"
#include "support/stage_layout_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_layout_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], qv::test::CraftedLayoutRecordRuns()) ? 0 : 1;
}
