#pragma once
// Model folders of the face loader, written from scratch: the settings text
// ("Config.txt"), the layer list ("layername.txt") and the folder itself
// with its grey-scale masks and layer images.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// "Config.txt": "%d %d" then "%f %f", lines ending in CR LF.
std::string BuildFaceConfigText(int32_t a, int32_t b, float depth_scale, float pivot_depth);

// One line of the layer list. The writer puts a section line (";DRAW",
// ";ZMAP", ";TORSOMAP") before a line whose section differs from the one
// in force (the text starts in "DRAW"). Words that are empty are left out,
// so a DRAW line without a name is {"DRAW", n, "", file}.
struct FaceLayerListLine {
  FaceLayerListLine(std::string section_, int32_t number_, std::string name_, std::string file_,
                    std::string third_ = "")
      : section(std::move(section_)),
        number(number_),
        name(std::move(name_)),
        file(std::move(file_)),
        third(std::move(third_)) {}
  std::string section;
  int32_t number;
  std::string name;
  std::string file;
  std::string third;  // ZMAP's third word
};
std::string BuildFaceLayerList(const std::vector<FaceLayerListLine>& lines,
                               const std::string& newline = "\r\n");

// A folder's files by name.
struct FaceFolderPlan {
  std::string config;      // "Config.txt"; empty: none
  std::string layer_list;  // "layername.txt"; empty: none
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};
// Writes the plan's files into `folder` (which must exist); false at the
// first that cannot be written.
bool WriteFaceFolder(const std::string& folder, const FaceFolderPlan& plan);

}  // namespace qv::test
