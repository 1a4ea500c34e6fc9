// Writes the crafted packed-asset and file-name files, good and broken, as
// the fuzz targets' corpus (tests/fuzz/corpus/cat_parser and fnm_parser)
// and as fixtures for the asset tool's end-to-end tests.
// usage: make_asset_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/asset_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_asset_corpus OUT_FOLDER\n");
    return 1;
  }
  const std::string out = argv[1];
  struct Set {
    const char* folder;
    std::vector<qv::test::CraftedFile> files;
  };
  const Set sets[] = {{"cat_parser", qv::test::CraftedCatFiles()},
                      {"fnm_parser", qv::test::CraftedFnmFiles()}};
  mkdir(out.c_str(), 0755);
  for (const Set& set : sets) {
    if (!qv::test::WriteCorpusFolder(out + "/" + set.folder, set.files)) return 1;
  }
  return 0;
}
