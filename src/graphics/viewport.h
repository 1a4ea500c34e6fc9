#pragma once
// The viewport as last given to SetViewport, kept as floats in pixels: the
// camera projects through the exact values, while the device gets each
// value truncated toward zero (depth range 0..1). Always reaches the device.

void SetViewport(float x, float y, float width, float height);
void GetViewport(float* x, float* y, float* width, float* height);
// The whole screen at its current size.
void SetFullScreenViewport();
