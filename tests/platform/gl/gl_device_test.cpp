// The OpenGL device drawing headless (SDL's offscreen driver, Mesa's
// software renderer): every case draws through the device interface and
// reads the pixels back.
#include "platform/gl/gl_device.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"

using namespace qv::gfx;
namespace platform = qv::platform;

namespace {

// Both sizes are powers of two, so 2 / 16 = 0.125 and 2 / 8 = 0.25 are exact as floats and whole
// pixel edges reach clip space without rounding.
constexpr uint32_t kWidth = 16, kHeight = 8;  // back buffer and usual target size
// Colours are written 0xAARRGGBB, the order in which the tests also compare the pixels they read
// back.
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kWhite = 0xFFFFFFFF;

// These 16 bytes are copied raw into vertex buffers, and kColorLayout describes them: position at
// offset 0, colour at 12. A change to the members needs the same change in the layout.
struct ColorVertex {
  float x, y, z;
  uint32_t argb;  // memory B, G, R, A
};
// 20 bytes, described by kTexLayout with the texture coordinates at offset 12. The size is also
// the stride given to SetStreamSource.
struct TexVertex {
  float x, y, z, u, v;
};

// The screen program reads position at location 0 and colour at location 4, so the device has to
// map these usages to those numbers. The end mark closes the list.
const VertexElement kColorLayout[] = {
    {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kColor, 0, DeclUsage::kColor, 0},
    kDeclEnd,
};
// This layout feeds no colour, which is fine with the texture program because it never reads
// v_color. Texture coordinate 0 arrives at location 6 of the screen program.
const VertexElement kTexLayout[] = {
    {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
    {0, 12, DeclType::kFloat2, 0, DeclUsage::kTexCoord, 0},
    kDeclEnd,
};

// Screen positions in pixels (x right, y down, pixel edges on whole
// numbers) to clip space; vc[0].xy = 2 / target size.
constexpr char kScreenVs[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
layout(location = 6) in vec2 uv;
out vec4 v_color;
out vec2 v_uv;
void main() {
  gl_Position = vec4(position.x * vc[0].x - 1.0, 1.0 - position.y * vc[0].y, position.z, 1.0);
  v_color = color;
  v_uv = uv;
}
)";
// qv_color is not declared in this text, nor are vc, pc, s0 and vs1 in the others. The device
// supplies those declarations, so a program here must use the names as they are and not declare
// them again.
constexpr char kColorPs[] = R"(#version 330 core
in vec4 v_color;
void main() { qv_color = v_color; }
)";
// s0 samples the texture bound to stage 0, which is where DrawTextured puts its argument.
constexpr char kTexturePs[] = R"(#version 330 core
in vec2 v_uv;
void main() { qv_color = texture(s0, v_uv); }
)";
// The vertex colour scaled by pc[0] (for attributes that are not 0..1).
constexpr char kScaledColorPs[] = R"(#version 330 core
in vec4 v_color;
void main() { qv_color = vec4(v_color.rgb * pc[0].rgb, v_color.a); }
)";

// Two triangles, clockwise on screen, covering the pixels [x0, x1) x
// [y0, y1): their edges lie on the pixel edges.
std::vector<ColorVertex> Quad(float x0, float y0, float x1, float y1, uint32_t argb, float z = 0.0f) {
  // Pixel centres lie at .5, so whole-number edges never pass through one and coverage is
  // unambiguous. The two triangles share the diagonal from top right to bottom left, and GL gives
  // a pixel on a shared edge to just one of them, so blending and stencil counting happen once per
  // pixel.
  const float l = x0, t = y0, r = x1, b = y1;
  return {{l, t, z, argb}, {r, t, z, argb}, {l, b, z, argb},
          {l, b, z, argb}, {r, t, z, argb}, {r, b, z, argb}};
}

std::vector<TexVertex> TexQuad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0,
                               float u1 = 1, float v1 = 1) {
  // The pair (u0, v0) goes to the top left corner and (u1, v1) to the bottom right, so v grows
  // downwards like y.
  const float l = x0, t = y0, r = x1, b = y1;
  return {{l, t, 0, u0, v0}, {r, t, 0, u1, v0}, {l, b, 0, u0, v1},
          {l, b, 0, u0, v1}, {r, t, 0, u1, v0}, {r, b, 0, u1, v1}};
}

std::string Hex(uint32_t v) {
  // The text takes 11 bytes with its terminating zero: "0x" and eight digits.
  char s[16];
  std::snprintf(s, sizeof(s), "0x%08X", v);
  return s;
}

// Channels within tolerance of each other.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  // Channels are compared one by one, since the packed numbers would mislead: 0x0100 and 0x00FF
  // are 1 apart as integers, but 1 and 255 apart in their channels.
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values let the difference go below zero, so both directions can be tested.
    int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

// Some render and sampler states carry a float inside a uint32_t. They need its bit pattern, since
// converting the number would turn a bias of 0.01 into 0.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Pixels are stored row by row with the top row first, so (x, y) is at y * width + x. At does no
// range check; callers stay inside width and height.
struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

// Turns a vertex count into the primitive count that the draw calls take. Lists divide, dropping
// leftover vertices, while strips and fans share vertices: four of them give two triangles.
uint32_t PrimitiveCount(PrimitiveType type, size_t vertices) {
  const auto n = static_cast<uint32_t>(vertices);
  switch (type) {
    case PrimitiveType::kPointList:
      return n;
    case PrimitiveType::kLineList:
      return n / 2;
    case PrimitiveType::kLineStrip:
      return n - 1;
    case PrimitiveType::kTriangleList:
      return n / 3;
    // Triangle strips and fans end here. The subtraction is unsigned, so they need at least two
    // vertices, and a line strip at least one.
    default:
      return n - 2;
  }
}

// Gives each test a new window and device, plus a few ready layouts and programs. Bindings, render
// states and sampler states last until changed within a test, so a loop over cases must set what
// each case depends on.
class GlDeviceTest : public ::testing::Test {
 protected:
  // The work sits in Open so that a derived fixture can start the device with another setting.
  void SetUp() override { Open(false); }

  // The steps depend on each other: video before the window, the window before the adapter, and
  // the device before the layouts and programs. A failed ASSERT leaves this function at once, so
  // the later steps do not run on missing parts.
  void Open(bool without_clip_control) {
    std::string error;
    ASSERT_TRUE(platform::InitVideo(true, &error)) << error;
    window_ = platform::CreateNativeWindow("gl device test", 0, 0, kWidth, kHeight,
                                           platform::kStylePopupVisible, nullptr, &error);
    ASSERT_NE(window_, nullptr) << error;
    // The adapter is a local variable, so the device has to go on working after it is gone.
    GlAdapter adapter(window_);
    // Set before CreateDevice, so that the device is created with the choice already made.
    adapter.DisableClipControl(without_clip_control);
    PresentParameters params;
    params.back_buffer_width = kWidth;
    params.back_buffer_height = kHeight;
    params.back_buffer_format = PixelFormat::kX8R8G8B8;
    params.device_window = window_;
    Device* device = nullptr;
    ASSERT_EQ(adapter.CreateDevice(params, &device), GfxResult::kOk) << adapter.LastError();
    // CreateDevice hands out the general interface. The cast yields null if some other kind of
    // device came back, which the next check catches.
    device_ = dynamic_cast<GlDevice*>(device);
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(device_->CreateVertexDeclaration(kColorLayout, &color_layout_), GfxResult::kOk);
    ASSERT_EQ(device_->CreateVertexDeclaration(kTexLayout, &tex_layout_), GfxResult::kOk);
    screen_vs_ = VertexProgram(kScreenVs);
    color_ps_ = PixelProgram(kColorPs);
    texture_ps_ = PixelProgram(kTexturePs);
    // The programs above were already kept by the helpers that made them; the two layouts were
    // created directly, so their references are recorded here.
    Keep(color_layout_);
    Keep(tex_layout_);
  }

  void TearDown() override {
    // Taking down runs opposite to Open: the objects are released while the device still exists,
    // then the device, the window it draws on and finally video go.
    for (GfxObject* o : kept_) o->Release();
    delete device_;
    platform::DestroyNativeWindow(window_);
    platform::QuitVideo();
  }

  template <class T>
  T* Keep(T* object) {
    // Takes over the caller's reference, which TearDown gives back. An object passed here must not
    // also be released by the test, unless the test holds a second reference.
    kept_.push_back(object);
    return object;
  }

