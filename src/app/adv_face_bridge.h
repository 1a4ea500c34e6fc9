#pragma once
// The story portraits' faces on the face runtime's game-side wrapper: what
// the program registers for the scene (adv/adv_face_hooks.h). Each face is
// one Anim2DPortrait.
#include "adv/adv_face_hooks.h"
#include "face2d/anim2d.h"

const AdvFaceHooks& AdvFaceBridge();
// The wrapper's record behind a face made by the bridge.
const Anim2DPortrait* GetAdvFacePortrait(const AdvFace* face);
