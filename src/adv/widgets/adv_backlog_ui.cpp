/*
 * Runs the backlog window of the story scene: opening on the newest entry, moving the selection,
 * replaying voices and closing. Open fills the rows and starts the clips, Update advances them,
 * and PostUpdate reads input, moves the state along, places the parts at the window's joints and
 * serves the voice. The rows show entries top_ to top_ + 2, and selected_ stays within that span.
 * A replay is only queued by the input code; ServeVoice starts it when its callback is free. Rows
 * and cursors choose their own loop clip once an opening clip ends.
 */
#include "adv/widgets/adv_backlog_ui.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "adv/adv_script.h"
#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "ui/common_ui.h"

namespace {

constexpr const char* kWindowClips[3] = {"IN", "LOOP", "OUT"};
constexpr uint8_t kWindowLoops[3] = {0, 1, 0};
// The window's opening clip leads into clip 1, the loop. Input is read only while that loop is
// current, so without this follow-up the window would not respond.
constexpr int32_t kWindowFollowUps[3] = {1, -1, -1};

// The positions matter: a row's style, 2 or 3, is itself the number of its loop clip, and the
// opening and closing clips are chosen by index.
constexpr const char* kLineClips[6] = {"IN00", "IN01", "LOOP00", "LOOP01", "OUT00", "OUT01"};
constexpr uint8_t kLineLoops[6] = {0, 0, 1, 1, 0, 0};
// Rows and cursors share this list. They have no fixed follow-up because PostUpdate picks the loop
// from the style or the chosen clip.
constexpr int32_t kNoFollowUps[6] = {-1, -1, -1, -1, -1, -1};

constexpr const char* kCursorClips[5] = {"IN", "LOOP00", "LOOP01", "ON", "OUT"};
constexpr uint8_t kCursorLoops[5] = {0, 1, 1, 0, 0};

// These are clip numbers in kCursorClips, handed straight to SetChosenClip.
constexpr int kCursorMore = 1;
constexpr int kCursorEnd = 2;
constexpr uint32_t kNameFlags = 0x80000008u;

// Length of a matrix row's x, y, z part, which is the scale along that axis; w is left out.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// "<part>_<suffix>", cut to the 31 characters the clip lookups format.
void PartName(char (&out)[32], const char* part, const char* suffix) {
  std::snprintf(out, sizeof out, "%s_%s", part, suffix);
}

}  // namespace

void FormatBacklogName(char* out, int size, const char* open, const char* name, const char* close) {
  if (out == nullptr || size <= 0) return;
  // The parts are joined before cutting, so an overlong name loses its closing mark first. With
  // two-byte marks and a 28-byte name the whole is 32 bytes, one more than a 32-byte buffer holds
  // beside its terminator, and the closing mark is dropped.
  std::string whole;
  for (const char* part : {open, name, close}) {
    if (part != nullptr) whole += part;
  }
  // A plain byte copy could end halfway through a two-byte character.
  CopyScriptText(out, size, whole.data(), static_cast<int32_t>(whole.size()));
}

// ------------------------------------------------------------ CBkLogSelWinUi

void CBkLogSelWinUi::Reset() {
  CMenuBaseUi::Reset();
  // Style 0 is neither row style, and PlayStyleClip would take it as clip 0, so SetStyle has to
  // come before Open.
  style_ = 0;
  name_anchor_ = Anchor{};
  text_anchor_ = Anchor{};
  name_ = text_ = nullptr;
}

void CBkLogSelWinUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 6, package, name, kLineClips, kLineLoops, kNoFollowUps);
  // A negative joint makes Place leave the anchor alone and Draw skip that text.
  name_anchor_.joint = FindBone(0, "font_00");
  text_anchor_.joint = FindBone(0, "font_01");
}

bool CBkLogSelWinUi::Open() { return PlayAnim(0, style_ == kStyleSelected ? 0 : 1, 1.0f, -1); }

bool CBkLogSelWinUi::Close() { return PlayAnim(0, style_ == kStyleSelected ? 4 : 5, 1.0f, -1); }