  // Creation is expected to succeed even when the text cannot compile: the test of failing
  // programs comes through here as well, and its errors appear at the draw.
  VertexShader* VertexProgram(const char* text) {
    VertexShader* s = nullptr;
    // The length leaves out the terminating zero. The test that creates programs on another thread
    // passes sizeof, which includes it, and that works too.
    EXPECT_EQ(device_->CreateVertexShader(text, std::strlen(text), &s), GfxResult::kOk);
    return Keep(s);
  }
  PixelShader* PixelProgram(const char* text) {
    PixelShader* s = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(text, std::strlen(text), &s), GfxResult::kOk);
    return Keep(s);
  }

  // A render target (and its surface) of the given size.
  Texture* Target(uint32_t w, uint32_t h, Surface** surface, PixelFormat format = PixelFormat::kA8R8G8B8) {
    Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, kUsageRenderTarget, format, MemoryPool::kDefault, &t),
              GfxResult::kOk);
    // The texture and its surface come with separate references, so both are kept. Nothing is
    // bound here; the caller chooses when to draw into the surface.
    EXPECT_EQ(t->GetSurfaceLevel(0, surface), GfxResult::kOk);
    Keep(*surface);
    return Keep(t);
  }
  // The default size equals that of FreshTarget, so the two can be bound together. The surface is
  // only created; a test must pass it to SetDepthStencilSurface itself.
  Surface* DepthSurface(uint32_t w = kWidth, uint32_t h = kHeight) {
    Texture* t = nullptr;
    EXPECT_EQ(
        device_->CreateTexture(w, h, 1, kUsageDepthStencil, PixelFormat::kD24S8, MemoryPool::kDefault, &t),
        GfxResult::kOk);
    Surface* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), GfxResult::kOk);
    Keep(t);
    return Keep(s);
  }

  // Draws into a surface from now on; the screen program needs its size.
  void UseTarget(Surface* surface) {
    ASSERT_EQ(device_->SetRenderTarget(0, surface), GfxResult::kOk);
    const SurfaceDesc d = surface->GetDesc();
    // For a 16 x 8 target the scale is 0.125 and 0.25: x = 16 maps to 16 * 0.125 - 1 = 1 and y = 8
    // to 1 - 8 * 0.25 = -1, the bottom right corner. Changing the target without this step would
    // leave the old scale in vc[0] and misplace the drawing.
    const float scale[4] = {2.0f / static_cast<float>(d.width), 2.0f / static_cast<float>(d.height), 0, 0};
    ASSERT_EQ(device_->SetVertexShaderConstantF(0, scale, 1), GfxResult::kOk);
  }
  // A fresh A8R8G8B8 target of the usual size, cleared black, drawn into.
  Surface* FreshTarget(Texture** texture = nullptr) {
    Surface* s = nullptr;
    Texture* t = Target(kWidth, kHeight, &s);
    if (texture) *texture = t;
    // Binding comes before the clear because Clear works on the bound target. It also resets the
    // viewport, so the whole surface turns black; render states and the depth surface are left as
    // they were.
    UseTarget(s);
    EXPECT_EQ(device_->Clear(kClearTarget, kBlack, 1.0f, 0), GfxResult::kOk);
    return s;
  }

  VertexBuffer* Vertices(const void* data, size_t bytes) {
    VertexBuffer* vb = nullptr;
    EXPECT_EQ(
        device_->CreateVertexBuffer(static_cast<uint32_t>(bytes), kUsageWriteOnly, MemoryPool::kManaged, &vb),
        GfxResult::kOk);
    void* p = nullptr;
    // Offset 0 with size 0 locks the whole buffer, which is why all the bytes can be copied.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), GfxResult::kOk);
    std::memcpy(p, data, bytes);
    EXPECT_EQ(vb->Unlock(), GfxResult::kOk);
    // Kept until TearDown, so a buffer outlasts the draws that read it even though callers never
    // see it again.
    return Keep(vb);
  }

  // Uploads the vertices into a new buffer, binds everything the draw needs and returns the result
  // of the draw alone, which lets callers expect a refusal as well. The bindings stay afterwards,
  // and some tests draw again with them.
  GfxResult DrawColored(const std::vector<ColorVertex>& v, PrimitiveType type = PrimitiveType::kTriangleList,
                        PixelShader* ps = nullptr) {
    device_->SetStreamSource(0, Vertices(v.data(), v.size() * sizeof(ColorVertex)), 0, sizeof(ColorVertex));
    device_->SetVertexDeclaration(color_layout_);
    device_->SetVertexShader(screen_vs_);
    // Without a program of its own, a call gets the one that passes the vertex colour through.
    device_->SetPixelShader(ps ? ps : color_ps_);
    return device_->DrawPrimitive(type, 0, PrimitiveCount(type, v.size()));
  }
  // Works like DrawColored, with a triangle list and the texture on stage 0. Filters and address
  // modes are not touched, so they are those the test set last.
  GfxResult DrawTextured(Texture* texture, const std::vector<TexVertex>& v) {
    device_->SetStreamSource(0, Vertices(v.data(), v.size() * sizeof(TexVertex)), 0, sizeof(TexVertex));
    device_->SetVertexDeclaration(tex_layout_);
    device_->SetVertexShader(screen_vs_);
    device_->SetPixelShader(texture_ps_);
    device_->SetTexture(0, texture);
    return device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, static_cast<uint32_t>(v.size() / 3));
  }

  // A one-level A8R8G8B8 texture from rows of 0xAARRGGBB, top row first.
  Texture* Texture32(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb) {
    Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
              GfxResult::kOk);
    void* p = nullptr;
    uint32_t pitch = 0;
    EXPECT_EQ(t->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
    for (uint32_t y = 0; y < h; ++y) {
      // Rows are placed by the pitch that LockRect returned, which may be larger than w * 4, while
      // the source rows are packed tightly.
      std::memcpy(static_cast<uint8_t*>(p) + y * pitch, argb.data() + y * w, w * 4);
    }
    EXPECT_EQ(t->UnlockRect(0), GfxResult::kOk);
    return Keep(t);
  }

  // Without a surface it reads the current render target, not necessarily the back buffer: the
  // last test reads a fresh target this way. The image takes the surface's own size.
  Image Read(Surface* surface = nullptr) {
    Image image;
    EXPECT_EQ(device_->ReadPixels(surface, &image.pixels, &image.width, &image.height), GfxResult::kOk);
    return image;
  }

  // Applies the states in the order given and stops at the first one refused. They remain set for
  // later draws in the same test.
  void SetStates(std::initializer_list<std::pair<RenderState, uint32_t>> states) {
    for (const auto& [state, value] : states)
      ASSERT_EQ(device_->SetRenderState(state, value), GfxResult::kOk);
  }

  platform::WindowHandle window_ = nullptr;
  // Owned by the fixture and deleted in TearDown, after the objects created from it have been
  // released.
  GlDevice* device_ = nullptr;
  VertexDeclaration* color_layout_ = nullptr;
  VertexDeclaration* tex_layout_ = nullptr;
  VertexShader* screen_vs_ = nullptr;
  PixelShader* color_ps_ = nullptr;
  PixelShader* texture_ps_ = nullptr;
  // Holds one reference per entry. An object may be listed twice when a test obtained two
  // references to it, as the reset test does.
  std::vector<GfxObject*> kept_;
};

// ---------------------------------------------------------------- adapter

class GlAdapterTest : public ::testing::Test {
 protected:
  // Starts video alone, without a window or device, because these checks concern the adapter
  // before any device exists.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::InitVideo(true, &error)) << error;
  }
  void TearDown() override { platform::QuitVideo(); }
};

TEST_F(GlAdapterTest, ReportsModesInX8R8G8B8AndRefusesDevicesWithoutAWindow) {
  // No window is given. Modes can be listed all the same, but a device cannot be created.
  GlAdapter adapter(nullptr);
  DisplayMode mode;
  ASSERT_EQ(adapter.GetDisplayMode(&mode), GfxResult::kOk);
  EXPECT_EQ(mode.format, PixelFormat::kX8R8G8B8);
  EXPECT_GT(mode.width, 0u);
  EXPECT_GT(mode.height, 0u);
  for (const DisplayMode& m : adapter.ListModes(PixelFormat::kX8R8G8B8)) {
    EXPECT_GT(m.width, 0u);
    EXPECT_GT(m.height, 0u);
  }
  EXPECT_TRUE(adapter.ListModes(PixelFormat::kA8R8G8B8).empty());

  // The pointer starts as a value that is not null, so the check below proves that a failed
  // creation writes null and does not merely leave it alone.
  Device* device = reinterpret_cast<Device*>(0x1);
  EXPECT_EQ(adapter.CreateDevice(PresentParameters{}, &device), GfxResult::kNotAvailable);
  EXPECT_EQ(device, nullptr);
  EXPECT_FALSE(adapter.LastError().empty());
}

// ---------------------------------------------------------------- clears

TEST_F(GlDeviceTest, ClearSetsColourDepthAndStencilOfTheTarget) {
  Surface* target = FreshTarget();
  Surface* depth = DepthSurface();
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), GfxResult::kOk);
  // Other values first, so the checks below see the second clear.
  ASSERT_EQ(device_->Clear(kClearTarget | kClearDepth | kClearStencil, kGreen, 0.25f, 7), GfxResult::kOk);
  ASSERT_EQ(device_->Clear(kClearTarget | kClearDepth | kClearStencil, 0xFF000000, 1.0f, 0), GfxResult::kOk);
  Image cleared = Read(target);
  ASSERT_EQ(cleared.width, kWidth);
  ASSERT_EQ(cleared.height, kHeight);
  for (uint32_t p : cleared.pixels) ASSERT_EQ(p, 0xFF000000u) << Hex(p);

  // Depth 1.0: a quad at 0.5 passes "less", and fails "greater".
  SetStates({{RenderState::kZEnable, 1}, {RenderState::kZWriteEnable, 0}, {RenderState::kZFunc, kCmpLess}});
  // 0.5 is less than the cleared 1.0, so the left quad appears. Depth writes are off, so the next
  // quad is tested against the cleared value too, and 0.5 greater than 1.0 fails.
  ASSERT_EQ(DrawColored(Quad(0, 0, 4, 8, kRed, 0.5f)), GfxResult::kOk);
  SetStates({{RenderState::kZFunc, kCmpGreater}});
  ASSERT_EQ(DrawColored(Quad(4, 0, 8, 8, kRed, 0.5f)), GfxResult::kOk);
  // Stencil 0: "equal 0" passes, "equal 1" fails.
  SetStates({{RenderState::kZEnable, 0},
             {RenderState::kStencilEnable, 1},
             {RenderState::kStencilFunc, kCmpEqual},
             {RenderState::kStencilRef, 0}});
  // Depth testing is off by now, so the stencil alone decides: reference 0 equals the cleared 0,
  // and reference 1 in the next draw does not.
  ASSERT_EQ(DrawColored(Quad(8, 0, 12, 8, kBlue)), GfxResult::kOk);
  SetStates({{RenderState::kStencilRef, 1}});
  ASSERT_EQ(DrawColored(Quad(12, 0, 16, 8, kBlue)), GfxResult::kOk);

  Image drawn = Read(target);
  // One pixel is taken from each four-column strip, in the order of the draws: less, greater,
  // equal 0, equal 1.
  EXPECT_EQ(drawn.At(1, 4), kRed);
  EXPECT_EQ(drawn.At(5, 4), kBlack);
  EXPECT_EQ(drawn.At(9, 4), kBlue);
  EXPECT_EQ(drawn.At(13, 4), kBlack);
}

