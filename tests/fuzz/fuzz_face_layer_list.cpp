// A model folder's texts over arbitrary bytes: the same text read as
// "Config.txt" and as "layername.txt", and every file name the layer list
// gives joined with the folder. Lines must come out inside the loader's
// tables and no joined name may leave the folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "face2d/anim2d_folder_text.h"

namespace {

bool LeavesFolder(const std::string& path) {
  if (path.rfind("model/", 0) != 0) return true;
  // (Appended: GCC 12's optimiser warns wrongly about a literal or string
  // + a temporary string.)
  const std::string rest = std::string("/").append(path, 6).append("/");
  return rest.find("/../") != std::string::npos || rest.find("//") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // An exact-size copy, so a read past the text is seen.
  const std::vector<char> text(data, data + size);
  const char* bytes = text.empty() ? nullptr : text.data();
  float scale = 0, pivot = 0;
  Anim2DParseConfig(bytes, size, &scale, &pivot);
  int32_t draw_lines = 0;
  for (const Anim2DLayerLine& line : Anim2DParseLayerList(bytes, size)) {
    if (line.file.empty() || line.file.size() > static_cast<size_t>(kAnim2DLineLength)) std::abort();
    switch (line.section) {
      case Anim2DLayerSection::kDraw:
        if (++draw_lines > kAnim2DDrawLines) std::abort();
        break;
      case Anim2DLayerSection::kDepthMap:
        if (line.number < kAnim2DFirstDepthMap || line.number > kAnim2DLastDepthMap) std::abort();
        break;
      case Anim2DLayerSection::kTorsoMap:
        if (line.number < 0 || line.number > kAnim2DLastTorsoMap) std::abort();
        break;
    }
    const std::string path = Anim2DFolderPath("model", line.file);
    if (!path.empty() && LeavesFolder(path)) std::abort();
  }
  return 0;
}
