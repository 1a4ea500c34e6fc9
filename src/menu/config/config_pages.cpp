/*
 * Runs the pages of a settings menu: one shared base moves the cursor, reads pad and pointer, asks
 * before restoring defaults and draws, while each page adds a shape table and a few hooks.
 * HandleInput turns a button or a pointer hit into a row move, step, click or hold; the hooks
 * write straight to the global settings and report whether something changed. No setting is cached
 * here: PostUpdate reads the settings back and scales model bones to show them. Rect and node
 * tables are matched by position, so their order is part of the logic. Reset forgets the bones, so
 * SetLayout has to follow it.
 */
#include "menu/config/config_pages.h"

#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "system/system_settings.h"
#include "system/vector_math.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"

namespace {

// Directions are tested against the repeating button word, decide and cancel against the newly
// pressed one.
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kRight = 0x8;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kDecide = 0x400;
// Holds "j_select_" plus the longest int that "%02d" can print and the terminator: 9 + 11 + 1 = 21
// bytes.
constexpr int kNodeNameBytes = 24;
// Size of the hold result array on HandleInput's stack; the rect count is clamped to it. The
// longest table has 14 entries.
constexpr int kMaxRects = 32;

// Every mesh of the colour draw in group 0, which is shown.
constexpr int8_t kAllMeshesGroup[CConfigPageUi::kMaxMeshes] = {};
constexpr uint8_t kGroupShown[1] = {1};

const char* Text(const char* label, int n) { return GetGameText(label, n); }

// The four volumes of the sound page, by row.
int (*const kVolumeGet[4])() = {GetMusicVolume, GetEffectVolume, GetVoiceVolume, GetMovieVolume};
// Same order as kVolumeGet. The tables are indexed by cursor row, by rect number and by gauge node
// alike, so rows, rects 0 to 3 and nodes 0 to 3 must all keep this order.
void (*const kVolumeSet[4])(int) = {SetMusicVolume, SetEffectVolume, SetVoiceVolume, SetMovieVolume};

// The game page's four switches, by row.
bool (*const kSwitchGet[4])() = {IsDamageNumbersShown, IsHpGaugeShown, IsMiniMapShown, IsSubtitlesShown};
// Must stay parallel to kSwitchGet: a toggle reads through one table and writes through the other
// at the same index.
void (*const kSwitchSet[4])(uint8_t) = {SetDamageNumbersShown, SetHpGaugeShown, SetMiniMapShown,
                                        SetSubtitlesShown};

// The second modulo is needed because % keeps the sign in C++: Wrap(-1, 3) is (-1 + 3) % 3 = 2,
// and Wrap(3, 3) is 0.
int Wrap(int value, int count) { return ((value % count) + count) % count; }

// A bounded step of a 0..100 value; false at the limit.
bool StepPercent(int (*get)(), void (*set)(int), int direction) {
  const int next = get() + direction;
  // The value is refused rather than clamped: at 100 a step of 1 gives 101, nothing is written,
  // and the false result keeps the caller from playing a sound or applying settings.
  if (next < 0 || next > 100) return false;
  set(next);
  return true;
}

// Reports false for an unchanged value, so a pointer resting on a gauge does not replay the sound
// and reapply the settings every frame. The range is not checked here; HandleInput clamps before
// the call.
bool SetPercent(int (*get)(), void (*set)(int), int value) {
  if (value == get()) return false;
  set(value);
  return true;
}

// ------------------------------------------------------------ page shapes

constexpr const char* kSoundCamRects[] = {"bgm_vol_bar", "se_vol_bar",    "voice_vol_bar", "movie_vol_bar",
                                          "lang_en",     "lang_jp",       "camud_stand",   "camud_inver",
                                          "camlr_stand", "camlr_inver",   "camsp_slow",    "camsp_normal",
                                          "camsp_fast",  "default_button"};
// On and off alternate, so ClickRect finds the switch as n / 2 and "on" as an even n. As in each
// rect table, the reset button stands last, because HandleInput takes the final rect for it.
constexpr const char* kGameRects[] = {"btn_on01",     "btn_off01",     "btn_on02",     "btn_off02",
                                      "btn_on03",     "btn_off03",     "btn_on04",     "btn_off04",
                                      "msgdisp_slow", "msgdisp_avg",   "msgdisp_fast", "msgdisp_all",
                                      "msgauto_bar",  "default_button"};
// Rects 2 to 4 stand in the order of display modes 0 to 2, which lets ClickRect use n - 2 as the
// mode.
constexpr const char* kVideoRects[] = {"reso_lbutton", "reso_rbutton",  "fullsc_window",
                                       "fullsc_full",  "fullsc_border", "default_button"};
constexpr const char* kDeviceRects[] = {"contoroll_pad", "contoroll_key", "default_button"};

// Takes the array by reference so that its length is deduced; a plain pointer would not compile.
template <size_t N>
constexpr int Count(const char* const (&)[N]) {
  return static_cast<int>(N);
}

// With nine rows the reset row is number 8, so the numbered lookup already finds j_cur_08. The
// shorter pages set the flag that looks this bone up separately.
constexpr ConfigPageShape kSoundCamShape = {9,   49, 48, 8, 9, false, kSoundCamRects, Count(kSoundCamRects),
                                            true};
constexpr ConfigPageShape kGameShape = {7, 46, 45, 6, 6, true, kGameRects, Count(kGameRects), true};
constexpr ConfigPageShape kVideoShape = {3, 16, 15, 2, 2, true, kVideoRects, Count(kVideoRects), false};
// No gauges here, so HandleInput skips the hold test for this page.
constexpr ConfigPageShape kDeviceShape = {2, 9, 8, 1, 1, true, kDeviceRects, Count(kDeviceRects), false};

// PoseNodes addresses these by index: 0 to 3 gauges, 4 and 5 language, 6 and 7 vertical camera, 8
// and 9 horizontal camera, 10 to 12 camera speed.
constexpr const char* kSoundCamNodes[] = {
    "j_gauge_00",      "j_gauge_01",         "j_gauge_02",         "j_gauge_03",         "j_sl_eng_00_s",
    "j_sl_japan_00_s", "j_sl_standard_00_s", "j_sl_inverted_00_s", "j_sl_standard_01_s", "j_sl_inverted_01_s",
    "j_sl_slow_s",     "j_sl_normal_s",      "j_sl_fast_s"};
// Unlike the rects, the four "on" markers come first and the four "off" markers after them: switch
// i uses nodes 1 + i and 5 + i.
constexpr const char* kGameNodes[] = {"j_gauge_00",    "j_sl_on_00_s",  "j_sl_on_01_s",  "j_sl_on_02_s",
                                      "j_sl_on_03_s",  "j_sl_off_00_s", "j_sl_off_01_s", "j_sl_off_02_s",
                                      "j_sl_off_03_s", "j_sl_slow_s",   "j_sl_avg_s",    "j_sl_fast_s",
                                      "j_sl_all_s"};
// Nodes 0 and 1 only anchor the two arrow widgets. The mode markers are not in mode order: full is
// mode 1, window mode 0, border mode 2.
constexpr const char* kVideoNodes[] = {"j_cur_l",        "j_cur_r",          "j_sl_reso_00_s",
                                       "j_sl_full_00_s", "j_sl_window_00_s", "j_sl_border_00_s"};
constexpr const char* kDeviceNodes[] = {"j_sl_gamepad_00_s", "j_sl_keyboard_00_s"};

// An index outside the table gives null, which SetLayout stores as bone -1.
template <size_t N>
const char* NodeName(const char* const (&names)[N], int n) {
  return n >= 0 && n < static_cast<int>(N) ? names[n] : nullptr;
}

}  // namespace

