#pragma once
// The in-stage display's two interactive windows over a paused stage: the
// pause menu (eight items; it runs the set-up menu, the settings screen,
// the tutorial list and the set-up sub-menus as pages inside itself and
// asks the restart and retire questions) and the continue prompt of two
// options after a game over.
//
// Both read the menu input snapshot and the pointer's named rectangles of
// screen kPointerScreen once a step; a frame in which the pointer moves
// into or clicks one of their rectangles reads no keys.
//
// Lifecycle, driven by the display: Init with the display, Bind once its
// package is set up, then Open and a Step per frame of their display state
// until IsClosed (the pause menu) or IsDone (the prompt); Draw in the
// display's draw pass.
//
// Threads: Step on MainThread, Draw on DispThread; the display keeps the
// two apart.
#include <cstdint>

#include "system/vector_math.h"
#include "ui/widgets/ui_layers.h"

class CTexture;
class FlowSettingsScreen;
class FlowSetupMenu;
class FlowSetupSubMenu;

class CPauseMenu {
 public:
  static constexpr int kItems = 8;
  static constexpr int kPointerScreen = 12;
  static constexpr const char* kRects[kItems] = {"pause_setup",   "pause_viewer", "pause_config",
                                                 "pause_restart", "pause_abanon", "pause_tuto",
                                                 "pause_exit",    "pause_close"};
  enum Item : int {
    kItemSetup = 0,
    kItemViewer = 1,
    kItemConfig = 2,
    kItemRestart = 3,
    kItemRetire = 4,
    kItemTutorials = 5,
    kItemExit = 6,
    kItemClose = 7,
  };
  enum SubState : int {
    kMenu = 0,
    kSetupMenu = 1,
    kSettings = 2,
    kTutorials = 4,
    kSubMenu = 5,
    kRestartQuestion = 6,
    kRetireQuestion = 7,
  };
  enum Result : int { kNone = 0, kResume = 1, kViewer = 2, kRestart = 4, kRetire = 5 };
  static constexpr int kTitleFrame = 5;
  static constexpr float kHelpWidth0 = 760.0f;
  static constexpr float kHelpWidth1 = 940.0f;
  static constexpr int kHelpBytes = 256;
  // The item strip: u 0..0.6640625, one row of eight per item.
  static constexpr int kStripTexelsU = 1024, kStripTexelsV = 8, kStripRowU = 680;
  static constexpr float kItemX = 456.0f, kItemY = 62.0f, kItemStep = 60.0f;
  static constexpr float kItemHalfW = 170.0f, kItemHalfH = 32.0f;
  static constexpr float kGrey = 0.6f;

  // The pages the menu runs; any may be null (its page then closes at once).
  struct Pages {
    FlowSetupMenu* setup_menu = nullptr;
    FlowSettingsScreen* settings_screen = nullptr;
    FlowSetupSubMenu* sub_menus[2] = {};  // the command list, the medal collection
  };

  // Cursor and sub-state 0, no result.
  void Init();
  void Bind(CTexture* strip);
  void SetPages(const Pages& pages) { pages_ = pages; }
  // The item 6 question: the program's quit question (null: nothing).
  void SetQuitQuestion(void (*ask)()) { quit_question_ = ask; }

  // Sub-state 0, not closed, the menu's opening.
  void Open();
  // Open, then sub-menu 3 (medals) or 1 (the command list) as sub-state 5
  // with the decide cue.
  void OpenSubMenu(bool medals);
  // Back from the viewer: the menu anew with the cancel cue.
  void Return();
  void Step();
  // The dimming sprite, then the sub-state's windows; the user-interface
  // view and projection for the widgets.
  void Draw(const Matrix44& view, const Matrix44& projection);

  bool IsClosed() const { return closed_ != 0; }
  int GetResult() const { return result_; }
  int GetCursor() const { return cursor_; }
  int GetSubState() const { return sub_state_; }
  const char* GetHelpLine(int line) const { return line == 0 || line == 1 ? help_[line] : nullptr; }
  const CGame2DUi_Cat& GetItems() const { return items_; }

 private:
  void Opening();
  void WriteItemHelp();
  void MenuStep();
  void Perform(int item);
  void Close(int result);
  void Ask(const char* label, int sub_state);
  void AnswerStep(int result_on_yes);
  // The sub-menu sub-state 5 runs: null when none.
  FlowSetupSubMenu* SubMenu() const;

  CTexture* strip_ = nullptr;
  int32_t cursor_ = 0;
  int32_t sub_state_ = kMenu;
  int32_t result_ = kNone;
  uint8_t closed_ = 0;
  int32_t sub_menu_ = 0;  // 0 the command list, 1 the medal collection
  Pages pages_;
  void (*quit_question_)() = nullptr;
  char help_[2][kHelpBytes] = {};
  CGame2DUi_Cat items_;
};

class CContinuePrompt {
 public:
  static constexpr int kPointerScreen = CPauseMenu::kPointerScreen;
  static constexpr const char* kRects[2] = {"continue_yes", "continue_no"};
  static constexpr float kPulseStep = 0.01f;
  static constexpr float kPulseTop = 1.1f, kPulseBottom = 0.95f;
  // The texture: the backdrop over v 0..0.515625, the two options below it
  // at u 0..0.459 and 0.459..0.918.
  static constexpr int kTexelsU = 1000, kTexelsV = 64, kBackdropV = 33, kOptionU = 459;
  static constexpr float kGrey = 0.6f;
  enum Sprite : int { kBackdrop = 0, kOptionYes = 1, kOptionNo = 2 };

  void Init();
  void Bind(CTexture* texture);
  // Not done, cursor 0, the pulse from 1.0 upwards.
  void Open();
  void Step();
  void Draw();

  bool IsDone() const { return done_ != 0; }
  // 1 the first option, 2 the second; 0 before an answer.
  int GetAnswer() const { return answer_; }
  int GetCursor() const { return cursor_; }
  float GetPulse() const { return pulse_; }
  const CGame2DUi_Cat& GetSprites() const { return sprites_; }

 private:
  void Answer(int answer);
  void Place();

  CTexture* texture_ = nullptr;
  int32_t cursor_ = 0;
  int32_t done_ = 0;
  int32_t answer_ = 0;
  float pulse_ = 1.0f;
  float pulse_step_ = kPulseStep;
  CGame2DUi_Cat sprites_;
};
