// "rmd0" model data over arbitrary bytes: the checks, then a model built
// on an exact-size copy on the null device, its queries and both draw
// loops, the skeleton with owner buffers, and material animation read from
// the same bytes. Any read or write outside the copy is caught by the
// sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/model/mat_anim.h"
#include "graphics/model/rmd.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "null_device_rig.h"
#include "platform/gfx/null_device.h"
#include "support/rmd_writer.h"
#include "system/memory/memory.h"

namespace {

// The device alone, with a good model built once.
struct Rig : NullDeviceRig {
  Rig() {
    quad = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
    if (model.MakeFromMemory(quad.data(), quad.size(), 0, 1) != 0) std::abort();
  }
  std::vector<uint8_t> quad;
  CRmd model;  // what material animations of the input play on
};

void PlayOn(CRmd* model, const uint8_t* bytes, size_t size) {
  CMatAnim anim;
  anim.Reset();
  anim.Attach(model);
  anim.Play(bytes, size, 0.75f, 0.0f, -1.0f);
  for (int i = 0; i < 4; ++i) {
    anim.Advance(1.0f);
    anim.KeepFrame();
    float alpha = 0;
    anim.Apply(&alpha);
  }
  anim.SetStrength(0.5f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Rig rig;
  const bool built_by_check = CheckRmdData(bytes, size) == nullptr;
  CRmd model;
  const int r = model.MakeFromCopy(bytes, size, 0, 2);
  if ((r == 0) != built_by_check && reinterpret_cast<uintptr_t>(bytes) % 4 == 0) __builtin_trap();
  if (r == 0) {
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    const int bones = model.GetBoneCount();
    std::vector<Matrix44> pose(static_cast<size_t>(bones)), bone(static_cast<size_t>(bones)),
        skin(static_cast<size_t>(bones));
    for (Matrix44& m : pose) SetIdentityMatrix(&m);
    model.SetPoseMatrices(pose.data());
    model.SetBoneMatrixBuffer(bone.data());
    model.SetSkinMatrixBuffer(skin.data());
    model.SetHeldBone(bones - 1);
    model.UpdateBones(nullptr);
    model.Advance();
    model.SetTextureScroll(0, 0, 255, 255);
    model.Advance();
    model.BeginDraw();
    model.DrawAll();
    model.DrawAllForInstance();
    model.EndDraw();
    for (int m = -1; m <= model.GetMeshCount(); ++m) {
      Float4 centre, half;
      model.GetMeshBounds(m, &centre, &half, nullptr);
      model.FindStageTexture(m, 0);
      model.GetMeshCull(m);
    }
    model.ReleaseDeviceResources();
    model.RestoreDeviceResources();
    PlayOn(&model, bytes, size);
  }
  // The same bytes as a material animation (an exact-size copy).
  const std::vector<uint8_t> copy(bytes, bytes + size);
  PlayOn(&rig.model, copy.data(), copy.size());
  return 0;
}
