#include "effect/render/fx_batch.h"

#include <cmath>
#include <cstddef>
#include <iterator>

#include "effect/kinds/fx_kind_builders.h"

namespace {

constexpr float kTolerance = 0.001f;

bool Near(float a, float b) { return std::fabs(a - b) < kTolerance; }

// One comb sort of the index array; first(a, b) answers whether the element
// b, gap places after a, must come before it.
template <typename First>
void SortIndex(uint32_t* index, uint32_t count, First&& first) {
  if (index == nullptr || count < 2) return;
  FxCombSort(count, [&](uint32_t gap) {
    bool swapped = false;
    for (uint32_t i = 0; i + gap < count; ++i) {
      if (first(index[i], index[i + gap])) {
        const uint32_t t = index[i];
        index[i] = index[i + gap];
        index[i + gap] = t;
        swapped = true;
      }
    }
    return swapped;
  });
}

bool SameLayer(const FxTextureBinding& a, const FxTextureBinding& b) {
  if (a.slot == nullptr || b.slot == nullptr) return a.slot == b.slot;
  // Both slots hold the texture record their request resolved to.
  const void* const* ra = static_cast<const void* const*>(a.slot);
  const void* const* rb = static_cast<const void* const*>(b.slot);
  return *ra == *rb && a.word_a == b.word_a && a.word_b == b.word_b;
}

// The program the description's draw block was given when the instance's
// device objects were made; its batches are skipped without one.
FxProgram* ProgramOf(const FxDrawDesc* desc) { return FxDrawBlockProgram(desc->draw_block_result); }

bool Room(const FxPassOutput* pass) { return pass->list != nullptr && pass->count < pass->list->capacity; }

void AppendEntry(FxPassOutput* pass, uint32_t kind, const void* address) {
  FxDrawListEntry& e = pass->list->entries[pass->count++];
  e.kind = kind;
  e.address = address;
}

// The builders' walk over records in a given order: record(i) for i below
// count. Answers nothing; appends to the pass.
template <typename RecordAt>
void Build(FxPassOutput* pass, uint32_t count, RecordAt&& record) {
  if (pass == nullptr) return;
  for (uint32_t i = 0; i < count;) {
    const FxDrawEntry& r = record(i);
    ++i;
    if (r.kind == 4 || r.kind == 5) {
      if (r.payload != nullptr && Room(pass)) AppendEntry(pass, r.kind == 4 ? 1 : 2, r.payload);
      continue;
    }
    if (r.kind > 5 || r.payload == nullptr) continue;
    // A record must start inside what this gathering wrote.
    if (r.vertex_count > 0 && r.first_vertex >= pass->vertex_bytes) continue;
    const FxDrawDesc* desc = static_cast<const FxDrawDesc*>(r.payload);
    uint64_t vertices = r.vertex_count;
    uint64_t end = r.first_vertex + uint64_t{r.vertex_count} * desc->vertex_size;
    // The records of one node share its description: whether it is
    // compatible with itself (a NaN makes it not) is asked once per run.
    int self_compatible = -1;
    while (r.kind != 3 && i < count) {
      const FxDrawEntry& next = record(i);
      if (next.kind > 2 || next.payload == nullptr || next.first_vertex != end) break;
      const auto* next_desc = static_cast<const FxDrawDesc*>(next.payload);
      if (next_desc == desc) {
        if (self_compatible < 0) self_compatible = FxDrawDescCompatible(desc, desc) ? 1 : 0;
        if (self_compatible == 0) break;
      } else if (!FxDrawDescCompatible(desc, next_desc)) {
        break;
      }
      vertices += next.vertex_count;
      end += uint64_t{next.vertex_count} * desc->vertex_size;
      ++i;
    }
    if (!Room(pass) || pass->batch_count >= pass->batch_capacity || pass->batches == nullptr ||
        vertices > UINT32_MAX) {
      continue;
    }
    FxParticleBatch& b = pass->batches[pass->batch_count++];
    b = FxParticleBatch{};
    b.description = desc;
    b.primitive = desc->primitive;
    b.vertex_buffer = pass->vertex_buffer;
    b.first_vertex = r.first_vertex;
    b.stride = desc->vertex_size;
    b.vertex_count = static_cast<uint32_t>(vertices);
    b.program = ProgramOf(desc);
    b.material = desc->draw_params;
    b.samplers[0] = &desc->textures[0];
    b.samplers[1] = &desc->textures[1];
    AppendEntry(pass, 0, &b);
  }
}

}  // namespace

void FxSortDrawRecordsByDepth(uint32_t* index, uint32_t count, const FxDrawEntry* records) {
  SortIndex(index, count, [records](uint32_t a, uint32_t b) {
    const float ka = records[a].order_key;
    const float kb = records[b].order_key;
    return Near(ka, kb) ? b < a : kb < ka;
  });
}

void FxSortEntriesByKey(uint32_t* index, uint32_t count, const FxSortEntry* entries) {
  SortIndex(index, count, [entries](uint32_t a, uint32_t b) { return entries[b].depth < entries[a].depth; });
}

void FxSortEntriesByTwoKeys(uint32_t* index, uint32_t count, const FxSortEntry* entries) {
  SortIndex(index, count, [entries](uint32_t a, uint32_t b) {
    const FxSortEntry& ea = entries[a];
    const FxSortEntry& eb = entries[b];
    if (!Near(ea.depth, eb.depth)) return eb.depth < ea.depth;
    if (!Near(ea.second_key, eb.second_key)) return eb.second_key < ea.second_key;
    return b < a;
  });
}

void FxBuildBatches(FxPassOutput* pass, const FxDrawEntry* first, const FxDrawEntry* end) {
  if (first == nullptr || end <= first) return;
  Build(pass, static_cast<uint32_t>(end - first),
        [first](uint32_t i) -> const FxDrawEntry& { return first[i]; });
}

void FxBuildBatchesIndexed(FxPassOutput* pass, const FxDrawEntry* records, const uint32_t* index,
                           uint32_t count) {
  if (records == nullptr || index == nullptr) return;
  Build(pass, count, [records, index](uint32_t i) -> const FxDrawEntry& { return records[index[i]]; });
}

bool FxDrawDescCompatible(const FxDrawDesc* a, const FxDrawDesc* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->primitive != b->primitive || a->vertex_size != b->vertex_size) return false;
  if (a->draw_block_result == nullptr || b->draw_block_result == nullptr) return false;
  for (int layer = 0; layer < 2; ++layer) {
    if (!SameLayer(a->textures[layer], b->textures[layer])) return false;
  }
  if (a->blend_mode != b->blend_mode || a->depth_func != b->depth_func || a->alpha_func != b->alpha_func) {
    return false;
  }
  if (!Near(a->alpha_ref, b->alpha_ref)) return false;
  if (a->cull_back != b->cull_back || a->depth_write != b->depth_write || a->alpha_test != b->alpha_test) {
    return false;
  }
  // The material's last word and its byte do not split a run.
  for (size_t i = 0; i < std::size(a->draw_params); ++i) {
    if (!Near(a->draw_params[i], b->draw_params[i])) return false;
  }
  return true;
}
