// The game's way to the message window: until the interface registers it,
// and for entries a table leaves null, a question reads as closed and
// unanswered, so a request never waits for a window that cannot open.
#include "game/message_win_hooks.h"

#include <gtest/gtest.h>

namespace {

int g_opened = -1;

TEST(MessageWinHooksTest, MissingEntriesReadAsAClosedUnansweredWindow) {
  SetMessageWinHooks(nullptr);
  const MessageWinHooks& none = GetMessageWinHooks();
  none.open(2);
  EXPECT_TRUE(none.is_closed());
  EXPECT_EQ(none.get_answer(), -1);
  EXPECT_EQ(none.get_page(), 0);

  // A table with one entry: the others keep their safe answers.
  MessageWinHooks partial{};
  partial.open = [](int kind) { g_opened = kind; };
  SetMessageWinHooks(&partial);
  const MessageWinHooks& h = GetMessageWinHooks();
  h.set_text("x");
  h.set_pages(nullptr, 0);
  h.set_default(false);
  h.set_lead_voice();
  h.close_wait();
  h.open(3);
  EXPECT_EQ(g_opened, 3);
  EXPECT_TRUE(h.is_closed());
  EXPECT_EQ(h.get_answer(), -1);

  SetMessageWinHooks(nullptr);
  GetMessageWinHooks().open(4);
  EXPECT_EQ(g_opened, 3);
}

}  // namespace
