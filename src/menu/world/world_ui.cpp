/*
 * Implements the hub's widgets and WorldUi, which owns them, loads their shared package and opens
 * and closes them in groups. A frame runs through three paths: Move reads input and poses cursors
 * and marks at bones, Update advances animation and bends single bones after it, and Draw paints
 * from what those two stored. A menu reports through an answer that stays set until its owner
 * resets it, and takes input only with no answer and in its looping clip. Layouts have to be set
 * before the bones, clips and pictures can be used; until then the bone numbers are -1 and the
 * pictures null.
 */
#include "menu/world/world_ui.h"

#include <cmath>
#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "system/memory/game_mem.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"

namespace {

constexpr uint32_t kSaveButton = 0x2;
// Room for a numbered bone or label name with its ending zero; snprintf cuts off what does not
// fit.
constexpr size_t kNameBytes = 32;

StaticSlot<WorldUi> g_world_ui;

// The length of a matrix row's first three components, which is the scale along that axis whatever
// the rotation.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

const CatAssetInfo* CommonPackage() { return FindCommonUiAsset(GetCommonUi()); }

// Entry n of the table describes clip n of the layout. follow_up is the clip that plays after it,
// or -1 for none, so the two arrays together form the widget's small state chart.
void FillClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* name,
               const uint8_t* loops, const int32_t* follow_ups) {
  for (int n = 0; n < count; ++n) {
    ClipTableEntry& clip = table[n];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = loops[n];
    clip.follow_up = follow_ups[n];
    FindClipByIndex(&clip, package, name, n);
  }
}

// The common chart of the simple widgets: clip 0 opens and runs on into clip 1, which loops until
// clip 2 closes.
void FillThreeClips(ClipTableEntry* table, const CatAssetInfo* package, const char* name) {
  static constexpr uint8_t kLoops[3] = {0, 1, 0};
  static constexpr int32_t kFollowUps[3] = {1, -1, -1};
  FillClips(table, 3, package, name, kLoops, kFollowUps);
}

// Bone `format` of n on the widget's part 0; -1 without a model or bone.
int FindNumberedBone(CMenuBaseUi* widget, const char* format, int n) {
  if (widget->GetModel(0) == nullptr) return -1;
  char name[kNameBytes];
  std::snprintf(name, sizeof name, format, n);
  return widget->FindBone(0, name);
}

// The bone's matrix on part 0 followed by the widget's world matrix; false
// (out untouched) without a model or bone.
bool PoseAtBone(CMenuBaseUi* widget, int bone, Matrix44* out) {
  // The bone's matrix comes first in the product and the world matrix second, the order for row
  // vectors with the translation in row 3. Swapping them would place the bone wrongly once the
  // widget is turned or scaled.
  const ModelInstance* model = widget->GetModel(0);
  const Matrix44* m = model != nullptr ? model->GetBoneMatrix(bone) : nullptr;
  if (m == nullptr) return false;
  Matrix44 world;
  widget->GetWorldMatrix(&world);
  MultiplyMatrices(out, m, &world);
  return true;
}

void PlaceAtBone(CMenuBaseUi* widget, int bone, CMenuBaseUi* at) {
  Matrix44 pose;
  // Without a pose the attached widget keeps the matrix its own Move gave it.
  if (PoseAtBone(widget, bone, &pose)) at->SetWorldMatrix(pose);
}

// A widget's Move rebuilds its world matrix, so the cursor and the NEW
// marks are moved first and posed at their bones after.
template <int N>
void PlaceCursorAndMarks(CMenuBaseUi* owner, CMenuBaseUi* cursor, int cursor_bone, CNewIconUi (&marks)[N],
                         const int32_t (&mark_bones)[N]) {
  cursor->Move();
  PlaceAtBone(owner, cursor_bone, cursor);
  for (int e = 0; e < N; ++e) {
    marks[e].Move();
    PlaceAtBone(owner, mark_bones[e], &marks[e]);
  }
}

// Splits a bone's pose into what text drawing needs: row 3 is the position, the lengths of rows 0
// to 2 are the scales. A row of (0, 2, 0) gives 2, so a turned bone still reports its size.
bool ReadTextBone(CMenuBaseUi* widget, int bone, Float4* position, Float4* scale) {
  Matrix44 m;
  if (!PoseAtBone(widget, bone, &m)) return false;
  *position = m.r[3];
  *scale = Float4{RowLength(m.r[0]), RowLength(m.r[1]), RowLength(m.r[2]), 0.0f};
  return true;
}

// Pushes the bone's local pose right by `slide`.
void SlideBone(ModelInstance* model, int bone, float slide) {
  const Matrix44* local = model->GetLocalMatrix(bone);
  if (local == nullptr) return;
  Matrix44 m = *local;
  // Adds to the pose found there, so it needs the fresh pose of this frame's animation. Applied
  // twice to the same pose, it would push the bone twice as far.
  m.r[3].x += slide;
  model->SetLocalMatrix(bone, m);
}

// The bone's local pose scaled to nothing.
void VanishBone(ModelInstance* model, int bone) {
  const Matrix44* local = model->GetLocalMatrix(bone);
  if (local == nullptr) return;
  Matrix44 m;
  // A bone of zero scale shrinks what hangs on it to a point, which hides part of a model without
  // touching its meshes.
  ScaleMatrixUniform(&m, local, 0.0f);
  model->SetLocalMatrix(bone, m);
}

// Moves a slide by rate * dt and keeps it within 0 and max. With max 20, a slide of 19.5 and a
// step of 2 gives 21.5, cut to 20; going down, a slide of 1 gives -1, raised to 0.
float StepSlide(float slide, bool up, float rate, float dt, float max) {
  slide += up ? rate * dt : -rate * dt;
  return slide < 0.0f ? 0.0f : (slide > max ? max : slide);
}

}  // namespace

const char* GetPlaceText(const char* label, int n) {
  if (label == nullptr || n < 0) return nullptr;
  return GetLabelText(kTextStage, label, n);
}

// ============================================================ hub menu

namespace {
// In entry order: the index of the rectangle hit becomes the entry without any translation.
constexpr const char* kMenuRects[CWorldMenuUi::kEntries] = {
    "world_quest", "world_city", "world_setup", "world_sound", "world_tuto", "world_config", "world_exit"};
}  // namespace

void CWorldMenuUi::Reset() {
  CMenuBaseUi::Reset();
  // -1 is "no answer", the one state in which Step reads input.
  answer_ = -1;
  entry_ = 0;
  for (int e = 0; e < kEntries; ++e) {
    slides_[e] = 0.0f;
    entry_bones_[e] = cursor_bones_[e] = mark_bones_[e] = -1;
    new_flags_[e] = 0;
    marks_[e].Init();
  }
  cursor_.Init();
}

