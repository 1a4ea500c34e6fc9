#pragma once
// Render states: a cache of the states set often, so that a setter reaches
// the device only when the value changes; the ten blend presets every
// shader variant is drawn with; depth, cull, alpha-test and stencil
// setters; the viewport; the default states of a frame and the 2D drawing
// states; submitting a draw from the dynamic vertex buffer; and the render
// error flags through which a video-memory shortage reaches the window
// thread.
//
// Index arguments are trusted: depth and stencil functions and stencil
// operations 0..7, cull modes 0..2, presets 0..9.
#include <cstdint>

#include "graphics/renderer.h"
#include "platform/gfx/gfx_device.h"

// Depth and stencil function index i is compare function i + 1: 0 never,
// 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal,
// 7 always. Cull index i is cull mode i + 1: 0 none, 1 clockwise, 2
// counter-clockwise. Stencil operation index i is operation i + 1: 0 keep,
// 1 zero, 2 replace, 3 increment clamped, 4 decrement clamped, 5 invert,
// 6 increment wrapping, 7 decrement wrapping.
constexpr int kZFuncAlways = 7;

// Marks the sampler states of the eight stages, the seven blend states,
// the alpha-test enable and the bound vertex declaration unknown.
void InvalidateRenderCache();
// Marks depth function, cull mode, depth write and the five stencil values
// unknown.
void ForgetDepthStencilCache();

// The seven blend states of the preset where they differ from the cache,
// the alpha-test enable where it differs, and separate alpha blending on
// (every call).
void SetBlendPreset(int preset, int alpha_test);

void SetZFunc(int index);
int GetZFunc();  // the cached index, -1 unknown
void SetZWrite(bool on);
void SetCullMode(int index);

// The alpha-test reference is a fraction 0..1; the device gets it as the
// nearest 8-bit value. These setters always reach the device and do not
// update the alpha-test enable cached by SetBlendPreset.
void SetAlphaTestRef(float fraction);
float GetAlphaTestRef();
void SetAlphaTestEnable(bool on);
void ResetAlphaTest();

// Stencil: SetStencilOps stores the pending function and operations,
// ApplyStencil gives them to the device with the stencil reference value.
void SetStencilOps(int function, int fail, int depth_fail, int pass);
void ApplyStencil();
void SetStencilRef(int value);
void SetStencilFunc(int function, int fail, int depth_fail, int pass);
void SetStencilEnable(bool on);
// Reference value 0; pending (always, keep, keep, zero); applied.
void ResetStencil();
// The stencil reference value that ApplyStencil, ResetStencil and
// SetBlendMode give to the device (the UI overlay flag writes it).
void SetStencilRefValue(uint8_t value);
uint8_t GetStencilRefValue();

// Which sprite shader the sprite drawers use (0..12); set by SetBlendMode.
int GetSpriteKind();
// The kind alone, without the 2D states of SetBlendMode.
void SetSpriteKind(int kind);

// Draws from the bound stream 0. Kinds: 0 triangle strip, 1 triangle list,
// 2 triangle fan, 3 point list (drawn without indices), 4 line list, 5 line
// strip. count is the index (or point) count; the vertex range is last -
// first + 1 when last > first, else count. The device's result goes to
// *result when given; true when the device accepted the draw. A
// video-memory shortage sets render error bit 0.
bool DrawBufferPrimitives(int kind, qv::gfx::IndexBuffer* indices, int count, qv::gfx::GfxResult* result,
                          int first, int last);
