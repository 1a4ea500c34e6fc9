#pragma once
// The one character select: ten character marks in a grid of two rows of
// five, a cursor, pick tags, two big panels (picture, name, level) and a
// start button, drawn as twenty rows of a 3D UI layer bound to the
// "CHARSEL" package. It runs in three modes:
//   0  quest party: a lead and optionally a partner among the characters
//      the current quest allows and that have joined; a start button
//      ends the choice;
//   1  set-up menu: a cursor over the ten characters, no pick of its own;
//   2  tower: as mode 0, a character being choosable when its best tower
//      floor is at least the value.
//
// Owners: Init, Load, and Bind once IsLoaded gives 1; per selection Start
// and PlayOpen, then every frame Update (move pass), AdvanceModels (update
// pass) and UpdateModels (draw pass) until GetResult is non-zero (modes 0
// and 2) or the owner closes it (mode 1); Release at the end, which also
// counts the plays of a decided party. The tower and versus flows reach the
// five lifetime operations through FlowCharSel (game/flow_menus.h).
//
// A position is row x 5 + column; row 2 is the start button. Positions
// 0..4 show characters 0, 1, 2, 3, 8 and positions 5..9 characters 4, 5,
// 6, 7, 9.
//
// Every step that needs a model, motion, material clip, texture or bone of
// the package is skipped when it is missing; the selection runs on. A row
// without a model counts as having ended its clip, so an empty package
// never holds a selection open.
//
// One object for the whole run, built by Construct and destroyed by
// Destroy; its address never changes.
//
// Threads: main thread; UpdateModels on the display thread, reading what
// Update wrote in the move pass under the render lock.
#include <cstdint>

#include "game/flow_menus.h"
#include "system/vector_math.h"
#include "ui/widgets/ui_layers.h"

class CTexture;

class CMenuCharSel : public FlowCharSel {
 public:
  static constexpr int kPositions = 10;
  static constexpr int kColumns = 5;
  static constexpr int kLayerRows = 20;
  static constexpr int kPatternTextures = 5;  // package textures 8..12
  static constexpr int kAnchors = 3;          // "j_1P_1st", "j_2P_1st", "j_2P_2nd"
  // The achievement of every character having played.
  static constexpr int kAllPlayedAchievement = 29;

  enum State : int32_t { kIdle = 0, kOpening = 1, kRunning = 2, kClosing = 3 };
  enum Result : int32_t { kNoResult = 0, kBack = 1, kDecided = 2 };
  enum PanelState : int32_t {
    kPanelReset = 0,
    kPanelOpening = 1,
    kPanelIdle = 2,
    kPanelPicked = 3,
    kPanelShown = 4
  };

  static void Construct();
  static void Destroy();

  // ------------------------------------------------------------ lifetime
  // Clears the selection and initialises the layer.
  void Init() override;
  // Queues the package's load.
  void Load() override;
  // The package's load state: 1 once queued and loaded.
  uint8_t IsLoaded() const;
  // Builds the package's objects and binds the twenty rows.
  void Bind() override;
  // Releases package and layer, counts the plays of a decided party and
  // clears the selection.
  void Release() override;
  // Every row's motion, material clip and skeleton by dt, while active.
  void AdvanceModels(float dt) override;

  // ---------------------------------------------------------- a selection
  // Begins a selection in mode 0, 1 or 2 (value: the tower floor, -1
  // otherwise). With the no-cancel byte set, shows the "Chara_Sel" notice.
  void Start(int mode, int value);
  // The opening clips; state 1; clears the result and the picks.
  void PlayOpen(bool two_characters);
  // Once a frame while the owner runs: the mode's input and clips, then
  // the layer's frame and the marks' places.
  void Update();
  // Draws the select as its mode draws it.
  void UpdateModels();
  // Keeps a left click from acting as decide while open; 1.
  int Open();
  // Gives the left click back; 1.
  int Close();
  void SetCursor(bool on) { focus_ = on ? 1 : 0; }
  // The idle clips of the whole select.
  void PlayClipSet4();
  // The closing clips (the start button's clip 2 for variant 1, else 3);
  // clears focus; state 3.
  void PlayClipSet2or3(int variant);
  void SetNoCancel(bool on) { no_cancel_ = on ? 1 : 0; }

  // ------------------------------------------------------------- results
  int GetResult() const { return result_; }
  int GetFirstChara() const { return lead_chara_; }
  int GetSecondChara() const { return partner_chara_; }
  int GetCursorCell() const { return highlighted_; }

  // The second-form flag the player set at a grid position; a position
  // outside 0..9 is ignored.
  void SetPositionForm(int position, uint8_t form);
  // The form byte of the character's position (ids 0..9); 1 for any other
  // id.
  uint8_t GetCharacterFlagByPosition(int character) const;
  // The value word the select's start takes as its second argument (tower
  // mode: the floor a character must have reached).
  void SetValue(int value) { value_ = value; }
  int GetValue() const { return value_; }

