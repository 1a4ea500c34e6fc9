#pragma once
// The effect renderer: the allocator it was created with, the adapter and
// device handles and four keyed lists of reference-counted records (vertex
// buffers, index buffers, texture references, programs), and the draw
// state it sends to the device (fx_draw_state.h). Records are taken from
// the allocator; their buffers are default-pool device objects, which do
// not survive a device reset, so their owners release and make them again
// around one.
#include <cstdint>

#include "effect/render/fx_draw_state.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_list.h"
#include "platform/gfx/gfx_device.h"

struct FxRenderer;

// The header every record begins with.
struct FxResourceHeader {
  FxRenderer* owner = nullptr;
  uint32_t key = 0;
  int32_t count = 0;
  void* extra = nullptr;  // textures: the host's handle
  FxLink link;
};

struct FxVertexBuffer {
  FxResourceHeader header;
  // A dynamic record writes one while the device may still read the other.
  qv::gfx::VertexBuffer* buffers[2] = {nullptr, nullptr};
  uint32_t bytes = 0;     // of each buffer
  uint8_t is_static = 0;  // 1: one buffer filled once; 0: two dynamic ones
};

struct FxIndexBuffer {
  FxResourceHeader header;
  qv::gfx::IndexBuffer* buffer = nullptr;
  uint32_t bytes = 0;
  uint32_t index_size = 0;  // bytes per index of the buffer's format: 2 or 4
};

struct FxTextureRef {
  FxResourceHeader header;
  qv::gfx::Texture* texture = nullptr;  // the host's, never released here
};

struct FxProgram {
  FxResourceHeader header;
  qv::gfx::VertexShader* vertex_shader = nullptr;
  qv::gfx::PixelShader* pixel_shader = nullptr;
  qv::gfx::VertexDeclaration* declaration = nullptr;
};

struct FxRenderer {
  FxAllocator* allocator = nullptr;
  void* adapter = nullptr;  // kept, not used
  qv::gfx::Device* device = nullptr;
  uint8_t applied_valid = 0;  // 0: the next draw sends every state
  FxDrawState pending;
  FxAppliedState applied;
  uint32_t refused_draws = 0;  // draws whose sources ran past their buffers
  FxLink vertex_buffers;
  FxLink index_buffers;
  FxLink textures;
  FxLink programs;
};

// The setters store into the pending state only.
inline void FxSetVertexSource(FxRenderer* renderer, FxVertexBuffer* buffer, uint32_t offset,
                              uint32_t buffer_index) {
  renderer->pending.vertex_buffer = buffer;
  renderer->pending.offset = offset;
  renderer->pending.buffer_index = buffer_index;
}
inline void FxSetStride(FxRenderer* renderer, uint32_t stride) { renderer->pending.stride = stride; }
inline void FxSetVertexCount(FxRenderer* renderer, uint32_t count) { renderer->pending.vertex_count = count; }
inline void FxSetIndexSource(FxRenderer* renderer, FxIndexBuffer* buffer, int32_t base_vertex) {
  renderer->pending.index_buffer = buffer;
  renderer->pending.base_vertex = base_vertex;
}
inline void FxSetIndexCount(FxRenderer* renderer, uint32_t count) { renderer->pending.index_count = count; }
inline void FxSetPrimitive(FxRenderer* renderer, uint32_t primitive) {
  renderer->pending.primitive = primitive;
}
inline void FxSetProgram(FxRenderer* renderer, FxProgram* program) { renderer->pending.program = program; }
inline void FxSetVertexConstants(FxRenderer* renderer, const float* constants, uint32_t bytes) {
  renderer->pending.vertex_constants = constants;
  renderer->pending.vertex_constant_bytes = bytes;
}
inline void FxSetPixelConstants(FxRenderer* renderer, const float* constants, uint32_t bytes) {
  renderer->pending.pixel_constants = constants;
  renderer->pending.pixel_constant_bytes = bytes;
}
inline void FxSetTexture(FxRenderer* renderer, uint32_t stage, qv::gfx::Texture* texture) {
  if (stage < kFxSamplerStages) renderer->pending.textures[stage] = texture;
}
inline void FxSetAddressMode(FxRenderer* renderer, uint32_t stage, uint32_t mode) {
  if (stage < kFxSamplerStages) renderer->pending.address_modes[stage] = mode;
}
inline void FxSetFilter(FxRenderer* renderer, uint32_t stage, uint32_t filter) {
  if (stage < kFxSamplerStages) renderer->pending.filters[stage] = filter;
}
inline void FxSetWireframe(FxRenderer* renderer, uint32_t wireframe) {
  renderer->pending.wireframe = wireframe;
}
inline void FxSetCullMode(FxRenderer* renderer, uint32_t mode) { renderer->pending.cull_mode = mode; }
inline void FxSetBlendMode(FxRenderer* renderer, uint32_t mode) { renderer->pending.blend_mode = mode; }
inline void FxSetDepthFunc(FxRenderer* renderer, uint32_t func) { renderer->pending.depth_func = func; }
inline void FxSetDepthWrite(FxRenderer* renderer, uint8_t enable) { renderer->pending.depth_write = enable; }
inline void FxSetAlphaTest(FxRenderer* renderer, uint32_t func, float reference) {
  renderer->pending.alpha_func = func;
  renderer->pending.alpha_ref = reference;
}

