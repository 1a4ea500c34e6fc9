/*
 * Builds the two text files of a face model folder and writes them, with any further files, into
 * an existing directory. The text builders only return strings; the caller puts these into the
 * plan that the folder writer takes.
 */
#include "support/face_folder_writer.h"

#include <cstdio>

#include "support/save_file_writer.h"

namespace qv::test {

std::string BuildFaceConfigText(int32_t a, int32_t b, float depth_scale, float pivot_depth) {
  // Two full-length integers and two of the largest floats need 122 characters, so 128 leaves room
  // for the terminator.
  char text[128];
  std::snprintf(text, sizeof(text), "%d %d\r\n%f %f\r\n", a, b, static_cast<double>(depth_scale),
                static_cast<double>(pivot_depth));
  return text;
}

std::string BuildFaceLayerList(const std::vector<FaceLayerListLine>& lines, const std::string& newline) {
  std::string text;
  // Leading DRAW lines therefore get no section line; returning to DRAW later does.
  std::string section = "DRAW";
  for (const FaceLayerListLine& line : lines) {
    if (line.section != section) {
      section = line.section;
      text += ";" + section + newline;
    }
    text += std::to_string(line.number);
    for (const std::string* word : {&line.name, &line.file, &line.third}) {
      // A skipped word leaves no gap: number 3 with an empty name and file "a.png" reads "3
      // a.png".
      if (!word->empty()) text += " " + *word;
    }
    text += newline;
  }
  return text;
}

bool WriteFaceFolder(const std::string& folder, const FaceFolderPlan& plan) {
  auto write = [&](const std::string& name, const std::string& text) {
    return WriteBytes(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  };
  if (!plan.config.empty() && !write("Config.txt", plan.config)) return false;
  if (!plan.layer_list.empty() && !write("layername.txt", plan.layer_list)) return false;
  // Files go out in plan order; a failure stops here and leaves the earlier ones in place.
  for (const auto& [name, bytes] : plan.files) {
    if (!WriteBytes(folder + "/" + name, bytes)) return false;
  }
  return true;
}

}  // namespace qv::test
