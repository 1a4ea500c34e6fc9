// The running game's session values: the menu snapshot over scripted
// input, the party over the progress record, the play values with no
// scenario table loaded, the stage values, the map markers and the
// character id table.
#include "game/session_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/progress.h"
#include "game/scenes/scenario_tables.h"
#include "input/input.h"
#include "input/input_pad.h"
#include "input/input_settings.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using namespace qv::platform;

using Build = std::array<uint8_t, kPartyBuildBytes>;

// The 0xAB fill makes a refused copy visible: when CopyPartyMemberBuild writes nothing, as for
// slot -1 or 2, the pattern comes back unchanged and can be compared.
Build MemberBuild(int slot) {
  Build build;
  build.fill(0xAB);
  CopyPartyMemberBuild(slot, build.data());
  return build;
}

// The build an empty slot is expected to hold after ClearParty. InitLoadoutPair writes through an
// int32_t pointer, so the byte array has to be aligned to 4.
Build FreshBuild() {
  alignas(4) Build build{};
  InitLoadoutPair(reinterpret_cast<int32_t*>(build.data()));
  return build;
}

// The session state, the progress record and the system settings are global, so they are reset
// around a test; otherwise a party, mode or pair counter left by one test would change the results
// of the next.
class SessionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystemData();
    ResetGameData(0);
    ResetSessionState();
  }
  void TearDown() override {
    ResetSessionState();
    ResetSystemSettings();
  }
};

// ------------------------------------------------------------- menu input

class MenuInputTest : public SessionStateTest {
 protected:
  void SetUp() override {
    SessionStateTest::SetUp();
    SetInputSourceForTesting(&source_);
    InitKeyboardAndPads();
    AddFixedKeyBindings();
    SetPadThresholds();
    ResetSystemSettings();
    ResetMouseState();
    SetStickLock(0);
    ApplyInputBindings();  // keyboard: K decides, W pushes stick 0 up, numpad 6 stick 1 right
    // Two polls with no key down come before the test's first press, so that press arrives as a
    // change from up to down.
    Frame();
    Frame();
  }
  // The input layer holds a pointer to source_, a member of this fixture, so the pointer is taken
  // back before the object is destroyed. The stick lock and pad states are global too and would
  // reach the next test.
  void TearDown() override {
    SetStickLock(0);
    ClearPadStates();
    SetInputSourceForTesting(nullptr);
    SessionStateTest::TearDown();
  }
  // The poll has to come first: UpdateMenuInput takes its values from the pad state, so in the
  // other order the snapshot would lag one frame behind the scripted keys.
  void Frame() {
    PollInputOnce();
    UpdateMenuInput();
  }

  ScriptedInputSource source_;
};

// The 7s mark components that GetMenuStick did not write. A 0 in the result therefore was really
// stored, and a refused index leaves all four at 7.
Float4 Stick(int i) {
  Float4 v{7.0f, 7.0f, 7.0f, 7.0f};
  GetMenuStick(&v, i);
  return v;
}

