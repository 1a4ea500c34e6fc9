#include "stage/ai/brain_pad.h"

void CBrainPad::Update(float) {}
