#pragma once
// The eye meshes of preparation: per eye a pair of grids sampling parts 0
// and 1 around the eye, a line strip, and for detailed-eye models a band;
// one shade strip, and for detailed-eye models two contour strips. All are
// texture-only meshes with per-vertex colours: the eye drawers move their
// vertices every frame while the texture coordinates made here stay.
//
// An eye outline holds the upper lid's points, then the lower lid's; an
// eye with fewer than two columns per lid gets no eye meshes (its drawers
// then draw nothing). Results: 1, or 0 with error 3.
#include <cstdint>

#include "face2d/runtime/face_context.h"

// Vertex columns and rows of the eye's grids (5 x 5 in the reduced grid);
// columns below 2 mean the eye has no meshes.
int32_t FaceEyeColumns(const FaceContext* face, int32_t eye);
int32_t FaceEyeRows(const FaceContext* face);

int FaceBuildEyeGrid(FaceContext* face, int32_t eye);
int FaceFillEyeGridUv(FaceContext* face, int32_t eye);
// Stores the eye's band factors and refills its grids' texture coordinates.
int FaceSetEyeBand(FaceContext* face, float a, float b, int32_t eye);
int FaceBuildEyeLineStrip(int32_t eye, FaceContext* face);
int FaceBuildShadeStrip(FaceContext* face);
int FaceBuildEyeBand(FaceContext* face, int32_t eye);
int FaceBuildContourStrips(FaceContext* face);
