#pragma once
// The medal pages' layouts of the set-up package ("UI" / "SETUP") made
// from scratch. Every model is small quads well away from where its nodes
// place text, each with a white texture set; every clip is a four-frame
// motion and a four-frame material clip. Points are layout units, y up,
// relative to the model.
//   "SETUP_MEDAL_WIN" (3 clips): one quad; nodes "j_med_ido_00".."09" at
//            MedalCellNode(c), "font_00" at kMedalWinFontNode, "j_scroll"
//   "SETUP_MEDAL"     (8 clips): a cell, quad "QZX7_big_medal"; nodes
//            "font_00" at kMedalCellFontNode and "j_yubi"
//   "SETUP_MEDAL_MW"  (3 clips): the set page, quad "QZX7_big_medal";
//            nodes "j_scroll", "j_medal_00".."04" at MedalRowNode(k),
//            "font_00" at kMedalPageFontNode
//   "SETUP_MEDAL_ST"  (6 clips): a reward row, quad "row"; nodes "font_00"
//            at kMedalRowTextNode, "font_01" at kMedalRowThresholdNode and
//            "j_yubi"
//   "SETUP_MEDAL_ST2" (6 clips): a taken mark, quads "mark_a", "mark_b"
//   "SETUP_UI_TEX_4": a texture set of 30 pictures (no model), picture s
//            of colour MedalPictureColour(s)
#include <array>
#include <cstdint>
#include <vector>

#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

struct MedalPoint {
  float x, y;
};

MedalPoint MedalCellNode(int cell);
MedalPoint MedalRowNode(int k);
inline constexpr MedalPoint kMedalWinFontNode = {0.0f, 230.0f};
inline constexpr MedalPoint kMedalCellFontNode = {0.0f, -40.0f};
inline constexpr MedalPoint kMedalPageFontNode = {250.0f, 230.0f};
inline constexpr MedalPoint kMedalRowTextNode = {-100.0f, 0.0f};
inline constexpr MedalPoint kMedalRowThresholdNode = {200.0f, 0.0f};
std::array<uint8_t, 4> MedalPictureColour(int set);

// The six layouts, to add to a set-up package.
std::vector<UiRigLayout> MedalLayouts();
// A set-up package of the medal layouts only.
std::vector<uint8_t> BuildMedalSetupPackage();

// The medal pages' texts: kind 13 "MEDAL_ENEMY_NAME" 0..29 ("E00".."E29"),
// "MEDAL_INFO_E<s>" and "MEDAL_SYOUSAI_E<s>" one per reward row ("I<s>-<k>",
// "S<s>-<k>"); kind 1 the game texts of kTestMedalGameTexts; kind 16 the
// 122 reward notices in order ("P000".."P121"); kind 17 "Op_CheatSkill".
const std::vector<TestText>& TestMedalTexts();
inline constexpr TestText kTestMedalGameTexts[] = {
    {1, "MEDAL_TEXT_MEDAL", " MEDAL"}, {1, "MEDAL_TEXT_INFO0", " INFO"}, {1, "MEDAL_TEXT_U0", "CAB"},
    {1, "MEDAL_TEXT_U1", "BAD"},       {1, "MEDAL_TEXT_X", "A"},         {1, "MEDAL_TEXT_QUESTION", "???"},
    {1, "MEDAL_GET_BLOCK", "DEAD"},    {17, "Op_CheatSkill", "ACE"}};
// The reward rows of each set, as the medal texts number them.
int MedalTextRows(int set);

// Screen 5: "reward_01".."reward_05" (rows), "medallist_u01".."u05" and
// "medallist_d01".."d05" (cells), "medallist_bar".
inline constexpr int kTestMedalScreen = 5;
const std::vector<TestPointerRect>& TestMedalRects();

}  // namespace qv::test
