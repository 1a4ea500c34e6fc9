#pragma once
// The settings screen's package ("UI", "CONFIG", "Kalvex"), made from
// scratch for the rig writer (support/ui_rig_writer.h), with the screen's
// pointer rectangles (screen 6) and its texts. Positions are layout units
// of the common UI camera: the origin at the screen centre, y up, one unit
// one pixel of the 960 x 544 screen. Clips are motions of kConfigClipFrames
// frames that drive a joint no model has (the widgets' timing only); the
// window frame, the tab bar and the arrows also have material animations
// of as many frames. Loop clips loop.
//
//   "CONF_BASE_KX"      the background: one quad over the whole screen in
//                       kConfigBaseColour. Three clips.
//   "CONF_TAB_KX"       the tab bar: seven quads (mesh i is tab i) at
//                       kConfigTabCentre(i), half kConfigTabHalf, texture 0
//                       of its set kConfigTabColour. Three clips.
//   "CONF_TAB_KX_SWAP"  a texture set alone: one image kConfigTabSwapColour.
//   "CONF_SEL_00_KX" .. "CONF_SEL_06_KX"
//                       the pages, of kConfigPageMeshes[page] quads: mesh i
//                       at kConfigMeshCentre(i), half kConfigMeshHalf, white
//                       (texture slot 0). The page's nodes
//                       (ConfigPageNodes) each carry one mesh, in the order
//                       of that list from mesh 0, skinned whole to the node,
//                       which sits at its quad's centre (a gauge's node at
//                       its quad's left edge, so that the gauge stretches
//                       from there); the other meshes are skinned to the
//                       root. The "j_cur_NN" nodes carry no mesh: they sit
//                       kConfigCursorDx left of the row marker's quad.
//                       Three clips.
//                       The video page's texture set has kConfigVideoSlots
//                       images, slot n showing image n (kConfigVideoColour
//                       for every slot but 7, which is black), and its mesh
//                       kConfigVideoLabelMesh draws slot 7: the resolution
//                       label.
//   "CONF_WIN_KX"       the window frame: one quad at kConfigWinCentre, half
//                       kConfigWinHalf, kConfigWinColour; nodes "font_00"
//                       (kConfigWinFont), "root", "j_up", "j_down", "j_main".
//                       Three clips.
//   "CONF_CUR_L_KX", "CONF_CUR_R_KX"
//                       the video page's arrows: one quad half
//                       kConfigArrowHalf at the origin in kConfigArrowColour.
//                       Four clips: in, loop, push, out.
//   "CONF_RESO_LIST"    a texture set alone: ten images, image n
//                       kConfigResoColour(n), the labels of the resolution
//                       rows.
//   "CONF_SEL_04_KX_ICON", "CONF_SEL_05_KX_UNKNOWN", "CONF_SEL_06_KX_NAME",
//   "CONF_SEL_06_KX_WIN"
//                       texture sets alone: the key page's 20 row labels,
//                       the cheat page's placeholder label, the voice
//                       page's 11 names and 11 windows; image n of set s is
//                       kConfigLabelColour(s, n) in that order of sets.
//
// The key, cheat and voice pages' texture sets have ConfigPageSlots images,
// all white; their row markers' quads draw the label slots
// (ConfigLabelSlot). The key page's text nodes "j_font%02d_0" and
// "j_font%02d_1" and the key and voice pages' "j_scroll" carry no mesh
// (ConfigFreeNodes).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/quad_model_writer.h"
#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

using ConfigRgba = std::array<uint8_t, 4>;
using ConfigPoint = UiQuadPoint;

inline constexpr int16_t kConfigClipFrames = 4;
inline constexpr int kConfigPages = 7;
inline constexpr int kConfigPageMeshes[kConfigPages] = {49, 46, 16, 9, 26, 44, 58};
inline constexpr const char* kConfigPageLayouts[kConfigPages] = {
    "CONF_SEL_00_KX", "CONF_SEL_01_KX", "CONF_SEL_02_KX", "CONF_SEL_03_KX",
    "CONF_SEL_04_KX", "CONF_SEL_05_KX", "CONF_SEL_06_KX"};

// Page meshes: ten to a row, rows 50 apart from y 180.
inline constexpr ConfigPoint kConfigMeshHalf = {40, 20};
inline constexpr ConfigPoint kConfigMeshCentre(int mesh) {
  return {-405.0f + 90.0f * static_cast<float>(mesh % 10), 180.0f - 50.0f * static_cast<float>(mesh / 10)};
}
inline constexpr float kConfigCursorDx = 60;
inline constexpr int kConfigVideoSlots = 10;
inline constexpr int kConfigVideoLabelMesh = 10;

