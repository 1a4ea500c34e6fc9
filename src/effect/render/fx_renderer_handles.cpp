// The device objects the renderer's records hold, for the draw
// submission: the buffer slots of the buffer records are the device's
// buffers, and a program holds its shaders and declaration.
#include "effect/render/fx_draw_state.h"
#include "effect/render/fx_renderer.h"
#include "platform/gfx/gfx_device.h"

qv::gfx::Device* FxRendererDevice(const FxRenderer* renderer) {
  return renderer != nullptr ? static_cast<qv::gfx::Device*>(renderer->device) : nullptr;
}

qv::gfx::VertexBuffer* FxVertexBufferDeviceHandle(const FxVertexBuffer* buffer, uint32_t index) {
  if (buffer == nullptr || index > 1) return nullptr;
  return static_cast<qv::gfx::VertexBuffer*>(buffer->buffers[index]);
}

qv::gfx::IndexBuffer* FxIndexBufferDeviceHandle(const FxIndexBuffer* buffer) {
  return buffer != nullptr ? static_cast<qv::gfx::IndexBuffer*>(buffer->buffer) : nullptr;
}

qv::gfx::VertexShader* FxProgramVertexShader(const FxProgram* program) {
  return program != nullptr ? program->vertex_shader : nullptr;
}

qv::gfx::PixelShader* FxProgramPixelShader(const FxProgram* program) {
  return program != nullptr ? program->pixel_shader : nullptr;
}

qv::gfx::VertexDeclaration* FxProgramDeclaration(const FxProgram* program) {
  return program != nullptr ? program->declaration : nullptr;
}
