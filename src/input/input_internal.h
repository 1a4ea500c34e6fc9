#pragma once
// What the pad half of the input module needs of the keyboard and mouse
// half. Not for use outside src/input/input*.cpp.
#include <cstdint>

// The keyboard device: created by InitKeyboardAndPads, released by
// ClearPadStates.
bool CreateKeyboardDevice();
void ReleaseKeyboardDevice();
// Acquires the keyboard and reads the frame's 256 key bytes; false when
// there is no keyboard or it cannot be read.
bool ReadKeyboardForPoll(uint8_t* keys);

// The left drag as the poll left it, without the block rules of the getters.
int32_t LeftDragCode();
int32_t LeftDragAmount(int index);
