#pragma once
// What the engine core needs of the action stage. Defined by src/stage.

// Asked when the window is minimised or loses the focus: true when an
// action stage runs in a state in which it opens its own pause menu.
bool ActionSceneIsPauseAllowed();

// The first place where pattern occurs in text, or null (strstr).
const char* FindSubstring(const char* text, const char* pattern);
