#pragma once
// The skill window of the in-stage display: while the player holds the
// skill key (menu bit 0x80) it slides in from the right edge and lists the
// three skills of the active character with their costs as pips (one per
// full 1000) and the form-change command; released, it slides out again.
//
// Lifecycle, driven by the display: Init with the display, the texture
// bound and Setup once its package is set up, Move every frame of normal
// play, Draw in the display's 2D pass, Release at the end of the stage.
//
// Threads: Move on MainThread, Draw on DispThread; the display keeps the
// two apart.
#include <cstdint>

#include "game/session_state.h"
#include "ui/widgets/ui_layers.h"

class CTexture;

namespace ActUiCtrl {

class CSkillWindow {
 public:
  static constexpr int kSkills = 3;
  static constexpr int kPips = 3;
  static constexpr int kNameBytes = 64;
  static constexpr int kTexels = 256;
  static constexpr float kHidden = 256.0f;
  static constexpr float kSlideStep = 50.0f;
  static constexpr uint32_t kSkillKey = 0x80;
  static constexpr float kNameWidth = 140.0f;
  enum Sprite : int { kWindow = 0, kIcon0 = 1, kFormIcon = 4, kKeyHint = 5, kPip0 = 6 };
  // What the last Draw drew, for tests.
  struct DrawnText {
    const char* text;
    float x, y, scale_x, scale_y, r, g, b;
  };
  static constexpr int kMaxDrawnTexts = 4;

  virtual ~CSkillWindow() = default;
  // Texts and costs cleared; the sprite layer with its 256 x 256 size.
  virtual void Init();
  virtual void Release();
  // Hidden, laid out, the key hint placed and the names read.
  virtual void Setup();
  virtual void Update(float) {}
  virtual void Move();
  virtual void Layout(float offset);
  virtual void Draw();

  void SetTexture(CTexture* texture) { layer_.SetTexture(texture); }

  float GetOffset() const { return offset_; }
  int GetCost(int i) const { return i >= 0 && i < kSkills ? costs_[i] : 0; }
  const char* GetName(int i) const { return i >= 0 && i < kSkills ? names_[i] : nullptr; }
  // The character id index 0..19 the names were read for; -1 for none.
  int GetCharacter() const { return character_; }
  const CGame2DUi_Cat& GetLayer() const { return layer_; }
  int GetDrawnSpriteCount() const { return drawn_sprite_count_; }
  int GetDrawnSprite(int n) const { return n >= 0 && n < drawn_sprite_count_ ? drawn_sprites_[n] : -1; }
  int GetDrawnTextCount() const { return drawn_text_count_; }
  const DrawnText* GetDrawnText(int n) const {
    return n >= 0 && n < drawn_text_count_ ? &drawn_texts_[n] : nullptr;
  }

 private:
  // The skill ids of the character's record, of its second form or not.
  void SkillIds(bool second_form, int32_t* ids) const;
  void ReadNames();
  void ReadCosts();
  void DrawSprite(int i);
  void DrawLine(const char* text, float x, float y, float scale, float r, float g, float b);

  char names_[kSkills][kNameBytes] = {};
  char trans_[kNameBytes] = {};
  char trans_off_[kNameBytes] = {};
  int32_t costs_[kSkills] = {};
  // The character record's build: the normal form's and the second form's
  // loadouts, each ending in its three skill ids.
  uint8_t build_[kPartyBuildBytes] = {};
  int32_t active_ = 0;
  float offset_ = kHidden;
  CGame2DUi_Cat layer_;
  int32_t character_ = -1;
  uint8_t second_form_ = 0;

  uint8_t drawn_sprites_[CGame2DUi_Cat::kSpriteCount] = {};
  int drawn_sprite_count_ = 0;
  DrawnText drawn_texts_[kMaxDrawnTexts] = {};
  int drawn_text_count_ = 0;
};

}  // namespace ActUiCtrl
