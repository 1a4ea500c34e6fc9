#pragma once
// The graphics device the engine draws through: the operations and results
// the renderer relies on, in the shape of a Direct3D 9 device, with names of
// our own. Backends: a null device that records and counts calls (unit
// tests, and runs with no drawing at all), and the OpenGL device.
//
// Enumerated values keep the numbering the renderer's tables are written
// in (a depth-function index i is compare function i + 1, and so on).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::gfx {

enum class GfxResult : int32_t {
  kOk = 0,
  kDeviceLost,      // presenting failed: the device must be reset
  kDeviceNotReset,  // the device is lost and can be reset now
  kOutOfVideoMemory,
  kDriverInternalError,
  kInvalidCall,
  kNotAvailable,
};

inline bool Succeeded(GfxResult r) { return r == GfxResult::kOk; }

enum class PixelFormat : uint32_t {
  kUnknown = 0,
  kR8G8B8,
  kA8R8G8B8,
  kX8R8G8B8,
  kR5G6B5,
  kA8,
  kL8,
  kA16B16G16R16F,
  kA32B32G32R32F,
  kD24S8,
  kD16,
  kDxt1,
  kDxt3,
  kDxt5,
  kR32F,  // one 32-bit float (red); reads give (r, 0, 0, 1)
};

enum class MemoryPool : uint32_t { kDefault = 0, kManaged = 1, kSystemMem = 2 };

enum UsageBits : uint32_t {
  kUsageRenderTarget = 0x1,
  kUsageDepthStencil = 0x2,
  kUsageWriteOnly = 0x8,
  kUsageDynamic = 0x200,
};

enum LockBits : uint32_t {
  kLockReadOnly = 0x10,
  kLockNoOverwrite = 0x1000,
  kLockDiscard = 0x2000,
};

enum ClearBits : uint32_t { kClearTarget = 0x1, kClearDepth = 0x2, kClearStencil = 0x4 };

enum class PrimitiveType : uint32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

enum class IndexFormat : uint32_t { kIndex16 = 16, kIndex32 = 32 };

// Render states the renderer sets.
enum class RenderState : uint32_t {
  kZEnable = 7,
  kFillMode = 8,
  kZWriteEnable = 14,
  kAlphaTestEnable = 15,
  kSrcBlend = 19,
  kDestBlend = 20,
  kCullMode = 22,
  kZFunc = 23,
  kAlphaRef = 24,
  kAlphaFunc = 25,
  kAlphaBlendEnable = 27,
  kFogEnable = 28,
  kStencilEnable = 52,
  kStencilFail = 53,
  kStencilZFail = 54,
  kStencilPass = 55,
  kStencilFunc = 56,
  kStencilRef = 57,
  kStencilMask = 58,
  kStencilWriteMask = 59,
  kLighting = 137,
  kColorVertex = 141,
  kDiffuseMaterialSource = 145,
  // Points a vertex program sizes are clamped to these, in pixels (the
  // floats' bit patterns; defaults 1.0 and 64.0).
  kPointSizeMin = 155,
  kPointSpriteEnable = 156,
  // Distance scaling of points the fixed pipeline sizes (floats' bit
  // patterns for A, B and C). Programs size their points themselves, so
  // the devices only keep these.
  kPointScaleEnable = 157,
  kPointScaleA = 158,
  kPointScaleB = 159,
  kPointScaleC = 160,
  kPointSizeMax = 166,
  kColorWriteEnable = 168,
  kBlendOp = 171,
  kScissorTestEnable = 174,
  kSlopeScaleDepthBias = 175,
  kDepthBias = 195,
  kSeparateAlphaBlendEnable = 206,
  kSrcBlendAlpha = 207,
  kDestBlendAlpha = 208,
  kBlendOpAlpha = 209,
};
inline constexpr uint32_t kRenderStateCount = 210;

enum class SamplerState : uint32_t {
  kAddressU = 1,
  kAddressV = 2,
  kAddressW = 3,
  kBorderColor = 4,
  kMagFilter = 5,
  kMinFilter = 6,
  kMipFilter = 7,
  kMipLodBias = 8,  // the float's bit pattern
  kMaxMipLevel = 9,
  kMaxAnisotropy = 10,
};
inline constexpr uint32_t kSamplerStateCount = 14;
inline constexpr uint32_t kSamplerCount = 16;
// Samplers of vertex programs, numbered as Direct3D 9 numbers them. They
// use units 12..15 (pixel programs read units 0..7).
inline constexpr uint32_t kVertexSampler0 = 257;
inline constexpr uint32_t kVertexSamplerCount = 4;
// The unit a sampler number uses; kSamplerCount when it names none.
inline uint32_t SamplerUnit(uint32_t sampler) {
  if (sampler < kSamplerCount - kVertexSamplerCount) return sampler;
  if (sampler >= kVertexSampler0 && sampler < kVertexSampler0 + kVertexSamplerCount) {
    return kSamplerCount - kVertexSamplerCount + (sampler - kVertexSampler0);
  }
  return kSamplerCount;
}

