#pragma once
// The mouth, lip-sync and layer fades of a face.
//
// A speaking face moves three mouth-shape layers from a voice line's level
// envelope: a byte per sample whose value is the loudness and whose two low
// bits name the mouth shape (0, 1, 2; 3 counts as 2). The timeline runs a
// lead-in (the mouth layers let go of their composed values), the speaking
// phase (the smoothed loudness of the last 1.8 s drives the move towards the
// next shape in the envelope) and a lead-out (the layers are handed back).
// A mouth row of the model (an expression over chosen layers) fades in
// shortly before speech starts and out shortly before it ends. The layer
// fade moves every layer's added weight and the wave scale to targets over
// a time.
//
// All of it advances inside FaceUpdateIdleMotion (face_idle.h), whether or
// not a clip plays; the envelope must outlive the lip-sync that reads it.
// One thread animates a face; the envelope's samples are only read.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Mouth states.
inline constexpr int32_t kFaceMouthIdle = 0;
inline constexpr int32_t kFaceMouthPaused = 1;
inline constexpr int32_t kFaceMouthSpeaking = 2;
inline constexpr int32_t kFaceMouthLeadIn = 3;
inline constexpr int32_t kFaceMouthLeadOut = 4;
inline constexpr int32_t kFaceMouthStopped = 5;

struct FaceEnvelope {
  float level;           // overall loudness; FaceStartLipSync clamps it to 0..1 in place
  int32_t rate;          // samples per second, above 0
  float start_fraction;  // copied into the progress at the start
  int32_t count;         // samples, above 0
  const uint8_t* samples;
};

// Starts the timeline from the next update: 1; 0 with error 1 and the
// running lip-sync untouched when a lead is <= 0, the count or rate is <= 0
// or the envelope or its samples are missing; -1 without a face. Arms the
// active mouth row's two fades.
int FaceStartLipSync(FaceContext* face, FaceEnvelope* envelope, int32_t lead_in, int32_t lead_out);
// Stops at once: on the next update the mouth layers return to their
// composed values; the state stays 5 until the next start.
void FaceStopLipSync(FaceContext* face);
// Freezes the speaking phase (state 1); lead-in and lead-out run on.
void FacePauseLipSync(FaceContext* face);
// Continues speaking from the progress at the next update (state 2).
void FaceResumeLipSync(FaceContext* face);
// Moves the progress to `fraction` (clamped to 0..1) at the next update.
void FaceSeekLipSync(FaceContext* face, float fraction);
// The fraction of the speech played (0 without a face).
float FaceGetLipSyncProgress(const FaceContext* face);
// kFaceMouth* (-1 without a face).
int32_t FaceGetMouthState(const FaceContext* face);
// The layers of shapes 0, 1 and 2: 1, or -1 (error word untouched) without
// a face or when an index is negative or not below the layer count.
int FaceSetMouthLayers(FaceContext* face, int32_t shape0, int32_t shape1, int32_t shape2);
// Runs the mouth timeline to `now` and writes the three shape weights to
// the floats `*weights` points at: 1, or -1 without a face or a target.
int FaceSampleMouth(FaceContext* face, uint32_t now, float** weights);

// Row -2: the row count. Another negative row: every layer fades to 0 over
// 500 ms with wave scale 0 and no row is active. A row below the count:
// its layers fade to its initial weights and it becomes the active row.
// Both return 1 and disarm the row's triggers. -1 without a face, without
// rows, or for a row at or above the count.
int FaceApplyMouthRow(FaceContext* face, int32_t row);
// Starts a layer fade of `length` ms to `targets` (one per layer) and the
// wave scale, both clamped to 0..1: 1; 0 with error 1 and nothing changed
// when the length is <= 0 or the targets are missing; -1 without a face.
int FaceFadeLayers(FaceContext* face, int32_t length, const float* targets, float wave_scale);
// FaceFadeLayers, then no row is active and its triggers are disarmed.
int FaceFadeLayersCancelRow(FaceContext* face, int32_t length, const float* targets, float wave_scale);
// 0 before the fade's start (or before a start was taken), 1 within it, 0
// exactly at its end, 2 after it; -1 without a face.
int FaceGetLayerFadeState(const FaceContext* face, uint32_t now);

// Steps of FaceUpdateIdleMotion, in the order it runs them.
void FaceUpdateMouthRowTriggers(FaceContext* face, uint32_t now);  // first, while a row is active
void FaceUpdateLayerFade(FaceContext* face, uint32_t now);
void FaceUpdateMouth(FaceContext* face, uint32_t now);
// The mouth's share of the composed layer values: mouth keep x value +
// shape weight for each mouth layer inside the layer count.
void FaceComposeMouth(FaceContext* face);
