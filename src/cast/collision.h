#pragma once
// Collision between two casts: whether their shapes touch and, when they
// do, pushing them apart or only reporting the contact.
#include "system/vector_math.h"

class CCast;

// The pair test of two casts; `contact` is caller-owned scratch (and the
// push point). Returns the result bits: 1 the first cast was pushed, 2 the
// second, 4 contact without push. The shape tests come with the collision
// module; until then no pair touches.
int TestCastCollision(CCast* first, CCast* second, Float4* contact);
