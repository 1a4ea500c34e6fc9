#pragma once
// The renderer started on the null device, as the game starts it: the
// arena, the game's shader parameters, then the engine (device, buffers,
// render start-up). Tests read what reached the device from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "graphics/shader/game_shader.h"
#include "platform/gfx/null_device.h"
#include "support/shader_package_writer.h"
#include "system/memory/memory.h"

class NullRendererTest : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 1280;
  static constexpr int kScreenHeight = 720;

  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(kScreenWidth, kScreenHeight);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    device_ = static_cast<qv::gfx::NullDevice*>(GetDevice());
  }
  void TearDown() override {
    SystemTerm();
    SetShaderPackage(nullptr, 0);
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  // Hands the package to the game's control and builds the bank.
  void Load(const qv::test::ShaderPackagePlan& plan) {
    package_ = qv::test::BuildShaderPackage(plan);
    SetShaderPackage(package_.data(), package_.size());
    ReloadShaders();
  }

  uint64_t Calls(qv::gfx::DeviceOp op) const { return device_->CallCount(op); }
  uint64_t Sets(qv::gfx::RenderState state) const { return device_->RenderStateSetCount(state); }
  uint32_t State(qv::gfx::RenderState state) const { return device_->GetRenderStateValue(state); }

  qv::gfx::NullAdapter adapter_;
  qv::gfx::NullDevice* device_ = nullptr;
  std::vector<uint8_t> package_;
};
