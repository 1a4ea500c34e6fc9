#pragma once
// The story scene's screen zoom and shake. The zoom enlarges (or shrinks)
// the whole finished picture about the screen centre: Draw copies the
// screen into a texture of the screen size and lays it back scaled. The
// shake draws nothing: it keeps an offset that the portraits and the
// background layers add to their positions while it runs.
//
// Durations count nominal frames (GetFrameFactor per Update). A zoom goes
// idle -> zooming (ZoomTo) -> holding at its target, drawn every frame;
// only a ZoomBack that has run out makes it idle again. A new zoom starts
// at the previous target, not at the scale reached so far.
//
// Lifecycle: Init with the scene player's reset (creates the screen copy),
// Update and Draw every frame of the scene, Release with the player's
// release. Threads: Update and the starts in the scene's update pass,
// Draw on the drawing thread; the render lock keeps them apart.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "system/vector_math.h"

class AdvScreenZoom {
 public:
  enum ShakeKind : int32_t { kShakeVertical = 0, kShakeHorizontal = 1, kShakeDiagonal = 2 };
  enum ZoomState : int32_t { kZoomIdle = 0, kZooming = 1, kZoomHolding = 2, kZoomReturning = 3 };

  // Every field to its rest value; the screen copy ("ZoomTex", one render
  // target of the screen size) is created unless it is held already.
  void Init();
  void Release();

  void ZoomTo(float target, float duration);
  void ZoomBack(float duration);
  // Kind 0 vertical, 1 horizontal, 2 a random diagonal (two draws of the
  // program's generator, x first); any other kind keeps a zero offset.
  // The offset flips every `period`-th step (0: every step), and each flip
  // multiplies the amplitude by `decay` unless it is 0.
  void StartShake(int32_t kind, float amplitude, float duration, int32_t period, float decay);

  // StepZoom, then StepShake.
  void Update();
  // Nothing while no zoom runs or holds. Below scale 1 the border round
  // the shrunken picture is opaque black.
  void Draw();

  bool IsZoomActive() const { return zooming_; }
  float GetScale() const { return scale_; }
  bool IsShaking() const { return shaking_; }
  void GetShakeOffset(Float4* out) const { *out = shake_offset_; }
  void SetShakeOffset(const Float4& v) { shake_offset_ = v; }

  int32_t GetZoomState() const { return zoom_state_; }
  float GetShakeAmplitude() const { return shake_amplitude_; }
  const CTexture& GetScreenCopy() const { return screen_copy_; }

  void StepZoom(float dt);
  void StepShake(float dt);

 private:
  int32_t shake_kind_ = 0;
  float shake_time_left_ = 0.0f;
  float shake_amplitude_ = 0.0f;
  float shake_decay_ = 0.0f;
  int32_t shake_counter_ = 0;
  int32_t shake_period_ = 0;
  float target_ = 1.0f;
  float scale_ = 1.0f;
  float start_ = 1.0f;
  float elapsed_ = 0.0f;
  float duration_ = 0.0f;
  int32_t zoom_state_ = kZoomIdle;
  bool shaking_ = false;
  bool zooming_ = false;
  Float4 shake_offset_ = {0.0f, 0.0f, 0.0f, 1.0f};
  CTexture screen_copy_;
};
