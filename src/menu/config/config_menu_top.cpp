/*
 * Runs a settings menu as layered pages that share one stack: a page copies its values from the
 * settings, changes the copies by button input and writes them back. ReadSettings has to come
 * before input, and KeepRow after it, because cursor movement is detected by comparing the row
 * with the one kept from the frame before. The flip pages leave picture names and writing back to
 * their derived classes and store a change at once. The voice and key pages instead hold their
 * switches and button masks until cancel closes them.
 */
#include "menu/config/config_menu_top.h"

#include <algorithm>
#include <cstdio>

#include "assets/text_table.h"
#include "cast/model_instance.h"
#include "game/menu_buttons.h"
#include "game/save/save_requests.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/memory/static_slot.h"
#include "system/system_settings.h"
#include "system/vector_math.h"
#include "ui/common_ui.h"
#include "ui/widgets/common_widgets.h"
#include "ui/widgets/menu_base_ui.h"
#include "ui/windows/message_window.h"

namespace {

constexpr float kHelpWidth = 940.0f;
constexpr int kNoticeKind = 3;
constexpr int kVoiceSampleLine = 1;

StaticSlot<CConfigMenuTop> g_config_menu;

// Jumps to the opposite end instead of taking a remainder, which is exact only for steps of one:
// Wrap(0, 1, 8) gives 8 and Wrap(9, 1, 8) gives 1.
int Wrap(int value, int low, int high) {
  if (value < low) return high;
  if (value > high) return low;
  return value;
}

// Right +1, left -1 of the pressed word; 0 for neither or both.
int Sideways(uint32_t pressed) {
  const int right = (pressed & kMenuButtonRight) != 0 ? 1 : 0;
  const int left = (pressed & kMenuButtonLeft) != 0 ? 1 : 0;
  return right - left;
}

void PlayVoiceSample() { PlayRandomCharaVoiceLine(kVoiceSampleLine); }

bool PutName(char* out, int size, const char* name) {
  // A null name is how the picture tables mark a value without a picture; false makes the caller
  // skip that node.
  if (out == nullptr || size <= 0 || name == nullptr) return false;
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
  return true;
}

// The window's model 0 when it has one.
ModelInstance* WindowModel(GeneralUIBase* window) {
  if (window == nullptr) return nullptr;
  ModelInstance* m = window->GetModel(0);
  return m != nullptr && m->HasModel() ? m : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ stack

bool ConfigLayerStack::Push(ConfigLayer* page) {
  // A refused push leaves the stack as it was. The root relies on the null test, since it hands
  // over its table slot unchecked and uses the page only after true.
  if (page == nullptr || count_ >= kDepth) return false;
  pages_[count_++] = page;
  return true;
}

ConfigLayer* ConfigLayerStack::Pop() {
  if (count_ <= 0) return nullptr;
  ConfigLayer* page = pages_[--count_];
  pages_[count_] = nullptr;
  return page;
}

// ------------------------------------------------------------------ layer

ConfigLayer::~ConfigLayer() = default;

// The pop takes whatever page is on top, so call this only while this page is the top one. The
// window stays bound, which lets the closing clip run on until ReleaseWindow.
void ConfigLayer::Close(int clip) {
  if (stack_ != nullptr) stack_->Pop();
  if (window_ != nullptr) window_->Play(0, clip, false, false);
  PlaySeWndPage(nullptr, 0);
}

// Up and down together cancel out, even at the ends: from row 1 of 1..8, up gives 8 and down wraps
// it back to 1.
void ConfigLayer::MoveCursor(int low, int high) {
  const uint32_t repeat = GetMenuButtonsRepeat();
  if ((repeat & kMenuButtonUp) != 0) cursor_ = Wrap(cursor_ - 1, low, high);
  if ((repeat & kMenuButtonDown) != 0) cursor_ = Wrap(cursor_ + 1, low, high);
  OnCursorMoved();
}

void ConfigLayer::OnCursorMoved() {
  // previous_ changes in KeepRow, not here. Without that call after each frame's input, the clip
  // and the sound would start again every frame.
  if (cursor_ == previous_) return;
  if (window_ != nullptr) window_->Play(0, cursor_, false, false);
  PlaySeCursor2(nullptr, 0);
}

void ConfigLayer::Open(const CatAssetInfo* package) {
  // Until this line window_ is null, so the null tests in the other methods mean "not opened yet".
  window_ = own_window_;
  window_->Bind(package, layout_, true);
  window_->Play(0, 0, false, false);
}

void ConfigLayer::ReleaseWindow() {
  if (window_ != nullptr) window_->Release();
  window_ = nullptr;
}

void ConfigLayer::Update() {
  if (window_ != nullptr) window_->Update(1.0f);
}

void ConfigLayer::Draw() {
  if (window_ != nullptr) window_->Draw();
}

void ConfigLayer::Enter() {
  if (window_ != nullptr) window_->Play(0, cursor_, false, false);
}

void ConfigLayer::ScaleNode(const char* node, float x) {
  ModelInstance* m = WindowModel(window_);
  if (m == nullptr) return;
  const int bone = m->FindBone(node);
  if (bone < 0) return;
  Matrix44 scale;
  SetUniformScalingMatrix(&scale, 1.0f);
  // Only x is replaced in the unit scale: 0 collapses the node to no width, 1 leaves it at full
  // width, and a fraction shortens it as a gauge.
  scale.At(0, 0) = x;
  m->SetOffsetMatrix(bone, scale);
}

// -------------------------------------------------------------- flip page

TexFlipLayer::TexFlipLayer(ConfigLayerStack* stack, GeneralUIBase* window, const char* layout,
                           int32_t* values, const int32_t* maxima, int count)
    : ConfigLayer(stack, window, layout),
      values_(values),
      maxima_(maxima),
      count_(std::clamp(count, 0, kMaxOptions)) {}

// The cursor moves first and ChangeValue has no at-rest test, so left or right pressed in the
// frame of a move acts on the new row.
void TexFlipLayer::HandleInput() {
  CursorAndCancel();
  ChangeValue();
}

int TexFlipLayer::CursorOption() const {
  const int option = cursor_ - FirstRow();
  return option >= 0 && option < count_ ? option : -1;
}

void TexFlipLayer::CursorAndCancel() {
  MoveCursor(FirstRow(), LastRow());
  // The help text is replaced only in a frame where the row changed; row 1 shows entry 0 of the
  // label.
  if (!AtRest() && help_label_ != nullptr) {
    GetHelpWin()->SetText2(GetGameText(help_label_, cursor_ - 1), kHelpWidth);
  }
  if (AtRest() && (GetMenuButtonsPressed() & kMenuButtonCancel) != 0) Close(CloseClip());
}

// Reads the pressed word, not the repeat word, so holding a direction changes the value once. At
// value 0 with maximum 2, left gives Wrap(-1, 0, 2), which is 2.
void TexFlipLayer::ChangeValue() {
  const int step = Sideways(GetMenuButtonsPressed());
  const int option = CursorOption();
  if (step == 0 || option < 0) return;
  values_[option] = Wrap(values_[option] + step, 0, maxima_[option]);
  // Has to be cleared before WriteBack, which skips options that are still marked as kept.
  kept_[option] = 0;
  WriteBack();
  PlaySeCursor(nullptr, 0);
}

int TexFlipLayer::GetValue(int option) const { return option >= 0 && option < count_ ? values_[option] : 0; }

void TexFlipLayer::SetReadValue(int option, int value) {
  if (option < 0 || option >= count_) return;
  // With maximum 2, a setting of 5 is shown as 0 and marked kept, so changing another option on
  // the page does not overwrite the 5.
  const bool fits = value >= 0 && value <= maxima_[option];
  values_[option] = fits ? value : 0;
  kept_[option] = fits ? 0 : 1;
}

void TexFlipLayer::Update() {
  ConfigLayer::Update();
  char name[kNameBytes];
  for (int option = 0; option < count_; ++option) {
    // Every picture of the option dimmed but the value's.
    for (int value = 0; value <= maxima_[option]; ++value) {
      // The named node is what dims a picture, so the current value gets width 0 and the others
      // width 1. A false return leaves the node's scale untouched, as for a locked cheat.
      if (TextureName(option, value, name, kNameBytes))
        ScaleNode(name, value == values_[option] ? 0.0f : 1.0f);
    }
  }
  if (cursor_widget_ != nullptr && window_ != nullptr) {
    char node[kNameBytes];
    // Row 1 maps to "j_cur_00" and row 3 to "j_cur_02"; the lower bound keeps a row before the
    // first from producing a negative number.
    std::snprintf(node, sizeof node, "j_cur_%02d", std::max(cursor_ - FirstRow(), 0));
    cursor_widget_->AttachModelToWidget(window_, 0, node, 0);
  }
}

// ------------------------------------------------------------------- root

namespace {

struct HelpPlace {
  const char* label;
  int entry;
};
// Indexed by help place, not by row. Place 5 has its own label, so the places after it use an
// entry one lower: place 6 shows entry 5, place 7 entry 6. Without a cheat row, row 7 is the reset
// and goes straight to place 7, skipping place 6.
constexpr HelpPlace kBaseHelp[ConfigBaseLayer::kHelpPlaces] = {
    {"CONFIG_HELP", 0}, {"CONFIG_HELP", 1},      {"CONFIG_HELP", 2}, {"CONFIG_HELP", 3},
    {"CONFIG_HELP", 4}, {"CONFIG_HELP_LANG", 0}, {"CONFIG_HELP", 5}, {"CONFIG_HELP", 6},
};
// Seven nodes serve eight entry models; Update works out where the eighth stands.
constexpr const char* kMenuNodes[] = {"j_menu_01", "j_menu_02", "j_menu_03", "j_menu_04",
                                      "j_menu_05", "j_menu_06", "j_menu_07"};
constexpr int kCheatEntry = 7;

bool AnyCheatUnlocked() {
  for (int i = 0; i < kCheatCount; ++i) {
    if (IsCheatUnlocked(i)) return true;
  }
  return false;
}

}  // namespace

void ConfigBaseLayer::ReadSettings() {
  row_count_ = AnyCheatUnlocked() ? 8 : 7;
  // Comes before the player can edit anything; the matching StartIfChanged is called when cancel
  // leaves the root.
  GetSysSaveRequest()->Prepare(kSysPartSettings);
  closing_ = 0;
  closed_ = 0;
  std::fill(std::begin(slides_), std::end(slides_), 0);
  if (window_ != nullptr) {
    for (int i = 0; i <= kEntries; ++i) window_->SetVisible(i, true);
    window_->Play(0, 0, false, false);
    for (int i = 1; i <= kEntries; ++i) window_->Play(i, 3, false, false);
  }
  // The cheat row may have gone since the last visit: a cursor left on 8 with seven rows moves to
  // 7. Both rows are set, so this does not count as a cursor move and makes no sound.
  if (cursor_ > row_count_) cursor_ = previous_ = row_count_;
  ShowHelp();
}

void ConfigBaseLayer::ShowHelp() {
  const int place = HelpPlace(cursor_);
  if (place < 0 || place >= kHelpPlaces) return;
  GetHelpWin()->SetText2(GetGameText(kBaseHelp[place].label, kBaseHelp[place].entry), kHelpWidth);
}

void ConfigBaseLayer::HandleInput() {
  // An open message holds back everything below, including a close that is already under way.
  if (!IsMessageWinClosed()) return;
  if (closing_ != 0) {
    // closed_ makes the closing clips start once, in the first frame the save request is idle.
    // After that the root ignores input until ReadSettings clears both flags.
    if (closed_ == 0 && GetSysSaveRequest()->IsIdle()) {
      closed_ = 1;
      if (window_ != nullptr) {
        window_->Play(0, 2, false, false);
        for (int i = 1; i <= kEntries; ++i) window_->Play(i, 5, false, false);
      }
    }
    return;
  }
  MoveCursor(1, row_count_);
  if (!AtRest()) {
    ShowHelp();
    return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kMenuButtonDecide) != 0) {
    // Tested before the page index because the reset row moves: with seven rows, row 7 is the
    // reset; with eight, row 7 is page index 6 and row 8 is the reset.
    if (cursor_ == row_count_) {
      Reset();
      PlayRandomCharaVoiceLine(1);
      return;
    }
    // Rows 1..6 are the first six pages; the seventh (cheats) has its row
    // only when a cheat is unlocked.
    const int index = cursor_ - 1;
    ConfigLayer* page = index >= 0 && index < kPages ? pages_[index] : nullptr;
    // A refused push ends the press without a sound and keeps a null page from being entered.
    if (Stack() == nullptr || !Stack()->Push(page)) return;
    page->Enter();
    PlaySeDecide(nullptr, 0);
    PlayRandomCharaVoiceLine(1);
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    GetSysSaveRequest()->StartIfChanged();
    PlaySeCancel(nullptr, 0);
    // The save is requested first and the clips wait for it, so the next frames go to the closing
    // branch above instead of the cursor.
    closing_ = 1;
  }
}

void ConfigBaseLayer::Reset() {
  // Taken before the reset so that the language in use can be put back when changing it is
  // refused.
  const int language = GetVoiceLanguage();
  ResetSystemSettings();
  if (language_refusal_ != 0) {
    SetVoiceLanguage(language);
    SetMessageWinText(GetGameText("CONFIG_NG_LANG_DEFAULT", 0));
    OpenMessageWin(kNoticeKind);
  }
  // Runs after the language is restored, so the defaults are applied together with the language
  // that was kept.
  ApplySystemSettings();
  // The pages work on copies of the settings, which would still show the values from before the
  // reset.
  for (ConfigLayer* page : pages_) {
    if (page != nullptr) page->ReadSettings();
  }
  PlaySeMenuClose(nullptr, 0);
}

void ConfigBaseLayer::Update() {
  ConfigLayer::Update();
  // Cursor rows and entry models differ at the end: with seven rows, the reset on row 7 is model
  // 8.
  const int under_cursor = EntryOfRow(cursor_);
  for (int i = 1; i <= kEntries; ++i) {
    if (i == under_cursor) {
      // Four updates slide the chosen entry from 0 to 20 in steps of 5, and the others return at
      // the same rate. This runs before the window test, so slides advance even without a window.
      slides_[i] = std::min(slides_[i] + kSlideStep, kSlideMax);
    } else {
      slides_[i] = std::max(slides_[i] - kSlideStep, 0);
    }
  }
  if (window_ == nullptr) return;
  // Entries 1..7 stand at "j_menu_01".."j_menu_07"; the reset entry takes
  // the last node, one step further down when the cheat entry holds it.
  for (int i = 1; i <= kEntries; ++i) {
    const Matrix44* node = window_->GetBoneMatrix(0, kMenuNodes[std::min(i, 7) - 1]);
    if (node == nullptr) continue;
    entry_matrices_[i] = *node;
    // With eight rows the reset stands as far beyond node 7 as node 7 is from node 6: nodes at y
    // 100 and 120 put it at 140. With seven rows it takes node 7 itself, which is free because the
    // cheat entry is not drawn.
    if (i == kEntries && row_count_ == kEntries) {
      if (const Matrix44* above = window_->GetBoneMatrix(0, kMenuNodes[5])) {
        entry_matrices_[i].r[3].x += node->r[3].x - above->r[3].x;
        entry_matrices_[i].r[3].y += node->r[3].y - above->r[3].y;
      }
    }
    entry_matrices_[i].r[3].x += static_cast<float>(slides_[i]);
    window_->SetAttachMatrix(i, &entry_matrices_[i]);
  }
}

void ConfigBaseLayer::Draw() {
  if (window_ == nullptr) return;
  window_->DrawModel(0);
  for (int i = 1; i <= kEntries; ++i) {
    // With seven rows the cheat entry shares its node with the reset and would be drawn in the
    // same place. This is why the models are drawn one by one.
    if (i == kCheatEntry && row_count_ < kEntries) continue;
    window_->DrawModel(i);
  }
}

// ----------------------------------------------------------------- volume

namespace {

// The getters, setters and gauge nodes are matched by index, so a change of order has to be made
// in all three tables.
int (*const kLevelGet[ConfigVolumeLayer::kLevels])() = {GetLegacyLevel0, GetLegacyLevel1, GetLegacyLevel2};
void (*const kLevelSet[ConfigVolumeLayer::kLevels])(int) = {SetLegacyLevel0, SetLegacyLevel1,
                                                            SetLegacyLevel2};
constexpr const char* kGauges[ConfigVolumeLayer::kLevels] = {"j_gauge_00", "j_gauge_01", "j_gauge_02"};

}  // namespace

void ConfigVolumeLayer::ReadSettings() {
  // Clamping changes only the page's copy; the setting itself is written when the player moves
  // that level.
  for (int i = 0; i < kLevels; ++i) levels_[i] = std::clamp(kLevelGet[i](), 0, kMaxLevel);
}

void ConfigVolumeLayer::HandleInput() {
  MoveCursor(FirstRow(), LastRow());
  if (!AtRest()) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kMenuButtonCancel) != 0) {
    Close(CloseClip());
    return;
  }
  const int step = Sideways(pressed);
  const int i = cursor_ - FirstRow();
  if (step == 0 || i < 0 || i >= kLevels) return;
  const int level = std::clamp(levels_[i] + step, 0, kMaxLevel);
  // Levels stop at the ends instead of wrapping, and a step against an end neither writes nor
  // makes a sound.
  if (level == levels_[i]) return;
  levels_[i] = level;
  // Set before the switch below, so the sound that answers the step is started with the new level
  // already in place.
  kLevelSet[i](level);
  switch (i) {
    case 0:
      PlaySeCursor(nullptr, 0);
      break;
    case 1:
      PlaySeImproper(nullptr, 0);
      break;
    default:
      PlayVoiceSample();
      break;
  }
}