TEST_F(GlDeviceTest, ClearKeepsEveryChannelTheFormatHasAndStaysInTheViewport) {
  struct Case {
    PixelFormat format;
    uint32_t clear, expected;
  } cases[] = {
      {PixelFormat::kA8R8G8B8, 0x80336699, 0x80336699},
      {PixelFormat::kX8R8G8B8, 0x80336699, 0xFF336699},  // no alpha channel: reads as opaque
  };
  // The format varies, so the target is made by hand here; FreshTarget would always give one with
  // alpha.
  for (const Case& c : cases) {
    Surface* s = nullptr;
    Target(kWidth, kHeight, &s, c.format);
    UseTarget(s);
    ASSERT_EQ(device_->Clear(kClearTarget, c.clear, 1.0f, 0), GfxResult::kOk);
    EXPECT_EQ(Read(s).At(3, 3), c.expected) << Hex(c.expected);
  }

  Surface* target = FreshTarget();
  ASSERT_EQ(device_->SetViewport(Viewport{4, 2, 8, 4, 0.0f, 1.0f}), GfxResult::kOk);
  ASSERT_EQ(device_->Clear(kClearTarget, kRed, 1.0f, 0), GfxResult::kOk);
  Image image = Read(target);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // The viewport starts at (4, 2) and is 8 x 4, so it holds columns 4 to 11 and rows 2 to 5.
      // Red outside them would mean that the clear ignored it, and red in other rows that y was
      // measured from the bottom.
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
      ASSERT_EQ(image.At(x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  }
}

// ------------------------------------------------- pixel centres, origin

TEST_F(GlDeviceTest, QuadCoversExactlyThePixelsItsEdgesEnclose) {
  struct Case {
    float x0, y0, x1, y1;
  } cases[] = {{3, 2, 11, 6}, {0, 0, kWidth, kHeight}, {15, 7, 16, 8}};
  // The cases are a rectangle in the middle, the whole target and the single pixel in the bottom
  // right corner. An error of one pixel, or an origin at the wrong edge, shows in at least one of
  // them.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    ASSERT_EQ(DrawColored(Quad(c.x0, c.y0, c.x1, c.y1, kRed)), GfxResult::kOk);
    Image image = Read(target);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        // The right and bottom edges are exclusive: a quad from 3 to 11 fills columns 3 to 10.
        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
        ASSERT_EQ(image.At(x, y), inside ? kRed : kBlack)
            << "quad " << c.x0 << "," << c.y0 << " pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(GlDeviceTest, TexelsLandOnPixelsOneToOneEvenWithLinearFiltering) {
  // Red encodes the column in steps of 16 and green the row in steps of 32, while blue alternates
  // between 0 and 255 like a chessboard. A shift of half a texel would mix neighbours to a blue
  // near 128, so it cannot go unnoticed.
  std::vector<uint32_t> texels(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x)
      texels[y * kWidth + x] = 0xFF000000 | (x * 16) << 16 | (y * 32) << 8 | ((x + y) & 1) * 255;
  }
  Texture* texture = Texture32(kWidth, kHeight, texels);
  Surface* target = FreshTarget();
  device_->SetSamplerState(0, SamplerState::kMinFilter, kFilterLinear);
  device_->SetSamplerState(0, SamplerState::kMagFilter, kFilterLinear);
  // Clamping keeps the opposite edge from being blended in at the border texels.
  device_->SetSamplerState(0, SamplerState::kAddressU, kAddressClamp);
  device_->SetSamplerState(0, SamplerState::kAddressV, kAddressClamp);
  ASSERT_EQ(DrawTextured(texture, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
  // The comparison is exact for the whole image, since a sample taken at a texel's centre gets its
  // full weight from that texel.
  EXPECT_EQ(Read(target).pixels, texels);
}

TEST_F(GlDeviceTest, VZeroIsTheTopRowInLoadedTexturesAndInRenderTargets) {
  // 4 x 4: the top row red, the bottom row green, blue between.
  std::vector<uint32_t> texels(16, kBlue);
  for (int x = 0; x < 4; ++x) {
    texels[x] = kRed;
    texels[12 + x] = kGreen;
  }
  Texture* loaded = Texture32(4, 4, texels);
  // Four texel rows on eight pixel rows give two pixels each: rows 0 and 1 red, 2 to 5 blue, 6 and
  // 7 green. Red in row 1 also needs sampling without a blend between rows.
  auto expect_upright = [](const Image& image, const char* what) {
    EXPECT_EQ(image.At(5, 0), kRed) << what;
    EXPECT_EQ(image.At(5, 1), kRed) << what;
    EXPECT_EQ(image.At(5, 3), kBlue) << what;
    EXPECT_EQ(image.At(5, image.height - 1), kGreen) << what;
  };
  Texture* first_texture = nullptr;
  Surface* first = FreshTarget(&first_texture);
  ASSERT_EQ(DrawTextured(loaded, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
  expect_upright(Read(first), "texture drawn into a target");

  // Binding a second target first takes the first one out of use as a target, so its texture can
  // be sampled without reading and writing the same image.
  Surface* second = FreshTarget();
  ASSERT_EQ(DrawTextured(first_texture, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
  expect_upright(Read(second), "target drawn into another target");

  Surface* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(&back), GfxResult::kOk);
  // GetBackBuffer hands out a reference, which the fixture gives back at the end.
  Keep(back);
  UseTarget(back);
  ASSERT_EQ(DrawTextured(first_texture, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
  expect_upright(Read(back), "target drawn into the back buffer");
  ASSERT_EQ(device_->Present(), GfxResult::kOk);
  Image window;
  // Reads the window rather than a surface, so it covers the copy that Present makes, where one
  // more flip could hide.
  ASSERT_EQ(device_->ReadWindowPixels(&window.pixels, &window.width, &window.height), GfxResult::kOk);
  ASSERT_EQ(window.width, kWidth);
  ASSERT_EQ(window.height, kHeight);
  expect_upright(window, "back buffer presented on the window");
}

// ---------------------------------------------------------- render states

TEST_F(GlDeviceTest, BlendingCombinesSourceAndTarget) {
  // The three alpha fields are zero where separate is false, as the colour settings then serve for
  // alpha too.
  struct Case {
    const char* name;
    uint32_t src, dst, op;
    bool separate;
    uint32_t src_alpha, dst_alpha, op_alpha;
    uint32_t target, drawn, expected;
  } cases[] = {
      {"alpha over", kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd, false, 0, 0, 0, 0xFF0000FF, 0x80FF0000,
       0xBF80007F},
      {"add", kBlendOne, kBlendOne, kBlendOpAdd, false, 0, 0, 0, 0xFF204060, 0xFF102030, 0xFF306090},
      {"reverse subtract", kBlendOne, kBlendOne, kBlendOpRevSubtract, false, 0, 0, 0, 0xFF204060, 0xFF102030,
       0x00102030},
      {"subtract", kBlendOne, kBlendOne, kBlendOpSubtract, false, 0, 0, 0, 0x10102030, 0xFF204060,
       0xEF102030},
      {"max", kBlendOne, kBlendOne, kBlendOpMax, false, 0, 0, 0, 0xFF802010, 0x40108020, 0xFF808020},
      {"separate alpha", kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd, true, kBlendOne, kBlendZero,
       kBlendOpAdd, 0xFF0000FF, 0x80FF0000, 0x8080007F},
      {"dest colour", kBlendDestColor, kBlendZero, kBlendOpAdd, false, 0, 0, 0, 0xFF808080, 0xFFFF4000,
       0xFF802000},
  };
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    // FreshTarget has cleared to black, but each case needs its own colour underneath.
    ASSERT_EQ(device_->Clear(kClearTarget, c.target, 1.0f, 0), GfxResult::kOk);
    SetStates({{RenderState::kAlphaBlendEnable, 1},
               {RenderState::kSrcBlend, c.src},
               {RenderState::kDestBlend, c.dst},
               {RenderState::kBlendOp, c.op},
               {RenderState::kSeparateAlphaBlendEnable, c.separate ? 1u : 0u},
               {RenderState::kSrcBlendAlpha, c.src_alpha},
               {RenderState::kDestBlendAlpha, c.dst_alpha},
               {RenderState::kBlendOpAlpha, c.op_alpha}});
    // For "alpha over" the source alpha is 128 / 255, about 0.502: red becomes 0x80, blue keeps
    // 0.498 of 255, which is 0x7F, and alpha is 0.502 * 0.502 + 0.498 = 0.75, or 0xBF. With
    // separate factors one and zero, alpha stays 0x80.
    ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, c.drawn)), GfxResult::kOk);
    const uint32_t got = Read(target).At(7, 3);
    // One step per channel is allowed, because products of 8-bit values may round either way.
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.name << ": " << Hex(got) << " expected " << Hex(c.expected);
  }
}

TEST_F(GlDeviceTest, AlphaTestComparesAlphaWithTheReference) {
  struct Case {
    bool enable;
    uint32_t func, ref, alpha;
    bool drawn;
  } cases[] = {
      {true, kCmpGreater, 0x80, 0x81, true},      {true, kCmpGreater, 0x80, 0x80, false},
      {true, kCmpGreaterEqual, 0x80, 0x80, true}, {true, kCmpLess, 0x80, 0x7F, true},
      {true, kCmpLess, 0x80, 0x80, false},        {true, kCmpEqual, 0x80, 0x80, true},
      {true, kCmpEqual, 0x80, 0x81, false},       {true, kCmpNotEqual, 0x80, 0x80, false},
      {true, kCmpLessEqual, 0x04, 0x04, true},    {true, kCmpNever, 0x00, 0xFF, false},
      {true, kCmpAlways, 0xFF, 0x00, true},       {false, kCmpGreater, 0xFF, 0x00, true},
  };
  // The cases sit at or right beside the reference, where a strict comparison differs from one
  // that includes equality. The last one has the test switched off, so a pixel that would fail is
  // drawn.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    SetStates({{RenderState::kAlphaTestEnable, c.enable ? 1u : 0u},
               {RenderState::kAlphaFunc, c.func},
               {RenderState::kAlphaRef, c.ref}});
    ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, c.alpha << 24 | 0xFF0000)), GfxResult::kOk);
    // A drawn pixel differs from black even with alpha 0, because its red is 0xFF. Blending is not
    // enabled here, so the alpha does not weaken it.
    const uint32_t got = Read(target).At(7, 3);
    EXPECT_EQ(got != kBlack, c.drawn) << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
  }
}

