#pragma once
// The game-side effect controller: its effect-pack records, the
// placements of effect instances, and what a device reset asks of it.
//
// Until the effect runtime is built the records are only bookkept: no pack
// is loaded, so unloading one only clears its record.
#include <array>
#include <cstdint>

#include "system/vector_math.h"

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
  // ReleasePacks, then the effect runtime ends.
  void Shutdown();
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

  // Starts the request's effect: its handle 0..2047, or -1 when nothing
  // started. No effect runtime runs yet, so nothing starts.
  int Play(const EffectPlayRequest& request);
  // Stops the effect; mode 1 unlinks the instance at once. Nothing runs yet.
  void StopNow(int handle, int mode);
  // True when the instance has finished; every handle has while nothing
  // runs (-1 always).
  bool IsFinished(int handle) const;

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
  int device_resets_ = 0;
  std::array<PackRecord, kPackRecords> packs_{};
  std::array<Placement, kMaxEffectInstances> placements_{};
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
