/*
 * Owns the story scene's widgets as one set: it requests their shared package, binds each widget
 * to its named part, steps and draws them, and turns the scene's requests into widget calls. Page,
 * reading mode and voice calls go to the window Active() returns, either talk or news. The
 * expected order is Reset, Load, Bind once the package has loaded, then Tick, Update and the draw
 * calls per frame, and Release at the end. Reset leaves drawing disabled, and the three draw
 * methods do nothing until draw_enabled_ is set.
 */
#include "adv/widgets/adv_widgets.h"

#include <cstring>

#include "adv/adv_player.h"
#include "adv/widgets/adv_picture.h"
#include "adv/widgets/adv_zoom.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/game_mem.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"

namespace {

// The message speeds 0..3 give 7, 3, 1 and 1 frames per character (0 is
// taken as 1 by the window).

float RevealInterval(int speed) {
  // Speed 0 gives 7 and speed 1 gives 3, while speeds 2 and 3 give -1 and -5, which are raised to
  // 0. The clamp matters: a negative interval would leave the reveal timer below 0 from the start,
  // and the reveal would never step or open the cursor.
  const int frames = 7 - 4 * speed;
  return static_cast<float>(frames < 0 ? 0 : frames);
}

}  // namespace

// ------------------------------------------------------------ lifecycle

void AdvWidgetSet::Reset() {
  draw_enabled_ = news_mode_ = hidden_by_player_ = still_shown_ = false;
  loaded_for_news_ = false;
  package_.Init();
  package_.MakeBuff(1);
  talk_.Init();
  mode_indicator_.Init();
  place_name_.Init();
  chapter_.Init();
  live_.Init();
  live_bar_.Init();
  news_.Init();
  news_bar_.Init();
  backlog_.Init();
  effects_.Reset();
  crowd_.Init();
  background_.Init();
  still_background_.Init();
  // The title and help window are reached through global getters and not owned here, so their
  // animations are reset but the objects are not released.
  GetMenuTitleUi()->ResetAnim();
  GetHelpWin()->ResetAnim();
}

bool AdvWidgetSet::Load() {
  // Keeps the mode the package was requested under, as news_mode_ itself may change later.
  loaded_for_news_ = news_mode_;
  const FileNameEntry* file = FindFilePath("UI", "ADV", nullptr, nullptr, 0);
  if (file == nullptr) return false;
  // This is a request; true from this method does not mean the package is ready. Bind checks the
  // slot for that.
  RequestCatLoad(file, package_.FindSlot(kSlotLabel), GetGameMem()->FindArea(kAreaName), nullptr);
  return effects_.Load();
}

CatAssetInfo* AdvWidgetSet::GetCatSlot() { return package_.FindSlot(kSlotLabel); }

void AdvWidgetSet::Bind() {
  CatAssetInfo* slot = GetCatSlot();
  // Nothing loaded: every widget stays unbound.
  if (slot != nullptr && IsCatSlotLoaded(slot)) {
    // The objects are built before the layouts, which look up clips and textures in this slot by
    // name.
    BuildCatObjects(slot);
    talk_.SetLayout(slot, "TALK");
    mode_indicator_.SetLayout(slot, "AUTO");
    place_name_.SetLayout(slot, "BG_WIN");
    chapter_.SetLayout(slot, "START");
    live_.SetLayout(slot, "LIVE");
    live_bar_.SetLayout(slot, "LIVE_BAR");
    news_.SetLayout(slot, "NEWS");
    news_bar_.SetLayout(slot, "NEWS_BAR");
    backlog_.SetLayout(slot, "LOG");
    crowd_.SetLayout(slot, "MOB");
    background_.SetLayout(slot, "BG");
    still_background_.SetLayout(slot, "BG_STA");
  }
  // The steps from here on do not depend on the package and run even when it is not loaded.
  effects_.Bind();
  backlog_.BindCommonParts(FindCommonUiAsset(GetCommonUi()));
  // The interval is fixed at bind time from the speed setting. MovePage reads the setting again at
  // each reveal step to see whether the whole page should show at once.
  talk_.SetRevealInterval(RevealInterval(GetMessageSpeed()));
  news_.SetRevealInterval(RevealInterval(GetMessageSpeed()));
}

