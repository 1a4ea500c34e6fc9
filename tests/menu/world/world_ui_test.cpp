// The world-map hub's widgets over the world writer's package, a scenario
// of our own and scripted input: the hub menu's answers, wrap, help line,
// slides and NEW mark; the place list's order, scrolling, arrows, refused
// decide and squeezed names; the city menu's covers, refused entries and
// pointer-click mask; the map's marks, scroll easing and hidden places;
// the set's opening and the completion rate.
#include <cmath>

#include "assets/file_name_db.h"
#include "cast/model_instance.h"
#include "graphics/text/text_draw.h"
#include "input/input_pad.h"
#include "world_ui_fixture.h"

namespace qv::test {
namespace {

// Reads the x translation of a bone from the fourth row of its matrix, in model slot 0. A bone
// without a matrix gives NAN, and since NAN is near no number, the caller's check fails instead of
// passing on a made-up 0. The widget must already have a model bound, as the model pointer is not
// checked.
float BoneX(CMenuBaseUi* widget, const char* bone) {
  const ModelInstance* model = widget->GetModel(0);
  const Matrix44* m = model->GetBoneMatrix(widget->FindBone(0, bone));
  return m != nullptr ? m->r[3].x : NAN;
}

// Takes the length of the matrix's first row as the bone's scale, so a rotation does not change
// the result. Only that one axis is measured: 0 stands for a vanished bone and 1 for an untouched
// one. A missing matrix gives NAN, as in BoneX.
float BoneScale(CMenuBaseUi* widget, const char* bone) {
  const ModelInstance* model = widget->GetModel(0);
  const Matrix44* m = model->GetBoneMatrix(widget->FindBone(0, bone));
  if (m == nullptr) return NAN;
  return std::sqrt(m->r[0].x * m->r[0].x + m->r[0].y * m->r[0].y + m->r[0].z * m->r[0].z);
}

// Eight places 0..7 with one open quest each.
std::vector<WorldQuest> EightPlaces() {
  std::vector<WorldQuest> q;
  for (int16_t p = 0; p < 8; ++p) q.push_back({p});
  return q;
}

// Runs the three answering keys one after another on the same open menu. Each pass presses a key,
// then shows that the menu is deaf until its answer is reset, which also makes it ready for the
// next pass.
TEST_F(WorldUiTest, HubMenuAnswersOnceAndIgnoresInputUntilReset) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  CWorldMenuUi* menu = world_->GetMenu();
  world_->OpenHub();
  ASSERT_TRUE(Settle(menu, 1));
  const struct {
    int32_t key;
    int answer;
    const char* cue;
  } cases[] = {{kKeyDecide, 0, "DECIDE"}, {kKeyCancel, 1, "CANCEL"}, {kKeyBack, 2, "CURSOR"}};
  // The cursor stays on entry 0 through all three passes, because the down presses fall in the
  // time when the menu is already answered.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ClearCues();
    Press(c.key);
    EXPECT_EQ(world_->GetMenuResult(), c.answer);
    EXPECT_EQ(Count(c.cue), 1);
    // Answered: keys change nothing until the hub resets the answer.
    ClearCues();
    Press(kKeyWorldDown);
    Press(kKeyDecide);
    EXPECT_EQ(world_->GetMenuResult(), c.answer);
    EXPECT_EQ(world_->GetMenuEntry(), 0);
    EXPECT_TRUE(cues_.empty());
    // Without this reset the next case's key would be swallowed and the old answer would still be
    // read.
    world_->ResetMenuResult();
  }
  // Up from the first entry wraps to the last and shows its help line.
  Press(kKeyWorldUp);
  // The menu has seven entries, 0 to 6, so one step up from 0 lands on 6 and one step down from
  // there returns to 0.
  EXPECT_EQ(world_->GetMenuEntry(), 6);
  EXPECT_STREQ(GetHelpWin()->GetText(1), kMenuHelp[6]);
  Press(kKeyWorldDown);
  EXPECT_EQ(world_->GetMenuEntry(), 0);
  EXPECT_STREQ(GetHelpWin()->GetText(1), kMenuHelp[0]);
}