// ============================================================ shared bodies

CConfigPageUi::CConfigPageUi(const ConfigPageShape& shape) : shape_(shape) {
  // -1 stands for "no bone". ScaleNode and PlaceAtNode ignore it, so a page can be updated before
  // a layout has been set.
  for (int32_t& n : select_nodes_) n = -1;
  for (int32_t& n : cursor_nodes_) n = -1;
  for (int32_t& n : extra_nodes_) n = -1;
}

void CConfigPageUi::Reset() {
  CMenuBaseUi::Reset();
  row_arrow_.Init();
  window_.Init();
  for (int32_t& n : select_nodes_) n = -1;
  for (int32_t& n : cursor_nodes_) n = -1;
  for (int32_t& n : extra_nodes_) n = -1;
  question_ = 0;
  cursor_ = 0;
  for (int i = 0; i < kMaxMeshes; ++i) colour_choice_[i] = i == 0 ? 0 : 1;
  for (int8_t& g : mesh_groups_) g = 0;
  // The reset button's mesh starts in group 1 while the others are in group 0; PostUpdate moves it
  // to 0 when the cursor reaches the reset row.
  SetMeshGroup(shape_.reset_mesh, 1);
  // Comes after question_ and cursor_ are cleared, since both decide which text is shown.
  RefreshHelp();
}

void CConfigPageUi::Release() {
  CMenuBaseUi::Release();
  row_arrow_.Release();
  window_.Release();
}

void CConfigPageUi::Update(float dt) {
  CMenuBaseUi::Update(dt);
  row_arrow_.Update(dt);
  window_.Update(dt);
}

void CConfigPageUi::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  // The arrow stands at the current row; its world matrix follows in its
  // own Move.
  PlaceAtNode(&row_arrow_, ArrowNode());
  row_arrow_.Move();
  window_.Move();
  const int lit = LitMarker();
  // Markers are switched by scale: the row named by LitMarker gets 1 and the others 0. If it names
  // no row in range, all of them are hidden.
  for (int row = 0; row < shape_.select_nodes && row < kMaxRows; ++row) {
    ScaleNode(select_nodes_[row], row == lit ? 1.0f : 0.0f);
  }
  // The page hook reads the current settings each time, so a setting changed elsewhere shows up
  // without any notice to this page.
  PoseNodes();
  SetMeshGroup(shape_.reset_mesh, cursor_ == GetResetRow() ? 0 : 1);
}

