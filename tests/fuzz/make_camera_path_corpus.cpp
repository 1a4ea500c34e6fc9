// Writes crafted camera path blocks, good and broken, as the corpus of the
// camera_path fuzz target.
// usage: make_camera_path_corpus FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/camera_path_writer.h"

namespace {

using qv::test::BuildCameraPath;
using qv::test::CameraPathFile;
using qv::test::CameraPathPlan;
using qv::test::CorpusFile;
using qv::test::PatchU32;

std::vector<CorpusFile> Files() {
  CameraPathPlan plan;
  // Paths of 3, 1, 0 and 2 points cover the usual case, a single point, an empty path and two
  // points at the same place.
  plan.paths = {{{0, 0, 0}, {100, 0, 0}, {200, 50, 0}}, {{40, 5, 60}}, {}, {{0, 0, 0}, {0, 0, 0}}};
  const CameraPathFile good = BuildCameraPath(plan);
  const size_t size = good.bytes.size();
  std::vector<CorpusFile> files;
  files.push_back({"good.cpb", good.bytes});
  // Patches one 32-bit field in a fresh copy of the good block, so each file differs from good.cpb
  // in that field alone.
  auto edit = [&](const char* name, size_t at, uint32_t value) {
    CorpusFile f{name, good.bytes};
    PatchU32(f.bytes, at, value);
    files.push_back(f);
  };
  edit("table_past_end.cpb", 4, uint32_t(size + 16));
  edit("points_past_end.cpb", 12, uint32_t(size + 48));
  edit("table_negative.cpb", 4, 0xFFFFFFF0u);
  edit("points_negative.cpb", 12, 0x80000000u);
  edit("table_at_end.cpb", 4, uint32_t(size));
  edit("table_cuts_entry.cpb", 4, uint32_t(size - 4));
  edit("first_negative.cpb", good.layout.Entry(0), 0xFFFFFFFFu);
  edit("first_huge.cpb", good.layout.Entry(1), 0x7FFFFFFFu);
  edit("count_negative.cpb", good.layout.Entry(0) + 4, 0x80000000u);
  edit("count_huge.cpb", good.layout.Entry(0) + 4, 0x7FFFFFFFu);
  // The last path holds two points, so 3 is the smallest count that runs past them.
  edit("count_one_past.cpb", good.layout.Entry(3) + 4, 3u);
  edit("points_overlap_header.cpb", 12, 0u);
  // The first path has 3 points, so 0xFFFFFFFE + 3 wraps to 1 in 32 bits; a check on the plain sum
  // would let it through.
  edit("wrap_first_plus_count.cpb", good.layout.Entry(0), 0xFFFFFFFEu);
  CorpusFile cut{"cut_in_points.cpb", good.bytes};
  cut.bytes.resize(size - 30);
  files.push_back(cut);
  files.push_back({"header_only.cpb", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 16)});
  // 13 bytes stop inside the 16-byte header, one byte into the field at offset 12.
  files.push_back({"short_header.cpb", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 13)});
  files.push_back({"empty.cpb", {}});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_camera_path_corpus FOLDER\n");
    return 2;
  }
  return qv::test::WriteCorpusFolder(argv[1], Files()) ? 0 : 1;
}
