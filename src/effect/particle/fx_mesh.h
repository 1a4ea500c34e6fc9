#pragma once
// The model node (FxMesh, type 5): one model placed whole in an effect. No
// particles and no emission: at creation it asks the effects core for its
// model through a request on the instance's device-request list; every
// frame it takes its transform and colour from its parent (a group
// particle in copy A, the instance root in copy B, which is white), counts
// its life down and, when drawn, hands one draw entry of kind 5 that points
// at its draw block.
#include <cstdint>

#include "effect/runtime/fx_nodes.h"

// blend is meshBlend when meshBlendSet is set, else 7; bytes are 0,
// meshRenderByte and meshBlendSet.
struct FxMeshRenderWords {
  uint32_t word_a = 0;
  uint32_t word_b = 0;
  uint32_t blend = 0;
  float value = 0.0f;
  uint8_t bytes[3] = {0, 0, 0};
};

// The texture named by the record, without a leading at sign (which sets
// at_flag); slot is the resource word of the texture table entry found.
struct FxMeshTexture {
  const void* name = nullptr;
  const void* slot = nullptr;
  uint32_t present = 0;  // 1 when the record names a texture
  uint32_t word = 0;     // meshTextureWord, when named
  uint8_t at_flag = 0;
};

// What a kind-5 draw entry points at.
struct FxMeshDrawBlock {
  const uint8_t* record = nullptr;
  const void* model = nullptr;  // the handle the request was given
  // Rows 0 to 2 the scaled rotation (column 3 zero), row 3 the position
  // and 1.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float scale = 0.0f;
  float elapsed = 0.0f;  // time units since the last draw
  uint8_t updated = 0;
  uint8_t first_draw = 0;
  const FxMeshTexture* texture = nullptr;
  const FxMeshRenderWords* render = nullptr;
};

struct FxMeshNode {
  const uint8_t* record = nullptr;
  const void* parent = nullptr;  // FxGroupParticle (copy A) or FxRootNode (copy B)
  FxMeshDrawBlock block;
  FxMeshRenderWords render;
  FxMeshTexture texture;
  const void* const* handle_slot = nullptr;  // null: no request was made
  float elapsed = 0.0f;
  float life_left = 0.0f;  // time units
  uint8_t finished = 0;
  uint8_t updated = 0;
  uint8_t first_draw = 0;
};

// Always true: without room in the draw region the node makes no request
// and never draws.
bool FxMeshNodeCreate(void* node, const uint8_t* record, FxBuildContext* context);
void FxMeshNodeInit(FxMeshNode* node);
void FxMeshNodeTrigger(void* node, const void* source);
void FxMeshNodeSimulate(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxMeshNodeSimulateA(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxMeshNodeDraw(void* node, const uint8_t* record, FxGatherFrame* frame);
void FxMeshNodeReset(void* node, const uint8_t* record, void* zero);
bool FxMeshNodeIsFinished(void* node, const uint8_t* record, void* zero);
// 0: counts one draw entry, the two model-node counts and the draw-region
// bytes of its request.
int32_t FxMeshNodeAccountMemory(const uint8_t* record, FxBuildContext* context);
// meshTime2 + meshTime3.
uint32_t FxMeshDataDuration(const uint8_t* record, FxBuildContext* context = nullptr);

// The model node's by-type row: no Emit, GatherSorted, stop or geometry.
FxNodeTypeRow FxMeshNodeTypeRow();