// The attached parts go first and the base widget last.
void CWorldMenuUi::Release() {
  cursor_.Release();
  for (CNewIconUi& m : marks_) m.Release();
  CMenuBaseUi::Release();
}

void CWorldMenuUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  // Seven clips, as many as entries, so kEntries counts both here. Clip 0 opens into loop 1; clip
  // 3 steps aside into loop 2 and clip 4 brings the menu back to loop 1; clips 5 and 6 are the two
  // ways to close and lead nowhere.
  static constexpr uint8_t kLoops[kEntries] = {0, 1, 1, 0, 0, 0, 0};
  static constexpr int32_t kFollowUps[kEntries] = {1, -1, -1, 2, 1, -1, -1};
  FillClips(clips_, kEntries, package, name, kLoops, kFollowUps);
  for (int e = 0; e < kEntries; ++e) {
    // Needs the model set by the base call above; a bone that is not found stays -1.
    entry_bones_[e] = FindNumberedBone(this, "j_menu_%02d", e);
    cursor_bones_[e] = FindNumberedBone(this, "j_menu_cur_%02d", e);
    mark_bones_[e] = FindNumberedBone(this, "j_new_%02d", e);
  }
  ComputeCityNew();
}

void CWorldMenuUi::BindCommon() {
  cursor_.SetCommonLayout();
  for (CNewIconUi& m : marks_) m.SetCommonLayout();
}

// Marks entry 1, the city entry, when a city has an event to offer or a character event is unseen.
// The loop stops at the first city that has one, since a single hit decides the mark.
void CWorldMenuUi::ComputeCityNew() {
  bool city = false;
  for (int c = 0; c < kWorldCities && !city; ++c) city = PickCityEvent(c);
  new_flags_[1] = (city || HasUnseenCharacterEvent()) ? 1 : 0;
}

bool CWorldMenuUi::Open() {
  // Computed again on opening, because the events may have changed since the layout was set.
  ComputeCityNew();
  cursor_.PlayOpenClip();
  for (CNewIconUi& m : marks_) m.Open();
  return PlayClip0();
}

bool CWorldMenuUi::Close() {
  cursor_.PlayCloseClip();
  for (CNewIconUi& m : marks_) m.Close();
  return PlayAnim(0, 5, 1.0f, -1);
}

// Differs from Close in the clip alone: 6 instead of 5.
bool CWorldMenuUi::CloseForQuest() {
  cursor_.PlayCloseClip();
  for (CNewIconUi& m : marks_) m.Close();
  return PlayAnim(0, 6, 1.0f, -1);
}

// The NEW marks are not closed here, unlike in Close, so StepBack has to reopen only the cursor.
bool CWorldMenuUi::StepAside() {
  cursor_.PlayCloseClip();
  return PlayAnim(0, 3, 1.0f, -1);
}

bool CWorldMenuUi::StepBack() {
  cursor_.PlayOpenClip();
  return PlayAnim(0, 4, 1.0f, -1);
}

void CWorldMenuUi::SetEntry(int entry) {
  // An invalid entry is ignored and the old one kept, so entry_ can index the bone arrays
  // unchecked.
  if (ValidEntry(entry)) entry_ = entry;
}

// Only ever raises the quest entry's mark: bytes of 0, 0, 1 set it, and a later list of zeros does
// not clear it. Reset is what clears it.
void CWorldMenuUi::SetQuestNew(int n, const uint8_t* bytes) {
  if (bytes == nullptr) return;
  for (int i = 0; i < n; ++i) {
    if (bytes[i] != 0) new_flags_[0] = 1;
  }
}

void CWorldMenuUi::Step() {
  // While the menu opens, stands aside or closes, clip 1 is not current and buttons are ignored.
  // The owner has to reset the answer before the menu reacts again.
  if (answer_ != -1 || !IsClipCurrent(1)) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  // The order of the tests is the priority: decide wins over cancel, and cancel over save, when
  // several are pressed in one frame. Each returns, so the cursor never moves in the frame of an
  // answer.
  if ((pressed & kMenuButtonDecide) != 0) {
    answer_ = 0;
    PlaySeDecide(nullptr, 0);
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
    return;
  }
  if ((pressed & kSaveButton) != 0) {
    answer_ = 2;
    PlaySeCursor(nullptr, 0);
    return;
  }
  int entry = entry_;
  const int hit = PointerHitMove(kPointerScreen, kMenuRects, kEntries, nullptr);
  // The pointer goes before the buttons; up and down count only when it hits no entry. They wrap
  // around, so up from entry 0 goes to entry 6.
  if (hit >= 0 && hit < kEntries) {
    entry = hit;
  } else if ((repeat & kMenuButtonUp) != 0) {
    entry = entry_ == 0 ? kEntries - 1 : entry_ - 1;
  } else if ((repeat & kMenuButtonDown) != 0) {
    entry = entry_ == kEntries - 1 ? 0 : entry_ + 1;
  }
  // Without a change there is no sound and no new help text, so a pointer resting on an entry
  // stays quiet.
  if (entry == entry_) return;
  entry_ = entry;
  GetHelpWin()->SetText2(GetGameText("WORLD_MENU_HELP", entry_), kWorldHelpWidth1);
  PlaySeCursor(nullptr, 0);
}

void CWorldMenuUi::PostUpdate() {
  // Input comes first so that the cursor is posed this frame at the bone of the newly chosen
  // entry.
  Step();
  CMenuBaseUi::PostUpdate();
  PlaceCursorAndMarks(this, &cursor_, cursor_bones_[entry_], marks_, mark_bones_);
}

void CWorldMenuUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  cursor_.Update(dt);
}

void CWorldMenuUi::OnMotionUpdated(float dt) {
  for (CNewIconUi& m : marks_) m.Update(dt);
  // The base call comes before the slides, because they are added to the pose of this frame's
  // motion.
  CMenuBaseUi::OnMotionUpdated(dt);
  ModelInstance* model = GetModel(0);
  for (int e = 0; e < kEntries; ++e) {
    // The chosen entry slides out while the others slide back, each from where it stands, so a
    // quick change of entry causes no jump.
    slides_[e] = StepSlide(slides_[e], e == entry_, kSlideRate, dt, kSlideMax);
    if (model != nullptr && slides_[e] > 0.0f) SlideBone(model, entry_bones_[e], slides_[e]);
  }
}

void CWorldMenuUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  cursor_.Draw(view, projection);
  for (int e = 0; e < kEntries; ++e) {
    if (new_flags_[e] != 0) marks_[e].Draw(view, projection);
  }
}

