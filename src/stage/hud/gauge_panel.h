#pragma once
// The gauge panel in the bottom-left corner of the in-stage display: the
// party's portraits with a talking expression, the life bar that pulses
// when low, the ten-segment skill gauge, the form gauges with their ready
// glow, the partner's small bars and the damage-state icon. It reads the
// two stage player records of the running game every frame.
//
// Lifecycle, driven by the display: Init, Prepare and Load (queues the
// portraits), then once the loader is idle the textures are bound and
// Setup lays everything out; Update in the display's common step, Draw in
// its 2D pass, Release at the end of the stage.
//
// Threads: Update on MainThread under the render lock, Draw on DispThread;
// the two never run at once.
#include <cstdint>

#include "game/session_state.h"
#include "ui/widgets/ui_layers.h"

class CTexture;

class CGaugePanel {
 public:
  static constexpr int kMeterSprites = CGame2DUi_Cat::kSpriteCount;
  static constexpr int kSkillSegments = 10;
  static constexpr int kIconFrames = 5;
  // The meter texture's size, and the other layers'.
  static constexpr int kMeterWidth = 1024, kMeterHeight = 512;
  static constexpr int kSegmentTexels = 64;
  static constexpr int kIconWidth = 512, kIconHeight = 64;
  static constexpr int kPortraitTexels = 256;
  // Texture memory of one portrait layer.
  static constexpr int kPortraitBytes = 0x40810;
  // Below this life ratio the bar pulses.
  static constexpr float kLowLife = 0.35f;
  static constexpr float kBlinkStep = 0.0625f;

  enum SkillLayer : int { kSkillUp = 0, kSkillCenter = 1, kSkillDown = 2 };
  // Portrait layers: member 0 and 1 normal, then their second forms.
  enum PortraitLayer : int { kNormal0 = 0, kNormal1 = 1, kSecond0 = 2, kSecond1 = 3 };

  // One draw of the last Draw, in order: the layer and its sprite.
  enum DrawLayer : uint8_t {
    kDrawMeter,
    kDrawMeterGlow,  // a ready glow, additive
    kDrawLifeQuad,
    kDrawSkillDown,
    kDrawSkillCenter,
    kDrawSkillUp,  // additive
    kDrawPortrait,
    kDrawIcon,
  };
  struct DrawItem {
    DrawLayer layer;
    uint8_t layer_index;  // the portrait layer; 0 for the others
    uint8_t sprite;
  };
  static constexpr int kMaxDraws = 64;

  // Clears the record, the blink step +1/16, not paused; the layers with
  // their sizes (member 1's portraits only with two members in the party).
  void Init();
  // Nothing queued and no draw is possible until Init again.
  void Release();
  // No face, no caption line, no restart; two members from the party size.
  void Prepare();
  // Copies both records and queues the portrait files of each member's
  // character ("UI" / "ACTION_UI" / "n00".."n09" and "g00".."g09").
  void Load();
  // The textures the display found; null leaves that layer without one
  // (it then draws nothing).
  void BindMeter(CTexture* meter);
  void BindSkill(SkillLayer layer, CTexture* texture);
  void BindIcon(CTexture* icon);
  // Lays out every sprite and portrait, clears the first ten words of both
  // running records, takes the active member and holds off the icon shake
  // for four seconds. The first Update after it rebuilds every gauge.
  void Setup();
  void Update();
  void Draw();

  // From the voice caption: the line (0..27) and the speaker's face index
  // (0..19); restart starts the expression timer anew.
  void SetCharacter(int line, int face, bool restart);
  void SetPaused(bool paused) { paused_ = paused; }

  // The expression (0..3) for a face index and caption line; -1 outside
  // the table.
  static int Expression(int face, int line);
  // The icon frame for a damage-state value and maximum.
  static int DamageStateFrame(int32_t value, int32_t maximum);

  // ------------------------------------------------------------ readers
  const CGame2DUi_Cat& GetMeter() const { return meter_; }
  const UiQuad& GetLifeQuad() const { return life_quad_; }
  const CGame2DUi_Cat& GetSkill(SkillLayer layer) const { return skill_[layer]; }
  const CGame2DUi_Tex& GetPortrait(PortraitLayer layer) const { return portraits_[layer]; }
  const CGame2DUi_Cat& GetIcon() const { return icon_; }
  // The fill height the Center sprite of each segment got at its last
  // rebuild.
  float GetSegmentFill(int i) const { return i >= 0 && i < kSkillSegments ? segment_fill_[i] : 0.0f; }
  bool IsLowLife() const { return low_life_ != 0; }
  bool IsGlowShown(int member) const { return member >= 0 && member < 2 && glow_shown_[member] != 0; }
  float GetBlink() const { return blink_; }
  void SetBlink(float value, float step) {
    blink_ = value;
    blink_step_ = step;
  }
  int GetExpression() const { return expression_; }
  int GetExpressionTimer() const { return expression_timer_; }
  int GetShakeHoldTimer() const { return shake_hold_timer_; }
  int GetShakeTimer() const { return shake_timer_; }
  float GetShakeX() const { return shake_x_; }
  float GetShakeY() const { return shake_y_; }
  int GetActiveMember() const { return active_; }
  bool HasTwoMembers() const { return two_members_ != 0; }
  // The portrait layer of the lead layout (-1 before Setup).
  int GetLeadPortraitMember() const { return lead_member_; }
  // The damage-state frame the last Draw chose.
  int GetIconFrame() const { return icon_frame_; }
  int GetDrawCount() const { return draw_count_; }
  const DrawItem* GetDraws() const { return draws_; }

 private:
  void LayOut();
  void PlacePortraits(int lead);
  void RebuildLife(const StagePlayerRecord& lead, const StagePlayerRecord& partner);
  void RebuildSkill(const StagePlayerRecord& lead, const StagePlayerRecord& partner);
  void RebuildForms();
  void StepShake(bool shake);
  void ColourPortraits();
  bool MeterShown() const { return meter_.GetTexture() != nullptr; }
  void Record(DrawLayer layer, int layer_index, int sprite);
  void DrawMeterSprite(int i);
  void DrawPortraitLayer(int member, bool with_expression);

  StagePlayerRecord seen_[2] = {};
  int32_t active_ = 0;
  float blink_ = 0.0f;
  float blink_step_ = kBlinkStep;
  int32_t face_ = -1;
  int32_t line_ = -1;
  int32_t expression_ = -1;
  int32_t expression_timer_ = 0;
  uint8_t restart_ = 0;
  float shake_x_ = 0.0f;
  float shake_y_ = 0.0f;
  float shake_direction_ = 1.0f;
  int32_t shake_timer_ = 0;
  uint8_t shake_phase_ = 0;
  uint8_t paused_ = 0;
  int32_t shake_hold_timer_ = 0;
  uint8_t two_members_ = 0;
  CGame2DUi_Cat meter_;
  UiQuad life_quad_;
  uint8_t low_life_ = 0;
  CGame2DUi_Cat skill_[3];
  CGame2DUi_Tex portraits_[4];
  CGame2DUi_Cat icon_;

  // Set by Setup: the next Update rebuilds every gauge.
  bool rebuild_all_ = false;
  bool laid_out_ = false;
  int32_t lead_member_ = -1;
  uint8_t glow_shown_[2] = {};
  float segment_fill_[kSkillSegments] = {};
  int32_t icon_frame_ = 4;
  DrawItem draws_[kMaxDraws] = {};
  int draw_count_ = 0;
};
