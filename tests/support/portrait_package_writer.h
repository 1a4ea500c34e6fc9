#pragma once
// Story portrait packages ("ADV" / "MP<character>" / "POSE<pose>") made from
// scratch: one group of raw entries found by name, "MODEL" (a face model
// file), "TEX" (a texture pack with the face's picture) and any number of
// "ANIM" clips. Each part may be left out to make a broken package.
#include <cstdint>
#include <string>
#include <vector>

#include "support/face_model_writer.h"
#include "support/fnm_writer.h"

namespace qv::test {

struct PortraitPackagePlan {
  bool model = true;
  bool tex = true;
  FaceModelPlan face = PortraitFacePlan();
  std::vector<std::vector<uint8_t>> clips;  // "ANIM" 0, 1, ...

  // The sample face drawn whole from its picture, with sixteen layers:
  // mouth layers 5 and 10 each push the whole mouth band down at full value.
  static FaceModelPlan PortraitFacePlan();
};

std::vector<uint8_t> BuildPortraitPackage(const PortraitPackagePlan& plan);
// Where the database lists a portrait's package: "MP%02d", "POSE%02d" and a
// path under "adv/".
std::string PortraitKey1(int character);
std::string PortraitKey2(int pose);
std::string PortraitPath(int character, int pose);
// Writes the package under `data` and lists it in `table` (named "ADV"
// when it has no name yet). False when the file cannot be written.
bool WritePortraitPackage(const std::string& data, int character, int pose, const PortraitPackagePlan& plan,
                          FnmTable* table);

}  // namespace qv::test
