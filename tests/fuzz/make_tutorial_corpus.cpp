// Writes crafted tutorial inputs, good and oversized, as the corpus of the
// tutorial fuzz target: the 16-byte header, then the texts each ended by a
// zero byte.
// usage: make_tutorial_corpus FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/tutorial_writer.h"

namespace {

using qv::test::CorpusFile;
using qv::test::TutorialHeaderBytes;

std::vector<uint8_t> Input(int32_t kind, int32_t count, const std::vector<std::string>& texts) {
  std::vector<uint8_t> out = TutorialHeaderBytes(3, kind, count, 0);
  for (const std::string& t : texts) {
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
  }
  return out;
}

std::vector<CorpusFile> Inputs() {
  std::string marks;
  for (int i = 0; i < 40; ++i) marks += "page\\p\r\n";
  std::vector<CorpusFile> files;
  files.push_back({"good.bin", Input(0, 2, {"AB\\p\r\nCD", "E"})});
  files.push_back({"kind_7.bin", Input(7, 1, {"A"})});
  files.push_back({"count_1000.bin", Input(1, 1000, {"A", "B"})});
  files.push_back({"text_3000.bin", Input(0, 1, {std::string(3000, 'x')})});
  files.push_back({"marks_40.bin", Input(0, 1, {marks})});
  files.push_back({"mark_at_end.bin", Input(2, 3, {"A\\p", "\\", "\\p\n\n"})});
  files.push_back({"negative_count.bin", Input(0, -5, {"A"})});
  std::vector<uint8_t> cut = Input(0, 1, {"A"});
  cut.resize(12);
  files.push_back({"header_cut.bin", cut});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_tutorial_corpus FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], Inputs()) ? 0 : 1;
}
