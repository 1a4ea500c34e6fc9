#include "game/scenario_tables.h"

float GetQuestCompletionPercent() { return 0.0f; }
