/*
 * Binds five particle kinds to the shared emitter bodies. For each kind there is a constant table
 * of what sets it apart and a family of thin functions, stamped out by one macro, that cast the
 * untyped node and forward to the shared code. A type row gathers those functions, so a caller
 * holding only the row can size, create, trigger, run, draw and reset a node without knowing its
 * kind. Creation and memory accounting pass the kind's table on, while the per-frame calls pass
 * only the node, plus a flag for copy A or B where the two differ.
 */
#include "effect/particle/emitter/fx_emitter_kinds.h"

#include "effect/kinds/fx_model_particles.h"
#include "effect/kinds/fx_point.h"
#include "effect/kinds/fx_quad_a.h"
#include "effect/kinds/fx_quad_b.h"
#include "effect/kinds/fx_trail.h"
#include "effect/particle/fx_frame.h"
#include "effect/runtime/fx_data.h"

namespace {

// The row's functions take untyped nodes, so this cast is where the type comes back. It checks
// nothing at run time: the pointer must really be an FxEmitterNode, which is also the size the row
// reports. A group node must not come through here, although the spawn signature allows one; for
// that reason the spawn forwarder hands its pointer on uncast.
FxEmitterNode* Node(void* node) { return static_cast<FxEmitterNode*>(node); }

// The trail's selector takes the node alone, whereas the kind table needs the FxWriterSelectFn
// signature. This adapter accepts the writer flag and drops it, so the flag has no influence on
// which writer a copy A trail gets.
FxWriterFn TrailWriterA(FxEmitterNode* node, uint8_t) { return FxTrailSelectWriterA(node); }
// Copy B counterpart of the adapter above; it too ignores the flag.
FxWriterFn TrailWriterB(FxEmitterNode* node, uint8_t) { return FxTrailSelectWriterB(node); }

}  // namespace

