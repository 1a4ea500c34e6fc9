// Writes the crafted single-label character packages, good and broken, as
// the corpus of the chara_package fuzz target; with --labels, the complete
// character's cat files, one per label ("MODEL.cat", "COS.cat",
// "MOTION_0.cat", "WEAPON_0.cat"), for the chara-load end-to-end test;
// with --physics, the crafted physics-record packages of the chara_physics
// fuzz target.
// usage: make_chara_package_corpus FOLDER
//        make_chara_package_corpus --labels FOLDER
//        make_chara_package_corpus --physics FOLDER
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/chara_package_writer.h"

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] != '-') {
    return qv::test::WriteCorpusFolder(argv[1], qv::test::CraftedCharaPackages()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--labels") == 0) {
    std::vector<qv::test::CorpusFile> files;
    for (auto& [label, bytes] : qv::test::BuildCharaPackage(qv::test::CompleteCharaPackagePlan())) {
      files.push_back({label + ".cat", bytes});
    }
    return qv::test::WriteCorpusFolder(argv[2], files) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--physics") == 0) {
    return qv::test::WriteCorpusFolder(argv[2], qv::test::CraftedPhysicsPackages()) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: make_chara_package_corpus FOLDER\n       make_chara_package_corpus --labels FOLDER\n"
               "       make_chara_package_corpus --physics FOLDER\n");
  return 1;
}