void ConfigVolumeLayer::Update() {
  ConfigLayer::Update();
  // The cast makes this a float division: level 3 of 4 draws the gauge at 0.75 of its width.
  for (int i = 0; i < kLevels; ++i) ScaleNode(kGauges[i], static_cast<float>(levels_[i]) / kMaxLevel);
}

// ------------------------------------------------------------------ voice

namespace {

// The first ten switches have numbered plates and the last shares no number: index 3 with "_s"
// gives "j_cha_03_s", index 10 gives "j_cha_etc_s".
void PlateName(char* out, size_t size, int i, const char* suffix) {
  if (i < 10) {
    std::snprintf(out, size, "j_cha_%02d%s", i, suffix);
  } else {
    std::snprintf(out, size, "j_cha_etc%s", suffix);
  }
}

}  // namespace

void ConfigVoiceLayer::Open(const CatAssetInfo* package) {
  ConfigLayer::Open(package);
  char node[TexFlipLayer::kNameBytes];
  for (int i = 0; i < kSwitches; ++i) {
    PlateName(node, sizeof node, i, "");
    // Model 0 is the page itself, so switch i is model i + 1, the same number as its cursor row.
    window_->AttachModelToBoneName(0, node, i + 1);
  }
}

void ConfigVoiceLayer::ReadSettings() {
  for (int i = 0; i < kSwitches; ++i) {
    // The switch must be copied before it is forced on. Calling this again before cancel has
    // restored the switches would copy the forced values and lose the player's choices.
    edits_[i] = IsCharacterVoiceOn(i) ? 1 : 0;
    SetCharacterVoiceSwitch(i, 1);
  }
}

