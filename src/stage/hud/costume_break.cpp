/*
 * Plays a one-row 3D scene from the package's model, motion and material animation. Setup finds
 * the data and adds the model to the layer, Open restarts the row and takes the costume texture,
 * Step advances it, and Update watches for the end of the motion. Two flags steer this: active_
 * lets the scene move and draw, finished_ marks its end.
 */
#include "stage/hud/costume_break.h"

#include "assets/cat_asset.h"
#include "graphics/cat_objects.h"
#include "graphics/model/toon_model.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_binding.h"

namespace ActUiCtrl {

void CCostumeBreak::Init() {
  layer_.Init();
  layer_.SetRowCount(1);
  model_texture_ = nullptr;
  model_ = nullptr;
  motion_ = nullptr;
  mat_anim_ = nullptr;
  mat_anim_size_ = 0;
  texture_ = nullptr;
  active_ = 0;
  finished_ = 0;
}

void CCostumeBreak::Setup(const CatAssetInfo* package) {
  model_texture_ = GetCatTexture(package, kEntryName, 0);
  model_ = GetCatModel(package, kEntryName, 0);
  motion_ = GetCatMotion(package, kEntryName, 0);
  int32_t size = 0;
  mat_anim_ = GetCatMatAnim(package, kEntryName, 0, &size);
  // A missing or empty animation ends as null with size 0, which Open tests before playing it.
  mat_anim_size_ = mat_anim_ != nullptr && size > 0 ? static_cast<size_t>(size) : 0;
  if (mat_anim_size_ == 0) mat_anim_ = nullptr;
  layer_.AddModel(model_, model_texture_, kRow);
}

void CCostumeBreak::Release() {
  layer_.Release();
  model_texture_ = nullptr;
  model_ = nullptr;
  motion_ = nullptr;
  mat_anim_ = nullptr;
  mat_anim_size_ = 0;
  texture_ = nullptr;
  active_ = 0;
  finished_ = 0;
}

void CCostumeBreak::Open(int index, TextureRecord* texture) {
  if (index < 0 || index >= kMotionEntries) return;
  // Played anew from its first frame, also over a scene that still runs.
  layer_.ResetRowMotions(kRow);
  if (motion_ != nullptr) layer_.PlayMotion(kRow, motion_, false, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
  if (mat_anim_ != nullptr) layer_.PlayMatAnim(kRow, mat_anim_, mat_anim_size_, 0.0f, -1.0f, 1.0f);
  active_ = 1;
  finished_ = 0;
  texture_ = texture;
}

void CCostumeBreak::Close() {
  active_ = 0;
  finished_ = 1;
}

void CCostumeBreak::Update() {
  if (active_ == 0) return;
  // The end noted by one update clears active_ only in the next, so the scene can still be drawn
  // in between.
  if (finished_ != 0) {
    active_ = 0;
    return;
  }
  layer_.EndFrame();
  if (layer_.GetCast().IsMotionFinished(kRow)) finished_ = 1;
}

void CCostumeBreak::Step(float dt) {
  if (active_ != 0) layer_.UpdateAll(dt);
}

void CCostumeBreak::Draw() {
  BindTextureRecord(kTextureStage, texture_);
  if (active_ != 0) layer_.DrawRow(kRow);
}

}  // namespace ActUiCtrl
