#include "app/model_effect_bridge.h"

bool ModelEffectBridgeReady() { return GetEff3DCtrl()->IsCreated(); }

ModelEffectSpawn ModelEffectSpawnOf(const ModelEffectRequest& request) {
  // The character has already placed the request at its bone; the effect
  // keeps that place, turn and scale rather than following the bone, whose
  // own turn would replace the character's.
  ModelEffectSpawn spawn;
  spawn.id = request.iEffectId;
  spawn.position = request.vPosition;
  spawn.rotation = request.vRotation;
  spawn.scale = request.vScale;
  return spawn;
}

void ModelEffectBridgeSpawn(ModelEffectRequest* request, bool keep) {
  if (request == nullptr) return;
  const bool started = GetEff3DCtrl()->SpawnForFrame(ModelEffectSpawnOf(*request), false);
  if (keep) request->iResult = started ? request->iEffectId : -1;
}
