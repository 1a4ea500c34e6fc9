// The menu page base and the objects beside it: the end state of a page,
// the placeholder world pages over the menu input snapshot (the scripted
// keyboard), and the character select's form bytes and value word.
#include <gtest/gtest.h>

#include <vector>

#include "assets/text_table.h"
#include "menu/char_sel_menu.h"
#include "menu/menu_child_base.h"
#include "menu/menu_text.h"
#include "support/name_key.h"
#include "support/text_table_writer.h"
#include "ui/message_window_fixture.h"

namespace qv::test {
namespace {

// A page that leaves with a decision on its second Move.
class DecidingPage : public CMenuChildBase {
 public:
  void Move() override {
    // The count is not reset by Open, and the equality makes only the second Move end the page;
    // later ones leave the state alone.
    if (++moves_ == 2) SetEndState(kMenuDecided);
  }

 private:
  int moves_ = 0;
};

// Walks one page through its whole life: the calls before Open and the first Move leave it
// running, the second Move decides, and the next Open sets the state back to running.
TEST(MenuChildBaseTest, APageRunsUntilItsMoveEndsItAndOpenRunsItAgain) {
  DecidingPage page;
  // Never opened: running.
  EXPECT_EQ(page.GetEndState(), kMenuRunning);
  page.Init();
  page.Load();
  page.Bind();
  page.Update(1.0f);
  page.Draw();
  EXPECT_EQ(page.GetEndState(), kMenuRunning);
  EXPECT_EQ(page.Open(), 0);
  page.Move();
  EXPECT_EQ(page.GetEndState(), kMenuRunning);
  page.Move();
  EXPECT_EQ(page.GetEndState(), kMenuDecided);
  EXPECT_EQ(page.Open(), 0);
  EXPECT_EQ(page.GetEndState(), kMenuRunning);
  page.Release();
}

// Each position gets its own value, 10 + p, so a flag tells which position was read. Ids 0 to 3
// and 9 read their own position, 4 to 7 read the one after, and 8 reads position 4: id 8 gives 14,
// id 4 gives 15. Ids outside 0 to 9 give 1, which no position holds here.
TEST(CharSelFormTest, TheFlagOfACharacterIsTheFormByteOfItsPosition) {
  CMenuCharSel::Construct();
  CMenuCharSel* select = GetCharSelMenu();
  for (int p = 0; p < CMenuCharSel::kPositions; ++p) select->SetPositionForm(p, static_cast<uint8_t>(10 + p));
  const struct {
    int id;
    int flag;  // 10 + the position read, or 1
  } cases[] = {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 15}, {5, 16},  {6, 17},
               {7, 18}, {8, 14}, {9, 19}, {10, 1}, {-1, 1}, {100, 1}, {INT32_MIN, 1}};
  for (const auto& c : cases) EXPECT_EQ(select->GetCharacterFlagByPosition(c.id), c.flag) << "id " << c.id;
  // Positions outside the grid are not written.
  select->SetPositionForm(10, 99);
  select->SetPositionForm(-1, 99);
  // 99 was offered only to positions 10 and -1, so finding it under an id would mean that an
  // outside write had landed in the grid.
  for (int id = 0; id < CMenuCharSel::kPositions; ++id) EXPECT_NE(select->GetCharacterFlagByPosition(id), 99);
  select->SetValue(42);
  EXPECT_EQ(select->GetValue(), 42);
  CMenuCharSel::Destroy();
}

// The second Construct yields the same address as the first, so values left from before Destroy
// would show if they were not cleared.
TEST(CharSelFormTest, ConstructStartsFromZeroEveryTime) {
  CMenuCharSel::Construct();
  GetCharSelMenu()->SetPositionForm(4, 7);
  GetCharSelMenu()->SetValue(3);
  CMenuCharSel* before = GetCharSelMenu();
  CMenuCharSel::Destroy();
  CMenuCharSel::Construct();
  EXPECT_EQ(GetCharSelMenu(), before);
  // Id 8 reads position 4, the one set to 7 before Destroy.
  EXPECT_EQ(GetCharSelMenu()->GetCharacterFlagByPosition(8), 0);
  EXPECT_EQ(GetCharSelMenu()->GetValue(), 0);
  CMenuCharSel::Destroy();
}

class WorldPagesTest : public MessageWinTest {
 protected:
  void SetUp() override {
    MessageWinTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    // Puts the up key on action 2 and the down key on action 4, leaving the other key slots at 0,
    // so that the cases for up and down register as menu buttons.
    for (const auto& b : {std::pair{2, qv::platform::kKeyUp}, std::pair{4, qv::platform::kKeyDown}}) {
      const int32_t keys[kKeySlotCount] = {b.second, 0, 0, 0};
      ASSERT_TRUE(SetActionKeys(b.first, keys));
    }
    ConstructWorldMenuPages();
  }
  void TearDown() override {
    // The pages go before the base fixture takes down what it set up, the reverse of SetUp.
    DestroyWorldMenuPages();
    MessageWinTest::TearDown();
  }
};

// All three pages see the same key press in the same frame. Opening them again for each case
// clears the kMenuBack that the cancel case leaves, so every case starts from running.
TEST_F(WorldPagesTest, CancelLeavesAPlaceholderPageBackwardsAndNothingElseDoes) {
  const struct {
    const char* what;
    int32_t key;
    int end_state;
  } cases[] = {
      {"cancel", kKeyCancel, kMenuBack},
      {"decide", kKeyDecide, kMenuRunning},
      {"0x40", kKeyPrevious, kMenuRunning},
      {"up", qv::platform::kKeyUp, kMenuRunning},
      {"down", qv::platform::kKeyDown, kMenuRunning},
      {"left", kKeyGoLeft, kMenuRunning},
      {"right", kKeyGoRight, kMenuRunning},
  };
  CMenuChildBase* pages[] = {GetWorldMenuTypeA(), GetWorldMenuTypeB(), GetWorldMenuTypeC()};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (CMenuChildBase* page : pages) EXPECT_EQ(page->Open(), 0);
    input_.PressKey(c.key);
    Frame();
    // Proves that the key reached the menu input; without it, a key bound to nothing would also
    // leave the pages running and pass.
    ASSERT_NE(GetMenuButtonsPressed(), 0u);
    for (CMenuChildBase* page : pages) {
      page->Move();
      page->Draw();
      EXPECT_EQ(page->GetEndState(), c.end_state);
    }
    input_.ReleaseKey(c.key);
    Frame();
    // Held or released, nothing more happens.
    for (CMenuChildBase* page : pages) {
      page->Move();
      EXPECT_EQ(page->GetEndState(), c.end_state);
    }
  }
}

