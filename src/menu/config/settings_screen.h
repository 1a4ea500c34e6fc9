#pragma once
// The settings screen: the full-screen menu in which the player edits the
// live settings record, one object for the whole run (SettingsScreen::Get).
// It shows a background, a tab bar of seven tabs, the current tab's page
// (menu/config/config_pages.h) and the shared menu title and help window.
//
// Every edit goes into the live record at once (the pages say which ones
// also take effect at once). Open copies the whole record aside; cancel
// asks whether to keep the changes when a compared field differs, and "no"
// copies the old record back and applies it. Close starts a save of the
// system file when the settings part changed and asks the shell for a new
// display mode when the screen mode, or the window size in window mode,
// changed.
//
// Owners: Init at their scene's start, Load and (once their loads are done)
// Setup, Open(1) from an action stage or Open(0) from the hub and the
// title, then every frame Advance(frame time) in the update pass and
// Update in the step machine until IsOpen turns false, Draw in their draw
// while it is open, Release at their scene's end.
//
// Without the "CONFIG" package (said once on stderr) the screen opens and
// closes again at its first Update, leaving everything as it was.
//
// In a run whose system file cannot be written (game/save/save_system.h), the
// first opening says in the message window that the settings are not kept.
//
// Threads: Advance on the main thread in the update pass; Update (which
// moves the widgets) in the second update pass under the render lock;
// Draw on the drawing thread. No lock of its own.
#include <cstdint>

#include "assets/cat_asset.h"
#include "game/flow_menus.h"
#include "menu/config/config_cheat_voice_pages.h"
#include "menu/config/config_key_page.h"
#include "menu/config/config_pages.h"
#include "system/system_settings.h"
#include "ui/widgets/menu_base_ui.h"

class CTexture;
struct FileNameEntry;

// The screen's background ("CONF_BASE_KX"): the base widget with the
// default in, loop and out clips.
class cConfigUi_BG_Kalvex : public CMenuClipUi<3> {
 public:
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }
};

// The tab bar ("CONF_TAB_KX"): seven meshes, mesh i showing tab i; the
// current tab is drawn plain, the others multiplied by (0.4, 0.4, 0.4, 1).
// While no cheat is unlocked the cheat tab cannot be chosen, and the bar
// shows the "CONF_TAB_KX_SWAP" picture (decided when it is bound).
class cConfigUi_TAB_Kalvex : public CMenuClipUi<3> {
 public:
  static constexpr int kTabs = 7;
  static constexpr int kCheatTab = 5;
  static constexpr int kPointerScreen = 6;
  static constexpr float kGrey = 0.4f;
  static constexpr const char* kSwapEntry = "CONF_TAB_KX_SWAP";
  static constexpr const char* kRects[kTabs] = {"topcate_sound",  "topcate_game",    "topcate_video",
                                                "topcate_device", "topcate_control", "topcate_cheat",
                                                "topcate_voice"};

  // Init: tab 0, the colour choice and the mesh groups to their start.
  void Reset() override;
  void Release() override;
  // Move: the base's, then the mesh groups of the current tab.
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  // The layout with its default clips (motions and material animations),
  // both texture sets, then ApplyTexture. Null arguments do nothing.
  void SetLayout(const CatAssetInfo* package, const char* name) override;
  bool Open() override { return PlayOpenClip(); }
  bool Close() override { return PlayCloseClip(); }

  // The tab bar's input this frame: a click on a tab's rectangle, else the
  // repeated next (0x80) and previous (0x40) buttons. True when the tab
  // changed (then "CURSOR" plays); a click on the locked cheat tab plays
  // "ERROR" and changes nothing.
  bool HandleInput();
  // The layout's own texture when any cheat is unlocked, else the swap
  // texture.
  void ApplyTexture();

  int GetTab() const { return tab_; }
  uint8_t GetMeshGroup(int mesh) const { return mesh >= 0 && mesh < kTabs ? mesh_groups_[mesh] : 0; }
  bool ShowsSwapTexture() const { return swapped_; }

 private:
  int NextTab(int direction) const;

