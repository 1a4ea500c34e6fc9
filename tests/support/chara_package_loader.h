#pragma once
// Loads the cat files of a character package (one per label) into a
// CCatAsset the way the character store does: one slot per label, each
// file checked, laid out, bound and its objects built (the renderer's
// object hooks must be registered). Header only: the writers' library
// does not see the engine.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "assets/cat_asset.h"

namespace qv::test {

// Every label into `cat` (made anew with room for `slots` labels). False
// with the label and reason in *error when a file does not load. Without
// `build_objects` the files are only laid out and bound, for tests that
// read records and no renderer objects.
inline bool LoadCharaPackageFiles(CCatAsset* cat, GameMemArea* area,
                                  const std::map<std::string, std::vector<uint8_t>>& files,
                                  std::string* error, int slots = 6, bool build_objects = true) {
  cat->Release();
  cat->Init();
  if (!cat->MakeBuff(slots)) {
    if (error != nullptr) *error = "no room for the slots";
    return false;
  }
  for (const auto& [label, bytes] : files) {
    const char* why = nullptr;
    const std::string path = label + ".cat";
    CatAssetInfo* slot = cat->FindSlot(label.c_str());
    if (slot == nullptr || !CatLoadFromMemory(slot, area, path.c_str(), bytes.data(), bytes.size(), &why)) {
      if (error != nullptr) *error = label + ": " + (why != nullptr ? why : "no free slot");
      return false;
    }
    if (build_objects) BuildCatObjects(slot);
  }
  return true;
}

}  // namespace qv::test