inline constexpr ConfigPoint kConfigTabHalf = {60, 16};
inline constexpr ConfigPoint kConfigTabCentre(int tab) {
  return {-390.0f + 130.0f * static_cast<float>(tab), 240.0f};
}
inline constexpr ConfigPoint kConfigWinCentre = {0, -200};
inline constexpr ConfigPoint kConfigWinHalf = {400, 40};
inline constexpr ConfigPoint kConfigWinFont = {-380, -200};
inline constexpr ConfigPoint kConfigArrowHalf = {10, 10};

inline constexpr ConfigRgba kConfigBaseColour = {20, 20, 40, 255};
inline constexpr ConfigRgba kConfigTabColour = {200, 160, 40, 255};
inline constexpr ConfigRgba kConfigTabSwapColour = {40, 160, 200, 255};
inline constexpr ConfigRgba kConfigWinColour = {0, 90, 90, 255};
inline constexpr ConfigRgba kConfigArrowColour = {250, 250, 0, 255};
inline constexpr ConfigRgba kConfigVideoColour = {255, 255, 255, 255};
inline constexpr ConfigRgba kConfigResoColour(int n) {
  return {static_cast<uint8_t>(20 + 20 * n), static_cast<uint8_t>(200 - 15 * n), static_cast<uint8_t>(60),
          255};
}

inline constexpr int kConfigKeySlots = 12;
inline constexpr int kConfigCheatSlots = 12;
inline constexpr int kConfigVoiceSlots = 21;
inline constexpr int kConfigKeyLabelSlots[8] = {5, 7, 6, 4, 9, 11, 10, 8};
inline constexpr int kConfigVoiceNameSlot = 5;
inline constexpr float kConfigFontDx = 120;
inline constexpr ConfigPoint kConfigScrollAt = {420, 0};
inline constexpr const char* kConfigKeyIconEntry = "CONF_SEL_04_KX_ICON";
inline constexpr const char* kConfigCheatPlaceholderEntry = "CONF_SEL_05_KX_UNKNOWN";
inline constexpr const char* kConfigVoiceNameEntry = "CONF_SEL_06_KX_NAME";
inline constexpr const char* kConfigVoiceWindowEntry = "CONF_SEL_06_KX_WIN";
inline constexpr ConfigRgba kConfigLabelColour(int set, int n) {
  return {static_cast<uint8_t>(10 + 60 * set), static_cast<uint8_t>(10 + 10 * n),
          static_cast<uint8_t>(200 - 8 * n), 255};
}

// The page's nodes that carry a mesh, in mesh order, then the cursor
// nodes (which carry none), then the other nodes without a mesh and their
// places.
std::vector<std::string> ConfigPageNodes(int page);
std::vector<std::string> ConfigCursorNodes(int page);
std::vector<std::pair<std::string, ConfigPoint>> ConfigFreeNodes(int page);
// The images of the page's texture set, and the slot a mesh draws (-1:
// slot 0 of the page's plain images).
int ConfigPageSlots(int page);
int ConfigLabelSlot(int page, int mesh);
// The mesh a node carries on that page; -1 when it carries none.
int ConfigNodeMesh(int page, const std::string& node);

std::vector<UiRigLayout> ConfigLayouts();
std::vector<uint8_t> BuildConfigPackage();

// The pages' rectangles on pointer screen 6 (1920 x 1080 layout, anchors
// at the top-left corner); every page's rows stand 70 apart from y 200 and
// their options 250 apart from x 300; the gauges' bars are kConfigBarWidth
// wide from x 300; "default_button" is one rectangle for all pages.
inline constexpr float kConfigBarX = 300;
inline constexpr float kConfigBarWidth = 600;
// The key and voice pages' scroll bar: one upright rectangle beside the
// rows.
inline constexpr TestPointerRect kConfigScrollBar = {6, "scroll_bar", 1700, 200, 40, 540};
const std::vector<TestPointerRect>& ConfigPageRects();
// The rectangle of that name in ConfigPageRects; null when none.
const TestPointerRect* FindConfigRect(const char* name);

// The texts the screen and its pages read (kind 1), each label's entries
// in occurrence order: a word for each label, numbered when the label has
// more than one, so all different.
const std::vector<TestText>& ConfigTexts();

}  // namespace qv::test