void CWorldMenuUi::DrawFrameOnly(const Matrix44& view, const Matrix44& projection) {
  // Mesh 0 and meshes 13 to 15 are the frame (group 0); 1 to 12 the
  // entries (group 1). A mesh past the filter names no group.
  static const struct MeshMap {
    int8_t groups[kFrameMeshes];
    MeshMap() {
      for (int i = 0; i < kFrameMeshes; ++i) groups[i] = static_cast<int8_t>(i >= 1 && i <= 12 ? 1 : 0);
    }
  } kMap;
  // Group 0 is shown and group 1 hidden, which leaves the frame without its entries.
  static constexpr uint8_t kVisible[2] = {1, 0};
  const ModelInstance* model = GetModel(0);
  // The group table has kFrameMeshes places. A model with more meshes would be looked up past its
  // end, so it is not drawn.
  if (model != nullptr && model->GetModel() != nullptr && model->GetModel()->GetMeshCount() <= kFrameMeshes) {
    DrawWithGroupTables(view, projection, kMap.groups, kVisible);
  }
  cursor_.Draw(view, projection);
}

// ========================================================== place list

namespace {
// The order from top to bottom, as place numbers. A list holding places 1, 5 and 0 is thus shown
// as 0, 5, 1.
constexpr int kDisplayOrder[kWorldPlaces] = {0, 5, 8, 3, 1, 6, 7, 4, 2, 9, 10};
constexpr const char* kRowRects[CWorldMenuSubUi::kRows] = {"qutitle_01", "qutitle_02", "qutitle_03",
                                                           "qutitle_04", "qutitle_05", "qutitle_06"};
}  // namespace

void CWorldMenuSubUi::Reset() {
  CMenuBaseUi::Reset();
  answer_ = -1;
  cursor_index_ = top_ = count_ = 0;
  selected_ = 0;
  for (int r = 0; r < kRows; ++r) {
    slides_[r] = 0.0f;
    row_bones_[r] = cursor_bones_[r] = mark_bones_[r] = font_bones_[r] = -1;
    texts_[r] = nullptr;
    row_new_[r] = 0;
    text_placed_[r] = 0;
    marks_[r].Init();
  }
  up_bone_ = down_bone_ = -1;
  for (int i = 0; i < kCapacity; ++i) {
    ids_[i] = 0;
    new_bytes_[i] = 0;
  }
  // Each of the first kGroups meshes is a group of its own, and the remaining ones share the last
  // group. With seven groups, mesh 3 is in group 3 and mesh 9 in group 7.
  for (int m = 0; m < kMappedMeshes; ++m) mesh_groups_[m] = static_cast<int8_t>(m < kGroups ? m : kGroups);
  for (int g = 0; g < kGroups; ++g) group_visible_[g] = 0;
  // Meshes past the list's seven stay shown.
  group_visible_[kGroups] = 1;
  cursor_.Init();
  up_.Init();
  down_.Init();
}

void CWorldMenuSubUi::Release() {
  cursor_.Release();
  up_.Release();
  down_.Release();
  for (CNewIconUi& m : marks_) m.Release();
  CMenuBaseUi::Release();
}

void CWorldMenuSubUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  // Clip 0 opens the list into loop 2, and clip 4 brings it back into the same loop. Clip 1 hides
  // it on the way to the hub, clip 3 steps it aside for the quest board and clip 5 closes it.
  static constexpr uint8_t kLoops[6] = {0, 0, 1, 0, 0, 0};
  static constexpr int32_t kFollowUps[6] = {2, -1, -1, -1, 2, -1};
  FillClips(clips_, 6, package, name, kLoops, kFollowUps);
  for (int r = 0; r < kRows; ++r) {
    row_bones_[r] = FindNumberedBone(this, "j_q_%02d", r);
    cursor_bones_[r] = FindNumberedBone(this, "j_q_cur_%02d", r);
    mark_bones_[r] = FindNumberedBone(this, "j_q_new_%02d", r);
    font_bones_[r] = FindNumberedBone(this, "font_%02d", r);
  }
  up_bone_ = GetModel(0) != nullptr ? FindBone(0, "j_cur_up") : -1;
  down_bone_ = GetModel(0) != nullptr ? FindBone(0, "j_cur_down") : -1;
  // Hides the row meshes until SetPlaceList shows as many as it has places. The list therefore has
  // to be filled after the layout is set, not before.
  for (int g = 0; g < kGroups; ++g) group_visible_[g] = 0;
}

void CWorldMenuSubUi::BindCommon() {
  const CatAssetInfo* common = CommonPackage();
  cursor_.SetCommonLayout();
  up_.SetLayout(common, "CUR_LENGTH");
  down_.SetLayout(common, "CUR_LENGTH");
  for (CNewIconUi& m : marks_) m.SetCommonLayout();
}

// Takes the places in kDisplayOrder rather than in the caller's order. A number missing from that
// table is dropped, and a duplicate is taken once with its first byte. Null ids or a negative n
// give an empty list, and null bytes give places without marks.
void CWorldMenuSubUi::SetPlaceList(int n, const int* ids, const uint8_t* bytes) {
  count_ = 0;
  for (int g = 0; g < kGroups; ++g) group_visible_[g] = 0;
  if (ids == nullptr || n < 0) n = 0;
  for (int place : kDisplayOrder) {
    for (int i = 0; i < n && count_ < kCapacity; ++i) {
      if (ids[i] != place) continue;
      ids_[count_] = place;
      new_bytes_[count_] = bytes != nullptr ? bytes[i] : 0;
      // There are fewer row groups than the list can have places; later places appear by scrolling
      // and need no mesh of their own.
      if (count_ < kGroups) group_visible_[count_] = 1;
      ++count_;
      break;
    }
  }
  // The cursor keeps its row when the new list is long enough and goes to the top otherwise. The
  // first shown row must never lie below the cursor.
  if (cursor_index_ >= count_) cursor_index_ = 0;
  if (top_ > cursor_index_) top_ = cursor_index_;
}

// Scrolls just far enough to keep the cursor among the six rows. With top_ 0 and the cursor on 7,
// top_ becomes 2, so rows 2 to 7 are shown; a cursor above top_ becomes the top row itself.
void CWorldMenuSubUi::FollowCursor() {
  if (cursor_index_ < top_) top_ = cursor_index_;
  if (cursor_index_ > top_ + kRows - 1) top_ = cursor_index_ - (kRows - 1);
}

// Moves the cursor and the selection to a place. One that is not in the list changes neither.
void CWorldMenuSubUi::SelectPlace(int id) {
  for (int i = 0; i < count_; ++i) {
    if (ids_[i] != id) continue;
    cursor_index_ = i;
    FollowCursor();
    selected_ = id;
    return;
  }
}