TEST_F(GlDeviceTest, CullModeNamesTheWindingSeenOnScreenForEveryTarget) {
  // Clockwise on screen (y down): left top, right top, left bottom.
  const std::vector<ColorVertex> clockwise = {
      {1.5f, 0.5f, 0, kRed}, {14.5f, 0.5f, 0, kRed}, {1.5f, 7.5f, 0, kRed}};
  // Exchanging the last two corners reverses the winding and leaves the same area covered.
  const std::vector<ColorVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  Surface* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(&back), GfxResult::kOk);
  Keep(back);
  Surface* other = nullptr;
  Target(kWidth, kHeight, &other);
  // Mirroring y for one kind of target alone would reverse the winding there, so the back buffer
  // and a texture target go through the same cases.
  for (Surface* target : {back, other}) {
    for (uint32_t mode : {kCullNone, kCullClockwise, kCullCounterClockwise}) {
      for (bool cw : {true, false}) {
        UseTarget(target);
        ASSERT_EQ(device_->Clear(kClearTarget, kBlack, 1.0f, 0), GfxResult::kOk);
        SetStates({{RenderState::kCullMode, mode}});
        ASSERT_EQ(DrawColored(cw ? clockwise : counter), GfxResult::kOk);
        // The mode names the winding that is dropped, so culling clockwise removes the triangle
        // that is clockwise on screen.
        const bool culled = (mode == kCullClockwise && cw) || (mode == kCullCounterClockwise && !cw);
        EXPECT_EQ(Read(target).At(3, 2), culled ? kBlack : kRed)
            << (target == back ? "back buffer" : "render target") << ", cull mode " << mode
            << (cw ? ", clockwise" : ", counter-clockwise");
      }
    }
  }
}

TEST_F(GlDeviceTest, ColourWriteMaskKeepsTheMaskedChannels) {
  struct Case {
    uint32_t mask, expected;
  } cases[] = {{0x9, 0x80FF0000}, {0x6, 0xFF00FFFF}, {0xF, 0x80FFFFFF}, {0x0, 0xFF000000}};
  // Mask bits from the lowest up are red, green, blue and alpha. 0x9 takes red and alpha from the
  // drawn 0x80FFFFFF and the rest from black, giving 0x80FF0000; 0x6 takes green and blue, giving
  // 0xFF00FFFF.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    SetStates({{RenderState::kColorWriteEnable, c.mask}});
    ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, 0x80FFFFFF)), GfxResult::kOk);
    EXPECT_EQ(Read(target).At(7, 3), c.expected) << "mask " << c.mask;
  }
}

TEST_F(GlDeviceTest, StencilWritesAndTests) {
  Surface* target = FreshTarget();
  ASSERT_EQ(device_->SetDepthStencilSurface(DepthSurface()), GfxResult::kOk);
  // Only the stencil is cleared, since FreshTarget has already done the colour.
  ASSERT_EQ(device_->Clear(kClearStencil, 0, 1.0f, 0), GfxResult::kOk);
  // Mark the left half with 5, drawing nothing visible.
  SetStates({{RenderState::kStencilEnable, 1},
             {RenderState::kStencilFunc, kCmpAlways},
             {RenderState::kStencilRef, 5},
             {RenderState::kStencilPass, kStencilReplace},
             {RenderState::kColorWriteEnable, 0}});
  ASSERT_EQ(DrawColored(Quad(0, 0, 8, 8, kRed)), GfxResult::kOk);
  // Increment the top rows of both halves: 6 on the left, 1 on the right.
  SetStates({{RenderState::kStencilPass, kStencilIncrSat}});
  // The increment adds 1 to the stored value and does not use the reference, which is still 5. The
  // left part goes from 5 to 6 and the right from 0 to 1.
  ASSERT_EQ(DrawColored(Quad(0, 0, 16, 2, kRed)), GfxResult::kOk);
  SetStates({{RenderState::kColorWriteEnable, 0xF},
             {RenderState::kStencilFunc, kCmpEqual},
             {RenderState::kStencilPass, kStencilKeep}});
  // These draws cover the whole target and keep the stencil, so one does not disturb the next. A
  // pixel can equal just one of the references, and its colour therefore tells its stencil value.
  const std::pair<uint32_t, uint32_t> refs[] = {{5, kGreen}, {6, kBlue}, {1, kRed}};
  for (const auto& [ref, color] : refs) {
    SetStates({{RenderState::kStencilRef, ref}});
    ASSERT_EQ(DrawColored(Quad(0, 0, 16, 8, color)), GfxResult::kOk);
  }
  Image image = Read(target);
  EXPECT_EQ(image.At(3, 5), kGreen);
  EXPECT_EQ(image.At(3, 0), kBlue);
  EXPECT_EQ(image.At(12, 0), kRed);
  EXPECT_EQ(image.At(12, 5), kBlack);  // stencil 0 matched none
}

TEST_F(GlDeviceTest, DepthBiasMovesTheDepthTested) {
  struct Case {
    float bias;
    uint32_t func;
    bool drawn;
  } cases[] = {{0.0f, kCmpLess, false},
               {-0.01f, kCmpLess, true},
               {0.01f, kCmpLess, false},
               {0.01f, kCmpGreater, true},
               {0.0f, kCmpLessEqual, true}};
  // Each case has its own depth surface cleared to 0.5, the depth of the quad itself, so without a
  // bias "less" fails and "less or equal" passes. A bias of -0.01 tests 0.49 against 0.5; +0.01
  // tests 0.51, which passes "greater" only.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    ASSERT_EQ(device_->SetDepthStencilSurface(DepthSurface()), GfxResult::kOk);
    ASSERT_EQ(device_->Clear(kClearDepth, 0, 0.5f, 0), GfxResult::kOk);
    SetStates(
        {{RenderState::kZEnable, 1}, {RenderState::kZFunc, c.func}, {RenderState::kDepthBias, Bits(c.bias)}});
    ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, kRed, 0.5f)), GfxResult::kOk);
    EXPECT_EQ(Read(target).At(7, 3) == kRed, c.drawn) << "bias " << c.bias << " func " << c.func;
  }
}

// Depth runs 0..1 from near to far, with the driver's clip control and
// with the vertex program's own mapping alike.
class GlDepthTest : public GlDeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter becomes without_clip_control, so true means that the vertex program has to do
  // the mapping.
  void SetUp() override { Open(GetParam()); }
};

TEST_P(GlDepthTest, ClipDepthRunsFromZeroToOne) {
  Surface* target = FreshTarget();
  ASSERT_EQ(device_->SetDepthStencilSurface(DepthSurface()), GfxResult::kOk);
  // 0.6 is chosen to expose GL's usual -1..1 range: mapped that way, 0.5 would be stored as 0.75
  // and fail "less" where it must pass.
  ASSERT_EQ(device_->Clear(kClearDepth, 0, 0.6f, 0), GfxResult::kOk);
  SetStates({{RenderState::kZEnable, 1}, {RenderState::kZWriteEnable, 0}, {RenderState::kZFunc, kCmpLess}});
  ASSERT_EQ(DrawColored(Quad(0, 0, 4, 8, kRed, 0.5f)), GfxResult::kOk);
  ASSERT_EQ(DrawColored(Quad(4, 0, 8, 8, kRed, 0.7f)), GfxResult::kOk);
  // Outside 0..1 the clip volume ends, depth test or not.
  SetStates({{RenderState::kZEnable, 0}});
  // Under a -1..1 range this depth would still be inside and the quad would be drawn. Depth
  // testing is off, so clipping alone can remove it.
  ASSERT_EQ(DrawColored(Quad(8, 0, 12, 8, kRed, -0.25f)), GfxResult::kOk);
  ASSERT_EQ(DrawColored(Quad(12, 0, 16, 8, kRed, 1.25f)), GfxResult::kOk);
  ASSERT_EQ(DrawColored(Quad(0, 0, 16, 1, kGreen, 0.0f)), GfxResult::kOk);  // the near plane itself
  Image image = Read(target);
  EXPECT_EQ(image.At(1, 4), kRed);
  EXPECT_EQ(image.At(5, 4), kBlack);
  EXPECT_EQ(image.At(9, 4), kBlack);
  EXPECT_EQ(image.At(13, 4), kBlack);
  EXPECT_EQ(image.At(9, 0), kGreen);
}

// The function gives each value a readable name; GoogleTest requires such names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(ClipControl, GlDepthTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Remapped" : "ClipControl"; });

// ------------------------------------------------------ buffers, drawing

TEST_F(GlDeviceTest, DynamicBufferAppendsWithoutOverwritingAndRefusesLocksOutside) {
  Surface* target = FreshTarget();
  // Six vertices of 16 bytes are 96 bytes, and the buffer holds two such quads, 192 bytes.
  constexpr uint32_t kQuad = 6 * sizeof(ColorVertex);
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(
      device_->CreateVertexBuffer(2 * kQuad, kUsageDynamic | kUsageWriteOnly, MemoryPool::kDefault, &vb),
      GfxResult::kOk);
  Keep(vb);
  void* p = nullptr;
  // 188 + 8 = 196 runs past the 192 bytes. The next lock starts at 196 and is refused in spite of
  // size 0, and the third asks for 193 bytes from the start.
  EXPECT_EQ(vb->Lock(2 * kQuad - 4, 8, &p, kLockNoOverwrite), GfxResult::kInvalidCall);
  EXPECT_EQ(vb->Lock(2 * kQuad + 4, 0, &p, kLockNoOverwrite), GfxResult::kInvalidCall);
  EXPECT_EQ(vb->Lock(0, 2 * kQuad + 1, &p, kLockDiscard), GfxResult::kInvalidCall);

  device_->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
  device_->SetVertexDeclaration(color_layout_);
  device_->SetVertexShader(screen_vs_);
  device_->SetPixelShader(color_ps_);
  ASSERT_EQ(vb->Lock(0, kQuad, &p, kLockDiscard), GfxResult::kOk);
  std::memcpy(p, Quad(0, 0, 8, 8, kRed).data(), kQuad);
  ASSERT_EQ(vb->Unlock(), GfxResult::kOk);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kOk);
  // The lock without overwriting is a promise to leave alone the bytes that the earlier draw uses,
  // so it must start after the first quad, at byte 96.
  ASSERT_EQ(vb->Lock(kQuad, kQuad, &p, kLockNoOverwrite), GfxResult::kOk);
  std::memcpy(p, Quad(8, 0, 16, 8, kGreen).data(), kQuad);
  ASSERT_EQ(vb->Unlock(), GfxResult::kOk);
  // Vertex 6 is byte 96, where the second quad begins. In the refused draw below, 6 + 4 * 3 = 18
  // vertices would be needed and the buffer has 12.
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 6, 2), GfxResult::kOk);
  // Vertices past the end are refused, not read.
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 6, 4), GfxResult::kInvalidCall);

  // Both quads again from one draw: the append kept the first.
  ASSERT_EQ(device_->Clear(kClearTarget, kBlack, 1.0f, 0), GfxResult::kOk);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 4), GfxResult::kOk);
  Image image = Read(target);
  EXPECT_EQ(image.At(2, 2), kRed);
  EXPECT_EQ(image.At(12, 2), kGreen);
}

