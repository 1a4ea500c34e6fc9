#pragma once
// A headless window with the OpenGL device and the engine core started on
// it, for tests that draw through the engine and read the pixels back.
// Optionally the build's shader package is loaded into the shader bank.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_bank.h"
#include "platform/gl/gl_device.h"
#include "platform/window/window.h"
#include "support/build_tree.h"
#include "system/memory/memory.h"

namespace qv::test {

// Colours as the read-back gives them, 0xAARRGGBB.
namespace argb {
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu,
                   kWhite = 0xFFFFFFFFu;
}  // namespace argb

// One channel of 0xAARRGGBB: shift 24 alpha, 16 red, 8 green, 0 blue.
inline int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

// A w x h texture holding texels (0xAARRGGBB, rows top first).
inline qv::gfx::Texture* MakeArgbTexture(qv::gfx::Device* device, uint32_t w, uint32_t h,
                                         const uint32_t* texels) {
  qv::gfx::Texture* t = nullptr;
  EXPECT_EQ(
      device->CreateTexture(w, h, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8, qv::gfx::MemoryPool::kManaged, &t),
      qv::gfx::GfxResult::kOk);
  if (t == nullptr) return nullptr;
  void* data = nullptr;
  uint32_t pitch = 0;
  EXPECT_EQ(t->LockRect(0, &data, &pitch, 0), qv::gfx::GfxResult::kOk);
  if (data == nullptr) return t;
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(data) + y * pitch, texels + y * w, 4 * w);
  t->UnlockRect(0);
  return t;
}

class HeadlessEngine {
 public:
  // Starts everything; failures are reported through gtest assertions.
  void Start(int width, int height, const char* shader_package = nullptr) {
    width_ = width;
    height_ = height;
    std::string error;
    ASSERT_TRUE(qv::platform::InitVideo(true, &error)) << error;
    SetPrimaryScreenSizeForTesting(1920, 1080);
    WindowParams params;
    params.SetClientSize(width, height);
    ASSERT_TRUE(CreateAppWindow(params, &error)) << error;
    adapter_ = std::make_unique<qv::gfx::GlAdapter>(*GetGameWindowHandle());
    SetGfxAdapter(adapter_.get());
    SetDeviceWindow(*GetGameWindowHandle());
    SetScreenSize(width, height);
    ASSERT_TRUE(InitMemoryArena());
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    started_ = true;
    if (shader_package != nullptr) {
      std::ifstream in(shader_package, std::ios::binary);
      ASSERT_TRUE(in) << "no shader package at " << shader_package;
      package_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      SetShaderPackage(package_.data(), package_.size());
      ReloadShaders();
      ASSERT_TRUE(IsShaderBankLoaded());
    }
  }

  void Stop() {
    if (started_) SystemTerm();
    started_ = false;
    SetShaderPackage(nullptr, 0);
    SetGfxAdapter(nullptr);
    adapter_.reset();
    qv::platform::DestroyNativeWindow(*GetGameWindowHandle());
    *GetGameWindowHandle() = nullptr;
    qv::platform::QuitVideo();
    FreeMemoryArena();
  }

  qv::gfx::Device* device() const { return GetDevice(); }

  // The bound render target, 0xAARRGGBB, rows top first; it must have the
  // screen size.
  std::vector<uint32_t> ReadTarget() const {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(GetDevice()->ReadPixels(nullptr, &pixels, &w, &h), qv::gfx::GfxResult::kOk);
    EXPECT_EQ(w, static_cast<uint32_t>(GetScreenWidth()));
    EXPECT_EQ(h, static_cast<uint32_t>(GetScreenHeight()));
    return pixels;
  }

  // The back buffer, likewise; it must have the size the engine started with.
  std::vector<uint32_t> ReadBackBuffer() const {
    std::vector<uint32_t> pixels;
    qv::gfx::Surface* back = nullptr;
    EXPECT_EQ(GetDevice()->GetBackBuffer(&back), qv::gfx::GfxResult::kOk);
    if (back == nullptr) return pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(GetDevice()->ReadPixels(back, &pixels, &w, &h), qv::gfx::GfxResult::kOk);
    back->Release();
    EXPECT_EQ(w, static_cast<uint32_t>(width_));
    EXPECT_EQ(h, static_cast<uint32_t>(height_));
    return pixels;
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::unique_ptr<qv::gfx::GlAdapter> adapter_;
  std::vector<uint8_t> package_;
  bool started_ = false;
  int width_ = 0, height_ = 0;
};

#ifdef QV_SHADER_PACKAGE
// A test drawing on the engine started with the package the build makes
// (the test target defines QV_SHADER_PACKAGE), reading the pixels back.
class GlReadBackTest : public ::testing::Test {
 protected:
  void StartEngine(int width, int height) {
    engine_.Start(width, height, QV_SHADER_PACKAGE);
    device_ = GetDevice();
  }
  void TearDown() override { engine_.Stop(); }

  // Begins a frame on the main target, cleared to argb, with the frame's
  // default states.
  void BeginClearedFrame(uint32_t argb) {
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget, argb, 1.0f, 0);
    ResetRenderStates();
    ResetAlphaTest();
  }

  // Begins a frame for drawing models: the main target, its colour, depth
  // and stencil cleared, default states, no texture taken as bound, and a
  // white model colour.
  void BeginModelFrame(uint32_t argb) {
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, argb, 1.0f, 0);
    ResetRenderStates();
    ForgetTextureBindings();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
  }

  std::vector<uint32_t> ReadTarget() const { return engine_.ReadTarget(); }
  std::vector<uint32_t> ReadBackBuffer() const { return engine_.ReadBackBuffer(); }

  // A point of a read-back and the colour it must have there.
  struct PixelPoint {
    const char* what;
    int x, y;
    uint32_t argb;
  };

  // The pixel at (x, y) of a read-back, rows top first.
  uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(engine_.width()) + static_cast<size_t>(x)];
  }
  // The pixel under clip-space point (x, y), y up.
  uint32_t AtClip(const std::vector<uint32_t>& pixels, float x, float y) const {
    const int px = static_cast<int>((x + 1.0f) * 0.5f * engine_.width());
    const int py = static_cast<int>((1.0f - (y + 1.0f) * 0.5f) * engine_.height());
    return At(pixels, px, py);
  }

  HeadlessEngine engine_;
  qv::gfx::Device* device_ = nullptr;
};
#endif

}  // namespace qv::test
