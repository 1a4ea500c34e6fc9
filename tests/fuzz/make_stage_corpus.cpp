// Writes the crafted stage headers, good and broken, as the corpus of the
// stage_header fuzz target.
// usage: make_stage_corpus FOLDER
#include <cstdio>

#include "fuzz/corpus_folder.h"
#include "support/stage_header_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_stage_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], qv::test::CraftedStageHeaders()) ? 0 : 1;
}
