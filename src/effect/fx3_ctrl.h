#pragma once
// The game-side effect controller, the one front door to particle effects:
// it loads effect packs into 16 pack records, registers each loaded pack's
// textures, models and effects with the effect manager, starts effects
// from play requests, places every running instance each frame at its
// owner's bone or in the world, forwards stops, pauses and hides, hands
// the frame's cameras, light and fog to the manager, runs its two draw
// passes and rebuilds the registrations around a device reset.
//
// Threads: Update runs on the update thread under the render lock,
// PrepareFrame and the draw passes on the drawing thread under the same
// lock. Play takes the play lock (recursive); stops, hides, pauses,
// matrices and pack requests run on the update thread without it.
// Registration runs on the update thread while no pass draws, or during a
// device reset while the frame threads are held.
//
// When the manager cannot start, the controller stays uninitialised and
// every call is a no-op answering -1, false or finished.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "assets/cat_asset.h"
#include "effect/eff_mgr.h"
#include "system/vector_math.h"

class CCamera;
class CCast;
class CTask;
struct EffectPlayRequest;

// What travels with each instance (handed over with a length of 64) and
// only the placement callback reads.
struct EffectAttachment {
  CCast* owner = nullptr;
  int32_t model_entry = -1;  // negative: none
  int32_t bone = -1;         // negative: none
  Float4 offset{};
  Float4 rotation_offset{};  // radians
  uint8_t follow_time_scale = 0;
};
static_assert(sizeof(EffectAttachment) <= kEffMgrAttachmentBytes);

constexpr int kFx3AttachmentLength = 64;
constexpr uint32_t kFx3PlaySortKey = 16;

// The screen pass's camera: a right-handed look-at from (0, 0, 5000) at
// the origin, and an off-centre orthographic projection over the 960 x 544
// virtual screen for a screen of width x height pixels (near 1, far 10000).
void MakeFx3ScreenView(Matrix44* view);
void MakeFx3ScreenProjection(Matrix44* projection, int width, int height);

// The per-instance placement: called by the manager's update for every
// active instance before it advances.
void EffectUserCallback(int32_t handle, EffectPlacement* placement);

class CFx3Ctrl {
 public:
  static constexpr int kPackRecords = 16;
  static constexpr int kMaxEffectInstances = kEffMgrSlotCount;
  static constexpr float kTimeStep = 0.5f;
  static constexpr std::size_t kSmallArenaBytes = 0x300000;
  static constexpr int32_t kSmallArenaDescriptors = 8000;
  static constexpr std::size_t kLargeArenaBytes = 0xc00000;
  static constexpr int32_t kLargeArenaDescriptors = 20000;
  static constexpr int kArenaPool = 5;
  static constexpr int32_t kPackGeneralBytes = 0x700000;
  static constexpr int32_t kPackTextureBytes = 0x1700000;

  // A pack asked for by two name keys. State 0 free, 1 requested, 2 load
  // queued (treated as loaded); release 1: freed by the next
  // ReleaseMarkedPacks.
  struct PackRecord {
    uint32_t key = 0;
    uint32_t second_key = 0;
    int32_t state = 0;
    uint8_t release = 0;
  };

  // Start-up with the device, the default textures, the screen size and
  // both arenas from memory-map pool 5. A controller started before is
  // shut down first.
  void Init();
  // The same over a caller's start-up record and 12 MB large block (16-byte
  // aligned, kLargeArenaBytes): false, with the controller left
  // uninitialised, when the manager does not start.
  bool InitWith(const EffMgrInitInfo& info, void* large_block);
  bool IsInitialised() const { return initialised_; }
  // The pack store cleared, its memory area sized and the pack asset made
  // with 16 slots.
  void InitMemory();

