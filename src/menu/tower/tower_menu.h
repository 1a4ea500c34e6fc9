#pragma once
// The tower top: fifty floors, ten buttons at a time, an information
// panel for the floor under the cursor, arrows, a help window and the
// tower title. From it the player starts a floor's battle (through the
// character select in tower mode, open to characters whose best floor has
// reached it), opens the set-up menu (child 1, the second set-up object),
// opens the floor-50 report (child 0), resets the tower records or goes
// back to the title.
//
// The tower package (menu_assets.h) holds the models and textures by
// position (row 0 model 0, row 1 model 1, rows 2..11 model 2, row 12
// model 3), clips by label and number and the picture sets by label
// (TowerUiLabel). A row clip n clears the row's motions, then plays motion
// n and material animation n of the label; anything missing is skipped.
//
// Steps: 0 before Open; 1..7 the opening clips of row 0; 8 idle, taking
// input; 9 leaving (after the fade-out and row 0's clip: the report page,
// or the end with the result and the session's tower floor and party).
//
// The flows drive it through FlowTowerMenu (game/flow_menus.h).
//
// Threads: main thread; Draw on the drawing thread while the menu is open.
#include <cstdint>

#include "game/flow_menus.h"
#include "graphics/screen/screen_fade.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

class CMenuChildBase;
class ModelInstance;

// The labels of the tower package, by index.
enum TowerUiLabel : int {
  kTowerMain = 0,
  kTowerTitle = 1,
  kTowerButton = 2,
  kTowerInfo = 3,
  kTower50 = 4,
  kTower50Effect = 5,
  kTowerMiniChar = 6,
  kTowerTex0 = 7,
  kTowerTex1 = 8,
  kTowerTex2 = 9,
  kTowerTex3 = 10,
  kTowerUiLabelCount = 11,
};
// "TOWER_MAIN" .. "TOWER_TEX3"; null outside the table.
const char* TowerUiLabelName(int label);

class CZovTowerMenuTop : public FlowTowerMenu {
 public:
  static constexpr int kFloors = 50;
  static constexpr int kVisibleFloors = 10;
  static constexpr int kCharacters = 10;
  static constexpr int kMainNodes = 12;
  static constexpr int kPanelNodes = 3;
  static constexpr int kLayerRows = 13;
  static constexpr int kMainRow = 0;
  static constexpr int kTitleRow = 1;
  static constexpr int kFirstButtonRow = 2;
  static constexpr int kPanelRow = 12;
  static constexpr int kTitleBytes = 64;
  static constexpr int kDescriptionBytes = 256;
  static constexpr int kNoticeBytes = 128;
  static constexpr int kDescriptionLines = 7;
  static constexpr int kResultBattle = 2;
  static constexpr int kChildReport = 0;
  static constexpr int kChildSetup = 1;

  struct TowerFloorTable {
    int32_t value;
    char title[kTitleBytes];
    char description[kDescriptionBytes];
  };

  CZovTowerMenuTop() = default;
  CZovTowerMenuTop(const CZovTowerMenuTop&) = delete;
  CZovTowerMenuTop& operator=(const CZovTowerMenuTop&) = delete;
  virtual ~CZovTowerMenuTop();

  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  // Starts loading the package and the child pages'.
  void Load() override;
  // Builds the package, binds the rows, the arrows and the child pages.
  void BindCursors() override;
  // Opens the menu on a floor (1-based, any value: clamped); report: the
  // last battle cleared floor 50, the report opens first.
  void Open(int floor, uint8_t report) override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  // Not running (never opened, or ended).
  bool IsClosed() const override { return running_ == 0; }
  // kResultLeave (back to the title) or kResultBattle; 0 while running.
  int GetResult() const override { return result_; }

