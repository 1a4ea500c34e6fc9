#pragma once
// The face2d library is the game's side of the face runtime: this header,
// the model loader (anim2d_loader.h: a face from a "MODEL" entry and its
// "TEX" images, or from a model kept as a folder) and the drawing port on
// the graphics device (anim2d_port.h), which Anim2DInit registers with the
// runtime.
//
// The game's side of the face runtime: the process-wide drawing port, the
// face clock, one face per story portrait with its textures and clips, the
// per-frame step that moves the portrait's rectangle, the drawing brackets
// and the lip-sync entries of the scenario packs turned into envelopes.
//
// Lifecycle: Anim2DInit then Anim2DStampTime at start-up; Anim2DShutdown
// before a device reset and Anim2DReinit after it (the time base stays);
// Anim2DShutdown at exit before the memory map goes. A portrait:
// Anim2DPortraitInit, Anim2DPortraitLoad, Anim2DAllocClips and
// Anim2DSetClip per clip, then per frame Anim2DPortraitFrame and the draw
// bracket, and Anim2DPortraitRelease at the end.
//
// Threads: start, stop and the clock setters run on the window thread while
// no scene draws; the portrait functions run from the story scene's update
// and draw, which the render lock keeps apart. No locks of its own.
#include <cstddef>
#include <cstdint>

#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_mouth.h"

struct FaceContext;
struct FaceClip;

// ----------------------------------------------------------- start, clock

// Fills the port for the current screen (width, its 16:9 height, the
// device), stamps the time base, gives the runtime the port and the pool-12
// allocation hooks, and starts it on a 48 x 48 grid without lid samples.
void Anim2DInit();
// The same without touching the time base (after a display-mode change).
void Anim2DReinit();
// Stops the runtime and lets the port's device objects go.
void Anim2DShutdown();
// Time base = the tick count now.
void Anim2DStampTime();
// Once per scene tick: scene time = tick count - time base, an unsigned
// 32-bit difference, so it survives the counter's wrap.
void Anim2DUpdateTime();
// The scene time of the last Anim2DUpdateTime.
uint32_t Anim2DSceneTime();
uint32_t Anim2DTimeBase();
bool Anim2DIsInitialised();
// The record handed to the runtime (the runtime keeps its address).
Anim2DDrawPort* Anim2DGetDrawPort();

// The millisecond tick counter (32 bits, wrapping); null restores the
// platform clock. Tests inject their own.
using Anim2DTickSource = uint32_t (*)();
void Anim2DSetTickSource(Anim2DTickSource source);

// The runtime's memory: memory-map pool 12, alignment 4.
void* Anim2DAlloc(size_t bytes);
int Anim2DFree(void* block);  // 1; null is ignored (0)

// -------------------------------------------------------------- portraits

inline constexpr int kAnim2DPartImages = 21;
inline constexpr int kAnim2DLayerImages = 131;

struct Anim2DPortrait {
  FaceContext* face;  // owned
  FaceClip** clips;   // owned, as are the clips
  FaceImage* part_images[kAnim2DPartImages];
  FaceImage* layer_images[kAnim2DLayerImages];
  FaceImage* base_image;
  FaceEnvelope envelope;  // the runtime points at it while a line plays
  int32_t clip_running;   // 1 from a clip start until the clip ends
  int32_t clip_count;
};

// Every field null or 0.
void Anim2DPortraitInit(Anim2DPortrait* portrait);
// Creates the face from the model image and the "TEX" entry; the face's
// layer count, or 0 (no face) when it cannot be created.
int32_t Anim2DPortraitLoad(Anim2DPortrait* portrait, const void* model, size_t model_size, const void* tex,
                           uint32_t tex_size);
