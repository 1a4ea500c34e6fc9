#pragma once
// What the engine core needs of the action stage. Defined by src/stage.

// Asked when the window is minimised or loses the focus: true when an
// action stage runs in a state in which it opens its own pause menu.
bool ActionSceneIsPauseAllowed();
