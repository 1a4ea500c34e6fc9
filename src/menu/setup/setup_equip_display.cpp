// How the equipment page looks: the rows of its 3D layer and their clips,
// the pictures of the sheet "SETUP_UI_TEX_1", the list window with its
// items, cursor, caps and scroll arrows, the portraits, levels, status
// numbers and texts, and the list's hit rectangles.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "chara/viewer/viewer_stage.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "menu/menu_hooks.h"
#include "menu/setup/setup_equip_page.h"
#include "menu/setup/setup_layouts.h"
#include "menu/setup/setup_pages.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"

namespace {

using Page = CSetupMenuSetup;

constexpr const char* kSheet = "SETUP_UI_TEX_1";
constexpr const char* kEmblemPart = "QZX7_emblem";
constexpr const char* kIconPart = "QZX7_icon";
constexpr const char* kPortraitPart = "QZX7_st_cha";
constexpr const char* kUnitsPart = "QZX7_lv_00";
constexpr const char* kTensPart = "QZX7_lv_01";
constexpr const char* kNoneLabel = "NONE_HAVE_ARMS_FONT";

// Pictures of the sheet (c = character).
constexpr int kNameA = 0;           // + 2c
// Names, name windows and portraits are interleaved by two per character: character 3 has pictures
// 6 and 7, 26 and 27, 46 and 47. Emblems go by one, so its emblem is 71.
constexpr int kNameWinA = 1;        // + 2c
constexpr int kNameB = 20;          // + 2c
constexpr int kNameWinB = 21;       // + 2c
constexpr int kPortraitA = 40;      // + 2c
constexpr int kPortraitB = 41;      // + 2c
constexpr int kIconWeapon = 60;     // hair 61, costume 62, accessory 63
constexpr int kIconSkillList = 64;  // the skill list's header
constexpr int kIconSkill0 = 65;     // skill slots 65..67
constexpr int kEmblem = 68;         // + c
constexpr int kLabelEquip = 78;
constexpr int kLabelSkill = 79;
// The ten digits lie in order from here, so a digit's picture is kDigit0 plus its value.
constexpr int kDigit0 = 80;

// Clip numbers.
constexpr int kClipIn = 0;
// A clip number has a meaning only together with its layout: 2 closes the main window and the
// icons, marks a small window as active and is the press clip of an arrow.
constexpr int kClipLoop = 1;
constexpr int kClipActive = 2;
constexpr int kClipCursorLoop = 3;
constexpr int kClipOutA = 2;
constexpr int kClipOutB = 3;
constexpr int kClipOutC = 4;
constexpr int kClipOutD = 5;
constexpr int kArrowPress = 2;
constexpr int kArrowOther = 4;

// Display values.
constexpr float kItemSpacing = 32.0f;
// Half of kItemSpacing: with an even number of items none lies on the centre, and the two middle
// ones stand 16 units either side of it.
constexpr float kEvenShift = 16.0f;
constexpr float kHeaderIconLeft = 16.0f;
constexpr float kCapSpacing = 20.0f;
constexpr float kRectWidth = 140.0f;
constexpr float kRectHeight = 20.0f;
// The hit rectangles are given in this layout whatever the size of the screen.
constexpr float kLayoutWidth = 960.0f;
constexpr float kLayoutHeight = 544.0f;
constexpr float kSoloShift = 70.0f;
// Added once per DrawPortraits call, not scaled by time: 0.3 to 1.0 takes about seven draws.
constexpr float kBrightStep = 0.1f;
constexpr float kBrightFull = 1.0f;
constexpr float kBrightDim = 0.3f;
constexpr float kBrightSoloDim = 0.5f;
constexpr float kSkillIconScale = 0.8f;
constexpr float kRowTextScale = 0.48f;
constexpr float kTextWidthLimit = 125.0f;
constexpr int kStatusMaxValue1 = 9999;
constexpr uint32_t kStatusFlags = 0x80000009u;
constexpr uint32_t kTextFlags = 0x80000008u;
constexpr int kSkillNameBytes = 32;  // 31 bytes and the terminator
constexpr float kGreen[3] = {0.31f, 1.0f, 0.4f};
constexpr float kRed[3] = {1.0f, 0.32f, 0.32f};

// The layout (index of the set-up table) each bound row shows.
int RowLayout(int row) {
  // Expects a row of 0 or more. The tests are upper bounds and depend on their order: row 19 fails
  // the first three and gets the skill window's layout. Rows above 36 have none.
  if (row >= 0 && row <= 5) return row;
  if (row <= 16) return kSetupSetMinWin;
  if (row <= 18) return kSetupSetCsl;
  if (row <= 20) return kSetupSetSkillWin;
  if (row <= 32) return kSetupSetItemIcon;
  if (row <= 34) return kSetupSetLv;
  if (row <= 36) return kSetupUiCharGrap;
  return -1;
}
// Bind and the opening, running and closing loops stop at this bound, so a further row with a
// layout has to lie below it and be known to RowLayout.
constexpr int kBoundRows = Page::kRowPortraitB + 1;

// Entry i is looked up on the main row and stored in state_.nodes[i], so the order has to match
// the node indices. "j_eq_08" is not in the list: entries 8 to 10 are "j_eq_09" to "j_eq_11".
constexpr const char* kMainNodeNames[Page::kNodeRowText] = {
    "j_eq_00", "j_eq_01", "j_eq_02", "j_eq_03",  "j_eq_04",  "j_eq_05",         "j_eq_06",        "j_eq_07",
    "j_eq_09", "j_eq_10", "j_eq_11", "j_cha_00", "j_cha_01", "j_cha_00_lv",     "j_cha_01_lv",    "j_r",
    "j_l",     "font_00", "font_01", "font_02",  "font_03",  "font_04",         "font_05",        "font_06",
    "font_07", "font_08", "font_09", "font_10",  "font_11",  "j_change_win_00", "j_change_win_01"};
// Used for both list windows. SetListCaps counts on the two cap nodes being neighbours, up before
// down.
constexpr const char* kListNodeNames[5] = {"font_00", "j_cur_up", "j_cur_down", "j_c_win_up", "j_c_win_down"};

bool ValidCharacter(int c) { return c >= 0 && c < Page::kCharacters; }

// A picture of the sheet on a part of a row; an index outside the sheet or
// a missing row or sheet binds nothing.
void ShowPicture(CGame3DUi_Cat& layer, int row, const char* part, CTexture* sheet, int index) {
  ModelInstance* m = layer.GetRowModel(row);
  if (m == nullptr || sheet == nullptr || index < 0 || index >= sheet->GetCount()) return;
  m->SetMaterialTexture(part, 0, sheet, index);
}

CTexture* Sheet() { return FindSetupUiTexture(0, kSheet); }

bool RowEnded(const CGame3DUi_Cat& layer, int row) {
  ModelInstance* m = layer.GetRowModel(row);
  // A row the package lacks has nothing to wait for.
  return m == nullptr || (m->IsMotionFinished(0) && m->IsMatAnimFinished());
}

// The inner matrix applies first: usually a node's pose inside a model, followed by the place
// where that model is drawn. Swapping the two would scale and turn the wrong translation.
Matrix44 Combined(const Matrix44& inner, const Matrix44& outer) {
  Matrix44 out;
  MultiplyMatrices(&out, &inner, &outer);
  return out;
}

// The shift is added to the translation row as it stands, so the matrix's own scale does not act
// on it.
Matrix44 MovedBy(const Matrix44& m, float dx, float dy) {
  Matrix44 out = m;
  out.r[3].x += dx;
  out.r[3].y += dy;
  return out;
}

Matrix44 Translation(const Float4& at) {
  Matrix44 out;
  SetIdentityMatrix(&out);
  out.r[3] = at;
  // A matrix needs 1 here whatever w the given point carries.
  out.r[3].w = 1.0f;
  return out;
}

// Stops exactly on the target: 0.95 toward 1.0 by 0.1 gives 1.0. The step has to be positive.
float Toward(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  if (value > target) return value - step > target ? value - step : target;
  return value;
}

// The scale of a node matrix along x and y.
float AxisLength(const Float4& axis) {
  return std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
}

// The digit table of a level: its last two digits (a level outside 0..99
// shows those).
int LastTwoDigits(int level) { return ((level % 100) + 100) % 100; }

// Every mesh of a row takes colour 1.
constexpr int kTintMeshes = 64;
// The per-mesh tables handed to DrawRowEx, built once and shared by the tinted rows. colour_groups
// maps a mesh to itself, and its highest entry, 63, fits an int8_t.
struct TintTables {
  int8_t group_map[kTintMeshes];
  uint8_t visible[kTintMeshes];
  int8_t colour_groups[kTintMeshes];
  TintTables() {
    for (int i = 0; i < kTintMeshes; ++i) {
      group_map[i] = 1;
      visible[i] = 1;
      colour_groups[i] = static_cast<int8_t>(i);
    }
  }
};
const TintTables kTint;

// b goes into all four components of the tint, the last one included. The tables cover 64 meshes,
// so a row with more is drawn without a tint instead of being indexed past their end.
void DrawTinted(CGame3DUi_Cat& layer, int row, const Matrix44& world, float b) {
  ModelInstance* m = layer.GetRowModel(row);
  if (m == nullptr || m->GetModel() == nullptr) return;
  if (m->GetModel()->GetMeshCount() > kTintMeshes) {
    layer.DrawRowModel(row, &world);
    return;
  }
  const Float4 tint{b, b, b, b};
  layer.DrawRowEx(row, &world, &tint, &tint, kTint.group_map, kTint.visible, kTint.colour_groups);
}

}  // namespace

