/*
 * Generates one identical family of declarations per emitter kind from a single macro, so
 * signatures cannot drift apart between kinds. The node operations take an untyped node pointer
 * and raw record bytes, so the compiler cannot catch a node or record of one kind handed to
 * another kind's function. Each family also exports a constant kind descriptor and a function that
 * returns the kind's type row by value.
 */
#pragma once
// The named operations of the five emitter kinds over the shared emitter
// node, and the by-type row of each kind that can be built. A kind without
// its builder set accounts -1 and is created inert.
#include <cstdint>

#include "effect/particle/emitter/fx_emitter.h"
#include "effect/runtime/fx_nodes.h"

// K is pasted into each name, so a trailing A or B belongs to the operation and not to the kind:
// QuadA gives FxQuadANodeEmitB, the EmitB operation of QuadA. The default for context stands only
// here, since a definition that repeated it would not compile. Line comments cannot go inside the
// body, because the backslash would carry them on over the next line.
#define FX_EMITTER_KIND_DECLS(K)                                                                         \
  extern const FxEmitterKind kFx##K##Kind;                                                               \
  void Fx##K##NodeTrigger(void* node, const void* parent);                                               \
  void Fx##K##NodeEmitA(void* node, const uint8_t* record, FxUpdateFrame* frame);                        \
  void Fx##K##NodeEmitB(void* node, const uint8_t* record, FxUpdateFrame* frame);                        \
  void Fx##K##CycleContinuous(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,       \
                              FxRandom* random, FxEmitterNode* node, FxEmissionCycle* same,              \
                              FxSpawnFn spawn);                                                          \
  void Fx##K##CycleBurst(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,            \
                         FxRandom* random, FxEmitterNode* node, FxEmissionCycle* same, FxSpawnFn spawn); \
  void Fx##K##SpawnParticles(void* node, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count);  \
  bool Fx##K##NodeResume(void* node);                                                                    \
  uint32_t Fx##K##DataDuration(const uint8_t* record, FxBuildContext* context = nullptr);                \
  bool Fx##K##NodeCreateA(void* node, const uint8_t* record, FxBuildContext* context);                   \
  bool Fx##K##NodeCreateB(void* node, const uint8_t* record, FxBuildContext* context);                   \
  int32_t Fx##K##NodeAccountMemory(const uint8_t* record, FxBuildContext* context);                      \
  uint32_t Fx##K##NodeMaxGeometry(void* node);                                                           \
  uint32_t Fx##K##NodeActiveGeometry(void* node);                                                        \
  void Fx##K##NodeSimulateA(void* node, const uint8_t* record, FxUpdateFrame* frame);                    \
  void Fx##K##NodeSimulateB(void* node, const uint8_t* record, FxUpdateFrame* frame);                    \
  bool Fx##K##NodeCheckFinished(void* node, const uint8_t* record, void* zero);                          \
  void Fx##K##NodeDraw(void* node, const uint8_t* record, FxGatherFrame* frame);                         \
  void Fx##K##NodeGatherSorted(void* node, const uint8_t* record, FxGatherFrame* frame);                 \
  void Fx##K##NodeResetA(void* node, const uint8_t* record, void* zero);                                 \
  void Fx##K##NodeResetB(void* node, const uint8_t* record, void* zero);                                 \
  void Fx##K##NodeResetThunkA(void* node, const uint8_t* record, void* zero);                            \
  void Fx##K##NodeResetThunkB(void* node, const uint8_t* record, void* zero);                            \
  FxNodeTypeRow Fx##K##NodeTypeRow();

// The macro ends in its own semicolon, so these uses take none. Their order does not follow the
// type numbers, which run QuadB 2, QuadA 3, Point 4, Model 6, Trail 7.
FX_EMITTER_KIND_DECLS(Model)
FX_EMITTER_KIND_DECLS(QuadA)
FX_EMITTER_KIND_DECLS(QuadB)
FX_EMITTER_KIND_DECLS(Point)
FX_EMITTER_KIND_DECLS(Trail)

#undef FX_EMITTER_KIND_DECLS
