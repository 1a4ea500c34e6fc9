#pragma once
// The story portraits' faces on the face runtime's game-side wrapper: the
// table the program registers for the scene (adv/adv_face_hooks.h). Each
// face is one Anim2DPortrait. A library of its own above both, so that the
// portraits' tests link the scene and the face runtime and nothing more.
//
// Threads: as the table's callers, the scene's update and draw passes.
#include "adv/adv_face_hooks.h"
#include "face2d/anim2d.h"

const AdvFaceHooks& AdvFaceBridge();
// The wrapper's record behind a face made by the bridge.
const Anim2DPortrait* GetAdvFacePortrait(const AdvFace* face);
