/*
 * Reverses the byte order of model records in place, with each record routine built from the
 * 32-bit and 16-bit swaps at the top. Records made wholly of 32-bit words are converted as one
 * flat array, while those with bytes, 16-bit values or separate arrays go field by field. A record
 * must pass through once only, since a second pass turns its words back.
 */
#include "face2d/runtime/model/face_swap.h"

#include <cstring>

#include "face2d/runtime/face_system.h"

// Going through memcpy lets the word sit at any address and hold an integer or a float.
void FaceSwap32(void* word) {
  uint32_t v;
  std::memcpy(&v, word, 4);
  v = FaceSwapValue32(v);
  std::memcpy(word, &v, 4);
}

void FaceSwap16(void* value) {
  auto* b = static_cast<uint8_t*>(value);
  const uint8_t first = b[0];
  b[0] = b[1];
  b[1] = first;
}

void FaceSwap32Array(void* words, int32_t count) {
  auto* b = static_cast<uint8_t*>(words);
  // The offset is computed in size_t because 4 * i would overflow 32 bits from i = 2^29 on.
  for (int32_t i = 0; i < count; ++i) FaceSwap32(b + 4 * static_cast<size_t>(i));
}

void FaceSwap16Array(void* values, int32_t count) {
  auto* b = static_cast<uint8_t*>(values);
  for (int32_t i = 0; i < count; ++i) FaceSwap16(b + 2 * static_cast<size_t>(i));
}

void FaceSwapPointArray(void* points, int32_t count) {
  auto* b = static_cast<uint8_t*>(points);
  for (int32_t i = 0; i < count; ++i) {
    FaceSwap32(b + 8 * static_cast<size_t>(i));
    FaceSwap32(b + 8 * static_cast<size_t>(i) + 4);
  }
}

// Converts all 65 words, the count and 32 points of two floats, whatever the count says, so a bad
// count cannot lead it outside the list.
void FaceSwapPointList(FacePointList* list) { FaceSwap32Array(list, sizeof(FacePointList) / 4); }

void FaceSwapEyeOutline(FaceEyeOutline* outline) {
  FaceSwap32(&outline->count);
  int32_t points = outline->count;
  // The limit applies to the loop only: a stored count of 30 converts 24 points and stays 30 in
  // the record.
  if (points > kFaceEyeOutlinePoints) points = kFaceEyeOutlinePoints;
  FaceSwapPointArray(outline->points, points);
  // Runs on from band_a through the fields behind it: 2 bands, value_204, 3 iris, value_220 and 4
  // colour words make 11. Adding or moving a field there changes this number.
  FaceSwap32Array(&outline->band_a, 11);
}

void FaceSwapModelBlock(FaceModelBlock* block) {
  for (FacePointList& list : block->lists) FaceSwapPointList(&list);
  FaceSwapEyeOutline(&block->eyes[0]);
  FaceSwapEyeOutline(&block->eyes[1]);
  FaceSwap32Array(block->tail, kFaceTailWords);
}

void FaceSwapDeformLayers(FaceDeformLayer* layers, int32_t count, float* frame) {
  FaceSwap32Array(frame, 8);
  for (int32_t i = 0; i < count; ++i) FaceSwap32Array(&layers[i], sizeof(FaceDeformLayer) / 4);
}

void FaceSwapLayerMotions(FaceLayerMotion* motions, int32_t count) {
  for (int32_t i = 0; i < count; ++i) FaceSwap32Array(&motions[i], sizeof(FaceLayerMotion) / 4);
}

// The record has 84 / 4 = 21 words, and starting at key leaves 20.
void FaceSwapParamEntry(FaceKeyedParam* param) { FaceSwap32Array(&param->key, 20); }

void FaceSwapPartEntry(FacePart* part) {
  FaceSwap16(&part->id);
  // Covers model_rect, tex_a and tex_b in one run, 3 x 4 floats, so the three must stay adjacent.
  FaceSwap32Array(part->model_rect, 12);
}

// The four counts must already be in host order: they bound the loops here and are not converted,
// as swapping them again would spoil them. Arrays that are null are passed over.
void FaceSwapMesh(FaceMesh* mesh) {
  FaceSwap32(&mesh->first);
  FaceSwap32(&mesh->columns);
  FaceSwap32(&mesh->rows);
  FaceSwap32Array(mesh->words_4, 2);
  if (mesh->vertices != nullptr) FaceSwapPointArray(mesh->vertices, mesh->vertex_count);
  if (mesh->ids != nullptr) FaceSwap16Array(mesh->ids, mesh->id_count);
  if (mesh->indices != nullptr) FaceSwap16Array(mesh->indices, mesh->index_count);
  FaceSwap32Array(mesh->words_8, 2);
  if (mesh->extra_count > 0) {
    for (int32_t* array : mesh->extra) {
      if (array != nullptr) FaceSwap32Array(array, mesh->extra_count);
    }
  }
}

// As with a mesh, id_count, index_count and array_count are used as they stand and must be in host
// order beforehand.
void FaceSwapMeshOutline(FaceMeshOutline* outline) {
  FaceSwap32(&outline->width);
  FaceSwap32(&outline->height);
  if (outline->ids != nullptr) FaceSwap16Array(outline->ids, outline->id_count);
  if (outline->indices != nullptr) FaceSwap16Array(outline->indices, outline->index_count);
  FaceSwap32Array(outline->words, 4);
  if (outline->array_count > 0) {
    for (int32_t* array : outline->arrays) {
      if (array != nullptr) FaceSwap32Array(array, outline->array_count);
    }
  }
}

// Treating the record as 88 / 4 = 22 equal words works only while it has no narrower field.
void FaceSwapIdleSettings(FaceIdleSettings* settings) {
  FaceSwap32Array(settings, sizeof(FaceIdleSettings) / 4);
}

void FaceSwapWaveTable(FaceLayerWaveTable* table) { FaceSwap32Array(table, sizeof(FaceLayerWaveTable) / 4); }
