/*
 * Runs one message window at a time as a state machine shared by five kinds. A new text or an
 * opening waits in g_requests; MoveMessageWin applies it, runs the handler that kStepTable holds
 * for the current kind and step, then the kind's after-step, which animates the frame and fades
 * the text. DrawMessageWin picks the kind's draw from the same g_state. A window goes from set-up
 * through its in clip to input and its out clip; turning a page goes back to set-up without
 * replaying the frame's in clip.
 */
#include "ui/windows/message_window.h"

#include <algorithm>
#include <cstdint>

#include "game/session_state.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/frame_time.h"
#include "system/vector_math.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/widgets/general_ui.h"

namespace {

// Menu button bits the window reads.
constexpr uint32_t kBack = 0x2;
constexpr uint32_t kRight = 0x8;
constexpr uint32_t kLeft = 0x20;
constexpr uint32_t kPreviousPage = 0x40;
constexpr uint32_t kNextPage = 0x80;
constexpr uint32_t kCancel = 0x200;
constexpr uint32_t kDecide = 0x400;
// Decide also turns forward, so pressing it repeatedly reads the pages through and, on the last
// one, closes the window.
constexpr uint32_t kTurnNext = kDecide | kNextPage | kRight;
constexpr uint32_t kTurnPrevious = kPreviousPage | kLeft;
constexpr uint32_t kClose = kCancel | kBack;
constexpr uint32_t kChoose = kDecide | kCancel;

constexpr float kStickThreshold = 0.7f;
// Added once per move and not scaled by frame time: a text fades in over about ten calls.
constexpr float kAlphaStep = 0.1f;
// Arrows step at a fixed rate, whatever the game's time scale.
constexpr float kArrowStep = 1.0f;
// Window C measures the first eight lines of its text.
constexpr int kMeasuredLines = 8;

constexpr uint32_t kPagedFlagsA = 0x80000008u;  // left, vertically centred
constexpr uint32_t kPagedFlagsB = 0x80000000u;  // left, top
constexpr uint32_t kCentredFlags = 0x8000000Au;

// Pointer rectangles: page arrows on screen 8, the two answers on 13.
constexpr int32_t kPageScreen = 8;
constexpr const char* kPageRects[] = {"page_l", "page_r"};
constexpr int32_t kAnswerScreen = 13;
// The index runs opposite to the answer: entry 0 is yes, answer 1, and entry 1 is no, answer 0.
constexpr const char* kAnswerRects[] = {"sel2_yes", "sel2_no"};

// Clips of the frames.
constexpr int kClipIn = 0, kClipLoop = 1, kClipOut = 2;
// Clips of window C's buttons.
constexpr int kButtonIn = 3, kButtonCurrent = 4, kButtonOther = 5, kButtonChosen = 6, kButtonOut = 7;
// Clips of the arrows.
constexpr int kArrowIn = 0, kArrowLoop = 1, kArrowTurned = 2, kArrowOut = 3;
// Models of window C.
constexpr int kFrameModel = 0, kYesButton = 1, kNoButton = 2;

// Entry i is the layout of g_widgets[i], since BindMessageWin pairs the two by index.
constexpr const char* kLayouts[kMessageWinWidgetCount] = {
    "NOTIFY_WIN_A", "NOTIFY_WIN_B", "NOTIFY_WIN_C", "CUR_LENGTH", "CUR_WIDTH", "CUR_R", "CUR_L",
};

GeneralUI<1, 3> g_frame_a;
GeneralUI<1, 3> g_frame_b;
GeneralUI<3, 8> g_frame_c;
GeneralUI<1, 10> g_cur_length;
GeneralUI<1, 10> g_cur_width;
GeneralUI<1, 4> g_right_arrow;
GeneralUI<1, 4> g_left_arrow;

GeneralUIBase* const g_widgets[kMessageWinWidgetCount] = {
    &g_frame_a, &g_frame_b, &g_frame_c, &g_cur_length, &g_cur_width, &g_right_arrow, &g_left_arrow,
};
// The frame of each window number (kinds 3 and 4 use window C).
GeneralUIBase* const g_frames[3] = {&g_frame_a, &g_frame_b, &g_frame_c};

using Handler = bool (*)();
using Interaction = void (*)();

// The values are the columns of kStepTable, so a new or reordered step changes every row and the
// factor 5 in MoveMessageWin.
enum Step : int32_t { kClosed = 0, kSetUp = 1, kWaitIn = 2, kInteractive = 3, kClosing = 4 };

struct WindowState {
  int32_t kind = 0;
  int32_t window = 0;
  int32_t step = kClosed;
  // While a question takes input this holds the answer pointed at, so it is final only once the
  // window has closed.
  int32_t answer = -1;
  int32_t default_choice = 1;
  int32_t page = 0;
  int32_t page_count = 0;
  // Either the caller's array, which is not copied, or single_page below. The pointer is kept
  // after closing, so an opening without a new text reads the old pages again.
  const char* const* pages = nullptr;
  // SetMessageWinText's page, and the empty page that stands in for
  // missing ones.
  const char* single_page[1] = {nullptr};
  int32_t lines = 0;
  float text_alpha = 0.0f;
  float alpha_step = kAlphaStep;
  bool page_turned = false;
  bool close_request = false;
  bool lead_voice = false;
  uint8_t saved_click_mask = 0;
  // What the interactive step of a question or notice calls: Choose or Acknowledge first, then
  // ChosenWait. ButtonFinish clears it, which AcknowledgeStep relies on to start the next notice
  // afresh.
  Interaction interaction = nullptr;
};

// What the screens asked for since the last MoveMessageWin.
struct Requests {
  // Tells a queued null text or array, which shows an empty page, from no text request at all.
  bool text = false;
  bool single = false;  // SetMessageWinText's page, else the caller's pages
  const char* single_page = nullptr;
  const char* const* pages = nullptr;
  int32_t page_count = 0;
  bool open = false;
  int32_t kind = 0;
};

WindowState g_state;
Requests g_requests;

GeneralUIBase& Window() { return *g_frames[g_state.window]; }

// Gives an empty string, never null, for a missing array, a null entry or an index out of range.
// The last happens after a wait message ends, when WaitOut has moved page on to page_count.
const char* PageText() {
  const WindowState& s = g_state;
  if (s.pages == nullptr || s.page < 0 || s.page >= s.page_count) return "";
  const char* text = s.pages[s.page];
  return text != nullptr ? text : "";
}

// Leaves page_count at 1 or more, so the last index below cannot become -1. An open window on page
// 4 that is given two pages moves to page 1; a closed one needs no change, as ApplyOpen starts at
// page 0.
void SetPages(const char* const* pages, int count) {
  WindowState& s = g_state;
  if (pages == nullptr || count < 1) {
    s.single_page[0] = "";
    s.pages = s.single_page;
    s.page_count = 1;
  } else {
    s.pages = pages;
    s.page_count = count;
  }
  // An open window given fewer pages than the one it shows shows the last
  // of them.
  if (s.step != kClosed && s.page >= s.page_count) s.page = s.page_count - 1;
}

int LineBreaks(const char* text) {
  int breaks = 0;
  MeasureTextLines(text, nullptr, &breaks);
  return breaks;
}

// The questions, notices and paged windows keep their base size for one
// and two lines; a wait message grows from the second line.
void CountLines() {
  const int breaks = LineBreaks(PageText());
  // A text with two breaks counts as 2 lines in a question and 3 in a wait message, so
  // FrameAfterStep moves the edges by 12 and 24 units.
  g_state.lines = g_state.kind == kMessageWinWait ? breaks + 1 : std::max(breaks, 1);
}

// Called as soon as the closing input is taken, while the out clips still have to run. A wait
// message does not change the mask and does not call this.
void RestoreClickMask() { SetPointerClickMasked(g_state.saved_click_mask); }

// ------------------------------------------------------------ opening

void ApplyOpen(int kind) {
  // close_request, default_choice and lead_voice are left alone, because the screen may have set
  // them before this opening took effect.
  WindowState& s = g_state;
  s.kind = kind;
  // Has to come before the Play below, because Window() looks the frame up by this number.
  s.window = kind >= kMessageWinYesNo ? kMessageWinFrameC : kind;
  s.step = kSetUp;
  s.answer = -1;
  s.page = 0;
  s.text_alpha = 0.0f;
  s.alpha_step = kAlphaStep;
  Window().Play(0, kClipIn, false, true);
  s.page_turned = false;
  for (GeneralUIBase* w : g_widgets) {
    for (int i = 0; i < w->GetModelCount(); ++i) w->SetVisible(i, false);
  }
  switch (kind) {
    case kMessageWinPaged:
    case kMessageWinPagedB:
      PlaySeWndOpen(nullptr, 0);
      break;
    case kMessageWinYesNo:
    case kMessageWinNotice:
      PlaySeSet(nullptr, 0);
      break;
    default:
      break;
  }
  // Every kind keeps the mask it found, so that closing gives that back
  // even where the window did not change it.
  s.saved_click_mask = IsPointerClickMasked();
  if (kind == kMessageWinPagedB || kind == kMessageWinYesNo) SetPointerClickMasked(1);
  if (kind == kMessageWinNotice) SetPointerClickMasked(0);
}

void ApplyRequests() {
  Requests& r = g_requests;
  if (r.text && r.single) {
    g_state.single_page[0] = r.single_page;
    SetPages(g_state.single_page, 1);
  } else if (r.text) {
    SetPages(r.pages, r.page_count);
  }
  // Runs after the text is in place and before the step handler, so the set-up counts the lines of
  // the new text.
  if (r.open) ApplyOpen(r.kind);
  r = Requests{};
}

// ------------------------------------------------------------ shared steps

bool StepNone() { return false; }

// The edges move apart by equal amounts: with lines at 3, grow is (3 - 1) * 12 = 24, added at j_up
// and subtracted at j_down. The sign of alpha_step decides whether the text fades in or out, and
// the clamp holds it at either end.
void FrameAfterStep() {
  WindowState& s = g_state;
  GeneralUIBase& frame = Window();
  frame.Update(GetScaledFrameTime());
  const float grow = static_cast<float>(s.lines - 1) * kMessageWinLineStep;
  frame.OffsetBone(0, "j_up", 0.0f, grow, 0.0f);
  frame.OffsetBone(0, "j_down", 0.0f, -grow, 0.0f);
  s.text_alpha = std::clamp(s.text_alpha + s.alpha_step, 0.0f, 1.0f);
}

bool FrameAfterStepOnly() {
  FrameAfterStep();
  return true;
}

void DrawPageText(const char* bone, uint32_t flags, bool squeeze) {
  SelectFont(0);
  GeneralUIBase& frame = Window();
  Float4 position = frame.GetBonePosition(0, bone, true);
  ProjectWithUiCamera(&position, &position);
  Float4 scale = frame.GetBoneScale(0, bone);
  const char* text = PageText();
  if (squeeze) {
    const float widest = MeasureWidestLine(text, kMeasuredLines, scale.x);
    // Only the width shrinks: a widest line of 650 at scale.x 1.0 is multiplied by 520 / 650, so
    // scale.x becomes 0.8 and scale.y stays.
    if (widest > kMessageWinMaxLineWidth) scale.x *= kMessageWinMaxLineWidth / widest;
  }
  DrawTextAt(text, position.x, position.y, 1.0f, 1.0f, 1.0f, g_state.text_alpha, scale.x, scale.y, flags,
             0.0f, kKeepSpacing, kKeepSpacing);
}

// ------------------------------------------------------------ paged kinds

void ClosePaged() {
  WindowState& s = g_state;
  Window().Play(0, kClipOut, false, false);
  g_right_arrow.Play(0, kArrowOut, false, false);
  g_left_arrow.Play(0, kArrowOut, false, false);
  // PageSetUp left this positive, so the negation makes the text fade out.
  s.alpha_step = -s.alpha_step;
  s.step = kClosing;
  PlaySeWndClose(nullptr, 0);
}

// Runs on opening and again after each page turn, so the new page's lines are counted anew and its
// text fades in from zero.
bool PageSetUp() {
  WindowState& s = g_state;
  s.text_alpha = 0.0f;
  s.alpha_step = kAlphaStep;
  CountLines();
  s.step = kWaitIn;
  Window().SetVisible(0, true);
  g_right_arrow.SetVisible(0, false);
  g_left_arrow.SetVisible(0, false);
  // Of three pages, the first shows the right arrow, the second both and the last the left one.
  if (s.page > 0) g_left_arrow.SetVisible(0, true);
  if (s.page < s.page_count - 1) {
    g_right_arrow.SetVisible(0, true);
    // After a turn the arrow may still be playing its turned clip, which the in clip would cut
    // short.
    if (!s.page_turned) g_right_arrow.Play(0, kArrowIn, false, true);
  }
  return true;
}

bool PagedWaitIn() {
  WindowState& s = g_state;
  if (s.page_turned) {
    s.step = kInteractive;
  } else if (Window().IsClipEnded(0)) {
    Window().Play(0, kClipLoop, true, false);
    s.step = kInteractive;
  }
  return true;
}

void TurnPage(GeneralUIBase& arrow) {
  WindowState& s = g_state;
  s.step = kSetUp;
  s.page_turned = true;
  arrow.Play(0, kArrowTurned, false, false);
  PlaySeWndPage(nullptr, 0);
}

bool PageInput() {
  WindowState& s = g_state;
  uint32_t pressed = GetMenuButtonsPressed();
  const int32_t click = PointerHitClick(kPageScreen, kPageRects, 2, nullptr);
  // A close request replaces the pointer's clicks. It stays set until PagedWaitOut, so if a page
  // turn wins this frame, the request is tried again once the next page takes input.
  if (s.close_request) {
    pressed |= kCancel;
  } else {
    if (click == 0) pressed |= kPreviousPage;
    if (click == 1) pressed |= kNextPage;
  }
  if (pressed == 0) return true;
  // The stick only adds a direction to a frame with a press of its own.
  if (!GetMenuStickLock()) {
    Float4 stick{};
    GetMenuStick(&stick, 0);
    if (stick.x < -kStickThreshold) pressed |= kLeft;
    if (stick.x > kStickThreshold) pressed |= kRight;
  }
  // Forward beats back, and back beats close, when one frame holds several of them.
  if ((pressed & kTurnNext) != 0) {
    if (s.page + 1 >= s.page_count) {
      s.page = s.page_count - 1;
      ClosePaged();
      RestoreClickMask();
    } else {
      ++s.page;
      TurnPage(g_right_arrow);
    }
  } else if ((pressed & kTurnPrevious) != 0) {
    if (s.page > 0) {
      --s.page;
      TurnPage(g_left_arrow);
    }
  } else if ((pressed & kClose) != 0) {
    ClosePaged();
    RestoreClickMask();
  }
  return true;
}

bool PagedWaitOut() {
  WindowState& s = g_state;
  if (Window().IsClipEnded(0)) {
    Window().SetVisible(0, false);
    g_right_arrow.SetVisible(0, false);
    g_left_arrow.SetVisible(0, false);
    s.step = kClosed;
    s.close_request = false;
  }
  return true;
}

void StepArrow(GeneralUIBase& arrow, const char* bone) {
  if (arrow.IsClipEnded(0)) arrow.Play(0, kArrowLoop, true, false);
  arrow.Update(kArrowStep);
  arrow.AttachModelToWidget(&Window(), 0, bone, 0);
}

// FrameAfterStep has to run first: it updates the frame whose bones are offset here and to which
// the arrows are then attached.
bool PagedAfterStep() {
  FrameAfterStep();
  const float grow = static_cast<float>(g_state.lines - 1) * kMessageWinLineStep;
  Window().OffsetBone(0, "j_main", 0.0f, grow, 0.0f);
  Window().OffsetBone(0, "font_00", 0.0f, grow, 0.0f);
  StepArrow(g_right_arrow, "j_r");
  StepArrow(g_left_arrow, "j_l");
  return true;
}

void DrawPaged(uint32_t flags) {
  Window().Draw();
  g_right_arrow.Draw();
  g_left_arrow.Draw();
  DrawPageText("font_00", flags, false);
}

bool DrawPagedA() {
  DrawPaged(kPagedFlagsA);
  return true;
}

bool DrawPagedB() {
  DrawPaged(kPagedFlagsB);
  return true;
}

// ------------------------------------------------------------ window C

void Highlight(int choice) {
  g_frame_c.Play(kYesButton, choice == 1 ? kButtonCurrent : kButtonOther, true, false);
  g_frame_c.Play(kNoButton, choice == 0 ? kButtonCurrent : kButtonOther, true, false);
}

// Holds the window until the chosen button's clip has ended, then starts the out clips;
// ButtonFinish waits for the frame's.
void ChosenWait() {
  WindowState& s = g_state;
  if (!g_frame_c.IsClipEnded(s.answer == 1 ? kYesButton : kNoButton)) return;
  g_frame_c.Play(kFrameModel, kClipOut, false, false);
  g_frame_c.Play(kYesButton, kButtonOut, false, false);
  g_frame_c.Play(kNoButton, kButtonOut, false, false);
  s.step = kClosing;
}

void Choose() {
  WindowState& s = g_state;
  uint32_t pressed = GetMenuButtonsPressed();
  // A close request acts as cancel, so a question closed by the program answers no.
  if (s.close_request) pressed |= kCancel;
  const int32_t hover = PointerHitMove(kAnswerScreen, kAnswerRects, 2, nullptr);
  const int32_t click = PointerHitClick(kAnswerScreen, kAnswerRects, 2, nullptr);
  if (click >= 0) pressed |= kDecide;
  // Moving onto an answer only points at it: a click in that frame waits.
  if (hover >= 0) {
    const int choice = hover == 0 ? 1 : 0;
    // Without this test, a pointer moving within one button would restart the clips and the sound
    // each time.
    if (choice != s.answer) {
      s.answer = choice;
      Highlight(s.answer);
      PlaySeCursor(nullptr, 0);
    }
    return;
  }
  if (pressed == 0) return;
  // With two answers, left and right do the same: 1 - 0 = 1 and 1 - 1 = 0. A decide pressed in the
  // same frame is dropped.
  if ((pressed & (kLeft | kRight)) != 0) {
    s.answer = 1 - s.answer;
    Highlight(s.answer);
    PlaySeCursor(nullptr, 0);
    return;
  }
  if ((pressed & kChoose) == 0) return;
  // Cancel wins over a decide in the same frame.
  if ((pressed & kCancel) != 0) {
    s.answer = 0;
    g_frame_c.Play(kYesButton, kButtonOther, true, false);
  }
  g_frame_c.Play(s.answer == 1 ? kYesButton : kNoButton, kButtonChosen, false, false);
  // From the next move on ChosenWait runs in place of Choose, so the answer can no longer change.
  s.interaction = &ChosenWait;
  if (s.answer == 0) {
    PlaySeCancel(nullptr, 0);
    PlayDeclineVoice(s.lead_voice);
  } else {
    PlaySysScreenChange();
    PlayConfirmVoice(s.lead_voice);
  }
  RestoreClickMask();
}

void Acknowledge() {
  WindowState& s = g_state;
  uint32_t pressed = GetMenuButtonsPressed();
  if (s.close_request) pressed |= kChoose;
  if ((pressed & kChoose) == 0) return;
  g_frame_c.Play(kYesButton, kButtonChosen, false, false);
  // Points ChosenWait at the yes button, the only one a notice shows.
  s.answer = 1;
  s.interaction = &ChosenWait;
  PlaySysScreenChange();
  PlayRandomCharaVoiceLine(1);
  RestoreClickMask();
}

bool ButtonSetUp() {
  for (int i = 0; i < g_frame_c.GetModelCount(); ++i) g_frame_c.SetVisible(i, true);
  // Has to stay paired with the swap in ButtonFinish; an unmatched one would leave the next window
  // C with the textures exchanged.
  g_frame_c.SwapTextures(kNoButton, 2, 3);
  g_frame_c.Play(kFrameModel, kClipIn, false, false);
  g_frame_c.Play(kYesButton, kButtonIn, false, true);
  g_frame_c.Play(kNoButton, kButtonIn, false, true);
  g_state.step = kWaitIn;
  CountLines();
  return true;
}

// Reuses the question's set-up, then keeps only the yes button. It is attached once here, while
// YesNoAfterStep renews a question's attachments every frame.
bool NoticeSetUp() {
  ButtonSetUp();
  g_frame_c.SetVisible(kNoButton, false);
  g_frame_c.AttachModelToBoneName(kFrameModel, "j_cur_01", kYesButton);
  return true;
}

bool ButtonWaitIn() {
  if (g_frame_c.IsClipEnded(kFrameModel)) {
    g_frame_c.Play(kFrameModel, kClipLoop, true, false);
    Highlight(g_state.default_choice);
    g_state.step = kInteractive;
  }
  return true;
}

bool ChoiceStep() {
  WindowState& s = g_state;
  // ApplyOpen set -1, so this is true on the first interactive frame alone: the default is taken
  // once and later cursor moves are kept.
  if (s.answer < 0) {
    s.answer = s.default_choice;
    s.interaction = &Choose;
  }
  if (s.interaction != nullptr) s.interaction();
  return true;
}

bool AcknowledgeStep() {
  WindowState& s = g_state;
  if (s.interaction == nullptr) s.interaction = &Acknowledge;
  s.interaction();
  return true;
}

bool ButtonFinish() {
  WindowState& s = g_state;
  if (g_frame_c.IsClipEnded(kFrameModel)) {
    for (int i = 0; i < g_frame_c.GetModelCount(); ++i) g_frame_c.SetVisible(i, false);
    s.step = kClosed;
    // Undoes the set-up's swap.
    g_frame_c.SwapTextures(kNoButton, 2, 3);
    s.interaction = nullptr;
    // These three serve one question or notice. Paged and wait windows clear just the close
    // request, so a default or voice choice set earlier lasts until the next question or notice
    // ends.
    s.close_request = false;
    s.lead_voice = false;
    s.default_choice = 1;
  }
  return true;
}

bool NoticeFinish() {
  ButtonFinish();
  // A notice leaves no answer.
  g_state.answer = -1;
  return true;
}

bool YesNoAfterStep() {
  FrameAfterStep();
  g_frame_c.AttachModelToBoneName(kFrameModel, "j_cur_00", kYesButton);
  g_frame_c.AttachModelToBoneName(kFrameModel, "j_cur_02", kNoButton);
  return true;
}

bool DrawCentred() {
  g_frame_c.Draw();
  DrawPageText("font_01", kCentredFlags, true);
  return true;
}

bool DrawNotice() {
  // The yes button wears the notice's label for this draw only.
  g_frame_c.SwapTextures(kYesButton, 2, 4);
  DrawCentred();
  // Swapped back at once because questions draw the same model with its own label.
  g_frame_c.SwapTextures(kYesButton, 4, 2);
  return true;
}

// ------------------------------------------------------------ wait kind

bool WaitSetUp() {
  WindowState& s = g_state;
  g_frame_c.SetVisible(kFrameModel, true);
  g_frame_c.Play(kFrameModel, kClipIn, false, false);
  s.text_alpha = 0.0f;
  s.alpha_step = kAlphaStep;
  CountLines();
  s.step = kWaitIn;
  return true;
}

bool WaitWaitIn() {
  if (g_frame_c.IsClipEnded(kFrameModel)) {
    g_frame_c.Play(kFrameModel, kClipLoop, true, false);
    g_state.step = kInteractive;
  }
  return true;
}

bool WaitForClose() {
  WindowState& s = g_state;
  if (s.close_request) {
    g_frame_c.Play(kFrameModel, kClipOut, false, false);
    s.step = kClosing;
    s.alpha_step = -s.alpha_step;
    PlaySeWndClose(nullptr, 0);
  }
  return true;
}

bool WaitOut() {
  WindowState& s = g_state;
  if (g_frame_c.IsClipEnded(kFrameModel)) {
    // With two pages, the first close makes page 1 and goes back to set-up; the second makes it 2
    // and closes. Clearing close_request below keeps one request from ending both.
    ++s.page;
    // Each further page is a wait message of its own.
    s.step = s.page < s.page_count ? kSetUp : kClosed;
    s.close_request = false;
  }
  return true;
}

// ------------------------------------------------------------ tables

constexpr Handler kStepTable[kMessageWinKinds * 5] = {
    &StepNone, &PageSetUp,   &PagedWaitIn,  &PageInput,       &PagedWaitOut,  // 0
    &StepNone, &PageSetUp,   &PagedWaitIn,  &PageInput,       &PagedWaitOut,  // 1
    &StepNone, &ButtonSetUp, &ButtonWaitIn, &ChoiceStep,      &ButtonFinish,  // 2
    &StepNone, &NoticeSetUp, &ButtonWaitIn, &AcknowledgeStep, &NoticeFinish,  // 3
    &StepNone, &WaitSetUp,   &WaitWaitIn,   &WaitForClose,    &WaitOut,       // 4
};
// Indexed by kind alone and run when the step handler returns true, which every handler but
// StepNone does.
constexpr Handler kAfterStepTable[kMessageWinKinds] = {
    &PagedAfterStep, &PagedAfterStep, &YesNoAfterStep, &FrameAfterStepOnly, &FrameAfterStepOnly,
};
constexpr Handler kDrawTable[kMessageWinKinds] = {
    &DrawPagedA, &DrawPagedB, &DrawCentred, &DrawNotice, &DrawCentred,
};

}  // namespace

