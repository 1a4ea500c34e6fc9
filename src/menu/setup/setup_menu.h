#pragma once
// The set-up menu: a list of four entries (equipment, skill list, partner
// rank, medal collection) drawn as two rows of a 3D layer from the set-up
// package over a full-screen background, with the help window, the menu
// title and a left/right cursor on the highlighted entry. The first three
// entries first ask for a character through the shared character select in
// its set-up mode; the medal collection opens at once. The chosen page
// (a CMenuChildBase) runs inside the menu until it reports back (end state
// 1); the list then takes the input again.
//
// Inside a stage (SetCharacters with party 1) every entry opens at once on
// the party, and the menu loads and draws no background, plays no voice
// and never starts its tutorial by itself.
//
// Owners: Init when their scene starts, Load and then Bind once the loads
// are done, Open to show the menu, then every frame Move, Update and Draw,
// polling GetActiveByte after Move (0: closed); Release at the scene's
// end. The world-map hub calls ClearTutorialDraw before Open: it moves and
// draws the tutorial window itself.
//
// Two objects exist for the whole run: the first serves the world-map hub,
// versus mode and the stage's pause menu, the second is the tower top's
// child page; both drive the same four pages. Each is built by Construct
// and destroyed by Destroy; their addresses never change. The flows drive
// the first through FlowSetupMenu (game/flow_menus.h).
//
// Anything the set-up package lacks (a motion, a material animation, a
// cursor node, a row's model) is skipped; the cursor widget stays unbound
// without the common package.
//
// Threads: Move on the main thread (second update, under the render lock),
// Update in the update pass, Draw on the display thread.
#include <cstdint>

#include "game/flow_menus.h"
#include "menu/medal_pages.h"
#include "menu/menu_child_base.h"
#include "menu/setup/setup_pages.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/ui_layers.h"

class CSetupMenuTop : public FlowSetupMenu {
 public:
  static constexpr int kEntries = 4;
  static constexpr int kLayerRows = 2;
  static constexpr int kBackgroundBytes = 0x110000;
  // The entry that opens without a character.
  static constexpr int kMedalEntry = 3;

  // What a step of the menu is doing.
  enum Step : int32_t { kClosed = 0, kOpening = 1, kRunning = 2, kLeaving = 3, kClosing = 4 };

  // An entry's page; null when it is not built.
  using PageFn = CMenuChildBase* (*)();

  // Instance 0 or 1; any other is ignored.
  static void Construct(int instance);
  static void Destroy(int instance);
  // Puts other pages in the four entries' places (tests); null puts the
  // program's pages back.
  static void SetEntryPages(const PageFn* pages);
  // The page of entry 0..3 now; null outside 0..3 or when not built.
  static CMenuChildBase* EntryPage(int entry);

  CSetupMenuTop();
  ~CSetupMenuTop() override;
  CSetupMenuTop(const CSetupMenuTop&) = delete;
  CSetupMenuTop& operator=(const CSetupMenuTop&) = delete;

  void Init() override;
  // first and second: the party members' character numbers, handed on as
  // the hashes of their id names; party 1 means the menu runs in a stage.
  void SetCharacters(int first, int second, int party) override;
  // Starts loading the set-up package, the pages' data and, outside a
  // stage, the background.
  void Load() override;
  // Binds the rows, the pages, the background and the cursor once the
  // loads are done.
  void Bind() override;
  void Release() override;

  void Open() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  bool IsActive() const override { return state_.active != 0; }
  // 1 from Open until the closing clips have ended.
  uint8_t GetActiveByte() const override { return state_.active; }
  // The owner moves and draws the tutorial window itself.
  void ClearTutorialDraw() { state_.draws_tutorial = 0; }
  // Clears the state block.
  void ClearState();

  // ------------------------------------------------------- what it shows
  int GetPhase() const { return state_.phase; }
  int GetCursor() const { return state_.cursor; }
  int GetStep() const { return state_.step; }
  int GetSubStep() const { return state_.sub_step; }
  bool IsInStage() const { return state_.in_stage != 0; }
  bool DrawsTutorial() const { return state_.draws_tutorial != 0; }
  uint32_t GetPartyHash(int i) const { return i == 0 || i == 1 ? state_.party_hashes[i] : 0; }
  uint8_t GetSavedClickMask() const { return state_.saved_click_mask; }
  int GetCursorNode(int entry) const;
  CMenuChildBase* GetRunningPage() const { return page_; }
  CGame3DUi_Cat& GetLayer() { return layer_; }
  CGame2DUi_Tex& GetBackground() { return background_; }
  CCursorLRUi& GetCursorWidget() { return cursor_; }

 private:
  struct State {
    int32_t phase;
    int32_t cursor;
    uint8_t active;
    int32_t step;
    int32_t sub_step;
    uint8_t in_stage;
    uint8_t draws_tutorial;
    uint32_t party_hashes[2];
    Matrix44 cursor_poses[kEntries];
    int32_t cursor_nodes[kEntries];
    uint8_t saved_click_mask;
  };

  // A clip of the set-up package on a row: motion n of the layout from
  // frame 0 to end (-1: the motion's own), looping from 0 when asked, and
  // the material animation of the same name and index.
  void PlayClip(int row, const char* layout, int n, float end, bool loop);
  bool Row0Finished() const;
  void SetHelp(const char* upper, const char* lower);
  void ShowCursorHelp();
  void BackFromPage();
  void ChooseEntry(uint32_t pressed, uint32_t repeat);
  void ChooseCharacter(uint32_t pressed);
  void OnRow0Finished();
  void PlaceCursor();
  int ClampedCursor() const;

  State state_{};
  CMenuChildBase* page_ = nullptr;
  // Whether the last clip on a row started a material animation.
  bool row_mat_anim_[kLayerRows] = {};
  CGame3DUi_Cat layer_;
  CGame2DUi_Tex background_;
  CCursorLRUi cursor_;
};

// The first instance.
CSetupMenuTop* GetSetupMenu();
// The second, the tower top's.
CSetupMenuTop* GetTowerSetupMenu();
