#pragma once
// Where a face drawn by the face tests lands on their 960 x 544 screen: the
// output square puts model x 0..1 over 200 pixels at the centre, rows
// scaled to the port's 16:9 height; and a colour check that allows the
// rounding of blending.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/face_model_writer.h"
#include "support/headless_engine.h"

namespace qv::test::face_screen {

constexpr int kWidth = 960, kHeight = 544;
constexpr float kRowScale = 544.0f / 540.0f;
constexpr int kFace = 200;

// Screen position (continuous) of a model point, and the pixel holding it.
inline float ScreenX(float x) { return 480.0f - kFace / 2.0f + kFace * x; }
inline float ScreenY(float y) { return 272.0f - (kFace * y - kFace / 2.0f) * kRowScale; }
inline int PixelX(float x) { return static_cast<int>(std::floor(ScreenX(x))); }
inline int PixelY(float y) { return static_cast<int>(std::floor(ScreenY(y))); }

// Red, green and blue each within 3 of the colour's.
inline bool Near(uint32_t p, uint32_t colour) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(p, shift) - Channel(colour, shift)) > 3) return false;
  }
  return true;
}

// The sample face's picture as ARGB texels (rows from the top).
inline std::vector<uint32_t> SampleFaceTexels() {
  const std::vector<uint8_t> rgba = SampleFacePicture();
  std::vector<uint32_t> texels(rgba.size() / 4);
  for (size_t i = 0; i < texels.size(); ++i) {
    texels[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 |
                uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
  }
  return texels;
}

}  // namespace qv::test::face_screen
