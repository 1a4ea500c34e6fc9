/*
 * Turns stage values into sliding counters and short texts and draws them as textured quads and
 * font text. The steps move all timers and slides and build the texts, and the draws only read
 * that state, apart from the record of what was drawn. Each slide runs from 0 (off screen) to
 * kSlideEnd (in place), and the draws turn it into a sideways offset through Slide. Every quad
 * goes through Quad and every text through Text, which also fill the records that BeginDraw
 * empties, so BeginDraw has to come first in a frame. Reset clears the counters and texts but
 * keeps the bound textures.
 */
#include "stage/hud/hud_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "graphics/draw/interface_quad.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "graphics/texture/texture.h"

namespace ActUiCtrl {

namespace {

constexpr float kSheet = 256.0f;  // counter cells are given in 1/256 of their texture
constexpr uint32_t kLeftAligned = 0x80000000u;
constexpr uint32_t kRightAligned = 0x80000001u;
constexpr uint32_t kCentred = 0x8000000au;
constexpr int kMaxBoxLines = 16;
constexpr float kLineHeight = 41.0f;
constexpr float kFallbackCharWidth = 14.0f;

// A glyph of the combo damage and defeat sheets: texels and layout width.
struct Glyph {
  float u0, u1, width;
};
// Takes only a comma or a digit. From 2 on the cells are 19 texels apart starting at 38, so '5'
// covers 95 to 114 and '9' ends at 190, where the comma begins. The narrower 1 lies one texel
// further right on the defeat sheet.
Glyph DamageGlyph(char c, bool defeat) {
  if (c == ',') return {190.0f, 199.0f, 9.0f};
  const int d = c - '0';
  if (d == 0) return {0.0f, 19.0f, 19.0f};
  if (d == 1) return defeat ? Glyph{21.0f, 35.0f, 14.0f} : Glyph{20.0f, 34.0f, 14.0f};
  const float u = 38.0f + 19.0f * static_cast<float>(d - 2);
  return {u, u + 19.0f, 19.0f};
}

// The decimal digits of a non-negative value, most significant first.
int Digits(int value, char* out, int size) {
  // Sixteen bytes hold the ten digits of the largest int. A negative value becomes "0", so there
  // is at least one digit, which the position tables in the draws rely on. An output that is too
  // small keeps the leading digits, so callers clamp the value first.
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "%d", std::max(value, 0));
  const int count = std::clamp(n, 0, size - 1);
  std::memcpy(out, buffer, static_cast<size_t>(count));
  out[count] = '\0';
  return count;
}

// The part of the way still to go: slide 0 gives 1, slide 4 gives 0.6 and slide 10 gives 0. The
// divisor has to match kSlideEnd.
float Slide(float slide) { return 1.0f - slide / 10.0f; }

// Set before the quads of each piece and again after each text, so a quad never depends on the
// states the text drawing left behind.
void UseSpriteStates() {
  SetShaderKind(0);
  SetBlendMode(kSpriteTextured);
}

}  // namespace

// ------------------------------------------------------------ text helpers

void AppendBounded(char* buffer, int size, const char* text) {
  if (buffer == nullptr || size <= 0 || text == nullptr) return;
  const size_t used = std::strlen(buffer);
  // No room beyond the terminating zero: the buffer stays as it is. With size 8 and 5 characters
  // in use, 2 more fit.
  if (used + 1 >= static_cast<size_t>(size)) return;
  const size_t room = static_cast<size_t>(size) - 1 - used;
  const size_t n = std::min(std::strlen(text), room);
  std::memcpy(buffer + used, text, n);
  buffer[used + n] = '\0';
}

