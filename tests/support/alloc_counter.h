#pragma once
// Counts the calls to the global allocation and release functions of a test
// binary that links alloc_counter.cpp (the qv_test_alloc_counter objects),
// which replaces them. Shows that a piece of code never reaches the process
// heap: take a HeapCounter before it runs and read it after.
#include <cstdint>

// Totals since the program started, over every thread.
uint64_t HeapAllocationCount();
uint64_t HeapReleaseCount();

class HeapCounter {
 public:
  HeapCounter() : allocations_(HeapAllocationCount()), releases_(HeapReleaseCount()) {}
  uint64_t Allocations() const { return HeapAllocationCount() - allocations_; }
  uint64_t Releases() const { return HeapReleaseCount() - releases_; }

 private:
  uint64_t allocations_;
  uint64_t releases_;
};
