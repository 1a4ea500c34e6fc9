/*
 * Drives the graphics device through start-up, resource sharing, reset and shutdown on a null
 * adapter, so no graphics hardware is involved. The fixture starts the device at 1280 x 720 before
 * a test body and ends it afterwards, and the bodies then look at global state through the
 * getters. The reset tests pass a display mode request to ResetDevice and check what was rebuilt,
 * resized or called back. The start-up failure test stands outside the fixture, whose SetUp
 * demands a successful start.
 */
#include "graphics/device/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/null_device.h"

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  // The adapter, screen size and target format go in before SystemInit, which creates the device
  // from the adapter and the main targets at the screen size.
  void SetUp() override {
    SetGfxAdapter(&adapter_);
    SetScreenSize(1280, 720);
    SetMainTargetFormat(0);
    ASSERT_EQ(SystemInit(), 0);
  }
  // The recovery manager is global and would carry its entries into the next test, so it is
  // emptied first. The adapter is detached last, after SystemTerm and before the member adapter_
  // is destroyed.
  void TearDown() override {
    GetRecoverResourceManager().Clear();
    SystemTerm();
    SetGfxAdapter(nullptr);
  }
  qv::gfx::NullAdapter adapter_;
};

// Locks from the start of the buffer, so first counts 16-bit indices, not bytes. The indices are
// copied out before Unlock, after which the pointer must not be used.
std::vector<uint16_t> ReadIndices(qv::gfx::IndexBuffer* ib, uint32_t first, uint32_t count) {
  void* data = nullptr;
  EXPECT_EQ(ib->Lock(0, 0, &data, qv::gfx::kLockReadOnly), qv::gfx::GfxResult::kOk);
  auto* p = static_cast<uint16_t*>(data);
  std::vector<uint16_t> out(p + first, p + first + count);
  ib->Unlock();
  return out;
}

// Writes one word per callback into a log that the test owns and that must outlive the recorder.
struct Recorder : RecoverableDeviceObject {
  std::vector<std::string>* log;
  explicit Recorder(std::vector<std::string>* l) : log(l) {}
  void ReleaseDeviceResources() override { log->push_back("release"); }
  void RestoreDeviceResources() override { log->push_back("restore"); }
  void AfterDeviceReset() override { log->push_back("after"); }
};

}  // namespace

