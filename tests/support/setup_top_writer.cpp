/*
 * Builds the set-up top page's test layouts, background picture, texts and pointer rectangles.
 * SetupTopLayouts pairs each entry's quad with a cursor node from the position tables in the
 * header, and BuildSetupTopPackage packs the result. The background is a separate file, a texture
 * pack with one PNG.
 */
#include "support/setup_top_writer.h"

#include <cstdio>
#include <string>
#include <utility>

#include "support/image_files.h"
#include "support/quad_model_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kHalf = {40.0f, 30.0f};

// All clips are alike, with motion and material animation of the same length, so both parts end on
// the same frame.
UiRigLayout TenFrameLayout(const char* name, UiRigModel model, int clips) {
  UiRigLayout layout;
  layout.name = name;
  layout.models.push_back(std::move(model));
  for (int c = 0; c < clips; ++c) {
    UiRigClip clip;
    clip.motion_frames = kSetupTopClipFrames;
    clip.mat_anim_frames = kSetupTopClipFrames;
    layout.clips.push_back(clip);
  }
  return layout;
}

std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

}  // namespace

std::vector<UiRigLayout> SetupTopLayouts() {
  // The quads are passed as plain character pointers, so their names are static and outlive the
  // call. The nodes take the strings themselves.
  static const std::vector<std::string> quads = [] {
    std::vector<std::string> q;
    for (int e = 0; e < kSetupTopEntries; ++e) q.push_back(Numbered("top_", e));
    return q;
  }();
  std::vector<std::pair<const char*, UiQuadPoint>> entry_quads;
  std::vector<UiQuadBone> nodes;
  // One index serves both position tables, so each needs kSetupTopEntries points.
  for (int e = 0; e < kSetupTopEntries; ++e) {
    entry_quads.push_back({quads[e].c_str(), {kSetupTopEntryQuads[e].x, kSetupTopEntryQuads[e].y}});
    nodes.push_back({Numbered("j_cur_", e), {kSetupTopCursorNodes[e].x, kSetupTopCursorNodes[e].y}});
  }
  std::vector<UiRigLayout> layouts;
  layouts.push_back(TenFrameLayout("SETUP_UI_TOP", NamedQuadsModel(entry_quads, nodes, kHalf), 10));
  layouts.push_back(
      TenFrameLayout("SETUP_UI_LINE",
                     NamedQuadsModel({{"line", {kSetupTopLineQuad.x, kSetupTopLineQuad.y}}}, {}, kHalf), 3));
  return layouts;
}

std::vector<uint8_t> BuildSetupTopPackage() { return BuildUiRigPackage(SetupTopLayouts()); }

std::vector<uint8_t> BuildSetupBackgroundFile() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Splits the 4 x 4 picture into 2 x 2 blocks: colours 0 and 1 on top, 2 and 3 below. Pixel x
      // 3, y 1 takes colour 0 + 1 = 1.
      const auto& c = kSetupBackgroundColours[(y < 2 ? 0 : 2) + (x < 2 ? 0 : 1)];
      rgba.insert(rgba.end(), c.begin(), c.end());
    }
  }
  return MakeTexturePack({MakePng(4, 4, rgba)});
}

const std::vector<TestText>& TestSetupTopTexts() {
  static const std::vector<TestText> texts = {
      {1, "HELP_TEXT_SETUP_TOP_U0", "Set up"}, {1, "HELP_TEXT_SETUP_TOP_U1", "Team"},
      {1, "HELP_TEXT_SETUP_TOP_D0", "Equip"},  {1, "HELP_TEXT_SETUP_TOP_D1", "Skills"},
      {1, "HELP_TEXT_SETUP_TOP_D2", "Bonds"},  {1, "HELP_TEXT_SETUP_TOP_D3", "Medals"},
  };
  return texts;
}

// Four rows 150 apart and 120 high, leaving gaps of 30 that belong to no entry.
const std::vector<TestPointerRect>& TestSetupTopRects() {
  static const std::vector<TestPointerRect> rects = {
      {4, "top_setup", 60.0f, 300.0f, 500.0f, 120.0f},
      {4, "top_command", 60.0f, 450.0f, 500.0f, 120.0f},
      {4, "top_amity", 60.0f, 600.0f, 500.0f, 120.0f},
      {4, "top_medal", 60.0f, 750.0f, 500.0f, 120.0f},
  };
  return rects;
}

}  // namespace qv::test
