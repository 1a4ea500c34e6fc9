#pragma once
// The stage's enemy groups: they read the stage's enemy entries, list the
// enemy kinds the stage needs and spawn their enemies when their links
// hold.
//
// No group is read yet: the stage lists no enemy kind and counts no boss.
//
// Runs on MainThread.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

class CEnemySceneCtrl {
 public:
  void Clear();
  // Reads the groups from the stage's enemy data (null: none).
  void Load(const uint8_t* data, size_t size);
  // Up to `capacity` kinds of the groups: each kind's name hash, its variant
  // hash and whether it is a playable character; the number written.
  int ListEnemyKinds(uint32_t* kinds, int capacity, uint32_t* variants, int mode, uint8_t* playable);
  int CountBossEnemies() const;
  // Puts every group back to its start for a retry.
  void RewindAll();
  void Release();

  // What the stage events run and ask each frame (the point is the lead's
  // position, null without a lead). Stand-ins until the groups are built:
  // nothing runs, no group is down or alive, and the stage has no group.
  // Virtual so that the events' tests can record them.
  virtual ~CEnemySceneCtrl() = default;
  virtual void UpdateGroups() {}
  virtual void TryEndGroups(const Float4* /*point*/) {}
  virtual void TryStartGroups(const Float4* /*point*/) {}
  // An all-down group lists the character id / the group of that number
  // is all down.
  virtual bool IsKindDown(int32_t /*kind*/) const { return false; }
  virtual bool IsNumberDown(int32_t /*number*/) const { return false; }
  // A started group has alive enemies of the id / the started group of
  // that number has alive enemies.
  virtual bool IsKindAlive(int32_t /*kind*/) const { return false; }
  virtual bool IsNumberAlive(int32_t /*number*/) const { return false; }
  virtual bool AllDown() const { return false; }
  virtual int GetGroupCount() const { return 0; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
