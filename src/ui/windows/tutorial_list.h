#pragma once
// The tutorial list window (layout "TUTO_LIST" of the common UI package):
// all sixteen tutorials, seven rows at a time, with a scroll bar and a row
// cursor; the chosen tutorial runs in the list's own manager over the
// list. Rows 3, 13, 14 and 15 stay locked (the label of texture 0, and
// decide only plays "CANCEL") until their tutorial has been seen.
//
// Lifecycle: Bind with the common package (the common UI holder's Bind),
// then any number of Open ... Move / Draw every frame ... IsClipEnded
// (after cancel), Release with the holder's Release. While open the list
// keeps the menu's stick lock set and tests pointer clicks itself (the
// pointer-click mask set), restoring both when it closes or a tutorial
// starts.
//
// Threads: Open and Move run in the owner's update pass on MainThread;
// Move steps the widgets under the render lock. Draw runs on DispThread.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/general_ui.h"
#include "ui/windows/tutorial_manager.h"

struct CatAssetInfo;

inline constexpr int kTutorialListRows = 16;
inline constexpr int kTutorialListVisibleRows = 7;
inline constexpr int kTutorialListMaxTop = kTutorialListRows - kTutorialListVisibleRows;
// The pointer rectangles' screen: "list_01".."list_07" and "list_bar".
inline constexpr int kTutorialListPointerScreen = 8;

// Rows 0..13 are tutorials 3..16, row 14 tutorial 1, row 15 tutorial 2;
// 0 outside the rows.
int TutorialOfRow(int row);
// Rows 3, 13, 14 and 15 while their tutorial has not been seen.
bool IsTutorialRowLocked(int row);

class CTutorialList {
 public:
  void Bind(const CatAssetInfo* package);
  void Release();
  void Open();
  void Move();
  void Draw();
  // True once the list has closed.
  bool IsClipEnded() const { return window_.IsClipEnded(0); }

  // Pointer drag on the bar, hover on a row, then up and down with wrap;
  // true (and "CURSOR") when the cursor moved.
  bool MoveCursor();
  // Cancel closes the list; decide starts the cursor's tutorial.
  void CheckDecide();

  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  CTutorialManager* GetManager() { return &manager_; }
  GeneralUI<1, 3>* GetWindow() { return &window_; }
  CSlideBUi* GetScrollBar() { return &scroll_; }
  CCursorLRUi* GetRowCursor() { return &row_cursor_; }
  const CTexture* GetRowLabels() const { return labels_; }

 private:
  GeneralUI<1, 3> window_;
  CSlideBUi scroll_;
  CCursorLRUi row_cursor_;
  const CTexture* labels_ = nullptr;
  CTutorialManager manager_;
  int32_t cursor_ = 0;
  int32_t top_ = 0;
  uint8_t saved_stick_lock_ = 0;
  uint8_t idle_now_ = 1;
  uint8_t idle_before_ = 1;
};

CTutorialList* GetTutorialList();