// n > 0: an array of n clip slots; the count is n either way.
void Anim2DAllocClips(Anim2DPortrait* portrait, int32_t n);
// Slot i (inside the array) = the clip read from the "ANIM" entry (null
// for a null entry).
void Anim2DSetClip(Anim2DPortrait* portrait, const void* entry, size_t size, int32_t i);
// Starts clip i (null outside the array); 1 marks the clip running.
// -1 without a face.
int Anim2DPortraitPlayClip(Anim2DPortrait* portrait, int32_t i, int32_t transition, int32_t loop);
bool Anim2DPortraitIsIdle(const Anim2DPortrait* portrait);
// The per-frame step: with a clip running, the clip's offset and scale move
// the rectangle (x += trunc(w dx), y += trunc(h dy), then w, h scaled); the
// clip's end stops it and keeps this frame's rectangle. Otherwise the idle
// motion.
void Anim2DPortraitFrame(Anim2DPortrait* portrait, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void Anim2DPortraitDraw(Anim2DPortrait* portrait, int32_t x, int32_t y, int32_t w, int32_t h);
// Stops the running line, then plays the entry (size bytes) with the two
// leads. An entry that fails Anim2DPrepareLipSync starts nothing.
void Anim2DPortraitLipSync(Anim2DPortrait* portrait, const uint8_t* entry, int32_t size, int32_t lead_in,
                           int32_t lead_out);
void Anim2DPortraitStopLipSync(Anim2DPortrait* portrait);
void Anim2DPortraitPauseLipSync(Anim2DPortrait* portrait);
void Anim2DPortraitResumeLipSync(Anim2DPortrait* portrait);
void Anim2DPortraitShowLayer(Anim2DPortrait* portrait, int32_t key, int32_t on);
void Anim2DPortraitSetLayerFloat(Anim2DPortrait* portrait, int32_t key, float value);
void Anim2DPortraitSelectVariant(Anim2DPortrait* portrait, int32_t group, int32_t variant);
int Anim2DPortraitSetMouthLayers(Anim2DPortrait* portrait, int32_t a, int32_t b, int32_t c);  // -1: no face
int32_t Anim2DPortraitParamCount(Anim2DPortrait* portrait);                                   // 0: no face
void Anim2DPortraitStartLayerWaves(Anim2DPortrait* portrait);
// Stops the line, frees the face with its textures, the clips and the
// array. The portrait is not used again before Anim2DPortraitInit.
void Anim2DPortraitRelease(Anim2DPortrait* portrait);

// Face-level twins (each checks the face for null).
void Anim2DFaceFrame(FaceContext* face, int32_t* clip_running, int32_t* x, int32_t* y, int32_t* w,
                     int32_t* h);
void Anim2DFaceStartLipSync(FaceContext* face, FaceEnvelope* envelope, const uint8_t* entry, int32_t size,
                            int32_t lead_in, int32_t lead_out);
void Anim2DFaceStopLipSync(FaceContext* face);
void Anim2DFacePauseLipSync(FaceContext* face);
void Anim2DFaceResumeLipSync(FaceContext* face);
int Anim2DFaceSetMouthLayers(FaceContext* face, int32_t a, int32_t b, int32_t c);
int32_t Anim2DFaceParamCount(FaceContext* face);
void Anim2DFaceSetParamFlag(FaceContext* face, int32_t key, int32_t on);
void Anim2DFaceSetParamValue(FaceContext* face, int32_t key, float value);
void Anim2DFaceSelectVariant(FaceContext* face, int32_t group, int32_t variant);
void Anim2DFaceStartLayerWaves(FaceContext* face);
void Anim2DDrawFace(FaceContext* face, int32_t x, int32_t y, int32_t w, int32_t h);
// FaceStartClip at the scene time; -1 without a face.
int Anim2DStartClip(FaceContext* face, FaceClip* clip, int32_t transition, int32_t loop);
FaceClip* Anim2DLoadClip(const void* entry, size_t size);  // null for a null entry
void Anim2DFreeClip(FaceClip* clip);
// Frees a face with its textures.
void Anim2DReleaseFace(FaceContext* face, FaceImage** part_images, FaceImage** layer_images,
                       FaceImage** base_image);

// The lip-sync entry (a 44-byte header, rate at byte 28, count at byte 40,
// then one byte per sample) read in place into the envelope: level 0.6,
// start 0. 0 (envelope untouched) for an entry shorter than the header, a
// count beyond the entry or the signed range, or a rate of 0. The entry
// must stay loaded while the face plays it.
int Anim2DPrepareLipSync(FaceEnvelope* envelope, const uint8_t* entry, int32_t size);

// The bracket around the faces' drawing: cull mode 1 before; the default
// stencil state and the full-screen viewport after.
void Anim2DBeginDraw();
void Anim2DEndDraw();
