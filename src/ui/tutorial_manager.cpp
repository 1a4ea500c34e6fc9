/*
 * Hands out one shared manager whose methods do nothing, with IsIdle answering true
 * unconditionally.
 */
#include "ui/tutorial_manager.h"

namespace {

CTutorialManager g_tutorial_manager;

}  // namespace

void CTutorialManager::Start(int) {}

bool CTutorialManager::IsIdle() const { return true; }

void CTutorialManager::Draw() {}

CTutorialManager* GetTutorialManager() { return &g_tutorial_manager; }
