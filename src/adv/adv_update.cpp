// The story scene's frame: the tick, and the update that serves the
// sounds, runs the mode word, tests the page, serves the mailboxes,
// presents messages and lets the interpreter run while the screen is idle.
#include <cstdint>

#include "adv/adv_face_clock.h"
#include "adv/adv_player.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "sound/sound_front.h"
#include "system/frame_time.h"

namespace {

// Modes of the player's mode word.
enum : int32_t {
  kModeIdle = 0,
  kModeTalking = 1,
  kModeBlankArm = 2,
  kModeBlankEmpty = 3,
  kModeBlankWait = 4,
  kModeBlankDone = 5,
  kModeChapterCount = 11,
  kModeChapterVoice = 12,
  kModeChapterClose = 13,
  kModeBacklog = 14,
};

// A blank requested in RunMainPath takes nine later updates: one to arm, one empty, five that
// count 5 down to 0, one that clears the request and one that returns to talking.
constexpr int32_t kBlankFrames = 5;
// The count is raised before the test, so from 0 the 181st update is the one that leaves the
// chapter count.
constexpr int32_t kChapterFrames = 180;
constexpr float kEndFadeFrames = 30.0f;
// Highest mode in which a message may be presented.
constexpr int32_t kLastPresentingMode = 10;
// The read marks: rows of the system data and messages of a row.
constexpr int32_t kReadRows = 250;
constexpr int32_t kReadMessages = 160;

void NoFaceClock() {}
AdvFaceClockStep g_face_clock = &NoFaceClock;

}  // namespace

// A null step installs the empty function, so Tick can call the pointer without a test.
void SetAdvFaceClock(AdvFaceClockStep step) { g_face_clock = step != nullptr ? step : &NoFaceClock; }
AdvFaceClockStep GetAdvFaceClock() { return g_face_clock; }

// A voice counts as busy from the moment its name is queued, before any cue exists, until its
// callback's handle turns negative.
bool AdvPlayer::IsVoiceBusy() const {
  return pending_voice != nullptr ||
         (current_voice_callback != nullptr && current_voice_callback->handle >= 0);
}

void AdvPlayer::EnableWidgetDrawing() { widgets.SetDrawEnabled(true); }

// Read skip depends on the line now in the window, so the answer can change with each page while
// the mode itself stays on.
bool AdvPlayer::IsSkipping() const { return skip_mode || (read_skip_mode && widgets.IsLineRead()); }

// Runs on the frame factor, while Update counts calls: the blank and chapter counters step by one
// however long the frame took.
void AdvPlayer::Tick() {
  const float t = GetFrameFactor();
  widgets.Tick(t);
  for (int32_t i = 0; i < portrait_count; ++i) portraits[i].Tick(t);
  g_face_clock();
  if (mode == kModeBacklog && backlog != nullptr) backlog->Update(t);
}

