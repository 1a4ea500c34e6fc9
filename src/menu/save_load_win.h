#pragma once
// The save and load window of the game menus: the file-select window of
// the fifty save slots. The save and load sequences open it over whatever
// screen runs; it lists the slots ten at a time (the shared list
// "SAVELOAD", a detail frame on "COMMON_WIN_B", a scroll bar, and the
// shared menu title and help window while open), lets the player move with
// keys, pad, pointer, wheel and the bar, asks before overwriting, loading
// or deleting, and tells the sequence which slot was chosen. It reads no
// save file itself; a deletion asks the save system and rebuilds the rows.
//
// The common UI holder initialises, binds, moves and releases it; the
// system task's post-draw draws it between the loading indicator and the
// message window. The holder and the save sequencer reach it through
// MenuSaveLoadWinHooks.
//
// While it is open the left mouse button does not act as decide and the
// wheel not as up and down anywhere; the first IsClosed after it has
// closed puts both masks back as they were before it opened.
//
// Threads: Move and the openings run in the second update pass (under the
// render lock), Draw on DispThread.
#include <cstdint>

#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/common_windows.h"

class CSaveLoadWin {
 public:
  static constexpr int kRowCount = kSaveSlotCount;
  static constexpr int kVisibleRows = 10;
  static constexpr int kPointerScreen = 14;
  // How far the list stands above the middle of the screen.
  static constexpr float kListRaise = 85.0f;
  static constexpr float kScrollLength = 254.0f;
  static constexpr float kVeilAlpha = 0.6f;
  static constexpr uint32_t kRowTextFlags = 0x80000008u;

  enum State : int32_t {
    kBegin = 0,
    kOpening = 1,
    kSelect = 2,
    kConfirm = 3,
    kConfirmDelete = 4,
    kClosing = 5,
    kClosed = 6,
    kStateCount = 7,
  };
  enum Mode : int32_t { kSaveMode = 0, kLoadMode = 1 };

  CSaveLoadWin();

  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();

  // Closed, load mode, cursor and top 0, rows zeroed; the list taken.
  bool Init();
  // Closed, rows zeroed, frame and scroll bar released.
  bool Release();
  // The frame on "COMMON_WIN_B" and the scroll bar on its common layout,
  // both with their work memory from pool 0.
  void Bind();
  // Once a frame unless closed: the state's step, the widgets' steps, the
  // scroll bar's place and the row highlights.
  void Move();
  // Once a frame unless closed.
  void Draw();

  // Refused with false, changing nothing, unless closed. Saving shows all
  // fifty rows; loading shows n of them, and refuses n outside 10..50.
  bool OpenSave(const SaveSlotRow* records, int n);
  bool OpenLoad(const SaveSlotRow* records, int n);
  // The window's own copies of the first n records (at most fifty): the
  // title "FILE NN    <title>", the detail and the exists byte. A null
  // array changes nothing.
  void SetRows(const SaveSlotRow* records, int n);
  // The save system rescans the slots; the rows follow.
  void RefreshRows();
  // True once closed; the first call after a closing puts the click and
  // wheel masks back.
  bool IsClosed();
  // Whether a row was chosen and confirmed, and which; the row is the
  // cursor's, meaningful only when one was chosen.
  bool IsSlotChosen() const { return decided_ != 0; }
  int GetChosenSlot() const { return cursor_; }
  void SetDimBackground(bool on) { dim_ = on; }
  bool IsDimBackground() const { return dim_; }

  int GetState() const { return state_; }
  int GetMode() const { return mode_; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetCount() const { return count_; }
  // Row i, null outside 0..49.
  const SaveSlotRow* GetRow(int i) const { return i >= 0 && i < kRowCount ? &rows_[i] : nullptr; }
  CCommonWinTypeB* GetDetailFrame() { return &frame_; }
  CSlideBUi* GetScrollBar() { return &scroll_; }

 private:
  using StepHandler = void (CSaveLoadWin::*)();

  void StepBegin();
  void StepOpening();
  void StepSelect();
  void StepConfirm();
  void StepConfirmDelete();
  void StepClosing();
  void StepNone() {}

  bool Open(const SaveSlotRow* records, int n, int count, Mode mode);
  void Start();
  void Close();
  void ClearRows();
  // The pointer's and the wheel's turn; false when neither acted.
  bool PointerSelect();
  void KeySelect(uint32_t pressed, uint32_t repeat);
  void Decide();
  void Delete();
  // The cursor row's detail from its file header, and the cursor sound.
  void Refresh();
  // The scroll bar at top and the frame on the cursor row's detail.
  void Tail();
  void PlaceScrollBar();
  void DrawRows(const Matrix44& view, const Matrix44& projection);

  StepHandler steps_[kStateCount] = {};
  CCommonWinTypeB frame_;
  CSlideBUi scroll_;
  int32_t state_ = kClosed;
  int32_t mode_ = kLoadMode;
  CSaveLoad* list_ = nullptr;
  uint8_t decided_ = 0;
  int32_t cursor_ = 0;
  int32_t top_ = 0;
  int32_t count_ = kRowCount;
  SaveSlotRow rows_[kRowCount];
  bool dim_ = true;
  // The callers' masks, saved when the window takes the pointer and put
  // back at the first IsClosed after it has closed.
  bool masks_taken_ = false;
  uint8_t saved_click_mask_ = 0;
  uint8_t saved_wheel_mask_ = 0;
};

CSaveLoadWin* GetSaveLoadWin();

// The table the program registers with SetSaveLoadWinHooks.
const SaveLoadWinHooks* MenuSaveLoadWinHooks();
