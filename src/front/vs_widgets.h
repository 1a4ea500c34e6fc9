#pragma once
// The widgets of versus mode, each bound to a layout of the package
// ("UI", "VSMODE") by the versus menu:
//   CVsMenuBgUi        "BG"         background
//   CVsMenuTitleUi     "TITLE"      title
//   CVsMenuHelpUi      "HELP"       two help lines at "font_00", "font_01"
//   CVsMenuSettingUi   "SETTING"    the mode's choices, four lines
//   CVsMenuChapter00   "CHAPTER00"  opening card
//   CVsMenuChapter01   "CHAPTER01"  difficulty menu
//   CVsMenuChapter02   "CHAPTER02"  entry-method menu
//   CVsMenuChapter03   "CHAPTER03"  start confirmation (left / right)
//   CVsMenuChapter04   "CHAPTER04"  after-tournament menu (decide only)
//   CVsMenuSelectBar   "SELECT"     one menu entry
//   CVsMenuCharaSel    "CHASL"      the character grid of 19 icons
//   CVsMenuCharaIcon   "ICON"       one character icon
//   CVsMenuCharaVS     "CHA_VS"     versus card with its start prompt
//   CVsMenuVSStart     "VS_START"   start prompt
//   CVsMenuVSTalk      "TALK"       talk box
//   CVsMenuResult      "AFTER"      match result
//   CVsMenuChamp       "WIN"        champion screen
//
// A widget that asks holds an answer word: -1 undecided, 0 chosen, 1
// cancelled, 3 the set-up menu asked for (0x800); one that shows holds -1
// until it has finished, then 0. Input is read only while the answer is -1
// and the widget's loop clip is current (and, where it says so, no
// tutorial runs). Sub-widgets are members of their owner, which binds,
// steps and draws them and places them on nodes of its model.
//
// Threads: Update in the update pass, Move in the second update pass,
// Draw on the drawing thread. The widgets take no lock.
#include <cstdint>

#include "assets/cat_asset.h"
#include "system/vector_math.h"
#include "ui/widgets/menu_base_ui.h"

class CTexture;

inline constexpr int kVsPointerScreen = 10;
inline constexpr int kVsGridCells = 19;
inline constexpr int kVsGridColumns = 9;
inline constexpr int kVsSettingLineChars = 63;
// The icon images beyond the characters: -3, -2, -1.
inline constexpr int kVsIconImageBlank = 19;
inline constexpr int kVsIconImagePending = 20;
inline constexpr int kVsIconImageEmpty = 21;

// The character id cell c of the grid shows; -1 outside 0..18.
int VsCellChara(int cell);
extern const int32_t kVsCellChara[kVsGridCells];
// The icon image of a slot value: ids 0..18 themselves, markers -1, -2,
// -3 images 21, 20, 19; anything else the empty marker's.
int VsIconImage(int value);

// Clip n of the layout by index for each entry of the table, from its
// first frame to its end, with the loop flags and follow-ups given.
void FillVsClips(ClipTableEntry* table, int count, const CatAssetInfo* package, const char* name,
                 const uint8_t* loops, const int32_t* follow_ups);

// ----------------------------------------------------------- plain ones

class CVsMenuBgUi : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
};

class CVsMenuTitleUi : public CMenuClipUi<3> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;
};

// One text line placed at a node of the owner's model, read every frame.
struct VsTextLine {
  int32_t node = -1;
  Float4 position{};
  Float4 scale{};
  uint8_t placed = 0;
};

class CVsMenuHelpUi : public CMenuClipUi<4> {
 public:
  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  bool Open() override;
  bool Close() override;

  // Not owned; null draws nothing.
  void OpenWithText(const char* first, const char* second);
  void SetUpperText(const char* text) { texts_[0] = text; }
  void SetLowerText(const char* text) { texts_[1] = text; }
  const char* GetText(int line) const { return line == 0 || line == 1 ? texts_[line] : nullptr; }

 private:
  VsTextLine lines_[2];
  const char* texts_[2] = {nullptr, nullptr};
};

