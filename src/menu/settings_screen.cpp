#include "menu/settings_screen.h"

namespace {

SettingsScreen g_settings_screen;

}  // namespace

SettingsScreen* SettingsScreen::Get() { return &g_settings_screen; }

void SettingsScreen::Init() {
  open_ = false;
  stage_ = 0;
}

bool SettingsScreen::Load() { return false; }

void SettingsScreen::Setup() {}

void SettingsScreen::Open(int stage) {
  open_ = true;
  stage_ = stage;
}

void SettingsScreen::Advance(float) {}

// No page to run yet: the screen closes as soon as it is stepped.
void SettingsScreen::Update() { open_ = false; }

void SettingsScreen::Draw() {}

void SettingsScreen::Release() { open_ = false; }
