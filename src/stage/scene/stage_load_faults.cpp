/*
 * Sorts a failed file load into one of two outcomes: a stored message that marks the whole load as
 * failed, or a single line on stderr. Report builds one text for both and lets IsStageFileRequired
 * choose between them.
 */
#include "stage/scene/stage_load_faults.h"

#include <algorithm>
#include <cstdio>

#include "assets/cat_asset.h"
#include "assets/load_queue.h"

bool IsStageFileRequired(StageFile file) {
  return file == StageFile::kStagePackage || file == StageFile::kFieldPackage;
}

const char* StageFileKind(StageFile file) {
  switch (file) {
    case StageFile::kStagePackage:
      return "stage package";
    case StageFile::kFieldPackage:
      return "field package";
    case StageFile::kItemPackage:
      return "item package";
    case StageFile::kEffectPack:
      return "effect pack";
    case StageFile::kDisplayPackage:
      return "display package";
    case StageFile::kModelEffectSet:
      return "model-effect set";
  }
  // Reached only by a value outside the enumerators, such as a cast integer, so Report still gets
  // a usable word.
  return "file";
}

void StageLoadFaults::Clear() {
  message_.clear();
  noted_.clear();
}

bool StageLoadFaults::Report(StageFile file, const char* path, const char* why) {
  const std::string name = path != nullptr && path[0] != '\0' ? path : "(no path)";
  const std::string text = std::string("the ") + StageFileKind(file) + " " + name +
                           " did not load: " + (why != nullptr ? why : "no reason was given");
  if (IsStageFileRequired(file)) {
    // The first required failure keeps its text; later ones still answer true.
    if (message_.empty()) message_ = text;
    return true;
  }
  // Only the path is compared, not the kind, and all files without a path share the "(no path)"
  // entry.
  if (std::find(noted_.begin(), noted_.end(), name) != noted_.end()) return false;
  noted_.push_back(name);
  std::fprintf(stderr, "quorvale: %s; the stage plays without it\n", text.c_str());
  return false;
}
