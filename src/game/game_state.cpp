#include "game/game_state.h"

#include <atomic>

namespace {

// Set from the window thread and from task callbacks.
std::atomic<bool> g_quit{false};

}  // namespace

bool IsQuitRequested() { return g_quit.load(); }
void SetQuitRequested(bool on) { g_quit.store(on); }