TEST_F(WorldUiTest, PointerOverAnEntryMovesTheCursor) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  // Each entry differs from the one before it, and the first differs from the starting entry 0, so
  // each move has to give exactly one CURSOR cue.
  for (int e : {4, 1, 6}) {
    SCOPED_TRACE(e);
    ClearCues();
    MoveCursorOnto(kTestWorldMenuRects[e]);
    Step();
    EXPECT_EQ(world_->GetMenuEntry(), e);
    EXPECT_STREQ(GetHelpWin()->GetText(1), kMenuHelp[e]);
    EXPECT_EQ(Count("CURSOR"), 1);
  }
  // Hovering only moves the cursor; -1 means that the menu has not been answered.
  EXPECT_EQ(world_->GetMenuResult(), -1);
}

// Walks the hub through its screens in the order a player would and checks the clip each widget is
// on. Most clip checks follow the transition call with no Step between, so they prove that the
// call itself switches the clip. Settle is used where a widget has to finish its opening before
// the next transition.
TEST_F(WorldUiTest, TransitionsSetTheHelpLinesAndStepTheWidgets) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  // WORLD_MENU_HELP is bound twice on purpose: rows with the same key are told apart by the menu
  // entry, so entry 0 shows "A" and entry 1 shows "B".
  BindTexts(1, {{NameKey("WORLD_TOP_HELP"), "E"},
                {NameKey("WORLD_MENU_HELP"), "A"},
                {NameKey("WORLD_MENU_HELP"), "B"},
                {NameKey("DUNGEON_TOP_HELP"), "BAD"},
                {NameKey("DUNGEON_MENU_HELP"), "BED"},
                {NameKey("CITY_TOP_HELP"), "CAB"},
                {NameKey("CITY_MENU_HELP"), "DAB"},
                {NameKey("TUTORIAL_TOP_HELP"), "ACE"},
                {NameKey("TUTORIAL_MENU_HELP"), "BEE"}});
  const int ids[2] = {0, 3};
  world_->SetPlaceList(2, ids, nullptr);
  // Entry 1 is chosen before the hub opens, so that the second help line has to read "B" and not
  // the first entry's "A".
  world_->SetMenuEntry(1);
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  EXPECT_STREQ(GetHelpWin()->GetText(0), "E");
  EXPECT_STREQ(GetHelpWin()->GetText(1), "B");

  world_->OpenPlaceList();
  EXPECT_TRUE(world_->GetMenu()->IsClipCurrent(3));
  EXPECT_STREQ(GetHelpWin()->GetText(0), "BAD");
  EXPECT_STREQ(GetHelpWin()->GetText(1), "BED");
  ASSERT_TRUE(Settle(world_->GetPlaceList(), 2));
  // By the time the list has settled in its clip 2, the menu has moved on by itself from clip 3 to
  // clip 2.
  EXPECT_TRUE(world_->GetMenu()->IsClipCurrent(2));

  world_->ShowPlace();
  // One call moves four widgets: the list and the map leave while the place's background and name
  // start from clip 0.
  EXPECT_TRUE(world_->GetPlaceList()->IsClipCurrent(3));
  EXPECT_TRUE(world_->GetMap()->IsClipCurrent(2));
  EXPECT_TRUE(world_->GetPlaceBg()->IsClipCurrent(0));
  EXPECT_TRUE(world_->GetPlaceName()->IsClipCurrent(0));
  ASSERT_TRUE(Settle(world_->GetPlaceBg(), 1));

  // Going back reverses ShowPlace: the list returns through clip 4, the map starts again at clip 0
  // and the background leaves through clip 2.
  world_->BackFromQuestBoard();
  EXPECT_TRUE(world_->GetPlaceList()->IsClipCurrent(4));
  EXPECT_TRUE(world_->GetMap()->IsClipCurrent(0));
  EXPECT_TRUE(world_->GetPlaceBg()->IsClipCurrent(2));
  ASSERT_TRUE(Settle(world_->GetPlaceList(), 2));

  world_->BackFromPlaceList();
  EXPECT_TRUE(world_->GetMenu()->IsClipCurrent(4));
  EXPECT_TRUE(world_->GetPlaceList()->IsClipCurrent(1));
  // The hub's own lines come back, and "B" shows that entry 1 was kept while the place list was
  // open.
  EXPECT_STREQ(GetHelpWin()->GetText(0), "E");
  EXPECT_STREQ(GetHelpWin()->GetText(1), "B");
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));

  world_->OpenCityMenu();
  EXPECT_STREQ(GetHelpWin()->GetText(0), "CAB");
  EXPECT_STREQ(GetHelpWin()->GetText(1), "DAB");
  ASSERT_TRUE(Settle(world_->GetCitySpots(), 2));
  // From here to the end no frame is stepped, so each check reads the state right after its
  // transition call.
  world_->OpenNews();
  EXPECT_TRUE(world_->GetCitySpots()->IsClipCurrent(3));
  world_->BackFromNews();
  EXPECT_TRUE(world_->GetCitySpots()->IsClipCurrent(2));
  world_->BackFromCityMenu();
  EXPECT_TRUE(world_->GetCitySpots()->IsClipCurrent(4));
  EXPECT_TRUE(world_->GetCityMenu()->IsClipCurrent(2));

  world_->OpenTutorialHelp();
  EXPECT_STREQ(GetHelpWin()->GetText(0), "ACE");
  EXPECT_STREQ(GetHelpWin()->GetText(1), "BEE");
  world_->BackFromTutorials();
  EXPECT_STREQ(GetHelpWin()->GetText(0), "E");

  world_->CloseForQuest();
  EXPECT_TRUE(world_->GetMenu()->IsClipCurrent(6));
  EXPECT_TRUE(world_->GetLeft()->IsClipCurrent(2));
  EXPECT_TRUE(world_->GetQuestRate()->IsClipCurrent(2));
}

