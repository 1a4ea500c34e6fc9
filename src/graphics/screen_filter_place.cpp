// Kept apart from the filter's parameters: only a caller of
// PlaceScreenFilter needs the effects core's matrix setter.
#include "graphics/effect_services.h"
#include "graphics/screen_filter.h"

void PlaceScreenFilter(const Float4* position) {
  const int handle = GetScreenFilterEffect();
  if (handle < 0 || position == nullptr) return;
  Matrix44 m;
  SetTranslationMatrix(&m, position->x, position->y, position->z);
  SetEffectMatrix(handle, &m, 1);
}
