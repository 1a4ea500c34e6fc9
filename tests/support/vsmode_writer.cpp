/*
 * Builds the versus package in memory, with no asset read from disk. VsModeLayouts lists the
 * layouts one after another, and BuildVsModePackage passes that list to the rig writer, which
 * turns it into bytes. Layout makes an entry with one model and short clips, while Sheet makes one
 * that holds a texture set and nothing else. Positions and colours mostly come from the header's
 * constexpr functions, so a test can work out what it should see from the same formulas. Entries
 * that need more than the helpers give are changed through layouts.back(), which has to happen
 * before the next push_back.
 */
#include "support/vsmode_writer.h"

#include <cstdio>
#include <string>

#include "support/name_key.h"

namespace qv::test {

namespace {

using Bone = UiQuadBone;

// The format must take exactly one int. A result longer than 31 characters is cut, since snprintf
// keeps room for the terminator.
std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

UiRigLayout Layout(const char* name, RmdPlan model, std::vector<VsRgba> images, int clips) {
  UiRigLayout layout;
  layout.name = name;
  layout.models = {UiRigModel{std::move(model), std::move(images)}};
  for (int c = 0; c < clips; ++c) {
    UiRigClip clip;
    clip.motion_frames = kVsClipFrames;
    clip.joints.push_back(UiRigJoint{0xA1});
    layout.clips.push_back(clip);
  }
  return layout;
}

RmdPlan Quad(const char* material, UiQuadPoint half, const std::vector<Bone>& bones) {
  return UiQuadsPlan({{{0, 0}, half, material}}, bones);
}

// Every sheet draws on the same colours, so image i looks alike in all of them.
UiRigLayout Sheet(const std::string& name, int images) {
  UiRigLayout layout;
  layout.name = name;
  std::vector<VsRgba> colours;
  for (int i = 0; i < images; ++i) colours.push_back(kVsIconColour(i));
  layout.texture_sets.push_back(colours);
  return layout;
}

// The step is subtracted because y points up: from y 100 with dy 30, four bones sit at 100, 70, 40
// and 10.
std::vector<Bone> NumberedBones(const char* format, int count, UiQuadPoint first, float dy) {
  std::vector<Bone> bones;
  for (int i = 0; i < count; ++i)
    bones.push_back({Numbered(format, i), {first.x, first.y - dy * static_cast<float>(i)}});
  return bones;
}

// Two portraits mirrored about x 0, each with its name plate below. A portrait ends at y -80 and
// its plate starts at -104, so they do not overlap.
RmdPlan Portraits(const char* extra) {
  std::vector<UiQuadAt> quads = {{{-200, 0}, {60, 80}, "QZX7_cha_00"},
                                 {{200, 0}, {60, 80}, "QZX7_cha_01"},
                                 {{-200, -120}, {60, 16}, "QZX7_cha_00_name"},
                                 {{200, -120}, {60, 16}, "QZX7_cha_01_name"}};
  if (extra != nullptr) quads.push_back({{0, 150}, {40, 40}, extra});
  return UiQuadsPlan(quads, {});
}

}  // namespace

std::vector<UiRigLayout> VsModeLayouts() {
  const VsRgba grey = {60, 60, 60, 255};
  std::vector<UiRigLayout> layouts;
  layouts.push_back(Layout("BG", Quad("bg", {470, 260}, {}), {{10, 10, 40, 255}}, 3));
  layouts.push_back(Layout("TITLE", Quad("title", {200, 20}, {}), {grey}, 3));
  layouts.push_back(
      Layout("HELP", Quad("help", {400, 20}, NumberedBones("font_%02d", 2, {-380, -240}, 20)), {grey}, 4));
  layouts.push_back(Layout(
      "SETTING", Quad("setting", {150, 80}, NumberedBones("font_%02d", 4, {250, 100}, 30)), {grey}, 3));
  layouts.push_back(Layout("CHAPTER00", Quad("card", {300, 60}, {}), {grey}, 5));
  // back() is still "CHAPTER00" here; after the loop below it would be another layout.
  layouts.back().clips[1].motion_frames = kVsCardClipFrames;
  for (int c = 1; c <= 4; ++c) {
    layouts.push_back(Layout(Numbered("CHAPTER%02d", c).c_str(),
                             Quad("frame", {160, 100}, NumberedBones("j_menu_%02d", 3, {0, 60}, 60)), {grey},
                             3));
  }
  layouts.push_back(Layout("SELECT", Quad("QZX7_select_text", {140, 22}, {}), {grey}, 5));
  for (int c = 1; c <= 4; ++c) layouts.push_back(Sheet(Numbered("SELECT_DATA%02d", c), 3));

  std::vector<Bone> grid;
  // Ids 0 to 9 give "j_n00" to "j_n09", 10 to 17 give "j_g00" to "j_g07", and 18 gives "j_etc".
  // Nodes go by id, nine to a row, so "j_n09" already opens the second row.
  for (int id = 0; id < 19; ++id) {
    const std::string name = id < 10   ? Numbered("j_n%02d", id)
                             : id < 18 ? Numbered("j_g%02d", id - 10)
                                       : "j_etc";
    grid.push_back({name, kVsGridNode(id)});
  }
  layouts.push_back(Layout("CHASL", Quad("grid", {380, 150}, grid), {grey}, 4));
  layouts.push_back(
      Layout("ICON", Quad("QZX7_cha_icon", kVsIconHalf, {{"j_player", {0, 20}}}), {kVsIconColour(21)}, 9));
  // Every icon clip shrinks the player mark's node.
  for (UiRigClip& clip : layouts.back().clips) {
    // Added next to the timing joint that Layout put in. The 0, 20 repeats the bone's position
    // given above.
    clip.joints.push_back(
        UiRigJoint{NameKey("j_player"), 0, 20, 0, kVsPlayerClipScale, kVsPlayerClipScale, 1});
  }
  // At image 21 the green channel is down to 250 - 231 = 19; from image 23 on it would wrap
  // around.
  layouts.push_back(Sheet("ICON_DATA", 22));
  layouts.push_back(Layout("CHA_VS", Portraits(nullptr), {grey}, 4));
  layouts.push_back(Layout("VS_START", Quad("start", {100, 20}, {}), {grey}, 4));
  layouts.push_back(Layout("TALK", Quad("talk", {300, 50}, {}), {grey}, 3));
  layouts.push_back(Layout("AFTER", Portraits(nullptr), {grey}, 7));
  layouts.push_back(Layout("WIN", UiQuadsPlan({{{0, 0}, {80, 100}, "QZX7_st_cha"}}, {}), {grey}, 3));

  std::vector<UiQuadAt> lines;
  // Rows of 12, 12 and 11: mesh 34 lands in column 10 of row 2, at (270, 164).
  for (int m = 0; m < 35; ++m) lines.push_back({kVsLineCentre(m), kVsLineHalf, "line"});
  std::vector<Bone> entries;
  for (int s = 0; s < 10; ++s) entries.push_back({Numbered("j_entry_%02d", s), kVsEntryNode(s)});
  layouts.push_back(Layout("TOURNA", UiQuadsPlan(lines, entries), {kVsLineColour}, 3));
  layouts.push_back(Sheet("CHA_VS_ST", 19));
  layouts.push_back(Sheet("CHA_VS_NAME", 19));
  return layouts;
}

std::vector<uint8_t> BuildVsModePackage() { return BuildUiRigPackage(VsModeLayouts()); }

}  // namespace qv::test
