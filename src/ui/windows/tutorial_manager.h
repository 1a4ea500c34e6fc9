#pragma once
// The numbered tutorials (1..16). Each is a small UI package
// "UI"/"TUTORIAL"/"tuto%02d" whose first raw-data entry, the header, says
// how it is shown: kind 0 as text pages in the system message window
// (TutorialControllerA), kind 2 as pictures on a panel the player turns
// (TutorialControllerC), kind 1 as text with pictures that follow the
// window's page (TutorialControllerB). A CTutorialManager loads one behind
// the loading screen, runs the controller of its kind, marks it seen and
// has the system file written when the mark is new.
//
// Lifecycle: the controllers, the picture widget and the two package
// loaders are single objects shared by every manager, so one tutorial runs
// in the whole program at a time: Start is ignored while any manager is
// busy. A manager: Start, then Move every frame in the owner's update pass
// and Draw in its draw pass until IsIdle.
//
// Threads: Start and Move run on MainThread; Draw on DispThread. Move
// takes the render lock while it steps, so that a draw never sees a
// half-switched controller, panel texture or widget clip (the draw passes
// hold that lock). The controllers and the picture widget are reached
// from Move and Draw only.
#include <cstdint>

#include "ui/widgets/general_ui.h"

class CTexture;
class AssetLoader;

// ------------------------------------------------------------ the header

enum TutorialKind : int32_t {
  kTutorialText = 0,             // TutorialControllerA
  kTutorialTextAndPictures = 1,  // TutorialControllerB
  kTutorialPictures = 2,         // TutorialControllerC
};

// Raw-data entry 0 of a tutorial package: four little-endian int32.
struct TutorialHeader {
  int32_t number;        // names the texts "tuto%02d"
  int32_t kind;          // TutorialKind
  int32_t count;         // texts (A, B); pictures, the panel's pages (B, C)
  int32_t opening_clip;  // the panel's first clip (B, C): 0 or 1
};
inline constexpr int32_t kTutorialHeaderBytes = 16;

// False, and nothing written, for null data or fewer than 16 bytes.
bool ReadTutorialHeader(const uint8_t* data, int32_t size, TutorialHeader* out);

// ------------------------------------------------------------ controllers

class TutorialController {
 public:
  virtual ~TutorialController() = default;
  virtual void Init(const TutorialHeader* header) = 0;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  virtual bool IsEnded() = 0;

  int GetPanelPageCount() const { return page_count_; }

 protected:
  // The picture panel's pages (C's Init).
  int32_t page_count_ = 0;
};

// Text pages in the message window. The texts "tuto%02d" 0..count - 1 of
// text table 17 are cut into pages at the two characters backslash and
// "p" (the line breaks after the mark are skipped), each text starting a
// page of its own. At most 16 pages and 1024 bytes (one zero byte ending
// each page): text beyond either bound is dropped, the last page cut and
// ended where the room ran out.
class TutorialControllerA : public virtual TutorialController {
 public:
  static constexpr int kMaxPages = 16;
  static constexpr int kBufferBytes = 1024;

  void Init(const TutorialHeader* header) override;
  // Opens the window once the loading screen has finished.
  void Update() override;
  void Draw() override {}
  // The window was opened and has closed.
  bool IsEnded() override;

  // A null text adds one empty page.
  virtual void AddText(const char* text);
  virtual int GetMessageWinKind() const { return 0; }

  // The pages as handed to the window.
  int GetTextPageCount() const { return pages_; }
  const char* GetTextPage(int i) const { return i >= 0 && i < pages_ ? page_starts_[i] : nullptr; }
  int GetUsedBytes() const { return used_; }
  // Empties the pages (Init does this first).
  void ClearText();

 protected:
  bool IsTextFull() const { return pages_ >= kMaxPages || used_ >= kBufferBytes; }

  const char* page_starts_[kMaxPages] = {};
  char buffer_[kBufferBytes] = {};
  int32_t used_ = 0;
  int32_t pages_ = 0;
  int32_t window_pages_ = 0;
  uint8_t window_opened_ = 0;
};