void CConfigPageUi::Draw(const Matrix44& view, const Matrix44& projection) {
  Matrix44 world;
  GetWorldMatrix(&world);
  const Float4 grey{kGrey, kGrey, kGrey, 1.0f};
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (!PartHasModel(i)) continue;
    // A show request works once: it makes the part visible and is cleared, so a later hide is not
    // undone on the next draw.
    if (i < kShowRequests && GetShowRequest(i) != 0) {
      SetModelVisible(i, true);
      SetShowRequest(i, 0);
    }
    ModelInstance* model = GetModel(i);
    // The tables cover kMaxMeshes meshes; a bigger model is drawn plain
    // rather than read past them.
    if (model->GetModel()->GetMeshCount() <= kMaxMeshes) {
      model->DrawWithMeshColours(view, projection, world, kAllMeshesGroup, kGroupShown, colour_choice_,
                                 mesh_groups_, &grey, &grey, 0, true);
    } else {
      model->DrawAllMeshes(view, projection, world, nullptr, nullptr, 0, true);
    }
  }
  // The arrow and the extras appear only in the loop clip, not while another clip of the page is
  // playing. An arrow with no node has no place to stand and is not drawn.
  if (IsInLoopClip()) {
    if (ArrowNode() >= 0) DrawWithCommonCamera(&row_arrow_);
    DrawExtras();
  }
  window_.Draw(view, projection);
}

// Restores the page's default settings and applies them; no animation is touched.
// PollResetQuestion calls it after a yes.
void CConfigPageUi::ResetAnim() {
  ResetSettings();
  ApplyChange();
}

void CConfigPageUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  // A page's clips are its motions alone.
  for (ClipTableEntry& clip : clips_) {
    clip.material_animation = nullptr;
    clip.material_animation_size = 0;
  }
  row_arrow_.SetCommonLayout();
  window_.SetLayout(package, kWindowLayout);
  // Without a model every node below is stored as -1, which also clears bones found for an earlier
  // layout.
  const bool has_model = PartHasModel(0);
  char node[kNodeNameBytes];
  for (int row = 0; row < kMaxRows; ++row) {
    select_nodes_[row] = cursor_nodes_[row] = -1;
    if (!has_model) continue;
    // Bone names carry the two-digit row number, so row 3 looks for "j_select_03". Rows past the
    // shape's count keep the -1 set above.
    if (row < shape_.select_nodes) {
      std::snprintf(node, sizeof node, "j_select_%02d", row);
      select_nodes_[row] = FindBone(0, node);
    }
    if (row < shape_.cursor_nodes) {
      std::snprintf(node, sizeof node, "j_cur_%02d", row);
      cursor_nodes_[row] = FindBone(0, node);
    }
  }
  // On these pages the reset row's bone is numbered 8 whatever the row's own number; on the game
  // page row 6 uses it. This has to follow the loop, which would otherwise write -1 over it.
  if (has_model && shape_.reset_cursor_08 && GetResetRow() < kMaxRows) {
    cursor_nodes_[GetResetRow()] = FindBone(0, "j_cur_08");
  }
  // Runs over the whole array, not just the page's names, so that unused entries end up as -1.
  for (int n = 0; n < kMaxExtraNodes; ++n) {
    const char* extra = n < ExtraNodeCount() ? ExtraNodeName(n) : nullptr;
    extra_nodes_[n] = has_model && extra != nullptr ? FindBone(0, extra) : -1;
  }
}

void CConfigPageUi::OpenPage() {
  Open();
  // The arrow plays its clip 0 on opening and its clip 2 in ClosePage.
  row_arrow_.PlayAnim(0, 0, 1.0f, -1);
  window_.Open();
  OpenExtras();
  RefreshHelp();
}

void CConfigPageUi::ClosePage() {
  Close();
  row_arrow_.PlayAnim(0, 2, 1.0f, -1);
  window_.Close();
  CloseExtras();
}

// True means the question owns the input for this frame. That includes the frame in which the
// window closes, so the press that answered it cannot also act on the page.
bool CConfigPageUi::PollResetQuestion() {
  if (question_ != 1) return false;
  if (IsMessageWinClosed()) {
    // Only answer 1 restores the defaults; any other answer just ends the question. The help text
    // is refreshed afterwards because the row's text may depend on the restored values.
    if (GetMessageWinAnswer() == 1) ResetAnim();
    question_ = 0;
    RefreshHelp();
  }
  return true;
}

// Wraps at both ends: with the reset row at 8, down from 8 gives 0 and up from 0 gives 8.
int CConfigPageUi::NextRow(int direction) const {
  if (direction > 0) return cursor_ >= GetResetRow() ? 0 : cursor_ + 1;
  return cursor_ <= 0 ? GetResetRow() : cursor_ - 1;
}

