#pragma once
// Ordering of an instance's gathered draw and sort entries through an index
// array, and the build of a pass's draw list from the draw entries. This
// form orders by the first key, ties by gathering order, and hands every
// entry on unmerged; an entry that starts outside the vertices written this
// gathering is refused.
#include <cstdint>

#include "effect/runtime/fx_nodes.h"

struct FxVertexBuffer;
struct FxProgram;

// One merged run of particle draw entries.
struct FxParticleBatch {
  const void* description = nullptr;
  uint32_t primitive = 0;
  FxVertexBuffer* vertex_buffer = nullptr;
  uint32_t first_vertex = 0;
  uint32_t stride = 0;
  uint32_t vertex_count = 0;
  FxProgram* program = nullptr;
  const void* material = nullptr;
  const void* samplers[2] = {nullptr, nullptr};
};

void FxSortDrawRecordsByDepth(uint32_t* index, uint32_t count, const FxDrawEntry* records);
void FxSortEntriesByKey(uint32_t* index, uint32_t count, const FxSortEntry* entries);
void FxSortEntriesByTwoKeys(uint32_t* index, uint32_t count, const FxSortEntry* entries);
// Appends the draw-list entries of the records [first, end), in order.
void FxBuildBatches(FxPassOutput* pass, const FxDrawEntry* first, const FxDrawEntry* end);
// The same in the order of the index array.
void FxBuildBatchesIndexed(FxPassOutput* pass, const FxDrawEntry* records, const uint32_t* index,
                           uint32_t count);