// K is pasted into the names, so Point yields FxPointNodeCreateA, which passes &kFxPointKind and
// true, and FxPointNodeCreateB, which passes false. Draw, sorted gathering and the finished check
// have no copy-specific form and appear in both ops lists. Those lists are filled by position:
// emit and simulate share a signature, as do draw and sorted gathering, so swapping either pair
// would still compile. The row's stop entry is the resume function, which reports true whatever
// the node's state. The ref_reset entries reach the same reset bodies as the ops lists, through
// one more forwarding call.
#define FX_EMITTER_KIND_BODIES(K)                                                                         \
  void Fx##K##NodeTrigger(void* node, const void* parent) { FxEmitterTrigger(Node(node), parent); }       \
  void Fx##K##NodeEmitA(void* node, const uint8_t*, FxUpdateFrame* frame) {                               \
    FxEmitterEmit(Node(node), frame, true);                                                               \
  }                                                                                                       \
  void Fx##K##NodeEmitB(void* node, const uint8_t*, FxUpdateFrame* frame) {                               \
    FxEmitterEmit(Node(node), frame, false);                                                              \
  }                                                                                                       \
  void Fx##K##CycleContinuous(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,        \
                              FxRandom* random, FxEmitterNode* node, FxEmissionCycle* same,               \
                              FxSpawnFn spawn) {                                                          \
    FxEmitterCycleContinuous(cycle, frame, record, random, node, same, spawn);                            \
  }                                                                                                       \
  void Fx##K##CycleBurst(FxEmissionCycle* cycle, FxUpdateFrame* frame, const uint8_t* record,             \
                         FxRandom* random, FxEmitterNode* node, FxEmissionCycle* same, FxSpawnFn spawn) { \
    FxEmitterCycleBurst(cycle, frame, record, random, node, same, spawn);                                 \
  }                                                                                                       \
  void Fx##K##SpawnParticles(void* node, FxEmissionCycle* cycle, FxUpdateFrame* frame, uint32_t count) {  \
    FxEmitterSpawn(node, cycle, frame, count);                                                            \
  }                                                                                                       \
  bool Fx##K##NodeResume(void* node) {                                                                    \
    FxEmitterResume(Node(node));                                                                          \
    return true;                                                                                          \
  }                                                                                                       \
  uint32_t Fx##K##DataDuration(const uint8_t* record, FxBuildContext*) {                                  \
    return static_cast<uint32_t>(FxEmitterDataDuration(record));                                          \
  }                                                                                                       \
  bool Fx##K##NodeCreateA(void* node, const uint8_t* record, FxBuildContext* context) {                   \
    return FxEmitterCreate(&kFx##K##Kind, Node(node), record, context, true);                             \
  }                                                                                                       \
  bool Fx##K##NodeCreateB(void* node, const uint8_t* record, FxBuildContext* context) {                   \
    return FxEmitterCreate(&kFx##K##Kind, Node(node), record, context, false);                            \
  }                                                                                                       \
  int32_t Fx##K##NodeAccountMemory(const uint8_t* record, FxBuildContext* context) {                      \
    return FxEmitterAccountMemory(&kFx##K##Kind, record, context);                                        \
  }                                                                                                       \
  uint32_t Fx##K##NodeMaxGeometry(void* node) { return FxEmitterMaxGeometry(Node(node)); }                \
  uint32_t Fx##K##NodeActiveGeometry(void* node) { return FxEmitterActiveGeometry(Node(node)); }          \
  void Fx##K##NodeSimulateA(void* node, const uint8_t*, FxUpdateFrame* frame) {                           \
    FxEmitterSimulate(Node(node), frame, true);                                                           \
  }                                                                                                       \
  void Fx##K##NodeSimulateB(void* node, const uint8_t*, FxUpdateFrame* frame) {                           \
    FxEmitterSimulate(Node(node), frame, false);                                                          \
  }                                                                                                       \
  bool Fx##K##NodeCheckFinished(void* node, const uint8_t*, void*) {                                      \
    return FxEmitterIsFinished(Node(node));                                                               \
  }                                                                                                       \
  void Fx##K##NodeDraw(void* node, const uint8_t*, FxGatherFrame* frame) {                                \
    FxEmitterDraw(Node(node), frame);                                                                     \
  }                                                                                                       \
  void Fx##K##NodeGatherSorted(void* node, const uint8_t*, FxGatherFrame* frame) {                        \
    FxEmitterGatherSorted(Node(node), frame);                                                             \
  }                                                                                                       \
  void Fx##K##NodeResetA(void* node, const uint8_t*, void*) { FxEmitterReset(Node(node), true); }         \
  void Fx##K##NodeResetB(void* node, const uint8_t*, void*) { FxEmitterReset(Node(node), false); }        \
  void Fx##K##NodeResetThunkA(void* node, const uint8_t* record, void* zero) {                            \
    Fx##K##NodeResetA(node, record, zero);                                                                \
  }                                                                                                       \
  void Fx##K##NodeResetThunkB(void* node, const uint8_t* record, void* zero) {                            \
    Fx##K##NodeResetB(node, record, zero);                                                                \
  }                                                                                                       \
  FxNodeTypeRow Fx##K##NodeTypeRow() {                                                                    \
    FxNodeTypeRow row;                                                                                    \
    row.node_size = sizeof(FxEmitterNode);                                                                \
    row.account_memory = &Fx##K##NodeAccountMemory;                                                       \
    row.data_duration = &Fx##K##DataDuration;                                                             \
    row.create_a = &Fx##K##NodeCreateA;                                                                   \
    row.create_b = &Fx##K##NodeCreateB;                                                                   \
    row.ops_a = {&Fx##K##NodeEmitA,        &Fx##K##NodeSimulateA, &Fx##K##NodeDraw,                       \
                 &Fx##K##NodeGatherSorted, &Fx##K##NodeResetA,    &Fx##K##NodeCheckFinished};             \
    row.ops_b = {&Fx##K##NodeEmitB,        &Fx##K##NodeSimulateB, &Fx##K##NodeDraw,                       \
                 &Fx##K##NodeGatherSorted, &Fx##K##NodeResetB,    &Fx##K##NodeCheckFinished};             \
    row.ref_reset_a = &Fx##K##NodeResetThunkA;                                                            \
    row.ref_reset_b = &Fx##K##NodeResetThunkB;                                                            \
    row.trigger = &Fx##K##NodeTrigger;                                                                    \
    row.stop = &Fx##K##NodeResume;                                                                        \
    row.max_geometry = &Fx##K##NodeMaxGeometry;                                                           \
    row.active_geometry = &Fx##K##NodeActiveGeometry;                                                     \
    return row;                                                                                           \
  }

// These tables are filled by position, in the order of FxEmitterKind's fields. The A and B
// selectors have identical types, so exchanging them would compile and quietly give each copy the
// other's choice. The three cycle hooks at the end are left out here and stay null, which marks a
// kind whose cycles carry no values of their own. The birth and update frame selectors are shared
// with the trail, so a change to them affects both kinds.
const FxEmitterKind kFxModelKind = {kFxNodeModel,
                                    FxSeedKind::kModel,
                                    &kFxModelBuilders,
                                    &FxModelSpawnParticles,
                                    &FxModelTrailSelectBirthFrameA,
                                    &FxModelTrailSelectBirthFrameB,
                                    &FxModelTrailSelectUpdateFrame,
                                    &FxModelSelectWriterA,
                                    &FxModelSelectWriterB};
// The seed kind is spelled out although it equals the field's default. A table that left it out
// would silently seed as this kind, so a new kind has to name its own.
const FxEmitterKind kFxQuadAKind = {kFxNodeQuadA,
                                    FxSeedKind::kQuadA,
                                    &kFxQuadABuilders,
                                    &FxQuadASpawnParticles,
                                    &FxQuadASelectBirthFrameA,
                                    &FxQuadASelectBirthFrameB,
                                    &FxQuadASelectUpdateFrame,
                                    &FxQuadASelectWriterA,
                                    &FxQuadASelectWriterB};
// Shares no builder or selector with the other quad kind: a change to one kind's selectors has to
// be repeated here if both are meant to follow it.
const FxEmitterKind kFxQuadBKind = {kFxNodeQuadB,
                                    FxSeedKind::kQuadB,
                                    &kFxQuadBBuilders,
                                    &FxQuadBSpawnParticles,
                                    &FxQuadBSelectBirthFrameA,
                                    &FxQuadBSelectBirthFrameB,
                                    &FxQuadBSelectUpdateFrame,
                                    &FxQuadBSelectWriterA,
                                    &FxQuadBSelectWriterB};
// The spawn entry is the function the macro generates further down, which forwards to the shared
// spawn body. The table can name it before its definition only because it is already declared by
// then; the same holds for the other kinds.
const FxEmitterKind kFxPointKind = {kFxNodePoint,
                                    FxSeedKind::kPoint,
                                    &kFxPointBuilders,
                                    &FxPointSpawnParticles,
                                    &FxPointSelectBirthFrameA,
                                    &FxPointSelectBirthFrameB,
                                    &FxPointSelectUpdateFrame,
                                    &FxPointSelectWriterA,
                                    &FxPointSelectWriterB};
// The one kind that fills the three trailing hooks, in the order arm, run, gather. Arming resets
// the trail's points, so a cycle slot used again does not begin with points from its earlier run.
// The frame selectors are the model's, but the writers go through the adapters above because the
// trail's own selectors take no flag.
const FxEmitterKind kFxTrailKind = {kFxNodeTrail,
                                    FxSeedKind::kTrail,
                                    &kFxTrailBuilders,
                                    &FxTrailSpawnParticles,
                                    &FxModelTrailSelectBirthFrameA,
                                    &FxModelTrailSelectBirthFrameB,
                                    &FxModelTrailSelectUpdateFrame,
                                    &TrailWriterA,
                                    &TrailWriterB,
                                    &FxTrailResetPoints,
                                    &FxTrailRunCycleSteps,
                                    &FxTrailGatherSortedEntry};

// The argument must match the middle of a table's name: Model needs kFxModelKind and defines the
// FxModelSpawnParticles that table points to. A new kind therefore needs both a table and a line
// here, plus declarations visible before the table. No semicolon follows, since the expansion ends
// with a complete function body.
FX_EMITTER_KIND_BODIES(Model)
FX_EMITTER_KIND_BODIES(QuadA)
FX_EMITTER_KIND_BODIES(QuadB)
FX_EMITTER_KIND_BODIES(Point)
FX_EMITTER_KIND_BODIES(Trail)

#undef FX_EMITTER_KIND_BODIES
