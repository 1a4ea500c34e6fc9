#pragma once
// The characters' setters of the game's shader parameters. Declared here,
// defined by src/chara.
#include "graphics/game_shader.h"

// Copy the four floats into the aim colour, aim outline colour and aim
// colour rate.
void SetAimColour(const Float4* v);
void SetAimOutlineColour(const Float4* v);
void SetAimColourRate(const Float4* v);
// Copies a whole light into character light i (0 or 1); other i are
// ignored.
void SetCharLight(const CharLight* light, int i);
// Character light i (0 or 1), else null.
CharLight* FindCharLight(int i);
