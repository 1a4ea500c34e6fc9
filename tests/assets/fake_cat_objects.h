#pragma once
// Fakes of what the cat layer asks of the renderer (the object arrays of
// types 0..3), with what they were asked. The arrays are real blocks of the slot's work area, so the
// tests see them taken and given back.
#include <cstdint>
#include <string>
#include <vector>

struct FakeCatObjects {
  int creates = 0;
  int builds = 0;
  int releases = 0;
  // Per type 0..3: objects made by the last create, objects built (entries
  // with data) over all builds.
  int made[4] = {};
  int built[4] = {};
  // The recovery byte seen by the last create; -1 before any.
  int recovery = -1;
  // Refuse the next creates (as a work area without room would).
  bool refuse = false;

  // Clears the record and registers the fakes (SetCatObjectHooks).
  void Reset();
};
FakeCatObjects& CatObjectFakes();
