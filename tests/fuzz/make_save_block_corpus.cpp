// Writes crafted save blocks and "GAMESTATUS" tables, good and broken, as
// the corpus of the save_blocks fuzz target (the first byte's low bit makes
// the target take the version as 100).
// usage: make_save_block_corpus FOLDER
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/save_block_writer.h"

namespace {

using qv::test::CorpusFile;
using qv::test::EmptyBlock;
using qv::test::Put;
namespace game = qv::test::game_block;
namespace sys = qv::test::system_block;

std::vector<CorpusFile> Files() {
  std::vector<CorpusFile> files;
  files.push_back({"empty.bin", {}});
  files.push_back({"good_block.bin", EmptyBlock(101)});
  files.push_back({"version_99.bin", EmptyBlock(98)});
  std::vector<uint8_t> counts = EmptyBlock(101);
  // All these values go into one block, so a reader has to cope with them together. The NaN play
  // time is neither below nor above a limit, so plain range tests do not catch it.
  Put(&counts, sys::kPackCount, int32_t{201});
  Put(&counts, game::kPendingCount, int32_t{-5});
  Put(&counts, game::kMedals, int32_t{1500});
  Put(&counts, game::Character(3) + game::kBestFloor, int32_t{70});
  Put(&counts, game::kPlayTime, std::numeric_limits<float>::quiet_NaN());
  files.push_back({"counts_out_of_range.bin", counts});
  std::vector<uint8_t> settings = EmptyBlock(101);
  // Filled with 0xFF, each aligned 4-byte word reads as -1 when taken as an int32 and as NaN when
  // taken as a float.
  for (size_t i = sys::kSettings; i < sys::kSettings + 436; ++i) settings[i] = 0xFF;
  files.push_back({"settings_all_ff.bin", settings});
  files.push_back({"status_good.bin", qv::test::BuildStatusTable(3, {5, 6, 7})});
  std::vector<uint32_t> forty(40, 9);
  files.push_back({"status_40.bin", qv::test::BuildStatusTable(1, forty)});
  files.push_back({"status_count1_past_end.bin", qv::test::BuildStatusTable(2, {5}, 1000)});
  files.push_back({"status_count2_past_end.bin", qv::test::BuildStatusTable(2, {5}, -1, 1000)});
  // The -1 leaves the first count as built. The second is passed as positive 2147483648, not as a
  // negative number, which could be taken for the same "leave it" mark; in a signed 32-bit field
  // it reads as -2147483648.
  files.push_back({"status_negative.bin", qv::test::BuildStatusTable(2, {5}, -1, 0x80000000LL)});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_save_block_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], Files()) ? 0 : 1;
}
