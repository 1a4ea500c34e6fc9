/*
 * Paints the mini map's test pictures texel by texel on a clear RGBA canvas and wraps each
 * finished canvas as a PNG in a one-picture texture pack. The map, mask and sheet builders share
 * that canvas and differ only in the shapes they put on it. The map record skips the canvas and is
 * the raw bytes of five floats.
 */
#include "support/mini_map_writer.h"

#include <algorithm>
#include <cstring>

#include "support/image_files.h"

namespace qv::test {

namespace {

struct Canvas {
  int width, height;
  std::vector<uint8_t> rgba;
  Canvas(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  // Texels outside the canvas are dropped, so a shape may overhang an edge.
  void Put(int x, int y, const MapRgba& c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::copy(c.begin(), c.end(), &rgba[(static_cast<size_t>(y) * width + x) * 4]);
  }
  // The far edges x1 and y1 are excluded, so rectangles that share an edge value meet without
  // overlapping.
  void Fill(int x0, int y0, int x1, int y1, const MapRgba& c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) Put(x, y, c);
    }
  }
  std::vector<uint8_t> Pack() const { return MakeTexturePack({MakePng(width, height, rgba)}); }
};

// Sheet cells of the markers, texels x0, y0, x1, y1: the display's sprite
// records 2..9 at twice their size.
constexpr int kCells[8][4] = {{0, 394, 26, 428},    {0, 428, 20, 448},   {20, 428, 40, 448},
                              {42, 416, 74, 448},   {0, 448, 64, 512},   {64, 448, 128, 512},
                              {128, 448, 192, 512}, {192, 448, 256, 512}};

}  // namespace

std::vector<uint8_t> BuildMapPicture(int size, const MapRgba (&quadrants)[4]) {
  Canvas c(size, size);
  const int h = size / 2;
  c.Fill(0, 0, h, h, quadrants[0]);
  c.Fill(h, 0, size, h, quadrants[1]);
  c.Fill(0, h, h, size, quadrants[2]);
  c.Fill(h, h, size, size, quadrants[3]);
  return c.Pack();
}

std::vector<uint8_t> BuildMapRecord(float origin_x, float origin_z, float end_x, float end_z, float scale) {
  const float v[5] = {origin_x, origin_z, end_x, end_z, scale};
  std::vector<uint8_t> bytes(sizeof v);
  std::memcpy(bytes.data(), v, sizeof v);
  return bytes;
}

std::vector<uint8_t> BuildMapMask() {
  Canvas c(kTestMapMaskSize, kTestMapMaskSize);
  // The circle about the display's cut (texels 0..298) of a larger square.
  const float centre = 149.0f;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // Distances are measured from texel centres. On the middle rows column 16 lies 132.5 from
      // the centre and is painted, column 15 lies 133.5 away and stays clear.
      const float dx = static_cast<float>(x) + 0.5f - centre, dy = static_cast<float>(y) + 0.5f - centre;
      if (dx * dx + dy * dy <= kTestMapMaskRadius * kTestMapMaskRadius) c.Put(x, y, {255, 255, 255, 255});
    }
  }
  return c.Pack();
}

MapRgba TestMapMarkerColour(int kind) {
  static constexpr MapRgba kColours[8] = {kTestMapArrowTip,     {255, 0, 255, 255},   {0, 255, 255, 255},
                                          {255, 128, 128, 255}, {128, 255, 128, 255}, {128, 128, 255, 255},
                                          {255, 255, 128, 255}, {160, 0, 80, 255}};
  // A kind outside 0..7 gets clear black instead of reading past the table.
  return kind >= 0 && kind < 8 ? kColours[kind] : MapRgba{0, 0, 0, 0};
}

std::vector<uint8_t> BuildMapSheet(const MapRgba& box_colour) {
  Canvas c(kTestMapSheetSize, kTestMapSheetSize);
  // The backdrop's sprite reads texels 2..300 x 0..298.
  c.Fill(0, 0, 302, 298, kTestMapBackdropColour);
  c.Fill(304, 0, 512, 32, box_colour);
  // The arrow's cell spans rows 394 to 428, so mid is 411: the tip fills rows 394..410 and the
  // tail 411..427.
  const int* a = kCells[0];
  const int mid = (a[1] + a[3]) / 2;
  c.Fill(a[0], a[1], a[2], mid, kTestMapArrowTip);
  c.Fill(a[0], mid, a[2], a[3], kTestMapArrowTail);
  // Starts at 1 because kind 0, the arrow, has two colours and is already painted above.
  for (int k = 1; k < 8; ++k)
    c.Fill(kCells[k][0], kCells[k][1], kCells[k][2], kCells[k][3], TestMapMarkerColour(k));
  return c.Pack();
}

}  // namespace qv::test
