#pragma once
// What the effect runtime asks of its host: eight pairs of hooks, each
// taking the address of a request record that the runtime fills with its
// inputs and zeroed answers and reads back after the call. A hook that is
// not set is skipped, so its answers stay zero: not found, or no memory.
//
// Device textures and host handles are opaque to the runtime.
#include <cstdint>

// Pairs 0 to 2: memory of kinds 0, 1 and 2.
struct FxHookMemory {
  uint32_t size = 0;
  uint32_t alignment = 0;
  void* block = nullptr;  // answer
};
struct FxHookMemoryRelease {
  void* block = nullptr;
};

// Pair 3: a texture by the name the data gives (without its at-sign).
struct FxHookTexture {
  const char* name = nullptr;
  uint8_t flag = 0;             // always 0 from this runtime
  void* texture = nullptr;      // answer: the device texture, null = not found
  void* host_handle = nullptr;  // answer: handed back on release
};
struct FxHookTextureRelease {
  void* texture = nullptr;
  void* host_handle = nullptr;
};

// Pairs 4 (effect data) and 5 (model resources) by name. A name taken from
// effect data of 16-bit names arrives as its 16-bit units.
struct FxHookResource {
  const char* name = nullptr;
  void* data = nullptr;  // answer, null = not found
  uint32_t size = 0;     // answer: the block's bytes, within which it is checked
  uint32_t user = 0;     // answer: handed back on release
};
struct FxHookResourceRelease {
  const char* name = nullptr;
  void* data = nullptr;
  uint32_t user = 0;
};

// Pair 6: the shader archive, once at start.
struct FxHookArchive {
  void* archive = nullptr;  // answer, null fails the start
  uint32_t size = 0;
  uint32_t user = 0;
};
struct FxHookArchiveRelease {
  void* archive = nullptr;
  uint32_t user = 0;
};

// Pair 7: a replacement for a named texture at each draw that binds it; the
// release half is never called.
struct FxHookTextureOverride {
  void* texture = nullptr;
  void* host_handle = nullptr;
  const char* texture_name = nullptr;
  const char* instance_name = nullptr;
  void* replacement = nullptr;  // answer, null keeps the texture found at load
};

struct FxHostCallbacks {
  void (*memory_acquire)(FxHookMemory*) = nullptr;
  void (*memory_release)(FxHookMemoryRelease*) = nullptr;
  void (*memory1_acquire)(FxHookMemory*) = nullptr;
  void (*memory1_release)(FxHookMemoryRelease*) = nullptr;
  void (*memory2_acquire)(FxHookMemory*) = nullptr;
  void (*memory2_release)(FxHookMemoryRelease*) = nullptr;
  void (*texture_acquire)(FxHookTexture*) = nullptr;
  void (*texture_release)(FxHookTextureRelease*) = nullptr;
  void (*effect_acquire)(FxHookResource*) = nullptr;
  void (*effect_release)(FxHookResourceRelease*) = nullptr;
  void (*model_acquire)(FxHookResource*) = nullptr;
  void (*model_release)(FxHookResourceRelease*) = nullptr;
  void (*archive_acquire)(FxHookArchive*) = nullptr;
  void (*archive_release)(FxHookArchiveRelease*) = nullptr;
  void (*override_acquire)(FxHookTextureOverride*) = nullptr;
  void (*override_release)(FxHookTextureOverride*) = nullptr;
};

// The sixteen setters; each stores one hook and answers true. Hooks take
// effect at their next use.
bool FxSetHostCallbackMemoryAcquire(void (*hook)(FxHookMemory*));
bool FxSetHostCallbackMemoryRelease(void (*hook)(FxHookMemoryRelease*));
bool FxSetHostCallbackMemory1Acquire(void (*hook)(FxHookMemory*));
bool FxSetHostCallbackMemory1Release(void (*hook)(FxHookMemoryRelease*));
bool FxSetHostCallbackMemory2Acquire(void (*hook)(FxHookMemory*));
bool FxSetHostCallbackMemory2Release(void (*hook)(FxHookMemoryRelease*));
bool FxSetHostCallbackTextureAcquire(void (*hook)(FxHookTexture*));
bool FxSetHostCallbackTextureRelease(void (*hook)(FxHookTextureRelease*));
bool FxSetHostCallbackEffectAcquire(void (*hook)(FxHookResource*));
bool FxSetHostCallbackEffectRelease(void (*hook)(FxHookResourceRelease*));
bool FxSetHostCallbackModelAcquire(void (*hook)(FxHookResource*));
bool FxSetHostCallbackModelRelease(void (*hook)(FxHookResourceRelease*));
bool FxSetHostCallbackArchiveAcquire(void (*hook)(FxHookArchive*));
bool FxSetHostCallbackArchiveRelease(void (*hook)(FxHookArchiveRelease*));
bool FxSetHostCallbackOverrideAcquire(void (*hook)(FxHookTextureOverride*));
bool FxSetHostCallbackOverrideRelease(void (*hook)(FxHookTextureOverride*));

// The allocator the renderer is given: memory kinds 0, 1 and 2 over pairs
// 0, 1 and 2; any other kind allocates nothing.
class FxAllocator {
 public:
  virtual void* Allocate(uint32_t kind, uint32_t size, uint32_t alignment) = 0;
  virtual void Free(uint32_t kind, void* block) = 0;

 protected:
  ~FxAllocator() = default;
};

// The runtime's allocator over the context's hooks.
FxAllocator* FxHostAllocator();

// Records are asked for at this alignment: they hold 8-byte addresses.
constexpr uint32_t kFxRecordAlignment = 16;
