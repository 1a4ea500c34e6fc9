/*
 * Runs the window as a state machine. Open fits the kept cursor and page to the new list, Start
 * shows the widgets, and Move then calls one step handler per frame through steps_, from taking
 * the input masks to waiting for the closing animation. The input steps change cursor_, top_ and
 * state_; Move advances the widgets and sets the highlights afterwards, and Draw reads the result.
 * Code that moves the cursor has to leave top_ <= cursor_ <= top_ + 9, with top_ from 0 to count_
 * - 10. Init must run before an opening, because it fills steps_.
 */
#include "menu/save_load_win.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/session_state.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/windows/message_window.h"

namespace {

constexpr uint32_t kDecide = 0x400;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kDelete = 0x800;
constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kRight = 0x8;
// Values of GetMouseWheel, compared for equality, unlike the button bits above.
constexpr int32_t kWheelUp = 4;
constexpr int32_t kWheelDown = 5;
constexpr int kSaveTitleFrame = 7;
constexpr int kLoadTitleFrame = 8;
constexpr float kHelpUpperWidth = 760.0f;
constexpr float kHelpLowerWidth = 940.0f;
// Added to the pointer's height in the bar, so that its bottom edge reaches
// the last page.
constexpr float kBarBias = 0.009f;

// The index of a name is the visible row it stands for, so PointerSelect adds top_ to a hit to get
// the slot.
constexpr const char* kRowRects[CSaveLoadWin::kVisibleRows] = {"list_01", "list_02", "list_03", "list_04",
                                                               "list_05", "list_06", "list_07", "list_08",
                                                               "list_09", "list_10"};
constexpr const char* kBarRect[1] = {"list_bar"};

StaticSlot<CSaveLoadWin> g_save_load_win;

// The second byte of a cp932 character can itself fall in these ranges or in ASCII, so a text has
// to be walked from its start, as CopyCp932 does.
bool IsCp932Lead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Copies text into out of `size` bytes, cut so that it ends on a whole
// cp932 character and is always terminated; a lead byte without its second
// byte (a text cut short elsewhere) is left out.
void CopyCp932(char* out, size_t size, const char* text) {
  // size must be at least 1. With size 8 the limit is 7: three two-byte characters fill 6 bytes, a
  // fourth would end at 8, so the copy stops at 6. A null text gives an empty string.
  size_t n = 0;
  if (text != nullptr) {
    const size_t limit = size - 1;
    while (n < limit && text[n] != '\0') {
      const bool lead = IsCp932Lead(static_cast<uint8_t>(text[n]));
      // The look-ahead reaches index size - 1 at most, which keeps the scan inside a source array
      // as long as out even if it has no terminator.
      if (lead && text[n + 1] == '\0') break;
      const size_t width = lead ? 2 : 1;
      if (n + width > limit) break;
      n += width;
    }
    std::memcpy(out, text, n);
  }
  out[n] = '\0';
}

// The length of a matrix row is the scale along that axis; DrawRows takes the text's two scales
// from it.
float RowLength(const Float4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

}  // namespace

CSaveLoadWin::CSaveLoadWin() { ClearRows(); }

void CSaveLoadWin::ClearRows() { std::memset(rows_, 0, sizeof rows_); }

bool CSaveLoadWin::Init() {
  list_ = GetSaveLoadWidget();
  state_ = kClosed;
  mode_ = kLoadMode;
  decided_ = 0;
  dim_ = true;
  cursor_ = 0;
  top_ = 0;
  masks_taken_ = false;
  ClearRows();
  frame_.Init();
  scroll_.Init();
  // The index has to equal the State value, since Move calls steps_[state_] directly.
  steps_[kBegin] = &CSaveLoadWin::StepBegin;
  steps_[kOpening] = &CSaveLoadWin::StepOpening;
  steps_[kSelect] = &CSaveLoadWin::StepSelect;
  steps_[kConfirm] = &CSaveLoadWin::StepConfirm;
  steps_[kConfirmDelete] = &CSaveLoadWin::StepConfirmDelete;
  steps_[kClosing] = &CSaveLoadWin::StepClosing;
  steps_[kClosed] = &CSaveLoadWin::StepNone;
  return true;
}

bool CSaveLoadWin::Release() {
  state_ = kClosed;
  ClearRows();
  frame_.Release();
  scroll_.Release();
  return true;
}

void CSaveLoadWin::Bind() {
  frame_.SetMemArea(0);
  frame_.SetLayout(FindCommonUiAsset(GetCommonUi()), "COMMON_WIN_B");
  scroll_.SetMemArea(0);
  scroll_.SetCommonLayout();
}

// ------------------------------------------------------------- openings

bool CSaveLoadWin::OpenSave(const SaveSlotRow* records, int n) {
  // The count is the full fifty whatever n is; rows beyond n keep what they held before.
  return Open(records, n, kRowCount, kSaveMode);
}

bool CSaveLoadWin::OpenLoad(const SaveSlotRow* records, int n) {
  // Fewer than a page would put the first visible row above the list, more
  // than fifty past the rows.
  if (n < kVisibleRows || n > kRowCount) return false;
  return Open(records, n, n, kLoadMode);
}

bool CSaveLoadWin::Open(const SaveSlotRow* records, int n, int count, Mode mode) {
  if (state_ != kClosed) return false;
  SetRows(records, n);
  count_ = count;
  // A cursor kept from a longer list still lies inside this one.
  if (cursor_ >= count_) cursor_ = count_ - 1;
  // A cursor of 47 with top 40, reopened with 12 slots, becomes cursor 11 and top 2. The two tests
  // after this one move the page just far enough to hold the cursor.
  if (top_ > count_ - kVisibleRows) top_ = count_ - kVisibleRows;
  if (top_ > cursor_) top_ = cursor_;
  if (cursor_ > top_ + kVisibleRows - 1) top_ = cursor_ - (kVisibleRows - 1);
  Start();
  mode_ = mode;
  GetMenuTitleUi()->OpenTitle(mode == kSaveMode ? kSaveTitleFrame : kLoadTitleFrame);
  return true;
}

void CSaveLoadWin::SetRows(const SaveSlotRow* records, int n) {
  if (records == nullptr) return;
  if (n > kRowCount) n = kRowCount;
  for (int i = 0; i < n; ++i) {
    SaveSlotRow& row = rows_[i];
    const SaveSlotRow& record = records[i];
    row.exists = record.exists;
    // The title is cut to whole characters before the prefix of 11 bytes goes in front. line has
    // 32 bytes to spare, so snprintf cannot split a character, and the second CopyCp932 makes the
    // final cut. Record 0 becomes "FILE 01", four spaces and its title.
    char title[sizeof record.date];
    CopyCp932(title, sizeof title, record.date);
    char line[sizeof row.date + 32];
    std::snprintf(line, sizeof line, "%s%02d    %s", "FILE ", i + 1, title);
    CopyCp932(row.date, sizeof row.date, line);
    char detail[sizeof record.detail];
    std::memcpy(detail, record.detail, sizeof detail);
    detail[sizeof detail - 1] = '\0';
    CopyCp932(row.detail, sizeof row.detail, detail);
  }
}

void CSaveLoadWin::RefreshRows() {
  BuildSaveSlotList();
  // The save system hands the rows to the registered window; this one takes
  // them itself as well, registered or not.
  SetRows(GetSaveSlotRows(), kRowCount);
}

void CSaveLoadWin::Start() {
  // If Init got no list it is asked for again here, as the calls below use it unchecked.
  if (list_ == nullptr) list_ = GetSaveLoadWidget();
  // Dimming is switched on again by each opening, so SetDimBackground(false) has to come after
  // OpenSave or OpenLoad.
  dim_ = true;
  state_ = kBegin;
  decided_ = 0;
  Float4 at{0.0f, kListRaise, 0.0f, 1.0f};
  list_->SetPosition(at);
  list_->Open();
  PlaceScrollBar();
  scroll_.SetRange(count_, kVisibleRows);
  scroll_.SetPos(top_);
  scroll_.Open();
  scroll_.SetLength(kScrollLength);
  frame_.SetHeightOffset(0.0f);
  frame_.Open();
  // Provisional: the first Move lights the cursor's row instead.
  list_->SetRowHighlight(0, true);
  for (int k = 1; k < kVisibleRows; ++k) list_->SetRowHighlight(k, false);
  frame_.SetText(rows_[cursor_].detail);
  CHelpWinUi* help = GetHelpWin();
  help->SetTextAndOpen("", GetGameText("SAVE_HELP_DOWN", 0), kHelpUpperWidth, kHelpLowerWidth);
  help->HideUpper();
}

// The result in decided_ is left to the caller. The window still counts as open until StepClosing
// sees the list's animation end.
void CSaveLoadWin::Close() {
  list_->Close();
  frame_.Close();
  scroll_.Close();
  GetMenuTitleUi()->Close();
  state_ = kClosing;
}

// Not a plain query, since it also gives the masks back. It has to be called after a close and
// before the next opening; otherwise StepBegin would save this window's own masks as the callers'.
bool CSaveLoadWin::IsClosed() {
  if (state_ != kClosed) return false;
  if (masks_taken_) {
    SetPointerClickMasked(saved_click_mask_);
    SetWheelMasked(saved_wheel_mask_);
    masks_taken_ = false;
  }
  return true;
}

// ------------------------------------------------------------ the steps

void CSaveLoadWin::Move() {
  if (state_ == kClosed || list_ == nullptr) return;
  // The step runs before the widgets advance, so its animation tests see them as the previous Move
  // left them. When StepClosing sets kClosed, the rest of this Move still runs.
  if (const StepHandler step = steps_[state_]; step != nullptr) (this->*step)();
  for (CMenuBaseUi* widget : {static_cast<CMenuBaseUi*>(list_), static_cast<CMenuBaseUi*>(&frame_),
                              static_cast<CMenuBaseUi*>(&scroll_)}) {
    widget->Move();
    widget->Update(1.0f);
  }
  PlaceScrollBar();
  // The list's step replaces the highlights, so they are set after it.
  for (int k = 0; k < kVisibleRows; ++k) list_->SetRowHighlight(k, false);
  list_->SetRowHighlight(cursor_ - top_, true);
}

void CSaveLoadWin::StepBegin() {
  // The masks are taken by the first Move, not by the opening call, and both are read before
  // either is overwritten.
  masks_taken_ = true;
  saved_click_mask_ = IsPointerClickMasked();
  saved_wheel_mask_ = IsWheelMasked();
  SetPointerClickMasked(1);
  SetWheelMasked(1);
  state_ = kOpening;
}

void CSaveLoadWin::StepOpening() {
  if (!list_->IsAnimEnd()) return;
  list_->PlayLoop();
  state_ = kSelect;
}

void CSaveLoadWin::StepSelect() {
  // A frame in which the pointer or the wheel acted ignores the keys.
  if (PointerSelect()) return;
  KeySelect(GetMenuButtonsPressed(), GetMenuButtonsRepeat());
}

void CSaveLoadWin::StepConfirm() {
  // The answer is read once the message window has closed. 1 confirms; any other answer goes back
  // to the list with the cursor unchanged.
  if (!IsMessageWinClosed()) return;
  if (GetMessageWinAnswer() == 1) {
    decided_ = 1;
    Close();
  } else {
    state_ = kSelect;
  }
}

void CSaveLoadWin::StepConfirmDelete() {
  if (!IsMessageWinClosed()) return;
  // Set first, so that either answer leads back to the list. The rebuilt detail reaches the frame
  // through Tail in a later StepSelect.
  state_ = kSelect;
  if (GetMessageWinAnswer() != 1) return;
  // A failed removal rebuilds the rows all the same: they show the disk.
  DeleteSaveFile(cursor_);
  RefreshRows();
}

void CSaveLoadWin::StepClosing() {
  if (list_->IsAnimEnd()) state_ = kClosed;
}

// ------------------------------------------------------------ the input

bool CSaveLoadWin::PointerSelect() {
  const int moved = PointerHitMove(kPointerScreen, kRowRects, kVisibleRows, nullptr);
  const int clicked = PointerHitClick(kPointerScreen, kRowRects, kVisibleRows, nullptr);
  RectOverlapResult bar[1] = {};
  const int held = PointerHitHold(kPointerScreen, kBarRect, 1, bar);
  const int32_t wheel = GetMouseWheel();
  const bool turned = wheel == kWheelUp || wheel == kWheelDown;
  if (moved < 0 && clicked < 0 && held < 0 && !turned) return false;

  // With top 20, visible row 3 is slot 23. Staying on the cursor's own row does nothing, so the
  // sound and the detail read by Refresh are kept for real moves.
  if (moved >= 0 && top_ + moved < count_ && top_ + moved != cursor_) {
    cursor_ = top_ + moved;
    Refresh();
  }
  if (clicked >= 0) {
    // The index in clicked is not passed on: Decide acts on cursor_, which the hover test above
    // has updated first.
    Decide();
    return true;
  }
  // Cursor and page move together, so the cursor stays on its visible row: 13 with top 10 becomes
  // 14 with top 11. Past the last page both go to 0, and above the first they go to the last slot
  // on the last page. A wheel turn takes precedence over a held bar.
  if (wheel == kWheelDown) {
    ++cursor_;
    ++top_;
    if (top_ > count_ - kVisibleRows) cursor_ = top_ = 0;
  } else if (wheel == kWheelUp) {
    --cursor_;
    --top_;
    if (top_ < 0) {
      cursor_ = count_ - 1;
      top_ = count_ - kVisibleRows;
    }
  } else if (held >= 0) {
    // With fifty slots a bar value of 0.5 gives 40 x 0.509 = 20.36, so top 20. At 0.995 the bias
    // gives 40.16 and top 40, where 39 would come out without it. The cursor shifts by the same
    // amount as the page.
    int new_top = static_cast<int>(static_cast<float>(count_ - kVisibleRows) * (bar[0].top + kBarBias));
    if (new_top < 0) new_top = 0;
    if (new_top > count_ - kVisibleRows) new_top = count_ - kVisibleRows;
    if (new_top != top_) {
      cursor_ += new_top - top_;
      top_ = new_top;
      Refresh();
    }
  }
  Tail();
  return true;
}

// One action per call, tested in this order. Single steps wrap around at the ends, page steps stop
// there. Without input Tail still runs, which brings rows replaced by SetRows into the frame.
void CSaveLoadWin::KeySelect(uint32_t pressed, uint32_t repeat) {
  if ((pressed & kDecide) != 0) {
    Decide();
  } else if ((pressed & kCancel) != 0) {
    decided_ = 0;
    Close();
    PlaySeCancel(nullptr, 0);
  } else if ((pressed & kDelete) != 0) {
    Delete();
  } else if ((repeat & kUp) != 0) {
    if (--cursor_ < 0) {
      cursor_ = count_ - 1;
      // Up from slot 0 of fifty lands on cursor 49 with top 40.
      if (top_ < cursor_ - (kVisibleRows - 1)) top_ = cursor_ - (kVisibleRows - 1);
    }
    if (top_ > cursor_) top_ = cursor_;
    Refresh();
    Tail();
  } else if ((repeat & kDown) != 0) {
    if (++cursor_ >= count_) cursor_ = top_ = 0;
    if (top_ < cursor_ - (kVisibleRows - 1)) top_ = cursor_ - (kVisibleRows - 1);
    Refresh();
    Tail();
  } else if ((repeat & kLeft) != 0) {
    if (cursor_ == 0) return;
    // Cursor 23 with top 20 becomes 13, and top follows to 13; cursor 4 ends at 0.
    cursor_ -= kVisibleRows;
    if (cursor_ < 0) cursor_ = top_ = 0;
    if (top_ > cursor_) top_ = cursor_;
    Refresh();
    Tail();
  } else if ((repeat & kRight) != 0) {
    if (cursor_ == count_ - 1) return;
    // Cursor 45 of fifty would become 55 and is held at 49, with top 40.
    cursor_ += kVisibleRows;
    if (cursor_ > count_ - 1) cursor_ = count_ - 1;
    if (top_ < cursor_ - (kVisibleRows - 1)) top_ = cursor_ - (kVisibleRows - 1);
    Refresh();
    Tail();
  } else {
    Tail();
  }
}

void CSaveLoadWin::Decide() {
  const bool exists = rows_[cursor_].exists != 0;
  if (mode_ == kLoadMode && !exists) {
    PlaySeError(nullptr, 0);
    return;
  }
  if (mode_ == kSaveMode && !exists) {
    // An empty slot is written without a question.
    decided_ = 1;
    Close();
    PlaySeDecide(nullptr, 0);
    return;
  }
  // The question depends on the mode; StepConfirm picks up the answer.
  SetMessageWinText(GetGameText(mode_ == kLoadMode ? "SAVE_LOAD" : "SAVE_OVERWRITE", 0));
  OpenMessageWin(kMessageWinYesNo);
  state_ = kConfirm;
  PlaySeDecide(nullptr, 0);
}

void CSaveLoadWin::Delete() {
  // Works in both modes. count_ does not change: a deleted slot stays in the list as a row.
  if (rows_[cursor_].exists == 0) {
    PlaySeError(nullptr, 0);
    return;
  }
  state_ = kConfirmDelete;
  SetMessageWinText(GetGameText("SAVE_DELETE", 0));
  OpenMessageWin(kMessageWinYesNo);
  PlaySeMenuOpen(nullptr, 0);
}

void CSaveLoadWin::Refresh() {
  // A null detail empties the row's text. Wheel turns do not come through here and show the detail
  // the row already holds.
  CopyCp932(rows_[cursor_].detail, sizeof rows_[cursor_].detail, GetSaveSlotDetail(cursor_));
  PlaySeCursor(nullptr, 0);
}

void CSaveLoadWin::Tail() {
  scroll_.SetPos(top_);
  frame_.SetText(rows_[cursor_].detail);
}

void CSaveLoadWin::PlaceScrollBar() {
  Float4 at = list_->GetScrollPosition();
  at.y += kListRaise;
  at.w = 1.0f;
  scroll_.SetPosition(at);
}

// ------------------------------------------------------------- drawing

void CSaveLoadWin::Draw() {
  if (state_ == kClosed || list_ == nullptr) return;
  if (dim_) {
    // Shader kind 0 is for the veil alone; kind 3 is set again before the widgets are drawn.
    SetShaderKind(0);
    SetBlendMode(1);
    const SpriteRect veil{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, kVeilAlpha};
    DrawSprite(&veil, 0.0f);
    SetShaderKind(3);
  }
  DrawWithCommonCamera(list_);
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  DrawRows(view, projection);
  if (count_ > kVisibleRows) DrawWithCommonCamera(&scroll_);
  frame_.Draw(view, projection);
  DrawWithCommonCamera(GetMenuTitleUi());
  GetHelpWin()->DrawCommon();
}

void CSaveLoadWin::DrawRows(const Matrix44& view, const Matrix44& projection) {
  const ModelInstance* model = list_->GetModel(0);
  if (model == nullptr) return;
  // A layout without "font_00", or with fewer nodes after it than rows,
  // draws the rows it has nodes for.
  const int font = model->FindBone("font_00");
  if (font < 0) return;
  SelectFont(0);
  for (int k = 0; k < kVisibleRows && top_ + k < kRowCount; ++k) {
    if (font + k >= model->GetBoneCount()) break;
    // Visible row k takes the bone k places after "font_00", so the layout's text nodes have to
    // follow it in row order.
    const Matrix44* m = model->GetBoneMatrix(font + k);
    if (m == nullptr) break;
    Float4 at = m->r[3];
    ProjectToUiScreen(&at, m->r[3], view, projection);
    DrawTextAt(rows_[top_ + k].date, at.x, at.y - kListRaise, 1.0f, 1.0f, 1.0f, 1.0f, RowLength(m->r[0]),
               RowLength(m->r[1]), kRowTextFlags, 0.0f, kKeepSpacing, kKeepSpacing);
  }
}

void CSaveLoadWin::Construct() { g_save_load_win.Construct(); }

void CSaveLoadWin::Destroy() { g_save_load_win.Destroy(); }

CSaveLoadWin* GetSaveLoadWin() { return g_save_load_win.Get(); }

const SaveLoadWinHooks* MenuSaveLoadWinHooks() {
  // The lambdas fetch the window when called, so the table can be handed out before Construct, but
  // its functions need the object to exist.
  static const SaveLoadWinHooks hooks{
      .init = [] { GetSaveLoadWin()->Init(); },
      .bind = [] { GetSaveLoadWin()->Bind(); },
      .move = [] { GetSaveLoadWin()->Move(); },
      .release = [] { GetSaveLoadWin()->Release(); },
      .draw = [] { GetSaveLoadWin()->Draw(); },
      .open_save = [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenSave(rows, count); },
      .open_load = [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenLoad(rows, count); },
      .set_rows = [](const SaveSlotRow* rows) { GetSaveLoadWin()->SetRows(rows, kSaveSlotCount); },
      .is_closed = [] { return GetSaveLoadWin()->IsClosed(); },
      .is_slot_chosen = [] { return GetSaveLoadWin()->IsSlotChosen(); },
      .get_chosen_slot = [] { return GetSaveLoadWin()->GetChosenSlot(); },
      .set_dim_background = [](bool on) { GetSaveLoadWin()->SetDimBackground(on); },
  };
  return &hooks;
}