// Maps the shown rows to list entries from top_ on, so it has to run after each change of top_.
// Place 3 is looked up as DUNGEON03; a row past the end gets no text and no mark.
void CWorldMenuSubUi::RefreshRows() {
  for (int r = 0; r < kRows; ++r) {
    texts_[r] = nullptr;
    row_new_[r] = 0;
    const int i = top_ + r;
    if (r >= count_ || i >= count_) continue;
    char label[kNameBytes];
    std::snprintf(label, sizeof label, "DUNGEON%02d", ids_[i]);
    texts_[r] = GetPlaceText(label, 0);
    row_new_[r] = new_bytes_[i];
  }
}

void CWorldMenuSubUi::RefreshArrows() {
  if (top_ > 0) {
    up_.PlayOpenClip();
  } else {
    up_.PlayCloseClip();
  }
  // The down arrow is active while entries remain below the window. Of nine places six are shown,
  // so it is active for top_ 0 to 2 and inactive at 3.
  if (count_ > kRows && top_ < count_ - kRows) {
    down_.PlayActive();
  } else {
    down_.PlayInactive();
  }
}

bool CWorldMenuSubUi::Open() {
  cursor_.PlayOpenClip();
  if (top_ > 0) up_.PlayOpenClip();
  if (count_ > kRows && top_ < count_ - kRows) down_.PlayActive();
  RefreshRows();
  for (int r = 0; r < VisibleRows(); ++r) marks_[r].Open();
  // Brings the selection in line with the cursor, which may have gone back to the top when the
  // list was filled. An empty list keeps the old selection.
  selected_ = count_ > 0 ? ids_[cursor_index_] : selected_;
  return PlayClip0();
}

// The three ways out share this and differ only in the clip. Their return value is true whatever
// PlayAnim reports.
void CWorldMenuSubUi::CloseParts(int clip) {
  cursor_.PlayCloseClip();
  up_.PlayCloseClip();
  down_.PlayInactive();
  for (CNewIconUi& m : marks_) m.Close();
  PlayAnim(0, clip, 1.0f, -1);
}

bool CWorldMenuSubUi::HideToHub() {
  CloseParts(1);
  return true;
}

bool CWorldMenuSubUi::StepAside() {
  CloseParts(3);
  return true;
}

bool CWorldMenuSubUi::Close() {
  CloseParts(5);
  return true;
}

// Neither rows nor selection are refreshed: StepAside changes none of them, so the list returns as
// it was left.
bool CWorldMenuSubUi::StepBack() {
  cursor_.PlayOpenClip();
  if (top_ > 0) up_.PlayOpenClip();
  if (count_ > kRows && top_ < count_ - kRows) down_.PlayActive();
  for (int r = 0; r < VisibleRows(); ++r) marks_[r].Open();
  return PlayAnim(0, 4, 1.0f, -1);
}

void CWorldMenuSubUi::Step() {
  if (answer_ != -1 || !IsClipCurrent(2)) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((pressed & kMenuButtonDecide) != 0) {
    // An empty list has no place to decide: refused as a place without
    // open quests is.
    const int place = count_ > 0 ? ids_[cursor_index_] : -1;
    // Called without a buffer, the query serves purely as a count. It is asked at the moment of
    // deciding, not taken from the time the list was filled.
    if (place < 0 || ListOpenQuestsOfDungeon(place, nullptr, 0, nullptr) == 0) {
      PlaySeError(nullptr, 0);
      return;
    }
    selected_ = place;
    answer_ = 0;
    PlaySeDecide(nullptr, 0);
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
    return;
  }
  if ((pressed & kSaveButton) != 0) {
    answer_ = 2;
    PlaySeCursor(nullptr, 0);
    return;
  }
  // Stands after cancel and save, so an empty list can still be left. The code below may then rely
  // on at least one entry.
  if (count_ <= 0) return;
  int cursor = cursor_index_;
  const int hit = PointerHitMove(kPointerScreen, kRowRects, kRows, nullptr);
  if (hit >= 0 && hit < kRows) {
    // The hit is a shown row, so top_ turns it into a list index. A hit on an unused row leaves
    // the cursor alone, and the buttons are not read in that frame either.
    if (top_ + hit < count_) cursor = top_ + hit;
  } else if ((repeat & kMenuButtonUp) != 0) {
    // Wraps over the whole list, not just the window. With nine places, up from 0 goes to 8, and
    // FollowCursor then sets top_ to 3.
    cursor = cursor_index_ == 0 ? count_ - 1 : cursor_index_ - 1;
  } else if ((repeat & kMenuButtonDown) != 0) {
    cursor = cursor_index_ >= count_ - 1 ? 0 : cursor_index_ + 1;
  }
  if (cursor == cursor_index_) return;
  cursor_index_ = cursor;
  // Must come first: the rows and the arrows are both worked out from top_.
  FollowCursor();
  RefreshRows();
  RefreshArrows();
  selected_ = ids_[cursor_index_];
  PlaySeCursor(nullptr, 0);
}

void CWorldMenuSubUi::PostUpdate() {
  Step();
  CMenuBaseUi::PostUpdate();
  // A widget's Move rebuilds its world matrix: the poses come after.
  cursor_.Move();
  up_.Move();
  down_.Move();
  const int row = cursor_index_ - top_;
  // Bone arrays are indexed by shown row, not by list entry. A row outside the window falls back
  // to the first bone rather than reading past the array.
  PlaceAtBone(this, cursor_bones_[row >= 0 && row < kRows ? row : 0], &cursor_);
  PlaceAtBone(this, up_bone_, &up_);
  PlaceAtBone(this, down_bone_, &down_);
  for (int r = 0; r < kRows; ++r) {
    marks_[r].Move();
    PlaceAtBone(this, mark_bones_[r], &marks_[r]);
    // Text has no widget of its own, so its position and scale are kept for Draw. The flag keeps
    // Draw from using stale values when the bone has no pose.
    text_placed_[r] = ReadTextBone(this, font_bones_[r], &text_positions_[r], &text_scales_[r]) ? 1 : 0;
  }
}

void CWorldMenuSubUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  cursor_.Update(dt);
  up_.Update(dt);
  down_.Update(dt);
}

void CWorldMenuSubUi::OnMotionUpdated(float dt) {
  for (CNewIconUi& m : marks_) m.Update(dt);
  CMenuBaseUi::OnMotionUpdated(dt);
  ModelInstance* model = GetModel(0);
  const int under = cursor_index_ - top_;
  for (int r = 0; r < kRows; ++r) {
    const bool visible = r < VisibleRows();
    // The slide belongs to the row on screen, not to the place. When the list scrolls under a
    // cursor at the bottom row, that row stays slid out.
    slides_[r] = StepSlide(slides_[r], visible && r == under, kSlideRate, dt, kSlideMax);
    if (model != nullptr && slides_[r] > 0.0f) SlideBone(model, row_bones_[r], slides_[r]);
  }
}

