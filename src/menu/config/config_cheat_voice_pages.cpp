/*
 * Runs two settings pages built on CConfigPageUi: one switches cheats on and off, the other
 * switches character voices in a scrolling list. SetLayout fetches the package's pictures and
 * builds a label set, whose slots are then filled from those pictures. The cheat page supplies
 * hooks for row stepping, clicks and node poses, and keeps locked cheats out of reach. The voice
 * page handles its own input: top_ is the first listed voice and cursor_ the chosen row, and
 * labels, switch nodes, scroll bar and arrow are all worked out from that pair.
 */
#include "menu/config/config_cheat_voice_pages.h"

#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/cat_objects.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "system/system_settings.h"
#include "ui/pointer.h"

namespace {

constexpr uint32_t kUp = 0x4;
constexpr uint32_t kRight = 0x8;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kDecide = 0x400;
// The longest name made here, such as "j_sl_off_07_s", takes 14 bytes with its terminator;
// snprintf would cut a longer one short.
constexpr int kNodeNameBytes = 24;

// ------------------------------------------------------------ cheat page

constexpr const char* kCheatRects[] = {"btn_on01",  "btn_off01", "btn_on02",      "btn_off02", "btn_on03",
                                       "btn_off03", "btn_on04",  "btn_off04",     "btn_on05",  "btn_off05",
                                       "btn_on06",  "btn_off06", "default_button"};
// Cheat rects alternate on and off, so rect n belongs to cheat n / 2 and an even n is its on
// button. ClickRect and RectRow rely on this order and on the reset button being last.
constexpr int kCheatRectCount = static_cast<int>(sizeof kCheatRects / sizeof kCheatRects[0]);
constexpr ConfigPageShape kCheatShape = {cConfigUi_Cheat_Kalvex::kRows,
                                         cConfigUi_Cheat_Kalvex::kMeshes,
                                         cConfigUi_Cheat_Kalvex::kMeshes - 1,
                                         6,
                                         6,
                                         true,
                                         kCheatRects,
                                         kCheatRectCount,
                                         false};
// Meshes 7 + i and 13 + i show cheat i's options.
constexpr int kCheatOnMesh = 7;
constexpr int kCheatOffMesh = 13;

bool Locked(int cheat) { return !IsCheatUnlocked(cheat); }

// ------------------------------------------------------------ voice page

constexpr const char* kVoiceRects[] = {"btn_on01",  "btn_on02",      "btn_on03",  "btn_on04",  "btn_on05",
                                       "btn_on06",  "btn_on07",      "btn_on08",  "btn_off01", "btn_off02",
                                       "btn_off03", "btn_off04",     "btn_off05", "btn_off06", "btn_off07",
                                       "btn_off08", "default_button"};
// Voice rects are grouped the other way: all the on buttons, then all the off buttons, then reset.
// HandleInput gets the list position from the remainder by kVisible and the side from the half.
constexpr int kVoiceRectCount = static_cast<int>(sizeof kVoiceRects / sizeof kVoiceRects[0]);
constexpr int kVoiceResetRect = kVoiceRectCount - 1;
constexpr const char* kScrollRect[] = {"scroll_bar"};
constexpr ConfigPageShape kVoiceShape = {cConfigUi_Voice_Kalvex::kRows,
                                         cConfigUi_Voice_Kalvex::kMeshes,
                                         cConfigUi_Voice_Kalvex::kMeshes - 1,
                                         8,
                                         9,
                                         false,
                                         kVoiceRects,
                                         kVoiceRectCount,
                                         false};
// The extra nodes: the scroll bar's place, then the on and off dimmers of
// the visible positions.
constexpr int kVoiceScrollNode = 0;
constexpr int kVoiceOnNode = 1;
constexpr int kVoiceOffNode = 1 + cConfigUi_Voice_Kalvex::kVisible;

// Each name is formatted the first time it is asked for and kept in the caller's static array, so
// the returned pointer stays valid. Numbers start at 00; an n outside the array gives null.
const char* NumberedName(char (*names)[kNodeNameBytes], int count, const char* format, int n) {
  if (n < 0 || n >= count) return nullptr;
  if (names[n][0] == '\0') std::snprintf(names[n], kNodeNameBytes, format, n);
  return names[n];
}

}  // namespace

