/*
 * Runs the settings screen: loads its package, binds background, tab bar and seven pages to it,
 * and steers them from opening to closing. Load, Setup and Open come in that order, then Advance
 * moves the clips on while Update moves the widgets and runs the current step. The tab bar's
 * number picks the page that gets input and is drawn. Open keeps a copy of the settings record,
 * which later tells whether anything changed, undoes refused edits and shows whether the display
 * mode must be switched.
 */
#include "menu/config/settings_screen.h"

#include <cstdio>
#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/cat_objects.h"
#include "graphics/device/display.h"
#include "graphics/device/display_mode.h"
#include "input/input_pad.h"
#include "menu/config/config_widgets.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "system/memory/game_mem.h"
#include "system/memory/static_slot.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/message_window.h"

namespace {

StaticSlot<SettingsScreen> g_settings_screen;

constexpr uint32_t kNextTab = 0x80;
constexpr uint32_t kPreviousTab = 0x40;
constexpr int kNoticeKind = 3;
constexpr int kQuestionKind = 2;
constexpr int kCheats = 6;
// Said at the first opening of a run whose system file could not be moved
// aside: no change made here reaches the disk.
constexpr const char* kSettingsNotKept =
    "Settings cannot be saved this time.\nChanges last until the game is closed.";

constexpr const char* kPageLayouts[SettingsScreen::kPages] = {
    "CONF_SEL_00_KX", "CONF_SEL_01_KX", "CONF_SEL_02_KX", "CONF_SEL_03_KX",
    "CONF_SEL_04_KX", "CONF_SEL_05_KX", "CONF_SEL_06_KX"};

// One unlocked cheat out of the six is enough to open the cheat tab.
bool AnyCheatUnlocked() {
  for (int i = 0; i < kCheats; ++i) {
    if (IsCheatUnlocked(i)) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ background

void cConfigUi_BG_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
}

// ------------------------------------------------------------ tab bar

void cConfigUi_TAB_Kalvex::Reset() {
  CMenuBaseUi::Reset();
  tab_ = 0;
  for (int i = 0; i < kTabs; ++i) {
    // PostUpdate rebuilds only mesh_groups_ when the tab changes; this table keeps its start
    // values there.
    colour_choice_[i] = i == 0 ? 0 : 1;
    mesh_groups_[i] = i == tab_ ? 0 : 1;
  }
  swap_texture_ = nullptr;
  own_texture_ = nullptr;
  swapped_ = false;
}

void cConfigUi_TAB_Kalvex::Release() {
  // Both sets belong to the package; the bar only forgets them.
  swap_texture_ = nullptr;
  own_texture_ = nullptr;
  CMenuBaseUi::Release();
}

void cConfigUi_TAB_Kalvex::PostUpdate() {
  CMenuBaseUi::PostUpdate();
  // With tab 2 current the table reads 1, 1, 0, 1, 1, 1, 1, so Draw passes group 1, the grey one,
  // for every tab but the third.
  for (int i = 0; i < kTabs; ++i) mesh_groups_[i] = i == tab_ ? 0 : 1;
}

void cConfigUi_TAB_Kalvex::Draw(const Matrix44& view, const Matrix44& projection) {
  static constexpr int8_t kOneGroup[kTabs] = {};
  static constexpr uint8_t kGroupShown[1] = {1};
  Matrix44 world;
  GetWorldMatrix(&world);
  const Float4 grey{kGrey, kGrey, kGrey, 1.0f};
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (!PartHasModel(i)) continue;
    ModelInstance* model = GetModel(i);
    // The tables cover seven meshes; a bigger model is drawn plain rather
    // than read past them.
    if (model->GetModel()->GetMeshCount() <= kTabs) {
      model->DrawWithMeshColours(view, projection, world, kOneGroup, kGroupShown, colour_choice_,
                                 mesh_groups_, &grey, &grey, 0, true);
    } else {
      model->DrawAllMeshes(view, projection, world, nullptr, nullptr, 0, true);
    }
    // The request is met after the part's own draw call and then cleared, so it acts once.
    if (i < kShowRequests && GetShowRequest(i) != 0) {
      SetModelVisible(i, true);
      SetShowRequest(i, 0);
    }
  }
}

void cConfigUi_TAB_Kalvex::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  CMenuBaseUi::SetLayout(package, name);
  SetDefaultClips(clips_, package, name);
  swap_texture_ = GetCatTexture(package, kSwapEntry, 0);
  own_texture_ = GetCatTexture(package, name, 0);
  ApplyTexture();
}

