/*
 * Keeps the pause permission in one atomic flag, false until set, that threads can share without a
 * lock.
 */
#include "stage/action_scene.h"

#include <atomic>

namespace {
std::atomic<bool> g_pause_allowed{false};
}

bool ActionScene::IsPauseAllowed() { return g_pause_allowed.load(); }
void ActionScene::SetPauseAllowed(bool allowed) { g_pause_allowed.store(allowed); }

bool ActionSceneIsPauseAllowed() { return ActionScene::IsPauseAllowed(); }
