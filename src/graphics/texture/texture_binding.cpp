/*
 * Remembers which record each sampler stage and vertex sampler holds, and which sampler states
 * were last sent, so that repeated binds skip the device. Records are compared by address and are
 * not owned. When a record's texture is replaced or the device loses its state, the caches have to
 * be cleared, or the next bind of the same record is taken as done.
 */
#include "graphics/texture/texture_binding.h"

#include "graphics/device/device.h"

namespace {

using qv::gfx::SamplerState;

constexpr int kCachedSamplerStates = 5;
constexpr SamplerState kCachedStates[kCachedSamplerStates] = {
    SamplerState::kAddressU, SamplerState::kAddressV, SamplerState::kMagFilter, SamplerState::kMinFilter,
    SamplerState::kMipFilter};

struct StageBindings {
  TextureRecord* stages[kTextureStageCount] = {};
  TextureRecord* vertex_samplers[kVertexSamplerCount] = {};
  int sampler_states[kSamplerCacheStages][kCachedSamplerStates];
  StageBindings() { ForgetStates(); }
  void ForgetStates() {
    for (auto& stage : sampler_states) {
      // No state value built from a record's fields is -1, so the next ApplySamplerStates sends
      // all five.
      for (int& v : stage) v = -1;
    }
  }
} g_bindings;

}  // namespace

void ClearStageTextureRecords() {
  for (auto*& r : g_bindings.stages) r = nullptr;
  for (auto*& r : g_bindings.vertex_samplers) r = nullptr;
}

void ForgetSamplerStateCache() { g_bindings.ForgetStates(); }

void ApplySamplerStates(int stage, const TextureRecord* record) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr || record == nullptr || stage < 0 || stage >= kSamplerCacheStages) return;
  // Address index i is mode i + 1 (wrap, mirror, clamp); filter index i is
  // the filter itself (none, point, linear).
  const int values[kCachedSamplerStates] = {record->address_u + 1, record->address_v + 1, record->mag_filter,
                                            record->min_filter, record->mip_filter};
  int* cache = g_bindings.sampler_states[stage];
  for (int i = 0; i < kCachedSamplerStates; ++i) {
    if (cache[i] == values[i]) continue;
    cache[i] = values[i];
    device->SetSamplerState(static_cast<uint32_t>(stage), kCachedStates[i], static_cast<uint32_t>(values[i]));
  }
}

bool BindTextureRecord(int stage, TextureRecord* record) {
  // This returns before the sampler states are looked at, so a filter changed on a record that is
  // already bound does not reach the device through this call. The stage is not range-checked and
  // must be 0 to kTextureStageCount - 1.
  if (record == nullptr || g_bindings.stages[stage] == record) return true;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return false;
  g_bindings.stages[stage] = record;
  ApplySamplerStates(stage, record);
  return qv::gfx::Succeeded(device->SetTexture(static_cast<uint32_t>(stage), record->texture));
}

bool BindVertexTextureRecord(int index, TextureRecord* record) {
  if (index < 1 || index >= kVertexSamplerCount || record == nullptr) return false;
  if (g_bindings.vertex_samplers[index] == record) return true;
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return false;
  g_bindings.vertex_samplers[index] = record;
  ApplySamplerStates(index, record);
  // Index 0 is unused, so index 1 maps to the first vertex sampler.
  const uint32_t sampler = qv::gfx::kVertexSampler0 + static_cast<uint32_t>(index - 1);
  return qv::gfx::Succeeded(device->SetTexture(sampler, record->texture));
}

TextureRecord* GetStageTextureRecord(int stage) {
  return stage >= 0 && stage < kTextureStageCount ? g_bindings.stages[stage] : nullptr;
}
