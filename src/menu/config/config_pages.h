#pragma once
// The settings screen's pages, one per tab, each a widget bound to its
// layout of the "CONFIG" package ("CONF_SEL_00_KX" .. "CONF_SEL_06_KX"):
//   0 cConfigUi_SoundCam_Kalvex  volumes, voice language, camera
//   1 cConfigUi_Game_Kalvex      display switches, message speed and auto
//   2 cConfigUi_Video_Kalvex     resolution row and screen mode
//   3 cConfigUi_Device_Kalvex    keyboard or game pad
//   4 cConfigUi_Keycon_Kalvex    key assignment (menu/config/config_key_page.h)
//   5 cConfigUi_Cheat_Kalvex     cheats (menu/config/config_cheat_voice_pages.h)
//   6 cConfigUi_Voice_Kalvex     character voices (the same)
// A page lists a few rows, each one field of the live settings record,
// and a last row that resets the page's fields to their defaults after a
// yes/no question that starts on "no". Edits go into the live record at
// once; the sound page also pushes them into the sound engine and the
// device page into the input layer, while the video page's changes wait
// for the screen to close.
//
// Input, every page: the pointer first (hovering a row's rectangle moves
// the cursor there, clicking an option sets it, holding a gauge's bar sets
// its value, clicking "default_button" asks the reset question), and only
// when the pointer named no rectangle the buttons (up and down move the
// cursor, wrapping between row 0 and the reset row; left and right change
// the row's setting; decide on the reset row asks the question). A setting
// that does not change is no change; a cursor move always is. A change
// refreshes the help text and plays "CURSOR".
//
// Display: the current row's marker node "j_select_NN" scaled 1, the
// others 0; each option's dimmer node ("..._s") scaled 0 when the option
// is chosen, 1 otherwise; gauges scaled (value / 100, 1, 1). The page's
// meshes are drawn one by one, those of mesh group 1 multiplied by
// (0.4, 0.4, 0.4, 1): the reset button unless the cursor is on its row, and
// the language options while the language is locked.
//
// Lifecycle: Init (the cast's Reset) at the owner scene's start, SetLayout
// once the package is built, OpenPage and ClosePage with the screen, every
// frame Update(dt), Move (PostUpdate) and, for the current tab, HandleInput
// and Draw; Release at the scene's end. Cursor rows survive ClosePage.
//
// Threads: as every widget (ui/widgets/menu_base_ui.h): HandleInput with Move in
// the second update pass, Draw on the drawing thread.
#include <cstdint>

#include "graphics/texture/texture.h"
#include "menu/config/config_widgets.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"

struct CatAssetInfo;

// What the shared bodies need to know of a page.
struct ConfigPageShape {
  int rows;        // the last one the reset row
  int meshes;      // of the page's layout model
  int reset_mesh;  // the reset button's mesh
  int select_nodes;
  int cursor_nodes;          // "j_cur_NN" for rows 0..cursor_nodes - 1
  bool reset_cursor_08;      // the reset row's arrow at "j_cur_08"
  const char* const* rects;  // the pointer rectangles, last "default_button"
  int rect_count;
  bool has_gauges;  // asks the pointer's hold question
};

// The members and bodies every page shares.
class CConfigPageUi : public CMenuClipUi<3> {
 public:
  static constexpr int kMaxRows = 24;
  static constexpr int kMaxMeshes = 64;
  static constexpr int kMaxExtraNodes = 24;
  static constexpr int kPointerScreen = 6;
  static constexpr float kGrey = 0.4f;
  static constexpr const char* kWindowLayout = "CONF_WIN_KX";

  explicit CConfigPageUi(const ConfigPageShape& shape);

  // Init: the base's and the sub-widgets', node table -1, question flag
  // and cursor row 0, colour choice and mesh groups to their start
  // values, then the help text.
  void Reset() override;
  void Release() override;
  // Base Update, then each sub-widget's.
  void Update(float dt) override;
  // Move: base Move and each sub-widget's, then the node display.
  void PostUpdate() override;
  // The page's meshes (grey where their group says), then while the loop
  // clip is current the row arrow at the current row's cursor node, then
  // the window frame, always.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The page's defaults (not an animation reset).
  void ResetAnim() override;
  // The layout, its default clips, the row arrow on "CUR_WIDTH" of the
  // common package, the window frame on "CONF_WIN_KX" of this package and
  // the nodes. A null package or name does nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }

