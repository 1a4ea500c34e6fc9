#include "front/vs_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CVsMenuTop> g_vs_menu;

}  // namespace

void CVsMenuTop::Construct() { g_vs_menu.Construct(); }

void CVsMenuTop::Destroy() { g_vs_menu.Destroy(); }

void CVsMenuTop::Init() { state_ = kIdle; }

void CVsMenuTop::Release() { state_ = kIdle; }

void CVsMenuTop::Load() {}

void CVsMenuTop::Bind() {}

void CVsMenuTop::Run() { state_ = kRunning; }

void CVsMenuTop::Start() { Run(); }

void CVsMenuTop::SetBattleOutcome(int outcome) { outcome_ = outcome; }

void CVsMenuTop::ResumeAfterBattle() { Run(); }

void CVsMenuTop::ResumeAfterStory() { Run(); }

void CVsMenuTop::Move() {
  if (state_ == kRunning) state_ = kFinished;
}

void CVsMenuTop::Update(float) {}

void CVsMenuTop::Draw() {}

bool CVsMenuTop::IsRunning() const { return state_ == kRunning; }

bool CVsMenuTop::IsFinished() const { return state_ == kFinished; }

int CVsMenuTop::GetResult() const { return kResultLeave; }

bool CVsMenuTop::IsTournamentWon() const { return false; }

int CVsMenuTop::GetSelectedChara() const { return 0; }

CVsMenuTop* GetVsMenu() { return g_vs_menu.Get(); }
