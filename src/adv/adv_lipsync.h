#pragma once
// The lip-sync name table of the story-scene player: which lip-sync entry
// of the scenario pack belongs to a voice. So far only what the player's
// lifecycle calls; the table is empty.
//
// Threads: the scene's update passes (main frame thread).
#include <cstdint>

class CLipSyncTable {
 public:
  // Empty; frees nothing.
  void Clear();
  // Gives back what the table holds and empties it; a second call finds
  // nothing to free.
  void Release();

  int32_t Count() const { return count_; }

 private:
  int32_t count_ = 0;
};