// A pointer hit of any kind takes the frame and the buttons are then ignored; otherwise decide
// comes first, then down, up, right and left. Returns true only if the cursor or a setting
// changed, so opening the question does not count by itself.
bool CConfigPageUi::HandleInput() {
  if (PollResetQuestion()) return false;
  const uint32_t repeat = GetMenuButtonsRepeat();
  const uint32_t pressed = GetMenuButtonsPressed();
  const int count = shape_.rect_count < kMaxRects ? shape_.rect_count : kMaxRects;
  const int reset_rect = count - 1;
  RectOverlapResult held_at[kMaxRects] = {};
  // The pointer moves no cursor in a frame with decide or cancel.
  const int moved = (pressed & (kDecide | kCancel)) == 0
                        ? PointerHitMove(kPointerScreen, shape_.rects, count, nullptr)
                        : -1;
  const int clicked = PointerHitClick(kPointerScreen, shape_.rects, count, nullptr);
  const int held = shape_.has_gauges ? PointerHitHold(kPointerScreen, shape_.rects, count, held_at) : -1;

  bool cursor_moved = false;
  bool setting_changed = false;
  if (moved >= 0 || clicked >= 0 || held >= 0) {
    // The cursor follows the pointer before the click is handled, so the help text refreshed below
    // belongs to the row under the pointer.
    if (moved >= 0) cursor_moved = MoveCursorTo(RectRow(moved));
    if (clicked == reset_rect) {
      AskResetQuestion();
    } else if (clicked >= 0) {
      setting_changed = ClickRect(clicked);
    }
    if (held >= 0 && held != reset_rect) {
      // Turns the horizontal fraction within the bar into a whole percent; the 0.005 is half a
      // percent, so truncation rounds to nearest. 0.346 becomes 35.1 and then 35, while 0.344
      // becomes 34.9 and then 34. The clamp covers positions beyond the ends.
      int value = static_cast<int>((held_at[held].left + 0.005f) * 100.0f);
      value = value < 0 ? 0 : (value > 100 ? 100 : value);
      // HoldRect stands first so that it runs even when the click has already changed something;
      // the other way round, || would skip it.
      setting_changed = HoldRect(held, value) || setting_changed;
    }
  } else if ((pressed & kDecide) != 0) {
    // Decide acts on the reset row alone. On other rows it does nothing, and it also shuts out the
    // directions for this frame.
    if (cursor_ == GetResetRow()) AskResetQuestion();
  } else if ((repeat & kDown) != 0) {
    cursor_moved = MoveCursorTo(NextRow(1));
  } else if ((repeat & kUp) != 0) {
    cursor_moved = MoveCursorTo(NextRow(-1));
  } else if ((repeat & kRight) != 0) {
    setting_changed = StepRow(1);
  } else if ((repeat & kLeft) != 0) {
    setting_changed = StepRow(-1);
  }
  if (!cursor_moved && !setting_changed) return false;
  // Needed after a setting change as well as a cursor move, since texts such as the volume help
  // depend on the value. One sound covers both kinds of change.
  RefreshHelp();
  PlaySeCursor(nullptr, 0);
  // Settings are applied once per frame, after every setter has run, and not for a mere cursor
  // move.
  if (setting_changed) ApplyChange();
  return true;
}

void CConfigPageUi::RefreshHelp() {
  // The help window is blank while the question is open and on the reset row, which has no text of
  // its own.
  if (question_ != 0 || cursor_ == GetResetRow()) {
    window_.SetText("");
    return;
  }
  window_.SetText(RowHelp(cursor_));
}

const char* CConfigPageUi::ResetQuestionText() const { return Text("KX_CONFIG_RESET_WIN", 0); }

// A mesh outside the page's count or the array reads as group 0.
uint8_t CConfigPageUi::GetMeshGroup(int mesh) const {
  return mesh >= 0 && mesh < shape_.meshes && mesh < kMaxMeshes ? static_cast<uint8_t>(mesh_groups_[mesh])
                                                                : 0;
}

int CConfigPageUi::GetSelectNode(int row) const {
  return row >= 0 && row < kMaxRows ? select_nodes_[row] : -1;
}

int CConfigPageUi::GetCursorNode(int row) const {
  return row >= 0 && row < kMaxRows ? cursor_nodes_[row] : -1;
}

// Replaces the bone's offset with a pure scale. Unresolved nodes and indices past the model's
// bones are skipped, so callers can pass nodes without checking them.
void CConfigPageUi::ScaleNode(int node, float x, float y, float z) {
  if (node < 0 || !PartHasModel(0)) return;
  ModelInstance* model = GetModel(0);
  if (node >= model->GetBoneCount()) return;
  Matrix44 m;
  SetUniformScalingMatrix(&m, 1.0f);
  m.At(0, 0) = x;
  m.At(1, 1) = y;
  m.At(2, 2) = z;
  model->SetOffsetMatrix(node, m);
}

void CConfigPageUi::SetMeshGroup(int mesh, uint8_t group) {
  if (mesh >= 0 && mesh < kMaxMeshes) mesh_groups_[mesh] = static_cast<int8_t>(group);
}

void CConfigPageUi::PlaceAtNode(CMenuBaseUi* widget, int node) {
  if (widget == nullptr || node < 0 || !PartHasModel(0)) return;
  if (const Matrix44* m = GetModel(0)->GetBoneMatrix(node)) {
    // Row 3 of the bone matrix is its translation: the widget takes the position but not the
    // bone's rotation or scale.
    Float4 at = m->r[3];
    widget->SetPosition(at);
  }
}

// False for the current row, too. RectRow returns cursor_ for a rect it does not know, and such a
// hit ends here without a move or a sound.
bool CConfigPageUi::MoveCursorTo(int row) {
  if (row < 0 || row >= shape_.rows || row == cursor_) return false;
  cursor_ = row;
  return true;
}

