// Writes crafted text tables and CSV texts, good and broken, as the corpora
// of the text_table and csv_table fuzz targets.
// With a third folder, also the files the asset tool's runs read: a text
// file with cp932 texts and a broken table, and a CSV table.
// usage: make_text_corpus TEXT_TABLE_FOLDER CSV_FOLDER [TOOL_FOLDER]
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/save_file_writer.h"
#include "support/text_table_writer.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (qv::test::WriteBytes(path, bytes)) return true;
  std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return false;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_text_corpus TEXT_TABLE_FOLDER CSV_FOLDER [TOOL_FOLDER]\n");
    return 1;
  }
  const std::string tables = argv[1];
  const std::string csv = argv[2];
  mkdir(tables.c_str(), 0755);
  mkdir(csv.c_str(), 0755);
  using qv::test::BuildTextTableRaw;
  const std::string texts("ab\0cd\0", 6);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } table_cases[] = {
      {"good", qv::test::BuildTextTable({{1, "one"}, {2, "two"}, {1, "again"}})},
      {"empty", {}},
      {"short_count", {1, 0}},
      {"count_past_end", BuildTextTableRaw(3, {{20, 1}}, texts)},
      {"count_4294967295", BuildTextTableRaw(0xFFFFFFFFu, {{12, 1}}, texts)},
      {"count_536870912", BuildTextTableRaw(0x20000000u, {{12, 1}}, texts)},
      {"offset_outside", BuildTextTableRaw(2, {{12, 1}, {4096, 2}}, texts)},
      {"offset_4294967295", BuildTextTableRaw(1, {{0xFFFFFFFFu, 1}}, texts)},
      {"offset_at_end", BuildTextTableRaw(1, {{18, 1}}, texts)},
      {"unterminated", BuildTextTableRaw(1, {{12, 1}}, "abc")},
      {"offset_into_records", BuildTextTableRaw(2, {{4, 1}, {8, 2}}, "")},
  };
  for (const auto& c : table_cases)
    if (!Write(tables + "/" + c.name + ".bin", c.bytes)) return 1;
  const struct {
    const char* name;
    std::string text;
  } csv_cases[] = {
      {"rows", "a,b\r\ncd"},       {"empty_cells", "a,,b\n,"},
      {"lines_only", "\n\n\n"},    {"cr_only", "\r"},
      {"cr_lf", "\r\n"},           {"commas", ",,,,"},
      {"quotes", "\"a,b\"\n\"\""}, {"ragged", "a\nb,c,d,e\n\nf,g"},
  };
  for (const auto& c : csv_cases)
    if (!Write(csv + "/" + c.name + ".csv", Bytes(c.text))) return 1;
  if (argc == 4) {
    const std::string tool = argv[3];
    mkdir(tool.c_str(), 0755);
    // 0x82 0xA0 is HIRAGANA A in cp932; 0x93 0xFA 0x96 0x7B two kanji.
    std::vector<uint8_t> file = qv::test::BuildTextFile(
        {{"HELP", {{0x11111111, "Quit?\nYes"}, {0x22222222, "\x82\xA0\x93\xFA\x96\x7B"}}},
         {"BUKI", {{0, "none"}}}});
    if (!Write(tool + "/text.cat", file)) return 1;
    if (!Write(tool + "/table.csv", Bytes("ID,\x82\xA0\r\nk,v,extra\n"))) return 1;
  }
  return 0;
}
