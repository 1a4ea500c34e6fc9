/*
 * Implements a device that keeps state in memory and never renders. A call with a DeviceOp entry
 * is counted first, then checked for injected failures or bad arguments, and only then changes the
 * stored state, so refused calls still show up in CallCount. Surfaces and textures that are bound
 * are held by reference count, while shaders, declarations, vertex streams and index buffers are
 * kept as bare pointers for comparison. Buffers share a block of live counters with the device,
 * which lets them be released after it is gone. The adapter at the end hands out these devices and
 * answers display modes from a list.
 */
#include "platform/gfx/null_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::gfx {

namespace {

// Sizes the level storage and the row pitch in NullTexture, so both must go through this function
// to agree. A format not listed counts as four bytes.
uint32_t BytesPerPixel(PixelFormat f) {
  switch (f) {
    case PixelFormat::kA8:
    case PixelFormat::kL8:
      return 1;
    case PixelFormat::kR5G6B5:
    case PixelFormat::kD16:
      return 2;
    case PixelFormat::kR8G8B8:
      return 3;
    case PixelFormat::kA16B16G16R16F:
      return 8;
    case PixelFormat::kA32B32G32R32F:
      return 16;
    case PixelFormat::kR32F:
      return 4;
    default:
      return 4;
  }
}

// Holds a description and no pixels; the bytes of a texture level live in NullTexture, so a
// surface can outlive the texture it came from.
class NullSurface final : public Surface {
 public:
  explicit NullSurface(const SurfaceDesc& desc) : desc_(desc) {}
  SurfaceDesc GetDesc() const override { return desc_; }

 private:
  SurfaceDesc desc_;
};

// Keeps one surface and one byte array per mip level, at the same index in both vectors. Neither
// vector changes after the constructor, so a pointer from LockRect stays good for as long as the
// texture lives.
class NullTexture final : public Texture {
 public:
  NullTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, PixelFormat format,
              MemoryPool pool) {
    // Zero levels asks for the full chain down to 1x1. For 8x2 the loop steps through 8x2, 4x1 and
    // 2x1 and adds one each time, giving four levels.
    if (levels == 0) {
      levels = 1;
      for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        ++levels;
    }
    for (uint32_t i = 0, w = width, h = height; i < levels; ++i) {
      SurfaceDesc d{format, usage, pool, w, h};
      levels_.push_back(new NullSurface(d));
      // Widened to size_t before multiplying, so that large dimensions don't wrap in 32 bits. The
      // new bytes start as zero.
      data_.emplace_back(static_cast<size_t>(w) * h * BytesPerPixel(format));
      // A side that has reached 1 stays there while the other goes on halving; plain halving would
      // make it 0 and leave the level without storage.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  ~NullTexture() override {
    // Drops only the texture's own reference; a surface handed out by GetSurfaceLevel survives
    // until its holder releases it.
    for (auto* s : levels_) s->Release();
  }
  uint32_t GetLevelCount() const override { return static_cast<uint32_t>(levels_.size()); }
  GfxResult GetLevelDesc(uint32_t level, SurfaceDesc* out) const override {
    if (level >= levels_.size()) return GfxResult::kInvalidCall;
    *out = levels_[level]->GetDesc();
    return GfxResult::kOk;
  }
  GfxResult GetSurfaceLevel(uint32_t level, Surface** out) override {
    if (level >= levels_.size()) return GfxResult::kInvalidCall;
    // The caller gets a reference of its own and has to release it.
    levels_[level]->AddRef();
    *out = levels_[level];
    return GfxResult::kOk;
  }
  // Rows are packed without padding: a kR5G6B5 level 16 texels wide has a pitch of 32 bytes. Locks
  // are not tracked, and what was written stays readable through a later lock.
  GfxResult LockRect(uint32_t level, void** data, uint32_t* pitch, uint32_t) override {
    if (level >= levels_.size()) return GfxResult::kInvalidCall;
    SurfaceDesc d = levels_[level]->GetDesc();
    *data = data_[level].data();
    *pitch = d.width * BytesPerPixel(d.format);
    return GfxResult::kOk;
  }
  GfxResult UnlockRect(uint32_t level) override {
    return level < levels_.size() ? GfxResult::kOk : GfxResult::kInvalidCall;
  }

 private:
  std::vector<NullSurface*> levels_;
  std::vector<std::vector<uint8_t>> data_;
};

// Serves as both vertex and index buffer, with counter_ telling which live count it belongs to.
// Construction and destruction change that count and the byte total by equal amounts, and
// OverLimit relies on the total.
template <class Base>
class NullBuffer final : public Base {
 public:
  NullBuffer(uint32_t size, std::shared_ptr<NullDevice::LiveObjects> live, std::atomic<int>* counter)
      : data_(size), live_(std::move(live)), counter_(counter) {
    counter_->fetch_add(1);
    live_->buffer_bytes.fetch_add(size);
  }
  ~NullBuffer() override {
    counter_->fetch_sub(1);
    live_->buffer_bytes.fetch_sub(data_.size());
  }
  uint32_t GetSize() const override { return static_cast<uint32_t>(data_.size()); }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t) override {
    // Size 0 means everything from offset to the end: in a 100-byte buffer, offset 40 gives 60
    // bytes. An offset past the end is replaced by 0 here only to keep the subtraction from
    // wrapping; the next check refuses it.
    if (size == 0) size = static_cast<uint32_t>(data_.size()) - (offset <= data_.size() ? offset : 0);
    // The offset is tested first so that the subtraction can't go below zero. Comparing with the
    // remainder also avoids offset + size, which could overflow.
    if (offset > data_.size() || size > data_.size() - offset) return GfxResult::kInvalidCall;
    *data = data_.data() + offset;
    return GfxResult::kOk;
  }
  GfxResult Unlock() override { return GfxResult::kOk; }

