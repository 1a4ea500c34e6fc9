#include "game/settings.h"

#include "system/app.h"
#include "system/device.h"

namespace {
struct DisplaySettings {
  int resolution_index = kDefaultResolutionRow;
  int display_mode = 0;
} g_settings;
}  // namespace

int GetResolutionIndex() { return g_settings.resolution_index; }

void SetResolutionIndex(int index) {
  g_settings.resolution_index = (index < 0 || index > 9) ? kDefaultResolutionRow : index;
}

int GetDisplayMode() { return g_settings.display_mode; }

void SetDisplayMode(int mode) { g_settings.display_mode = (mode < 0 || mode >= 3) ? 0 : mode; }

int ClampScreenSize(bool settings_read) {
  int width = kResolutionTable[kDefaultResolutionRow].width;
  int height = kResolutionTable[kDefaultResolutionRow].height;
  int mode = 0;
  if (settings_read) {
    const ResolutionRow& row = kResolutionTable[GetResolutionIndex()];
    width = row.width;
    height = row.height;
    mode = GetDisplayMode();
    SetStartupScreenMode(mode);
    SetCurrentDisplayMode(mode);
  }
  if (width < 640) width = 640;
  if (width > 1920) width = 1920;
  if (height < 360) height = 360;
  if (height > 1080) height = 1080;
  if (settings_read && mode == kDisplayFullScreen) {
    width = GetAdapterModeWidth();
    height = GetAdapterModeHeight();
  } else if (settings_read && mode == kDisplayBorderless) {
    QueryPrimaryScreenSize(&width, &height);
  }
  SetWindowClientSize(width, height);
  return 0;
}
