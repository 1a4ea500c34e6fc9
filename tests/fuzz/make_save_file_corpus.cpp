// Writes crafted save files, good and broken, whole (header block and
// payload): the files the save-info end-to-end test reads, and seeds fit for
// the save_header fuzz target. The good system file carries the settings
// defaults, taken from the game's own reset.
// usage: make_save_file_corpus FOLDER
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "game/progress.h"
#include "support/save_block_writer.h"
#include "support/save_file_writer.h"
#include "system/files/save_blocks.h"

namespace {

using qv::test::BuildSaveImage;
using qv::test::CorpusFile;
using qv::test::EmptyBlock;
using qv::test::Put;
using qv::test::SaveImage;
namespace game = qv::test::game_block;
namespace sys = qv::test::system_block;

// The key bindings' place in the settings record: two sets of 20 actions,
// set-major.
constexpr size_t kSettingsKeys = 88;
// "Chapter 3" and its Japanese title in cp932.
constexpr char kSlotDetail[] = "Chapter 3 \x91\xE6\x33\x8F\xCD";

std::vector<uint8_t> DefaultSystemBlock() {
  ResetSystemData();
  std::vector<uint8_t> block(qv::test::kBlockBytes);
  std::memcpy(block.data(), GetSystemDataBlock(), block.size());
  return block;
}

// A slot after some play: 1 h 2 min 3 s, three characters with levels in
// both forms, two pending rewards.
std::vector<uint8_t> PlayedGameBlock() {
  std::vector<uint8_t> block = EmptyBlock();
  Put(&block, game::kPlayTime, float{(3600 + 2 * 60 + 3) * 60});
  const int32_t levels[][5] = {{12, 3400, 5, 800, 17}, {7, 1200, 0, 0, 3}, {30, 99000, 21, 45000, 50}};
  for (int c = 0; c < 3; ++c) {
    const size_t at = game::Character(c);
    Put(&block, at, levels[c][0]);
    Put(&block, at + 4, levels[c][1]);
    Put(&block, at + game::kSecondForm, levels[c][2]);
    Put(&block, at + game::kSecondForm + 4, levels[c][3]);
    Put(&block, at + game::kBestFloor, levels[c][4]);
  }
  Put(&block, game::kMedals + 4, int32_t{999});
  Put(&block, game::kPendingCount, int32_t{2});
  return block;
}

CorpusFile File(const char* name, std::vector<uint8_t> payload, const char* detail = "") {
  SaveImage image;
  image.detail = detail;
  image.payload = std::move(payload);
  return {name, BuildSaveImage(image)};
}

std::vector<CorpusFile> Files() {
  std::vector<CorpusFile> files;
  files.push_back(File("zov_sys01.dat", DefaultSystemBlock(), "System data"));
  files.push_back(File("zov_story01.dat", PlayedGameBlock(), kSlotDetail));

  // Not a name of the game's: the header alone, with a detail that is not
  // cp932.
  files.push_back(File("notes.dat", EmptyBlock(), "bad \xFF\xFE cp932"));
  SaveImage cut;
  cut.payload = EmptyBlock();
  cut.cutTo = 1000;
  files.push_back({"short.dat", BuildSaveImage(cut)});
  SaveImage mismatch;
  mismatch.payload = PlayedGameBlock();
  mismatch.storedLength = 40000;
  files.push_back({"length_mismatch.dat", BuildSaveImage(mismatch)});
  files.push_back(File("stored_20000.dat", std::vector<uint8_t>(20000, 0)));
  files.push_back(File("version_101.dat", EmptyBlock(101)));

  std::vector<uint8_t> medals = PlayedGameBlock();
  Put(&medals, game::kMedals + 4 * 2, int32_t{5000});
  Put(&medals, game::kPendingCount, int32_t{500});
  files.push_back(File("medals_5000.dat", medals));
  std::vector<uint8_t> floors = PlayedGameBlock();
  Put(&floors, game::Character(4) + game::kBestFloor, int32_t{70});
  Put(&floors, game::kPlayTime, std::numeric_limits<float>::quiet_NaN());
  files.push_back(File("floor_70_time_nan.dat", floors));
  std::vector<uint8_t> keys = DefaultSystemBlock();
  Put(&keys, sys::kSettings + kSettingsKeys + 4 * 3, int32_t{300});
  files.push_back(File("key_300.dat", keys));
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_save_file_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], Files()) ? 0 : 1;
}
