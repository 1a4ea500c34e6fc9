#pragma once
// What a stage's load met: the files it reads, which of them the stage
// cannot play without, and the faults of one load. A file the stage needs
// (its stage package, its field package) that did not load ends the load,
// and its path and reason become the message the flow shows; any other
// (an effect pack, the item package, a display package, a model-effect
// set) is noted once on stderr with its path and reason, and the stage
// plays without it.
//
// Threads: MainThread, from the scene's load steps.
#include <string>
#include <vector>

struct CatAssetInfo;

enum class StageFile : int {
  kStagePackage = 0,
  kFieldPackage = 1,
  kItemPackage = 2,
  kEffectPack = 3,
  kDisplayPackage = 4,
  kModelEffectSet = 5,
};

// True for a file without which the stage cannot be played.
bool IsStageFileRequired(StageFile file);
// What the messages call the file: "stage package", "effect pack", ...
const char* StageFileKind(StageFile file);

class StageLoadFaults {
 public:
  // Forgets the faults: a new scene starts. A file that serves two roles
  // (an effect pack that is also a model-effect set) is noted once.
  void Clear();
  // A file that did not load, with its path (null or empty: "(no path)")
  // and the reason. A required file fails the load (the first one's text
  // is kept for the message) and answers true; any other is noted once on
  // stderr per path until Clear, and answers false.
  bool Report(StageFile file, const char* path, const char* why);
  bool HasFailed() const { return !message_.empty(); }
  // "the stage package stage/stage00.cat did not load: WHY"; empty while
  // nothing required has failed.
  const std::string& GetMessage() const { return message_; }

 private:
  std::string message_;
  std::vector<std::string> noted_;
};