// Takes the swap entry's pictures while no cheat is unlocked and the layout's own otherwise. If
// the chosen set is missing, the model keeps the textures it has.
void cConfigUi_TAB_Kalvex::ApplyTexture() {
  swapped_ = !AnyCheatUnlocked();
  CTexture* set = swapped_ ? swap_texture_ : own_texture_;
  if (set != nullptr && PartHasModel(0)) GetModel(0)->SetTextures(set);
}

// Adding kTabs before the remainder keeps a step back from going negative: from tab 0 it gives (0
// - 1 + 7) % 7 = 6. While the cheats are locked the loop steps once more over their tab, so going
// on from 4 passes 5 and ends at 6.
int cConfigUi_TAB_Kalvex::NextTab(int direction) const {
  const bool skip_cheats = !AnyCheatUnlocked();
  int tab = tab_;
  do {
    tab = (tab + direction + kTabs) % kTabs;
  } while (skip_cheats && tab == kCheatTab);
  return tab;
}

// Returns true only when the tab changed. A click on any tab, even the current one, keeps the
// buttons from being read in that frame.
bool cConfigUi_TAB_Kalvex::HandleInput() {
  int next = tab_;
  const int clicked = PointerHitClick(kPointerScreen, kRects, kTabs, nullptr);
  if (clicked >= 0 && clicked < kTabs) {
    if (clicked != tab_) {
      // The false return tells RunStep that no tab changed, so the current page still gets its
      // input in this frame.
      if (clicked == kCheatTab && !AnyCheatUnlocked()) {
        PlaySeError(nullptr, 0);
        return false;
      }
      next = clicked;
    }
  } else {
    const uint32_t repeat = GetMenuButtonsRepeat();
    if ((repeat & kNextTab) != 0) {
      next = NextTab(1);
    } else if ((repeat & kPreviousTab) != 0) {
      next = NextTab(-1);
    }
  }
  if (next == tab_) return false;
  tab_ = next;
  PlaySeCursor(nullptr, 0);
  return true;
}

// ------------------------------------------------------------ the screen

SettingsScreen* SettingsScreen::Get() { return g_settings_screen.Get(); }

void SettingsScreen::Construct() { g_settings_screen.Construct(); }

void SettingsScreen::Destroy() { g_settings_screen.Destroy(); }

// Page numbers are tab numbers, so the bar's current tab can be used here directly. Loops up to
// kPages never meet the null answer.
CConfigPageUi* SettingsScreen::GetPage(int n) {
  switch (n) {
    case 0:
      return &sound_page_;
    case 1:
      return &game_page_;
    case 2:
      return &video_page_;
    case 3:
      return &device_page_;
    case 4:
      return &keycon_page_;
    case 5:
      return &cheat_page_;
    case 6:
      return &voice_page_;
    default:
      return nullptr;
  }
}

void SettingsScreen::Init() {
  asset_.Init();
  // Made only when there is none yet, so a repeated Init keeps the existing slot.
  if (asset_.GetSlotCount() == 0) asset_.MakeBuff(1);
  bg_.Init();
  tab_.Init();
  for (int n = 0; n < kPages; ++n) GetPage(n)->Reset();
  step_ = kRunning;
  open_ = 0;
  active_ = 0;
  stage_ = 0;
  saved_click_mask_ = 0;
  saved_wheel_mask_ = 0;
  bound_ = false;
}