// Squeezes a long name into kNameWidth and leaves the height alone. A name measuring twice that
// width is drawn at half its horizontal scale; one that fits keeps sx.
float CWorldMenuSubUi::NameScaleX(const char* text, float sx) {
  if (text == nullptr) return sx;
  const float width = MeasureTextWidth(text, sx);
  return width > kNameWidth ? sx * (kNameWidth / width) : sx;
}

void CWorldMenuSubUi::Draw(const Matrix44& view, const Matrix44& projection) {
  const ModelInstance* model = GetModel(0);
  if (model != nullptr && model->GetModel() != nullptr &&
      model->GetModel()->GetMeshCount() <= kMappedMeshes) {
    DrawWithGroupTables(view, projection, mesh_groups_, group_visible_);
  }
  cursor_.Draw(view, projection);
  up_.Draw(view, projection);
  down_.Draw(view, projection);
  if (model == nullptr) return;
  // The names appear only in the looping clip, so they do not show while the list opens, steps
  // aside or closes.
  if (IsClipCurrent(2)) {
    SelectFont(0);
    for (int r = 0; r < VisibleRows(); ++r) {
      if (text_placed_[r] == 0 || texts_[r] == nullptr) continue;
      Float4 at = text_positions_[r];
      // The bone position is in the widget's space; the text call takes screen coordinates, so the
      // copy is projected in place.
      ProjectToUiScreen(&at, at, view, projection);
      const float sx = text_scales_[r].x, sy = text_scales_[r].y;
      DrawTextAt(texts_[r], at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, NameScaleX(texts_[r], sx), sy, kTextFlags,
                 0.0f, kKeepSpacing, kKeepSpacing);
    }
  }
  for (int r = 0; r < VisibleRows(); ++r) {
    if (row_new_[r] != 0) marks_[r].Draw(view, projection);
  }
}

// =========================================================== city menu

void CWorldCityMenuUi::Reset() {
  CMenuBaseUi::Reset();
  answer_ = -1;
  cursor_index_ = 0;
  for (int e = 0; e < kEntries; ++e) {
    cursor_bones_[e] = mark_bones_[e] = cover_bones_[e] = -1;
    new_flags_[e] = enabled_[e] = 0;
    marks_[e].Init();
  }
  saved_mask_ = 0;
  cursor_.Init();
}

void CWorldCityMenuUi::Release() {
  cursor_.Release();
  for (CNewIconUi& m : marks_) m.Release();
  CMenuBaseUi::Release();
}

void CWorldCityMenuUi::ComputeFlags() {
  // For a city, "new" and "can be chosen" are the same thing: an event is there. For the character
  // events they differ, since an event already seen may still be open and is then selectable
  // without a mark.
  for (int c = 0; c < kWorldCities; ++c) new_flags_[c] = enabled_[c] = PickCityEvent(c) ? 1 : 0;
  new_flags_[kWorldCityEvents] = HasUnseenCharacterEvent() ? 1 : 0;
  enabled_[kWorldCityEvents] = HasOpenCharacterEvent() ? 1 : 0;
}

void CWorldCityMenuUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  for (int e = 0; e < kEntries; ++e) {
    cursor_bones_[e] = FindNumberedBone(this, "j_cur_%02d", e);
    mark_bones_[e] = FindNumberedBone(this, "j_new_%02d", e);
    cover_bones_[e] = FindNumberedBone(this, "j_black_%02d", e);
  }
  ComputeFlags();
}

void CWorldCityMenuUi::BindCommon() {
  cursor_.SetCommonLayout();
  for (CNewIconUi& m : marks_) m.SetCommonLayout();
}

bool CWorldCityMenuUi::Open() {
  ComputeFlags();
  cursor_.PlayOpenClip();
  for (CNewIconUi& m : marks_) m.Open();
  // An already open menu returns before touching the pointer mask. Saving it a second time would
  // store the menu's own 1 and lose the value to put back.
  if (IsClipCurrent(0) || IsClipCurrent(1)) return true;
  saved_mask_ = IsPointerClickMasked();
  SetPointerClickMasked(1);
  return PlayClip0();
}

bool CWorldCityMenuUi::Close() {
  cursor_.PlayCloseClip();
  for (CNewIconUi& m : marks_) m.Close();
  // The closing clip plays only from the opening or looping clip. Otherwise the call just puts the
  // saved mask back and returns false.
  if (IsClipCurrent(0) || IsClipCurrent(1)) return PlayClip2();
  SetPointerClickMasked(saved_mask_);
  return false;
}

void CWorldCityMenuUi::Step() {
  if (answer_ != -1 || !IsClipCurrent(1)) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  // A click on any of the rectangles counts as decide, for the entry under the cursor. The cursor
  // itself follows the pointer in the move test further down.
  const bool click = PointerHitClick(kPointerScreen, kRects, kEntries, nullptr) >= 0;
  if (click || (pressed & kMenuButtonDecide) != 0) {
    // An entry without an event can be reached by the cursor but not decided; it gives the error
    // sound and no answer.
    if (enabled_[cursor_index_] != 0) {
      answer_ = 0;
      PlaySeDecide(nullptr, 0);
    } else {
      PlaySeError(nullptr, 0);
    }
    SetPointerClickMasked(saved_mask_);
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    answer_ = 1;
    PlaySeCancel(nullptr, 0);
    SetPointerClickMasked(saved_mask_);
    return;
  }
  int cursor = cursor_index_;
  const int hit = PointerHitMove(kPointerScreen, kRects, kEntries, nullptr);
  if (hit >= 0 && hit < kEntries) {
    cursor = hit;
  } else if ((repeat & kMenuButtonUp) != 0) {
    cursor = cursor_index_ == 0 ? kEntries - 1 : cursor_index_ - 1;
  } else if ((repeat & kMenuButtonDown) != 0) {
    cursor = cursor_index_ == kEntries - 1 ? 0 : cursor_index_ + 1;
  }
  if (cursor == cursor_index_) return;
  cursor_index_ = cursor;
  PlaySeCursor(nullptr, 0);
}

void CWorldCityMenuUi::PostUpdate() {
  Step();
  CMenuBaseUi::PostUpdate();
  PlaceCursorAndMarks(this, &cursor_, cursor_bones_[cursor_index_], marks_, mark_bones_);
}

void CWorldCityMenuUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  cursor_.Update(dt);
  for (CNewIconUi& m : marks_) m.Update(dt);
}

void CWorldCityMenuUi::OnMotionUpdated(float dt) {
  CMenuBaseUi::OnMotionUpdated(dt);
  ModelInstance* model = GetModel(0);
  if (model == nullptr) return;
  for (int e = 0; e < kEntries; ++e) {
    // Entries that can be chosen lose their cover; the others keep it. This is repeated for every
    // motion update, since the motion supplies the pose anew.
    if (enabled_[e] != 0) VanishBone(model, cover_bones_[e]);
  }
}

void CWorldCityMenuUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  cursor_.Draw(view, projection);
  for (int e = 0; e < kEntries; ++e) {
    if (new_flags_[e] != 0) marks_[e].Draw(view, projection);
  }
}

// ================================================================= map

namespace {
// x and y are the map scroll that brings the spot into view, and bone is where the marker sits on
// the map model.
struct MapTarget {
  float x, y;
  const char* bone;
};
// Indexed by place number. The last place uses bone j_d_12, so bone names have to be read from
// here and cannot be built from the number.
constexpr MapTarget kPlaceTargets[kWorldPlaces] = {
    {496, 136, "j_d_00"},  {12, -385, "j_d_01"}, {604, -188, "j_d_02"}, {-305, -187, "j_d_03"},
    {541, -508, "j_d_04"}, {33, 210, "j_d_05"},  {140, -495, "j_d_06"}, {399, -355, "j_d_07"},
    {-143, 53, "j_d_08"},  {443, -81, "j_d_09"}, {153, -166, "j_d_12"}};
constexpr MapTarget kCityTargets[kWorldCities] = {
    {238, 14, "j_c_00"}, {-56, -68, "j_c_01"}, {204, -260, "j_c_02"}, {376, -128, "j_c_03"}};
}  // namespace

// Returns false for a number out of range and then leaves the three outputs untouched.
bool CWorldMapUi::PlaceTarget(int place, float* x, float* y, const char** bone) {
  if (place < 0 || place >= kWorldPlaces) return false;
  *x = kPlaceTargets[place].x;
  *y = kPlaceTargets[place].y;
  *bone = kPlaceTargets[place].bone;
  return true;
}

bool CWorldMapUi::CityTarget(int city, float* x, float* y, const char** bone) {
  if (city < 0 || city >= kWorldCities) return false;
  *x = kCityTargets[city].x;
  *y = kCityTargets[city].y;
  *bone = kCityTargets[city].bone;
  return true;
}

void CWorldMapUi::Reset() {
  CMenuBaseUi::Reset();
  scroll_ = target_ = Float4{0, 0, 0, 1};
  SetIdentityMatrix(&marker_matrix_);
  marked_bone_ = -1;
  marked_ = -1;
  city_pictures_ = place_pictures_ = nullptr;
  for (uint8_t& b : place_open_) b = 0;
}

void CWorldMapUi::Release() {
  marker_.Release();
  CMenuBaseUi::Release();
  city_pictures_ = place_pictures_ = nullptr;
}

void CWorldMapUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  scroll_ = target_ = Float4{0, 0, 0, 1};
  marked_ = -1;
  int places[kWorldPlaces] = {};
  bool uncleared[kWorldPlaces] = {};
  for (uint8_t& b : place_open_) b = 0;
  const int n = ListDungeonsWithOpenQuests(places, uncleared);
  for (int i = 0; i < n && i < kWorldPlaces; ++i) {
    // The place number is an index here, so it is checked before it is used.
    if (places[i] >= 0 && places[i] < kWorldPlaces) place_open_[places[i]] = 1;
  }
  marker_.SetMemoryPool(2);
  marker_.SetFollowUp(0, 1, true);
  marker_.Bind(package, "PLACE", false);
  // The marker is handed the address of the member matrix, into which OnMotionUpdated writes the
  // marked bone's pose.
  marker_.SetAttachMatrix(0, &marker_matrix_);
  city_pictures_ = GetCatTexture(package, "PLACE_CITY", 0);
  place_pictures_ = GetCatTexture(package, "PLACE_DUNGEON", 0);
  marked_bone_ = -1;
  SetIdentityMatrix(&marker_matrix_);
}

void CWorldMapUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  const float dx = target_.x - scroll_.x, dy = target_.y - scroll_.y;
  // Each call covers the share kEase of the remaining way, so the steps shrink: with a share of
  // 0.1 and 100 to go they are 10, then 9. Such a motion never quite arrives, so the last bit is
  // jumped once both squared distances are below kSnap. The step does not depend on elapsed time.
  if (dx * dx < kSnap && dy * dy < kSnap) {
    scroll_.x = target_.x;
    scroll_.y = target_.y;
  } else {
    scroll_.x += kEase * dx;
    scroll_.y += kEase * dy;
  }
}

void CWorldMapUi::Update(float dt) { CMenuBaseUi::Update(dt); }

void CWorldMapUi::OnMotionUpdated(float dt) {
  marker_.Update(dt);
  CMenuBaseUi::OnMotionUpdated(dt);
  ModelInstance* model = GetModel(0);
  if (model == nullptr) return;
  if (const Matrix44* root = model->GetLocalMatrix(0)) {
    Matrix44 shift, moved;
    SetTranslationMatrix(&shift, scroll_.x, scroll_.y, 0.0f);
    // Shifting the root bone moves the whole map, and with it the bones that the marker follows.
    MultiplyMatrices(&moved, root, &shift);
    model->SetLocalMatrix(0, moved);
  }
  for (int p = 0; p < kWorldPlaces; ++p) {
    // Places without open quests, as counted when the layout was set, disappear from the map.
    if (place_open_[p] != 0) continue;
    VanishBone(model, model->FindBone(kPlaceTargets[p].bone));
  }
  // Read after the root was shifted, so that the marker scrolls with the map. Without a marked
  // bone the marker keeps its last matrix.
  if (const Matrix44* m = model->GetBoneMatrix(marked_bone_)) {
    Matrix44 world;
    GetWorldMatrix(&world);
    MultiplyMatrices(&marker_matrix_, m, &world);
  }
}

void CWorldMapUi::ShowPlaceMark(int place) {
  // The hub calls this every frame. Stopping at a place already marked keeps the marker's clip
  // from starting over each time.
  if (place < 0 || place >= kWorldPlaces || place == marked_) return;
  marked_ = place;
  target_.x = kPlaceTargets[place].x;
  target_.y = kPlaceTargets[place].y;
  marker_.CopyTexture(0, 0, place_pictures_, place);
  ModelInstance* model = GetModel(0);
  marked_bone_ = model != nullptr ? model->FindBone(kPlaceTargets[place].bone) : -1;
  marker_.SetVisible(0, true);
  marker_.Play(0, 0, false, true);
}

void CWorldMapUi::ShowCityMark(int city) {
  if (city < 0 || city > kWorldCityEvents) return;
  // The extra bit keeps the two kinds of mark apart in one number: without it, city 2 after place
  // 2 would look like no change.
  const int32_t item = city | kCityBit;
  if (item == marked_) return;
  marked_ = item;
  // The character events have no spot on the map. The marker is hidden and the map stays at its
  // last target.
  if (city >= kWorldCities) {
    marker_.SetVisible(0, false);
    return;
  }
  target_.x = kCityTargets[city].x;
  target_.y = kCityTargets[city].y;
  marker_.CopyTexture(0, 0, city_pictures_, city);
  ModelInstance* model = GetModel(0);
  marked_bone_ = model != nullptr ? model->FindBone(kCityTargets[city].bone) : -1;
  marker_.SetVisible(0, true);
  marker_.Play(0, 0, false, true);
}