void AdvWidgetSet::Release() {
  talk_.Release();
  mode_indicator_.Release();
  place_name_.Release();
  chapter_.Release();
  live_.Release();
  live_bar_.Release();
  news_.Release();
  news_bar_.Release();
  backlog_.Release();
  effects_.Release();
  crowd_.Release();
  background_.Release();
  still_background_.Release();
  GetMenuTitleUi()->ResetAnim();
  GetHelpWin()->ResetAnim();
  // The package goes after the widgets, because they hold pointers to its textures, and its memory
  // area goes last.
  package_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
}

// ------------------------------------------------------------ per frame

void AdvWidgetSet::Tick(float dt) {
  // The chapter card is left out here because Update steps it; adding it would advance it twice
  // per frame.
  talk_.Update(dt);
  mode_indicator_.Update(dt);
  place_name_.Update(dt);
  live_.Update(dt);
  live_bar_.Update(dt);
  news_.Update(dt);
  news_bar_.Update(dt);
  crowd_.Update(dt);
  background_.Update(dt);
  still_background_.Update(dt);
}

void AdvWidgetSet::Update(AdvScreenZoom* zoom) {
  talk_.Move();
  mode_indicator_.Move();
  place_name_.Move();
  chapter_.Move();
  // The card keeps its own pace, whatever the frame time.
  chapter_.Update(1.0f);
  live_.Move();
  live_bar_.Move();
  news_.Move();
  news_bar_.Move();
  crowd_.Move();
  background_.Move();
  // The layer is placed after its own Move, with the zoom applied on top; the still layer below
  // follows the same order.
  PlaceBackgroundLayer(&background_, zoom);
  still_background_.Move();
  PlaceBackgroundLayer(&still_background_, zoom);
}

void AdvWidgetSet::GetUiCamera(Matrix44* view, Matrix44* projection) const {
  GetUiViewMatrix(view);
  GetUiProjectionMatrix(projection);
}

void AdvWidgetSet::Draw() {
  if (!draw_enabled_) return;
  Matrix44 view, projection;
  GetUiCamera(&view, &projection);
  // The crowd is drawn first and the chapter card last. The two background layers have draw calls
  // of their own, so the scene can put other things between them.
  crowd_.Draw(view, projection);
  live_.Draw(view, projection);
  live_bar_.Draw(view, projection);
  news_.Draw(view, projection);
  news_bar_.Draw(view, projection);
  talk_.Draw(view, projection);
  mode_indicator_.Draw(view, projection);
  place_name_.Draw(view, projection);
  chapter_.Draw(view, projection);
}

void AdvWidgetSet::DrawBackground() {
  if (!draw_enabled_) return;
  Matrix44 view, projection;
  GetUiCamera(&view, &projection);
  background_.Draw(view, projection);
}

void AdvWidgetSet::DrawStillBackground() {
  if (!draw_enabled_ || !still_shown_) return;
  Matrix44 view, projection;
  GetUiCamera(&view, &projection);
  still_background_.Draw(view, projection);
}

// ------------------------------------------------------------ the active window

void AdvWidgetSet::SetPage(const AdvPlayer& player) {
  float colour[4] = {player.requests.message.colour[0], player.requests.message.colour[1],
                     player.requests.message.colour[2], 0.0f};
  // The fourth value is carried over as raw bytes, without a number conversion. The window keeps
  // it with the colour but draws with the first three.
  std::memcpy(&colour[3], &player.requests.message.colour_extra, sizeof colour[3]);
  CAdvPageUi& window = Active();
  // These calls form one hand-over and must all come before the window's next Move. The message
  // row serves both as name image index and as page tag.
  window.SetPage(player.requests.message.text);
  window.SetNextColour(colour);
  window.SetNextName(player.requests.message.row, player.requests.message.speaker);
  window.SetNextVoiceName(player.requests.message.voice);
  window.SetNextPageTag(player.requests.message.row);
  window.SetLineRead(IsMessageRead(player.read_row, player.requests.message.number));
}

