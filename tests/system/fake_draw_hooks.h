#pragma once
// Fakes of the renderer's side of the display thread's draw passes, which
// count how often the draw passes were opened and closed.
#include <atomic>

struct FakeDrawHooks {
  std::atomic<int> begin_draw{0};
  std::atomic<int> end_draw{0};

  void Reset() {
    begin_draw = 0;
    end_draw = 0;
  }
};

FakeDrawHooks& DrawFakes();
// Registers the counting hooks with the task tree (SetTaskDrawHooks).
void InstallFakeDrawHooks();
