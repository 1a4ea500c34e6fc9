#pragma once
// The set-up menu's own layouts of the set-up package ("UI" / "SETUP"), its
// background picture, help texts and pointer rectangles, made from
// scratch. Points are layout units, y up, relative to the model.
//   "SETUP_UI_TOP"  (10 clips of ten-frame motions and material clips):
//            quads "top_00".."top_03" (kSetupTopEntryQuads) and the cursor
//            nodes "j_cur_00".."j_cur_03" (kSetupTopCursorNodes)
//   "SETUP_UI_LINE" (3 clips): quad "line" (kSetupTopLineQuad)
// The package's first model is the entry list's, its second the line's.
#include <array>
#include <cstdint>
#include <vector>

#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

struct SetupTopPoint {
  float x, y;
};

inline constexpr int kSetupTopEntries = 4;
inline constexpr SetupTopPoint kSetupTopEntryQuads[kSetupTopEntries] = {
    {-250.0f, 150.0f}, {-250.0f, 50.0f}, {-250.0f, -50.0f}, {-250.0f, -150.0f}};
inline constexpr SetupTopPoint kSetupTopCursorNodes[kSetupTopEntries] = {
    {-400.0f, 150.0f}, {-400.0f, 50.0f}, {-400.0f, -50.0f}, {-400.0f, -150.0f}};
inline constexpr SetupTopPoint kSetupTopLineQuad = {0.0f, -230.0f};
inline constexpr int kSetupTopClipFrames = 10;

// The two layouts, first in a set-up package.
std::vector<UiRigLayout> SetupTopLayouts();
// A set-up package of these layouts only.
std::vector<uint8_t> BuildSetupTopPackage();

// The background "bg00" of "SETUP_UI": a texture pack of one 4 x 4
// picture whose quadrants are kSetupBackgroundColours (top left, top
// right, bottom left, bottom right).
inline constexpr std::array<std::array<uint8_t, 4>, 4> kSetupBackgroundColours = {{
    {200, 40, 40, 255},
    {40, 200, 40, 255},
    {40, 40, 200, 255},
    {200, 200, 40, 255},
}};
std::vector<uint8_t> BuildSetupBackgroundFile();

// Kind 1: "HELP_TEXT_SETUP_TOP_U0", "_U1" and "_D0".."_D3".
const std::vector<TestText>& TestSetupTopTexts();

// Screen 4: "top_setup", "top_command", "top_amity", "top_medal", one
// under the other.
const std::vector<TestPointerRect>& TestSetupTopRects();

}  // namespace qv::test