// Queues the package and answers whether that worked. queued_ is set only after the request was
// accepted, and Setup relies on this to tell a failed load from one that was never queued.
bool SettingsScreen::Load() {
  queued_ = nullptr;
  const FileNameEntry* entry = FindFilePath("UI", "CONFIG", "Kalvex", nullptr, 0);
  if (entry == nullptr) {
    static bool noted = false;
    if (!noted) {
      std::fprintf(stderr,
                   "quorvale: no file (\"UI\", \"CONFIG\", \"Kalvex\") in the file-name database; the "
                   "settings screen closes as soon as it opens\n");
      noted = true;
    }
    return false;
  }
  CatAssetInfo* slot = asset_.FindSlot(kSlotLabel);
  if (slot == nullptr) return false;
  if (!RequestCatLoad(entry, slot, GetGameMem()->FindArea(kAreaName), nullptr)) return false;
  queued_ = entry;
  return true;
}

// Binds all the widgets or none. bound_ holds the outcome, and Open, Update and Draw check it
// before they touch a widget.
void SettingsScreen::Setup() {
  asset_.BuildAllCatObjects();
  bound_ = asset_.IsLoaded(kSlotLabel);
  // Only a queued load is reported here; for a missing database entry Load has already printed its
  // own message.
  if (!bound_ && queued_ != nullptr) {
    static bool noted = false;
    if (!noted) {
      std::fprintf(stderr,
                   "quorvale: the settings package %s did not load: %s; the settings screen closes as soon "
                   "as it opens\n",
                   queued_->path, GetCatSlotFault(asset_.FindSlot(kSlotLabel)));
      noted = true;
    }
  }
  if (!bound_) return;
  const CatAssetInfo* slot = asset_.FindSlot(kSlotLabel);
  bg_.SetLayout(slot, "CONF_BASE_KX");
  tab_.SetLayout(slot, "CONF_TAB_KX");
  for (int n = 0; n < kPages; ++n) GetPage(n)->SetLayout(slot, kPageLayouts[n]);
}

void SettingsScreen::Open(int stage) {
  open_ = 1;
  active_ = 1;
  step_ = kRunning;
  stage_ = stage != 0 ? 1 : 0;
  // Without its package the screen has nothing to show: it closes at its
  // first Update and leaves the masks and the record alone.
  if (!bound_) {
    active_ = 0;
    return;
  }
  // Each mask is read before it is overridden, because Close puts the old values back.
  saved_click_mask_ = IsPointerClickMasked();
  SetPointerClickMasked(1);
  saved_wheel_mask_ = IsWheelMasked();
  SetWheelMasked(1);
  // Both calls must come before a page can edit the record: the copy has to hold the values from
  // before the screen, and Close finishes the save request begun here.
  GetSysSaveRequest()->Prepare(kSysPartSettings);
  CopySystemSettingsOut(&copy_);
  bg_.Open();
  tab_.Open();
  // The sound page is opened apart from the others because it needs the stage flag for its
  // language lock; the loop therefore starts at 1.
  sound_page_.OpenPage(stage_);
  for (int n = 1; n < kPages; ++n) GetPage(n)->OpenPage();
  GetMenuTitleUi()->OpenTitle(kTitleFrame);
  CHelpWinUi* help = GetHelpWin();
  help->SetTextAndOpen(GetGameText("CONFIG_TOP_KALVEX", 0), "", kHelpWidth0, kHelpWidth1);
  help->HideLower();
  // Init leaves not_kept_said_ alone, so opening the screen again does not repeat the notice. The
  // kNotice step holds back all page input until the window is closed.
  if (AreSystemFileWritesHeld() && !not_kept_said_) {
    not_kept_said_ = true;
    SetMessageWinText(kSettingsNotKept);
    OpenMessageWin(kNoticeKind);
    step_ = kNotice;
  }
}

// Pages that are not shown are advanced too. Open started them all together, so a tab change can
// show a page without opening it first.
void SettingsScreen::Advance(float dt) {
  bg_.Update(dt);
  tab_.Update(dt);
  for (int n = 0; n < kPages; ++n) GetPage(n)->Update(dt);
}

bool SettingsScreen::IsPageBusy() {
  CConfigPageUi* page = GetPage(tab_.GetTab());
  return page != nullptr && page->IsBusy();
}

// Waits for the bar and the shown page only; the clips of the other pages do not hold up the end.
bool SettingsScreen::HasFinishedClosing() {
  CConfigPageUi* page = GetPage(tab_.GetTab());
  return tab_.IsClipCurrent(-1) && (page == nullptr || page->IsClipCurrent(-1));
}

