#pragma once
// Memory hooks for the face runtime's tests: every allocation and free is
// recorded, the n-th allocation can be made to fail, and the usage reports
// are kept. Install() on construction, back to the C library's on
// destruction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "face2d/runtime/face_system.h"

namespace qv::test {

class CountingHooks {
 public:
  CountingHooks() {
    current_ = this;
    FaceSetAllocator(&Alloc, &Free);
    FaceSetUsageHook(&Usage);
  }
  ~CountingHooks() {
    FaceSetAllocator(nullptr, nullptr);
    FaceSetUsageHook(nullptr);
    for (void* block : live) std::free(block);
    current_ = nullptr;
  }
  CountingHooks(const CountingHooks&) = delete;
  CountingHooks& operator=(const CountingHooks&) = delete;

  std::vector<size_t> sizes;     // every size asked for, in order
  std::vector<int32_t> reports;  // every usage report
  std::set<void*> live;
  int frees = 0;
  int bad_frees = 0;  // blocks the hooks never gave out
  int failed = 0;     // allocations made to fail
  int fail_at = -1;   // the allocation (from 0) that fails; -1 none
  int usage_answer = 0;

  int allocations() const { return static_cast<int>(sizes.size()); }

 private:
  static void* Alloc(size_t bytes) {
    CountingHooks& h = *current_;
    const int n = h.allocations();
    h.sizes.push_back(bytes);
    if (n == h.fail_at) {
      ++h.failed;
      return nullptr;
    }
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    h.live.insert(block);
    return block;
  }
  static int Free(void* block) {
    CountingHooks& h = *current_;
    ++h.frees;
    if (h.live.erase(block) == 0) {
      ++h.bad_frees;
      return 0;
    }
    std::free(block);
    return 1;
  }
  static int Usage(int32_t delta) {
    current_->reports.push_back(delta);
    return current_->usage_answer;
  }
  static inline CountingHooks* current_ = nullptr;
};

}  // namespace qv::test
