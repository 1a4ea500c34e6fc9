#pragma once
// Idle-motion settings and controls: the 22 settings that shape a face's
// idle motion (face_idle.h), read and written by identifier, and the
// operations that steer it: head turn and shift, a look at a point of the
// portrait, an eye lock, an eye closure, a forced blink and the per-layer
// waves of layers 5 and up.
//
// Setting identifiers (FaceIdleSettings words in brackets):
//   0, 1, 2    sway A, B, C enabled              switch    [0..2]
//   3, 4, 5    sway A, B, C speed                non-zero  [3..5]
//   6, 7, 8    sway A, B, C amplitude (degrees)  any       [6..8]
//   9          blinking enabled                  switch    [9]
//   10         blink interval scale              non-zero  [10]
//   11         blink kind weights (three)        none negative, sum non-zero [11..13]
//   12         gaze jitter enabled               switch    [14]
//   13         gaze jitter time scale            non-zero  [15]
//   14, 15     gaze jitter x, y limit            any       [16, 17]
//   16         oscillators 1..6 enabled          switch    [18]
//   17         oscillator scale A                non-zero  [20]
//   18         oscillator scale B                non-zero  [21]
//   19         per-layer gains, 0..1             clamped
//   20         oscillator 0 enabled              switch    [19]
// A value that breaks its rule, or an identifier of the wrong kind, sets
// error 1 and changes nothing. Operations return 1 when done, 0 when
// refused (with the error set) and -1 without a face. Lengths are ms; a
// transition starts at the next update.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Writes every setting by its rule; a setting that breaks it keeps its old
// value and sets error 1 (the others are still written). 0 then.
int FaceApplyIdleSettings(FaceContext* face, const FaceIdleSettings* settings);
int FaceSetIdleValue(FaceContext* face, int32_t id, float value);
// The float setting; 0 with error 1 for any other identifier.
float FaceGetIdleValue(const FaceContext* face, int32_t id);
int FaceSetIdleSwitch(FaceContext* face, int32_t id, int32_t value);
// The switch; -1 with error 1 for any other identifier.
int32_t FaceGetIdleSwitch(const FaceContext* face, int32_t id);
int FaceSetBlinkWeights(FaceContext* face, int32_t id, int32_t w0, int32_t w1, int32_t w2);
int FaceGetBlinkWeights(const FaceContext* face, int32_t id, int32_t weights[3]);
// One gain per layer.
int FaceSetLayerGains(FaceContext* face, int32_t id, const float* gains);
int FaceGetLayerGains(const FaceContext* face, int32_t id, float* gains);

// Turns the head to three angles (degrees) with a sway scale (0..1) that
// weights the sway; refused for a negative length.
int FaceTurnHead(FaceContext* face, int32_t length, float x, float y, float z, float sway_scale);
// Shifts the head by three offsets; the fourth value is kept but drives
// nothing. Refused for a negative length.
int FaceShiftHead(FaceContext* face, int32_t length, float x, float y, float z, float w);
// Looks at point (u, v) of the portrait (0.5, 0.5 straight ahead) with a
// look gain (0..1) that weights the sway and turn; refused for a negative
// length.
int FaceLookAt(FaceContext* face, int32_t length, float u, float v, float gain);
int FaceSetLookLimits(FaceContext* face, float gaze_x_max, float gaze_x_min, float gaze_y_max,
                      float gaze_y_min, float angle_max, float angle_min, float lid_factor);
int FaceGetLookLimits(const FaceContext* face, float* gaze_x_max, float* gaze_x_min, float* gaze_y_max,
                      float* gaze_y_min, float* angle_max, float* angle_min, float* lid_factor);
// Locks the eyes on point (u, v); with a positive mode they hold it against
// the head's turn. Refused for a negative length.
int FaceLockEyes(FaceContext* face, int32_t length, float u, float v, float gain, int32_t mode);
// Closes the eyes to `closure` (0 open .. 1 shut); refused for a length <= 0.
int FaceSetEyeClosure(FaceContext* face, int32_t length, float closure);
// A blink of kind 0, 1 or 2 at `depth` (0..1, scaling kind 0 only) from
// the next update.
int FaceForceBlink(FaceContext* face, int32_t kind, float depth);

// Resets the waves of layers 5 and up (delay 0, speed 1, amplitude 1, off),
// then enables the table's layers (entries naming layer 0 or -1 are unused;
// layers outside the layer count are skipped; layers below 5 are stored but
// never move). `swapped`: the table is in the opposite byte order. -1 for
// a null table.
int FaceSetLayerWaveTable(FaceContext* face, const FaceLayerWaveTable* table, int32_t swapped);
// One layer's wave; the layer must lie in 5..layer count - 1.
int FaceSetLayerWave(FaceContext* face, int32_t layer, uint32_t delay, float speed, float amplitude,
                     int32_t enabled);
// Starts the enabled waves at `now` and clears any stop.
int FaceStartLayerWaves(FaceContext* face, uint32_t now);
// While the waves run: they fade out over `length` ms from the next update,
// then stop. Nothing happens when they do not run.
int FaceStopLayerWaves(FaceContext* face, int32_t length);
// Phase, gain and output of a layer in 5..layer count - 1 become 0.
int FaceResetLayerWave(FaceContext* face, int32_t layer);
