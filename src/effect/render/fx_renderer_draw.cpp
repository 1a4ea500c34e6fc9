// The effect renderer's draw submission: the apply that sends
// the device only what differs from the last draw, and the draws.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "platform/gfx/gfx_device.h"

namespace gfx = qv::gfx;
using gfx::RenderState;
using gfx::SamplerState;

namespace {

// The comparisons of depth functions 1..8 and alpha-test functions 1..6.
constexpr uint32_t kDepthCompare[9] = {0,
                                       gfx::kCmpLess,
                                       gfx::kCmpLessEqual,
                                       gfx::kCmpGreater,
                                       gfx::kCmpGreaterEqual,
                                       gfx::kCmpEqual,
                                       gfx::kCmpNotEqual,
                                       gfx::kCmpNever,
                                       gfx::kCmpAlways};
constexpr uint32_t kAlphaCompare[7] = {0,
                                       gfx::kCmpLess,
                                       gfx::kCmpLessEqual,
                                       gfx::kCmpGreater,
                                       gfx::kCmpGreaterEqual,
                                       gfx::kCmpEqual,
                                       gfx::kCmpNotEqual};

// Source and destination factors of blend modes 1..6 (0 blends nothing).
struct BlendFactors {
  uint32_t source;
  uint32_t destination;
};
// With the blend operation at add, mode 2 adds the source scaled by its alpha, mode 3 ignores the
// source colour and only darkens what is there, and mode 5 scales the destination by one minus the
// source colour. Entry 0 is never sent.
constexpr BlendFactors kBlend[7] = {
    {0, 0},
    {gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha},
    {gfx::kBlendSrcAlpha, gfx::kBlendOne},
    {gfx::kBlendZero, gfx::kBlendInvSrcAlpha},
    {gfx::kBlendOne, gfx::kBlendOne},
    {gfx::kBlendZero, gfx::kBlendInvSrcColor},
    {gfx::kBlendInvDestColor, gfx::kBlendInvSrcColor},
};

// Stands in for the device's limit when the capability query fails.
constexpr float kDefaultLargestPoint = 64.0f;

// Render states take 32-bit words, so a float travels as its bit pattern. Comparing patterns also
// makes a NaN equal to itself and tells -0 from 0, just as a byte comparison does.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Every mode has an answer: 0 clamps, 1 wraps and anything else mirrors.
uint32_t AddressMode(uint32_t mode) {
  if (mode == 0) return gfx::kAddressClamp;
  return mode == 1 ? gfx::kAddressWrap : gfx::kAddressMirror;
}

// As with addressing, no value is rejected: anything other than 0 and 1 culls counter-clockwise.
uint32_t CullMode(uint32_t mode) {
  if (mode == 0) return gfx::kCullNone;
  return mode == 1 ? gfx::kCullClockwise : gfx::kCullCounterClockwise;
}

// The reference times 255, truncated toward zero, its low 8 bits. The
// reference comes from effect data: a value no integer holds gives 0.
uint32_t AlphaRefByte(float reference) {
  // A reference of 0.5 gives 127.5 and so 127; 1.5 gives 382.5, then 382, and its low 8 bits are
  // 126.
  const float scaled = reference * 255.0f;
  // Infinities and NaN must go before the cast, since converting them to an integer is undefined.
  if (!std::isfinite(scaled)) return 0;
  double low = std::fmod(std::trunc(static_cast<double>(scaled)), 256.0);
  // fmod keeps the sign of its first operand. A reference of -0.1 gives -25, and adding 256 yields
  // 231, the low byte of -25 in two's complement.
  if (low < 0.0) low += 256.0;
  return static_cast<uint32_t>(low);
}

// Pixel register c0 as the alpha test describes it to a program.
void AlphaTestRegister(uint32_t func, float reference, float out[4]) {
  // The defaults hold for a function outside 1..6: the plain reference and a third component of 0.
  // The cases below change only what differs, and the third component then names the kind of
  // comparison: 1 for less, 2 for greater, 3 for equal, 4 for not equal.
  out[0] = reference;
  out[1] = 0.0f;
  out[2] = 0.0f;
  out[3] = 0.0f;
  switch (func) {
    case 1:
      // Less and less-or-equal share kind 1 and differ only in the threshold, one step of 1/256
      // apart. For a reference of 0.5, less gives 0.4921875 and less-or-equal 0.49609375.
      out[0] = reference - 2.0f / 256.0f;
      out[2] = 1.0f;
      break;
    case 2:
      out[0] = reference - 1.0f / 256.0f;
      out[2] = 1.0f;
      break;
    case 3:
      out[2] = 2.0f;
      break;
    case 4:
      // Greater-or-equal is kind 2 with the threshold one step lower than greater uses, 0.49609375
      // instead of 0.5.
      out[0] = reference - 1.0f / 256.0f;
      out[2] = 2.0f;
      break;
    case 5:
      // Equality is the one function that sets the second component.
      out[1] = 1.0f;
      out[2] = 3.0f;
      break;
    case 6:
      out[2] = 4.0f;
      break;
    default:
      break;
  }
}

// The vertices a draw reads lie inside the selected device buffer. Draws
// without vertices or a buffer are left to the apply, which refuses them.
bool VerticesFit(const FxDrawState& p) {
  if (p.vertex_buffer == nullptr || p.vertex_count == 0) return true;
  // The chosen buffer index may have no device buffer behind it; such a draw is refused rather
  // than bound.
  if (FxVertexBufferDevice(p.vertex_buffer, p.buffer_index) == nullptr) return false;
  // The sum is done in 64 bits because count times stride can pass 2^32: 70000 vertices of 65536
  // bytes would wrap and seem to fit. With offset 64, 100 vertices of 24 bytes need a buffer of
  // 2464 bytes.
  return uint64_t{p.offset} + uint64_t{p.vertex_count} * p.stride <= p.vertex_buffer->bytes;
}

bool IndicesFit(const FxDrawState& p) {
  if (p.index_count == 0) return true;
  if (p.index_buffer == nullptr || FxIndexBufferDevice(p.index_buffer) == nullptr) return false;
  // The range is counted from the start of the buffer because the indexed draw passes a start
  // index of 0.
  return uint64_t{p.index_count} * p.index_buffer->index_size <= p.index_buffer->bytes;
}

// With `all` set, the applied values say nothing about the device, so every stage is sent whatever
// they hold. Each value is recorded as it is handled, so the next draw compares against it.
void ApplySamplers(FxRenderer* r, gfx::Device* d, bool all, FxDrawStats* stats) {
  const FxDrawState& p = r->pending;
  FxAppliedState& a = r->applied;
  for (uint32_t stage = 0; stage < kFxSamplerStages; ++stage) {
    if (all || p.textures[stage] != a.textures[stage]) {
      // Null is recorded although nothing is sent. Going from a texture to null and back therefore
      // binds the texture again, and only real binds are counted in the statistics.
      a.textures[stage] = p.textures[stage];
      // A null texture leaves the stage's texture bound.
      if (p.textures[stage] != nullptr) {
        d->SetTexture(stage, p.textures[stage]);
        ++stats->textures;
      }
    }
    if (all || p.address_modes[stage] != a.address_modes[stage]) {
      a.address_modes[stage] = p.address_modes[stage];
      const uint32_t mode = AddressMode(p.address_modes[stage]);
      d->SetSamplerState(stage, SamplerState::kAddressU, mode);
      d->SetSamplerState(stage, SamplerState::kAddressV, mode);
    }
    if (all || p.filters[stage] != a.filters[stage]) {
      a.filters[stage] = p.filters[stage];
      const bool linear = p.filters[stage] != 0;
      d->SetSamplerState(stage, SamplerState::kMagFilter, linear ? gfx::kFilterLinear : gfx::kFilterPoint);
      d->SetSamplerState(stage, SamplerState::kMinFilter, linear ? gfx::kFilterLinear : gfx::kFilterPoint);
      // Point filtering also turns mipmapping off, while linear filtering blends between mip
      // levels.
      d->SetSamplerState(stage, SamplerState::kMipFilter, linear ? gfx::kFilterLinear : gfx::kFilterNone);
    }
  }
}

// Blend modes above 6, depth functions above 8 and alpha-test functions
// above 6 turn their stage off.
void ApplyRenderStates(FxRenderer* r, gfx::Device* d, bool all) {
  const FxDrawState& p = r->pending;
  FxAppliedState& a = r->applied;
  if (all || p.cull_mode != a.cull_mode) {
    a.cull_mode = p.cull_mode;
    d->SetRenderState(RenderState::kCullMode, CullMode(p.cull_mode));
  }
  if (all || p.wireframe != a.wireframe) {
    a.wireframe = p.wireframe;
    d->SetRenderState(RenderState::kFillMode, p.wireframe != 0 ? gfx::kFillWireframe : gfx::kFillSolid);
  }
  if (all || p.blend_mode != a.blend_mode) {
    a.blend_mode = p.blend_mode;
    FxSendBlendMode(d, p.blend_mode);
  }
  if (all || p.depth_func != a.depth_func) {
    a.depth_func = p.depth_func;
    // The comparison is sent only while the test is on. Turning the test on changes depth_func, so
    // this block runs again and the device gets the right comparison then.
    const bool on = p.depth_func >= 1 && p.depth_func <= 8;
    d->SetRenderState(RenderState::kZEnable, on ? 1 : 0);
    if (on) d->SetRenderState(RenderState::kZFunc, kDepthCompare[p.depth_func]);
  }
  if (all || p.depth_write != a.depth_write) {
    a.depth_write = p.depth_write;
    d->SetRenderState(RenderState::kZWriteEnable, p.depth_write);
  }
  // The reference is compared too: a new reference under the same
  // function must reach the device.
  if (all || p.alpha_func != a.alpha_func || Bits(p.alpha_ref) != Bits(a.alpha_ref)) {
    // Function and reference are recorded together since either change leads here. While the test
    // is off, a changed reference only repeats the disable.
    a.alpha_func = p.alpha_func;
    a.alpha_ref = p.alpha_ref;
    const bool on = p.alpha_func >= 1 && p.alpha_func <= 6;
    d->SetRenderState(RenderState::kAlphaTestEnable, on ? 1 : 0);
    if (on) {
      d->SetRenderState(RenderState::kAlphaRef, AlphaRefByte(p.alpha_ref));
      d->SetRenderState(RenderState::kAlphaFunc, kAlphaCompare[p.alpha_func]);
    }
  }
}

}  // namespace