 private:
  std::vector<uint8_t> data_;
  std::shared_ptr<NullDevice::LiveObjects> live_;  // keeps the counter alive
  // Points into the block that live_ holds, so it must not be used without that shared pointer.
  std::atomic<int>* counter_;
};

class NullShader final : public VertexShader {};
class NullPixelShader final : public PixelShader {};

class NullDeclaration final : public VertexDeclaration {
 public:
  explicit NullDeclaration(const VertexElement* e) {
    // The element with stream 0xFF ends the list and is not copied. The caller's array must
    // contain it, since nothing else stops the loop.
    for (; e->stream != 0xFF; ++e) elements_.push_back(*e);
  }
  const std::vector<VertexElement>& Elements() const override { return elements_; }

 private:
  std::vector<VertexElement> elements_;
};

}  // namespace

NullDevice::NullDevice(const PresentParameters& params) : params_(params) {
  SurfaceDesc d{params.back_buffer_format, kUsageRenderTarget, MemoryPool::kDefault, params.back_buffer_width,
                params.back_buffer_height};
  back_buffer_ = new NullSurface(d);
  // The surface starts with one reference, which back_buffer_ owns; this adds the second for
  // render_target_. The two slots are released separately, in Reset and in the destructor.
  back_buffer_->AddRef();
  render_target_ = back_buffer_;
  viewport_ = Viewport{0, 0, params.back_buffer_width, params.back_buffer_height, 0.0f, 1.0f};
}

// Releases just the slots that took references. Shaders, declarations, streams and indices were
// stored without one, so releasing them here would take a reference that belongs to somebody else.
NullDevice::~NullDevice() {
  for (auto*& t : textures_) {
    if (t) t->Release();
    t = nullptr;
  }
  if (render_target_) render_target_->Release();
  if (depth_stencil_) depth_stencil_->Release();
  for (Surface*& t : extra_targets_) Bind(t, nullptr);
  if (back_buffer_) back_buffer_->Release();
}

