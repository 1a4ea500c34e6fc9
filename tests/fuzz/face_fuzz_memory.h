#pragma once
// The face runtime's allocation hooks for the fuzz targets: plain malloc
// and free that count the live blocks, so a run can check that whatever it
// made was given back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace face_fuzz {

inline int64_t g_live = 0;

inline void* Alloc(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++g_live;
  return block;
}

inline int Free(void* block) {
  --g_live;
  std::free(block);
  return 1;
}

}  // namespace face_fuzz