// With no rows there is no place to decide on or move to. Decide gives the one ERROR cue, the down
// press adds none, and cancel still answers 1, so the player can leave an empty list.
TEST_F(WorldUiTest, AnEmptyPlaceListRefusesDecideAndStillCancels) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  world_->SetPlaceList(0, nullptr, nullptr);
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  world_->OpenPlaceList();
  ASSERT_TRUE(Settle(world_->GetPlaceList(), 2));
  ClearCues();
  Press(kKeyDecide);
  Press(kKeyWorldDown);
  EXPECT_EQ(world_->GetPlaceResult(), -1);
  EXPECT_EQ(Count("ERROR"), 1);
  Press(kKeyCancel);
  EXPECT_EQ(world_->GetPlaceResult(), 1);
}

// Init is called without the fixture's Start, so no package is loaded and the widgets have no
// models. The calls go through the hub, the list, the mark, the city menu and the hidden map, so
// that each path meets missing bones and texts.
TEST_F(WorldUiTest, WidgetsWithoutAModelSkipTheirBonesAndTexts) {
  // Nothing bound: every step, draw and transition runs on empty widgets.
  world_->Init();
  const int ids[3] = {0, 5, 8};
  world_->SetPlaceList(3, ids, nullptr);
  world_->OpenHub();
  world_->OpenPlaceList();
  world_->ShowMapMark(true);
  world_->OpenCityMenu();
  world_->SetStep(kWorldStepCityEvents);
  world_->SetHideMap(true);
  for (int n = 0; n < 3; ++n) Step();
  world_->SetHideMap(false);
  Step();
  // Without models no text is drawn, and although ShowMapMark was asked for, no bone counts as
  // marked.
  EXPECT_TRUE(glyphs_.empty());
  EXPECT_EQ(world_->GetMap()->GetMarkedBone(), -1);
  world_->CloseAll();
  Step();
}

