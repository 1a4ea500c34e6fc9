// The party's passes of the stage frame.
#include "stage/player_manager.h"

void PlayerManager::UpdateMotions(float) {}
void PlayerManager::UpdateSkeletons() {}
void PlayerManager::PostMotion() {}
void PlayerManager::UpdateFrame() {}
void PlayerManager::LateUpdate() {}
