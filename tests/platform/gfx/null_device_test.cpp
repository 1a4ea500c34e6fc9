/*
 * Checks the bookkeeping of a device that is built here without a window: its buffer bounds,
 * stored states, call counts, failures made on request and reference counts. Each test makes its
 * own NullDevice on the stack, creates resources through it, and compares result codes and
 * recorded values. Creation hands back a pointer that holds one reference, so the tests end by
 * calling Release on what they made. The switches that inject failures or limits act on calls made
 * after them, which makes the order of lines within a test matter.
 */
#include "platform/gfx/null_device.h"

#include <gtest/gtest.h>

using namespace qv::gfx;

TEST(NullDeviceTest, BufferLocksOutsideTheBufferAreRefused) {
  NullDevice device(PresentParameters{});
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device.CreateVertexBuffer(0x200000, kUsageDynamic | kUsageWriteOnly, MemoryPool::kDefault, &vb),
            GfxResult::kOk);
  void* p = nullptr;
  // 0x1FFF00 + 0x100 is 0x200000, exactly the buffer's size, so this range still fits. One byte
  // more is refused, and so is an offset past the end even with size 0.
  EXPECT_EQ(vb->Lock(0x1FFF00, 0x100, &p, kLockNoOverwrite), GfxResult::kOk);
  EXPECT_EQ(vb->Lock(0x1FFF00, 0x101, &p, kLockNoOverwrite), GfxResult::kInvalidCall);
  EXPECT_EQ(vb->Lock(0x200001, 0, &p, 0), GfxResult::kInvalidCall);
  vb->Release();
}

TEST(NullDeviceTest, CountsCallsAndKeepsStates) {
  NullDevice device(PresentParameters{});
  device.SetRenderState(RenderState::kZFunc, kCmpLessEqual);
  // The second write to the same state still counts as a call, while the stored value is the last
  // one.
  device.SetRenderState(RenderState::kZFunc, kCmpAlways);
  EXPECT_EQ(device.CallCount(DeviceOp::kSetRenderState), 2u);
  EXPECT_EQ(device.GetRenderStateValue(RenderState::kZFunc), static_cast<uint32_t>(kCmpAlways));
  device.InjectPresentResult(GfxResult::kDeviceLost);
  EXPECT_EQ(device.Present(), GfxResult::kDeviceLost);
  EXPECT_EQ(device.Present(), GfxResult::kOk);  // injected once

  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device.CreateVertexBuffer(64, kUsageWriteOnly, MemoryPool::kDefault, &vb), GfxResult::kOk);
  // Offset 16 and stride 12 differ on purpose, so exchanging the two would show.
  device.SetStreamSource(1, vb, 16, 12);
  EXPECT_EQ(device.BoundStream(1).buffer, vb);
  EXPECT_EQ(device.BoundStream(1).offset, 16u);
  EXPECT_EQ(device.BoundStream(1).stride, 12u);
  EXPECT_EQ(device.BoundStream(0).buffer, nullptr);
  vb->Release();
  DeviceCaps caps;
  EXPECT_EQ(device.GetDeviceCaps(&caps), GfxResult::kOk);
  EXPECT_EQ(caps.max_point_size, 256.0f);
  device.FailDeviceCaps(true);
  EXPECT_EQ(device.GetDeviceCaps(&caps), GfxResult::kNotAvailable);
}

TEST(NullDeviceTest, TextureLevelsAndSurfaces) {
  NullDevice device(PresentParameters{});
  Texture* t = nullptr;
  ASSERT_EQ(device.CreateTexture(256, 64, 0, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
            GfxResult::kOk);
  EXPECT_EQ(t->GetLevelCount(), 9u);  // 256x64 down to 1x1
  SurfaceDesc d;
  // Each level halves both sides: 256 >> 2 is 64 and 64 >> 2 is 16. With nine levels, 9 is the
  // first index outside.
  ASSERT_EQ(t->GetLevelDesc(2, &d), GfxResult::kOk);
  EXPECT_EQ(d.width, 64u);
  EXPECT_EQ(d.height, 16u);
  EXPECT_EQ(t->GetLevelDesc(9, &d), GfxResult::kInvalidCall);
  Surface* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), GfxResult::kOk);
  t->Release();
  EXPECT_EQ(s->GetDesc().width, 256u);  // the surface keeps its own reference
  s->Release();
}

