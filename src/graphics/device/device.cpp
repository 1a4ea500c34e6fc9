/*
 * Owns the graphics device and what depends on it: the shared index and vertex buffers, the main
 * colour and depth targets, and the lists of resources to rebuild after a device reset. SystemInit
 * creates the device, then its buffers, then the targets, and SystemTerm tears them down with the
 * device last. ResetDevice releases resources, resets the device and recreates them from the same
 * functions, so sizes and formats must be in the shared state before those run. Textures and
 * objects elsewhere take part by registering with the recovery manager.
 */
#include "graphics/device/device.h"

#include <algorithm>
#include <cstring>

#include "graphics/device/frame.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"
#include "platform/window/window.h"
#include "system/files/file_io.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

using qv::gfx::GfxResult;
using qv::gfx::RenderState;

DeviceBackend g_backend = DeviceBackend::kNull;
qv::gfx::NullAdapter g_null_adapter;
qv::gfx::Adapter* g_adapter = nullptr;

// The screen size, mode, window and target format are plain settings that take effect when a
// device or target is next created or reset. The device size is copied from the screen size in
// InitDirect3D.
struct DeviceState {
  qv::gfx::Device* device = nullptr;
  qv::gfx::DisplayMode desktop;
  // Kept after creation so that ResetDevice changes just the size and mode fields and reuses the
  // rest.
  qv::gfx::PresentParameters params;
  void* window = nullptr;
  bool full_screen = false;
  int screen_width = 960;
  int screen_height = 544;
  int device_width = 0;
  int device_height = 0;
  int main_target_format = 0;
  // Holds a reference of its own, separate from the one in g_main_depth.
  qv::gfx::Surface* depth_stencil = nullptr;  // the current depth-stencil reference
} g_dev;

struct SharedBuffers {
  qv::gfx::IndexBuffer* sequential = nullptr;
  qv::gfx::IndexBuffer* quads = nullptr;
  // Vertices are appended to one buffer until SwitchDynamicVertexBuffer moves on to the other.
  qv::gfx::VertexBuffer* dynamic[2] = {nullptr, nullptr};
  int current = 0;
  // Bytes already handed out from the current buffer; requests start here.
  uint32_t offset = 0;
  uint64_t refused = 0;
  uint64_t refused_draws = 0;
} g_buffers;

// These values stand when the adapter lists no modes.
struct AdapterMode {
  int width = 640;
  int height = 480;
  int refresh = 60;
} g_adapter_mode;

TextureRecord g_main_colour;
TextureRecord g_main_depth;
// Never destroyed: objects of static storage (the screen fade's textures)
// leave it from their destructors at exit, in whatever order those run.
CRecoverResourceManager& g_recover = *new CRecoverResourceManager;
CAppRecoverResourceManager g_app_recover;

// Falls back to the null adapter until SetGfxAdapter supplies one, so callers get a usable pointer
// either way.
qv::gfx::Adapter* Adapter() { return g_adapter != nullptr ? g_adapter : &g_null_adapter; }

// Takes the pointer by reference and clears it, which makes a repeated release harmless.
template <class T>
void ReleaseRef(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

bool FillIndexBuffer(qv::gfx::IndexBuffer* buffer, bool quads) {
  void* data = nullptr;
  if (buffer->Lock(0, kIndexBufferBytes, &data, 0) != GfxResult::kOk) return false;
  auto* idx = static_cast<uint16_t*>(data);
  if (quads) {
    for (uint32_t q = 0; q < kQuadCount; ++q) {
      // Four vertices per quad become six indices, two triangles sharing the edge between vertices
      // 1 and 2. Quad 1 has base 4 and yields 4, 5, 6, 6, 5, 7, so vertices are expected in strip
      // order: two on one side, then two on the opposite side.
      const auto base = static_cast<uint16_t>(4 * q);
      uint16_t* out = idx + 6 * q;
      out[0] = base;
      out[1] = static_cast<uint16_t>(base + 1);
      out[2] = static_cast<uint16_t>(base + 2);
      out[3] = static_cast<uint16_t>(base + 2);
      out[4] = static_cast<uint16_t>(base + 1);
      out[5] = static_cast<uint16_t>(base + 3);
    }
    // The two indices after the last whole quad stay zero.
    idx[6 * kQuadCount] = 0;
    idx[6 * kQuadCount + 1] = 0;
  } else {
    // Index i is simply i, which lets unindexed vertex lists go through indexed draws.
    for (uint32_t i = 0; i < kSequentialIndexCount; ++i) idx[i] = static_cast<uint16_t>(i);
  }
  buffer->Unlock();
  return true;
}

// The order matters: the buffers need the device, and the targets are created on it too. The first
// failure ends the sequence with -1.
int InitDirect3D() {
  g_dev.device_width = g_dev.screen_width;
  g_dev.device_height = g_dev.screen_height;
  if (!CreateD3DDevice(g_dev.screen_width, g_dev.screen_height)) return -1;
  if (!CreateDeviceBuffers(g_dev.screen_width, g_dev.screen_height)) return -1;
  if (!CreateDefaultTextures()) return -1;
  return 0;
}

}  // namespace

