#pragma once
// The set-up menu's character view: one viewer character (CViewerPlayable2)
// and one camera, both in static storage, driven by a small state machine.
// The menu opens the view (Setup), gives both builds of the chosen
// character, the viewport slot and the form to show (Request); then each
// frame Step, Animate and Draw, and the orbit angle, height and distance.
// Stop before another character or form; Teardown when the view closes.
//
// States: 0 idle, 1 requested (2, binding, exists only inside 1's step),
// 3 loading, 4 built, 5 running. Request gives 1 from any state, Stop 0.
// Draw and Animate act in state 5 only.
//
// The view works in the party's character work buffer, reached through
// the characters' stage services: Setup takes it over (clearing the
// party's members, whose models it overwrites) or, when the party holds
// none, takes one from memory-map pool 2 and records it as the party's;
// Teardown gives the party's buffer back to the pool.
//
// Threads: Step, Animate, the setters, Setup, Teardown and Stop on the
// menu's update thread; Draw on its draw thread. Nothing locks.
#include <cstdint>

#include "chara/data/chara_tables.h"
#include "system/vector_math.h"

class CCamera;
class CViewerPlayable2;

// Horizontal viewport offsets (pixels of a 960-pixel-wide screen): index i
// the normal form of character i, 10 + i its second form.
inline constexpr int kViewerViewportSlots = 20;
extern const float ViewerViewportOffsets[kViewerViewportSlots];

namespace ViewerStage {

void Setup();
void Teardown();
// Forwards to the viewer character's SetBuild.
void SetBuild(int index, const CharacterBuild& build, bool second);
void Request(bool second);
bool IsRunning();
bool IsIdle();
void SetSlot(int32_t slot);
void SetAngle(float radians);
void SetDistance(float distance);
void SetHeight(float height);
void Step();
void Animate();
void Draw();
// Releases the figure, goes idle and unloads the resource store.
void Stop();

// ------------------------------------------------ what the view shows
int GetState();
CViewerPlayable2& GetViewer();
CCamera& GetCamera();
// The eye of the orbit: angle, radius 500 + distance, at the height.
Float4 OrbitEye();
// The viewport's left edge for a screen of that width and the current
// slot; a slot outside the table has offset 0.
float ViewportX(int screen_width);
// The work buffer the view uses (null before Setup or after Teardown).
uint8_t* WorkBuffer(int32_t* size);

}  // namespace ViewerStage
