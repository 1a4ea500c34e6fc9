/*
 * Reads a count and then one x, y pair per line into a zero-filled table, sized by the smaller of
 * the count and the lines left.
 */
#include "face2d/runtime/overlay/face_overlay_text.h"

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_text_lines.h"

int FaceParseOverlayText(const char* text, size_t length, int32_t* count, float** points) {
  if (count == nullptr || points == nullptr) return 0;
  face_text::Lines lines(text, length);
  int32_t n = 0;
  if (lines.More()) {
    face_text::Fields f = lines.Read();
    if (!f.Int(&n)) n = 0;
    lines.Next();
  }
  // Bounded by the lines present, so a count alone allocates nothing big.
  const int64_t present = lines.Remaining();
  if (n > present) n = static_cast<int32_t>(present);
  if (n < 0) n = 0;
  // Zero points still take one pair, so a null table can only mean that memory is short.
  auto* table = static_cast<float*>(FaceAllocZeroed(static_cast<size_t>(n > 0 ? n : 1) * 2, sizeof(float)));
  if (table == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    face_text::Fields f = lines.Read();
    // Without an x the y is not tried; both stay 0.
    if (f.Float(&table[2 * i])) f.Float(&table[2 * i + 1]);
    lines.Next();
  }
  *count = n;
  *points = table;
  return 1;
}
