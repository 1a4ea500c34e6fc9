#pragma once
// The keyframe text: a plain-text form of a face's deformation layers for
// authoring hosts (the game never reads one). Lines end at any carriage
// return or line feed and empty lines are skipped:
//
//   "faceanim:%d"        optional header, versions 1..4 (without it, or
//                        with a version below 1: 16 layers, no count line)
//   "%d"                 layer count N from version 1; versions 1 and 2
//                        need N >= 16
//   8 x "%f"             the deformation frame: y3 y2 y1 y0 x3 x2 x1 x0
//   per layer: "%s"      a name, from version 2 (read and dropped)
//              "%f"      the weight
//              16 x "%d %f %f %f %f %f %f %f"
//                        mask, centre x, y, move x, y, radius x, y,
//                        rotation (degrees)
//
// Masks of version 3 and below (and of texts without a header) are
// recoded 1 -> 3, 2 -> 1, 3 -> 2, anything else -> 0. Every layer eases
// (mode 1) except layer 4. A value a text leaves out is 0.
//
// The text is read within its length and never written. The face's thread
// only.
#include <cstddef>
#include <cstdint>

#include "face2d/runtime/face_context.h"

inline constexpr int32_t kFaceAnimTextMaxVersion = 4;

// 1 with a new table of *count layers (zero-filled, then parsed; give it
// back with FaceFree) and the frame (8 floats, x0 y0 .. x3 y3); 0 with
// nothing allocated and the outputs untouched when the header is refused
// (count below 1, below 16 for versions 1 and 2, version above 4, a count
// more than the text's lines can hold) or memory runs out (error 3).
int FaceParseAnimText(const char* text, size_t length, FaceDeformLayer** layers, int32_t* count,
                      float* frame);

// Replaces the face's deformation layers, frame and layer motions (all
// channels at their defaults) with those of the text, drops the model's
// layer masks, and rebuilds the displacement tables and eased values as
// creation does; on a prepared face the displacements are computed again
// at once, so the next render shows the new layers. 1 when replaced; 0
// with the face unchanged when the text is refused, a prepared face would
// change its layer count (error 1: its idle and clip state is sized for
// the old one) or memory runs out (error 3); -1 for a face whose model
// carried precomputed tables (unchanged). 0 with error 1 without a face.
int FaceLoadAnimTextFile(FaceContext* face, const char* text, size_t length);
