#pragma once
// The graphics device of the program: the adapter's full-screen mode, the
// device with its shared buffers and main targets, engine start-up and
// shut-down, and the reset for a change of display mode.
#include <cstdint>

#include "platform/gfx_device.h"
#include "system/display_mode.h"

// Which device backend start-up creates.
enum class DeviceBackend { kNull, kOpenGL };
void SetDeviceBackend(DeviceBackend backend);
DeviceBackend GetDeviceBackend();

// The adapter the device is created on (null adapter unless a backend sets
// one). Tests may install their own before start-up.
qv::gfx::Adapter* GetGfxAdapter();
void SetGfxAdapter(qv::gfx::Adapter* adapter);

// 0, or -1 when no adapter mode can be had (the defaults 640 x 480 at 60 Hz
// stay).
int FindAdapterFullScreenMode();
int GetAdapterModeWidth();
int GetAdapterModeHeight();
int GetAdapterRefreshRate();

void SetFullScreenMode(bool on);
bool IsFullScreenMode();
void SetScreenSize(int width, int height);
int GetScreenWidth();
int GetScreenHeight();
int GetDeviceWidth();
int GetDeviceHeight();
void SetMainTargetFormat(int index);
int GetMainTargetFormat();

// The window the device presents to (a platform window handle).
void SetDeviceWindow(void* window);

// 0, or -1 when the device cannot be set up.
int SystemInit();
int SystemTerm();
qv::gfx::Device* GetDevice();

// Applies a display-mode change to the device; returns 0.
int ResetDevice(const DisplayModeRequest& request);