TEST_F(DeviceTest, SharedIndexBuffersHoldTheirPatterns) {
  EXPECT_EQ(ReadIndices(GetQuadIndexBuffer(), 0, 12),
            (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
  // The last quad starts at vertex 4 x 5460 = 21840 and at index 6 x 5460 = 32760, so a wrong step
  // or a short fill shows up here.
  const uint32_t last = kQuadCount - 1;
  EXPECT_EQ(ReadIndices(GetQuadIndexBuffer(), 6 * last, 6),
            (std::vector<uint16_t>{21840, 21841, 21842, 21842, 21841, 21843}));
  EXPECT_EQ(ReadIndices(GetSequentialIndexBuffer(), 32760, 8),
            (std::vector<uint16_t>{32760, 32761, 32762, 32763, 32764, 32765, 32766, 32767}));
}

TEST_F(DeviceTest, DynamicVerticesAppendAndRefuseWhatDoesNotFit) {
  DynamicVertexLock a, b, c;
  // The two requests add up to 0x1FFF00 bytes. The second starts where the first ended, in the
  // same buffer.
  ASSERT_TRUE(LockDynamicVertices(0x100000, &a));
  a.buffer->Unlock();
  ASSERT_TRUE(LockDynamicVertices(0x0FFF00, &b));
  b.buffer->Unlock();
  EXPECT_EQ(a.offset, 0u);
  EXPECT_EQ(b.offset, 0x100000u);
  EXPECT_EQ(a.buffer, b.buffer);
  // 0x100 bytes are left: one byte more is refused and counted, the offset
  // stays.
  EXPECT_FALSE(LockDynamicVertices(0x101, &c));
  EXPECT_EQ(GetRefusedVertexRequests(), 1u);
  EXPECT_EQ(GetDynamicVertexOffset(), 0x1FFF00u);
  EXPECT_TRUE(LockDynamicVertices(0x100, &c));
  c.buffer->Unlock();
  // The next frame writes into the other buffer from its start.
  const int before = GetDynamicVertexBufferIndex();
  SwitchDynamicVertexBuffer();
  EXPECT_NE(GetDynamicVertexBufferIndex(), before);
  EXPECT_EQ(GetDynamicVertexOffset(), 0u);
  ASSERT_TRUE(LockDynamicVertices(16, &c));
  EXPECT_NE(c.buffer, a.buffer);
  c.buffer->Unlock();
}

TEST_F(DeviceTest, MainTargetsHaveTheScreenSize) {
  EXPECT_EQ(GetDefaultTexture0()->GetWidth(), 1280);
  EXPECT_EQ(GetDefaultTexture0()->GetHeight(), 720);
  EXPECT_EQ(GetDefaultTexture0()->kind, kTextureRenderTarget);
  EXPECT_EQ(GetDefaultTexture1()->kind, kTextureDepth);
  EXPECT_EQ(GetDefaultTexture1()->format, qv::gfx::PixelFormat::kD24S8);
}

TEST_F(DeviceTest, ResetRecreatesRegisteredTexturesAndTheMainTargets) {
  TextureRecord target, depth;
  ASSERT_TRUE(target.CreateRenderTarget(256, 256, 0));
  ASSERT_TRUE(depth.CreateDepthTexture(128, 64));
  // Same size as target but never handed to the manager: it keeps its width of 256, which shows
  // that the reset resizes through registration.
  TextureRecord unregistered;
  ASSERT_TRUE(unregistered.CreateRenderTarget(256, 256, 0));
  GetRecoverResourceManager().AddTexture(&target);
  GetRecoverResourceManager().AddTexture(&depth);

  DisplayModeRequest r;
  r.Init();
  r.SetSize(1920, 1080);
  r.mode = 0;
  ResetDevice(r);

  EXPECT_EQ(target.GetWidth(), 1920);  // render targets follow the screen
  EXPECT_EQ(target.GetHeight(), 1080);
  EXPECT_EQ(depth.GetWidth(), 128);  // depth textures keep their size
  EXPECT_EQ(depth.GetHeight(), 64);
  EXPECT_EQ(unregistered.GetWidth(), 256);
  EXPECT_EQ(GetDefaultTexture0()->GetWidth(), 1920);
  EXPECT_EQ(GetScreenWidth(), 1920);
  EXPECT_EQ(GetDeviceWidth(), 1280);  // recorded at creation only
  auto* device = static_cast<qv::gfx::NullDevice*>(GetDevice());
  EXPECT_EQ(device->GetPresentParameters().back_buffer_width, 1920u);
  // The records are locals, so their textures are released while the device still exists; TearDown
  // ends it after the body.
  target.ReleaseTexture();
  depth.ReleaseTexture();
  unregistered.ReleaseTexture();
}

TEST_F(DeviceTest, DeviceObjectsGetEachRecoveryStepPerEntryInOrder) {
  std::vector<std::string> log;
  Recorder obj(&log);
  auto& manager = GetRecoverResourceManager();
  manager.AddDeviceObject(&obj);
  // The second add of the same object makes a second entry. Each step runs over both entries
  // before the next step begins, hence the pairs in the log.
  manager.AddDeviceObject(&obj);
  DisplayModeRequest r;
  r.Init();
  ResetDevice(r);
  EXPECT_EQ(log, (std::vector<std::string>{"release", "release", "restore", "restore", "after", "after"}));
  // One removal drops both entries, so the count falls from 2 to 0 and the second reset calls
  // nothing.
  manager.RemoveDeviceObject(&obj);
  EXPECT_EQ(manager.DeviceObjectCount(), 0u);
  log.clear();
  ResetDevice(r);
  EXPECT_TRUE(log.empty());
}

TEST_F(DeviceTest, FailedResetStillRecreatesTheSharedResources) {
  auto* device = static_cast<qv::gfx::NullDevice*>(GetDevice());
  // Makes the device's reset report a lost device, so ResetDevice goes down its failure path.
  device->InjectResetResult(qv::gfx::GfxResult::kDeviceLost);
  DisplayModeRequest r;
  r.Init();
  ResetDevice(r);
  EXPECT_NE(GetQuadIndexBuffer(), nullptr);
  EXPECT_NE(GetDefaultTexture0()->texture, nullptr);
}

TEST(DeviceStartTest, NoDeviceMeansStartUpFails) {
  qv::gfx::NullAdapter adapter;
  adapter.FailDeviceCreation(true);
  SetGfxAdapter(&adapter);
  EXPECT_EQ(SystemInit(), -1);
  EXPECT_EQ(GetDevice(), nullptr);
  SetGfxAdapter(nullptr);
}