uint32_t FxDepthCompare(uint32_t function) {
  return function >= 1 && function <= 8 ? kDepthCompare[function] : 0;
}
uint32_t FxAlphaCompare(uint32_t function) {
  return function >= 1 && function <= 6 ? kAlphaCompare[function] : 0;
}
uint32_t FxAlphaRefByte(float reference) { return AlphaRefByte(reference); }

// Writes to the device alone and leaves applied.blend_mode as it was. After a call from outside
// ApplyRenderStates, the next apply would still believe the recorded mode is in force unless that
// record is updated or invalidated.
void FxSendBlendMode(gfx::Device* d, uint32_t mode) {
  const bool on = mode >= 1 && mode <= 6;
  d->SetRenderState(RenderState::kAlphaBlendEnable, on ? 1 : 0);
  // With blending off the old factors stay in the device unused; any mode that turns it on sends
  // both factors again.
  if (on) {
    d->SetRenderState(RenderState::kSrcBlend, kBlend[mode].source);
    d->SetRenderState(RenderState::kDestBlend, kBlend[mode].destination);
  }
}

namespace {

// The sampler arrays and the render states lie in the same order, without
// gaps, in the pending and the applied state, so one byte comparison of
// each run tells whether any of its fields changed. Equal bytes are what
// the field by field comparisons find equal (the reference by its bits).
template <typename State>
constexpr std::size_t SamplersFrom(std::size_t at) {
  // Offsets are taken relative to the first array, so the two structures can be compared even if
  // their earlier members differ.
  return at - offsetof(State, textures);
}
template <typename State>
constexpr std::size_t StatesFrom(std::size_t at) {
  return at - offsetof(State, wireframe);
}
constexpr std::size_t kSamplerBytes =
    SamplersFrom<FxDrawState>(offsetof(FxDrawState, filters)) + sizeof(FxDrawState::filters);
// depth_write ends the run and counts as one byte: six 32-bit fields and that byte make 25.
// Padding after it stays out of the comparison, where its unspecified value could report false
// changes.
constexpr std::size_t kStateBytes = StatesFrom<FxDrawState>(offsetof(FxDrawState, depth_write)) + 1;
// The total must equal the three array sizes added up, which rules out padding between them. A
// field put inside the run of either structure breaks the build here rather than the comparison at
// run time.
static_assert(SamplersFrom<FxDrawState>(offsetof(FxDrawState, address_modes)) ==
                      SamplersFrom<FxAppliedState>(offsetof(FxAppliedState, address_modes)) &&
                  SamplersFrom<FxDrawState>(offsetof(FxDrawState, filters)) ==
                      SamplersFrom<FxAppliedState>(offsetof(FxAppliedState, filters)) &&
                  kSamplerBytes == sizeof(FxDrawState::textures) + sizeof(FxDrawState::address_modes) +
                                       sizeof(FxDrawState::filters),
              "the sampler arrays in the same order, without gaps");
static_assert(StatesFrom<FxDrawState>(offsetof(FxDrawState, cull_mode)) ==
                      StatesFrom<FxAppliedState>(offsetof(FxAppliedState, cull_mode)) &&
                  StatesFrom<FxDrawState>(offsetof(FxDrawState, blend_mode)) ==
                      StatesFrom<FxAppliedState>(offsetof(FxAppliedState, blend_mode)) &&
                  StatesFrom<FxDrawState>(offsetof(FxDrawState, depth_func)) ==
                      StatesFrom<FxAppliedState>(offsetof(FxAppliedState, depth_func)) &&
                  StatesFrom<FxDrawState>(offsetof(FxDrawState, alpha_func)) ==
                      StatesFrom<FxAppliedState>(offsetof(FxAppliedState, alpha_func)) &&
                  StatesFrom<FxDrawState>(offsetof(FxDrawState, alpha_ref)) ==
                      StatesFrom<FxAppliedState>(offsetof(FxAppliedState, alpha_ref)) &&
                  StatesFrom<FxAppliedState>(offsetof(FxAppliedState, depth_write)) + 1 == kStateBytes &&
                  kStateBytes == 6 * sizeof(uint32_t) + 1,
              "the render states in the same order, without gaps");

// Reads on from textures through address_modes and filters in one pass. It only says that
// something differs; ApplySamplers then finds the stage and the field.
bool SamplersChanged(const FxDrawState& p, const FxAppliedState& a) {
  return std::memcmp(&p.textures, &a.textures, kSamplerBytes) != 0;
}
// The alpha reference is compared by its bytes here, so the field comparison must use Bits too.
// Otherwise a change from 0 to -0 would be seen here on every draw and never recorded.
bool StatesChanged(const FxDrawState& p, const FxAppliedState& a) {
  return std::memcmp(&p.wireframe, &a.wireframe, kStateBytes) != 0;
}

// Sends what the pending state changed; true when a draw may follow.
bool Apply(FxRenderer* r, gfx::Device* d, FxDrawStats* stats) {
  const FxDrawState& p = r->pending;
  FxAppliedState& a = r->applied;
  // The flag is cleared at scene start and on reset and set only at the end of a full apply. If
  // this call returns early, the next one sends everything again.
  const bool all = r->applied_valid == 0;
  if (all || p.vertex_buffer != a.vertex_buffer || p.offset != a.offset || p.stride != a.stride ||
      p.buffer_index != a.buffer_index || p.vertex_count != a.vertex_count) {
    // Recorded even when no stream is sent. A draw with no vertices or no buffer differs from the
    // next usable one in count or buffer, so that one still binds its stream.
    a.vertex_buffer = p.vertex_buffer;
    a.offset = p.offset;
    a.stride = p.stride;
    a.buffer_index = p.buffer_index;
    a.vertex_count = p.vertex_count;
    if (p.vertex_count != 0 && p.vertex_buffer != nullptr) {
      d->SetStreamSource(0, FxVertexBufferDevice(p.vertex_buffer, p.buffer_index), p.offset, p.stride);
    }
  }
  // Leaving before the index buffer and program are compared keeps their changes pending for the
  // next draw.
  if (p.vertex_count == 0 || p.vertex_buffer == nullptr) return false;
  if (all || p.index_buffer != a.index_buffer) {
    a.index_buffer = p.index_buffer;
    // A null index buffer is recorded but not sent, as draws without indices do not need one.
    if (p.index_buffer != nullptr) d->SetIndices(FxIndexBufferDevice(p.index_buffer));
  }
  if (all || p.program != a.program) {
    a.program = p.program;
    if (p.program != nullptr) {
      // Shaders and declaration go together, since the declaration describes the vertex input of
      // this program.
      d->SetVertexShader(FxProgramVertexShader(p.program));
      d->SetPixelShader(FxProgramPixelShader(p.program));
      d->SetVertexDeclaration(FxProgramDeclaration(p.program));
      ++stats->programs;
    }
  }
  if (p.program == nullptr) return false;
  // Constant blocks change with every draw: never compared.
  if (p.vertex_constants != nullptr && p.vertex_constant_bytes / 16 != 0) {
    // A register is 16 bytes, and only whole ones are sent: a block of 100 bytes sends six
    // registers, 96 bytes.
    d->SetVertexShaderConstantF(0, p.vertex_constants, p.vertex_constant_bytes / 16);
  }
  if (p.pixel_constants != nullptr) {
    // Register c0 belongs to the alpha test, so the caller's block starts at c1. A block shorter
    // than 16 bytes still gets c0 sent, while a null pointer sends neither.
    float alpha_test[4];
    AlphaTestRegister(p.alpha_func, p.alpha_ref, alpha_test);
    d->SetPixelShaderConstantF(0, alpha_test, 1);
    if (p.pixel_constant_bytes / 16 != 0) {
      d->SetPixelShaderConstantF(1, p.pixel_constants, p.pixel_constant_bytes / 16);
    }
  }
  if (all || SamplersChanged(p, a)) ApplySamplers(r, d, all, stats);
  if (all || StatesChanged(p, a)) ApplyRenderStates(r, d, all);
  // Reached only when every group has been compared or sent, so from here the applied state can
  // stand for the device's.
  r->applied_valid = 1;
  return true;
}

void DrawPoints(gfx::Device* d, uint32_t count) {
  gfx::DeviceCaps caps;
  const float largest = gfx::Succeeded(d->GetDeviceCaps(&caps)) ? caps.max_point_size : kDefaultLargestPoint;
  // The point states are not part of the applied state. They are sent for each point draw, and the
  // sprite switch is turned off afterwards so that later draws do not inherit it.
  d->SetRenderState(RenderState::kPointSpriteEnable, 1);
  d->SetRenderState(RenderState::kPointSizeMin, Bits(0.0f));
  // The size goes over as a float's bits: 64.0 is sent as 0x42800000.
  d->SetRenderState(RenderState::kPointSizeMax, Bits(largest));
  d->DrawPrimitive(gfx::PrimitiveType::kPointList, 0, count);
  d->SetRenderState(RenderState::kPointSpriteEnable, 0);
}

// Triangles of a strip of n elements; fewer than three make none.
uint32_t StripTriangles(uint32_t n) { return n >= 3 ? n - 2 : 0; }

// Falls back to the caller's local record when no statistics are wanted, so later code can write
// without testing. Clearing first means a refused draw reports zeros.
FxDrawStats* Clear(FxDrawStats* stats, FxDrawStats* local) {
  FxDrawStats* s = stats != nullptr ? stats : local;
  *s = FxDrawStats{};
  return s;
}

}  // namespace

