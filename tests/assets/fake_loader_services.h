#pragma once
// Fakes of what the load queue needs of the game flow and the user
// interface, with what they were asked.
#include "assets/loader_services.h"

struct FakeLoaderServices {
  bool fastLoading = false;
  int resets = 0;
  int indicator = -1;  // last SetMode, -1 before any
  int started = -1;
  bool finished = true;

  void Reset() { *this = FakeLoaderServices{}; }
};

FakeLoaderServices& LoaderFakes();
