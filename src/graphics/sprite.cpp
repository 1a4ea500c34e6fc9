#include "graphics/sprite.h"

// Screen drawing needs the shader package; until it is loaded the
// composite draws nothing.
void DrawScreenVertices(const ScreenVertex*, int) {}
void BindMainTextureForComposite() {}
