#include "cast/collision.h"

int TestCastCollision(CCast*, CCast*, Float4*) { return 0; }
