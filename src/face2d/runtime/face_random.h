#pragma once
// The random source of the face runtime: 15-bit values (0..32767) for the
// idle motion's decisions. The runtime owns it because the platform's C
// library generator is not 15-bit. By default it is the C standard's
// portable generator (next = next x 1103515245 + 12345, value (next / 65536)
// mod 32768) seeded with 1; a host or a test may install a source of its
// own. Like the rest of the runtime it takes no locks: faces are animated
// on one thread.
#include <cstdint>

// A source of values 0..32767; what it gives beyond 15 bits is dropped.
using FaceRandomSource = int32_t (*)();

// Installs a source; null goes back to the built-in generator.
void FaceSetRandomSource(FaceRandomSource source);
// Restarts the built-in generator from `seed`.
void FaceSeedRandom(uint32_t seed);
// The next value, 0..32767.
int32_t FaceRandom();
