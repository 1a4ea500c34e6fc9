/*
 * Shows a scrolling list of tutorials and starts the chosen one through manager_. Open takes over
 * the menu stick lock and the pointer-click mask, and cancelling gives both back. While a tutorial
 * runs, Move hands the frame to the manager and the list stands still; when it ends, the list
 * takes the clicks again. cursor_ is the chosen row and top_ the first visible one, and their
 * difference is the slot where the row cursor is drawn.
 */
#include "ui/windows/tutorial_list.h"

#include <cstdio>

#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"

namespace {

constexpr int kClipIn = 0, kClipAtRest = 1, kClipOut = 2;
constexpr uint32_t kUp = 0x4, kDown = 0x10, kDecide = 0x400, kCancel = 0x200;
// The bar's fraction at which the list has scrolled to its end: 1 - 7/16.
constexpr float kBarEnd = 0.5625f;

constexpr const char* kRowRects[kTutorialListVisibleRows] = {"list_01", "list_02", "list_03", "list_04",
                                                             "list_05", "list_06", "list_07"};
constexpr const char* kBarRect[1] = {"list_bar"};

CTutorialList g_list;
// The pointer-click mask the list found when it took the clicks.
uint8_t g_saved_pointer_click = 0;

}  // namespace

int TutorialOfRow(int row) {
  // Rows 0 to 13 are tutorials 3 to 16, while tutorials 1 and 2 come last, on rows 14 and 15. Any
  // other row gives 0.
  if (row >= 0 && row <= 13) return row + 3;
  if (row == 14) return 1;
  if (row == 15) return 2;
  return 0;
}

bool IsTutorialRowLocked(int row) {
  // These are tutorials 6, 16, 1 and 2; the other rows can be started without having been seen.
  const bool lockable = row == 3 || row == 13 || row == 14 || row == 15;
  return lockable && !IsTutorialSeen(TutorialOfRow(row));
}

CTutorialList* GetTutorialList() { return &g_list; }

void CTutorialList::Bind(const CatAssetInfo* package) {
  window_.Bind(package, "TUTO_LIST", false);
  // Move takes input only while the at-rest clip is current, so this follow-up is what opens the
  // list to input.
  window_.SetFollowUp(kClipIn, kClipAtRest, true);
  scroll_.Init();
  scroll_.SetMemArea(0);
  scroll_.SetScrollLayout(package);
  scroll_.SetRange(kTutorialListRows, kTutorialListVisibleRows);
  scroll_.SetPos(0);
  scroll_.SetModelVisible(0, false);
  row_cursor_.Init();
  row_cursor_.SetMemArea(0);
  row_cursor_.SetLayout(package, "CUR_WIDTH");
  row_cursor_.SetModelVisible(0, false);
  labels_ = GetCatTexture(package, "TUTO_LIST", 1);
}

void CTutorialList::Release() {
  row_cursor_.Release();
  scroll_.Release();
  window_.Release();
  labels_ = nullptr;
}

void CTutorialList::Open() {
  cursor_ = top_ = 0;
  scroll_.SetPos(0);
  scroll_.SetModelVisible(0, true);
  scroll_.Open();
  row_cursor_.SetModelVisible(0, true);
  row_cursor_.PlayOpenClip();
  window_.SetVisible(0, true);
  window_.Play(0, kClipIn, false, true);
  saved_stick_lock_ = GetMenuStickLock() ? 1 : 0;
  SetMenuStickLock(true);
  // Starting from 1 keeps the first Move from seeing a tutorial end, which would save the list's
  // own mask in place of the caller's.
  idle_now_ = idle_before_ = 1;
  g_saved_pointer_click = IsPointerClickMasked();
  SetPointerClickMasked(1);
}

