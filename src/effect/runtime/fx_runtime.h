#pragma once
// The effect runtime's flat interface. It owns no memory, textures, models
// or effect data: it asks the host through FxHostCallbacks (set the hooks,
// then FxInit once). It keeps one render context with the scene parameters
// and statistics, caches the effect data and models it obtained by name with
// reference counts, and creates effect instances from effect data and
// releases them. It takes no locks: one thread at a time.
#include <cstdint>

#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_list.h"
#include "effect/runtime/fx_tree.h"
#include "system/vector_math.h"

struct FxRenderer;
namespace qv::gfx {
class Device;
}

struct FxSceneParams {
  Matrix44 view{};
  Matrix44 projection{};
  int32_t viewport_width = 0;
  int32_t viewport_height = 0;
  float near_plane = 1.0f;
  float far_plane = 10000.0f;
  float field_of_view = 45.0f;  // vertical, degrees
  float light_direction[3] = {-1.0f, -1.0f, 0.2f};
  float light_colour[3] = {0.6f, 0.6f, 0.6f};
  float ambient_colour[3] = {0.3f, 0.3f, 0.3f};
  float fog_colour[3] = {0.1f, 0.1f, 0.1f};
  float fog_start = 0.0f;
  float fog_end = 1.0f;
  float global_scale = 1.0f;
  void* scene_texture = nullptr;      // bound where an effect names "@backbuffer0"
  void* soft_edge_texture = nullptr;  // sampler stage 2 for materials that ask for it
};

// Live particles of node types 2 to 7 (index type - 2) and group emission
// events at the last update; then what the draws accumulate until the frame
// reset; the buffer byte totals, which FxGetStats computes.
struct FxRenderStats {
  uint32_t live[6] = {};
  uint32_t group_emissions = 0;
  uint32_t elements_drawn = 0;
  uint32_t textures_bound = 0;
  uint32_t programs_bound = 0;
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  uint32_t draw_calls = 0;
};

// One name of the effect-data or model cache; the entry holds its own copy
// of the name.
struct FxCacheEntry {
  FxLink link;
  // The next entry of its bucket in the cache's index.
  FxCacheEntry* bucket_next = nullptr;
  uint32_t hash = 0;
  int32_t count = 0;
  const char* name = nullptr;
  void* data = nullptr;
  uint32_t size = 0;  // as the host gave it
  uint32_t user = 0;
};

// A cache's entries by hash, chained through the entries themselves so that
// the index takes no memory of its own: a look-up walks one bucket, not the
// cache. A cache holds at most one entry per hash (an entry is added only
// after a look-up missed).
struct FxCacheIndex {
  static constexpr uint32_t kBuckets = 256;
  FxCacheEntry* buckets[kBuckets] = {};
};

struct FxInstance;

// What the host writes before each update and draw.
struct FxInstanceParams {
  float time_step = 1.0f;  // seconds
  uint8_t stop = 0;        // 1: stop emitting
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // Euler angles, radians
  float scale[3] = {1.0f, 1.0f, 1.0f};
  Matrix44* matrix = nullptr;  // null: position, rotation and scale
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  FxInstance* runtime = nullptr;  // the runtime's part; the host never touches it
};

constexpr int kFxInstanceNameBytes = 128;

struct FxInstance {
  FxInstanceParams params;
  uint32_t draw_buffer_index = 0;
  char name[kFxInstanceNameBytes] = {};
  FxLink link;
  FxInstanceTree tree;
  Matrix44 own_matrix{};
  // The cache entry taken for the instance's own name, released with it.
  FxCacheEntry* own_entry = nullptr;
};

struct FxRenderContext {
  FxSceneParams scene;
  FxRenderStats stats;
  FxLink instances;
  FxLink effect_cache;
  FxLink model_cache;
  FxCacheIndex effect_index;
  FxCacheIndex model_index;
  void* archive = nullptr;
  uint32_t archive_size = 0;
  uint32_t archive_user = 0;
  FxRenderer* renderer = nullptr;
  FxHostCallbacks hooks;
  FxSceneParams captured[2];
  uint32_t capture_index = 0;
  uint8_t double_buffered = 0;
};

struct FxInitSettings {
  uint32_t instance_capacity = 0;  // not used
  uint8_t double_buffered = 0;
  void* adapter = nullptr;
  qv::gfx::Device* device = nullptr;
};

// The one context, made at first use.
FxRenderContext* FxContext();

bool FxInit(const FxInitSettings& settings);
void FxTerminate();
FxSceneParams* FxGetContext();
void FxBeginScene();
// Double-buffered mode: the current parameters go to the captured slot of
// the capture index, which flips; answers the new index.
uint32_t FxCaptureSceneParams();
const FxRenderStats* FxGetStats();
void FxResetStats();
// Zeroes the draw counters and the fourth live-particle counter.
void FxResetFrameStats();

// A new instance of the named effect, its data obtained from the effect
// cache or the host unless given (with its size), or null.
FxInstanceParams* FxCreateResourceByName(const char* name, void* data, uint32_t size);
// A new instance of the given data of `size` bytes, or null.
FxInstanceParams* FxCreateResource(const char* name, void* data, uint32_t size);
// Null is ignored.
void FxReleaseResource(FxInstanceParams* params);
void FxReleaseDeviceObjects(FxInstanceParams* params);
void FxRestoreDeviceObjects(FxInstanceParams* params);
const char* FxInstanceName(const FxInstanceParams* params);
float FxInstanceViewDepth(const FxInstanceParams* params);
const uint8_t* FxInstanceResourceTable(const FxInstanceParams* params);
void FxCopyInstanceParams(FxInstanceParams* destination, const FxInstanceParams* source);
bool FxInstanceIsFinished(const FxInstanceParams* params);
// The per-frame update: stop handling, placement from the matrix or from
// position, rotation and scale, the tree update, its counters into the
// statistics, and in double-buffered mode the gathering.
void FxInstanceUpdate(FxInstanceParams* params);
// Restarts the tree and clears the stop request.
void FxStartInstance(FxInstanceParams* params);
// Single-buffered: gathers into the half of the draw buffer index and flips
// it (in a joined run, into the run's stream instead; see
// FxBeginJoinedDraws); double-buffered: takes the capture index. The pass's
// draw list is then ready for drawing.
void FxInstanceDraw(FxInstanceParams* params);
// Gathers with the instance's vertex-buffer half locked (no buffer: no
// vertices).
void FxGatherInstance(FxInstance* instance, const Matrix44* view, const Matrix44* projection);

// A cache's entry of that hash after putting it in hash order, or null.
FxCacheEntry* FxCacheFind(FxLink* cache, uint32_t hash);
