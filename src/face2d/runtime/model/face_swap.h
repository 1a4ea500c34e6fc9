#pragma once
// Byte-order conversion of model records copied from a big-endian file.
// Each routine works in place and knows the field widths of one record:
// every 32-bit word (integer or float) and every 16-bit value is reversed,
// bytes are not. Counts that the reader needed before copying are already
// converted; negative counts convert nothing.
#include <cstdint>

#include "face2d/runtime/model/face_model.h"

void FaceSwap32(void* word);
void FaceSwap16(void* value);
void FaceSwap32Array(void* words, int32_t count);
void FaceSwap16Array(void* values, int32_t count);
// count points of two words each.
void FaceSwapPointArray(void* points, int32_t count);

// All 18 point lists, both eye outlines and the 16 tail words.
void FaceSwapModelBlock(FaceModelBlock* block);
void FaceSwapPointList(FacePointList* list);
// The point count first, then that many points (at most 24; the others
// keep their bytes), then the 11 words from band factor A to the end of the
// second colour; the last 20 bytes are left as they are.
void FaceSwapEyeOutline(FaceEyeOutline* outline);
// The frame's 8 words, then every word of the `count` layers.
void FaceSwapDeformLayers(FaceDeformLayer* layers, int32_t count, float* frame);
void FaceSwapLayerMotions(FaceLayerMotion* motions, int32_t count);
// Words 1..20; word 0 (the enabled byte and its padding) is left alone.
void FaceSwapParamEntry(FaceKeyedParam* param);
// The 16-bit id and the rectangles; the padding is left alone.
void FaceSwapPartEntry(FacePart* part);
// Every word but the counts, the vertices, the 16-bit id and index lists
// and the extra arrays.
void FaceSwapMesh(FaceMesh* mesh);
// Width and height, the two 16-bit lists, the four words and the arrays.
void FaceSwapMeshOutline(FaceMeshOutline* outline);
void FaceSwapIdleSettings(FaceIdleSettings* settings);
void FaceSwapWaveTable(FaceLayerWaveTable* table);
