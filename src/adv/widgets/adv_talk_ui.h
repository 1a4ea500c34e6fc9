#pragma once
// The story scene's talk window ("TALK") with its name plate ("NAME") and
// page cursor ("CUR"), all layout-driven widgets (ui/widgets/menu_base_ui.h).
//
// The window shows one page of script text. The scene hands a page over
// (SetPage, then the SetNext* setters); the window takes it at its next
// Move, opens when it was closed, shows the speaker's name plate and
// reveals the text one character per reveal step. When the whole page
// shows, the page cursor opens; CheckAdvance then answers 0 once the
// scene may go on: at decide, at once in skip mode or in read-skip mode for
// a line read before, or in auto mode after a wait counted while the
// cursor loops and no voice plays. Clips 0..2 ("IN", "LOOP", "OUT") are the
// first style, 3..5 ("IN2", "LOOP2", "OUT2") the second, used while the
// live banner is up.
//
// A window, plate or cursor whose part the package lacks stays unbound:
// it plays no clip, draws nothing and answers that nothing is shown. A
// joint the model lacks stays -1 and its anchor is not followed.
//
// Lifecycle: Init, SetLayout, then every frame Update(dt), Move() and
// Draw(view, projection); Release. Threads: as every widget: Update and
// the page hand-over in the scene's update pass, Move in its second update
// pass, Draw on the drawing thread (the render lock keeps Move and Draw
// apart).
#include <cstdint>

#include "system/vector_math.h"
#include "ui/widgets/menu_base_ui.h"

class CGameSoundCallback;
class CTexture;
class ModelInstance;
struct CatAssetInfo;

// Copies text into a buffer of `size` bytes, cut at the last whole one- or
// two-byte character that fits, always terminated. A null text copies an
// empty one.
void CopyTextCut(char* destination, int size, const char* text);

// Puts image n of the set on binding 0 of the model's material; a null
// set or a number outside it leaves the material's own texture.
void SetMaterialImage(ModelInstance* model, const char* material, CTexture* set, int n);

// The translation and row lengths of the joint's model-space matrix in
// part 0's model; false (nothing written) without the model or joint.
bool JointPoint(const CMenuBaseUi* widget, int joint, Float4* position, Float4* scale);

// Fills `count` clips of the table from the package's motions and
// material animations named "<part>_<names[n]>", each from frame 0 to its
// end.
void FindNamedClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* part,
                    const char* const* names, const uint8_t* loops, const int32_t* follow_ups);

// The layout-driven widgets of the scene: clips "IN" (then "LOOP"),
// "LOOP" and "OUT" found by name, and opening and closing only while
// bound to a model.
class CAdvClipUi : public CMenuClipUi<3> {
 public:
  // The three clips "<part>_IN", "<part>_LOOP", "<part>_OUT".
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayBound(0); }
  bool Close() override { return PlayBound(2); }
  bool IsBound() const { return PartHasModel(0); }
  // The in or loop clip is current.
  bool IsOpen() const { return IsClipCurrent(0) || IsClipCurrent(1); }

 protected:
  // Plays the clip on part 0 at speed 1.0; nothing without a model.
  bool PlayBound(int clip);
};

class CAdvNameUi : public CAdvClipUi {
 public:
  static constexpr int kNameBytes = 33;
  static constexpr const char* kNameMaterial = "QZX7_adv_name";

  void Reset() override;
  // The clips, the image set "<part>_DATA" and no name.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // The name is kept (cut to 32 bytes) for the backlog; the plate's
  // material shows image `index` of the image set, or its own texture for
  // an index outside the set.
  void SetName(int index, const char* name);
  const char* GetName() const { return name_; }
  int GetNameIndex() const { return name_index_; }
  CTexture* GetNameImages() const { return name_images_; }

 private:
  char name_[kNameBytes] = {};
  int32_t name_index_ = -1;
  CTexture* name_images_ = nullptr;
};

