/*
 * Turns requests for drawing state into device calls and drops those that would repeat what the
 * device was last given. The depth, cull, blend and stencil setters compare against g_cache,
 * record the new value and pass it on through Set, while the alpha-test reference goes to the
 * device on every call. g_render holds what callers asked for: stencil operations and the
 * reference value wait there until ApplyStencil sends them. If the device's states change by
 * another route, the matching cache must be forgotten, or a setter will skip a value it believes
 * is still in place. DrawBufferPrimitives submits the draw and reports memory failures through the
 * error flags shared between threads.
 */
#include "graphics/render_state.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "graphics/device/device.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture_binding.h"
#include "graphics/viewport.h"

namespace {

using qv::gfx::RenderState;

// Cleared by the display thread, set by draws and presents, read by the
// window thread.
std::atomic<uint8_t> g_render_error_flags[8];

// Table indices start at 0, so -1 equals none of them and the first setter call after a reset gets
// through.
constexpr int kUnknown = -1;

// The values the device was last given; kUnknown makes the next setter
// reach the device.
struct RenderStateCache {
  int zfunc = kUnknown;
  int cull = kUnknown;
  int zwrite = kUnknown;
  int blend[7] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown};
  int alpha_test = kUnknown;
  int stencil_ref = kUnknown;
  int stencil[4] = {kUnknown, kUnknown, kUnknown, kUnknown};  // function, fail, depth fail, pass
} g_cache;

// Requested values, kept apart from g_cache because a request may not have reached the device yet.
// ResetRenderStates, for example, changes pending_stencil without applying it.
struct RendererState {
  float alpha_ref = 0.0f;
  int pending_stencil[4] = {};
  uint8_t stencil_ref_value = 0;
  uint8_t blend_preset_bank = 0;
  int sprite_kind = 0;
} g_render;

// Colour write mask, colour op, source, destination, alpha op, alpha source,
// alpha destination. Presets 0..4 serve shader kinds 0..4 in bank 0, 5..9
// in bank 1.
using namespace qv::gfx;
// Rows 0..2 and 5..7 share their colour columns and differ in the alpha columns. Rows 2 and 7
// darken: reverse subtract takes source times source alpha away from the target, so a target of
// 0.8 under a source of 0.5 with alpha 0.4 becomes 0.8 - 0.2 = 0.6.
constexpr uint32_t kBlendPresets[10][7] = {
    {15, kBlendOpAdd, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpRevSubtract, kBlendOne, kBlendZero},
    {15, kBlendOpAdd, kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract, kBlendOne, kBlendZero},
    {15, kBlendOpRevSubtract, kBlendSrcAlpha, kBlendOne, kBlendOpRevSubtract, kBlendOne, kBlendZero},
    {7, kBlendOpAdd, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOne, kBlendZero},
    {7, kBlendOpAdd, kBlendOne, kBlendZero, kBlendOpAdd, kBlendZero, kBlendZero},
    {15, kBlendOpAdd, kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd, kBlendSrcAlpha, kBlendDestAlpha},
    {15, kBlendOpAdd, kBlendSrcAlpha, kBlendOne, kBlendOpAdd, kBlendSrcAlpha, kBlendDestAlpha},
    {15, kBlendOpRevSubtract, kBlendSrcAlpha, kBlendOne, kBlendOpAdd, kBlendSrcAlpha, kBlendDestAlpha},
    {15, kBlendOpAdd, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOne, kBlendZero},
    {15, kBlendOpAdd, kBlendOne, kBlendZero, kBlendOpAdd, kBlendSrcAlpha, kBlendZero},
};
// The order must match the columns of kBlendPresets, because SetBlendPreset walks both tables and
// the cache with the same index.
constexpr RenderState kBlendStates[7] = {RenderState::kColorWriteEnable, RenderState::kBlendOp,
                                         RenderState::kSrcBlend,         RenderState::kDestBlend,
                                         RenderState::kBlendOpAlpha,     RenderState::kSrcBlendAlpha,
                                         RenderState::kDestBlendAlpha};

