#pragma once
// The mini map's pictures and records made from scratch: the field
// package's map picture ("maptex", a texture pack of quadrants of distinct
// colours) and map record ("mapbin", five floats), and the display
// package's mask ("MAP_UI00", an opaque circle on a clear square) and
// marker sheet ("MAP_UI01": the window's backdrop, an arrow whose tip and
// tail differ, eight markers of their own colours and the remaining line's
// box), at twice the layout's size as the display cuts them.
#include <array>
#include <cstdint>
#include <vector>

namespace qv::test {

using MapRgba = std::array<uint8_t, 4>;

// The map picture: size x size texels, quadrants top-left, top-right,
// bottom-left, bottom-right (texel rows top first).
inline constexpr int kTestMapPictureSize = 256;
inline constexpr MapRgba kTestMapQuadrants[4] = {
    {220, 40, 40, 255}, {40, 220, 40, 255}, {40, 40, 220, 255}, {220, 220, 40, 255}};
std::vector<uint8_t> BuildMapPicture(int size, const MapRgba (&quadrants)[4]);
// Origin x, z, end x, z and scale as five little-endian floats.
std::vector<uint8_t> BuildMapRecord(float origin_x, float origin_z, float end_x, float end_z, float scale);
// The test field's record: origin (-1000, -1000), end (1000, 1000), scale 1.
inline constexpr float kTestMapOrigin = -1000.0f, kTestMapEnd = 1000.0f, kTestMapScale = 1.0f;

// The mask: kTestMapMaskSize square, clear but for an opaque white circle
// about the centre of the display's cut (texel 149, 149) whose radius
// reaches the cut's inset (its 16 texel margin): on the screen a circle of
// radius 66.5 about the window's centre.
inline constexpr int kTestMapMaskSize = 512;
inline constexpr float kTestMapMaskRadius = 133.0f;
std::vector<uint8_t> BuildMapMask();

// The marker sheet, kTestMapSheetSize square and clear elsewhere.
inline constexpr int kTestMapSheetSize = 512;
inline constexpr MapRgba kTestMapBackdropColour = {70, 70, 90, 255};
// The arrow's tip (its top half on the sheet) and tail (bottom half).
inline constexpr MapRgba kTestMapArrowTip = {250, 250, 250, 255};
inline constexpr MapRgba kTestMapArrowTail = {250, 120, 0, 255};
// Marker kind k (0..7) fills the sheet cell of sprite k + 2; kind 0 is the
// arrow itself.
MapRgba TestMapMarkerColour(int kind);
// The remaining line's box (texels 304..512 x 0..32), as the 2 x 2 plain
// picture it replaced.
std::vector<uint8_t> BuildMapSheet(const MapRgba& box_colour);

}  // namespace qv::test
