// Kept apart from the filter's parameters: only a caller of
// PlaceScreenFilter needs the effects core's matrix setter.
#include "graphics/effect_hooks.h"
#include "graphics/screen/screen_filter.h"

void PlaceScreenFilter(const Float4* position) {
  const int handle = GetScreenFilterEffect();
  if (handle < 0 || position == nullptr) return;
  Matrix44 m;
  SetTranslationMatrix(&m, position->x, position->y, position->z);
  SetEffectMatrix(handle, &m, 1);
}

namespace {
void PlaceNowhere(int, const Matrix44*, uint8_t) {}
EffectMatrixSetter g_effect_matrix_setter = &PlaceNowhere;
}  // namespace

void SetEffectMatrixSetter(EffectMatrixSetter setter) {
  g_effect_matrix_setter = setter != nullptr ? setter : &PlaceNowhere;
}

void SetEffectMatrix(int handle, const Matrix44* matrix, uint8_t flag) {
  g_effect_matrix_setter(handle, matrix, flag);
}
