/*
 * Draws screen-space triangle strips with a small built-in program and rebinds the main texture
 * for the composite. DrawScreenVertices gets the program from EnsureScreenProgram, which builds it
 * on first use and keeps it in g_screen together with its device, and then streams converted
 * vertices through a locked dynamic buffer. ReleaseScreenProgram empties g_screen, so a later draw
 * builds the program again.
 */
#include "graphics/sprite.h"

#include <cstring>

#include "graphics/render_state.h"
#include "graphics/shader_bank.h"
#include "graphics/texture_binding.h"
#include "system/device.h"

namespace {

using qv::gfx::DeclType;
using qv::gfx::DeclUsage;
using qv::gfx::GfxResult;

// Screen drawing's own program, which needs no shader package: a textured,
// coloured vertex already in clip space.
constexpr char kScreenVertexProgram[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 6) in vec2 uv;
layout(location = 4) in vec4 colour;
out vec2 v_uv;
out vec4 v_colour;
void main() {
  gl_Position = vec4(position, 1.0);
  v_uv = uv;
  v_colour = colour;
}
)";
constexpr char kScreenPixelProgram[] = R"(#version 330 core
in vec2 v_uv;
in vec4 v_colour;
void main() { qv_color = texture(s0, v_uv) * v_colour; }
)";

struct ScreenProgram {
  qv::gfx::Device* device = nullptr;
  qv::gfx::VertexShader* vs = nullptr;
  qv::gfx::PixelShader* ps = nullptr;
  qv::gfx::VertexDeclaration* layout = nullptr;
} g_screen;

struct ClipVertex {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};

bool EnsureScreenProgram(qv::gfx::Device* device) {
  if (g_screen.device == device && g_screen.vs != nullptr) return true;
  g_screen = ScreenProgram{};
  static const qv::gfx::VertexElement kLayout[] = {
      {0, 0, DeclType::kFloat3, 0, DeclUsage::kPosition, 0},
      {0, 12, DeclType::kFloat2, 0, DeclUsage::kTexCoord, 0},
      {0, 20, DeclType::kFloat4, 0, DeclUsage::kColor, 0},
      qv::gfx::kDeclEnd,
  };
  if (device->CreateVertexShader(kScreenVertexProgram, sizeof kScreenVertexProgram, &g_screen.vs) != GfxResult::kOk ||
      device->CreatePixelShader(kScreenPixelProgram, sizeof kScreenPixelProgram, &g_screen.ps) != GfxResult::kOk ||
      device->CreateVertexDeclaration(kLayout, &g_screen.layout) != GfxResult::kOk) {
    return false;
  }
  // Recorded only once all three objects exist, so a failed build is tried again at the next draw.
  g_screen.device = device;
  return true;
}

}  // namespace

void DrawScreenVertices(const ScreenVertex* vertices, int count) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr || vertices == nullptr || count < 3 || !EnsureScreenProgram(device)) return;
  DynamicVertexLock lock;
  if (!LockDynamicVertices(static_cast<uint32_t>(count) * sizeof(ClipVertex), &lock)) return;
  auto* out = static_cast<ClipVertex*>(lock.data);
  for (int i = 0; i < count; ++i) {
    const ScreenVertex& v = vertices[i];
    // Maps 0..1 with y pointing down to clip space with y pointing up: (0.25, 0.25) becomes (-0.5,
    // 0.5). Depth passes through unchanged.
    out[i] = ClipVertex{2.0f * v.x - 1.0f, -(2.0f * v.y - 1.0f), v.z, v.u, v.v, v.r, v.g, v.b, v.a};
  }
  lock.buffer->Unlock();
  ApplyBlendPresetOfShaderKind();
  device->SetVertexDeclaration(g_screen.layout);
  // The layout went straight to the device, so whatever declaration was remembered as bound no
  // longer holds.
  ForgetBoundVertexDeclaration();
  device->SetVertexShader(g_screen.vs);
  device->SetPixelShader(g_screen.ps);
  device->SetStreamSource(0, lock.buffer, lock.offset, sizeof(ClipVertex));
  // A strip of n vertices makes n - 2 triangles, which is why fewer than three were turned away
  // above.
  const GfxResult r = device->DrawPrimitive(qv::gfx::PrimitiveType::kTriangleStrip, 0, static_cast<uint32_t>(count - 2));
  if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
}

void BindMainTextureForComposite() {
  // The composite runs after the frame's drawing, on another thread: bind
  // anew whatever the cache remembers of stage 0.
  ForgetTextureBindings();
  BindTextureRecord(0, GetDefaultTexture0());
}

// The null checks allow a call before anything was built, and the reset keeps a second call from
// releasing twice.
void ReleaseScreenProgram() {
  if (g_screen.vs) g_screen.vs->Release();
  if (g_screen.ps) g_screen.ps->Release();
  if (g_screen.layout) g_screen.layout->Release();
  g_screen = ScreenProgram{};
}
