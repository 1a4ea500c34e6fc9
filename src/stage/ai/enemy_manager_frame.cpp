// The enemy manager's passes of the stage frame.
#include "stage/ai/enemy_manager.h"

void EnemyManager::AnimateSlot(int, float) {}
void EnemyManager::UpdateSkeletons() {}
void EnemyManager::FinishSkeletons() {}
void EnemyManager::Update(float) {}
void EnemyManager::AddMapMarkers() {}
void EnemyManager::DrawGauges(const Matrix44&, const Matrix44&) {}
