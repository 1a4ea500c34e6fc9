#pragma once
// The viewport as last given to SetViewport, kept as floats in pixels: the
// camera projects through the exact values, not the device's integers.

void SetViewport(float x, float y, float width, float height);
void GetViewport(float* x, float* y, float* width, float* height);
