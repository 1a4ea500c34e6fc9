/*
 * Builds three UI packages, for quests, game news and sound. Each builder describes its layouts as
 * flat quad models with named bones, a picture colour for every texture slot and a list of clips,
 * and hands them to BuildUiRigPackage. Bone positions come from the shared node functions and
 * constants. Models and clips are appended in order, so their position in the list is their
 * number.
 */
#include "support/quest_ui_writer.h"

#include <cstdio>
#include <string>

#include "support/name_key.h"
#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

namespace {

// The format must take exactly one int; a result longer than 31 characters is cut.
std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// Slot i of the model's texture table on picture i of its set, every
// picture of one colour.
UiRigModel OwnSlots(RmdPlan plan, std::array<uint8_t, 4> colour) {
  // The quad plans leave each slot on picture 0. Renumbering them gives a model with seven slots
  // seven pictures, and the colour list is made to the same length.
  for (size_t i = 0; i < plan.texture_slots.size(); ++i) plan.texture_slots[i] = static_cast<int32_t>(i);
  return {plan, std::vector<std::array<uint8_t, 4>>(plan.texture_slots.size(), colour)};
}

// Motion and material animation get the same length, but the loop flag is set on the material
// animation only.
UiRigClip Clip(bool loops) {
  UiRigClip clip;
  clip.motion_frames = kQuestClipFrames;
  clip.mat_anim_frames = kQuestClipFrames;
  clip.mat_anim_loops = loops;
  return clip;
}

}  // namespace

std::vector<uint8_t> BuildQuestUiPackage() {
  UiRigLayout layout;
  layout.name = "QUEST_UI";

  std::vector<UiQuadBone> detail_bones;
  // Eleven text bones, "font_00" to "font_10", which become bones 1 to 11 because the root takes
  // 0.
  for (int i = 0; i < 11; ++i)
    detail_bones.push_back({Numbered("font_%02d", i), {QuestDetailNode(i).x, QuestDetailNode(i).y}});
  detail_bones.push_back({"j_start", {kQuestStartNode.x, kQuestStartNode.y}});
  detail_bones.push_back({"j_scroll", {0.0f, 0.0f}});
  layout.models.push_back(OwnSlots(UiQuadsPlan({{{kQuestDetailCentre.x, kQuestDetailCentre.y},
                                                 {kQuestDetailHalf.x, kQuestDetailHalf.y},
                                                 "detail",
                                                 0}},
                                               detail_bones),
                                   kQuestModelColours[0]));

  layout.models.push_back(
      OwnSlots(UiQuadsPlan({{{0.0f, 0.0f}, {kQuestStartHalf.x, kQuestStartHalf.y}, "QZX7_start_00", 0}}, {}),
               kQuestModelColours[1]));

  // The list: the row bones first (bones 1..6), so that quad r hangs from
  // bone r + 1.
  std::vector<UiQuadBone> list_bones;
  for (int r = 0; r < 6; ++r)
    list_bones.push_back({Numbered("j_q_%02d", r), {QuestRowNode(r).x, QuestRowNode(r).y}});
  for (int r = 0; r < 6; ++r)
    list_bones.push_back({Numbered("font_%02d", r), {QuestListNode(r).x, QuestListNode(r).y}});
  // The cursor and "new" bones keep their row's height and stand 110 to its left and right.
  for (int r = 0; r < 6; ++r)
    list_bones.push_back({Numbered("j_q_cur_%02d", r), {QuestRowNode(r).x - 110.0f, QuestRowNode(r).y}});
  for (int r = 0; r < 6; ++r)
    list_bones.push_back({Numbered("j_q_new_%02d", r), {QuestRowNode(r).x + 110.0f, QuestRowNode(r).y}});
  list_bones.push_back({"j_cur_up", {240.0f, 240.0f}});
  list_bones.push_back({"j_cur_down", {240.0f, -100.0f}});
  list_bones.push_back({"j_scroll", {360.0f, 100.0f}});
  std::vector<UiQuadAt> rows;
  std::vector<int32_t> row_bones;
  static const char* const kMaterials[7] = {"QZX7_q_win_00", "QZX7_q_win_01", "QZX7_q_win_02",
                                            "QZX7_q_win_03", "QZX7_q_win_04", "QZX7_q_win_05",
                                            "QZX7_q_win_06"};
  // Seven quads share six row bones: quads 0 to 5 hang from bones 1 to 6, and the seventh from the
  // root, so moving a row bone leaves it in place. Quad r also uses slot r, which is why this
  // model ends up with seven pictures.
  for (int r = 0; r < 7; ++r) {
    const QuestPoint at = QuestRowNode(r);
    rows.push_back({{at.x, at.y}, {kQuestRowHalf.x, kQuestRowHalf.y}, kMaterials[r], r});
    row_bones.push_back(r < 6 ? r + 1 : 0);
  }
  layout.models.push_back(OwnSlots(UiSkinnedQuadsPlan(rows, row_bones, list_bones), kQuestModelColours[2]));

  // Models 3 and 4 have the same shape and differ only in the colour they are given.
  for (int m = 3; m < 5; ++m) {
    layout.models.push_back(
        OwnSlots(UiQuadsPlan({{{0.0f, 0.0f}, {8.0f, 8.0f}, "party", 0}}, {}), kQuestModelColours[m]));
  }
  // Three further texture sets, the first with one picture and the other two with the same pair.
  layout.texture_sets = {{kQuestIrregularColour},
                         {kQuestPictureColours[0], kQuestPictureColours[1]},
                         {kQuestPictureColours[0], kQuestPictureColours[1]}};
  // Clips 1, 2, 5 and 10 loop their material animation; the others do not.
  for (int c = 0; c < kQuestClips; ++c) layout.clips.push_back(Clip(c == 1 || c == 2 || c == 5 || c == 10));
  return BuildUiRigPackage({layout});
}

