/*
 * Builds the layouts of a title screen package: coloured quads, bones at fixed positions, and
 * clips that only give timing. Small helpers turn one quad or a list of quads into a model plan
 * and pair it with its images and clip count. TitleLayouts calls them once per layout, with extra
 * steps for the menu entries, which carry PNG pictures, and for the content switch list, whose
 * quads follow separate bones. BuildTitlePackage serialises the result. Sizes, positions and
 * colours come from the header's constants, so tests can compare a rendered screen against the
 * same values.
 */
#include "support/title_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/image_files.h"
#include "support/name_key.h"
#include "support/quad_model_writer.h"
#include "support/rmd_writer.h"
#include "support/text_font_writer.h"

namespace qv::test {

namespace {

using Bone = UiQuadBone;
using QuadAt = UiQuadAt;

RmdPlan Quads(const std::vector<QuadAt>& quads, const std::vector<Bone>& bones) {
  return UiQuadsPlan(quads, bones);
}

RmdPlan SkinnedQuads(const std::vector<QuadAt>& quads, const std::vector<int32_t>& quad_bones,
                     const std::vector<Bone>& bones) {
  return UiSkinnedQuadsPlan(quads, quad_bones, bones);
}

// Both points are in layout units, and half is measured from the centre, so a half of {200, 60}
// gives a quad 400 by 120.
RmdPlan Quad(TitlePoint centre, TitlePoint half, const std::vector<Bone>& bones) {
  return Quads({{centre, half, "quad"}}, bones);
}

void AddClips(UiRigLayout* layout, int count) {
  for (int c = 0; c < count; ++c) {
    UiRigClip clip;
    clip.motion_frames = kTitleClipFrames;
    // A joint no model has: the clip only times the widget.
    clip.joints.push_back(UiRigJoint{0xA1});
    layout->clips.push_back(clip);
  }
}

UiRigLayout Layout(const char* name, RmdPlan model, std::vector<TitleRgba> images, int clips) {
  UiRigLayout layout;
  layout.name = name;
  // Each layout has exactly one model, which is why later code can reach it as models[0].
  layout.models = {UiRigModel{std::move(model), std::move(images)}};
  AddClips(&layout, clips);
  return layout;
}

std::string Numbered(const char* format, int n) {
  char name[32];
  // The buffer holds 31 characters and a terminator; snprintf cuts off anything longer. The format
  // has to consume exactly one int.
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// The content switch list's model (title_writer.h).
RmdPlan DlcModel() {
  std::vector<Bone> bones;
  // Appends a bone and returns its index in the finished model. The size after the push is the
  // right number because the root takes index 0: the first bone added is 1.
  const auto bone_of = [&](const std::string& name, TitlePoint at) {
    bones.push_back({name, at});
    return static_cast<int32_t>(bones.size());  // the root is bone 0
  };
  // One strip plus four quads for each of seven rows. The quads are grouped by kind, not by row,
  // so the vector is sized first and filled by index: row 2 writes 3, 10, 17 and 24.
  std::vector<QuadAt> quads(29);
  // Quads whose entry stays 0 follow the root. That holds for the strip and the row meshes 15 to
  // 21, which therefore stay put when a mark or shade bone is scaled.
  std::vector<int32_t> quad_bones(29, 0);
  quads[0] = {kTitleDlcStrip, kTitleDlcStripHalf, "dlc_strip", 0};
  for (int i = 0; i < 7; ++i) {
    const float y = kTitleDlcRowY(i);
    // The returned index is dropped because no quad is skinned to the cursor bone. It still takes
    // a number: row 0 uses bones 1 to 4, row 1 uses 5 to 8.
    bone_of(Numbered("j_cur_%02d", i), {kTitleDlcCursorX, y});
    const TitlePoint select{kTitleDlcSelectX, y}, on{kTitleDlcOnX, y}, off{kTitleDlcOffX, y};
    quads[1 + i] = {select, kTitleDlcMarkHalf, "dlc_select", 2};
    quad_bones[1 + i] = bone_of(Numbered("j_select_%02d", i), select);
    quads[8 + i] = {on, kTitleDlcShadeHalf, "dlc_on", 3};
    quad_bones[8 + i] = bone_of(Numbered("j_sl_on_%02d_s", i), on);
    quads[15 + i] = {{kTitleDlcRowX, y}, kTitleDlcRowHalf, "dlc_row", 1};
    quads[22 + i] = {off, kTitleDlcShadeHalf, "dlc_off", 4};
    quad_bones[22 + i] = bone_of(Numbered("j_sl_off_%02d_s", i), off);
  }
  return SkinnedQuads(quads, quad_bones, bones);
}

// Twice the half size at one texel a unit: 240 by 36.
constexpr int kEntryWidth = static_cast<int>(2 * kTitleEntryHalf.x);
constexpr int kEntryHeight = static_cast<int>(2 * kTitleEntryHalf.y);

}  // namespace

std::vector<uint8_t> TitleEntryPicture(int picture) {
  // Numbers outside 0 to 6 also get the plain entry colour, without a word.
  const TitleRgba& colour = picture == 6 ? kTitleLockedColour : kTitleEntryColour;
  std::vector<uint8_t> rgba;
  for (int i = 0; i < kEntryWidth * kEntryHeight; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
  // The range test also protects the word array, which has six elements; 6 is diverted to the
  // locked word before indexing.
  if (const TextFont* font = DefaultTextFont(); font != nullptr && picture >= 0 && picture <= 6) {
    DrawTextFontText(*font, picture == 6 ? kTitleLockedWord : kTitleEntryWords[picture], kTitleWordLeft,
                     kTitleWordTop, kTitleWordColour, kEntryWidth, kEntryHeight, &rgba);
  }
  return rgba;
}

std::vector<UiRigLayout> TitleLayouts() {
  std::vector<UiRigLayout> layouts;
  layouts.push_back(Layout("TITLE", Quad(kTitleLogoCentre, kTitleLogoHalf, {{"j_logo", kTitleLogoCentre}}),
                           {kTitleLogoColour}, 6));

  std::vector<Bone> frame_bones = {{"j_help", kTitleHelpCentre}};
  // The two loops are kept apart so that all six menu bones come before the six submenu bones in
  // the model's bone order.
  for (int i = 0; i < 6; ++i) frame_bones.push_back({Numbered("j_menu_%02d", i), kTitleEntryCentre(i)});
  for (int i = 0; i < 6; ++i) {
    const TitlePoint at = kTitleEntryCentre(i);
    frame_bones.push_back({Numbered("j_sub_menu_%02d", i), {at.x + kTitleSubMenuDx, at.y}});
  }
  frame_bones.push_back({"font_00", kTitleHelpCentre});
  layouts.push_back(
      Layout("HELP", Quad(kTitleHelpCentre, kTitleHelpHalf, frame_bones), {kTitleHelpColour}, 3));

  std::vector<QuadAt> entries;
  // Static storage keeps the c_str() pointers handed to the quads valid after this function
  // returns.
  static const std::string kMaterials[6] = {"QZX7_main_title_00", "QZX7_main_title_01", "QZX7_main_title_02",
                                            "QZX7_main_title_03", "QZX7_main_title_04", "QZX7_main_title_05"};
  // Each entry on a texture slot of its own, showing its word; versus
  // and tower change theirs to the locked picture while locked.
  for (int i = 0; i < 6; ++i)
    entries.push_back({kTitleEntryCentre(i), kTitleEntryHalf, kMaterials[i].c_str(), i});
  std::vector<TitleRgba> entry_images(7, kTitleEntryColour);
  entry_images[6] = kTitleLockedColour;
  RmdPlan entry_quads = Quads(entries, {});
  // Mesh i shows picture i. Picture 6 is in the set, but no mesh starts on it.
  for (int i = 0; i < 6; ++i) entry_quads.texture_slots[static_cast<size_t>(i)] = i;
  UiRigLayout menu = Layout("MENU", std::move(entry_quads), entry_images, 3);
  // Files are pushed in the order of entry_images, so index 6 is the locked picture in both lists.
  for (int p = 0; p < 7; ++p)
    menu.models[0].files.push_back(MakePng(kEntryWidth, kEntryHeight, TitleEntryPicture(p)));
  layouts.push_back(std::move(menu));

  layouts.push_back(Layout("SELECT", Quad({0, 0}, kTitleSelectHalf, {}), {kTitleSelectColour}, 6));
  // Shared by both submenus, which differ only in name and colour.
  const std::vector<Bone> cursors = {{"j_cur_00", kTitleSubCursor(0)}, {"j_cur_01", kTitleSubCursor(1)}};
  layouts.push_back(Layout("SUBMENU", Quad({0, 0}, kTitleSubHalf, cursors), {kTitleSubColour}, 8));
  layouts.push_back(Layout("SUBMENU2", Quad({0, 0}, kTitleSubHalf, cursors), {kTitleSub2Colour}, 8));
  layouts.push_back(Layout(
      "CONFIRM",
      Quad({0, 0}, kTitleConfirmHalf, {{"j_select", kTitleConfirmSelect}, {"font_00", kTitleConfirmFont}}),
      {kTitleConfirmColour}, 3));
  layouts.push_back(Layout("DLC", DlcModel(), {kTitleDlcColours.begin(), kTitleDlcColours.end()}, 3));
  // This quad is off the origin: centre y -150 and half height 40 span -190 to -110, which puts
  // "j_down" on its bottom edge and "j_up" on its top edge.
  layouts.push_back(Layout("WIN_DLC",
                           Quad({0, -150}, {280, 40},
                                {{"font_00", {-250, -150}},
                                 {"root", {0, -150}},
                                 {"j_up", {0, -110}},
                                 {"j_down", {0, -190}},
                                 {"j_main", {0, -150}}}),
                           {kTitleWinDlcColour}, 3));
  return layouts;
}

std::vector<uint8_t> BuildTitlePackage() { return BuildUiRigPackage(TitleLayouts()); }

}  // namespace qv::test
