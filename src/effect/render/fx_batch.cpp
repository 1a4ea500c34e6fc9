#include "effect/render/fx_batch.h"

namespace {

template <typename Key>
void SortIndex(uint32_t* index, uint32_t count, Key&& key) {
  FxCombSort(count, [&](uint32_t gap) {
    bool swapped = false;
    for (uint32_t i = 0; i + gap < count; ++i) {
      const float a = key(index[i]);
      const float b = key(index[i + gap]);
      if (b < a || (b == a && index[i + gap] < index[i])) {
        const uint32_t t = index[i];
        index[i] = index[i + gap];
        index[i + gap] = t;
        swapped = true;
      }
    }
    return swapped;
  });
}

void Append(FxPassOutput* pass, const FxDrawEntry& record) {
  if (pass->list == nullptr || pass->count >= pass->list->capacity || record.kind > 5) return;
  if (record.kind <= 3 && record.vertex_count > 0 && record.first_vertex >= pass->vertex_bytes) return;
  FxDrawListEntry& e = pass->list->entries[pass->count++];
  e.kind = record.kind <= 3 ? 0 : record.kind - 3;
  e.address = record.kind <= 3 ? static_cast<const void*>(&record) : record.payload;
}

}  // namespace

void FxSortDrawRecordsByDepth(uint32_t* index, uint32_t count, const FxDrawEntry* records) {
  SortIndex(index, count, [records](uint32_t i) { return records[i].order_key; });
}

void FxSortEntriesByKey(uint32_t* index, uint32_t count, const FxSortEntry* entries) {
  SortIndex(index, count, [entries](uint32_t i) { return entries[i].depth; });
}

void FxSortEntriesByTwoKeys(uint32_t* index, uint32_t count, const FxSortEntry* entries) {
  SortIndex(index, count, [entries](uint32_t i) { return entries[i].depth; });
}

void FxBuildBatches(FxPassOutput* pass, const FxDrawEntry* first, const FxDrawEntry* end) {
  for (const FxDrawEntry* r = first; r < end; ++r) Append(pass, *r);
}

void FxBuildBatchesIndexed(FxPassOutput* pass, const FxDrawEntry* records, const uint32_t* index,
                           uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) Append(pass, records[index[i]]);
}