void CConfigPageUi::AskResetQuestion() {
  SetMessageWinText(ResetQuestionText());
  SetMessageWinDefault(false);
  OpenMessageWin(kMessageWinYesNo);
  PlaySeDecide(nullptr, 0);
  // Has to be set before RefreshHelp, which blanks the help text on seeing it. From the next frame
  // on, PollResetQuestion waits for the answer.
  question_ = 1;
  RefreshHelp();
}

// ============================================================ tab 0

cConfigUi_SoundCam_Kalvex::cConfigUi_SoundCam_Kalvex() : CConfigPageUi(kSoundCamShape) {}

void cConfigUi_SoundCam_Kalvex::Reset() {
  language_lock_ = 0;
  const char* question = Text("KX_CONFIG_RESET_WIN", 0);
  const char* reason = Text("CONFIG_NG_LANG_DEFAULT", 0);
  // Joins question and reason on two lines for the locked case. Null texts are replaced because %s
  // must not be given null; a text too long for the buffer is cut but still terminated.
  std::snprintf(locked_question_, sizeof locked_question_, "%s\n%s", question != nullptr ? question : "",
                reason != nullptr ? reason : "");
  CConfigPageUi::Reset();
}

void cConfigUi_SoundCam_Kalvex::OpenPage(int language_lock) {
  // The lock is stored before the base opens the page, because the base refreshes the help text
  // and the language row's text depends on it.
  language_lock_ = language_lock != 0 ? 1 : 0;
  SetMeshGroup(kLanguageMesh, language_lock_);
  CConfigPageUi::OpenPage();
}

// Three bands: 0 to 35 gives 0, 36 to 65 gives 1, and 66 upwards gives 2.
int cConfigUi_SoundCam_Kalvex::VolumeHelpIndex(int volume) {
  if (volume < 36) return 0;
  return volume <= 65 ? 1 : 2;
}

int cConfigUi_SoundCam_Kalvex::ExtraNodeCount() const { return Count(kSoundCamNodes); }

const char* cConfigUi_SoundCam_Kalvex::ExtraNodeName(int n) const { return NodeName(kSoundCamNodes, n); }

void cConfigUi_SoundCam_Kalvex::PoseNodes() {
  // A gauge is its bone stretched along x: volume 40 gives a scale of 0.4, volume 0 an empty bar.
  for (int i = 0; i < 4; ++i)
    ScaleNode(ExtraNode(i), static_cast<float>(kVolumeGet[i]()) / 100.0f, 1.0f, 1.0f);
  const int language = GetVoiceLanguage();
  // While the language is locked neither marker is shown as chosen, whatever the current language
  // is.
  ShowChosen(ExtraNode(4), language_lock_ == 0 && language == 0);
  ShowChosen(ExtraNode(5), language_lock_ == 0 && language == 1);
  ShowChosen(ExtraNode(6), !IsCameraInvertY());
  ShowChosen(ExtraNode(7), IsCameraInvertY());
  ShowChosen(ExtraNode(8), !IsCameraInvertX());
  ShowChosen(ExtraNode(9), IsCameraInvertX());
  for (int speed = 0; speed < 3; ++speed) ShowChosen(ExtraNode(10 + speed), GetCameraSpeed() == speed);
}

// Silent when locked, which is what left and right get; ClickRect plays the error sound itself
// before it would come here.
bool cConfigUi_SoundCam_Kalvex::SetLanguage(int language) {
  if (language_lock_ != 0) return false;
  if (GetVoiceLanguage() == language) return false;
  SetVoiceLanguage(language);
  return true;
}

bool cConfigUi_SoundCam_Kalvex::StepRow(int direction) {
  switch (cursor_) {
    case kMusic:
    case kEffect:
    case kVoice:
    case kMovie:
      // cursor_ indexes the volume tables directly, which relies on these four rows being numbered
      // 0 to 3.
      return StepPercent(kVolumeGet[cursor_], kVolumeSet[cursor_], direction);
    case kLanguage:
      // With two languages the direction does not matter: either way selects the other one.
      return SetLanguage(GetVoiceLanguage() == 0 ? 1 : 0);
    case kCameraY:
      SetCameraInvertY(IsCameraInvertY() ? 0 : 1);
      return true;
    case kCameraX:
      SetCameraInvertX(IsCameraInvertX() ? 0 : 1);
      return true;
    case kCameraSpeed:
      // Speed wraps round instead of stopping: from 2 a step right gives 0, from 0 a step left
      // gives 2.
      SetCameraSpeed(Wrap(GetCameraSpeed() + direction, 3));
      return true;
    default:
      return false;
  }
}

bool cConfigUi_SoundCam_Kalvex::ClickRect(int n) {
  switch (n) {
    case 4:
    case 5:
      if (language_lock_ != 0) {
        PlaySeError(nullptr, 0);
        return false;
      }
      return SetLanguage(n - 4);
    case 6:
    case 7:
      // Rect 6 is standard and 7 inverted. Clicking the choice already in force returns false, so
      // neither sound nor apply follows.
      if (IsCameraInvertY() == (n == 7)) return false;
      SetCameraInvertY(n == 7 ? 1 : 0);
      return true;
    case 8:
    case 9:
      if (IsCameraInvertX() == (n == 9)) return false;
      SetCameraInvertX(n == 9 ? 1 : 0);
      return true;
    case 10:
    case 11:
    case 12:
      if (GetCameraSpeed() == n - 10) return false;
      SetCameraSpeed(n - 10);
      return true;
    default:  // the bars take holds, not clicks
      return false;
  }
}