class CAdvCursorUi : public CAdvClipUi {
 public:
  void Reset() override;
  // 0 (and the cursor closes) when it is shown and decide (0x400) is
  // pressed, or in skip mode, or in read-skip mode on a line read before;
  // -1 otherwise. Only the pressed mask is read.
  int TestAdvance(uint32_t repeat, uint32_t pressed, uint32_t held);
  void SetLineRead(bool on) { line_read_ = on; }
  void SetSkipMode(bool on) { skip_ = on; }
  void SetReadSkipMode(bool on) { read_skip_ = on; }
  bool IsLineRead() const { return line_read_; }
  bool IsSkipMode() const { return skip_; }
  bool IsReadSkipMode() const { return read_skip_; }

 private:
  bool line_read_ = false;
  bool skip_ = false;
  bool read_skip_ = false;
};

// What the talk and news windows share: a page handed over and taken at
// the next move, revealed one character per reveal step at the text
// joint, the page cursor opened when it all shows, and the advance test
// over the reading modes. The name plate keeps the page's speaker; the
// window says which of its clips count as open and as its loop.
class CAdvPageUi : public CMenuBaseUi {
 public:
  static constexpr int kTextBytes = 301;
  static constexpr int kSpeakerBytes = 33;
  static constexpr int kVoiceBytes = 32;
  static constexpr uint32_t kDecide = 0x400;

  // An in or loop clip: the window takes a page without opening again.
  virtual bool IsOpen() const = 0;
  // The clip in which the text shows and the advance test answers.
  virtual bool IsLoopClip() const = 0;

  // Open, and the cursor again when it was shown as the window closed.
  bool Reopen();

  // ------------------------------------------------------------ a page
  // Texts longer than their buffers are cut at a character boundary.
  void SetPage(const char* text);
  void SetNextColour(const float colour[4]);
  void SetNextName(int index, const char* name);
  void SetNextVoiceName(const char* name);
  void SetNextPageTag(int tag) { next_tag_ = tag; }
  void SetLineRead(bool on);

  // ------------------------------------------------------------ settings
  // Frames per character; 0 (or less) is stored as 1.
  void SetRevealInterval(float frames);
  void SetAutoMode(bool on) { auto_mode_ = on; }
  void SetSkipMode(bool on);
  void SetReadSkipMode(bool on);
  void SetPaused(bool on) { paused_ = on; }
  void SetVoiceSlot(int32_t handle) { voice_handle_ = handle; }
  void SetVoiceCallback(CGameSoundCallback* callback) { voice_callback_ = callback; }
  void StopReveal() { reveal_timer_ = -1.0f; }

  // 0 when the page is finished and the cursor closed, -1 otherwise.
  int CheckAdvance(uint32_t repeat, uint32_t pressed, uint32_t held);

  // ------------------------------------------------------------ readers
  const char* GetShownText() const { return shown_text_; }
  const char* GetSpeakerName() const { return name_.GetName(); }
  const char* GetVoiceName() const { return voice_name_; }
  int GetPageTag() const { return page_tag_; }
  bool IsLineRead() const { return line_read_; }
  bool IsBound() const { return PartHasModel(0); }
  bool IsNameVisible() const { return name_visible_; }
  bool IsAutoMode() const { return auto_mode_; }
  bool IsSkipMode() const { return skip_; }
  bool IsReadSkipMode() const { return read_skip_; }
  bool IsPaused() const { return paused_; }
  float GetRevealTimer() const { return reveal_timer_; }
  float GetRevealInterval() const { return reveal_interval_; }
  int GetCharsShown() const { return chars_shown_; }
  int GetCharCount() const { return char_count_; }
  float GetAutoWait() const { return auto_wait_; }
  const float* GetShownColour() const { return shown_colour_; }
  int GetTextJoint() const { return text_joint_; }
  int GetCursorJoint() const { return cursor_joint_; }
  CAdvNameUi& GetNamePlate() { return name_; }
  CAdvCursorUi& GetCursor() { return cursor_; }

