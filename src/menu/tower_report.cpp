/*
 * Keeps the report page's interface in place with empty steps and fixed answers, so its owner can
 * open and step it without anything being loaded or drawn.
 */
#include "menu/tower_report.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CZovTowerMenuClassSelect> g_report;

}  // namespace

void CZovTowerMenuClassSelect::Construct() { g_report.Construct(); }

void CZovTowerMenuClassSelect::Destroy() { g_report.Destroy(); }

void CZovTowerMenuClassSelect::Init() {}

void CZovTowerMenuClassSelect::Release() {}

void CZovTowerMenuClassSelect::Bind() {}

int CZovTowerMenuClassSelect::Open() {
  // The base class still has to note the opening; nothing else in this page does any work.
  CMenuChildBase::Open();
  return 0;
}

void CZovTowerMenuClassSelect::Move() {}

void CZovTowerMenuClassSelect::CheckClose() {}

void CZovTowerMenuClassSelect::Update(float /*dt*/) {}

void CZovTowerMenuClassSelect::Draw() {}

int CZovTowerMenuClassSelect::GetBestFloor(int /*k*/) const { return 0; }

int CZovTowerMenuClassSelect::GetCountLineValue() const { return 0; }

int CZovTowerMenuClassSelect::GetPlateClip(int /*k*/) const { return -1; }

void CZovTowerMenuClassSelect::PlayClip(int /*row*/, const char* /*label*/, int /*clip*/, bool /*loop*/) {}

// Answering true means that nobody waits for a clip, as none is ever played here.
bool CZovTowerMenuClassSelect::RowEnded(int /*row*/) const { return true; }

void CZovTowerMenuClassSelect::ShowNotice() {}

void CZovTowerMenuClassSelect::ReadNodes() {}

void CZovTowerMenuClassSelect::ClearState() {}

CZovTowerMenuClassSelect* GetTowerReportPage() { return g_report.Get(); }