TEST_F(MenuInputTest, TheSnapshotHoldsTheFramesButtonsAndBothSticks) {
  source_.PressKey(kKeyK);
  source_.PressKey(kKeyW);
  source_.PressKey(kKeyNumpad6);
  Frame();
  // m refers to the live snapshot, so the loop further down sees new values through it after every
  // Frame.
  const MenuInput& m = GetMenuInput();
  // Decide is the sole button in the mask although three keys are down: with the stick lock off, W
  // and numpad 6 move the sticks and add no direction buttons.
  EXPECT_EQ(m.held, kButtonDecide);
  EXPECT_EQ(GetMenuButtonsHeld(), kButtonDecide);
  EXPECT_EQ(GetMenuButtonsPressed(), kButtonDecide);
  EXPECT_EQ(m.reserved, 0u);
  EXPECT_EQ(m.stick0_x, 0.0f);
  EXPECT_LT(m.stick0_y, 0.0f);  // up reads negative
  EXPECT_GT(m.stick1_x, 0.0f);
  EXPECT_EQ(m.stick1_y, 0.0f);

  // Stick i is stick i; z and w are not the snapshot's.
  const Float4 stick0 = Stick(0), stick1 = Stick(1);
  EXPECT_EQ(stick0.x, m.stick0_x);
  EXPECT_EQ(stick0.y, m.stick0_y);
  EXPECT_EQ(stick1.x, m.stick1_x);
  EXPECT_EQ(stick1.y, m.stick1_y);
  EXPECT_EQ(stick0.z, 7.0f);
  EXPECT_EQ(stick0.w, 7.0f);
  // The indexes just outside 0 and 1 write nothing, so the caller's vector keeps what it had.
  for (int i : {-1, 2}) {
    const Float4 v = Stick(i);
    EXPECT_EQ(v.x, 7.0f) << i;
    EXPECT_EQ(v.y, 7.0f) << i;
  }
  // A null target has to be tolerated; there is no value to check, the call just has to return.
  GetMenuStick(nullptr, 0);

  // Held on: no longer pressed. The two repeat words follow their own pad
  // masks, which part ways while the key is held.
  bool repeats_differed = false;
  for (int frame = 0; frame < 60; ++frame) {
    Frame();
    EXPECT_EQ(GetMenuButtonsHeld(), kButtonDecide);
    EXPECT_EQ(GetMenuButtonsPressed(), 0u);
    EXPECT_EQ(GetMenuButtonsRepeat(), GetPadRepeat()) << frame;
    EXPECT_EQ(m.repeat, GetPadRepeat()) << frame;
    EXPECT_EQ(m.fast_repeat, GetPadRepeatFast()) << frame;
    repeats_differed |= GetPadRepeat() != GetPadRepeatFast();
  }
  // Guards the loop above: if the two masks had been equal in every frame, the repeat checks would
  // pass even with repeat and fast_repeat swapped.
  EXPECT_TRUE(repeats_differed) << "no frame told the two repeat words apart";
}

TEST_F(MenuInputTest, ResetKeepsTheSticksAndClearDropsThemToo) {
  source_.PressKey(kKeyK);
  source_.PressKey(kKeyW);
  source_.PressKey(kKeyNumpad6);
  Frame();
  // A copy rather than a reference, because ResetMenuInput changes the live snapshot and the
  // sticks must be compared with their earlier values.
  const MenuInput before = GetMenuInput();
  // Both sticks must be off centre here, or the checks that the reset keeps them would hold for
  // zeros as well.
  ASSERT_NE(before.stick0_y, 0.0f);
  ASSERT_NE(before.stick1_x, 0.0f);

  ResetMenuInput();
  const MenuInput& m = GetMenuInput();
  EXPECT_EQ(m.held, 0u);
  EXPECT_EQ(m.pressed, 0u);
  EXPECT_EQ(m.repeat, 0u);
  EXPECT_EQ(m.fast_repeat, 0u);
  EXPECT_EQ(m.stick0_y, before.stick0_y);
  EXPECT_EQ(m.stick1_x, before.stick1_x);

  ClearMenuInput();
  EXPECT_EQ(GetMenuButtonsPressed(), 0u);
  for (int i : {0, 1}) {
    const Float4 v = Stick(i);
    EXPECT_EQ(v.x, 0.0f) << i;
    EXPECT_EQ(v.y, 0.0f) << i;
  }
}

// The lock is a single state held by the input layer: the menu call sets it, GetStickLock reads it
// back as 1 or 0. While it is on, W, which otherwise pushes stick 0, is reported as the up button.
TEST_F(MenuInputTest, TheStickLockIsTheInputLayers) {
  SetMenuStickLock(true);
  EXPECT_TRUE(GetMenuStickLock());
  EXPECT_EQ(GetStickLock(), 1);
  source_.PressKey(kKeyW);
  Frame();
  EXPECT_EQ(GetMenuButtonsPressed(), kButtonUp);
  SetMenuStickLock(false);
  EXPECT_EQ(GetStickLock(), 0);
  EXPECT_FALSE(GetMenuStickLock());
}

// ------------------------------------------------------------------ party

