/*
 * Binds the story portraits to the face runtime. Starting it builds the drawing port, registers
 * the port and memory hooks and starts the runtime; after that, portrait calls go mostly through
 * face-level functions that skip a null face and forward the rest. The clock is shared:
 * Anim2DUpdateTime stores one scene time, and clip starts, clip frames, idle motion and layer
 * waves all read that stored value, so it has to be updated before them in a tick. A clip start
 * sets the portrait's running flag, and the per-frame step clears it when the runtime reports the
 * end.
 */
#include "face2d/anim2d.h"

#include <climits>
#include <cstring>

#include "face2d/anim2d_loader.h"
#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_clip.h"
#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_clip_file.h"
#include "face2d/runtime/model/face_setup.h"
#include "graphics/device/device.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/viewport.h"
#include "platform/core/clock.h"
#include "system/memory/block_pool.h"

namespace {

// Allocation and release both name this pool, since a block has to go back to the pool it came
// from.
constexpr int kFacePool = 12;
constexpr int32_t kFaceAlignment = 4;
// Both the smallest entry size accepted and the offset of the first sample.
constexpr int32_t kLipSyncHeaderBytes = 44;

// The division comes before the narrowing to 32 bits. Narrowing the microseconds first would make
// the count fall back to 0 after 4,294,967 ms, about 72 minutes, and break the wrapping difference
// in Anim2DUpdateTime.
uint32_t PlatformTicks() { return static_cast<uint32_t>(qv::platform::NowMicros() / 1000u); }

// The port lives in this static record so that the address given to the runtime stays valid; a
// restart refills it in place.
struct Anim2DState {
  bool initialised = false;
  uint32_t time_base = 0;
  uint32_t scene_time = 0;
  Anim2DTickSource ticks = &PlatformTicks;
  Anim2DDrawPort port;
} g_anim2d;

// Assembles a little-endian value byte by byte, so p needs no alignment: 80 3E 00 00 gives 0x3E80,
// or 16000. The casts come before the shifts to keep a high top byte out of a signed int's sign
// bit.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Shared by the first start and the restart, so screen width and device are read afresh each time.
// The port, its operations and the allocator are set before FaceInitSystem runs.
void StartRuntime() {
  g_anim2d.port = Anim2DMakeDrawPort(GetScreenWidth(), GetDevice());
  FaceSetPort(&Anim2DPortOps());
  FaceSetAllocator(&Anim2DAlloc, &Anim2DFree);
  FaceGridSettings grid;
  grid.columns = 48;
  grid.rows = 48;
  grid.lid_samples = 0;
  FaceInitSystem(&g_anim2d.port, &grid);
  g_anim2d.initialised = true;
}

}  // namespace

// ----------------------------------------------------------- start, clock

void Anim2DInit() {
  Anim2DStampTime();
  StartRuntime();
}
void Anim2DReinit() { StartRuntime(); }
void Anim2DShutdown() {
  // The runtime stops first, while the device objects behind its port still exist.
  FaceShutdownSystem();
  Anim2DReleaseDeviceObjects();
  g_anim2d.initialised = false;
}
void Anim2DStampTime() { g_anim2d.time_base = g_anim2d.ticks(); }
// With a base of 0xFFFFFFF0 and a tick count of 0x10, the unsigned difference is 0x20, or 32 ms.
void Anim2DUpdateTime() { g_anim2d.scene_time = g_anim2d.ticks() - g_anim2d.time_base; }
uint32_t Anim2DSceneTime() { return g_anim2d.scene_time; }
uint32_t Anim2DTimeBase() { return g_anim2d.time_base; }
bool Anim2DIsInitialised() { return g_anim2d.initialised; }
Anim2DDrawPort* Anim2DGetDrawPort() { return &g_anim2d.port; }
// A new source may count from another origin, so the time base has to be stamped again before
// scene times make sense.
void Anim2DSetTickSource(Anim2DTickSource source) {
  g_anim2d.ticks = source != nullptr ? source : &PlatformTicks;
}