void CBkLogSelWinUi::PostUpdate() {
  // The loop is chosen when the opening clip ends, so it follows the style the row has at that
  // moment.
  if ((IsClipCurrent(0) || IsClipCurrent(1)) && IsAnimEnd()) PlayStyleClip();
  CMenuBaseUi::PostUpdate();
}

void CBkLogSelWinUi::SetEntry(int i) {
  // The row keeps pointers and copies no text, so the strings must outlive their display or be
  // replaced by another SetEntry.
  text_ = GetBacklogText(i);
  const char* name = GetBacklogName(i);
  // An empty name becomes null so that Draw leaves out the surrounding marks as well.
  name_ = name != nullptr && name[0] != '\0' ? name : nullptr;
}

void CBkLogSelWinUi::Place(Anchor* anchor) {
  const Matrix44* joint = anchor->joint >= 0 ? GetModel(0)->GetBoneMatrix(anchor->joint) : nullptr;
  if (joint == nullptr) return;
  Matrix44 world, m;
  GetWorldMatrix(&world);
  // The joint's matrix is taken through the row's own world matrix; row 3 of the product is then
  // the position and the lengths of rows 0 to 2 are the scale.
  MultiplyMatrices(&m, joint, &world);
  anchor->position = m.r[3];
  anchor->scale = Float4{RowLength(m.r[0]), RowLength(m.r[1]), RowLength(m.r[2]), 0.0f};
}

void CBkLogSelWinUi::Draw(const Matrix44& view, const Matrix44& projection) {
  CMenuBaseUi::Draw(view, projection);
  if (!PartHasModel(0)) return;
  // The anchors are refreshed during the opening and closing clips too, although text is drawn
  // only in the two loops.
  Place(&name_anchor_);
  Place(&text_anchor_);
  if (!IsClipCurrent(2) && !IsClipCurrent(3)) return;
  SelectFont(0);
  const bool selected = style_ == kStyleSelected;
  const float r = selected ? kSelectedColour[0] : 1.0f;
  const float g = selected ? kSelectedColour[1] : 1.0f;
  const float b = selected ? kSelectedColour[2] : 1.0f;
  if (name_ != nullptr && name_anchor_.joint >= 0) {
    char shown[kNameBytes];
    FormatBacklogName(shown, kNameBytes, GetGameText("BACKLOG_NAME_ST", 0), name_,
                      GetGameText("BACKLOG_NAME_ED", 0));
    Float4 at = name_anchor_.position;
    // The projection replaces the world position in the copy; the anchor keeps its own for the
    // next call.
    ProjectToUiScreen(&at, name_anchor_.position, view, projection);
    DrawTextAt(shown, at.x, at.y, r, g, b, 1.0f, name_anchor_.scale.x, name_anchor_.scale.y, kNameFlags, 0.0f,
               -64.0f, -64.0f);
  }
  if (text_ != nullptr && text_anchor_.joint >= 0) {
    Float4 at = text_anchor_.position;
    ProjectToUiScreen(&at, text_anchor_.position, view, projection);
    DrawBacklogText(text_, at.x, at.y, r, g, b, 1.0f, text_anchor_.scale.x, text_anchor_.scale.y, 0.0f, 0.0f,
                    0.0f, 0.0f, -1.0f, 0.0f);
  }
}

// ------------------------------------------------------------ CBkLogCurUi

void CBkLogCurUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 5, package, name, kCursorClips, kCursorLoops, kNoFollowUps);
}