// ============================================================ binding

void CSetupMenuSetup::Bind() {
  // A row without a layout name gets no model. ShowPicture, RowEnded, SetRowMotion and the node
  // functions test GetRowModel for null for that reason.
  layer_.SetRowCount(kLayerRows);
  for (int row = 0; row < kBoundRows; ++row) {
    const char* name = SetupLayoutName(RowLayout(row));
    if (name == nullptr) continue;
    layer_.AddModel(FindSetupUiModel(0, name), FindSetupUiTexture(0, name), row);
  }
  if (CatAssetInfo* common = FindCommonUiAsset(GetCommonUi())) {
    up_.SetLayout(common, "CUR_LENGTH");
    down_.SetLayout(common, "CUR_LENGTH");
  }
}

// Replaces what the row is playing: the old motions are dropped even if the new clip is not found.
// The node motion and the material animation are looked up separately and either may be absent.
// loop is passed to the node motion alone.
void CSetupMenuSetup::SetRowMotion(int motion, int layout, int anim, int anim_layout, int row, bool loop) {
  if (layer_.GetRowModel(row) == nullptr) return;
  layer_.ResetRowMotions(row);
  if (const char* name = SetupLayoutName(layout)) {
    if (CRmo* m = FindSetupUiMotion(motion, name))
      layer_.PlayMotion(row, m, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  if (const char* name = SetupLayoutName(anim_layout)) {
    int32_t size = 0;
    const uint8_t* data = FindSetupUiMatAnimSized(anim, name, &size);
    if (data != nullptr && size > 0)
      layer_.PlayMatAnim(row, data, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
  }
}

void CSetupMenuSetup::LookUpNodes() {
  // -1 marks a node that was not found; ReadNodePoses then leaves its pose untouched. The row text
  // node is looked up in the first small window alone, and DrawTexts uses it for the other rows
  // too.
  for (int32_t& node : state_.nodes) node = -1;
  auto find = [&](int row, const char* name) {
    ModelInstance* m = layer_.GetRowModel(row);
    return m != nullptr ? m->FindBone(name) : -1;
  };
  for (int i = 0; i < kNodeRowText; ++i) state_.nodes[i] = find(kRowMain, kMainNodeNames[i]);
  state_.nodes[kNodeRowText] = find(kRowWindow0, "font_00");
  for (int i = 0; i < 5; ++i) {
    state_.nodes[kNodeListA + i] = find(kRowListA, kListNodeNames[i]);
    state_.nodes[kNodeListB + i] = find(kRowListB, kListNodeNames[i]);
  }
}

void CSetupMenuSetup::ReadNodePoses() {
  // The poses are copied out of the skeletons once per Move. Placing and drawing work from these
  // copies, so they agree with each other within a frame.
  auto read = [&](int row, int node) {
    ModelInstance* m = layer_.GetRowModel(row);
    if (m == nullptr || state_.nodes[node] < 0) return;
    if (const Matrix44* b = m->GetBoneMatrix(state_.nodes[node])) state_.poses[node] = *b;
  };
  for (int i = 0; i < kNodeRowText; ++i) read(kRowMain, i);
  read(kRowWindow0, kNodeRowText);
  for (int i = 0; i < 5; ++i) {
    read(kRowListA, kNodeListA + i);
    read(kRowListB, kNodeListB + i);
  }
}

// ============================================================ clips

void CSetupMenuSetup::PlayOpenClips() {
  for (int row = kRowMain; row < kBoundRows; ++row) {
    // The header icon's row is skipped here as in the closing and running loops: it plays no clip
    // and is placed by the matrix Draw gives it.
    if (row == kRowHeaderIcon) continue;
    SetRowMotion(kClipIn, RowLayout(row), kClipIn, RowLayout(row), row, false);
  }
}

void CSetupMenuSetup::PlayCloseClips() {
  for (int row = kRowMain; row < kBoundRows; ++row) {
    if (row == kRowHeaderIcon) continue;
    // The tests rely on the row order, with the small windows lying from kRowWindow0 up to
    // kRowCursor. Small windows, lists and arrows close with clip 3, since their clip 2 is taken
    // or differs from a closing; the row cursor and the levels use 4, the list cursor 5.
    int clip = kClipOutA;  // main window, background, icons, portraits
    if (row == kRowNext || row == kRowPrev || (row >= kRowWindow0 && row < kRowCursor) || row == kRowListA ||
        row == kRowListB) {
      clip = kClipOutB;
    } else if (row == kRowCursor || row == kRowLevelA || row == kRowLevelB) {
      clip = kClipOutC;
    } else if (row == kRowListCursor) {
      clip = kClipOutD;
    }
    SetRowMotion(clip, RowLayout(row), clip, RowLayout(row), row, false);
  }
}

void CSetupMenuSetup::PlayArrowClips(bool previous) {
  // The arrow on the chosen side gets clip 2 and the other one clip 4. Neither loops; Move brings
  // both back to their loop.
  const int prev_clip = previous ? kArrowPress : kArrowOther;
  const int next_clip = previous ? kArrowOther : kArrowPress;
  SetRowMotion(prev_clip, kSetupSetL, prev_clip, kSetupSetL, kRowPrev, false);
  SetRowMotion(next_clip, kSetupSetR, next_clip, kSetupSetR, kRowNext, false);
}

void CSetupMenuSetup::PlayRowWindowClip(int row, bool open) {
  // The bound is the equipment page's row count on either page. Both clips loop, so the window
  // keeps its look until the next call.
  if (row < 0 || row >= kEquipRows) return;
  const int clip = open ? kClipActive : kClipLoop;
  SetRowMotion(clip, kSetupSetMinWin, clip, kSetupSetMinWin, kRowWindow0 + row, true);
}

void CSetupMenuSetup::PlayLevelEmphasis() {
  // These two characters have one form, and their levels are left as they are. For the others clip
  // 2 is the one the levels already run with, so this starts it from the beginning.
  if (state_.character == 8 || state_.character == 9) return;
  SetRowMotion(kClipActive, kSetupSetLv, kClipActive, kSetupSetLv, kRowLevelA, true);
  SetRowMotion(kClipActive, kSetupSetLv, kClipActive, kSetupSetLv, kRowLevelB, true);
}

// The clips after the opening: loops everywhere, the cursors' and levels'
// own.
static void PlayRunningClips(CSetupMenuSetup* page) {
  for (int row = Page::kRowMain; row < kBoundRows; ++row) {
    if (row == Page::kRowHeaderIcon) continue;
    // Has to cover the same rows as PlayOpenClips: the opening clips do not loop, and a row left
    // out here would stay at the end of its clip.
    int clip = kClipLoop;
    if (row == Page::kRowCursor || row == Page::kRowLevelA || row == Page::kRowLevelB) clip = kClipActive;
    if (row == Page::kRowListCursor) clip = kClipCursorLoop;
    page->SetRowMotion(clip, RowLayout(row), clip, RowLayout(row), row, true);
  }
}

// ============================================================ textures

bool CSetupMenuSetup::UpdateIcons() {
  CTexture* sheet = Sheet();
  if (sheet == nullptr) return false;
  if (state_.page == kEquipPage) {
    // Row 0 has the weapon picture. Rows 1 to 5 show hair, costume and three accessories, and rows
    // 6 to 10 repeat them for the second set.
    static constexpr int kIcons[kEquipRows] = {60, 61, 62, 63, 63, 63, 61, 62, 63, 63, 63};
    for (int row = 0; row < kEquipRows; ++row)
      ShowPicture(layer_, kRowIcon0 + row, kIconPart, sheet, kIcons[row]);
  } else {
    // The skill pictures go to icon rows 0 to 2 and 6 to 8, the ones Draw uses on the skill page.
    // The other icon rows keep their pictures, so going back to the equipment page needs another
    // call.
    for (int slot = 0; slot < 3; ++slot) {
      ShowPicture(layer_, kRowIcon0 + slot, kIconPart, sheet, kIconSkill0 + slot);
      ShowPicture(layer_, kRowIcon0 + 6 + slot, kIconPart, sheet, kIconSkill0 + slot);
    }
  }
  return true;
}

void CSetupMenuSetup::ShowHeaderIcon() {
  static constexpr int kByKind[] = {kIconWeapon, kIconWeapon + 1, kIconWeapon + 2, kIconWeapon + 3,
                                    kIconSkillList};
  // The kind indexes the table without a bound check, so a further kind needs an entry here, in
  // the order of the kinds.
  const int kind = GetRowKind(state_.row);
  ShowPicture(layer_, kRowHeaderIcon, kIconPart, Sheet(), kByKind[kind]);
}

void CSetupMenuSetup::BindPageLabel() {
  ShowPicture(layer_, kRowMain, "QZX7_equipment", Sheet(),
              state_.page == kEquipPage ? kLabelEquip : kLabelSkill);
}

void CSetupMenuSetup::BindLevelDigits() {
  CTexture* sheet = Sheet();
  if (sheet == nullptr) return;
  const bool worn = IsAcce009Equipped();
  for (int form = 0; form < 2; ++form) {
    // While "ACCE009" is worn every level reads 01.
    const int level = worn ? 1 : LastTwoDigits(state_.current[form].level);
    // Level 37 shows pictures 87 and 83; level 5 gets a leading zero with 85 and 80.
    ShowPicture(layer_, kRowLevelA + form, kUnitsPart, sheet, kDigit0 + level % 10);
    ShowPicture(layer_, kRowLevelA + form, kTensPart, sheet, kDigit0 + level / 10);
  }
}

void CSetupMenuSetup::BindCharacterTextures(bool at_open) {
  CTexture* sheet = Sheet();
  if (sheet == nullptr) return;
  // Every opening starts on the equipment page.
  if (at_open) state_.page = kEquipPage;
  // A character out of range borrows the pictures of character 0, which keeps the indices inside
  // their blocks.
  const int c = ValidCharacter(state_.character) ? state_.character : 0;
  ShowPicture(layer_, kRowMain, "QZX7_st_name_p1", sheet, kNameA + 2 * c);
  ShowPicture(layer_, kRowMain, "QZX7_st_name_win_p1", sheet, kNameWinA + 2 * c);
  ShowPicture(layer_, kRowMain, "QZX7_st_name_p2", sheet, kNameB + 2 * c);
  ShowPicture(layer_, kRowMain, "QZX7_st_name_win_p2", sheet, kNameWinB + 2 * c);
  ShowPicture(layer_, kRowMain, kEmblemPart, sheet, kEmblem + c);
  // This and UpdateIcons choose by state_.page, so the reset for an opening has to come before
  // them.
  BindPageLabel();
  ShowPicture(layer_, kRowPortraitA, kPortraitPart, sheet, kPortraitA + 2 * c);
  ShowPicture(layer_, kRowPortraitB, kPortraitPart, sheet, kPortraitB + 2 * c);
  UpdateIcons();
  if (at_open) ShowPicture(layer_, kRowHeaderIcon, kIconPart, sheet, kIconSkillList);
  BindLevelDigits();
}

// ============================================================ per frame

void CSetupMenuSetup::Move() {
  // The order matters: input can open or scroll the list, the poses are read next, and
  // PlaceListWidgets at the end depends on both.
  HandleInput();
  ReadNodePoses();
  // The main window's clip alone times the opening and the closing; the other rows are not waited
  // for.
  if (state_.step == kStepOpening && RowEnded(layer_, kRowMain)) {
    PlayRunningClips(this);
    FinishOpening();
  } else if (state_.step == kStepClosing && RowEnded(layer_, kRowMain)) {
    FinishClosing();
  }
  // As soon as one arrow's clip has ended both are set looping in the same frame, which keeps the
  // pair in step even if the press clip and the other clip differ in length.
  if (state_.step == kStepRunning && (RowEnded(layer_, kRowNext) || RowEnded(layer_, kRowPrev))) {
    SetRowMotion(kClipLoop, kSetupSetR, kClipLoop, kSetupSetR, kRowNext, true);
    SetRowMotion(kClipLoop, kSetupSetL, kClipLoop, kSetupSetL, kRowPrev, true);
  }
  layer_.EndFrame();
  // Inside a stage the page neither steps the viewer stage nor sets the shader's camera. Update
  // and Draw test in_stage in the same way, and the tests have to agree.
  if (state_.in_stage == 0 && state_.step != kStepClosed) ViewerStage::Step();
  if (state_.in_stage == 0) ApplyCameraToShader(&camera_);
  camera_.Update();
  up_.Move();
  down_.Move();
  PlaceListWidgets();
}

const Matrix44& CSetupMenuSetup::GetItemPlace(int k) const {
  static const Matrix44 kIdentity = [] {
    Matrix44 m;
    SetIdentityMatrix(&m);
    return m;
  }();
  // An index out of range gives the identity. Otherwise the reference points into item_places_,
  // which a later Move overwrites.
  return k >= 0 && k < kListRects ? item_places_[k] : kIdentity;
}

// Item k of n lies on the list window's text node at the change-window
// node, (n odd 0, even 16) - (n div 2) x 32 + 32 k units down; the
// header icon 16 units left of it; the arrows at the window's arrow nodes
// moved with its caps.
void CSetupMenuSetup::PlaceListWidgets() {
  // Cleared before the early return, so a closed list leaves no items, no arrows and, through
  // SetListCaps, no cap shift.
  arrows_shown_ = false;
  visible_items_ = 0;
  if (state_.list_open == 0) return;
  const bool b = IsFormBRow(state_.row);
  const int v = b ? kVisibleB : kVisibleA;
  const int count = ListCount();
  const int n = count < v ? (count > 0 ? count : 0) : v;
  // Draw and DrawTexts index item_places_ up to this count without a further test, so kVisibleA
  // and kVisibleB must not exceed kListRects.
  visible_items_ = n;
  const Matrix44& change = state_.poses[b ? kNodeChangeWin1 : kNodeChangeWin0];
  const int list = b ? kNodeListB : kNodeListA;
  const Matrix44 base = Combined(state_.poses[list + kListText], change);
  for (int k = 0; k < n && k < kListRects; ++k) {
    // Centres the items on the text node. Five items lie at -64, -32, 0, 32 and 64 units down,
    // four at -48, -16, 16 and 48.
    const float down = ((n % 2) != 0 ? 0.0f : kEvenShift) - static_cast<float>(n / 2) * kItemSpacing +
                       kItemSpacing * static_cast<float>(k);
    item_places_[k] = MovedBy(base, 0.0f, -down);
  }
  // A cursor outside the visible items falls back to the first place. With no items that place is
  // a leftover, which is why Draw tests visible_items_ before it shows the list cursor.
  const int under = state_.list_cursor - state_.first_visible;
  list_cursor_place_ = item_places_[under >= 0 && under < n ? under : 0];
  // The half is an integer division, so four and five items both give 40 units. SetListCaps uses
  // the same formula, and the two have to stay equal for the arrows to follow the window's edges.
  const float cap = static_cast<float>(n / 2) * kCapSpacing;
  arrow_places_[0] = Combined(state_.poses[list + kListCurUp], change).r[3];
  arrow_places_[0].y += cap;
  arrow_places_[1] = Combined(state_.poses[list + kListCurDown], change).r[3];
  arrow_places_[1].y -= cap;
  // Both arrows appear as soon as the list is longer than the window, on its first and last page
  // too.
  arrows_shown_ = count > v;
}

void CSetupMenuSetup::RebuildListRects() {
  // Reset first, so a closed list or a screen without a size leaves no rectangles to hit. The
  // places come from the last PlaceListWidgets, which has to run before this.
  list_rect_count_ = 0;
  if (state_.list_open == 0) return;
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  const float width = static_cast<float>(GetScreenWidth());
  const float height = static_cast<float>(GetScreenHeight());
  if (width <= 0.0f || height <= 0.0f) return;
  for (int k = 0; k < visible_items_ && k < kListRects; ++k) {
    Float4 point = item_places_[k].r[3];
    point.w = 1.0f;
    Float4 eye, clip;
    TransformPointByMatrix(&eye, &view, &point);
    TransformPointByMatrix(&clip, &projection, &eye);
    // Such a point cannot be divided by w and gets no rectangle.
    if (clip.w == 0.0f) continue;
    // Screen pixels, then the 960 x 544 layout.
    const float sx = (clip.x / clip.w + 1.0f) * 0.5f * width;
    const float sy = (1.0f - clip.y / clip.w) * 0.5f * height;
    NamedRect& rect = list_rects_[list_rect_count_++];
    rect = NamedRect{};
    // Dividing by the pixels per layout unit takes the screen size out again: the centre of the
    // view, sx = width / 2, becomes 480 on any screen, and its height becomes 272.
    rect.x = sx / (width / kLayoutWidth);
    rect.y = sy / (height / kLayoutHeight);
    rect.width = kRectWidth;
    rect.height = kRectHeight;
    rect.anchor_x = 0;
    rect.anchor_y = 1;
  }
}

// The list windows' caps follow the number of visible items.
void CSetupMenuSetup::SetListCaps() {
  // Both list windows are shifted, whether shown or not. With the list closed the count is 0 and
  // the caps go back to their own places.
  const float cap = static_cast<float>(visible_items_ / 2) * kCapSpacing;
  for (int form = 0; form < 2; ++form) {
    ModelInstance* m = layer_.GetRowModel(form == 0 ? kRowListA : kRowListB);
    if (m == nullptr) continue;
    const int list = form == 0 ? kNodeListA : kNodeListB;
    const float shift[2] = {cap, -cap};
    for (int i = 0; i < 2; ++i) {
      const int bone = state_.nodes[list + kListCapUp + i];
      if (bone < 0) continue;
      Matrix44 offset;
      SetIdentityMatrix(&offset);
      offset.r[3].y = shift[i];
      m->SetOffsetMatrix(bone, offset);
    }
    // The layer's update has already run in this frame, so the skeleton is computed again once
    // both offsets are in place.
    m->UpdateSkeleton(nullptr);
  }
}

void CSetupMenuSetup::Update(float dt) {
  // The two arrow rows are left out here and updated by themselves below, so they too advance by
  // dt once.
  layer_.UpdateAllExcept(dt, kRowNext, kRowPrev);
  layer_.UpdateRow(dt, kRowNext);
  layer_.UpdateRow(dt, kRowPrev);
  SetListCaps();
  if (state_.in_stage == 0) ViewerStage::Animate();
  // The scroll arrows advance by a fixed 1.0 per call, not by dt.
  up_.Update(1.0f);
  down_.Update(1.0f);
}

// ============================================================ drawing

void CSetupMenuSetup::DrawFitted(const char* text, const Matrix44& where, float scale_x, float scale_y,
                                 float r, float g, float b, uint32_t flags) {
  if (text == nullptr) return;
  // A text measuring 250 units is drawn at half of scale_x. The height scale stays, so long names
  // become narrower but not lower.
  const float width = MeasureTextWidth(text, scale_x);
  if (width > kTextWidthLimit) scale_x *= kTextWidthLimit / width;
  Float4 at = where.r[3];
  at.w = 1.0f;
  // Only the translation of the matrix is projected. Its scale has no effect here, so callers pass
  // the scales they want.
  layer_.ProjectToScreen(&at, &where.r[3]);
  DrawTextAt(text, at.x, at.y, r, g, b, 1.0f, scale_x, scale_y, flags, 0.0f, kKeepSpacing, kKeepSpacing);
  // Keeps what was drawn, with the scale after fitting. Once the records are full, further texts
  // are still drawn but not noted.
  if (drawn_text_count_ < kDrawnTexts) {
    DrawnText& record = drawn_texts_[drawn_text_count_++];
    // AppendWholeChars adds to what the buffer holds, so it has to start out empty.
    record.text[0] = '\0';
    AppendWholeChars(record.text, sizeof record.text, text);
    record.x = at.x;
    record.y = at.y;
    record.scale_x = scale_x;
    record.scale_y = scale_y;
    record.r = r;
    record.g = g;
    record.b = b;
  }
}

void CSetupMenuSetup::DrawPortraits() {
  const bool idle = ViewerStage::IsIdle();
  float* bright = state_.brightness;
  const int c = state_.character;
  if (c == 8 || c == 9) {
    // One form: its portrait and level 70 units left.
    bright[0] = Toward(bright[0], idle ? kBrightFull : kBrightSoloDim, kBrightStep);
    const Matrix44 portrait = MovedBy(state_.poses[kNodeChara0], -kSoloShift, 0.0f);
    const Matrix44 level = MovedBy(state_.poses[kNodeLevel0], -kSoloShift, 0.0f);
    DrawTinted(layer_, kRowPortraitA, portrait, bright[0]);
    // The level of a one-form character is drawn without the tint, unlike the focused level below.
    layer_.DrawRowModel(kRowLevelA, &level);
    return;
  }
  // The focused form takes the first portrait node and brightens to 1.0 while the viewer is idle;
  // the other one goes to 0.3 at the second node. The other is drawn first: depth is not written,
  // so the focused portrait covers it where they overlap. The level is shown for the focused form
  // alone.
  const int focus = state_.focus != 0 ? 1 : 0;
  const int other = 1 - focus;
  bright[focus] = Toward(bright[focus], idle ? kBrightFull : kBrightDim, kBrightStep);
  bright[other] = Toward(bright[other], kBrightDim, kBrightStep);
  DrawTinted(layer_, kRowPortraitA + other, state_.poses[kNodeChara1], bright[other]);
  DrawTinted(layer_, kRowPortraitA + focus, state_.poses[kNodeChara0], bright[focus]);
  DrawTinted(layer_, kRowLevelA + focus, state_.poses[kNodeLevel0], bright[focus]);
}

void CSetupMenuSetup::DrawRowWindows() {
  if (state_.page == kEquipPage) {
    for (int row = 0; row < kEquipRows; ++row)
      layer_.DrawRowModel(kRowWindow0 + row, &state_.poses[kNodeEq0 + row]);
    return;
  }
  for (int row = 0; row < kSkillRows; ++row) {
    // Rows 0 to 2 use the nodes of the same number and later rows skip three, so row 4 stands at
    // node 7. The window model is still picked by row, whereas Draw picks the skill icons by node.
    const int node = row < 3 ? row : row + 3;
    layer_.DrawRowModel(kRowWindow0 + row, &state_.poses[kNodeEq0 + node]);
  }
}

void CSetupMenuSetup::DrawStatus() {
  // Without a preview shown and now are the same record, and the numbers stay white.
  const bool preview = state_.list_open != 0 && state_.page == kEquipPage;
  char number[16];
  for (int form = 0; form < 2; ++form) {
    const MenuStatus& now = state_.status[form];
    const MenuStatus& shown = preview ? state_.preview_status[form] : now;
    for (int i = 0; i < 6; ++i) {
      // The nodes come in blocks of six per form: value 2 of form 1 is at kNodeFont0 + 8.
      const Matrix44& where = state_.poses[kNodeFont0 + 6 * form + i];
      float value = 0.0f;
      float current = 0.0f;
      // Indices from kStats on stand for the experience needed. Its float copy serves the colour
      // comparison, while the printed number is taken from the integer itself.
      if (i < kStats) {
        value = shown.fStat[i];
        current = now.fStat[i];
      } else {
        value = static_cast<float>(shown.iExpNeeded);
        current = static_cast<float>(now.iExpNeeded);
      }
      const float* colour = nullptr;
      // Compared before the fraction is dropped: 12.2 against a current 12.7 turns red although
      // both print as 12.
      if (preview && value > current) colour = kGreen;
      if (preview && value < current) colour = kRed;
      int shown_value = i < kStats ? static_cast<int>(value) : shown.iExpNeeded;
      // The cap applies to the printed number, after the colour has been chosen from the full
      // value.
      if (i == 1 && shown_value > kStatusMaxValue1) shown_value = kStatusMaxValue1;
      std::snprintf(number, sizeof number, "%d", shown_value);
      DrawFitted(number, where, AxisLength(where.r[0]), AxisLength(where.r[1]), colour ? colour[0] : 1.0f,
                 colour ? colour[1] : 1.0f, colour ? colour[2] : 1.0f, kStatusFlags);
    }
  }
}

void CSetupMenuSetup::DrawTexts() {
  const State& s = state_;
  // Shared by the calls of item_text: a returned skill name lasts until the next skill is looked
  // up, so a text has to be drawn before the next one is fetched.
  char skill_name[kSkillNameBytes];
  const char* none = GetGameText(kNoneLabel, 0);
  // The text of an item of a row's kind; null when the tables lack it.
  auto item_text = [&](RowKind kind, bool form_b, int32_t item) -> const char* {
    switch (kind) {
      case kKindAccessory:
        return GetWeaponName(static_cast<uint32_t>(item));
      case kKindSkill: {
        if (item < 0) return none;
        char label[8];
        // Character 3 gives "n03", or "g03" for the second form; the item is then the index within
        // that label.
        std::snprintf(label, sizeof label, "%c%02d", form_b ? 'g' : 'n',
                      ValidCharacter(s.character) ? s.character : 0);
        const char* name = GetTextByLabel(kTextMenu, label, item);
        if (name == nullptr) return nullptr;
        // Skill names are held to 31 bytes.
        skill_name[0] = '\0';
        AppendWholeChars(skill_name, sizeof skill_name, name);
        return skill_name;
      }
      default:
        return GetText(kTextBuki, static_cast<uint32_t>(item), 0);
    }
  };

  const int rows = s.page == kEquipPage ? kEquipRows : kSkillRows;
  for (int row = 0; row < rows; ++row) {
    // The same step from row to node as in DrawRowWindows, so the text lands in its own window.
    const int node = s.page == kEquipPage ? row : (row < 3 ? row : row + 3);
    const bool form_b = IsFormBRow(row);
    const int32_t field = RowField(s.current[form_b ? 1 : 0], row);
    // The text node's pose inside the first small window is carried to the row's node, which gives
    // the text the same place in its window on each row.
    const Matrix44 where = Combined(s.poses[kNodeRowText], s.poses[kNodeEq0 + node]);
    DrawFitted(item_text(GetRowKind(row), form_b, field), where, kRowTextScale, kRowTextScale, 1.0f, 1.0f,
               1.0f, kTextFlags);
  }
  if (s.list_open == 0) return;
  const bool form_b = IsFormBRow(s.row);
  const Matrix44& text_node =
      s.poses[static_cast<int>(form_b ? kNodeListB : kNodeListA) + static_cast<int>(kListText)];
  // List items take their size from the list's text node, while the rows above use the fixed
  // kRowTextScale.
  const float sx = AxisLength(text_node.r[0]);
  const float sy = AxisLength(text_node.r[1]);
  for (int k = 0; k < visible_items_; ++k) {
    const int item = s.first_visible + k;
    // Keeps ListItem within the list if it has become shorter since the places were computed.
    if (item >= ListCount()) break;
    const char* text = item_text(GetRowKind(s.row), form_b, ListItem(item));
    // An item without a text shows the none label here; a row above without one draws nothing.
    DrawFitted(text != nullptr ? text : none, item_places_[k], sx, sy, 1.0f, 1.0f, 1.0f, kTextFlags);
  }
}

void CSetupMenuSetup::Draw() {
  const State& s = state_;
  const bool running = s.step == kStepRunning;
  const bool list_open = s.list_open != 0;
  const bool form_b = IsFormBRow(s.row);
  const Matrix44& view = layer_.GetView();
  const Matrix44& projection = layer_.GetProjection();
  // DrawFitted adds to these records, so they start afresh with each Draw.
  drawn_text_count_ = 0;

  // The layer's rows keep no depth, so the view's figure shows over the
  // background and everything after it over the figure.
  SetZWrite(false);
  layer_.DrawRow(kRowBackground);
  // Portraits, row windows, cursors, icons, numbers and texts wait for the running step, as their
  // node places settle with the opening clips.
  if (running) DrawPortraits();
  if (s.in_stage == 0) {
    ViewerStage::Draw();
    // Set again, so that the rows below do not write depth whatever state the stage's drawing has
    // left.
    SetZWrite(false);
    GetMenuHooks().draw_cross_fade();
  }
  layer_.DrawRow(kRowMain);
  if (running && list_open) {
    layer_.DrawRowModel(form_b ? kRowListB : kRowListA, &s.poses[form_b ? kNodeChangeWin1 : kNodeChangeWin0]);
  }
  // Inside a stage the change arrows need a second party member to switch to, so both first party
  // entries have to be filled.
  const bool party_pair = GetPartySize() >= 2 && s.party_indices[0] >= 0 && s.party_indices[1] >= 0;
  if (ViewerStage::IsIdle() && (s.in_stage == 0 || party_pair)) {
    layer_.DrawRowModel(kRowNext, &s.poses[kNodeRight]);
    layer_.DrawRowModel(kRowPrev, &s.poses[kNodeLeft]);
  }
  if (running) {
    DrawRowWindows();
    if (!list_open) {
      // The cursor follows the row-to-node step of the windows, and a row outside the nodes shows
      // no cursor.
      const int node = s.page == kEquipPage ? s.row : (s.row < 3 ? s.row : s.row + 3);
      if (node >= 0 && node < kEquipRows) layer_.DrawRowModel(kRowCursor, &s.poses[kNodeEq0 + node]);
    } else if (visible_items_ > 0) {
      layer_.DrawRowModel(kRowListCursor, &list_cursor_place_);
    }
  }
  if (list_open) {
    for (int k = 0; k < visible_items_; ++k) {
      // The one header icon model is drawn again for each visible item, 16 units left of its text.
      const Matrix44 at = MovedBy(item_places_[k], -kHeaderIconLeft, 0.0f);
      layer_.DrawRowModel(kRowHeaderIcon, &at);
    }
    if (arrows_shown_) {
      // Translation takes the point alone, so the arrow does not inherit the scale or rotation of
      // the list's nodes.
      up_.SetWorldMatrix(Translation(arrow_places_[0]));
      up_.Draw(view, projection);
      down_.SetWorldMatrix(Translation(arrow_places_[1]));
      down_.Draw(view, projection);
    }
  }
  if (running) {
    if (s.page == kEquipPage) {
      for (int row = 0; row < kEquipRows; ++row)
        layer_.DrawRowModel(kRowIcon0 + row, &s.poses[kNodeEq0 + row]);
    } else {
      for (int row = 0; row < kSkillRows; ++row) {
        const int node = row < 3 ? row : row + 3;
        // Smaller icons at the same places: the scaling goes before the
        // node's matrix, so the node's translation is kept.
        Matrix44 scale;
        SetUniformScalingMatrix(&scale, kSkillIconScale);
        const Matrix44 at = Combined(scale, s.poses[kNodeEq0 + node]);
        // Taken by node, to match the icon rows 0 to 2 and 6 to 8 that UpdateIcons fills on the
        // skill page.
        layer_.DrawRowModel(kRowIcon0 + node, &at);
      }
    }
    // Selected before the numbers and texts, because DrawFitted measures a text as well as drawing
    // it.
    SelectFont(0);
    DrawStatus();
    DrawTexts();
  }
  GetHelpWin()->Draw(view, projection);
  // Depth writing is switched on again for whatever is drawn after the page.
  SetZWrite(true);
}
