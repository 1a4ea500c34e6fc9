#pragma once
// The graphics device of the program: the adapter's full-screen mode, the
// device with its shared buffers and main targets, engine start-up and
// shut-down, and the reset for a change of display mode.
#include <cstdint>
#include <vector>

#include "graphics/device/display_mode.h"
#include "graphics/device/texture_record.h"
#include "platform/gfx/gfx_device.h"

// Which device backend start-up creates.
enum class DeviceBackend { kNull, kOpenGL };
void SetDeviceBackend(DeviceBackend backend);
DeviceBackend GetDeviceBackend();

// The adapter the device is created on (null adapter unless a backend sets
// one). Tests may install their own before start-up.
qv::gfx::Adapter* GetGfxAdapter();
void SetGfxAdapter(qv::gfx::Adapter* adapter);

// 0, or -1 when no adapter mode can be had (the defaults 640 x 480 at 60 Hz
// stay).
int FindAdapterFullScreenMode();
int GetAdapterModeWidth();
int GetAdapterModeHeight();
int GetAdapterRefreshRate();

void SetFullScreenMode(bool on);
bool IsFullScreenMode();
void SetScreenSize(int width, int height);
int GetScreenWidth();
int GetScreenHeight();
int GetDeviceWidth();
int GetDeviceHeight();
void SetMainTargetFormat(int index);
int GetMainTargetFormat();

// The window the device presents to (a platform window handle).
void SetDeviceWindow(void* window);

// 0, or -1 when the device cannot be set up.
int SystemInit();
int SystemTerm();
qv::gfx::Device* GetDevice();

// Applies a display-mode change to the device; returns 0.
int ResetDevice(const DisplayModeRequest& request);

// The buffers every drawing routine shares.
inline constexpr uint32_t kSequentialIndexCount = 32768;
inline constexpr uint32_t kQuadCount = 5461;  // quads the quad index buffer holds
inline constexpr uint32_t kIndexBufferBytes = 0x10000;
inline constexpr uint32_t kDynamicVertexBufferBytes = 0x200000;
qv::gfx::IndexBuffer* GetSequentialIndexBuffer();
qv::gfx::IndexBuffer* GetQuadIndexBuffer();

// Locks size bytes of the current dynamic vertex buffer at the write
// offset, without overwriting what earlier draws of the frame use, and
// advances the offset; the caller unlocks the buffer. A request that does
// not fit what is left of the buffer is refused (false) and counted.
struct DynamicVertexLock {
  void* data = nullptr;
  uint32_t offset = 0;
  qv::gfx::VertexBuffer* buffer = nullptr;
};
bool LockDynamicVertices(uint32_t size, DynamicVertexLock* out);
uint32_t GetDynamicVertexOffset();
int GetDynamicVertexBufferIndex();
uint64_t GetRefusedVertexRequests();
// Draws refused because their index count is beyond the shared index
// buffers (32768 indices, 5461 quads); the drawers skip them.
void CountRefusedDraw();
uint64_t GetRefusedDraws();
// Once a frame: the other dynamic buffer, from offset 0.
void SwitchDynamicVertexBuffer();
// Once a frame: the depth-stencil reference becomes the device's current
// depth-stencil surface.
void RefreshDepthStencilReference();

// The main colour target and its depth texture, into which every frame is
// drawn.
TextureRecord* GetDefaultTexture0();
TextureRecord* GetDefaultTexture1();

bool CreateD3DDevice(int width, int height);
bool CreateDeviceBuffers(int width, int height);
bool CreateDefaultTextures();
bool ReleaseDeviceBuffers();
bool ReleaseDefaultPoolResources();

// A model (or other object) whose device resources live in the default
// pool and must be made again after a reset.
class RecoverableDeviceObject {
 public:
  virtual ~RecoverableDeviceObject() = default;
  virtual void ReleaseDeviceResources() = 0;
  virtual void RestoreDeviceResources() = 0;
  virtual void AfterDeviceReset() = 0;
};

// Texture records and device objects to release before and restore after
// a device reset. Lists keep insertion order and may hold an entry twice;
// removal removes every entry of it. Changed by loading on the update
// thread, walked only by a reset, which runs with the game paused.
class CRecoverResourceManager {
 public:
  CRecoverResourceManager() { Clear(); }
  virtual ~CRecoverResourceManager() = default;
  void Clear();
  void AddTexture(TextureRecord* record);
  void RemoveTexture(TextureRecord* record);
  void AddDeviceObject(RecoverableDeviceObject* object);
  void RemoveDeviceObject(RecoverableDeviceObject* object);
  // Releases kinds 1 to 3 of the texture list, then every device object's
  // resources.
  void ReleaseRenderTargets();
  // Makes the texture list again (render targets at the current screen
  // size) and restores every device object.
  void RecreateRenderTargets();
  void AfterDeviceReset();
  size_t TextureCount() const { return textures_.size(); }
  size_t DeviceObjectCount() const { return objects_.size(); }

 private:
  std::vector<TextureRecord*> textures_;
  std::vector<void*> unused_;  // a second list that nothing fills
  std::vector<RecoverableDeviceObject*> objects_;
  uint32_t word_ = 0;
};
CRecoverResourceManager& GetRecoverResourceManager();

// The game's recovery hook object: one word cleared at start-up.
class CAppRecoverResourceManager {
 public:
  virtual ~CAppRecoverResourceManager() = default;
  void Clear() { word_ = 0; }

 private:
  uint32_t word_ = 0;
};
CAppRecoverResourceManager& GetAppRecoverResourceManager();
