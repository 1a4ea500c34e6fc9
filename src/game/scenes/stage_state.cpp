/*
 * Holds the current stage's header values in one process-wide record, written field by field
 * through the setters and read as a whole through a const reference. That reference sees later
 * changes, including a reset, because the record is overwritten in place.
 */
#include "game/scenes/stage_state.h"

#include <cstdio>

namespace {
StageHeaderState g_stage;
}  // namespace

const StageHeaderState& GetStageHeaderState() { return g_stage; }
void ResetStageHeaderState() { g_stage = StageHeaderState{}; }

void SetStageDataVersion(uint32_t number) { g_stage.dataVersion = number; }
void SetStageHeaderKind(uint32_t kind) { g_stage.headerKind = kind; }

void SetStageHeaderText(const char* text) {
  // Cut to the field: 19 characters and the NUL.
  std::snprintf(g_stage.headerText, sizeof g_stage.headerText, "%s", text != nullptr ? text : "");
}

void SetStageFieldHash(uint32_t hash) { g_stage.fieldHash = hash; }
void SetStageFieldNumber(uint32_t number) { g_stage.fieldNumber = number; }
void SetStageHeaderValue(uint32_t number) { g_stage.headerValue = number; }
