#pragma once
// The equipment page of the set-up menu: for both forms of one character
// the weapon (first form only), hair, costume, three accessory slots and
// three skill slots, chosen from lists of what the player owns; the status
// an item would give is previewed, either form shows in the character
// viewer (which the player can orbit), and 0x40 / 0x80 step through the
// ten characters (inside a stage: the two party members).
//
// The edits go to the page's working copy of the ten builds, written back
// to the game data on every cancel outside a stage. Inside a stage the
// page shows everything and changes nothing.
//
// The unit is split in two files: setup_equip_page.cpp holds the page's
// data and behaviour (Init, Release, Open, the lists, the input, the
// choices, the help lines); setup_equip_display.cpp how it looks (Bind,
// the clips, the textures, the widget places, Update and Draw). The
// display's Move runs HandleInput first, then places the widgets, and
// calls FinishOpening / FinishClosing when the main window's clips end (a
// row the package lacks has nothing to wait for).
//
// Also here: the text lookups of the "ARMSINFO", "SKILLINFO" and
// "SOUNDINFO" tables.
//
// Threads: main thread (Move under the render lock); Draw on the drawing
// thread. The tables are only read after the boot.
#include <cstdint>

#include "chara/data/chara_tables.h"
#include "graphics/camera.h"
#include "menu/menu_child_base.h"
#include "system/files/save_blocks.h"
#include "system/vector_math.h"
#include "ui/pointer.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

// The n-th text of the label in the "SOUNDINFO" table (11); null when
// there is none, for a null label or a negative n.
const char* GetSoundInfoText(const char* label, int n);
// The "ARMSINFO" text (table 14) of an item key; null when there is none.
const char* GetItemDescription(uint32_t key);
// The n-th "SKILLINFO" text (table 15) of a label; null when there is
// none, for a null label or a negative n.
const char* GetSkillDescription(const char* label, int n);

// One character's build as the game data holds it: both forms and a word
// the page copies unchanged.
struct EquipBuild {
  Loadout a;
  Loadout b;
  int32_t tail;
};
static_assert(sizeof(EquipBuild) == kCharacterBuildBytes);

class CSetupMenuSetup : public CMenuChildBase {
 public:
  static constexpr int kCharacters = 10;
  static constexpr int kLayerRows = 49;
  static constexpr int kWeaponCapacity = 40;
  static constexpr int kCostumeCapacity = 40;
  static constexpr int kHairCapacity = 8;
  static constexpr int kSkillCapacity = 8;
  static constexpr int kAccessoryCapacity = 136;
  static constexpr int kEquipRows = 11;
  static constexpr int kSkillRows = 6;
  static constexpr int kVisibleA = 4;
  static constexpr int kVisibleB = 3;
  static constexpr int kListRects = 10;
  static constexpr int kTextBytes = 256;

  // Page values.
  static constexpr uint8_t kSkillPage = 0;
  static constexpr uint8_t kEquipPage = 1;

  // Step values.
  static constexpr int kStepClosed = 0;
  static constexpr int kStepOpening = 1;
  static constexpr int kStepRunning = 2;
  static constexpr int kStepClosing = 4;

  // Rows of the 3D layer.
  enum Row : int {
    kRowTop = 0,
    kRowLine = 1,
    kRowMain = 2,
    kRowBackground = 3,
    kRowNext = 4,
    kRowPrev = 5,
    kRowWindow0 = 6,  // + page row, 11 rows
    kRowCursor = 17,
    kRowListCursor = 18,
    kRowListA = 19,
    kRowListB = 20,
    kRowIcon0 = 21,  // + page row, 11 rows
    kRowHeaderIcon = 32,
    kRowLevelA = 33,
    kRowLevelB = 34,
    kRowPortraitA = 35,
    kRowPortraitB = 36,
  };

  // The named nodes the page keeps: index and pose each.
  enum Node : int {
    kNodeEq0 = 0,                         // "j_eq_00".."j_eq_05", "j_eq_06", "j_eq_07", "j_eq_09".."j_eq_11"
    kNodeChara0 = kNodeEq0 + kEquipRows,  // "j_cha_00"
    kNodeChara1,                          // "j_cha_01"
    kNodeLevel0,                          // "j_cha_00_lv"
    kNodeLevel1,                          // "j_cha_01_lv"
    kNodeRight,                           // "j_r"
    kNodeLeft,                            // "j_l"
    kNodeFont0,                           // "font_00".."font_11"
    kNodeChangeWin0 = kNodeFont0 + 12,    // "j_change_win_00"
    kNodeChangeWin1,                      // "j_change_win_01"
    kNodeRowText,                         // a row window's "font_00"
    kNodeListA,  // list window of form A rows: "font_00", "j_cur_up", "j_cur_down", "j_c_win_up",
                 // "j_c_win_down"
    kNodeListB = kNodeListA + 5,  // the same of form B rows
    kNodes = kNodeListB + 5,
  };
  // Offsets within a list window's five nodes.
  enum ListNode : int { kListText = 0, kListCurUp, kListCurDown, kListCapUp, kListCapDown };