TEST_F(GlDeviceTest, EveryPrimitiveTypeDraws) {
  struct Case {
    const char* name;
    PrimitiveType type;
    std::vector<ColorVertex> vertices;
    // Listed pixels must be exactly red or exactly black; the rest go unchecked. For example, the
    // last pixel of a line is in neither list, since the line rules leave it undrawn.
    std::vector<std::pair<uint32_t, uint32_t>> lit, dark;
  } cases[] = {
      {"list", PrimitiveType::kTriangleList, Quad(2, 2, 6, 6, kRed), {{2, 2}, {5, 5}}, {{1, 2}, {6, 5}}},
      {"strip",
       PrimitiveType::kTriangleStrip,
       {{2, 2, 0, kRed}, {6, 2, 0, kRed}, {2, 6, 0, kRed}, {6, 6, 0, kRed}},
       {{2, 2}, {5, 5}},
       {{1, 2}, {6, 5}}},
      {"fan",
       PrimitiveType::kTriangleFan,
       {{2, 2, 0, kRed}, {6, 2, 0, kRed}, {6, 6, 0, kRed}, {2, 6, 0, kRed}},
       {{2, 2}, {5, 5}, {2, 5}},
       {{1, 2}, {6, 5}}},
      {"lines",
       PrimitiveType::kLineList,
       {{1.5f, 4.5f, 0, kRed}, {9.5f, 4.5f, 0, kRed}, {12.5f, 1.5f, 0, kRed}, {12.5f, 7.5f, 0, kRed}},
       {{1, 4}, {8, 4}, {12, 1}, {12, 6}},
       {{4, 3}, {4, 5}, {11, 3}, {13, 3}}},
      {"line strip",
       PrimitiveType::kLineStrip,
       {{1.5f, 1.5f, 0, kRed}, {9.5f, 1.5f, 0, kRed}, {9.5f, 6.5f, 0, kRed}},
       {{1, 1}, {8, 1}, {9, 3}},
       {{4, 2}, {8, 3}}},
      {"points",
       PrimitiveType::kPointList,
       {{5.5f, 3.5f, 0, kRed}, {10.5f, 6.5f, 0, kRed}},
       {{5, 3}, {10, 6}},
       {{4, 3}, {6, 3}, {5, 2}, {5, 4}}},
  };
  // Culling is switched off so that the result depends on how the vertices are joined and not on
  // their winding. In the fan, pixel (2, 5) belongs to the second triangle and would stay black if
  // only the first were drawn.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    SetStates({{RenderState::kCullMode, kCullNone}});
    ASSERT_EQ(DrawColored(c.vertices, c.type), GfxResult::kOk) << c.name;
    Image image = Read(target);
    for (auto [x, y] : c.lit) EXPECT_EQ(image.At(x, y), kRed) << c.name << " at " << x << "," << y;
    for (auto [x, y] : c.dark) EXPECT_EQ(image.At(x, y), kBlack) << c.name << " at " << x << "," << y;
  }
}

TEST_F(GlDeviceTest, ProgramPointSizesAreClampedToThePointSizeStates) {
  DeviceCaps caps;
  ASSERT_EQ(device_->GetDeviceCaps(&caps), GfxResult::kOk);
  EXPECT_GE(caps.max_point_size, 64.0f);
  // The screen program, its points vc[1].x pixels wide.
  VertexShader* sized = VertexProgram(R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 4) in vec4 color;
out vec4 v_color;
void main() {
  gl_Position = vec4(position.x * vc[0].x - 1.0, 1.0 - position.y * vc[0].y, position.z, 1.0);
  gl_PointSize = vc[1].x;
  v_color = color;
}
)");
  struct Case {
    const char* what;
    float size, min, max;
    // The point's centre is at x = 8, a pixel edge, so even sizes cover whole columns: size 6 runs
    // from 5 to 11, and size 4 from 6 to 10.
    uint32_t lit_x0, lit_x1;  // the point covers columns [x0, x1) around x = 8
  };
  const Case cases[] = {
      {"the size the program writes", 6, 1, 64, 5, 11},
      {"no larger than the largest", 10, 1, 4, 6, 10},
      {"no smaller than the smallest", 2, 4, 64, 6, 10},
  };
  // Size 10 is cut to the maximum of 4, and size 2 is raised to the minimum of 4, so both cover
  // the same four columns.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Surface* target = FreshTarget();
    SetStates({{RenderState::kPointSizeMin, Bits(c.min)}, {RenderState::kPointSizeMax, Bits(c.max)}});
    const float size[4] = {c.size, 0, 0, 0};
    // The size goes into register 1, because register 0 holds the scale that FreshTarget wrote.
    ASSERT_EQ(device_->SetVertexShaderConstantF(1, size, 1), GfxResult::kOk);
    const ColorVertex point{8, 4, 0, kRed};
    device_->SetStreamSource(0, Vertices(&point, sizeof(point)), 0, sizeof(ColorVertex));
    device_->SetVertexDeclaration(color_layout_);
    device_->SetVertexShader(sized);
    device_->SetPixelShader(color_ps_);
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kPointList, 0, 1), GfxResult::kOk);
    Image image = Read(target);
    for (uint32_t x = 0; x < kWidth; ++x) {
      const bool lit = x >= c.lit_x0 && x < c.lit_x1;
      EXPECT_EQ(image.At(x, 4), lit ? kRed : kBlack) << "column " << x;
    }
  }
  SetStates({{RenderState::kPointSizeMin, Bits(1.0f)}, {RenderState::kPointSizeMax, Bits(64.0f)}});
}

TEST_F(GlDeviceTest, IndexedDrawsUseBaseVertexAndStartIndex) {
  Surface* target = FreshTarget();
  // Two quads of four vertices; indices of one quad (two triangles) twice.
  std::vector<ColorVertex> v;
  // Vertices 0 to 3 are the red left quad and 4 to 7 the green right one, so the base vertex
  // decides which appears.
  for (auto [x0, color] : {std::pair{0.0f, kRed}, std::pair{8.0f, kGreen}}) {
    const float l = x0, r = x0 + 8.0f, t = 0.0f, b = 8.0f;
    v.insert(v.end(), {{l, t, 0, color}, {r, t, 0, color}, {l, b, 0, color}, {r, b, 0, color}});
  }
  // The three leading 9s name no vertex, as there are just eight. A valid draw must start at index
  // 3, and one that ignored the start index would fail.
  const uint16_t indices[] = {9, 9, 9, 0, 1, 2, 2, 1, 3};
  IndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(sizeof(indices), kUsageWriteOnly, IndexFormat::kIndex16,
                                       MemoryPool::kManaged, &ib),
            GfxResult::kOk);
  Keep(ib);
  void* p = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), GfxResult::kOk);
  std::memcpy(p, indices, sizeof(indices));
  ASSERT_EQ(ib->Unlock(), GfxResult::kOk);
  device_->SetStreamSource(0, Vertices(v.data(), v.size() * sizeof(ColorVertex)), 0, sizeof(ColorVertex));
  device_->SetVertexDeclaration(color_layout_);
  device_->SetVertexShader(screen_vs_);
  device_->SetPixelShader(color_ps_);
  ASSERT_EQ(device_->SetIndices(ib), GfxResult::kOk);
  // Base vertex 4 is added to the six indices from position 3, so 0, 1, 2, 2, 1, 3 become 4, 5, 6,
  // 6, 5, 7. The left half stays black until the next draw uses base 0.
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 4, 0, 4, 3, 2), GfxResult::kOk);
  Image image = Read(target);
  EXPECT_EQ(image.At(2, 4), kBlack);
  EXPECT_EQ(image.At(12, 4), kGreen);
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 3, 2), GfxResult::kOk);
  EXPECT_EQ(Read(target).At(2, 4), kRed);
  // Index 9 names a vertex past the buffer; indices past the index buffer
  // do not exist.
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 0, 1),
            GfxResult::kInvalidCall);
  // Three triangles from index 3 need positions up to 11, but the buffer ends at 8.
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::kTriangleList, 0, 0, 4, 3, 3),
            GfxResult::kInvalidCall);
}

