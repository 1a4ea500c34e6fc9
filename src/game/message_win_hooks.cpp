/*
 * Keeps the message window's call table with null entries replaced by do-nothing functions, so
 * callers can call through it without testing for null.
 */
#include "game/message_win_hooks.h"

namespace {

void NoText(const char*) {}
void NoPages(const char* const*, int) {}
void NoDefault(bool) {}
void Nothing() {}
void NoOpen(int) {}
bool Closed() { return true; }
int NoAnswer() { return -1; }
int FirstPage() { return 0; }

constexpr MessageWinHooks kNoMessageWin{
    .set_text = &NoText,
    .set_pages = &NoPages,
    .set_default = &NoDefault,
    .set_lead_voice = &Nothing,
    .open = &NoOpen,
    .close_wait = &Nothing,
    .is_closed = &Closed,
    .get_answer = &NoAnswer,
    .get_page = &FirstPage,
};
// Starts with the fallbacks, so the table works before SetMessageWinHooks has run.
MessageWinHooks g_message_win = kNoMessageWin;

template <class F>
void Fill(F* entry, F fallback) {
  if (*entry == nullptr) *entry = fallback;
}

}  // namespace

void SetMessageWinHooks(const MessageWinHooks* hooks) {
  // The table is copied, so the caller's need not outlive the call. A hook added to the struct
  // needs its own Fill line below.
  g_message_win = hooks != nullptr ? *hooks : kNoMessageWin;
  MessageWinHooks& h = g_message_win;
  Fill(&h.set_text, &NoText);
  Fill(&h.set_pages, &NoPages);
  Fill(&h.set_default, &NoDefault);
  Fill(&h.set_lead_voice, &Nothing);
  Fill(&h.open, &NoOpen);
  Fill(&h.close_wait, &Nothing);
  Fill(&h.is_closed, &Closed);
  Fill(&h.get_answer, &NoAnswer);
  Fill(&h.get_page, &FirstPage);
}

const MessageWinHooks& GetMessageWinHooks() { return g_message_win; }
