/*
 * Builds the world-map hub's package in memory: WorldUiLayouts describes each layout and
 * BuildWorldUiPackage hands the list to the rig writer. Layouts with a model take their quads,
 * bones and image colours from lists filled just before, and sheets carry only a texture set.
 * Where a quad names an image or a bone by number, that number is a position in such a list, so
 * the order of the pushes matters. Node positions shared with tests come from the header's
 * constexpr functions.
 */
#include "support/world_ui_writer.h"

#include <cstdio>
#include <string>

namespace qv::test {

namespace {

using Bone = UiQuadBone;

std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The images keep the order given, which the quads' image numbers rely on.
UiRigLayout Layout(const char* name, RmdPlan model, std::vector<WorldRgba> images, int clips) {
  UiRigLayout layout;
  layout.name = name;
  layout.models = {UiRigModel{std::move(model), std::move(images)}};
  for (int c = 0; c < clips; ++c) {
    UiRigClip clip;
    clip.motion_frames = kWorldClipFrames;
    clip.joints.push_back(UiRigJoint{0xA1});
    layout.clips.push_back(clip);
  }
  return layout;
}

UiRigLayout Sheet(const std::string& name, int images) {
  UiRigLayout layout;
  layout.name = name;
  std::vector<WorldRgba> colours;
  for (int i = 0; i < images; ++i) {
    // With 11 images, the most used here, the last is {230, 50, 90}. Red would pass 255 and wrap
    // at image 12.
    colours.push_back({static_cast<uint8_t>(30 + 20 * i), static_cast<uint8_t>(200 - 15 * i), 90, 255});
  }
  layout.texture_sets.push_back(colours);
  return layout;
}

// Appends instead of returning a new list, so that several series can share one skeleton, in call
// order.
void AddNumbered(std::vector<Bone>* bones, const char* format, int count, UiQuadPoint first, float dy) {
  for (int i = 0; i < count; ++i)
    bones->push_back({Numbered(format, i), {first.x, first.y - dy * static_cast<float>(i)}});
}

}  // namespace

std::vector<UiRigLayout> WorldUiLayouts() {
  const WorldRgba grey = {60, 60, 60, 255};
  std::vector<UiRigLayout> layouts;

  std::vector<Bone> map_bones;
  // Place 10 takes the number 12 in its name but keeps its position in the row, x 400.
  for (int p = 0; p < 11; ++p)
    map_bones.push_back({Numbered("j_d_%02d", p < 10 ? p : 12), WorldPlaceNode(p)});
  for (int c = 0; c < 4; ++c) map_bones.push_back({Numbered("j_c_%02d", c), {-300.0f + 100.0f * c, -200.0f}});
  layouts.push_back(
      Layout("MAP", UiQuadsPlan({{{0, 0}, kWorldMapHalf, "map"}}, map_bones), {kWorldMapColour}, 3));
  layouts.push_back(Layout("PLACE", UiQuadsPlan({{{0, 0}, kWorldMarkerHalf, "mark"}}, {}), {grey}, 3));
  layouts.push_back(Sheet("PLACE_CITY", 4));
  layouts.push_back(Sheet("PLACE_DUNGEON", 11));
  layouts.push_back(Layout("LEFT", UiQuadsPlan({{{-440, -200}, {20, 40}, "left"}}, {}), {grey}, 3));

  std::vector<UiQuadAt> menu_quads;
  std::vector<WorldRgba> menu_colours;
  // Quad and colour are pushed together, so image m belongs to mesh m. Meshes 0 and 13 to 15 get
  // the frame colour, the rest the entry colour.
  for (int m = 0; m < 16; ++m) {
    menu_quads.push_back({WorldMenuMeshCentre(m), {18, 18}, "menu", m});
    menu_colours.push_back(WorldMenuColour(m));
  }
  std::vector<Bone> menu_bones;
  // The three series share their start height and step, so the bones of one entry line up: entry 6
  // has all of its three at y -40.
  AddNumbered(&menu_bones, "j_menu_%02d", 7, {-300, 200}, 40);
  AddNumbered(&menu_bones, "j_menu_cur_%02d", 7, {350, 200}, 40);
  AddNumbered(&menu_bones, "j_new_%02d", 7, {420, 200}, 40);
  layouts.push_back(Layout("MENU", UiQuadsPlan(menu_quads, menu_bones), menu_colours, 7));

  std::vector<UiQuadAt> list_quads;
  // One mesh more than there are rows: mesh 6 lies at y -90, below the last row at -50.
  for (int g = 0; g < 7; ++g) list_quads.push_back({WorldListMeshCentre(g), {80, 16}, "list"});
  std::vector<Bone> list_bones;
  AddNumbered(&list_bones, "j_q_%02d", 6, {100, 150}, 40);
  AddNumbered(&list_bones, "j_q_cur_%02d", 6, {10, 150}, 40);
  AddNumbered(&list_bones, "j_q_new_%02d", 6, {190, 150}, 40);
  // WorldRowNode starts at 150 and steps by 40 like the series above, so the text of row r is
  // level with its other bones.
  for (int r = 0; r < 6; ++r) list_bones.push_back({Numbered("font_%02d", r), WorldRowNode(r)});
  list_bones.push_back({"j_cur_up", {100, 180}});
  list_bones.push_back({"j_cur_down", {100, -100}});
  layouts.push_back(Layout("MENU_01", UiQuadsPlan(list_quads, list_bones), {kWorldListColour}, 6));

  layouts.push_back(
      Layout("QUEST", UiQuadsPlan({{{300, 220}, {80, 20}, "quest"}}, {{"font_00", {300, 220}}}), {grey}, 3));
  layouts.push_back(Layout("DUN_BG", UiQuadsPlan({{{0, 0}, {470, 260}, "QZX7_2dbg_bg00"}}, {}), {grey}, 3));
  layouts.push_back(Sheet("DUN_BG_SWAP", 11));
  layouts.push_back(
      Layout("DUN_NAME", UiQuadsPlan({{{0, 200}, {100, 20}, "QZX7_wui_bgname"}}, {}), {grey}, 3));
  layouts.push_back(Sheet("DUN_NAME_SWAP", 11));

  std::vector<UiQuadAt> city_quads = {{kWorldCityCentre, kWorldCityHalf, "city", 0}};
  // Runs parallel to city_quads: entry i is the bone that quad i follows. Bone 0 is the root, so
  // the named bones count from 1.
  std::vector<int32_t> city_quad_bones = {0};
  std::vector<Bone> city_bones;
  // The cover bones have to be the first ones in city_bones, because cover e is bound to bone 1 +
  // e. Cover 0 follows bone 1, "j_black_00", and cover 4 follows bone 5.
  for (int e = 0; e < 5; ++e) {
    city_bones.push_back({Numbered("j_black_%02d", e), WorldCoverNode(e)});
    city_quads.push_back({WorldCoverNode(e), {15, 15}, "cover", 1});
    city_quad_bones.push_back(1 + e);
  }
  // Added after the covers; placed before them, these would shift the bone numbers used above.
  AddNumbered(&city_bones, "j_cur_%02d", 5, {60, 100}, 40);
  AddNumbered(&city_bones, "j_new_%02d", 5, {300, 100}, 40);
  layouts.push_back(Layout("CITY", UiSkinnedQuadsPlan(city_quads, city_quad_bones, city_bones),
                           {kWorldCityColour, kWorldCoverColour}, 3));
  // The spot shares the city quad's centre and has half its size, so it falls inside the area that
  // quad takes up.
  layouts.push_back(
      Layout("CITY_W", UiQuadsPlan({{kWorldSpotCentre, kWorldSpotHalf, "spot"}}, {}), {kWorldSpotColour}, 6));
  return layouts;
}

std::vector<uint8_t> BuildWorldUiPackage() { return BuildUiRigPackage(WorldUiLayouts()); }

}  // namespace qv::test
