#pragma once
// The layer-style settings menu: a root page and seven setting pages
// stacked as layers (at most four deep). Each page has a window widget
// bound to its layout, a cursor row and the previous row, and edits the
// settings record; the pages whose options are flipped pictures share
// TexFlipLayer.
//
// The game builds the menu with the other objects of the run and never
// opens it: nothing loads a package for it, its root page's page table is
// never filled and no task steps it. Its pages are driven directly: read
// their values (ReadSettings), Enter, then every frame HandleInput, Update
// and KeepRow (the cursor is "at rest" when it did not move this frame),
// and Draw.
//
// Input is the menu input snapshot: cursor moves read its repeat word,
// decide, cancel, left and right its pressed word.
//
// Threads: main thread; Draw on the drawing thread.
#include <cstdint>

#include "assets/cat_asset.h"
#include "ui/widgets/general_ui.h"

class ConfigLayer;

// Four page pointers and a count.
class ConfigLayerStack {
 public:
  static constexpr int kDepth = 4;

  // Stores the page while fewer than four are held; false for a full
  // stack or a null page.
  bool Push(ConfigLayer* page);
  // The top page, its place cleared; null when empty.
  ConfigLayer* Pop();
  ConfigLayer* Top() const { return count_ > 0 ? pages_[count_ - 1] : nullptr; }
  int GetCount() const { return count_; }

 private:
  ConfigLayer* pages_[kDepth] = {};
  int32_t count_ = 0;
};

class ConfigLayer {
 public:
  ConfigLayer(ConfigLayerStack* stack, GeneralUIBase* window, const char* layout)
      : stack_(stack), own_window_(window), layout_(layout) {}
  ConfigLayer(const ConfigLayer&) = delete;
  ConfigLayer& operator=(const ConfigLayer&) = delete;

  // Pops the top page, plays the clip on the window's model 0 and the
  // window-page sound.
  virtual void Close(int clip);
  // Up (-1) and down (+1) of the repeat word, wrapping within low..high;
  // then OnCursorMoved.
  virtual void MoveCursor(int low, int high);
  // When the cursor left the previous row: the highlight clip numbered by
  // the cursor row and the "CURSOR2" sound.
  virtual void OnCursorMoved();
  virtual int FirstRow() const { return 0; }
  virtual int LastRow() const { return 0; }
  // The clip played when the page closes.
  virtual int CloseClip() const { return -1; }
  virtual ~ConfigLayer();
  // Binds the window to the page's layout in the package and plays its
  // opening clip.
  virtual void Open(const CatAssetInfo* package);
  virtual void ReleaseWindow();
  // Reads the page's values from the settings.
  virtual void ReadSettings() {}
  virtual void HandleInput() {}
  // Steps the window by 1.0.
  virtual void Update();
  virtual void KeepRow() { previous_ = cursor_; }
  virtual void Draw();
  virtual void* GetExtra() { return nullptr; }
  virtual int GetPageNumber() const = 0;
  // Plays the highlight clip of the cursor row.
  virtual void Enter();

  // The widget placed at the row's cursor node (nothing in the game sets
  // one).
  void SetCursorWidget(GeneralUIBase* cursor) { cursor_widget_ = cursor; }
  // Null until Open.
  GeneralUIBase* GetWindow() const { return window_; }
  int GetCursor() const { return cursor_; }
  int GetPreviousRow() const { return previous_; }

 protected:
  bool AtRest() const { return cursor_ == previous_; }
  ConfigLayerStack* Stack() const { return stack_; }
  // The page's own widget, whether bound or not.
  GeneralUIBase* OwnWindow() const { return own_window_; }
  // Scales a node of the window's model 0 in x (a missing node or model
  // does nothing).
  void ScaleNode(const char* node, float x);

  GeneralUIBase* window_ = nullptr;
  GeneralUIBase* cursor_widget_ = nullptr;
  ConfigLayerStack* stack_ = nullptr;
  int32_t cursor_ = 1;
  int32_t previous_ = 1;

