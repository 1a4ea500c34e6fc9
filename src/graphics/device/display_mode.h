#pragma once
#include <cstdint>

// Display modes: 0 window with a caption, 1 full screen, 2 borderless
// window of the desktop size.
inline constexpr int kDisplayWindowed = 0;
inline constexpr int kDisplayFullScreen = 1;
inline constexpr int kDisplayBorderless = 2;

// A change of display mode as the shell records it and the device applies
// it.
struct DisplayModeRequest {
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved[2] = {0, 0};
  int32_t refresh_rate = 0;
  int32_t mode = 0;
  uint8_t wait_for_reset = 0;

  // Current screen size, the adapter's refresh rate, the rest zero.
  void Init();
  void SetSize(int32_t w, int32_t h) {
    width = w;
    height = h;
  }
  void SetWaitForReset(bool on) { wait_for_reset = on ? 1 : 0; }
  // True unless the request waits for the device to be resettable and it
  // is not yet.
  bool IsReady() const;
};
