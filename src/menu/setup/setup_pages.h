#pragma once
// Two pages of the set-up menu that only show:
//
//   CSetupMenuCommandList  the skill list: one character's skills as
//     pictures, three pages per character and form. 0x40 / 0x80 step the
//     character (all ten ids in a ring; inside a stage the two party
//     members), up and down the page (in a ring), 0x800 the form.
//   CSetupMenuAmityRank    the partner ranks: for one character the nine
//     others by their pair rank 1..10, three at a time with position
//     badges; decide and 0x100 replay the pair's conversations through
//     voice-script player B, 0x800 shows the texts the rank has opened.
//     Opening it grants achievement 6 once every pair is at rank 10.
//
// Both are pages of the set-up menu (CMenuChildBase), one object each for
// the whole run, and draw from the set-up package (menu_assets.h): layouts
// "SETUP_SKILL_WIN" and "SETUP_SKILL_HLP" with the sheet "SETUP_UI_TEX_3";
// "SETUP_UI_CHARGRAP", "SETUP_AMITY_JOIN", "SETUP_AMITY_NAME",
// "SETUP_AMITY_WIN", "SETUP_AMITY_LANK", "SETUP_AMITY_STUI",
// "SETUP_SET_L" and "SETUP_SET_R" with the sheets "SETUP_UI_TEX_1" and
// "SETUP_UI_TEX_2". Anything missing from it is skipped.
//
// Threads: main thread; Draw on the drawing thread.
#include <cstdint>

#include "game/flow_menus.h"
#include "menu/menu_child_base.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

inline constexpr int kSetupCharacters = 10;
// The achievement of every pair at the top rank.
inline constexpr int kAmityFullAchievement = 6;
inline constexpr int kAmityTopRank = 10;
inline constexpr int kAmityFullPairs = 90;  // ordered pairs

// The character a cell of the character select stands for: cells 0..3
// ids 0..3, 4 id 8, 5..8 ids 4..7, 9 id 9; any other cell id 0.
int SetupCellCharacter(int cell);

// Appends whole cp932 characters of text to the terminated string in out
// (size bytes); a null text appends nothing. False when it was cut.
bool AppendWholeChars(char* out, size_t size, const char* text);

class CSetupMenuCommandList : public CMenuChildBase {
 public:
  static constexpr int kLayerRows = 2;
  static constexpr int kPages = 3;
  static constexpr int kHelpBytes = 256;

  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  int Open() override;
  void Bind() override;
  // Plays the motion-th motion of the layout at layout index `layout` of
  // the set-up layout table on the row (from frame 0, speed 1, no blend,
  // looping when asked) and the anim-th material animation of the layout
  // at index `anim_layout`; what the package lacks is skipped.
  virtual void SetRowMotion(int motion, int layout, int anim, int anim_layout, int row, bool loop);

  // Set by the set-up top (the stage: in stage with the party's hashes).
  void SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);

  int GetStep() const { return state_.step; }
  int GetCharacter() const { return state_.character; }
  bool IsSecondForm() const { return state_.second_form != 0; }
  int GetPage() const { return state_.page; }
  const char* GetHelpLower() const { return help_lower_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  struct State {
    uint8_t in_stage;
    uint32_t party_hashes[2];
    int32_t party_ids[2];
    int32_t arrow_nodes[2];
    Matrix44 arrow_poses[2];
    int32_t step;
    int32_t character;
    uint8_t second_form;
    int32_t page;
  };

  void ShowPatterns();
  void ShowListPattern();
  void ShowHelp(bool form_name);
  bool Row0Ended() const;

  State state_{};
  char help_lower_[kHelpBytes] = {};
  CGame3DUi_Cat layer_;
  CCursorUDUi up_;
  CCursorUDUi down_;
};

class CSetupMenuAmityRank : public CMenuChildBase {
 public:
  static constexpr int kLayerRows = 14;
  static constexpr int kNodes = 13;
  static constexpr int kWindows = 3;
  static constexpr int kPositions = kSetupCharacters - 1;
  static constexpr int kTextBytes = 256;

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
  // As the skill list's, on this page's layer.
  virtual void SetRowMotion(int motion, int layout, int anim, int anim_layout, int row, bool loop);

  void SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);

  int GetStep() const { return state_.step; }
  int GetCharacter() const { return state_.character; }
  int GetCursor() const { return state_.cursor; }
  int GetTop() const { return state_.top; }
  int GetBottom() const { return state_.bottom; }
  // The tables of the last Open; 0 (or -1) outside 0..9.
  int GetRank(int a, int b) const;
  int GetHigherCount(int a, int b) const;
  int GetListPosition(int a, int b) const;
  // The partner the left character shows at a list position, -1 for none.
  int GetPartnerAt(int position) const;
  int GetFullRankCount() const { return state_.full_count; }
  int GetConversationIndex() const { return conversation_; }
  const char* GetNotice() const { return state_.notice; }
  const char* GetHelpLower() const { return help_lower_; }
  // Which badges (rows 8..10) the last Draw drew.
  bool WasBadgeDrawn(int k) const { return k >= 0 && k < kWindows && badge_drawn_[k]; }
  // Whether the last Draw drew the previous and next arrows.
  bool WereArrowsDrawn() const { return arrows_drawn_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }

 private:
  struct State {
    int32_t nodes[kNodes];
    Matrix44 poses[kNodes];
    int32_t step;
    int32_t character;
    int32_t cursor;
    int32_t top;
    int32_t bottom;
    uint8_t in_stage;
    uint32_t party_hashes[2];
    int32_t party_indices[2];
    int32_t rank[kSetupCharacters][kSetupCharacters];
    int32_t higher[kSetupCharacters][kSetupCharacters];
    int32_t position[kSetupCharacters][kSetupCharacters];
    char notice[kTextBytes];
    int32_t full_count;
    uint8_t saved_click_mask;
  };

  void ComputeTables();
  void ShowPatterns();
  void ShowHelp();
  void ShowNotice();
  void PlayAll(int clip, int badge_clip, int arrow_clip, bool loop);
  bool RowEnded(int row) const;
  bool HasPartner() const;
  int SelectedPartner() const { return GetPartnerAt(state_.cursor); }

  State state_{};
  char help_lower_[kTextBytes] = {};
  bool badge_drawn_[kWindows] = {};
  bool arrows_drawn_ = false;
  CGame3DUi_Cat layer_;
  CSoundIconUi speaker_;
  CCursorUDUi up_;
  CCursorUDUi down_;
  int32_t conversation_ = 0;
};

// The one object of each (its address, built or not).
CSetupMenuCommandList* GetSetupCommandList();
CSetupMenuAmityRank* GetSetupAmityRank();
// The object while it is built, else null.
CSetupMenuCommandList* FindBuiltSetupCommandList();
CSetupMenuAmityRank* FindBuiltSetupAmityRank();
// The skill list as the stage's pause menu runs it: opened in stage on
// the party.
FlowSetupSubMenu* GetSetupCommandSubMenu();

// The set-up top's lifecycle steps for both pages (nothing for a page not
// built).
void InitSetupPages();
void BindSetupPages();
void ReleaseSetupPages();
void SetSetupPagesCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);
