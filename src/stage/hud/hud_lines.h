#pragma once
// The small number and text pieces of the in-stage display: the combo
// counter with its combo damage, the defeat counter, the message line, the
// voice caption box and the remaining-count line of defeat quests.
//
// The display's common step feeds them the stage's values (Step*), the
// senders set the message and the caption, and the display's 2D pass draws
// them (Draw*) with the shared quad in the 960 x 544 layout and the text
// layer. Every text is built into a fixed buffer, cut where it does not
// fit. Steps on MainThread, draws on DispThread, never at once.
#include <cstdint>

#include "stage/hud/act_ui_ctrl.h"

class CTexture;

namespace ActUiCtrl {

class CHudLines {
 public:
  static constexpr int kComboCap = 999;
  static constexpr int kComboDamageCap = 9999999;
  static constexpr int kDefeatCap = 9999;
  static constexpr int kRemainingCap = 99999999;
  static constexpr float kSlideEnd = 10.0f;
  static constexpr float kComboDamageTime = 180.0f;
  static constexpr float kDefeatTimeStep = 60.0f;
  static constexpr float kDefeatTimeCap = 180.0f;
  static constexpr float kMessageTime = 120.0f;
  static constexpr float kCaptionTime = 15.0f;
  static constexpr float kCaptionScale = 0.56f;
  static constexpr float kMessageScale = 0.6f;
  // Buffer sizes, with the terminating zero.
  static constexpr int kMessageBytes = 128;
  static constexpr int kPrefixBytes = 32;
  static constexpr int kRemainingBytes = 64;
  static constexpr int kCaptionBytes = 256;
  // Remaining-line norm kinds: shown, none.
  static constexpr int kNormShown = 0;
  static constexpr int kNormNone = 4;

  // One quad of the last draws: its texture, a tag of what it shows
  // ('0'..'9' a digit, ',' a comma, 'L' a label, 'B' a box), its layout
  // rectangle and its texture rectangle (fractions).
  struct DrawnQuad {
    HudTexture texture;
    char glyph;
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
  };
  struct DrawnText {
    const char* text;
    float x, y, scale;
    uint32_t flags;
  };
  static constexpr int kMaxDraws = 48;
  static constexpr int kMaxTexts = 4;

  void Init();
  // The textures of the combo counter, combo damage, defeat counter,
  // caption box, message box and the remaining line's box (the map sheet);
  // a piece without one draws no quads.
  void Bind(HudTexture which, CTexture* texture);
  // The stage's start and retry: counters, message and caption cleared;
  // the remaining line's norm kind.
  void Reset(int norm_kind);

  // ------------------------------------------------------------ steps
  // hits: the lead's running combo; damage: its combo damage; defeats: the
  // party's defeat total.
  void StepCounters(float step, int hits, int damage, int defeats);
  // Rebuilds the remaining line (norm kind 0 only): "ATO", a blank, the
  // count's digits of "NUM" and the "STAGENORM" text of the norm kind.
  void StepRemaining(int remaining);
  void StepMessage(float step);
  void ClearMessageTimer() { message_timer_ = 0.0f; }
  // A pending text becomes current once the timer is out; the timer runs
  // only while clock_runs.
  void StepCaption(float step, bool clock_runs);

  // ------------------------------------------------------------ senders
  void SetPrefix(const char* prefix);
  // Message n with the current prefix, for kMessageTime.
  void ShowMessage(int n);
  void SetPendingCaption(const char* text);
  void ClearCaption();

  // ------------------------------------------------------------ draws
  // Forgets the last frame's records.
  void BeginDraw();
  void DrawCombo();
  void DrawComboDamage();
  void DrawDefeats();
  void DrawCaption(bool subtitles);
  void DrawRemaining();
  void DrawMessage();

  // ------------------------------------------------------------ readers
  int GetComboShown() const { return combo_shown_; }
  bool IsComboVisible() const { return combo_visible_ != 0; }
  bool IsComboDrawn() const { return combo_drawn_ != 0; }
  float GetComboSlide() const { return combo_slide_; }
  int GetComboDamage() const { return combo_damage_; }
  float GetComboDamageTimer() const { return combo_damage_timer_; }
  float GetComboDamageSlide() const { return combo_damage_slide_; }
  int GetDefeatShown() const { return defeat_shown_; }
  float GetDefeatTimer() const { return defeat_timer_; }
  float GetDefeatSlide() const { return defeat_slide_; }
  int GetMessage() const { return message_; }
  float GetMessageTimer() const { return message_timer_; }
  const char* GetPrefix() const { return prefix_; }
  const char* GetMessageText() const { return message_text_; }
  const char* GetCaptionText() const { return caption_; }
  const char* GetPendingCaption() const { return pending_caption_; }
  float GetCaptionTimer() const { return caption_timer_; }
  float GetCaptionWidth() const { return caption_width_; }
  float GetCaptionHeight() const { return caption_height_; }
  int GetNormKind() const { return norm_kind_; }
  bool IsRemainingBuilt() const { return remaining_built_ != 0; }
  const char* GetRemainingText() const { return remaining_text_; }
  int GetDrawCount() const { return draw_count_; }
  const DrawnQuad* GetDraws() const { return draws_; }
  int GetTextCount() const { return text_count_; }
  const DrawnText* GetTexts() const { return texts_; }

 private:
  void Quad(HudTexture which, char glyph, float x0, float y0, float x1, float y1, float u0, float v0,
            float u1, float v1);
  void Text(const char* text, float x, float y, float scale, uint32_t flags);

  CTexture* textures_[kHudTextureCount] = {};

  int32_t combo_shown_ = 0;
  uint8_t combo_visible_ = 0;
  uint8_t combo_drawn_ = 0;
  float combo_slide_ = 0.0f;
  int32_t combo_damage_ = 0;
  float combo_damage_timer_ = 0.0f;
  float combo_damage_slide_ = 0.0f;
  int32_t defeat_shown_ = 0;
  float defeat_timer_ = 0.0f;
  float defeat_slide_ = 0.0f;

  int32_t message_ = 0;
  char prefix_[kPrefixBytes] = {};
  float message_timer_ = 0.0f;
  char message_text_[kMessageBytes] = {};

  char pending_caption_[kCaptionBytes] = {};
  char caption_[kCaptionBytes] = {};
  float caption_timer_ = 0.0f;
  float caption_width_ = 0.0f;
  float caption_height_ = 0.0f;

  int32_t norm_kind_ = kNormNone;
  char remaining_text_[kRemainingBytes] = {};
  uint8_t remaining_built_ = 0;

  DrawnQuad draws_[kMaxDraws] = {};
  int draw_count_ = 0;
  DrawnText texts_[kMaxTexts] = {};
  int text_count_ = 0;
};

// Appends text to the zero-terminated buffer of size bytes, cutting what
// does not fit; a null text adds nothing.
void AppendBounded(char* buffer, int size, const char* text);
// The message of a text whose first "%s" or "%d" stands for the prefix:
// that pair is replaced by the prefix and every other character is copied
// as it is (the text is never used as a format). Bounded by size.
void FillPrefixInto(char* buffer, int size, const char* text, const char* prefix);
// The box a text needs: 41 x scale_y per line (16 lines at most) high, and
// as wide as its widest line as the font measures it, or 14 x scale_x per
// character of its longest line when the font measures nothing.
void MeasureTextBox(const char* text, float scale_x, float scale_y, float* width, float* height);

}  // namespace ActUiCtrl
