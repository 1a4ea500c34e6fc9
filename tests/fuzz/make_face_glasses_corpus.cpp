// Writes crafted glasses files and rim outline texts, good and broken, as
// the corpus of the face_glasses fuzz target
// (tests/fuzz/corpus/face_glasses): whole, longer and cut files, wrong and
// byte-swapped magics, points no fit handles well (not a number, huge, a
// bar of no length or standing upright), and rim texts with counts the
// record cannot hold, unended lines and values no scanner reads well.
// usage: make_face_glasses_corpus OUT_FOLDER
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/face_glasses_writer.h"

namespace {

using qv::test::CorpusFile;
using qv::test::FaceGlassesPlan;

// Makes two lists of files, binary glasses files and rim texts, which main joins and writes into
// one folder. Most entries start from a sound sample plan, get one property changed and are then
// turned into bytes by a support builder. The plans are reused from file to file, so a change
// stays in force until the plan is assigned again. Since both lists share a folder, their names
// must not clash; the extensions .slgm and .txt keep them apart.
CorpusFile File(const std::string& name, const FaceGlassesPlan& plan) {
  return {name, qv::test::BuildFaceGlasses(plan)};
}
CorpusFile Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<CorpusFile> Files() {
  const FaceGlassesPlan good = qv::test::SampleGlassesPlan();
  std::vector<CorpusFile> files;
  files.push_back(File("good.slgm", good));
  FaceGlassesPlan plan = good;
  plan.size = 900;
  plan.filler = 0xAB;
  files.push_back(File("longer_with_filler.slgm", plan));
  // Each round starts from the good plan again and changes its size alone, down to a file of no
  // bytes at all.
  for (size_t size : {size_t{819}, size_t{560}, size_t{300}, size_t{16}, size_t{4}, size_t{2}, size_t{0}}) {
    plan = good;
    plan.size = size;
    files.push_back(File("cut_" + std::to_string(size) + ".slgm", plan));
  }
  // Needed because the loop above leaves plan with size 0, which would otherwise carry over to the
  // files with a changed magic.
  plan = good;
  plan.magic = {'M', 'G', 'L', 'S'};
  files.push_back(File("byte_swapped_magic.slgm", plan));
  plan.magic = {'s', 'l', 'g', 'm'};
  files.push_back(File("lower_case_magic.slgm", plan));
  plan = good;
  // The points stay in the plan; just the counts that announce them turn negative.
  for (auto& list : plan.lists) list.count = -1;
  files.push_back(File("counts_negative.slgm", plan));
  // Works on its own copy of the good plan and sets both coordinates of each point in each list to
  // the same value, so the points all fall together.
  auto every_point = [&](float value) {
    FaceGlassesPlan p = good;
    for (auto& list : p.lists) {
      for (auto& point : list.points) point = {value, value};
    }
    return p;
  };
  files.push_back(File("points_nan.slgm", every_point(std::numeric_limits<float>::quiet_NaN())));
  files.push_back(File("points_inf.slgm", every_point(std::numeric_limits<float>::infinity())));
  // 1e30 is still a valid float, but its square is not: 1e60 is far above the float limit of about
  // 3.4e38, so a squared length in floats becomes infinite.
  files.push_back(File("points_huge.slgm", every_point(1e30f)));
  files.push_back(File("points_all_half.slgm", every_point(0.5f)));  // a bar of no length
  plan = good;
  // Point 5 takes over the first coordinate of point 2, so the horizontal distance between the two
  // is exactly 0 and a slope would divide by it.
  plan.lists[2].points[5] = {plan.lists[2].points[2][0], 0.9f};  // upright bar
  files.push_back(File("bar_upright.slgm", plan));
  plan = good;
  // The two ends lie 2e-30 apart. They differ, yet the square of that distance, 4e-60, is below
  // the smallest float and becomes 0, so a test for equal points does not catch this case.
  plan.lists[2].points[5] = {-1e-30f, 0.5f};
  plan.lists[2].points[2] = {1e-30f, 0.5f};
  files.push_back(File("bar_tiny.slgm", plan));
  return files;
}

std::vector<CorpusFile> RimTexts() {
  using qv::test::BuildFaceGlassesRims;
  using qv::test::SampleGlassesRims;
  std::vector<CorpusFile> files;
  files.push_back(Text("rims_4.txt", BuildFaceGlassesRims(SampleGlassesRims(4))));
  files.push_back(Text("rims_16.txt", BuildFaceGlassesRims(SampleGlassesRims(16))));
  files.push_back(Text("rims_0.txt", BuildFaceGlassesRims(SampleGlassesRims(0))));
  files.push_back(Text("rims_17.txt", BuildFaceGlassesRims(SampleGlassesRims(17))));
  // The plan keeps its four-rim sample data while count is set apart from it, first to the largest
  // signed 32-bit number and then to 16, so the text announces more than it holds.
  qv::test::FaceGlassesRimPlan plan = SampleGlassesRims(4);
  plan.count = 2147483647;
  files.push_back(Text("count_max.txt", BuildFaceGlassesRims(plan)));
  plan.count = 16;
  files.push_back(Text("count_beyond_lines.txt", BuildFaceGlassesRims(plan)));
  files.push_back(Text("count_negative.txt", "-1\n0.1 0.2 0.3\n"));
  files.push_back(Text("count_beyond_32_bits.txt", "99999999999\n0.1 0.2 0.3\n"));
  // Assigned anew to drop the count of 16 set above; otherwise the next two files would have a
  // wrong count as well.
  plan = SampleGlassesRims(4);
  plan.final_newline = false;
  files.push_back(Text("last_line_unended.txt", BuildFaceGlassesRims(plan)));
  plan.final_newline = true;
  plan.newline = "\r\n\r";
  files.push_back(Text("crlf_blank_lines.txt", BuildFaceGlassesRims(plan)));
  files.push_back(Text("count_unended.txt", "4"));
  files.push_back(Text("no_count.txt", "x\n0.1 0.2 0.3\n"));
  // Announces 3 and then gives eight lines, in turn three values that are not finite and a line of
  // 1e39 with two bare signs.
  std::string odd = "3\n";
  for (int k = 0; k < 8; ++k) odd += k % 2 == 0 ? "nan inf -inf\n" : "1e39 + -\n";
  files.push_back(Text("odd_values.txt", odd));
  std::string cut = BuildFaceGlassesRims(SampleGlassesRims(8));
  files.push_back(Text("cut_mid_line.txt", cut.substr(0, cut.size() / 2)));
  // Starts from the whole text, as substr above made a copy and left cut unchanged. The zero
  // replaces a byte, so the length stays the same.
  std::string nul = cut;
  nul[5] = '\0';
  files.push_back(Text("zero_byte_inside.txt", nul));
  files.push_back(Text("long_line.txt", "2\n" + std::string(4000, ' ') + "0.5 0.5 0.5\n"));
  files.push_back(Text("only_newlines.txt", "\n\r\n\r"));
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_face_glasses_corpus OUT_FOLDER\n", stderr);
    return 1;
  }
  std::vector<CorpusFile> files = Files();
  // The texts are moved, not copied, out of the temporary list, which lives until the loop ends.
  for (CorpusFile& text : RimTexts()) files.push_back(std::move(text));
  return qv::test::WriteCorpusFolder(std::string(argv[1]) + "/face_glasses", files) ? 0 : 1;
}