// With the prefix "Ann" the text "%s! %d" becomes "Ann! %d", since only the first pair is
// replaced. A null prefix just drops the pair, and a null text leaves the buffer empty.
void FillPrefixInto(char* buffer, int size, const char* text, const char* prefix) {
  if (buffer == nullptr || size <= 0) return;
  buffer[0] = '\0';
  if (text == nullptr) return;
  int used = 0;
  bool filled = false;
  for (const char* p = text; *p != '\0' && used < size - 1; ++p) {
    if (!filled && p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      filled = true;
      // AppendBounded looks for the end of the string, so it must be terminated here first. The
      // length is measured again afterwards because the prefix may have been cut.
      buffer[used] = '\0';
      AppendBounded(buffer, size, prefix);
      used = static_cast<int>(std::strlen(buffer));
      ++p;
      continue;
    }
    buffer[used++] = *p;
  }
  buffer[used] = '\0';
}

// For "ab\ncde" at scale 0.56 the height is 41 x 0.56 x 2 = 45.92, and the fallback width is 14 x
// 0.56 x 3 = 23.52. A line feed at the end counts as one more line, carriage returns do not count
// as characters, and an empty or null text gives a box of 0 by 0. Either output may be null.
void MeasureTextBox(const char* text, float scale_x, float scale_y, float* width, float* height) {
  float w = 0.0f, h = 0.0f;
  if (text != nullptr && text[0] != '\0') {
    int lines = 1, longest = 0, run = 0;
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p == '\n') {
        ++lines;
        run = 0;
        continue;
      }
      if (*p != '\r') longest = std::max(longest, ++run);
    }
    lines = std::min(lines, kMaxBoxLines);
    h = kLineHeight * scale_y * static_cast<float>(lines);
    float widths[kMaxTextLines] = {};
    float measured_height = 0.0f;
    const int measured = MeasureText(text, widths, &measured_height, scale_x, scale_y);
    for (int i = 0; i < std::min(measured, kMaxBoxLines); ++i) w = std::max(w, widths[i]);
    if (w <= 0.0f) w = kFallbackCharWidth * scale_x * static_cast<float>(longest);
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

// ------------------------------------------------------------ lifecycle

void CHudLines::Init() {
  // The textures are dropped here, so Bind has to follow Init. The remaining line stays off until
  // Reset names another norm kind.
  for (CTexture*& t : textures_) t = nullptr;
  Reset(kNormNone);
  draw_count_ = text_count_ = 0;
}

void CHudLines::Bind(HudTexture which, CTexture* texture) {
  if (which >= 0 && which < kHudTextureCount) textures_[which] = texture;
}

void CHudLines::Reset(int norm_kind) {
  combo_shown_ = 0;
  combo_visible_ = combo_drawn_ = 0;
  combo_slide_ = 0.0f;
  combo_damage_ = 0;
  combo_damage_timer_ = combo_damage_slide_ = 0.0f;
  defeat_shown_ = 0;
  defeat_timer_ = defeat_slide_ = 0.0f;
  norm_kind_ = norm_kind;
  remaining_text_[0] = '\0';
  remaining_built_ = 0;
  message_ = 0;
  prefix_[0] = '\0';
  message_timer_ = 0.0f;
  message_text_[0] = '\0';
  ClearCaption();
}

// ------------------------------------------------------------ steps

