#pragma once
// The renderer's entry points that the device, the frame composite and the
// shell call: error flags, set-up and release, blend and shader kind
// switches, screen quads, the shader package and the text state. Each is
// defined by the graphics file that owns its data.
#include <cstddef>
#include <cstdint>

// Render error flags: bit 0 is the video-memory shortage. The display
// thread clears them at the start of its drawing; draws and presents set
// bit 0; the window thread reads it.
void ClearRenderErrorFlags();
void SetRenderErrorBit(int bit);
bool GetRenderErrorBit(int bit);

// Render start-up and the default states of a frame.
void InitRender();
void ResetRenderStates();
// Forgets the cached texture bindings and states, so the next setters reach
// the device (render targets changed).
void ForgetTextureBindings();
void SetMipLodBias(float bias);

// 2D drawing of the frame composite.
int GetBlendPresetBank();
void SetBlendPresetBank(int bank);
void SetShaderKind(int kind);
void SetBlendMode(int kind);
// A vertex of screen drawing (graphics/draw/sprite.h draws lists of them).
struct ScreenVertex {
  float x, y, z;  // fractions of the target
  float u, v;
  float r, g, b, a;
};
// Binds the main colour target as the texture of stage 0 for the composite.
void BindMainTextureForComposite();

// The shader control around the draw callbacks of a frame.
void ShaderControlBeginDraw();
void ShaderControlEndDraw();
// Releases the shader bank's programs, the vertex declarations and screen
// drawing's own program (engine shut-down, before the device goes).
void ReleaseShaders();
// The defaults of the game's shader parameters; makes the game's shader
// control the current one.
void SetDefaultShaderParams();
// Hands the shader package (a whole file in memory; null: none) to the
// game's shader control, and builds the shader bank from it.
void SetShaderPackage(const uint8_t* data, size_t size);
void ReloadShaders();

// Text state and fonts.
void InitTextState();
void ReleaseFonts();
