#pragma once
// The effect manager: the flat layer between the game's effect controller
// and the effect runtime. It owns what the runtime asks of its host (the
// arenas, the registries of effect data, textures and models, the host
// hooks), a fixed pool of 2048 instance slots each holding one runtime
// instance, the per-frame update with its sorted draw list, and the two
// draw passes with their camera, light and fog. A playing effect is known
// only by its handle, the index of its slot (-1 none).
//
// Threads: EffMgrUpdate runs on the update thread under the render lock,
// the scene setters, the frame flip and the draw passes on the drawing
// thread under the same lock. Play, stops, hides, pauses, speeds and
// matrices come from the update thread outside the lock while the drawing
// thread may draw the last update's list, so they only write the slot: a
// play's restart of its instance and a stop's unlinking wait for the next
// update, and the draw list carries its own copy of what the passes read.
// Registration and release run on the update thread while no pass draws.
#include <cstddef>
#include <cstdint>

#include "effect/eff_name_table.h"
#include "system/vector_math.h"

struct FxInstanceParams;
namespace qv::gfx {
class Device;
}

// What a play request hands to EffMgrPlay.
struct EffectPlacement {
  int32_t effect_id = -1;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};  // radians
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float colour[3] = {1.0f, 1.0f, 1.0f};
  float speed = 1.0f;
  int32_t group_key = 0;
  uint32_t sort_key = 0;
  void* attachment = nullptr;
  int32_t attachment_length = 0;
  uint8_t kind = 0;  // 1: stops that are not forced leave it playing
};

constexpr int kEffMgrSlotCount = 2048;
constexpr int kEffMgrAttachmentBytes = 64;

enum EffSlotFlags : uint32_t {
  kEffSlotPaused = 1,
  kEffSlotHidden = 2,
  kEffSlotOwnMatrix = 4,
};

struct EffectInstanceSlot {
  int32_t index = 0;
  int32_t effect_id = 0;
  int32_t sub_index = 0;
  float speed = 1.0f;
  EffectInstanceSlot* next = nullptr;
  EffectInstanceSlot* previous = nullptr;
  uint8_t registered = 0;
  uint8_t active = 0;
  uint8_t one_shot = 0;
  uint8_t linked = 0;           // on the active list (a stop may have cleared active)
  uint8_t restart_pending = 0;  // played since the last update
  Matrix44 matrix{};
  uint32_t flags = 0;
  int32_t pass = 0;
  EffectPlacement placement;
  int32_t arena = -1;
  uint8_t attachment_block[kEffMgrAttachmentBytes] = {};
  FxInstanceParams* instance = nullptr;
};

// One arena description: the block, its bytes and its descriptor count.
struct EffMgrArenaInfo {
  void* block = nullptr;
  std::size_t size = 0;
  int32_t descriptor_count = 0;
};

struct EffMgrInitInfo {
  void* adapter = nullptr;
  qv::gfx::Device* device = nullptr;
  void* default_textures[2] = {nullptr, nullptr};
  int32_t screen_height = 0;
  int32_t screen_width = 0;
  EffMgrArenaInfo arena;
};

struct EffMgrRegisterInfo {
  int32_t effect_id = 0;
  const char* effect_name = nullptr;
  int32_t count = 0;
  int32_t pass = 0;
};

struct EffTextureRecord {
  void* current = nullptr;
  void* own = nullptr;
};

// The callback called for every active instance before its update.
using EffMgrUserCallback = void (*)(int32_t handle, EffectPlacement* placement);

// One entry of the draw list: the instance and what the passes read of its
// slot, as the update saw it.
struct EffDrawEntry {
  FxInstanceParams* instance = nullptr;
  float colour[3] = {0.0f, 0.0f, 0.0f};
  uint32_t sort_key = 0;
  uint8_t pass = 0;
  uint8_t hidden = 0;
  int16_t handle = -1;
};

// A pass's camera: view and projection, field of view in radians.
struct EffViewRecord {
  Matrix44 view{};
  Matrix44 projection{};
  float field_of_view = 0.0f;
  float near_plane = 0.0f;
  float far_plane = 0.0f;
};

// ------------------------------------------------------------ start and end

// False, with the manager left unusable, when arena 0 cannot be made or
// cannot hold the manager's tables and frame memory, or the runtime does
// not start. Every operation of an unusable manager answers as for no
// manager: -1, false, finished, nothing.
bool EffMgrInit(const EffMgrInitInfo& info);
// Releases every registered slot, ends the runtime; the manager is then
// unusable until the next EffMgrInit.
void EffMgrReleaseAll();
bool EffMgrIsReady();
void EffMgrSetUserCallback(EffMgrUserCallback callback);
// EffMgrAddArena and EffMgrSelectArena are in eff_arena.h.

// ------------------------------------------------------------- registration

