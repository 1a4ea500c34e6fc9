#pragma once
// The story scene's backlog window ("LOG"): three line windows ("LOG_SL")
// showing entries of the backlog store (game/progress.h), a selection
// moved by up and down with scroll cursors above and below ("LOG_UP",
// "LOG_DOWN"), the common scroll bar and speaker icon, the shared menu
// title and help window. Decide replays the selected entry's voice on one
// of two callbacks used in turn; cancel closes.
//
// The scene opens the window only with at least one entry, pauses its
// text windows while it is open, ticks (Update), moves and draws it every
// frame itself and resumes once IsInactive answers true.
//
// A window without its model stays closed: Open changes nothing, so a
// scene whose package lacks the layout is never held by it.
//
// Lifecycle: Init, SetLayout and BindCommonParts, then any number of
// Open ... IsInactive; Release. Threads: Update in the scene's tick, Open
// and Move in its update pass, Draw on the drawing thread; the render lock
// keeps Move and Draw apart.
#include <cstdint>

#include "adv/widgets/adv_talk_ui.h"
#include "sound/engine/sound_slot.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"

struct CatAssetInfo;
class CAdvBackLogUi;

// Writes "<open><name><close>" into out (size bytes), cut after the last
// whole cp932 character that fits, always terminated; a null part counts
// as empty.
void FormatBacklogName(char* out, int size, const char* open, const char* name, const char* close);

// One row of the backlog: the entry's speaker name and text drawn at the
// joints "font_00" and "font_01" while a loop clip runs. Clips: 0 "IN00",
// 1 "IN01", 2 "LOOP00", 3 "LOOP01", 4 "OUT00", 5 "OUT01"; style 2 (the
// selected row) plays 0, 2, 4, style 3 the others.
class CBkLogSelWinUi : public CMenuClipUi<6> {
 public:
  static constexpr int kStyleSelected = 2;
  static constexpr int kStylePlain = 3;
  static constexpr int kNameBytes = 32;
  static constexpr float kSelectedColour[3] = {0.95f, 0.55f, 0.97f};

  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
  void PostUpdate() override;
  void Move() { PostUpdate(); }
  void Draw(const Matrix44& view, const Matrix44& projection) override;

  // Entry i of the store; an index the store does not hold shows nothing.
  void SetEntry(int i);
  void SetStyle(int style) { style_ = style; }
  void PlayStyleClip() { PlayAnim(0, style_, 1.0f, -1); }
  int GetStyle() const { return style_; }
  const char* GetText() const { return text_; }
  const char* GetName() const { return name_; }

 private:
  struct Anchor {
    int32_t joint = -1;
    Float4 position = {};
    Float4 scale = {};
  };
  void Place(Anchor* anchor);

  Anchor name_anchor_;
  const char* name_ = nullptr;
  Anchor text_anchor_;
  const char* text_ = nullptr;
  int32_t style_ = 0;
};

// A scroll cursor: clips 0 "IN", 1 "LOOP00" (more entries this way), 2
// "LOOP01" (the end is reached), 3 "ON" (a step), 4 "OUT". After "IN" or
// "ON" it shows its chosen clip.
class CBkLogCurUi : public CMenuClipUi<5> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
  void PostUpdate() override;
  void Move() { PostUpdate(); }

 private:
  bool IsAnyShownClip() const { return current_clip_ >= 0 && current_clip_ <= 3; }
};

class CBkLogCurUpUi : public CBkLogCurUi {};
class CBkLogCurDownUi : public CBkLogCurUi {};

namespace AdvBacklog {
// Takes the store's entry count, selects the newest entry in the lowest
// row it fills and hands each row its entry.
void FillLines(CAdvBackLogUi* window);
}  // namespace AdvBacklog

class CAdvBackLogUi : public CAdvClipUi {
 public:
  static constexpr int kRows = 3;
  static constexpr uint32_t kUp = 0x4;
  static constexpr uint32_t kDown = 0x10;
  static constexpr uint32_t kDecide = 0x400;
  static constexpr uint32_t kCancel = 0x200;
  static constexpr float kTopHelpWidth = 760.0f;
  static constexpr float kMenuHelpWidth = 940.0f;
  static constexpr int kTitleImage = 3;

  CAdvBackLogUi() = default;
  CAdvBackLogUi(const CAdvBackLogUi&) = delete;
  CAdvBackLogUi& operator=(const CAdvBackLogUi&) = delete;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  // The window's clips and its rows' and cursors' layouts ("<name>_SL",
  // "<name>_UP", "<name>_DOWN") with their joints in the window's model.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // "SCROLL" and "SOUND_ICON" of the common package at "j_sc_joint" and
  // "j_sound"; a null package binds nothing.
  void BindCommonParts(const CatAssetInfo* common);
  // Opens on the newest entry; nothing without the window's model.
  bool Open() override;
  bool Close() override;
  // Input (while the loop clip runs), closing, the parts placed at their
  // joints and the replayed voice. Nothing while closed.
  void PostUpdate() override;
  void Move() { PostUpdate(); }
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void DrawWithUiCamera();

  bool IsInactive() const { return state_ == kClosed; }
  // Every clip but the speaker icon's has ended.
  bool IsClosed();
  // The next voice goes to the other callback.
  void QueueVoice(int entry);

  int GetState() const { return state_; }
  int GetSelected() const { return selected_; }
  int GetTop() const { return top_; }
  int GetEntryCount() const { return count_; }
  int GetVoiceHandle() const { return voice_handle_; }
  int GetCallbackIndex() const { return callback_index_; }
  const CGameSoundCallback& GetCallback(int n) const { return callbacks_[n & 1]; }
  CBkLogSelWinUi& GetLine(int row) { return lines_[row]; }
  CBkLogCurUpUi& GetUpCursor() { return up_; }
  CBkLogCurDownUi& GetDownCursor() { return down_; }
  CSlideBUi& GetScrollBar() { return scroll_bar_; }
  CSoundIconUi& GetSpeakerIcon() { return speaker_icon_; }

 private:
  friend void AdvBacklog::FillLines(CAdvBackLogUi* window);
  enum State : int32_t { kClosed = 0, kOpen = 1, kClosing = 2 };

  void ReadInput();
  void StopVoice();
  void ServeVoice();
  void PlaceParts();

  CBkLogSelWinUi lines_[kRows];
  CBkLogCurUpUi up_;
  CBkLogCurDownUi down_;
  CSlideBUi scroll_bar_;
  CSoundIconUi speaker_icon_;
  int32_t line_joints_[kRows] = {-1, -1, -1};
  int32_t up_joint_ = -1, down_joint_ = -1, scroll_joint_ = -1, sound_joint_ = -1;
  int32_t state_ = kClosed;
  int32_t selected_ = 0;
  int32_t top_ = 0;
  int32_t count_ = 0;
  const char* pending_voice_ = nullptr;
  int32_t voice_handle_ = -1;
  int32_t callback_index_ = 0;
  CGameSoundCallback callbacks_[2];
  CGameSoundCallback* callback_ = &callbacks_[0];
};