// Null when the allocator answers nothing.
FxRenderer* FxRendererCreate(FxAllocator* allocator);
// Stores both handles; true only when both are set.
bool FxRendererInit(FxRenderer* renderer, void* adapter, qv::gfx::Device* device);
// One reference dropped from every record (vertex buffers, index buffers,
// programs, textures), records at zero destroyed; then the renderer freed.
// Null is ignored.
void FxRendererDestroy(FxRenderer* renderer);
// The same drop over the four lists, keeping the renderer.
void FxRendererReleaseAll(FxRenderer* renderer);
void FxRendererBeginScene(FxRenderer* renderer);
// Ends the device scene; nothing without a device.
void FxEndScene(FxRenderer* renderer);
// Zeroes the pending and applied states and marks the applied state
// invalid, so the next draw sends every state.
void FxRendererReset(FxRenderer* renderer);

// Creation needs a device; every failure leaves nothing behind.
FxVertexBuffer* FxCreateStaticVertexBuffer(FxRenderer* renderer, uint32_t key, const void* data,
                                           uint32_t bytes);
FxVertexBuffer* FxCreateDynamicVertexBuffer(FxRenderer* renderer, uint32_t key, uint32_t bytes);
// index_size 2 or 4; null data fails.
FxIndexBuffer* FxCreateIndexBuffer(FxRenderer* renderer, uint32_t key, uint32_t count, uint32_t index_size,
                                   const void* data);
// A null texture fails; the host handle is kept as the extra word.
FxTextureRef* FxCreateTextureRef(FxRenderer* renderer, uint32_t key, qv::gfx::Texture* texture,
                                 void* host_handle);
// The whole device buffer of that index, locked with discard, to write
// into; null when the record has no such buffer or the lock fails.
void* FxLockVertexBuffer(FxVertexBuffer* buffer, uint32_t index);
void FxUnlockVertexBuffer(FxVertexBuffer* buffer, uint32_t index);
// The list is put in key order first; null when no record has the key.
FxTextureRef* FxFindTexture(FxRenderer* renderer, uint32_t key);
FxProgram* FxFindProgram(FxRenderer* renderer, uint32_t key);
// Null is ignored; a count of 0 destroys at once, otherwise one reference
// is dropped and the record destroyed at zero.
void FxReleaseVertexBuffer(FxVertexBuffer* buffer);
void FxReleaseIndexBuffer(FxIndexBuffer* buffer);
void FxReleaseTextureRef(FxTextureRef* texture);
void FxProgramRelease(FxProgram* program);

// Bytes held by the buffer lists (a dynamic record counts both buffers).
uint32_t FxRendererVertexBytes(const FxRenderer* renderer);
uint32_t FxRendererIndexBytes(const FxRenderer* renderer);

// The device objects behind the records, for the draws; null for a null
// record or a buffer index the record lacks.
inline qv::gfx::VertexBuffer* FxVertexBufferDevice(const FxVertexBuffer* buffer, uint32_t index) {
  return buffer != nullptr && index < 2 ? buffer->buffers[index] : nullptr;
}
inline qv::gfx::IndexBuffer* FxIndexBufferDevice(const FxIndexBuffer* buffer) {
  return buffer != nullptr ? buffer->buffer : nullptr;
}
inline qv::gfx::Texture* FxTextureRefDevice(const FxTextureRef* texture) {
  return texture != nullptr ? texture->texture : nullptr;
}

// The device values behind the renderer's numbering, for draws that set
// device states themselves: the comparison of depth function 1..8 and of
// alpha-test function 1..6 (0 outside), the alpha reference byte, and
// blend mode 1..6 sent (other modes turn blending off).
uint32_t FxDepthCompare(uint32_t function);
uint32_t FxAlphaCompare(uint32_t function);
uint32_t FxAlphaRefByte(float reference);
void FxSendBlendMode(qv::gfx::Device* device, uint32_t mode);
