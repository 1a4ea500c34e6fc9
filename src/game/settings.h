#pragma once
// The settings record's display fields: the window-size row and the
// display mode the window starts in.

// A row of the window-size table (0..9); a value outside stores 5.
int GetResolutionIndex();
void SetResolutionIndex(int index);
// 0 window with a caption, 1 full screen, 2 borderless window of the
// desktop size; a value outside stores 0.
int GetDisplayMode();
void SetDisplayMode(int mode);