// Drives the menu with Update and its own time steps instead of Step, so the slide can be worked
// out exactly. At five units per time, a step of 0.2 moves it by 5 x 0.2 = 1 unit, and 23 steps
// reach the full 23.
TEST_F(WorldUiTest, HubMenuSlideRisesAndFallsAtFiveUnitsPerTime) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  CWorldMenuUi* menu = world_->GetMenu();
  // A zero-length update poses the bones without moving the slide, which gives the resting x to
  // compare with later.
  menu->Update(0.0f);
  const float rest_x = BoneX(menu, "j_menu_00");
  // 23 / 5 time units in steps of 0.2.
  for (int i = 0; i < 22; ++i) menu->Update(0.2f);
  EXPECT_NEAR(menu->GetSlide(0), 22.0f, 1e-3f);
  menu->Update(0.2f);
  EXPECT_NEAR(menu->GetSlide(0), 23.0f, 1e-3f);
  // A 24th step would bring the slide to 24 if nothing held it; it has to stay at 23.
  menu->Update(0.2f);
  EXPECT_FLOAT_EQ(menu->GetSlide(0), 23.0f);
  // The entry's bone is pushed right by its slide.
  menu->Update(0.2f);
  EXPECT_NEAR(BoneX(menu, "j_menu_00"), rest_x + 23.0f, 1e-3f);
  EXPECT_FLOAT_EQ(menu->GetSlide(1), 0.0f);

  // Changing the entry makes both slides move at once at the same speed. After 22 steps entry 0
  // has fallen from 23 to 1 while entry 1 has risen from 0 to 22, and one more step ends both.
  world_->SetMenuEntry(1);
  for (int i = 0; i < 22; ++i) menu->Update(0.2f);
  EXPECT_NEAR(menu->GetSlide(0), 1.0f, 1e-3f);
  EXPECT_NEAR(menu->GetSlide(1), 22.0f, 1e-3f);
  menu->Update(0.2f);
  EXPECT_NEAR(menu->GetSlide(0), 0.0f, 1e-3f);
  EXPECT_NEAR(menu->GetSlide(1), 23.0f, 1e-3f);
}

TEST_F(WorldUiTest, QuestEntryIsNewWhenAListedPlaceHasAnUnclearedQuest) {
  const struct {
    const char* name;
    std::vector<WorldQuest> quests;
    bool is_new;
  } cases[] = {
      {"all cleared", {{0, true, true}, {3, true, true}}, false},
      {"one uncleared", {{0, true, true}, {3, true, false}}, true},
      {"uncleared but not open", {{0, true, true}, {3, false, false}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Start runs again for each case, so the world of the case before has to be released first.
    if (world_ != nullptr) world_->Release();
    ASSERT_NO_FATAL_FAILURE(Start(c.quests));
    int places[kWorldPlaces] = {};
    bool uncleared[kWorldPlaces] = {};
    // Takes the places and flags from the same listing function that reads the quests, then hands
    // them to the menu as bytes. This tests the listing and the mark together.
    const int n = ListDungeonsWithOpenQuests(places, uncleared);
    uint8_t bytes[kWorldPlaces] = {};
    for (int i = 0; i < n; ++i) bytes[i] = uncleared[i] ? 1 : 0;
    world_->SetQuestNew(n, bytes);
    EXPECT_EQ(world_->GetMenu()->IsNew(0), c.is_new);
  }
}

// The cursor can move over six rows before the list scrolls. Cursor 5 still has top 0, cursor 6
// gives top 1 and cursor 7 gives top 2. The next press wraps to cursor 0 and takes the top back to
// 0.
TEST_F(WorldUiTest, PlaceListScrollsWithItsArrows) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  const int ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint8_t bytes[8] = {};
  world_->SetPlaceList(8, ids, bytes);
  CWorldMenuSubUi* list = world_->GetPlaceList();
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  world_->OpenPlaceList();
  ASSERT_TRUE(Settle(list, 2));
  EXPECT_EQ(list->GetTop(), 0);
  // Clips 5 and 6 both count as the active arrow, since the check may fall on either one.
  EXPECT_TRUE(list->GetDownArrow()->IsClipCurrent(5) || list->GetDownArrow()->IsClipCurrent(6));
  for (int i = 0; i < 5; ++i) Press(kKeyWorldDown);
  ASSERT_EQ(list->GetCursorIndex(), 5);
  EXPECT_EQ(list->GetTop(), 0);
  const struct {
    // At top 2 the last of the eight rows is in view, so the down arrow goes inactive; at top 0
    // the up arrow is hidden.
    int cursor, top;
    bool up_shown, down_active;
  } steps[] = {{6, 1, true, true}, {7, 2, true, false}, {0, 0, false, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.cursor);
    Press(kKeyWorldDown);
    EXPECT_EQ(list->GetCursorIndex(), s.cursor);
    EXPECT_EQ(list->GetTop(), s.top);
    EXPECT_EQ(list->GetUpArrow()->IsShown(), s.up_shown);
    const CCursorUDUi* down = list->GetDownArrow();
    EXPECT_EQ(down->IsClipCurrent(5) || down->IsClipCurrent(6), s.down_active);
    // The hub reports the place id under the cursor, which is not the same as the cursor's index
    // because the list has its own display order.
    EXPECT_EQ(world_->GetPlace(), list->GetListPlace(s.cursor));
  }
}

TEST_F(WorldUiTest, PlaceListKeepsTheDisplayOrderAndDropsBadIds) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  // The "all" row shows the full display order, and the other rows are picks from it. For {10, 2,
  // 0, 5, 9} the ids come out as 0, 5, 2, 9, 10, whatever order they were passed in. Valid ids run
  // from 0 to 10, so -1, 11, 99 and 16 are dropped and the count shrinks with them.
  const struct {
    const char* name;
    std::vector<int> ids;
    std::vector<int> listed;
  } cases[] = {
      {"any order", {10, 2, 0, 5, 9}, {0, 5, 2, 9, 10}},
      {"all", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 5, 8, 3, 1, 6, 7, 4, 2, 9, 10}},
      {"outside the places", {-1, 11, 3, 99, 16}, {3}},
      {"none", {}, {}},
  };
  CWorldMenuSubUi* list = world_->GetPlaceList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.ids.size(), 0);
    list->SetPlaceList(static_cast<int>(c.ids.size()), c.ids.data(), bytes.data());
    ASSERT_EQ(list->GetCount(), static_cast<int>(c.listed.size()));
    for (size_t i = 0; i < c.listed.size(); ++i)
      EXPECT_EQ(list->GetListPlace(static_cast<int>(i)), c.listed[i]);
    // One mesh group per listed row, seven at most.
    for (int g = 0; g < CWorldMenuSubUi::kGroups; ++g)
      EXPECT_EQ(list->IsGroupShown(g), g < static_cast<int>(c.listed.size()));
  }
  // Ids outside the tables select nothing.
  const int ids[3] = {0, 5, 8};
  list->SetPlaceList(3, ids, nullptr);
  // The ids 0, 5 and 8 keep that order on screen, so place 8 sits at index 2. Selecting 42
  // afterwards has to leave both the index and the place as they are.
  list->SelectPlace(8);
  EXPECT_EQ(list->GetCursorIndex(), 2);
  list->SelectPlace(42);
  EXPECT_EQ(list->GetCursorIndex(), 2);
  EXPECT_EQ(list->GetPlace(), 8);
}