void SetDeviceBackend(DeviceBackend backend) { g_backend = backend; }
DeviceBackend GetDeviceBackend() { return g_backend; }
qv::gfx::Adapter* GetGfxAdapter() { return Adapter(); }
void SetGfxAdapter(qv::gfx::Adapter* adapter) { g_adapter = adapter; }

int FindAdapterFullScreenMode() {
  // Starts from the defaults so that a failed or empty query does not leave an earlier result
  // behind.
  g_adapter_mode = AdapterMode{};
  qv::gfx::DisplayMode desktop;
  if (Adapter()->GetDisplayMode(&desktop) != GfxResult::kOk) return -1;
  auto modes = Adapter()->ListModes(desktop.format);
  // An empty list still counts as success and keeps 640 x 480 at 60.
  if (modes.empty()) return 0;
  size_t best = 0;
  for (size_t i = 1; i < modes.size(); ++i) {
    // The widest mode wins and the refresh rate breaks ties; height is not compared. From
    // 1280x1024 at 75, 1920x1080 at 60 and 1920x1080 at 144, the last is chosen. On a full tie the
    // earlier entry stays.
    if (modes[i].width > modes[best].width ||
        (modes[i].width == modes[best].width && modes[i].refresh_rate > modes[best].refresh_rate)) {
      best = i;
    }
  }
  g_adapter_mode.width = static_cast<int>(modes[best].width);
  g_adapter_mode.height = static_cast<int>(modes[best].height);
  g_adapter_mode.refresh = static_cast<int>(modes[best].refresh_rate);
  return 0;
}

int GetAdapterModeWidth() { return g_adapter_mode.width; }
int GetAdapterModeHeight() { return g_adapter_mode.height; }
int GetAdapterRefreshRate() { return g_adapter_mode.refresh; }

void SetFullScreenMode(bool on) { g_dev.full_screen = on; }
bool IsFullScreenMode() { return g_dev.full_screen; }
// Just records the size. An existing device keeps its own until ResetDevice.
void SetScreenSize(int width, int height) {
  g_dev.screen_width = width;
  g_dev.screen_height = height;
}
int GetScreenWidth() { return g_dev.screen_width; }
int GetScreenHeight() { return g_dev.screen_height; }
int GetDeviceWidth() { return g_dev.device_width; }
int GetDeviceHeight() { return g_dev.device_height; }
void SetMainTargetFormat(int index) { g_dev.main_target_format = index; }
int GetMainTargetFormat() { return g_dev.main_target_format; }
void SetDeviceWindow(void* window) { g_dev.window = window; }
qv::gfx::Device* GetDevice() { return g_dev.device; }

bool CreateD3DDevice(int width, int height) {
  if (Adapter()->GetDisplayMode(&g_dev.desktop) != GfxResult::kOk) return false;
  qv::gfx::PresentParameters p;
  p.back_buffer_width = static_cast<uint32_t>(width);
  p.back_buffer_height = static_cast<uint32_t>(height);
  // The back buffer copies the desktop's format, queried just above.
  p.back_buffer_format = g_dev.desktop.format;
  p.back_buffer_count = 1;
  p.device_window = g_dev.window;
  p.windowed = !g_dev.full_screen;
  // The depth buffer is made separately, as a texture, in CreateDefaultTextures.
  p.auto_depth_stencil = false;
  p.auto_depth_stencil_format = qv::gfx::PixelFormat::kD24S8;
  // Direct3D 9 requires 0 for a windowed device. Full screen uses the rate found by
  // FindAdapterFullScreenMode, or 60 if that has not run.
  p.full_screen_refresh_rate = g_dev.full_screen ? static_cast<uint32_t>(g_adapter_mode.refresh) : 0;
  p.wait_for_vsync = true;
  g_dev.params = p;
  // Clears the pointers without releasing them, so buffers of an earlier device must already be
  // gone.
  g_buffers.offset = 0;
  g_buffers.current = 0;
  g_buffers.sequential = nullptr;
  g_buffers.quads = nullptr;
  qv::gfx::Device* device = nullptr;
  if (Adapter()->CreateDevice(p, &device) != GfxResult::kOk || device == nullptr) return false;
  g_dev.device = device;
  return true;
}

