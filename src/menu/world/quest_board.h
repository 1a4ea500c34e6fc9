#pragma once
// The quest board of the world-map hub and its party page.
//
// CQuestInfoTop lists the open quests of a place six rows at a time with
// the details of the quest under the cursor, drawn as three rows of a 3D
// UI layer bound to the "QUEST" package (0 the detail window, 1 the start
// button, 2 the six row windows). On decide the cursor quest becomes the
// current mission and the party page runs the shared character select in
// mode 0; once a party is chosen the board reports the quest accepted.
//
// The hub drives the board: Init, Load and Bind once a scene, then per
// place SetList and Open, and every frame Move, Update(dt) and Draw while
// IsActive; GetAccepted once it has ended; Release at the scene's end.
// Open refuses an empty list (the caller goes back); in direct mode the
// cursor starts on the current mission, which is put first when the list
// lacks it, so that the party page and the mission agree.
//
// Every step that needs a model, motion, material clip, texture or bone of
// the package is skipped when it is missing.
//
// Threads: Move on MainThread (second update, under the render lock),
// Update in the update pass, Draw on DispThread.
#include <cstdint>

#include "menu/menu_child_base.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

class CTexture;

// The party page: the character select in mode 0 over a four-row layer of
// the quest package that it animates but does not draw.
class CQuestSetCharTop : public CMenuChildBase {
 public:
  static constexpr int kLayerRows = 4;

  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  // Writes the party once the select has decided (end word 2), goes back
  // when it backed out (end word 1).
  void Move() override;
  void Update(float dt) override;
  // The character select.
  void Draw() override;
  int Open() override;
  void Bind() override;

  void SetTwoPlayer(bool on) { two_player_ = on ? 1 : 0; }
  void SetDirect(bool on) { direct_ = on ? 1 : 0; }
  bool IsTwoPlayer() const { return two_player_ != 0; }
  bool IsDirect() const { return direct_ != 0; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  void PlayRow(int row, int motion, int mat_anim, float speed);

  uint8_t two_player_ = 0;
  uint8_t direct_ = 0;
  CGame3DUi_Cat layer_;
};

CQuestSetCharTop* GetQuestSetCharTop();

class CQuestInfoTop {
 public:
  static constexpr int kMaxQuests = 100;
  static constexpr int kVisibleRows = 6;
  static constexpr int kRowGroups = 7;
  static constexpr int kDetailNodes = 11;
  static constexpr int kListNodes = 6;
  static constexpr int kParts = 3;
  static constexpr float kMaxSlide = 19.0f;
  static constexpr int kTutorial = 6;

  enum State : int32_t { kBoard = 0, kPartyPage = 1 };
  enum WindowState : int32_t {
    kWindowNone = 0,
    kWindowOpening = 1,
    kWindowRunning = 2,
    kWindowToParty = 3,
    kWindowBack = 4
  };
  enum PartState : int32_t {
    kPartClosed = 0,
    kPartIn = 1,
    kPartLoop = 2,
    kPartOutDecide = 3,
    kPartOutCancel = 4
  };

  CQuestInfoTop() = default;
  CQuestInfoTop(const CQuestInfoTop&) = delete;
  CQuestInfoTop& operator=(const CQuestInfoTop&) = delete;
  virtual ~CQuestInfoTop();

  static void Construct();
  static void Destroy();

  void Init();
  void Load();
  void Bind();
  // Hides the row groups, copies at most kMaxQuests ids (a negative count
  // copies none) and shows the group of each entry below 7.
  void SetList(int place, const int* ids, int count);
  // Opens the board; false, and the board stays inactive, when there is
  // no quest to show.
  bool Open(bool direct);
  void Move();
  void Update(float dt);
  void Draw();
  void Release();
  int GetAccepted() const { return accepted_; }

