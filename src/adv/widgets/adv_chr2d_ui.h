#pragma once
// The story scene's crowd picture ("MOB"): one 2D picture of background
// characters, shown at one of 15 places (five positions, each listed three
// times) and slid between them. Clips "IN" (then "LOOP"), "LOOP" and
// "OUT"; opening is PlaceAtSlot's (Open itself does nothing), Close plays
// "OUT".
//
// A move runs in nominal frames (GetFrameFactor per Move); while it runs,
// x also carries the live offset (39.0 while the live banner is up), and
// the last frame's place stays after it ends. A picture placed directly
// never carries the offset.
//
// Lifecycle and threads: as every scene widget (adv/widgets/adv_widgets.h).
#include <cstdint>

#include "adv/widgets/adv_talk_ui.h"

class AdvPicture;

class CAdvChr2dUi : public CAdvClipUi {
 public:
  static constexpr int kSlots = 15;
  static constexpr float kLiveOffset = 39.0f;

  // The place of a slot; false (and out untouched) outside 0..14.
  static bool GetSlotPlace(int slot, float* x, float* y);

  // Base Init; slot and move state -1, no move, offset and places 0.
  void Reset() override;
  // The clips, and the texture set the part's model came with.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return true; }
  // Base Move, the move's step, then the world matrix: a translation to
  // the current place.
  void PostUpdate() override;

  // Straight to the slot's place, then the in clip. A slot outside the
  // table keeps the current place.
  void PlaceAtSlot(int slot);
  // A move from the current place to the slot's over `frames` frames (0:
  // there at the next Move). A slot outside the table moves nowhere.
  void MoveToSlot(int slot, int frames);
  // The picture's whole texture set on part 0's model; nothing for a
  // picture without images.
  void SetPicture(AdvPicture* picture);
  // The model's own texture set again, before the picture it shows is
  // freed.
  void DropPicture();
  void SetLiveOffset() { offset_x_ = kLiveOffset; }
  void ClearLiveOffset() { offset_x_ = 0.0f; }

  int GetSlot() const { return slot_; }
  bool IsMoving() const { return move_state_ == 0; }
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  float GetOffsetX() const { return offset_x_; }

 private:
  CTexture* own_textures_ = nullptr;
  int16_t slot_ = -1;
  int16_t move_state_ = -1;
  int32_t move_frames_ = 0;
  float elapsed_ = 0.0f;
  float offset_x_ = 0.0f;
  float x_ = 0.0f, y_ = 0.0f;
  float from_x_ = 0.0f, from_y_ = 0.0f;
  float to_x_ = 0.0f, to_y_ = 0.0f;
};
