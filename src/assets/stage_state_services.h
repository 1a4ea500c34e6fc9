#pragma once
// What the scene cat needs of the game flow: the game state's record of the
// current stage's header. Declared here, defined by src/game
// (stage_state.cpp); the asset layer's tests link fakes.
#include <cstdint>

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