TEST_F(WorldUiTest, DecideOnAPlaceWithoutOpenQuestsIsRefused) {
  // Place 5 is listed but its only quest is not open.
  ASSERT_NO_FATAL_FAILURE(Start({{0}, {5, false}}));
  const int ids[2] = {0, 5};
  world_->SetPlaceList(2, ids, nullptr);
  CWorldMenuSubUi* list = world_->GetPlaceList();
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  world_->OpenPlaceList();
  ASSERT_TRUE(Settle(list, 2));
  // Index 1 is place 5, the one that must be refused.
  Press(kKeyWorldDown);
  ASSERT_EQ(world_->GetPlace(), 5);
  ClearCues();
  Press(kKeyDecide);
  EXPECT_EQ(world_->GetPlaceResult(), -1);
  EXPECT_EQ(Count("ERROR"), 1);
  EXPECT_EQ(Count("DECIDE"), 0);
  // The pointer over a row moves the cursor there; over a row past the
  // list it does nothing.
  MoveCursorOnto(kTestQuestRows[4]);
  Step();
  EXPECT_EQ(world_->GetPlaceList()->GetCursorIndex(), 1);
  MoveCursorOnto(kTestQuestRows[0]);
  Step();
  EXPECT_EQ(world_->GetPlaceList()->GetCursorIndex(), 0);
  // The same key now works on place 0, which shows that the refusal did not leave the list
  // answered or locked.
  Press(kKeyDecide);
  EXPECT_EQ(world_->GetPlaceResult(), 0);
  EXPECT_EQ(world_->GetPlace(), 0);
}

