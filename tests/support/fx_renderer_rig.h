#pragma once
// An effect renderer on a given device, with resource records the test
// owns: vertex and index buffers holding device buffers filled with the
// test's data, and programs holding device programs. The records sit in
// none of the renderer's lists; the rig gives their device objects back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "platform/gfx/gfx_device.h"

namespace qv::test {

// Records from the C heap, at the alignment asked for.
class FxHeapAllocator final : public FxAllocator {
 public:
  void* Allocate(uint32_t, uint32_t size, uint32_t alignment) override {
    const size_t a = alignment < sizeof(void*) ? sizeof(void*) : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
  }
  void Free(uint32_t, void* block) override { std::free(block); }
};

class FxRendererRig {
 public:
  // A renderer initialised with the device (null: none).
  void Start(qv::gfx::Device* device) {
    static int adapter;
    renderer_ = FxRendererCreate(&allocator_);
    ASSERT_NE(renderer_, nullptr);
    FxRendererInit(renderer_, &adapter, device);
    device_ = device;
  }

  ~FxRendererRig() {
    FxRendererDestroy(renderer_);
    for (qv::gfx::GfxObject* o : objects_) o->Release();
  }

  FxRenderer* renderer() const { return renderer_; }

  // A record whose device buffers (one, or two when dynamic) hold the
  // bytes; the second buffer starts as a copy of the first.
  FxVertexBuffer* VertexBuffer(const void* data, uint32_t bytes, bool dynamic = false) {
    FxVertexBuffer& b = vertex_buffers_.emplace_back();
    b.bytes = bytes;
    b.is_static = dynamic ? 0 : 1;
    for (int i = 0; i < (dynamic ? 2 : 1); ++i) {
      qv::gfx::VertexBuffer* vb = nullptr;
      EXPECT_EQ(
          device_->CreateVertexBuffer(bytes, qv::gfx::kUsageWriteOnly, qv::gfx::MemoryPool::kDefault, &vb),
          qv::gfx::GfxResult::kOk);
      if (vb == nullptr) return &b;
      objects_.push_back(vb);
      Fill(vb, data, bytes);
      b.buffers[i] = vb;
    }
    return &b;
  }

  // A record of count indices of index_size bytes (2 or 4).
  FxIndexBuffer* IndexBuffer(const void* data, uint32_t count, uint32_t index_size) {
    FxIndexBuffer& b = index_buffers_.emplace_back();
    b.bytes = count * index_size;
    b.index_size = index_size;
    qv::gfx::IndexBuffer* ib = nullptr;
    EXPECT_EQ(device_->CreateIndexBuffer(
                  b.bytes, qv::gfx::kUsageWriteOnly,
                  index_size == 2 ? qv::gfx::IndexFormat::kIndex16 : qv::gfx::IndexFormat::kIndex32,
                  qv::gfx::MemoryPool::kDefault, &ib),
              qv::gfx::GfxResult::kOk);
    if (ib == nullptr) return &b;
    objects_.push_back(ib);
    Fill(ib, data, b.bytes);
    b.buffer = ib;
    return &b;
  }

  FxProgram* Program(const char* vertex_program, const char* pixel_program,
                     const qv::gfx::VertexElement* layout) {
    FxProgram& p = programs_.emplace_back();
    EXPECT_EQ(device_->CreateVertexShader(vertex_program, std::strlen(vertex_program), &p.vertex_shader),
              qv::gfx::GfxResult::kOk);
    EXPECT_EQ(device_->CreatePixelShader(pixel_program, std::strlen(pixel_program), &p.pixel_shader),
              qv::gfx::GfxResult::kOk);
    EXPECT_EQ(device_->CreateVertexDeclaration(layout, &p.declaration), qv::gfx::GfxResult::kOk);
    // The rig, not the record, gives them back.
    if (p.vertex_shader != nullptr) objects_.push_back(p.vertex_shader);
    if (p.pixel_shader != nullptr) objects_.push_back(p.pixel_shader);
    if (p.declaration != nullptr) objects_.push_back(p.declaration);
    return &p;
  }

  // Keeps a device object until the rig ends.
  template <class T>
  T* Keep(T* object) {
    if (object != nullptr) objects_.push_back(object);
    return object;
  }

 private:
  template <class Buffer>
  static void Fill(Buffer* buffer, const void* data, uint32_t bytes) {
    if (data == nullptr) return;
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &p, qv::gfx::kLockDiscard), qv::gfx::GfxResult::kOk);
    std::memcpy(p, data, bytes);
    buffer->Unlock();
  }

  FxHeapAllocator allocator_;
  FxRenderer* renderer_ = nullptr;
  qv::gfx::Device* device_ = nullptr;
  std::deque<FxVertexBuffer> vertex_buffers_;
  std::deque<FxIndexBuffer> index_buffers_;
  std::deque<FxProgram> programs_;
  std::vector<qv::gfx::GfxObject*> objects_;
};

}  // namespace qv::test
