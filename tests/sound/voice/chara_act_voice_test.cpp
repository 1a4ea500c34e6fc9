// Action voices: which player a character gets, priorities and the
// current cue, the cooldown of rows 1 and 2, partner lines, captions,
// rows and lines outside a set's tables, and the enemy players.
#include "sound/voice/chara_act_voice.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/stage_sound_fixture.h"
#include "support/scenario_writer.h"

namespace {

using qv::test::ActVoiceTables;
using qv::test::StageSoundTest;

// Voice sets, players and partners are all looked up by the hash of their name.
uint32_t Key(const char* name) { return HashName(name); }

// Without a place the camera plays no part. With one, the speaker sits on the x axis, so its
// distance from an eye at the origin is simply x.
VoiceSource Source(uint32_t owner, bool positional = false, float x = 0) {
  VoiceSource s{};
  s.position = Float4{x, 0, 0, 1};
  s.front = Float4{0, 0, 1, 0};
  s.ownerKey = owner;
  s.positional = positional ? 1 : 0;
  return s;
}

// The fixture's row r speaks line r, and line l is cue l & 63, so the cue found in a slot tells
// which row played. The helpers turn a slot back into that number.
class ActVoiceTest : public StageSoundTest {
 protected:
  // The cue index of the character bank the slot plays, or -1.
  static int CharaCue(int slot, const char* bank = "n00en") {
    const CueId id = GetSlotCueId(slot);
    // The bank is compared too, since a cue with the same index in another bank would otherwise
    // pass for this character's.
    if (id == kNoCue || CueIdBank(id) != FindSoundBank(bank)) return -1;
    return CueIdIndex(id);
  }
  static int ActionCue(int slot) {
    const CueId id = GetSlotCueId(slot);
    if (id == kNoCue || CueIdBank(id) != FindSoundBank("ACTSEen")) return -1;
    return CueIdIndex(id);
  }
  // Stops the player's voice and lets the engine and the players see it.
  static void Silence(CCharaActVoice* player) {
    // The order matters: the stop takes effect in the engine's update, and only the players'
    // update after it clears the current cue and priority. That update also takes one frame off a
    // running cooldown.
    player->Stop();
    SoundEngineUpdate();
    UpdatePartyActVoices();
  }
};

}  // namespace

TEST_F(ActVoiceTest, PlayersAreHandedOutPerSetAndThePlainOneWhenNoneIsFree) {
  // The first argument separates party members (false) from all others (true). Each of the two
  // party players belongs to the set that first asked for it.
  CCharaActVoice* a = GetActVoicePlayer(false, Key("n00"));
  CCharaActVoice* b = GetActVoicePlayer(false, Key("n01"));
  EXPECT_EQ(a, GetPartyActVoice(0));
  EXPECT_EQ(b, GetPartyActVoice(1));
  EXPECT_EQ(GetActVoicePlayer(false, Key("n00")), a);
  // Both party players are taken by now, so a third set falls back to the plain one.
  EXPECT_EQ(GetActVoicePlayer(false, Key("g02")), GetPlainActVoice());
  for (int i : {-1, 2}) EXPECT_EQ(GetPartyActVoice(i), GetPlainActVoice()) << i;

  // Other characters share one player, which keeps the first set.
  CCharaActVoice* shared = GetActVoicePlayer(true, Key("n01"));
  // The set "n01" already has a party player, but a caller outside the party is still given the
  // shared one.
  EXPECT_EQ(shared, GetSharedActVoice());
  EXPECT_EQ(GetActVoicePlayer(true, Key("n00")), shared);
  EXPECT_EQ(GetSharedActVoice()->setKey(), Key("n01"));

  // Enemy sets get one enemy player each, eight at most.
  CCharaActVoice* en00 = GetActVoicePlayer(true, Key("en00_00"));
  EXPECT_EQ(en00, GetEnemyActVoice(0));
  EXPECT_EQ(GetActVoicePlayer(true, Key("en00_00")), en00);
  EXPECT_EQ(GetActVoicePlayer(true, Key("en01_00")), GetEnemyActVoice(1));
  EXPECT_EQ(GetActVoicePlayer(true, Key("nobody")), GetPlainActVoice());
  // The plain player speaks nothing, whatever the priority, so callers can use it like any other
  // player and need no null check.
  EXPECT_EQ(GetPlainActVoice()->PlayAction(6, nullptr, 9), -1);

  // This reset reaches the enemy and shared players but leaves the party's alone;
  // ResetCharaActVoices clears the party's as well.
  ResetEnemyActVoices();
  EXPECT_FALSE(GetEnemyActVoice(0)->IsInitialised());
  EXPECT_FALSE(GetSharedActVoice()->IsInitialised());
  EXPECT_TRUE(static_cast<CCharaActVoiceM*>(a)->IsInitialised());
  ResetCharaActVoices();
  EXPECT_FALSE(static_cast<CCharaActVoiceM*>(a)->IsInitialised());

  // A party member whose set is unknown still plays by cue id.
  CCharaActVoice* unknown = GetActVoicePlayer(false, Key("nobody"));
  ASSERT_EQ(unknown, GetPartyActVoice(0));
  const VoiceSource s = Source(1);
  // Rows and cue indices are resolved through the character's set, which is unknown here. A full
  // cue id names its bank itself and needs no set.
  EXPECT_EQ(unknown->PlayAction(6, &s, 1), -1);
  EXPECT_EQ(unknown->PlayCueIndex(3, &s, 1), -1);
  const CueId cue = FindSoundBank("n00en") << 16 | 3;
  EXPECT_GE(unknown->PlayCueId(cue, &s, 1), 0);
}