void ConfigVoiceLayer::HandleInput() {
  const uint32_t repeat = GetMenuButtonsRepeat();
  int row = cursor_;
  if ((repeat & kMenuButtonLeft) != 0) row = Wrap(row - 1, 1, kSwitches);
  if ((repeat & kMenuButtonRight) != 0) row = Wrap(row + 1, 1, kSwitches);
  // Up and down keep the column, over the lines that have it.
  if ((repeat & kMenuButtonUp) != 0) {
    // Row 2 goes to -2 and then climbs by fours to 10. Row 4 goes to 0 and climbs only to 8, as
    // the last line has three places.
    row -= kPerLine;
    if (row < 1) {
      while (row + kPerLine <= kSwitches) row += kPerLine;
    }
  }
  if ((repeat & kMenuButtonDown) != 0) {
    // The reverse of up: row 10 goes to 14 and falls back to 2, row 8 goes to 12 and falls back to
    // 4.
    row += kPerLine;
    if (row > kSwitches) {
      while (row - kPerLine >= 1) row -= kPerLine;
    }
  }
  cursor_ = row;
  OnCursorMoved();
  if (!AtRest()) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  const int i = cursor_ - 1;
  if ((pressed & kMenuButtonDecide) != 0 && i >= 0 && i < kSwitches) {
    // Only the copy changes here; the real switch stays on while the page is open.
    edits_[i] = edits_[i] != 0 ? 0 : 1;
    if (window_ != nullptr) window_->Play(cursor_, edits_[i] != 0 ? kOnClip : kOffClip, false, false);
    PlaySeComplete(nullptr, 0);
    return;
  }
  if ((pressed & kMenuButtonCancel) != 0) {
    // The one place where the edited switches reach the settings. Leaving the page without this
    // loop would keep every voice on.
    for (int k = 0; k < kSwitches; ++k) SetCharacterVoiceSwitch(k, edits_[k]);
    Close(CloseClip());
  }
}

