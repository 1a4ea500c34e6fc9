#pragma once
// Force fields: records of types 9 to 15 among the children of an emitter
// or group record. A field is no node of its own; it adds one step to each
// of its parent's three step lists and, when its enabled byte is set, a
// block to the particle record. Its update step moves the particle's world
// position by the total effect it keeps in that block, since the position
// step recomputes the world position from scratch in every pass.
//
// Every birth and update step takes its field record at the context's
// field cursor, moves the field cursor to the next field child, takes its
// block at the record cursor and moves that cursor past it. The draw steps
// only move the record cursor.
#include <cstdint>

#include "effect/particle/steps/fx_steps.h"

struct FxBuildContext;

enum FxFieldType : uint32_t {
  kFxFieldDirectional = 9,
  kFxFieldZone = 10,
  kFxFieldVortex = 11,
  kFxFieldPoint = 12,
  kFxFieldDrag = 13,
  kFxFieldCollider = 14,
  kFxFieldTarget = 15,
};

// Per-particle block bytes of an enabled field of each type.
constexpr uint32_t kFxFieldBlockBytes[7] = {32, 68, 60, 44, 28, 88, 36};

// The offset of the enabled byte of a field type; 0 for any other type.
uint32_t FxFieldEnabledAt(uint32_t type);
// Whether the record is a field record with its enabled byte set.
bool FxFieldEnabled(const uint8_t* record);
// The steps and block bytes of an enabled field record, or null for a
// disabled field or a record of another type.
const FxStepRow* FxFieldRow(const uint8_t* record);

// Record fields.
enum FxFieldRecordField : uint32_t {
  // Type 9.
  kFxDirIntegrate = 57,  // uint8
  kFxDirUseRotation = 72,
  kFxDirUseScale = 76,
  kFxDirStrengthMode = 80,
  kFxDirStrength = 84,
  kFxDirStrengthTrack = 88,
  kFxDirDirectionMode = 104,
  kFxDirDirection = 108,
  kFxDirDirectionTrack = 120,
  // Type 10.
  kFxZoneDivideByScale = 59,  // uint8
  kFxZoneUsePosition = 72,
  kFxZoneUseRotation = 76,
  kFxZoneUseScale = 80,
  kFxZoneCentreMode = 84,
  kFxZoneCentre = 88,
  kFxZoneExtents = 100,
  kFxZoneDirection = 112,
  kFxZoneCentreTrack = 136,
  kFxZoneExtentsTrack = 152,
  kFxZoneDirectionTrack = 168,
  kFxZoneStrengthMode = 184,
  kFxZoneStrength = 188,
  kFxZoneStrengthRange = 192,
  kFxZoneStrengthTrack = 200,
  kFxZoneMode = 216,
  kFxZoneDirectionMode = 220,
  // Type 11.
  kFxVortexDivideByScale = 59,  // uint8
  kFxVortexAccumulate = 60,     // uint8
  kFxVortexUsePosition = 76,
  kFxVortexUseRotation = 80,
  kFxVortexUseScale = 84,
  kFxVortexCentreMode = 88,
  kFxVortexCentre = 92,
  kFxVortexAxis = 104,
  kFxVortexCentreTrack = 120,
  kFxVortexAxisTrack = 136,
  kFxVortexAxisMode = 152,
  kFxVortexSpeedMode = 156,
  kFxVortexSpeed = 160,
  kFxVortexFalloff = 164,
  kFxVortexRadius = 168,
  kFxVortexSpeedRange = 172,
  kFxVortexSpeedTrack = 176,
  kFxVortexRadiusTrack = 192,
  kFxVortexRadiusMode = 208,
  // Type 12.
  kFxPointUsePosition = 72,
  kFxPointUseScale = 76,
  kFxPointStrengthMode = 80,
  kFxPointStrength = 84,
  kFxPointFalloff = 88,
  kFxPointRadius = 92,
  kFxPointStrengthTrack = 96,
  kFxPointRadiusTrack = 112,
  kFxPointRadiusMode = 128,
  kFxPointCentreMode = 132,
  kFxPointCentre = 136,
  kFxPointCentreTrack = 152,
  kFxPointIntegration = 168,
  // Type 13.
  kFxDragUseScale = 72,
  kFxDragRateMode = 76,
  kFxDragRate = 80,
  kFxDragRateTrack = 88,
  // Type 14.
  kFxColliderUsePosition = 72,
  kFxColliderUseRotation = 76,
  kFxColliderUseScale = 80,
  kFxColliderShape = 84,
  kFxColliderPlaneAxis = 88,
  kFxColliderSizeMode = 100,
  kFxColliderSize = 104,
  kFxColliderCentre = 116,
  kFxColliderAngles = 128,
  kFxColliderRestitution = 140,
  kFxColliderSizeTrack = 152,
  kFxColliderCentreTrack = 168,
  kFxColliderAnglesTrack = 184,
  kFxColliderCentreMode = 200,
  kFxColliderAnglesMode = 204,
  // Type 15.
  kFxTargetModelName = 48,  // pointer slot
  kFxTargetUsePosition = 88,
  kFxTargetUseRotation = 92,
  kFxTargetUseScale = 96,
  kFxTargetShape = 100,
  kFxTargetInnerRatio = 104,
  kFxTargetSectors = 108,  // four floats
  kFxTargetStartAge = 124,
  kFxTargetEndAge = 128,
  kFxTargetExtents = 132,
  kFxTargetAngles = 144,
  kFxTargetModelScale = 156,
  kFxTargetPoint = 168,
  kFxTargetMode = 180,
  kFxTargetTrack = 184,
};

// Target shape 4 places the target on a model's surface.
constexpr uint32_t kFxTargetShapeModel = 4;

// The models of the enabled model-surface target fields among the record's
// children, in child order: a disabled one takes no slot, so the birth
// steps' running index meets the fields that use it.
uint32_t FxCountFieldModels(const uint8_t* record);
// Takes that many model pointers from the node region and resolves each
// field's model name; null and true when there is none, false when the
// take fails.
bool FxTakeFieldModels(const uint8_t* record, FxBuildContext* context, const void*** models);

// The steps.
void FxFieldDirectionalInit(FxStepContext* c);
void FxFieldDirectionalApply(FxStepContext* c);
void FxFieldZoneInit(FxStepContext* c);
void FxFieldZoneApply(FxStepContext* c);
void FxFieldVortexInit(FxStepContext* c);
void FxFieldVortexApply(FxStepContext* c);
void FxFieldPointInit(FxStepContext* c);
void FxFieldPointApply(FxStepContext* c);
void FxFieldDragInit(FxStepContext* c);
void FxFieldDragApply(FxStepContext* c);
void FxFieldColliderInit(FxStepContext* c);
void FxFieldColliderApply(FxStepContext* c);
void FxFieldTargetInit(FxStepContext* c);
void FxFieldTargetApply(FxStepContext* c);

// The draw steps: only the record cursor moves.
template <uint32_t kBytes>
void FxFieldSkipBlock(FxStepContext* c) {
  FxStepAdvance(c, kBytes);
}
