// A program's device objects, for the draw submission: its shaders and
// vertex declaration.
#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "platform/gfx/gfx_device.h"

qv::gfx::VertexShader* FxProgramVertexShader(const FxProgram* program) {
  return program != nullptr ? program->vertex_shader : nullptr;
}

qv::gfx::PixelShader* FxProgramPixelShader(const FxProgram* program) {
  return program != nullptr ? program->pixel_shader : nullptr;
}

qv::gfx::VertexDeclaration* FxProgramDeclaration(const FxProgram* program) {
  return program != nullptr ? program->declaration : nullptr;
}
