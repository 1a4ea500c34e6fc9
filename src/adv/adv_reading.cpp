// The reader's controls of a running scene: the auto, skip and read-skip
// modes, hiding the window, opening the backlog and recording each page
// that ends into the backlog store.
#include <cstdint>

#include "adv/adv_player.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "sound/sound_front.h"

namespace {

constexpr uint32_t kAutoButtons = 0x82;
constexpr uint32_t kSkipButton = 0x800;
constexpr uint32_t kReadSkipButton = 0x40;
constexpr uint32_t kBacklogButton = 0x100;
constexpr uint32_t kCancelButton = 0x200;
constexpr int32_t kModeBacklog = 14;

}  // namespace

void AdvPlayer::SetAuto(bool on) {
  auto_mode = on;
  widgets.SetAutoMode(on);
}

void AdvPlayer::SetSkip(bool on) {
  skip_mode = on;
  widgets.SetSkipMode(on);
}

void AdvPlayer::SetReadSkip(bool on) {
  read_skip_mode = on;
  widgets.SetReadSkipMode(on);
}

void AdvPlayer::SetWindowHidden(bool on) {
  window_hidden = on;
  if (on)
    widgets.HideWindow();
  else
    widgets.ReopenWindow();
}

namespace {

enum ReadingMode { kAutoMode, kSkipMode, kReadSkipMode };

bool IsModeOn(const AdvPlayer& player, ReadingMode mode) {
  switch (mode) {
    case kAutoMode:
      return player.auto_mode;
    case kSkipMode:
      return player.skip_mode;
    case kReadSkipMode:
      return player.read_skip_mode;
  }
  return false;
}

void SetMode(AdvPlayer& player, ReadingMode mode, bool on) {
  switch (mode) {
    case kAutoMode:
      player.SetAuto(on);
      break;
    case kSkipMode:
      player.SetSkip(on);
      break;
    case kReadSkipMode:
      player.SetReadSkip(on);
      break;
  }
}

void ShowIndicator(AdvWidgetSet& widgets, ReadingMode mode) {
  switch (mode) {
    case kAutoMode:
      widgets.ShowAutoIndicator();
      break;
    case kSkipMode:
      widgets.ShowSkipIndicator();
      break;
    case kReadSkipMode:
      widgets.ShowReadSkipIndicator();
      break;
  }
}

// Turns one reading mode to its other state. Turning it on first turns off
// whichever other mode runs, so that one mode runs at a time.
void ToggleReadingMode(AdvPlayer& player, ReadingMode mode, bool show_indicator) {
  player.SetWindowHidden(false);
  SetMode(player, mode, !IsModeOn(player, mode));
  if (!IsModeOn(player, mode)) {
    if (show_indicator) player.widgets.HideModeIndicator();
    return;
  }
  for (const ReadingMode other : {kAutoMode, kSkipMode, kReadSkipMode}) {
    if (other == mode || !IsModeOn(player, other)) continue;
    player.widgets.HideModeIndicator();
    SetMode(player, other, false);
    break;
  }
  if (show_indicator) ShowIndicator(player.widgets, mode);
}

}  // namespace

void AdvPlayer::ToggleAuto(bool show_indicator) {
  if ((GetMenuButtonsPressed() & kAutoButtons) == 0) return;
  ToggleReadingMode(*this, kAutoMode, show_indicator);
}

void AdvPlayer::ToggleSkip(bool show_indicator) {
  if ((GetMenuButtonsPressed() & kSkipButton) == 0 && GetMouseMiddleState() != kMouseReleased) return;
  ToggleReadingMode(*this, kSkipMode, show_indicator);
}

void AdvPlayer::ToggleReadSkip(bool show_indicator) {
  if ((GetMenuButtonsPressed() & kReadSkipButton) == 0) return;
  ToggleReadingMode(*this, kReadSkipMode, show_indicator);
}

void AdvPlayer::ServeCancelButton() {
  if ((GetMenuButtonsPressed() & kCancelButton) == 0) return;
  // A script fade that has ended covering the screen holds the reader as
  // much as one still running.
  const bool script_fade_clear = script_fade.IsIdle() && script_fade.GetAlpha() < 1.0f;
  const bool calm = script_fade_clear && !IsScreenFadingOut() && end_fade.IsIdle() && !IsColorFadeActive();
  if (!calm) {
    if (window_hidden) SetWindowHidden(false);
    return;
  }
  if (auto_mode) {
    widgets.HideModeIndicator();
    SetAuto(false);
  } else if (skip_mode) {
    widgets.HideModeIndicator();
    SetSkip(false);
  } else if (read_skip_mode) {
    widgets.HideModeIndicator();
    SetReadSkip(false);
  } else if (window_hidden) {
    SetWindowHidden(false);
  } else if (widgets.IsWindowOpen()) {
    SetWindowHidden(true);
  }
}

bool AdvPlayer::TryOpenBacklog() {
  const int32_t wheel = GetMouseWheel();
  const bool asked =
      (GetMenuButtonsPressed() & kBacklogButton) != 0 || wheel == kWheelAway || wheel == kWheelToward;
  if (!asked || lipsync_waiting || IsScreenFadingOut() || IsColorFadeActive()) return false;
  if (GetBacklogCount() <= 0) {
    PlaySeCancel(nullptr, 0);
    return false;
  }
  if (voice_handle >= 0) PauseCueSlot(voice_handle);
  for (int32_t i = 0; i < lipsyncing_count; ++i) {
    if (lipsyncing[i] >= 0 && lipsyncing[i] < portrait_count) portraits[lipsyncing[i]].PauseLipSync();
  }
  if (backlog != nullptr) backlog->Open();
  widgets.SetPaused(true);
  mode = kModeBacklog;
  PlaySeDecide(nullptr, 0);
  for (int32_t i = 0; i < portrait_count; ++i) portraits[i].Update(&zoom);
  return true;
}

void AdvPlayer::AddBacklogEntry() {
  int n = GetBacklogCount();
  if (n < 0) n = 0;
  if (n >= kBacklogEntries) {
    RunTimeData* data = GetRunTimeData();
    for (int i = 1; i < kBacklogEntries; ++i) data->backlog[i - 1] = data->backlog[i];
    n = kBacklogEntries - 1;
  }
  // Each text is copied up to its field less one byte and zero-filled, so
  // a shorter source field is never read past its end.
  SetBacklogText(n, widgets.GetShownText());
  SetBacklogName(n, names_shown ? widgets.GetSpeakerName() : "");
  SetBacklogVoice(n, widgets.GetVoiceName());
  SetBacklogValue(n, widgets.GetPageTag());
  SetBacklogCount(n + 1);
}
