#pragma once
// What the engine core needs of the face-animation runtime. Defined by
// src/face2d.

void Anim2DInit();
void Anim2DStampTime();
void Anim2DShutdown();
void Anim2DReinit();
