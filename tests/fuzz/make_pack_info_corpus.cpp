// Writes crafted content-pack ".ifo" files, good and broken, as the corpus
// of the pack_info fuzz target.
// usage: make_pack_info_corpus FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/pack_info_writer.h"

namespace {

using qv::test::BuildPackInfo;
using qv::test::CorpusFile;
using qv::test::PackInfoPlan;

std::vector<CorpusFile> PackInfos() {
  // The stated counts are left to the writer here. Later cases set flag_count or pack_count to
  // claim more records than the plan holds.
  const PackInfoPlan good{{"DLC_FLAG_A", "DLC_FLAG_B"}, 32, {"A new pack"}, 256};
  std::vector<CorpusFile> files;
  files.push_back({"good.bin", BuildPackInfo(good)});
  files.push_back({"empty.bin", {}});
  files.push_back({"header_only.bin", BuildPackInfo({{}, 4, {}, 4})});
  std::vector<uint8_t> cut = BuildPackInfo(good);
  cut.resize(12);
  files.push_back({"header_cut.bin", cut});
  // The plan is reset to the good one before each case, so changes do not add up.
  PackInfoPlan p = good;
  p.flag_count = 100;
  files.push_back({"flags_past_end.bin", BuildPackInfo(p)});
  p = good;
  p.pack_count = 2;
  files.push_back({"packs_past_end.bin", BuildPackInfo(p)});
  p = good;
  // 0x10000000 records of 16 bytes make 0x100000000, which is 0 in 32 bits, so a length check in
  // that width sees an empty table.
  p.flag_count = 0x10000000;
  p.flag_size = 16;
  files.push_back({"count_wraps.bin", BuildPackInfo(p)});
  // Counts and sizes alone, with the good file's records after them.
  p = good;
  // Without flags in the plan, the writer has no record of 0xFFFFFFFF bytes to lay out.
  p.flags.clear();
  p.flag_count = 0xFFFFFFFF;
  p.flag_size = 0xFFFFFFFF;
  files.push_back({"count_4294967295.bin", BuildPackInfo(p)});
  p = good;
  p.flag_size = 0;
  p.flags.clear();
  files.push_back({"flag_size_0.bin", BuildPackInfo(p)});
  p = good;
  p.pack_size = 0;
  p.notices.clear();
  files.push_back({"pack_size_0.bin", BuildPackInfo(p)});
  // Eight letters in a field of 8 and 300 in a field of 300 leave no room for a closing zero.
  files.push_back({"unterminated.bin", BuildPackInfo({{"ABCDEFGH"}, 8, {std::string(300, 'n')}, 300})});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pack_info_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], PackInfos()) ? 0 : 1;
}