int cConfigUi_SoundCam_Kalvex::RectRow(int n) const {
  // One row for each entry of kSoundCamRects. The bounds test uses that table's length, so a rect
  // added there needs an entry here.
  static constexpr int kRows[] = {kMusic,       kEffect,      kVoice,       kMovie,   kLanguage,
                                  kLanguage,    kCameraY,     kCameraY,     kCameraX, kCameraX,
                                  kCameraSpeed, kCameraSpeed, kCameraSpeed, kReset};
  return n >= 0 && n < Count(kSoundCamRects) ? kRows[n] : cursor_;
}

bool cConfigUi_SoundCam_Kalvex::HoldRect(int n, int value) {
  // For the gauges, rect number and row number are the same; other rects do not respond to a hold.
  if (n < kMusic || n > kMovie) return false;
  return SetPercent(kVolumeGet[n], kVolumeSet[n], value);
}

void cConfigUi_SoundCam_Kalvex::ApplyChange() { ApplySystemSettings(); }

// Only writes the defaults; ResetAnim applies them afterwards. A locked language is left as it is.
void cConfigUi_SoundCam_Kalvex::ResetSettings() {
  for (auto* set : kVolumeSet) set(100);
  if (language_lock_ == 0) SetVoiceLanguage(0);
  SetCameraInvertY(0);
  SetCameraInvertX(0);
  SetCameraSpeed(1);
}

const char* cConfigUi_SoundCam_Kalvex::RowHelp(int row) const {
  switch (row) {
    case kMusic:
    case kEffect:
    case kVoice:
    case kMovie:
      return Text("KX_CONFIG_SOUNDCAM_VOL", VolumeHelpIndex(kVolumeGet[row]()));
    case kLanguage:
      if (language_lock_ != 0) return Text("CONFIG_NG_LANG_CHANGE", 0);
      // The text order is the reverse of the language numbers: language 0 uses text 1, any other
      // uses text 0.
      return Text("KX_CONFIG_SOUNDCAM_LANG", GetVoiceLanguage() == 0 ? 1 : 0);
    case kCameraY:
      return Text("KX_CONFIG_SOUNDCAM_REVERSE", IsCameraInvertY() ? 1 : 0);
    case kCameraX:
      return Text("KX_CONFIG_SOUNDCAM_REVERSE", IsCameraInvertX() ? 1 : 0);
    case kCameraSpeed:
      return Text("KX_CONFIG_SOUNDCAM_CAMSPEED", GetCameraSpeed());
    default:
      return nullptr;
  }
}

const char* cConfigUi_SoundCam_Kalvex::ResetQuestionText() const {
  // The locked text adds the reason, since a reset then leaves the language alone.
  return language_lock_ != 0 ? locked_question_ : CConfigPageUi::ResetQuestionText();
}

// ============================================================ tab 1

cConfigUi_Game_Kalvex::cConfigUi_Game_Kalvex() : CConfigPageUi(kGameShape) {}

int cConfigUi_Game_Kalvex::ExtraNodeCount() const { return Count(kGameNodes); }

const char* cConfigUi_Game_Kalvex::ExtraNodeName(int n) const { return NodeName(kGameNodes, n); }

void cConfigUi_Game_Kalvex::PoseNodes() {
  ScaleNode(ExtraNode(0), static_cast<float>(GetMessageAuto()) / 100.0f, 1.0f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    // One of each pair is shown: for switch 2 that is node 3 when on or node 7 when off.
    const bool on = kSwitchGet[i]();
    ShowChosen(ExtraNode(1 + i), on);
    ShowChosen(ExtraNode(5 + i), !on);
  }
  for (int speed = 0; speed < 4; ++speed) ShowChosen(ExtraNode(9 + speed), GetMessageSpeed() == speed);
}

bool cConfigUi_Game_Kalvex::StepRow(int direction) {
  switch (cursor_) {
    case kDamage:
    case kHpGauge:
    case kMiniMap:
    case kSubtitles:
      // A switch has two states, so left and right both flip it.
      kSwitchSet[cursor_](kSwitchGet[cursor_]() ? 0 : 1);
      return true;
    case kMessageSpeed:
      SetMessageSpeed(Wrap(GetMessageSpeed() + direction, 4));
      return true;
    case kMessageAuto:
      return StepPercent(GetMessageAuto, SetMessageAuto, direction);
    default:
      return false;
  }
}

bool cConfigUi_Game_Kalvex::ClickRect(int n) {
  if (n >= 0 && n < 8) {
    // Rect 5, for example, gives row 2 and "off"; if that switch is already off, nothing happens.
    const int row = n / 2;
    const bool on = n % 2 == 0;
    if (kSwitchGet[row]() == on) return false;
    kSwitchSet[row](on ? 1 : 0);
    return true;
  }
  if (n >= 8 && n < 12) {
    if (GetMessageSpeed() == n - 8) return false;
    SetMessageSpeed(n - 8);
    return true;
  }
  return false;
}

