#pragma once
// Small setters of the renderer's scene and shader parameters, which the
// casts, the characters and the action stage call before they draw.
#include <cstdint>

#include "graphics/shader/game_shader.h"
#include "system/vector_math.h"

// Copies the four floats into the renderer's colour-scale vector (the
// model colour every model and primitive draw sends).
void SetModelColour(const Float4* colour);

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

// Copy the four floats into the aim colour, aim outline colour and aim
// colour rate.
void SetAimColour(const Float4* v);
void SetAimOutlineColour(const Float4* v);
void SetAimColourRate(const Float4* v);
// Copies the four floats into character vector i (0..2) of the game's
// shader parameters; other i and a null vector are ignored.
void SetCharaShaderVector(int i, const Float4* v);
// Copies a whole light into character light i (0 or 1); other i are
// ignored.
void SetCharLight(const CharLight* light, int i);
// Character light i (0 or 1), else null.
CharLight* FindCharLight(int i);