// Puts two layouts into one package: a grid with a single quad and no named bones, and a page
// whose bones mark three entries.
std::vector<uint8_t> BuildGameNewsUiPackage() {
  UiRigLayout grid;
  grid.name = "GAMENEWS_UI_W1";
  grid.models.push_back(
      OwnSlots(UiQuadsPlan({{{0.0f, 150.0f}, {200.0f, 60.0f}, "grid", 0}}, {}), {60, 60, 160, 255}));
  // The grid's 22 clips are alike, and none of them loops.
  for (int c = 0; c < 22; ++c) grid.clips.push_back(Clip(false));

  UiRigLayout page;
  page.name = "GAMENEWS_UI_W2";
  std::vector<UiQuadBone> bones;
  for (int e = 0; e < 3; ++e)
    bones.push_back({Numbered("font_%02d", e), {NewsFontNode(e).x, NewsFontNode(e).y}});
  // Both markers are placed from the entry's text bone, the cursor 40 to its left and the "new"
  // mark 300 to its right, so they follow if that node moves.
  for (int e = 0; e < 3; ++e)
    bones.push_back({Numbered("j_cur_%02d", e), {NewsFontNode(e).x - 40.0f, NewsFontNode(e).y}});
  for (int e = 0; e < 3; ++e)
    bones.push_back({Numbered("j_new_%02d", e), {NewsFontNode(e).x + 300.0f, NewsFontNode(e).y}});
  page.models.push_back(
      OwnSlots(UiQuadsPlan({{{0.0f, -40.0f}, {220.0f, 90.0f}, "page", 0}}, bones), {60, 120, 60, 255}));
  // Of the page's three clips only the middle one loops.
  for (int c = 0; c < 3; ++c) page.clips.push_back(Clip(c == 1));
  return BuildUiRigPackage({grid, page});
}

std::vector<uint8_t> BuildSoundUiPackage() {
  UiRigLayout window;
  window.name = "SOUND_UI_WIN";
  std::vector<UiQuadBone> bones;
  for (int p = 0; p < 7; ++p)
    bones.push_back({Numbered("font_%02d", p), {SoundRowTextNode(p).x, SoundRowTextNode(p).y}});
  // Continues the numbering of the seven row texts, but stands at the information line's node
  // rather than on a row.
  bones.push_back({"font_07", {kSoundInfoNode.x, kSoundInfoNode.y}});
  for (int p = 0; p < 7; ++p)
    bones.push_back({Numbered("j_sound_%02d", p), {SoundRowNode(p).x, SoundRowNode(p).y}});
  bones.push_back({"j_scroll", {kSoundScrollNode.x, kSoundScrollNode.y}});
  window.models.push_back(OwnSlots(UiQuadsPlan({{{kSoundWindowCentre.x, kSoundWindowCentre.y},
                                                 {kSoundWindowHalf.x, kSoundWindowHalf.y},
                                                 "sound_win",
                                                 0}},
                                               bones),
                                   kSoundWindowColour));
  // Every clip holds the information line's node at its rest, scaled.
  UiRigJoint info;
  // The joint finds its bone by the hash of the name, so this text must match the bone added
  // above.
  info.name_hash = NameKey("font_07");
  info.scale_x = info.scale_y = kSoundInfoScale;
  // These clips are filled in here and not by Clip, since each needs the joint and the sound
  // window's own length.
  for (int c = 0; c < kSoundClips; ++c) {
    UiRigClip clip;
    clip.motion_frames = kSoundClipFrames;
    clip.joints = {info};
    clip.mat_anim_frames = kSoundClipFrames;
    // Clips 1 to 7 loop; clip 0 and those from 8 on do not.
    clip.mat_anim_loops = c >= 1 && c <= 7;
    window.clips.push_back(clip);
  }
  return BuildUiRigPackage({window});
}

}  // namespace qv::test
