// The effect renderer drawing headless through the OpenGL device (SDL's
// offscreen driver), with a program of our own, the pixels read back; and
// emitters of each particle kind whose output it draws. One device serves
// every case of the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effect/eff_mgr.h"
#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_mesh.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/render/fx_batch.h"
#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_gpu_particles.h"
#include "effect/render/fx_renderer.h"
#include "effect/render/fx_shader.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_instance_draw.h"
#include "effect/runtime/fx_runtime.h"
#include "effect/runtime/fx_tree.h"
#include "platform/gl/gl_device.h"
#include "platform/window/window.h"
#include "support/eff_mgr_rig.h"
#include "support/fx_renderer_rig.h"
#include "support/fx_test_host.h"

// Cases name only the draw features they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace qv::gfx;
namespace platform = qv::platform;

constexpr uint32_t kSize = 32;  // the target, square

struct Vertex {
  float x, y, z;  // clip space
  float r, g, b, a;
};
constexpr VertexElement kLayout[] = {
    {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kFloat4, 0, DeclUsage::kColor, 0},
    kDeclEnd,
};
// Points take their size from vc[0].x.
constexpr char kVertexProgram[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
out vec4 v_color;
void main() {
  gl_Position = vec4(position, 1.0);
  gl_PointSize = vc[0].x;
  v_color = color;
}
)";
constexpr char kPixelProgram[] = R"(#version 330 core
in vec4 v_color;
void main() { qv_color = v_color; }
)";

using Colour = std::array<float, 4>;  // r, g, b, a

// Two triangles over clip [x0, x1] x [y0, y1], as a list.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, Colour c, float z = 0.0f) {
  const Vertex tl{x0, y1, z, c[0], c[1], c[2], c[3]}, tr{x1, y1, z, c[0], c[1], c[2], c[3]},
      bl{x0, y0, z, c[0], c[1], c[2], c[3]}, br{x1, y0, z, c[0], c[1], c[2], c[3]};
  return {tl, tr, bl, bl, tr, br};
}

uint32_t Argb(const Colour& c) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof(s), "0x%08X", v);
  return s;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || -d > tolerance) return false;
  }
  return true;
}

class FxRendererGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(platform::InitVideo(true, &error)) << error;
    window_ = platform::CreateNativeWindow("effect renderer test", 0, 0, kSize, kSize,
                                           platform::kStylePopupVisible, nullptr, &error);
    ASSERT_NE(window_, nullptr) << error;
    GlAdapter adapter(window_);
    params_.back_buffer_width = kSize;
    params_.back_buffer_height = kSize;
    params_.back_buffer_format = PixelFormat::kX8R8G8B8;
    params_.device_window = window_;
    ASSERT_EQ(adapter.CreateDevice(params_, &device_), GfxResult::kOk) << adapter.LastError();
    Texture* colour = nullptr;
    Texture* depth = nullptr;
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, PixelFormat::kA8R8G8B8,
                                     MemoryPool::kDefault, &colour),
              GfxResult::kOk);
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, kUsageDepthStencil, PixelFormat::kD24S8,
                                     MemoryPool::kDefault, &depth),
              GfxResult::kOk);
    ASSERT_EQ(colour->GetSurfaceLevel(0, &target_), GfxResult::kOk);
    ASSERT_EQ(depth->GetSurfaceLevel(0, &depth_), GfxResult::kOk);
    colour->Release();
    depth->Release();
  }

  static void TearDownTestSuite() {
    if (target_ != nullptr) target_->Release();
    if (depth_ != nullptr) depth_->Release();
    target_ = depth_ = nullptr;
    delete device_;
    device_ = nullptr;
    if (window_ != nullptr) platform::DestroyNativeWindow(window_);
    window_ = nullptr;
    platform::QuitVideo();
  }

  void SetUp() override {
    ASSERT_NE(device_, nullptr);
    rig_.Start(device_);
    r_ = rig_.renderer();
    program_ = rig_.Program(kVertexProgram, kPixelProgram, kLayout);
    BindTarget();
  }

  // The effects runtime on this device, its programs from the built-in
  // archive, over a host the test keeps. Use as
  // ASSERT_NO_FATAL_FAILURE(StartEffects(&host)).
  static void StartEffects(qv::test::FxTestHost* host) {
    host->Install();
    uint32_t size = 0;
    host->archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
    host->archive_size = size;
    FxInitSettings settings;
    static int adapter;
    settings.adapter = &adapter;
    settings.device = device_;
    ASSERT_TRUE(FxInit(settings));
    FxRegisterParticleNodeTypes();
  }

  static void BindTarget() {
    ASSERT_EQ(device_->SetRenderTarget(0, target_), GfxResult::kOk);
    ASSERT_EQ(device_->SetDepthStencilSurface(depth_), GfxResult::kOk);
  }

  // A cleared target (colour argb, depth 0.5) and a new scene.
  void Begin(uint32_t argb) {
    ASSERT_EQ(device_->Clear(kClearTarget | kClearDepth, argb, 0.5f, 0), GfxResult::kOk);
    FxRendererBeginScene(r_);
  }

  // The pending state of a solid draw of the vertices: no blending, depth
  // and alpha test off, no culling.
  void Prepare(const std::vector<Vertex>& vertices, uint32_t primitive = 1) {
    const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    Use(rig_.VertexBuffer(vertices.data(), bytes), 0, static_cast<uint32_t>(vertices.size()), primitive);
  }

  // The same from a record of the test's, drawn from the buffer of index
  // half.
  void Use(FxVertexBuffer* buffer, uint32_t half, uint32_t count, uint32_t primitive = 1) {
    FxRendererReset(r_);
    FxSetVertexSource(r_, buffer, 0, half);
    FxSetStride(r_, sizeof(Vertex));
    FxSetVertexCount(r_, count);
    FxSetPrimitive(r_, primitive);
    FxSetProgram(r_, program_);
    FxSetVertexConstants(r_, point_size_, sizeof(point_size_));
  }

  std::vector<uint32_t> Read() {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(device_->ReadPixels(target_, &pixels, &w, &h), GfxResult::kOk);
    EXPECT_EQ(w, kSize);
    EXPECT_EQ(h, kSize);
    pixels.resize(kSize * kSize);
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y) {
    return pixels[y * kSize + x];
  }

  static inline PresentParameters params_;
  static inline platform::WindowHandle window_ = nullptr;
  static inline Device* device_ = nullptr;
  static inline Surface* target_ = nullptr;
  static inline Surface* depth_ = nullptr;
  qv::test::FxRendererRig rig_;
  FxRenderer* r_ = nullptr;
  FxProgram* program_ = nullptr;
  float point_size_[4] = {6.0f, 0, 0, 0};
};

constexpr uint32_t kBackground = 0xFF3399FF;  // (0.2, 0.6, 1.0, 1.0)
constexpr Colour kSource = {0.8f, 0.4f, 0.2f, 0.5f};

TEST_F(FxRendererGlTest, AQuadShowsItsColourWhereItLies) {
  struct Case {
    const char* what;
    bool indexed;
    uint32_t primitive;
  };
  const Case cases[] = {
      {"a list", false, 1}, {"a strip", false, 2}, {"indexed, from base vertex 4", true, 1}};
  const Colour green = {0, 1, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(kBackground);
    // Clip -0.5..0.5 covers pixels 8..23.
    const std::vector<Vertex> list = Quad(-0.5f, -0.5f, 0.5f, 0.5f, green);
    if (c.indexed) {
      // Four vertices nothing draws, then the quad's corners.
      std::vector<Vertex> vertices(4, Vertex{1, 1, 0, 1, 0, 0, 1});
      vertices.insert(vertices.end(), {list[0], list[1], list[2], list[5]});
      Prepare(vertices);
      FxSetVertexCount(r_, 4);
      const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
      FxSetIndexSource(r_, rig_.IndexBuffer(indices, 6, 2), 4);
      FxSetIndexCount(r_, 6);
      FxDrawStats stats;
      FxDrawIndexed(r_, &stats);
      EXPECT_EQ(stats.elements, 6u);
    } else if (c.primitive == 2) {
      Prepare({list[0], list[1], list[2], list[5]}, 2);
      FxDraw(r_, nullptr);
    } else {
      Prepare(list);
      FxDraw(r_, nullptr);
    }
    const std::vector<uint32_t> pixels = Read();
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
        ASSERT_EQ(At(pixels, x, y), inside ? 0xFF00FF00u : kBackground) << x << ", " << y;
      }
    }
  }
}

