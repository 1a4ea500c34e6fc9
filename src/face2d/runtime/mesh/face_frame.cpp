/*
 * Answers small geometric questions about a face model: where its eyes and mouth lie, which
 * texture rectangle a part uses, and which grid cell holds a point. Both frame functions write
 * eight floats in the same order, so a caller can use either result. The cell searches clamp the
 * coordinate, jump to a start read from the mesh's lookup and walk on to the first grid line past
 * the point.
 */
#include "face2d/runtime/mesh/face_frame.h"

#include <cmath>

namespace {

// The mean of a list's points, summed in single precision four points at
// a time.
void Mean(const FacePointList& list, float* x, float* y) {
  // An empty list divides zero by zero below and gives not a number, which preparation refuses
  // when it checks the frame.
  const int32_t n = list.count;
  float lanes_x[4] = {}, lanes_y[4] = {};
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int k = 0; k < 4; ++k) {
      lanes_x[k] += list.points[i + k][0];
      lanes_y[k] += list.points[i + k][1];
    }
  }
  float sx = (lanes_x[0] + lanes_x[1]) + (lanes_x[2] + lanes_x[3]);
  float sy = (lanes_y[0] + lanes_y[1]) + (lanes_y[2] + lanes_y[3]);
  for (; i < n; ++i) {
    sx += list.points[i][0];
    sy += list.points[i][1];
  }
  *x = sx / static_cast<float>(n);
  *y = sy / static_cast<float>(n);
}

int32_t Lookup(const uint8_t* lookup, float t) {
  if (lookup == nullptr) return 0;
  // The callers clamp t to 0..1, so the index runs from 0 to 100 and the table needs 101 entries.
  return lookup[static_cast<int>(std::floor(100.0f * t))];
}

// Not a number reads 0: the lookups index a table with the result.
float Clamp01(float v) { return !(v >= 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

void FaceStoredFrame(const FaceModelBlock* block, float* frame) {
  const FacePointList& list = block->lists[10];
  static constexpr int kPoints[4] = {1, 0, 5, 4};
  for (int i = 0; i < 4; ++i) {
    frame[2 * i] = list.points[kPoints[i]][0];
    frame[2 * i + 1] = list.points[kPoints[i]][1];
  }
}

void FaceComputeFrame(const FaceModelBlock* block, float* frame) {
  Mean(block->lists[1], &frame[0], &frame[1]);
  Mean(block->lists[2], &frame[2], &frame[3]);
  const FacePointList& mouth = block->lists[3];
  const int32_t last = mouth.count > 0 ? mouth.count - 1 : 0;
  frame[4] = mouth.points[last][0];
  frame[5] = mouth.points[last][1];
  frame[6] = mouth.points[0][0];
  frame[7] = mouth.points[0][1];
}

void FacePartTexRect(FacePart* part, float* first, float* second, int32_t* state) {
  if (state != nullptr && *state != 0) {
    const float* rect;
    if (*state == 2 || (part != nullptr && part->tex_a[0] == -1.0f)) {
      rect = part != nullptr ? part->tex_b : nullptr;
      *state = 2;
    } else {
      rect = part != nullptr ? part->tex_a : nullptr;
      *state = 1;
    }
    if (rect != nullptr) {
      first[0] = rect[0];
      first[1] = rect[1];
      second[0] = rect[2];
      second[1] = rect[3];
      return;
    }
  }
  first[0] = first[1] = 0.0f;
  second[0] = second[1] = 1.0f;
  if (part != nullptr) {
    part->model_rect[0] = part->model_rect[1] = 0.0f;
    part->model_rect[2] = part->model_rect[3] = 1.0f;
  }
}

int32_t FaceFindColumn(const FaceMesh* mesh, float x) {
  x = Clamp01(x);
  const int32_t columns = mesh->columns;
  const int32_t start = Lookup(mesh->column_lookup, x);
  if (start >= columns) return start > 0 ? start - 1 : 0;
  for (int32_t j = start; j < columns; ++j) {
    // With columns at 0, 0.25, 0.5 and 0.75 and x = 0.3, the first vertex past x is j = 2, so the
    // cell is column 1.
    if (mesh->vertices[2 * j] > x) return j > 0 ? j - 1 : 0;
  }
  return columns - 1;
}

int32_t FaceFindRow(const FaceMesh* mesh, float y) {
  y = Clamp01(y);
  const int32_t rows = mesh->rows;
  const int64_t stride = static_cast<int64_t>(mesh->columns) + 1;
  const int32_t start = Lookup(mesh->row_lookup, y);
  if (start >= rows) return start > 0 ? start - 1 : 0;
  for (int32_t j = start; j < rows; ++j) {
    // Rows run from high y to low, hence the reversed comparison: with rows at 1, 0.5 and 0, y =
    // 0.7 stops at j = 1 and gives row 0.
    if (mesh->vertices[2 * stride * j + 1] < y) return j > 0 ? j - 1 : 0;
  }
  return rows - 1;
}