void ConfigVoiceLayer::Update() {
  ConfigLayer::Update();
  char node[TexFlipLayer::kNameBytes];
  for (int i = 0; i < kSwitches; ++i) {
    PlateName(node, sizeof node, i, "_s");
    ScaleNode(node, edits_[i] != 0 ? 0.0f : 1.0f);
  }
}

// -------------------------------------------------------------------- key

void ConfigKeyLayer::Open(const CatAssetInfo* package) {
  ConfigLayer::Open(package);
  // Bound together with the page but stepped and drawn only while sub_open_ is set; ReleaseWindow
  // has to let go of both windows.
  sub_window_.Bind(package, "CONFIG_KEY_SUB", true);
}

void ConfigKeyLayer::ReleaseWindow() {
  sub_window_.Release();
  ConfigLayer::ReleaseWindow();
}

void ConfigKeyLayer::ReadSettings() {
  // Six masks are read, but only the first five belong to editable actions and are written back on
  // cancel.
  for (int i = 0; i < kMasks; ++i) masks_[i] = GetPadButtonMask(i);
  option_ = GetPadOptionSwitch();
  sub_open_ = 0;
  sub_cursor_ = 0;
}

int ConfigKeyLayer::ButtonPosition(int action) const {
  if (action < 0 || action >= kMasks) return -1;
  // Searches the first five buttons only, so an action holding the sixth mask gives -1 and has no
  // name drawn.
  for (int b = 0; b < kListed; ++b) {
    if (kButtons[b] == masks_[action]) return b;
  }
  return -1;
}