// Values of the states above.
enum CompareFunc : uint32_t {
  kCmpNever = 1,
  kCmpLess,
  kCmpEqual,
  kCmpLessEqual,
  kCmpGreater,
  kCmpNotEqual,
  kCmpGreaterEqual,
  kCmpAlways
};
enum CullMode : uint32_t { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };
enum StencilOp : uint32_t {
  kStencilKeep = 1,
  kStencilZero,
  kStencilReplace,
  kStencilIncrSat,
  kStencilDecrSat,
  kStencilInvert,
  kStencilIncr,
  kStencilDecr
};
enum BlendFactor : uint32_t {
  kBlendZero = 1,
  kBlendOne,
  kBlendSrcColor,
  kBlendInvSrcColor,
  kBlendSrcAlpha,
  kBlendInvSrcAlpha,
  kBlendDestAlpha,
  kBlendInvDestAlpha,
  kBlendDestColor,
  kBlendInvDestColor,
  kBlendSrcAlphaSat,
};
enum BlendOp : uint32_t { kBlendOpAdd = 1, kBlendOpSubtract, kBlendOpRevSubtract, kBlendOpMin, kBlendOpMax };
enum TextureAddress : uint32_t {
  kAddressWrap = 1,
  kAddressMirror,
  kAddressClamp,
  kAddressBorder,
  kAddressMirrorOnce
};
enum TextureFilter : uint32_t { kFilterNone = 0, kFilterPoint, kFilterLinear, kFilterAnisotropic };
enum FillMode : uint32_t { kFillPoint = 1, kFillWireframe, kFillSolid };

// One element of a vertex layout (stream, byte offset, type, usage).
enum class DeclType : uint8_t {
  kFloat1 = 0,
  kFloat2,
  kFloat3,
  kFloat4,
  kColor,
  kUByte4,
  kShort2,
  kShort4,
  kUByte4N,
  kShort2N,
  kShort4N,
  kUShort2N,
  kUShort4N,
  kUDec3,
  kDec3N,
  kFloat16x2,
  kFloat16x4,
  kUnused,
};
enum class DeclUsage : uint8_t {
  kPosition = 0,
  kBlendWeight,
  kBlendIndices,
  kNormal,
  kPointSize,
  kTexCoord,
  kTangent,
  kBinormal,
  kTessFactor,
  kPositionT,
  kColor,
  kFog,
  kDepth,
  kSample,
};
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  DeclType type = DeclType::kUnused;
  uint8_t method = 0;
  DeclUsage usage = DeclUsage::kPosition;
  uint8_t usage_index = 0;
};
// The element that ends a layout.
inline constexpr VertexElement kDeclEnd{0xFF, 0, DeclType::kUnused, 0, DeclUsage::kPosition, 0};

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_rate = 0;
  PixelFormat format = PixelFormat::kUnknown;
};

struct PresentParameters {
  uint32_t back_buffer_width = 0;
  uint32_t back_buffer_height = 0;
  PixelFormat back_buffer_format = PixelFormat::kUnknown;
  uint32_t back_buffer_count = 1;
  bool windowed = true;
  bool auto_depth_stencil = false;
  PixelFormat auto_depth_stencil_format = PixelFormat::kD24S8;
  uint32_t full_screen_refresh_rate = 0;
  void* device_window = nullptr;  // platform WindowHandle
  bool wait_for_vsync = true;
};

// Render targets a pixel program can write at once (one colour output
// each: qv_color, qv_color1 .. qv_color3).
inline constexpr uint32_t kMaxRenderTargets = 4;

// What the device can do, as far as callers ask.
struct DeviceCaps {
  float max_point_size = 0.0f;  // the largest point size, in pixels
  uint32_t simultaneous_render_targets = 1;
  uint32_t pixel_texture_units = 8;   // samplers 0.. a pixel program reads
  uint32_t vertex_texture_units = 0;  // samplers kVertexSampler0.. a vertex program reads
  uint32_t max_texture_width = 2048;
  uint32_t max_texture_height = 2048;
};

struct Viewport {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  float min_z = 0.0f, max_z = 1.0f;
};

struct SurfaceDesc {
  PixelFormat format = PixelFormat::kUnknown;
  uint32_t usage = 0;
  MemoryPool pool = MemoryPool::kDefault;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Reference-counted device objects: a creator holds one reference and
// gives it back with Release(). Objects are made on one thread and bound or
// released on others, so the count is atomic.
class GfxObject {
 public:
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~GfxObject() = default;

