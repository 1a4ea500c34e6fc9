// Glasses files and rim outline texts over arbitrary bytes: the bytes as a
// glasses file (an exact-size copy) and as a rim text; the glasses made
// from them, or the sample glasses with the text's rims, are fitted to two
// prepared sample faces (one with a depth source, one on its base mesh),
// with and without a pose, and drawn alone on both and by the render on one
// (the input's size chooses) through the recording port, then taken off and
// freed. The memory hooks and the port's meshes must balance per input.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/fake_port.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay/face_glasses.h"
#include "face_fuzz_memory.h"
#include "support/face_glasses_writer.h"
#include "support/face_model_writer.h"

namespace {

using face_fuzz::Alloc;
using face_fuzz::Free;
using face_fuzz::g_live;

struct Rig {
  qv::test::FakePort port;
  std::vector<uint8_t> model = qv::test::BuildFaceModel(qv::test::SampleFacePlan());
  std::vector<uint8_t> depth = std::vector<uint8_t>(16 * 16);
  FaceContext* faces[2] = {};
  int token = 0;

  bool Start() {
    FaceSetAllocator(&Alloc, &Free);
    // The smallest shared grid: every input renders both faces twice, and
    // the glasses fit to the model's own mesh whatever the grid.
    const FaceGridSettings grid{10, 10, 1};
    if (FaceInitSystem(nullptr, &grid) != 1) return false;
    for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint8_t>(i * 7);
    for (int k = 0; k < 2; ++k) {
      faces[k] = FaceCreate(model.data(), model.size());
      if (faces[k] == nullptr) return false;
      if (k == 0) {
        const int32_t index = 0;
        const uint8_t* image = depth.data();
        if (FaceSetSourceImages(faces[k], 1, &index, 16, 16, &image) != 1) return false;
      }
      if (FacePrepare(faces[k]) != 1) return false;
      FaceSetPartImage(faces[k], 0, Token());
      const float angles[3] = {12.0f, -25.0f, 8.0f};
      FaceSetHeadAngles(faces[k], angles);
    }
    return true;
  }
  FaceImage* Token() { return reinterpret_cast<FaceImage*>(&token); }
  void Forget() {
    port.draws.clear();
    port.worlds.clear();
    port.records.clear();
    port.outputs.clear();
    port.blends.clear();
    port.stencils.clear();
    port.masks.clear();
    port.made.clear();
  }
};

// Fitted and drawn on both faces; rendered whole on one of them (the
// input chooses), as a face's render costs far more than the glasses.
void Wear(Rig& rig, FaceGlasses* g, int rendered) {
  for (int i = 0; i < 5; ++i) g->images[i] = rig.Token();
  FaceSetGlassesShine(g, 0.5f);
  const float tint[4] = {0.3f, 0.3f, 0.9f, 0.4f};
  FaceSetGlassesTint(g, tint);
  const float pose[4] = {1.25f, 10.0f, -5.0f, 20.0f};
  for (int k = 0; k < 2; ++k) {
    FaceContext* face = rig.faces[k];
    FaceSetGlasses(face, g, nullptr);
    FaceDrawGlasses(g, face);
    FaceSetGlasses(face, g, pose);
    if (k == rendered) FaceRender(face, 0, 0, 64, 64);
    FaceSetGlasses(face, nullptr, nullptr);
  }
  rig.Forget();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Rig* rig = [] {
    auto* r = new Rig;
    return r->Start() ? r : nullptr;
  }();
  if (rig == nullptr) __builtin_trap();
  static const std::vector<uint8_t> sample = qv::test::BuildFaceGlasses(qv::test::SampleGlassesPlan());
  const int64_t before = g_live;
  const size_t meshes = rig->port.live.size();

  const std::vector<uint8_t> file(bytes, bytes + size);
  const std::vector<char> text(bytes, bytes + size);
  if (FaceGlasses* g = FaceCreateGlasses(file.data(), file.size())) {
    FaceReadGlassesRims(g, text.data(), text.size());
    Wear(*rig, g, static_cast<int>(size % 2));
    FaceFreeGlasses(g);
  }
  FaceGlasses* g = FaceCreateGlasses(sample.data(), sample.size());
  if (g == nullptr) __builtin_trap();
  const int32_t n = FaceReadGlassesRims(g, text.data(), text.size());
  if (n < -1 || n > kFaceGlassesMaxColumns || (n >= 0 && g->outline_count > n)) __builtin_trap();
  Wear(*rig, g, static_cast<int>(size / 2 % 2));
  FaceFreeGlasses(g);
  FaceGetLastError();
  if (g_live != before || rig->port.live.size() != meshes || rig->port.bad_frees != 0) __builtin_trap();
  return 0;
}
