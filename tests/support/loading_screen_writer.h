#pragma once
// The loading screen's layouts, made from scratch for the UI package
// writer (ui_rig_writer.h): "LOADING" with model 0 the panel (a 400 x 200
// quad of kLoadingPanelColour whose texture slot 0 is the picture slot,
// with the bones "font_02", "font_03" and "j_cur_00".."j_cur_03") and
// model 1 the indicator (a 40 x 40 quad of kLoadingIndicatorColour at the
// centre), ten still clips of kLoadingClipFrames frames each; "CUR_WIDTH"
// and "CUR_LENGTH", one 16 x 16 quad each with ten such clips. Also the
// party members' pictures ("back00".."back09" of "UI" / "COMMON"): a
// texture entry of two 2 x 2 images, the normal picture and the
// second-form one, in colours that tell the member and the form apart.
#include <array>
#include <cstdint>
#include <vector>

#include "support/ui_rig_writer.h"

namespace qv::test {

inline constexpr std::array<uint8_t, 4> kLoadingPanelColour = {40, 120, 200, 255};
inline constexpr std::array<uint8_t, 4> kLoadingIndicatorColour = {200, 200, 40, 255};
// Longer than the text's fade-out (five updates), so that a switch shows
// the whole fade.
inline constexpr int16_t kLoadingClipFrames = 8;
// Layout points of the text bones (x right, y up from the screen centre).
inline constexpr float kLoadingFont02[2] = {-150.0f, 60.0f};
inline constexpr float kLoadingFont03[2] = {-180.0f, -40.0f};
// The text bones' scale (x, y): a glyph of the test font's 32-unit cell
// then covers 32 x 32 units (before the screen's 0.95 of the width).
inline constexpr float kLoadingTextScale[2] = {2.5f, 2.0f};

std::vector<UiRigLayout> LoadingScreenLayouts();

// The colour of member c's picture (c 0..9; variant 0 normal, 1 second
// form), and the picture file.
std::array<uint8_t, 4> LoadingPictureColour(int character, int variant);
std::vector<uint8_t> LoadingPictureFile(int character);

}  // namespace qv::test
