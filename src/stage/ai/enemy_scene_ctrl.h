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

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
