#pragma once
// Frame pacing and the frame composite. Every frame is drawn into the main
// colour target; the window thread composes it onto the back buffer,
// presents and holds the loop to the target rate. The program's frame loop
// polls input between the present and the pacing.
#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "system/frame_time.h"
#include "system/task.h"

// Start values of the pacing state (from engine start-up).
void InitPacingState();

void BeginFrameTarget();
void EndFrameTarget();
void BeginSceneDefault();
// -1 when the main target is already bound, else 0.
int BindMainRenderTarget(bool with_depth);
void ResetRenderStateCache();
void ComposeFrame();
// Draws the texture bound to stage 0 opaquely over a rectangle of the
// bound target (fractions, (0, 0) top left), as the composite does.
void DrawOpaqueQuad(float left, float top, float right, float bottom);
// The end of a frame, in two halves. PresentFrame presents when presenting
// is on: 0, or -1 when the device was lost, and the frame ends there.
int PresentFrame();
// Takes the device's current depth-stencil surface as the reference again,
// switches the dynamic vertex buffer and holds the loop to the target rate.
void PaceFrame();

// The main colour and depth surfaces the frame is drawn into (set by the
// device when it creates them).
void SetMainTargetSurfaces(qv::gfx::Surface* colour, qv::gfx::Surface* depth);
bool IsMainTargetBound();
// The display thread's binding at the start of its drawing: binds with
// depth when not bound yet.
void BindMainTargetForDrawing();
void MarkMainTargetUnbound();
// Clears the bound target: opaque black, depth 1.0, stencil 0.
void ClearMainTarget();

// The 16:9 part of a target of that size as fractions (left, right, top,
// bottom); returns 1.
int Fit16x9Viewport(float out[4], float width, float height);

// The renderer's side of the display thread's draw passes (device context,
// main target, shader control), for SetTaskDrawHooks.
TaskDrawHooks RendererTaskDrawHooks();