void CHudLines::StepCounters(float step, int hits, int damage, int defeats) {
  // The end of a combo only clears the visible flag. The last count is kept so that the number can
  // slide out with its label.
  if (hits <= 0) {
    combo_visible_ = 0;
  } else if (hits != combo_shown_) {
    combo_visible_ = combo_drawn_ = 1;
    combo_shown_ = hits;
  }
  // Refilled on each step of a running combo. Once the hits stop, the last damage value stays in
  // place until the timer is out and then slides away.
  if (hits > 0) {
    combo_damage_timer_ = kComboDamageTime;
    combo_damage_ = damage;
  }
  if (combo_visible_ != 0) {
    combo_slide_ = std::min(combo_slide_ + step, kSlideEnd);
  } else {
    combo_slide_ -= step;
    // The count is forgotten only when the slide would pass below 0. From 10 with steps of 1, ten
    // steps reach 0 and the eleventh clears it.
    if (combo_slide_ < 0.0f) {
      combo_slide_ = 0.0f;
      combo_shown_ = 0;
      combo_drawn_ = 0;
    }
  }
  if (combo_damage_timer_ > 0.0f) {
    combo_damage_slide_ = std::min(combo_damage_slide_ + step, kSlideEnd);
  } else {
    combo_damage_slide_ = std::max(combo_damage_slide_ - step, 0.0f);
  }
  combo_damage_timer_ = std::max(combo_damage_timer_ - step, 0.0f);

  // The time added is per rise of the total, not per defeat: three defeats in one step still add
  // 60. A lower total is ignored until Reset sets the shown count back to 0.
  if (defeats > defeat_shown_) {
    defeat_shown_ = defeats;
    defeat_timer_ = std::min(defeat_timer_ + kDefeatTimeStep, kDefeatTimeCap);
  }
  // It never slides out again: the counter stays from the first defeat.
  if (defeat_timer_ > 0.0f) {
    defeat_slide_ = std::min(defeat_slide_ + step, kSlideEnd);
    defeat_timer_ = std::max(defeat_timer_ - step, 0.0f);
  }
}

void CHudLines::StepRemaining(int remaining) {
  if (norm_kind_ == kNormNone) return;
  // The line is rebuilt from empty on each call because every piece is appended. The order of the
  // appends is the order on screen.
  remaining_text_[0] = '\0';
  AppendBounded(remaining_text_, kRemainingBytes, GetGameText("ATO", 0));
  AppendBounded(remaining_text_, kRemainingBytes, " ");
  char digits[16];
  const int count = Digits(std::clamp(remaining, 0, kRemainingCap), digits, sizeof digits);
  // Each digit is looked up as a text of its own: 42 appends entry 4 and then entry 2 of "NUM".
  for (int i = 0; i < count; ++i)
    AppendBounded(remaining_text_, kRemainingBytes, GetGameText("NUM", digits[i] - '0'));
  AppendBounded(remaining_text_, kRemainingBytes, GetGameText("STAGENORM", norm_kind_));
  remaining_built_ = 1;
}

void CHudLines::StepMessage(float step) { message_timer_ = std::max(message_timer_ - step, 0.0f); }

void CHudLines::StepCaption(float step, bool clock_runs) {
  // A waiting text never interrupts the current one, and it is taken over even while the clock
  // stands still. The box is measured once here for all the draws that follow, and the early
  // return gives the new caption its full time.
  if (caption_timer_ <= 0.0f && pending_caption_[0] != '\0') {
    std::memcpy(caption_, pending_caption_, sizeof caption_);
    pending_caption_[0] = '\0';
    caption_timer_ = kCaptionTime;
    MeasureTextBox(caption_, kCaptionScale, kCaptionScale, &caption_width_, &caption_height_);
    return;
  }
  if (clock_runs) caption_timer_ = std::max(caption_timer_ - step, 0.0f);
}

// ------------------------------------------------------------ senders

void CHudLines::SetPrefix(const char* prefix) {
  // Takes effect with the next ShowMessage; a message already built keeps its old prefix.
  prefix_[0] = '\0';
  AppendBounded(prefix_, kPrefixBytes, prefix);
}

void CHudLines::ShowMessage(int n) {
  message_ = n;
  message_timer_ = kMessageTime;
  const char* text = n >= 0 ? GetGameText("MESS", n) : nullptr;
  // Message 6 carries a placeholder for the prefix within its text; the others get the prefix in
  // front. A negative number has no text, so the prefix alone is shown.
  if (n == 6) {
    FillPrefixInto(message_text_, kMessageBytes, text, prefix_);
    return;
  }
  message_text_[0] = '\0';
  AppendBounded(message_text_, kMessageBytes, prefix_);
  AppendBounded(message_text_, kMessageBytes, text);
}

void CHudLines::SetPendingCaption(const char* text) {
  // Only one text can wait: a newer one replaces it. An empty text is never taken over, because
  // StepCaption tests the first character.
  pending_caption_[0] = '\0';
  AppendBounded(pending_caption_, kCaptionBytes, text);
}