TEST_F(ActVoiceTest, AWeakerOrEqualVoiceNeverCutsTheCurrentOne) {
  CCharaActVoice* p = GetActVoicePlayer(false, Key("n00"));
  const VoiceSource s = Source(1);
  const int first = p->PlayAction(6, &s, 5);
  ASSERT_GE(first, 0);
  EXPECT_EQ(CharaCue(first), 6);
  // Priority 5 is the equal case: only a strictly higher one takes over.
  for (int priority : {5, 4, 0}) {
    EXPECT_EQ(p->PlayAction(7, &s, priority), -1) << priority;
    EXPECT_TRUE(IsSlotPlayingCue(first, GetSlotCueId(first)));
  }
  const int second = p->PlayAction(7, &s, 6);
  ASSERT_GE(second, 0);
  SoundEngineUpdate();
  EXPECT_EQ(CharaCue(second), 7);
  // The new voice may have been given the very slot that the old one left, so an active slot alone
  // proves nothing; its cue is checked as well.
  EXPECT_FALSE(IsSlotActive(first) && CharaCue(first) == 6) << "the weaker voice was cut";
  EXPECT_EQ(static_cast<CCharaActVoiceM*>(p)->priority(), 6);

  // The current cue is refused, even after it ended, until the update has
  // seen it end.
  StopCueId(GetSlotCueId(second), 0);
  SoundEngineUpdate();
  EXPECT_FALSE(p->IsPlaying());
  // The voice has ended, but the player still holds its cue as the current one, and not even
  // priority 9 gets past that. Once the update has cleared it, priority 1 is enough.
  EXPECT_EQ(p->PlayAction(7, &s, 9), -1);
  UpdatePartyActVoices();
  EXPECT_GE(p->PlayAction(7, &s, 1), 0);
}

TEST_F(ActVoiceTest, RowsOneAndTwoRestForFifteenFramesAfterEitherPlayed) {
  CCharaActVoice* p = GetActVoicePlayer(false, Key("n00"));
  const VoiceSource s = Source(1);
  ASSERT_GE(p->PlayAction(1, &s, 1), 0);
  Silence(p);  // one frame of the fifteen
  // Silence has used one of the fifteen frames, and the fourteen passes use the rest. Priority 9
  // rules out a refusal for weakness, and the refused attempts do not start the rest anew.
  for (int frame = 1; frame < 15; ++frame) {
    EXPECT_EQ(p->PlayAction(2, &s, 9), -1) << frame;
    EXPECT_EQ(p->PlayAction(1, &s, 9), -1) << frame;
    UpdatePartyActVoices();
  }
  // Fifteen frames on, row 2 may speak, and its play rests both again.
  const int row2 = p->PlayAction(2, &s, 9);
  ASSERT_GE(row2, 0);
  EXPECT_EQ(CharaCue(row2), 2);
  // Read before any update, so the full fifteen are still there.
  EXPECT_EQ(static_cast<CCharaActVoiceM*>(p)->cooldown(), 15);
  Silence(p);
  EXPECT_EQ(p->PlayAction(1, &s, 9), -1);
  // Other rows are not held back meanwhile.
  EXPECT_GE(p->PlayAction(3, &s, 1), 0);
}

