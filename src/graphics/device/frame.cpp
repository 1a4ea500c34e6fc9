/*
 * Draws each frame into the main colour and depth surfaces, copies the result to the back buffer,
 * presents it and waits until the next frame is due. BeginFrameTarget saves the back buffer and
 * binds the main surfaces, ComposeFrame switches back to the saved buffer and draws the main
 * texture there, and EndFrameTarget gives the reference up, so they must run in that order.
 * g_target holds the surfaces and the bound flag that the task hooks at the end use to bind once a
 * frame.
 */
#include "graphics/device/frame.h"

#include <thread>

#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "platform/core/clock.h"

namespace {

using qv::gfx::GfxResult;

// An alias for shared state, so changes made here are seen by other users of GetPacingState.
PacingState& g_pacing = GetPacingState();

// colour and depth are plain pointers that are not released here; saved_back_buffer is a held
// reference that must be released before it is overwritten.
struct MainTarget {
  qv::gfx::Surface* colour = nullptr;
  qv::gfx::Surface* depth = nullptr;
  bool bound = false;
  bool with_depth = false;
  qv::gfx::Surface* saved_back_buffer = nullptr;
} g_target;

// Waiting by reading the clock in a loop would keep a core busy for the
// whole frame. Most of the wait is slept instead; the last stretch, where a
// sleep could overshoot the frame, is yielded through. A test's clock only
// moves when it is read, so nothing sleeps then.
constexpr float kSpinMicros = 200.0f;

// Takes the time left in microseconds: 5000 sleeps for 4800, while 200 or less, even a negative
// value, only yields.
void WaitBeforeNextReading(float remaining_micros) {
  if (IsFrameClockReplaced()) return;
  if (remaining_micros > kSpinMicros) {
    qv::platform::SleepMicros(static_cast<uint64_t>(remaining_micros - kSpinMicros));
  } else {
    std::this_thread::yield();
  }
}

// Waits for the frame to be due and sets factor, the frame's length in target periods. Lateness is
// time overrun by earlier frames, which shortens the next wait.
void Pace() {
  if (IsFixedStep()) {
    // One period a frame, whatever the frame took: no lateness carried,
    // no wait.
    StepFixedClock();
    g_pacing.last_time = FrameTimeNow();
    g_pacing.factor = 1.0f;
    g_pacing.lateness = 0;
    g_pacing.first_frame = false;
    return;
  }
  const uint64_t prev = g_pacing.last_time;
  uint64_t now = FrameTimeNow();
  g_pacing.last_time = now;
  // There is no earlier frame to measure against, so this one only sets the reference time.
  if (g_pacing.first_frame) {
    g_pacing.factor = 1.0f;
    g_pacing.first_frame = false;
    return;
  }
  const float period = 1000000.0f / static_cast<float>(GetTargetFrameRate());
  const int32_t whole_period = static_cast<int32_t>(period);
  uint64_t elapsed = 0;
  for (;;) {
    elapsed = now - prev;
    // An elapsed time of 0 means the clock has not moved yet; read it again instead of computing a
    // factor of 0.
    if (elapsed != 0) {
      g_pacing.factor = static_cast<float>(elapsed) / period;
      // At 60 frames a second the period is about 16667. With a lateness of 4000 the frame is due
      // after 12667 microseconds, and the new lateness is 4000 + 12667 - 16666 = 1.
      const float due = static_cast<float>(static_cast<int64_t>(elapsed) + g_pacing.lateness) / period;
      if (due >= 1.0f) break;
    }
    WaitBeforeNextReading(period - static_cast<float>(static_cast<int64_t>(elapsed) + g_pacing.lateness));
    now = FrameTimeNow();
    g_pacing.last_time = now;
  }
  // Debt above one period is dropped, not paid back over many frames; this frame's own overrun is
  // then added and the sum kept between 0 and three periods.
  int64_t lateness = static_cast<float>(g_pacing.lateness) > period ? 0 : g_pacing.lateness;
  lateness += static_cast<int64_t>(elapsed) - whole_period;
  if (lateness < 0) lateness = 0;
  if (lateness > 3 * static_cast<int64_t>(whole_period)) lateness = 3 * static_cast<int64_t>(whole_period);
  g_pacing.lateness = static_cast<int32_t>(lateness);
  // Keeps the step between 1 and 3 periods: a frame shortened to catch up still counts as a whole
  // one, and a long stall counts as three.
  if (g_pacing.factor < 1.0f) g_pacing.factor = 1.0f;
  if (g_pacing.factor > 3.0f) g_pacing.factor = 3.0f;
}

}  // namespace

void InitPacingState() {
  g_target.bound = false;
  g_pacing.first_frame = true;
  g_pacing.present_enabled = true;
  g_pacing.last_time = FrameTimeNow();
  g_pacing.lateness = 0;
  g_pacing.factor = 1.0f;
  if (g_target.saved_back_buffer != nullptr) g_target.saved_back_buffer->Release();
  g_target.saved_back_buffer = nullptr;
}

void SetMainTargetSurfaces(qv::gfx::Surface* colour, qv::gfx::Surface* depth) {
  g_target.colour = colour;
  g_target.depth = depth;
}

bool IsMainTargetBound() { return g_target.bound; }
void MarkMainTargetUnbound() { g_target.bound = false; }

namespace {
// Without depth the depth surface is unbound, not left as it was. A null colour surface leaves the
// current render target in place.
void BindMainSurfaces(bool with_depth) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  if (g_target.colour != nullptr) device->SetRenderTarget(0, g_target.colour);
  device->SetDepthStencilSurface(with_depth ? g_target.depth : nullptr);
}
}  // namespace