 private:
  GeneralUIBase* own_window_;
  const char* layout_;
};

// Pages whose options are pictures flipped with left and right. Rows
// FirstRow.. are options 0.. .
class TexFlipLayer : public ConfigLayer {
 public:
  static constexpr int kMaxOptions = 6;
  static constexpr int kNameBytes = 24;

  TexFlipLayer(ConfigLayerStack* stack, GeneralUIBase* window, const char* layout, int32_t* values,
               const int32_t* maxima, int count);

  int FirstRow() const override { return 1; }
  void HandleInput() override;
  // Steps the window, shows each option's picture and places the cursor
  // widget at "j_cur_00" and its siblings by row.
  void Update() override;

  // The node of the option's picture for a value into out; false for
  // none.
  virtual bool TextureName(int option, int value, char* out, int size) const = 0;
  virtual void WriteBack() = 0;
  // Cursor moves, and cancel with the cursor at rest closes the page.
  virtual void CursorAndCancel();
  // Right (+1) or left (-1) changes the cursor's option, wrapping within
  // 0..maximum; written back at once, with the cursor sound.
  virtual void ChangeValue();

  // The option's value as the page shows it; 0 outside the options.
  int GetValue(int option) const;
  int GetOptionCount() const { return count_; }

 protected:
  // A value outside 0..maximum is shown as 0 and not written back until
  // the player changes it.
  void SetReadValue(int option, int value);
  bool IsWritable(int option) const { return option >= 0 && option < count_ && kept_[option] == 0; }
  // The option of the cursor row, or -1.
  int CursorOption() const;
  // The help line that follows the cursor: label entry row - 1 (null: none).
  void SetHelpLabel(const char* label) { help_label_ = label; }

  int32_t* values_;
  const int32_t* maxima_;
  int32_t count_;
  uint8_t kept_[kMaxOptions] = {};

 private:
  const char* help_label_ = nullptr;
};

// The root: its rows open the pages, the last row restores the defaults.
class ConfigBaseLayer : public ConfigLayer {
 public:
  static constexpr int kPages = 7;
  static constexpr int kEntries = 8;  // entry models 1..8
  static constexpr int kHelpPlaces = 8;
  static constexpr int kResetHelpPlace = 7;
  static constexpr int kSlideStep = 5;
  static constexpr int kSlideMax = 20;

  explicit ConfigBaseLayer(ConfigLayerStack* stack) : ConfigLayer(stack, &window_widget_, "CONFIG_BACK") {}

  int FirstRow() const override { return 1; }
  int LastRow() const override { return row_count_; }
  void ReadSettings() override;
  void HandleInput() override;
  void Update() override;
  void Draw() override;
  int GetPageNumber() const override { return 2; }

  void SetLanguageRefusal(uint8_t on) { language_refusal_ = on; }
  // 8 with an unlocked cheat, else 7; the last row is the reset.
  int GetRowCount() const { return row_count_; }
  // The help place a row shows.
  int HelpPlace(int row) const { return row == row_count_ ? kResetHelpPlace : row - 1; }
  // How far entry model i (1..8) has slid out.
  int GetSlide(int model) const { return model >= 1 && model <= kEntries ? slides_[model] : 0; }
  // Cancel was taken: the close runs once the save request is idle.
  bool IsClosing() const { return closing_ != 0; }

 private:
  // The entry model of a row: the reset row is model 8.
  int EntryOfRow(int row) const { return row == row_count_ ? kEntries : row; }
  void ShowHelp();
  void Reset();

  int32_t row_count_ = 7;
  // Filled by nothing: a decide on a page row finds no page.
  ConfigLayer* pages_[kPages] = {};
  uint8_t language_refusal_ = 0;
  uint8_t closing_ = 0;
  uint8_t closed_ = 0;
  int32_t slides_[kEntries + 1] = {};
  Matrix44 entry_matrices_[kEntries + 1];
  GeneralUI<9, 6> window_widget_;
};

