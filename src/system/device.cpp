/*
 * Owns the graphics device and the display settings it is created from, and runs engine start-up
 * and shut-down around it. Screen size, window and full-screen flag are stored first; SystemInit
 * then creates the device through the chosen adapter and starts the other services. ResetDevice
 * later edits the saved creation parameters and applies them to the live device. The state sits in
 * globals that this code reads and writes without a lock.
 */
#include "system/device.h"

#include "platform/null_device.h"
#include "platform/window.h"
#include "system/frame.h"
#include "system/graphics_services.h"
#include "system/input.h"
#include "system/task.h"
#include "system/threads.h"

namespace {

using qv::gfx::GfxResult;

DeviceBackend g_backend = DeviceBackend::kNull;
qv::gfx::NullAdapter g_null_adapter;
qv::gfx::Adapter* g_adapter = nullptr;

struct DeviceState {
  qv::gfx::Device* device = nullptr;
  qv::gfx::DisplayMode desktop;
  qv::gfx::PresentParameters params;
  void* window = nullptr;
  bool full_screen = false;
  int screen_width = 960;
  int screen_height = 544;
  int device_width = 0;
  int device_height = 0;
  int main_target_format = 0;
} g_dev;

struct AdapterMode {
  int width = 640;
  int height = 480;
  int refresh = 60;
} g_adapter_mode;

// A null g_adapter selects the built-in null adapter, so callers get a usable pointer even when
// none was installed.
qv::gfx::Adapter* Adapter() { return g_adapter != nullptr ? g_adapter : &g_null_adapter; }

bool CreateD3DDevice(int width, int height) {
  // The desktop mode is read first because the back buffer takes its pixel format.
  if (Adapter()->GetDisplayMode(&g_dev.desktop) != GfxResult::kOk) return false;
  qv::gfx::PresentParameters p;
  p.back_buffer_width = static_cast<uint32_t>(width);
  p.back_buffer_height = static_cast<uint32_t>(height);
  p.back_buffer_format = g_dev.desktop.format;
  p.back_buffer_count = 1;
  p.device_window = g_dev.window;
  p.windowed = !g_dev.full_screen;
  p.auto_depth_stencil = false;
  p.auto_depth_stencil_format = qv::gfx::PixelFormat::kD24S8;
  // Only a full-screen device asks for a refresh rate, the one stored by FindAdapterFullScreenMode
  // or the default of 60; a windowed one passes 0.
  p.full_screen_refresh_rate = g_dev.full_screen ? static_cast<uint32_t>(g_adapter_mode.refresh) : 0;
  p.wait_for_vsync = true;
  // Kept for ResetDevice, which changes only the size, the window mode and the refresh rate and
  // reuses the rest.
  g_dev.params = p;
  qv::gfx::Device* device = nullptr;
  if (Adapter()->CreateDevice(p, &device) != GfxResult::kOk || device == nullptr) return false;
  // Stored only after creation succeeded, so a failed start leaves GetDevice at null.
  g_dev.device = device;
  return true;
}

int InitDirect3D() {
  // The size is recorded before the attempt, so it is set even when creation fails.
  g_dev.device_width = g_dev.screen_width;
  g_dev.device_height = g_dev.screen_height;
  if (!CreateD3DDevice(g_dev.screen_width, g_dev.screen_height)) return -1;
  return 0;
}

}  // namespace

void SetDeviceBackend(DeviceBackend backend) { g_backend = backend; }
DeviceBackend GetDeviceBackend() { return g_backend; }
qv::gfx::Adapter* GetGfxAdapter() { return Adapter(); }
// The pointer is kept but never deleted here: the caller's adapter must outlive its use. Passing
// null goes back to the null adapter.
void SetGfxAdapter(qv::gfx::Adapter* adapter) { g_adapter = adapter; }

int FindAdapterFullScreenMode() {
  // Going back to the defaults first means a failed query, or an empty mode list, leaves 640 x 480
  // at 60 Hz and not the result of an earlier call.
  g_adapter_mode = AdapterMode{};
  qv::gfx::DisplayMode desktop;
  if (Adapter()->GetDisplayMode(&desktop) != GfxResult::kOk) return -1;
  auto modes = Adapter()->ListModes(desktop.format);
  if (modes.empty()) return 0;
  size_t best = 0;
  for (size_t i = 1; i < modes.size(); ++i) {
    // The widest mode wins, and among equal widths the highest refresh rate. From 1280 x 720 at
    // 144, 1920 x 1080 at 60 and 1920 x 1080 at 120, the third is taken. On a full tie the mode
    // listed first stays.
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

int SystemInit() {
  // The device comes first, so a failure returns before any thread or input set-up has begun and
  // leaves none of it to undo.
  if (InitDirect3D() != 0) return -1;
  InitPacingState();
  CreateJobThreads();
  CreateFrameThreads();
  InitKeyboardAndPads();
  InitDirectInput();
  InitRender();
  return 0;
}

int SystemTerm() {
  MarkMainTargetUnbound();
  // The job and frame threads are ended before the device is deleted further down, as is the
  // shader release. Keep the deletion last.
  DestroyJobThreads();
  StopFrameThreads();
  ClearPadStates();
  ReleaseDirectInput();
  ReleaseShaders();
  if (g_dev.device != nullptr) {
    // The device belongs to this module once created. Clearing the pointer makes a second call
    // skip the deletion.
    delete g_dev.device;
    g_dev.device = nullptr;
  }
  return 0;
}

int ResetDevice(const DisplayModeRequest& request) {
  g_dev.full_screen = request.mode == kDisplayFullScreen;
  g_dev.screen_width = request.width;
  g_dev.screen_height = request.height;
  // Before start-up the request is only remembered: SystemInit later creates the device with this
  // size and window mode.
  if (g_dev.device == nullptr) return 0;
  g_dev.params.back_buffer_width = static_cast<uint32_t>(request.width);
  g_dev.params.back_buffer_height = static_cast<uint32_t>(request.height);
  g_dev.params.windowed = !g_dev.full_screen;
  // The rate comes from the request here, not from the stored adapter mode that creation uses.
  g_dev.params.full_screen_refresh_rate = g_dev.full_screen ? static_cast<uint32_t>(request.refresh_rate) : 0;
  if (g_dev.device->Reset(g_dev.params) != GfxResult::kOk) {
    // The next present reports the device lost, which asks for a new
    // change that waits until a reset can succeed.
    qv::platform::PostQuitMessage(0);
  }
  ResetRenderStates();
  return 0;
}

void DisplayModeRequest::Init() {
  // Starts from the current screen size, so a caller needs to change only the fields it wants
  // different.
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
  // A waiting request becomes ready only when the device reports that it can be reset now. A
  // working device, one still lost and a missing one all answer false.
  return device != nullptr && device->TestCooperativeLevel() == GfxResult::kDeviceNotReset;
}