// The new surface is referenced before the old one is released. If both are the same object and
// the slot holds its last reference, the other order would destroy it before it is stored again. A
// null surface empties the slot.
void NullDevice::Bind(Surface*& slot, Surface* surface) {
  if (surface) surface->AddRef();
  if (slot) slot->Release();
  slot = surface;
}

// Answers 0 both for a state out of range and for one never set. Being a test query, it isn't
// counted.
uint32_t NullDevice::GetRenderStateValue(RenderState state) const {
  auto i = static_cast<uint32_t>(state);
  return i < kRenderStateCount ? render_states_[i] : 0;
}

uint32_t NullDevice::GetSamplerStateValue(uint32_t number, SamplerState state) const {
  // The caller's sampler number is not the array index; SetSamplerState and SetTexture map it the
  // same way, so a value is found under the number it was set with.
  const uint32_t sampler = SamplerUnit(number);
  auto i = static_cast<uint32_t>(state);
  return sampler < kSamplerCount && i < kSamplerStateCount ? sampler_states_[sampler][i] : 0;
}

GfxResult NullDevice::GetDeviceCaps(DeviceCaps* out) {
  Count(DeviceOp::kGetDeviceCaps);
  if (out == nullptr || fail_caps_) return GfxResult::kNotAvailable;
  *out = caps_;
  return GfxResult::kOk;
}

GfxResult NullDevice::TestCooperativeLevel() {
  Count(DeviceOp::kTestCooperativeLevel);
  // Repeats the same answer on every call until SetCooperativeLevel changes it or a successful
  // Reset puts it back to kOk.
  return cooperative_;
}

GfxResult NullDevice::Reset(const PresentParameters& params) {
  Count(DeviceOp::kReset);
  GfxResult r = reset_result_;
  // The injected result is cleared before it is looked at, so it fails one Reset and the next can
  // succeed. A failed Reset returns before parameters, bindings or the cooperative level change.
  reset_result_ = GfxResult::kOk;
  if (r != GfxResult::kOk) return r;
  params_ = params;
  // Render target, depth stencil and extra targets let go of their surfaces before the back buffer
  // is replaced. Render states, sampler states, bound textures and call counts carry over.
  Bind(render_target_, nullptr);
  Bind(depth_stencil_, nullptr);
  for (Surface*& t : extra_targets_) Bind(t, nullptr);
  back_buffer_->Release();
  back_buffer_ =
      new NullSurface(SurfaceDesc{params.back_buffer_format, kUsageRenderTarget, MemoryPool::kDefault,
                                  params.back_buffer_width, params.back_buffer_height});
  // Adds the reference for render_target_ beside the one back_buffer_ already owns, as in the
  // constructor.
  Bind(render_target_, back_buffer_);
  cooperative_ = GfxResult::kOk;
  return GfxResult::kOk;
}

GfxResult NullDevice::BeginScene() {
  Count(DeviceOp::kBeginScene);
  return GfxResult::kOk;
}
GfxResult NullDevice::EndScene() {
  Count(DeviceOp::kEndScene);
  return GfxResult::kOk;
}
GfxResult NullDevice::Clear(uint32_t, uint32_t, float, uint32_t) {
  Count(DeviceOp::kClear);
  return GfxResult::kOk;
}

GfxResult NullDevice::Present() {
  Count(DeviceOp::kPresent);
  GfxResult r = present_result_;
  // Used up by a single Present, unlike the draw result, which stays until it is replaced.
  present_result_ = GfxResult::kOk;
  return r;
}

GfxResult NullDevice::GetBackBuffer(Surface** out) {
  Count(DeviceOp::kGetBackBuffer);
  back_buffer_->AddRef();
  *out = back_buffer_;
  return GfxResult::kOk;
}

