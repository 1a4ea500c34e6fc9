/*
 * Builds and holds the state that faces share, and gives the runtime its memory, error word and
 * easing. FaceInitSystem checks the grid size, reports the table bytes, fills the stops before the
 * lookups derived from them and ends with the lid curves; readers reach the result through
 * FaceGetSystem. FaceShutdownSystem must run before a second initialisation, because the table
 * pointers are overwritten. The tables pass through FaceAlloc and FaceFree, so the memory hooks
 * must stay a matching pair between the two calls.
 */
#include "face2d/runtime/face_system.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

FaceAllocHook g_alloc = nullptr;
FaceFreeHook g_free = nullptr;
FaceUsageHook g_usage = nullptr;
int32_t g_last_error = kFaceErrorNone;
FaceSystemState g_system;

constexpr double kPi = 3.14159265358979323846;

// The stops hold columns + 1 and rows + 1 floats and the two lookups 101 entries each, hence 8 +
// 808 = 816 fixed bytes; 48 x 48 gives 1200.
int32_t TableBytes(int32_t columns, int32_t rows) { return (columns + rows) * 4 + 816; }

// Horizontal line stops: g(a) / 9 for a = 5i / columns; lines lie up to six
// times closer in the middle three fifths than at the edges.
double ColumnCurve(double a) {
  // The cubic meets the line at a = 1 with value 3 and slope 1, so the spacing changes without a
  // jump.
  if (a < 1.0) return a * a * a - 4.0 * a * a + 6.0 * a;
  if (a < 4.0) return a + 2.0;
  return 9.0 - ColumnCurve(5.0 - a);
}

// The same shape over 0..4, rising to 6; the part from 3 on mirrors the start, so the recursion
// goes one level deep.
double RowCurve(double a) {
  if (a < 1.0) return a * a * a - 3.0 * a * a + 4.0 * a;
  if (a < 3.0) return a + 1.0;
  return 6.0 - RowCurve(4.0 - a);
}

// Gaussian fall over u milliseconds: 1 at 0, about 0.37 at 120 and about 0.00002 at 399, so
// cutting to 0 after 400 ms leaves no noticeable step.
float LidFalloff(double u) {
  const double s = u / 400.0 / 0.3;
  return static_cast<float>(std::exp(-(s * s)));
}

void BuildLidCurves() {
  float* blink = g_system.lid_curves[0];
  float* slow = g_system.lid_curves[1];
  float* twice = g_system.lid_curves[2];
  for (int t = 0; t < kFaceLidCurveLength; ++t) {
    const float ft = static_cast<float>(t);
    if (t < 80) {
      blink[t] = FaceEase(ft / 80.0f);
    } else if (t < 90) {
      blink[t] = 1.0f;
    } else if (t < 490) {
      blink[t] = LidFalloff(t - 90);
    } else {
      blink[t] = 0.0f;
    }

    float s;
    if (t < 100) {
      s = FaceEase(ft / 100.0f);
    } else if (t < 400) {
      s = 1.0f;
    } else if (t < 500) {
      s = 1.0f - FaceEase((ft - 400.0f) / 100.0f);
    } else {
      s = 0.0f;
    }
    slow[t] = 0.4f * s;

    // Two closures, to 0.7 and then 0.8; the first is back at 0 at t = 160, where the second
    // starts.
    if (t < 80) {
      twice[t] = 0.7f * FaceEase(ft / 80.0f);
    } else if (t < 160) {
      twice[t] = 0.7f * (1.0f - FaceEase((ft - 80.0f) / 80.0f));
    } else if (t < 240) {
      twice[t] = 0.8f * FaceEase((ft - 160.0f) / 80.0f);
    } else if (t < 250) {
      twice[t] = 0.8f;
    } else if (t < 650) {
      twice[t] = 0.8f * LidFalloff(t - 250);
    } else {
      twice[t] = 0.0f;
    }
  }
}

}  // namespace

void FaceSetAllocator(FaceAllocHook alloc, FaceFreeHook release) {
  g_alloc = alloc;
  g_free = release;
}

void FaceSetUsageHook(FaceUsageHook usage) { g_usage = usage; }

void* FaceAlloc(size_t bytes) {
  // Keeps bytes + 3 from wrapping round to a tiny block.
  if (bytes > std::numeric_limits<size_t>::max() - 3) return nullptr;
  const size_t rounded = (bytes + 3) & ~static_cast<size_t>(3);
  return g_alloc != nullptr ? g_alloc(rounded) : std::malloc(rounded);
}

void* FaceAllocZeroed(size_t count, size_t size) {
  if (size != 0 && count > std::numeric_limits<size_t>::max() / size) return nullptr;
  const size_t bytes = count * size;
  void* block = FaceAlloc(bytes);
  // Clears the padding too; the sum cannot wrap here, since FaceAlloc would have returned null.
  if (block != nullptr) std::memset(block, 0, (bytes + 3) & ~static_cast<size_t>(3));
  return block;
}