TEST_F(SessionStateTest, AMemberCopiesItsCharactersBuildAsItIsThen) {
  CharacterRecord* record = GetCharacterRecord(3);
  ASSERT_NE(record, nullptr);
  auto* bytes = reinterpret_cast<uint8_t*>(record);
  // The bytes run 1, 2, 3 and so on, wrapping to 0 at index 255, so neighbouring bytes differ and
  // a copy from the wrong offset would show.
  for (size_t i = 0; i < sizeof *record; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  Build expected;
  // A member's build is the leading kPartyBuildBytes bytes of the character's record, here for a
  // member set in second form.
  std::memcpy(expected.data(), bytes, expected.size());

  SetPartySize(2);
  SetPartyMember(0, 3, true);
  SetPartyMember(1, 7, false);
  std::memset(bytes, 0, sizeof *record);  // later changes are not the member's
  EXPECT_EQ(MemberBuild(0), expected);
  EXPECT_EQ(GetPartyMemberId(0), 3);
  // Both hashes can be read whatever the form flag says: character 3 gives n03 and g03, and the
  // flag decides just what IsPartyMemberSecondForm answers.
  EXPECT_EQ(GetPartyMemberName(0), HashName("n03"));
  EXPECT_EQ(GetPartyMemberSecondFormName(0), HashName("g03"));
  EXPECT_TRUE(IsPartyMemberSecondForm(0));
  EXPECT_EQ(GetPartyMemberName(1), HashName("n07"));
  EXPECT_FALSE(IsPartyMemberSecondForm(1));
}

TEST_F(SessionStateTest, BadSlotsAndCharactersChangeNothingAndReadAsZero) {
  SetPartySize(2);
  SetPartyMember(0, 2, false);
  SetPartyMember(1, 5, true);
  const Build build0 = MemberBuild(0), build1 = MemberBuild(1);

  // Every case pairs one bad value with a good one, so slot and character are checked separately.
  // Slots run from 0 to 1 and characters from 0 to 9, which makes 2 and 10 the first values
  // refused.
  struct Case {
    int slot, character;
  } cases[] = {{-1, 4}, {2, 4}, {0, -1}, {0, 10}, {1, 10}, {1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " character " << c.character);
    // Slot 1 was filled with the flag true, so passing false here would expose a call that refuses
    // the character but still stores the flag.
    SetPartyMember(c.slot, c.character, false);
    EXPECT_EQ(GetPartyMemberId(0), 2);
    EXPECT_EQ(GetPartyMemberName(0), HashName("n02"));
    EXPECT_EQ(GetPartyMemberId(1), 5);
    EXPECT_EQ(GetPartyMemberSecondFormName(1), HashName("g05"));
    EXPECT_TRUE(IsPartyMemberSecondForm(1));
    EXPECT_EQ(MemberBuild(0), build0);
    EXPECT_EQ(MemberBuild(1), build1);
  }

  Build untouched;
  untouched.fill(0xAB);
  for (int slot : {-1, 2}) {
    SCOPED_TRACE(slot);
    // 0 is also the number of n00, so the id alone does not tell a bad slot from that character;
    // the name hash 0 does.
    EXPECT_EQ(GetPartyMemberId(slot), 0);
    EXPECT_EQ(GetPartyMemberName(slot), 0u);
    EXPECT_EQ(GetPartyMemberSecondFormName(slot), 0u);
    EXPECT_FALSE(IsPartyMemberSecondForm(slot));
    EXPECT_EQ(MemberBuild(slot), untouched);
  }

  // The size is clamped to 0 to 2 instead of being refused: 3 is stored as 2 and -1 as 0.
  struct Size {
    int set, stored;
  } sizes[] = {{3, 2}, {-1, 0}, {1, 1}};
  for (const Size& s : sizes) {
    SetPartySize(s.set);
    EXPECT_EQ(GetPartySize(), s.stored) << s.set;
  }
}

TEST_F(SessionStateTest, ClearingThePartyResetsNamesBuildsAndVersusValues) {
  // The record is changed before SetPartyMember copies it, so slot 0's build differs from a fresh
  // one. The assertion below confirms this; without it, the comparison after ClearParty could pass
  // with nothing cleared.
  GetCharacterRecord(4)->normal.costume_key = 77;
  SetPartySize(2);
  SetPartyMember(0, 4, true);
  SetPartyMember(1, 6, false);
  SetVersusEnemyValue(9);
  SetVersusEnemyName("en05_00");
  ASSERT_NE(MemberBuild(0), FreshBuild());

  ClearParty();
  EXPECT_EQ(GetPartySize(), 0);
  for (int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(GetPartyMemberName(slot), 0u);
    EXPECT_EQ(GetPartyMemberSecondFormName(slot), 0u);
    // A cleared slot goes back to what InitLoadoutPair sets up, which need not be all zeros.
    EXPECT_EQ(MemberBuild(slot), FreshBuild());
  }
  EXPECT_EQ(GetVersusEnemyValue(), 0);
  // The name has to be read in versus mode, since story and tower mode answer null even when a
  // name is stored.
  SetGameMode(kGameModeVersus);
  EXPECT_EQ(GetVersusEnemyName(), nullptr);
}

TEST_F(SessionStateTest, TheVersusDifficultyAndOpponentReachTheEnemyParser) {
  // The difficulty and the enemy value are one stored number under two getters, readable in either
  // mode, while the opponent's name is hidden outside versus mode. Row 18 is g08, because the
  // second forms start at row 10, and row -1 gives the hash 0 for no opponent.
  struct Case {
    int mode;
    int difficulty;
    int opponent_id;  // GetCharacterIdName's row; -1 none
    uint32_t name;    // as read back
  } cases[] = {
      {kGameModeVersus, 2, 5, HashName("n05")},
      {kGameModeVersus, 0, 18, HashName("g08")},  // the monster's row
      {kGameModeVersus, 1, -1, 0u},
      {kGameModeStory, 1, 3, 0u},  // only versus mode reads it back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.opponent_id);
    SetGameMode(c.mode);
    SetVersusDifficulty(c.difficulty);
    SetVersusOpponentName(GetCharacterIdName(c.opponent_id));
    EXPECT_EQ(GetVersusDifficulty(), c.difficulty);
    EXPECT_EQ(GetVersusEnemyValue(), c.difficulty);  // the level the parser adds 1 to
    EXPECT_EQ(GetVersusOpponentName(), c.name);
  }
  // The last case left story mode, where the opponent reads 0 anyway, so versus mode is needed to
  // see that ClearParty removed it.
  SetGameMode(kGameModeVersus);
  ClearParty();
  EXPECT_EQ(GetVersusDifficulty(), 0);
  EXPECT_EQ(GetVersusOpponentName(), 0u);
  SetGameMode(kGameModeStory);
}

TEST_F(SessionStateTest, ThePairRankNeedsTwoMembers) {
  // Characters 2 and 5 start with no pair counter: rank 1; six meetings
  // pass the thresholds 3 and 6.
  for (int i = 0; i < 6; ++i) IncrementPairCounter(2, 5);
  // Confirms rank 3, one step above 1 for each threshold passed, so that a 0 below can come from
  // the party size alone.
  ASSERT_EQ(GetPairRank(2, 5), 3);
  // The members are placed once and stay while the size goes from 0 to 2. The size decides whether
  // the pair counts, and raising it brings the same two back.
  SetPartyMember(0, 2, false);
  SetPartyMember(1, 5, false);
  for (int size : {0, 1}) {
    SetPartySize(size);
    EXPECT_EQ(GetPartyPairRank(), 0) << size;
  }
  SetPartySize(2);
  EXPECT_EQ(GetPartyPairRank(), 3);
}

// ------------------------------------------------------------ play values

TEST_F(SessionStateTest, TowerFloorsAndMissionsWithNoQuestTable) {
  struct Case {
    int floor, stored;
  } cases[] = {{60, 50}, {50, 50}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    // Mission 5 is set first so that the -1 read afterwards must have been written by
    // SetTowerFloor.
    SetCurrentMissionId(5);
    SetTowerFloor(c.floor);
    EXPECT_EQ(GetTowerFloor(), c.stored);
    // Choosing a floor also chooses the mission, by a row numbered one lower: 60 is capped to 50
    // and looks for floor49. With no table loaded the lookup gives -1.
    EXPECT_EQ(GetCurrentMissionId(), MakeMissionId(c.stored - 1, 2));
    EXPECT_EQ(GetCurrentMissionId(), -1) << "no row is named floor" << c.stored - 1;
  }

  // Kind 0 hands the number back unchanged, negative ones too, so -3 stays -3. The other kinds
  // tried here give -1.
  struct Mission {
    int number, kind, id;
  } missions[] = {{7, 0, 7}, {-3, 0, -3}, {0, 1, -1}, {49, 2, -1}, {1, 3, -1}, {1, -1, -1}};
  for (const Mission& m : missions) {
    EXPECT_EQ(MakeMissionId(m.number, m.kind), m.id) << m.number << " kind " << m.kind;
  }

  // The current mission equals MakeMissionId(49, 2), but no row is that
  // floor: neither the last floor nor the last mission.
  SetGameMode(kGameModeTower);
  SetTowerFloor(50);
  EXPECT_FALSE(IsLastTowerFloor());
  EXPECT_FALSE(IsLastMission());
  SetGameMode(kGameModeStory);
  SetCurrentMissionId(-1);
  EXPECT_FALSE(IsLastMission());
  EXPECT_EQ(GetQuest(-1), nullptr);
  EXPECT_EQ(FindQuestByName("q3_06"), nullptr);
}

TEST_F(SessionStateTest, ModeDependentValues) {
  // The check in the loop compares pointers, not text, so the session must hand back the very
  // pointer it was given. Whoever sets the name has to keep the string alive, hence the static
  // array.
  static const char kEnemy[] = "en02_01";
  SetVersusEnemyName(kEnemy);
  struct Case {
    int mode;
    const char* name;
    bool retire;
  } cases[] = {
      {kGameModeStory, nullptr, true},  // no quest row forbids it
      {kGameModeVersus, kEnemy, true},
      {kGameModeTower, nullptr, true},
  };
  // Story mode comes first and reads null, then versus mode finds the name still there: the mode
  // hides the stored name and does not erase it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetGameMode(c.mode);
    EXPECT_EQ(GetGameMode(), c.mode);
    EXPECT_EQ(GetVersusEnemyName(), c.name);
    EXPECT_EQ(IsRetireAllowed(), c.retire);
    EXPECT_EQ(GetCurrentGoalType(), 0);
  }

  SetCheatEnabled(2, 1);
  EXPECT_TRUE(IsCheatOn(2));
  EXPECT_FALSE(IsCheatOn(3));
  EXPECT_FALSE(IsCheatOn(6));
}