  // The page's data, in the order the page keeps it.
  struct State {
    int32_t character;
    int32_t nodes[kNodes];
    Matrix44 poses[kNodes];
    uint8_t page;
    uint8_t focus;
    float brightness[2];
    int32_t step;
    // The lists of the current character; every count is at least 1.
    uint32_t weapons_listed[kWeaponCapacity];
    uint32_t weapons[kWeaponCapacity];
    int32_t weapon_count;
    uint32_t costumes_a_listed[kCostumeCapacity];
    uint32_t costumes_a[kCostumeCapacity];
    int32_t costume_a_count;
    uint32_t hair_a[kHairCapacity];
    int32_t hair_a_count;
    int32_t skills_a_listed[kSkillCapacity];
    int32_t skills_a[kSkillCapacity];
    int32_t skill_a_count;
    uint32_t id_hash_a;
    uint32_t costumes_b_listed[kCostumeCapacity];
    uint32_t costumes_b[kCostumeCapacity];
    int32_t costume_b_count;
    uint32_t hair_b[kHairCapacity];
    int32_t hair_b_count;
    int32_t skills_b_listed[kSkillCapacity];
    int32_t skills_b[kSkillCapacity];
    int32_t skill_b_count;
    uint32_t id_hash_b;
    uint32_t accessories_listed[kAccessoryCapacity];
    uint32_t accessories_reversed[kAccessoryCapacity];
    uint32_t accessories[kAccessoryCapacity];
    int32_t accessory_count;
    int32_t row;
    int32_t list_cursor;
    int32_t first_visible;
    int32_t last_visible;
    uint8_t list_open;
    EquipBuild builds[kCharacters];
    Loadout current[2];
    Loadout preview[2];
    MenuStatus status[2];
    MenuStatus preview_status[2];
    uint8_t in_stage;
    uint32_t party_hashes[2];
    int32_t party_indices[2];
    float view_angle;
    float view_height;
    float view_distance;
    uint8_t saved_click_mask;
  };

  // What a row of the current page edits.
  enum RowKind : int { kKindWeapon, kKindHair, kKindCostume, kKindAccessory, kKindSkill };

  static void Construct();
  static void Destroy();
  ~CSetupMenuSetup() override;

  // ---------------------------------------------- behaviour (page file)
  void Init() override;
  void Release() override;
  int Open() override;
  // The page's input of one frame: view mode, then the page's buttons and
  // pointer. Called by Move.
  virtual void HandleInput();
  void BuildItemLists();
  void ComputePreviewStatus();
  void ApplyEquipmentChoice();
  void ApplySkillChoice();
  // "SET_ACCE009" to -1 once no build wears "ACCE009"; its value.
  int UpdateAcce009Flag();
  // The step's ends the display reports: 1 to 2, and 4 to 0 (end state
  // back, help window reset, outside a stage the viewer torn down).
  void FinishOpening();
  void FinishClosing();

  // Set by the set-up top (the stage: in stage with the party's hashes).
  void SetCharacters(uint8_t in_stage, uint32_t first_hash, uint32_t second_hash);
  // The character select's cell to open on outside a stage; -1 (the
  // default) asks the select.
  void SetCursorCell(int cell) { cursor_cell_ = cell; }

  // ------------------------------------------------ display (display file)
  void Bind() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  // A row's clips of the set-up package: the motion-th motion of the
  // layout at index `layout` (from frame 0, speed 1, no blend, looping when
  // asked) and the anim-th material animation of the layout at
  // `anim_layout`; what the package lacks is skipped.
  virtual void SetRowMotion(int motion, int layout, int anim, int anim_layout, int row, bool loop);
  // The row icons of the page; false without the texture sheet.
  virtual bool UpdateIcons();
  // Node indices of the bound layouts.
  void LookUpNodes();
  // The clips of the page's events.
  void PlayOpenClips();
  void PlayCloseClips();
  void PlayArrowClips(bool previous);
  // The cursor row's window: open (active clip) or back to normal.
  void PlayRowWindowClip(int row, bool open);
  // Both level rows' emphasis (not for characters 8 and 9).
  void PlayLevelEmphasis();
  // Names, emblem, page label, portraits and row icons of the current
  // character (at Open also the header icon), then the level digits.
  void BindCharacterTextures(bool at_open);
  void BindPageLabel();
  void BindLevelDigits();
  // The header icon by the cursor row's kind.
  void ShowHeaderIcon();
  // The list's hit rectangles in the 960 x 544 layout (none while the list
  // is closed).
  void RebuildListRects();