  // False for key 0, a pack already asked for (with a second key: any used
  // record of that second key, else a record of that key) or every record
  // in use; else the first free record in state 1.
  bool RequestPack(uint32_t key, uint32_t second_key);
  // Queues the load of every requested pack under the task; true when any
  // load was queued.
  bool LoadRequestedPacks(CTask* task);
  // The "EFFECT" file of the record's key into its pack slot; the record
  // is cleared when there is no path or the load cannot be queued.
  bool LoadPack(CTask* task, int index);
  // A pack held whole in memory into the first free record's slot, the
  // record then loaded under both keys; false (the record left free) when
  // no record is free or the pack is refused, *error (when given) naming
  // the fault. For fuzzing and tools.
  bool LoadPackFromMemory(uint32_t key, const uint8_t* data, std::size_t size, const char** error);
  // Drops every registration and registers the loaded packs again.
  void ReloadPacks();
  void RegisterPacks();
  void MarkPackForRelease(uint32_t key, uint32_t second_key);
  void ReleaseMarkedPacks();
  // Clears the records of both keys; with both keys non-zero their slots'
  // data is released too (key 0 unloads none).
  void UnloadPack(uint32_t key, uint32_t second_key);
  // The marked packs unloaded, every registration and the draw list
  // dropped.
  void UnloadAll();
  void ReleasePacks();
  // The pack memory, then the manager (and the runtime) end; the arenas
  // Init took go back to pool 5.
  void Shutdown();
  void FreePackMemory();
  // True while a record is requested or loaded.
  bool HasPacks() const;
  // Null outside 0..15.
  const PackRecord* GetPackRecord(int i) const;
  // The slot pack record i loads into; null before InitMemory or outside
  // 0..15. For loaders of tests and tools.
  CatAssetInfo* GetPackSlot(int i);
  // The label of pack slot i: "MEM_EFFECT_FX_INFO_<i>".
  static void PackLabel(int i, char out[32]);

  // Around a device reset: -1 and nothing done without packs, else 0.
  int OnDeviceLost();
  int OnDeviceReset();
  int device_resets() const { return device_resets_; }

  // A handle 0..2047, or -1 (id not registered, all its instances running).
  int Play(const EffectPlayRequest& request);
  bool IsFinished(int handle) const;
  // Mode 0: stops emitting and ends when its particles are gone.
  void StopLetFinish(int handle, int force);
  // Mode 1: removed at once. Kind-1 instances ignore unforced stops.
  void StopNow(int handle, int force);
  void StopAll(bool force);
  // Key 0 stops nothing.
  void StopGroup(int32_t group_key, bool force);
  void StopByData(int32_t effect_id, int force);
  void Hide(int handle);
  void Show(int handle);
  // False for an ended handle or a hidden instance.
  bool IsShown(int handle) const;
  void HideAndPauseAll();
  void ShowAndResumeAll();
  void PauseAll();
  void ResumeAll();
  void ShowTypeOne();
  bool IsDataInUse(int32_t effect_id) const;
  // The effect id of a registered slot, or -1.
  int32_t GetData(int handle) const;
  // texture: the game's texture record.
  void BindTexture(const char* name, const void* texture);
  // Active instances.
  int CountRunning() const;

  // Places instance `handle` by a matrix: with one shot 1 for the next
  // update only, with 0 until the slot is reused. Handles outside 0..2047
  // are ignored.
  void SetMatrix(int handle, const Matrix44* matrix, uint8_t one_shot);
  // The last matrix SetMatrix gave each handle.
  struct Placement {
    Matrix44 matrix;
    bool placed_by_matrix = false;
    uint8_t flag = 0;
  };
  const Placement* GetPlacement(int handle) const;

  // The frame: the update from the late update with the current camera,
  // the preparation before the draws (advance false: the next update
  // advances by 0) and the two draw passes.
  void Update(CCamera* camera);
  void PrepareFrame(bool advance);
  void DrawMain();
  void DrawSecond();