const char* ConfigKeyLayer::ButtonName(int action) const {
  const int position = ButtonPosition(action);
  return position >= 0 ? GetTextByLabel(kTextName, "KEY_CONFIG", position) : nullptr;
}

void ConfigKeyLayer::Swap(int action, int button) {
  if (action < 0 || action >= kActions || button < 0 || button >= kListed) return;
  const int mask = kButtons[button];
  // Swapping keeps two actions from ending on one button. If action 0 holds 512 and action 1 holds
  // 1024, choosing 1024 for action 0 gives 512 to action 1. The action's own mask is replaced
  // after the loop, which still hands out the old one.
  for (int other = 0; other < kActions; ++other) {
    if (other != action && masks_[other] == mask) masks_[other] = masks_[action];
  }
  masks_[action] = mask;
}

void ConfigKeyLayer::SubWindowInput() {
  const uint32_t repeat = GetMenuButtonsRepeat();
  const int before = sub_cursor_;
  if ((repeat & kMenuButtonUp) != 0) sub_cursor_ = Wrap(sub_cursor_ - 1, 0, kListed - 1);
  if ((repeat & kMenuButtonDown) != 0) sub_cursor_ = Wrap(sub_cursor_ + 1, 0, kListed - 1);
  if (sub_cursor_ != before) {
    // Clip 0 is the one played on opening, so list position 0 uses clip 1.
    sub_window_.Play(0, sub_cursor_ + 1, false, false);
    PlaySeCursor2(nullptr, 0);
    return;
  }
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kMenuButtonDecide) != 0) {
    // Changes the page's masks only; the pad settings follow when the page itself is cancelled.
    Swap(cursor_ - 1, sub_cursor_);
    PlaySeComplete(nullptr, 0);
    sub_open_ = 0;
  } else if ((pressed & kMenuButtonCancel) != 0) {
    PlaySeWndClose(nullptr, 0);
    sub_open_ = 0;
  }
}

