#pragma once
// The story scene's widget set: every widget a scene shows, bound to the
// layouts of one UI package ("UI" / "ADV", slot "ADV_UI", memory area
// "adv_ui"), ticked, moved and drawn in a fixed order, and the one way the
// scene player reaches them. Text operations go to the talk window, or to
// the news window in news mode. The mode setters keep the running game's
// reading-mode flags (game/session_state.h) in step with the set, so the
// next scene starts in the modes this one left.
//
// The talk window (adv/widgets/adv_talk_ui.h), the news window
// (adv/widgets/adv_news_ui.h) and the small widgets around them
// (adv/widgets/adv_small_widgets.h), the backlog window (adv/widgets/adv_backlog_ui.h),
// the background layers (adv/widgets/adv_bg_ui.h) and the crowd picture
// (adv/widgets/adv_chr2d_ui.h) and the portrait effect bank (adv/widgets/adv_effect_ui.h),
// which loads a package of its own, are whole.
//
// Lifecycle: Reset at each scene's start, Load during its load steps, Bind
// once the loader is idle, then Tick, Update and the draws every frame,
// Release at the scene's end. Without the package every widget stays
// unbound: nothing draws and no window opens.
//
// Threads: Tick and the operations in the scene's update pass, Update in
// its second update pass, the draws on the drawing thread; the render lock
// keeps the second update pass and the draws apart.
#include <cstdint>

#include "adv/widgets/adv_backlog_ui.h"
#include "adv/widgets/adv_bg_ui.h"
#include "adv/widgets/adv_chr2d_ui.h"
#include "adv/widgets/adv_effect_ui.h"
#include "adv/widgets/adv_news_ui.h"
#include "adv/widgets/adv_small_widgets.h"
#include "adv/widgets/adv_talk_ui.h"
#include "assets/cat_asset.h"
#include "ui/widgets/common_widgets.h"

class AdvPicture;
class AdvPlayer;
class AdvScreenZoom;
class CGameSoundCallback;

class AdvWidgetSet {
 public:
  static constexpr const char* kSlotLabel = "ADV_UI";
  static constexpr const char* kAreaName = "adv_ui";

  AdvWidgetSet() = default;
  AdvWidgetSet(const AdvWidgetSet&) = delete;
  AdvWidgetSet& operator=(const AdvWidgetSet&) = delete;

  // ------------------------------------------------------------ lifecycle
  // The flags cleared, the package emptied to one slot, every widget Init
  // and the shared title and help widgets' clips reset; the owner is kept.
  void Reset();
  // Queues ("UI", "ADV") into the slot; false without that file (nothing
  // queued) or when the effect bank's load fails.
  bool Load();
  // Builds the slot's objects and binds every widget to its part, then the
  // reveal interval from the message speed (read here, once per scene).
  void Bind();
  CatAssetInfo* GetCatSlot();
  // Every widget released, the package and its memory area freed.
  void Release();

  void SetOwner(AdvPlayer* player) { owner_ = player; }
  AdvPlayer* GetOwner() const { return owner_; }

  // ------------------------------------------------------------ per frame
  // Advances the clips of all but the chapter card, backlog and effects.
  void Tick(float dt);
  // Moves in order; the chapter card advances exactly one frame; both
  // background layers are placed with the zoom record's shake (null: none).
  void Update(AdvScreenZoom* zoom);
  void Draw();
  void DrawBackground();
  void DrawStillBackground();