// Refused while clips 0 to 3 are current, so a visible cursor does not restart its opening clip.
// Close is the counterpart and does nothing once the closing clip is current.
bool CBkLogCurUi::Open() {
  if (IsAnyShownClip()) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CBkLogCurUi::Close() {
  if (!IsAnyShownClip()) return false;
  return PlayAnim(0, 4, 1.0f, -1);
}

void CBkLogCurUi::PostUpdate() {
  // The chosen clip must be set before the opening or step clip ends, otherwise the cursor returns
  // to the previous choice.
  if ((IsClipCurrent(0) || IsClipCurrent(3)) && IsAnimEnd()) PlayChosenClip();
  CMenuBaseUi::PostUpdate();
}

// ------------------------------------------------------------ CAdvBackLogUi

void AdvBacklog::FillLines(CAdvBackLogUi* window) {
  const int count = GetBacklogCount();
  window->count_ = count;
  // With 5 entries this selects 4 and puts 2 at the top, filling rows with 2, 3, 4. With 2 entries
  // it selects 1 with 0 at the top, and the third row is not given an entry. An empty store gives
  // 0 for both.
  window->selected_ = count - 1 < 0 ? 0 : count - 1;
  window->top_ = window->selected_ - 2 < 0 ? 0 : window->selected_ - 2;
  const int rows = count < CAdvBackLogUi::kRows ? count : CAdvBackLogUi::kRows;
  for (int i = 0; i < rows; ++i) window->lines_[i].SetEntry(window->top_ + i);
}

void CAdvBackLogUi::Reset() {
  CMenuBaseUi::Reset();
  for (CBkLogSelWinUi& line : lines_) line.Init();
  up_.Init();
  down_.Init();
  scroll_bar_.Init();
  speaker_icon_.Init();
  for (int32_t& joint : line_joints_) joint = -1;
  up_joint_ = down_joint_ = scroll_joint_ = sound_joint_ = -1;
  state_ = kClosed;
  selected_ = top_ = count_ = 0;
  pending_voice_ = nullptr;
  voice_handle_ = -1;
  callback_index_ = 0;
  // Both callbacks are let go, not just the current one, because QueueVoice alternates between
  // them.
  for (CGameSoundCallback& callback : callbacks_) callback.ReleaseHandle();
  callback_ = &callbacks_[0];
}

void CAdvBackLogUi::Release() {
  CMenuBaseUi::Release();
  for (CBkLogSelWinUi& line : lines_) line.Release();
  up_.Release();
  down_.Release();
  scroll_bar_.Release();
  speaker_icon_.Release();
  for (CGameSoundCallback& callback : callbacks_) callback.ReleaseHandle();
}

void CAdvBackLogUi::Update(float dt) {
  if (state_ == kClosed) return;
  CMenuBaseUi::Update(dt);
  for (CBkLogSelWinUi& line : lines_) line.Update(dt);
  up_.Update(dt);
  down_.Update(dt);
  scroll_bar_.Update(dt);
  speaker_icon_.Update(dt);
}

void CAdvBackLogUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  FindNamedClips(clips_, 3, package, name, kWindowClips, kWindowLoops, kWindowFollowUps);
  char part[32];
  PartName(part, name, "SL");
  // The rows share one layout and differ only in the window joint they hang from, "j_sl_win_00" to
  // "j_sl_win_02".
  for (int i = 0; i < kRows; ++i) {
    lines_[i].SetLayout(package, part);
    char joint[16];
    std::snprintf(joint, sizeof joint, "j_sl_win_%02d", i);
    line_joints_[i] = FindBone(0, joint);
  }
  PartName(part, name, "UP");
  up_.SetLayout(package, part);
  up_joint_ = FindBone(0, "j_cur_up_joint");
  PartName(part, name, "DOWN");
  down_.SetLayout(package, part);
  down_joint_ = FindBone(0, "j_cur_down_joint");
}

// The joints are looked up in the window's own model, so SetLayout has to run before this.
void CAdvBackLogUi::BindCommonParts(const CatAssetInfo* common) {
  if (common == nullptr) return;
  scroll_bar_.SetScrollLayout(common);
  scroll_joint_ = FindBone(0, "j_sc_joint");
  speaker_icon_.SetLayout(common, "SOUND_ICON");
  sound_joint_ = FindBone(0, "j_sound");
}

