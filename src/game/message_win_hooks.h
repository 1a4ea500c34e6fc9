#pragma once
// The system message window belongs to the interface, which sits above the
// game data: the game's requests and notices (saving, rewards) speak
// through it with this table, which the program fills at start-up. Until
// then (and for a null table or a null entry) nothing opens, the window
// reads as closed, with no answer (-1) and page 0, so a request that asks
// a question sees it closed at once and unanswered.
//
// Threads: the entries are called from task updates; the window's own
// calls take the render lock themselves.

struct MessageWinHooks {
  // One page; replaces the text of an open window.
  void (*set_text)(const char* text);
  // Several pages; the texts and the array stay the caller's until the
  // window closes.
  void (*set_pages)(const char* const* pages, int count);
  void (*set_default)(bool yes);
  void (*set_lead_voice)();
  // Kinds: 0 and 1 paged, 2 yes/no, 3 notice, 4 wait message.
  void (*open)(int kind);
  void (*close_wait)();
  bool (*is_closed)();
  // -1 none, 0 no, 1 yes.
  int (*get_answer)();
  int (*get_page)();
};

void SetMessageWinHooks(const MessageWinHooks* hooks);
const MessageWinHooks& GetMessageWinHooks();