void CWorldMapUi::HideMark() {
  marker_.SetVisible(0, false);
  // Forgetting the mark lets the same place be shown again later. The scroll target is kept, so
  // the map does not move.
  marked_ = -1;
}

void CWorldMapUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  marker_.Draw();
}

// ======================================================== small widgets

void CWorldLeftUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
}

// Returns false and plays nothing when the widget is not open, so a general close may call it at
// any time.
bool CWorldLeftUi::Close() {
  if (!IsClipCurrent(0) && !IsClipCurrent(1)) return false;
  return PlayAnim(0, 2, 1.0f, 0);
}

void CWorldQuestRateUi::Reset() {
  CMenuBaseUi::Reset();
  font_bone_ = -1;
  text_placed_ = 0;
  rate_ = 0.0f;
  text_[0] = '\0';
}

void CWorldQuestRateUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  font_bone_ = GetModel(0) != nullptr ? FindBone(0, "font_00") : -1;
  // The rate is read once, when the layout is set, and stays the same for the visit. It is shown
  // with one decimal, so 42.34 becomes "42.3%".
  rate_ = GetQuestCompletionPercent();
  std::snprintf(text_, sizeof text_, "%.1f%%", static_cast<double>(rate_));
}

void CWorldQuestRateUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  text_placed_ = ReadTextBone(this, font_bone_, &text_position_, &text_scale_) ? 1 : 0;
}

void CWorldQuestRateUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  // As in the place list, the text waits for the looping clip and needs a pose found by
  // PostUpdate.
  if (GetModel(0) == nullptr || text_placed_ == 0 || !IsClipCurrent(1)) return;
  Float4 at = text_position_;
  ProjectToUiScreen(&at, at, view, projection);
  SelectFont(0);
  DrawTextAt(text_, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, text_scale_.x, text_scale_.y, kTextFlags, 0.0f,
             kKeepSpacing, kKeepSpacing);
}

void CWorldSwapUi::Reset() {
  CMenuBaseUi::Reset();
  swap_ = nullptr;
}

void CWorldSwapUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FillThreeClips(clips_, package, name);
  char swap[kNameBytes];
  // The pictures are found by the layout's name: DUN_BG takes them from DUN_BG_SWAP. A name cut
  // short by the buffer is not looked up, and the pictures stay null.
  const int length = std::snprintf(swap, sizeof swap, "%s_SWAP", name);
  swap_ = length > 0 && static_cast<size_t>(length) < sizeof swap ? GetCatTexture(package, swap, 0) : nullptr;
}

// The place number picks the picture. Without a model, pictures or a valid place the material
// keeps what it has.
void CWorldSwapUi::SetPlace(int place) {
  if (GetModel(0) == nullptr || swap_ == nullptr || place < 0) return;
  GetModel(0)->SetMaterialTexture(Material(), 0, swap_, place);
}

void CWorldCitySpotUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  // Clips 2 and 3 both loop: 2 is the normal state, 3 the one while the news list is in front.
  // Opening runs into 2, and clip 4 closes.
  static constexpr uint8_t kLoops[6] = {0, 0, 1, 1, 0, 0};
  static constexpr int32_t kFollowUps[6] = {2, 2, -1, -1, -1, -1};
  FillClips(clips_, 6, package, name, kLoops, kFollowUps);
}

bool CWorldCitySpotUi::Open() {
  if (IsClipCurrent(0) || IsClipCurrent(2)) return false;
  return PlayClip0();
}

bool CWorldCitySpotUi::Close() {
  if (!IsClipCurrent(0) && !IsClipCurrent(2)) return false;
  return PlayAnim(0, 4, 1.0f, -1);
}

// Plays only out of the normal loop; StepBack likewise works only out of the aside loop. Calls out
// of order are refused with false.
bool CWorldCitySpotUi::StepAside() { return IsClipCurrent(2) && PlayClip3(); }

bool CWorldCitySpotUi::StepBack() { return IsClipCurrent(3) && PlayAnim(0, 2, 1.0f, -1); }

// ============================================================= WorldUi

void WorldUi::Construct() { g_world_ui.Construct(); }
void WorldUi::Destroy() { g_world_ui.Destroy(); }
// The object lives between Construct and Destroy, and the scene reaches it through this function.
WorldUi* GetWorldUi() { return g_world_ui.Get(); }

CatAssetInfo* WorldUi::GetPackage() {
  // The slot count is tested first, so asking without slots gives null instead of a search.
  return package_.GetSlotCount() > 0 ? package_.FindSlot(kWorldPackageLabel) : nullptr;
}

void WorldUi::Init() {
  package_.Init();
  // One slot is enough because all the widgets take their layouts from the same package. Load
  // finds no slot before this has run.
  package_.MakeBuff(1);
  map_.Init();
  left_.Init();
  menu_.Init();
  places_.Init();
  rate_.Init();
  place_bg_.Init();
  place_name_.Init();
  city_.Init();
  spots_.Init();
  step_ = 0;
  hide_map_ = 0;
  // The title and the help window are not members of this class, so they are reset and never
  // initialised or released here.
  GetMenuTitleUi()->ResetAnim();
  GetHelpWin()->ResetAnim();
}

void WorldUi::Release() {
  map_.Release();
  left_.Release();
  menu_.Release();
  places_.Release();
  rate_.Release();
  place_bg_.Release();
  place_name_.Release();
  city_.Release();
  spots_.Release();
  GetMenuTitleUi()->ResetAnim();
  GetHelpWin()->ResetAnim();
  // The package goes after the widgets that use its models and pictures, and the memory area it
  // was loaded into goes last.
  package_.Release();
  GetGameMem()->ReleaseArea(kWorldMemArea);
}

// Only queues the load; true means the request was taken, not that the data is there. Bind checks
// for that separately.
bool WorldUi::Load() {
  const FileNameEntry* entry = FindFilePath("UI", "WORLD", nullptr, nullptr, 0);
  CatAssetInfo* slot = GetPackage();
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoad(entry, slot, GetGameMem()->FindArea(kWorldMemArea), nullptr);
}

