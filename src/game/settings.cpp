#include "game/settings.h"

namespace {
struct DisplaySettings {
  int resolution_index = 5;
  int display_mode = 0;
} g_settings;
}  // namespace

int GetResolutionIndex() { return g_settings.resolution_index; }

void SetResolutionIndex(int index) { g_settings.resolution_index = (index < 0 || index > 9) ? 5 : index; }

int GetDisplayMode() { return g_settings.display_mode; }

void SetDisplayMode(int mode) { g_settings.display_mode = (mode < 0 || mode >= 3) ? 0 : mode; }