class CVsMenuSettingUi : public CMenuClipUi<3> {
 public:
  static constexpr int kLines = 4;

  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  bool Open() override;
  bool Close() override;

  // Copies at most 63 bytes, never half of a two-byte character; null
  // empties the line. Lines outside 0..3 are ignored.
  void SetLine(int line, const char* text);
  const char* GetLine(int line) const { return line >= 0 && line < kLines ? texts_[line] : ""; }
  // Lines 1..3 from the mode's choices (the draw does this every frame
  // while the loop clip is current).
  void RebuildLines();

 private:
  VsTextLine lines_[kLines];
  char texts_[kLines][kVsSettingLineChars + 1] = {};
};

// ---------------------------------------------------------- opening card

class CVsMenuChapter00 : public CMenuClipUi<5> {
 public:
  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  void PostUpdate() override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  float GetTimer() const { return timer_; }

 private:
  int32_t answer_ = -1;
  float timer_ = 0.0f;
  int32_t last_cue_ = -1;  // the whole timer value the cue last sounded at
};

// ------------------------------------------------------------ menu entry

class CVsMenuSelectBar : public CMenuClipUi<5> {
 public:
  void Reset() override;
  void PostUpdate() override;
  bool Open() override;
  bool Close() override;

  // SetLayout, then the picture sheet "<name>_<data name>".
  void SetLayoutData(const CatAssetInfo* package, const char* name, const char* data_name);
  // Image i of the sheet on "QZX7_select_text".
  void SetTextImage(int i);

 private:
  CTexture* sheet_ = nullptr;
};

// ----------------------------------------------------------------- menus

// The four small menus: entries of select bars at "j_menu_%02d", moved
// with up / down (left / right for the start confirmation), decided with
// decide or a click on any of the menu's rectangles.
class CVsMenuChapterBase : public CMenuClipUi<3> {
 public:
  static constexpr int kMaxEntries = 3;

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetChoice() const { return cursor_; }
  void SetCursor(int cursor);
  CVsMenuSelectBar* GetBar(int i) { return i >= 0 && i < entries_ ? &bars_[i] : nullptr; }
  int GetEntryCount() const { return entries_; }

 protected:
  struct Shape {
    int entries;
    const char* data_name;
    const char* const* rects;
    uint32_t previous;  // the button that moves to the previous entry
    uint32_t next;
    bool cancel;  // cancel and 0x800 are taken
    bool tutorial_check;
  };
  explicit CVsMenuChapterBase(const Shape& shape);

 private:
  void MoveCursorTo(int cursor);
  void Step();

  Shape shape_;
  int32_t entries_;
  CVsMenuSelectBar bars_[kMaxEntries];
  int32_t nodes_[kMaxEntries] = {-1, -1, -1};
  int32_t answer_ = -1;
  int32_t cursor_ = 0;
};

class CVsMenuChapter01 : public CVsMenuChapterBase {
 public:
  CVsMenuChapter01();
};
class CVsMenuChapter02 : public CVsMenuChapterBase {
 public:
  CVsMenuChapter02();
};
class CVsMenuChapter03 : public CVsMenuChapterBase {
 public:
  CVsMenuChapter03();
};
class CVsMenuChapter04 : public CVsMenuChapterBase {
 public:
  CVsMenuChapter04();
};

// ------------------------------------------------------- character icon

// Clips: 0 in (selected), 1 in (not selected), 2..5 loops, 6 decided, 7
// out (selected), 8 out (not selected). Chosen clips: 2 highlighted, 3
// not, 5 being placed on the bracket.
class CVsMenuCharaIcon : public CMenuClipUi<9> {
 public:
  void Reset() override;
  void OnMotionUpdated(float dt) override;
  void PostUpdate() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  void SetPlayerMark(bool on) { player_mark_ = on ? 1 : 0; }
  bool HasPlayerMark() const { return player_mark_ != 0; }
  bool PlayDecidedClip() { return PlayAnim(0, 6, 1.0f, -1); }
  // Image i of the sheet "<layout>_DATA" on "QZX7_cha_icon".
  void SetIconImage(int i);
  int GetIconImage() const { return image_; }