void SettingsScreen::Update() {
  if (!bound_) {
    open_ = 0;
    active_ = 0;
    return;
  }
  bg_.Move();
  tab_.Move();
  for (int n = 0; n < kPages; ++n) GetPage(n)->Move();
  // Checked only once the screen has closed: a page or bar whose loop clip
  // the package left out must not end the screen while it runs.
  if (open_ != 0 && active_ == 0 && HasFinishedClosing()) {
    open_ = 0;
    bg_.Close();
    GetHelpWin()->ShowLower();
  }
  // Between Close and the end of the closing clips active_ is 0 while open_ is still 1: the
  // widgets go on moving and drawing but take no input.
  if (active_ == 0) return;
  RunStep();
}

// One step runs per Update. kRunning leads to kNotice, which returns to it, or to kExitQuestion or
// kClosing; kClosing calls Close, which clears active_ and so stops further steps.
void SettingsScreen::RunStep() {
  switch (step_) {
    case kRunning: {
      // A busy page blocks cancel and tab changes but still gets its own input below, which it
      // needs to notice that its question has been answered.
      if (!IsPageBusy()) {
        const uint32_t pressed = GetMenuButtonsPressed();
        const uint32_t repeat = GetMenuButtonsRepeat();
        if ((pressed & kButtonCancel) != 0) {
          // An invalid key assignment keeps the player on the screen: cancel and the tab buttons
          // bring up the error, and the tab bar, clicks included, is not asked at all.
          if (cConfigUi_Keycon_Kalvex::IsInvalid()) {
            SetMessageWinText(GetGameText("KX_CONFIG_KEYCON_ERROR", 0));
            OpenMessageWin(kNoticeKind);
            step_ = kNotice;
          } else if (HasChanges()) {
            SetMessageWinText(GetGameText("KX_CONFIG_EXITCHECK", 0));
            OpenMessageWin(kQuestionKind);
            step_ = kExitQuestion;
          } else {
            PlaySeCancel(nullptr, 0);
            step_ = kClosing;
          }
          // The page must not see the same press that has just started a question, a notice or the
          // closing.
          return;
        }
        if (cConfigUi_Keycon_Kalvex::IsInvalid()) {
          if ((repeat & (kNextTab | kPreviousTab)) != 0) {
            SetMessageWinText(GetGameText("KX_CONFIG_KEYCON_ERROR", 0));
            OpenMessageWin(kNoticeKind);
            step_ = kNotice;
            return;
          }
        } else if (tab_.HandleInput()) {
          // The newly shown page gets its first input in the next Update, so the input that
          // changed the tab does not act on it as well.
          return;
        }
      }
      if (tab_.GetTab() == 4) {
        keycon_page_.WaitInput();
      } else if (CConfigPageUi* page = GetPage(tab_.GetTab())) {
        page->HandleInput();
      }
      break;
    }
    case kNotice:
      if (IsMessageWinClosed()) step_ = kRunning;
      break;
    case kExitQuestion:
      if (IsMessageWinClosed()) {
        // Only answer 1 keeps the edits. They are already in the live record, so any other answer
        // has to copy the old record back and apply it again.
        if (GetMessageWinAnswer() != 1) {
          CopySystemSettingsIn(&copy_);
          ApplySystemSettings();
        }
        step_ = kClosing;
      }
      break;
    case kClosing:
      Close();
      break;
    default:
      break;
  }
}

void SettingsScreen::Close() {
  // Comes after any undo by the exit question, so the save request meets the record in its final
  // state.
  GetSysSaveRequest()->StartIfChanged();
  GetMenuTitleUi()->Close();
  GetHelpWin()->Close();
  tab_.Close();
  for (int n = 0; n < kPages; ++n) GetPage(n)->ClosePage();
  const int mode = GetDisplayMode();
  // The resolution row counts only in mode 0: moving from row 3 to row 5 asks for a switch there
  // but not in mode 1 or 2. After an undo the live values equal the copy, so nothing is requested.
  if (mode != copy_.screen_mode || (mode == 0 && GetResolutionIndex() != copy_.resolution_row)) {
    ApplyVideoMode();
  }
  // Here the stage flag is used and no saved value: pointer input ends up masked when the screen
  // was opened with a nonzero stage, and unmasked otherwise.
  SetPointerInputMasked(stage_);
  SetPointerClickMasked(saved_click_mask_);
  SetWheelMasked(saved_wheel_mask_);
  active_ = 0;
}