TEST_F(FxRendererGlTest, BlendModesCombineSourceAndBackground) {
  const Colour d = {0.2f, 0.6f, 1.0f, 1.0f};
  const Colour& s = kSource;
  // Per channel c: source x factor + background x factor.
  struct Case {
    uint32_t mode;
    float (*source_factor)(const Colour& s, const Colour& d, int c);
    float (*background_factor)(const Colour& s, const Colour& d, int c);
    bool blended;
  };
  auto zero = [](const Colour&, const Colour&, int) { return 0.0f; };
  auto one = [](const Colour&, const Colour&, int) { return 1.0f; };
  auto src_alpha = [](const Colour& src, const Colour&, int) { return src[3]; };
  auto inv_src_alpha = [](const Colour& src, const Colour&, int) { return 1.0f - src[3]; };
  auto inv_src_colour = [](const Colour& src, const Colour&, int c) { return 1.0f - src[c]; };
  auto inv_dst_colour = [](const Colour&, const Colour& dst, int c) { return 1.0f - dst[c]; };
  const Case cases[] = {
      {0, one, zero, false},
      {1, src_alpha, inv_src_alpha, true},
      {2, src_alpha, one, true},
      {3, zero, inv_src_alpha, true},
      {4, one, one, true},
      {5, zero, inv_src_colour, true},
      {6, inv_dst_colour, inv_src_colour, true},
      {7, one, zero, false},  // out of range: no blending
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blend mode " << c.mode);
    Begin(kBackground);
    Prepare(Quad(-1, -1, 1, 1, s));
    FxSetBlendMode(r_, c.mode);
    FxDraw(r_, nullptr);
    Colour expected;
    for (int ch = 0; ch < 4; ++ch) {
      expected[ch] = s[ch] * c.source_factor(s, d, ch) + d[ch] * c.background_factor(s, d, ch);
    }
    const uint32_t got = At(Read(), kSize / 2, kSize / 2);
    EXPECT_TRUE(Near(got, Argb(expected))) << Hex(got) << " expected " << Hex(Argb(expected));
  }
}

TEST_F(FxRendererGlTest, DepthFunctionsCompareWithTheClearedDepth) {
  // Three strips at depths 0.25, 0.5 and 0.75 against 0.5 everywhere.
  const float depths[3] = {0.25f, 0.5f, 0.75f};
  struct Case {
    uint32_t func;
    bool passes[3];
  };
  const Case cases[] = {
      {0, {true, true, true}},   {1, {true, false, false}},  {2, {true, true, false}},
      {3, {false, false, true}}, {4, {false, true, true}},   {5, {false, true, false}},
      {6, {true, false, true}},  {7, {false, false, false}}, {8, {true, true, true}},
      {9, {true, true, true}},  // out of range: no test
  };
  const Colour red = {1, 0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "depth function " << c.func);
    Begin(kBackground);
    std::vector<Vertex> vertices;
    for (int i = 0; i < 3; ++i) {
      const float x0 = -1.0f + 2.0f * static_cast<float>(i) / 3.0f;
      const std::vector<Vertex> strip = Quad(x0, -1, x0 + 2.0f / 3.0f, 1, red, depths[i]);
      vertices.insert(vertices.end(), strip.begin(), strip.end());
    }
    Prepare(vertices);
    FxSetDepthFunc(r_, c.func);
    FxSetDepthWrite(r_, 0);
    FxDraw(r_, nullptr);
    const std::vector<uint32_t> pixels = Read();
    for (int i = 0; i < 3; ++i) {
      const uint32_t x = static_cast<uint32_t>(i) * kSize / 3 + kSize / 6;
      EXPECT_EQ(At(pixels, x, kSize / 2), c.passes[i] ? 0xFFFF0000u : kBackground) << "depth " << depths[i];
    }
  }
}

TEST_F(FxRendererGlTest, AlphaTestFunctionsCompareWithTheReferenceByte) {
  // Reference 0.5 is byte 127; alphas 0.4, 0.5 and 0.6 are stored as 102,
  // 128 and 153.
  const float alphas[3] = {0.4f, 0.5f, 0.6f};
  struct Case {
    uint32_t func;
    bool passes[3];
  };
  const Case cases[] = {
      {0, {true, true, true}},  {1, {true, false, false}}, {2, {true, false, false}},
      {3, {false, true, true}}, {4, {false, true, true}},  {5, {false, false, false}},
      {6, {true, true, true}},  {7, {true, true, true}},  // out of range: no test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha-test function " << c.func);
    Begin(kBackground);
    std::vector<Vertex> vertices;
    for (int i = 0; i < 3; ++i) {
      const float x0 = -1.0f + 2.0f * static_cast<float>(i) / 3.0f;
      const std::vector<Vertex> strip = Quad(x0, -1, x0 + 2.0f / 3.0f, 1, {1, 0, 0, alphas[i]});
      vertices.insert(vertices.end(), strip.begin(), strip.end());
    }
    Prepare(vertices);
    FxSetAlphaTest(r_, c.func, 0.5f);
    FxDraw(r_, nullptr);
    const std::vector<uint32_t> pixels = Read();
    for (int i = 0; i < 3; ++i) {
      const uint32_t x = static_cast<uint32_t>(i) * kSize / 3 + kSize / 6;
      const uint32_t drawn = Argb({1, 0, 0, alphas[i]});
      const uint32_t got = At(pixels, x, kSize / 2);
      EXPECT_TRUE(Near(got, c.passes[i] ? drawn : kBackground, 1))
          << "alpha " << alphas[i] << ": " << Hex(got);
    }
  }
}

TEST_F(FxRendererGlTest, PointsHaveTheSizeTheProgramWrites) {
  Begin(kBackground);
  // One point at the centre, 6 pixels wide: pixels 13..18.
  Prepare({{0, 0, 0, 0, 1, 0, 1}}, 0);
  FxDrawStats stats;
  FxDraw(r_, &stats);
  EXPECT_EQ(stats.elements, 1u);
  const std::vector<uint32_t> pixels = Read();
  for (uint32_t y = 10; y < 22; ++y) {
    for (uint32_t x = 10; x < 22; ++x) {
      const bool inside = x >= 13 && x < 19 && y >= 13 && y < 19;
      EXPECT_EQ(At(pixels, x, y), inside ? 0xFF00FF00u : kBackground) << x << ", " << y;
    }
  }
}

TEST_F(FxRendererGlTest, CullModesDropOneWinding) {
  // As seen: top-left, top-middle, bottom-left runs clockwise; top-middle,
  // bottom-middle, top-right counter-clockwise.
  const std::vector<Vertex> vertices = {
      {-1, 1, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 1, 1},  {-1, -1, 0, 0, 0, 1, 1},
      {0, 1, 0, 0, 0, 1, 1},  {0, -1, 0, 0, 0, 1, 1}, {1, 1, 0, 0, 0, 1, 1},
  };
  struct Case {
    uint32_t mode;
    bool clockwise_drawn, counter_clockwise_drawn;
  };
  const Case cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {5, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cull mode " << c.mode);
    Begin(kBackground);
    Prepare(vertices);
    FxSetCullMode(r_, c.mode);
    FxDraw(r_, nullptr);
    const std::vector<uint32_t> pixels = Read();
    // Clip (-0.75, 0.5) and (0.25, 0.5).
    EXPECT_EQ(At(pixels, 4, 8), c.clockwise_drawn ? 0xFF0000FFu : kBackground);
    EXPECT_EQ(At(pixels, 20, 8), c.counter_clockwise_drawn ? 0xFF0000FFu : kBackground);
  }
}

