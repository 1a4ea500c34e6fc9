/*
 * Fills a shot record in one call. Clear goes through Set too, so nothing of an earlier shot
 * survives either.
 */
#include "camera/camera_shot.h"

void CameraShot::Clear() { Set({}, {}, nullptr, 50.0f, 1, 0, 0, 0); }

void CameraShot::Set(const Float4& from, const Float4& to, CCast* with, float r, uint8_t flag_byte, int32_t a,
                     int32_t b, int32_t c) {
  start = from;
  end = to;
  cast = with;
  radius = r;
  flag = flag_byte;
  values[0] = a;
  values[1] = b;
  values[2] = c;
}
