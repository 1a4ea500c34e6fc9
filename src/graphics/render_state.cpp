#include "graphics/render_state.h"

#include <atomic>
#include <cstring>

#include "graphics/shader_bank.h"
#include "system/device.h"

namespace {

// Cleared by the display thread, set by draws and presents, read by the
// window thread.
std::atomic<uint8_t> g_render_error_flags[8];

struct RendererState {
  int blend_preset_bank = 1;
  int sprite_kind = 0;
  float mip_lod_bias = 0.0f;
} g_render;

}  // namespace

void ClearRenderErrorFlags() {
  for (auto& f : g_render_error_flags) f.store(0, std::memory_order_relaxed);
}

void SetRenderErrorBit(int bit) {
  if (bit >= 0 && bit < 64) {
    g_render_error_flags[bit / 8].fetch_or(static_cast<uint8_t>(1u << (bit % 8)), std::memory_order_relaxed);
  }
}

bool GetRenderErrorBit(int bit) {
  return bit == 0 && (g_render_error_flags[0].load(std::memory_order_relaxed) & 1u) != 0;
}

void InitRender() {}

void ResetRenderStates() { g_render.blend_preset_bank = 1; }

void ForgetTextureBindings() {}

void SetMipLodBias(float bias) {
  if (bias < -1.0f) bias = -1.0f;
  if (bias > 1.0f) bias = 1.0f;
  g_render.mip_lod_bias = bias;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  uint32_t bits = 0;
  std::memcpy(&bits, &bias, sizeof bits);
  for (uint32_t s = 0; s < 8; ++s) device->SetSamplerState(s, qv::gfx::SamplerState::kMipLodBias, bits);
}

float GetMipLodBias() { return g_render.mip_lod_bias; }

int GetBlendPresetBank() { return g_render.blend_preset_bank; }
void SetBlendPresetBank(int bank) { g_render.blend_preset_bank = bank; }

namespace {

// Colour write mask, colour op, source, destination, alpha op, alpha source,
// alpha destination; presets 0..4 serve shader kinds 0..4 in bank 0, 5..9
// in bank 1.
using namespace qv::gfx;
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

}  // namespace

void ApplyBlendPresetOfShaderKind() {
  qv::gfx::Device* device = GetDevice();
  int kind = GetShaderKind();
  if (device == nullptr || kind < 0 || kind > 4) return;
  const uint32_t* p = kBlendPresets[kind + (g_render.blend_preset_bank != 0 ? 5 : 0)];
  const qv::gfx::RenderState states[7] = {qv::gfx::RenderState::kColorWriteEnable, qv::gfx::RenderState::kBlendOp,      qv::gfx::RenderState::kSrcBlend,
                                 qv::gfx::RenderState::kDestBlend,        qv::gfx::RenderState::kBlendOpAlpha, qv::gfx::RenderState::kSrcBlendAlpha,
                                 qv::gfx::RenderState::kDestBlendAlpha};
  for (int i = 0; i < 7; ++i) device->SetRenderState(states[i], p[i]);
  device->SetRenderState(qv::gfx::RenderState::kSeparateAlphaBlendEnable, 1);
}

void SetBlendMode(int kind) {
  g_render.sprite_kind = kind;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return;
  // The 2D drawing states: no depth, no culling, blending on.
  device->SetRenderState(qv::gfx::RenderState::kZEnable, 0);
  device->SetRenderState(qv::gfx::RenderState::kZWriteEnable, 0);
  device->SetRenderState(qv::gfx::RenderState::kCullMode, qv::gfx::kCullNone);
  device->SetRenderState(qv::gfx::RenderState::kAlphaBlendEnable, 1);
  device->SetRenderState(qv::gfx::RenderState::kAlphaTestEnable, 0);
}
int GetSpriteKind() { return g_render.sprite_kind; }
