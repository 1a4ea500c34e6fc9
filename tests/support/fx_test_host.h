#pragma once
// A host for the effect runtime in tests and fuzz targets: memory from an
// arena of the effect manager (with an optional budget of allocations after
// which it answers nothing), and registries of effect data, models and
// textures by name that count what the runtime acquires and releases. The
// hooks are plain functions, so the host is one global; Install sets every
// hook (or the chosen ones) and Remove clears them all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effect/eff_arena.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_runtime.h"
#include "platform/gfx/null_device.h"

namespace qv::test {

struct FxResourceCounts {
  int acquires = 0;
  int releases = 0;
};

class FxTestHost {
 public:
  explicit FxTestHost(std::size_t arena_bytes = 8u << 20) : memory_(new uint8_t[arena_bytes + 16]) {
    uint8_t* base = memory_.get() + (16 - reinterpret_cast<uintptr_t>(memory_.get()) % 16) % 16;
    arena_.Init(true, base, arena_bytes, 4096, "fx test");
  }

  static FxTestHost*& Current() {
    static FxTestHost* host = nullptr;
    return host;
  }

  enum Pairs : unsigned {
    kMemory = 1,
    kTexture = 2,
    kEffect = 4,
    kModel = 8,
    kArchive = 16,
    kAll = 31,
  };

  void Install(unsigned pairs = kAll) {
    Current() = this;
    Remove();
    if (pairs & kMemory) {
      FxSetHostCallbackMemoryAcquire(&MemoryAcquire);
      FxSetHostCallbackMemoryRelease(&MemoryRelease);
    }
    if (pairs & kTexture) {
      FxSetHostCallbackTextureAcquire(&TextureAcquire);
      FxSetHostCallbackTextureRelease(&TextureRelease);
    }
    if (pairs & kEffect) {
      FxSetHostCallbackEffectAcquire(&EffectAcquire);
      FxSetHostCallbackEffectRelease(&EffectRelease);
    }
    if (pairs & kModel) {
      FxSetHostCallbackModelAcquire(&ModelAcquire);
      FxSetHostCallbackModelRelease(&ModelRelease);
    }
    if (pairs & kArchive) {
      FxSetHostCallbackArchiveAcquire(&ArchiveAcquire);
      FxSetHostCallbackArchiveRelease(&ArchiveRelease);
    }
  }

  static void Remove() { FxContext()->hooks = FxHostCallbacks{}; }

  // Registries: the runtime relocates effect data in place, so each name
  // keeps its own copy.
  void AddEffect(const std::string& name, std::vector<uint8_t> bytes) { effects_[name] = std::move(bytes); }
  void AddModel(const std::string& name, std::vector<uint8_t> bytes) { models_[name] = std::move(bytes); }
  // Answers every effect name the registry lacks.
  void SetFallbackEffect(std::vector<uint8_t> bytes) { fallback_ = std::move(bytes); }
  // The model every name without a model of its own resolves to.
  void SetFallbackModel(std::vector<uint8_t> bytes) { fallback_model_ = std::move(bytes); }
  void AddTexture(const std::string& name) { textures_[name] = static_cast<int>(textures_.size()) + 1; }

  FxResourceCounts Effect(const std::string& name) const { return Get(effect_counts_, name); }
  FxResourceCounts Model(const std::string& name) const { return Get(model_counts_, name); }
  FxResourceCounts Texture(const std::string& name) const { return Get(texture_counts_, name); }
  int TextureAsks() const { return texture_asks_; }
  int TextureReleases() const { return texture_releases_; }
  int ArchiveReleases() const { return archive_releases_; }
  int Allocations() const { return allocations_; }
  // Blocks of the arena still given out.
  int32_t BlocksInUse() const { return arena_.CountUsedBlocks(); }
  std::size_t BytesInUse() const { return arena_.UsedBytes(); }
  // Allocations answered before the memory hook answers nothing; -1 none.
  void SetAllocationBudget(int budget) { budget_ = budget; }

  // Three empty sections: the runtime starts, and makes no programs.
  void* archive = archive_bytes_;
  uint32_t archive_size = sizeof(archive_bytes_);

 private:
  static FxResourceCounts Get(const std::map<std::string, FxResourceCounts>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? FxResourceCounts{} : it->second;
  }

  static std::string NameOf(const char* name) { return name == nullptr ? std::string() : std::string(name); }