// The device is looked up on every call, and without one the request is dropped silently.
void Set(RenderState state, uint32_t value) {
  if (qv::gfx::Device* device = GetDevice()) device->SetRenderState(state, value);
}

// Index i of the depth, cull and stencil tables is the device's value i + 1.
uint32_t Code(int index) { return static_cast<uint32_t>(index + 1); }

// With the greater comparison a pixel survives when its alpha exceeds ref; one exactly equal to
// ref is discarded.
void SetAlphaTestStates(uint32_t ref, bool on) {
  Set(RenderState::kAlphaRef, ref);
  Set(RenderState::kAlphaTestEnable, on ? 1 : 0);
  Set(RenderState::kAlphaFunc, kCmpGreater);
}

// Rounds to the nearest step instead of truncating: 0.5 gives 127.5 and so 128, and 4/255 comes
// back as 4 despite float error.
uint32_t AlphaRef8(float fraction) { return static_cast<uint32_t>(std::lround(fraction * 255.0f)); }

}  // namespace

// ---------------------------------------------------------- error flags

void ClearRenderErrorFlags() {
  for (auto& f : g_render_error_flags) f.store(0, std::memory_order_relaxed);
}

// Bits are packed eight to a byte, so bit 10 is mask 4 in byte 1. The atomic OR keeps bits that
// another thread sets at the same moment, and indices outside 0..63 are ignored.
void SetRenderErrorBit(int bit) {
  if (bit >= 0 && bit < 64) {
    g_render_error_flags[bit / 8].fetch_or(static_cast<uint8_t>(1u << (bit % 8)), std::memory_order_relaxed);
  }
}

// Answers for bit 0 alone; other indices give false. Relaxed ordering is enough because the flag
// does not announce any other data.
bool GetRenderErrorBit(int bit) {
  return bit == 0 && (g_render_error_flags[0].load(std::memory_order_relaxed) & 1u) != 0;
}

// -------------------------------------------------------------- start-up

void InitRender() {
  CreateVertexDeclarations();
  InitSceneParams();
}

void InvalidateRenderCache() {
  ForgetSamplerStateCache();
  for (int& v : g_cache.blend) v = kUnknown;
  g_cache.alpha_test = kUnknown;
  ForgetBoundVertexDeclaration();
}

void ForgetTextureBindings() {
  ClearStageTextureRecords();
  InvalidateRenderCache();
}

// Until the next SetZFunc, GetZFunc answers -1, so a caller that saves and restores the depth
// function should not read it in between.
void ForgetDepthStencilCache() {
  g_cache.zfunc = g_cache.cull = g_cache.zwrite = kUnknown;
  g_cache.stencil_ref = kUnknown;
  for (int& v : g_cache.stencil) v = kUnknown;
}

void ResetRenderStates() {
  // The cache is emptied first so that the depth and cull setters below reach the device even when
  // their values look unchanged.
  ForgetDepthStencilCache();
  SetShaderKind(0);
  SetZFunc(3);
  SetZWrite(true);
  Set(RenderState::kColorWriteEnable, 15);
  SetBlendPresetBank(1);
  SetCullMode(1);
  SetUiOverlayFlag(0);
  // Only stored here; the device receives these operations at the next ApplyStencil.
  SetStencilOps(kZFuncAlways, 0, 0, 1);
  // The stored fraction and the literal 4 on the next line describe the same reference, so a later
  // SetAlphaTestEnable sends 4 again.
  g_render.alpha_ref = 4.0f / 255.0f;
  SetAlphaTestStates(4, true);
  Set(RenderState::kAlphaBlendEnable, 1);
  Set(RenderState::kZEnable, 1);
  SetFullScreenViewport();
}

// --------------------------------------------------------------- setters