void ConfigKeyLayer::HandleInput() {
  // The sub window takes all input while open, so its cancel closes just the list and not the page
  // behind it.
  if (sub_open_ != 0) {
    SubWindowInput();
    return;
  }
  MoveCursor(FirstRow(), LastRow());
  if (!AtRest()) return;
  const uint32_t pressed = GetMenuButtonsPressed();
  if ((pressed & kMenuButtonCancel) != 0) {
    // Button masks are stored only here, while the option row below writes its switch at once.
    for (int a = 0; a < kActions; ++a) SetPadButtonMask(a, masks_[a]);
    Close(CloseClip());
    return;
  }
  if (cursor_ == kOptionRow) {
    // With two states, left and right do the same thing.
    if (Sideways(pressed) != 0) {
      option_ = option_ != 0 ? 0 : 1;
      SetPadOptionSwitch(option_);
      PlaySeCursor(nullptr, 0);
    }
    return;
  }
  if ((pressed & kMenuButtonDecide) != 0 && cursor_ >= 1 && cursor_ <= kActions) {
    sub_open_ = 1;
    // A mask that is not in the list gives -1, and the list then starts at its first button.
    sub_cursor_ = std::max(ButtonPosition(cursor_ - 1), 0);
    sub_window_.Play(0, 0, false, false);
    PlaySeDecide(nullptr, 0);
  }
}

void ConfigKeyLayer::Update() {
  ConfigLayer::Update();
  if (sub_open_ != 0) sub_window_.Update(1.0f);
  // The two nodes always get opposite widths, so exactly one of the pair is collapsed at a time.
  ScaleNode("j_sl_on_s", option_ != 0 ? 0.0f : 1.0f);
  ScaleNode("j_sl_off_s", option_ != 0 ? 1.0f : 0.0f);
}

void ConfigKeyLayer::Draw() {
  ConfigLayer::Draw();
  if (sub_open_ != 0) sub_window_.Draw();
  ModelInstance* model = WindowModel(window_);
  if (model == nullptr) return;
  Matrix44 view, projection;
  GetUiViewMatrix(&view);
  GetUiProjectionMatrix(&projection);
  SelectFont(0);
  for (int a = 0; a < kActions; ++a) {
    const char* name = ButtonName(a);
    char node[TexFlipLayer::kNameBytes];
    std::snprintf(node, sizeof node, "font_%02d", a);
    const int bone = model->FindBone(node);
    const Matrix44* m = bone >= 0 ? model->GetBoneMatrix(bone) : nullptr;
    // An action without a listed button, or a layout without its "font_" node, is left blank while
    // the rest are still drawn.
    if (name == nullptr || m == nullptr) continue;
    // Row 3 of the bone matrix is its position; it is projected to screen coordinates so the name
    // sits on the node. The names come from the edited masks, so a swap shows before it is stored.
    Float4 at = m->r[3];
    ProjectToUiScreen(&at, m->r[3], view, projection);
    DrawTextAt(name, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0.0f, kKeepSpacing, kKeepSpacing);
  }
}

