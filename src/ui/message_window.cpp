/*
 * Gives the message window's per-frame step and draw empty bodies.
 */
#include "ui/message_window.h"

void MoveMessageWin() {}
void DrawMessageWin() {}