// ============================================================ cheat page

cConfigUi_Cheat_Kalvex::cConfigUi_Cheat_Kalvex() : CConfigPageUi(kCheatShape) {}

// The base reset runs first, then both option meshes of each locked cheat are moved to group 1.
// Locks are read at this moment.
void cConfigUi_Cheat_Kalvex::Reset() {
  CConfigPageUi::Reset();
  for (int i = 0; i < kCheats; ++i) {
    if (!Locked(i)) continue;
    SetMeshGroup(kCheatOnMesh + i, 1);
    SetMeshGroup(kCheatOffMesh + i, 1);
  }
}

// label_set_ is released only if it was made, and clearing the flag makes a second Release
// harmless to it. The placeholder is only forgotten here, not released.
void cConfigUi_Cheat_Kalvex::Release() {
  CConfigPageUi::Release();
  if (labels_made_) label_set_.Release();
  labels_made_ = false;
  placeholder_ = nullptr;
}

// The placeholder has to be fetched before ApplyLabelTextures, which does nothing without it. The
// model receives the label set last, when the locked slots have already been replaced.
void cConfigUi_Cheat_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CConfigPageUi::SetLayout(package, name);
  placeholder_ = GetCatTexture(package, kPlaceholderEntry, 0);
  if (!MakeLabelSet(package, name, kTextureTag, kLayoutSlots, &label_set_, &labels_made_)) return;
  ApplyLabelTextures();
  if (PartHasModel(0)) GetModel(0)->SetTextures(&label_set_);
}

void cConfigUi_Cheat_Kalvex::ApplyLabelTextures() {
  // Without the placeholder the slot keeps the layout's own label.
  if (!labels_made_ || placeholder_ == nullptr || placeholder_->GetTexture(0) == nullptr) return;
  // Cheat i's label sits in slot i; picture 0 of the placeholder is shared into the slot of every
  // locked cheat.
  for (int i = 0; i < kCheats; ++i) {
    if (Locked(i)) label_set_.ShareFrom(placeholder_, 0, i);
  }
}

// The on nodes take 0 to kCheats - 1 and the off nodes follow, so cheat i's off node is kCheats +
// i. ExtraNodeName and PoseNodes depend on this order.
int cConfigUi_Cheat_Kalvex::ExtraNodeCount() const { return 2 * kCheats; }

const char* cConfigUi_Cheat_Kalvex::ExtraNodeName(int n) const {
  static char on[kCheats][kNodeNameBytes];
  static char off[kCheats][kNodeNameBytes];
  if (n < kCheats) return NumberedName(on, kCheats, "j_sl_on_%02d_s", n);
  return NumberedName(off, kCheats, "j_sl_off_%02d_s", n - kCheats);
}

void cConfigUi_Cheat_Kalvex::PoseNodes() {
  for (int i = 0; i < kCheats; ++i) {
    // A locked cheat has no chosen side, so both of its nodes get the same full scale.
    if (Locked(i)) {
      ScaleNode(ExtraNode(i), 1.0f);
      ScaleNode(ExtraNode(kCheats + i), 1.0f);
      continue;
    }
    const bool on = IsCheatEnabled(i);
    ShowChosen(ExtraNode(i), on);
    ShowChosen(ExtraNode(kCheats + i), !on);
  }
}

int cConfigUi_Cheat_Kalvex::NextRow(int direction) const {
  // Locked cheats are passed over; the reset row is always there.
  int row = cursor_;
  for (int n = 0; n < kRows; ++n) {
    // Adding kRows keeps the remainder from going negative: from row 0 with direction -1 the
    // result is kRows - 1.
    row = (row + direction + kRows) % kRows;
    if (row == kResetRow || !Locked(row)) return row;
  }
  return cursor_;
}

