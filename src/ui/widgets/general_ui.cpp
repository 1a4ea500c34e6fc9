#include "ui/widgets/general_ui.h"

#include <algorithm>

#include "assets/cat_asset.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "graphics/texture/texture.h"
#include "system/memory/block_pool.h"
#include "ui/common_ui.h"
#include "ui/widgets/menu_base_ui.h"

namespace general_ui_internal {

CRmd* FindModel(const CatAssetInfo* package, const char* name, int n) {
  return GetCatModel(package, name, n);
}

CTexture* FindTextureSet(const CatAssetInfo* package, const char* name, int n) {
  return GetCatTexture(package, name, n);
}

CRmo* FindMotion(const CatAssetInfo* package, const char* name, int n) {
  return GetCatMotion(package, name, n);
}

const uint8_t* FindMatAnim(const CatAssetInfo* package, const char* name, int n, int32_t* size_out) {
  int32_t size = 0;
  const uint8_t* data = GetCatMatAnim(package, name, n, &size);
  *size_out = data != nullptr ? size : 0;
  return data;
}

int JointCount(const CRmo* motion) { return motion != nullptr ? std::max(motion->GetJointCount(), 0) : 0; }

void* CreateInstance(ModelInstance* model, void* buffer, int pool, CRmd* rmd, CTexture* textures, int joints,
                     bool visible) {
  // A model created again must not lose what it held before.
  ReleaseInstance(model, buffer, pool);
  const int bones = rmd != nullptr ? rmd->GetBoneCount() : 0;
  // Create lays its arrays out for the model's own bones as well as the
  // sampled joints: a buffer sized for the joints alone would be too short
  // for a model with more bones than its clips drive.
  const int bytes = ModelWorkBytes(std::max(bones, joints));
  void* block = MemoryMapAlloc(pool, bytes, 16);
  model->Create(rmd, textures, joints, false, nullptr, static_cast<uint8_t*>(block),
                block != nullptr ? bytes : 0);
  model->AttachMatAnim();
  // Clips switch without a cross-fade.
  model->SetBlendFrames(0.0f, 0);
  model->SetVisible(visible ? 1 : 0);
  return block;
}

void ReleaseInstance(ModelInstance* model, void* buffer, int pool) {
  model->Release();
  if (buffer != nullptr) MemoryMapFree(pool, buffer);
}

void PlayClip(ModelInstance* model, CRmo* motion, const uint8_t* mat_anim, int32_t mat_anim_size, bool loop,
              bool restart) {
  model->SetMotion(motion, loop, 0);
  // Without data the running material animation goes on unchanged.
  if (mat_anim != nullptr) {
    model->PlayMatAnim(mat_anim, static_cast<size_t>(std::max(mat_anim_size, 0)), 1.0f, 0.0f, -1.0f);
  }
  if (!restart) return;
  // Shown at once: one frame step into the clip, with fresh matrices.
  model->SetFrame(0.0f, 0);
  model->SetMatAnimFrame(0.0f);
  StepInstance(model, 1.0f);
}

void StepInstance(ModelInstance* model, float dt) {
  model->UpdateMotion(dt);
  model->AdvanceMatAnim(dt);
  model->UpdateSkeleton(nullptr);
  model->EndFrame();
}

void UiCameraMatrices(Matrix44* view, Matrix44* projection) {
  // Looked up at every draw: the camera may change between frames.
  GetUiViewMatrix(view);
  GetUiProjectionMatrix(projection);
}

void DrawPlaced(ModelInstance* model, const Matrix44& view, const Matrix44& projection, const Matrix44* base,
                const Matrix44* attach) {
  if (!model->HasModel() || !model->IsVisible()) return;
  Matrix44 world;
  if (attach == nullptr) {
    SetIdentityMatrix(&world);  // a base matrix alone places nothing
  } else if (base != nullptr) {
    MultiplyMatrices(&world, base, attach);
  } else {
    world = *attach;
  }
  model->DrawAllMeshes(view, projection, world, nullptr, nullptr, 0, true);
}

Matrix44* FinalMatrix(const ModelInstance& model, int bone) {
  if (bone < 0 || bone >= model.GetBoneCount()) return nullptr;
  Matrix44* final_matrices = model.GetFinalMatrices();
  return final_matrices != nullptr ? final_matrices + bone : nullptr;
}

void SetDiagonal(Matrix44* m, float x, float y, float z) {
  if (m == nullptr) return;
  m->At(0, 0) = x;
  m->At(1, 1) = y;
  m->At(2, 2) = z;
  m->At(3, 3) = 1.0f;
}

bool HasSlot(const CTexture* set, int slot) { return set != nullptr && slot >= 0 && slot < set->GetCount(); }

TextureRecord* TextureAt(const CTexture* set, int slot) {
  return HasSlot(set, slot) ? set->GetTexture(slot) : nullptr;
}

TextureRecord* PutTexture(CTexture* set, int slot, TextureRecord* texture) {
  if (!HasSlot(set, slot)) return nullptr;
  TextureRecord* old = set->GetTexture(slot);
  if (texture != nullptr) set->SetSlotData(texture, slot);
  return old;
}

void SwapTextureSlots(CTexture* set, int a, int b) {
  if (!HasSlot(set, a) || !HasSlot(set, b)) return;
  TextureRecord* old_a = set->GetTexture(a);
  TextureRecord* old_b = set->GetTexture(b);
  // An empty slot's null is never written: the filled slot keeps its own.
  PutTexture(set, a, old_b);
  PutTexture(set, b, old_a);
}

}  // namespace general_ui_internal