void CTutorialList::Move() {
  RenderLockGuard lock;
  window_.Update(1.0f);
  // No input while opening or closing.
  if (window_.GetCurrentClip(0) != kClipAtRest) return;
  idle_before_ = idle_now_;
  idle_now_ = manager_.IsIdle() ? 1 : 0;
  if (idle_now_ == 0) {
    manager_.Move();
    return;
  }
  if (idle_before_ == 0) {
    // A tutorial ended this frame: the list tests the clicks again.
    g_saved_pointer_click = IsPointerClickMasked();
    SetPointerClickMasked(1);
  }
  // A frame that moves the cursor does not also decide or cancel.
  if (!MoveCursor()) CheckDecide();
  scroll_.SetPos(top_);
  scroll_.Update(1.0f);
  row_cursor_.Update(1.0f);
  scroll_.Move();
  row_cursor_.Move();
  char bone[16];
  // The slot among the visible rows, not the row itself: row 9 with top_ at 5 gives j_yubi_04.
  std::snprintf(bone, sizeof bone, "j_yubi_%02d", cursor_ - top_);
  if (const Matrix44* m = window_.GetBoneMatrix(0, bone)) row_cursor_.SetWorldMatrix(*m);
  if (const Matrix44* m = window_.GetBoneMatrix(0, "j_scroll")) scroll_.SetWorldMatrix(*m);
}

bool CTutorialList::MoveCursor() {
  const int before = cursor_;
  RectOverlapResult bar[1] = {};
  int row = -1;
  // The bar comes before the rows, and the rows before the buttons. A bar top of 0.28125 gives t =
  // 0.5, and the clamp keeps top_ between 0 and kTutorialListMaxTop.
  if (PointerHitHold(kTutorialListPointerScreen, kBarRect, 1, bar) == 0) {
    float t = bar[0].top / kBarEnd;
    if (t > 1.0f) t = 1.0f;
    if (t < 0.0f) t = 0.0f;
    top_ = cursor_ = static_cast<int>(t * kTutorialListMaxTop);
  } else if ((row = PointerHitMove(kTutorialListPointerScreen, kRowRects, kTutorialListVisibleRows,
                                   nullptr)) >= 0) {
    cursor_ = top_ + row;
  } else {
    const uint32_t repeat = GetMenuButtonsRepeat();
    if ((repeat & kUp) != 0) {
      if (--cursor_ < 0) {
        cursor_ = kTutorialListRows - 1;
        top_ = kTutorialListMaxTop;
      }
      if (cursor_ < top_) top_ = cursor_;
    } else if ((repeat & kDown) != 0) {
      if (++cursor_ > kTutorialListRows - 1) {
        cursor_ = 0;
        top_ = 0;
      }
      // With seven visible rows, stepping from row 6 to 7 with top_ at 0 makes top_ 1, which
      // leaves the cursor in the last slot.
      if (cursor_ - kTutorialListVisibleRows >= top_) top_ = cursor_ - (kTutorialListVisibleRows - 1);
    }
  }
  if (cursor_ == before) return false;
  PlaySeCursor(nullptr, 0);
  return true;
}

void CTutorialList::CheckDecide() {
  uint32_t pressed = GetMenuButtonsPressed();
  if (PointerHitClick(kTutorialListPointerScreen, kRowRects, kTutorialListVisibleRows, nullptr) >= 0) {
    pressed |= kDecide;
  }
  // Cancel beats decide. The out clip started here also ends input, as Move returns early while it
  // is current.
  if ((pressed & kCancel) != 0) {
    SetMenuStickLock(saved_stick_lock_ != 0);
    window_.Play(0, kClipOut, false, true);
    scroll_.Close();
    row_cursor_.PlayCloseClip();
    PlaySeCancel(nullptr, 0);
    SetPointerClickMasked(g_saved_pointer_click);
  } else if ((pressed & kDecide) != 0) {
    if (IsTutorialRowLocked(cursor_)) {
      PlaySeCancel(nullptr, 0);
      return;
    }
    PlaySeDecide(nullptr, 0);
    manager_.Start(TutorialOfRow(cursor_));
    // Refused while another tutorial runs: the list keeps the clicks.
    if (!manager_.IsIdle()) SetPointerClickMasked(g_saved_pointer_click);
  }
}

void CTutorialList::Draw() {
  if (window_.IsClipEnded(0)) return;
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  for (int i = 0; i < kTutorialListVisibleRows; ++i) {
    const int row = top_ + i;
    // A label the texture object does not hold leaves the slot as it was.
    window_.CopyTexture(0, i, labels_, IsTutorialRowLocked(row) ? 0 : row + 1);
  }
  window_.Draw();
  scroll_.Draw(view, projection);
  row_cursor_.Draw(view, projection);
  manager_.Draw();
}
