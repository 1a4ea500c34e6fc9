#pragma once
// The face clock the scene's tick advances once per frame. The face side
// (face2d/anim2d.h, Anim2DUpdateTime) sits in a library the scene's unit
// tests do not link, so the program registers it at start-up
// (app/app.cpp); until then, and for null, the tick advances no clock.
//
// Threads: set before the first frame; called from the scene's update
// pass.
using AdvFaceClockStep = void (*)();

void SetAdvFaceClock(AdvFaceClockStep step);
AdvFaceClockStep GetAdvFaceClock();
