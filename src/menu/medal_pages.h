#pragma once
// The medal pages of the set-up menu: the collection, a grid of the 30
// medal sets (five per row, six rows, two shown at a time), and the page
// of one set, which lists the set's rewards and lets the player take those
// whose medal threshold the set's counter has reached. Taking a reward
// unlocks the weapons and accessories of that set and level; the counter
// keeps its value.
//
// Both are pages of the set-up menu (CMenuChildBase); the set page runs as
// the collection's only child. The stage's pause menu runs the collection
// directly through GetSetupMedalSubMenu (in-stage: every reward refused).
//
// Both read their models, clips and the medal pictures from the set-up
// package (menu_assets.h): "SETUP_MEDAL_WIN" and "SETUP_MEDAL" (grid),
// "SETUP_MEDAL_MW", "SETUP_MEDAL_ST" and "SETUP_MEDAL_ST2" (set page),
// "SETUP_UI_TEX_4" (one medal picture per set). Anything missing from it is
// skipped.
//
// Threads: main thread; Draw on the drawing thread.
#include <cstdint>

#include "game/flow_menus.h"
#include "menu/menu_child_base.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

inline constexpr int kMedalGridColumns = 5;
inline constexpr int kMedalGridRows = 6;
inline constexpr int kMedalPageRows = 5;
// The achievement of a full collection, and the cheat it unlocks.
inline constexpr int kMedalCompleteAchievement = 12;
inline constexpr int kMedalCompleteCheat = 1;

