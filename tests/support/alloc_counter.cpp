/*
 * Replaces the global new and delete operators with versions that count each request and each
 * release of a non-null block. The new forms go through Take or TakeAligned, with a throwing
 * wrapper where failure must raise bad_alloc, and the delete forms all end in Give. Two atomic
 * totals are the only state, and HeapCounter compares snapshots of them.
 */
#include "support/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Every form is replaced, not only the two the others forward to: a form
// left to the sanitizer's runtime would release memory this file took with
// malloc as if its own operator new had taken it.

namespace {

// Constant-initialised, so allocations made by other static initialisers before main are counted
// correctly. Relaxed order is enough because no other data is published through the totals.
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_releases{0};

// Counts the request before it is made, so a failed one counts too. Size 0 becomes 1 because
// malloc(0) may return null, which TakeOrThrow would take for a failure.
void* Take(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* TakeAligned(std::size_t size, std::align_val_t alignment) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(alignment);
  // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment 64
  // become 128. A size of 0 stays 0 and is raised to one full alignment unit below.
  const std::size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// Deleting null is legal and is not counted. Memory from malloc and from aligned_alloc both goes
// back through free, so one function serves every delete form.
void Give(void* block) {
  if (block == nullptr) return;
  g_releases.fetch_add(1, std::memory_order_relaxed);
  std::free(block);
}

void* TakeOrThrow(std::size_t size) {
  void* block = Take(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* TakeAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  void* block = TakeAligned(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

uint64_t HeapAllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
uint64_t HeapReleaseCount() { return g_releases.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) { return TakeOrThrow(size); }
void* operator new[](std::size_t size) { return TakeOrThrow(size); }
// The nothrow forms skip the throwing wrapper, so a failed request reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return TakeAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return TakeAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TakeAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TakeAligned(size, alignment);
}

void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }
// Size and alignment arguments are dropped here and below, because free needs neither.
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Give(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Give(block); }