  // The screen view rebuilt; the main view and projection reset to
  // identity and the main camera to pi / 4, near 1, far 5000.
  void SetupScreenView();
  bool IsHolding() const { return hold_ != 0; }
  const float* Fog() const { return fog_; }

 private:
  void ClearRegistries();
  void InitFog();

  std::recursive_mutex play_lock_;
  float time_step_ = kTimeStep;
  void* large_arena_ = nullptr;
  // The small and large arenas Init took from pool 5; null for a start
  // over a caller's block.
  std::array<void*, 2> pool_arenas_{};
  uint8_t hold_ = 0;
  float fog_[8] = {};
  bool initialised_ = false;
  int device_resets_ = 0;
  std::array<Placement, kMaxEffectInstances> placements_{};
};

// The pack store: the four matrices, the main camera, the pack asset of 16
// slots and the 16 pack records.
struct EffectPackStore {
  Matrix44 main_view{};
  Matrix44 main_projection{};
  Matrix44 screen_view{};
  Matrix44 screen_projection{};
  float field_of_view = 0.0f;
  float near_plane = 0.0f;
  float far_plane = 0.0f;
  CCatAsset packs;
  std::array<CFx3Ctrl::PackRecord, CFx3Ctrl::kPackRecords> records{};
};
EffectPackStore* GetEffectPackStore();

CFx3Ctrl* GetFx3Ctrl();

// What RegisterPacks makes of an effect entry's second text (a fixed-column
// text of `length` bytes, possibly without a terminator): false when the id
// characters are not right-aligned digits or the count is outside 1..99.
struct Fx3EffectText {
  int32_t id = 0;
  int32_t count = 0;
  int32_t pass = 0;
};
bool ParseFx3EffectText(const char* text, int32_t length, Fx3EffectText* out);

// The pack readers RegisterPacks uses, shared with the tools so that both
// read a pack alike. The second text of raw entry i, copied with a
// terminator into out (at most capacity - 1 bytes); false without one.
bool ReadFx3SecondText(const CatAssetInfo* slot, int32_t i, char* out, std::size_t capacity);
// How many of the first raw entries are effect entries: for each raw
// entry's second text, the entries named "FX_EFF_" and its id characters,
// summed and capped at the raw entry count.
int32_t CountFx3EffectEntries(const CatAssetInfo* slot);
// Calls visit(j, name) for records 0..n of an "FX_EFF_TEX_ID" table of
// `size` bytes (n its count word) that lie inside it, the name's length
// clamped to 0..31 and copied; answers how many were visited.
int32_t VisitFx3TextureNames(const uint8_t* table, int32_t size,
                             const std::function<void(int32_t j, const char* name)>& visit);

// The controller's entry points as plain functions, for registration with
// the device reset and the renderer's effect placement.
void Fx3CtrlOnDeviceLost();
void Fx3CtrlOnDeviceReset();
void Fx3CtrlSetMatrix(int handle, const Matrix44* matrix, uint8_t flag);
// A request reset to its defaults with the effect id, the position, the
// rotation (left at its default when null) and kind 1, played; the handle or
// -1. For the projectile pool's hook.
int Fx3CtrlPlayAt(int32_t effect_id, const Float4* position, const Float4* rotation);
void Fx3CtrlStopNow(int handle, int mode);
bool Fx3CtrlIsFinished(int handle);
// The other entry points of the single controller as plain functions, for
// the characters' effect services.
int Fx3CtrlPlay(const EffectPlayRequest& request);
void Fx3CtrlStopLetFinish(int handle, int force);
void Fx3CtrlShow(int handle);
void Fx3CtrlHide(int handle);
int32_t Fx3CtrlGetData(int handle);
void Fx3CtrlStopByData(int32_t data_id, int mode);
bool Fx3CtrlIsDataInUse(int32_t data_id);
void Fx3CtrlBindTexture(const char* name, const void* texture);
void Fx3CtrlShowTypeOne();
void Fx3CtrlResumeAll();