  // ------------------------------------------------------------ setters used when a page is taken
  void SetShownText(const char* text) { CopyTextCut(shown_text_, kTextBytes, text); }
  void SetColour(const float colour[4]);
  void SetVoiceName(const char* name) { CopyTextCut(voice_name_, kVoiceBytes, name); }
  void SetPageTag(int tag) { page_tag_ = tag; }

 protected:
  // The page state as Init leaves it (the plate and cursor Init too).
  void ResetPage();
  // Takes a handed-over page (opening the window when it is not open), or
  // steps the reveal.
  void MovePage();
  // Puts the cursor at its joint of the window's model.
  void PlaceCursor();
  // The text joint's point and scale refreshed; the page's revealed
  // characters drawn there while the loop clip runs.
  void DrawPage(const Matrix44& view, const Matrix44& projection);
  // Plays the window's clip on part 0; false without a model.
  bool PlayBound(int clip);
  // Closes the cursor when shown, remembered for Reopen.
  void CloseCursor();
  // Only under a bound window: the cursor follows its joint.
  void OpenCursor();

  CAdvNameUi name_;
  CAdvCursorUi cursor_;
  int32_t cursor_joint_ = -1;
  int32_t text_joint_ = -1;
  bool name_visible_ = true;

 private:
  // The revealed part of the page, or all of it once the reveal is over.
  void TextToDraw(char* out) const;

  Float4 text_position_ = {};
  Float4 text_scale_ = {};
  char shown_text_[kTextBytes] = {};
  float shown_colour_[4] = {};
  char next_text_[kTextBytes] = {};
  char next_name_[kSpeakerBytes] = {};
  int32_t new_page_ = -1;
  int32_t next_index_ = -1;
  float next_colour_[4] = {};
  char voice_name_[kVoiceBytes] = {};
  CGameSoundCallback* voice_callback_ = nullptr;
  int32_t voice_handle_ = -1;
  int32_t page_tag_ = -1;
  char next_voice_[kVoiceBytes] = {};
  int32_t next_tag_ = -1;
  float reveal_timer_ = -1.0f;
  float reveal_interval_ = 1.0f;
  int32_t chars_shown_ = 0;
  int32_t char_count_ = 0;
  float auto_wait_ = 0.0f;
  bool auto_mode_ = false;
  bool paused_ = false;
  bool line_read_ = false;
  bool cursor_was_shown_ = false;
  bool skip_ = false;
  bool read_skip_ = false;
};

class CAdvTalkUi : public CAdvPageUi {
 public:
  CAdvTalkUi();
  ~CAdvTalkUi() override;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  // Takes a handed-over page, or steps the reveal; the follow-up clips; the
  // plate and cursor moved and placed at their joints.
  void PostUpdate() override;
  void Move() { PostUpdate(); }
  // The window, the page's revealed characters at the text joint while a
  // loop clip runs, then the plate and the cursor.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // False, and nothing opens, without the window's model.
  bool Open() override;
  bool Close() override;
  ClipTableEntry* GetAnimInfo(int n) override { return n >= 0 && n < 6 ? &clips_[n] : nullptr; }

  // An in or loop clip of either style.
  bool IsOpen() const override;
  bool IsLoopClip() const override { return IsClipCurrent(1) || IsClipCurrent(4); }
  // While a loop clip runs, the loop clip of the current style; whether
  // it played.
  bool Restyle();
  void SetSecondStyle(bool on) { second_style_ = on; }
  bool IsSecondStyle() const { return second_style_; }
  void SetNameVisible(bool on);
  int GetNameJoint() const { return name_joint_; }

 private:
  ClipTableEntry clips_[6] = {};
  int32_t name_joint_ = -1;
  bool second_style_ = false;
};