// ----------------------------------------------------------------- camera

namespace {

constexpr int32_t kCameraMaxima[ConfigCameraLayer::kOptions] = {1, 1, 2};
// Indexed by option and then value, in step with the maxima: a maximum of 1 leaves the third place
// null.
constexpr const char* kCameraNames[ConfigCameraLayer::kOptions][3] = {
    {"j_sl_tujo_00_s", "j_sl_reverse_00_s", nullptr},
    {"j_sl_tujo_01_s", "j_sl_reverse_01_s", nullptr},
    {"j_sl_slow_s", "j_sl_normal_s", "j_sl_fast_s"},
};

}  // namespace

// The base constructor runs before these members are initialised, so it may only store their
// addresses and must not read the values.
ConfigCameraLayer::ConfigCameraLayer(ConfigLayerStack* stack)
    : TexFlipLayer(stack, &window_widget_, "CONFIG_CAMERA", option_values_, kCameraMaxima, kOptions) {}

void ConfigCameraLayer::ReadSettings() {
  SetReadValue(0, IsCameraInvertY() ? 1 : 0);
  SetReadValue(1, IsCameraInvertX() ? 1 : 0);
  SetReadValue(2, GetCameraSpeed());
}

bool ConfigCameraLayer::TextureName(int option, int value, char* out, int size) const {
  if (option < 0 || option >= kOptions || value < 0 || value > kCameraMaxima[option]) return false;
  return PutName(out, size, kCameraNames[option][value]);
}

// Called after a change to any option and writes all of them, except those still kept because
// their setting was out of range.
void ConfigCameraLayer::WriteBack() {
  if (IsWritable(0)) SetCameraInvertY(static_cast<uint8_t>(values_[0]));
  if (IsWritable(1)) SetCameraInvertX(static_cast<uint8_t>(values_[1]));
  if (IsWritable(2)) SetCameraSpeed(values_[2]);
}

// ---------------------------------------------------------------- display

namespace {

constexpr int32_t kVisibleMaxima[ConfigVisibleLayer::kOptions] = {1, 1, 1, 1, 2};
constexpr const char* kVisibleNames[ConfigVisibleLayer::kOptions][3] = {
    {"j_sl_on_00_s", "j_sl_off_00_s", nullptr},      {"j_sl_on_01_s", "j_sl_off_01_s", nullptr},
    {"j_sl_on_02_s", "j_sl_off_02_s", nullptr},      {"j_sl_on_03_s", "j_sl_off_03_s", nullptr},
    {"j_sl_slow_s", "j_sl_normal_s", "j_sl_fast_s"},
};
// Getter and setter pairs for options 0 to 3, in the same order as the picture rows above; option
// 4, the message speed, is handled apart.
bool (*const kShownGet[4])() = {IsDamageNumbersShown, IsHpGaugeShown, IsMiniMapShown, IsSubtitlesShown};
void (*const kShownSet[4])(uint8_t) = {SetDamageNumbersShown, SetHpGaugeShown, SetMiniMapShown,
                                       SetSubtitlesShown};

}  // namespace

ConfigVisibleLayer::ConfigVisibleLayer(ConfigLayerStack* stack)
    : TexFlipLayer(stack, &window_widget_, "CONFIG_VISIBLE", option_values_, kVisibleMaxima, kOptions) {
  SetHelpLabel("CONFIG_HELP_SHOW");
}

void ConfigVisibleLayer::ReadSettings() {
  // The switches are kept inverted: 0 is "shown".
  for (int i = 0; i < 4; ++i) SetReadValue(i, kShownGet[i]() ? 0 : 1);
  SetReadValue(4, GetMessageSpeed());
}

bool ConfigVisibleLayer::TextureName(int option, int value, char* out, int size) const {
  if (option < 0 || option >= kOptions || value < 0 || value > kVisibleMaxima[option]) return false;
  return PutName(out, size, kVisibleNames[option][value]);
}

void ConfigVisibleLayer::WriteBack() {
  for (int i = 0; i < 4; ++i) {
    // Turns the page's value back around: a stored 0 calls the setter with 1, matching the
    // inversion in ReadSettings.
    if (IsWritable(i)) kShownSet[i](values_[i] == 0 ? 1 : 0);
  }
  if (IsWritable(4)) SetMessageSpeed(values_[4]);
}

// ------------------------------------------------------------------ cheat

namespace {

constexpr int32_t kCheatMaxima[ConfigCheatLayer::kOptions] = {1, 1, 1, 1, 1, 1};

}  // namespace