// The three legacy levels 0..4 with their gauges.
class ConfigVolumeLayer : public ConfigLayer {
 public:
  static constexpr int kLevels = 3;
  static constexpr int kMaxLevel = 4;

  explicit ConfigVolumeLayer(ConfigLayerStack* stack)
      : ConfigLayer(stack, &window_widget_, "CONFIG_VOLUME") {}

  int FirstRow() const override { return 1; }
  int LastRow() const override { return kLevels; }
  int CloseClip() const override { return 4; }
  void ReadSettings() override;
  void HandleInput() override;
  void Update() override;
  int GetPageNumber() const override { return 5; }

  int GetLevel(int i) const { return i >= 0 && i < kLevels ? levels_[i] : 0; }

 private:
  int32_t levels_[kLevels] = {};
  GeneralUI<1, 6> window_widget_;
};

// The eleven character voice switches in rows of four, all heard while
// the page is open.
class ConfigVoiceLayer : public ConfigLayer {
 public:
  static constexpr int kSwitches = 11;
  static constexpr int kPerLine = 4;
  static constexpr int kOnClip = 14;
  static constexpr int kOffClip = 15;

  explicit ConfigVoiceLayer(ConfigLayerStack* stack) : ConfigLayer(stack, &window_widget_, "CONFIG_VOICE") {}

  int FirstRow() const override { return 1; }
  int LastRow() const override { return kSwitches; }
  int CloseClip() const override { return 12; }
  void Open(const CatAssetInfo* package) override;
  // Takes the switches to edit, then switches every voice on.
  void ReadSettings() override;
  void HandleInput() override;
  void Update() override;
  int GetPageNumber() const override { return 13; }

  bool IsEditedOn(int i) const { return i >= 0 && i < kSwitches && edits_[i] != 0; }

 private:
  uint8_t edits_[kSwitches] = {};
  GeneralUI<12, 20> window_widget_;
};

// The five action buttons and the option byte.
class ConfigKeyLayer : public ConfigLayer {
 public:
  static constexpr int kActions = 5;
  static constexpr int kMasks = 6;
  static constexpr int kListed = 5;
  static constexpr int kButtons[kMasks] = {512, 1024, 256, 2048, 64, 128};
  static constexpr int kOptionRow = 6;

  explicit ConfigKeyLayer(ConfigLayerStack* stack) : ConfigLayer(stack, &window_widget_, "CONFIG_KEY") {}

  int FirstRow() const override { return 1; }
  int LastRow() const override { return kOptionRow; }
  int CloseClip() const override { return 6; }
  void Open(const CatAssetInfo* package) override;
  void ReleaseWindow() override;
  void ReadSettings() override;
  void HandleInput() override;
  void Update() override;
  void Draw() override;
  int GetPageNumber() const override { return 7; }

  int GetMask(int i) const { return i >= 0 && i < kMasks ? masks_[i] : 0; }
  // The listed button (0..4) the action's mask is, or -1.
  int ButtonPosition(int action) const;
  // The action's button name; null for a mask that is no listed button
  // or a name the table lacks.
  const char* ButtonName(int action) const;
  bool IsSubWindowOpen() const { return sub_open_ != 0; }
  int GetSubCursor() const { return sub_cursor_; }
  uint8_t GetOption() const { return option_; }

 private:
  void SubWindowInput();
  // The action takes the listed button; the action that held it takes
  // the action's old mask.
  void Swap(int action, int button);

  int32_t masks_[kMasks] = {};
  uint8_t option_ = 0;
  uint8_t sub_open_ = 0;
  int32_t sub_cursor_ = 0;
  GeneralUI<1, 8> window_widget_;
  GeneralUI<1, 7> sub_window_;
};

// Up/down and left/right inversion and the camera speed.
class ConfigCameraLayer : public TexFlipLayer {
 public:
  static constexpr int kOptions = 3;

  explicit ConfigCameraLayer(ConfigLayerStack* stack);

