/*
 * Both functions have empty bodies, so calling them changes nothing.
 */
#include "graphics/font.h"

void InitTextState() {}
void ReleaseFonts() {}
