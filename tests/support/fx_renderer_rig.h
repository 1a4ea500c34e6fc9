#pragma once
// An effect renderer on a given device. Its vertex and index buffers are
// made by the renderer's own creation functions and sit in its lists, so
// the renderer's end gives them back. Programs are records the rig builds
// over device programs of the test's own, in none of the lists; the rig
// gives their device objects back.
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

  // A static record holding the bytes, or a dynamic one whose two device
  // buffers both hold them.
  FxVertexBuffer* VertexBuffer(const void* data, uint32_t bytes, bool dynamic = false) {
    FxVertexBuffer* b = dynamic ? FxCreateDynamicVertexBuffer(renderer_, 0, bytes)
                                : FxCreateStaticVertexBuffer(renderer_, 0, data, bytes);
    EXPECT_NE(b, nullptr);
    if (b == nullptr || !dynamic || data == nullptr) return b;
    for (uint32_t half = 0; half < 2; ++half) {
      void* at = FxLockVertexBuffer(b, half);
      EXPECT_NE(at, nullptr);
      if (at == nullptr) continue;
      std::memcpy(at, data, bytes);
      FxUnlockVertexBuffer(b, half);
    }
    return b;
  }

  // A record of count indices of index_size bytes (2 or 4).
  FxIndexBuffer* IndexBuffer(const void* data, uint32_t count, uint32_t index_size) {
    FxIndexBuffer* b = FxCreateIndexBuffer(renderer_, 0, count, index_size, data);
    EXPECT_NE(b, nullptr);
    return b;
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
  FxHeapAllocator allocator_;
  FxRenderer* renderer_ = nullptr;
  qv::gfx::Device* device_ = nullptr;
  std::deque<FxProgram> programs_;
  std::vector<qv::gfx::GfxObject*> objects_;
};

}  // namespace qv::test