// A cheat has just two values, so a step in either direction flips it. False means nothing
// changed: the cursor is on the reset row or on a locked cheat.
bool cConfigUi_Cheat_Kalvex::StepRow(int direction) {
  if (cursor_ < 0 || cursor_ >= kCheats || Locked(cursor_)) return false;
  SetCheatEnabled(cursor_, IsCheatEnabled(cursor_) ? 0 : 1);
  return true;
}

// Rect 5, "btn_off03", gives cheat 2 and off. The n < 0 test is needed because -1 / 2 is 0 and
// would otherwise pass as cheat 0. Clicking the side already chosen returns false.
bool cConfigUi_Cheat_Kalvex::ClickRect(int n) {
  const int cheat = n / 2;
  if (n < 0 || cheat >= kCheats || Locked(cheat)) return false;
  const bool on = n % 2 == 0;
  if (IsCheatEnabled(cheat) == on) return false;
  SetCheatEnabled(cheat, on ? 1 : 0);
  return true;
}

// Rects that lead nowhere, including those of locked cheats, return the present row, so the cursor
// stays put.
int cConfigUi_Cheat_Kalvex::RectRow(int n) const {
  if (n == kCheatRectCount - 1) return kResetRow;
  const int cheat = n / 2;
  return n >= 0 && cheat < kCheats && !Locked(cheat) ? cheat : cursor_;
}

// Locked cheats are switched off too.
void cConfigUi_Cheat_Kalvex::ResetSettings() {
  for (int i = 0; i < kCheats; ++i) SetCheatEnabled(i, 0);
}

const char* cConfigUi_Cheat_Kalvex::RowHelp(int row) const {
  return row >= 0 && row < kCheats ? GetGameText("KX_CONFIG_CHEATS", row) : nullptr;
}

// ============================================================ voice page

cConfigUi_Voice_Kalvex::cConfigUi_Voice_Kalvex() : CConfigPageUi(kVoiceShape) {}

void cConfigUi_Voice_Kalvex::Reset() {
  top_ = 0;
  scroll_.Init();
  CConfigPageUi::Reset();
}

// names_ and windows_ are only dropped here; the label set is the one texture object this page
// releases itself.
void cConfigUi_Voice_Kalvex::Release() {
  CConfigPageUi::Release();
  scroll_.Release();
  if (labels_made_) label_set_.Release();
  labels_made_ = false;
  names_ = windows_ = nullptr;
}

void cConfigUi_Voice_Kalvex::Update(float dt) {
  CConfigPageUi::Update(dt);
  scroll_.Update(dt);
}

void cConfigUi_Voice_Kalvex::PostUpdate() {
  CConfigPageUi::PostUpdate();
  // The bar takes its position from top_ on each call, so input code moves it just by changing
  // top_.
  scroll_.SetPos(top_);
  PlaceAtNode(&scroll_, ExtraNode(kVoiceScrollNode));
  scroll_.Move();
}

void cConfigUi_Voice_Kalvex::Draw(const Matrix44& view, const Matrix44& projection) {
  CConfigPageUi::Draw(view, projection);
  // The bar is drawn after the page and with the common camera, not with the view and projection
  // passed in.
  DrawWithCommonCamera(&scroll_);
}

// Both picture sets must be fetched before ApplyLabelTextures shares from them. top_ is used as it
// stands, so the bar and the labels start at the same row.
void cConfigUi_Voice_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CConfigPageUi::SetLayout(package, name);
  scroll_.SetMemArea(0);
  scroll_.SetCommonLayout();
  scroll_.SetLength(kScrollLength);
  scroll_.SetRange(kVoices, kVisible);
  scroll_.SetPos(top_);
  names_ = GetCatTexture(package, kNameEntry, 0);
  windows_ = GetCatTexture(package, kWindowEntry, 0);
  if (!MakeLabelSet(package, name, kTextureTag, kLayoutSlots, &label_set_, &labels_made_)) return;
  ApplyLabelTextures();
}