  static void MemoryAcquire(FxHookMemory* r) {
    FxTestHost* h = Current();
    if (h->budget_ == 0) return;
    if (h->budget_ > 0) --h->budget_;
    r->block = ArenaAlloc(&h->arena_, r->size, r->alignment);
    if (r->block != nullptr) ++h->allocations_;
  }
  static void MemoryRelease(FxHookMemoryRelease* r) {
    if (!Current()->arena_.Free(r->block)) std::abort();
  }
  static void TextureAcquire(FxHookTexture* r) {
    FxTestHost* h = Current();
    ++h->texture_asks_;
    const std::string name = NameOf(r->name);
    ++h->texture_counts_[name].acquires;
    auto it = h->textures_.find(name);
    if (it == h->textures_.end()) return;
    r->texture = &it->second;
    r->host_handle = reinterpret_cast<void*>(static_cast<uintptr_t>(it->second) * 0x100);
  }
  static void TextureRelease(FxHookTextureRelease* r) {
    FxTestHost* h = Current();
    ++h->texture_releases_;
    for (auto& [name, id] : h->textures_) {
      if (&id == r->texture) {
        if (r->host_handle != reinterpret_cast<void*>(static_cast<uintptr_t>(id) * 0x100)) std::abort();
        ++h->texture_counts_[name].releases;
      }
    }
  }
  static void Acquire(std::map<std::string, std::vector<uint8_t>>& registry,
                      std::map<std::string, FxResourceCounts>& counts, FxHookResource* r,
                      std::vector<uint8_t>* fallback) {
    const std::string name = NameOf(r->name);
    ++counts[name].acquires;
    auto it = registry.find(name);
    std::vector<uint8_t>* bytes = it != registry.end() ? &it->second : fallback;
    if (bytes == nullptr || bytes->empty()) return;
    r->data = bytes->data();
    r->size = static_cast<uint32_t>(bytes->size());
    r->user = 0x5EED;
  }
  static void Release(std::map<std::string, FxResourceCounts>& counts, FxHookResourceRelease* r) {
    if (r->user != 0x5EED) std::abort();
    ++counts[NameOf(r->name)].releases;
  }
  static void EffectAcquire(FxHookResource* r) {
    Acquire(Current()->effects_, Current()->effect_counts_, r, &Current()->fallback_);
  }
  static void EffectRelease(FxHookResourceRelease* r) { Release(Current()->effect_counts_, r); }
  static void ModelAcquire(FxHookResource* r) {
    Acquire(Current()->models_, Current()->model_counts_, r, &Current()->fallback_model_);
  }
  static void ModelRelease(FxHookResourceRelease* r) { Release(Current()->model_counts_, r); }
  static void ArchiveAcquire(FxHookArchive* r) {
    r->archive = Current()->archive;
    r->size = Current()->archive_size;
    r->user = 7;
  }
  static void ArchiveRelease(FxHookArchiveRelease* r) {
    if (r->archive != Current()->archive || r->user != 7) std::abort();
    ++Current()->archive_releases_;
  }

  std::unique_ptr<uint8_t[]> memory_;
  EffMgrArena arena_;
  int budget_ = -1;
  int allocations_ = 0;
  alignas(16) uint32_t archive_bytes_[12] = {};
  std::map<std::string, std::vector<uint8_t>> effects_;
  std::map<std::string, std::vector<uint8_t>> models_;
  std::vector<uint8_t> fallback_model_;
  std::vector<uint8_t> fallback_;
  std::map<std::string, int> textures_;
  std::map<std::string, FxResourceCounts> effect_counts_;
  std::map<std::string, FxResourceCounts> model_counts_;
  std::map<std::string, FxResourceCounts> texture_counts_;
  int texture_asks_ = 0;
  int texture_releases_ = 0;
  int archive_releases_ = 0;
};

// Handles the runtime's start wants: an adapter it never reads through,
// and a device that draws nothing.
inline void* FxTestAdapter() {
  static int adapter;
  return &adapter;
}
// A device that counts its calls and keeps the buffers made on it, with
// room for 64 MB of them as a graphics card has a limit, so that effect
// data asking for more is refused instead of filling the test's memory.
inline qv::gfx::NullDevice* FxTestDevice() {
  static qv::gfx::NullDevice* device = [] {
    static qv::gfx::NullDevice d{qv::gfx::PresentParameters{}};
    d.LimitBufferBytes(64u << 20);
    return &d;
  }();
  return device;
}

// What the tests start the runtime with: the test handles.
inline FxInitSettings FxTestSettings(uint8_t double_buffered = 0) {
  FxInitSettings s;
  s.double_buffered = double_buffered;
  s.adapter = FxTestAdapter();
  s.device = FxTestDevice();
  return s;
}

}  // namespace qv::test