GfxResult NullDevice::GetRenderTarget(uint32_t index, Surface** out) {
  Count(DeviceOp::kGetRenderTarget);
  // Index 0 has a slot of its own and the rest are stored one lower, so index 1 reads
  // extra_targets_[0]. Empty slots and indices out of range both end as kNotAvailable.
  Surface* s = index == 0 ? render_target_ : index < kMaxRenderTargets ? extra_targets_[index - 1] : nullptr;
  if (out == nullptr || s == nullptr) return GfxResult::kNotAvailable;
  s->AddRef();
  *out = s;
  return GfxResult::kOk;
}

GfxResult NullDevice::GetDepthStencilSurface(Surface** out) {
  Count(DeviceOp::kGetDepthStencilSurface);
  if (depth_stencil_ == nullptr) return GfxResult::kNotAvailable;
  depth_stencil_->AddRef();
  *out = depth_stencil_;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetRenderTarget(uint32_t index, Surface* surface) {
  Count(DeviceOp::kSetRenderTarget);
  // Target 0 can be replaced but not unbound; a null surface is accepted for the other indices and
  // empties them.
  if (index >= kMaxRenderTargets || (index == 0 && surface == nullptr)) return GfxResult::kInvalidCall;
  Bind(index == 0 ? render_target_ : extra_targets_[index - 1], surface);
  return GfxResult::kOk;
}

GfxResult NullDevice::StretchRect(Surface* source, Surface* dest, TextureFilter filter) {
  Count(DeviceOp::kStretchRect);
  if (source == nullptr || dest == nullptr) return GfxResult::kInvalidCall;
  // The copy is only noted, in call order, and no pixels move. The surfaces are not referenced, so
  // a recorded pointer may be compared but not followed.
  copies_.push_back({source, dest, filter});
  return GfxResult::kOk;
}

GfxResult NullDevice::SetDepthStencilSurface(Surface* surface) {
  Count(DeviceOp::kSetDepthStencilSurface);
  Bind(depth_stencil_, surface);
  return GfxResult::kOk;
}

GfxResult NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                    PixelFormat format, MemoryPool pool, Texture** out) {
  Count(DeviceOp::kCreateTexture);
  // Count has to come before Refused, which compares the count including this call: with
  // FailCreationsFrom set to 3, calls 1 and 2 pass and the third onwards fail. An injected failure
  // wins over bad arguments, and *out is not written on failure.
  if (Refused(DeviceOp::kCreateTexture)) return GfxResult::kOutOfVideoMemory;
  if (width == 0 || height == 0) return GfxResult::kInvalidCall;
  *out = new NullTexture(width, height, levels, usage, format, pool);
  return GfxResult::kOk;
}

GfxResult NullDevice::CreateVertexBuffer(uint32_t size, uint32_t usage, MemoryPool pool, VertexBuffer** out) {
  Count(DeviceOp::kCreateVertexBuffer);
  // The limit applies to vertex and index bytes together and may be reached exactly: with a limit
  // of 1000 and 600 bytes live, 400 more are accepted and 401 refused. Releasing a buffer makes
  // room again.
  if (Refused(DeviceOp::kCreateVertexBuffer) || OverLimit(size)) return GfxResult::kOutOfVideoMemory;
  if (size == 0) return GfxResult::kInvalidCall;
  *out = new NullBuffer<VertexBuffer>(size, live_, &live_->vertex_buffers);
  // Recorded only after success, so a refused request leaves the previous record. The index format
  // is a filler for vertex buffers.
  last_buffer_ = BufferCreation{size, usage, pool, IndexFormat::kIndex16};
  return GfxResult::kOk;
}

GfxResult NullDevice::CreateIndexBuffer(uint32_t size, uint32_t usage, IndexFormat format, MemoryPool pool,
                                        IndexBuffer** out) {
  Count(DeviceOp::kCreateIndexBuffer);
  if (Refused(DeviceOp::kCreateIndexBuffer) || OverLimit(size)) return GfxResult::kOutOfVideoMemory;
  if (size == 0) return GfxResult::kInvalidCall;
  *out = new NullBuffer<IndexBuffer>(size, live_, &live_->index_buffers);
  last_buffer_ = BufferCreation{size, usage, pool, format};
  return GfxResult::kOk;
}

