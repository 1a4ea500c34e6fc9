// Writes crafted keyframe texts and overlay outline texts, good and broken,
// as the corpora of the face_anim_text and face_overlay_text fuzz targets
// (tests/fuzz/corpus/face_anim_text and .../face_overlay_text): every
// version and header case, counts the text cannot hold, cut texts, and
// values no scanner reads well.
// usage: make_face_text_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/face_text_writer.h"

namespace {

using qv::test::CorpusFile;

// Two independent builders make the keyframe texts and the outline texts, and main writes each
// list to a subfolder of its own. Sound texts come from plans that a support builder prints;
// broken ones come from a plan with a false count or line number, from cutting or overwriting a
// finished text, or from a literal. This helper turns a finished text into bytes, zero bytes
// inside it included, since it goes by the length of the string.
CorpusFile Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

// Makes a plan with plausible values in each layer, so that a file made from it differs from a
// good one just where the caller changes it. Callers pass -1 for a text without a header line.
// layers must not be negative: resize would take it as a huge size and throw.
qv::test::FaceAnimTextPlan Plan(int32_t version, int32_t layers) {
  qv::test::FaceAnimTextPlan plan;
  plan.version = version;
  plan.frame = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  plan.layers.resize(layers);
  for (int32_t l = 0; l < layers; ++l) {
    plan.layers[l].weight = 0.5f;
    for (int32_t j = 0; j < 16; ++j) {
      auto& p = plan.layers[l].points[j];
      // Masks run through 0 to 5 and start again, so j = 7 gets 1. The rotation below grows by 15
      // for each point, from 0 up to 225 at j = 15, which gives the points different values to
      // tell them apart.
      p.mask = j % 6;
      p.centre_x = p.centre_y = 0.5f;
      p.move_y = -0.05f;
      p.radius_x = p.radius_y = 0.1f;
      p.rotation = 15.0f * j;
    }
  }
  return plan;
}

std::vector<CorpusFile> AnimTexts() {
  using qv::test::BuildFaceAnimText;
  std::vector<CorpusFile> files;
  files.push_back(Text("good_v4.txt", BuildFaceAnimText(Plan(4, 3))));
  files.push_back(Text("good_v3_15.txt", BuildFaceAnimText(Plan(3, 15))));
  files.push_back(Text("good_v1_16.txt", BuildFaceAnimText(Plan(1, 16))));
  files.push_back(Text("good_no_header.txt", BuildFaceAnimText(Plan(-1, 16))));
  files.push_back(Text("version_0.txt", BuildFaceAnimText(Plan(0, 16))));
  // Takes the text without a header and puts one with a negative version in front by hand, because
  // a plan with a negative version is already used for having no header.
  files.push_back(Text("version_negative.txt", BuildFaceAnimText(Plan(-1, 16)).insert(0, "faceanim:-9\n")));
  qv::test::FaceAnimTextPlan crlf = Plan(4, 2);
  crlf.newline = "\r\n\n\r";
  files.push_back(Text("crlf_blank_lines.txt", BuildFaceAnimText(crlf)));
  files.push_back(Text("v2_count_15.txt", BuildFaceAnimText(Plan(2, 15))));
  files.push_back(Text("version_5.txt", BuildFaceAnimText(Plan(5, 16))));
  // Two layers are planned, but count overrides the number announced: first far more than the text
  // holds, then 0 with the plan's layers unchanged.
  qv::test::FaceAnimTextPlan big = Plan(4, 2);
  big.count = 2147483647;
  files.push_back(Text("count_max.txt", BuildFaceAnimText(big)));
  big.count = 0;
  files.push_back(Text("count_zero.txt", BuildFaceAnimText(big)));
  files.push_back(Text("count_negative.txt", "faceanim:4\n-5\n1\n2\n"));
  files.push_back(Text("count_beyond_32_bits.txt", "faceanim:4\n99999999999\n1\n"));
  files.push_back(Text("count_line_missing.txt", "faceanim:4\n"));
  files.push_back(Text("header_without_number.txt", "faceanim:\n16\n"));
  files.push_back(Text("header_plus_minus.txt", "faceanim:+-4\n1\n"));
  // The plan has eight frame values, but asks for just three frame lines.
  qv::test::FaceAnimTextPlan short_frame = Plan(4, 1);
  short_frame.frame_lines = 3;
  files.push_back(Text("frame_cut_short.txt", BuildFaceAnimText(short_frame)));
  const std::string good = BuildFaceAnimText(Plan(3, 15));
  // A cut at 5 falls inside the word faceanim, and the last one takes off the final three
  // characters. The cut length goes into the file name, so the lengths must differ from each
  // other.
  for (size_t cut : {size_t{5}, size_t{12}, size_t{40}, good.size() / 2, good.size() - 3})
    files.push_back(Text("cut_at_" + std::to_string(cut) + ".txt", good.substr(0, cut)));
  std::string odd = "faceanim:4\n1\n";
  for (const char* v : {"nan", "inf", "-inf", "1e39", "0x10", "+", "-", "1e", ".", "+-1"})
    odd += std::string(v) + "\n";
  // Sixteen lines of eight values, as many lines as a layer has points. The mask 7 is outside the
  // 0 to 5 that Plan uses, 1e39 is too large for a float, and 1e-45 rounds to the smallest one
  // above zero.
  for (int j = 0; j < 16; ++j) odd += "7 nan inf 1e39 -1e39 0 0 1e-45\n";
  files.push_back(Text("odd_values.txt", odd));
  std::string nul = BuildFaceAnimText(Plan(4, 1));
  nul[nul.size() / 2] = '\0';
  files.push_back(Text("zero_byte_inside.txt", nul));
  files.push_back(Text("long_line.txt", "faceanim:4\n1\n" + std::string(5000, ' ') + "0.5\n"));
  files.push_back(Text("empty.txt", ""));
  files.push_back(Text("only_newlines.txt", "\r\n\r\n\n\n\r\r"));
  return files;
}

std::vector<CorpusFile> OverlayTexts() {
  using qv::test::BuildFaceOverlayText;
  // A plain outline of six points, also the base for the texts with one point more, with three
  // points, with a false count, cut or holding a zero byte.
  const std::vector<qv::test::FacePoint> six = {{0.5f, 0.9f}, {0.75f, 0.7f},  {0.75f, 0.35f},
                                                {0.5f, 0.1f}, {0.25f, 0.35f}, {0.25f, 0.7f}};
  std::vector<CorpusFile> files;
  files.push_back(Text("good_six.txt", BuildFaceOverlayText(six)));
  std::vector<qv::test::FacePoint> seven = six;
  seven.push_back({0.1f, 0.1f});
  files.push_back(Text("seven.txt", BuildFaceOverlayText(seven)));
  files.push_back(Text("three.txt", BuildFaceOverlayText({six[0], six[1], six[2]})));
  files.push_back(Text("count_max.txt", BuildFaceOverlayText(six, 2147483647)));
  files.push_back(Text("count_negative.txt", "-6\n0.5 0.5\n"));
  files.push_back(Text("count_beyond_32_bits.txt", "99999999999\n0.5 0.5\n"));
  // The first point stands where the count belongs. A whole-number reader takes the 0 of 0.5 and
  // stops at the point, so it may see a count of 0 rather than an error.
  files.push_back(Text("no_count.txt", "0.5 0.5\n0.25 0.75\n"));
  files.push_back(Text("one_value_lines.txt", "3\n0.5\n\n0.25\r\n0.75\n"));
  files.push_back(Text("odd_values.txt", "6\nnan nan\ninf -inf\n1e39 -1e39\n0x1 1e\n+-1 .\n- +\n"));
  // Six times the same point, so the outline has neither width nor height.
  files.push_back(
      Text("flat_outline.txt", BuildFaceOverlayText(std::vector<qv::test::FacePoint>(6, {0.5f, 0.5f}))));
  const std::string good = BuildFaceOverlayText(six);
  files.push_back(Text("cut_mid_line.txt", good.substr(0, good.size() / 2)));
  std::string nul = good;
  nul[3] = '\0';
  files.push_back(Text("zero_byte_inside.txt", nul));
  files.push_back(Text("empty.txt", ""));
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_face_text_corpus OUT_FOLDER\n", stderr);
    return 1;
  }
  // An existing folder makes this call fail, which is ignored on purpose of running again into the
  // same place. Missing parent folders are not made.
  mkdir(argv[1], 0755);
  const std::string out = argv[1];
  return qv::test::WriteCorpusFolder(out + "/face_anim_text", AnimTexts()) &&
                 qv::test::WriteCorpusFolder(out + "/face_overlay_text", OverlayTexts())
             ? 0
             : 1;
}
