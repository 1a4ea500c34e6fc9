#include "graphics/render_state.h"

#include <atomic>
#include <cstring>

#include "system/device.h"

namespace {

// Cleared by the display thread, set by draws and presents, read by the
// window thread.
std::atomic<uint8_t> g_render_error_flags[8];

struct RenderState {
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

void SetBlendMode(int kind) { g_render.sprite_kind = kind; }
int GetSpriteKind() { return g_render.sprite_kind; }
