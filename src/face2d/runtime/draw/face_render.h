#pragma once
// The face render: one prepared and animated face into a rectangle of the
// host's render target, through the drawing port. It eases the pose's
// layer values into the frame's weights and the mouth amount, deforms the
// meshes, sets the head matrix, and runs the groups of pieces in the order
// the keyed parameters decide:
//
//   G1 part-3 and part-4 grids   G4 base face        G7 eye-box sub-meshes
//   G2 eyes                      G5 first eye grids  G8 key-2 mesh, second grids
//   G3 shade strip               G6 part-1 sub-mesh  G9 eye line strips
//
// then the keyed meshes 3..130 in record order. G6 ends with the grid
// overlays (list B) a host attached; after the groups come the glasses
// (unless group bit 0x200 is set) and the shape overlays (list A).
// Without keyed parameters G1..G9 run once. With them, key 0 runs G1..G6 (and G9 unless a key-2
// parameter comes after the last key 0), key 1 runs G7, key 2 runs G8 and
// G9, and keys 3..130 draw their own meshes.
//
// Stencil plan (stencil masking on): the eye quads set the stencil to 1,
// the base face and the first eye grids clear it where they cover, so only
// the visible eyeballs keep 1; the key-2 mesh and every mesh with flag A
// draw only where it is 0. With stencil masking off no stencil mode is
// sent; the mask passes (items 161..176) are drawn and recorded instead,
// for a host that builds its masks from the draw-slot records.
//
// Every drawer records what it drew (face_draw.h); the drawn flags are
// cleared first. The port is left with blend mode 0 at threshold 0 and the
// last stencil mode used. The current matrix is process-wide: faces are
// rendered one after another on the host's drawing thread, never during an
// animation step of the same face. Nothing is allocated.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Group hide-mask bits.
inline constexpr uint32_t kFaceGroupAnchorGrids = 0x001;
inline constexpr uint32_t kFaceGroupEyes = 0x002;
inline constexpr uint32_t kFaceGroupShade = 0x004;
inline constexpr uint32_t kFaceGroupBaseFace = 0x008;
inline constexpr uint32_t kFaceGroupEyeGrids = 0x010;
inline constexpr uint32_t kFaceGroupSubMesh = 0x020;
inline constexpr uint32_t kFaceGroupKey2 = 0x040;
inline constexpr uint32_t kFaceGroupLineStrips = 0x080;
inline constexpr uint32_t kFaceGroupEyeBoxes = 0x100;
inline constexpr uint32_t kFaceGroupGlasses = 0x200;
inline constexpr uint32_t kFaceGroupKeyedMeshes = 0x400;

// 1 after drawing; 0 with error 1 and nothing drawn or changed when the
// width or height is below 1 or the face was not prepared; -1 without a
// face.
int FaceRender(FaceContext* face, int32_t x, int32_t y, int32_t width, int32_t height);
