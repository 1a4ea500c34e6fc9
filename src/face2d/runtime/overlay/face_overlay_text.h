#pragma once
// The overlay outline text of the shape and grid overlays: a count on the
// first line ("%d"), then one point per line ("%f %f"). Lines end at any
// carriage return or line feed and empty lines are skipped. The text is
// read within its length.
#include <cstddef>
#include <cstdint>

// 1 with *points (2 floats per point, zero-filled, then parsed; give it
// back with FaceFree) and *count points: the text's count, at most the
// lines that follow it and at least 0 (a first line that is no count gives
// none); a coordinate a line leaves out is 0. 0 with error 3 when the
// array cannot be taken (outputs untouched).
int FaceParseOverlayText(const char* text, size_t length, int32_t* count, float** points);
