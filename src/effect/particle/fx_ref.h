#pragma once
// The reference node (type 17): another effect of the loaded data, named in
// its record, played as a subtree at the reference's place. The referenced
// effect's top-level nodes are its children, of the reference's own copy,
// built and drawn with that effect's own name tables. Emit, Simulate, Reset
// and IsFinished are the runtime's (FxRefEmit and its kin).
#include <cstdint>

#include "effect/runtime/fx_nodes.h"

// Record fields.
constexpr uint32_t kFxRefEffectNameAt = 48;      // pointer slot (base A)
constexpr uint32_t kFxRefDrawReferencedAt = 72;  // uint8

struct FxRefKindNode {
  FxRefNode ref;  // children, finished and the referenced effect's entry
  const uint8_t* record = nullptr;
};

// The loaded effect the record names in the context's scope, by the
// lower-bound search over the effect table's hashes; null for an empty
// name, a search past the last entry, an entry with no loaded effect, an
// effect already on the chain being built, or a chain too deep.
const FxNestedEffect* FxFindEffectByName(const uint8_t* record, const FxBuildContext* context);

int32_t FxRefAccountMemory(const uint8_t* record, FxBuildContext* context);
uint32_t FxRefDataDuration(const uint8_t* record, FxBuildContext* context);
bool FxRefCreateChildrenA(void* node, const uint8_t* record, FxBuildContext* context);
bool FxRefCreateChildren(void* node, const uint8_t* record, FxBuildContext* context);
void FxRefTrigger(void* node, const void* parent);
bool FxRefResume(void* node);
uint32_t FxRefMaxGeometry(void* node);
uint32_t FxRefActiveGeometry(void* node);
void FxRefWalkNoop(void* node);
void FxRefDraw(void* node, const uint8_t* record, FxGatherFrame* frame);
void FxRefGatherSorted(void* node, const uint8_t* record, FxGatherFrame* frame);

FxNodeTypeRow FxRefNodeTypeRow();
