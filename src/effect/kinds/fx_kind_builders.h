#pragma once
// What every particle kind supplies to the shared emitter: eight builders
// that size its memory, build its step lists, describe how it draws and pick
// its vertex function, in one fixed slot order; the draw description they
// fill; and the kind's writer selectors.
#include <cstddef>
#include <cstdint>

#include "effect/particle/steps/fx_steps.h"

struct FxBuildContext;
struct FxGatherFrame;
struct FxEmitterNode;
struct FxProgram;

// One texture layer of a draw description. A cleared binding has both
// pointers null and both bytes 0.
struct FxTextureBinding {
  const void* name = nullptr;  // without its leading at sign; null: no layer
  const void* slot = nullptr;  // the texture holder's resource word; null: not found
  uint32_t word_a = 0;
  uint32_t word_b = 0;
  uint8_t at_flag = 0;  // a texture the renderer provides itself
  uint8_t requested = 0;
};

// How an emitter node's particles are drawn; filled once at creation, read
// by the writers and the renderer, holding no per-frame data.
struct FxDrawDesc {
  uint32_t blend_mode = 0;
  uint32_t depth_func = 0;
  uint32_t alpha_func = 0;
  float alpha_ref = 0.0f;
  uint8_t cull_back = 0;
  uint8_t depth_write = 0;
  uint8_t alpha_test = 0;
  float draw_params[9] = {};
  uint32_t draw_param_word = 0;
  uint8_t draw_param_byte = 0;
  FxTextureBinding textures[2];
  uint32_t primitive = 0;  // 0 points, 1 triangle list, 2 vertex pairs
  uint32_t vertex_size = 0;
  uint32_t vertices_per_particle = 0;
  uint32_t* draw_block_result = nullptr;
  void* kind_block = nullptr;
};

// A draw block, completed by the renderer after creation: it stores the
// render object it prepares for the node into `result`. Linked into the
// tree's device-request list as a request of kind kFxRequestProgram.
struct FxDrawBlock {
  uint32_t kind = 0;  // 1 FxQuadA, 0 FxQuadB, 2 FxPoint, 4 FxModel
  const uint8_t* record = nullptr;
  const void* model = nullptr;  // FxModel: the model, and which of its parts
  uint32_t part = 0;
  uint32_t byte_arg = 0;
  uint32_t result = 0;
  FxProgram* program = nullptr;  // the renderer's shared program, or none
};

// The program of the draw block whose `result` field is at `result`; null
// for none.
inline FxProgram* FxDrawBlockProgram(const uint32_t* result) {
  if (result == nullptr) return nullptr;
  const auto* block = reinterpret_cast<const FxDrawBlock*>(reinterpret_cast<const char*>(result) -
                                                           offsetof(FxDrawBlock, result));
  return block->program;
}

// Writes one particle's vertices; answers the address after them.
using FxVertexFn = uint8_t* (*)(uint8_t* out, FxStepContext* context);
// A node's writer: walks its listed particles (or, the single-particle
// writer, the one the frame's `value` names) and appends its draw entry.
using FxWriterFn = void (*)(FxGatherFrame* frame, void* node);

struct FxKindBuilders {
  uint32_t (*account_memory)(FxBuildContext* args, const uint8_t* record, uint32_t cycle_capacity,
                             uint32_t total) = nullptr;
  bool (*describe_draw)(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                        uint32_t particle_capacity) = nullptr;
  uint32_t (*geometry_size)(const uint8_t* record, const FxDrawDesc* desc, uint32_t cycles,
                            uint32_t count) = nullptr;
  void (*count_steps)(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record) = nullptr;
  uint32_t (*record_size)(FxStepBuildContext* context, const uint8_t* record) = nullptr;
  void (*build_steps)(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record) = nullptr;
  FxVertexFn (*select_vertex_function)(FxBuildContext* args, const uint8_t* record,
                                       const FxDrawDesc* desc) = nullptr;
  bool (*alloc_sort_buffers)(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node) = nullptr;
};

// Declares the eight builders of kind K in slot order: Fx<K>AccountMemory,
// DescribeDraw, GeometrySize, CountSteps, RecordSize, BuildSteps,
// SelectVertexFunction and AllocSortBuffers.
#define FX_KIND_BUILDER_DECLS(K)                                                                      \
  uint32_t Fx##K##AccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t cycle_capacity, \
                                uint32_t total);                                                      \
  bool Fx##K##DescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,             \
                           uint32_t particle_capacity);                                               \
  uint32_t Fx##K##GeometrySize(const uint8_t* record, const FxDrawDesc* desc, uint32_t cycles,        \
                               uint32_t count);                                                       \
  void Fx##K##CountSteps(FxStepCounts* counts, FxStepBuildContext* context, const uint8_t* record);   \
  uint32_t Fx##K##RecordSize(FxStepBuildContext* context, const uint8_t* record);                     \
  void Fx##K##BuildSteps(FxStepLists* lists, FxStepBuildContext* context, const uint8_t* record);     \
  FxVertexFn Fx##K##SelectVertexFunction(FxBuildContext* args, const uint8_t* record,                 \
                                         const FxDrawDesc* desc);                                     \
  bool Fx##K##AllocSortBuffers(FxBuildContext* args, const uint8_t* record, FxEmitterNode* node);

// Which writer a selector chose.
// kSubdivided: the trail writer that inserts points at bends.
enum class FxWriterChoice : uint8_t { kNone, kPlain, kSorted, kSingle, kSubdivided };