void SetBlendPreset(int preset, int alpha_test) {
  const uint32_t* values = kBlendPresets[preset];
  for (int i = 0; i < 7; ++i) {
    // Only differing columns are sent: going from preset 0 to preset 1 changes the colour
    // destination factor and nothing else.
    if (g_cache.blend[i] == static_cast<int>(values[i])) continue;
    g_cache.blend[i] = static_cast<int>(values[i]);
    Set(kBlendStates[i], values[i]);
  }
  // Folded to 0 or 1 so that different non-zero arguments count as the same cached state.
  const int on = alpha_test != 0 ? 1 : 0;
  if (g_cache.alpha_test != on) {
    g_cache.alpha_test = on;
    Set(RenderState::kAlphaTestEnable, static_cast<uint32_t>(on));
  }
  Set(RenderState::kSeparateAlphaBlendEnable, 1);
}

int GetBlendPresetBank() { return g_render.blend_preset_bank; }
void SetBlendPresetBank(int bank) { g_render.blend_preset_bank = static_cast<uint8_t>(bank); }

void SetZFunc(int index) {
  if (g_cache.zfunc == index) return;
  g_cache.zfunc = index;
  Set(RenderState::kZFunc, Code(index));
}

int GetZFunc() { return g_cache.zfunc; }

void SetZWrite(bool on) {
  const int v = on ? 1 : 0;
  if (g_cache.zwrite == v) return;
  g_cache.zwrite = v;
  Set(RenderState::kZWriteEnable, static_cast<uint32_t>(v));
}

void SetCullMode(int index) {
  if (g_cache.cull == index) return;
  g_cache.cull = index;
  Set(RenderState::kCullMode, Code(index));
}

// A fraction of exactly 0 also switches the test off. The fraction is remembered so that
// SetAlphaTestEnable can toggle the test without being told the reference again.
void SetAlphaTestRef(float fraction) {
  g_render.alpha_ref = fraction;
  SetAlphaTestStates(AlphaRef8(fraction), fraction != 0.0f);
}

float GetAlphaTestRef() { return g_render.alpha_ref; }

void SetAlphaTestEnable(bool on) { SetAlphaTestStates(AlphaRef8(g_render.alpha_ref), on); }

void ResetAlphaTest() {
  g_render.alpha_ref = 0.0f;
  SetAlphaTestStates(0, false);
}

void SetStencilOps(int function, int fail, int depth_fail, int pass) {
  g_render.pending_stencil[0] = function;
  g_render.pending_stencil[1] = fail;
  g_render.pending_stencil[2] = depth_fail;
  g_render.pending_stencil[3] = pass;
}

// Both calls go through cached setters, so applying an unchanged state again sends nothing to the
// device.
void ApplyStencil() {
  SetStencilRef(g_render.stencil_ref_value);
  const int* p = g_render.pending_stencil;
  SetStencilFunc(p[0], p[1], p[2], p[3]);
}

void SetStencilRef(int value) {
  if (g_cache.stencil_ref == value) return;
  g_cache.stencil_ref = value;
  Set(RenderState::kStencilRef, static_cast<uint32_t>(value));
}

void SetStencilFunc(int function, int fail, int depth_fail, int pass) {
  const int values[4] = {function, fail, depth_fail, pass};
  // The four values are compared and sent as one group: a change in one resends them all, together
  // with both full masks, which have no cache entry of their own.
  if (std::memcmp(values, g_cache.stencil, sizeof values) == 0) return;
  std::memcpy(g_cache.stencil, values, sizeof values);
  Set(RenderState::kStencilFunc, Code(function));
  Set(RenderState::kStencilFail, Code(fail));
  Set(RenderState::kStencilZFail, Code(depth_fail));
  Set(RenderState::kStencilPass, Code(pass));
  Set(RenderState::kStencilMask, 0xFFFFFFFFu);
  Set(RenderState::kStencilWriteMask, 0xFFFFFFFFu);
}

void SetStencilEnable(bool on) { Set(RenderState::kStencilEnable, on ? 1 : 0); }

