#pragma once
// A fake of the loading screen the load queue drives, with what it was
// asked.
#include "assets/loading_screen_hooks.h"

struct FakeLoaderServices {
  int resets = 0;
  int indicator = -1;  // last SetMode, -1 before any
  int started = -1;
  bool finished = true;

  // Clears the record and registers the fake screen (SetLoadingScreenService).
  void Reset();
};

FakeLoaderServices& LoaderFakes();
