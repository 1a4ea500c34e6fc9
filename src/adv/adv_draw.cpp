// The story scene's frame on the drawing thread: background, portraits in
// seven depth bands with the still background among them, the zoom, the
// script's cross-fade, the widgets, the hidden window's hint, the fades
// and the open backlog, all in the 960 x 544 interface space.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

#include "adv/adv_player.h"
#include "assets/text_table.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "system/vector_math.h"

namespace {

enum : int32_t { kModeBlank = 3, kModeBacklog = 14 };

// Each band's slots, first included, last excluded, in drawing order.
struct Band {
  int32_t first, last;
};
constexpr Band kBands[] = {{19, 24}, {0, 5}, {24, 28}, {15, 19}, {5, 10}, {10, 15}, {31, 34}};
// The still background lies under the portraits of this band and above
// those of the bands before it.
constexpr int kStillBackgroundBand = 1;

constexpr int kShaderAlphaBlend = 0;
constexpr int kShaderOpaqueCopy = 3;

constexpr float kScreenWidth = 960.0f;
constexpr float kScreenHeight = 544.0f;
constexpr int16_t kHintPeriod = 150;
constexpr float kHintPeakAlpha = 0.5f;
constexpr float kHintX = 704.0f, kHintY = 480.0f;
constexpr uint32_t kHintTextFlags = 0x80000000u;

// Kept across scenes, as the hint's blink runs on from where it was.
int16_t g_hint_blink = 0;
SpriteRect g_hint_band = {kHintX / kScreenWidth,
                          kHintY / kScreenHeight,
                          0.5f,
                          256.0f / kScreenWidth,
                          32.0f / kScreenHeight,
                          0.0f,
                          0.0f,
                          0.0f,
                          0.0f};

void DrawColouredSprite(const SpriteRect& rect) {
  SetShaderKind(kShaderAlphaBlend);
  SetBlendMode(kSpriteColoured);
  DrawSprite(&rect, 0.0f);
  SetShaderKind(kShaderOpaqueCopy);
}

// Leaves the sprite states behind for what follows, drawing nothing.
void DrawClearSprite() {
  const SpriteRect whole = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  DrawColouredSprite(whole);
}

}  // namespace

int AdvPortraitDrawOrder(const AdvPortrait& a, const AdvPortrait& b) {
  if (a.SortKey() != b.SortKey()) return a.SortKey() < b.SortKey() ? -1 : 1;
  if (a.GetSlot() != b.GetSlot()) return a.GetSlot() < b.GetSlot() ? -1 : 1;
  return 0;
}

void AdvDrawText(const char* text, float x, float y, float r, float g, float b, float a, uint32_t flags,
                 float extra) {
  if (text == nullptr) return;
  DrawTextAt(text, x, y, r, g, b, a, 1.0f, 1.0f, flags, extra, kKeepSpacing, kKeepSpacing);
}

int16_t GetAdvHintBlinkCounter() { return g_hint_blink; }

int AdvPlayer::CollectPortraitBand(int k, AdvPortrait** band) {
  if (k < 0 || k >= static_cast<int>(std::size(kBands)) || portraits == nullptr) return 0;
  int n = 0;
  for (int32_t i = 0; i < portrait_count && n < kAdvMaxPortraits; ++i) {
    const int32_t slot = portraits[i].GetSlot();
    if (portraits[i].IsVisible() && slot >= kBands[k].first && slot < kBands[k].last)
      band[n++] = &portraits[i];
  }
  // Insertion sort: at most 8, and equal ones keep the scene's order.
  for (int i = 1; i < n; ++i) {
    AdvPortrait* p = band[i];
    int j = i;
    for (; j > 0 && AdvPortraitDrawOrder(*band[j - 1], *p) > 0; --j) band[j] = band[j - 1];
    band[j] = p;
  }
  return n;
}

void AdvPlayer::DrawBackgroundColour() {
  const SpriteRect whole = {
      0.0f, 0.0f, 1.0f, 1.0f, 1.0f, background_rgba[0], background_rgba[1], background_rgba[2], 1.0f};
  DrawColouredSprite(whole);
}

void AdvPlayer::Draw() {
  // 1.
  if (mode == kModeBlank) return;
  // 2.
  const bool picture_shown = background_shown >= 0;
  if (picture_shown)
    widgets.DrawBackground();
  else
    DrawBackgroundColour();
  // 3. The bands sort pointers to the scene's portraits: the scene's own
  // order stays, and no record is copied.
  if (portrait_count > 0 && portraits != nullptr) {
    Matrix44 view, projection;
    widgets.GetUiCamera(&view, &projection);
    AdvPortrait* band[kAdvMaxPortraits];
    for (int k = 0; k < static_cast<int>(std::size(kBands)); ++k) {
      if (k == kStillBackgroundBand && picture_shown) {
        DrawClearSprite();
        widgets.DrawStillBackground();
      }
      const int n = CollectPortraitBand(k, band);
      for (int i = 0; i < n; ++i) {
        band[i]->Draw();
        band[i]->DrawAttachment(view, projection);
      }
    }
    DrawClearSprite();
  }
  // 4..6.
  zoom.Draw();
  DrawScriptCrossFade();
  widgets.Draw();
  // 7.
  if (widgets.IsWindowHiddenByPlayer()) {
    float t;
    if (++g_hint_blink >= kHintPeriod) {
      t = 1.0f;
      g_hint_blink = 0;
    } else {
      t = static_cast<float>(g_hint_blink) / kHintPeriod;
    }
    const float alpha = std::sin(std::numbers::pi_v<float> * t) * kHintPeakAlpha;
    g_hint_band.x = kHintX / kScreenWidth;
    g_hint_band.y = kHintY / kScreenHeight;
    g_hint_band.a = alpha;
    DrawColouredSprite(g_hint_band);
    SelectFont(0);
    AdvDrawText(GetSystemText("ADV_MODE", 0), kHintX, kHintY, 1.0f, 1.0f, 1.0f, alpha, kHintTextFlags, 0.0f);
  }
  // 8.
  DrawScriptFade();
  end_fade.Draw();
  // 9.
  if (mode == kModeBacklog && backlog != nullptr) backlog->DrawWithUiCamera();
}