  // Open (clip 0) of the page, its row arrow, its window frame and its
  // other sub-widgets; ClosePage closes the same.
  virtual void OpenPage();
  virtual void ClosePage();
  // The page's input for this frame; true when something changed.
  virtual bool HandleInput();
  // True while the reset question is up (the key page: while it waits).
  virtual bool IsBusy() const { return question_ != 0; }
  // The window frame's text for the current row; empty while the question
  // is up and on the reset row.
  virtual void RefreshHelp();

  int GetCursorRow() const { return cursor_; }
  int GetRowCount() const { return shape_.rows; }
  int GetResetRow() const { return shape_.rows - 1; }
  int GetQuestionFlag() const { return question_; }
  // A mesh's group (0 plain, 1 grey); 0 outside the page's meshes.
  uint8_t GetMeshGroup(int mesh) const;
  // Row n's marker and cursor nodes; -1 when absent.
  int GetSelectNode(int row) const;
  int GetCursorNode(int row) const;
  cConfigUi_Win_Kalvex* GetWindowFrame() { return &window_; }
  CCursorLRUi* GetRowArrow() { return &row_arrow_; }
  const ConfigPageShape& GetShape() const { return shape_; }

 protected:
  // Shares the page's own pictures of `name` into `*set`, freshly made of
  // `slots` slots under `tag` (an earlier set is released first). Answers
  // false when the package lacks the pictures.
  static bool MakeLabelSet(const CatAssetInfo* package, const char* name, const char* tag, int slots,
                           CTexture* set, bool* made);

  // ----------------------------------------------- what pages add
  // The page's nodes beyond markers and cursors, by name, in the order of
  // the page's extra node table.
  virtual int ExtraNodeCount() const { return 0; }
  virtual const char* ExtraNodeName(int n) const { return nullptr; }
  // Dimmers, gauges and page-specific greys, after the markers.
  virtual void PoseNodes() {}
  // Left (-1) or right (+1) on the current row; true when the setting
  // changed.
  virtual bool StepRow(int direction) { return false; }
  // Rectangle n of the page's list was clicked (never "default_button");
  // true when the setting changed.
  virtual bool ClickRect(int n) { return false; }
  // The row whose cursor a hover on rectangle n moves to.
  virtual int RectRow(int n) const { return n; }
  // A gauge's bar held at that value (0..100); true when it changed.
  virtual bool HoldRect(int n, int value) { return false; }
  // After every change (and after a confirmed reset).
  virtual void ApplyChange() {}
  // The page's defaults.
  virtual void ResetSettings() {}
  // The help text of a row that is not the reset row.
  virtual const char* RowHelp(int row) const { return nullptr; }
  // The reset question's text.
  virtual const char* ResetQuestionText() const;
  // The page's other sub-widgets.
  virtual void OpenExtras() {}
  virtual void CloseExtras() {}

  // Scales a node by (x, y, z) through its offset matrix; a node of -1
  // (or outside the model) does nothing.
  void ScaleNode(int node, float x, float y, float z);
  void ScaleNode(int node, float s) { ScaleNode(node, s, s, s); }
  // Dimmers: 0 when chosen, else 1.
  void ShowChosen(int node, bool chosen) { ScaleNode(node, chosen ? 0.0f : 1.0f); }
  int ExtraNode(int n) const { return n >= 0 && n < kMaxExtraNodes ? extra_nodes_[n] : -1; }
  void SetMeshGroup(int mesh, uint8_t group);
  // Places a widget at a node's translation (for its next Move); a missing
  // node leaves it where it was.
  void PlaceAtNode(CMenuBaseUi* widget, int node);
  // The page's other widgets, drawn with the common camera while the loop
  // clip is current.
  virtual void DrawExtras() {}
  // Sets the cursor; true when it moved.
  bool MoveCursorTo(int row);
  void AskResetQuestion();
  // While the reset question is up: when it has closed, the reset on yes
  // and the flag cleared. True while the question was up.
  bool PollResetQuestion();
  // The row a down (+1) or up (-1) moves to: wrapping between row 0 and
  // the reset row.
  virtual int NextRow(int direction) const;
  // The node the row arrow stands at and the row marker lit (-1 none).
  virtual int ArrowNode() const { return GetCursorNode(cursor_); }
  virtual int LitMarker() const { return cursor_; }

  const ConfigPageShape& shape_;
  CCursorLRUi row_arrow_;
  cConfigUi_Win_Kalvex window_;
  int32_t select_nodes_[kMaxRows];
  int32_t cursor_nodes_[kMaxRows];
  int32_t extra_nodes_[kMaxExtraNodes];
  int32_t question_ = 0;
  int32_t cursor_ = 0;
  int8_t colour_choice_[kMaxMeshes] = {};
  int8_t mesh_groups_[kMaxMeshes] = {};
};

