// Writes the crafted single-label character packages, good and broken, as
// the corpus of the chara_package fuzz target.
// usage: make_chara_package_corpus FOLDER
#include <cstdio>

#include "fuzz/corpus_folder.h"
#include "support/chara_package_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_chara_package_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], qv::test::CraftedCharaPackages()) ? 0 : 1;
}
