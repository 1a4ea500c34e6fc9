#pragma once
// The clip file ("BMAM", versions 0..5): one keyframe animation of a face
// stored as tracks, one 4-byte value per keyframe for every value a
// keyframe carries, little-endian with packed fields or entirely
// byte-swapped ("MAMB"). The loader turns the column-wise tracks into the
// row-wise keyframes of a FaceClip (face_clip.h).
//
// Every size, count and offset of the image is checked against the image's
// size before it is read. A clip is refused with error 2 when its header or
// tracks do not fit, the version is not 0..5, the frame rate is not a
// finite positive number, A, B or T is negative, B is above 131, K is below
// 1, T is not the track count the version and the counts give, or a float
// of the settings, the host values or the float tracks is not finite.
//
// Memory comes through the runtime's hooks (face_system.h); the record's
// bytes are reported to the usage hook while the clip lives, the loader's
// working bytes while it runs. Any thread that may allocate.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/anim/face_clip.h"

// 1 with the record bytes (clip, keyframes and their layer arrays) and the
// loader's working bytes; 0 with error 2 for a clip it refuses.
int FaceMeasureClip(const void* image, size_t size, int32_t* record_bytes, int32_t* work_bytes);
// A new clip, or null with the last error set (2 bad file, 3 out of
// memory; nothing is kept and every usage report is given back).
FaceClip* FaceLoadClip(const void* image, size_t size);
// 0 for null; else gives back the keyframes' layer arrays, the keyframes
// and the record, reports the record's bytes as given back, and returns 1.
int FaceFreeClip(FaceClip* clip);