void CHudLines::ClearCaption() {
  pending_caption_[0] = '\0';
  caption_[0] = '\0';
  caption_timer_ = 0.0f;
  caption_width_ = caption_height_ = 0.0f;
}

// ------------------------------------------------------------ draws

void CHudLines::BeginDraw() { draw_count_ = text_count_ = 0; }

void CHudLines::Quad(HudTexture which, char glyph, float x0, float y0, float x1, float y1, float u0, float v0,
                     float u1, float v1) {
  CTexture* texture = textures_[which];
  if (texture == nullptr) return;
  // A full record only stops the recording; the quad is still drawn.
  if (draw_count_ < kMaxDraws) draws_[draw_count_++] = {which, glyph, x0, y0, x1, y1, u0, v0, u1, v1};
  Vertex2D* quad = GetSharedQuad();
  const float rect[4] = {x0, y0, x1, y1};
  // The quad is shared with other drawing code, so its rectangle, texture coordinates, depth and
  // colour are all set anew each time.
  const float uv[4] = {u0, v0, u1, v1};
  SetQuadRect(quad, rect);
  SetQuadUV(quad, uv);
  SetQuadDepth(quad, 0.0f);
  ResetQuadColor(quad);
  BindQuadTexture(texture, 0, 0);
  DrawSharedQuad();
}

void CHudLines::Text(const char* text, float x, float y, float scale, uint32_t flags) {
  if (text == nullptr || text[0] == '\0') return;
  // The record keeps the pointer, not a copy, so it shows whatever the buffer holds when it is
  // read.
  if (text_count_ < kMaxTexts) texts_[text_count_++] = {text, x, y, scale, flags};
  SelectFont(0);
  DrawTextAt(text, x, y, 1.0f, 1.0f, 1.0f, 1.0f, scale, scale, flags, 0.0f, kKeepSpacing, kKeepSpacing);
  UseSpriteStates();
}

void CHudLines::DrawCombo() {
  if (combo_drawn_ == 0) return;
  UseSpriteStates();
  // Slides in from the left: at slide 4 the offset is 0.6 x -128 = -76.8.
  const float off = Slide(combo_slide_) * -128.0f;
  Quad(kTexCombo, 'L', off, 140.0f, off + 128.0f, 184.0f, 165.0f / kSheet, 0.0f, 229.0f / kSheet,
       176.0f / kSheet);
  char digits[8];
  const int count = Digits(std::clamp(combo_shown_, 0, kComboCap), digits, sizeof digits);
  // The row is the digit count less one and the column counts from the ones digit: for 42 the 2
  // stands at 52 and the 4 at 24. A kComboCap above 999 would need another row.
  static constexpr float kX[3][3] = {{40.0f}, {52.0f, 24.0f}, {68.0f, 40.0f, 12.0f}};
  for (int k = 0; k < count; ++k) {
    // From the ones digit leftwards.
    const char c = digits[count - 1 - k];
    const float x = kX[count - 1][k] + off;
    const float u = 15.0f * static_cast<float>(c - '0');
    Quad(kTexCombo, c, x, 113.0f, x + 30.0f, 157.0f, u / kSheet, 0.0f, (u + 15.0f) / kSheet, 176.0f / kSheet);
  }
}