// The label TOWER stands in both tables with different texts, so each getter shows which table it
// reads: GetWorldMenuText the one bound as kTextSoundCue, GetMenuText the one bound as
// kTextTutorial. Occurrences count from 0 in table order.
TEST_F(WorldPagesTest, TheWorldMenuTextsComeFromTableTwelveByLabelAndOccurrence) {
  InitTextTables();
  const std::vector<uint8_t> world =
      BuildTextTable({{NameKey("TOWER"), "first"}, {NameKey("TOWER"), "second"}});
  const std::vector<uint8_t> menu = BuildTextTable({{NameKey("TOWER"), "menu"}});
  ASSERT_TRUE(BindTextTable(kTextSoundCue, world.data(), static_cast<int32_t>(world.size())));
  ASSERT_TRUE(BindTextTable(kTextTutorial, menu.data(), static_cast<int32_t>(menu.size())));
  EXPECT_STREQ(GetWorldMenuText("TOWER", 0), "first");
  EXPECT_STREQ(GetWorldMenuText("TOWER", 1), "second");
  // TOWER occurs twice, so occurrence 2 is past the end and gives null, as an unknown label does.
  EXPECT_EQ(GetWorldMenuText("TOWER", 2), nullptr);
  EXPECT_EQ(GetWorldMenuText("NONE", 0), nullptr);
  EXPECT_STREQ(GetMenuText("TOWER", 0), "menu");
  // Released while world and menu are still in scope, so the bound bytes outlast the binding.
  ReleaseTextTables();
}

}  // namespace
}  // namespace qv::test