TEST_F(ActVoiceTest, PartnersAndSpecialBattlesSwitchTheLines) {
  struct Case {
    const char* partner;
    bool special;
    int row, cue;
  } cases[] = {
      {"n05", false, 29, 29}, {"n01", false, 29, 30}, {"g04", false, 29, 31}, {"n05", false, 11, 11},
      {"g04", false, 11, 12}, {"n01", false, 11, 13}, {"n01", true, 11, 32},  {"nobody", false, 29, 29},
  };
  const VoiceSource s = Source(1);
  const std::vector<uint8_t> floors = qv::test::BuildQuestTable({{"floor48"}, {"floor49"}});
  ASSERT_TRUE(SetQuestTable(floors.data(), static_cast<int32_t>(floors.size())));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.partner << " row " << c.row << " special " << c.special);
    // A fresh player for each case, so that no partner or cooldown is left from the one before.
    ResetCharaActVoices();
    InitPartyActVoices();
    // The last tower floor is a special battle.
    SetGameMode(c.special ? 2 : 0);
    SetCurrentMissionId(c.special ? MakeMissionId(49, 2) : -1);
    CCharaActVoice* p = GetActVoicePlayer(false, Key("n00"));
    p->SetPartner(Key(c.partner));
    const int slot = p->PlayAction(c.row, &s, 1);
    ASSERT_GE(slot, 0);
    // Cue and row are the same number unless the line was switched. Row 29 gives 29, 30 or 31 for
    // the partners n05, n01 and g04. Row 11 with n01 gives 13, but 32 in a special battle.
    EXPECT_EQ(CharaCue(slot), c.cue);
    Silence(p);
  }

  struct Pair {
    int a, b, kind;
  } pairs[] = {{0, 4, 1}, {4, 0, 1}, {2, 7, 1}, {7, 2, 1}, {3, 4, 1},  {4, 3, 0},
               {8, 9, 2}, {9, 8, 2}, {6, 7, 2}, {0, 0, 0}, {-1, 4, 0}, {0, 10, 0}};
  // The order of the pair counts: (3, 4) is kind 1 but (4, 3) is kind 0. A character with itself,
  // and ids such as -1 and 10, give 0.
  for (const Pair& p : pairs) EXPECT_EQ(PartnerKindOf(p.a, p.b), p.kind) << p.a << "," << p.b;
  // The scenario data is released while the vector holding its bytes still exists.
  ReleaseScenarioData();
}

TEST_F(ActVoiceTest, RowsAndLinesOutsideTheSetsTablesPlayNothing) {
  CCharaActVoice* p = GetActVoicePlayer(false, Key("n00"));
  const VoiceSource s = Source(1);
  for (int row :
       {kCharaVoiceSetRows, 40, 1000, -2, -1, ActVoiceTables::kEmptyRow, ActVoiceTables::kBadLineRow}) {
    // Besides rows outside the table, the list has a row without lines and one whose line, 200,
    // lies past the set's 128.
    EXPECT_EQ(p->PlayAction(row, &s, 9), -1) << row;
  }
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_EQ(p->PlayCueIndex(-1, &s, 9), -1);
  // Cut to 16 bits, 0x10005 would become 5, a real cue of the bank.
  EXPECT_EQ(p->PlayCueIndex(0x10000 + 5, &s, 9), -1) << "no other cue by truncation";
  EXPECT_EQ(p->PlayCueId(-1, &s, 9), -1);

  struct Action {
    CCharaActVoice* player;
    int action, row;
  } actions[] = {
      {p, 0, 6},
      {p, 2, 11},
      {p, 16, 25},
      {p, 17, -1},
      {p, -1, -1},
      {GetEnemyActVoice(0), 3, 6},
      {GetEnemyActVoice(0), 4, 1},
      {GetEnemyActVoice(0), 5, -1},
      {GetPlainActVoice(), 0, -1},
  };
  // The same action means different rows to different players: row 6 is action 0 for a party
  // member and action 3 for an enemy. Actions without a row give -1.
  for (const Action& a : actions) EXPECT_EQ(a.player->GetActionRow(a.action), a.row) << a.action;

  // An enemy set of seven rows has no row 7; its chance stays untouched.
  CCharaActVoice* e = GetActVoicePlayer(true, Key("en01_00"));
  // The array behind this set does have an entry 7, shared with "en00_00". The refusal has to come
  // from the set's own count of seven.
  EXPECT_EQ(e->PlayAction(7, &s, 0), -1);
  EXPECT_EQ(e->PlayAction(8, &s, 0), -1);
  EXPECT_EQ(static_cast<CCharaActVoiceE*>(e)->chance(), 0);
  EXPECT_EQ(GetActiveTrackedSoundCount(), 0);
}

