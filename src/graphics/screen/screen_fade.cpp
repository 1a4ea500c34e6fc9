/*
 * Covers the screen with a colour or with a captured earlier image whose opacity changes over
 * time. The starters fill the single g_fade, UpdateScreenFade moves its alpha through Advance, and
 * cross_fade_mode decides whether DrawScreenFade or DrawCrossFade does the drawing. Both use alpha
 * times max_alpha as the opacity. CFadeInst runs the same steps on its own fields, so its fades
 * are independent of the screen's.
 */
#include "graphics/screen/screen_fade.h"

#include <atomic>

#include "graphics/device/device.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"

namespace {

ScreenFadeState g_fade;

constexpr int kShaderAlphaBlend = 0;
// The shader kind that the drawing functions here leave selected when they finish.
constexpr int kShaderOpaqueCopy = 3;
constexpr int kZFuncLessEqual = 3;

struct Rgb {
  float r, g, b;
};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {1, 1, 1};

Rgb Unpack(uint32_t colour) {
  return {static_cast<float>((colour >> 24) & 0xFF) / 255.0f,
          static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
          static_cast<float>((colour >> 8) & 0xFF) / 255.0f};
}

// One step of a fade: alpha moves by frame_time / duration (a whole step
// when the duration is 0 or less) and the fade ends at 0 or 1.
void Advance(int& kind, float& alpha, float duration, float frame_time) {
  // The end tests below are strict, so a fade that lands exactly on its limit becomes idle one
  // update later. With duration 0, a fade-out goes from 0 to 1 in the first update while still
  // running; the second overshoots, is clamped to 1 and turns idle.
  const float step = duration > 0.0f ? frame_time / duration : 1.0f;
  if (kind == kFadeOut) {
    alpha += step;
    if (alpha > 1.0f) {
      alpha = 1.0f;
      kind = kFadeIdle;
    }
  } else if (kind == kFadeIn) {
    alpha -= step;
    if (alpha < 0.0f) {
      alpha = 0.0f;
      kind = kFadeIdle;
    }
  }
}

void DrawColourOverScreen(float r, float g, float b, float a) {
  SetShaderKind(kShaderAlphaBlend);
  SetBlendMode(kSpriteColoured);
  const SpriteRect whole = {0, 0, 1.0f, 1, 1, r, g, b, a};
  DrawSprite(&whole, 0.0f);
  SetShaderKind(kShaderOpaqueCopy);
}

// Read when a screen fade or cross-fade starts, so switching it does not alter one already
// running. CFadeInst does not consult it.
bool g_fades_one_step = false;

float Duration(float duration) { return g_fades_one_step ? 0.0f : duration; }

// A cross-fade also runs as kFadeIn, so a fade-in starter called during one returns true and
// changes nothing.
bool StartScreen(int kind, Rgb colour, float duration, float max_alpha) {
  // A starter of the running direction leaves the fade alone.
  if (g_fade.kind == kind) return true;
  g_fade.kind = kind;
  // Alpha starts at the end that belongs to the direction, not at its present value: a fade-in
  // that interrupts a fade-out at 0.3 jumps to 1.
  g_fade.alpha = kind == kFadeOut ? 0.0f : 1.0f;
  g_fade.r = colour.r;
  g_fade.g = colour.g;
  g_fade.b = colour.b;
  g_fade.duration = Duration(duration);
  g_fade.max_alpha = max_alpha;
  // A colour fade takes over from a cross-fade, since the mode decides which draw function acts.
  g_fade.cross_fade_mode = 0;
  return true;
}

}  // namespace

const ScreenFadeState& GetScreenFadeState() { return g_fade; }

int InitScreenFade() {
  g_fade.kind = kFadeIdle;
  g_fade.duration = 0;
  g_fade.alpha = 0;
  g_fade.max_alpha = 1.0f;
  g_fade.enabled = 1;
  g_fade.scene_draws_cross_fade = 0;
  g_fade.cross_fade_tex.Release();
  return g_fade.cross_fade_tex.Create(GetScreenWidth(), GetScreenHeight(), "CrossFadeTex", true,
                                      kTextureFormatA8R8G8B8, 1, 0);
}