TEST_F(GlDeviceTest, VertexElementTypesReachTheProgram) {
  // Position, then the element under test as COLOR0 at offset 12.
  struct Case {
    const char* name;
    DeclType type;
    std::vector<uint8_t> bytes;
    // Applied to red, green and blue alone. The fourth value of the integer types is therefore
    // given as 1, to become full alpha unscaled.
    float scale;  // brings the values to 0..1
    uint32_t expected;
  };
  // These helpers turn readable numbers into the raw bytes of a vertex, in the machine's own byte
  // order.
  auto floats = [](std::vector<float> f) {
    std::vector<uint8_t> b(f.size() * 4);
    std::memcpy(b.data(), f.data(), b.size());
    return b;
  };
  auto shorts = [](std::vector<uint16_t> s) {
    std::vector<uint8_t> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
  };
  // Components that a type lacks are filled with 0 for green and blue and 1 for alpha, hence
  // 0xFF800000 for one float of 0.5. Integer types that are not normalised arrive as plain
  // numbers: 100 / 400 gives 0.25, which is 0x40.
  const Case cases[] = {
      {"float1", DeclType::kFloat1, floats({0.5f}), 1, 0xFF800000},
      {"float2", DeclType::kFloat2, floats({0.25f, 0.5f}), 1, 0xFF408000},
      {"float3", DeclType::kFloat3, floats({0.25f, 0.5f, 1.0f}), 1, 0xFF4080FF},
      {"float4", DeclType::kFloat4, floats({0.25f, 0.5f, 1.0f, 0.5f}), 1, 0x804080FF},
      {"colour", DeclType::kColor, {0x30, 0x20, 0x10, 0x80}, 1, 0x80102030},
      {"ubyte4", DeclType::kUByte4, {0x10, 0x20, 0x30, 0x01}, 1.0f / 255, 0xFF102030},
      {"ubyte4n", DeclType::kUByte4N, {0x10, 0x20, 0x30, 0x80}, 1, 0x80102030},
      {"short2", DeclType::kShort2, shorts({100, 200}), 1.0f / 400, 0xFF408000},
      {"short4", DeclType::kShort4, shorts({100, 200, 400, 1}), 1.0f / 400, 0xFF4080FF},
      {"short2n", DeclType::kShort2N, shorts({16384, 32767}), 1, 0xFF80FF00},
      {"short4n", DeclType::kShort4N, shorts({32767, 0, 16384, 32767}), 1, 0xFFFF0080},
      {"ushort2n", DeclType::kUShort2N, shorts({65535, 32768}), 1, 0xFFFF8000},
      {"ushort4n", DeclType::kUShort4N, shorts({0, 65535, 32768, 65535}), 1, 0xFF00FF80},
      {"half2", DeclType::kFloat16x2, shorts({0x3800, 0x3400}), 1, 0xFF804000},
      {"half4", DeclType::kFloat16x4, shorts({0x3400, 0x3800, 0x3C00, 0x3800}), 1, 0x804080FF},
  };
  PixelShader* scaled = PixelProgram(kScaledColorPs);
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    const VertexElement layout[] = {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
                                    {0, 12, c.type, 0, DeclUsage::kColor, 0},
                                    kDeclEnd};
    VertexDeclaration* decl = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(layout, &decl), GfxResult::kOk) << c.name;
    Keep(decl);
    // 12 bytes of position and room for the largest element, four floats of 16 bytes. Shorter
    // elements leave the remaining bytes zero and unread.
    constexpr size_t kStride = 28;
    std::vector<uint8_t> data(6 * kStride);
    const auto quad = Quad(0, 0, kWidth, kHeight, 0);
    for (size_t i = 0; i < 6; ++i) {
      // Copies the position alone; the colour from Quad is replaced by the element under test.
      std::memcpy(&data[i * kStride], &quad[i], 12);
      std::memcpy(&data[i * kStride + 12], c.bytes.data(), c.bytes.size());
    }
    const float scale[4] = {c.scale, c.scale, c.scale, 1};
    device_->SetPixelShaderConstantF(0, scale, 1);
    device_->SetStreamSource(0, Vertices(data.data(), data.size()), 0, kStride);
    device_->SetVertexDeclaration(decl);
    device_->SetVertexShader(screen_vs_);
    device_->SetPixelShader(scaled);
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kOk) << c.name;
    const uint32_t got = Read(target).At(7, 3);
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.name << ": " << Hex(got) << " expected " << Hex(c.expected);
  }
}

TEST_F(GlDeviceTest, DeclarationsGLCannotReadAreRefused) {
  // Each entry has one thing wrong and is otherwise usable: the element type, the usage, the usage
  // index, a repeated usage or the stream number. The shorter entry is filled up with a second end
  // mark.
  const VertexElement cases[][3] = {
      {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
       {0, 12, DeclType::kUDec3, 0, DeclUsage::kNormal, 0},
       kDeclEnd},
      {{0, 0, DeclType::kFloat4, 0, DeclUsage::kPositionT, 0}, kDeclEnd, kDeclEnd},
      {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
       {0, 12, DeclType::kFloat2, 0, DeclUsage::kTexCoord, 7},
       kDeclEnd},
      {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
       {0, 12, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
       kDeclEnd},
      {{0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
       {16, 0, DeclType::kFloat2, 0, DeclUsage::kTexCoord, 0},
       kDeclEnd},
  };
  for (const auto& layout : cases) {
    VertexDeclaration* decl = nullptr;
    // Nothing is kept here, as a refused declaration creates no object.
    EXPECT_EQ(device_->CreateVertexDeclaration(layout, &decl), GfxResult::kInvalidCall);
  }
}

// --------------------------------------------------- textures, samplers

TEST_F(GlDeviceTest, TextureFormatsSampleAsTheirChannels) {
  struct Case {
    const char* name;
    PixelFormat format;
    std::vector<uint8_t> texel;  // one texel, or one 4x4 block
    uint32_t expected;
  } cases[] = {
      {"A8R8G8B8", PixelFormat::kA8R8G8B8, {0x30, 0x20, 0x10, 0x80}, 0x80102030},
      {"X8R8G8B8", PixelFormat::kX8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030},
      {"R5G6B5", PixelFormat::kR5G6B5, {0x1F, 0xF8}, 0xFFFF00FF},
      {"A8", PixelFormat::kA8, {0x80}, 0x80000000},
      {"L8", PixelFormat::kL8, {0x40}, 0xFF404040},
      {"A16B16G16R16F",
       PixelFormat::kA16B16G16R16F,
       {0x00, 0x38, 0x00, 0x34, 0x00, 0x3C, 0x00, 0x3C},
       0xFF8040FF},
      // Colour 0 red, colour 1 blue, every texel colour 0.
      {"DXT1", PixelFormat::kDxt1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, 0xFFFF0000},
      {"DXT3",
       PixelFormat::kDxt3,
       {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
       0x88FF0000},
      {"DXT5",
       PixelFormat::kDxt5,
       {0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0},
       0x80FF0000},
  };
  for (const Case& c : cases) {
    Texture* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, c.format, MemoryPool::kManaged, &t), GfxResult::kOk)
        << c.name;
    Keep(t);
    void* p = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(t->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
    auto* bytes = static_cast<uint8_t*>(p);
    // A half-float texel has 8 bytes as well, so its size cannot tell it from a block. The format
    // test settles it and relies on the compressed formats coming after the plain ones in the
    // enum.
    const bool block = c.texel.size() >= 8 && c.format >= PixelFormat::kDxt1;
    if (block) {
      // A 4 x 4 texture is a single block, so the pitch is 8 bytes for DXT1 and 16 for DXT3 and
      // DXT5.
      EXPECT_EQ(pitch, c.texel.size()) << c.name;  // one row of blocks
      std::memcpy(bytes, c.texel.data(), c.texel.size());
    } else {
      // No padding is expected for plain formats: four texels give a pitch of 4 bytes for A8 and
      // 32 for the half-float format.
      EXPECT_EQ(pitch, 4 * c.texel.size()) << c.name;
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x)
          std::memcpy(bytes + y * pitch + x * c.texel.size(), c.texel.data(), c.texel.size());
      }
    }
    ASSERT_EQ(t->UnlockRect(0), GfxResult::kOk);
    Surface* target = FreshTarget();
    // The texture has one colour throughout, so filtering and placement cannot affect the result,
    // and it depends on the channels alone.
    ASSERT_EQ(DrawTextured(t, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk) << c.name;
    const uint32_t got = Read(target).At(7, 3);
    EXPECT_TRUE(Near(got, c.expected, 1)) << c.name << ": " << Hex(got) << " expected " << Hex(c.expected);
  }
}

TEST_F(GlDeviceTest, FullMipChainIsUploadedAndTheMipStatesChooseTheLevel) {
  Texture* t = nullptr;
  // Level count 0 asks for the full chain: 8, 4, 2 and 1 texels wide make four levels.
  ASSERT_EQ(device_->CreateTexture(8, 8, 0, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &t),
            GfxResult::kOk);
  Keep(t);
  ASSERT_EQ(t->GetLevelCount(), 4u);
  SurfaceDesc d;
  ASSERT_EQ(t->GetLevelDesc(2, &d), GfxResult::kOk);
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(t->GetLevelDesc(4, &d), GfxResult::kInvalidCall);
  // One colour per level, so the colour read back names the level that was sampled.
  const uint32_t colours[] = {kRed, kGreen, kBlue, kWhite};
  for (uint32_t level = 0; level < 4; ++level) {
    void* p = nullptr;
    uint32_t pitch = 0;
    ASSERT_EQ(t->LockRect(level, &p, &pitch, 0), GfxResult::kOk);
    const uint32_t size = 8 >> level;
    for (uint32_t y = 0; y < size; ++y) {
      for (uint32_t x = 0; x < size; ++x)
        std::memcpy(static_cast<uint8_t*>(p) + y * pitch + x * 4, &colours[level], 4);
    }
    ASSERT_EQ(t->UnlockRect(level), GfxResult::kOk);
  }
  struct Case {
    uint32_t mip;
    float bias;
    uint32_t expected;
  } cases[] = {{kFilterNone, 0, kRed},
               {kFilterPoint, 0, kBlue},
               {kFilterPoint, -1, kGreen},
               {kFilterPoint, 1, kWhite}};
  // Four texels fall on one pixel in each direction and log2(4) = 2, so the point filter takes
  // level 2, blue. A bias of -1 or 1 moves it to level 1, green, or level 3, white, and no mip
  // filter means level 0, red.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    device_->SetSamplerState(0, SamplerState::kMipFilter, c.mip);
    device_->SetSamplerState(0, SamplerState::kMipLodBias, Bits(c.bias));
    // 8 x 8 texels onto 2 x 2 pixels: level 2 fits.
    ASSERT_EQ(DrawTextured(t, TexQuad(4, 4, 6, 6)), GfxResult::kOk);
    EXPECT_EQ(Read(target).At(4, 4), c.expected) << "mip " << c.mip << " bias " << c.bias;
  }
}