  // ------------------------------------------------------- what it shows
  bool IsActive() const { return active_ != 0; }
  bool IsDirect() const { return direct_ != 0; }
  int GetState() const { return state_; }
  int GetWindowState() const { return window_state_; }
  int GetCursor() const { return cursor_; }
  int GetFirstVisible() const { return first_visible_; }
  int GetCount() const { return count_; }
  // List entry i; -1 outside the list.
  int GetQuestAt(int i) const { return i >= 0 && i < count_ ? quests_[i] : -1; }
  int GetPartState(int part) const { return ValidPart(part) ? part_states_[part] : 0; }
  bool IsPartDrawn(int part) const { return ValidPart(part) && part_drawn_[part] != 0; }
  float GetSlide(int row) const { return ValidRow(row) ? slides_[row] : 0.0f; }
  bool GetNewFlag(int row) const { return ValidRow(row) && new_flags_[row] != 0; }
  float GetTextAlpha() const { return text_alpha_; }
  const Matrix44& GetStartTransform() const { return start_transform_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CCursorLRUi& GetCursorWidget() { return cursor_widget_; }
  CCursorUDUi& GetUpArrow() { return up_arrow_; }
  CCursorUDUi& GetDownArrow() { return down_arrow_; }
  CSlideBUi& GetScrollBar() { return scroll_bar_; }
  CNewIconUi& GetNewMark(int row) { return new_marks_[ValidRow(row) ? row : 0]; }
  // Whether the quest shows "IRREGULAR_QUEST" in place of its title.
  static bool HidesTitle(int quest);

 private:
  static bool ValidPart(int part) { return part >= 0 && part < kParts; }
  static bool ValidRow(int row) { return row >= 0 && row < kVisibleRows; }
  int CursorQuest() const { return GetQuestAt(cursor_); }
  void Clear();

  void PlayPart(int part, int clip, bool loop);
  bool PartEnded(int part) const;
  void OpenPart(int part);
  void ClosePart(int part, int state);
  void StartLoop(int part);
  void DressDetail();
  void DressStart();
  void DressRows();
  void RefreshNewFlags();
  void AfterCursorMove();
  void StartPartyPage();
  void ShowHelp(bool direct);
  void RefreshAnchors();
  void PlaceWidgets();
  void DrawTexts();
  void DrawFitted(const char* text, int node, float limit, float r, float g, float b, uint32_t flags,
                  float line_spacing);

  int32_t state_ = kBoard;
  int32_t child_ = 0;
  uint8_t active_ = 0;
  Float4 detail_positions_[kDetailNodes] = {};
  Float4 detail_scales_[kDetailNodes] = {};
  Float4 list_positions_[kListNodes] = {};
  Float4 list_scales_[kListNodes] = {};
  int32_t detail_bones_[kDetailNodes] = {};
  int32_t list_bones_[kListNodes] = {};
  int32_t row_bones_[kVisibleRows] = {};
  int32_t cursor_bones_[kVisibleRows] = {};
  int32_t new_bones_[kVisibleRows] = {};
  int32_t start_bone_ = -1;
  int32_t detail_scroll_bone_ = -1;
  int32_t up_bone_ = -1;
  int32_t down_bone_ = -1;
  int32_t list_scroll_bone_ = -1;
  float slides_[kVisibleRows] = {};
  uint8_t new_flags_[kVisibleRows] = {};
  float text_alpha_ = 0.0f;
  Matrix44 start_transform_ = {};
  Matrix44 scroll_transform_ = {};
  int32_t window_state_ = kWindowNone;
  int32_t part_states_[kParts] = {};
  uint8_t part_drawn_[kParts] = {};
  int32_t cursor_ = 0;
  int32_t first_visible_ = 0;
  int32_t quests_[kMaxQuests] = {};
  int32_t count_ = 0;
  int32_t accepted_ = 0;
  uint8_t direct_ = 0;
  CGame3DUi_Cat layer_;
  CCursorLRUi cursor_widget_;
  CCursorUDUi up_arrow_;
  CCursorUDUi down_arrow_;
  CNewIconUi new_marks_[kVisibleRows];
  CSlideBUi scroll_bar_;
  CMenuChildBase* current_child_ = nullptr;
};

CQuestInfoTop* GetQuestInfoTop();

// "%d%s" of n and suffix into out (size bytes), cut on a whole cp932
// character; always terminated when size > 0.
void FormatNumberText(char* out, size_t size, int n, const char* suffix);