// Runs after creation and again after each reset, because a Direct3D 9 reset puts transforms and
// render states back to their defaults.
bool CreateDeviceBuffers(int width, int height) {
  qv::gfx::Device* d = g_dev.device;
  if (d == nullptr) return false;
  d->SetViewport(
      qv::gfx::Viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0.0f, 1.0f});
  const uint32_t ib_usage = qv::gfx::kUsageWriteOnly;
  if (d->CreateIndexBuffer(kIndexBufferBytes, ib_usage, qv::gfx::IndexFormat::kIndex16,
                           qv::gfx::MemoryPool::kManaged, &g_buffers.sequential) != GfxResult::kOk ||
      !FillIndexBuffer(g_buffers.sequential, false)) {
    return false;
  }
  if (d->CreateIndexBuffer(kIndexBufferBytes, ib_usage, qv::gfx::IndexFormat::kIndex16,
                           qv::gfx::MemoryPool::kManaged, &g_buffers.quads) != GfxResult::kOk ||
      !FillIndexBuffer(g_buffers.quads, true)) {
    return false;
  }
  // A failed creation is not an error here: the pointer stays null and LockDynamicVertices refuses
  // requests for that buffer.
  for (auto*& vb : g_buffers.dynamic) {
    vb = nullptr;
    // Dynamic buffers cannot live in the managed pool, and default-pool ones must be released
    // before a reset, which ResetDevice does through ReleaseDeviceBuffers.
    d->CreateVertexBuffer(kDynamicVertexBufferBytes, qv::gfx::kUsageDynamic | qv::gfx::kUsageWriteOnly,
                          qv::gfx::MemoryPool::kDefault, &vb);
  }
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (uint32_t which : {2u, 3u, 256u}) d->SetTransform(which, kIdentity);  // view, projection, world
  d->SetRenderState(RenderState::kCullMode, qv::gfx::kCullNone);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetRenderState(RenderState::kZEnable, 1);
  d->SetRenderState(RenderState::kLighting, 0);
  d->SetRenderState(RenderState::kFillMode, qv::gfx::kFillSolid);
  d->SetRenderState(RenderState::kAlphaBlendEnable, 1);
  // Ordinary transparency: source times alpha plus destination times one minus alpha. An alpha of
  // 0.25 keeps three quarters of what is behind.
  d->SetRenderState(RenderState::kSrcBlend, qv::gfx::kBlendSrcAlpha);
  d->SetRenderState(RenderState::kDestBlend, qv::gfx::kBlendInvSrcAlpha);
  d->SetRenderState(RenderState::kDiffuseMaterialSource, 1);  // from the vertex colour
  d->SetRenderState(RenderState::kColorVertex, 1);
  d->SetRenderState(RenderState::kScissorTestEnable, 0);
  d->SetRenderState(RenderState::kPointSpriteEnable, 1);
  return true;
}

bool CreateDefaultTextures() {
  // Uses the stored screen size, which ResetDevice updates before calling this.
  if (!g_main_colour.CreateRenderTarget(g_dev.screen_width, g_dev.screen_height, g_dev.main_target_format)) {
    return false;
  }
  if (!g_main_depth.CreateDepthTexture(g_dev.screen_width, g_dev.screen_height)) return false;
  ReleaseRef(g_dev.depth_stencil);
  g_dev.depth_stencil = g_main_depth.surface;
  // The pointer is shared with g_main_depth, and both are released separately in
  // ReleaseDefaultPoolResources; without this reference the surface would be released once too
  // often.
  g_dev.depth_stencil->AddRef();
  SetMainTargetSurfaces(g_main_colour.surface, g_main_depth.surface);
  return true;
}

bool ReleaseDefaultPoolResources() {
  // Taken from the frame code first, so that it does not hold on to surfaces that are about to go.
  SetMainTargetSurfaces(nullptr, nullptr);
  g_main_colour.ReleaseTexture();
  g_main_depth.ReleaseTexture();
  // A Direct3D 9 reset fails while a default-pool surface is still referenced, so this extra
  // reference has to go as well.
  ReleaseRef(g_dev.depth_stencil);
  return true;
}

bool ReleaseDeviceBuffers() {
  ReleaseRef(g_buffers.sequential);
  ReleaseRef(g_buffers.quads);
  for (auto*& vb : g_buffers.dynamic) ReleaseRef(vb);
  return true;
}

