#include "front/vs_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CVsMenuTop> g_vs_menu;

}  // namespace

void CVsMenuTop::Construct() { g_vs_menu.Construct(); }

void CVsMenuTop::Destroy() { g_vs_menu.Destroy(); }

void CVsMenuTop::InitWidgets() {
  bg_.Init();
  title_.Init();
  help_.Init();
  setting_.Init();
  card_.Init();
  difficulty_.Init();
  method_.Init();
  start_.Init();
  after_.Init();
  grid_.Init();
  versus_.Init();
  talk_.Init();
  result_.Init();
  champ_.Init();
  bracket_.Init();
}

void CVsMenuTop::ReleaseWidgets() {
  bg_.Release();
  title_.Release();
  help_.Release();
  setting_.Release();
  card_.Release();
  difficulty_.Release();
  method_.Release();
  start_.Release();
  after_.Release();
  grid_.Release();
  versus_.Release();
  talk_.Release();
  result_.Release();
  champ_.Release();
  bracket_.Release();
}

void CVsMenuTop::Init() {
  state_ = kIdle;
  InitWidgets();
}

void CVsMenuTop::Release() {
  state_ = kIdle;
  ReleaseWidgets();
}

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
