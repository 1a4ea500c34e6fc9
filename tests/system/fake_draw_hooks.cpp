/*
 * Counts how often the draw passes are opened and closed: installed hooks bump one shared record
 * that tests read back.
 */
#include "system/fake_draw_hooks.h"

#include "system/task.h"

namespace {
FakeDrawHooks g_fakes;

void BeginDraw() { ++g_fakes.begin_draw; }
void EndDraw() { ++g_fakes.end_draw; }
}  // namespace

FakeDrawHooks& DrawFakes() { return g_fakes; }

void InstallFakeDrawHooks() {
  TaskDrawHooks hooks;
  hooks.begin_draw = &BeginDraw;
  hooks.end_draw = &EndDraw;
  SetTaskDrawHooks(hooks);
}