// One call per frame. The sounds come first, so a voice queued later in the same call starts in
// the next one. The blank modes return before the common tail, which freezes zoom, widgets, fades
// and waits for their duration.
int AdvPlayer::Update() {
  // 1.
  const uint32_t pressed = GetMenuButtonsPressed();
  const uint32_t repeat = GetMenuButtonsRepeat();
  const uint32_t held = GetMenuButtonsHeld();
  int result = kAdvRunning;
  // 2. The sounds are served in every mode.
  const bool sound_fading = StartPendingVoice();
  ServeEffectSlots();
  ServeMusicSlots();
  // A voice command during the chapter count moves the mode on to kModeChapterVoice here, before
  // the switch reads it, so the count can end early.
  ServeVoiceSlots();
  // 3..8.
  switch (mode) {
    case kModeBlankArm:
      blank_countdown = kBlankFrames;
      mode = kModeBlankEmpty;
      return kAdvRunning;
    case kModeBlankEmpty:
      mode = kModeBlankWait;
      return kAdvRunning;
    case kModeBlankWait:
      if (blank_countdown > 0) {
        --blank_countdown;
        return kAdvRunning;
      }
      requests.blank_frame = -1;
      mode = kModeBlankDone;
      return kAdvRunning;
    case kModeBlankDone:
      mode = kModeTalking;
      return kAdvRunning;
    case kModeChapterCount:
      ToggleSkip(false);
      ToggleReadSkip(false);
      // The script runs behind the card without the main path, which is what lets it issue the
      // voice that ends the count.
      if (!IsScriptEnded()) RunCommands();
      if (++chapter_frames > kChapterFrames) mode = kModeChapterVoice;
      break;
    case kModeChapterVoice:
      // The card stays up while a voice is queued or sounding; the next mode then waits for its
      // closing animation.
      if (!IsVoiceBusy()) {
        widgets.CloseChapterCard();
        mode = kModeChapterClose;
      }
      break;
    case kModeChapterClose:
      if (widgets.IsChapterCardDone()) mode = kModeIdle;
      break;
    case kModeBacklog:
      if (backlog == nullptr || backlog->IsInactive()) {
        // Leaving the backlog resumes the voice and the lip-sync of the portraits that speak it
        // together, before the windows are released from pause.
        if (voice_handle >= 0) ResumeCueSlot(voice_handle);
        for (int32_t i = 0; i < lipsyncing_count; ++i) {
          if (lipsyncing[i] >= 0 && lipsyncing[i] < portrait_count) portraits[lipsyncing[i]].ResumeLipSync();
        }
        widgets.SetPaused(false);
        mode = kModeIdle;
      } else {
        backlog->Move();
      }
      break;
    default: {
      // RunMainPath clears this when the frame must end at once with its result, leaving out the
      // common tail.
      bool tail = true;
      result = RunMainPath(pressed, repeat, held, sound_fading, &tail);
      if (!tail) return result;
      break;
    }
  }
  // 9. The common tail.
  zoom.Update();
  widgets.Update(&zoom);
  TickScriptFade();
  end_fade.Update(1.0f);
  for (int32_t i = 0; i < portrait_count; ++i) portraits[i].Update(&zoom);
  TickWait();
  return result;
}

