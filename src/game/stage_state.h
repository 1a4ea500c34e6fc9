#pragma once
// The game state's record of the current stage's header, filled by the
// scene cat (assets/stage_state_services.h) and read back by the stage.
#include <cstdint>

struct StageHeaderState {
  uint32_t dataVersion = 0;  // 0 for stage files without a version part
  uint32_t headerKind = 0;
  char headerText[20] = {};  // at most 19 characters
  uint32_t fieldHash = 0;
  uint32_t fieldNumber = 0;  // chooses the field files ("%02d") and events
  uint32_t headerValue = 0;
};

const StageHeaderState& GetStageHeaderState();
void ResetStageHeaderState();