// ------------------------------------------------------------ stage values

TEST_F(SessionStateTest, TheStageRequestCapsTheScoreAndResetsToZero) {
  // These scores lie below 2^24 = 16777216, the range in which a float holds whole numbers
  // exactly, so they can be compared for equality. 9999999 passes uncut and 12345678 comes back as
  // the cap.
  struct Case {
    float score, stored;
  } cases[] = {{12345678.0f, kStageScoreCap}, {9999999.0f, 9999999.0f}, {250.5f, 250.5f}};
  for (const Case& c : cases) {
    SetStageStatistics(c.score, 1, 2, 3, 4);
    EXPECT_EQ(GetStageRequest().score, c.stored) << c.score;
  }
  EXPECT_EQ(GetStageRequest().counts[3], 4);
  // Values other than 0 are put in before the reset, since on an already empty request the checks
  // after it would prove nothing.
  SetFloor50Accessory(1);
  SetStageEnded(1);
  SetStageRequestPairCounter(1, 8);
  SetStageRequestBuild(0, FreshBuild().data());
  EXPECT_EQ(GetFloor50Accessory(), 1);

  ResetStageRequest();
  const StageRequest& r = GetStageRequest();
  EXPECT_EQ(r.score, 0.0f);
  EXPECT_EQ(r.counts[0], 0);
  EXPECT_EQ(GetFloor50Accessory(), 0);
  EXPECT_EQ(r.stage_ended, 0);
  EXPECT_EQ(r.pair_counters[1], 0);
  EXPECT_EQ(r.builds[0][0], 0);
}

