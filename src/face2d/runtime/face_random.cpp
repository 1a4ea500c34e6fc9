/*
 * Hands out 15-bit values from the installed source or, without one, from a single global
 * congruential state; the final mask trims both alike.
 */
#include "face2d/runtime/face_random.h"

namespace {

FaceRandomSource g_source = nullptr;
uint32_t g_next = 1;

int32_t PortableNext() {
  g_next = g_next * 1103515245u + 12345u;
  return static_cast<int32_t>((g_next / 65536u) % 32768u);
}

}  // namespace

void FaceSetRandomSource(FaceRandomSource source) { g_source = source; }

void FaceSeedRandom(uint32_t seed) { g_next = seed; }

int32_t FaceRandom() { return (g_source != nullptr ? g_source() : PortableNext()) & 0x7FFF; }
