/*
 * Runs one zoom blur from a captured screen image. Start fixes the fade rate and sizes, Update
 * moves alpha and time on, and Draw captures if needed and lays the scaled copies over the screen.
 * Init must have made the texture before Draw captures into it.
 */
#include "graphics/screen/blur.h"

#include <cmath>

#include "graphics/device/device.h"
#include "graphics/draw/primitive.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"

namespace {

CBlur g_blur;

constexpr float kPi = 3.14159265358979f;

}  // namespace

CBlur* GetBlur() { return &g_blur; }

CBlur::~CBlur() {
  Clear();
  texture_.Release();
}

void CBlur::Clear() {
  // The duration becomes 0 here, but Draw's division by it is not reached while active_ is 0.
  active_ = captured_ = recapture_ = 0;
  alpha_ = alpha_step_ = base_scale_ = amplitude_ = duration_ = elapsed_ = 0;
  copies_ = 0;
  colour_ = {0, 0, 0, 0};
}

void CBlur::Init() {
  Clear();
  texture_.Release();
  texture_.Create(GetScreenWidth(), GetScreenHeight(), "BlurTex", true, kTextureFormatA8R8G8B8, 1, 0);
}

void CBlur::Release() {
  texture_.Release();
  Clear();
}

const Float4* CBlur::SetColour(const Float4* colour) {
  colour_ = colour != nullptr ? *colour : Float4{1, 1, 1, 1};
  return &colour_;
}

void CBlur::SetDuration(float duration) {
  // 0 would divide the alpha by nothing and a negative length would make
  // it rise for ever: both become one unit.
  duration_ = duration > 0.0f ? duration : 1.0f;
}

// The colour is left alone: after Init it is all zeros until SetColour is called.
bool CBlur::Start(float duration, float amplitude, float alpha, float base_scale, int copies,
                  bool recapture) {
  if (active_) return false;
  // The duration is settled before the step is taken from it.
  SetDuration(duration);
  alpha_ = alpha;
  // An alpha of 0.5 over a duration of 10 loses 0.05 per update.
  alpha_step_ = alpha / duration_;
  base_scale_ = base_scale;
  amplitude_ = amplitude;
  captured_ = 0;
  recapture_ = recapture ? 1 : 0;
  active_ = 1;
  elapsed_ = 0;
  copies_ = copies > 0 ? copies : 1;
  return true;
}

void CBlur::Update(float frame_time) {
  if (!active_) return;
  alpha_ -= alpha_step_;
  elapsed_ += frame_time;
  if (alpha_ < 0.0f) active_ = 0;
}

void CBlur::Draw() {
  if (!active_) return;
  const float r = colour_.x, g = colour_.y, b = colour_.z, a = alpha_;
  // Vertex type 0: x, y, z, u, v, r, g, b, a; a strip over clip space.
  const float quad[4][9] = {
      {1, 1, 0, 1, 0, r, g, b, a},
      {1, -1, 0, 1, 1, r, g, b, a},
      {-1, 1, 0, 0, 0, r, g, b, a},
      {-1, -1, 0, 0, 1, r, g, b, a},
  };
  // Captured before any copy is drawn, so this frame's copies are not in the image. Without
  // recapture, the first image serves the whole blur.
  if (!captured_ || recapture_) {
    texture_.CaptureScreen(0, 0, 0, 0, 0);
    captured_ = 1;
  }
  // Half a sine wave: with amplitude 0.2, duration 10 and elapsed 5, extra is 0.2. Four copies
  // then step by 0.05, and a base of 1 gives scales 1, 1.05, 1.1 and 1.15.
  const float extra = amplitude_ * std::sin(kPi * elapsed_ / duration_);
  const float step = extra / static_cast<float>(copies_);

  Matrix44 m;
  SetIdentityMatrix(&m);
  SetPrimitiveViewMatrix(&m);
  SetPrimitiveProjMatrix(&m);
  const int shader_kind = GetShaderKind();
  SetShaderKind(0);
  SetCullMode(2);
  SetPrimitiveVertexType(kPrimitiveTextured);
  ResetAlphaTest();
  for (int i = 0; i < copies_; ++i) {
    SetUniformScalingMatrix(&m, base_scale_ + static_cast<float>(i) * step);
    SetPrimitiveWorldMatrix(&m);
    BindTexture(&texture_, 0, 0);
    DrawPrimitives(quad, 4);
  }
  // The caller's shader kind is put back, while the cull mode returns to a fixed 1, the value
  // ResetRenderStates uses.
  SetShaderKind(shader_kind);
  SetCullMode(1);
}
