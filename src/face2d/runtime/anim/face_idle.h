#pragma once
// Idle motion: what a face does while it plays no clip. Its head sways on
// three axes, it blinks at random intervals (now and then a double blink or
// a slow half-closure), its gaze makes small jumps, deformation layers 0..4
// follow slow oscillators and layers from 5 on can pulse; head turns and
// shifts, looks, eye locks, eye closures and layer fades started by the
// host (face_controls.h, face_mouth.h) run here too, and so does the mouth.
// FaceUpdateIdleMotion advances all of it to a time stamp and writes the
// face's live pose (FaceContext::pose).
//
// Times are unsigned 32-bit milliseconds from the host; random decisions
// draw from face_random.h. The update allocates nothing; the per-layer
// arrays are taken by FaceInitIdleMotion when the face is prepared and
// given back by FaceFreeIdleMotion when it is destroyed. One face is
// animated by one thread at a time.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Takes the per-layer arrays (giving back any the face held) and sets every
// idle-motion value to its prepared state: 1, 0 with error 3 when an array
// cannot be taken (none is kept), -1 without a face.
int FaceInitIdleMotion(FaceContext* face);
// Gives back the per-layer arrays; the face can no longer be animated.
void FaceFreeIdleMotion(FaceContext* face);
// Advances the idle motion to `now` and writes the pose: 1, or 0 when `now`
// is not later than the last update (nothing changes) or the face has no
// idle-motion arrays. The first update runs with a frame step of 0 and
// starts the first sway segments and blink.
int FaceUpdateIdleMotion(FaceContext* face, uint32_t now);

// The share of a transition's way at `now`: a start of 0 becomes `now`;
// while the elapsed time is below the length, the eased or linear fraction
// of it, else 1 (also for a length of 0). Shared by the turns, looks, locks,
// closures and layer fades.
float FaceTransitionWeight(uint32_t* start, uint32_t* elapsed, uint32_t length, uint32_t now, bool eased);
// current = from + w x (to - from), or exactly `to` once w is 1.
void FaceApplyWeight(FaceTriple* value, float w);
