#pragma once
// The system message window: the one window every screen speaks through.
// Kinds 0 and 1 show paged text with page arrows (the tutorials), 2 asks
// yes or no, 3 shows a notice with one acknowledge button and 4 a wait
// message that the program closes itself. A screen sets the text (or the
// pages), optionally the default choice and the lead voice, opens a kind,
// polls IsMessageWinClosed once a frame and then reads the answer (1 yes,
// 0 no, -1 none). Only one window shows at a time: opening while one is
// open is ignored.
//
// The window is drawn with seven multi-model widgets bound to layouts of
// the common UI package: "NOTIFY_WIN_A" and "NOTIFY_WIN_B" (frames of
// kinds 0 and 1), "NOTIFY_WIN_C" (frame, yes or notice button, no button
// of kinds 2 to 4), the page arrows "CUR_R" and "CUR_L", and "CUR_LENGTH"
// and "CUR_WIDTH", which are bound but never shown. Its text is drawn with
// font 0 at the projected point of a bone of the frame: "font_00" in the
// paged windows, "font_01" in window C, scaled as that bone is.
//
// Lifecycle: BindMessageWin once the common package is built (the common
// UI holder's Bind), MoveMessageWin and DrawMessageWin every frame,
// ReleaseMessageWin before the package goes (the holder's Release), which
// also closes a window left open.
//
// Threads: MoveMessageWin runs on MainThread in the system task's second
// update pass and DrawMessageWin on DispThread in its second post-draw
// pass, both under the render lock, so they never overlap. The screen
// calls below run on MainThread from update callbacks, while DispThread
// may be drawing: they touch nothing the draw reads. A new text and an
// opening are queued and take effect at the start of the next
// MoveMessageWin, so a draw never sees a half-set window; the default
// choice, the lead voice and the close request are read by MoveMessageWin
// alone, and the getters read what MoveMessageWin wrote, both on
// MainThread. Bind and Release run where no frame draws.
class GeneralUIBase;
struct CatAssetInfo;

enum MessageWinKind : int {
  kMessageWinPaged = 0,
  kMessageWinPagedB = 1,
  kMessageWinYesNo = 2,
  kMessageWinNotice = 3,
  kMessageWinWait = 4,
};
inline constexpr int kMessageWinKinds = 5;

// The widgets, in the order BindMessageWin binds them.
enum MessageWinWidget : int {
  kMessageWinFrameA = 0,
  kMessageWinFrameB = 1,
  kMessageWinFrameC = 2,
  kMessageWinCurLength = 3,
  kMessageWinCurWidth = 4,
  kMessageWinRightArrow = 5,
  kMessageWinLeftArrow = 6,
  kMessageWinWidgetCount = 7,
};

// Lines wider than this (layout units) are squeezed to it in window C.
inline constexpr float kMessageWinMaxLineWidth = 520.0f;
// The frame's edges move this far per line beyond the base size.
inline constexpr float kMessageWinLineStep = 12.0f;

// ------------------------------------------------------------ screen calls

// Opens a window of that kind. Ignored while a window is open (or an
// opening is queued) and for a kind outside 0..4.
void OpenMessageWin(int kind);
// One page. While a window is open it replaces the text shown.
void SetMessageWinText(const char* text);
// Several pages; the array and the texts are the caller's and must live
// until the window has closed. A null array or a count below 1 shows one
// empty page, and so does a null text.
void SetMessageWinPages(const char* const* pages, int count);
// Where the yes/no cursor starts: yes when true. Back to yes whenever a
// question or a notice ends.
void SetMessageWinDefault(bool yes);
// The next answer is voiced by the lead character (party member 0).
void SetMessageWinLeadVoice();
// Ends a wait message (one page per request), or cancels the next window
// once it takes input when none is open.
void CloseWaitMessage();
// True while no window is open or queued.
bool IsMessageWinClosed();
// 1 yes, 0 no, -1 none.
int GetMessageWinAnswer();
// The index of the page shown.
int GetMessageWinPage();
// The text of the page shown; empty while no window shows.
const char* GetMessageWinPageText();

// ------------------------------------------------------------ the system

// Binds the seven widgets to their layouts in the package, all visible.
void BindMessageWin(const CatAssetInfo* package);
void ReleaseMessageWin();
// The window's step and draw, once a frame.
void MoveMessageWin();
void DrawMessageWin();

// The widest of the first n lines of the text at that scale, measured with
// the selected font as it draws; 0 for a null text or n below 1.
float MeasureWidestLine(const char* text, int n, float scale);

// One of the widgets (MessageWinWidget); null outside them. For the owners'
// tests and tools: the window itself drives them.
GeneralUIBase* GetMessageWinWidget(int which);