void ResetStencil() {
  // Comes back through SetStencilRefValue, so the reference is already 0 when ApplyStencil reads
  // it below.
  SetUiOverlayFlag(0);
  SetStencilOps(kZFuncAlways, 0, 0, 1);
  ApplyStencil();
}

void SetStencilRefValue(uint8_t value) { g_render.stencil_ref_value = value; }
uint8_t GetStencilRefValue() { return g_render.stencil_ref_value; }

void SetMipLodBias(float bias) {
  // The bias is limited to -1..1 before it is sent, so 2.5 becomes 1.
  if (bias < -1.0f) bias = -1.0f;
  if (bias > 1.0f) bias = 1.0f;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  uint32_t bits = 0;
  // Sampler states are passed as 32-bit integers, so the float's bit pattern is copied unchanged;
  // a numeric cast would turn 0.5 into 0.
  std::memcpy(&bits, &bias, sizeof bits);
  for (uint32_t s = 0; s < 8; ++s) device->SetSamplerState(s, qv::gfx::SamplerState::kMipLodBias, bits);
}

// ------------------------------------------------------------- 2D states

void SetBlendMode(int kind) {
  g_render.sprite_kind = kind;
  SetZFunc(kZFuncAlways);
  SetZWrite(false);
  SetCullMode(2);
  SetStencilOps(kZFuncAlways, 0, 0, 0);
  ResetAlphaTest();
  ApplyStencil();
}

int GetSpriteKind() { return g_render.sprite_kind; }
void SetSpriteKind(int kind) { g_render.sprite_kind = kind; }

// ---------------------------------------------------------------- draws

bool DrawBufferPrimitives(int kind, qv::gfx::IndexBuffer* indices, int count, qv::gfx::GfxResult* result,
                          int first, int last) {
  qv::gfx::Device* device = GetDevice();
  // Without a device *result is left unwritten, so callers must check the return value before
  // reading it.
  if (device == nullptr) return false;
  static constexpr PrimitiveType kTypes[6] = {PrimitiveType::kTriangleStrip, PrimitiveType::kTriangleList,
                                              PrimitiveType::kTriangleFan,   PrimitiveType::kPointList,
                                              PrimitiveType::kLineList,      PrimitiveType::kLineStrip};
  GfxResult r;
  if (kind == 3) {
    r = device->DrawPrimitive(PrimitiveType::kPointList, 0, static_cast<uint32_t>(count));
  } else {
    // Converts the index count into primitives: 10 indices make 8 strip or fan triangles, 3 list
    // triangles with one index left over, 5 lines, or 9 line-strip segments.
    int primitives = 0;
    switch (kind) {
      case 0:
      case 2:
        primitives = count - 2;
        break;
      case 1:
        primitives = count / 3;
        break;
      case 4:
        primitives = count / 2;
        break;
      case 5:
        primitives = count - 1;
        break;
      default:
        primitives = 0;
        break;
    }
    // A kind outside 0..5 falls back to a triangle list of 0 primitives, which keeps the table
    // lookup in range.
    const PrimitiveType type = kind >= 0 && kind < 6 ? kTypes[kind] : PrimitiveType::kTriangleList;
    device->SetIndices(indices);
    // The range is inclusive: first 4 and last 11 give 8 vertices. Passing equal bounds, such as 0
    // and 0, selects count instead.
    const int vertices = last > first ? last - first + 1 : count;
    // Too few indices give a negative count, such as -1 for a strip of one; it is clamped to 0
    // because the unsigned cast would make it enormous.
    r = device->DrawIndexedPrimitive(type, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(vertices),
                                     0, static_cast<uint32_t>(primitives > 0 ? primitives : 0));
  }
  // A driver internal error raises the same flag as a lack of video memory. The flag stays set
  // until ClearRenderErrorFlags runs.
  if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
  if (result != nullptr) *result = r;
  return Succeeded(r);
}
