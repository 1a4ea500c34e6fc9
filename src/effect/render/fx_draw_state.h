#pragma once
// The effect renderer's draw submission: the pending draw state the
// runtime fills field by field before each draw, the copy of what was last
// sent to the device (so unchanged streams, programs, textures, sampler and
// render states are not sent again), the setters and the two draws.
//
// Calling order within a pass: FxRendererBeginScene; per draw the setters,
// then FxDraw or FxDrawIndexed; FxEndScene, then FxRendererReset.
#include <cstdint>

namespace qv::gfx {
class Device;
class VertexBuffer;
class IndexBuffer;
class Texture;
class VertexShader;
class PixelShader;
class VertexDeclaration;
}  // namespace qv::gfx

struct FxRenderer;
struct FxVertexBuffer;
struct FxIndexBuffer;
struct FxProgram;

inline constexpr uint32_t kFxSamplerStages = 3;

// What the next draw uses; all zero after a reset.
struct FxDrawState {
  uint32_t vertex_count = 0;  // also the vertex range of an indexed draw; 0 draws nothing
  uint32_t index_count = 0;
  FxVertexBuffer* vertex_buffer = nullptr;
  uint32_t stride = 0;
  uint32_t offset = 0;        // bytes to the first vertex
  uint32_t buffer_index = 0;  // which of the record's two buffers
  FxIndexBuffer* index_buffer = nullptr;
  int32_t base_vertex = 0;
  FxProgram* program = nullptr;
  const float* vertex_constants = nullptr;  // from c0
  uint32_t vertex_constant_bytes = 0;
  const float* pixel_constants = nullptr;  // from c1
  uint32_t pixel_constant_bytes = 0;
  qv::gfx::Texture* textures[kFxSamplerStages] = {};  // null keeps the stage's texture
  uint32_t address_modes[kFxSamplerStages] = {};      // 0 clamp, 1 wrap, other mirror
  uint32_t filters[kFxSamplerStages] = {};            // 0 point, other linear with mips
  uint32_t primitive = 0;                             // 0 points, 1 list, 2 strip
  uint32_t wireframe = 0;
  uint32_t cull_mode = 0;  // 0 none, 1 clockwise, other counter-clockwise
  uint32_t blend_mode = 0;
  uint32_t depth_func = 0;
  uint32_t alpha_func = 0;
  float alpha_ref = 0.0f;
  uint8_t depth_write = 0;
};

// What was last sent to the device.
struct FxAppliedState {
  uint32_t vertex_count = 0;
  FxVertexBuffer* vertex_buffer = nullptr;
  uint32_t stride = 0;
  uint32_t offset = 0;
  uint32_t buffer_index = 0;
  FxIndexBuffer* index_buffer = nullptr;
  FxProgram* program = nullptr;
  qv::gfx::Texture* textures[kFxSamplerStages] = {};
  uint32_t address_modes[kFxSamplerStages] = {};
  uint32_t filters[kFxSamplerStages] = {};
  uint32_t wireframe = 0;
  uint32_t cull_mode = 0;
  uint32_t blend_mode = 0;
  uint32_t depth_func = 0;
  uint32_t alpha_func = 0;
  float alpha_ref = 0.0f;
  uint8_t depth_write = 0;
};

// What one draw did: elements submitted (vertices, or indices of an
// indexed draw; 0 when nothing was drawn), textures and programs bound.
struct FxDrawStats {
  uint32_t elements = 0;
  uint32_t textures = 0;
  uint32_t programs = 0;
};

// The setters, which store into the pending state only, are inline in
// fx_renderer.h: a draw calls about twenty of them.

// Apply the pending state, then draw non-indexed (triangle list, strip, or
// point sprites) or indexed (list or strip; points draw nothing). Nothing
// is drawn without a device, vertices, a vertex buffer or a program. A draw
// whose vertices or indices run past their buffers is refused before the
// device sees it and counted in the renderer's refused_draws. Stats may be
// null.
void FxDraw(FxRenderer* renderer, FxDrawStats* stats);
void FxDrawIndexed(FxRenderer* renderer, FxDrawStats* stats);

// A program's device objects (the buffers' are in fx_renderer.h).
qv::gfx::VertexShader* FxProgramVertexShader(const FxProgram* program);
qv::gfx::PixelShader* FxProgramPixelShader(const FxProgram* program);
qv::gfx::VertexDeclaration* FxProgramDeclaration(const FxProgram* program);
