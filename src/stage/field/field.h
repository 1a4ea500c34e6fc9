#pragma once
// One field model: a cast of the static scenery with the indices of its
// touch chunks in the touch-polygon store, one per query kind (walls,
// ceilings, ground; -1 for none). Only the first field model's indices are
// read by the collision queries, which take its world matrix as the
// chunks' matrix.
#include <cstdint>

#include "cast/cast.h"

class CField : public CCast {
 public:
  // No touch chunks, an identity world matrix and cast kind 3.
  CField();

  // Kind 0..2; other kinds are ignored (set) or read as -1 (get).
  void SetTouchChunkIndex(int kind, int index);
  int GetTouchChunkIndex(int kind) const;

 private:
  int32_t touch_chunks_[3];
};