// Fills the visible slots from the rows starting at top_: with top_ 3, position 2 shows picture 5.
// It must run again whenever top_ changes, which is why it also hands the set to the model itself.
void cConfigUi_Voice_Kalvex::ApplyLabelTextures() {
  if (!labels_made_) return;
  for (int k = 0; k < kVisible; ++k) {
    const int row = top_ + k;
    // A picture the package lacks leaves its slot as it was.
    if (names_ != nullptr && row < names_->GetCount() && names_->GetTexture(row) != nullptr) {
      label_set_.ShareFrom(names_, row, kNameSlot + k);
    }
    if (windows_ != nullptr && row < windows_->GetCount() && windows_->GetTexture(row) != nullptr) {
      label_set_.ShareFrom(windows_, row, kWindowSlot + k);
    }
  }
  if (PartHasModel(0)) GetModel(0)->SetTextures(&label_set_);
}

void cConfigUi_Voice_Kalvex::OpenExtras() { scroll_.Open(); }

void cConfigUi_Voice_Kalvex::CloseExtras() { scroll_.Close(); }

int cConfigUi_Voice_Kalvex::ExtraNodeCount() const { return 1 + 2 * kVisible; }

const char* cConfigUi_Voice_Kalvex::ExtraNodeName(int n) const {
  static char on[kVisible][kNodeNameBytes];
  static char off[kVisible][kNodeNameBytes];
  if (n == kVoiceScrollNode) return "j_scroll";
  if (n < kVoiceOffNode) return NumberedName(on, kVisible, "j_sl_on_%02d_s", n - kVoiceOnNode);
  return NumberedName(off, kVisible, "j_sl_off_%02d_s", n - kVoiceOffNode);
}

// A position within the visible part of the list, not a voice number; on the reset row it can lie
// beyond the last visible position.
int cConfigUi_Voice_Kalvex::LitMarker() const { return cursor_ - top_; }

// Cursor nodes 0 to kVisible - 1 belong to the list positions and node kVisible to the reset row,
// which has the same place however far the list is scrolled.
int cConfigUi_Voice_Kalvex::ArrowNode() const {
  const int k = cursor_ - top_;
  if (cursor_ >= kResetRow || k >= kVisible) return GetCursorNode(kVisible);
  return GetCursorNode(k);
}

// The nodes belong to positions, so the voice each pair shows changes with top_.
void cConfigUi_Voice_Kalvex::PoseNodes() {
  for (int k = 0; k < kVisible; ++k) {
    const bool on = IsCharacterVoiceOn(top_ + k);
    ShowChosen(ExtraNode(kVoiceOnNode + k), on);
    ShowChosen(ExtraNode(kVoiceOffNode + k), !on);
  }
}

// True only when the switch really changed; HandleInput uses that to decide whether to refresh and
// apply.
bool cConfigUi_Voice_Kalvex::SetVoice(int row, bool on) {
  if (row < 0 || row >= kVoices || IsCharacterVoiceOn(row) == on) return false;
  SetCharacterVoiceSwitch(row, on ? 1 : 0);
  return true;
}

void cConfigUi_Voice_Kalvex::KeepCursorInRows() {
  if (top_ < 0) top_ = 0;
  if (top_ > kMaxTop) top_ = kMaxTop;
  if (cursor_ < 0) cursor_ = 0;
  if (cursor_ > kResetRow) cursor_ = kResetRow;
}