// Around a device reset the records' device objects are released and made
// again from the same data, as the runtime does for each instance; the next
// scene sends every state to the reset device, so the same draw gives the
// same pixels. The quad winds counter-clockwise, lies behind the cleared
// depth and is blended: culling, the depth test or blending left at the
// reset device's defaults would show.
TEST_F(FxRendererGlTest, RecordsMadeAgainAfterADeviceResetDrawTheSamePixels) {
  struct Case {
    const char* what;
    bool dynamic;
    bool indexed;
  };
  const Case cases[] = {
      {"a static buffer", false, false},
      {"the second half of a dynamic buffer", true, false},
      {"a static buffer with 16-bit indices", false, true},
  };
  // Clip x -0.5..0.75 and y -0.75..0.5: pixels 8..27 across and 8..27 down.
  const std::vector<Vertex> list = Quad(-0.5f, -0.75f, 0.75f, 0.5f, kSource, 0.9f);
  const std::vector<Vertex> counter_clockwise = {list[0], list[2], list[1], list[3], list[5], list[4]};
  const std::vector<Vertex> corners = {list[0], list[1], list[2], list[5]};
  const uint16_t indices[] = {0, 2, 1, 2, 3, 1};
  const Colour d = {0.2f, 0.6f, 1.0f, 1.0f};
  Colour blended;
  for (int ch = 0; ch < 4; ++ch) blended[ch] = kSource[ch] * kSource[3] + d[ch] * (1.0f - kSource[3]);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vertex>& vertices = c.indexed ? corners : counter_clockwise;
    const auto bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    std::vector<uint32_t> drawn[2];
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "before the reset" : "after the reset");
      FxVertexBuffer* vb = c.dynamic ? FxCreateDynamicVertexBuffer(r_, 0, bytes)
                                     : FxCreateStaticVertexBuffer(r_, 0, vertices.data(), bytes);
      FxIndexBuffer* ib = c.indexed ? FxCreateIndexBuffer(r_, 0, 6, 2, indices) : nullptr;
      ASSERT_NE(vb, nullptr);
      ASSERT_EQ(ib != nullptr, c.indexed);
      const uint32_t half = c.dynamic ? 1 : 0;
      if (c.dynamic) {
        // As gathering writes a frame's vertices into one half.
        void* at = FxLockVertexBuffer(vb, half);
        ASSERT_NE(at, nullptr);
        std::memcpy(at, vertices.data(), bytes);
        FxUnlockVertexBuffer(vb, half);
      }

      Begin(kBackground);
      Use(vb, half, static_cast<uint32_t>(vertices.size()));
      FxSetCullMode(r_, 0);
      FxSetBlendMode(r_, 1);
      FxSetDepthFunc(r_, 0);
      FxSetDepthWrite(r_, 0);
      FxDrawStats stats;
      if (c.indexed) {
        FxSetIndexSource(r_, ib, 0);
        FxSetIndexCount(r_, 6);
        FxDrawIndexed(r_, &stats);
      } else {
        FxDraw(r_, &stats);
      }
      FxEndScene(r_);
      FxRendererReset(r_);
      EXPECT_EQ(stats.elements, 6u);
      drawn[round] = Read();

      FxReleaseVertexBuffer(vb);
      FxReleaseIndexBuffer(ib);
      EXPECT_TRUE(FxListEmpty(&r_->vertex_buffers));
      EXPECT_TRUE(FxListEmpty(&r_->index_buffers));
      if (round == 0) {
        ASSERT_EQ(device_->Reset(params_), GfxResult::kOk);
        BindTarget();
      }
    }
    const uint32_t inside = At(drawn[0], 16, 16);
    EXPECT_TRUE(Near(inside, Argb(blended))) << Hex(inside) << " expected " << Hex(Argb(blended));
    EXPECT_EQ(At(drawn[0], 4, 4), kBackground);
    EXPECT_EQ(drawn[1], drawn[0]);
  }
}

// The point kind's vertex: position, the packed colour (red in the low
// byte) and the size, which the program makes the sprite's width.
constexpr VertexElement kPointLayout[] = {
    {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kUByte4N, 0, DeclUsage::kColor, 0},
    {0, 16, DeclType::kFloat1, 0, DeclUsage::kPointSize, 0},
    kDeclEnd,
};
constexpr char kPointVertexProgram[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
layout(location = 12) in float size;
out vec4 v_color;
void main() {
  gl_Position = vec4(position, 1.0);
  gl_PointSize = size;
  v_color = color;
}
)";

// One particle of a point emitter at `x` (clip space, as the instance sits
// at the origin), of colour (red, green, 0) and size `size`.
qv::test::EffectRecordPlan OnePoint(float x, float red, float green, float size) {
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.life_base = 10;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodePoint;
  EXPECT_TRUE(qv::test::AddEmission(&r, e));
  r.words.push_back({kFxPointPositionMode, 2});
  r.words.push_back({kFxPointColourMode, 1});
  r.words.push_back({kFxPointScaleMode, 2});
  r.floats.push_back({kFxPointPositionBase, x});
  r.floats.push_back({kFxPointColourBase, red});
  r.floats.push_back({kFxPointColourBase + 4, green});
  r.floats.push_back({kFxPointScaleBase, size});
  return r;
}

TEST_F(FxRendererGlTest, PointEmittersDrawEachParticleAsASpriteOfItsColourAndSize) {
  fx_emitter_rig::Built b(fx_emitter_rig::Plan({OnePoint(-0.5f, 1, 0, 4), OnePoint(0.5f, 0, 1, 8)}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  fx_emitter_rig::PassRoom room(&b);
  std::vector<uint8_t> vertices(256, 0);
  fx_emitter_rig::Walk(&b, &vertices);
  // The two emitters' points lie back to back with one description: one
  // batch of two points.
  ASSERT_EQ(b.tree.passes[0].count, 1u);
  const FxParticleBatch& batch = room.batches[0];
  ASSERT_EQ(batch.vertex_count, 2u);
  ASSERT_EQ(batch.stride, 24u);
  ASSERT_EQ(batch.primitive, 0u);

  program_ = rig_.Program(kPointVertexProgram, kPixelProgram, kPointLayout);
  Begin(kBackground);
  Use(rig_.VertexBuffer(vertices.data() + batch.first_vertex, batch.vertex_count * batch.stride), 0,
      batch.vertex_count, batch.primitive);
  FxSetStride(r_, batch.stride);
  FxDrawStats stats;
  FxDraw(r_, &stats);
  EXPECT_EQ(stats.elements, 2u);
  const std::vector<uint32_t> pixels = Read();
  // Clip x -0.5 is pixel 8, 0.5 pixel 24; both at row 16: the red sprite
  // covers 6..9 by 14..17, the green one 20..27 by 12..19.
  uint32_t red = 0;
  uint32_t green = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool in_red = x >= 6 && x < 10 && y >= 14 && y < 18;
      const bool in_green = x >= 20 && x < 28 && y >= 12 && y < 20;
      const uint32_t want = in_red ? 0xFFFF0000u : in_green ? 0xFF00FF00u : kBackground;
      EXPECT_EQ(At(pixels, x, y), want) << x << ", " << y;
      red += At(pixels, x, y) == 0xFFFF0000u;
      green += At(pixels, x, y) == 0xFF00FF00u;
    }
  }
  EXPECT_EQ(red, 16u);
  EXPECT_EQ(green, 64u);
}

// The trail kind's vertex without texture: position and the packed colour.
constexpr VertexElement kTrailLayout[] = {
    {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kUByte4N, 0, DeclUsage::kColor, 0},
    kDeclEnd,
};
constexpr char kTrailVertexProgram[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
out vec4 v_color;
void main() {
  gl_Position = vec4(position, 1.0);
  v_color = color;
}
)";

TEST_F(FxRendererGlTest, ATrailDrawsAsARibbonShadedFromItsMinusToItsPlusEdge) {
  // Points born one a time unit at y = -0.5, rising half a unit a time
  // unit; 0.25 either side along x, red on the plus (right) edge, blue on
  // the minus edge.
  qv::test::EffectEmissionPlan e;
  e.emit_duration = 3;
  e.emit_count = 1;
  e.emit_interval = 1.0f;
  e.life_base = 10;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeTrail;
  ASSERT_TRUE(qv::test::AddEmission(&r, e));
  r.words.push_back({kFxTrailPositionMode, 3});
  r.floats.push_back({kFxTrailPositionBase + 4, -0.5f});
  r.floats.push_back({kFxTrailPositionBase + 28, 0.5f});
  r.words.push_back({kFxTrailScaleMode, 2});
  r.floats.push_back({kFxTrailScaleBase, 0.25f});
  r.floats.push_back({kFxTrailWidthFactor, 1.0f});
  r.words.push_back({kFxTrailColourMode, 5});
  r.floats.push_back({kFxTrailColourBase1, 1.0f});
  r.floats.push_back({kFxTrailColourBase2 + 8, 1.0f});
  fx_emitter_rig::Built b(fx_emitter_rig::Plan({r}));
  ASSERT_TRUE(b.created);
  for (int i = 0; i < 3; ++i) b.Update(1.0f);
  const FxEmitterNode* n = b.Node();
  ASSERT_GE(n->live_particles, 2u);
  float low = 1.0f;
  float high = -1.0f;
  for (uint32_t i = 0; i < n->live_particles; ++i) {
    const float y = n->particles[n->live_index[i]].world_position[1];
    low = std::min(low, y);
    high = std::max(high, y);
  }
  ASSERT_GT(high - low, 0.3f);
  fx_emitter_rig::PassRoom room(&b);
  std::vector<uint8_t> vertices(1024, 0);
  fx_emitter_rig::Walk(&b, &vertices);
  ASSERT_EQ(b.tree.passes[0].count, 1u);
  const FxParticleBatch& batch = room.batches[0];
  ASSERT_EQ(batch.primitive, 2u);
  ASSERT_EQ(batch.vertex_count, 2 * n->live_particles);

  program_ = rig_.Program(kTrailVertexProgram, kPixelProgram, kTrailLayout);
  Begin(kBackground);
  Use(rig_.VertexBuffer(vertices.data() + batch.first_vertex, batch.vertex_count * batch.stride), 0,
      batch.vertex_count, batch.primitive);
  FxSetStride(r_, batch.stride);
  FxDrawStats stats;
  FxDraw(r_, &stats);
  EXPECT_EQ(stats.elements, batch.vertex_count);
  const std::vector<uint32_t> pixels = Read();
  // Clip x -0.25..0.25 is pixels 12..19; rows by the points' heights, a
  // pixel's margin left at the ends. Across the ribbon blue falls as red
  // rises.
  auto clip_y = [](uint32_t row) { return 1.0f - (static_cast<float>(row) + 0.5f) / 16.0f; };
  uint32_t rows = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    const float cy = clip_y(y);
    if (cy < low - 0.0625f || cy > high + 0.0625f) {
      for (uint32_t x = 0; x < kSize; ++x) EXPECT_EQ(At(pixels, x, y), kBackground) << x << ", " << y;
      continue;
    }
    if (cy < low + 0.0625f || cy > high - 0.0625f) continue;
    ++rows;
    for (uint32_t x = 0; x < kSize; ++x) {
      const uint32_t p = At(pixels, x, y);
      if (x < 12 || x >= 20) {
        EXPECT_EQ(p, kBackground) << x << ", " << y;
        continue;
      }
      EXPECT_EQ(p >> 24, 0xFFu);
      EXPECT_EQ((p >> 8) & 0xFF, 0u) << "no green";
      EXPECT_NEAR(static_cast<int>(((p >> 16) & 0xFF) + (p & 0xFF)), 255, 2) << Hex(p);
      if (x > 12) {
        EXPECT_GT((p >> 16) & 0xFF, (At(pixels, x - 1, y) >> 16) & 0xFF) << x << ", " << y;
      }
    }
  }
  EXPECT_GE(rows, 4u);
}