// Pictures on a panel: decide, 0x80 or right turns forward (closing on the
// last page), 0x40 or left turns back, cancel or 0x2 closes. The widget is
// released in the sixth frame that finds the closing clip ended.
class TutorialControllerC : public virtual TutorialController {
 public:
  static constexpr uint32_t kNextButtons = 0x488;
  static constexpr uint32_t kPreviousButtons = 0x60;
  static constexpr uint32_t kCloseButtons = 0x202;
  static constexpr int kCloseCountdown = 5;

  void Init(const TutorialHeader* header) override;
  void Update() override;
  void Draw() override;
  bool IsEnded() override { return step_ == nullptr; }

  virtual void HandleInput();
  virtual void UpdateArrows();

  int GetPage() const { return page_; }
  bool IsSetUp() const { return set_up_ != 0; }
  bool IsClosing() const { return step_ == &TutorialControllerC::StepClose; }
  bool IsTurning() const { return step_ == &TutorialControllerC::StepTurn; }

 protected:
  void StepSetup();
  void StepTurn();
  void StepClose();
  // Plays the closing clips and counts down to the release.
  void ClosePanel();

  const CTexture* pictures_ = nullptr;
  int32_t page_ = 0;
  int32_t opening_clip_ = 0;
  void (TutorialControllerC::*step_)() = nullptr;
  int32_t countdown_ = 0;
  uint8_t set_up_ = 0;
};

// Text with pictures: the texts run in the message window (kind 1) and the
// panel shows the picture of the text whose page the window shows; text i
// is illustrated by picture i. The panel closes when the window closes.
class TutorialControllerB : public TutorialControllerA, public TutorialControllerC {
 public:
  void Init(const TutorialHeader* header) override;
  void Update() override;
  void Draw() override { TutorialControllerC::Draw(); }
  bool IsEnded() override { return TutorialControllerC::IsEnded(); }
  void AddText(const char* text) override;
  int GetMessageWinKind() const override { return 1; }
  void HandleInput() override;
  void UpdateArrows() override;

  int GetPagePicture(int window_page) const {
    return window_page >= 0 && window_page < pages_ ? page_pictures_[window_page] : -1;
  }

 private:
  uint8_t page_pictures_[kMaxPages] = {};
  uint8_t text_index_ = 0;
};

// The controller of kind 0, 1 or 2, built on first use; null for any other
// kind.
TutorialController* GetTutorialController(int kind);

// ------------------------------------------------------------ picture panel

// Model 0 the panel ("TUTO" of the base package; textures 0 previous, 1
// current, 2 next page), 1 and 2 the arrows ("CUR_L", "CUR_R" of the
// common package, on bones "j_l" and "j_r" of the panel). Clips 0..5 of
// "TUTO" (0, 1 opening, 2 at rest, 3 back, 4 forward, 5 closing), 6..9 of
// "CUR_L" and 10..13 of "CUR_R" (opening, at rest, pressed, closing).
using TutorialPictureUi = GeneralUI<3, 14>;
TutorialPictureUi* GetTutorialPictureUi();
// Queues the base package "UI"/"TUTORIAL"/"base" into "TutorialData".
void LoadTutorialBase();
// Binds the panel and the arrows once the base package is loaded.
void BindTutorialPictureUi();
// Releases the widget's models and the base package.
void ReleaseTutorialPictureUi();
// The loaders of the tutorial package and of the base package.
AssetLoader* GetTutorialPackageLoader();
AssetLoader* GetTutorialBaseLoader();

// ------------------------------------------------------------ the manager

class CTutorialManager {
 public:
  // Tutorial n (1..16). Ignored while this or any other manager is busy.
  void Start(int n);
  // No controller and not busy.
  bool IsIdle() const { return controller_ == nullptr && busy_ == 0; }
  // Once a frame in the owner's update pass while not idle.
  void Move();
  // Draws the running controller (drawing thread).
  void Draw();

  TutorialController* GetController() const { return controller_; }
  int GetNumber() const { return number_; }

 private:
  void GoIdle();

  TutorialController* controller_ = nullptr;
  int32_t number_ = 0;
  uint8_t busy_ = 0;
  // The package was unusable: waiting for the loading screen to close.
  uint8_t abandoned_ = 0;
};

// The shared manager the menus use.
CTutorialManager* GetTutorialManager();
// True while any manager is loading or running a tutorial.
bool IsAnyTutorialBusy();