// Prepares count slots of the id, each with an instance of the named
// effect; stops early when no slot is free or an instance cannot be made.
// Answers how many were registered.
int32_t EffMgrRegisterData(const EffMgrRegisterInfo& info);
// False when the name is filed already, does not fit (31 characters at
// most) or the table is full.
bool EffMgrAddNamedEffect(const char* name, uint32_t size, void* data);
bool EffMgrAddModel(const char* name, uint32_t size, void* data);
void EffMgrRemoveNamedEffect(const char* name);
void EffMgrRemoveModel(const char* name);
void EffMgrClearNamedEffects();
void EffMgrClearModels();
bool EffMgrAddTexture(const char* name, void* texture);
bool EffMgrRemoveTexture(const char* name);
void EffMgrClearTextures();
// The name's current texture; false when the name is unknown.
bool EffMgrBindTexture(const char* name, void* texture);
void EffMgrUnbindTexture(const char* name);
// Every registered slot (or those registered while the arena was current)
// leaves its registry entry and the active list, its instance is released
// and it is free again. Draw-list entries of released slots are dropped.
void EffMgrReleaseData();
void EffMgrReleaseArenaData(int32_t arena);
// Before a device reset: every registered slot is parked as free with its
// instance released; an active one whose instance was not stopping stays
// on the active list and gets an instance back when the same registration
// takes it again.
void EffMgrReleaseResources();
// Single-slot forms: a slot of the id and sub-index without an instance
// (null when none is free or the key does not fit); release; release of a
// stopping slot; lookup; push on the active list.
EffectInstanceSlot* EffMgrRegisterSlot(const EffMgrRegisterInfo& info, int32_t sub_index);
void EffMgrReleaseSlot(EffectInstanceSlot* slot);
void EffMgrReleaseSlotIfStopping(EffectInstanceSlot* slot);
EffectInstanceSlot* EffMgrFindSlot(int32_t effect_id, int32_t sub_index);
void EffMgrLinkActive(EffectInstanceSlot* slot);

// ---------------------------------------------------------------- instances

// The handle of the first inactive slot of the id, or -1 (the id unknown,
// all of its slots playing). The instance restarts at the next update.
int32_t EffMgrPlay(const EffectPlacement& placement);
// Mode 1 ends the instance at once, any other mode lets it end by itself;
// kind 1 only when forced.
void EffMgrStop(int32_t handle, int32_t mode, int32_t force);
void EffMgrStopAll(int32_t mode, int32_t force);
void EffMgrStopGroup(int32_t group_key, int32_t mode, int32_t force);
void EffMgrStopByData(int32_t effect_id, int32_t mode, int32_t force);
void EffMgrHide(int32_t handle);
void EffMgrShow(int32_t handle);
void EffMgrHideAll();
void EffMgrShowAll();
void EffMgrPauseAll();
void EffMgrResumeAll();
void EffMgrHideTypeOne();
void EffMgrShowTypeOne();
void EffMgrSetSpeed(int32_t handle, float speed);
void EffMgrResetSpeed(int32_t handle);
// One shot 1: the matrix places the instance for the next update only.
void EffMgrSetMatrix(int32_t handle, const Matrix44& matrix, int32_t one_shot);
bool EffMgrHasMatrix(int32_t handle);
bool EffMgrIsFinished(int32_t handle);
int32_t EffMgrGetData(int32_t handle);
bool EffMgrIsDataInUse(int32_t effect_id);
// Null outside 0..2047 or without a manager.
const EffectInstanceSlot* EffMgrSlotAt(int32_t handle);

// -------------------------------------------------------------------- frame

void EffMgrUpdate(float time_step);
void EffMgrClearDrawList();
int32_t EffMgrDrawCount();
const EffDrawEntry* EffMgrDrawEntryAt(int32_t i);
// EffMgrFlipFrame is in eff_arena.h.
void EffMgrSetViewMain(const Matrix44& view, const Matrix44& projection, float near_plane, float far_plane,
                       float field_of_view);
void EffMgrSetViewSecond(const Matrix44& view, const Matrix44& projection, float near_plane, float far_plane,
                         float field_of_view);
void EffMgrSetLightDir(const float v[3]);
void EffMgrSetLightColor(const float c[3]);
void EffMgrSetAmbientColor(const float c[3]);
void EffMgrSetFog(const float record[8]);
void EffMgrDrawPassMain();
void EffMgrDrawPassSecond();
// Draws the slot as the passes do, from its entry of the last update's
// draw list: nothing when it is not listed there or was hidden then.
void EffMgrDrawOne(const EffectInstanceSlot* slot);

// ---------------------------------------------------------------- host hooks

struct FxHookMemory;
struct FxHookMemoryRelease;
struct FxHookTexture;
struct FxHookTextureRelease;
struct FxHookResource;
struct FxHookResourceRelease;
struct FxHookArchive;
struct FxHookArchiveRelease;
struct FxHookTextureOverride;

void EffHostAlloc(FxHookMemory* request);
void EffHostFree(FxHookMemoryRelease* request);
void EffHostFindTexture(FxHookTexture* request);
void EffHostReleaseTexture(FxHookTextureRelease* request);
void EffHostFindEffect(FxHookResource* request);
void EffHostReleaseEffect(FxHookResourceRelease* request);
void EffHostFindModel(FxHookResource* request);
void EffHostReleaseModel(FxHookResourceRelease* request);
void EffHostGetShaderArchive(FxHookArchive* request);
void EffHostReleaseShaderArchive(FxHookArchiveRelease* request);
void EffHostBindTexture(FxHookTextureOverride* request);