ConfigCheatLayer::ConfigCheatLayer(ConfigLayerStack* stack)
    : TexFlipLayer(stack, &window_widget_, "CONFIG_CHEAT", option_values_, kCheatMaxima, kOptions) {
  SetHelpLabel("CONFIG_HELP_CHEAT");
}

void ConfigCheatLayer::ReadSettings() {
  for (int i = 0; i < kOptions; ++i) {
    if (IsCheatUnlocked(i)) {
      SetReadValue(i, IsCheatEnabled(i) ? 0 : 1);
    } else {
      // Set directly because SetReadValue would take 2 as out of range and show it as 0, which
      // means on.
      values_[i] = kLocked;
      kept_[i] = 1;
    }
  }
}

void ConfigCheatLayer::ChangeValue() {
  const int option = CursorOption();
  // Locked options must not reach the base method: from 2, a step right gives Wrap(3, 0, 1), which
  // is 0, and would turn the cheat on.
  if (option >= 0 && values_[option] == kLocked) {
    if (Sideways(GetMenuButtonsPressed()) != 0) PlaySeCancel2(nullptr, 0);
    return;
  }
  TexFlipLayer::ChangeValue();
}

bool ConfigCheatLayer::TextureName(int option, int value, char* out, int size) const {
  // A locked cheat has no picture for either value, so Update changes neither its on node nor its
  // off node.
  if (option < 0 || option >= kOptions || values_[option] == kLocked) return false;
  if (out == nullptr || size <= 0 || value < 0 || value > 1) return false;
  std::snprintf(out, static_cast<size_t>(size), value == 0 ? "j_sl_on_%02d_s" : "j_sl_off_%02d_s", option);
  return true;
}

void ConfigCheatLayer::WriteBack() {
  for (int i = 0; i < kOptions; ++i) {
    if (values_[i] != kLocked && IsWritable(i)) SetCheatEnabled(i, values_[i] == 0 ? 1 : 0);
  }
}

// --------------------------------------------------------------- language

namespace {

constexpr int32_t kLanguageMaxima[ConfigLanguageLayer::kOptions] = {1};
constexpr const char* kLanguageNames[2] = {"j_sl_english_00_s", "j_sl_japanese_00_s"};

}  // namespace

ConfigLanguageLayer::ConfigLanguageLayer(ConfigLayerStack* stack)
    : TexFlipLayer(stack, &window_widget_, "CONFIG_LANGUAGE", option_values_, kLanguageMaxima, kOptions) {}

void ConfigLanguageLayer::ReadSettings() { SetReadValue(0, GetVoiceLanguage()); }

void ConfigLanguageLayer::Enter() {
  TexFlipLayer::Enter();
  // Cleared on each entry, so a notice from an earlier visit cannot close the page when the
  // refusal has since been lifted.
  notice_ = 0;
  if (refusal_ == 0) return;
  SetMessageWinText(GetGameText("CONFIG_NG_LANG_CHANGE", 0));
  OpenMessageWin(kNoticeKind);
  notice_ = 1;
}

void ConfigLanguageLayer::HandleInput() {
  // While the notice is up, the base input is bypassed and the language cannot be changed. Once
  // the message window has closed, the page closes by itself.
  if (notice_ != 0) {
    if (!IsMessageWinClosed()) return;
    notice_ = 0;
    Close(CloseClip());
    return;
  }
  TexFlipLayer::HandleInput();
}

bool ConfigLanguageLayer::TextureName(int option, int value, char* out, int size) const {
  if (option != 0 || value < 0 || value > 1) return false;
  return PutName(out, size, kLanguageNames[value]);
}

void ConfigLanguageLayer::WriteBack() {
  if (IsWritable(0)) SetVoiceLanguage(values_[0]);
}

// -------------------------------------------------------------------- top

CConfigMenuTop::CConfigMenuTop()
    : base_(&stack_),
      volume_(&stack_),
      voice_(&stack_),
      key_(&stack_),
      camera_(&stack_),
      visible_(&stack_),
      cheat_(&stack_),
      language_(&stack_) {}

CConfigMenuTop::~CConfigMenuTop() = default;

void CConfigMenuTop::Construct() { g_config_menu.Construct(); }

void CConfigMenuTop::Destroy() { g_config_menu.Destroy(); }

CConfigMenuTop* CConfigMenuTop::Get() { return g_config_menu.Get(); }

// Both holders keep their own copy and read it at set moments: the root during a reset, the
// language page in Enter. A change made while the language page is open counts from its next
// entry.
void CConfigMenuTop::SetLanguageRefusal(uint8_t on) {
  base_.SetLanguageRefusal(on);
  language_.SetLanguageRefusal(on);
}