void FxRendererBeginScene(FxRenderer* renderer) {
  if (renderer == nullptr) return;
  // Invalidated even without a device, so the first draw of the scene sends its full state.
  renderer->applied_valid = 0;
  if (gfx::Device* d = renderer->device) d->BeginScene();
}

void FxEndScene(FxRenderer* renderer) {
  if (renderer == nullptr) return;
  if (gfx::Device* d = renderer->device) d->EndScene();
}

void FxRendererReset(FxRenderer* renderer) {
  if (renderer == nullptr) return;
  renderer->pending = FxDrawState{};
  renderer->applied = FxAppliedState{};
  // Both states now hold defaults and could compare equal, so without this the next apply might
  // send nothing although the device still holds older values.
  renderer->applied_valid = 0;
}

void FxDraw(FxRenderer* renderer, FxDrawStats* stats) {
  FxDrawStats local;
  FxDrawStats* s = Clear(stats, &local);
  gfx::Device* d = renderer != nullptr ? renderer->device : nullptr;
  if (d == nullptr) return;
  const FxDrawState& p = renderer->pending;
  // Checked before the apply, so a refused draw leaves the device and the applied state untouched.
  if (!VerticesFit(p)) {
    ++renderer->refused_draws;
    return;
  }
  if (!Apply(renderer, d, s)) return;
  // Set before the triangle count is known: a strip of two vertices reports two elements yet draws
  // nothing.
  s->elements = p.vertex_count;
  if (p.primitive == 0) {
    DrawPoints(d, p.vertex_count);
    return;
  }
  const bool list = p.primitive == 1;
  // Ten vertices make three triangles as a list, leaving one vertex unused, and eight as a strip.
  // Any primitive above 1 counts as a strip here.
  const uint32_t triangles = list ? p.vertex_count / 3 : StripTriangles(p.vertex_count);
  if (triangles == 0) return;
  d->DrawPrimitive(list ? gfx::PrimitiveType::kTriangleList : gfx::PrimitiveType::kTriangleStrip, 0,
                   triangles);
}

