/*
 * Edits a private copy of seven content-pack switches: Open fills the copy, ReadInput changes it,
 * and Close alone writes it back and asks for the save. SetLayout looks the rows' bones up by
 * name, and PostUpdate scales those bones each frame from the cursor, the switches and the
 * presence flags. Presence also decides which meshes Draw greys, through the tables
 * FillColourTables builds. The open flag gates input, posing and drawing; it outlives Close until
 * the closing clip has ended, so the list stays on screen while it goes out.
 */
#include "front/control_dlc.h"

#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/save/content_packs.h"
#include "game/save/save_requests.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/model/rmd.h"
#include "graphics/renderer.h"
#include "sound/sound_front.h"
#include "system/name_hash.h"
#include "system/system_settings.h"
#include "system/vector_math.h"
#include "ui/pointer.h"

namespace {

constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kRight = 0x8;
// The settings record's part of the system data.
constexpr int kSettingsPart = 1;
constexpr const char* kDescriptionLabel = "DLC_CONTENTS";
// The arrows' in and out clips.
constexpr int kArrowsIn = 0, kArrowsOut = 2;

constexpr const char* kPackIds[CControlDLC::kRows] = {
    "ACTIONQUORVALE01", "ACTIONQUORVALE02", "ACTIONQUORVALE03", "ACTIONQUORVALE04",
    "ACTIONQUORVALE05", "ACTIONQUORVALE06", "ACTIONQUORVALE07"};
// Rows 0..6 switched on, then rows 0..6 switched off.
constexpr const char* kSwitchRects[2 * CControlDLC::kRows] = {
    "btn_on01",  "btn_on02",  "btn_on03",  "btn_on04",  "btn_on05",  "btn_on06",  "btn_on07",
    "btn_off01", "btn_off02", "btn_off03", "btn_off04", "btn_off05", "btn_off06", "btn_off07"};

// Every mesh of the colour draw in group 0, which is shown.
constexpr int8_t kAllMeshesGroup[CControlDLC::kMeshTable] = {};
constexpr uint8_t kGroupShown[1] = {1};

// Bones serve as show and hide switches here: scale 1 leaves what hangs on the bone as it is,
// scale 0 shrinks it to nothing. A bone the layout did not have is -1 and is passed over.
void SetBoneScale(ModelInstance* model, int bone, float scale) {
  if (bone < 0) return;
  Matrix44 m;
  SetUniformScalingMatrix(&m, scale);
  model->SetOffsetMatrix(bone, m);
}

}  // namespace

int CControlDLC::GetRowBone(int kind, int row) const {
  if (!ValidRow(row)) return -1;
  switch (kind) {
    case 0:
      return cursor_bones_[row];
    case 1:
      return select_bones_[row];
    case 2:
      return on_shade_bones_[row];
    case 3:
      return off_shade_bones_[row];
    default:
      return -1;
  }
}

// Must run again whenever present_ changes, since Draw reads only these tables.
void CControlDLC::FillColourTables() {
  for (int8_t& c : colour_table_) c = 1;
  colour_table_[0] = 0;
  for (int mesh = 0; mesh < kMeshTable; ++mesh) {
    // Mesh 15 gives row 0 and mesh 21 row 6; meshes 14 and 22 give -1 and 7, which ValidRow turns
    // down before present_ is read. With only row 2 absent, mesh 17 alone gets index 1.
    const int row = mesh - kFirstRowMesh;
    mesh_colour_index_[mesh] = ValidRow(row) && present_[row] == 0 ? 1 : 0;
  }
}

void CControlDLC::Reset() {
  CMenuBaseUi::Reset();
  arrows_.Init();
  text_window_.Init();
  for (int i = 0; i < kRows; ++i) {
    cursor_bones_[i] = select_bones_[i] = on_shade_bones_[i] = off_shade_bones_[i] = -1;
    present_[i] = 0;
    switches_[i] = 0;
  }
  cursor_ = 0;
  open_ = 0;
  // Comes after present_ is cleared, so until Open reads the packs every row counts as absent.
  FillColourTables();
}

void CControlDLC::Release() {
  CMenuBaseUi::Release();
  arrows_.Release();
  text_window_.Release();
  open_ = 0;
}

void CControlDLC::Update(float dt) {
  CMenuBaseUi::Update(dt);
  arrows_.Update(dt);
  text_window_.Update(dt);
}

void CControlDLC::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  text_window_.SetLayout(package, "WIN_DLC");
  // Without a model all the bones become -1, which also drops those of an earlier layout. Bone
  // numbers start at 00 but pack names at 01: row 0 pairs "j_cur_00" with "ACTIONQUORVALE01".
  const bool has_model = GetModel(0) != nullptr;
  for (int i = 0; i < kRows; ++i) {
    char bone[24];
    std::snprintf(bone, sizeof bone, "j_cur_%02d", i);
    cursor_bones_[i] = has_model ? FindBone(0, bone) : -1;
    std::snprintf(bone, sizeof bone, "j_select_%02d", i);
    select_bones_[i] = has_model ? FindBone(0, bone) : -1;
    std::snprintf(bone, sizeof bone, "j_sl_on_%02d_s", i);
    on_shade_bones_[i] = has_model ? FindBone(0, bone) : -1;
    std::snprintf(bone, sizeof bone, "j_sl_off_%02d_s", i);
    off_shade_bones_[i] = has_model ? FindBone(0, bone) : -1;
  }
}

