#include "app/model_effect_bridge.h"

#include "chara/character/character.h"

bool ModelEffectBridgeReady() { return GetEff3DCtrl()->IsCreated(); }

ModelEffectSpawn ModelEffectSpawnOf(const ModelEffectRequest& request) {
  ModelEffectSpawn spawn;
  spawn.id = request.iEffectId;
  spawn.position = request.vPosition;
  spawn.rotation = request.vRotation;
  spawn.scale = request.vScale;
  // A following effect takes the bone's place and turn each frame; one
  // that does not keeps where the character put it.
  if (request.pOwner != nullptr && request.iModel >= 0) {
    spawn.owner = request.pOwner;
    spawn.model_entry = request.iModel;
    spawn.bone = request.iBone;
  }
  return spawn;
}

void ModelEffectBridgeSpawn(ModelEffectRequest* request, bool keep) {
  if (request == nullptr) return;
  const bool started = GetEff3DCtrl()->SpawnForFrame(ModelEffectSpawnOf(*request), false);
  if (keep) request->iResult = started ? request->iEffectId : -1;
}