void FaceFree(void* block) {
  if (block == nullptr) return;
  if (g_free != nullptr) {
    g_free(block);
  } else {
    std::free(block);
  }
}

int FaceReportUsage(int32_t delta) { return g_usage != nullptr ? g_usage(delta) : 0; }

int32_t FaceGetLastError() {
  const int32_t code = g_last_error;
  g_last_error = kFaceErrorNone;
  return code;
}

void FaceSetLastError(int32_t code) { g_last_error = code; }

const FaceSystemState& FaceGetSystem() { return g_system; }

int FaceInitSystem(void* host, const FaceGridSettings* settings) {
  g_last_error = kFaceErrorNone;
  g_system.host = host;
  int32_t columns = 48, rows = 48, lid_samples = 1;
  if (settings != nullptr) {
    // Checked before the grid fields change, so a refused call keeps the earlier grid, though the
    // host record is already replaced.
    if (settings->columns < 10 || settings->columns > 80 || settings->rows < 10 || settings->rows > 80) {
      g_last_error = kFaceErrorBadArgument;
      return 0;
    }
    columns = settings->columns;
    rows = settings->rows;
    lid_samples = settings->lid_samples;
  }
  g_system.columns = columns;
  g_system.rows = rows;
  g_system.lid_samples = lid_samples;
  // The answer is ignored. Shutdown subtracts the same sum, worked out from the stored columns and
  // rows, even after a failed allocation.
  FaceReportUsage(TableBytes(columns, rows));

  g_system.column_stops = static_cast<float*>(FaceAlloc(sizeof(float) * (columns + 1)));
  g_system.column_lookup = static_cast<int32_t*>(FaceAlloc(sizeof(int32_t) * kFaceLookupSize));
  if (g_system.column_stops == nullptr || g_system.column_lookup == nullptr) {
    g_last_error = kFaceErrorOutOfMemory;
    return 0;
  }
  for (int i = 0; i <= columns; ++i) {
    g_system.column_stops[i] = static_cast<float>(ColumnCurve(5.0 * i / columns) / 9.0);
  }
  for (int k = 0; k < kFaceLookupSize; ++k) {
    const float t = static_cast<float>(k) / 100.0f;
    // Finds the first stop above t and steps back one; the cap makes t = 1 give the last cell, 47
    // of 48.
    int c = 0;
    while (c < columns && !(g_system.column_stops[c] > t)) ++c;
    g_system.column_lookup[k] = c > 0 ? c - 1 : 0;
  }

  g_system.row_stops = static_cast<float*>(FaceAlloc(sizeof(float) * (rows + 1)));
  g_system.row_lookup = static_cast<int32_t*>(FaceAlloc(sizeof(int32_t) * kFaceLookupSize));
  if (g_system.row_stops == nullptr || g_system.row_lookup == nullptr) {
    g_last_error = kFaceErrorOutOfMemory;
    return 0;
  }
  for (int i = 0; i <= rows; ++i) {
    g_system.row_stops[rows - i] = static_cast<float>(RowCurve(4.0 * i / rows) / 6.0);
  }
  for (int k = 0; k < kFaceLookupSize; ++k) {
    const float t = static_cast<float>(k) / 100.0f;
    // Finds the lowest line still above t, then steps back one more row: with 48 rows, k = 0 finds
    // r = 47 and stores 46, a start before the cell that holds t.
    int r = rows;
    while (r > 0 && !(g_system.row_stops[r] > t)) --r;
    g_system.row_lookup[k] = r > 0 ? r - 1 : 0;
  }

  BuildLidCurves();
  return 1;
}

void FaceShutdownSystem() {
  // Worked out first, because columns and rows are zeroed below.
  const int32_t bytes = TableBytes(g_system.columns, g_system.rows);
  FaceFree(g_system.column_stops);
  FaceFree(g_system.column_lookup);
  FaceFree(g_system.row_stops);
  FaceFree(g_system.row_lookup);
  g_system.column_stops = nullptr;
  g_system.column_lookup = nullptr;
  g_system.row_stops = nullptr;
  g_system.row_lookup = nullptr;
  g_system.columns = 0;
  g_system.rows = 0;
  FaceReportUsage(-bytes);
}

float FaceEase(float x) {
  if (x <= 0.0f) return 0.0f;
  if (x >= 1.0f) return 1.0f;
  // For x = 0.25 this is -45 degrees, which gives about 0.146.
  const double degrees = 180.0 * x - 90.0;
  if (degrees == 0.0) return 0.5f;
  return static_cast<float>(0.5 + 0.5 * std::sin(degrees * kPi / 180.0));
}

float FaceEase2(float x) { return FaceEase(FaceEase(x)); }

uint32_t FaceSwapValue32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

float FaceSwapFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits = FaceSwapValue32(bits);
  std::memcpy(&value, &bits, 4);
  return value;
}