// Text colours of a threshold on the set page.
inline constexpr Float4 kMedalWhite = {1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Float4 kMedalBelow = {1.0f, 0.12f, 0.12f, 1.0f};
inline constexpr Float4 kMedalReached = {0.31f, 1.0f, 0.29f, 1.0f};

// Every weapon available and every accessory owned.
bool IsMedalCollectionComplete();

class CSetupMenuMedalCollection_Grandchild : public CMenuChildBase {
 public:
  static constexpr int kLayerRows = 11;
  static constexpr int kNodes = 7;  // "j_scroll", five rows, "font_00"
  static constexpr int kRowTextBytes = 64;
  static constexpr int kNoticeBytes = 256;
  static constexpr int kCheatNoticeBytes = 128;

  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  int Open() override;
  void Bind() override;
  virtual void HandleInput();
  // A set outside 0..29 shows set 0.
  virtual void SetSetIndex(int set);
  virtual int GetSetIndex() const { return set_; }
  // Resets the row's motions, then plays clip `clip` of the layout from
  // frame 0 (looping when asked) with its material clip.
  virtual void SetRowMotion(int row, const char* layout, int clip, bool loop);
  virtual void PrevSet();
  virtual void NextSet();
  virtual void RefreshPage();

  // Set by the set-up top (the pause menu: in stage).
  void SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);

  // The colour a threshold is drawn in for the set's count.
  static Float4 ThresholdColour(int count, int threshold);

  int GetStep() const { return step_; }
  int GetMedalCount() const { return medal_count_; }
  int GetRewardCount() const { return reward_count_; }
  int GetThreshold(int k) const { return k >= 0 && k < kMedalPageRows ? thresholds_[k] : -1; }
  const char* GetRowText(int k) const { return k >= 0 && k < kMedalPageRows ? row_texts_[k] : ""; }
  int GetCursor() const { return cursor_; }
  int GetBottom() const { return bottom_; }
  bool IsTakenPending() const { return taken_pending_ != 0; }
  int GetTakenRow() const { return taken_row_; }
  const char* GetRewardNotice() const { return reward_notice_; }
  const char* GetRefusalNotice() const { return refusal_notice_; }
  const char* GetCheatNotice() const { return cheat_notice_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  void Clear();
  void LoadSet();
  void ShowHelp();
  void PlayRowClips(int clip_untaken, int clip_taken, bool loop, int k);
  void CollectionCheck(bool achievement);
  void CheatUnlock();
  void Decide();
  void StepSet(int step);
  bool RowEnded(int row) const;
  void CopyNodes();
  void DrawText(const char* text, const Matrix44& where, const Float4& scale, const Float4& colour,
                uint32_t flags);

  int32_t step_ = 0;
  uint8_t in_stage_ = 0;
  uint32_t party_hashes_[2] = {};
  int32_t nodes_[kNodes] = {};
  Matrix44 poses_[kNodes] = {};
  Float4 scales_[kNodes] = {};
  int32_t row_nodes_[3] = {};  // "font_00", "font_01", "j_yubi" of the row model
  Matrix44 row_poses_[3] = {};
  Float4 row_scales_[3] = {};
  int32_t set_ = 0;
  int32_t medal_count_ = 0;
  int32_t reward_count_ = 0;
  int32_t thresholds_[kMedalPageRows] = {};
  char row_texts_[kMedalPageRows][kRowTextBytes] = {};
  int32_t cursor_ = 0;
  int32_t top_ = 0;
  int32_t bottom_ = 0;
  uint8_t taken_pending_ = 0;
  int32_t taken_row_ = 0;
  char reward_notice_[kNoticeBytes] = {};
  char refusal_notice_[kNoticeBytes] = {};
  char cheat_notice_[kCheatNoticeBytes] = {};
  char help_lower_[kNoticeBytes] = {};

  CGame3DUi_Cat layer_;
  CYubiIconUi finger_;
};

class CSetupMenuMedalCollection : public CMenuChildBase {
 public:
  static constexpr int kLayerRows = 11;
  static constexpr int kCells = 10;
  static constexpr int kNodes = 12;  // ten cells, "font_00", "j_scroll"
  static constexpr int kNameBytes = 64;
  static constexpr int kInfoBytes = 256;

  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  int Open() override;
  void Load() override;
  void Bind() override;
  virtual void HandleInput();
  // The cursor rules: wraps, the shown rows, the cells' pictures, the
  // selected set and the help lines.
  virtual void ShowBigMedal();
  virtual void SetRowMotion(int row, const char* layout, int clip, bool loop);

  void SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);

  int GetStep() const { return step_; }
  int GetPhase() const { return phase_; }
  int GetCursorRow() const { return cursor_row_; }
  int GetCursorColumn() const { return column_; }
  int GetTopRow() const { return top_; }
  int GetBottomRow() const { return bottom_; }
  int GetSelectedSet() const { return selected_; }
  // The set a visible cell shows now (from the top row).
  int GetCellSet(int cell) const { return top_ * kMedalGridColumns + cell; }
  const char* GetSetName(int set) const;
  const char* GetSetInfo(int set) const;
  int GetOpenedCount(int set) const;
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CSlideBUi& GetScrollBar() { return scroll_; }

 private:
  void Clear();
  void PlayCell(int cell, bool in_clip);
  void ShowHelp();
  bool RowEnded(int row) const;
  void CopyNodes();

  uint8_t in_stage_ = 0;
  uint32_t party_hashes_[2] = {};
  int32_t step_ = 0;
  Matrix44 poses_[kNodes] = {};
  Float4 scales_[kNodes] = {};
  int32_t nodes_[kNodes] = {};
  Matrix44 cell_font_pose_ = {};
  Float4 cell_font_scale_ = {};
  Matrix44 cell_finger_pose_ = {};
  int32_t cell_nodes_[2] = {};
  char names_[30][kNameBytes] = {};
  char infos_[30][kInfoBytes] = {};
  int32_t counts_[30] = {};
  int32_t cursor_row_ = 0;
  int32_t top_ = 0;
  int32_t bottom_ = 1;
  int32_t column_ = 0;
  int32_t selected_ = 0;
  int32_t phase_ = 0;
  uint8_t saved_click_mask_ = 0;

  CGame3DUi_Cat layer_;
  CSetupMenuMedalCollection_Grandchild* child_ = nullptr;
  CSlideBUi scroll_;
  CYubiIconUi finger_;
};

// The one object of each.
CSetupMenuMedalCollection* GetSetupMedalCollection();
CSetupMenuMedalCollection_Grandchild* GetSetupMedalSetPage();
// The object while it is built, else null.
CSetupMenuMedalCollection* FindBuiltSetupMedalCollection();
CSetupMenuMedalCollection_Grandchild* FindBuiltSetupMedalSetPage();
// The collection as the stage's pause menu runs it: opened in stage.
FlowSetupSubMenu* GetSetupMedalSubMenu();
