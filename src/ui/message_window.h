#pragma once
// The system message window: paged text, yes/no questions, notices and
// wait messages.

// The message window's step and draw, once a frame.
void MoveMessageWin();
void DrawMessageWin();
