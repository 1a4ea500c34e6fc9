#pragma once
// The builder set of the FxQuadA kind (camera-facing quads of six vertices
// per particle, one or two texture layers) and the writer selectors of every
// kind.
#include <array>
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxBuildContext;
struct FxEmitterNode;

// A quad vertex: position and colour word, then 24 bytes per texture layer.
constexpr uint32_t kFxQuadVertexBytes = 16;
constexpr uint32_t kFxQuadLayerVertexBytes = 24;

// Where a quad kind keeps what its draw builders read, and the kind code of
// its draw block.
struct FxQuadDrawFields {
  uint16_t texture_name1, texture_name2, second_layer_mode;
  uint16_t tex_setting1a, tex_setting1b, tex_setting2a, tex_setting2b;
  uint16_t blend_mode, depth_func, alpha_func, alpha_ref;
  uint16_t alpha_test, cull_back, depth_write, draw_byte, depth_sort;
  std::array<uint16_t, 9> draw_params;
  uint32_t kind_code;
};

// The builders both quad kinds share, over a kind's fields. The texture
// layers a quad draws with: 0 when the first layer has no name; 1 when the
// second-layer word is 0; else 2 when the second layer has a name and 0
// when it has none.
uint32_t FxQuadKindTextureCount(const FxBuildContext* args, const uint8_t* record, const FxQuadDrawFields& f);
// Adds the estimate counters for `total` particles of `vertex_size` bytes
// a vertex; the two sort arrays' bytes when the kind sorts by depth.
uint32_t FxQuadKindAccountMemory(FxBuildContext* args, const uint8_t* record, uint32_t total,
                                 uint32_t vertex_size, const FxQuadDrawFields& f);
// Six vertices of `vertex_size` bytes a particle; the draw block is taken
// before the textures are bound, and a failed take fails the description.
bool FxQuadKindDescribeDraw(FxBuildContext* args, const uint8_t* record, FxDrawDesc* desc,
                            uint32_t vertex_size, const FxQuadDrawFields& f);
// The render states and draw parameters from a kind's fields; the alpha
// function is 7 while the alpha test is off.
void FxDescribeDrawStates(FxDrawDesc* desc, const uint8_t* record, const FxQuadDrawFields& f);
void FxQuadKindBindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record,
                            const FxQuadDrawFields& f);

uint32_t FxQuadATextureCount(const FxBuildContext* args, const uint8_t* record);

// A draw block and its request node take this much of the table region.
uint64_t FxDrawBlockBytes();

// What the quad and point kinds count alike: the particles, one emitter,
// the vertex bytes at `particle_bytes` a particle, one draw entry (one per
// particle under the writer flag) and a draw block; answers the bytes of
// the two sort arrays when depth_sort is set.
uint32_t FxAccountEmitterDraw(FxBuildContext* args, uint64_t particle_bytes, uint32_t total,
                              uint8_t depth_sort);
// The two sort arrays of the node's particle capacity when depth_sort is
// set; false when a take fails.
bool FxAllocSortBuffers(FxBuildContext* args, uint8_t depth_sort, FxEmitterNode* node);

FX_KIND_BUILDER_DECLS(QuadA)
// The UV-transform index of a layer: 1, plus 4 when its scale word is 0,
// plus 1 when its rotation word is 0, plus 2 when its offset word is 0.
uint32_t FxQuadASelectUvTransform1(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxQuadASelectUvTransform2(const FxStepBuildContext* context, const uint8_t* record);
void FxQuadABindTextures(FxTextureBinding* bindings, FxBuildContext* args, const uint8_t* record);
// The address of the new block's result word; null when the table region
// is too short (nothing is taken then).
uint32_t* FxQuadAAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint8_t byte_arg);
// The same for any kind: the block carries the kind's code (0 FxQuadB,
// 1 FxQuadA, 2 FxPoint).
uint32_t* FxAllocDrawBlock(FxBuildContext* args, const uint8_t* record, uint32_t kind_code, uint8_t byte_arg);
// One texture layer from a name of the record: a leading at sign sets the
// at flag and is left out of the name; the slot is the resource word of the
// texture table entry that the lower-bound search over name hashes finds
// (taken without comparing its hash), null when none is found.
void FxBindTextureLayer(FxTextureBinding* binding, const FxBuildContext* args, const uint8_t* name,
                        uint32_t word_a, uint32_t word_b);

// The vertex functions for 0, 1 and 2 texture layers (16 + 24 x n bytes per
// vertex): the particle's camera-facing quad.
uint8_t* FxQuadAQuadVertices0(uint8_t* out, FxStepContext* context);
uint8_t* FxQuadAQuadVertices1(uint8_t* out, FxStepContext* context);
uint8_t* FxQuadAQuadVertices2(uint8_t* out, FxStepContext* context);

extern const FxKindBuilders kFxQuadABuilders;

// Writer selectors: the single-particle writer when the writer flag is set,
// else the sorted writer for a record with its depthSort byte set, else the
// plain writer (the trail's: the subdividing writer when its subdivision
// test holds, else the plain one). Each records its choice in the node.
FxWriterFn FxQuadASelectWriterA(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxQuadASelectWriterB(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxQuadBSelectWriterA(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxQuadBSelectWriterB(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxPointSelectWriterA(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxPointSelectWriterB(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxModelSelectWriterA(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxModelSelectWriterB(FxEmitterNode* node, uint8_t writer_flag);
FxWriterFn FxTrailSelectWriterA(FxEmitterNode* node);
FxWriterFn FxTrailSelectWriterB(FxEmitterNode* node);