TEST_F(SessionStateTest, ResettingTheStageTurnsTheDisplaysOnAndClearsTheRest) {
  SetActiveStagePlayer(1);
  SetStageDisplayValue(5);
  for (int i = 0; i < 3; ++i) SetStageCounter(i, 10 + i);
  // The getter returns a pointer into the live stage state, so this write changes the record
  // itself and the reset has to clear it.
  GetStagePlayerRecord(1)->id_name = HashName("n01");
  // The switches are turned off because their reset value is 1; left on, they would not show that
  // the reset touched them.
  for (int which : {kDisplayAll, kDisplayHealth, kDisplay2D}) SetStageDisplaySwitch(which, 0);
  AddStageMarker(3, Float4{1, 2, 3, 1});
  SetStageStatistics(10.0f, 1, 1, 1, 1);

  // A restart clears the three counters only.
  ClearStageCounters();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetStageCounter(i), 0) << i;
  EXPECT_EQ(GetStageDisplayValue(), 5);

  ResetStageState();
  EXPECT_EQ(GetActiveStagePlayer(), 0);
  EXPECT_EQ(GetStageDisplayValue(), 0);
  EXPECT_EQ(GetStagePlayerRecord(1)->id_name, 0u);
  for (int which : {kDisplayAll, kDisplayHealth, kDisplay2D}) EXPECT_EQ(GetStageDisplaySwitch(which), 1);
  EXPECT_EQ(GetStageMarkerCount(), 0);
  EXPECT_EQ(GetStageRequest().score, 0.0f);

  // Indexes out of range are harmless to read: a player record comes back null, a counter as 0.
  // Switch 3 also reads 0, so an unknown display counts as off even right after the reset turned
  // the known ones on.
  EXPECT_EQ(GetStagePlayerRecord(2), nullptr);
  EXPECT_EQ(GetStagePlayerRecord(-1), nullptr);
  EXPECT_EQ(GetStageCounter(3), 0);
  EXPECT_EQ(GetStageDisplaySwitch(3), 0);
}