bool CAdvBackLogUi::Open() {
  // Unbound, the window could never reach its loop clip to be closed.
  if (!PartHasModel(0)) return false;
  state_ = kOpen;
  GetMenuTitleUi()->OpenTitle(kTitleImage);
  GetHelpWin()->SetTextAndOpen(GetGameText("BACKLOG_TOP_HELP", 0), GetGameText("BACKLOG_MENU_HELP", 0),
                               kTopHelpWidth, kMenuHelpWidth);
  // This must precede the rest, since the row styles, cursors and scroll bar below are all set
  // from selected_, top_ and count_.
  AdvBacklog::FillLines(this);
  for (int i = 0; i < kRows; ++i) {
    // The selected row is the distance from the top entry: row 2 for three or more entries, row 0
    // for a single one.
    lines_[i].SetStyle(i == selected_ - top_ ? CBkLogSelWinUi::kStyleSelected : CBkLogSelWinUi::kStylePlain);
    lines_[i].Open();
  }
  up_.SetChosenClip(selected_ == 0 ? kCursorEnd : kCursorMore);
  up_.Open();
  down_.SetChosenClip(selected_ == count_ - 1 ? kCursorEnd : kCursorMore);
  down_.Open();
  scroll_bar_.SetRange(count_, kRows);
  scroll_bar_.SetPos(top_);
  scroll_bar_.Open();
  PlayAnim(0, 0, 1.0f, -1);
  return true;
}

// Only starts the closing clips. The state is left to ReadInput, which sets kClosing after this
// call, and PostUpdate then waits for the clips to end.
bool CAdvBackLogUi::Close() {
  GetMenuTitleUi()->Close();
  GetHelpWin()->Close();
  for (CBkLogSelWinUi& line : lines_) line.Close();
  up_.Close();
  down_.Close();
  scroll_bar_.Close();
  if (speaker_icon_.IsShown()) speaker_icon_.Close();
  return PlayAnim(0, 2, 1.0f, -1);
}

bool CAdvBackLogUi::IsClosed() {
  // All three rows are waited for, even those without an entry, because Open and Close play clips
  // on each of them.
  for (CBkLogSelWinUi& line : lines_) {
    if (!line.IsAnimEnd()) return false;
  }
  return up_.IsAnimEnd() && down_.IsAnimEnd() && scroll_bar_.IsAnimEnd() && IsAnimEnd();
}

// Changing callbacks lets the new request wait on its own handle while the previous voice still
// holds the other. After Reset the first request uses callback 1, the next callback 0.
void CAdvBackLogUi::QueueVoice(int entry) {
  callback_index_ = callback_index_ == 0 ? 1 : 0;
  callback_ = &callbacks_[callback_index_];
  pending_voice_ = GetBacklogVoice(entry);
}

void CAdvBackLogUi::StopVoice() {
  if (voice_handle_ < 0 || callback_ == nullptr) return;
  StopCueOfCallback(callback_, 0);
  voice_handle_ = -1;
}

// Decide comes before cancel and cancel before movement, with at most one of them handled per
// call. Movement uses the repeating buttons so that holding one keeps scrolling, while decide and
// cancel need a fresh press.
void CAdvBackLogUi::ReadInput() {
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((pressed & kDecide) != 0) {
    if (count_ > 0) {
      // The stop has to come first: QueueVoice changes callback_, and StopVoice would then address
      // the wrong callback.
      StopVoice();
      QueueVoice(selected_);
    }
    return;
  }
  if ((pressed & kCancel) != 0) {
    PlaySeCancel(nullptr, 0);
    StopVoice();
    Close();
    state_ = kClosing;
    return;
  }
  if (count_ <= 1) return;
  const int old_selected = selected_;
  const int old_top = top_;
  if ((repeat & kUp) != 0 && selected_ > 0) {
    --selected_;
    // The end clip is chosen before the step clip starts, so the cursor settles on it afterwards.
    // The opposite cursor goes back to its other loop, since an entry now lies that way.
    if (selected_ == 0) up_.SetChosenClip(kCursorEnd);
    up_.PlayClip3();
    down_.SetChosenClip(kCursorMore);
    down_.PlayChosenClip();
    // The top moves only when the selection leaves the three rows. From selection 4 with top 2,
    // two steps up reach row 0 without scrolling; the third selects 1 and makes it the top.
    if (top_ > selected_) top_ = selected_;
  } else if ((repeat & kDown) != 0 && selected_ < count_ - 1) {
    ++selected_;
    if (selected_ == count_ - 1) down_.SetChosenClip(kCursorEnd);
    down_.PlayClip3();
    up_.SetChosenClip(kCursorMore);
    up_.PlayChosenClip();
    if (top_ < selected_ - 2) top_ = selected_ - 2;
  }
  if (selected_ != old_selected) PlaySeCursor(nullptr, 0);
  if (top_ != old_top) {
    // The top changes only with more than three entries and never exceeds count_ - 3, so all three
    // indices exist in the store.
    for (int i = 0; i < kRows; ++i) lines_[i].SetEntry(top_ + i);
    scroll_bar_.SetPos(top_);
  }
  const int old_row = old_selected - old_top;
  const int row = selected_ - top_;
  // When the list scrolls at an edge the highlighted row stays the same and only its entry
  // changes, so no clip is restarted.
  if (row != old_row) {
    lines_[old_row].SetStyle(CBkLogSelWinUi::kStylePlain);
    lines_[old_row].PlayStyleClip();
    lines_[row].SetStyle(CBkLogSelWinUi::kStyleSelected);
    lines_[row].PlayStyleClip();
  }
}