GfxResult NullDevice::CreateVertexShader(const void* code, size_t size, VertexShader** out) {
  Count(DeviceOp::kCreateVertexShader);
  if (Refused(DeviceOp::kCreateVertexShader)) return GfxResult::kOutOfVideoMemory;
  if (code == nullptr || size == 0) return GfxResult::kInvalidCall;
  *out = new NullShader();
  return GfxResult::kOk;
}

GfxResult NullDevice::CreatePixelShader(const void* code, size_t size, PixelShader** out) {
  Count(DeviceOp::kCreatePixelShader);
  if (Refused(DeviceOp::kCreatePixelShader)) return GfxResult::kOutOfVideoMemory;
  if (code == nullptr || size == 0) return GfxResult::kInvalidCall;
  *out = new NullPixelShader();
  return GfxResult::kOk;
}

GfxResult NullDevice::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) {
  Count(DeviceOp::kCreateVertexDeclaration);
  if (Refused(DeviceOp::kCreateVertexDeclaration)) return GfxResult::kOutOfVideoMemory;
  if (elements == nullptr) return GfxResult::kInvalidCall;
  *out = new NullDeclaration(elements);
  return GfxResult::kOk;
}

GfxResult NullDevice::SetRenderState(RenderState state, uint32_t value) {
  Count(DeviceOp::kSetRenderState);
  auto i = static_cast<uint32_t>(state);
  if (i >= kRenderStateCount) return GfxResult::kInvalidCall;
  render_states_[i] = value;
  // Counts accepted sets even when the value is unchanged, which lets a test spot redundant calls.
  // ResetCallCounts does not clear this tally.
  ++render_state_sets_[i];
  return GfxResult::kOk;
}

uint64_t NullDevice::RenderStateSetCount(RenderState state) const {
  const auto i = static_cast<uint32_t>(state);
  return i < kRenderStateCount ? render_state_sets_[i] : 0;
}

GfxResult NullDevice::SetSamplerState(uint32_t number, SamplerState state, uint32_t value) {
  Count(DeviceOp::kSetSamplerState);
  const uint32_t sampler = SamplerUnit(number);
  auto i = static_cast<uint32_t>(state);
  if (sampler >= kSamplerCount || i >= kSamplerStateCount) return GfxResult::kInvalidCall;
  sampler_states_[sampler][i] = value;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetTexture(uint32_t number, Texture* texture) {
  Count(DeviceOp::kSetTexture);
  const uint32_t sampler = SamplerUnit(number);
  if (sampler >= kSamplerCount) return GfxResult::kInvalidCall;
  // Referenced before the old texture is released, for the same reason as in Bind: setting the
  // texture already bound must not destroy it. Null unbinds.
  if (texture) texture->AddRef();
  if (textures_[sampler]) textures_[sampler]->Release();
  textures_[sampler] = texture;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetViewport(const Viewport& viewport) {
  Count(DeviceOp::kSetViewport);
  viewport_ = viewport;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetTransform(uint32_t, const float*) {
  Count(DeviceOp::kSetTransform);
  return GfxResult::kOk;
}
GfxResult NullDevice::SetVertexShader(VertexShader* shader) {
  Count(DeviceOp::kSetVertexShader);
  // No reference is taken, so binding does not keep the shader alive.
  vertex_shader_ = shader;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetPixelShader(PixelShader* shader) {
  Count(DeviceOp::kSetPixelShader);
  pixel_shader_ = shader;
  return GfxResult::kOk;
}

GfxResult NullDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
  Count(DeviceOp::kSetVertexDeclaration);
  declaration_ = declaration;
  return GfxResult::kOk;
}

namespace {
// Start and count are in registers of four floats. The sum is taken in 64 bits, since a start near
// the 32-bit maximum could otherwise wrap to a small number and pass. With 256 registers, start
// 250 takes 6 but refuses 7, and a refused call writes nothing.
GfxResult StoreConstants(std::vector<float>* file, uint32_t start, const float* data, uint32_t count) {
  if (data == nullptr || uint64_t{start} + count > file->size() / 4) return GfxResult::kInvalidCall;
  std::copy(data, data + 4 * size_t{count}, file->begin() + 4 * std::ptrdiff_t{start});
  return GfxResult::kOk;
}
}  // namespace

GfxResult NullDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  Count(DeviceOp::kSetVertexShaderConstantF);
  return StoreConstants(&vertex_constants_, start, data, count);
}

GfxResult NullDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
  Count(DeviceOp::kSetPixelShaderConstantF);
  return StoreConstants(&pixel_constants_, start, data, count);
}

GfxResult NullDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                      uint32_t stride) {
  Count(DeviceOp::kSetStreamSource);
  if (stream >= streams_.size()) return GfxResult::kInvalidCall;
  // Replaces the whole binding, without taking a reference to the buffer.
  streams_[stream] = StreamBinding{buffer, offset, stride};
  return GfxResult::kOk;
}