TEST_F(WorldUiTest, PlaceNamesAreSqueezedTo190) {
  ASSERT_NO_FATAL_FAILURE(Start({{0}, {9}}));
  const int ids[2] = {0, 9};
  world_->SetPlaceList(2, ids, nullptr);
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  world_->OpenPlaceList();
  ASSERT_TRUE(Settle(world_->GetPlaceList(), 2));
  Step();
  const float sx = kWorldRowScale;
  // A precondition of the test: if the long name already fitted at the row's scale, the squeeze
  // below would prove nothing.
  ASSERT_GT(MeasureTextWidth(kLongName, sx), CWorldMenuSubUi::kNameWidth);
  EXPECT_NEAR(MeasureTextWidth(kLongName, CWorldMenuSubUi::NameScaleX(kLongName, sx)),
              CWorldMenuSubUi::kNameWidth, 0.5f);
  // A name that fits keeps its scale; it is not stretched to fill the width.
  EXPECT_FLOAT_EQ(CWorldMenuSubUi::NameScaleX("AB", sx), sx);
  // Drawn: the long row (row 1) spans 190 pixels, the short one its own
  // width.
  float left[2] = {1e9f, 1e9f}, right[2] = {-1e9f, -1e9f};
  for (const DrawnGlyph& g : glyphs_) {
    // Row 0's node is 122 pixels down, row 1's 162, both at x 480.
    const float y = (g.top + g.bottom) * 0.5f;
    // The rows start at x 480, so glyphs well to the left belong to other widgets and are skipped.
    if (g.left < 470.0f) continue;
    // The rows are 40 pixels apart and each takes glyphs within 10 of its middle, so no glyph can
    // count for both.
    const int row = std::fabs(y - 122.0f) < 10.0f ? 0 : (std::fabs(y - 162.0f) < 10.0f ? 1 : -1);
    if (row < 0) continue;
    left[row] = std::min(left[row], g.left);
    right[row] = std::max(right[row], g.right);
  }
  EXPECT_NEAR(right[1] - left[1], CWorldMenuSubUi::kNameWidth, 2.0f);
  EXPECT_NEAR(right[0] - left[0], MeasureTextWidth("AB", sx), 2.0f);
}

TEST_F(WorldUiTest, CityMenuRefusesDisabledEntriesAndRestoresTheClickMask) {
  // Only the city-event entry is enabled.
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces(), {"Op_adv507_n00_00"}));
  CWorldCityMenuUi* city = world_->GetCityMenu();
  EXPECT_TRUE(city->IsEnabled(4));
  for (int e = 0; e < 4; ++e) EXPECT_FALSE(city->IsEnabled(e));
  EXPECT_TRUE(city->IsNew(4));
  // The mask starts at 0 so that the menu's own change to 1 on opening, and the later return to 0,
  // can both be seen.
  SetPointerClickMasked(0);
  world_->OpenHub();
  ASSERT_TRUE(Settle(world_->GetMenu(), 1));
  world_->OpenCityMenu();
  EXPECT_EQ(IsPointerClickMasked(), 1);
  ASSERT_TRUE(Settle(city, 1));
  Step();
  // Covers: the enabled entry's vanishes, the others stay.
  EXPECT_NEAR(BoneScale(city, "j_black_04"), 0.0f, 1e-6f);
  for (const char* bone : {"j_black_00", "j_black_03"}) EXPECT_NEAR(BoneScale(city, bone), 1.0f, 1e-4f);

  ClearCues();
  // The cursor stands on entry 0, which is disabled. The decide gives no answer, but the click
  // mask is back to 0 all the same.
  Press(kKeyDecide);
  EXPECT_EQ(world_->GetCityResult(), -1);
  EXPECT_EQ(Count("ERROR"), 1);
  EXPECT_EQ(IsPointerClickMasked(), 0);

  // A click on a disabled city's rectangle decides the entry under the
  // cursor (the city-event list), not the clicked one.
  SetPointerClickMasked(1);
  MoveCursorOnto("city_01");
  Step();
  ASSERT_EQ(world_->GetCity(), 1);
  // The pointer stays on city 1 while the keys move the cursor from 1 to 0 and then round to 4. A
  // resting pointer does not pull the cursor back, which is what makes the next click ambiguous.
  Press(kKeyWorldUp);
  Press(kKeyWorldUp);
  ASSERT_EQ(world_->GetCity(), 4);
  // The press and the release each get a frame of their own, so the menu sees both changes of the
  // button.
  input_.SetMouseButton(0, true);
  Step();
  input_.SetMouseButton(0, false);
  Step();
  EXPECT_EQ(world_->GetCityResult(), 0);
  EXPECT_EQ(world_->GetCity(), 4);
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