// The corner colours of an FxQuadB quad: red, green, blue and yellow for
// its corners 0 to 3 (top left, bottom left, bottom right and top right in
// its own plane).
constexpr uint32_t kQuadBCornerColourAt[4] = {kFxQuadBColourBase1, kFxQuadBColourBase3, kFxQuadBColourBase4,
                                              kFxQuadBColourBase2};
constexpr float kQuadBCornerColours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
// The FxQuadB record's position, rotation and scale words, and the first
// triples (base, range, velocity base, ...) of position and rotation.
constexpr uint32_t kQuadBPositionMode = 392, kQuadBRotationMode = 396, kQuadBScaleMode = 400,
                   kQuadBPositionBase = 732, kQuadBRotationBase = 804;

// Which corner colour a pixel is nearest: r, g, b or y.
char CornerColour(uint32_t argb) {
  const int r = static_cast<int>((argb >> 16) & 0xFF), g = static_cast<int>((argb >> 8) & 0xFF),
            b = static_cast<int>(argb & 0xFF);
  const char names[4] = {'r', 'g', 'b', 'y'};
  char best = '?';
  int nearest = 1 << 30;
  for (int k = 0; k < 4; ++k) {
    const int dr = r - static_cast<int>(255 * kQuadBCornerColours[k][0]),
              dg = g - static_cast<int>(255 * kQuadBCornerColours[k][1]),
              db = b - static_cast<int>(255 * kQuadBCornerColours[k][2]);
    const int d = dr * dr + dg * dg + db * db;
    if (d < nearest) {
      nearest = d;
      best = names[k];
    }
  }
  return best;
}

// The first and one past the last pixel whose centre lies in clip [lo, hi)
// along x; rows (clip y falling downwards) for `rows`.
std::pair<uint32_t, uint32_t> Covered(float lo, float hi, bool rows) {
  const float scale = static_cast<float>(kSize) / 2.0f;
  const float a = rows ? (1.0f - hi) * scale : (lo + 1.0f) * scale;
  const float b = rows ? (1.0f - lo) * scale : (hi + 1.0f) * scale;
  return {static_cast<uint32_t>(std::ceil(a - 0.5f)), static_cast<uint32_t>(std::ceil(b - 0.5f))};
}

// Vertices of the trail layout seen along z: world x and y as clip x and
// y, every depth in the middle of the clip range (which starts at 0).
constexpr char kFlatVertexProgram[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
out vec4 v_color;
void main() {
  gl_Position = vec4(position.xy, 0.5, 1.0);
  v_color = color;
}
)";

// One FxQuadB particle per orientation mode, half size 0.5 x 0.25 and its
// four corner colours, written by its emitter under a camera at the origin
// looking along +z (or that camera rolled a quarter turn, its right along
// +y) and drawn with the world's x and y as clip x and y: the lit pixels
// are the rectangle the orientation turns the quad into, and its screen
// corners (top left, bottom left, bottom right, top right) show the corner
// colours the turn brings there. A moving particle travels 0.125 a time
// unit along +x.
TEST_F(FxRendererGlTest, QuadBParticlesLieAsTheirOrientationModeTurnsThem) {
  struct Case {
    const char* what;
    uint32_t mode, sub_mode;
    std::array<float, 3> degrees;   // angles about x, y and z
    std::array<float, 3> position;  // at birth
    bool moving;
    bool rolled;           // the camera rolled
    float half_x, half_y;  // of the drawn rectangle
    const char* corners;   // at its top left, bottom left, bottom right, top right
  };
  // clang-format off
  const Case cases[] = {
      {"camera plane, turned a quarter by angle z", 0, 0, {0, 0, 90}, {0.25f, -0.25f, 0}, false, false,
       0.25f, 0.5f, "yrgb"},
      {"camera plane of a rolled camera, turned a quarter by angle z: a half turn", 0, 0, {0, 0, 90},
       {-0.25f, 0.25f, 0}, false, true, 0.5f, 0.25f, "byrg"},
      // (x, y) turns to (-y, x), then tilts 60 degrees about x: y halves.
      {"three-axis, turned a quarter about z, then 60 degrees about x", 1, 0, {60, 0, 90},
       {0.25f, 0.25f, 0}, false, false, 0.25f, 0.25f, "yrgb"},
      // The eye lies along (0.8, 0, 0.6): the quad's x axis is (-0.6, 0, 0.8).
      {"facing the camera position, off to the side", 2, 1, {0, 0, 0}, {0.4f, 0, 0.3f}, false, false,
       0.3f, 0.25f, "ybgr"},
      // The camera's up (-1, 0, 0) keeps the quad's x axis along -y.
      {"facing the draw position, under a rolled camera", 2, 0, {0, 0, 0}, {0.4f, 0, 0.3f}, false, true,
       0.15f, 0.5f, "rybg"},
      // Turned 60 degrees about its y axis, then back about it to the eye.
      {"three-axis turned to the camera about its own y axis", 3, 0, {0, 60, 0}, {0, 0.25f, 0.5f}, false,
       false, 0.5f, 0.25f, "ybgr"},
      {"along its travel: the y axis turned onto +x", 4, 0, {0, 0, 0}, {0, -0.25f, 0}, true, false, 0.25f,
       0.5f, "gbyr"},
      // The eye lies along (., 0.8, 0.6): the quad's x axis is (0, 0.6, -0.8).
      {"along its travel, turned about it to the camera", 5, 0, {0, 0, 0}, {0, 0.4f, 0.3f}, true, false,
       0.25f, 0.3f, "bgry"},
  };
  // clang-format on
  // Camera rows right (0, 1, 0), up (-1, 0, 0), forward (0, 0, 1): the view
  // is their inverse.
  const Matrix44 rolled_view{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  program_ = rig_.Program(kFlatVertexProgram, kPixelProgram, kTrailLayout);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::EffectRecordPlan r = qv::test::BurstEmitter(kFxNodeQuadB, 100);
    r.words.push_back({kFxQuadBOrientMode, c.mode});
    r.words.push_back({kFxQuadBOrientSubMode, c.sub_mode});
    r.words.push_back({kQuadBPositionMode, c.moving ? 3u : 2u});
    r.words.push_back({kQuadBRotationMode, 1});
    r.words.push_back({kQuadBScaleMode, 1});
    r.words.push_back({kFxQuadBColourMode, 5});
    for (uint32_t i = 0; i < 3; ++i) {
      r.floats.push_back({kQuadBPositionBase + 4 * i, c.position[i]});
      r.floats.push_back({kQuadBRotationBase + 4 * i, c.degrees[i]});
    }
    if (c.moving) r.floats.push_back({kQuadBPositionBase + 24, 0.125f});
    r.floats.push_back({kFxQuadBSizeX, 0.5f});
    r.floats.push_back({kFxQuadBSizeY, 0.25f});
    for (int k = 0; k < 4; ++k) {
      for (uint32_t i = 0; i < 3; ++i) {
        r.floats.push_back({kQuadBCornerColourAt[k] + 4 * i, kQuadBCornerColours[k][i]});
      }
    }
    fx_emitter_rig::Built b(fx_emitter_rig::Plan({r}));
    ASSERT_TRUE(b.created);
    b.Update(1.0f);
    b.Update(1.0f);
    ASSERT_EQ(b.Node()->live_particles, 1u);
    fx_emitter_rig::PassRoom room(&b);
    std::vector<uint8_t> vertices(256, 0);
    fx_emitter_rig::Walk(&b, &vertices, c.rolled ? &rolled_view : nullptr);
    ASSERT_EQ(b.tree.passes[0].count, 1u);
    const FxParticleBatch& batch = room.batches[0];
    ASSERT_EQ(batch.vertex_count, 6u);
    ASSERT_EQ(batch.stride, 16u);

    Begin(kBackground);
    Use(rig_.VertexBuffer(vertices.data() + batch.first_vertex, batch.vertex_count * batch.stride), 0,
        batch.vertex_count, batch.primitive);
    FxSetStride(r_, batch.stride);
    FxDraw(r_, nullptr);
    const std::vector<uint32_t> pixels = Read();
    // Two time units of travel take a moving particle 0.25 along.
    const float cx = c.position[0] + (c.moving ? 0.25f : 0.0f);
    const float cy = c.position[1];
    const auto [x0, x1] = Covered(cx - c.half_x, cx + c.half_x, false);
    const auto [y0, y1] = Covered(cy - c.half_y, cy + c.half_y, true);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        const bool lit = At(pixels, x, y) != kBackground;
        if (inside != lit && ++wrong <= 4) ADD_FAILURE() << (lit ? "lit " : "not lit ") << x << ", " << y;
      }
    }
    EXPECT_EQ(wrong, 0u) << "the rectangle " << x0 << ".." << x1 << " by " << y0 << ".." << y1;
    const std::string corners = {CornerColour(At(pixels, x0, y0)), CornerColour(At(pixels, x0, y1 - 1)),
                                 CornerColour(At(pixels, x1 - 1, y1 - 1)),
                                 CornerColour(At(pixels, x1 - 1, y0))};
    EXPECT_EQ(corners, c.corners);
  }
}