TEST_F(GlDeviceTest, SamplerAddressModesAndFilters) {
  Texture* t = Texture32(2, 1, {kRed, kGreen});
  struct Case {
    uint32_t address;
    uint32_t at10, at14;
  } cases[] = {
      {kAddressWrap, kRed, kGreen},
      {kAddressClamp, kGreen, kGreen},
      {kAddressMirror, kGreen, kRed},
      {kAddressBorder, kBlue, kBlue},
  };
  // Pixel 10 has u = 10.5 / 16 * 2 = 1.31 and pixel 14 has 1.81, the third and fourth texel of a
  // texture with two. Wrapping repeats red, green; mirroring turns them round; clamping holds the
  // last green; the border mode gives blue.
  for (const Case& c : cases) {
    Surface* target = FreshTarget();
    device_->SetSamplerState(0, SamplerState::kAddressU, c.address);
    device_->SetSamplerState(0, SamplerState::kBorderColor, kBlue);
    // u runs 0..2 over the width: each texel covers four pixels.
    ASSERT_EQ(DrawTextured(t, TexQuad(0, 0, kWidth, kHeight, 0, 0, 2, 1)), GfxResult::kOk);
    Image image = Read(target);
    // Here u is still below 1, so the address mode must make no difference.
    EXPECT_EQ(image.At(2, 3), kRed) << "address " << c.address;
    EXPECT_EQ(image.At(10, 3), c.at10) << "address " << c.address;
    EXPECT_EQ(image.At(14, 3), c.at14) << "address " << c.address;
  }

  // Magnified eight times: point filtering keeps the texels, linear blends
  // them between the texel centres.
  device_->SetSamplerState(0, SamplerState::kAddressU, kAddressClamp);
  for (uint32_t filter : {kFilterPoint, kFilterLinear}) {
    Surface* target = FreshTarget();
    device_->SetSamplerState(0, SamplerState::kMagFilter, filter);
    ASSERT_EQ(DrawTextured(t, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
    // Pixel 7 lies at 7.5 / 16 * 2 = 0.94 texels, between the centres at 0.5 and 1.5. The point
    // filter takes red; the linear one mixes about 0.56 red with 0.44 green.
    const uint32_t middle = Read(target).At(7, 3);
    if (filter == kFilterPoint) {
      EXPECT_EQ(middle, kRed);
    } else {
      const uint32_t red = (middle >> 16) & 0xFF, green = (middle >> 8) & 0xFF;
      // The limits are wide, since the check is that both colours contribute and not how exactly
      // they are weighted.
      EXPECT_TRUE(red > 0x40 && red < 0xC0 && green > 0x40 && green < 0xC0) << Hex(middle);
    }
  }
}

// ---------------------------------------------- programs and constants

TEST_F(GlDeviceTest, RegisterFilesReachTheProgramsWhole) {
  // The last register of each file: vc[255] moves the quad, pc[223] colours it.
  PixelShader* ps = PixelProgram("#version 330 core\nvoid main() { qv_color = pc[223]; }\n");
  // Register 0 still scales positions to the target; the move in register 255 is added before
  // that, in pixels.
  VertexShader* vs = VertexProgram(R"(#version 330 core
layout(location = 0) in vec3 position;
void main() {
  vec2 p = position.xy + vc[255].xy;
  gl_Position = vec4(p.x * vc[0].x - 1.0, 1.0 - p.y * vc[0].y, position.z, 1.0);
}
)");
  Surface* target = FreshTarget();
  const float move[4] = {8, 0, 0, 0}, green[4] = {0, 1, 0, 1};
  ASSERT_EQ(device_->SetVertexShaderConstantF(255, move, 1), GfxResult::kOk);
  ASSERT_EQ(device_->SetPixelShaderConstantF(223, green, 1), GfxResult::kOk);
  // Two registers from 255 would reach 256, and 224 is the first one past the pixel file. Both
  // must be refused as a whole, since the draw below still needs the values set before.
  EXPECT_EQ(device_->SetVertexShaderConstantF(255, move, 2), GfxResult::kInvalidCall);
  EXPECT_EQ(device_->SetPixelShaderConstantF(224, green, 1), GfxResult::kInvalidCall);
  const auto quad = Quad(0, 0, 8, 8, 0);
  device_->SetStreamSource(0, Vertices(quad.data(), quad.size() * sizeof(ColorVertex)), 0,
                           sizeof(ColorVertex));
  device_->SetVertexDeclaration(color_layout_);
  device_->SetVertexShader(vs);
  device_->SetPixelShader(ps);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kOk);
  Image image = Read(target);
  // The quad covers columns 0 to 7 before the move and 8 to 15 after it. Black at 3 and green at
  // 11 show that both registers arrived.
  EXPECT_EQ(image.At(3, 3), kBlack);
  EXPECT_EQ(image.At(11, 3), kGreen);
}

TEST_F(GlDeviceTest, VertexProgramsReadTheirOwnSamplers) {
  // The texture on vertex sampler 2 colours the quad; pixel stage 1 holds
  // another texture that the vertex program must not see.
  Texture* green = Texture32(1, 1, {kGreen});
  Texture* red = Texture32(1, 1, {kRed});
  // textureLod names the level explicitly, because a vertex program has no screen derivatives from
  // which to choose one.
  VertexShader* vs = VertexProgram(R"(#version 330 core
layout(location = 0) in vec3 position;
out vec4 v_color;
void main() {
  gl_Position = vec4(position.x * vc[0].x - 1.0, 1.0 - position.y * vc[0].y, position.z, 1.0);
  v_color = textureLod(vs1, vec2(0.5), 0.0);
}
)");
  Surface* target = FreshTarget();
  // Vertex samplers share SetTexture with the pixel stages and are numbered from kVertexSampler0,
  // so vs1 is that plus 1. If the offset were lost, the red texture on stage 1 would be read.
  ASSERT_EQ(device_->SetTexture(kVertexSampler0 + 1, green), GfxResult::kOk);
  ASSERT_EQ(device_->SetTexture(1, red), GfxResult::kOk);
  EXPECT_EQ(device_->SetTexture(kVertexSampler0 + kVertexSamplerCount, green), GfxResult::kInvalidCall);
  const auto quad = Quad(0, 0, 8, 8, 0);
  device_->SetStreamSource(0, Vertices(quad.data(), quad.size() * sizeof(ColorVertex)), 0,
                           sizeof(ColorVertex));
  device_->SetVertexDeclaration(color_layout_);
  device_->SetVertexShader(vs);
  device_->SetPixelShader(color_ps_);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kOk);
  EXPECT_EQ(Read(target).At(3, 3), kGreen);
}

TEST_F(GlDeviceTest, ProgramsThatFailMakeDrawsFailAndAreReportedOnce) {
  struct Case {
    const char* name;
    const char* vs;
    const char* ps;
    // A part of the message expected in the error output. The varying mismatch compiles in both
    // halves, as vec4 and vec3 only meet when the programs are linked.
    const char* log;
  } cases[] = {
      {"vertex syntax", "#version 330 core\nvoid main() { gl_Position = vec4(1.0) }\n", kColorPs,
       "does not compile"},
      {"pixel syntax", kScreenVs, "#version 330 core\nvoid main() { qv_color = nothing; }\n",
       "does not compile"},
      {"varying mismatch", kScreenVs,
       "#version 330 core\nin vec3 v_color;\nvoid main() { qv_color = vec4(v_color, 1.0); }\n",
       "do not link"},
  };
  for (const Case& c : cases) {
    // Called for its effects: the draws need a bound target, and the surface itself is not read.
    FreshTarget();
    const auto quad = Quad(0, 0, 8, 8, kRed);
    device_->SetStreamSource(0, Vertices(quad.data(), quad.size() * sizeof(ColorVertex)), 0,
                             sizeof(ColorVertex));
    device_->SetVertexDeclaration(color_layout_);
    device_->SetVertexShader(VertexProgram(c.vs));
    device_->SetPixelShader(PixelProgram(c.ps));
    ::testing::internal::CaptureStderr();
    // The same pair is drawn twice inside the captured output, so a second attempt has to fail as
    // the first did but without another report.
    const GfxResult first = device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2);
    const GfxResult second = device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, GfxResult::kInvalidCall) << c.name;
    EXPECT_EQ(second, GfxResult::kInvalidCall) << c.name;
    size_t reports = 0;
    // Counts the occurrences by searching again from one character after the previous hit.
    for (size_t at = log.find(c.log); at != std::string::npos; at = log.find(c.log, at + 1)) ++reports;
    EXPECT_EQ(reports, 1u) << c.name << ":\n" << log;
  }
  // A draw without a pixel program has nothing to run; a good pair still draws.
  Surface* target = FreshTarget();
  // The vertex buffer and layout are still bound from the last case, so the missing pixel program
  // is the reason for the refusal.
  device_->SetPixelShader(nullptr);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kInvalidCall);
  ASSERT_EQ(DrawColored(Quad(0, 0, 8, 8, kRed)), GfxResult::kOk);
  EXPECT_EQ(Read(target).At(3, 3), kRed);
}

TEST_F(GlDeviceTest, ViewportPlacesTheDrawingAndANewTargetResetsIt) {
  Surface* target = FreshTarget();
  // The screen program maps the whole target; a viewport of the right half
  // squeezes that into it.
  ASSERT_EQ(device_->SetViewport(Viewport{8, 0, 8, 8, 0.0f, 1.0f}), GfxResult::kOk);
  // The quad spans clip space from -1 to 1, which the viewport lays over columns 8 to 15.
  ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, kRed)), GfxResult::kOk);
  Image image = Read(target);
  EXPECT_EQ(image.At(7, 3), kBlack);
  EXPECT_EQ(image.At(8, 3), kRed);
  EXPECT_EQ(image.At(15, 3), kRed);

  Surface* other = FreshTarget();  // the viewport is the whole target again
  ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, kRed)), GfxResult::kOk);
  EXPECT_EQ(Read(other).At(0, 0), kRed);
}

// ----------------------------------------------------------------- threads

TEST_F(GlDeviceTest, ResourcesMadeOnAnotherThreadAreDrawnOnTheContextThread) {
  Texture* texture = nullptr;
  VertexBuffer* vb = nullptr;
  VertexShader* vs = nullptr;
  PixelShader* ps = nullptr;
  VertexDeclaration* decl = nullptr;
  // The worker has no GL context, yet creating, locking and filling resources must succeed. A
  // failed ASSERT in here only leaves the lambda, so the pointers are checked again after the
  // join.
  std::thread worker([&] {
    const auto quad = TexQuad(0, 0, kWidth, kHeight);
    ASSERT_EQ(device_->CreateVertexBuffer(quad.size() * sizeof(TexVertex), 0, MemoryPool::kManaged, &vb),
              GfxResult::kOk);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), GfxResult::kOk);
    std::memcpy(p, quad.data(), quad.size() * sizeof(TexVertex));
    ASSERT_EQ(vb->Unlock(), GfxResult::kOk);
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, PixelFormat::kA8R8G8B8, MemoryPool::kManaged, &texture),
              GfxResult::kOk);
    uint32_t pitch = 0;
    ASSERT_EQ(texture->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
    std::memcpy(p, &kGreen, 4);
    ASSERT_EQ(texture->UnlockRect(0), GfxResult::kOk);
    ASSERT_EQ(device_->CreateVertexShader(kScreenVs, sizeof(kScreenVs), &vs), GfxResult::kOk);
    ASSERT_EQ(device_->CreatePixelShader(kTexturePs, sizeof(kTexturePs), &ps), GfxResult::kOk);
    ASSERT_EQ(device_->CreateVertexDeclaration(kTexLayout, &decl), GfxResult::kOk);
  });
  // The join makes the worker's writes to the pointers visible here and ends its use of the device
  // before drawing begins.
  worker.join();
  ASSERT_TRUE(texture && vb && vs && ps && decl);

  Surface* target = FreshTarget();
  device_->SetStreamSource(0, vb, 0, sizeof(TexVertex));
  device_->SetVertexDeclaration(decl);
  device_->SetVertexShader(vs);
  device_->SetPixelShader(ps);
  device_->SetTexture(0, texture);
  // The first draw with these objects. Green shows that the vertices, the texel and both programs
  // reached GL on this thread.
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::kTriangleList, 0, 2), GfxResult::kOk);
  EXPECT_EQ(Read(target).At(7, 3), kGreen);

  // Released elsewhere once the device lets go: their GL objects are
  // deleted at the next GL call here.
  device_->SetStreamSource(0, nullptr, 0, 0);
  // The bindings are emptied first, so that the releases on the other thread give up the last
  // references.
  device_->SetTexture(0, nullptr);
  device_->SetVertexShader(nullptr);
  device_->SetPixelShader(nullptr);
  device_->SetVertexDeclaration(nullptr);
  // The objects were not kept by the fixture, so this is the one release for each of them.
  std::thread([&] {
    for (GfxObject* o : std::initializer_list<GfxObject*>{texture, vb, vs, ps, decl}) o->Release();
  }).join();
  ASSERT_EQ(device_->Clear(kClearTarget, kBlack, 1.0f, 0), GfxResult::kOk);
  // Drawing again with the fixture's own programs shows that the deletion did not disturb what is
  // still in use.
  ASSERT_EQ(DrawColored(Quad(0, 0, 8, 8, kRed)), GfxResult::kOk);
  EXPECT_EQ(Read(target).At(3, 3), kRed);
}