int cConfigUi_Game_Kalvex::RectRow(int n) const {
  if (n >= 0 && n < 8) return n / 2;
  if (n >= 8 && n < 12) return kMessageSpeed;
  if (n == 12) return kMessageAuto;
  return n == 13 ? kReset : cursor_;
}

bool cConfigUi_Game_Kalvex::HoldRect(int n, int value) {
  // Rect 12 is the page's only gauge; && keeps a hold elsewhere from writing the value.
  return n == 12 && SetPercent(GetMessageAuto, SetMessageAuto, value);
}

void cConfigUi_Game_Kalvex::ResetSettings() {
  for (auto* set : kSwitchSet) set(1);
  SetMessageSpeed(0);
  SetMessageAuto(0);
}

const char* cConfigUi_Game_Kalvex::RowHelp(int row) const {
  static constexpr const char* kLabels[4] = {"KX_CONFIG_GAME_DMG", "KX_CONFIG_GAME_HP", "KX_CONFIG_GAME_MAP",
                                             "KX_CONFIG_GAME_SUBTITLE"};
  if (row >= kDamage && row <= kSubtitles) return Text(kLabels[row], 0);
  if (row == kMessageSpeed) return Text("KX_CONFIG_GAME_MSG_DISP", GetMessageSpeed());
  if (row == kMessageAuto) return Text("KX_CONFIG_GAME_MSG_AUTO", 0);
  return nullptr;
}

// ============================================================ tab 2

cConfigUi_Video_Kalvex::cConfigUi_Video_Kalvex() : CConfigPageUi(kVideoShape) {}

void cConfigUi_Video_Kalvex::Reset() {
  CConfigPageUi::Reset();
  left_.Init();
  right_.Init();
}

// The flag makes repeated calls harmless, so both SetLayout and Release can call this without
// checking.
void cConfigUi_Video_Kalvex::ReleaseTextures() {
  if (!textures_made_) return;
  for (CTexture& t : resolution_textures_) t.Release();
  textures_made_ = false;
}

void cConfigUi_Video_Kalvex::Release() {
  CConfigPageUi::Release();
  left_.Release();
  right_.Release();
  // The texture sets go last, after the base page, whose model may have been given one of them by
  // PoseNodes.
  ReleaseTextures();
}

void cConfigUi_Video_Kalvex::Update(float dt) {
  CConfigPageUi::Update(dt);
  left_.Update(dt);
  right_.Update(dt);
}

void cConfigUi_Video_Kalvex::PostUpdate() {
  CConfigPageUi::PostUpdate();
  // Both arrows are placed before their Move, as the base does with the row arrow.
  PlaceAtNode(&left_, ExtraNode(0));
  PlaceAtNode(&right_, ExtraNode(1));
  left_.Move();
  right_.Move();
}

void cConfigUi_Video_Kalvex::DrawExtras() {
  if (ExtraNode(0) >= 0) DrawWithCommonCamera(&left_);
  if (ExtraNode(1) >= 0) DrawWithCommonCamera(&right_);
}

// Builds one texture set per resolution. Each shares the page's own textures in all slots but the
// label slot, which takes the label entry's texture n, so changing the displayed resolution means
// handing the model another set.
void cConfigUi_Video_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CConfigPageUi::SetLayout(package, name);
  left_.SetLayout(package, "CONF_CUR_L_KX");
  right_.SetLayout(package, "CONF_CUR_R_KX");
  ReleaseTextures();
  const CTexture* own = GetCatTexture(package, name, 0);
  const CTexture* labels = GetCatTexture(package, kLabelEntry, 0);
  // Without the page's own textures no set is built and the flag stays false; PoseNodes then
  // leaves the model's textures alone.
  if (own == nullptr) return;
  for (int n = 0; n < kResolutionRows; ++n) {
    CTexture& set = resolution_textures_[n];
    set.Init();
    set.AllocSlots(kTextureTag, kLayoutSlots);
    for (int slot = 0; slot < kLayoutSlots; ++slot) {
      // The label slot is left out here and filled below. If the label entry is absent or has too
      // few textures, that slot gets no shared texture.
      if (slot != kLabelSlot && slot < own->GetCount()) set.ShareFrom(own, slot, slot);
    }
    if (labels != nullptr && n < labels->GetCount()) set.ShareFrom(labels, n, kLabelSlot);
  }
  textures_made_ = true;
}

CTexture* cConfigUi_Video_Kalvex::GetResolutionTextures(int n) {
  return textures_made_ && n >= 0 && n < kResolutionRows ? &resolution_textures_[n] : nullptr;
}

int cConfigUi_Video_Kalvex::ExtraNodeCount() const { return Count(kVideoNodes); }

const char* cConfigUi_Video_Kalvex::ExtraNodeName(int n) const { return NodeName(kVideoNodes, n); }

void cConfigUi_Video_Kalvex::PoseNodes() {
  if (PartHasModel(0)) {
    // Chooses the set matching the current resolution index; an index out of range gives null and
    // keeps the previous textures.
    if (CTexture* set = GetResolutionTextures(GetResolutionIndex())) GetModel(0)->SetTextures(set);
  }
  // This marker shows while the cursor is on another row and is hidden on the resolution row.
  ScaleNode(ExtraNode(2), cursor_ != kResolution ? 1.0f : 0.0f);
  const int mode = GetDisplayMode();
  ShowChosen(ExtraNode(3), mode == 1);
  ShowChosen(ExtraNode(4), mode == 0);
  ShowChosen(ExtraNode(5), mode == 2);
}

