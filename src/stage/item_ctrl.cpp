/*
 * Keeps only the build record: Build stores it, Init and Release empty it.
 */
#include "stage/item_ctrl.h"

void CItemCtrl::Init() { record_ = {}; }
void CItemCtrl::LoadCommon(CTask*) {}
void CItemCtrl::BuildCommon() {}
void CItemCtrl::Build(const ItemBuildRecord& record) { record_ = record; }
void CItemCtrl::ClearAll() {}
void CItemCtrl::Release() { record_ = {}; }
