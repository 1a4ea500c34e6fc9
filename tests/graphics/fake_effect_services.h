#pragma once
// Fakes of the effects-core services the renderer calls, with a record of
// the calls for the tests.

struct FakeOrthoCall {
  int calls = 0;
  float left = 0, right = 0, bottom = 0, top = 0, near_z = 0, far_z = 0;
};

FakeOrthoCall& FakeOrtho();