// Keys and clicks both come through here, so the matching arrow plays its push either way. The
// index wraps: a step left from 0 gives the last resolution.
void cConfigUi_Video_Kalvex::StepResolution(int direction) {
  SetResolutionIndex(Wrap(GetResolutionIndex() + direction, kResolutionRows));
  if (direction > 0) {
    right_.PlayArrowPush();
  } else {
    left_.PlayArrowPush();
  }
}

bool cConfigUi_Video_Kalvex::StepRow(int direction) {
  if (cursor_ == kResolution) {
    StepResolution(direction);
    return true;
  }
  if (cursor_ == kScreenMode) {
    SetDisplayMode(Wrap(GetDisplayMode() + direction, 3));
    return true;
  }
  return false;
}

bool cConfigUi_Video_Kalvex::ClickRect(int n) {
  if (n == 0 || n == 1) {
    StepResolution(n == 0 ? -1 : 1);
    return true;
  }
  if (n >= 2 && n <= 4) {
    // Rect 3 means mode 1; clicking the mode already in force is not a change.
    if (GetDisplayMode() == n - 2) return false;
    SetDisplayMode(n - 2);
    return true;
  }
  return false;
}

int cConfigUi_Video_Kalvex::RectRow(int n) const {
  if (n == 0 || n == 1) return kResolution;
  if (n >= 2 && n <= 4) return kScreenMode;
  return n == 5 ? kReset : cursor_;
}

void cConfigUi_Video_Kalvex::ResetSettings() {
  // Writes the index directly rather than through StepResolution, so neither arrow plays its push
  // on a reset.
  SetResolutionIndex(5);
  SetDisplayMode(0);
}

const char* cConfigUi_Video_Kalvex::RowHelp(int row) const {
  if (row == kResolution) return Text("KX_CONFIG_VIDEO_RESO", 0);
  if (row == kScreenMode) return Text("KX_CONFIG_VIDEO_SCREEN", GetDisplayMode());
  return nullptr;
}

void cConfigUi_Video_Kalvex::OpenExtras() {
  left_.Open();
  right_.Open();
}

void cConfigUi_Video_Kalvex::CloseExtras() {
  left_.Close();
  right_.Close();
}

// ============================================================ tab 3

cConfigUi_Device_Kalvex::cConfigUi_Device_Kalvex() : CConfigPageUi(kDeviceShape) {}

int cConfigUi_Device_Kalvex::ExtraNodeCount() const { return Count(kDeviceNodes); }

const char* cConfigUi_Device_Kalvex::ExtraNodeName(int n) const { return NodeName(kDeviceNodes, n); }

void cConfigUi_Device_Kalvex::PoseNodes() {
  // Device 1 is the pad and 0 the keyboard, the reverse of the order of nodes and rects.
  ShowChosen(ExtraNode(0), GetInputDevice() == 1);
  ShowChosen(ExtraNode(1), GetInputDevice() == 0);
}

bool cConfigUi_Device_Kalvex::SetDevice(int device) {
  if (GetInputDevice() == device) return false;
  SetInputDevice(device);
  return true;
}

bool cConfigUi_Device_Kalvex::StepRow(int direction) {
  if (cursor_ != kDevice) return false;
  // Going back to the keyboard is allowed even if the pad has been unplugged; only choosing the
  // pad needs one connected.
  if (GetInputDevice() == 1) return SetDevice(0);
  // No pad to switch to: nothing at all, not even a sound.
  return IsPadConnected() && SetDevice(1);
}

bool cConfigUi_Device_Kalvex::ClickRect(int n) {
  if (n == 0) {
    // A click on the pad choice without a pad gives the error sound, whereas the same attempt by
    // left or right stays silent.
    if (!IsPadConnected()) {
      PlaySeError(nullptr, 0);
      return false;
    }
    return SetDevice(1);
  }
  return n == 1 && SetDevice(0);
}

void cConfigUi_Device_Kalvex::ApplyChange() { ApplyInputBindings(); }

void cConfigUi_Device_Kalvex::ResetSettings() { SetInputDevice(0); }

const char* cConfigUi_Device_Kalvex::RowHelp(int row) const {
  return row == kDevice ? Text("KX_CONFIG_DEVICE", 0) : nullptr;
}

// Rebuilds a texture set that shares the package entry's textures slot by slot. The caller owns
// both set and flag, and *made must be initialised before the first call, because it decides
// whether an old set is released. On a false result the old set is gone and *made is false.
bool CConfigPageUi::MakeLabelSet(const CatAssetInfo* package, const char* name, const char* tag, int slots,
                                 CTexture* set, bool* made) {
  if (*made) set->Release();
  *made = false;
  const CTexture* own = GetCatTexture(package, name, 0);
  if (own == nullptr) return false;
  set->Init();
  set->AllocSlots(tag, slots);
  // Stops at the shorter of the two counts; slots past the entry's textures are allocated but get
  // nothing shared.
  for (int slot = 0; slot < slots && slot < own->GetCount(); ++slot) set->ShareFrom(own, slot, slot);
  *made = true;
  return true;
}
