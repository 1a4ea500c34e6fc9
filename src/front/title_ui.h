#pragma once
// The title screen's widgets and the logic of its main menu, all bound to
// layouts of the package ("UI", "TITLE") in the slot "TITLE_UI" of the
// memory area "TITLE_UI_MEM":
//   CTitleLogo        "TITLE"     the press-start logo; answers 0 once
//                                 decide or 0x2 is pressed in its loop
//   CTitleBaseJntUi   "HELP"      the menu frame: the help line and the
//                                 state machine of the six entries
//   CTitleMenuUi      "MENU"      the entries; versus and tower show a
//                                 locked look while their flags are clear
//   CTitleSelectUi    "SELECT"    the highlight under the cursor
//   CTitleSubMenuUi   "SUBMENU"   new game or continue
//   CTitleSubMenu2Ui  "SUBMENU2"  the new game's two choices
//   CTitleConfirmUi   "CONFIRM"   the window around the two choices
//   CControlDLC       "DLC"       the content switch list (control_dlc.h)
// TitleUi holds the logo, the frame and the package; the title scene
// (front_scenes.h) initialises, loads, binds, steps, draws and releases it.
//
// The frame answers its owner only with 0 (decided) and its cursor: 0 the
// story (a new game, the request words 0 and 1 written, or a loaded one,
// word 0 written), 1 versus and 2 tower (a loaded game). Settings, the
// content list and exit are handled inside it.
//
// Threads: Update in the update pass, Move in the second update pass
// (render lock held), Draw on the drawing thread. The widgets take no lock.
#include <cstdint>

#include "assets/cat_asset.h"
#include "front/control_dlc.h"
#include "system/vector_math.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"

inline constexpr const char* kTitlePackageLabel = "TITLE_UI";
inline constexpr const char* kTitleMemArea = "TITLE_UI_MEM";
inline constexpr int kTitleEntries = 6;
// The help text index of a locked entry.
inline constexpr int kTitleLockedHelp = 6;
inline constexpr int kTitleLockedTexture = 6;
inline constexpr const char* kTitleVersusMaterial = "QZX7_main_title_01";
inline constexpr const char* kTitleTowerMaterial = "QZX7_main_title_02";
// Pointer screen of the title's rectangles.
inline constexpr int kTitlePointerScreen = 0;
// Buttons that accept the press-start screen.
inline constexpr uint32_t kTitleStartButtons = 0x400 | 0x2;

// ----------------------------------------------------------------- logo

// Clips: 0 in (then 1), 1 loop, 2 to the menu (then 3), 3 loop, 4 start
// accepted, 5 out.
class CTitleLogo : public CMenuClipUi<6> {
 public:
  void Reset() override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  void PostUpdate() override;
  bool Open() override { return PlayOpenClip(); }
  // Clip 5 from clip 0, 1 or 3.
  bool Close() override;

  // -1 none, 0 start accepted.
  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }

 private:
  int32_t answer_ = -1;
};

// -------------------------------------------------------------- entries

// Three clips: in (then loop), loop, out.
class CTitleMenuUi : public CMenuClipUi<3> {
 public:
  // Also the locked look, read from the flags now.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
};

// Clips: 0 in (then 1), 1 loop, 2 loop, 3 into a sub-screen (then 2), 4 back
// (then 1), 5 out.
class CTitleSelectUi : public CMenuClipUi<6> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override;
};

// ------------------------------------------------------------ sub-menus

// Two rows with arrows at "j_cur_00" / "j_cur_01". Clips: 0 in (no
// follow-up), 1 to 4 loops (1 on row 0, 3 on row 1), 5 to 7 once (7 out).
class CTitleSubMenuUi : public CMenuClipUi<8> {
 public:
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  // -1 running, 0 decided, 1 cancelled.
  int GetAnswer() const { return answer_; }
  void ResetAnswer() { answer_ = -1; }
  int GetCursor() const { return cursor_; }
  // The arrows' draw matrix from the cursor's bone and the world matrix.
  void PlaceArrows();
  const Matrix44& GetArrowMatrix() const { return arrow_matrix_; }
  CCursorLRUi* GetArrows() { return &arrows_; }
  int GetCursorBone(int row) const { return row == 0 || row == 1 ? cursor_bones_[row] : -1; }

 protected:
  // The rectangles of the two rows on the title's pointer screen.
  virtual const char* const* RowRects() const;
  virtual int DecideCue();
  void PlayCursorLoop();
  // The input and the clip steps of Move, before the base Move.
  void Step();

  CCursorLRUi arrows_;
  int32_t answer_ = -1;
  int32_t cursor_ = 0;
  int32_t cursor_bones_[2] = {-1, -1};
  Matrix44 arrow_matrix_{};
};

