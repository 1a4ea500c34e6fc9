#pragma once
// The game-side effect controller: its effect-pack records, the 2048
// effect instance records and their placements, and what a device reset
// asks of it.
//
// Until the effect runtime is built the records are only bookkept: no pack
// is loaded, so unloading one only clears its record, and a played
// instance holds its slot, its effect data id and its shown switch but
// draws nothing and never ends by itself. Play, the stops and the queries
// take the controller's play lock; the pack records are main-thread only.
#include <array>
#include <cstdint>
#include <mutex>

#include "system/vector_math.h"

class CCamera;
class CTask;
struct EffectPlayRequest;

class CFx3Ctrl {
 public:
  static constexpr int kPackRecords = 16;
  // A pack asked for by two name keys. State 0 free, 1 requested, 2
  // loading or loaded.
  struct PackRecord {
    uint32_t key = 0;
    uint32_t second_key = 0;
    int32_t state = 0;
    uint8_t release = 0;
  };

  // Starts the controller: every pack record free.
  void Init();
  // False for key 0 or a pack already asked for (by its second key when
  // that is not 0, else by its key); else takes the first free record (or
  // record 0 when all are in use) in state 1.
  bool RequestPack(uint32_t key, uint32_t second_key);
  // Marks every record of these two keys for release (key 0 marks none).
  void MarkPackForRelease(uint32_t key, uint32_t second_key);
  // Unloads the marked packs.
  void UnloadAll();
  // Clears every record and lets the packs' memory go.
  void ReleasePacks();
  // ReleasePacks, then the effect runtime ends: every instance record free.
  void Shutdown();
  // Loads the requested packs under the loader task; true when something
  // is loading. No pack file is read yet: nothing loads.
  bool LoadRequestedPacks(CTask* loader);
  // Unloads the pack of these two keys at once (key 0 unloads none).
  void UnloadPack(uint32_t key, uint32_t second_key);
  // Registers the loaded packs with the runtime again after a stage's
  // build; nothing is loaded to register yet.
  void ReloadPacks();
  // True while a record is requested or loading.
  bool HasPacks() const;
  // Null outside 0..15.
  const PackRecord* GetPackRecord(int i) const;

  // Before a device reset: drop what lives in device memory.
  void OnDeviceLost();
  // After a device reset: rebuild the screen view and register the loaded
  // effect packs again.
  void OnDeviceReset();
  int device_resets() const { return device_resets_; }

  // Starts the request's effect in the first free instance record: its
  // handle 0..2047, or -1 when all 2048 are in use.
  int Play(const EffectPlayRequest& request);
  // Removes the instance at once; its record is free for the next play.
  // Handles outside 0..2047 and free records are left alone.
  void StopNow(int handle, int force);
  // The instance stops emitting and ends by itself; with nothing emitted
  // yet it ends at once.
  void StopLetFinish(int handle, int force);
  // True when the instance has ended: a free record, or a handle outside
  // 0..2047 (-1 always).
  bool IsFinished(int handle) const;
  // The effect data id a running instance plays; -1 for an ended one.
  int32_t GetData(int handle) const;
  // Stops every running instance of that effect data id.
  void StopByData(int32_t data_id, int mode);
  // Whether a running instance plays that effect data id.
  bool IsDataInUse(int32_t data_id) const;
  // The shown switch of a running instance; ended handles are left alone.
  void Show(int handle);
  void Hide(int handle);
  // False for an ended handle.
  bool IsShown(int handle) const;
  // Points the effect texture of that name at a texture. No effect data is
  // loaded, so there is no effect texture to point.
  void BindTexture(const char* name, const void* texture);
  // Shows the effects of instance type 1 again; resumes every effect.
  // Nothing is hidden by type or paused while the runtime is absent.
  void ShowTypeOne();
  void ResumeAll();
  // Running instances.
  int CountRunning() const;
  // Ends every running instance at once; the protected ones too when
  // asked.
  void StopAll(bool include_protected);

  // The stage frame's passes: the update from the late update with the
  // current camera, the frame preparation before the draws (advance: the
  // effects move on this frame) and the two draw passes. The runtime is
  // not built yet: there is nothing to advance or draw.
  void Update(CCamera* camera);
  void PrepareFrame(bool advance);
  void DrawMain();
  void DrawSecond();

  // Places effect instance `handle` by a matrix and keeps the flag byte;
  // handles of kMaxEffectInstances or more are ignored.
  void SetMatrix(int handle, const Matrix44* matrix, uint8_t flag);

  static constexpr int kMaxEffectInstances = 2048;
  struct Placement {
    Matrix44 matrix;
    bool placed_by_matrix = false;
    uint8_t flag = 0;
  };
  const Placement* GetPlacement(int handle) const;

 private:
  struct Instance {
    bool running = false;
    bool shown = false;
    int32_t data_id = -1;
  };
  // Null for a handle outside 0..2047 or a free record.
  Instance* Running(int handle);
  const Instance* Running(int handle) const;

  int device_resets_ = 0;
  std::array<PackRecord, kPackRecords> packs_{};
  std::array<Placement, kMaxEffectInstances> placements_{};
  mutable std::mutex play_lock_;
  std::array<Instance, kMaxEffectInstances> instances_{};
};

CFx3Ctrl* GetFx3Ctrl();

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