// ------------------------------------------------------------ screen calls

void OpenMessageWin(int kind) {
  // The kind later indexes the handler tables, so it has to be in range here.
  if (kind < 0 || kind >= kMessageWinKinds) return;
  if (g_state.step != kClosed || g_requests.open) return;
  g_requests.open = true;
  g_requests.kind = kind;
}

void SetMessageWinText(const char* text) {
  g_requests.text = true;
  g_requests.single = true;
  g_requests.single_page = text;
}

void SetMessageWinPages(const char* const* pages, int count) {
  g_requests.text = true;
  g_requests.single = false;
  g_requests.pages = pages;
  g_requests.page_count = count;
}

void SetMessageWinDefault(bool yes) { g_state.default_choice = yes ? 1 : 0; }

void SetMessageWinLeadVoice() { g_state.lead_voice = true; }

void CloseWaitMessage() { g_state.close_request = true; }

// A queued opening counts as open, so a screen that opens a window and polls in the same frame
// does not take it for finished.
bool IsMessageWinClosed() { return g_state.step == kClosed && !g_requests.open; }

// Hides the previous window's answer as soon as an opening is queued; until then it stays readable
// after closing.
int GetMessageWinAnswer() { return g_requests.open ? -1 : g_state.answer; }

int GetMessageWinPage() { return g_requests.open ? 0 : g_state.page; }
const char* GetMessageWinPageText() { return g_requests.open || IsMessageWinClosed() ? "" : PageText(); }