TEST_F(SessionStateTest, TheSceneNameIsCutToItsField) {
  SetSceneName("a_scene_name_longer_than_twenty");
  // The name has 31 characters and the first 19 are kept, so two long scene names with the same
  // first 19 cannot be told apart afterwards.
  EXPECT_EQ(std::string(GetSceneName()), "a_scene_name_longer");
  SetSceneName(nullptr);
  EXPECT_STREQ(GetSceneName(), "");
  SetSceneValue(1, 4);
  // Index 2 lies past the last value: the 9 is dropped, reading it gives 0, and the 4 stored next
  // to it stays as it was.
  SetSceneValue(2, 9);
  EXPECT_EQ(GetSceneValue(1), 4);
  EXPECT_EQ(GetSceneValue(2), 0);
}

// ------------------------------------------------------------ map markers

void ExpectMarker(const MapMarker& m, float x, float z, int id) {
  EXPECT_EQ(m.x, x);
  EXPECT_EQ(m.z, z);
  EXPECT_EQ(m.id, id);
}

TEST_F(SessionStateTest, FocusEntriesAndMarkersStopAtTheirCapacity) {
  // The third entry, id 102, finds both places taken and is dropped; the earlier two are not
  // overwritten.
  for (int i = 0; i < 3; ++i) AddFocusEntry(Float4{1.0f + i, 50.0f, 2.0f + i, 1.0f}, 100 + i);
  EXPECT_EQ(GetFocusEntryCount(), 2);
  ExpectMarker(GetFocusEntryPosition(0), 1.0f, 2.0f, 100);  // x and z; y is dropped
  ExpectMarker(GetFocusEntryPosition(1), 2.0f, 3.0f, 101);

  // One marker more than fits is offered. The last one kept is number 127, so marker 128 was
  // refused and did not replace an older one.
  for (int i = 0; i < kStageMarkerCapacity + 1; ++i)
    AddStageMarker(i, Float4{float(i), 9.0f, -float(i), 1.0f});
  EXPECT_EQ(GetStageMarkerCount(), kStageMarkerCapacity);
  ExpectMarker(GetStageMarkerPosition(127), 127.0f, -127.0f, 127);

  // An index outside the count reads as a marker of zeros. Marker 0 was itself added at the origin
  // with id 0, so the content cannot tell a missing marker from a real one; the count has to.
  for (int i : {-1, 128}) ExpectMarker(GetStageMarkerPosition(i), 0, 0, 0);
  for (int i : {-1, 2}) ExpectMarker(GetFocusEntryPosition(i), 0, 0, 0);

  SetStageFocusPoint(Float4{4, 5, 6, 0});
  EXPECT_EQ(GetStageFocusPoint().z, 6.0f);
  ClearStageMarkers();
  EXPECT_EQ(GetFocusEntryCount(), 0);
  EXPECT_EQ(GetStageMarkerCount(), 0);
  ExpectMarker(GetFocusEntryPosition(0), 0, 0, 0);  // stored, but no longer counted
  // The cleared focus point is the origin with w = 1, not four zeros, although the point set above
  // had w = 0.
  const Float4 focus = GetStageFocusPoint();
  EXPECT_EQ(focus.x, 0.0f);
  EXPECT_EQ(focus.y, 0.0f);
  EXPECT_EQ(focus.z, 0.0f);
  EXPECT_EQ(focus.w, 1.0f);
}

