#pragma once
// The story scene's UI package ("UI" / "ADV") made from scratch with the
// UI package writer: one quad model per part, each of its own colour and
// size, with short motions for its clips "<part>_<clip>". The talk
// window's quad carries the joints "font_00", "j_name_win_00" and
// "j_cur_00"; the name plate's material is "QZX7_adv_name" and the package
// holds its image set "NAME_DATA". The backlog window ("LOG") carries its
// rows' ("LOG_SL"), cursors' ("LOG_UP", "LOG_DOWN"), scroll bar's and
// speaker's joints. The background's material is kAdvBgMaterial; the
// still background's is kAdvStillBgMaterial, and its quad is two meshes:
// mesh 0 the left half, mesh 1 the right half. The news window's quad
// carries "font_00" (headline), "font_01" (body) and "j_cur"; the place-name
// window's "font_00" and the icon material "QZX7_bg_icon_00"; the chapter
// card's quad the materials "QZX7_srui_ch_num" (drawn) and "QZX7_srui_ch"
// (not drawn), the live banner's "QZX7_live_moji". Their image sets
// "BG_WIN_DATA", "START_NUM", "START_TITLE", "LIVE_DATA" and the mode
// indicator's second and third texture sets "AUTO" are in the package.
//
// Layout units are screen pixels under the common UI camera: (0, 0) is the
// screen's centre, y up.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/fnm_writer.h"
#include "support/ui_package_writer.h"

namespace qv::test {

using AdvRgba = std::array<uint8_t, 4>;

// Frames of the clips' motions: the in and out clips, and the loop.
inline constexpr int16_t kAdvInFrames = 4;
inline constexpr int16_t kAdvLoopFrames = 8;
inline constexpr int16_t kAdvOutFrames = 4;

// The talk window's quad, half sizes, and its joints.
inline constexpr float kAdvTalkHalf[2] = {400, 80};
inline constexpr float kAdvTalkFont[2] = {-360, 40};
inline constexpr float kAdvTalkName[2] = {-300, 100};
inline constexpr float kAdvTalkCursor[2] = {360, -50};
inline constexpr AdvRgba kAdvTalkColour = {40, 40, 90, 255};
inline constexpr const char* kAdvBgMaterial = "QZX7_2dbg_bg00";
inline constexpr const char* kAdvStillBgMaterial = "QZX7_sta_bg01";
// The images of "NAME_DATA".
inline constexpr int kAdvNameImages = 3;

// The backlog window ("LOG"): its quad, the rows' joints "j_sl_win_00".."02"
// from the top, the cursors' joints, the scroll bar's and the speaker's.
inline constexpr float kAdvLogHalf[2] = {460, 250};
inline constexpr float kAdvLogRows[3][2] = {{0, 130}, {0, 0}, {0, -130}};
inline constexpr float kAdvLogUp[2] = {0, 215};
inline constexpr float kAdvLogDown[2] = {0, -215};
inline constexpr float kAdvLogScroll[2] = {440, 0};
inline constexpr float kAdvLogSound[2] = {-440, 215};
inline constexpr AdvRgba kAdvLogColour = {20, 50, 20, 255};
// A row ("LOG_SL"): its quad and the name and text joints "font_00" and
// "font_01" relative to the row.
inline constexpr float kAdvLogRowHalf[2] = {400, 55};
inline constexpr float kAdvLogRowName[2] = {-380, 30};
inline constexpr float kAdvLogRowText[2] = {-300, 20};
inline constexpr AdvRgba kAdvLogRowColour = {30, 30, 30, 255};
// The news window's joints; the place name's text joint.
inline constexpr float kAdvNewsHeadline[2] = {0, 120};
inline constexpr float kAdvNewsBody[2] = {-360, 40};
inline constexpr float kAdvNewsCursor[2] = {360, -50};
inline constexpr float kAdvPlaceFont[2] = {-200, 200};
// Images of the sets, each image its own colour (AdvUiImageColour).
inline constexpr int kAdvPlaceIcons = 3;
inline constexpr int kAdvChapterImages = 4;
inline constexpr int kAdvLiveImages = 2;
// The mode indicator's texture sets 0..2, the first being the model's own.
inline constexpr int kAdvAutoSets = 3;

// The colour of image i of a set (i of the set's images).
AdvRgba AdvUiImageColour(const std::string& set, int i);

// Every part of the set's table, and the talk window's plate and cursor.
const std::vector<std::string>& AdvUiParts();

// The part as a quad of the half sizes and colour, with its clips: "IN",
// "LOOP", "OUT", and for "TALK" also "IN2", "LOOP2", "OUT2"; a backlog row
// "IN00", "IN01", "LOOP00", "LOOP01", "OUT00", "OUT01", a backlog cursor
// "IN", "LOOP00", "LOOP01", "ON", "OUT". The talk window's, backlog's and
// row's quads get their joints; the name plate's material its name.
UiLayoutPlan AdvUiLayout(const std::string& part, float half_x, float half_y, const AdvRgba& colour);

// Every part (each of its own colour, small quads) but those left out, and
// the name images unless the plate is left out.
UiPackagePlan AdvUiPlan(const std::vector<std::string>& without = {});

// The portrait effects' package ("UI" / "ADVEFF"): layouts "K_EFF_00"..
// "K_EFF_10", each with four quad models (one per copy) of half size
// kAdvEffectHalf and its own colour (AdvEffectColour), and the clip "ON":
// a motion of kAdvEffectFrames frames and a material animation as long.
inline constexpr int kAdvEffects = 11;
inline constexpr int kAdvEffectCopies = 4;
inline constexpr int16_t kAdvEffectFrames = 8;
inline constexpr float kAdvEffectHalf = 16;
AdvRgba AdvEffectColour(int effect);
// Every effect but those left out.
UiPackagePlan AdvEffectUiPlan(const std::vector<int>& without = {});

// Both UI packages of a scene written as <data>/ui/adv.cat and
// <data>/ui/adveff.cat, and their file-name table "UI" ("ADV", "ADVEFF").
bool WriteAdvUiPackages(const std::string& data, FnmTable* ui_table);

// A scene picture file (background or crowd picture): a texture pack of
// one PNG of `pixels` x `pixels` per colour, each image all that colour.
std::vector<uint8_t> AdvPictureFile(const std::vector<AdvRgba>& images, int pixels = 4);

}  // namespace qv::test
