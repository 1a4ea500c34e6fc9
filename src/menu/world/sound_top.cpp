/*
 * Runs the list as a small state machine: Open starts the opening clip, Move goes on to open and
 * later to closed as clips end, and input is read only while the window is open. Move turns input
 * into a cursor, wraps it, fits the seven-row page around it and copies the bone matrices from
 * which Draw places texts, icon and bar. Update advances the clips Move waits for, so both must
 * keep running after a cancel until IsRunning turns false. Decide swaps the music through a small
 * pool of fade callbacks. Bind must come before Open, which looks up bones in the model Bind adds.
 */
#include "menu/world/sound_top.h"

#include <cmath>
#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "menu/menu_text.h"
#include "menu/setup/setup_equip_page.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/menu_assets.h"
#include "ui/pointer.h"

namespace {

StaticSlot<CSoundTop> g_sound_top;

constexpr int kRows = CSoundTop::kVisibleRows;
constexpr int kTextNodes = CSoundTop::kTextNodes;
constexpr int kWindowRow = 0;

// Order matters: index p is visible row p, and the last name, index kInfoNode (7), places the
// information line.
constexpr const char* kTextNodeNames[kTextNodes] = {"font_00", "font_01", "font_02", "font_03",
                                                    "font_04", "font_05", "font_06", "font_07"};
constexpr const char* kRowNodeNames[kRows] = {"j_sound_00", "j_sound_01", "j_sound_02", "j_sound_03",
                                              "j_sound_04", "j_sound_05", "j_sound_06"};
constexpr const char* kScrollNodeName = "j_scroll";
// The hit tests return an index into this table, which is taken directly as the visible row, so it
// must stay in screen order.
constexpr const char* kRowRects[kRows] = {"list_01", "list_02", "list_03", "list_04",
                                          "list_05", "list_06", "list_07"};
constexpr const char* kBarRect[1] = {"list_bar"};

constexpr float kHelpWidthUpper = 760.0f;
constexpr float kHelpWidthLower = 940.0f;
constexpr uint32_t kRowTextFlags = 0x80000008u;
constexpr uint32_t kInfoTextFlags = 0x80000000u;

// The entry's label of that prefix; false (and an empty label) when the
// buffer cannot hold it.
bool EntryLabel(char (&out)[CSoundTop::kLabelBytes], const char* prefix, int n) {
  // snprintf returns the length the whole label needs, so a result of 32 or more means it was cut.
  // Entry 7 with "SOUND_CUE_" gives "SOUND_CUE_07".
  const int written = std::snprintf(out, sizeof out, "%s%02d", prefix, n);
  if (written < 0 || written >= static_cast<int>(sizeof out)) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// The length of a matrix's axis row is the scale along that axis, whatever the rotation: (0, 2, 0)
// gives 2.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

// Keeps only the bone's place, so that a widget put there does not take on the bone's rotation or
// scale.
Matrix44 TranslationOf(const Matrix44& m) {
  Matrix44 t;
  SetIdentityMatrix(&t);
  t.r[3] = m.r[3];
  t.r[3].w = 1.0f;
  return t;
}

}  // namespace

CSoundTop::~CSoundTop() = default;

void CSoundTop::Construct() { g_sound_top.Construct(); }
void CSoundTop::Destroy() { g_sound_top.Destroy(); }
CSoundTop* GetSoundTop() { return g_sound_top.Get(); }

// ------------------------------------------------------------------- texts

const char* CSoundTop::CueName(int n) {
  char label[kLabelBytes];
  if (!ValidEntry(n) || !EntryLabel(label, "SOUND_CUE_", n)) return nullptr;
  return GetWorldMenuText(label, 0);
}

const char* CSoundTop::Title(int n) {
  char label[kLabelBytes];
  if (!ValidEntry(n) || !EntryLabel(label, "SOUND_TITLE_", n)) return nullptr;
  return GetSoundTitleText(label, 0);
}

const char* CSoundTop::Info(int n) {
  char label[kLabelBytes];
  if (!ValidEntry(n) || !EntryLabel(label, "SOUND_INFO_", n)) return nullptr;
  return GetSoundInfoText(label, 0);
}

bool CSoundTop::IsUnlocked(int n) {
  const char* cue = CueName(n);
  return cue != nullptr && IsBgmUnlocked(cue);
}

const char* CSoundTop::RowText(int p) const {
  if (p < 0 || p >= kRows) return nullptr;
  const int n = first_visible_ + p;
  if (!ValidEntry(n)) return nullptr;
  return IsUnlocked(n) ? Title(n) : kLockedText;
}

const char* CSoundTop::InfoText() const {
  if (!ValidEntry(cursor_)) return nullptr;
  return IsUnlocked(cursor_) ? Info(cursor_) : kLockedText;
}

// --------------------------------------------------------------- lifecycle

void CSoundTop::Clear() {
  running_ = 0;
  window_state_ = kClosed;
  icon_state_ = kIconHidden;
  last_index_ = kLastIndex;
  cursor_ = first_visible_ = 0;
  last_visible_ = kRows - 1;
  for (int i = 0; i < kTextNodes; ++i) {
    text_positions_[i] = text_scales_[i] = Float4{};
    text_nodes_[i] = -1;
  }
  for (int p = 0; p < kRows; ++p) {
    row_nodes_[p] = -1;
    row_matrices_[p] = Matrix44{};
  }
  scroll_node_ = -1;
  scroll_matrix_ = Matrix44{};
  text_alpha_ = 0.0f;
  playing_ = 0;
  playing_index_ = 0;
  saved_click_mask_ = 0;
  window_clip_ = -1;
}

void CSoundTop::Init() {
  Clear();
  layer_.Init();
  icon_.Init();
  scroll_bar_.Init();
}

void CSoundTop::Release() {
  // The row's instance points into the package: it goes first.
  layer_.Release();
  ReleaseSoundUiAsset();
  icon_.Release();
  scroll_bar_.Release();
  // Stops whatever music is current, whether or not an entry of this list started it.
  StopCurrentBgm(kFadeOut);
  Clear();
}

void CSoundTop::Load() { LoadSoundUiAsset(); }

// Needs Load first. The package is built before its model and texture are looked up; the icon and
// scroll bar take their layouts from the common UI package instead.
void CSoundTop::Bind() {
  BuildSoundUiAsset();
  layer_.Init();
  layer_.SetRowCount(1);
  layer_.AddModel(FindSoundUiModel(0, nullptr), FindSoundUiTexture(0, nullptr), kWindowRow);
  const CatAssetInfo* common = FindCommonUiAsset(GetCommonUi());
  icon_.SetLayout(common, "SOUND_ICON");
  scroll_bar_.SetScrollLayout(common);
}

// Records the clip even when the window model is missing, so GetWindowClip tells what was asked
// for. Motion and material animation are looked up separately and either may be absent; loop
// applies to the motion only.
void CSoundTop::PlayRow(int clip, bool loop) {
  window_clip_ = clip;
  if (layer_.GetRowModel(kWindowRow) == nullptr) return;
  layer_.ResetRowMotions(kWindowRow);
  if (CRmo* m = FindSoundUiMotion(clip, kClips)) {
    layer_.PlayMotion(kWindowRow, m, loop, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  }
  int32_t size = 0;
  const uint8_t* anim = FindSoundUiMatAnimSized(clip, kClips, &size);
  if (anim != nullptr && size > 0)
    layer_.PlayMatAnim(kWindowRow, anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
}

bool CSoundTop::RowEnded() const {
  ModelInstance* m = layer_.GetRowModel(kWindowRow);
  // A window the package lacks has nothing to wait for.
  if (m == nullptr) return true;
  // Both the motion and the material animation must have ended, so the longer of the two decides
  // when Move goes on.
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

void CSoundTop::Open() {
  running_ = 1;
  text_alpha_ = 0.0f;
  icon_state_ = kIconHidden;
  // Close leaves the music running, and this forgets which entry it was: the icon starts hidden,
  // and deciding on that entry again plays it anew rather than stopping it.
  playing_ = 0;
  last_index_ = kLastIndex;
  scroll_bar_.SetRange(last_index_, kRows);
  scroll_bar_.SetLength(kBarLength);
  if (ModelInstance* window = layer_.GetRowModel(kWindowRow)) {
    for (int i = 0; i < kTextNodes; ++i) text_nodes_[i] = window->FindBone(kTextNodeNames[i]);
    for (int p = 0; p < kRows; ++p) row_nodes_[p] = window->FindBone(kRowNodeNames[p]);
    scroll_node_ = window->FindBone(kScrollNodeName);
  }
  PlayRow(kOpenClip, false);
  scroll_bar_.Open();
  PlayMenuVoice(kMenuVoice);
  window_state_ = kOpening;
  GetHelpWin()->SetTextAndOpen(GetGameText("SOUND_TEXT_U0", 0), GetGameText("SOUND_TEXT_D0", 0),
                               kHelpWidthUpper, kHelpWidthLower);
  // The old mask is read before it is overwritten, so that Close can put back what the caller had
  // set.
  saved_click_mask_ = IsPointerClickMasked();
  SetPointerClickMasked(1);
}

// -------------------------------------------------------------------- move

void CSoundTop::Close() {
  PlayRow(kCloseClip, false);
  scroll_bar_.Close();
  window_state_ = kClosing;
  PlaySeCancel(nullptr, 0);
  if (icon_state_ != kIconHidden) {
    icon_.Close();
    icon_state_ = kIconClosing;
  }
  SetPointerClickMasked(saved_click_mask_);
}

void CSoundTop::Decide() {
  const char* cue = CueName(cursor_);
  if (cue == nullptr || !IsBgmUnlocked(cue)) {
    PlaySeError(nullptr, 0);
    return;
  }
  // playing_ has to be tested too, because playing_index_ is 0 before anything has played and
  // entry 0 would otherwise pass for the playing one. The index is kept on a stop so that Draw can
  // still place the closing icon.
  if (playing_ != 0 && playing_index_ == cursor_) {
    StopCurrentBgm(kFadeOut);
    playing_ = 0;
    icon_.Close();
    icon_state_ = kIconClosing;
    return;
  }
  // The old cue is stopped before the new one starts; the other way round, the stop would hit the
  // new cue. The old one fades on its own callback while FreeMusicCallback looks for an idle one.
  StopCurrentBgm(kFadeOut);
  PlayBgm(cue, FreeMusicCallback(), kFadeIn);
  playing_ = 1;
  playing_index_ = cursor_;
  icon_.Open();
  icon_state_ = kIconOpening;
  if (!IsAchievementUnlocked(kAchievement)) GrantAchievement(kAchievement);
}

// Music played without a callback can neither fade in nor fade out (it
// starts at full volume and stops at once), so each cue gets one; the cue
// fading out keeps its own until its slot is freed.
BRELOK::ISoundPlaybackCallback* CSoundTop::FreeMusicCallback() {
  for (CGameSoundCallback& callback : music_callbacks_) {
    if (!callback.IsPlaying()) return &callback;
  }
  // All still sounding: one of them, in turn, goes silent at once.
  CGameSoundCallback& taken = music_callbacks_[next_music_callback_];
  // Takes the callbacks in the order 0, 1, 2, 0, so that repeated quick changes do not keep
  // cutting off the same one.
  next_music_callback_ = (next_music_callback_ + 1) % kMusicCallbacks;
  StopCueOfCallback(&taken, 0);
  return &taken;
}

// The frame's input; whether the cursor or the first row moved.
bool CSoundTop::HandleInput() {
  uint32_t pressed = GetMenuButtonsPressed();
  const int clicked = PointerHitClick(kPointerScreen, kRowRects, kRows, nullptr);
  if (clicked >= 0 && clicked < kRows) {
    cursor_ = first_visible_ + clicked;
    pressed |= kMenuButtonDecide;
  }
  RectOverlapResult bar[1] = {};
  if (PointerHitHold(kPointerScreen, kBarRect, 1, bar) == 0) {
    const float s = static_cast<float>(last_index_ - kRows) / static_cast<float>(last_index_);
    float t = bar[0].top / s;
    if (t > 1.0f) t = 1.0f;
    // The negated test also sends a NaN to 0, which a plain t < 0 would let through to the integer
    // cast.
    if (!(t > 0.0f)) t = 0.0f;
    first_visible_ = cursor_ = static_cast<int>(static_cast<float>(last_index_ - kRows) * t);
    return true;
  }
  // The pointer only moves the cursor on frames without decide or cancel.
  if ((pressed & (kMenuButtonDecide | kMenuButtonCancel)) == 0) {
    const int over = PointerHitMove(kPointerScreen, kRowRects, kRows, nullptr);
    if (over >= 0 && over < kRows) {
      const int before = cursor_;
      cursor_ = first_visible_ + over;
      // A pointer resting on the cursor's row does not restart its clip.
      return cursor_ != before;
    }
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    Close();
    return false;
  }
  if ((pressed & kMenuButtonDecide) != 0) {
    Decide();
    return false;
  }
  // The cursor may step to -1 or 51 here; Move wraps it in the same call.
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((repeat & kMenuButtonUp) != 0) {
    --cursor_;
    PlaySeCursor(nullptr, 0);
    return true;
  }
  if ((repeat & kMenuButtonDown) != 0) {
    ++cursor_;
    PlaySeCursor(nullptr, 0);
    return true;
  }
  return false;
}

// Text positions are projected to the screen, while the row and scroll matrices stay in world
// space for the widgets drawn with the common camera. A bone that gives no matrix keeps its last
// values.
void CSoundTop::RefreshNodes() {
  ModelInstance* window = layer_.GetRowModel(kWindowRow);
  if (window == nullptr) return;
  for (int i = 0; i < kTextNodes; ++i) {
    const Matrix44* m = window->GetBoneMatrix(text_nodes_[i]);
    if (m == nullptr) continue;
    Float4 at = m->r[3];
    layer_.ProjectToScreen(&at, &m->r[3]);
    text_positions_[i] = at;
    text_scales_[i] = Float4{RowLength(m->r[0]), RowLength(m->r[1]), 1.0f, 1.0f};
  }
  for (int p = 0; p < kRows; ++p) {
    if (const Matrix44* m = window->GetBoneMatrix(row_nodes_[p])) row_matrices_[p] = *m;
  }
  if (const Matrix44* m = window->GetBoneMatrix(scroll_node_)) scroll_matrix_ = *m;
}

void CSoundTop::Move() {
  if (running_ == 0) return;
  bool moved = false;
  if (window_state_ == kOpen) moved = HandleInput();
  // Up from entry 0 goes to 50 with the page at 44..50; down from 50 goes to 0 with the page at
  // 0..6.
  if (cursor_ < 0) {
    cursor_ = last_index_;
    first_visible_ = last_index_ - (kRows - 1);
  } else if (cursor_ > last_index_) {
    cursor_ = 0;
    first_visible_ = 0;
  }
  // Shifts the page just far enough to show the cursor: with rows 0..6 visible, cursor 7 moves the
  // first row to 1.
  if (cursor_ < first_visible_) first_visible_ = cursor_;
  if (cursor_ > first_visible_ + kRows - 1) first_visible_ = cursor_ - (kRows - 1);
  last_visible_ = first_visible_ + kRows - 1;
  // Clip 1 + row highlights the cursor's row: cursor 7 on a page starting at 1 plays clip 7.
  // HandleInput returns false after Close, so a window that has begun closing is not set back to
  // open here.
  if ((window_state_ == kOpening && RowEnded()) || moved) {
    PlayRow(1 + (cursor_ - first_visible_), true);
    window_state_ = kOpen;
  }
  if (window_state_ == kClosing && RowEnded()) {
    running_ = 0;
    window_state_ = kClosed;
  }
  if (icon_state_ == kIconOpening && icon_.IsAnimEnd()) {
    icon_.PlayLoop();
    icon_state_ = kIconLooping;
  } else if (icon_state_ == kIconClosing && icon_.IsAnimEnd()) {
    icon_state_ = kIconHidden;
  }
  RefreshNodes();
  scroll_bar_.SetPos(first_visible_);
  layer_.EndFrame();
  icon_.Move();
  scroll_bar_.Move();
}

void CSoundTop::Update(float dt) {
  if (running_ == 0) return;
  layer_.UpdateAll(dt);
  icon_.Update(dt);
  scroll_bar_.Update(dt);
}

// -------------------------------------------------------------------- draw

void CSoundTop::Draw() {
  if (running_ == 0) return;
  layer_.DrawRow(kWindowRow);
  if (window_state_ == kOpen) {
    scroll_bar_.SetWorldMatrix(TranslationOf(scroll_matrix_));
    DrawWithCommonCamera(&scroll_bar_);
  }
  if (icon_state_ != kIconHidden) {
    // The icon follows its entry as the list scrolls: entry 12 on a page starting at 10 sits on
    // row 2. Off the page it is not drawn, but its state still advances in Move.
    const int p = playing_index_ - first_visible_;
    if (p >= 0 && p < kRows) {
      icon_.SetWorldMatrix(TranslationOf(row_matrices_[p]));
      icon_.DrawWithCommonCamera();
    }
  }
  SelectFont(0);
  if (window_state_ == kOpen) {
    // Grows per drawn frame, not by dt, so the texts take about five frames to appear. While the
    // window opens they are drawn at alpha 0.
    text_alpha_ += kAlphaStep;
    if (text_alpha_ > 1.0f) text_alpha_ = 1.0f;
  }
  // The texts vanish as soon as closing starts, while the window and a visible icon play out their
  // closing clips.
  if (window_state_ == kClosing) return;
  for (int p = 0; p < kRows; ++p) {
    const char* text = RowText(p);
    if (text == nullptr) continue;
    const Float4& at = text_positions_[p];
    const Float4& scale = text_scales_[p];
    DrawTextAt(text, at.x, at.y, 1.0f, 1.0f, 1.0f, text_alpha_, scale.x, scale.y, kRowTextFlags, 0.0f, -64.0f,
               -64.0f);
  }
  if (const char* info = InfoText()) {
    const Float4& at = text_positions_[kInfoNode];
    const Float4& scale = text_scales_[kInfoNode];
    DrawTextAt(info, at.x, at.y, 1.0f, 1.0f, 1.0f, text_alpha_, scale.x * kInfoScaleX, scale.y,
               kInfoTextFlags, 0.0f, -64.0f, -64.0f);
  }
}
