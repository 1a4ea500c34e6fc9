// Writes the crafted sound files, good and broken, as the sound-bank fuzz
// target's corpus (tests/fuzz/corpus/sound_bank).
// usage: make_sound_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "fuzz/corpus_folder.h"
#include "support/sound_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sound_corpus OUT_FOLDER\n");
    return 1;
  }
  mkdir(argv[1], 0755);
  const std::string folder = std::string(argv[1]) + "/sound_bank";
  return qv::test::WriteCorpusFolder(folder, qv::test::CraftedSoundFiles()) ? 0 : 1;
}
