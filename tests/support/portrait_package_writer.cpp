/*
 * Builds a portrait package in memory from a plan, writes it below a data folder and lists it in a
 * file table. The keys and the path come from the same small functions, so the table entry and the
 * file's place agree. The face used by default is the sample face, altered so that its mouth
 * layers move the whole mouth band.
 */
#include "support/portrait_package_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/cat_writer.h"
#include "support/image_files.h"

namespace qv::test {

FaceModelPlan PortraitPackagePlan::PortraitFacePlan() {
  FaceModelPlan plan = SampleFacePlan();
  // The base face (part 0) takes the whole picture, every base vertex is
  // listed and no mask hides a part of it.
  FacePartPlan base_part;
  base_part.tex_a = {0, 0, 1, 1};
  plan.parts.push_back(base_part);
  plan.masks.clear();
  // The indices are appended to the mesh's list, as 16-bit values.
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  plan.params[0].softness = 0.95f;
  plan.layers[5].points[0].radius_x = plan.layers[5].points[0].radius_y = 1.0f;
  // Layers 8..15 rest; 10 moves the band like 5 (the mouth of part set 2).
  const FaceLayerMotionPlan rest = plan.motions[0];
  // Resizing keeps the layers and motions the sample has. Added layers are default ones, while
  // added motions repeat motion 0.
  plan.layers.resize(16);
  plan.motions.resize(16, rest);
  // Must follow both the resize, which makes sure that layer 10 exists, and the change of radius
  // above, so that the copy has it too.
  plan.layers[10] = plan.layers[5];
  return plan;
}

std::vector<uint8_t> BuildPortraitPackage(const PortraitPackagePlan& plan) {
  std::vector<CatEntry> entries;
  if (plan.model) entries.push_back(CatEntry::Bytes("MODEL", BuildFaceModel(plan.face)));
  if (plan.tex) {
    const int n = kSampleFacePictureSize;
    entries.push_back(CatEntry::Bytes("TEX", MakeTexturePack({MakePng(n, n, SampleFacePicture())})));
  }
  // The clips share one name, so only their order tells them apart.
  for (const std::vector<uint8_t>& clip : plan.clips) entries.push_back(CatEntry::Bytes("ANIM", clip));
  // A package needs one entry; a plan without any keeps a note.
  if (entries.empty()) entries.push_back(CatEntry::Text("NOTE", "empty"));
  CatPlan cat;
  cat.groups.push_back(CatGroup{9, std::move(entries), true});
  cat.names.present = true;
  return CatBytes(cat);
}

std::string PortraitKey1(int character) {
  char text[16];
  std::snprintf(text, sizeof text, "MP%02d", character);
  return text;
}

// The buffer just holds the longest int: four letters, eleven characters for -2147483648 and the
// terminator make 16. The width is a minimum, so pose 7 gives "POSE07" and pose 123 "POSE123".
std::string PortraitKey2(int pose) {
  char text[16];
  std::snprintf(text, sizeof text, "POSE%02d", pose);
  return text;
}

// Character 3 in pose 12 gives "adv/MP03_POSE12.cat".
std::string PortraitPath(int character, int pose) {
  return "adv/" + PortraitKey1(character) + "_" + PortraitKey2(pose) + ".cat";
}

bool WritePortraitPackage(const std::string& data, int character, int pose, const PortraitPackagePlan& plan,
                          FnmTable* table) {
  const std::string path = PortraitPath(character, pose);
  std::error_code error;
  // Passing an error code keeps a failure here from throwing. If the folder is missing after all,
  // the file does not open and the check below returns false, with the table untouched.
  std::filesystem::create_directories(data + "/adv", error);
  const std::vector<uint8_t> bytes = BuildPortraitPackage(plan);
  std::ofstream out(data + "/" + path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) return false;
  if (table->name.empty()) table->name = "ADV";
  table->entries.push_back(
      FnmEntry{PortraitKey1(character), PortraitKey2(pose), "", PortraitKey1(character), path, 0, {}});
  return true;
}

}  // namespace qv::test