GfxResult NullDevice::SetIndices(IndexBuffer* buffer) {
  Count(DeviceOp::kSetIndices);
  indices_ = buffer;
  return GfxResult::kOk;
}

GfxResult NullDevice::DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) {
  Count(DeviceOp::kDrawPrimitive);
  // Stored before the observer runs, so the observer can read this draw through LastDraw. The
  // observer is called even when an injected result makes the draw fail.
  last_draw_ = DrawCall{false, type, start_vertex, 0, 0, primitive_count, 0, 0};
  if (draw_observer_) draw_observer_(*this);
  return draw_result_;
}

GfxResult NullDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                                           uint32_t vertex_count, uint32_t start_index,
                                           uint32_t primitive_count) {
  Count(DeviceOp::kDrawIndexedPrimitive);
  // The values follow the field order of DrawCall, not the parameter order: base_vertex comes near
  // the end. The 0 fills start_vertex, which only DrawPrimitive uses.
  last_draw_ = DrawCall{true, type, 0, min_index, vertex_count, primitive_count, base_vertex, start_index};
  if (draw_observer_) draw_observer_(*this);
  return draw_result_;
}

// Nothing is drawn, so there is nothing to read.
GfxResult NullDevice::ReadPixels(Surface*, std::vector<uint32_t>*, uint32_t*, uint32_t*) {
  // Leaves the outputs unwritten and is not counted, as DeviceOp has no entry for it.
  return GfxResult::kNotAvailable;
}

NullAdapter::NullAdapter() {
  desktop_ = DisplayMode{1920, 1080, 60, PixelFormat::kX8R8G8B8};
  // The list begins with the desktop mode alone. The two are separate afterwards, so changing one
  // with its setter leaves the other as it was.
  modes_ = {desktop_};
}

GfxResult NullAdapter::GetDisplayMode(DisplayMode* out) {
  *out = desktop_;
  return GfxResult::kOk;
}

std::vector<DisplayMode> NullAdapter::ListModes(PixelFormat format) {
  std::vector<DisplayMode> out;
  for (const auto& m : modes_) {
    // Only an exact format match is listed, in stored order; no match gives an empty list.
    if (m.format == format) out.push_back(m);
  }
  return out;
}

GfxResult NullAdapter::CreateDevice(const PresentParameters& params, Device** out) {
  // Keeps failing until FailDeviceCreation(false) is called, and leaves *out unwritten.
  if (fail_create_) return GfxResult::kNotAvailable;
  *out = new NullDevice(params);
  return GfxResult::kOk;
}

}  // namespace qv::gfx
