#pragma once
// The OpenGL 3.3 core device: the device interface realised over a GL
// context that SDL creates on the game window (with SDL's offscreen video
// driver this is an EGL context on Mesa's software renderer, so tests draw
// headless and read the pixels back).
//
// Conventions. Callers write programs, vertices and textures the way the
// device interface's model expects them; the differences from GL are
// handled here and nowhere else:
// - Clip depth runs 0..1 (0 near). With ARB_clip_control the clip volume
//   is set to 0..1; without it the vertex epilogue maps z to 2z - w.
// - Matrices are the programs' business: constant registers reach the
//   programs exactly as set.
// - Image origin: v = 0 is the top row, both in textures filled through
//   LockRect (row 0 of the data is the top) and in render targets sampled
//   later. Every render target is a texture stored top row first: the
//   vertex epilogue negates clip y, so GL's row 0 is the top of the
//   picture. Viewports and read-backs therefore count rows from the top,
//   as callers do.
// - The back buffer is such a texture too, of the size the present
//   parameters give, so it follows the same rules as every other target,
//   can be read back after Present, and keeps its size where the window
//   system cannot resize the window's own framebuffer (the offscreen
//   driver). Present copies it onto the window's framebuffer, turned the
//   right way up and stretched to the window's size, then swaps.
// - Pixel centres: pixel (x, y) covers [x, x + 1) x [y, y + 1) of the
//   target, its centre at (x + 0.5, y + 0.5), as in GL. Direct3D 9 puts
//   pixel centres on whole coordinates, so screen-space drawing written
//   for it lands half a pixel off and blurs under linear filtering unless
//   every caller corrects for it; the game's drawers do not, so the device
//   keeps GL's rule and a quad over clip -1..1 covers the target exactly,
//   texel i of a w-wide texture landing on pixel i.
// - Culling names the winding that is culled as it is seen in the picture
//   (rows top first): kCullClockwise culls triangles that run clockwise on
//   screen, for every target alike. Clockwise triangles are the front
//   faces (gl_FrontFacing).
// - Alpha test runs in the pixel program's epilogue: the colour's alpha,
//   as an 8-bit value, is compared with kAlphaRef by kAlphaFunc and the
//   pixel is discarded when the comparison fails.
// - Points are sized by the vertex program (gl_PointSize, in pixels, 1
//   unless it writes one), then clamped to kPointSizeMin..kPointSizeMax and
//   to the largest size GetDeviceCaps reports. Every point is a sprite
//   whose texture coordinates the pixel program finds in gl_PointCoord,
//   whatever kPointSpriteEnable says. The point-scale states are kept but
//   change nothing: programs size their points.
// - Render targets 1 to 3 are further colour attachments of the same
//   framebuffer; pixel programs write them through qv_color1 .. qv_color3.
//   StretchRect is a framebuffer blit.
// - Clear fills the viewport, whatever the write masks. The interface sets
//   no scissor rectangle, so kScissorTestEnable clips to the whole target.
//   ReadPixels reads render-target surfaces (the back buffer included).
//
// Programs (CreateVertexShader / CreatePixelShader) are GLSL source text
// of "#version 330 core". The device adds, after the #version line:
// - vertex programs: `uniform vec4 vc[256];` (SetVertexShaderConstantF)
//   and `uniform sampler2D vs0;` .. `vs3;` (SetTexture and SetSamplerState
//   with kVertexSampler0 + 0..3);
// - pixel programs: `uniform vec4 pc[224];` (SetPixelShaderConstantF),
//   `uniform sampler2D s0;` .. `s7;` (texture units 0..7, SetTexture and
//   SetSamplerState with sampler 0..7), and the colour output
//   `layout(location = 0) out vec4 qv_color;` which the program writes
//   instead of declaring an output of its own (and qv_color1 .. qv_color3
//   at locations 1 .. 3 for render targets 1 .. 3).
// The program's main() runs inside the device's own main (vertex: the
// epilogue above; pixel: the alpha test). Vertex inputs are declared with
// explicit locations by declaration usage and usage index:
//   POSITION0 0, BLENDWEIGHT0 1, BLENDINDICES0 2, NORMAL0 3, COLOR0 4,
//   COLOR1 5, TEXCOORD0..5 6..11, PSIZE0 12, FOG0 13, TANGENT0 14,
//   BINORMAL0 15
// (sixteen locations, the most every GL 3.3 driver offers). A declaration
// using any other usage, or kUDec3 / kDec3N (whose fourth component GL
// cannot supply as 1), is refused. Every element reaches the program as
// floats (kUByte4 as 0..255); kColor elements are four bytes in B, G, R, A
// memory order, read as normalised r, g, b, a. A program pair is
// compiled and linked at its first draw and kept; one that fails makes
// every draw with it fail with kInvalidCall, and its log is written to
// stderr once.
//
// Threads. A GL context is current on one thread at a time:
// - The thread that creates the device holds the context. ReleaseContext()
//   on the holder gives it up; AcquireContext() on another thread waits
//   until it is free and takes it. The engine hands it over between its
//   drawing thread and the thread that composes and presents.
// - Clear, DrawPrimitive, DrawIndexedPrimitive, Present and ReadPixels use
//   GL and must run on the holder; on any other thread they do nothing
//   and answer kInvalidCall.
// - Creating, locking, unlocking and releasing resources never touches GL
//   and may happen on any thread: each resource keeps a CPU copy, and the
//   holder creates the GL object and uploads what changed when it first
//   uses it (binding it for a draw, or drawing into it). GL objects of
//   resources released off the holder are deleted at the holder's next
//   GL call. A resource being locked while the holder draws is drawn with
//   its previous contents.
// - State setters (render, sampler and texture states, bindings,
//   constants, viewport, targets) touch no GL either; they belong to the
//   thread that draws with them. Reset touches no GL and resizes the
//   window, so it runs on the window's thread.
#include <string>