// Mode 0 sends the size from the resolution table, while modes 1 and 2 leave the size as Init set
// it. A row outside the table or another mode sends no request.
void SettingsScreen::ApplyVideoMode() {
  DisplayModeRequest request;
  request.Init();
  const int mode = GetDisplayMode();
  if (mode == 0) {
    const int row = GetResolutionIndex();
    if (row < 0 || row >= kResolutionCount) return;
    request.SetSize(kResolutionTable[row].width, kResolutionTable[row].height);
  } else if (mode != 1 && mode != 2) {
    return;
  }
  request.mode = mode;
  RequestDisplayModeChange(request);
}

// Compares field by field, since a memcmp over the whole record would also count padding bytes as
// changes.
bool SettingsScreen::HasChanges() const {
  SystemSettings live;
  CopySystemSettingsOut(&live);
  const SystemSettings& old = copy_;
  if (live.music_volume != old.music_volume || live.effect_volume != old.effect_volume ||
      live.voice_volume != old.voice_volume || live.movie_volume != old.movie_volume ||
      live.voice_language != old.voice_language || live.camera_invert_y != old.camera_invert_y ||
      live.camera_invert_x != old.camera_invert_x || live.camera_speed != old.camera_speed ||
      live.damage_numbers_shown != old.damage_numbers_shown || live.hp_gauge_shown != old.hp_gauge_shown ||
      live.mini_map_shown != old.mini_map_shown || live.subtitles_shown != old.subtitles_shown ||
      live.message_speed != old.message_speed || live.message_auto != old.message_auto ||
      live.resolution_row != old.resolution_row || live.screen_mode != old.screen_mode ||
      live.input_device != old.input_device) {
    return true;
  }
  if (std::memcmp(live.keys, old.keys, sizeof live.keys) != 0) return true;
  if (std::memcmp(live.pad_sources, old.pad_sources, sizeof live.pad_sources) != 0) return true;
  if (std::memcmp(live.cheats, old.cheats, sizeof live.cheats) != 0) return true;
  for (int row = 0; row < kVoiceRows; ++row) {
    // Voice switches are compared as on or off, so a change from 1 to 2 is no change, while 0 to 1
    // is.
    if ((live.voice_switches[row] != 0) != (old.voice_switches[row] != 0)) return true;
  }
  return false;
}

void SettingsScreen::GetSettingsCopy(SystemSettings* out) const {
  if (out != nullptr) std::memcpy(out, &copy_, sizeof copy_);
}

void SettingsScreen::Draw() {
  // Tests open_ and not active_, so the closing clips are still drawn.
  if (open_ == 0 || !bound_) return;
  Matrix44 view;
  Matrix44 projection;
  GetCommonUi()->GetCamera().GetView(&view);
  GetCommonUi()->GetCamera().GetProjection(&projection);
  bg_.Draw(view, projection);
  tab_.Draw(view, projection);
  if (CConfigPageUi* page = GetPage(tab_.GetTab())) page->Draw(view, projection);
  GetHelpWin()->DrawCommon();
  DrawWithCommonCamera(GetMenuTitleUi());
}

// The widgets let go first because they hold pointers into the package, such as the tab bar's
// texture sets. The package follows, and its memory area goes last, if it exists at all.
void SettingsScreen::Release() {
  bg_.Release();
  tab_.Release();
  for (int n = 0; n < kPages; ++n) GetPage(n)->Release();
  cConfigUi_Win_Kalvex::ClearFrameStretchMark();
  asset_.Release();
  if (GetGameMem()->FindAreaIndex(kAreaName) >= 0) GetGameMem()->ReleaseArea(kAreaName);
  open_ = 0;
  active_ = 0;
  bound_ = false;
}
