#pragma once
// The face runtime's allocation hooks for the fuzz targets: plain malloc
// and free that count the live blocks, so a run can check that whatever it
// made was given back.
//
// Large blocks (the overlay maps, a face's tables) are kept when freed and
// handed out again for the same size: the sanitizer maps and unmaps every
// large block anew, which cost more than the code under test. A kept block
// is poisoned while it waits, so a use after its free is still caught.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace face_fuzz {

inline int64_t g_live = 0;

inline constexpr size_t kKeptBytes = size_t{64} << 10;
inline constexpr size_t kKeptPerSize = 8;

// Live large blocks by address (their sizes), and the freed ones by size.
inline std::unordered_map<void*, size_t>& LargeBlocks() {
  static auto* blocks = new std::unordered_map<void*, size_t>;
  return *blocks;
}
inline std::unordered_map<size_t, std::vector<void*>>& KeptBlocks() {
  static auto* kept = new std::unordered_map<size_t, std::vector<void*>>;
  return *kept;
}

inline void* Alloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  void* block = nullptr;
  if (bytes >= kKeptBytes) {
    std::vector<void*>& kept = KeptBlocks()[bytes];
    if (!kept.empty()) {
      block = kept.back();
      kept.pop_back();
      ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    } else {
      block = std::malloc(bytes);
    }
    if (block != nullptr) LargeBlocks()[block] = bytes;
  } else {
    block = std::malloc(bytes);
  }
  if (block != nullptr) ++g_live;
  return block;
}

inline int Free(void* block) {
  --g_live;
  const auto large = block != nullptr ? LargeBlocks().find(block) : LargeBlocks().end();
  if (large == LargeBlocks().end()) {
    std::free(block);
    return 1;
  }
  const size_t bytes = large->second;
  LargeBlocks().erase(large);
  std::vector<void*>& kept = KeptBlocks()[bytes];
  if (kept.size() < kKeptPerSize) {
    ASAN_POISON_MEMORY_REGION(block, bytes);
    kept.push_back(block);
  } else {
    std::free(block);
  }
  return 1;
}

}  // namespace face_fuzz