TEST(NullDeviceTest, CountsLiveBuffersAndRefusesCreationsOnRequest) {
  VertexBuffer* outliving = nullptr;
  {
    NullDevice device(PresentParameters{});
    VertexBuffer* a = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(64, kUsageWriteOnly, MemoryPool::kDefault, &a), GfxResult::kOk);
    ASSERT_EQ(device.CreateIndexBuffer(12, kUsageWriteOnly, IndexFormat::kIndex32, MemoryPool::kDefault, &ib),
              GfxResult::kOk);
    EXPECT_EQ(device.LastBufferCreation().format, IndexFormat::kIndex32);
    EXPECT_EQ(device.LastBufferCreation().size, 12u);
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
    EXPECT_EQ(device.LiveIndexBuffers(), 1);

    // The second vertex-buffer call and every one after it fail.
    device.FailCreationsFrom(DeviceOp::kCreateVertexBuffer, 2);
    VertexBuffer* b = nullptr;
    // Buffer a was the first such call, so this is the second. The count therefore includes calls
    // made before the request, and the refused call leaves the pointer null and the live count
    // alone.
    EXPECT_EQ(device.CreateVertexBuffer(64, 0, MemoryPool::kDefault, &b), GfxResult::kOutOfVideoMemory);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
    // Zero lifts the refusal again.
    device.FailCreationsFrom(DeviceOp::kCreateVertexBuffer, 0);
    ASSERT_EQ(device.CreateVertexBuffer(32, kUsageDynamic, MemoryPool::kDefault, &outliving), GfxResult::kOk);
    EXPECT_EQ(device.LastBufferCreation().usage, static_cast<uint32_t>(kUsageDynamic));
    EXPECT_EQ(device.LiveVertexBuffers(), 2);

    // Like video memory, the live buffers' bytes may be limited.
    device.LimitBufferBytes(64 + 12 + 32 + 100);
    IndexBuffer* big = nullptr;
    // Live bytes are 64 + 12 + 32 = 108 and the limit is 208, so 101 is one byte too many. Once a
    // is released, 44 + 101 = 145 fits.
    EXPECT_EQ(device.CreateIndexBuffer(101, 0, IndexFormat::kIndex16, MemoryPool::kDefault, &big),
              GfxResult::kOutOfVideoMemory);
    a->Release();
    ASSERT_EQ(device.CreateIndexBuffer(101, 0, IndexFormat::kIndex16, MemoryPool::kDefault, &big),
              GfxResult::kOk);
    big->Release();
    ib->Release();
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
    EXPECT_EQ(device.LiveIndexBuffers(), 0);
  }
  // A buffer may outlive its device.
  outliving->Release();
}

TEST(NullDeviceTest, KeepsFourTargetsAndRecordsCopies) {
  NullDevice device(PresentParameters{});
  Texture* t = nullptr;
  ASSERT_EQ(device.CreateTexture(4, 4, 1, kUsageRenderTarget, PixelFormat::kA16B16G16R16F,
                                 MemoryPool::kDefault, &t),
            GfxResult::kOk);
  Surface* s = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &s), GfxResult::kOk);
  // Index 3 is the last of four slots. Slot 0 must hold a surface, whereas the others may be
  // emptied with null.
  EXPECT_EQ(device.SetRenderTarget(3, s), GfxResult::kOk);
  EXPECT_EQ(device.BoundRenderTarget(3), s);
  EXPECT_EQ(device.SetRenderTarget(4, s), GfxResult::kInvalidCall);
  EXPECT_EQ(device.SetRenderTarget(0, nullptr), GfxResult::kInvalidCall);
  EXPECT_EQ(device.SetRenderTarget(3, nullptr), GfxResult::kOk);
  EXPECT_EQ(device.BoundRenderTarget(3), nullptr);
  EXPECT_EQ(device.StretchRect(s, s, kFilterPoint), GfxResult::kOk);
  ASSERT_EQ(device.Copies().size(), 1u);
  EXPECT_EQ(device.Copies()[0].filter, kFilterPoint);
  DeviceCaps caps;
  ASSERT_EQ(device.GetDeviceCaps(&caps), GfxResult::kOk);
  EXPECT_EQ(caps.simultaneous_render_targets, 4u);
  caps.simultaneous_render_targets = 3;
  // SetDeviceCaps replaces what later queries report.
  device.SetDeviceCaps(caps);
  ASSERT_EQ(device.GetDeviceCaps(&caps), GfxResult::kOk);
  EXPECT_EQ(caps.simultaneous_render_targets, 3u);
  uint32_t value = 0;
  device.SetRenderState(RenderState::kPointScaleEnable, 1);
  ASSERT_EQ(device.GetRenderState(RenderState::kPointScaleEnable, &value), GfxResult::kOk);
  EXPECT_EQ(value, 1u);
  s->Release();
  t->Release();
}
