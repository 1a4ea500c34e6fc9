#include "physics_rig.h"
