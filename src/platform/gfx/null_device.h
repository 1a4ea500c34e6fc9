#pragma once
// A device that draws nothing. It keeps what it was told (states, bound
// objects, buffer contents, constants) and counts every call, so unit tests
// can check what reached the device without a GPU, and results can be
// injected to drive the recovery paths. Like the GL device it refuses
// empty programs.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace qv::gfx {

enum class DeviceOp : uint32_t {
  kGetDeviceCaps,
  kTestCooperativeLevel,
  kReset,
  kBeginScene,
  kEndScene,
  kClear,
  kPresent,
  kGetBackBuffer,
  kGetRenderTarget,
  kGetDepthStencilSurface,
  kSetRenderTarget,
  kSetDepthStencilSurface,
  kCreateTexture,
  kCreateVertexBuffer,
  kCreateIndexBuffer,
  kCreateVertexShader,
  kCreatePixelShader,
  kCreateVertexDeclaration,
  kSetRenderState,
  kSetSamplerState,
  kSetTexture,
  kSetViewport,
  kSetTransform,
  kSetVertexShader,
  kSetPixelShader,
  kSetVertexDeclaration,
  kSetVertexShaderConstantF,
  kSetPixelShaderConstantF,
  kSetStreamSource,
  kSetIndices,
  kDrawPrimitive,
  kDrawIndexedPrimitive,
  kStretchRect,
  kCount,
};

class NullDevice final : public Device {
 public:
  explicit NullDevice(const PresentParameters& params);
  ~NullDevice() override;

  // What the device holds.
  uint64_t CallCount(DeviceOp op) const { return counts_[static_cast<size_t>(op)]; }
  void ResetCallCounts() { counts_.fill(0); }
  uint32_t GetRenderStateValue(RenderState state) const;
  uint32_t GetSamplerStateValue(uint32_t sampler, SamplerState state) const;
  const Viewport& GetViewport() const { return viewport_; }
  // How often a render state was set.
  uint64_t RenderStateSetCount(RenderState state) const;
  // The register files as set: four floats per register.
  static constexpr uint32_t kConstantRegisters = 256;
  const float* VertexConstant(uint32_t reg) const { return &vertex_constants_[4 * size_t{reg}]; }
  const float* PixelConstant(uint32_t reg) const { return &pixel_constants_[4 * size_t{reg}]; }
  // What is bound (not referenced: compare only).
  const VertexShader* BoundVertexShader() const { return vertex_shader_; }
  const PixelShader* BoundPixelShader() const { return pixel_shader_; }
  const VertexDeclaration* BoundDeclaration() const { return declaration_; }
  const IndexBuffer* BoundIndices() const { return indices_; }
  struct StreamBinding {
    const VertexBuffer* buffer = nullptr;
    uint32_t offset = 0;
    uint32_t stride = 0;
  };
  // Streams 0..15; others answer an empty binding.
  StreamBinding BoundStream(uint32_t stream) const {
    return stream < streams_.size() ? streams_[stream] : StreamBinding{};
  }
  // The arguments of the last draw.
  struct DrawCall {
    bool indexed = false;
    PrimitiveType type = PrimitiveType::kTriangleList;
    uint32_t start_vertex = 0;  // DrawPrimitive
    uint32_t min_index = 0;     // DrawIndexedPrimitive
    uint32_t vertex_count = 0;
    uint32_t primitive_count = 0;
    int32_t base_vertex = 0;   // DrawIndexedPrimitive
    uint32_t start_index = 0;  // DrawIndexedPrimitive
  };
  const DrawCall& LastDraw() const { return last_draw_; }
  // Called after every draw, with the device's state as the draw saw it;
  // an empty function calls nothing.
  void SetDrawObserver(std::function<void(const NullDevice&)> observer) {
    draw_observer_ = std::move(observer);
  }
  const PresentParameters& GetPresentParameters() const { return params_; }
  Texture* BoundTexture(uint32_t number) const {
    const uint32_t sampler = SamplerUnit(number);
    return sampler < kSamplerCount ? textures_[sampler] : nullptr;
  }

