/*
 * Places one picture at a slot's position or slides it there in a straight line. PlaceAtSlot
 * writes the current place at once, while MoveToSlot only records start, target and length.
 * PostUpdate then steps the move and turns the current place into the world matrix, so either call
 * takes effect there. SetPicture and DropPicture swap the model's texture set independently of the
 * movement.
 */
#include "adv/widgets/adv_chr2d_ui.h"

#include "adv/widgets/adv_picture.h"
#include "cast/model_instance.h"
#include "system/frame_time.h"

namespace {

struct Place {
  float x, y;
};

// Slots n, n + 5 and n + 10 share place n.
constexpr Place kPlaces[5] = {
    {-320.0f, 47.0f}, {320.0f, 47.0f}, {-200.0f, 47.0f}, {200.0f, 47.0f}, {0.0f, 47.0f}};

}  // namespace

// Slot 7 gives 7 % 5 = 2, so it lands at (-200, 47) like slots 2 and 12.
bool CAdvChr2dUi::GetSlotPlace(int slot, float* x, float* y) {
  // The slot comes from a script line.
  if (slot < 0 || slot >= kSlots) return false;
  *x = kPlaces[slot % 5].x;
  *y = kPlaces[slot % 5].y;
  return true;
}

void CAdvChr2dUi::Reset() {
  CAdvClipUi::Reset();
  slot_ = -1;
  move_state_ = -1;
  move_frames_ = 0;
  elapsed_ = offset_x_ = 0.0f;
  x_ = y_ = from_x_ = from_y_ = to_x_ = to_y_ = 0.0f;
}

void CAdvChr2dUi::SetLayout(const CatAssetInfo* package, const char* name) {
  CAdvClipUi::SetLayout(package, name);
  // Remembered before SetPicture can replace the set, since DropPicture has no other way back to
  // it.
  if (const ModelInstance* model = GetModel(0)) own_textures_ = model->GetTextureSet();
}

void CAdvChr2dUi::PlaceAtSlot(int slot) {
  slot_ = static_cast<int16_t>(slot);
  GetSlotPlace(slot, &x_, &y_);
  PlayBound(0);
}

void CAdvChr2dUi::MoveToSlot(int slot, int frames) {
  slot_ = static_cast<int16_t>(slot);
  move_state_ = 0;
  move_frames_ = frames;
  elapsed_ = 0.0f;
  // The target starts as the current place, so when GetSlotPlace refuses the slot the move runs
  // but goes nowhere.
  from_x_ = to_x_ = x_;
  from_y_ = to_y_ = y_;
  GetSlotPlace(slot, &to_x_, &to_y_);
}

void CAdvChr2dUi::SetPicture(AdvPicture* picture) {
  ModelInstance* model = GetModel(0);
  CTexture* images = picture != nullptr ? picture->GetTextures() : nullptr;
  if (model != nullptr && images != nullptr) model->SetTextures(images);
}

void CAdvChr2dUi::DropPicture() {
  ModelInstance* model = GetModel(0);
  if (model != nullptr && own_textures_ != nullptr) model->SetTextures(own_textures_);
}

void CAdvChr2dUi::PostUpdate() {
  CAdvClipUi::PostUpdate();
  if (move_state_ == 0) {
    elapsed_ += GetFrameFactor();
    const float frames = static_cast<float>(move_frames_);
    // Clamping makes the last step land on t = 1 instead of overshooting.
    if (elapsed_ >= frames) {
      elapsed_ = frames;
      move_state_ = -1;
    }
    // A move of 0 frames ends at its first step, and the test avoids dividing 0 by 0. Otherwise,
    // 2.5 of 10 frames from x 320 to -320 give t = 0.25 and x = 160, plus the offset.
    const float t = move_frames_ == 0 ? 1.0f : elapsed_ / frames;
    x_ = from_x_ + (to_x_ - from_x_) * t + offset_x_;
    y_ = from_y_ + (to_y_ - from_y_) * t;
  }
  Matrix44 world;
  SetTranslationMatrix(&world, x_, y_, 0.0f);
  SetWorldMatrix(world);
}
