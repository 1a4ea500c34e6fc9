/*
 * Supplies the medal screen's test data: layouts, texts and pointer rectangles. MedalCellNode,
 * MedalRowNode and MedalPictureColour are used to build the layouts and can be called by tests to
 * get the same values. The text and rectangle tables are built on the first call and kept for the
 * whole run. Their entries hold bare character pointers into static string lists, so those lists
 * must be complete before the tables are made and must not change afterwards.
 */
#include "support/medal_writer.h"

#include <cstdio>
#include <string>

#include "support/quad_model_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kHalf = {4.0f, 4.0f};

UiRigModel Quads(const std::vector<std::pair<const char*, UiQuadPoint>>& quads,
                 const std::vector<UiQuadBone>& bones) {
  return NamedQuadsModel(quads, bones, kHalf);
}

UiRigLayout Layout(const char* name, UiRigModel model, int clips) {
  return OneModelLayout(name, std::move(model), clips);
}

// Pads to two digits, so 3 gives "03". The result is cut at 31 characters.
std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

}  // namespace

MedalPoint MedalCellNode(int cell) {
  // Five cells to a row, with y pointing up: cell 7 is column 2 of row 1, at (0, -100).
  return {-300.0f + 150.0f * static_cast<float>(cell % 5), 100.0f - 200.0f * static_cast<float>(cell / 5)};
}

MedalPoint MedalRowNode(int k) { return {-200.0f, 150.0f - 70.0f * static_cast<float>(k)}; }

std::array<uint8_t, 4> MedalPictureColour(int set) {
  // Red alone tells the sets apart. Set 29 gives 242; from 31 on the byte would wrap and repeat
  // earlier colours.
  return {static_cast<uint8_t>(8 * set + 10), 60, 200, 255};
}

std::vector<UiRigLayout> MedalLayouts() {
  std::vector<UiRigLayout> layouts;
  std::vector<UiQuadBone> window;
  // The bone's number and its position come from the same c, so "j_med_ido_07" sits at
  // MedalCellNode(7).
  for (int c = 0; c < 10; ++c)
    window.push_back({Numbered("j_med_ido_", c), {MedalCellNode(c).x, MedalCellNode(c).y}});
  window.push_back({"font_00", {kMedalWinFontNode.x, kMedalWinFontNode.y}});
  window.push_back({"j_scroll", {420.0f, 0.0f}});
  layouts.push_back(Layout("SETUP_MEDAL_WIN", Quads({{"win", {-460.0f, -250.0f}}}, window), 3));
  layouts.push_back(
      Layout("SETUP_MEDAL",
             Quads({{"QZX7_big_medal", {0.0f, 20.0f}}},
                   {{"font_00", {kMedalCellFontNode.x, kMedalCellFontNode.y}}, {"j_yubi", {-40.0f, 0.0f}}}),
             8));
  std::vector<UiQuadBone> page = {{"j_scroll", {420.0f, 0.0f}}};
  for (int k = 0; k < 5; ++k)
    page.push_back({Numbered("j_medal_", k), {MedalRowNode(k).x, MedalRowNode(k).y}});
  page.push_back({"font_00", {kMedalPageFontNode.x, kMedalPageFontNode.y}});
  layouts.push_back(Layout("SETUP_MEDAL_MW", Quads({{"QZX7_big_medal", {-440.0f, 240.0f}}}, page), 3));
  layouts.push_back(Layout(
      "SETUP_MEDAL_ST",
      Quads({{"row", {-150.0f, 0.0f}}}, {{"font_00", {kMedalRowTextNode.x, kMedalRowTextNode.y}},
                                         {"font_01", {kMedalRowThresholdNode.x, kMedalRowThresholdNode.y}},
                                         {"j_yubi", {-40.0f, 0.0f}}}),
      6));
  // Both marks lie on the same point, so they can be told apart by quad name but not by place.
  layouts.push_back(
      Layout("SETUP_MEDAL_ST2", Quads({{"mark_a", {-170.0f, 25.0f}}, {"mark_b", {-170.0f, 25.0f}}}, {}), 6));
  // This layout has neither models nor clips, only one texture set in which the image index is the
  // medal set's number.
  UiRigLayout pictures;
  pictures.name = "SETUP_UI_TEX_4";
  std::vector<std::array<uint8_t, 4>> images;
  for (int s = 0; s < 30; ++s) images.push_back(MedalPictureColour(s));
  pictures.texture_sets.push_back(images);
  layouts.push_back(pictures);
  return layouts;
}