  // Render target `index` as bound (null when none).
  const Surface* BoundRenderTarget(uint32_t index) const {
    return index == 0 ? render_target_ : index < kMaxRenderTargets ? extra_targets_[index - 1] : nullptr;
  }
  const Surface* BoundDepthStencil() const { return depth_stencil_; }
  // The arguments of the last StretchRect.
  struct Copy {
    const Surface* source = nullptr;
    const Surface* dest = nullptr;
    TextureFilter filter = kFilterNone;
  };
  const std::vector<Copy>& Copies() const { return copies_; }

  // The capabilities GetDeviceCaps answers (a largest point size of 256,
  // four render targets, eight pixel and four vertex texture units and
  // 8192-texel textures at first), or kNotAvailable while failing.
  void SetDeviceCaps(const DeviceCaps& caps) { caps_ = caps; }
  void FailDeviceCaps(bool fail) { fail_caps_ = fail; }

  // Results to answer instead of kOk: the next Present, every
  // TestCooperativeLevel, the next Reset, and every draw.
  void InjectPresentResult(GfxResult r) { present_result_ = r; }
  void SetCooperativeLevel(GfxResult r) { cooperative_ = r; }
  void InjectResetResult(GfxResult r) { reset_result_ = r; }
  void InjectDrawResult(GfxResult r) { draw_result_ = r; }

  // Resource bookkeeping for tests of code that owns device objects.
  // Creations of `op` fail with kOutOfVideoMemory from its `call`-th call
  // on (1: every call; 0 lifts it). Calls are counted as CallCount counts.
  void FailCreationsFrom(DeviceOp op, uint64_t call) { fail_from_[static_cast<size_t>(op)] = call; }
  // Buffers made by this device and not yet released by their last holder.
  int LiveVertexBuffers() const { return live_->vertex_buffers.load(); }
  int LiveIndexBuffers() const { return live_->index_buffers.load(); }
  // Like video memory: a buffer that would take the live buffers' bytes
  // past the limit is refused with kOutOfVideoMemory (0: no limit).
  void LimitBufferBytes(uint64_t bytes) { buffer_byte_limit_ = bytes; }
  // What the last successful buffer creation asked for.
  struct BufferCreation {
    uint32_t size = 0;
    uint32_t usage = 0;
    MemoryPool pool = MemoryPool::kDefault;
    IndexFormat format = IndexFormat::kIndex16;  // index buffers only
  };
  const BufferCreation& LastBufferCreation() const { return last_buffer_; }
  struct LiveObjects {
    std::atomic<int> vertex_buffers{0};
    std::atomic<int> index_buffers{0};
    std::atomic<uint64_t> buffer_bytes{0};
  };

