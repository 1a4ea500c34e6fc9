#pragma once
// The game state's record of the current stage's header, filled by the
// scene cat and read back by the stage.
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

// The version number of the stage's data (0 for a file without a version
// part), the header's version kind and version text (at most 19
// characters), the name hash of its field, the field number (from which
// the stage chooses its field files and events) and the header's second
// number.
void SetStageDataVersion(uint32_t number);
void SetStageHeaderKind(uint32_t kind);
void SetStageHeaderText(const char* text);
void SetStageFieldHash(uint32_t hash);
void SetStageFieldNumber(uint32_t number);
void SetStageHeaderValue(uint32_t number);
