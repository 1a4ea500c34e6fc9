// The characters' setters of the game's shader parameters.
#include "graphics/chara_services.h"

// Copies the four floats, as the next two setters do, so v must not be null.
void SetAimColour(const Float4* v) { GetGameShaderParams().aim_colour = *v; }
void SetAimOutlineColour(const Float4* v) { GetGameShaderParams().aim_outline_colour = *v; }
void SetAimColourRate(const Float4* v) { GetGameShaderParams().aim_colour_rate = *v; }

void SetCharLight(const CharLight* light, int i) {
  // When GetCharLight gives null for i, the light is dropped silently and light is never read.
  if (CharLight* target = GetCharLight(i)) *target = *light;
}

CharLight* FindCharLight(int i) { return GetCharLight(i); }