  GfxResult GetDeviceCaps(DeviceCaps* out) override;
  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(const PresentParameters& params) override;
  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) override;
  GfxResult Present() override;
  GfxResult GetBackBuffer(Surface** out) override;
  GfxResult GetRenderTarget(uint32_t index, Surface** out) override;
  GfxResult GetDepthStencilSurface(Surface** out) override;
  GfxResult SetRenderTarget(uint32_t index, Surface* surface) override;
  GfxResult SetDepthStencilSurface(Surface* surface) override;
  GfxResult StretchRect(Surface* source, Surface* dest, TextureFilter filter) override;
  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          PixelFormat format, MemoryPool pool, Texture** out) override;
  GfxResult CreateVertexBuffer(uint32_t size, uint32_t usage, MemoryPool pool, VertexBuffer** out) override;
  GfxResult CreateIndexBuffer(uint32_t size, uint32_t usage, IndexFormat format, MemoryPool pool,
                              IndexBuffer** out) override;
  GfxResult CreateVertexShader(const void* code, size_t size, VertexShader** out) override;
  GfxResult CreatePixelShader(const void* code, size_t size, PixelShader** out) override;
  GfxResult CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) override;
  GfxResult SetRenderState(RenderState state, uint32_t value) override;
  GfxResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  GfxResult SetTexture(uint32_t sampler, Texture* texture) override;
  GfxResult SetViewport(const Viewport& viewport) override;
  GfxResult GetRenderState(RenderState state, uint32_t* value) override {
    const auto i = static_cast<uint32_t>(state);
    if (value == nullptr || i >= kRenderStateCount) return GfxResult::kInvalidCall;
    *value = render_states_[i];
    return GfxResult::kOk;
  }
  GfxResult GetViewport(Viewport* out) override {
    if (out == nullptr) return GfxResult::kInvalidCall;
    *out = viewport_;
    return GfxResult::kOk;
  }
  GfxResult SetTransform(uint32_t which, const float matrix[16]) override;
  GfxResult SetVertexShader(VertexShader* shader) override;
  GfxResult SetPixelShader(PixelShader* shader) override;
  GfxResult SetVertexDeclaration(VertexDeclaration* declaration) override;
  GfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
  GfxResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  GfxResult SetIndices(IndexBuffer* buffer) override;
  GfxResult DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) override;
  GfxResult DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                                 uint32_t vertex_count, uint32_t start_index,
                                 uint32_t primitive_count) override;
  GfxResult ReadPixels(Surface* surface, std::vector<uint32_t>* argb, uint32_t* width,
                       uint32_t* height) override;

 private:
  void Count(DeviceOp op) { ++counts_[static_cast<size_t>(op)]; }
  bool Refused(DeviceOp op) const {
    const uint64_t from = fail_from_[static_cast<size_t>(op)];
    return from != 0 && CallCount(op) >= from;
  }
  bool OverLimit(uint32_t size) const {
    return buffer_byte_limit_ != 0 && live_->buffer_bytes.load() + size > buffer_byte_limit_;
  }
  void Bind(Surface*& slot, Surface* surface);

  PresentParameters params_;
  std::array<uint64_t, static_cast<size_t>(DeviceOp::kCount)> counts_{};
  std::array<uint32_t, kRenderStateCount> render_states_{};
  std::array<uint64_t, kRenderStateCount> render_state_sets_{};
  std::vector<float> vertex_constants_ = std::vector<float>(4 * kConstantRegisters, 0.0f);
  std::vector<float> pixel_constants_ = std::vector<float>(4 * kConstantRegisters, 0.0f);
  const VertexShader* vertex_shader_ = nullptr;
  const PixelShader* pixel_shader_ = nullptr;
  const VertexDeclaration* declaration_ = nullptr;
  const IndexBuffer* indices_ = nullptr;
  std::array<StreamBinding, 16> streams_{};
  DrawCall last_draw_;
  std::function<void(const NullDevice&)> draw_observer_;
  std::array<std::array<uint32_t, kSamplerStateCount>, kSamplerCount> sampler_states_{};
  std::array<Texture*, kSamplerCount> textures_{};
  Viewport viewport_;
  Surface* back_buffer_ = nullptr;
  Surface* render_target_ = nullptr;
  Surface* depth_stencil_ = nullptr;
  std::array<Surface*, kMaxRenderTargets - 1> extra_targets_{};
  std::vector<Copy> copies_;
  GfxResult present_result_ = GfxResult::kOk;
  GfxResult cooperative_ = GfxResult::kOk;
  GfxResult reset_result_ = GfxResult::kOk;
  GfxResult draw_result_ = GfxResult::kOk;
  DeviceCaps caps_{256.0f, kMaxRenderTargets, 8, 4, 8192, 8192};
  bool fail_caps_ = false;
  std::array<uint64_t, static_cast<size_t>(DeviceOp::kCount)> fail_from_{};
  // Shared with the buffers, which may outlive the device.
  std::shared_ptr<LiveObjects> live_ = std::make_shared<LiveObjects>();
  BufferCreation last_buffer_;
  uint64_t buffer_byte_limit_ = 0;
};

// An adapter whose display modes a test can set; its devices are null
// devices.
class NullAdapter final : public Adapter {
 public:
  NullAdapter();
  void SetDesktopMode(const DisplayMode& mode) { desktop_ = mode; }
  void SetModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }
  void FailDeviceCreation(bool fail) { fail_create_ = fail; }

  GfxResult GetDisplayMode(DisplayMode* out) override;
  std::vector<DisplayMode> ListModes(PixelFormat format) override;
  GfxResult CreateDevice(const PresentParameters& params, Device** out) override;

 private:
  DisplayMode desktop_;
  std::vector<DisplayMode> modes_;
  bool fail_create_ = false;
};

}  // namespace qv::gfx
