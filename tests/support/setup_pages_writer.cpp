/*
 * Builds the test layouts, picture sheets, texts and pointer rectangles of the skill list and
 * partner-rank pages. SetupPagesLayouts makes each layout from named quads and bones through small
 * helpers, then adds the sheets, whose pictures are told apart by colour. BuildSetupPagesPackage
 * packs that list alone, while other writers can extend it with layouts of their own. The texts
 * and rectangles are static tables handed out by reference.
 */
#include "support/setup_pages_writer.h"

#include <cstdio>
#include <string>
#include <utility>

#include "support/quad_model_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kHalf = {kSetupQuadHalf, kSetupQuadHalf};

// Gives all quads the same half size; a model whose quads differ in size can't be made through
// this.
UiRigModel Quads(const std::vector<std::pair<const char*, UiQuadPoint>>& quads,
                 const std::vector<UiQuadBone>& bones) {
  return NamedQuadsModel(quads, bones, kHalf);
}

UiRigLayout Layout(const char* name, UiRigModel model, int clips) {
  return OneModelLayout(name, std::move(model), clips);
}

// Fills in a name and one texture set, leaving the models and clips empty. Picture n gets
// SetupPictureColour(n), so a test can tell from a drawn colour which picture was chosen.
UiRigLayout Sheet(const char* name, int pictures) {
  UiRigLayout sheet;
  sheet.name = name;
  std::vector<std::array<uint8_t, 4>> images;
  for (int n = 0; n < pictures; ++n) images.push_back(SetupPictureColour(n));
  sheet.texture_sets.push_back(images);
  return sheet;
}

// Two digits with a leading zero, as in "j_amity_win_02"; longer results are cut to 31 characters.
std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

}  // namespace

// Red runs from 60 to 189 and repeats only after 130 pictures, so no two pictures of a sheet of up
// to 130 look alike. Green repeats after 100: picture 105 is (165, 195, 90). Equal numbers in
// different sheets share a colour. `n` should not be negative, as the remainder would then be
// negative too.
std::array<uint8_t, 4> SetupPictureColour(int n) {
  return {static_cast<uint8_t>(60 + (n % 130)), static_cast<uint8_t>(200 - (n % 100)), 90, 255};
}

std::vector<UiRigLayout> SetupPagesLayouts() {
  std::vector<UiRigLayout> layouts;
  layouts.push_back(Layout("SETUP_SKILL_WIN",
                           Quads({{"QZX7_cha_maru", {-380.0f, 200.0f}},
                                  {"QZX7_cha_name", {-300.0f, 200.0f}},
                                  {"QZX7_waza_list", {kSkillListQuad.x, kSkillListQuad.y}}},
                                 {{"j_cur_up", {kSkillUpNode.x, kSkillUpNode.y}},
                                  {"j_cur_down", {kSkillDownNode.x, kSkillDownNode.y}}}),
                           3));
  layouts.push_back(Layout("SETUP_SKILL_HLP", Quads({{"hlp", {kSkillHelpQuad.x, kSkillHelpQuad.y}}}, {}), 3));

  layouts.push_back(Layout("SETUP_UI_CHARGRAP", Quads({{"QZX7_st_cha", {0.0f, 0.0f}}}, {}), 3));
  std::vector<UiQuadBone> join;
  // The three windows' nodes stand at y 120, 40 and -40. They are nodes 0..2 of the page, and the
  // pushes below carry on to 9, so a new node must not go in between.
  for (int k = 0; k < 3; ++k) join.push_back({Numbered("j_amity_win_", k), {0.0f, 120.0f - 80.0f * k}});
  join.push_back({"j_amity_cur_up", {0.0f, 180.0f}});
  join.push_back({"j_amity_cur_down", {0.0f, -140.0f}});
  join.push_back({"j_amity_sound", {300.0f, -200.0f}});
  join.push_back({"j_amity_cha_00", {-350.0f, 0.0f}});
  join.push_back({"j_amity_cha_01", {350.0f, 0.0f}});
  join.push_back({"j_amity_name_win_00", {-350.0f, -150.0f}});
  join.push_back({"j_amity_name_win_01", {350.0f, -150.0f}});
  // The two arrow nodes come after the page's ten.
  join.push_back({"j_r", {200.0f, 200.0f}});
  join.push_back({"j_l", {-200.0f, 200.0f}});
  layouts.push_back(Layout("SETUP_AMITY_JOIN", Quads({{"frame", {-440.0f, 240.0f}}}, join), 3));
  layouts.push_back(Layout("SETUP_AMITY_NAME", Quads({{"QZX7_amity_cha_name", {0.0f, 0.0f}}}, {}), 3));
  layouts.push_back(Layout("SETUP_AMITY_WIN",
                           Quads({{"QZX7_amity_cha_00", {-60.0f, 0.0f}},
                                  {"QZX7_amity_cha_01", {-30.0f, 0.0f}},
                                  {"QZX7_amity_num", {30.0f, 0.0f}}},
                                 {{"j_amity_no", {-100.0f, 0.0f}}}),
                           3));
  layouts.push_back(Layout("SETUP_AMITY_LANK", Quads({{"QZX7_amiti_no", {0.0f, 0.0f}}}, {}), 5));
  layouts.push_back(Layout("SETUP_AMITY_STUI", Quads({{"sel", {60.0f, 0.0f}}}, {}), 3));
  layouts.push_back(Layout("SETUP_SET_L", Quads({{"arrow_l", {0.0f, 0.0f}}}, {}), 5));
  layouts.push_back(Layout("SETUP_SET_R", Quads({{"arrow_r", {0.0f, 0.0f}}}, {}), 5));

  layouts.push_back(Sheet("SETUP_UI_TEX_1", 90));
  layouts.push_back(Sheet("SETUP_UI_TEX_2", 45));
  // 130 is the most pictures a sheet can have before the reds start over.
  layouts.push_back(Sheet("SETUP_UI_TEX_3", 130));
  return layouts;
}