  // ------------------------------------------------------------ the active window
  void SetPage(const AdvPlayer& player);
  int CheckAdvance(uint32_t repeat, uint32_t pressed, uint32_t held);
  void CloseWindow();
  void HideWindow();
  void ReopenWindow();
  bool IsWindowOpen() const;
  bool HasOpenWindow() const { return IsWindowOpen(); }
  void SetPaused(bool on);
  void SetLineRead(bool on);
  bool IsLineRead() const;
  // Each also stores the mode into the running game's flag.
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);
  void SetReadSkipMode(bool on);
  void SetNameVisible(bool on);
  const char* GetShownText() const;
  const char* GetSpeakerName() const;
  const char* GetVoiceName() const;
  int GetPageTag() const;
  void SetVoiceSlot(int32_t handle);
  void SetVoiceCallback(CGameSoundCallback* callback);
  void SetHeadline(const char* text);

  // ------------------------------------------------------------ the others
  void ShowAutoIndicator() { ShowModeIndicator(0); }
  void ShowSkipIndicator() { ShowModeIndicator(1); }
  void ShowReadSkipIndicator() { ShowModeIndicator(2); }
  void HideModeIndicator();
  bool IsModeIndicatorShown() const { return mode_indicator_.IsOpen(); }
  void ShowPlaceName(const char* text, int icon);
  void ClosePlaceName();
  void OpenNewsBar();
  void ShowChapterCard(int n);
  void CloseChapterCard();
  bool IsChapterCardDone();
  void ShowLive(int n);
  void HideLive();
  void ShowCrowd(int slot);
  void ShowCrowdPicture(int slot, AdvPicture* picture);
  void HideCrowd();
  void MoveCrowd(int slot, int frames);
  void ShowBackground(AdvPicture* picture);
  void SetBackgroundsVisible(bool on);
  // A free copy of portrait effect n; null when none.
  CMenuBaseUi* GetFreeEffect(int n) { return effects_.GetFreeInstance(n); }
  AdvEffectBank& GetEffectBank() { return effects_; }
  CAdvBackLogUi* GetBackLog() { return &backlog_; }
  void SetDrawEnabled(bool on) { draw_enabled_ = on; }
  void SetNewsMode(bool on) { news_mode_ = on; }
  // The common UI camera's view and projection.
  void GetUiCamera(Matrix44* view, Matrix44* projection) const;

  // ------------------------------------------------------------ readers
  bool IsAutoMode() const { return Active().IsAutoMode(); }
  bool IsSkipMode() const { return Active().IsSkipMode(); }
  bool IsReadSkipMode() const { return Active().IsReadSkipMode(); }
  bool IsNameVisible() const { return Active().IsNameVisible(); }
  bool IsNewsMode() const { return news_mode_; }
  bool IsDrawEnabled() const { return draw_enabled_; }
  bool IsWindowHiddenByPlayer() const { return hidden_by_player_; }
  bool IsStillBackgroundShown() const { return still_shown_; }
  // Whether the last Load came in news mode (false before any).
  bool WasLoadedForNews() const { return loaded_for_news_; }

  CAdvTalkUi& GetTalkWindow() { return talk_; }
  CAdvAutoUi& GetModeIndicator() { return mode_indicator_; }
  CAdvBgNameUi& GetPlaceName() { return place_name_; }
  CAdvChapterUi& GetChapterCard() { return chapter_; }
  CAdvLiveUi& GetLiveBanner() { return live_; }
  CAdvLiveBarUi& GetLiveBar() { return live_bar_; }
  CAdvNewsUi& GetNewsWindow() { return news_; }
  CAdvNewsBarUi& GetNewsBar() { return news_bar_; }
  CAdvChr2dUi& GetCrowd() { return crowd_; }
  CAdvBgUi& GetBackground() { return background_; }
  CAdvBgStaUi& GetStillBackground() { return still_background_; }

 private:
  void ShowModeIndicator(int set);
  // The window text operations go to: the news window in news mode.
  CAdvPageUi& Active() { return news_mode_ ? static_cast<CAdvPageUi&>(news_) : talk_; }
  const CAdvPageUi& Active() const { return news_mode_ ? static_cast<const CAdvPageUi&>(news_) : talk_; }

  AdvPlayer* owner_ = nullptr;
  CAdvTalkUi talk_;
  CAdvAutoUi mode_indicator_;
  CAdvBgNameUi place_name_;
  CAdvChapterUi chapter_;
  CAdvLiveUi live_;
  CAdvLiveBarUi live_bar_;
  CAdvNewsUi news_;
  CAdvNewsBarUi news_bar_;
  CAdvBackLogUi backlog_;
  AdvEffectBank effects_;
  CAdvChr2dUi crowd_;
  CAdvBgUi background_;
  CAdvBgStaUi still_background_;
  CCatAsset package_;
  bool draw_enabled_ = false;
  bool news_mode_ = false;
  bool hidden_by_player_ = false;
  bool still_shown_ = false;
  bool loaded_for_news_ = false;
};
