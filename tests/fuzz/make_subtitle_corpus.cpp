// Writes crafted subtitle packs, good and broken, as the corpus of the
// subtitle_table fuzz target.
// usage: make_subtitle_corpus FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/save_file_writer.h"
#include "support/text_table_writer.h"

// Builds every pack in memory first, then writes each one to FOLDER under its case name plus
// ".bin". Returns 1 for a wrong argument count or at the first file that cannot be written, else
// 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_subtitle_corpus FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  // The result is not checked: a folder that already exists is fine, and one that could not be
  // made shows up as a failed write below.
  mkdir(folder.c_str(), 0755);
  using qv::test::BuildSubtitleEntry;
  using qv::test::BuildSubtitleEntryRaw;
  using qv::test::BuildSubtitlePack;
  // The length is given because the text holds zero bytes: without it the string would end after
  // "a1". In the cases below 12 goes with "a1", and 15 is 12 plus the three bytes of "a1" and its
  // zero.
  const std::string strings("a1\0text\0", 8);
  const std::vector<uint8_t> good = BuildSubtitleEntry({{"a1", "first"}, {"a1", "second"}, {"9z", "nine"}});
  std::vector<std::vector<uint8_t>> many(60, good);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"good", BuildSubtitlePack({good, BuildSubtitleEntry({{"zz", "z"}})})},
      {"empty_pack", {}},
      {"empty_entry", BuildSubtitlePack({{}})},
      {"short_count", BuildSubtitlePack({{1, 0}})},
      {"count_past_end", BuildSubtitlePack({BuildSubtitleEntryRaw(3, {{12, 15}}, strings)})},
      {"count_huge", BuildSubtitlePack({BuildSubtitleEntryRaw(0x20000000, {{12, 15}}, strings)})},
      {"count_negative", BuildSubtitlePack({BuildSubtitleEntryRaw(-1, {{12, 15}}, strings)})},
      {"name_outside", BuildSubtitlePack({BuildSubtitleEntryRaw(1, {{4096, 15}}, strings)})},
      {"text_outside", BuildSubtitlePack({BuildSubtitleEntryRaw(1, {{12, -7}}, strings)})},
      {"no_name", BuildSubtitlePack({BuildSubtitleEntryRaw(1, {{-1, 15}}, strings)})},
      {"unterminated", BuildSubtitlePack({BuildSubtitleEntryRaw(1, {{12, 15}}, std::string("a1\0tex", 6))})},
      {"sixty_entries", BuildSubtitlePack(many)},
  };
  for (const auto& c : cases) {
    const std::string path = folder + "/" + c.name + ".bin";
    if (!qv::test::WriteBytes(path, c.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
