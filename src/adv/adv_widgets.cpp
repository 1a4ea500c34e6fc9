/*
 * Holds the story scene's widgets and passes each stage of their life on to them. Reset prepares
 * the one-slot package, Load requests its file, and Bind attaches the layouts once that has
 * loaded. Each frame Tick advances animations by the frame time, Update moves the widgets and
 * places the backgrounds under the zoom, and three separate draw calls let the caller put other
 * things between the layers. The news_mode_ flag decides whether window calls reach the news
 * window or the talk window; where news has no counterpart they do nothing or give a neutral
 * value.
 */
#include "adv/adv_widgets.h"

#include <cstring>

#include "adv/adv_picture.h"
#include "adv/adv_player.h"
#include "adv/adv_zoom.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "game/flag_store.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/voice.h"
#include "system/game_mem.h"
#include "system/system_settings.h"
#include "ui/common_ui.h"

namespace {

// The message speeds 0..3 give 7, 3, 1 and 1 frames per character (0 is
// taken as 1 by the window).
float RevealInterval(int speed) {
  // Speed 1 gives 7 - 4 = 3; speeds 2 and 3 give -1 and -5, which the clamp raises to 0.
  const int frames = 7 - 4 * speed;
  return static_cast<float>(frames < 0 ? 0 : frames);
}

}  // namespace

// ------------------------------------------------------------ lifecycle

void AdvWidgetSet::Reset() {
  draw_enabled_ = news_mode_ = hidden_by_player_ = still_shown_ = false;
  news_name_visible_ = true;
  loaded_for_news_ = false;
  package_.Init();
  // One slot is enough: Load fills it and GetCatSlot finds it again under the same label.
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
  // The title and the help window are reached through getters and live outside this set, so their
  // animations are reset here and again in Release.
  GetMenuTitleUi()->ResetAnim();
  GetHelpWin()->ResetAnim();
}

// True means the requests were made, not that the data has arrived; Bind tests the slot for that.
// A missing file entry gives false before the effects are asked for.
bool AdvWidgetSet::Load() {
  loaded_for_news_ = news_mode_;
  const FileNameEntry* file = FindFilePath("UI", "ADV", nullptr, nullptr, 0);
  if (file == nullptr) return false;
  RequestCatLoad(file, package_.FindSlot(kSlotLabel), GetGameMem()->FindArea(kAreaName), nullptr);
  return effects_.Load();
}

CatAssetInfo* AdvWidgetSet::GetCatSlot() { return package_.FindSlot(kSlotLabel); }

void AdvWidgetSet::Bind() {
  CatAssetInfo* slot = GetCatSlot();
  // Nothing loaded: every widget stays unbound.
  if (slot != nullptr && IsCatSlotLoaded(slot)) {
    // The objects must be built first, because the layouts below are looked up in this slot.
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
  effects_.Bind();
  // The backlog also takes parts from the common UI's asset, which does not depend on the scene's
  // package.
  backlog_.BindCommonParts(FindCommonUiAsset(GetCommonUi()));
  // The speed setting is read at this point and not in the per-frame methods.
  talk_.SetRevealInterval(RevealInterval(GetMessageSpeed()));
}

// Goes from users to storage: first the widgets laid out from the package, then the package, and
// last the memory area its file was loaded into.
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
  package_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
}

// ------------------------------------------------------------ per frame

void AdvWidgetSet::Tick(float dt) {
  // The chapter card is absent here because Update advances it by a fixed step; ticking it here
  // too would run it at more than its own pace.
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

// The player updates the zoom just before this call, so both background layers are placed with
// this frame's values, each after its own Move.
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
  // Where these overlap without a depth test the later call lands on top, hence the crowd first
  // and the chapter card last.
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
  // still_shown_ follows the picture: ShowBackground sets it when there is a second image to draw.
  if (!draw_enabled_ || !still_shown_) return;
  Matrix44 view, projection;
  GetUiCamera(&view, &projection);
  still_background_.Draw(view, projection);
}

// ------------------------------------------------------------ the active window

void AdvWidgetSet::SetPage(const AdvPlayer& player) {
  float colour[4] = {player.message_colour[0], player.message_colour[1], player.message_colour[2], 0.0f};
  // The fourth component is copied bit for bit, with no numeric conversion, so the extra field
  // must be at least as large as a float.
  std::memcpy(&colour[3], &player.message_colour_extra, sizeof colour[3]);
  // The news window's pages are not built yet.
  if (news_mode_) return;
  talk_.SetPage(player.message);
  talk_.SetNextColour(colour);
  talk_.SetNextName(player.message_row, player.speaker);
  talk_.SetNextVoiceName(player.voice);
  talk_.SetNextPageTag(player.message_row);
  // This stored mark is what IsLineRead then reports, and so what decides whether read skip passes
  // the page.
  talk_.SetLineRead(IsMessageRead(player.read_row, player.message_number));
}

int AdvWidgetSet::CheckAdvance(uint32_t repeat, uint32_t pressed, uint32_t held) {
  // The mode indicator's own test never decides.
  if (news_mode_) return -1;
  // The player takes any result of 0 or above as the end of a page, so the -1 of news mode leaves
  // the page standing.
  return talk_.CheckAdvance(repeat, pressed, held);
}

void AdvWidgetSet::CloseWindow() {
  if (news_mode_) {
    if (news_.IsShown()) news_.Close();
  } else if (talk_.IsOpen()) {
    talk_.Close();
  }
}

void AdvWidgetSet::HideWindow() {
  // The flag is set only when an open window was really put away; the player presents no message
  // while it is set.
  if (!IsWindowOpen()) return;
  CloseWindow();
  hidden_by_player_ = true;
}

