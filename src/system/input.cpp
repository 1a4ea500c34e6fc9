/*
 * Collects mouse events from the window hooks and turns them into per-frame state. The hooks store
 * the latest position and start counters; PollInputOnce copies the position and counts down, so
 * durations here are measured in polls.
 */
#include "system/input.h"

#include "platform/window.h"

namespace {

struct MouseState {
  int32_t x = 0, y = 0;             // written by the window procedure
  int32_t snapshot_x = 0, snapshot_y = 0;
  int32_t block_frames = 0;
  bool blocked = false;
  int32_t non_client[3] = {0, 0, 0};  // left, right, middle
} g_mouse;

}  // namespace

void InitKeyboardAndPads() {}
void InitDirectInput() {}
void ReleaseDirectInput() {}
void ClearPadStates() {}

void OnWindowActivate(int) {}

void OnNonClientMouse(uint32_t message) {
  using namespace qv::platform;
  switch (message) {
    case kMsgNcLButtonDown:
    case kMsgNcLButtonDblClk:
      g_mouse.non_client[0] = 3;
      break;
    case kMsgNcRButtonDown:
    case kMsgNcRButtonDblClk:
      g_mouse.non_client[1] = 3;
      break;
    case kMsgNcMButtonDown:
    case kMsgNcMButtonDblClk:
      g_mouse.non_client[2] = 3;
      break;
    default:
      break;
  }
}

void OnMouseMove(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
}

// With n = 2 the first poll leaves the mouse blocked and the second frees it. Zero or a negative n
// frees it at once, and a new call replaces the remaining count.
int SetMouseBlockFrames(int32_t n) {
  g_mouse.block_frames = n > 0 ? n : 0;
  g_mouse.blocked = n > 0;
  return 0;
}

int32_t GetMouseBlockFrames() { return g_mouse.block_frames; }
bool IsMouseBlocked() { return g_mouse.blocked; }

void PollInputOnce() {
  g_mouse.snapshot_x = g_mouse.x;
  g_mouse.snapshot_y = g_mouse.y;
  if (g_mouse.block_frames > 0) {
    if (--g_mouse.block_frames == 0) g_mouse.blocked = false;
  }
  // A press sets its counter to 3, so it is back at 0 after three polls unless another press
  // restarts it.
  for (auto& c : g_mouse.non_client) {
    if (c > 0) --c;
  }
}
