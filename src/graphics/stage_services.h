#pragma once
// What the renderer needs of the action stage: small setters of renderer
// and shader parameters that belong to the stage code. Declared here,
// defined by src/stage; the renderer's tests link fakes.
#include <cstdint>

#include "system/vector_math.h"

// Copy the four floats into the scene's eye position, eye direction,
// ambient colour and toon high-light direction.
void SetSceneEyePosition(const Float4* v);
void SetSceneEyeDirection(const Float4* v);
void SetSceneColour(const Float4* v);
void SetToonLightDirection(const Float4* v);
// The stencil reference value the renderer gives the device when it next
// applies stencil state.
void SetUiOverlayFlag(uint8_t value);
// Copies the four floats into the stage colour of the game's shader
// parameters, which every model colour is multiplied by.
void SetStageColour(const Float4* v);