// ---------------------------------------------------------- character ids

TEST(CharacterIdTest, EveryIdsNumberGroupAndTheme) {
  // The index is the row in the id table: n00 to n09 fill rows 0 to 9 and g00 to g09 rows 10 to
  // 19, so g03 is row 13 with number 3. The group follows the number, not the form: 0 to 3 are
  // group 0, 4 to 7 group 1, 8 and 9 group 2.
  struct Case {
    const char* id;
    int index, number;
    bool second_form, last_two;
    int group;
    const char* theme;
  } cases[] = {
      {"n00", 0, 0, false, false, 0, nullptr},
      {"n01", 1, 1, false, false, 0, nullptr},
      {"n02", 2, 2, false, false, 0, nullptr},
      {"n03", 3, 3, false, false, 0, nullptr},
      {"n04", 4, 4, false, false, 1, nullptr},
      {"n05", 5, 5, false, false, 1, nullptr},
      {"n06", 6, 6, false, false, 1, nullptr},
      {"n07", 7, 7, false, false, 1, nullptr},
      {"n08", 8, 8, false, false, 2, nullptr},
      {"n09", 9, 9, false, false, 2, nullptr},
      {"g00", 10, 0, true, false, 0, "003_theme_SOLMERIDAN_Team"},
      {"g01", 11, 1, true, false, 0, "004_theme_IRONVELDT_Team"},
      {"g02", 12, 2, true, false, 0, "005_theme_FROSK_Team"},
      {"g03", 13, 3, true, false, 0, "006_theme_GREWOLD_Team"},
      {"g04", 14, 4, true, false, 1, "003_theme_SOLMERIDAN_Team"},
      {"g05", 15, 5, true, false, 1, "004_theme_IRONVELDT_Team"},
      {"g06", 16, 6, true, false, 1, "005_theme_FROSK_Team"},
      {"g07", 17, 7, true, false, 1, "005_theme_FROSK_Team"},
      {"g08", 18, 8, true, true, 2, "007_theme_HenshuTeam"},
      {"g09", 19, 9, true, true, 2, "007_theme_HenshuTeam"},
      // No id: no number, group 0, and the theme of id 0, which is none.
      {"g10", -1, -1, false, false, 0, nullptr},
      {"", -1, -1, false, false, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const uint32_t hash = HashName(c.id);
    // The unknown ids have no row to read back; the rows just outside the table are checked after
    // the loop.
    if (c.index >= 0) {
      EXPECT_EQ(GetCharacterIdName(c.index), hash);
    }
    EXPECT_EQ(FindCharacterIdIndex(hash), c.index);
    EXPECT_EQ(GetCharacterNumberByHash(hash), c.number);
    // Callers need this test before they trust the group, because an unknown hash gets group 0
    // just as n00 to n03 do.
    EXPECT_EQ(IsCharacterId(hash), c.index >= 0);
    EXPECT_EQ(IsSecondFormId(hash), c.second_form);
    EXPECT_EQ(IsLastTwoSecondFormId(hash), c.last_two);
    EXPECT_EQ(GetCharacterGroup(hash), c.group);
    // EXPECT_STREQ accepts null and matches it with null alone, so a missing theme must be a null
    // pointer and not an empty string.
    EXPECT_STREQ(GetCharacterTheme(hash), c.theme);
  }
  EXPECT_EQ(GetCharacterIdName(-1), 0u);
  // kCharacterIds is one past the last row. The hash 0 returned for it is the same value that
  // stands for no opponent in versus mode.
  EXPECT_EQ(GetCharacterIdName(kCharacterIds), 0u);
  EXPECT_STREQ(GetQuestClearJingle(), "052_jingle_quest_clear");
}

}  // namespace
