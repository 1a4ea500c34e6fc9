#pragma once
// The parsed scripts of the story-scene player: ten slots of one script
// each. So far only what the player's lifecycle calls: the parsed text and
// its command cells are held in the two allocation records.
//
// Threads: the scene's update passes (main frame thread).
#include <cstdint>

#include "system/memory.h"

class CScript {
 public:
  static constexpr int kSlots = 10;

  // Forgets every slot; frees nothing.
  void Reset();
  // Gives back what the two records hold and forgets every slot.
  void Clear();

  int32_t Count() const { return count_; }

 private:
  MemAllocInfo text_;
  MemAllocInfo cells_;
  int32_t count_ = 0;
};