int AdvPlayer::RunMainPath(uint32_t pressed, uint32_t repeat, uint32_t held, bool sound_fading, bool* tail) {
  // 8.1
  if (requests.next_scene) {
    // The request is consumed before returning, otherwise the next update would report a scene
    // change again.
    requests.next_scene = false;
    read_skip_hold = false;
    *tail = false;
    return kAdvNextScene;
  }
  // 8.2
  if (start_hold) {
    start_hold = false;
    read_skip_hold = true;
  }
  // 8.3 An opened backlog ends the frame.
  if (TryOpenBacklog()) {
    *tail = false;
    return kAdvRunning;
  }
  // 8.4, 8.5
  ToggleAuto(true);
  ToggleSkip(true);
  ToggleReadSkip(true);
  ServeCancelButton();
  // 8.6
  if (requests.blank_frame >= 0) mode = kModeBlankArm;
  // 8.7
  message_time += GetFrameFactor();
  // 8.8 The page test; no button can end a page while the screen fades.
  if (IsColorFadeActive() || IsScreenFadingOut()) pressed = repeat = held = 0;
  int r = widgets.CheckAdvance(repeat, pressed, held);
  // Without an open window or a waiting message there is no page to end, so whatever the window
  // answered is dropped.
  if (!widgets.HasOpenWindow() && !requests.message.pending) r = -1;
  // Kept because message_shown may be cleared below, and the fast-forward must still know whether
  // a message's voice and lip-sync have to stop.
  const bool shown_before = message_shown;
  bool page_advanced = false;
  bool may_run = false;
  if (r == 0 && message_shown) {
    // A scene without an event row, or a message without a number, has no
    // read mark.
    if (read_tracking && read_row >= 0 && read_row < kReadRows && shown_message >= 0 &&
        shown_message < kReadMessages)
      MarkMessageRead(read_row, shown_message);
    // Reached once per message, since message_shown is cleared just below; a later 0 from the page
    // test adds no second entry.
    AddBacklogEntry();
    if (shown_message >= last_message_number) read_skip_hold = false;
    widgets.SetLineRead(true);
  }
  if (r >= 0) {
    page_advanced = true;
    message_shown = false;
  }
  // From here on may_run is only ever taken away: by the script's end, by a presented message or
  // by a state that blocks presenting.
  if (!message_shown) may_run = true;
  // 8.9
  if (requests.close_talk) {
    requests.close_talk = false;
    widgets.CloseWindow();
  }
  if (requests.close_place_name) {
    requests.close_place_name = false;
    widgets.ClosePlaceName();
  }
  if (requests.close_all) {
    requests.close_all = false;
    widgets.CloseWindow();
    widgets.ClosePlaceName();
    widgets.HideModeIndicator();
  }
  // 8.10
  if (requests.name_display != -1) {
    // -1 means no request, 0 hides the names and any other value shows them.
    names_shown = requests.name_display != 0;
    widgets.SetNameVisible(names_shown);
    requests.name_display = -1;
  }
  // 8.11
  ServeVisualRequests();
  // The time is cut to whole frames: at 12.7 the queues are served for 12.
  ServeTimedQueues(static_cast<int32_t>(message_time));
  // 8.12 A wait for idle ends once nothing on screen or in the queues is
  // still to be served.
  if (wait_counter == 0) {
    const bool busy = !end_fade.IsIdle() || !script_fade.IsIdle() || requests.message.pending ||
                      AnyTimedEntry() || CountPortraitRequests() > 0 || requests.background.pending ||
                      CountPendingSe() > 0 || CountPendingMusic() > 0;
    // 0 is the wait for idle and -1 no wait at all.
    if (!busy) wait_counter = -1;
  }
  // 8.13 The fast-forward: a page that ended (or skipping) applies what
  // its message still had queued at once.
  const bool skipping = skip_mode || (read_skip_mode && (widgets.IsLineRead() || !read_skip_hold));
  // An ended page flushes the queues even during a script fade; skipping alone has to wait until
  // that fade is idle.
  if (page_advanced || (skipping && script_fade.IsIdle())) {
    ServeTimedQueues(-1);
    if (shown_before) StopLipSyncAndVoice();
    // Queue times count from the start of a message, so the clock restarts for the next one.
    message_time = 0.0f;
    ClearExpressionQueue();
    ClearPoseQueue();
    ClearPoseClipQueue();
    ClearEffectQueue();
    wait_counter = -1;
  }
  // 8.14
  ServeAfterFastForward();
  // 8.15
  if (requests.ending) {
    ClearEndingRequest();
    FadeOutAllSounds(kAdvSoundFadeSteps);
    *tail = false;
    return kAdvEndingAsked;
  }
  // 8.16, 8.17
  if (IsScriptEnded()) {
    may_run = false;
    // end_fade_started lets the fade begin once; without it each further frame would restart it
    // and the scene would never report its end.
    if (fade_at_end && !end_fade_started) {
      end_fade.FadeOut(kEndFadeFrames, 1.0f);
      FadeOutAllSounds(kAdvSoundFadeSteps);
      widgets.CloseWindow();
      end_fade_started = true;
    }
  } else if (mode != kModeBlankArm && end_fade.IsIdle() && mode <= kLastPresentingMode &&
             !widgets.IsWindowHiddenByPlayer() && !IsColorFadeActive()) {
    // A blank armed earlier in this frame fails the test above, so its message stays pending until
    // the blank is over.
    if (requests.message.pending) {
      PresentMessage();
      may_run = false;
    }
    last_command = -1;
  } else {
    may_run = false;
  }
  // 8.18
  if (IsScriptEnded()) {
    // Holds the end back until the fade is idle and no stopped sound, or music that must finish,
    // is still sounding.
    if ((!fade_at_end || end_fade.IsIdle()) && !sound_fading) return kAdvScriptEnded;
  } else if (may_run) {
    RunCommands();
  }
  return kAdvRunning;
}

// Takes two frames from idle: the first call turns drawing on and leaves the message pending, the
// second shows it.
void AdvPlayer::PresentMessage() {
  if (mode == kModeIdle) {
    // The page comes on the next frame, once drawing is on.
    mode = kModeTalking;
    EnableWidgetDrawing();
    if (!widgets.IsModeIndicatorShown()) {
      if (auto_mode)
        widgets.ShowAutoIndicator();
      else if (skip_mode)
        widgets.ShowSkipIndicator();
      else if (read_skip_mode)
        widgets.ShowReadSkipIndicator();
    }
    return;
  }
  read_skip_hold = true;
  // Must precede QueueVoice, which drops the voice when skipping: that test reads the line's read
  // mark, and SetPage is what sets it for the new message.
  widgets.SetPage(*this);
  shown_message = requests.message.number;
  QueueVoice(requests.message.voice, requests.message.row, requests.message.targets[0],
             requests.message.targets[1], false);
  requests.message.pending = false;
  message_shown = true;
}