void CHudLines::DrawComboDamage() {
  if (combo_damage_slide_ <= 0.0f) return;
  UseSpriteStates();
  const float off = Slide(combo_damage_slide_) * -160.0f;
  Quad(kTexComboDamage, 'L', off, 209.0f, off + 160.0f, 245.0f, 0.0f, 112.0f / kSheet, 160.0f / kSheet, 1.0f);
  char digits[16];
  const int count = Digits(std::clamp(combo_damage_, 0, kComboDamageCap), digits, sizeof digits);
  char glyphs[16];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    glyphs[n++] = digits[i];
    // A comma follows when a multiple of three digits is still to come: 1234567 gets one after 6
    // and 3 remaining digits, giving "1,234,567". At the cap that makes nine glyphs, which fit the
    // buffer.
    const int after = count - 1 - i;
    if (after > 0 && after % 3 == 0) glyphs[n++] = ',';
  }
  // The glyphs differ in width, so they are summed first: "1,234" is 14 + 9 + 3 x 19 = 80 wide and
  // spans 32 to 112 once in place.
  float total = 0.0f;
  for (int i = 0; i < n; ++i) total += DamageGlyph(glyphs[i], false).width;
  // Placed from the right so that the number is centred at x 72.
  float right = 72.0f + 0.5f * total + off;
  for (int i = n - 1; i >= 0; --i) {
    const Glyph g = DamageGlyph(glyphs[i], false);
    Quad(kTexComboDamage, glyphs[i], right - g.width, 193.0f, right, 221.0f, g.u0 / kSheet, 0.0f,
         g.u1 / kSheet, 112.0f / kSheet);
    right -= g.width;
  }
}

void CHudLines::DrawDefeats() {
  if (defeat_slide_ <= 0.0f) return;
  UseSpriteStates();
  // Comes in from the right: at the full offset the label would start at 964, just outside the 960
  // wide layout.
  const float off = Slide(defeat_slide_) * 192.0f;
  Quad(kTexDefeat, 'L', 772.0f + off, 170.0f, 964.0f + off, 205.0f, 64.0f / kSheet, 116.0f / kSheet, 1.0f,
       1.0f);
  char digits[8];
  const int count = Digits(std::clamp(defeat_shown_, 0, kDefeatCap), digits, sizeof digits);
  // One place for each digit that kDefeatCap allows, ones first and 18 apart. A 19 wide digit
  // overlaps its neighbour by one unit.
  static constexpr float kX[4] = {866.0f, 848.0f, 830.0f, 812.0f};
  for (int k = 0; k < count; ++k) {
    const char c = digits[count - 1 - k];
    const Glyph g = DamageGlyph(c, true);
    const float x = kX[k] + off;
    Quad(kTexDefeat, c, x, 172.0f, x + g.width, 199.0f, g.u0 / kSheet, 0.0f, g.u1 / kSheet, 108.0f / kSheet);
  }
}

void CHudLines::DrawCaption(bool subtitles) {
  if (caption_timer_ <= 0.0f || !subtitles || caption_[0] == '\0') return;
  UseSpriteStates();
  // The box leaves 25 units at the left and right of the measured text and 8 above and below,
  // which is why the text starts at 97, 343.
  Quad(kTexCaption, 'B', 72.0f, 335.0f, 72.0f + caption_width_ + 50.0f, 335.0f + caption_height_ + 16.0f,
       0.0f, 0.0f, 1.0f, 1.0f);
  Text(caption_, 97.0f, 343.0f, kCaptionScale, kLeftAligned);
}

void CHudLines::DrawRemaining() {
  // The built flag keeps the box away between Reset and the first StepRemaining.
  if (remaining_built_ == 0 || norm_kind_ == kNormNone) return;
  UseSpriteStates();
  Quad(kTexMapSheet, 'B', 808.0f, 150.0f, 960.0f, 171.0f, 152.0f / kSheet, 1.0f / kSheet, 1.0f,
       16.0f / kSheet);
  Text(remaining_text_, 955.0f, 151.0f, kMessageScale, kRightAligned);
}

void CHudLines::DrawMessage() {
  if (message_timer_ <= 0.0f) return;
  UseSpriteStates();
  Quad(kTexMessage, 'B', 225.0f, 266.0f, 737.0f, 330.0f, 0.0f, 0.0f, 1.0f, 1.0f);
  // The anchor 481, 298 is the middle of the box, so both have to move together. Without a box
  // texture the text is still drawn.
  Text(message_text_, 481.0f, 298.0f, kMessageScale, kCentred);
}

}  // namespace ActUiCtrl