  int32_t tab_ = 0;
  int8_t colour_choice_[kTabs] = {};
  int8_t mesh_groups_[kTabs] = {};
  CTexture* swap_texture_ = nullptr;
  CTexture* own_texture_ = nullptr;
  bool swapped_ = false;
};

class SettingsScreen : public FlowSettingsScreen {
 public:
  static constexpr int kPages = cConfigUi_TAB_Kalvex::kTabs;
  static constexpr const char* kSlotLabel = "CONFIG_UI_KX";
  static constexpr const char* kAreaName = "CONFIG_KX_MEM";
  static constexpr int kTitleFrame = 4;
  static constexpr float kHelpWidth0 = 760.0f;
  static constexpr float kHelpWidth1 = 940.0f;
  enum Step { kRunning = 0, kNotice = 1, kExitQuestion = 2, kClosing = 3 };

  // One object for the whole run, built by Construct and destroyed by
  // Destroy; its address never changes.
  static SettingsScreen* Get();
  static void Construct();
  static void Destroy();

  void Init() override;
  // Queues the package's load; false, and nothing queued, without one.
  bool Load() override;
  // Builds the loaded package's objects and binds every widget.
  void Setup() override;
  void Open(int stage) override;
  // Every widget's animation, shown or not.
  void Advance(float dt) override;
  // The step machine (see the header's comment).
  void Update() override;
  bool IsOpen() const override { return open_ != 0; }
  void Draw() override;
  void Release() override;

  // True when the live record differs from the copy taken at Open in a
  // field some page edits.
  bool HasChanges() const;
  // The record as it was at Open.
  void GetSettingsCopy(SystemSettings* out) const;
  // Replaces that copy: the key page's tests run it without a screen.
  void SetSettingsCopyForTesting(const SystemSettings& copy) { copy_ = copy; }
  // Asks the shell for the display mode of the live record.
  void ApplyVideoMode();

  // The Open argument: 1 when opened from an action stage.
  int GetStage() const { return stage_; }
  int GetStep() const { return step_; }
  bool IsActive() const { return active_ != 0; }
  bool IsBound() const { return bound_; }
  int GetTab() const { return tab_.GetTab(); }
  cConfigUi_BG_Kalvex* GetBackground() { return &bg_; }
  cConfigUi_TAB_Kalvex* GetTabBar() { return &tab_; }
  // The page of tab n (0..6); null outside.
  CConfigPageUi* GetPage(int n);
  cConfigUi_SoundCam_Kalvex* GetSoundPage() { return &sound_page_; }
  cConfigUi_Video_Kalvex* GetVideoPage() { return &video_page_; }
  cConfigUi_Device_Kalvex* GetDevicePage() { return &device_page_; }
  cConfigUi_Keycon_Kalvex* GetKeyPage() { return &keycon_page_; }
  cConfigUi_Cheat_Kalvex* GetCheatPage() { return &cheat_page_; }
  cConfigUi_Voice_Kalvex* GetVoicePage() { return &voice_page_; }

 private:
  void Close();
  bool IsPageBusy();
  bool HasFinishedClosing();
  void RunStep();

  CCatAsset asset_;
  SystemSettings copy_{};
  int32_t step_ = kRunning;
  uint8_t open_ = 0;
  uint8_t active_ = 0;
  uint8_t stage_ = 0;
  uint8_t saved_click_mask_ = 0;
  uint8_t saved_wheel_mask_ = 0;
  bool bound_ = false;
  // The run's one notice that the settings are not kept has been shown.
  bool not_kept_said_ = false;
  // The file the last Load queued; null when it queued none.
  const FileNameEntry* queued_ = nullptr;
  cConfigUi_BG_Kalvex bg_;
  cConfigUi_TAB_Kalvex tab_;
  cConfigUi_SoundCam_Kalvex sound_page_;
  cConfigUi_Game_Kalvex game_page_;
  cConfigUi_Video_Kalvex video_page_;
  cConfigUi_Device_Kalvex device_page_;
  cConfigUi_Keycon_Kalvex keycon_page_;
  cConfigUi_Cheat_Kalvex cheat_page_;
  cConfigUi_Voice_Kalvex voice_page_;
};