std::vector<uint8_t> BuildSetupPagesPackage() { return BuildUiRigPackage(SetupPagesLayouts()); }

const std::vector<TestText>& TestSetupPagesTexts() {
  // Keys and texts alternate: "g00", "Form 00", "g01", "Form 01" and so on. The list is static
  // because the texts below keep pointers into its strings, and it is complete before any pointer
  // is taken.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> l;
    for (int c = 0; c < 10; ++c) {
      l.push_back(Numbered("g", c));
      l.push_back(Numbered("Form ", c));
    }
    return l;
  }();
  static const std::vector<TestText> texts = [] {
    std::vector<TestText> t;
    // Steps by two, with the key at i and its text at i + 1, so `labels` must keep an even length.
    for (size_t i = 0; i < labels.size(); i += 2) t.push_back({0, labels[i].c_str(), labels[i + 1].c_str()});
    // This array is local, but its entries point to string literals, so the copies stay valid
    // after it is gone.
    const TestText game[] = {
        {1, "COMMAND_TEXT_U0", "Skills"},   {1, "COMMAND_TEXT_D0", " skills"},
        {1, "HELP_TEXT_AMITY_U0", "Bonds"}, {1, "HELP_TEXT_AMITY_D0", " and "},
        {1, "HELP_TEXT_AMITY_D1", " talk"}, {1, "AMITY_WIN_FONT_NONE", "NONE"},
        {1, "AMITY_WIN_FONT_0", "FIRST"},   {1, "AMITY_WIN_FONT_1", "SECOND"},
        {1, "AMITY_WIN_FONT_2", "THIRD"},   {1, "AMITY_WIN_FONT_3", "FOURTH"},
    };
    for (const TestText& g : game) t.push_back(g);
    return t;
  }();
  return texts;
}

// Written out by hand and not derived from the layouts' nodes, so moving a node leaves these as
// they are. No two overlap, so a point hits one target at most: the boxes, for example, are 150
// high and 200 apart.
const std::vector<TestPointerRect>& TestSetupPagesRects() {
  static const std::vector<TestPointerRect> rects = {
      {kTestSetupScreen, "Cmnd_UpButton", 100.0f, 100.0f, 200.0f, 100.0f},
      {kTestSetupScreen, "Cmnd_DwButton", 100.0f, 800.0f, 200.0f, 100.0f},
      {kTestSetupScreen, "Amity_Box01", 700.0f, 200.0f, 500.0f, 150.0f},
      {kTestSetupScreen, "Amity_Box02", 700.0f, 400.0f, 500.0f, 150.0f},
      {kTestSetupScreen, "Amity_Box03", 700.0f, 600.0f, 500.0f, 150.0f},
      {kTestSetupScreen, "Amity_UpButton", 1300.0f, 100.0f, 150.0f, 80.0f},
      {kTestSetupScreen, "Amity_DwButton", 1300.0f, 900.0f, 150.0f, 80.0f},
      {kTestSetupScreen, "Amity_ChCursor_L", 1500.0f, 500.0f, 100.0f, 100.0f},
      {kTestSetupScreen, "Amity_ChCursor_R", 1700.0f, 500.0f, 100.0f, 100.0f},
  };
  return rects;
}

}  // namespace qv::test