qv::gfx::IndexBuffer* GetSequentialIndexBuffer() { return g_buffers.sequential; }
qv::gfx::IndexBuffer* GetQuadIndexBuffer() { return g_buffers.quads; }
TextureRecord* GetDefaultTexture0() { return &g_main_colour; }
TextureRecord* GetDefaultTexture1() { return &g_main_depth; }

bool LockDynamicVertices(uint32_t size, DynamicVertexLock* out) {
  qv::gfx::VertexBuffer* vb = g_buffers.dynamic[g_buffers.current];
  // Compared by subtraction because offset + size could wrap for a very large size. The offset
  // grows only by sizes that passed this test, so the subtraction itself cannot go below zero.
  if (vb == nullptr || size > kDynamicVertexBufferBytes - g_buffers.offset) {
    ++g_buffers.refused;
    return false;
  }
  void* data = nullptr;
  // No-overwrite promises the driver that bytes already handed out stay untouched, so it need not
  // wait for the GPU. The promise holds because the offset only moves forward until the next
  // switch.
  if (vb->Lock(g_buffers.offset, size, &data, qv::gfx::kLockNoOverwrite) != GfxResult::kOk) {
    ++g_buffers.refused;
    return false;
  }
  out->data = data;
  out->offset = g_buffers.offset;
  out->buffer = vb;
  // Advances by the full request, even if the caller writes less. Requests for 96 and then 64
  // bytes get offsets 0 and 96 and leave the offset at 160.
  g_buffers.offset += size;
  return true;
}

uint32_t GetDynamicVertexOffset() { return g_buffers.offset; }
int GetDynamicVertexBufferIndex() { return g_buffers.current; }
uint64_t GetRefusedVertexRequests() { return g_buffers.refused; }
void CountRefusedDraw() { ++g_buffers.refused_draws; }
uint64_t GetRefusedDraws() { return g_buffers.refused_draws; }

void SwitchDynamicVertexBuffer() {
  g_buffers.current = (g_buffers.current + 1) % 2;
  // Starting again at 0 overwrites what this buffer held before the previous switch, so draws from
  // that time must be finished with it.
  g_buffers.offset = 0;
}

void RefreshDepthStencilReference() {
  // Drops the old reference first, since GetDepthStencilSurface returns a new one that this
  // pointer then owns. Without a device the pointer just becomes null.
  ReleaseRef(g_dev.depth_stencil);
  if (g_dev.device != nullptr &&
      g_dev.device->GetDepthStencilSurface(&g_dev.depth_stencil) != GfxResult::kOk) {
    g_dev.depth_stencil = nullptr;
  }
}

int SystemInit() {
  // Nothing else starts unless the device, its buffers and the main targets exist.
  if (InitDirect3D() != 0) return -1;
  InitPacingState();
  CreateJobThreads();
  CreateFrameThreads();
  CFileIO::Init();
  InitRender();
  // Empties the recovery lists last, so anything registered earlier is forgotten and must be added
  // after this.
  g_recover.Clear();
  return 0;
}

int SystemTerm() {
  MarkMainTargetUnbound();
  // Threads stop before the resources are released, so none is left running with a buffer or
  // shader that has gone.
  DestroyJobThreads();
  StopFrameThreads();
  CFileIO::Term();
  ReleaseShaders();
  ReleaseDefaultPoolResources();
  ReleaseDeviceBuffers();
  if (g_dev.device != nullptr) {
    // Comes after the releases above, since those resources belong to the device.
    delete g_dev.device;
    g_dev.device = nullptr;
  }
  return 0;
}

int ResetDevice(const DisplayModeRequest& request) {
  // Recorded before anything is rebuilt, because CreateDefaultTextures and RecreateRenderTargets
  // both read the screen size from here.
  g_dev.full_screen = request.mode == kDisplayFullScreen;
  g_dev.screen_width = request.width;
  g_dev.screen_height = request.height;
  // Registered resources, main targets and shared buffers all go before the reset, which Direct3D
  // 9 refuses while default-pool resources exist.
  g_recover.ReleaseRenderTargets();
  ReleaseDefaultPoolResources();
  ReleaseDeviceBuffers();
  // Without a device the new settings are still kept for when one is created.
  if (g_dev.device == nullptr) return 0;
  g_dev.params.back_buffer_width = static_cast<uint32_t>(request.width);
  g_dev.params.back_buffer_height = static_cast<uint32_t>(request.height);
  g_dev.params.windowed = !g_dev.full_screen;
  g_dev.params.full_screen_refresh_rate = g_dev.full_screen ? static_cast<uint32_t>(request.refresh_rate) : 0;
  if (g_dev.device->Reset(g_dev.params) != GfxResult::kOk) {
    // The next present reports the device lost, which asks for a new
    // change that waits until a reset can succeed.
    qv::platform::PostQuitMessage(0);
  }
  CreateDeviceBuffers(request.width, request.height);
  CreateDefaultTextures();
  // Registered resources come back after the shared buffers and main targets.
  g_recover.RecreateRenderTargets();
  // A separate pass, so a hook here runs when the registered resources have been through their
  // restore step, not just its own.
  g_recover.AfterDeviceReset();
  ResetRenderStates();
  return 0;
}