  // ----------------------------------------------------- what it shows
  int GetState() const { return state_; }
  int GetMode() const { return mode_; }
  int GetCursorColumn() const { return cursor_column_; }
  int GetCursorRow() const { return cursor_row_; }
  bool IsRowLocked() const { return row_lock_ != 0; }
  int GetPickedCount() const { return picked_; }
  bool IsSolo() const { return solo_ != 0; }
  bool IsActive() const { return active_ != 0; }
  bool HasFocus() const { return focus_ != 0; }
  int GetPanelState(int which) const { return which == 0 ? lead_panel_ : partner_panel_; }
  // The level the panel of a character shows (second form's level with
  // second set); 0 for an id outside 0..9.
  int GetLevel(int character, bool second) const;
  CGame3DUi_Cat& GetLayer() { return layer_; }
  // The world matrix a big panel (0 lead, 1 partner) is drawn at.
  Matrix44 PanelWorld(int which) const;
  // The colour the lead's (0) or partner's (1) panel tints meshes 1..3
  // with: the pick's character's, all zeros while that panel is idle.
  Float4 PanelTint(int which) const;

  // The tint of a character's panel; all zeros for an id that has none.
  static Float4 TintOf(int character);
  // The character at a position; a position outside 0..9 is itself.
  static int CharacterAt(int position);

 private:
  void Clear();
  bool Selectable(int character) const;
  bool Blocked(int character) const;
  // Row 0 or 1 holds a selectable character that is not the lead's pick
  // while only the lead is picked.
  bool RowHasChoice(int row) const;
  bool NoStartRow() const;
  int CursorPosition() const { return cursor_row_ * kColumns + cursor_column_; }
  // The first unblocked column from `from` stepping by `step` (from itself
  // when inclusive), wrapping once; -1 when every one is blocked.
  int FindColumn(int row, int from, int step, bool inclusive) const;

  void InputQuest();
  void InputSetup();
  void EndOfFrame();
  void MoveSideways(int step);
  void MoveVertically(int step);
  void Settle();
  void Decide();
  void Cancel();
  void SwitchForm();
  void StartParty(bool two);
  void FollowCursor();
  void ShowStartLook();
  void PlayQuestStartVoice();

  ModelInstance* Row(int row) const { return layer_.GetRowModel(row); }
  bool RowEnded(int row) const;
  void PlayRow(int row, const char* group, int clip, bool loop, bool material, float speed = 1.0f);
  void PlayMark(int position, int clip, bool loop);
  void ShowPattern(int row, const char* material, int texture, int pattern);
  void ShowMarkPattern(int position);
  void ShowPanel(int row, int position, int character);
  void ShowLevel(int row, int position, int character);
  void PlaceAt(Matrix44* out, const Matrix44& node) const;
  void DrawPanel(int row, int which);

  int32_t state_ = kIdle;
  int32_t result_ = kNoResult;
  int32_t pending_result_ = kNoResult;
  int32_t cursor_column_ = 0;
  int32_t cursor_row_ = 0;
  uint8_t row_lock_ = 0;
  int32_t lead_position_ = 0;
  int32_t partner_position_ = 0;
  int32_t lead_chara_ = 0;
  int32_t partner_chara_ = 0;
  int32_t lead_panel_ = kPanelReset;
  int32_t partner_panel_ = kPanelReset;
  int32_t value_ = 0;
  int32_t mode_ = 0;
  int32_t picked_ = 0;
  uint8_t forms_[kPositions] = {};
  uint8_t refresh_[kPositions] = {};
  uint8_t lead_picked_ = 0;
  uint8_t solo_ = 0;
  uint8_t no_cancel_ = 0;
  int32_t levels_[kPositions] = {};
  int32_t second_levels_[kPositions] = {};
  int32_t highlighted_ = 0;
  int32_t party_size_ = 1;
  uint8_t focus_ = 0;
  uint8_t last_focus_ = 0;
  Matrix44 slot_nodes_[kPositions] = {};
  Matrix44 start_node_ = {};
  Matrix44 anchor_nodes_[kAnchors] = {};
  Matrix44 mark_worlds_[kPositions] = {};
  Matrix44 start_world_ = {};
  int32_t slot_bones_[kPositions] = {};
  int32_t start_bone_ = -1;
  int32_t anchor_bones_[kAnchors] = {};
  uint8_t active_ = 0;
  uint8_t saved_click_mask_ = 0;
  int32_t open_state_ = 0;
  CGame3DUi_Cat layer_;
  CTexture* patterns_[kPatternTextures] = {};
};

CMenuCharSel* GetCharSelMenu();

// node with offset's x, y and z added to its translation row and that
// row's fourth element set to 1; rows 0..2 copied. Returns out.
Matrix44* ComposePoseMatrix(Matrix44* out, const Matrix44& node, const Float4& offset);