// The same two point emitters as an instance of the runtime on this
// device: its programs come from the built-in archive when the instance is
// made, and its draw gathers, fills the constants and draws. The point-size
// scale is the viewport height times projection element (1, 1): 32 / 32.
TEST_F(FxRendererGlTest, AnInstanceOfPointEmittersDrawsThroughItsSelectedProgram) {
  qv::test::FxTestHost host;
  ASSERT_NO_FATAL_FAILURE(StartEffects(&host));
  std::vector<uint8_t> data =
      qv::test::BuildEffectData(fx_emitter_rig::Plan({OnePoint(-0.5f, 1, 0, 4), OnePoint(0.5f, 0, 1, 8)}));
  FxInstanceParams* instance = FxCreateResource("points", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(instance, nullptr);
  FxSceneParams* scene = FxGetContext();
  scene->view = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene->projection = Matrix44{{{1, 0, 0, 0}, {0, 1.0f / 32.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene->viewport_height = static_cast<int32_t>(kSize);
  FxInstanceUpdate(instance);
  Begin(kBackground);
  FxRenderer* renderer = FxContext()->renderer;
  FxRendererBeginScene(renderer);
  FxInstanceDraw(instance);
  FxEndScene(renderer);
  EXPECT_EQ(FxGetStats()->draw_calls, 1u);
  EXPECT_EQ(FxGetStats()->elements_drawn, 2u);
  const std::vector<uint32_t> pixels = Read();
  uint32_t red = 0;
  uint32_t green = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool in_red = x >= 6 && x < 10 && y >= 14 && y < 18;
      const bool in_green = x >= 20 && x < 28 && y >= 12 && y < 20;
      const uint32_t want = in_red ? 0xFFFF0000u : in_green ? 0xFF00FF00u : kBackground;
      EXPECT_TRUE(Near(At(pixels, x, y), want)) << x << ", " << y << ": " << Hex(At(pixels, x, y));
      red += Near(At(pixels, x, y), 0xFFFF0000u);
      green += Near(At(pixels, x, y), 0xFF00FF00u);
    }
  }
  EXPECT_EQ(red, 16u);
  EXPECT_EQ(green, 64u);
  FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  BindTarget();
}

// Instances drawn one after another in a joined run: those whose draws
// would reach the device alike, their vertices back to back, go out as one
// draw, and the pixels are those of each instance's own draw. Three
// instances of one point each, red, green and yellow, overlap from left to
// right; the third one's own instance colour keeps its draw apart.
TEST_F(FxRendererGlTest, JoinedInstancesDrawThePixelsOfTheirOwnDraws) {
  struct Case {
    const char* what;
    float third_colour[4];
    uint32_t joined_draws;
  };
  const Case cases[] = {
      {"alike instances share one draw", {1, 1, 1, 1}, 1},
      {"an instance colour of its own draws alone", {1, 0.5f, 1, 1}, 2},
  };
  qv::test::FxTestHost host;
  ASSERT_NO_FATAL_FAILURE(StartEffects(&host));
  FxSceneParams* scene = FxGetContext();
  scene->view = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene->projection = Matrix44{{{1, 0, 0, 0}, {0, 1.0f / 32.0f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene->viewport_height = static_cast<int32_t>(kSize);
  const std::vector<qv::test::EffectRecordPlan> points = {
      OnePoint(-0.25f, 1, 0, 8), OnePoint(-0.125f, 0, 1, 8), OnePoint(0.0f, 1, 1, 8)};
  // The instances read their data where it lies.
  std::vector<std::vector<uint8_t>> data;
  std::vector<FxInstanceParams*> instances;
  for (const qv::test::EffectRecordPlan& point : points) {
    data.push_back(qv::test::BuildEffectData(fx_emitter_rig::Plan({point})));
    const std::string name = "point " + std::to_string(instances.size());
    instances.push_back(
        FxCreateResource(name.c_str(), data.back().data(), static_cast<uint32_t>(data.back().size())));
    ASSERT_NE(instances.back(), nullptr);
    FxInstanceUpdate(instances.back());
  }
  FxRenderer* renderer = FxContext()->renderer;
  auto draw = [&](bool joined) {
    Begin(kBackground);
    FxRendererBeginScene(renderer);
    FxResetFrameStats();
    if (joined) {
      EXPECT_TRUE(FxBeginJoinedDraws());
    }
    for (FxInstanceParams* instance : instances) FxInstanceDraw(instance);
    if (joined) FxEndJoinedDraws();
    FxEndScene(renderer);
    return Read();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::copy(std::begin(c.third_colour), std::end(c.third_colour), instances[2]->colour);
    const std::vector<uint32_t> alone = draw(false);
    EXPECT_EQ(FxGetStats()->draw_calls, 3u);
    // Pixels 8..15, 10..17 and 12..19 across, rows 12..19.
    EXPECT_TRUE(Near(At(alone, 9, 16), 0xFFFF0000u)) << Hex(At(alone, 9, 16));
    EXPECT_TRUE(Near(At(alone, 11, 16), 0xFF00FF00u)) << Hex(At(alone, 11, 16));
    EXPECT_NE(At(alone, 16, 16), kBackground);
    const std::vector<uint32_t> joined = draw(true);
    EXPECT_EQ(FxGetStats()->draw_calls, c.joined_draws);
    EXPECT_EQ(FxGetStats()->elements_drawn, 3u);
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        EXPECT_EQ(At(joined, x, y), At(alone, x, y)) << x << ", " << y;
      }
    }
  }
  for (FxInstanceParams* instance : instances) FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  BindTarget();
}

// A model particle as an instance of the runtime draws it through its
// selected program: one particle of a one-part model (a white square over
// local x and y 0 to 0.25, made by the model writer) scaled (2, 1, 1),
// turned a quarter about z in the emitter's frame (orientation mode 1),
// placed at (0.25, -0.25, 0.5) and of colour (1, 0.5, 0), under an
// identity view and projection. Scaled the square is 0.5 by 0.25, turned
// it spans x -0.25..0 and y 0..0.5, placed x 0..0.25 and y -0.25..0.25:
// pixels 16..19 across and rows 12..19, of the particle's colour; nothing
// else is drawn.
TEST_F(FxRendererGlTest, AModelParticleDrawsItsModelTurnedScaledAndPlacedInItsColour) {
  // The FxModel record's position, rotation, scale and colour words and
  // the bases of position, rotation (degrees) and scale.
  constexpr uint32_t kPositionMode = 344, kRotationMode = 348, kScaleMode = 352, kColourMode = 356,
                     kPositionBase = 700, kRotationBase = 772, kScaleBase = 844;
  qv::test::FxTestHost host;
  qv::test::EffectModelPlan model;
  qv::test::EffectModelPartPlan square = qv::test::MeshModelPart({{{0, 0, 0}, {0, 0, 1}},
                                                                  {{0.25f, 0, 0}, {0, 0, 1}},
                                                                  {{0.25f, 0.25f, 0}, {0, 0, 1}},
                                                                  {{0, 0.25f, 0}, {0, 0, 1}}},
                                                                 {{0, 1, 2}, {0, 2, 3}});
  // White vertex colours, between the position and the normal.
  for (uint32_t v = 0; v < square.vertex_count; ++v) {
    std::memset(square.vertices.data() + 28 * v + 12, 0xFF, 4);
  }
  model.parts = {square};
  host.AddModel("square", qv::test::BuildEffectModel(model));
  ASSERT_NO_FATAL_FAILURE(StartEffects(&host));

  qv::test::EffectRecordPlan r = qv::test::BurstEmitter(kFxNodeModel, 10);
  r.strings.push_back({kFxModelModelName, "square"});
  r.words.push_back({kFxModelOrientMode, 1});
  r.words.push_back({kPositionMode, 2});
  r.words.push_back({kRotationMode, 1});
  r.words.push_back({kScaleMode, 2});
  r.words.push_back({kColourMode, 1});
  r.words.push_back({kFxModelDepthFuncWord, 7});  // always
  const float position[3] = {0.25f, -0.25f, 0.5f}, degrees[3] = {0, 0, 90}, scale[3] = {2, 1, 1},
              colour[3] = {1, 0.5f, 0};
  for (uint32_t i = 0; i < 3; ++i) {
    r.floats.push_back({kPositionBase + 4 * i, position[i]});
    r.floats.push_back({kRotationBase + 4 * i, degrees[i]});
    r.floats.push_back({kScaleBase + 4 * i, scale[i]});
    r.floats.push_back({kFxModelColourBase + 4 * i, colour[i]});
  }
  qv::test::EffectDataPlan plan;
  plan.models = {"square"};
  plan.root = qv::test::EffectRecord(0, "root", {r});
  std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
  FxInstanceParams* instance = FxCreateResource("model", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(instance, nullptr);
  FxSceneParams* scene = FxGetContext();
  scene->view = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene->projection = scene->view;
  scene->viewport_height = static_cast<int32_t>(kSize);
  FxInstanceUpdate(instance);
  Begin(kBackground);
  FxRenderer* renderer = FxContext()->renderer;
  FxRendererBeginScene(renderer);
  FxResetFrameStats();
  FxInstanceDraw(instance);
  FxEndScene(renderer);
  EXPECT_EQ(FxGetStats()->draw_calls, 1u);
  const std::vector<uint32_t> pixels = Read();
  const uint32_t want = Argb({colour[0], colour[1], colour[2], 1.0f});
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const bool inside = x >= 16 && x < 20 && y >= 12 && y < 20;
      const uint32_t got = At(pixels, x, y);
      if (!Near(got, inside ? want : kBackground) && ++wrong <= 4) {
        ADD_FAILURE() << x << ", " << y << ": " << Hex(got) << " for " << Hex(inside ? want : kBackground);
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  BindTarget();
}

// One texel of 0xAARRGGBB as the program reads it.
Colour Texel(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// A 1 x 1 texture of 0xAARRGGBB.
Texture* PlainTexture(Device* device, uint32_t argb) {
  Texture* t = nullptr;
  EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
            GfxResult::kOk);
  if (t == nullptr) return nullptr;
  void* p = nullptr;
  uint32_t pitch = 0;
  EXPECT_EQ(t->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
  if (p != nullptr) std::memcpy(p, &argb, 4);
  t->UnlockRect(0);
  return t;
}

// The effect family's pixel formulas: one quad over the target's centre
// drawn with the program pair of a selection row, its constants filled as
// an instance draw fills them, then the centre pixel compared with the
// colour the features give. Layers are 1 x 1 textures; the scene depth
// (for the soft edge) is 1.0 where the quad lies at 0.5.
TEST_F(FxRendererGlTest, TheFamilysFeaturesGiveTheirColours) {
  constexpr uint32_t kLayer1 = 0xFF80FF80, kLayer2 = 0x80663399;
  const Colour vertex = {0.8f, 0.6f, 0.4f, 1.0f};
  const Colour t1 = Texel(kLayer1), t2 = Texel(kLayer2);
  auto scale = [](Colour a, Colour b) { return Colour{a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; };
  auto clamp = [](Colour c) {
    for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
    return c;
  };
  const Colour base = scale(t1, vertex);
  auto with_sub = [&](float sign) {
    Colour c = base;
    for (int i = 0; i < 3; ++i) c[i] += sign * t2[i] * t2[3];
    return clamp(c);
  };
  Colour reversed = base;
  for (int i = 0; i < 3; ++i) reversed[i] = t2[i] * t2[3] - base[i];
  Colour fogged = base;
  const Colour fog = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 3; ++i) fogged[i] = 0.5f * base[i] + 0.5f * fog[i];
  struct Case {
    const char* what;
    uint32_t row;
    Colour want;
  };
  const Case cases[] = {
      {"no layer", 0, vertex},
      {"one layer", 224, base},
      {"one layer with fog at half", 228, fogged},
      {"second layer multiplies by its alpha (mode 1)", 320,
       clamp(scale(base, {t2[3], t2[3], t2[3], t2[3]}))},
      {"second layer added (mode 2)", 256, with_sub(1.0f)},
      {"second layer subtracted (mode 3)", 288, with_sub(-1.0f)},
      {"second layer minus the base (mode 4)", 352, clamp(reversed)},
      {"second layer displaces and fades (mode 6)", 416, {base[0], base[1], base[2], base[3] * t2[3]}},
      {"soft edge at half", 226, {base[0], base[1], base[2], 0.5f}},
  };
  auto texture = [&](uint32_t argb) {
    Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(1, 1, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
              GfxResult::kOk);
    void* p = nullptr;
    uint32_t pitch = 0;
    EXPECT_EQ(t->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
    std::memcpy(p, &argb, 4);
    t->UnlockRect(0);
    return t;
  };
  Texture* layer1 = texture(kLayer1);
  Texture* layer2 = texture(kLayer2);
  Texture* depth = texture(0xFFFFFFFF);

  // Position, colour bytes, layer 1 coordinates and colour, layer 2
  // coordinates and colour: layout 2, whose leading bytes are layouts 0
  // and 1.
  struct FullVertex {
    float x, y, z;
    uint8_t rgba[4];
    float u1, v1, c1[4], u2, v2, c2[4];
  };
  static_assert(sizeof(FullVertex) == 64);
  std::vector<FullVertex> quad;
  for (const auto& [x, y] : std::vector<std::pair<float, float>>{
           {-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}}) {
    quad.push_back({x, y, 0.5f, {204, 153, 102, 255}, 0.5f, 0.5f, {1, 1, 1, 1}, 0.5f, 0.5f, {1, 1, 1, 1}});
  }

  FxSceneParams scene;
  scene.view = Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  scene.projection = scene.view;
  scene.near_plane = 0.0f;
  scene.far_plane = 1.0f;
  scene.fog_start = 0.0f;
  scene.fog_end = 1.0f;
  for (int i = 0; i < 3; ++i) scene.fog_colour[i] = fog[i];
  FxInstanceParams params;
  FxConstantBlocks blocks;
  FxFillConstantBlocks(&blocks, scene, params);
  // Fog amount 1, no specular, soft factor 1, displacement middle 128.
  const float material[9] = {1, 0, 0, 0, 0, 1, 128, 128, 0};
  FxBatchPixelConstants(material, 0.0f, scene, blocks.pixel);

  uint32_t size = 0;
  const uint8_t* archive = FxBuiltInShaderArchive(&size);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FxShaderRow row = FxShaderTableRow(c.row);
    FxProgramDesc desc;
    desc.vertex = FxShaderArchiveBlob(archive, size, 0, static_cast<uint32_t>(row.vertex));
    desc.pixel = FxShaderArchiveBlob(archive, size, 1, static_cast<uint32_t>(row.pixel));
    FxBuildVertexLayout(static_cast<uint32_t>(row.layout), desc.layout);
    FxProgram* program = FxProgramCreate(r_, desc);
    ASSERT_NE(program, nullptr);
    const uint32_t stride = FxVertexLayoutBytes(static_cast<uint32_t>(row.layout));
    std::vector<uint8_t> bytes;
    for (const FullVertex& v : quad) {
      const auto* at = reinterpret_cast<const uint8_t*>(&v);
      bytes.insert(bytes.end(), at, at + stride);
    }
    Begin(kBackground);
    FxRendererReset(r_);
    FxSetVertexSource(r_, rig_.VertexBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0, 0);
    FxSetStride(r_, stride);
    FxSetVertexCount(r_, static_cast<uint32_t>(quad.size()));
    FxSetPrimitive(r_, 1);
    FxSetProgram(r_, program);
    FxSetTexture(r_, 0, layer1);
    FxSetTexture(r_, 1, layer2);
    FxSetTexture(r_, 2, depth);
    FxSetVertexConstants(r_, blocks.vertex, sizeof(blocks.vertex));
    FxSetPixelConstants(r_, blocks.pixel, sizeof(blocks.pixel));
    FxDraw(r_, nullptr);
    FxEndScene(r_);
    const uint32_t got = At(Read(), kSize / 2, kSize / 2);
    EXPECT_TRUE(Near(got, Argb(c.want))) << Hex(got) << " for " << Hex(Argb(c.want));
    FxProgramRelease(program);
  }
  FxRendererReset(r_);
  layer1->Release();
  layer2->Release();
  depth->Release();
}

// The same features through the effect manager: an effect of one FxQuadA
// emitter whose one particle is a quad over the target's centre, of plain
// 1 x 1 layer textures the manager has by name, played and drawn by the
// manager's main pass in front of the background; the centre pixel gives
// the colour the features' formulas give. The soft edge reads the
// manager's soft-edge texture, a scene depth of 1.0; with near 0, far 1 and
// the scene's whole fog range the fog factor at depth 0.5 is 0.5.
TEST_F(FxRendererGlTest, AQuadEffectDrawnByTheManagersMainPassShowsItsFeatures) {
  constexpr uint32_t kLayer1 = 0xFF80FF80, kLayer2 = 0x80663399;
  const Colour t1 = Texel(kLayer1), t2 = Texel(kLayer2);
  auto clamp = [](Colour c) {
    for (float& v : c) v = std::clamp(v, 0.0f, 1.0f);
    return c;
  };
  const Colour base = t1;  // white vertex and layer colours
  auto with_sub = [&](float sign) {
    Colour c = base;
    for (int i = 0; i < 3; ++i) c[i] += sign * t2[i] * t2[3];
    return clamp(c);
  };
  Colour reversed = base;
  for (int i = 0; i < 3; ++i) reversed[i] = t2[i] * t2[3] - base[i];
  const Colour fog = {0.0f, 0.5f, 1.0f, 1.0f};  // the manager's fog colour
  Colour fogged = base;
  for (int i = 0; i < 3; ++i) fogged[i] = 0.5f * base[i] + 0.5f * fog[i];
  struct Case {
    const char* what;
    qv::test::EffectDrawFeatures features;
    Colour want;
  };
  const Case cases[] = {
      {"no layer", {}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {"one layer", {.layer1 = "one"}, base},
      {"one layer with fog at half", {.layer1 = "one", .fog = 1.0f}, fogged},
      {"second layer multiplies by its alpha (mode 1)",
       {.layer1 = "one", .layer2 = "two", .layer2_mode = 1},
       clamp({base[0] * t2[3], base[1] * t2[3], base[2] * t2[3], base[3] * t2[3]})},
      {"second layer added (mode 2)", {.layer1 = "one", .layer2 = "two", .layer2_mode = 2}, with_sub(1.0f)},
      {"second layer subtracted (mode 3)",
       {.layer1 = "one", .layer2 = "two", .layer2_mode = 3},
       with_sub(-1.0f)},
      {"second layer minus the base (mode 4)",
       {.layer1 = "one", .layer2 = "two", .layer2_mode = 4},
       clamp(reversed)},
      {"second layer displaces and fades (mode 6)",
       {.layer1 = "one", .layer2 = "two", .layer2_mode = 6},
       {base[0], base[1], base[2], base[3] * t2[3]}},
      {"soft edge at half", {.layer1 = "one", .soft_edge = 1}, {base[0], base[1], base[2], 0.5f}},
  };
  Texture* layer1 = PlainTexture(device_, kLayer1);
  Texture* layer2 = PlainTexture(device_, kLayer2);
  Texture* depth = PlainTexture(device_, 0xFFFFFFFF);
  {
    qv::test::EffMgrRig rig;
    FxRegisterParticleNodeTypes();
    EffMgrInitInfo info = rig.Info();
    info.device = device_;
    info.default_textures[1] = depth;
    info.screen_width = static_cast<int32_t>(kSize);
    info.screen_height = static_cast<int32_t>(kSize);
    ASSERT_TRUE(EffMgrInit(info));
    ASSERT_TRUE(EffMgrAddArena(1, 0, rig.Arena1(), qv::test::EffMgrRig::kArena1Bytes,
                               qv::test::EffMgrRig::kArena1Descriptors));
    EffMgrSelectArena(1, 1);
    ASSERT_TRUE(EffMgrAddTexture("one", layer1));
    ASSERT_TRUE(EffMgrAddTexture("two", layer2));
    const Matrix44 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EffMgrSetViewMain(identity, identity, 0.0f, 1.0f, 1.0f);
    const float fog_record[8] = {0, 0, 0, 0, 0, 0, 0.0f, 1.0f};
    EffMgrSetFog(fog_record);
    int32_t id = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      qv::test::EffectEmissionPlan e;
      e.burst_mode = 1;
      e.bursts = {{1.0f, 0.0f}};
      e.life_base = 10;
      e.fixed_seed = 1;
      qv::test::EffectRecordPlan quad;
      quad.type = kFxNodeQuadA;
      ASSERT_TRUE(qv::test::AddEmission(&quad, e));
      ASSERT_TRUE(qv::test::AddDrawFeatures(&quad, c.features));
      quad.words.push_back({kFxQuadAPositionMode, 2});
      quad.words.push_back({kFxQuadAScaleMode, 16});
      quad.words.push_back({kFxQuadADepthFuncWord, 7});  // always
      quad.floats.push_back({kFxQuadAPositionBase + 8, 0.5f});
      quad.floats.push_back({kFxQuadAScaleBase, 0.5f});
      quad.floats.push_back({kFxQuadADrawParam5, 1.0f});  // soft factor
      quad.floats.push_back({kFxQuadADrawParam6to8, 128.0f});
      quad.floats.push_back({kFxQuadADrawParam6to8 + 4, 128.0f});
      qv::test::EffectDataPlan plan;
      for (const std::string& name : {c.features.layer1, c.features.layer2}) {
        if (!name.empty()) plan.textures.push_back(name);
      }
      plan.root = qv::test::EffectRecord(0, "root", {quad});
      const std::string name = "FX_EFF_" + std::to_string(id);
      ASSERT_EQ(rig.Register(id, name, qv::test::BuildEffectData(plan), 1), 1);
      EffectPlacement placement;
      placement.effect_id = id;
      const int32_t handle = EffMgrPlay(placement);
      ASSERT_GE(handle, 0);
      EffMgrUpdate(0.5f);
      Begin(kBackground);
      FxResetFrameStats();
      EffMgrDrawPassMain();
      EXPECT_EQ(FxGetStats()->draw_calls, 1u);
      const uint32_t got = At(Read(), kSize / 2, kSize / 2);
      EXPECT_TRUE(Near(got, Argb(c.want))) << Hex(got) << " for " << Hex(Argb(c.want));
      EXPECT_EQ(At(Read(), 2, 2), kBackground) << "outside the quad";
      EffMgrStop(handle, 1, 1);
      EffMgrUpdate(0.5f);
      ++id;
    }
  }
  FxRendererReset(r_);
  BindTarget();
  layer1->Release();
  layer2->Release();
  depth->Release();
}

// Every pair a selection row names compiles and links on the device: each
// is drawn once, and the device refuses a draw whose programs do not link.
// Pairs of the same two texts (pixel programs that differ only in the
// alpha test) are drawn once.
TEST_F(FxRendererGlTest, EveryRowsProgramPairCompilesAndLinks) {
  uint32_t size = 0;
  const uint8_t* archive = FxBuiltInShaderArchive(&size);
  auto text = [&](uint32_t section, int32_t index) {
    const FxShaderBlob b = FxShaderArchiveBlob(archive, size, section, static_cast<uint32_t>(index));
    return std::string(reinterpret_cast<const char*>(b.data),
                       strnlen(reinterpret_cast<const char*>(b.data), b.size));
  };
  std::set<std::pair<std::string, std::string>> texts;
  std::vector<FxShaderRow> rows;
  for (uint32_t n = 0; n < kFxShaderRows; ++n) {
    const FxShaderRow row = FxShaderTableRow(n);
    if (texts.emplace(text(0, row.vertex), text(1, row.pixel)).second) rows.push_back(row);
  }
  VertexBuffer* vertices = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(3 * 100, 0, MemoryPool::kDefault, &vertices), GfxResult::kOk);
  void* at = nullptr;
  ASSERT_EQ(vertices->Lock(0, 0, &at, 0), GfxResult::kOk);
  std::memset(at, 0, 3 * 100);
  vertices->Unlock();
  Begin(kBackground);
  for (const FxShaderRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "vertex " << row.vertex << ", pixel " << row.pixel);
    FxProgramDesc desc;
    desc.key = static_cast<uint32_t>(row.vertex) << 16 | static_cast<uint32_t>(row.pixel);
    desc.vertex = FxShaderArchiveBlob(archive, size, 0, static_cast<uint32_t>(row.vertex));
    desc.pixel = FxShaderArchiveBlob(archive, size, 1, static_cast<uint32_t>(row.pixel));
    FxBuildVertexLayout(static_cast<uint32_t>(row.layout), desc.layout);
    FxProgram* program = FxProgramCreate(r_, desc);
    ASSERT_NE(program, nullptr);
    device_->SetVertexShader(program->vertex_shader);
    device_->SetPixelShader(program->pixel_shader);
    device_->SetVertexDeclaration(program->declaration);
    device_->SetStreamSource(0, vertices, 0, FxVertexLayoutBytes(static_cast<uint32_t>(row.layout)));
    const PrimitiveType type = row.layout >= 7 ? PrimitiveType::kPointList : PrimitiveType::kTriangleList;
    EXPECT_EQ(device_->DrawPrimitive(type, 0, 1), GfxResult::kOk);
    FxProgramRelease(program);
  }
  FxEndScene(r_);
  vertices->Release();
  FxRendererReset(r_);
}

}  // namespace

// Particles simulated on the device: sixteen born at once at the origin
// with velocity (10, 0, 0), drawn as 4-pixel white points under a view
// that maps 50 units to 8 pixels.
class FxGpuParticlesGlTest : public FxRendererGlTest {
 protected:
  struct Set {
    std::vector<uint8_t> data;
    FxMeshRequest request;
    FxMeshDrawBlock block;
  };

  // life: each particle's life; respawn: reborn from the initial state.
  std::unique_ptr<Set> Make(uint32_t life, bool respawn, uint32_t blend = 0, bool fade = false,
                            uint32_t count = 16) {
    qv::test::EffectRecordPlan r;
    r.type = kFxNodeMesh;
    r.words = {{kFxGpuCount, count}, {kFxGpuLifeBase, life}, {kFxGpuDepthFunc, 7}, {kFxGpuBlend, blend}};
    r.floats = {{kFxGpuColourBase, 1.0f}, {kFxGpuColourBase + 4, 1.0f}, {kFxGpuColourBase + 8, 1.0f},
                {kFxGpuAlpha, 1.0f},      {kFxGpuSizeBase, 12.5f},      {kFxGpuPosition + 24, 10.0f}};
    if (respawn) r.bytes.push_back({kFxGpuRespawn, 1});
    if (fade) {
      r.words.push_back({kFxGpuAlphaCurveOn, 1});
      qv::test::EffectKey from, to;
      from.value = 1.0f;
      to.time = 1.0f;
      r.tracks.push_back({kFxGpuAlphaCurve, {from, to}});
    }
    qv::test::EffectDataPlan plan;
    plan.root.name = "root";
    plan.root.children.push_back(r);
    auto set = std::make_unique<Set>();
    set->data = qv::test::BuildEffectData(plan);
    EXPECT_TRUE(FxRelocateData(set->data.data(), set->data.size()));
    set->request.record = FxNodeChild(FxDataRoot(set->data.data()), 0);
    EXPECT_TRUE(FxGpuParticlesCreate(r_, &set->request));
    set->block.record = set->request.record;
    set->block.model = set->request.handle;
    return set;
  }

  // One draw of the set over a cleared target, after `step` time units of
  // updates (none: the update flag clear); the pixels.
  std::vector<uint32_t> Draw(Set* set, float step, bool restart = false) {
    set->block.elapsed = step;
    set->block.updated = step > 0.0f ? 1 : 0;
    set->block.first_draw = restart ? 1 : 0;
    Begin(kBackground);
    const Matrix44 view{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix44 projection{{{0.01f, 0, 0, 0}, {0, 0.01f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    FxGpuParticlesDraw(r_, &set->block, view, projection);
    FxRendererReset(r_);
    FxEndScene(r_);
    return Read();
  }

  // The pixels a 4-pixel point at clip x covers, on the middle rows.
  static bool PointAt(const std::vector<uint32_t>& pixels, uint32_t x0, uint32_t want) {
    for (uint32_t y = 14; y < 18; ++y) {
      for (uint32_t x = x0; x < x0 + 4; ++x) {
        if (!Near(At(pixels, x, y), want, 3)) return false;
      }
    }
    return true;
  }
  static uint32_t Lit(const std::vector<uint32_t>& pixels) {
    uint32_t n = 0;
    for (uint32_t p : pixels) n += Near(p, kBackground) ? 0 : 1;
    return n;
  }

  void TearDown() override { FxGpuParticlesReleaseAll(); }
};

TEST_F(FxGpuParticlesGlTest, ParticlesMoveOnTheDeviceAndRestart) {
  auto set = Make(100, true);
  ASSERT_NE(set->block.model, nullptr);
  std::vector<uint32_t> pixels = Draw(set.get(), 0.001f);
  EXPECT_TRUE(PointAt(pixels, 14, 0xFFFFFFFF)) << Hex(At(pixels, 16, 16));
  EXPECT_EQ(Lit(pixels), 16u);
  Draw(set.get(), 2.0f);
  pixels = Draw(set.get(), 3.0f);
  // 50 units to the right: clip 0.5, pixel 24.
  EXPECT_TRUE(PointAt(pixels, 22, 0xFFFFFFFF)) << Hex(At(pixels, 24, 16));
  EXPECT_EQ(Lit(pixels), 16u);
  // With the update flag clear only the draw runs: nothing moves.
  pixels = Draw(set.get(), 0.0f);
  EXPECT_TRUE(PointAt(pixels, 22, 0xFFFFFFFF));
  // A restart puts them back at the origin.
  pixels = Draw(set.get(), 0.001f, true);
  EXPECT_TRUE(PointAt(pixels, 14, 0xFFFFFFFF)) << Hex(At(pixels, 16, 16));
  EXPECT_EQ(Lit(pixels), 16u);
}

TEST_F(FxGpuParticlesGlTest, ParticlesPastTheirLifeDrawNothingWithoutRespawn) {
  auto set = Make(3, false);
  EXPECT_EQ(Lit(Draw(set.get(), 0.001f)), 16u);
  EXPECT_EQ(Lit(Draw(set.get(), 5.0f)), 0u);
  // Respawning, they are born again at the origin.
  auto again = Make(3, true);
  Draw(again.get(), 0.001f);
  EXPECT_EQ(Lit(Draw(again.get(), 3.5f)), 0u) << "reborn at age 0";
  EXPECT_TRUE(PointAt(Draw(again.get(), 0.001f), 14, 0xFFFFFFFF));
}

// The ramp's stored value is what the draw reads: alpha falling from 1 to
// 0 over the life shows half-way as half the white over the background
// (one particle, so that nothing blends twice).
TEST_F(FxGpuParticlesGlTest, OldParticlesFadeAlongTheAlphaCurve) {
  auto set = Make(10, true, 1, true, 1);
  Draw(set.get(), 0.001f);
  const std::vector<uint32_t> pixels = Draw(set.get(), 5.0f);
  // Alpha blends with itself: 0.5 x 0.5 + 1 x 0.5.
  const Colour half = {0.6f, 0.8f, 1.0f, 0.75f};
  EXPECT_TRUE(PointAt(pixels, 22, Argb(half))) << Hex(At(pixels, 24, 16));
}

// Blending, point sprites, viewport and targets are as before the draw: a
// quad the renderer draws afterwards shows its own colour.
TEST_F(FxGpuParticlesGlTest, TheRendererDrawsAsBeforeAfterASet) {
  auto set = Make(100, true);
  Draw(set.get(), 0.001f);
  Begin(kBackground);
  Prepare(Quad(-0.5f, -0.5f, 0.5f, 0.5f, kSource));
  FxDraw(r_, nullptr);
  FxEndScene(r_);
  const std::vector<uint32_t> pixels = Read();
  EXPECT_TRUE(Near(At(pixels, 16, 16), Argb(kSource))) << Hex(At(pixels, 16, 16));
  EXPECT_TRUE(Near(At(pixels, 2, 2), kBackground));
}