// ------------------------------------------------------------ the system

void BindMessageWin(const CatAssetInfo* package) {
  for (int i = 0; i < kMessageWinWidgetCount; ++i) g_widgets[i]->Bind(package, kLayouts[i], true);
}

void ReleaseMessageWin() {
  for (GeneralUIBase* w : g_widgets) w->Release();
  // Without its widgets no window can show: what was open or asked for is
  // dropped, and the next binding starts as the program does.
  g_state = WindowState{};
  g_requests = Requests{};
}

// The table row is the kind and the column the step: an interactive question gives 2 * 5 + 3 = 13,
// ChoiceStep. The after-step still runs in the frame where a handler closes the window.
void MoveMessageWin() {
  ApplyRequests();
  const WindowState& s = g_state;
  if (kStepTable[s.kind * 5 + s.step]()) kAfterStepTable[s.kind]();
}

void DrawMessageWin() {
  if (g_state.step == kClosed) return;
  kDrawTable[g_state.kind]();
}

float MeasureWidestLine(const char* text, int n, float scale) {
  // Rejecting n below 1 also keeps the range given to max_element from being empty.
  if (text == nullptr || n < 1) return 0.0f;
  // The text layer writes a width for every line it holds: the buffer
  // takes them all, and only the first n count.
  float widths[kMaxTextLines] = {};
  MeasureText(text, widths, nullptr, scale, scale);
  const int counted = std::min(n, kMaxTextLines);
  return std::max(0.0f, *std::max_element(widths, widths + counted));
}

GeneralUIBase* GetMessageWinWidget(int which) {
  return which >= 0 && which < kMessageWinWidgetCount ? g_widgets[which] : nullptr;
}