// Starts from the current size and the adapter's refresh rate, so a caller changes only what
// differs. With wait_for_reset at 0 the request is ready at once.
void DisplayModeRequest::Init() {
  width = GetScreenWidth();
  height = GetScreenHeight();
  reserved[0] = reserved[1] = 0;
  refresh_rate = GetAdapterRefreshRate();
  mode = 0;
  wait_for_reset = 0;
}

bool DisplayModeRequest::IsReady() const {
  if (!wait_for_reset) return true;
  qv::gfx::Device* device = GetDevice();
  // A lost device cannot be reset until it reports not-reset, so a waiting request holds until
  // then. It also holds while the device reports that it is working normally.
  return device != nullptr && device->TestCooperativeLevel() == GfxResult::kDeviceNotReset;
}

// ------------------------------------------------------------ recovery

void CRecoverResourceManager::Clear() {
  // Forgets the entries without releasing them; the manager does not own what is registered.
  textures_.clear();
  unused_.clear();
  objects_.clear();
  word_ = 0;
}

// Stores the bare pointer, so a record must be removed before it is destroyed.
void CRecoverResourceManager::AddTexture(TextureRecord* record) { textures_.push_back(record); }

void CRecoverResourceManager::RemoveTexture(TextureRecord* record) {
  // Removes every occurrence, so a record added twice is gone after one call, and an unknown one
  // changes nothing.
  textures_.erase(std::remove(textures_.begin(), textures_.end(), record), textures_.end());
}

void CRecoverResourceManager::AddDeviceObject(RecoverableDeviceObject* object) { objects_.push_back(object); }

void CRecoverResourceManager::RemoveDeviceObject(RecoverableDeviceObject* object) {
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
}

void CRecoverResourceManager::ReleaseRenderTargets() {
  for (TextureRecord* r : textures_) {
    // A range test, so it depends on the releasable kinds being contiguous in the enum. The
    // records stay listed, and their kind, format and creation words must outlive the release
    // because RecreateRenderTargets rebuilds from them.
    if (r->kind >= kTextureFromMemory && r->kind <= kTextureDepth) r->ReleaseTexture();
  }
  for (RecoverableDeviceObject* o : objects_) o->ReleaseDeviceResources();
}

void CRecoverResourceManager::RecreateRenderTargets() {
  for (TextureRecord* r : textures_) {
    switch (r->kind) {
      case kTextureFromMemory:
        // The first creation word holds the address of the source data and the second its size, so
        // that memory must stay valid for as long as the record is registered.
        r->LoadFromMemory(reinterpret_cast<const void*>(r->creation_word0),
                          static_cast<uint32_t>(r->creation_word1));
        break;
      case kTextureRenderTarget: {
        // Render targets follow the screen, whatever size they had.
        const qv::gfx::PixelFormat format = r->format;
        // Turns the stored pixel format back into the index CreateRenderTarget takes; formats
        // other than these two become 0.
        int index = format == qv::gfx::PixelFormat::kR8G8B8  ? 1
                    : format == qv::gfx::PixelFormat::kD24S8 ? 2
                                                             : 0;
        r->CreateRenderTarget(g_dev.screen_width, g_dev.screen_height, index);
        break;
      }
      case kTextureDepth:
        // Here the creation words are width and height, so a depth texture keeps its own size even
        // when the screen changes.
        r->CreateDepthTexture(static_cast<int>(r->creation_word0), static_cast<int>(r->creation_word1));
        break;
      default:
        break;
    }
  }
  // Objects are restored after the textures, so those have already been recreated when an object
  // rebuilds its own resources.
  for (RecoverableDeviceObject* o : objects_) o->RestoreDeviceResources();
}

void CRecoverResourceManager::AfterDeviceReset() {
  for (RecoverableDeviceObject* o : objects_) o->AfterDeviceReset();
}

CRecoverResourceManager& GetRecoverResourceManager() { return g_recover; }
CAppRecoverResourceManager& GetAppRecoverResourceManager() { return g_app_recover; }