// ------------------------------------------------------------ tab 0

class cConfigUi_SoundCam_Kalvex : public CConfigPageUi {
 public:
  enum Row {
    kMusic = 0,
    kEffect,
    kVoice,
    kMovie,
    kLanguage,
    kCameraY,
    kCameraX,
    kCameraSpeed,
    kReset,
    kRows
  };
  static constexpr int kMeshes = 49;
  static constexpr int kLanguageMesh = 26;
  static constexpr int kQuestionBytes = 256;

  cConfigUi_SoundCam_Kalvex();
  // Also prepares the locked reset question.
  void Reset() override;
  void OpenPage() override { OpenPage(0); }
  // 1 locks the voice language (opened from an action stage).
  void OpenPage(int language_lock);
  bool IsLanguageLocked() const { return language_lock_ != 0; }
  const char* GetLockedQuestion() const { return locked_question_; }
  // The help index of a volume: 0 below 36, 1 for 36..65, 2 from 66.
  static int VolumeHelpIndex(int volume);

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  bool StepRow(int direction) override;
  bool ClickRect(int n) override;
  int RectRow(int n) const override;
  bool HoldRect(int n, int value) override;
  void ApplyChange() override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;
  const char* ResetQuestionText() const override;

 private:
  bool SetLanguage(int language);
  uint8_t language_lock_ = 0;
  char locked_question_[kQuestionBytes] = {};
};

// ------------------------------------------------------------ tab 1

class cConfigUi_Game_Kalvex : public CConfigPageUi {
 public:
  enum Row { kDamage = 0, kHpGauge, kMiniMap, kSubtitles, kMessageSpeed, kMessageAuto, kReset, kRows };
  static constexpr int kMeshes = 46;

  cConfigUi_Game_Kalvex();

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  bool StepRow(int direction) override;
  bool ClickRect(int n) override;
  int RectRow(int n) const override;
  bool HoldRect(int n, int value) override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;
};

// ------------------------------------------------------------ tab 2

class cConfigUi_Video_Kalvex : public CConfigPageUi {
 public:
  enum Row { kResolution = 0, kScreenMode, kReset, kRows };
  static constexpr int kMeshes = 16;
  static constexpr int kResolutionRows = 10;
  static constexpr int kLabelSlot = 7;
  static constexpr int kLayoutSlots = 10;
  static constexpr const char* kLabelEntry = "CONF_RESO_LIST";
  static constexpr const char* kTextureTag = "config_ui reso";

  cConfigUi_Video_Kalvex();
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  // Also the arrows on "CONF_CUR_L_KX" and "CONF_CUR_R_KX" and the ten
  // resolution texture sets.
  void SetLayout(const CatAssetInfo* package, const char* name) override;

  cConfigUi_CurL_Kalvex* GetLeftArrow() { return &left_; }
  cConfigUi_CurR_Kalvex* GetRightArrow() { return &right_; }
  // Set n of the resolution labels; null outside 0..9.
  CTexture* GetResolutionTextures(int n);

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  bool StepRow(int direction) override;
  bool ClickRect(int n) override;
  int RectRow(int n) const override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;
  void OpenExtras() override;
  void CloseExtras() override;
  void DrawExtras() override;

 private:
  // The resolution row moved by one, wrapping, with the push of the arrow
  // that points that way.
  void StepResolution(int direction);
  void ReleaseTextures();

  cConfigUi_CurL_Kalvex left_;
  cConfigUi_CurR_Kalvex right_;
  CTexture resolution_textures_[kResolutionRows];
  bool textures_made_ = false;
};

// ------------------------------------------------------------ tab 3

class cConfigUi_Device_Kalvex : public CConfigPageUi {
 public:
  enum Row { kDevice = 0, kReset, kRows };
  static constexpr int kMeshes = 9;

  cConfigUi_Device_Kalvex();

 protected:
  int ExtraNodeCount() const override;
  const char* ExtraNodeName(int n) const override;
  void PoseNodes() override;
  bool StepRow(int direction) override;
  bool ClickRect(int n) override;
  int RectRow(int n) const override { return kDevice; }
  void ApplyChange() override;
  void ResetSettings() override;
  const char* RowHelp(int row) const override;

 private:
  bool SetDevice(int device);
};