TEST_F(WorldUiTest, CityMenuCancelRestoresTheClickMask) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  CWorldCityMenuUi* city = world_->GetCityMenu();
  SetPointerClickMasked(0);
  world_->OpenCityMenu();
  ASSERT_TRUE(Settle(city, 1));
  // The mask has to hold through the whole opening; it is cancel that gives back the 0 from
  // before.
  EXPECT_EQ(IsPointerClickMasked(), 1);
  Press(kKeyCancel);
  EXPECT_EQ(world_->GetCityResult(), 1);
  EXPECT_EQ(IsPointerClickMasked(), 0);
}

TEST_F(WorldUiTest, MapMarksScrollAndHidesPlacesWithoutQuests) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  CWorldMapUi* map = world_->GetMap();
  world_->OpenHub();
  ASSERT_TRUE(Settle(map, 1));
  // Places 8..10 have no open quest: their points vanish.
  for (const char* bone : {"j_d_08", "j_d_09", "j_d_12"})
    EXPECT_NEAR(BoneScale(map, bone), 0.0f, 1e-6f) << bone;
  for (const char* bone : {"j_d_00", "j_d_07"}) EXPECT_NEAR(BoneScale(map, bone), 1.0f, 1e-4f) << bone;

  // x and y are the scroll target each call should set. The last two rows have no bone of their
  // own: they expect the target to read 204, -260, the same as for city 2 before them, and the
  // marked bone to stay unchanged.
  const struct {
    const char* name;
    int place;  // -1: a city
    int city;
    float x, y;
    const char* bone;  // null: the marker hides
  } cases[] = {
      {"place 10", 10, 0, 153, -166, "j_d_12"},
      {"place 4", 4, 0, 541, -508, "j_d_04"},
      {"city 2", -1, 2, 204, -260, "j_c_02"},
      {"city-event list", -1, 4, 204, -260, nullptr},
      {"place outside the table", 11, 0, 204, -260, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the call, so that rows without a bone can show that the mark did not move.
    const int before_bone = map->GetMarkedBone();
    if (c.place >= 0) {
      map->ShowPlaceMark(c.place);
    } else {
      map->ShowCityMark(c.city);
    }
    EXPECT_FLOAT_EQ(map->GetTarget().x, c.x);
    EXPECT_FLOAT_EQ(map->GetTarget().y, c.y);
    if (c.bone != nullptr) {
      EXPECT_EQ(map->GetMarkedBone(), map->FindBone(0, c.bone));
      EXPECT_TRUE(map->IsMarkerVisible());
    } else {
      EXPECT_EQ(map->GetMarkedBone(), before_bone);
      if (c.place < 0) {
        EXPECT_FALSE(map->IsMarkerVisible());
      }
    }
  }

  // Marking the same place twice does not restart the marker's clip.
  map->ShowPlaceMark(3);
  // Waits for the marker to reach clip 1. The frame limit ends the loop if it does not get there,
  // and the assertion after it then reports the failure.
  for (int n = 0; n < kFrameLimit && map->GetMarker()->GetCurrentClip(0) != 1; ++n) Step();
  ASSERT_EQ(map->GetMarker()->GetCurrentClip(0), 1);
  // A restart would throw the marker out of clip 1, so still finding it there shows that the
  // second call was ignored.
  map->ShowPlaceMark(3);
  EXPECT_EQ(map->GetMarker()->GetCurrentClip(0), 1);
  // The marker follows the marked bone.
  Step();
  Step();
  const ModelInstance* model = map->GetModel(0);
  const Matrix44* bone = model->GetBoneMatrix(map->FindBone(0, "j_d_03"));
  ASSERT_NE(bone, nullptr);
  EXPECT_NEAR(map->GetMarkerMatrix().r[3].x, bone->r[3].x, 1e-3f);
  EXPECT_NEAR(map->GetMarkerMatrix().r[3].y, bone->r[3].y, 1e-3f);
}