bool WorldUi::Bind() {
  CatAssetInfo* slot = GetPackage();
  if (slot == nullptr || !package_.IsLoaded(kWorldPackageLabel)) return false;
  // Must precede the layouts, which look up their objects in this package.
  BuildCatObjects(slot);
  map_.SetLayout(slot, "MAP");
  left_.SetLayout(slot, "LEFT");
  menu_.SetLayout(slot, "MENU");
  places_.SetLayout(slot, "MENU_01");
  rate_.SetLayout(slot, "QUEST");
  place_bg_.SetLayout(slot, "DUN_BG");
  place_name_.SetLayout(slot, "DUN_NAME");
  city_.SetLayout(slot, "CITY");
  spots_.SetLayout(slot, "CITY_W");
  // Cursors and NEW marks come from the common package, not from this one, so they are bound in a
  // separate pass.
  menu_.BindCommon();
  places_.BindCommon();
  city_.BindCommon();
  return true;
}

void WorldUi::Update(float dt) {
  map_.Update(dt);
  left_.Update(dt);
  menu_.Update(dt);
  places_.Update(dt);
  rate_.Update(dt);
  place_bg_.Update(dt);
  place_name_.Update(dt);
  city_.Update(dt);
  spots_.Update(dt);
}

void WorldUi::Move() {
  map_.Move();
  left_.Move();
  menu_.Move();
  places_.Move();
  rate_.Move();
  place_bg_.Move();
  place_name_.Move();
  city_.Move();
  spots_.Move();
}

void WorldUi::Draw() {
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  // In the step of the city events the spots are drawn after the city menu and so lie over it;
  // otherwise they lie just above the map.
  const bool spots_on_top = step_ == kWorldStepCityEvents;
  if (hide_map_ == 0) map_.Draw(view, projection);
  if (!spots_on_top) spots_.Draw(view, projection);
  place_bg_.Draw(view, projection);
  place_name_.Draw(view, projection);
  left_.Draw(view, projection);
  // With the map hidden the menu keeps its frame but loses its entries, and the place list is left
  // out as well. Both go on moving and updating, so they are in the right state when shown again.
  if (hide_map_ != 0) {
    menu_.DrawFrameOnly(view, projection);
  } else {
    menu_.Draw(view, projection);
  }
  if (hide_map_ == 0) places_.Draw(view, projection);
  rate_.Draw(view, projection);
  city_.Draw(view, projection);
  if (spots_on_top) spots_.Draw(view, projection);
  GetHelpWin()->Draw(view, projection);
  GetMenuTitleUi()->Draw(view, projection);
}

void WorldUi::WorldHelp() {
  GetHelpWin()->SetTextAndOpen(GetGameText("WORLD_TOP_HELP", 0),
                               GetGameText("WORLD_MENU_HELP", menu_.GetEntry()), kWorldHelpWidth0,
                               kWorldHelpWidth1);
}

void WorldUi::PairHelp(const char* top, const char* menu) {
  GetHelpWin()->SetTextAndOpen(GetGameText(top, 0), GetGameText(menu, 0), kWorldHelpWidth0, kWorldHelpWidth1);
}

void WorldUi::BackToHub() {
  menu_.ShowCursor();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

void WorldUi::OpenHub() {
  map_.Open();
  left_.Open();
  menu_.Open();
  rate_.Open();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

// Ready means that the four widgets OpenHub started are in their loop, and the title and help
// window too. The place list and city widgets do not count, since they open later.
bool WorldUi::IsAllOpen() const {
  return map_.IsClipCurrent(1) && left_.IsClipCurrent(1) && menu_.IsClipCurrent(1) &&
         rate_.IsClipCurrent(1) && GetMenuTitleUi()->IsInLoopClip() && GetHelpWin()->IsInLoopClip();
}

// Closes the widgets of the city side as well, open or not. The place list is not among them.
void WorldUi::CloseAll() {
  map_.Close();
  left_.Close();
  menu_.Close();
  rate_.Close();
  place_bg_.Close();
  place_name_.Close();
  city_.Close();
  spots_.Close();
  map_.HideMark();
  GetMenuTitleUi()->Close();
  GetHelpWin()->Close();
}

// Used when the quest board is left with a quest. The place list has already stepped aside in
// ShowPlace, and the city widgets are not open on that path.
void WorldUi::CloseForQuest() {
  map_.Close();
  left_.Close();
  menu_.CloseForQuest();
  rate_.Close();
  place_bg_.Close();
  place_name_.Close();
  GetMenuTitleUi()->Close();
  GetHelpWin()->Close();
}

void WorldUi::OpenPlaceList() {
  menu_.StepAside();
  places_.Open();
  PairHelp("DUNGEON_TOP_HELP", "DUNGEON_MENU_HELP");
}

void WorldUi::BackFromPlaceList() {
  menu_.StepBack();
  places_.HideToHub();
  map_.HideMark();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

// Swaps the map and the place list for the chosen place's background and name. Each picture is set
// before its widget opens, so the previous place does not flash up. BackFromQuestBoard undoes
// these steps.
void WorldUi::ShowPlace() {
  const int p = places_.GetPlace();
  map_.Close();
  places_.StepAside();
  place_bg_.SetPlace(p);
  place_bg_.Open();
  place_name_.SetPlace(p);
  place_name_.Open();
}

void WorldUi::BackFromQuestBoard() {
  map_.Open();
  places_.StepBack();
  place_bg_.Close();
  place_name_.Close();
  GetMenuTitleUi()->OpenTitle(0);
  PairHelp("DUNGEON_TOP_HELP", "DUNGEON_MENU_HELP");
}

void WorldUi::OpenCityMenu() {
  // The hub menu stays in its looping clip and only loses its cursor. What keeps it from reading
  // input is its answer, which stays set until the city menu is left.
  menu_.HideCursor();
  city_.Open();
  spots_.Open();
  PairHelp("CITY_TOP_HELP", "CITY_MENU_HELP");
}

void WorldUi::BackFromCityMenu() {
  menu_.ShowCursor();
  city_.Close();
  spots_.Close();
  map_.HideMark();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

void WorldUi::OpenNews() {
  // The city menu stays open behind the news list, so only its cursor is taken away and given back
  // by BackFromNews.
  city_.HideCursor();
  spots_.StepAside();
}

void WorldUi::BackFromNews() {
  city_.ShowCursor();
  spots_.StepBack();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

void WorldUi::OpenTutorialHelp() {
  menu_.HideCursor();
  PairHelp("TUTORIAL_TOP_HELP", "TUTORIAL_MENU_HELP");
}

void WorldUi::BackFromSave() {
  GetHelpWin()->ShowUpper();
  GetMenuTitleUi()->OpenTitle(0);
  WorldHelp();
}

// The flag says which menu is in front: the place list's choice is marked when true, the city
// menu's when false. The other menu's choice is ignored.
void WorldUi::ShowMapMark(bool place) {
  if (place) {
    map_.ShowPlaceMark(places_.GetPlace());
  } else {
    map_.ShowCityMark(city_.GetCity());
  }
}
