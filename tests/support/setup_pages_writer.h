#pragma once
// The skill list's and the partner-rank page's layouts of the set-up
// package ("UI" / "SETUP") made from scratch, with their texts and pointer
// rectangles. Every model is quads with a white texture set; every clip is
// a four-frame motion and a four-frame material clip. Points are layout
// units, y up, relative to the model.
//   "SETUP_SKILL_WIN"   (3 clips): quads "QZX7_cha_maru", "QZX7_cha_name",
//            "QZX7_waza_list" (kSkillListQuad); nodes "j_cur_up" and
//            "j_cur_down" (kSkillUpNode, kSkillDownNode)
//   "SETUP_SKILL_HLP"   (3 clips): quad "hlp" (kSkillHelpQuad)
//   "SETUP_UI_CHARGRAP" (3 clips): quad "QZX7_st_cha"
//   "SETUP_AMITY_JOIN"  (3 clips): quad "frame"; the page's nodes 0..9,
//            "j_r" and "j_l"
//   "SETUP_AMITY_NAME"  (3 clips): quad "QZX7_amity_cha_name"
//   "SETUP_AMITY_WIN"   (3 clips): quads "QZX7_amity_cha_00",
//            "QZX7_amity_cha_01", "QZX7_amity_num"; node "j_amity_no"
//   "SETUP_AMITY_LANK"  (5 clips): quad "QZX7_amiti_no"
//   "SETUP_AMITY_STUI"  (3 clips): quad "sel"
//   "SETUP_SET_L", "SETUP_SET_R" (5 clips): one quad each
//   "SETUP_UI_TEX_1" (90), "SETUP_UI_TEX_2" (45), "SETUP_UI_TEX_3" (130):
//            texture sets (no model), picture n of SetupPictureColour(n)
#include <array>
#include <cstdint>
#include <vector>

#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

struct SetupPoint {
  float x, y;
};

inline constexpr SetupPoint kSkillListQuad = {-200.0f, 0.0f};
inline constexpr SetupPoint kSkillHelpQuad = {200.0f, 0.0f};
inline constexpr SetupPoint kSkillUpNode = {0.0f, 180.0f};
inline constexpr SetupPoint kSkillDownNode = {0.0f, -180.0f};
inline constexpr float kSetupQuadHalf = 12.0f;
std::array<uint8_t, 4> SetupPictureColour(int n);

// The layouts and sheets, to add to a set-up package.
std::vector<UiRigLayout> SetupPagesLayouts();
// A set-up package of these layouts only.
std::vector<uint8_t> BuildSetupPagesPackage();

// The pages' texts: kind 0 the second-form names "g00".."g09" ("Form 00"
// ..), kind 1 the help lines and the notice lines.
const std::vector<TestText>& TestSetupPagesTexts();

// Screen 4: "Cmnd_UpButton", "Cmnd_DwButton", "Amity_Box01".."03",
// "Amity_UpButton", "Amity_DwButton", "Amity_ChCursor_L",
// "Amity_ChCursor_R".
inline constexpr int kTestSetupScreen = 4;
const std::vector<TestPointerRect>& TestSetupPagesRects();

}  // namespace qv::test
