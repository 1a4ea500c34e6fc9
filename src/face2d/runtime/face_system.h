#pragma once
// The face2d_runtime library animates and draws a 2D face, apart from the
// game. A host reads a model (face_model.h), creates a face from it
// (face_create.h), gives it its pictures and prepares its meshes
// (face_setup.h, face_prepare.h); then every frame the idle motion
// (face_idle.h, steered through face_controls.h and face_mouth.h) or a
// clip (face_clip.h, read by face_clip_file.h) sets the pose, and the
// render (face_render.h) deforms the meshes and draws them through the
// drawing port the host registers (face_port.h). Shape overlays, grid
// overlays and glasses (face_shape_overlay.h, face_grid_overlay.h,
// face_glasses.h) are attachments for other hosts; the game uses none.
//
// The face-animation runtime's lowest layer: the host's memory hooks, the
// process-wide last-error word, the two easing curves and the state every
// face shares (the deformation grid's line stops and lookups, the three
// lid-closure curves), built by FaceInitSystem.
//
// The runtime is plain functions over records and includes nothing but the
// standard library. It takes no locks: the hook setters, FaceInitSystem and
// FaceShutdownSystem run while no face is animated or drawn; the error word
// is written by any failing call. The hooks must be callable from every
// thread on which the host creates, animates or releases faces.
#include <cstddef>
#include <cstdint>

// Last-error codes.
inline constexpr int32_t kFaceErrorNone = 0;
inline constexpr int32_t kFaceErrorBadArgument = 1;
inline constexpr int32_t kFaceErrorBadFile = 2;
inline constexpr int32_t kFaceErrorOutOfMemory = 3;

// Memory hooks. A null allocate or free hook means the C library's.
using FaceAllocHook = void* (*)(size_t bytes);
using FaceFreeHook = int (*)(void* block);
// Told the bytes the caller is about to hold (positive) or gave back
// (negative); -1 refuses (only face creation heeds it).
using FaceUsageHook = int (*)(int32_t delta);

void FaceSetAllocator(FaceAllocHook alloc, FaceFreeHook release);
void FaceSetUsageHook(FaceUsageHook usage);

// Takes `bytes` rounded up to a multiple of 4 from the allocate hook;
// contents undefined; null on failure (also when the rounding overflows).
void* FaceAlloc(size_t bytes);
// count x size bytes, rounded up to 4, zero-filled; null on failure or
// overflow of the product.
void* FaceAllocZeroed(size_t count, size_t size);
// Gives the block to the free hook; null is ignored.
void FaceFree(void* block);
// The usage hook's answer, 0 without a hook.
int FaceReportUsage(int32_t delta);

// Returns the last error and clears it.
int32_t FaceGetLastError();
// Sets the last error (every failing call of the runtime does).
void FaceSetLastError(int32_t code);

struct FaceGridSettings {
  int32_t columns = 48;     // 10..80
  int32_t rows = 48;        // 10..80
  int32_t lid_samples = 0;  // non-zero: eyelids drawn from the four lid samples
};

inline constexpr int kFaceLookupSize = 101;  // one entry per hundredth of 0..1
inline constexpr int kFaceLidCurveRows = 3;
inline constexpr int kFaceLidCurveLength = 1024;  // milliseconds

// What all faces share; every field is zero before FaceInitSystem.
struct FaceSystemState {
  void* host = nullptr;  // the host's drawing record, forwarded to the port
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t lid_samples = 0;
  float* column_stops = nullptr;     // columns + 1, ascending 0 .. 1
  float* row_stops = nullptr;        // rows + 1, descending 1 (index 0) .. 0
  int32_t* column_lookup = nullptr;  // kFaceLookupSize: a cell at or before k / 100
  int32_t* row_lookup = nullptr;     // kFaceLookupSize
  // Eyelid closure (0 open, 1 shut) per millisecond of a lid movement: row 0
  // blink, row 1 slow half-closure, row 2 double blink.
  float lid_curves[kFaceLidCurveRows][kFaceLidCurveLength] = {};
};
const FaceSystemState& FaceGetSystem();

// Builds the shared state; 1, or 0 with the last error set: 1 when the
// columns or rows lie outside 10..80 (nothing allocated), 3 when a table
// cannot be taken (what was built stays for FaceShutdownSystem). Null
// settings mean 48 x 48 with lid samples on. Reports the tables' bytes to
// the usage hook.
int FaceInitSystem(void* host, const FaceGridSettings* settings);
// Gives back the grid tables and clears the grid; keeps the lid-sample
// switch and the host record.
void FaceShutdownSystem();

// 0 for x <= 0, 1 for x >= 1, else 0.5 + 0.5 sin(180x - 90 degrees).
float FaceEase(float x);
// FaceEase applied twice.
float FaceEase2(float x);

uint32_t FaceSwapValue32(uint32_t value);
float FaceSwapFloat(float value);