void CAdvBackLogUi::PlaceParts() {
  const ModelInstance* model = GetModel(0);
  auto place = [model](CMenuBaseUi* part, int joint) {
    // This is where rows, cursors, scroll bar and icon get their PostUpdate, which rows and
    // cursors need to pass from opening clip to loop. A part without a joint matrix keeps its last
    // placement.
    part->PostUpdate();
    if (const Matrix44* m = joint >= 0 ? model->GetBoneMatrix(joint) : nullptr) part->SetWorldMatrix(*m);
  };
  for (int i = 0; i < kRows; ++i) place(&lines_[i], line_joints_[i]);
  place(&up_, up_joint_);
  place(&down_, down_joint_);
  place(&scroll_bar_, scroll_joint_);
  place(&speaker_icon_, sound_joint_);
}

void CAdvBackLogUi::ServeVoice() {
  // A queued voice waits until its callback holds no handle. The story bank is tried first, then
  // the system bank; an entry with an empty voice name plays the cancel sound instead.
  if (pending_voice_ != nullptr && (callback_ == nullptr || callback_->handle < 0)) {
    if (pending_voice_[0] != '\0') {
      voice_handle_ = PlayVoiceCueByName(GetAdvVoiceBankName(), pending_voice_, callback_);
      if (voice_handle_ < 0)
        voice_handle_ = PlayVoiceCueByName(GetSystemVoiceBankName(), pending_voice_, callback_);
      if (voice_handle_ >= 0) speaker_icon_.Open();
    } else {
      PlaySeCancel(nullptr, 0);
    }
    // Cleared whether or not a voice started, so a name found in neither bank is not tried again
    // each frame.
    pending_voice_ = nullptr;
  } else if (voice_handle_ >= 0 && callback_ != nullptr) {
    if (!callback_->IsPlaying()) {
      speaker_icon_.Close();
      voice_handle_ = -1;
    }
  } else if (speaker_icon_.IsShown()) {
    speaker_icon_.Close();
  }
}

void CAdvBackLogUi::PostUpdate() {
  if (state_ == kClosed) return;
  // Input runs before the parts are updated, so a step shows its new clips in the same pass.
  if (state_ == kOpen && IsClipCurrent(1)) ReadInput();
  if (state_ == kClosing && IsClosed()) state_ = kClosed;
  CMenuBaseUi::PostUpdate();
  if (PartHasModel(0)) PlaceParts();
  ServeVoice();
}

void CAdvBackLogUi::Draw(const Matrix44& view, const Matrix44& projection) {
  if (state_ == kClosed) return;
  CMenuBaseUi::Draw(view, projection);
  // Rows beyond the entry count still run their clips but are not drawn, as they may hold an old
  // entry.
  const int rows = count_ < kRows ? count_ : kRows;
  for (int i = 0; i < rows; ++i) lines_[i].Draw(view, projection);
  up_.Draw(view, projection);
  down_.Draw(view, projection);
  if (count_ > kRows) scroll_bar_.Draw(view, projection);
  speaker_icon_.DrawIcon(view, projection);
  GetHelpWin()->Draw(view, projection);
  GetMenuTitleUi()->Draw(view, projection);
}

void CAdvBackLogUi::DrawWithUiCamera() {
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  Draw(view, projection);
}
