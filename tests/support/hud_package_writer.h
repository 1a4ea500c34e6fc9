#pragma once
// The in-stage display's package made from scratch: a cat whose texture
// entries (type 1) are named and found by name and occurrence, each a
// texture pack of one picture of a plain colour with painted rectangles;
// optionally the costume-break scene's model set ("COSBRK_UI": one
// textured quad model with its texture set, a motion and a material
// animation). Also the gauge panel's portrait files.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/rmd_writer.h"

namespace qv::test {

using Rgba = std::array<uint8_t, 4>;

// A rectangle of texels x0..x1 - 1, y0..y1 - 1 painted one colour.
struct HudRegion {
  int x0, y0, x1, y1;
  Rgba colour;
};

struct HudTexturePlan {
  std::string name;
  int width = 2, height = 2;
  Rgba colour = {255, 255, 255, 255};
  std::vector<HudRegion> regions;  // painted in order over the colour
};

struct HudPackagePlan {
  // In entry order: the n-th entry of a name is its occurrence n.
  std::vector<HudTexturePlan> textures;
  bool costume_break = true;
  // Whole texture packs by name, written in place of the picture of the
  // first texture plan of that name.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> packs;
};

// The colours of the test package's meter texture (1024 x 512, clear
// elsewhere): the base plate region (0, 320) - (1024, 512) but for its
// window (kHudPlateWindow), the life bar's
// texels (290, 0) - (830, 26) and the ready glows' texels (0, 234) -
// (1024, 320).
inline constexpr Rgba kHudBasePlateColour = {40, 60, 200, 255};
// A clear window in the base plate, texels x0, y0, x1, y1: the screen's
// (80, 478) - (260, 523), where the form gauges and their glow show.
inline constexpr int kHudPlateWindow[4] = {160, 380, 520, 470};
inline constexpr Rgba kHudLifeColour = {230, 40, 40, 255};
inline constexpr Rgba kHudGlowColour = {0, 200, 0, 255};
// The twelve "ACTION_UI" textures by occurrence: 0 the meter texture
// above; 1..11 small opaque textures of distinct colours (HudEntryColour),
// except the damage digits (2, the digit sheet below), the skill gauge's
// Up, Center and Down layers (8, 9 and 10), which are 64 x 64 and clear,
// and the damage-state icon (11), 512 x 64.
Rgba HudEntryColour(int occurrence);
// The damage digits' sheet (kHudDigitSheetWidth x kHudDigitSheetHeight,
// clear elsewhere): each digit's glyph cell painted HudDigitColour of the
// digit and style, style 0 in the top row and style 1 64 texels lower.
// Cells (x, width) by digit: 0 (0, 32), 1 (38, 20), then 2..9 at 32 x d,
// 32 wide; all 32 high.
inline constexpr int kHudDigitSheetWidth = 512, kHudDigitSheetHeight = 128;
Rgba HudDigitColour(int digit, int style);
// The pause menu's item strip ("PAUSE_UI_MENU", 64 x 64): eight rows of
// eight texels, row i of kHudPauseRowColours[i].
inline constexpr Rgba kHudPauseRowColours[8] = {{200, 40, 40, 255},  {40, 200, 40, 255},  {40, 40, 200, 255},
                                                {200, 200, 40, 255}, {200, 40, 200, 255}, {40, 200, 200, 255},
                                                {120, 80, 200, 255}, {200, 120, 80, 255}};
// The test package: the twelve "ACTION_UI" textures, then "PAUSE_UI_MENU"
// (the strip above), "PAUSE_UI_CONTI" (small, its own colour), "MAP_UI00"
// and "MAP_UI01" (the mini map's mask and marker sheet of
// support/mini_map_writer.h, the sheet's remaining-line box of
// HudEntryColour(15)) and the costume-break set.
HudPackagePlan TestHudPackagePlan();
// The costume-break model: an upright quad facing the camera, kHudCostumeHalf
// from its centre to its sides (layout units under the interface camera),
// whose material ("UV20") multiplies its own white texture by the texture
// on sampler stage 1 through its second coordinates.
inline constexpr float kHudCostumeHalf[2] = {120.0f, 80.0f};
RmdPlan CostumeBreakModelPlan();
std::vector<uint8_t> BuildHudPackage(const HudPackagePlan& plan);

// A portrait file ("UI" / "ACTION_UI" / "n00" and so on): a texture pack
// of one 256 x 256 picture of one colour.
std::vector<uint8_t> BuildHudPortrait(Rgba colour);
inline constexpr Rgba kHudPortraitColour = {250, 200, 120, 255};
inline constexpr Rgba kHudSecondPortraitColour = {120, 200, 250, 255};

}  // namespace qv::test