TEST_F(GlDeviceTest, GlCallsOffTheContextThreadAreRefusedUntilItIsHandedOver) {
  Texture* texture = nullptr;
  Surface* target = FreshTarget(&texture);
  std::thread([&] {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(device_->Clear(kClearTarget, kRed, 1.0f, 0), GfxResult::kInvalidCall);
    // The helper also fills a vertex buffer and sets bindings, which is allowed without the
    // context; the refusal comes from the draw itself. The thread is joined before anything else
    // touches the fixture, so its list is not used by two threads at once.
    EXPECT_EQ(DrawColored(Quad(0, 0, 8, 8, kRed)), GfxResult::kInvalidCall);
    EXPECT_EQ(device_->ReadPixels(target, &pixels, &w, &h), GfxResult::kInvalidCall);
    EXPECT_EQ(device_->Present(), GfxResult::kInvalidCall);
  }).join();
  // Still the black of FreshTarget, so the refused clear and draw had no effect.
  EXPECT_EQ(Read(target).At(3, 3), kBlack);

  // Handed over: the other thread draws, then gives the context back.
  device_->ReleaseContext();
  // A GL context can be current on one thread at a time. This thread released it above, and the
  // worker must release it again before it ends, or the acquire after the join could not succeed.
  std::thread([&] {
    device_->AcquireContext();
    EXPECT_EQ(device_->Clear(kClearTarget, kBlue, 1.0f, 0), GfxResult::kOk);
    EXPECT_EQ(DrawColored(Quad(0, 0, 8, 8, kRed)), GfxResult::kOk);
    device_->ReleaseContext();
  }).join();
  device_->AcquireContext();
  Image image = Read(target);
  // Column 3 lies in the worker's red quad and column 12 shows its blue clear, so both calls
  // reached the same target.
  EXPECT_EQ(image.At(3, 3), kRed);
  EXPECT_EQ(image.At(12, 3), kBlue);
}

// ------------------------------------------------------- present, reset

TEST_F(GlDeviceTest, PresentAnswersAnInjectedResultOnce) {
  // Injecting kOk is included, as it must not upset the following call. Each later value is
  // answered once, and the next Present is normal again.
  for (GfxResult r : {GfxResult::kOk, GfxResult::kDeviceLost, GfxResult::kOutOfVideoMemory,
                      GfxResult::kDriverInternalError}) {
    device_->InjectPresentResult(r);
    EXPECT_EQ(device_->Present(), r);
    EXPECT_EQ(device_->Present(), GfxResult::kOk);
  }
}

TEST_F(GlDeviceTest, ResetResizesTheBackBufferAndRestoresTheCooperativeLevel) {
  EXPECT_EQ(device_->TestCooperativeLevel(), GfxResult::kOk);
  // Stands in for a lost device: the level is reported as set until Reset brings it back to kOk.
  device_->SetCooperativeLevel(GfxResult::kDeviceNotReset);
  EXPECT_EQ(device_->TestCooperativeLevel(), GfxResult::kDeviceNotReset);

  PresentParameters params;
  params.back_buffer_width = 32;
  params.back_buffer_height = 12;
  params.back_buffer_format = PixelFormat::kX8R8G8B8;
  ASSERT_EQ(device_->Reset(params), GfxResult::kOk);
  EXPECT_EQ(device_->TestCooperativeLevel(), GfxResult::kOk);
  // Asked for after Reset, because the size of the back buffer changes there.
  Surface* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(&back), GfxResult::kOk);
  Keep(back);
  EXPECT_EQ(back->GetDesc().width, 32u);
  EXPECT_EQ(back->GetDesc().height, 12u);
  Surface* current = nullptr;
  ASSERT_EQ(device_->GetRenderTarget(0, &current), GfxResult::kOk);
  // The same object as back, but obtained with a second reference, so it is recorded a second
  // time.
  Keep(current);
  EXPECT_EQ(current, back);

  // The whole new back buffer is drawn into.
  UseTarget(back);
  ASSERT_EQ(device_->Clear(kClearTarget, kBlack, 1.0f, 0), GfxResult::kOk);
  // The quad is larger than the old 16 x 8 buffer. Its far corner (31, 11) turns red only if the
  // viewport grew as well.
  ASSERT_EQ(DrawColored(Quad(0, 0, 32, 12, kRed)), GfxResult::kOk);
  Image image = Read();
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 12u);
  EXPECT_EQ(image.At(0, 0), kRed);
  EXPECT_EQ(image.At(31, 11), kRed);
  EXPECT_EQ(device_->Present(), GfxResult::kOk);
}

}  // namespace

// One program writes render targets 0 and 1 at once; target 1 is copied
// onto a third surface with point filtering; a one-float texture reads its
// value in red, 0 in green and blue and 1 in alpha. The device reports at
// least what the GL 3.3 minimum gives.
TEST_F(GlDeviceTest, ProgramsWriteSeveralTargetsAndSurfacesCopy) {
  DeviceCaps caps;
  ASSERT_EQ(device_->GetDeviceCaps(&caps), GfxResult::kOk);
  // Four targets and a width of 1024 are lower bounds that a driver may exceed, while the two
  // texture unit counts must match exactly.
  EXPECT_GE(caps.simultaneous_render_targets, 4u);
  EXPECT_EQ(caps.pixel_texture_units, 8u);
  EXPECT_EQ(caps.vertex_texture_units, 4u);
  EXPECT_GE(caps.max_texture_width, 1024u);

  // The second output exchanges red and blue, so a red quad leaves blue in target 1 and a mix-up
  // of the two outputs would be seen.
  constexpr char kTwoPs[] = R"(#version 330 core
in vec4 v_color;
void main() { qv_color = v_color; qv_color1 = vec4(v_color.b, v_color.g, v_color.r, 1.0); }
)";
  PixelShader* two = PixelProgram(kTwoPs);
  Surface* second = nullptr;
  Surface* copy = nullptr;
  Target(kWidth, kHeight, &second);
  Target(kWidth, kHeight, &copy);
  // FreshTarget comes last because it binds slot 0 and sets the scale; the other two surfaces were
  // only created.
  Surface* first = FreshTarget();
  ASSERT_EQ(device_->SetRenderTarget(1, second), GfxResult::kOk);
  ASSERT_EQ(device_->SetDepthStencilSurface(nullptr), GfxResult::kOk);
  ASSERT_EQ(DrawColored(Quad(0, 0, kWidth, kHeight, kRed), PrimitiveType::kTriangleList, two),
            GfxResult::kOk);
  Surface* bound = nullptr;
  ASSERT_EQ(device_->GetRenderTarget(1, &bound), GfxResult::kOk);
  EXPECT_EQ(bound, second);
  // GetRenderTarget hands out a reference, given back here at once instead of being kept.
  bound->Release();
  // Slot 1 may be emptied, and a query then answers kNotAvailable. Slot 0 must always hold a
  // surface, and kMaxRenderTargets is the first slot that does not exist.
  ASSERT_EQ(device_->SetRenderTarget(1, nullptr), GfxResult::kOk);
  EXPECT_EQ(device_->GetRenderTarget(1, &bound), GfxResult::kNotAvailable);
  EXPECT_EQ(device_->SetRenderTarget(0, nullptr), GfxResult::kInvalidCall);
  EXPECT_EQ(device_->SetRenderTarget(kMaxRenderTargets, second), GfxResult::kInvalidCall);
  ASSERT_EQ(device_->StretchRect(second, copy, kFilterPoint), GfxResult::kOk);
  EXPECT_EQ(Read(first).At(3, 3), kRed);
  EXPECT_EQ(Read(second).At(3, 3), kBlue);
  // Reads the far corner, so a copy of just part of the surface would not pass.
  EXPECT_EQ(Read(copy).At(kWidth - 1, kHeight - 1), kBlue);

  Texture* one = nullptr;
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, PixelFormat::kR32F, MemoryPool::kManaged, &one),
            GfxResult::kOk);
  Keep(one);
  void* p = nullptr;
  uint32_t pitch = 0;
  ASSERT_EQ(one->LockRect(0, &p, &pitch, 0), GfxResult::kOk);
  const float half = 0.5f;
  std::memcpy(p, &half, 4);
  one->UnlockRect(0);
  FreshTarget();
  ASSERT_EQ(DrawTextured(one, TexQuad(0, 0, kWidth, kHeight)), GfxResult::kOk);
  // Read has no argument and takes the target that FreshTarget bound above.
  const uint32_t got = Read().At(2, 2);
  // 0.5 * 255 is 127.5, so the driver may round to 0x7F or 0x80, and both are accepted.
  EXPECT_TRUE(got == 0xFF800000u || got == 0xFF7F0000u) << std::hex << got;
}
