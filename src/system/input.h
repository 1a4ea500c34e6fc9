#pragma once
// Keyboard, mouse and pad: the calls the window procedure, start-up and
// the frame pacing make.
#include <cstdint>

void InitKeyboardAndPads();
void InitDirectInput();
void ReleaseDirectInput();
void ClearPadStates();

// Window procedure hooks.
void OnWindowActivate(int activation);
void OnNonClientMouse(uint32_t message);
void OnMouseMove(int32_t x, int32_t y);

// Keeps the mouse buttons deaf for the next n polls; returns 0.
int SetMouseBlockFrames(int32_t n);
int32_t GetMouseBlockFrames();
bool IsMouseBlocked();

// The once-a-frame input poll of the frame pacing: cursor snapshot, mouse,
// block countdown, non-client countdown, pad.
void PollInputOnce();