void* Anim2DAlloc(size_t bytes) {
  // The pool takes a signed 32-bit size; a larger request would change its value in the cast
  // below.
  if (bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
  return MemoryMapAlloc(kFacePool, static_cast<int32_t>(bytes), kFaceAlignment);
}
int Anim2DFree(void* block) {
  if (block == nullptr) return 0;
  MemoryMapFree(kFacePool, block);
  return 1;
}

// -------------------------------------------------------------- portraits

void Anim2DPortraitInit(Anim2DPortrait* portrait) { std::memset(portrait, 0, sizeof(*portrait)); }

int32_t Anim2DPortraitLoad(Anim2DPortrait* portrait, const void* model, size_t model_size, const void* tex,
                           uint32_t tex_size) {
  // A failed creation leaves the runtime running: other faces still draw.
  FaceContext* face =
      Anim2DLoadModel(model, model_size, tex, tex_size, portrait->part_images, portrait->layer_images,
                      &portrait->base_image, nullptr, 1, Anim2DGetDrawPort(), nullptr);
  // The face field is written only on success, so after Anim2DPortraitInit a failed load leaves it
  // null and the later portrait calls do nothing.
  if (face == nullptr) return 0;
  portrait->face = face;
  return FaceGetInfo(face, 1);
}

void Anim2DAllocClips(Anim2DPortrait* portrait, int32_t n) {
  // The trailing parentheses set each slot to null, so a slot that was never filled can still be
  // played or released. A negative n gives a count of 0.
  if (n > 0) portrait->clips = new FaceClip*[static_cast<size_t>(n)]();
  portrait->clip_count = n > 0 ? n : 0;
}

void Anim2DSetClip(Anim2DPortrait* portrait, const void* entry, size_t size, int32_t i) {
  if (portrait->clips == nullptr || i < 0 || i >= portrait->clip_count) return;
  portrait->clips[i] = Anim2DLoadClip(entry, size);
}

// An index outside the array still reaches the runtime, as a null clip: with 3 clips, i = 3 does
// so. The running flag is set only on a result of 1; another result leaves it as it was.
int Anim2DPortraitPlayClip(Anim2DPortrait* portrait, int32_t i, int32_t transition, int32_t loop) {
  FaceClip* clip = nullptr;
  if (portrait->clips != nullptr && i >= 0 && i < portrait->clip_count) clip = portrait->clips[i];
  const int result = Anim2DStartClip(portrait->face, clip, transition, loop);
  if (result == 1) portrait->clip_running = 1;
  return result;
}

// The flag falls only in Anim2DPortraitFrame, so a portrait whose frames are not stepped never
// turns idle after a clip.
bool Anim2DPortraitIsIdle(const Anim2DPortrait* portrait) { return portrait->clip_running == 0; }

void Anim2DPortraitFrame(Anim2DPortrait* portrait, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  Anim2DFaceFrame(portrait->face, &portrait->clip_running, x, y, w, h);
}

void Anim2DPortraitDraw(Anim2DPortrait* portrait, int32_t x, int32_t y, int32_t w, int32_t h) {
  Anim2DDrawFace(portrait->face, x, y, w, h);
}

void Anim2DPortraitLipSync(Anim2DPortrait* portrait, const uint8_t* entry, int32_t size, int32_t lead_in,
                           int32_t lead_out) {
  Anim2DFaceStartLipSync(portrait->face, &portrait->envelope, entry, size, lead_in, lead_out);
}
void Anim2DPortraitStopLipSync(Anim2DPortrait* portrait) { Anim2DFaceStopLipSync(portrait->face); }
void Anim2DPortraitPauseLipSync(Anim2DPortrait* portrait) { Anim2DFacePauseLipSync(portrait->face); }
void Anim2DPortraitResumeLipSync(Anim2DPortrait* portrait) { Anim2DFaceResumeLipSync(portrait->face); }
void Anim2DPortraitShowLayer(Anim2DPortrait* portrait, int32_t key, int32_t on) {
  Anim2DFaceSetParamFlag(portrait->face, key, on);
}
void Anim2DPortraitSetLayerFloat(Anim2DPortrait* portrait, int32_t key, float value) {
  Anim2DFaceSetParamValue(portrait->face, key, value);
}
void Anim2DPortraitSelectVariant(Anim2DPortrait* portrait, int32_t group, int32_t variant) {
  Anim2DFaceSelectVariant(portrait->face, group, variant);
}
int Anim2DPortraitSetMouthLayers(Anim2DPortrait* portrait, int32_t a, int32_t b, int32_t c) {
  return Anim2DFaceSetMouthLayers(portrait->face, a, b, c);
}
int32_t Anim2DPortraitParamCount(Anim2DPortrait* portrait) { return Anim2DFaceParamCount(portrait->face); }
void Anim2DPortraitStartLayerWaves(Anim2DPortrait* portrait) { Anim2DFaceStartLayerWaves(portrait->face); }

// The line stops first because the runtime reads the envelope stored inside the portrait. The face
// goes before the clips it was given to play.
void Anim2DPortraitRelease(Anim2DPortrait* portrait) {
  Anim2DFaceStopLipSync(portrait->face);
  if (portrait->face != nullptr) {
    Anim2DReleaseFace(portrait->face, portrait->part_images, portrait->layer_images, &portrait->base_image);
  }
  if (portrait->clips != nullptr) {
    for (int32_t i = 0; i < portrait->clip_count; ++i) Anim2DFreeClip(portrait->clips[i]);
    delete[] portrait->clips;
  }
}

// ------------------------------------------------------- face-level twins

void Anim2DFaceFrame(FaceContext* face, int32_t* clip_running, int32_t* x, int32_t* y, int32_t* w,
                     int32_t* h) {
  if (face == nullptr) return;
  if (*clip_running == 1) {
    FaceClipOutputs out;
    // For x 100, y 50, w 200, h 400 with offsets 0.25 and -0.125 and scale 1.5, the result is x
    // 150, y 0, w 300, h 600.
    if (FaceAnimateFrame(face, g_anim2d.scene_time, &out) != 0) {
      // The offsets use the rectangle's size before the scale.
      const int32_t width = *w;
      const int32_t height = *h;
      *x += static_cast<int32_t>(static_cast<float>(width) * out.offset_x);
      *y += static_cast<int32_t>(static_cast<float>(height) * out.offset_y);
      *w = static_cast<int32_t>(static_cast<float>(width) * out.scale);
      *h = static_cast<int32_t>(static_cast<float>(height) * out.scale);
    } else {
      *clip_running = 0;
    }
    // Also taken on the frame where the clip ends, so idle motion resumes one frame later.
    return;
  }
  FaceUpdateIdleMotion(face, g_anim2d.scene_time);
}

void Anim2DFaceStartLipSync(FaceContext* face, FaceEnvelope* envelope, const uint8_t* entry, int32_t size,
                            int32_t lead_in, int32_t lead_out) {
  if (face == nullptr) return;
  // Stopping comes before the envelope is refilled, because the running line may still be reading
  // that same envelope.
  FaceStopLipSync(face);
  // A bad entry starts no line; the voice plays on without it.
  if (Anim2DPrepareLipSync(envelope, entry, size) != 1) return;
  FaceStartLipSync(face, envelope, lead_in, lead_out);
}
void Anim2DFaceStopLipSync(FaceContext* face) {
  if (face != nullptr) FaceStopLipSync(face);
}
void Anim2DFacePauseLipSync(FaceContext* face) {
  if (face != nullptr) FacePauseLipSync(face);
}
void Anim2DFaceResumeLipSync(FaceContext* face) {
  if (face != nullptr) FaceResumeLipSync(face);
}
int Anim2DFaceSetMouthLayers(FaceContext* face, int32_t a, int32_t b, int32_t c) {
  if (face == nullptr) return -1;
  return FaceSetMouthLayers(face, a, b, c);
}
int32_t Anim2DFaceParamCount(FaceContext* face) {
  if (face == nullptr) return 0;
  // Stays 0 if the query writes nothing.
  int32_t count = 0;
  FaceGetParam(face, 0, 2, &count);
  return count;
}
void Anim2DFaceSetParamFlag(FaceContext* face, int32_t key, int32_t on) {
  if (face != nullptr) FaceSetParamFlag(face, key, 0, on);
}
void Anim2DFaceSetParamValue(FaceContext* face, int32_t key, float value) {
  if (face != nullptr) FaceSetParamValue(face, key, 1, value);
}
void Anim2DFaceSelectVariant(FaceContext* face, int32_t group, int32_t variant) {
  if (face != nullptr) FaceSelectPartVariant(face, group, variant);
}
void Anim2DFaceStartLayerWaves(FaceContext* face) {
  if (face != nullptr) FaceStartLayerWaves(face, g_anim2d.scene_time);
}
void Anim2DDrawFace(FaceContext* face, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (face != nullptr) FaceRender(face, x, y, w, h);
}
// Only the face is checked here; a null clip is passed on, and the runtime's result comes back
// unchanged.
int Anim2DStartClip(FaceContext* face, FaceClip* clip, int32_t transition, int32_t loop) {
  if (face == nullptr) return -1;
  return FaceStartClip(face, clip, g_anim2d.scene_time, transition, loop);
}
FaceClip* Anim2DLoadClip(const void* entry, size_t size) {
  if (entry == nullptr) return nullptr;
  return FaceLoadClip(entry, size);
}
void Anim2DFreeClip(FaceClip* clip) {
  if (clip != nullptr) FaceFreeClip(clip);
}
void Anim2DReleaseFace(FaceContext* face, FaceImage** part_images, FaceImage** layer_images,
                       FaceImage** base_image) {
  Anim2DFreeModelImages(face, part_images, layer_images, base_image, nullptr);
}

int Anim2DPrepareLipSync(FaceEnvelope* envelope, const uint8_t* entry, int32_t size) {
  // The signed comparison also refuses negative sizes, which keeps the subtraction below from
  // going negative before its unsigned cast.
  if (entry == nullptr || size < kLipSyncHeaderBytes) return 0;
  const uint32_t rate = ReadU32(entry + 28);
  const uint32_t count = ReadU32(entry + 40);
  // An entry of 100 bytes has room for 56 samples, so a count of 57 is refused; a count of 0
  // passes.
  if (rate == 0 || count > static_cast<uint32_t>(INT32_MAX) ||
      count > static_cast<uint32_t>(size - kLipSyncHeaderBytes)) {
    return 0;
  }
  envelope->level = 0.6f;
  envelope->rate = static_cast<int32_t>(rate);
  envelope->start_fraction = 0.0f;
  envelope->count = static_cast<int32_t>(count);
  envelope->samples = entry + kLipSyncHeaderBytes;
  return 1;
}

// Anim2DEndDraw has no matching call to put the former cull mode back.
void Anim2DBeginDraw() { SetCullMode(1); }
void Anim2DEndDraw() {
  ResetStencil();
  SetFullScreenViewport();
  // The faces set states behind the renderer's caches: whatever draws next
  // sets its own again.
  InvalidateRenderCache();
  ForgetDepthStencilCache();
  ForgetTextureBindings();
}
