/*
 * Init and Release flip the one flag that IsReady reports.
 */
#include "adv/adv_zoom.h"

void AdvScreenZoom::Init() { ready_ = true; }

void AdvScreenZoom::Release() { ready_ = false; }
