#pragma once
// Ordering of an instance's gathered draw and sort entries through an index
// array, and the build of a pass's draw list from the draw entries: records
// of the geometry kinds that lie back to back in the vertex half and share a
// compatible draw description become one batch, drawn with one call.
#include <cstdint>

#include "effect/runtime/fx_nodes.h"

struct FxVertexBuffer;
struct FxProgram;
struct FxDrawDesc;
struct FxTextureBinding;

// One merged run of particle draw entries.
struct FxParticleBatch {
  const FxDrawDesc* description = nullptr;
  uint32_t primitive = 0;
  FxVertexBuffer* vertex_buffer = nullptr;  // the instance's dynamic buffer
  uint32_t first_vertex = 0;                // byte offset of the run's first record
  uint32_t stride = 0;
  uint32_t vertex_count = 0;  // over the whole run
  FxProgram* program = nullptr;
  const float* material = nullptr;  // the description's draw parameters
  const FxTextureBinding* samplers[2] = {nullptr, nullptr};
};

// Comb sorts of the index array (filled with 0..count-1 by the caller).
// Depth: ascending depth key; keys less than 0.001 apart keep the smaller
// index first.
void FxSortDrawRecordsByDepth(uint32_t* index, uint32_t count, const FxDrawEntry* records);
// Ascending first key, compared exactly.
void FxSortEntriesByKey(uint32_t* index, uint32_t count, const FxSortEntry* entries);
// First key, then second key, each deciding when 0.001 or more apart; else
// the smaller index first.
void FxSortEntriesByTwoKeys(uint32_t* index, uint32_t count, const FxSortEntry* entries);

// Appends the draw-list entries of the records [first, end), in order:
// kinds 0 to 2 merge the following records that start where the run ends
// and have a compatible description; kind 3 stands alone; kinds 4 and 5
// hand their payload on; other kinds and records without a description are
// skipped. Entries go into the room the pass was given and no further.
void FxBuildBatches(FxPassOutput* pass, const FxDrawEntry* first, const FxDrawEntry* end);
// The same in the order of the index array.
void FxBuildBatchesIndexed(FxPassOutput* pass, const FxDrawEntry* records, const uint32_t* index,
                           uint32_t count);

// Whether two runs may share one draw call.
bool FxDrawDescCompatible(const FxDrawDesc* a, const FxDrawDesc* b);
