#pragma once
// The model-particle kind (FxModel): every particle draws one whole model
// of the effect data. It writes no vertices; at creation it finds its
// model and lists, per model part, a draw block, a vertex-buffer and an
// index-buffer request and the parts' texture requests on the tree's
// device-request list, and every frame each particle becomes one instance
// record in its node's arrays. Its one attribute of its own is the
// orientation, a 3 x 3 matrix built by a draw step; its texture layers end
// in texture matrices.
#include <array>
#include <cstdint>

#include "effect/kinds/fx_kind_builders.h"

struct FxBuildContext;
struct FxEmitterNode;
struct FxGatherFrame;
struct FxVertexBuffer;
struct FxIndexBuffer;

// One particle as the renderer draws it: a row-vector world matrix (the
// orientation rows, each followed by 0, then the world position and 1), the
// colour, and both texture layers' transforms and colour scales. The last
// word is neither written nor read.
struct FxModelInstance {
  float world[16];
  float colour[4];
  float translation[2][2];  // t0, t1 of layer 0, then of layer 1
  float axes[2][4];         // ux, uy, vx, vy of layer 0, then of layer 1
  float colour_scales[2][4];
  float reserved;
};
static_assert(sizeof(FxModelInstance) == 164);

// The nine words a model draw block hands the renderer as one block.
struct FxModelParams {
  uint32_t word = 0;
  uint32_t a[3] = {0, 0, 0};
  float float_a = 0.0f;
  uint32_t b[3] = {0, 0, 0};
  float float_b = 0.0f;
};

struct FxModelDrawItem;

// One per node, the description's kind block. Per-part arrays hold, for
// each part, where the renderer stores what it made of that part's
// requests.
struct FxModelDrawBlock {
  FxModelDrawItem* draw_items = nullptr;  // one per particle under the writer flag, else one
  uint32_t item_count = 0;
  uint32_t buffers = 0;  // draw buffers
  FxModelParams params;
  FxModelInstance** instance_arrays = nullptr;  // per draw buffer: particle capacity records
  uint32_t** order_lists = nullptr;             // per draw buffer: particle capacity indices
  const void* model = nullptr;
  uint32_t** draw_block_results = nullptr;
  FxVertexBuffer*** vertex_buffer_results = nullptr;
  FxIndexBuffer*** index_buffer_results = nullptr;
  FxTextureBinding* textures1 = nullptr;
  FxTextureBinding* textures2 = nullptr;
};

// What a model draw entry names: everything the renderer needs to draw
// `count` instances of the model in the order the order list gives.
struct FxModelDrawItem {
  const void* model = nullptr;
  const FxDrawDesc* description = nullptr;
  FxVertexBuffer** const* vertex_buffer_results = nullptr;
  FxIndexBuffer** const* index_buffer_results = nullptr;
  const FxModelInstance* instances = nullptr;
  const uint32_t* order = nullptr;
  uint32_t count = 0;
  uint32_t* const* draw_block_results = nullptr;
  const float* parameters = nullptr;  // the description's draw parameters
  const FxModelParams* model_parameters = nullptr;
  const FxTextureBinding* textures1 = nullptr;
  const FxTextureBinding* textures2 = nullptr;
};

// The draw-block code of model particles.
constexpr uint32_t kFxModelKindCode = 4;

// The model the record's modelName names in the scope's model table (the
// whole name hashed, a leading at sign included; the entry the lower-bound
// search finds, taken without comparing its hash); null when there is no
// table, no name, the search runs past the end, the entry holds no model
// or the model fails its check.
const void* FxModelFindModel(const FxBuildContext* args, const uint8_t* record);

FX_KIND_BUILDER_DECLS(Model)

// The orientation selector, 1 to 15 (never 0, 2 or 4), from orientMode,
// orientSubMode and the build flags (B first, then C); and each layer's
// texture-matrix selector, 1 to 8: 1, plus 4 when its scale word is 0,
// plus 1 when its rotation word is 0, plus 2 when its offset word is 0.
uint32_t FxModelSelectOrientation(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxModelSelectTexMatrix1(const FxStepBuildContext* context, const uint8_t* record);
uint32_t FxModelSelectTexMatrix2(const FxStepBuildContext* context, const uint8_t* record);

// Values 10 to 15 keep, per particle, the previous world position and the
// unit travel direction (zero while it stands still).
constexpr uint32_t kFxModelDirectionBytes = 24;
void FxModelDirectionInit(FxStepContext* context);
void FxModelDirectionUpdate(FxStepContext* context);

// The orientation draw steps, by selector value 1 to 3 and 5 to 15; each
// writes the context's model_matrix. Values 10 to 15 give the all-zero
// matrix while the particle does not move.
void FxModelOrientEmitter(FxStepContext* context);
void FxModelOrientRotation(FxStepContext* context);
void FxModelOrientCameraPlane(FxStepContext* context);
void FxModelOrientFaceCamera(FxStepContext* context);
void FxModelOrientAwayCamera(FxStepContext* context);
void FxModelOrientFaceView(FxStepContext* context);
void FxModelOrientAwayView(FxStepContext* context);
void FxModelOrientAxisBillboard(FxStepContext* context);
void FxModelOrientTravelEmitter(FxStepContext* context);
void FxModelOrientTravelXyz(FxStepContext* context);
void FxModelOrientTravelZxy(FxStepContext* context);
void FxModelOrientTravelEmitterFacing(FxStepContext* context);
void FxModelOrientTravelXyzFacing(FxStepContext* context);
void FxModelOrientTravelZxyFacing(FxStepContext* context);

// The orientation rows, values 1 to 15 (value 4 has no step).
extern const std::array<FxStepRow, 15> kFxModelOrientationRows;

// The instance record of the particle the context has just run its draw
// list for, at `world_position`; its last word is left alone.
void FxModelWriteInstance(FxModelInstance* out, const FxStepContext* context, const float* world_position);

// The writers. Each fills the instance records and the order list of the
// frame's draw buffer and appends one draw entry of kind 4 naming a draw
// item: plain (cycle and list order), sorted (by rising depth key) and
// single-particle (the particle the frame's value names, with its own item
// and order entry). Without a model draw block, for a buffer
// index past the node's buffers or without room for the entry they write
// nothing.
void FxModelWriteA(FxGatherFrame* frame, void* node);
void FxModelWriteB(FxGatherFrame* frame, void* node);
void FxModelWriteOneA(FxGatherFrame* frame, void* node);
void FxModelWriteOneB(FxGatherFrame* frame, void* node);
void FxModelWriteSortedA(FxGatherFrame* frame, void* node);
void FxModelWriteSortedB(FxGatherFrame* frame, void* node);

// The model kind's vertex function: it writes nothing.
uint8_t* FxModelNoVertices(uint8_t* out, FxStepContext* context);

extern const FxKindBuilders kFxModelBuilders;