int AdvWidgetSet::CheckAdvance(uint32_t repeat, uint32_t pressed, uint32_t held) {
  // The mode indicator's own test never decides.
  if (mode_indicator_.IsShown()) mode_indicator_.TestAdvance(repeat, pressed, held);
  return Active().CheckAdvance(repeat, pressed, held);
}

void AdvWidgetSet::CloseWindow() {
  if (news_mode_) {
    if (news_.IsShown()) news_.Close();
  } else if (talk_.IsOpen()) {
    talk_.Close();
  }
}

void AdvWidgetSet::HideWindow() {
  // The hidden mark is set for a window that was open, so one the scene had already closed is not
  // brought back by ReopenWindow.
  if (!IsWindowOpen()) return;
  CloseWindow();
  hidden_by_player_ = true;
}

void AdvWidgetSet::ReopenWindow() {
  if (!IsWindowOpen() && hidden_by_player_) {
    Active().Reopen();
  }
  // Cleared even when nothing was reopened: if a new page has opened the window meanwhile, the old
  // hide must not act later.
  hidden_by_player_ = false;
}

bool AdvWidgetSet::IsWindowOpen() const { return Active().IsOpen(); }

void AdvWidgetSet::SetPaused(bool on) {
  // Unlike the reading modes, the pause goes to both windows, so it holds whichever one is active.
  talk_.SetPaused(on);
  news_.SetPaused(on);
}

void AdvWidgetSet::SetLineRead(bool on) { Active().SetLineRead(on); }

bool AdvWidgetSet::IsLineRead() const { return Active().IsLineRead(); }

void AdvWidgetSet::SetAutoMode(bool on) {
  // The mode is kept in two places: the flag set here and the window's own copy, which its
  // CheckAdvance reads. The skip and read-skip setters below work the same way.
  SetAdvAutoFlag(on);
  Active().SetAutoMode(on);
}

void AdvWidgetSet::SetSkipMode(bool on) {
  SetAdvSkipFlag(on);
  Active().SetSkipMode(on);
}

void AdvWidgetSet::SetReadSkipMode(bool on) {
  SetAdvReadSkipFlag(on);
  Active().SetReadSkipMode(on);
}

void AdvWidgetSet::SetNameVisible(bool on) {
  // The page base class has no SetNameVisible, so the window is chosen by hand instead of through
  // Active().
  if (news_mode_)
    news_.SetNameVisible(on);
  else
    talk_.SetNameVisible(on);
}

const char* AdvWidgetSet::GetShownText() const { return Active().GetShownText(); }
const char* AdvWidgetSet::GetSpeakerName() const { return Active().GetSpeakerName(); }
const char* AdvWidgetSet::GetVoiceName() const { return Active().GetVoiceName(); }
int AdvWidgetSet::GetPageTag() const { return Active().GetPageTag(); }

void AdvWidgetSet::SetVoiceSlot(int32_t handle) { Active().SetVoiceSlot(handle); }

void AdvWidgetSet::SetVoiceCallback(CGameSoundCallback* callback) { Active().SetVoiceCallback(callback); }

void AdvWidgetSet::SetHeadline(const char* text) { news_.SetHeadline(text); }

// ------------------------------------------------------------ the others

void AdvWidgetSet::ShowModeIndicator(int set) {
  // Opened even when shown: the in clip restarts with the new mode.
  mode_indicator_.SetMode(set);
  mode_indicator_.Open();
  // A set outside 0 to 2 changes no texture, yet the in clip is still asked for and the sound
  // still plays.
  PlaySe(GetSystemSeBankName(), "sys_auto_skip", nullptr, 0);
}