  // ------------------------------------------------------- what it shows
  int GetStep() const { return step_; }
  int GetCurrentFloor() const { return current_; }
  int GetFirstVisible() const { return first_visible_; }
  int GetLastVisible() const { return last_visible_; }
  int GetHighestFloor() const { return highest_; }
  int GetBestFloor(int c) const { return c >= 0 && c < kCharacters ? best_floors_[c] : 0; }
  bool IsReportPending() const { return report_pending_ != 0; }
  bool IsCharSelectPhase() const { return char_select_phase_ != 0; }
  int GetChildState() const { return child_state_; }
  int GetChildIndex() const { return child_index_; }
  int GetPendingResult() const { return pending_result_; }
  bool IsRewardPending() const { return reward_pending_ != 0; }
  const char* GetNotice() const { return notice_; }
  // Floor i's table entry; floor 0's for one outside 0..49.
  const TowerFloorTable& GetFloor(int i) const { return floors_[ValidFloor(i) ? i : 0]; }
  // The clip of its label each row last played (-1 none; the motion's
  // number for a motion alone).
  int GetRowClip(int row) const { return ValidRow(row) ? row_clips_[row] : -1; }
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CCursorLRUi& GetFloorCursor() { return floor_cursor_; }
  CCursorUDUi& GetUpperArrow() { return upper_arrow_; }
  CCursorUDUi& GetLowerArrow() { return lower_arrow_; }
  CFadeInst& GetFade() { return fade_; }

  // Button states of rows 2..11 (open floor clip / clip beyond the
  // highest floor): 0/1, 2/3, 5/6.
  void ShowFloorsLocked();
  void ShowFloorsNormal();
  void ShowFloorsSelected();

 private:
  static bool ValidFloor(int i) { return i >= 0 && i < kFloors; }
  static bool ValidRow(int row) { return row >= 0 && row < kLayerRows; }
  void Clear();
  void ReadBestFloors();
  void FillFloorTable();
  void LookUpNodes();
  void SetPictures();
  void ShowFloors(int open_clip, int locked_clip);
  void PlayRow(int row, int label, int clip, bool loop, bool material = true);
  bool RowEnded(int row) const;
  void OpenArrows();
  void OpenHelp(const char* upper, int upper_occurrence, const char* lower);
  void ShowRewardNotice();
  void AnswerMessage();
  void Step();
  void Decide();
  void AfterMove();
  void CheckCharSelect();
  void Advance();
  void EndLeaving();
  void RefreshNodes();
  void PlaceArrows();
  CMenuChildBase* Child() const;
  bool ChildEnded() const;
  void ChildOpen();
  void ReturnFromChild();

  int32_t step_ = 0;
  int32_t child_state_ = 0;
  int32_t child_index_ = 0;
  uint8_t running_ = 0;
  uint8_t char_select_phase_ = 0;
  uint8_t report_pending_ = 0;
  int32_t main_nodes_[kMainNodes] = {};
  Matrix44 main_matrices_[kMainNodes] = {};
  int32_t button_node_ = -1;
  Matrix44 button_matrix_ = {};
  int32_t panel_nodes_[kPanelNodes] = {};
  Matrix44 panel_matrices_[kPanelNodes] = {};
  int32_t current_ = 0;
  int32_t first_visible_ = 0;
  int32_t last_visible_ = kVisibleFloors - 1;
  TowerFloorTable floors_[kFloors] = {};
  int32_t highest_ = 0;
  int32_t best_floors_[kCharacters] = {};
  int32_t result_ = 0;
  int32_t pending_result_ = 0;
  char notice_[kNoticeBytes] = {};
  uint8_t reward_pending_ = 0;
  uint8_t message_was_open_ = 0;
  uint8_t reset_asked_ = 0;
  uint8_t back_asked_ = 0;
  uint8_t save_started_ = 0;
  CGame3DUi_Cat layer_;
  CCursorLRUi floor_cursor_;
  CCursorUDUi upper_arrow_;
  CCursorUDUi lower_arrow_;
  CTexture* floor_pictures_ = nullptr;
  CTexture* panel_pictures_ = nullptr;
  CFadeInst fade_;
  int32_t row_clips_[kLayerRows] = {};
};

CZovTowerMenuTop* GetTowerMenu();
