// Name hashing and arena allocation against the C heap. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

const char* const kAssetNames[] = {
    "COMMON_UI_MEM",
    "SCENE_MEM",
    "EVT_OBJ_MEM",
    "shader/initLoad.cat",
    "chara/pl000/pl000_body.cat",
    "stage/st0102/st0102_field.cat",
    "ui/menu/setup_menu_top.cat",
    "adv/scenario/chapter03/ev_0312.cat",
    "OpeningMovie",
    "c0",
};

void BM_HashName(benchmark::State& state) {
  size_t bytes = 0;
  for (const char* name : kAssetNames) bytes += std::char_traits<char>::length(name);
  for (auto _ : state) {
    for (const char* name : kAssetNames) benchmark::DoNotOptimize(HashName(name));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kAssetNames)));
}
BENCHMARK(BM_HashName);

// The same mixed pattern for both allocators: a window of live blocks of
// assorted sizes, each slot freed and refilled in turn.
std::vector<int32_t> Sizes(int count) {
  std::mt19937 rng(42);
  std::vector<int32_t> sizes(static_cast<size_t>(count));
  for (int32_t& s : sizes) s = rng() % 4 == 0 ? 4096 + rng() % 65536 : 16 + rng() % 1024;
  return sizes;
}

constexpr int kLive = 256;

void BM_ArenaAllocFree(benchmark::State& state) {
  if (!InitMemoryArena()) {
    state.SkipWithError("no arena");
    return;
  }
  const std::vector<int32_t> sizes = Sizes(4096);
  std::vector<MemAllocInfo> live(kLive);
  size_t next = 0;
  for (auto _ : state) {
    MemAllocInfo& r = live[next % kLive];
    CMemory::MemFree(&r);
    CMemory::MemAlloc(&r, sizes[next % sizes.size()], kMemKindGeneral, 16, 0, "bench");
    benchmark::DoNotOptimize(r.block);
    ++next;
  }
  for (MemAllocInfo& r : live) CMemory::MemFree(&r);
  FreeMemoryArena();
}
BENCHMARK(BM_ArenaAllocFree);

void BM_MallocFree(benchmark::State& state) {
  const std::vector<int32_t> sizes = Sizes(4096);
  std::vector<void*> live(kLive, nullptr);
  size_t next = 0;
  for (auto _ : state) {
    void*& p = live[next % kLive];
    std::free(p);
    const size_t size = static_cast<size_t>(sizes[next % sizes.size()]);
    p = std::malloc(size);
    std::memset(p, 0, size);  // the arena hands out zero-filled memory too
    benchmark::DoNotOptimize(p);
    ++next;
  }
  for (void* p : live) std::free(p);
}
BENCHMARK(BM_MallocFree);

}  // namespace