bool CControlDLC::Open() {
  // Taken before any switch is stored, as Close's StartIfChanged needs the earlier record to
  // compare with.
  GetSysSaveRequest()->Prepare(kSettingsPart);
  cursor_ = 0;
  open_ = 1;
  if (const char* text = GetGameText(kDescriptionLabel, 0)) text_window_.SetText(text);
  for (int i = 0; i < kRows; ++i) present_[i] = IsContentPackRegistered(HashName(kPackIds[i])) ? 1 : 0;
  // Needs the presence flags read just above.
  FillColourTables();
  PlayOpenClip();
  arrows_.PlayAnim(0, kArrowsIn, 1.0f, -1);
  text_window_.Open();
  for (int i = 0; i < kRows; ++i) switches_[i] = IsDlcPackSwitchOn(i) ? 1 : 0;
  return true;
}

bool CControlDLC::Close() {
  const bool closing = PlayCloseClip();
  arrows_.PlayAnim(0, kArrowsOut, 1.0f, -1);
  text_window_.Close();
  // Every row is stored, absent ones too, and before StartIfChanged, which would otherwise miss
  // the edits. The open flag is left to PostUpdate.
  for (int i = 0; i < kRows; ++i) SetDlcPackSwitch(i, switches_[i]);
  GetSysSaveRequest()->StartIfChanged();
  return closing;
}

// Handles at most one action a frame, in the order cancel, click, up, down, toggle. Cancel needs a
// fresh press, while moving and toggling also follow the held button's repeat.
void CControlDLC::ReadInput() {
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((pressed & kCancel) != 0) {
    PlaySeCancel(nullptr, 0);
    Close();
    return;
  }
  const int before = cursor_;
  if (const int hit = PointerHitClick(kPointerScreen, kSwitchRects, 2 * kRows, nullptr); hit >= 0) {
    // A click sets the switch whether the pack is there or not.
    const bool on = hit < kRows;
    // Hits 0..6 are the "on" rectangles and 7..13 the "off" ones: hit 9 moves the cursor to row 2
    // and switches it off.
    cursor_ = on ? hit : hit - kRows;
    switches_[cursor_] = on ? 1 : 0;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & kUp) != 0) {
    // Wraps round: up from row 0 goes to row 6, and down from row 6 to row 0.
    cursor_ = cursor_ == 0 ? kRows - 1 : cursor_ - 1;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & kDown) != 0) {
    cursor_ = cursor_ == kRows - 1 ? 0 : cursor_ + 1;
    PlaySeCursor(nullptr, 0);
  } else if ((repeat & (kLeft | kRight)) != 0 && present_[cursor_] != 0) {
    // Left and right do the same thing: either one flips the switch.
    switches_[cursor_] = switches_[cursor_] != 0 ? 0 : 1;
    PlaySeCursor(nullptr, 0);
  }
  // The text is set only when the row changed; a row without a text keeps the one shown before.
  if (cursor_ != before) {
    if (const char* text = GetGameText(kDescriptionLabel, cursor_)) text_window_.SetText(text);
  }
}

void CControlDLC::PoseRows() {
  ModelInstance* model = GetModel(0);
  if (model == nullptr) return;
  for (int i = 0; i < kRows; ++i) {
    SetBoneScale(model, select_bones_[i], i == cursor_ ? 1.0f : 0.0f);
    const bool absent = present_[i] == 0;
    const bool on = switches_[i] != 0;
    // A shade covers the choice that is not in force: a present row switched on has its on-shade
    // at 0 and its off-shade at 1. An absent row has both at 1, whatever its switch holds.
    SetBoneScale(model, on_shade_bones_[i], absent || !on ? 1.0f : 0.0f);
    SetBoneScale(model, off_shade_bones_[i], absent || on ? 1.0f : 0.0f);
  }
  if (const Matrix44* at = model->GetBoneMatrix(cursor_bones_[cursor_])) {
    // Row 3 of the matrix is the bone's translation, so the arrows follow the cursor's row. If
    // there is no matrix they stay where they were.
    Float4 position = at->r[3];
    position.w = 1.0f;
    arrows_.SetPosition(position);
  }
}

void CControlDLC::PostUpdate() {
  if (open_ != 0) {
    // Input counts only in the loop clip, so presses during the opening and closing clips do
    // nothing.
    if (IsInLoopClip()) ReadInput();
    PoseRows();
    // Tested after the input, so a Close made this frame has already started its clip.
    if (!IsAnimPlaying()) open_ = 0;
  }
  CMenuBaseUi::PostUpdate();
  arrows_.Move();
  text_window_.Move();
}

void CControlDLC::Draw(const Matrix44& view, const Matrix44& projection) {
  if (open_ == 0) return;
  SetShaderKind(0);
  SetBlendMode(1);
  const SpriteRect veil{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, kVeil};
  // The veil is drawn before the models so that it darkens the title and not the list.
  DrawSprite(&veil, 0.0f);
  SetShaderKind(3);

  Matrix44 world;
  GetWorldMatrix(&world);
  const Float4 grey{kGrey, kGrey, kGrey, 1.0f};
  for (int i = 0; i < GetEntryCount(); ++i) {
    ModelInstance* model = GetModel(i);
    if (model == nullptr || !model->HasModel()) continue;
    // The tables cover 50 meshes; a model with more is drawn uncoloured
    // rather than read past them.
    if (model->GetModel()->GetMeshCount() <= kMeshTable) {
      model->DrawWithMeshColours(view, projection, world, kAllMeshesGroup, kGroupShown, colour_table_,
                                 mesh_colour_index_, &grey, &grey, 0, true);
    } else {
      model->DrawAllMeshes(view, projection, world, nullptr, nullptr, 0, true);
    }
    // The request is met after this entry's draw call and then cleared, so it acts once. An entry
    // skipped above for want of a model keeps its request.
    if (i < kShowRequests && GetShowRequest(i) != 0) {
      SetModelVisible(i, true);
      SetShowRequest(i, 0);
    }
  }
  DrawWithCommonCamera(&arrows_);
  text_window_.Draw(view, projection);
}