void BeginFrameTarget() {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  device->BeginScene();
  if (g_target.saved_back_buffer != nullptr) g_target.saved_back_buffer->Release();
  g_target.saved_back_buffer = nullptr;
  // Must come before the main surfaces are bound, or the main target would be saved in place of
  // the back buffer.
  device->GetRenderTarget(0, &g_target.saved_back_buffer);
  BindMainSurfaces(true);
}

void EndFrameTarget() {
  if (g_target.saved_back_buffer != nullptr) g_target.saved_back_buffer->Release();
  g_target.saved_back_buffer = nullptr;
  if (qv::gfx::Device* device = GetDevice()) device->EndScene();
}

// Unlike BeginFrameTarget, this does not save the back buffer.
void BeginSceneDefault() {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  device->BeginScene();
  BindMainSurfaces(true);
}

// Returns -1 and changes nothing when the target is already bound, even if with_depth differs from
// the earlier call.
int BindMainRenderTarget(bool with_depth) {
  if (g_target.bound) return -1;
  g_target.with_depth = with_depth;
  BindMainSurfaces(with_depth);
  ResetRenderStateCache();
  g_target.bound = true;
  return 0;
}

void BindMainTargetForDrawing() {
  if (g_target.bound) return;
  BindMainSurfaces(true);
  g_target.with_depth = true;
  ResetRenderStateCache();
  g_target.bound = true;
}

void ClearMainTarget() {
  if (qv::gfx::Device* device = GetDevice()) {
    device->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, 0xff000000u, 1.0f,
                  0);
  }
}

void ResetRenderStateCache() { ForgetTextureBindings(); }

// Writes left, right, top and bottom as fractions of the screen. Ratios within 0.05 of 16:9 fill
// it, so 1366 x 768 gets no bars. 1920 x 1200 gives a = 0.45, so top 0.05 and bottom 0.95; 2560 x
// 1080 gives b = 0.375, so left 0.125 and right 0.875.
int Fit16x9Viewport(float out[4], float width, float height) {
  out[0] = 0.0f;
  out[1] = 1.0f;
  out[2] = 0.0f;
  out[3] = 1.0f;
  const float ratio = width / height;
  if (ratio < 1.7277778f) {
    const float a = width * 0.0625f * 9.0f / height * 0.5f;
    out[2] = 0.5f - a;
    out[3] = 0.5f + a;
  } else if (ratio > 1.8277777f) {
    const float b = height / 9.0f * 16.0f / width * 0.5f;
    out[0] = 0.5f - b;
    out[1] = 0.5f + b;
  }
  return 1;
}

void ComposeFrame() {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  if (g_target.saved_back_buffer != nullptr) device->SetRenderTarget(0, g_target.saved_back_buffer);
  BindMainTextureForComposite();
  float left = 0.0f, right = 1.0f, top = 0.0f, bottom = 1.0f;
  if (IsLetterboxed()) {
    float fit[4];
    // The fit array is ordered left, right, top, bottom, while DrawOpaqueQuad takes left, top,
    // right, bottom.
    Fit16x9Viewport(fit, static_cast<float>(GetDesktopWidth()), static_cast<float>(GetDesktopHeight()));
    left = fit[0];
    right = fit[1];
    top = fit[2];
    bottom = fit[3];
  }
  DrawOpaqueQuad(left, top, right, bottom);
}

void DrawOpaqueQuad(float left, float top, float right, float bottom) {
  const Vertex2D quad[4] = {
      {left, top, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {right, top, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {left, bottom, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
      {right, bottom, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
  };
  // The caller's preset bank is put back afterwards; the shader kind is set to 0 and the blend
  // mode stays at 0, whatever they were before.
  const int saved_bank = GetBlendPresetBank();
  SetBlendPresetBank(0);
  SetShaderKind(4);
  SetBlendMode(0);
  DrawScreenVertices(quad, 4, false);
  SetBlendPresetBank(saved_bank);
  SetShaderKind(0);
}

// Returns -1 only for a lost device. The two other errors handled here set error bit 0 and still
// return 0, as does a frame with presenting switched off.
int PresentFrame() {
  qv::gfx::Device* device = GetDevice();
  if (g_pacing.present_enabled && device != nullptr) {
    GfxResult r = device->Present();
    if (r == GfxResult::kDeviceLost) return -1;
    if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
  }
  return 0;
}

// Call once a frame: a second call would switch back to the dynamic vertex buffer the frame has
// just filled.
void PaceFrame() {
  RefreshDepthStencilReference();
  SwitchDynamicVertexBuffer();
  Pace();
}

namespace {
void FrameStart() {
  if (qv::gfx::Device* device = GetDevice()) device->AcquireContext();
  ClearRenderErrorFlags();
}
// Binding comes first because the clear acts on whatever target is bound.
void BeginDraw() {
  BindMainTargetForDrawing();
  ClearMainTarget();
  ShaderControlBeginDraw();
}
void FrameEnd() {
  // Makes the next BeginDraw bind the main surfaces again.
  MarkMainTargetUnbound();
  if (qv::gfx::Device* device = GetDevice()) device->ReleaseContext();
}
}  // namespace

TaskDrawHooks RendererTaskDrawHooks() {
  return {
      .frame_start = &FrameStart,
      .begin_draw = &BeginDraw,
      .end_draw = &ShaderControlEndDraw,
      .frame_end = &FrameEnd,
  };
}