void AdvWidgetSet::ReopenWindow() {
  // A window that closed for another reason stays closed, since the flag is then false. The flag
  // is cleared in either case, which lets messages be presented again.
  if (!IsWindowOpen() && hidden_by_player_) {
    if (news_mode_)
      news_.Open();
    else
      talk_.Reopen();
  }
  hidden_by_player_ = false;
}

bool AdvWidgetSet::IsWindowOpen() const { return news_mode_ ? news_.IsOpen() : talk_.IsOpen(); }

void AdvWidgetSet::SetPaused(bool on) { talk_.SetPaused(on); }

void AdvWidgetSet::SetLineRead(bool on) {
  if (!news_mode_) talk_.SetLineRead(on);
}

bool AdvWidgetSet::IsLineRead() const { return news_mode_ ? false : talk_.IsLineRead(); }

void AdvWidgetSet::SetAutoMode(bool on) {
  // The mode is held in two places, the session flag and the talk window. The three mode setters
  // write both so that they agree.
  SetAdvAutoFlag(on);
  talk_.SetAutoMode(on);
}

void AdvWidgetSet::SetSkipMode(bool on) {
  SetAdvSkipFlag(on);
  talk_.SetSkipMode(on);
}

void AdvWidgetSet::SetReadSkipMode(bool on) {
  SetAdvReadSkipFlag(on);
  talk_.SetReadSkipMode(on);
}

void AdvWidgetSet::SetNameVisible(bool on) {
  if (news_mode_)
    news_name_visible_ = on;
  else
    talk_.SetNameVisible(on);
}

// News mode gives an empty string instead of null, so callers can use the result as text without a
// test.
const char* AdvWidgetSet::GetShownText() const { return news_mode_ ? "" : talk_.GetShownText(); }
const char* AdvWidgetSet::GetSpeakerName() const { return news_mode_ ? "" : talk_.GetSpeakerName(); }
const char* AdvWidgetSet::GetVoiceName() const { return news_mode_ ? "" : talk_.GetVoiceName(); }
int AdvWidgetSet::GetPageTag() const { return news_mode_ ? -1 : talk_.GetPageTag(); }

void AdvWidgetSet::SetVoiceSlot(int32_t handle) {
  if (!news_mode_) talk_.SetVoiceSlot(handle);
}

void AdvWidgetSet::SetVoiceCallback(CGameSoundCallback* callback) {
  if (!news_mode_) talk_.SetVoiceCallback(callback);
}

void AdvWidgetSet::SetHeadline(const char* /*text*/) {}

// ------------------------------------------------------------ the others

void AdvWidgetSet::ShowModeIndicator(int /*set*/) {
  mode_indicator_.Open();
  // Sounds at every call, even if the indicator is already up; a caller that wants no repeat has
  // to test IsModeIndicatorShown first.
  PlaySe(GetSystemSeBankName(), "sys_auto_skip", nullptr, 0);
}

void AdvWidgetSet::HideModeIndicator() {
  if (mode_indicator_.IsShown()) mode_indicator_.Close();
}

void AdvWidgetSet::ShowPlaceName(const char* /*text*/, int /*icon*/) { place_name_.Open(); }

void AdvWidgetSet::ClosePlaceName() {
  if (place_name_.IsShown()) place_name_.Close();
}

void AdvWidgetSet::OpenNewsBar() {
  if (!news_bar_.IsShown()) news_bar_.Open();
}

void AdvWidgetSet::ShowChapterCard(int /*n*/) { chapter_.Open(); }

void AdvWidgetSet::CloseChapterCard() {
  if (chapter_.IsShown()) chapter_.Close();
}

// Polled by the player after CloseChapterCard; the scene goes back to idle once the card's
// animation has ended.
bool AdvWidgetSet::IsChapterCardDone() { return chapter_.IsAnimEnd(); }

void AdvWidgetSet::ShowLive(int /*n*/) {
  // The tests keep a panel that is already up from starting its opening again. The talk style and
  // crowd offset are applied regardless, and Restyle must follow the style change to put it into
  // effect.
  if (!live_.IsShown()) live_.Open();
  if (!live_bar_.IsShown()) live_bar_.Open();
  talk_.SetSecondStyle(true);
  talk_.Restyle();
  crowd_.SetLiveOffset();
}

void AdvWidgetSet::HideLive() {
  if (live_.IsShown()) live_.Close();
  if (live_bar_.IsShown()) live_bar_.Close();
  talk_.SetSecondStyle(false);
  talk_.Restyle();
  crowd_.ClearLiveOffset();
}

void AdvWidgetSet::ShowCrowd(int slot) {
  // A crowd already on screen keeps its place; MoveCrowd is the way to shift it, and that in turn
  // ignores a hidden crowd.
  if (!crowd_.IsShown()) crowd_.PlaceAtSlot(slot);
}

void AdvWidgetSet::ShowCrowdPicture(int slot, AdvPicture* picture) {
  // The picture is replaced even while the crowd is up, although the slot is then ignored.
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
  // A picture with one image fills the moving layer alone; with two or more the still layer opens
  // as well. A null picture counts as having no images and closes the still layer.
  const CTexture* images = picture != nullptr ? picture->GetTextures() : nullptr;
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
  // Switches the models one by one and leaves the open state and still_shown_ as they are, so
  // showing them again needs no new ShowBackground.
  for (int i = 0; i < background_.GetEntryCount(); ++i) background_.SetModelVisible(i, on);
  for (int i = 0; i < still_background_.GetEntryCount(); ++i) still_background_.SetModelVisible(i, on);
}
