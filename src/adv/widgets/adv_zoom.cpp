/*
 * Steps a timed scale and a flipping offset once per Update, and turns the scale into a picture at
 * draw time. ZoomTo, ZoomBack and StartShake only set up state; StepZoom and StepShake advance it,
 * Draw reads the scale and GetShakeOffset hands out the offset. Zoom and shake share no fields, so
 * either can start or end without touching the other. Init has to come before the first Draw,
 * since it creates the texture that Draw copies the screen into.
 */
#include "adv/widgets/adv_zoom.h"

#include "graphics/device/device.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

// One draw of the program's generator: odd gives -1, even +1.
float RandomSign() { return (GetGameRandom()->NextPositive() & 1) != 0 ? -1.0f : 1.0f; }

// x, y, z of v made `length` long; w kept. A zero vector stays zero.
Float4 ScaledDirection(const Float4& v, float length) {
  Float4 n;
  NormalizeVector3(&n, &v);
  return {n.x * length, n.y * length, n.z * length, v.w};
}

}  // namespace

void AdvScreenZoom::Init() {
  shake_kind_ = 0;
  shake_time_left_ = shake_amplitude_ = shake_decay_ = 0.0f;
  shake_counter_ = shake_period_ = 0;
  shaking_ = false;
  target_ = scale_ = start_ = 1.0f;
  elapsed_ = duration_ = 0.0f;
  zoom_state_ = kZoomIdle;
  zooming_ = false;
  shake_offset_ = {0.0f, 0.0f, 0.0f, 1.0f};
  // A copy held from an earlier scene stays (Create refuses a second one).
  screen_copy_.Create(GetScreenWidth(), GetScreenHeight(), "ZoomTex", true, kTextureFormatA8R8G8B8, 1, 0);
}

void AdvScreenZoom::Release() { screen_copy_.Release(); }

void AdvScreenZoom::ZoomTo(float target, float duration) {
  // Both take the old target, so interrupting a zoom jumps: a ZoomTo from 1 to 2 cut off at 1.5
  // puts the scale at 2 before the new move begins.
  start_ = scale_ = target_;
  target_ = target;
  elapsed_ = 0.0f;
  duration_ = duration;
  zooming_ = true;
  zoom_state_ = kZooming;
}

void AdvScreenZoom::ZoomBack(float duration) {
  start_ = scale_ = target_;
  target_ = 1.0f;
  elapsed_ = 0.0f;
  duration_ = duration;
  zooming_ = true;
  zoom_state_ = kZoomReturning;
}

void AdvScreenZoom::StartShake(int32_t kind, float amplitude, float duration, int32_t period, float decay) {
  Float4 direction = {0.0f, 0.0f, 0.0f, 1.0f};
  if (kind == kShakeVertical) {
    direction.y = 1.0f;
  } else if (kind == kShakeHorizontal) {
    direction.x = 1.0f;
  } else if (kind == kShakeDiagonal) {
    direction.x = RandomSign();
    direction.y = RandomSign();
    NormalizeVector3(&direction, &direction);
  }
  shake_offset_ = {direction.x * amplitude, direction.y * amplitude, direction.z * amplitude, direction.w};
  shake_kind_ = kind;
  shake_amplitude_ = amplitude;
  shake_time_left_ = duration;
  shake_decay_ = decay;
  shake_period_ = period;
  shake_counter_ = 0;
  shaking_ = true;
}

void AdvScreenZoom::Update() {
  const float dt = GetFrameFactor();
  StepZoom(dt);
  StepShake(dt);
}

void AdvScreenZoom::StepZoom(float dt) {
  if (!zooming_ || zoom_state_ == kZoomHolding) return;
  elapsed_ += dt;
  if (elapsed_ >= duration_) {
    elapsed_ = duration_;
    if (zoom_state_ == kZooming) {
      zoom_state_ = kZoomHolding;
    } else {
      zoom_state_ = kZoomIdle;
      zooming_ = false;
    }
  }
  // With a zero duration the division would be zero by zero; taking 1 puts the scale on its target
  // in the first step.
  const float t = duration_ == 0.0f ? 1.0f : elapsed_ / duration_;
  scale_ = start_ + (target_ - start_) * t;
}

void AdvScreenZoom::StepShake(float dt) {
  if (shake_time_left_ <= 0.0f || !shaking_) {
    shaking_ = false;
    shake_offset_ = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  Float4 v = shake_offset_;
  // The counter starts at 0, so the first step flips too: amplitude 8 with decay 0.5 starts at +8
  // and stands at -4 after one step, and period 3 flips again at counters 3 and 6.
  if (shake_period_ == 0 || shake_counter_ % shake_period_ == 0) {
    if (shake_kind_ == kShakeVertical) {
      v.y = -v.y;
    } else if (shake_kind_ == kShakeHorizontal) {
      v.x = -v.x;
    } else if (shake_kind_ == kShakeDiagonal) {
      v.x = -v.x;
      v.y = -v.y;
    }
    if (shake_decay_ != 0.0f) shake_amplitude_ *= shake_decay_;
    // An unknown kind started from the zero vector, which stays zero here
    // instead of turning into NaN positions for everything that shakes.
    v = ScaledDirection(v, shake_amplitude_);
  }
  shake_time_left_ -= dt;
  shake_offset_ = v;
  ++shake_counter_;
}

void AdvScreenZoom::Draw() {
  if (!zooming_) return;
  // The copy is taken before the black rectangle is drawn, or the rectangle would be part of it.
  screen_copy_.CaptureScreen(0, 0, 0, 0, 0);
  if (scale_ < 1.0f) {
    SetBlendMode(kSpriteColoured);
    const SpriteRect black = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    DrawSprite(&black, 0.0f);
  }
  SetBlendMode(kSpriteTextured);
  BindTexture(&screen_copy_, 0, 0);
  // Half of the size difference goes to each side: scale 2 gives -0.5 and scale 0.5 gives 0.25, so
  // the centre stays put.
  const float corner = -(scale_ - 1.0f) * 0.5f;
  const SpriteParams copy = {corner, corner, 1.0f, scale_, scale_, 0.0f, 1.0f,
                             0.0f,   1.0f,   1.0f, 1.0f,   1.0f,   1.0f};
  DrawSpriteEx(&copy, 0.0f);
}