// The new game's two choices: the same rows, another opening cue and
// decide cue, its arrows advanced in Move.
class CTitleSubMenu2Ui : public CTitleSubMenuUi {
 public:
  void Reset() override;
  void Update(float dt) override;
  void PostUpdate() override;
  bool Open() override;

 protected:
  const char* const* RowRects() const override;
  int DecideCue() override;
};

// The confirm window around the two choices, its text at "font_00" and the
// list at "j_select".
class CTitleConfirmUi : public CMenuClipUi<3> {
 public:
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  void SetText(const char* text) { text_ = text; }
  const char* GetText() const { return text_; }
  CTitleSubMenu2Ui* GetList() { return &list_; }

 private:
  CTitleSubMenu2Ui list_;
  int32_t select_bone_ = -1;
  int32_t font_bone_ = -1;
  // Read from the text bone in the post-update, where the pose is not
  // being rebuilt; the draw uses this copy.
  Float4 text_position_{};
  Float4 text_scale_{};
  uint8_t text_placed_ = 0;
  const char* text_ = nullptr;
};

// ---------------------------------------------------------------- frame

class CTitleBaseJntUi : public CMenuClipUi<3> {
 public:
  enum State : int32_t {
    kList = 0,
    kStoryMenu = 1,
    kConfirm = 2,
    kLoadStory = 3,
    kLoadMode = 4,
    kNoData = 5,
    kNoDataWait = 6,
    kSettingsOpen = 7,
    kSettings = 8,
    kContentOpen = 10,
    kContentWait = 11,
    kContentBack = 12,
    kNewGame = 16,
  };

  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override;
  bool Close() override;

  // -1 running, 0 decided.
  int GetAnswer() const { return answer_; }
  int GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  // Answer -1, state 0.
  void ResetMenu();
  void SetText(const char* text) { help_text_ = text; }
  const char* GetHelpText() const { return help_text_; }
  // The help index of the cursor: the cursor, or 6 on a locked entry.
  int GetHelpIndex() const;
  bool IsFrameShown() const { return frame_shown_ != 0; }

  CTitleMenuUi* GetEntries() { return &entries_; }
  CTitleSelectUi* GetHighlight() { return &highlight_; }
  CTitleSubMenuUi* GetStoryMenu() { return &story_menu_; }
  CTitleConfirmUi* GetConfirm() { return &confirm_; }
  CControlDLC* GetContentList() { return &content_list_; }

 private:
  void RefreshHelp();
  void StepState(uint32_t pressed, uint32_t repeat);
  void DecideEntry();
  void CloseAll();

  CTitleMenuUi entries_;
  CTitleSelectUi highlight_;
  CTitleSubMenuUi story_menu_;
  CTitleConfirmUi confirm_;
  CControlDLC content_list_;
  int32_t answer_ = -1;
  int32_t state_ = kList;
  int32_t cursor_ = 0;
  int32_t entry_bones_[kTitleEntries] = {-1, -1, -1, -1, -1, -1};
  int32_t sub_menu_bones_[kTitleEntries] = {-1, -1, -1, -1, -1, -1};
  int32_t font_bone_ = -1;
  // Read from the text bone in the post-update, where the pose is not
  // being rebuilt; the draw uses this copy.
  Float4 text_position_{};
  Float4 text_scale_{};
  uint8_t text_placed_ = 0;
  const char* help_text_ = nullptr;
  uint8_t frame_shown_ = 0;
};

// ------------------------------------------------------------- TitleUi

class TitleUi {
 public:
  void Init();
  // Also frees the memory area "TITLE_UI_MEM".
  void Release();
  // Queues the package; false when the file-name database has no ("UI",
  // "TITLE").
  bool Load();
  // Builds the package's objects and binds the widgets; false when the
  // package did not arrive (nothing is bound then).
  bool Bind();
  void Update(float dt);
  void Move();
  // With the common UI camera.
  void Draw();
  void OpenLogo() { logo_.Open(); }
  void CloseLogo() { logo_.PlayAnim(0, 2, 1.0f, -1); }
  void Close() { logo_.Close(); }
  // The screen-change cue and the logo's clip 4.
  void AcceptStart();
  void OpenMenu() { frame_.Open(); }
  void BackToLogo();

  int GetLogoAnswer() const { return logo_.GetAnswer(); }
  void ResetLogoAnswer() { logo_.ResetAnswer(); }
  int GetMenuAnswer() const { return frame_.GetAnswer(); }
  int GetMenuCursor() const { return frame_.GetCursor(); }
  void ResetMenu() { frame_.ResetMenu(); }

  CTitleLogo* GetLogo() { return &logo_; }
  CTitleBaseJntUi* GetFrame() { return &frame_; }
  CatAssetInfo* GetPackage();

 private:
  CTitleLogo logo_;
  CTitleBaseJntUi frame_;
  CCatAsset package_;
};

TitleUi* GetTitleUi();
