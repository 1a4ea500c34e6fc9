#pragma once
// The stage's enemy groups (enemy_scene.h): read from the stage's enemy
// data into the memory area "ENM_OBJ_MEM", listed for the loader (the
// enemy kinds to preload, the boss count), started, stepped and ended by
// the stage events, and asked by the events' links and the mission goal.
//
// Runs on MainThread.
#include <cstddef>
#include <cstdint>

#include "stage/ai/enemy_scene.h"
#include "system/vector_math.h"

class CEventCtrl;

class CEnemySceneCtrl {
 public:
  static constexpr const char* kAreaName = "ENM_OBJ_MEM";

  // Forgets the groups without releasing them.
  void Clear();
  // Reads the groups from the stage's enemy data (i32 count, then the
  // records; null: none). A record that cannot be read ends the block,
  // keeping the groups before it.
  void Load(const uint8_t* data, size_t size);
  // The distinct (id, variant) pairs of all members into the caller's
  // arrays of `capacity` entries, with each pair's versus byte when that
  // array is given; the number written (never above the capacity: the
  // pairs past it are not listed, with a note on stderr).
  int ListEnemyKinds(uint32_t* kinds, int capacity, uint32_t* variants, int mode, uint8_t* versus);
  // The remaining counts of all members of the "EnmBoss" groups.
  int CountBossEnemies() const;
  // Every group back to its start for a retry.
  void RewindAll();
  // Releases every group and the memory area.
  void Release();

  CEnemyScene* GetGroup(int i) const { return i >= 0 && i < count_ ? &groups_[i] : nullptr; }

  // What the stage events run and ask each frame (the point is the lead's
  // position, null without a lead). Virtual so that the events' tests can
  // record them.
  virtual ~CEnemySceneCtrl();
  // Before UpdateGroups: a hook per group that does nothing.
  virtual void HookAll();
  // Spawning groups step, started ones check whether they are down.
  virtual void UpdateGroups(CEventCtrl* events);
  // The first group whose end link holds ends and retires its enemies.
  virtual void TryEndGroups(const Float4* point, CEventCtrl* events);
  // The first group, in order, whose appear condition holds starts.
  virtual void TryStartGroups(const Float4* point, CEventCtrl* events);
  // An all-down group has a member of the character id / the "EnmGroup" of
  // that number is all down.
  virtual bool IsKindDown(int32_t kind) const;
  virtual bool IsNumberDown(int32_t number) const;
  // A started group has alive enemies of the id / the started "EnmGroup"
  // of that number has alive enemies.
  virtual bool IsKindAlive(int32_t kind) const;
  virtual bool IsNumberAlive(int32_t number) const;
  // Every started group is all down (true when none started).
  virtual bool AllStartedDown() const;
  // Every group is started and all down (true without groups).
  virtual bool AllDown() const;
  virtual int GetGroupCount() const { return count_; }

 private:
  void DestroyGroups();

  int count_ = 0;
  CEnemyScene* groups_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
