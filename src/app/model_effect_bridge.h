#pragma once
// The characters' model-effect services over the model-effect controller:
// the two entries of chara/effect_services.h the program registers. The
// effects core knows nothing of the characters, so the request is turned
// into the controller's spawn here.
//
// Threads: as their callers, the stage's update thread.
#include "chara/effect_services.h"
#include "effect/eff3d_ctrl.h"

// Whether the controller is set up for the stage.
bool ModelEffectBridgeReady();
// The request's effect started for this frame: on the owner's bone, which
// it follows, when the request names a model entry; else in the world
// where the character put it (at its bone's position, with its turn and
// scale). With keep, iResult takes the started id, -1 when none started.
void ModelEffectBridgeSpawn(ModelEffectRequest* request, bool keep);
// The spawn a request turns into.
ModelEffectSpawn ModelEffectSpawnOf(const ModelEffectRequest& request);