void AdvWidgetSet::HideModeIndicator() {
  if (mode_indicator_.IsShown()) mode_indicator_.Close();
}

void AdvWidgetSet::ShowPlaceName(const char* text, int icon) {
  // Text and icon are set before the clip starts, so the window does not open on the previous
  // place.
  place_name_.SetText(text);
  place_name_.SetIcon(icon);
  place_name_.Open();
}

void AdvWidgetSet::ClosePlaceName() {
  if (place_name_.IsShown()) place_name_.Close();
}

void AdvWidgetSet::OpenNewsBar() {
  if (!news_bar_.IsShown()) news_bar_.Open();
}

void AdvWidgetSet::ShowChapterCard(int n) {
  chapter_.SetChapter(n);
  chapter_.Open();
}

void AdvWidgetSet::CloseChapterCard() {
  if (chapter_.IsShown()) chapter_.Close();
}

bool AdvWidgetSet::IsChapterCardDone() { return chapter_.IsAnimEnd(); }

void AdvWidgetSet::ShowLive(int n) {
  // A banner already up keeps its image.
  if (!live_.IsShown()) live_.Show(n);
  if (!live_bar_.IsShown()) live_bar_.Open();
  // The style is set before Restyle, which reads it. With the talk window closed Restyle does
  // nothing, but the next Open then starts with clip 3 instead of clip 0.
  talk_.SetSecondStyle(true);
  talk_.Restyle();
  crowd_.SetLiveOffset();
}

void AdvWidgetSet::HideLive() {
  if (live_.IsShown()) live_.Close();
  if (live_bar_.IsShown()) live_bar_.Close();
  // The same order as in ShowLive: a looping talk window goes back to clip 1 at once, a closed one
  // opens with clip 0 next time.
  talk_.SetSecondStyle(false);
  talk_.Restyle();
  crowd_.ClearLiveOffset();
}

void AdvWidgetSet::ShowCrowd(int slot) {
  // A crowd already up keeps its place; MoveCrowd is the way to shift it.
  if (!crowd_.IsShown()) crowd_.PlaceAtSlot(slot);
}

void AdvWidgetSet::ShowCrowdPicture(int slot, AdvPicture* picture) {
  // The picture is replaced even when the crowd is already shown, although the slot is then
  // ignored.
  crowd_.SetPicture(picture);
  ShowCrowd(slot);
}

void AdvWidgetSet::HideCrowd() {
  if (crowd_.IsShown()) crowd_.Close();
}

void AdvWidgetSet::MoveCrowd(int slot, int frames) {
  if (crowd_.IsShown()) crowd_.MoveToSlot(slot, frames);
}

void AdvWidgetSet::ShowBackground(AdvPicture* picture) {
  background_.SetPicture(picture);
  background_.Open();
  const CTexture* images = picture != nullptr ? picture->GetTextures() : nullptr;
  // The still layer needs a picture with at least two images. With one image, no textures or a
  // null picture it is closed, and still_shown_ keeps DrawStillBackground from drawing it; the
  // main layer is opened in all these cases.
  if (images == nullptr || images->GetCount() < 2) {
    still_background_.Close();
    still_shown_ = false;
  } else {
    still_background_.SetPicture(picture);
    still_background_.Open();
    still_shown_ = true;
  }
}

void AdvWidgetSet::SetBackgroundsVisible(bool on) {
  // This switches the models alone; clips and still_shown_ stay as they are, so turning it on
  // again does not bring up a still layer that ShowBackground closed.
  for (int i = 0; i < background_.GetEntryCount(); ++i) background_.SetModelVisible(i, on);
  for (int i = 0; i < still_background_.GetEntryCount(); ++i) still_background_.SetModelVisible(i, on);
}
