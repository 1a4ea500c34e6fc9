// Writes crafted "FLAG" tables, good and broken, and condition texts as the
// corpora of the flag_table and condition fuzz targets.
// usage: make_flag_corpus FLAG_FOLDER CONDITION_FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/flag_table_writer.h"

namespace {

using qv::test::BuildFlagTable;
using qv::test::CorpusFile;
using qv::test::FlagRowPlan;

// Builds flag tables from rows of kind, bank and name, and condition texts from short strings,
// then writes the two lists to the two folders named on the command line. EveryKind gives the
// sound table that several broken ones start from: 4 banks times 5 kinds make 20 rows, named from
// f0_0 to f3_4. Tables are broken through the rows, through a count passed apart from them, or by
// cutting the finished bytes.
std::vector<FlagRowPlan> EveryKind() {
  std::vector<FlagRowPlan> rows;
  for (int16_t bank = 0; bank < 4; ++bank) {
    for (int16_t kind = 0; kind < 5; ++kind) {
      // (Appended: GCC 12's optimiser warns wrongly about a literal or string
      // + a temporary string.)
      rows.push_back({kind, bank,
                      std::string("f").append(std::to_string(bank)).append("_").append(std::to_string(kind)),
                      0, 1});
    }
  }
  return rows;
}

std::vector<CorpusFile> FlagTables() {
  std::vector<CorpusFile> files;
  files.push_back({"good.bin", BuildFlagTable(EveryKind())});
  files.push_back({"empty.bin", {}});
  files.push_back({"count_only.bin", BuildFlagTable({})});
  // The table has 20 rows, so 21 is one too many. The next count, 4294967295, has all 32 bits set
  // and would read as -1 if taken as signed.
  files.push_back({"count_past_end.bin", BuildFlagTable(EveryKind(), 21)});
  files.push_back({"count_4294967295.bin", BuildFlagTable(EveryKind(), 4294967295LL)});
  // In this and the next three tables the bad row comes first and a good one follows, so the
  // outcome shows whether reading goes on after a bad row.
  files.push_back({"kind_9.bin", BuildFlagTable({{9, 0, "bad_kind"}, {0, 0, "good"}})});
  files.push_back({"kind_negative.bin", BuildFlagTable({{-1, 0, "bad_kind"}, {0, 0, "good"}})});
  files.push_back({"bank_7.bin", BuildFlagTable({{0, 7, "bad_bank"}, {0, 0, "good"}})});
  files.push_back({"bank_negative.bin", BuildFlagTable({{2, -3, "bad_bank"}, {0, 0, "good"}})});
  // 2049 rows of kind 0 in one bank are one more than 2048, the number of bits in 256 bytes. The
  // names run from bit0 to bit2048.
  std::vector<FlagRowPlan> bits;
  for (int i = 0; i < 2049; ++i) bits.push_back({0, 1, std::string("bit").append(std::to_string(i))});
  files.push_back({"bits_2049.bin", BuildFlagTable(bits)});
  // The same idea for kind 4 in bank 2: 1025 rows, one more than 1024.
  std::vector<FlagRowPlan> bytes;
  for (int i = 0; i < 1025; ++i) bytes.push_back({4, 2, std::string("b").append(std::to_string(i))});
  files.push_back({"bytes_1025.bin", BuildFlagTable(bytes)});
  // The name is exactly 20 characters long, which leaves no room for a closing zero in a field of
  // 20 bytes.
  files.push_back({"unterminated_name.bin", BuildFlagTable({{2, 0, "twenty_characters_xx"}})});
  std::vector<uint8_t> cut = BuildFlagTable(EveryKind());
  // Takes off a single byte, so the count still says 20 while the last row is incomplete.
  cut.resize(cut.size() - 1);
  files.push_back({"last_row_cut.bin", cut});
  return files;
}

// Each text is one raw byte followed by the condition. std::string(1, 2) is one character of value
// 2, not a digit. By the rule below, 2 gives kind 1, 3 gives kind 2, and 0 gives -1, which is no
// kind that EveryKind uses. The two long texts repeat a character 200 times, once in the operator
// and once in the number, where the value is beyond 64 bits.
std::vector<CorpusFile> ConditionTexts() {
  // The first byte picks the flag kind (byte % 7 - 1).
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"on.bin", std::string(1, 2) + "ON"},
      {"unlock.bin", std::string(1, 2) + "UNLOCK"},
      {"ge.bin", std::string(1, 3) + ">=10"},
      {"ne_minus.bin", std::string(1, 3) + "!=-1"},
      {"spaced.bin", std::string(1, 3) + "<> 2"},
      {"quest.bin", std::string(1, 3) + "q_quest_01"},
      {"letters.bin", std::string(1, 0) + "ABC"},
      {"minus_minus.bin", std::string(1, 3) + "--5"},
      {"long_op.bin", std::string(1, 3) + std::string(200, '>') + "5"},
      {"long_number.bin", std::string(1, 3) + "=" + std::string(200, '9')},
  };
  std::vector<CorpusFile> files;
  for (const auto& [name, text] : texts)
    files.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_flag_corpus FLAG_FOLDER CONDITION_FOLDER\n");
    return 1;
  }
  // A failure in the flag folder ends the run with 1 before the condition folder is touched.
  return qv::test::WriteCorpusFolder(argv[1], FlagTables()) &&
                 qv::test::WriteCorpusFolder(argv[2], ConditionTexts())
             ? 0
             : 1;
}
