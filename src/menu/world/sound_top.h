#pragma once
// The sound test of the world-map hub: a window listing the 51 music
// entries, seven rows at a time, with a scroll bar, a speaker icon at the
// playing entry and an information line for the entry under the cursor.
// Deciding on an unlocked entry plays it as the music (the first play of
// all grants an achievement); deciding on the playing entry stops it;
// locked entries show "???" and refuse with the error sound. The window is
// row 0 of a one-row 3D UI layer bound to the "SOUND" package ("SOUND_UI_
// WIN": clip 0 opening, 1..7 the highlight on visible row 0..6, 8 closing).
//
// Entry n's texts are data: its cue name "SOUND_CUE_nn" (table 12), its
// title "SOUND_TITLE_nn" (table 10) and its information line
// "SOUND_INFO_nn" (table 11). An entry is unlocked when its cue name exists
// and the cue's heard mark is set (IsBgmUnlocked).
//
// The hub drives it: Init at scene start, Load and Bind while loading,
// Open, then every frame Move, Update(dt) and Draw while IsRunning;
// Release at scene end (it stops the music). The cursor and the first row
// survive a close: the list opens where it was left.
//
// Threads: Move on MainThread (second update, under the render lock),
// Update in the update pass, Draw on DispThread.
#include <cstdint>

#include "sound/engine/sound_slot.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

class CSoundTop {
 public:
  static constexpr int kEntries = 51;
  static constexpr int kLastIndex = kEntries - 1;
  static constexpr int kVisibleRows = 7;
  // The first row of the last page (44).
  static constexpr int kLastFirst = kLastIndex - (kVisibleRows - 1);
  static constexpr int kTextNodes = kVisibleRows + 1;  // the rows and the information line
  static constexpr int kInfoNode = kVisibleRows;
  static constexpr int kLabelBytes = 32;
  static constexpr int kAchievement = 20;
  static constexpr int kFadeOut = 60;
  static constexpr int kFadeIn = 30;
  static constexpr int kMenuVoice = 5;
  // The cues it plays fade through callbacks of its own: one for the cue
  // fading in, others for those still fading out.
  static constexpr int kMusicCallbacks = 3;
  static constexpr float kBarLength = 184.0f;
  static constexpr float kAlphaStep = 0.2f;
  static constexpr float kInfoScaleX = 0.75f;
  static constexpr int kPointerScreen = 7;
  static constexpr const char* kClips = "SOUND_UI_WIN";
  static constexpr int kOpenClip = 0;
  static constexpr int kCloseClip = 8;
  // Shown for a locked entry's title and information.
  static constexpr const char* kLockedText = "???";

  enum WindowState : int32_t { kClosed = 0, kOpening = 1, kOpen = 2, kClosing = 3 };
  enum IconState : int32_t { kIconHidden = 0, kIconOpening = 1, kIconLooping = 2, kIconClosing = 3 };

  CSoundTop() = default;
  CSoundTop(const CSoundTop&) = delete;
  CSoundTop& operator=(const CSoundTop&) = delete;
  virtual ~CSoundTop();

  static void Construct();
  static void Destroy();

  void Init();
  void Release();
  void Load();
  void Bind();
  void Open();
  void Move();
  void Update(float dt);
  void Draw();

  bool IsRunning() const { return running_ != 0; }

  // ------------------------------------------------------- what it shows
  int GetWindowState() const { return window_state_; }
  int GetIconState() const { return icon_state_; }
  int GetCursor() const { return cursor_; }
  int GetFirstVisible() const { return first_visible_; }
  int GetLastVisible() const { return first_visible_ + kVisibleRows - 1; }
  float GetTextAlpha() const { return text_alpha_; }
  // The clip of "SOUND_UI_WIN" the window last played; -1 none.
  int GetWindowClip() const { return window_clip_; }
  bool IsPlaying() const { return playing_ != 0; }
  int GetPlayingIndex() const { return playing_index_; }
  // Entry n's cue name, title and information line as the tables give
  // them (null when missing or n is outside 0..50).
  static const char* CueName(int n);
  static const char* Title(int n);
  static const char* Info(int n);
  // The cue name exists and its heard mark is set.
  static bool IsUnlocked(int n);
  // What visible row p (0..6) and the information line show: the title or
  // information when unlocked, else "???"; null when there is nothing to
  // draw (a row outside 0..6, an unlocked entry the table has no text for).
  const char* RowText(int p) const;
  const char* InfoText() const;
  // Where the texts are drawn (screen position and scale of "font_00" ..
  // "font_07").
  const Float4& GetTextPosition(int node) const { return text_positions_[ValidNode(node) ? node : 0]; }
  const Float4& GetTextScale(int node) const { return text_scales_[ValidNode(node) ? node : 0]; }
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CSoundIconUi& GetIcon() { return icon_; }
  CSlideBUi& GetScrollBar() { return scroll_bar_; }

 private:
  static bool ValidNode(int node) { return node >= 0 && node < kTextNodes; }
  static bool ValidEntry(int n) { return n >= 0 && n <= kLastIndex; }
  void Clear();
  void PlayRow(int clip, bool loop);
  bool RowEnded() const;
  bool HandleInput();
  void Close();
  void Decide();
  void RefreshNodes();
  BRELOK::ISoundPlaybackCallback* FreeMusicCallback();

  uint8_t running_ = 0;
  int32_t window_state_ = kClosed;
  int32_t icon_state_ = kIconHidden;
  int32_t last_index_ = kLastIndex;
  int32_t cursor_ = 0;
  int32_t first_visible_ = 0;
  int32_t last_visible_ = kVisibleRows - 1;
  Float4 text_positions_[kTextNodes] = {};
  Float4 text_scales_[kTextNodes] = {};
  int32_t text_nodes_[kTextNodes] = {};
  int32_t row_nodes_[kVisibleRows] = {};
  int32_t scroll_node_ = -1;
  Matrix44 row_matrices_[kVisibleRows] = {};
  Matrix44 scroll_matrix_ = {};
  float text_alpha_ = 0.0f;
  uint8_t playing_ = 0;
  int32_t playing_index_ = 0;
  uint8_t saved_click_mask_ = 0;
  int32_t window_clip_ = -1;
  CGameSoundCallback music_callbacks_[kMusicCallbacks];
  int32_t next_music_callback_ = 0;
  CGame3DUi_Cat layer_;
  CSoundIconUi icon_;
  CSlideBUi scroll_bar_;
};

CSoundTop* GetSoundTop();