void ReleaseCrossFadeTexture() {
  g_fade.cross_fade_tex.Release();
  // Updates and draws test this flag, so the released texture is not drawn afterwards.
  g_fade.enabled = 0;
}

void UpdateScreenFade(float frame_time) {
  // Frames without elapsed time must stop here, because with a duration of 0 Advance would still
  // take a whole step.
  if (frame_time <= 0.0f || !g_fade.enabled) return;
  Advance(g_fade.kind, g_fade.alpha, g_fade.duration, frame_time);
}

void DrawScreenFade() {
  // The kind is not tested: a finished fade-out is idle with alpha 1 and keeps the screen covered
  // until a fade-in or StopScreenFade.
  if (!g_fade.enabled || g_fade.alpha == 0.0f || g_fade.cross_fade_mode != 0) return;
  DrawColourOverScreen(g_fade.r, g_fade.g, g_fade.b, g_fade.alpha * g_fade.max_alpha);
}

void DrawCrossFade() {
  if (!g_fade.enabled || g_fade.alpha == 0.0f || g_fade.cross_fade_mode == 0) return;
  if (!g_fade.captured) {
    // The old screen is still in the target on the first frame: keep it.
    g_fade.cross_fade_tex.CaptureScreen(0, 0, 0, 0, 0);
    g_fade.captured = 1;
    // Nothing is drawn on this frame, as the target still shows the image just captured.
    return;
  }
  SetShaderKind(kShaderAlphaBlend);
  SetZFunc(kZFuncAlways);
  SetZWrite(false);
  SetBlendMode(kSpriteTextured);
  BindTexture(&g_fade.cross_fade_tex, 0, 0);
  // Alpha is the weight of the old image, so the new scene shows through as it falls: 0.5 with a
  // max_alpha of 0.8 draws at 0.4.
  const SpriteParams whole = {0, 0, 1.0f, 1, 1, 0, 1, 0, 1, 1, 1, 1, g_fade.alpha * g_fade.max_alpha};
  DrawSpriteEx(&whole, 0.0f);
  SetShaderKind(kShaderOpaqueCopy);
  // Restores the depth test and depth writes that the sprite states turned off, for whatever is
  // drawn next.
  SetZFunc(kZFuncLessEqual);
  SetZWrite(true);
}

bool StartScreenFadeOut(float duration, float max_alpha) {
  return StartScreen(kFadeOut, kBlack, duration, max_alpha);
}
bool StartScreenFadeIn(float duration, float max_alpha) {
  return StartScreen(kFadeIn, kBlack, duration, max_alpha);
}
bool StartScreenFadeOutWhite(float duration, float max_alpha) {
  return StartScreen(kFadeOut, kWhite, duration, max_alpha);
}
bool StartScreenFadeInWhite(float duration, float max_alpha) {
  return StartScreen(kFadeIn, kWhite, duration, max_alpha);
}
bool StartScreenFadeOutColor(float duration, uint32_t colour, float max_alpha) {
  return StartScreen(kFadeOut, Unpack(colour), duration, max_alpha);
}
bool StartScreenFadeInColor(float duration, uint32_t colour, float max_alpha) {
  return StartScreen(kFadeIn, Unpack(colour), duration, max_alpha);
}

// Replaces whatever fade is running, even another cross-fade. Clearing captured makes the next
// DrawCrossFade take a new image.
bool StartCrossFade(float duration, float max_alpha) {
  g_fade.kind = kFadeIn;
  g_fade.alpha = 1.0f;
  g_fade.r = g_fade.g = g_fade.b = 1.0f;
  g_fade.duration = Duration(duration);
  g_fade.max_alpha = max_alpha;
  g_fade.cross_fade_mode = 1;
  g_fade.captured = 0;
  return true;
}

void SetScreenFadesOneStep(bool on) { g_fades_one_step = on; }