TEST_F(ActVoiceTest, TheTwoLineRowDrawsEitherLineAndCaptionLinesReachTheDisplay) {
  CCharaActVoice* p = GetActVoicePlayer(false, Key("n00"));
  const VoiceSource s = Source(1);
  bool seen[2] = {false, false};
  // If both lines are equally likely, forty draws make it practically certain that each turns up.
  for (int i = 0; i < 40; ++i) {
    const int slot = p->PlayAction(ActVoiceTables::kTwoLineRow, &s, 1);
    ASSERT_GE(slot, 0);
    const int cue = CharaCue(slot);
    // This also guards the index cue - 5 into the two flags below.
    ASSERT_TRUE(cue == 5 || cue == 6) << cue;
    seen[cue - 5] = true;
    // Without this the next draw would be refused, as its priority is no higher than that of the
    // voice still playing.
    Silence(p);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
  EXPECT_TRUE(SoundFakes().captions.empty());

  ASSERT_GE(p->PlayAction(ActVoiceTables::kCaptionRow, &s, 1), 0);
  ASSERT_EQ(SoundFakes().captions.size(), 1u);
  EXPECT_EQ(SoundFakes().captions[0].first, 4);
  EXPECT_EQ(SoundFakes().captions[0].second, Key("n00"));
}

TEST_F(ActVoiceTest, APositionalVoiceFollowsItsSpeakerUntilItEnds) {
  UseCamera(0, 0, 0);
  CCharaActVoice* p = GetActVoicePlayer(false, Key("n01"));
  VoiceSource s = Source(1, true, 100);
  const int slot = p->PlayAction(6, &s, 1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(CharaCue(slot, "n01en"), 6);
  EXPECT_EQ(GetSoundSlot(slot)->positional, 1);
  s.position.x = 250;
  // Follow passes the speaker's new place to the running slot; the voice is not started again.
  EXPECT_TRUE(p->Follow(&s));
  EXPECT_EQ(GetSoundSlot(slot)->emitter.position.x, 250.0f);

  StopCueSlotNow(slot);
  SoundEngineUpdate();
  // Follow itself notices that the voice has ended and lets go of the slot, with no players'
  // update in between.
  EXPECT_FALSE(p->Follow(&s));
  EXPECT_EQ(static_cast<CCharaActVoiceM*>(p)->currentSlot(), -1);

  // Out of hearing: nothing plays.
  VoiceSource far = Source(1, true, 5000);
  // At 5000 the speaker is beyond the hearing distance. The player's slot is free, so distance is
  // the only ground for the refusal.
  EXPECT_EQ(p->PlayAction(7, &far, 1), -1);
  EXPECT_EQ(PlayVoiceAt(FindSoundBank("n01en") << 16 | 1, kSoundVoice, &far), -1);
}

TEST_F(ActVoiceTest, AnEnemyPlayerSpeaksOncePerOwnerUpToEightAtOnce) {
  CCharaActVoice* e = GetActVoicePlayer(true, Key("en00_00"));
  const VoiceSource a = Source(100);
  const int first = e->PlayAction(6, &a, 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(ActionCue(first), 11);
  // Row 1 is another cue, so the refusal goes by the owner and not by the sound.
  EXPECT_EQ(e->PlayAction(1, &a, 0), -1) << "the owner's first voice still plays";
  // Rows 1 and 6 in turn: no cue reaches the tracked table's six.
  for (uint32_t owner = 101; owner < 108; ++owner) {
    const VoiceSource o = Source(owner);
    // With the first voice, seven more owners make eight. Odd owners take row 1 and even ones row
    // 6, so each cue has four instances, below the limit of six.
    EXPECT_GE(e->PlayAction(owner % 2 == 1 ? 1 : 6, &o, 0), 0) << owner;
  }
  const VoiceSource ninth = Source(200);
  EXPECT_EQ(e->PlayAction(6, &ninth, 0), -1) << "all eight entries busy";
  // Through the tracked table at priority 1.
  EXPECT_EQ(GetActiveTrackedSoundCount(), 8);
  EXPECT_EQ(GetTrackedSound(0)->priority, 1);

  // Two voices ending in one frame free their entries over two frames.
  auto* enemy = static_cast<CCharaActVoiceE*>(e);
  StopCueSlotNow(enemy->entry(0).slot);
  StopCueSlotNow(enemy->entry(1).slot);
  SoundEngineUpdate();
  UpdatePartyActVoices();
  EXPECT_EQ(enemy->entry(0).slot, -1);
  // One update frees a single entry, so the second is still held although its voice has ended too.
  EXPECT_NE(enemy->entry(1).slot, -1);
  UpdatePartyActVoices();
  EXPECT_EQ(enemy->entry(1).slot, -1);
  // Entry 0 belonged to owner 100, who may speak again now that it is free.
  EXPECT_GE(e->PlayAction(6, &a, 0), 0);

  // Muted enemies say nothing.
  SetEnemyVoiceMute(true);
  const VoiceSource other = Source(300);
  EXPECT_EQ(e->PlayAction(6, &other, 0), -1);
  EXPECT_EQ(e->PlayCueIndex(3, &other, 0), -1);
  SetEnemyVoiceMute(false);
  SetStageEndVoiceMute(true);
  EXPECT_TRUE(IsStageEndVoiceMute());
  // The mute for the stage's end is lifted by this reset.
  ResetCharaActVoices();
  EXPECT_FALSE(IsStageEndVoiceMute());
}

TEST_F(ActVoiceTest, AnEnemyRowSevenVoiceGrowsItsSkipChanceWhichFallsEachFrame) {
  auto* e = static_cast<CCharaActVoiceE*>(GetActVoicePlayer(true, Key("en00_00")));
  const VoiceSource a = Source(1);
  const int slot = e->PlayAction(7, &a, 0);
  // The chance of being skipped starts at 0, so this first voice is certain to play. Playing it
  // raises the chance to 30.
  ASSERT_GE(slot, 0) << "never skipped after a quiet period";
  EXPECT_EQ(ActionCue(slot), 12);
  EXPECT_EQ(e->chance(), 30);
  StopCueSlotNow(slot);
  SoundEngineUpdate();
  for (int i = 0; i < 10; ++i) UpdatePartyActVoices();
  // The chance falls by one in each update: ten updates take 30 to 20.
  EXPECT_EQ(e->chance(), 20);
  // Twenty-five updates are more than the 20 left, which shows that the chance stops at 0 and does
  // not turn negative.
  for (int i = 0; i < 25; ++i) UpdatePartyActVoices();
  EXPECT_EQ(e->chance(), 0);
  EXPECT_GE(e->PlayAction(7, &a, 0), 0);
}

TEST(EnemyKindTest, ThirtyKindsListTheirIdsInTheLookupsOrder) {
  struct Case {
    int kind, count;
    const char *first, *last;
  } cases[] = {
      {0, 3, "en00_00", "en00_02"},  {1, 2, "en00_03", "en09_00"},  {2, 8, "en01_00", "en01_07"},
      {17, 1, "en17_00", "en17_00"}, {18, 1, "en17_02", "en17_02"}, {19, 1, "en17_01", "en17_01"},
      {25, 5, "en23_00", "en23_04"}, {29, 3, "en27_00", "en29_00"},
  };
  // Kinds do not follow the order of the ids: "en17_02" is kind 18 and "en17_01" kind 19. The
  // index just past a kind's last id gives key 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(GetEnemyKindIdCount(c.kind), c.count);
    EXPECT_EQ(GetEnemyKindIdKey(c.kind, 0), HashName(c.first));
    EXPECT_EQ(GetEnemyKindIdKey(c.kind, c.count - 1), HashName(c.last));
    EXPECT_EQ(GetEnemyKindIdKey(c.kind, c.count), 0u);
  }
  int total = 0;
  // The sum also covers the kinds that the cases above leave out.
  for (int k = 0; k < kEnemyKindCount; ++k) total += GetEnemyKindIdCount(k);
  EXPECT_EQ(total, 87);
  EXPECT_EQ(GetEnemyKindIdCount(30), 0);
  EXPECT_EQ(GetEnemyKindIdCount(-1), 0);
}
