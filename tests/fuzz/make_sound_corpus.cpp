// Writes the crafted sound files, good and broken, as the sound-bank fuzz
// target's corpus (tests/fuzz/corpus/sound_bank).
// usage: make_sound_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "support/save_file_writer.h"
#include "support/sound_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sound_corpus OUT_FOLDER\n");
    return 1;
  }
  const std::string folder = std::string(argv[1]) + "/sound_bank";
  mkdir(argv[1], 0755);
  mkdir(folder.c_str(), 0755);
  for (const auto& file : qv::test::CraftedSoundFiles()) {
    if (!qv::test::WriteBytes(folder + "/" + file.name, file.bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), file.name.c_str());
      return 1;
    }
  }
  return 0;
}
