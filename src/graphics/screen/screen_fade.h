#pragma once
// Screen fades: the one program-wide fade of the whole screen to a colour
// and back, the cross-fade from a frozen copy of the last screen into the
// new one, and fade instances that scenes and menus keep for a layer of
// their own.
//
// Alpha 1 means the colour covers the screen. Durations are in the unit of
// the frame time handed to the updates (the system task passes
// GetFrameTime, so they count frames of 1/30 s); 0 or less is one step.
// Starters and queries run in update passes, drawing on the draw thread;
// the state is shared without a lock.
#include <cstdint>

#include "graphics/texture/texture.h"

// Fade kinds.
constexpr int kFadeIdle = -1;
constexpr int kFadeOut = 0;  // alpha rising towards 1
constexpr int kFadeIn = 1;   // alpha falling towards 0

struct ScreenFadeState {
  CTexture cross_fade_tex;  // one render target of the screen size
  int kind = kFadeIdle;
  float r = 0, g = 0, b = 0;
  float duration = 0;
  float alpha = 0;
  float max_alpha = 1.0f;  // the drawn alpha is alpha x max_alpha
  uint8_t enabled = 0;     // set while the cross-fade texture exists
  uint8_t captured = 0;    // the cross-fade's screen copy has been taken
  // Set while the story-scene player exists: it draws the cross-fade in
  // its own pass, and the system task leaves it out.
  uint8_t scene_draws_cross_fade = 0;
  int cross_fade_mode = 0;  // 1 while the fade is a cross-fade
};
const ScreenFadeState& GetScreenFadeState();

// Kind idle, alpha 0, maximum alpha 1, enabled; makes the cross-fade
// texture ("CrossFadeTex", a 24-bit render target of the screen size).
// The texture's create result.
int InitScreenFade();
void ReleaseCrossFadeTexture();

void UpdateScreenFade(float frame_time);
// The colour fade over the whole screen (not during a cross-fade).
void DrawScreenFade();
// The first call after StartCrossFade copies the screen and draws nothing;
// later ones draw the copy over the scene at the fade's alpha.
void DrawCrossFade();

// Starters (duration, maximum alpha); true. A fade-out starter does
// nothing while a fade out runs, a fade-in starter nothing while a fade in
// runs. Packed colours are 0xRRGGBBAA; the low byte is not used.
bool StartScreenFadeOut(float duration, float max_alpha);
bool StartScreenFadeIn(float duration, float max_alpha);
bool StartScreenFadeOutWhite(float duration, float max_alpha);
bool StartScreenFadeInWhite(float duration, float max_alpha);
bool StartScreenFadeOutColor(float duration, uint32_t colour, float max_alpha);
bool StartScreenFadeInColor(float duration, uint32_t colour, float max_alpha);
// A fade in from the captured screen; starts whatever runs.
bool StartCrossFade(float duration, float max_alpha);
void StopScreenFade();
// For runs whose subject is not a fade (the program's --skip-fades): while
// set, every starter above takes one step, whatever its duration.
void SetScreenFadesOneStep(bool on);

bool IsScreenFadeOutDone();
bool IsScreenFadeInDone();
bool IsScreenFadeIdle();
bool IsScreenFadingOut();
bool IsScreenFadingIn();
bool IsColorFadeActive();

// The story-scene player's switch: while set, the system task does not
// draw the cross-fade.
void SetSceneDrawsCrossFade(bool on);
bool IsSceneDrawingCrossFade();

// When the game flow draws its copy of the screen back over the whole
// screen: 0 never, 1 in the system task's draw pass, 2 in its post-draw
// pass. The stage and the flows set it; the flow's system task reads it
// on the draw thread. A phase outside 0..2, once stored, stops further
// changes.
void SetCrossFadeTexturePhase(int phase);
int GetCrossFadeTexturePhase();

// A fade of one layer, kept, updated and drawn by its owner. A new
// instance is neither reset nor enabled: it does not advance or draw.
class CFadeInst {
 public:
  CFadeInst() { Clear(); }
  virtual ~CFadeInst() { Clear(); }

  void Reset();
  void Disable();
  void Update(float frame_time);
  void Draw();
  // As the screen starters, except that a duration of 0 finishes at once.
  bool FadeOut(float duration, float max_alpha);
  bool FadeIn(float duration, float max_alpha);
  bool FadeOutWhite(float duration, float max_alpha);
  bool FadeInWhite(float duration, float max_alpha);

  bool IsFadeOutDone() const { return kind_ == kFadeIdle || alpha_ == 1.0f; }
  bool IsIdle() const { return kind_ == kFadeIdle; }
  bool IsFadingOut() const { return kind_ == kFadeOut; }
  bool IsFadingIn() const { return kind_ == kFadeIn; }
  int GetKind() const { return kind_; }
  float GetAlpha() const { return alpha_; }
  bool IsEnabled() const { return enabled_ != 0; }

 private:
  void Clear();
  bool Start(int kind, float level, float duration, float max_alpha);

  int kind_;
  float r_, g_, b_;
  float duration_;
  float alpha_;
  float max_alpha_;
  uint8_t enabled_;
};