 private:
  CTexture* sheet_ = nullptr;
  int32_t player_node_ = -1;
  int32_t image_ = -1;
  uint8_t player_mark_ = 0;
};

// ----------------------------------------------------------------- grid

class CVsMenuCharaSel : public CMenuClipUi<4> {
 public:
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  // Mode 0: the player's own character (18 cells).
  bool Open() override;
  bool Close() override;
  // Mode 1: an entry of the tournament (19 cells).
  bool OpenForEntry();

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetCursor() const { return cursor_; }
  int GetMode() const { return mode_; }
  int GetCellCount() const { return cells_; }
  int GetChara() const { return VsCellChara(cursor_); }
  void SetCursorToChara(int id);
  // The icon of character id 0..18, or null.
  CVsMenuCharaIcon* GetIcon(int id) { return id >= 0 && id < kVsGridCells ? &icons_[id] : nullptr; }

 private:
  void OpenIcons();
  void Step();
  void MoveCursor(int cell);
  void Decide();
  void PlaceIcons();

  CVsMenuCharaIcon icons_[kVsGridCells];
  int32_t nodes_[kVsGridCells];
  int32_t answer_ = -1;
  int32_t cursor_ = 0;
  int32_t mode_ = 0;
  int32_t cells_ = kVsGridCells;
};

// ------------------------------------------------------------ versus card

class CVsMenuVSStart : public CMenuClipUi<4> {
 public:
  void Reset() override;
  void PostUpdate() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }

 private:
  int32_t answer_ = -1;
};

// Portraits "QZX7_cha_%02d" from the sheet "CHA_VS_ST" and names
// "QZX7_cha_%02d_name" from "CHA_VS_NAME", side 00 or 01.
struct VsPortraitSheets {
  CTexture* portraits = nullptr;
  CTexture* names = nullptr;
  void Bind(const CatAssetInfo* package);
  void SetPortrait(CMenuBaseUi* widget, int side, int id) const;
  void SetName(CMenuBaseUi* widget, int side, int id) const;
};

class CVsMenuCharaVS : public CMenuClipUi<4> {
 public:
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetPhase() const { return phase_; }
  void SetPortrait(int side, int id) { sheets_.SetPortrait(this, side, id); }
  void SetName(int side, int id) { sheets_.SetName(this, side, id); }
  CVsMenuVSStart* GetStart() { return &start_; }

 private:
  CVsMenuVSStart start_;
  VsPortraitSheets sheets_;
  int32_t answer_ = -1;
  int32_t phase_ = 0;
};

// -------------------------------------------------------------- talk box

class CVsMenuVSTalk : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void PostUpdate() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetPhase() const { return phase_; }
  // monster: the round's computer fighters include the monster.
  void StartMatchTalk(bool monster);
  // new_unlocks: the championship opened something new.
  void StartChampionTalk(bool new_unlocks);

 private:
  int32_t answer_ = -1;
  int32_t phase_ = 0;
};

// ---------------------------------------------------------------- result

class CVsMenuResult : public CMenuClipUi<7> {
 public:
  void Reset() override;
  void PostUpdate() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  void SetWinner(int side) { winner_side_ = side; }
  int GetWinner() const { return winner_side_; }
  float GetTimer() const { return timer_; }
  void SetPortrait(int slot, int id) { sheets_.SetPortrait(this, slot, id); }
  void SetName(int slot, int id) { sheets_.SetName(this, slot, id); }

 private:
  VsPortraitSheets sheets_;
  int32_t answer_ = -1;
  int32_t winner_side_ = 0;
  float timer_ = 0.0f;
};

// -------------------------------------------------------------- champion

class CVsMenuChamp : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void PostUpdate() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  float GetTimer() const { return timer_; }
  // Image id of "CHA_VS_ST" on "QZX7_st_cha".
  void SetPortrait(int id);

 private:
  CTexture* portraits_ = nullptr;
  int32_t answer_ = -1;
  float timer_ = 0.0f;
};