TEST_F(WorldUiTest, MapScrollClosesATenthPerFrameAndSnaps) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  CWorldMapUi* map = world_->GetMap();
  // Starting from 0, 0 makes the distances equal to place 4's target, 541 and -508.
  map->SetScroll(0, 0);
  map->ShowPlaceMark(4);
  // After k frames a distance d is d x 0.9^k; the frame after both are
  // within 0.03 snaps.
  const double k = std::ceil(std::log(0.03 / 541.0) / std::log(0.9));
  const int expected = static_cast<int>(k) + 1;
  map->Move();
  // The first frame covers a tenth of each distance: 54.1 of 541 and 50.8 of 508.
  EXPECT_NEAR(map->GetScroll().x, 54.1f, 1e-3f);
  EXPECT_NEAR(map->GetScroll().y, -50.8f, 1e-3f);
  int frames = 1;
  // An exact comparison is right here, because the scroll lands on the target itself when it
  // snaps. The limit of 1000 keeps a scroll that does not arrive from hanging the test.
  while (frames < 1000 && (map->GetScroll().x != 541.0f || map->GetScroll().y != -508.0f)) {
    map->Move();
    ++frames;
  }
  EXPECT_EQ(frames, expected);
}

// Steps the opening frame by frame and compares the hub's answer with the six parts it depends on.
// This catches an answer that comes too late, while the check after the loop catches one that does
// not come at all.
TEST_F(WorldUiTest, AllOpenOnlyOnceEveryPartLoops) {
  ASSERT_NO_FATAL_FAILURE(Start(EightPlaces()));
  EXPECT_FALSE(world_->IsAllOpen());
  world_->OpenHub();
  int frames = 0;
  while (!world_->IsAllOpen() && frames < kFrameLimit) {
    Step();
    ++frames;
    if (world_->IsAllOpen()) break;
    // Not all open yet: at least one part is still not in its loop.
    EXPECT_FALSE(world_->GetMap()->IsClipCurrent(1) && world_->GetLeft()->IsClipCurrent(1) &&
                 world_->GetMenu()->IsClipCurrent(1) && world_->GetQuestRate()->IsClipCurrent(1) &&
                 GetMenuTitleUi()->IsInLoopClip() && GetHelpWin()->IsInLoopClip());
  }
  EXPECT_TRUE(world_->IsAllOpen());
  // One closing part is enough to make the whole set count as not open, and it does so at once,
  // without a step.
  GetHelpWin()->Close();
  EXPECT_FALSE(world_->IsAllOpen());
}

TEST_F(WorldUiTest, QuestRateFormatsTheCompletion) {
  // Three counted quests of which two are cleared; one not counted.
  ASSERT_NO_FATAL_FAILURE(
      Start({{0, true, true}, {1, true, true}, {2, true, false}, {3, true, true, false}}));
  // Two of three counted quests give 66.667, shown with one decimal as 66.7. Had the cleared but
  // uncounted quest at place 3 been included, the rate would be 3 of 4, or 75.
  EXPECT_NEAR(world_->GetQuestRate()->GetRate(), 200.0f / 3.0f, 1e-3f);
  EXPECT_STREQ(world_->GetQuestRate()->GetText(), "66.7%");
}

TEST_F(WorldUiTest, LoadFailsWithoutThePackage) {
  FileDbInit();
  FnmPlan plan;
  // The name table itself is valid but its UI group is empty. Its parse has to succeed, so that
  // the failure below comes from the missing package and not from a broken table.
  plan.tables = {FnmTable{"UI", {}}};
  const std::vector<uint8_t> fnm = BuildFnm(plan);
  ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  world_->Init();
  EXPECT_FALSE(world_->Load());
  // Bind after a failed Load has to report failure as well, instead of working on data that was
  // not loaded.
  EXPECT_FALSE(world_->Bind());
}

}  // namespace
}  // namespace qv::test