void FxDrawIndexed(FxRenderer* renderer, FxDrawStats* stats) {
  FxDrawStats local;
  FxDrawStats* s = Clear(stats, &local);
  gfx::Device* d = renderer != nullptr ? renderer->device : nullptr;
  if (d == nullptr) return;
  const FxDrawState& p = renderer->pending;
  // Unlike FxDraw, only 1 and 2 draw here. Any other primitive skips the index check, still has
  // its state applied and its element count reported, and then stops.
  const bool draws = p.primitive == 1 || p.primitive == 2;
  if (!VerticesFit(p) || (draws && !IndicesFit(p))) {
    ++renderer->refused_draws;
    return;
  }
  if (!Apply(renderer, d, s)) return;
  s->elements = p.index_count;
  if (!draws) return;
  const bool list = p.primitive == 1;
  const uint32_t triangles = list ? p.index_count / 3 : StripTriangles(p.index_count);
  if (triangles == 0) return;
  // The device adds base_vertex to each index; the vertex range starts at 0 and spans
  // vertex_count, and reading starts at the first index.
  d->DrawIndexedPrimitive(list ? gfx::PrimitiveType::kTriangleList : gfx::PrimitiveType::kTriangleStrip,
                          p.base_vertex, 0, p.vertex_count, 0, triangles);
}
