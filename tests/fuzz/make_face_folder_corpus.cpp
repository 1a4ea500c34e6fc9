// Writes crafted lip-sync entries and model-folder texts, good and broken,
// as the corpora of the lipsync_entry and face_layer_list fuzz targets
// (tests/fuzz/corpus/lipsync_entry and .../face_layer_list): cut headers,
// counts past the entry or the signed range, odd rates; section lines in
// every spelling, numbers outside the loader's tables, too many DRAW lines,
// long lines and names that try to leave the folder.
// usage: make_face_folder_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/face_folder_writer.h"
#include "support/story_files.h"

namespace {

using qv::test::CorpusFile;
using qv::test::PatchU32;

// Each of the two list builders returns its files as name and bytes held in memory, and main hands
// each list to WriteCorpusFolder, which gets a subfolder of its own. No state is shared between
// the builders, so their order matters just for which folder is written first. Binary entries
// start from a well-formed entry and have single 32-bit fields overwritten in place. Texts come
// either from the support builders or from literals where the exact spelling is the point.
std::vector<CorpusFile> LipSyncEntries() {
  using qv::test::BuildLipSyncEntry;
  std::vector<CorpusFile> files;
  auto entry = [](uint32_t rate, size_t count, uint8_t value) {
    return BuildLipSyncEntry(rate, std::vector<uint8_t>(count, value));
  };
  files.push_back({"good_loud.env", entry(44100, 400, 0xF3)});
  // The multiples of 37 wrap at 256, so the sequence jumps about: i = 6 gives 222 and i = 7 gives
  // 259, stored as 3. As 37 is odd, the 64 values are all different.
  std::vector<uint8_t> shapes;
  for (int i = 0; i < 64; ++i) shapes.push_back(static_cast<uint8_t>(i * 37));
  files.push_back({"good_shapes.env", BuildLipSyncEntry(8000, shapes)});
  files.push_back({"count_zero.env", entry(8000, 0, 0)});
  // The count sits at byte 40 of the entry. The entry holds 10 bytes, so a count of 11 is the
  // smallest one that runs past the end. The second patch overwrites the same field, and push_back
  // copies the buffer, so the file already listed keeps its 11.
  std::vector<uint8_t> bad = entry(8000, 10, 0xF0);
  PatchU32(bad, 40, 11);
  files.push_back({"count_one_past_end.env", bad});
  PatchU32(bad, 40, 100);
  files.push_back({"count_past_end.env", bad});
  // A fresh entry, so that the 8 data bytes stay the same while the count changes. 0x80000000 is
  // 2147483648, one more than a signed 32-bit number holds, and 0xFFFFFFFF reads as -1 when taken
  // as signed.
  bad = entry(8000, 8, 0xF1);
  PatchU32(bad, 40, 0x80000000u);
  files.push_back({"count_above_signed.env", bad});
  PatchU32(bad, 40, 0xFFFFFFFFu);
  files.push_back({"count_all_ones.env", bad});
  // Built anew to get a true count back after the patches above. From here just the rate at byte
  // 28 is wrong.
  bad = entry(8000, 8, 0xF0);
  PatchU32(bad, 28, 0);
  files.push_back({"rate_zero.env", bad});
  PatchU32(bad, 28, 1);
  files.push_back({"rate_one.env", bad});
  PatchU32(bad, 28, 0x80000000u);
  files.push_back({"rate_above_signed.env", bad});
  const std::vector<uint8_t> good = entry(8000, 8, 0xF0);
  // A cut at 40 ends right before the count field, and a cut at 43 leaves three of its four bytes.
  for (size_t cut : {size_t{40}, size_t{43}})
    files.push_back({"header_cut_at_" + std::to_string(cut) + ".env", {good.begin(), good.begin() + cut}});
  files.push_back({"empty.env", {}});
  return files;
}

// Takes the length from the string and adds no closing zero byte. A literal with a zero byte
// inside would be cut short on its way into std::string, which is why layers_nul.txt is given as a
// list of bytes instead.
CorpusFile Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<CorpusFile> FolderTexts() {
  using qv::test::BuildFaceConfigText;
  using qv::test::BuildFaceLayerList;
  std::vector<CorpusFile> files;
  files.push_back(Text("config_good.txt", BuildFaceConfigText(512, 512, 0.3f, -0.15f)));
  files.push_back(Text("config_one_line.txt", "1 2 3 4"));
  files.push_back(Text("config_floats_missing.txt", "512 512\r\n"));
  // 99999999999 does not fit 32 bits, and 1e39 is above the largest float, about 3.4e38.
  files.push_back(Text("config_odd_values.txt", "99999999999 -99999999999\nnan 1e39\n"));
  files.push_back(Text("config_long_word.txt", "1 2\n" + std::string(4000, '9') + " 0.5\n"));
  files.push_back(Text("layers_good.txt", BuildFaceLayerList({{"DRAW", 3, "mouth", "mouth.png"},
                                                              {"DRAW", 5, "", "brow.png"},
                                                              {"ZMAP", 3, "", "z3.png", "depth"},
                                                              {"TORSOMAP", 0, "", "t0.png"}})));
  files.push_back(Text("layers_bounds.txt", BuildFaceLayerList({{"ZMAP", 2, "", "z2.png", "x"},
                                                                {"ZMAP", 34, "", "z34.png", "x"},
                                                                {"ZMAP", -3, "", "zm.png", "x"},
                                                                {"ZMAP", 33, "", "two_words.png"},
                                                                {"TORSOMAP", 33, "", "t33.png"},
                                                                {"TORSOMAP", -1, "", "tm.png"}})));
  // The 200 lines run through the numbers 0 to 39 five times, so numbers repeat under different
  // file names: i = 45 gives number 5 with l45.png.
  std::vector<qv::test::FaceLayerListLine> many;
  // (Appended: GCC 12's optimiser warns wrongly about a literal or string
  // + a temporary string.)
  for (int i = 0; i < 200; ++i)
    many.push_back({"DRAW", i % 40, "", std::string("l").append(std::to_string(i)).append(".png")});
  files.push_back(Text("layers_too_many_draw.txt", BuildFaceLayerList(many, "\n")));
  files.push_back(Text("layers_sections_spelt.txt",
                       ";zmap\n3 a b\n;ZMAP \n4 a b\n;ZMAPX\n5 a b\n;\n;TORSOMAP\n1 t\n;DRAW\n1 d\n"));
  // The third name enters a, steps back out of it and then climbs once more, so a check of just
  // the first path part would miss it. The fourth has the dots alone as its file name.
  files.push_back(Text("layers_leave_folder.txt",
                       "1 /etc/passwd\n2 ../up.png\n3 a/../../up.png\n4 name ..\n;ZMAP\n5 ../z.png x\n"));
  // The first line has 2002 characters and no file name after the long word. The second has 511
  // characters and ends without a newline.
  files.push_back(
      Text("layers_long_line.txt", "1 " + std::string(2000, 'n') + "\n2 " + std::string(509, 'f')));
  // 4294967299 is 2^32 + 3 and would turn into 3 if cut to 32 bits. -2147483649 is one below the
  // signed 32-bit range, and 2147483647 is its top.
  files.push_back(Text("layers_numbers.txt", "4294967299 a\n-2147483649 b\n+ c\n- d\n2147483647 e\n"));
  files.push_back(Text("layers_line_ends.txt", "\r\r\n1 a\r2 b\n\n\r3 c d\r\n"));
  files.push_back({"layers_nul.txt", {'1', ' ', 'a', 0, ' ', 'b', '\n', '2', ' ', 0, '\n'}});
  files.push_back(Text("empty.txt", ""));
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_face_folder_corpus OUT_FOLDER\n", stderr);
    return 1;
  }
  // Makes one level only, so the parent of OUT_FOLDER must exist. The result is not looked at,
  // which lets a second run go on when the folder is already there.
  mkdir(argv[1], 0755);
  const std::string out = argv[1];
  // If the first folder fails, the second is not tried, and the exit code is 1.
  return qv::test::WriteCorpusFolder(out + "/lipsync_entry", LipSyncEntries()) &&
                 qv::test::WriteCorpusFolder(out + "/face_layer_list", FolderTexts())
             ? 0
             : 1;
}