bool cConfigUi_Voice_Kalvex::HandleInput() {
  // While this holds, the page takes no input of its own.
  if (PollResetQuestion()) return false;
  const int cursor_before = cursor_;
  const int top_before = top_;
  const uint32_t repeat = GetMenuButtonsRepeat();
  const uint32_t pressed = GetMenuButtonsPressed();
  // Hover is ignored on a decide or cancel press. Otherwise a pointer moving over a button would
  // take the pointer branch below and the press would be lost.
  const int moved = (pressed & (kDecide | kCancel)) == 0
                        ? PointerHitMove(kPointerScreen, kVoiceRects, kVoiceRectCount, nullptr)
                        : -1;
  const int clicked = PointerHitClick(kPointerScreen, kVoiceRects, kVoiceRectCount, nullptr);
  RectOverlapResult bar[1] = {};
  const int held = PointerHitHold(kPointerScreen, kScrollRect, 1, bar);
  const int wheel = GetMouseWheel();
  const bool wheel_moved = wheel == kWheelAway || wheel == kWheelToward;
  bool changed = false;
  if (moved >= 0 || clicked >= 0 || held >= 0 || wheel_moved) {
    if (moved == kVoiceResetRect) {
      cursor_ = kResetRow;
    } else if (moved >= 0) {
      // Both halves of the rects lead to the same row: with eight visible, rect 10, "btn_off03",
      // is position 2, and with top_ 4 that is row 6.
      cursor_ = top_ + moved % kVisible;
    }
    if (clicked == kVoiceResetRect) {
      AskResetQuestion();
    } else if (clicked >= 0) {
      changed = SetVoice(top_ + clicked % kVisible, clicked < kVisible);
    }
    // The list moves under the cursor, which keeps its place in it; the
    // reset row stays the reset row.
    const bool on_reset = cursor_ == kResetRow;
    if (wheel == kWheelToward) {
      ++cursor_;
      // Past the end the list wraps to the top. If kMaxTop were 5, top_ 5 and cursor_ 7 become 6
      // and 8, then 0 and 2: still the third position.
      if (++top_ > kMaxTop) {
        cursor_ -= top_;
        top_ = 0;
      }
    } else if (wheel == kWheelAway) {
      --cursor_;
      if (--top_ < 0) {
        cursor_ += kMaxTop + 1;
        top_ = kMaxTop;
      }
    } else if (held >= 0) {
      // The cast cuts the fraction off, and the small addition lifts values just short of a whole
      // row. If kMaxTop were 5, a top of 0.395 gives 2.02 and so row 2, where 1.975 would give 1.
      int next = static_cast<int>((bar[0].top + 0.009f) * static_cast<float>(kMaxTop));
      next = next < 0 ? 0 : (next > kMaxTop ? kMaxTop : next);
      cursor_ += next - top_;
      top_ = next;
    }
    if (on_reset) cursor_ = kResetRow;
  } else if ((pressed & kDecide) != 0) {
    // Decide does nothing on a voice row; left and right flip the voice.
    if (cursor_ >= kResetRow) AskResetQuestion();
  } else if ((repeat & kDown) != 0) {
    ++cursor_;
    if (cursor_ > kResetRow) {
      cursor_ = 0;
      // Down from the reset row goes back to the first voice, so the list must return to its top
      // as well. Stepping onto the reset row does not scroll.
      top_ = 0;
    } else if (cursor_ - top_ > kVisible - 1 && cursor_ != kResetRow) {
      ++top_;
    }
  } else if ((repeat & kUp) != 0) {
    // The list may still be at its top after wrapping up from row 0, so it jumps to its end first
    // to bring the last voices into view.
    if (cursor_ >= kResetRow) top_ = kMaxTop;
    --cursor_;
    if (cursor_ < 0) {
      cursor_ = kResetRow;
    } else if (cursor_ < top_) {
      --top_;
    }
  } else if ((repeat & (kRight | kLeft)) != 0) {
    if (cursor_ < kVoices) changed = SetVoice(cursor_, !IsCharacterVoiceOn(cursor_));
  }
  // Limits come before the comparison, so a move they undo counts as no change and makes no sound.
  KeepCursorInRows();
  if (!changed && cursor_ == cursor_before && top_ == top_before) return false;
  // Reached for cursor moves as well as switch changes, so the settings are applied in both cases.
  ApplyLabelTextures();
  PlaySeCursor(nullptr, 0);
  RefreshHelp();
  ApplyChange();
  return true;
}

void cConfigUi_Voice_Kalvex::ApplyChange() { ApplySystemSettings(); }

void cConfigUi_Voice_Kalvex::ResetSettings() {
  for (int row = 0; row < kVoices; ++row) SetCharacterVoiceSwitch(row, 1);
}

// All voices share one help text, entry 0; the reset row gives null.
const char* cConfigUi_Voice_Kalvex::RowHelp(int row) const {
  return row >= 0 && row < kVoices ? GetGameText("KX_CONFIG_VOICE", 0) : nullptr;
}