std::vector<uint8_t> BuildMedalSetupPackage() { return BuildUiRigPackage(MedalLayouts()); }

// Rows of text for a set, 0 when it is outside 0..29. Over the thirty sets this adds up to 12 * 3
// + 1 + 17 * 5 = 122, the same as the number of "MEDAL_POP" texts below.
int MedalTextRows(int set) {
  switch (set) {
    case 1:
    case 10:
    case 11:
    case 12:
    case 17:
    case 18:
    case 19:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
      return 3;
    case 29:
      return 1;
    default:
      return set >= 0 && set < 30 ? 5 : 0;
  }
}

const std::vector<TestText>& TestMedalTexts() {
  // Filled completely before any c_str() is taken: a growing vector moves its strings, which would
  // leave earlier pointers dangling.
  static const std::vector<std::string> strings = [] {
    std::vector<std::string> s;
    for (int set = 0; set < 30; ++set) s.push_back(Numbered("E", set));
    for (int set = 0; set < 30; ++set) {
      for (int k = 0; k < MedalTextRows(set); ++k) {
        s.push_back("MEDAL_INFO_E" + std::to_string(set));
        s.push_back("I" + std::to_string(set) + "-" + std::to_string(k));
        s.push_back("MEDAL_SYOUSAI_E" + std::to_string(set));
        s.push_back("S" + std::to_string(set) + "-" + std::to_string(k));
      }
    }
    for (int n = 0; n < 122; ++n) {
      char text[8];
      std::snprintf(text, sizeof text, "P%03d", n);
      s.push_back(text);
    }
    return s;
  }();
  static const std::vector<TestText> texts = [] {
    std::vector<TestText> t;
    // i walks the strings in the order they were pushed, so these loops must mirror those above.
    // Set 0 has its name at index 0, and its first row takes 30 to 33: info key, info text, detail
    // key, detail text. A string added to one pass only would shift every later text.
    size_t i = 0;
    for (int set = 0; set < 30; ++set) t.push_back({13, "MEDAL_ENEMY_NAME", strings[i++].c_str()});
    for (int set = 0; set < 30; ++set) {
      for (int k = 0; k < MedalTextRows(set); ++k) {
        const char* info = strings[i++].c_str();
        t.push_back({13, info, strings[i++].c_str()});
        const char* detail = strings[i++].c_str();
        t.push_back({13, detail, strings[i++].c_str()});
      }
    }
    for (int n = 0; n < 122; ++n) t.push_back({16, "MEDAL_POP", strings[i++].c_str()});
    // These come from their own table and use no entry of strings, so i is not advanced.
    for (const TestText& g : kTestMedalGameTexts) t.push_back(g);
    return t;
  }();
  return texts;
}

const std::vector<TestPointerRect>& TestMedalRects() {
  // The order matters, as the rectangles look names up by index: 0 to 4 are the rewards, 5 to 9
  // the upper cells and 10 to 14 the lower ones.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int k = 1; k <= 5; ++k) n.push_back(Numbered("reward_", k));
    for (int c = 1; c <= 5; ++c) n.push_back(Numbered("medallist_u", c));
    for (int c = 1; c <= 5; ++c) n.push_back(Numbered("medallist_d", c));
    return n;
  }();
  static const std::vector<TestPointerRect> rects = [] {
    std::vector<TestPointerRect> r;
    for (int k = 0; k < 5; ++k) {
      r.push_back({kTestMedalScreen, names[k].c_str(), 300.0f, 150.0f + 120.0f * static_cast<float>(k),
                   600.0f, 100.0f});
    }
    for (int c = 0; c < 10; ++c) {
      // Cell 7 takes names[12], "medallist_d03", at x 1300 and y 450. Here y grows with the row,
      // whereas in MedalCellNode it falls.
      r.push_back({kTestMedalScreen, names[5 + c].c_str(), 1000.0f + 150.0f * static_cast<float>(c % 5),
                   200.0f + 250.0f * static_cast<float>(c / 5), 140.0f, 200.0f});
    }
    r.push_back({kTestMedalScreen, "medallist_bar", 1800.0f, 150.0f, 60.0f, 600.0f});
    return r;
  }();
  return rects;
}

}  // namespace qv::test
