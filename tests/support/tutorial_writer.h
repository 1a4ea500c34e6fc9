#pragma once
// Tutorial packages made from scratch for the rig writer
// (support/ui_rig_writer.h):
//
// The base package ("UI", "TUTORIAL", "base"): layout "TUTO", the panel: a
// quad of half size kTutorialPanelHalf centred on the origin whose material
// shows texture slot 1 of its set; its set holds kTutorialBaseColours
// (slots 0, 1, 2: previous, current, next page). It is skinned whole to
// bone "j_main" at the origin; the bones "j_l" and "j_r"
// stand at (-kTutorialPanelHalf.x, 0) and (kTutorialPanelHalf.x, 0). Six
// clips 0..5 of kTutorialClipFrames frames that move nothing.
//
// A tutorial package ("UI", "TUTORIAL", "tuto%02d"): raw-data entry 0 the
// header (four little-endian int32: number, kind, count, opening clip, or
// any bytes the plan gives), then, when the plan has pictures, a texture
// set "TUTO" of one 2 x 2 image per picture: TutorialPictureColour(p).
//
// The list window "TUTO_LIST" (a common-package layout): a quad of half
// size 300 x 200 with a set of seven row textures (white) and a second
// texture set "TUTO_LIST" of seventeen labels: TutorialLabelColour(k);
// skinned to "j_main" at the origin like the panel, then the bones "j_yubi_00".."j_yubi_06" (x -250, y 150 -
// 50 r) and "j_scroll" (270, 0); three clips (in, at rest, out) of kTutorialClipFrames frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ui_rig_writer.h"

namespace qv::test {

inline constexpr int16_t kTutorialClipFrames = 4;

struct TutorialPoint {
  float x, y;
};
inline constexpr TutorialPoint kTutorialPanelHalf = {200, 120};

using TutorialRgba = std::array<uint8_t, 4>;
inline constexpr TutorialRgba kTutorialBaseColours[3] = {
    {40, 40, 40, 255}, {80, 80, 80, 255}, {120, 120, 120, 255}};

// Distinct opaque colours, none of them grey.
TutorialRgba TutorialPictureColour(int p);
TutorialRgba TutorialLabelColour(int k);

struct TutorialPackagePlan {
  int32_t number = 1;
  int32_t kind = 0;
  int32_t count = 1;
  int32_t opening_clip = 0;
  int pictures = 0;  // texture set "TUTO" of this many images; 0: none
  // Raw-data entry 0 instead of the header; `no_data` leaves the package
  // without raw data.
  std::vector<uint8_t> raw_header{};
  bool use_raw_header = false;
  bool no_data = false;
};

std::vector<uint8_t> TutorialHeaderBytes(int32_t number, int32_t kind, int32_t count, int32_t opening_clip);
std::vector<uint8_t> BuildTutorialPackage(const TutorialPackagePlan& plan);
UiRigLayout TutorialPanelLayout();
std::vector<uint8_t> BuildTutorialBasePackage();
UiRigLayout TutorialListLayout();

}  // namespace qv::test
