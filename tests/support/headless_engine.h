#pragma once
// A headless window with the OpenGL device and the engine core started on
// it, for tests that draw through the engine and read the pixels back.
// Optionally the build's shader package is loaded into the shader bank.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/shader_bank.h"
#include "platform/gl_device.h"
#include "platform/window.h"
#include "graphics/device/display.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "system/memory.h"

namespace qv::test {

class HeadlessEngine {
 public:
  // Starts everything; failures are reported through gtest assertions.
  void Start(int width, int height, const char* shader_package = nullptr) {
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

 private:
  std::unique_ptr<qv::gfx::GlAdapter> adapter_;
  std::vector<uint8_t> package_;
  bool started_ = false;
};

}  // namespace qv::test