 private:
  std::atomic<int> refs_{1};
};

class Surface : public GfxObject {
 public:
  virtual SurfaceDesc GetDesc() const = 0;
};

class Texture : public GfxObject {
 public:
  virtual uint32_t GetLevelCount() const = 0;
  virtual GfxResult GetLevelDesc(uint32_t level, SurfaceDesc* out) const = 0;
  // Adds a reference to the returned surface.
  virtual GfxResult GetSurfaceLevel(uint32_t level, Surface** out) = 0;
  // Level data in the texture's format, rows pitch bytes apart.
  virtual GfxResult LockRect(uint32_t level, void** data, uint32_t* pitch, uint32_t flags) = 0;
  virtual GfxResult UnlockRect(uint32_t level) = 0;
};

class VertexBuffer : public GfxObject {
 public:
  virtual uint32_t GetSize() const = 0;
  // A lock outside the buffer is refused with kInvalidCall.
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
};

class IndexBuffer : public GfxObject {
 public:
  virtual uint32_t GetSize() const = 0;
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
};

class VertexShader : public GfxObject {};
class PixelShader : public GfxObject {};
class VertexDeclaration : public GfxObject {
 public:
  virtual const std::vector<VertexElement>& Elements() const = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  virtual GfxResult GetDeviceCaps(DeviceCaps* out) = 0;

  // Frame.
  virtual GfxResult TestCooperativeLevel() = 0;
  virtual GfxResult Reset(const PresentParameters& params) = 0;
  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  virtual GfxResult Clear(uint32_t flags, uint32_t argb, float depth, uint32_t stencil) = 0;
  virtual GfxResult Present() = 0;
  // Adds a reference to the returned surface.
  virtual GfxResult GetBackBuffer(Surface** out) = 0;
  virtual GfxResult GetRenderTarget(uint32_t index, Surface** out) = 0;
  virtual GfxResult GetDepthStencilSurface(Surface** out) = 0;
  // Target 0 is always bound (a new one sets the viewport to its size);
  // targets 1 to kMaxRenderTargets - 1 may be set or cleared (null) and
  // must be the size of target 0. A null depth surface draws without one.
  virtual GfxResult SetRenderTarget(uint32_t index, Surface* surface) = 0;
  virtual GfxResult SetDepthStencilSurface(Surface* surface) = 0;
  // Copies the whole source render-target surface onto the whole
  // destination one, stretched with the filter (point or linear).
  virtual GfxResult StretchRect(Surface* source, Surface* dest, TextureFilter filter) = 0;

  // Resources.
  virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  PixelFormat format, MemoryPool pool, Texture** out) = 0;
  virtual GfxResult CreateVertexBuffer(uint32_t size, uint32_t usage, MemoryPool pool,
                                       VertexBuffer** out) = 0;
  virtual GfxResult CreateIndexBuffer(uint32_t size, uint32_t usage, IndexFormat format, MemoryPool pool,
                                      IndexBuffer** out) = 0;
  // Programs are source text of the backend's shading language.
  virtual GfxResult CreateVertexShader(const void* code, size_t size, VertexShader** out) = 0;
  virtual GfxResult CreatePixelShader(const void* code, size_t size, PixelShader** out) = 0;
  virtual GfxResult CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out) = 0;

  // States.
  virtual GfxResult SetRenderState(RenderState state, uint32_t value) = 0;
  virtual GfxResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
  virtual GfxResult SetTexture(uint32_t sampler, Texture* texture) = 0;
  virtual GfxResult SetViewport(const Viewport& viewport) = 0;
  // What the last SetRenderState / SetViewport (or a new target 0) left.
  virtual GfxResult GetRenderState(RenderState state, uint32_t* value) = 0;
  virtual GfxResult GetViewport(Viewport* out) = 0;
  virtual GfxResult SetTransform(uint32_t which, const float matrix[16]) = 0;
  virtual GfxResult SetVertexShader(VertexShader* shader) = 0;
  virtual GfxResult SetPixelShader(PixelShader* shader) = 0;
  virtual GfxResult SetVertexDeclaration(VertexDeclaration* declaration) = 0;
  virtual GfxResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t vec4_count) = 0;
  virtual GfxResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t vec4_count) = 0;
  virtual GfxResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                    uint32_t stride) = 0;
  virtual GfxResult SetIndices(IndexBuffer* buffer) = 0;

  // Drawing.
  virtual GfxResult DrawPrimitive(PrimitiveType type, uint32_t start_vertex, uint32_t primitive_count) = 0;
  virtual GfxResult DrawIndexedPrimitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                                         uint32_t vertex_count, uint32_t start_index,
                                         uint32_t primitive_count) = 0;

  // Read-back for tests and screenshots: the pixels of a render-target
  // surface (null: the current render target 0), rows top first, each
  // pixel 0xAARRGGBB.
  virtual GfxResult ReadPixels(Surface* surface, std::vector<uint32_t>* argb, uint32_t* width,
                               uint32_t* height) = 0;

  // Drawing threads hand the device over: the calling thread takes the
  // device for drawing, or gives it up. No-ops for devices that can draw
  // from any thread.
  virtual void AcquireContext() {}
  virtual void ReleaseContext() {}
};

// The adapter: display modes, and the device's creation.
class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual GfxResult GetDisplayMode(DisplayMode* out) = 0;
  virtual std::vector<DisplayMode> ListModes(PixelFormat format) = 0;
  virtual GfxResult CreateDevice(const PresentParameters& params, Device** out) = 0;
};

}  // namespace qv::gfx