void StopScreenFade() {
  g_fade.kind = kFadeIdle;
  // Zero alpha also removes the overlay at once, where ending the fade alone would leave it on
  // screen.
  g_fade.alpha = 0;
}

// Idle counts as done, so this is true even when no fade has been started. The exact comparison
// with 1 catches the update in which alpha lands on its limit but the kind has not yet turned
// idle.
bool IsScreenFadeOutDone() { return g_fade.kind == kFadeIdle || g_fade.alpha == 1.0f; }
bool IsScreenFadeInDone() { return g_fade.kind == kFadeIdle || g_fade.alpha == 0.0f; }
bool IsScreenFadeIdle() { return g_fade.kind == kFadeIdle; }
bool IsScreenFadingOut() { return g_fade.kind == kFadeOut; }
bool IsScreenFadingIn() { return g_fade.kind == kFadeIn; }
bool IsColorFadeActive() { return g_fade.cross_fade_mode == 0 && g_fade.kind != kFadeIdle; }

void SetSceneDrawsCrossFade(bool on) { g_fade.scene_draws_cross_fade = on ? 1 : 0; }
bool IsSceneDrawingCrossFade() { return g_fade.scene_draws_cross_fade != 0; }

namespace {
std::atomic<int> g_cross_fade_texture_phase{0};
}

void SetCrossFadeTexturePhase(int phase) {
  const int current = g_cross_fade_texture_phase.load(std::memory_order_relaxed);
  // The check is on the stored phase, not the new one. Once a value outside 0..2 has been stored,
  // later calls are ignored: after 3, a call with 0 leaves 3 in place.
  if (current < 0 || current > 2) return;
  g_cross_fade_texture_phase.store(phase, std::memory_order_relaxed);
}

int GetCrossFadeTexturePhase() { return g_cross_fade_texture_phase.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------- instances

void CFadeInst::Clear() {
  kind_ = 0;
  r_ = g_ = b_ = 0;
  duration_ = 0;
  alpha_ = 0;
  max_alpha_ = 0;
  enabled_ = 0;
}

// Unlike Clear, this leaves the instance enabled with full max_alpha, ready for a fade; the colour
// stays until Start sets it.
void CFadeInst::Reset() {
  kind_ = kFadeIdle;
  duration_ = 0;
  alpha_ = 0;
  max_alpha_ = 1.0f;
  enabled_ = 1;
}

void CFadeInst::Disable() { enabled_ = 0; }

void CFadeInst::Update(float frame_time) {
  if (!enabled_) return;
  Advance(kind_, alpha_, duration_, frame_time);
}

void CFadeInst::Draw() {
  if (!enabled_ || alpha_ == 0.0f) return;
  DrawColourOverScreen(r_, g_, b_, alpha_ * max_alpha_);
}

// One level fills all three channels, 0 for black and 1 for white. Asking for the direction
// already running changes nothing, not even the duration.
bool CFadeInst::Start(int kind, float level, float duration, float max_alpha) {
  if (kind_ == kind) return true;
  r_ = g_ = b_ = level;
  duration_ = duration;
  max_alpha_ = max_alpha;
  if (duration == 0.0f) {
    // No time to fade: the end state at once.
    kind_ = kFadeIdle;
    // Draw looks at alpha and not at the kind, so an instant fade-out covers the screen although
    // it is already idle.
    alpha_ = kind == kFadeOut ? 1.0f : 0.0f;
  } else {
    kind_ = kind;
    alpha_ = kind == kFadeOut ? 0.0f : 1.0f;
  }
  return true;
}

bool CFadeInst::FadeOut(float duration, float max_alpha) {
  return Start(kFadeOut, 0.0f, duration, max_alpha);
}
bool CFadeInst::FadeIn(float duration, float max_alpha) { return Start(kFadeIn, 0.0f, duration, max_alpha); }
bool CFadeInst::FadeOutWhite(float duration, float max_alpha) {
  return Start(kFadeOut, 1.0f, duration, max_alpha);
}
bool CFadeInst::FadeInWhite(float duration, float max_alpha) {
  return Start(kFadeIn, 1.0f, duration, max_alpha);
}