  // ------------------------------------------------------------ queries
  const State& GetState() const { return state_; }
  int GetStep() const { return state_.step; }
  int GetCharacter() const { return state_.character; }
  int GetPage() const { return state_.page; }
  int GetRow() const { return state_.row; }
  int GetListCursor() const { return state_.list_cursor; }
  int GetFirstVisible() const { return state_.first_visible; }
  int GetLastVisible() const { return state_.last_visible; }
  bool IsListOpen() const { return state_.list_open != 0; }
  bool IsInStage() const { return state_.in_stage != 0; }
  const EquipBuild& GetBuild(int i) const;
  // Whether the page row is a second-form row.
  bool IsFormBRow(int row) const;
  int VisibleCount() const { return IsFormBRow(state_.row) ? kVisibleB : kVisibleA; }
  RowKind GetRowKind(int row) const;
  // The list behind the cursor row: its count and item k (a key, or a skill
  // index on the skill page); item 0 outside the list.
  int ListCount() const;
  int32_t ListItem(int k) const;
  // The cursor row's field of the form record (a key or a skill index).
  int32_t RowField(const Loadout& record, int row) const;
  // The label text of the last notice the page opened; null for none.
  const char* GetNotice() const { return notice_; }
  const char* GetHelpUpper() const { return help_upper_; }
  const char* GetHelpLower() const { return help_lower_; }
  const NamedRect* GetListRects() const { return list_rects_; }
  int GetListRectCount() const { return list_rect_count_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CCamera& GetCamera() { return camera_; }
  // Where the list's item k stands (layout units), as the last Move placed
  // it; identity outside 0..kListRects - 1.
  const Matrix44& GetItemPlace(int k) const;
  // Whether the last Move showed the scroll arrows.
  bool AreScrollArrowsShown() const { return arrows_shown_; }
  // The texts the last Draw drew, in order: a bounded copy, the 960 x 544
  // point, the scales and the colour.
  struct DrawnText {
    char text[64];
    float x, y, scale_x, scale_y, r, g, b;
  };
  static constexpr int kDrawnTexts = 48;
  int GetDrawnTextCount() const { return drawn_text_count_; }
  const DrawnText* GetDrawnText(int i) const {
    return i >= 0 && i < drawn_text_count_ ? &drawn_texts_[i] : nullptr;
  }

 private:
  // Tears the view down when the page is let go while open outside a stage.
  void ReleaseView();
  void ResetState();
  void ChooseCharacter();
  void ShowPageHelp();
  void ShowItemHelp();
  void ShowViewHelp();
  void HandleViewMode();
  bool HandlePageInput();
  void AfterCursorMove(bool was_form_b);
  void ChangeCharacter();
  void PlaceList();
  void RefreshCurrent();
  void StoreBuilds();
  int32_t* RowSlot(EquipBuild& build, int row);
  void ComputeStatus(const Loadout* records, MenuStatus* out) const;
  // Display helpers (display file).
  void ReadNodePoses();
  void PlaceListWidgets();
  void SetListCaps();
  void DrawPortraits();
  void DrawRowWindows();
  void DrawStatus();
  void DrawTexts();
  void DrawFitted(const char* text, const Matrix44& where, float scale_x, float scale_y, float r, float g,
                  float b, uint32_t flags);
  void ShowNotice(const char* label);

  State state_{};
  int32_t cursor_cell_ = -1;
  const char* notice_ = nullptr;
  char help_upper_[kTextBytes] = {};
  char help_lower_[kTextBytes] = {};
  // The places of the list's items, its cursor and its scroll arrows, and
  // the list's hit rectangles.
  Matrix44 item_places_[kListRects] = {};
  Matrix44 list_cursor_place_ = {};
  Float4 arrow_places_[2] = {};
  NamedRect list_rects_[kListRects] = {};
  int32_t list_rect_count_ = 0;
  int32_t visible_items_ = 0;
  bool arrows_shown_ = false;
  DrawnText drawn_texts_[kDrawnTexts] = {};
  int32_t drawn_text_count_ = 0;
  CGame3DUi_Cat layer_;
  CCamera camera_;
  CCursorUDUi up_;
  CCursorUDUi down_;
};

// The one object (its address, built or not).
CSetupMenuSetup* GetSetupEquipPage();
// The object while it is built, else null.
CSetupMenuSetup* FindBuiltSetupEquipPage();