#include "platform/gfx/gfx_device.h"
#include "platform/window/window.h"

namespace qv::gfx {

// The GL device's own operations, for tests and tools.
class GlDevice : public Device {
 public:
  // Results to answer instead of kOk: the next Present (which then shows
  // nothing), and every TestCooperativeLevel until the next Reset.
  virtual void InjectPresentResult(GfxResult r) = 0;
  virtual void SetCooperativeLevel(GfxResult r) = 0;
  // The window's own framebuffer, rows top first (0xAARRGGBB): what the
  // last Present put on screen, where the window system keeps it after the
  // swap (the offscreen driver does). For tests of Present.
  virtual GfxResult ReadWindowPixels(std::vector<uint32_t>* argb, uint32_t* width, uint32_t* height) = 0;
};

// Display modes of the window's display, and devices on the window.
class GlAdapter final : public Adapter {
 public:
  explicit GlAdapter(platform::WindowHandle window);

  // Display modes are reported in kX8R8G8B8; modes SDL cannot size are
  // left out.
  GfxResult GetDisplayMode(DisplayMode* out) override;
  std::vector<DisplayMode> ListModes(PixelFormat format) override;
  // Creates a 3.3 core context on the window (params.device_window when
  // set) and a GlDevice over it; the calling thread holds the context.
  // Failure answers kNotAvailable, with the reason in LastError() and on
  // stderr.
  GfxResult CreateDevice(const PresentParameters& params, Device** out) override;
  const std::string& LastError() const { return error_; }

  // Devices created afterwards ignore ARB_clip_control and map depth in
  // the vertex epilogue, as on drivers without it (tests cover both).
  void DisableClipControl(bool disable) { no_clip_control_ = disable; }

 private:
  platform::WindowHandle window_;
  std::string error_;
  bool no_clip_control_ = false;
};

}  // namespace qv::gfx