  int LastRow() const override { return kOptions; }
  int CloseClip() const override { return 4; }
  void ReadSettings() override;
  int GetPageNumber() const override { return 5; }
  bool TextureName(int option, int value, char* out, int size) const override;
  void WriteBack() override;

 private:
  int32_t option_values_[kOptions] = {};
  GeneralUI<1, 6> window_widget_;
};

// Damage numbers, HP gauge, minimap and subtitles (0 is shown) and the
// message speed 0..2.
class ConfigVisibleLayer : public TexFlipLayer {
 public:
  static constexpr int kOptions = 5;

  explicit ConfigVisibleLayer(ConfigLayerStack* stack);

  int LastRow() const override { return kOptions; }
  int CloseClip() const override { return 6; }
  void ReadSettings() override;
  int GetPageNumber() const override { return 7; }
  bool TextureName(int option, int value, char* out, int size) const override;
  void WriteBack() override;

 private:
  int32_t option_values_[kOptions] = {};
  GeneralUI<1, 8> window_widget_;
};

// The six cheats: 0 on, 1 off, 2 locked (refused, never written).
class ConfigCheatLayer : public TexFlipLayer {
 public:
  static constexpr int kOptions = 6;
  static constexpr int kLocked = 2;

  explicit ConfigCheatLayer(ConfigLayerStack* stack);

  int LastRow() const override { return kOptions; }
  int CloseClip() const override { return 7; }
  void ReadSettings() override;
  int GetPageNumber() const override { return 8; }
  bool TextureName(int option, int value, char* out, int size) const override;
  void WriteBack() override;
  void ChangeValue() override;

 private:
  int32_t option_values_[kOptions] = {};
  GeneralUI<1, 9> window_widget_;
};

// The voice language; with the refusal flag set it only shows why it
// cannot change and closes.
class ConfigLanguageLayer : public TexFlipLayer {
 public:
  static constexpr int kOptions = 1;

  explicit ConfigLanguageLayer(ConfigLayerStack* stack);

  int LastRow() const override { return kOptions; }
  int CloseClip() const override { return 2; }
  void ReadSettings() override;
  void HandleInput() override;
  int GetPageNumber() const override { return 3; }
  void Enter() override;
  bool TextureName(int option, int value, char* out, int size) const override;
  void WriteBack() override;

  void SetLanguageRefusal(uint8_t on) { refusal_ = on; }

 private:
  int32_t option_values_[kOptions] = {};
  uint8_t refusal_ = 0;
  uint8_t notice_ = 0;
  GeneralUI<1, 4> window_widget_;
};

class CConfigMenuTop {
 public:
  CConfigMenuTop();
  CConfigMenuTop(const CConfigMenuTop&) = delete;
  CConfigMenuTop& operator=(const CConfigMenuTop&) = delete;
  virtual ~CConfigMenuTop();

  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();
  static CConfigMenuTop* Get();

  ConfigLayerStack* GetStack() { return &stack_; }
  ConfigBaseLayer* GetBase() { return &base_; }
  ConfigVolumeLayer* GetVolume() { return &volume_; }
  ConfigVoiceLayer* GetVoice() { return &voice_; }
  ConfigKeyLayer* GetKey() { return &key_; }
  ConfigCameraLayer* GetCamera() { return &camera_; }
  ConfigVisibleLayer* GetVisible() { return &visible_; }
  ConfigCheatLayer* GetCheat() { return &cheat_; }
  ConfigLanguageLayer* GetLanguage() { return &language_; }
  // The root's reset and the language page both keep the voice language.
  void SetLanguageRefusal(uint8_t on);

 private:
  ConfigLayerStack stack_;
  ConfigBaseLayer base_;
  ConfigVolumeLayer volume_;
  ConfigVoiceLayer voice_;
  ConfigKeyLayer key_;
  ConfigCameraLayer camera_;
  ConfigVisibleLayer visible_;
  ConfigCheatLayer cheat_;
  ConfigLanguageLayer language_;
  GeneralUI<1, 5> widget_;
  [[maybe_unused]] int32_t words_[3] = {};
  CCatAsset asset_;
};
