// Voices by language: bank names and voice groups, the tables of both
// languages and the voice-set records, and the line, key-voice, reaction,
// menu, answer and mission operations played through the system voice
// bank, and what numbers outside the tables do.
#include "sound/voice/voice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/sound_hooks.h"
#include "sound/voice/voice_sequence.h"
#include "sound/voice/voice_tables.h"
#include "sound/voice_fixture.h"
#include "system/name_hash.h"

namespace {

using qv::test::LineCue;
using qv::test::VoiceTest;

// Voice sets and groups are looked up by hashed name, so the tests hash readable names here
// instead of holding raw numbers.
uint32_t Key(const char* name) { return HashName(name); }

// Results of lookups and plays side by side in one table.
intptr_t Address(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Lookups by language need no playing cue, so this fixture only resets the fakes. Each test built
// on it sets the voice language itself before it reads a table; the tests that play cues use
// VoiceTest instead.
class VoiceLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { SoundFakes().Reset(); }
};

}  // namespace

TEST_F(VoiceLanguageTest, BankNamesFollowTheVoiceLanguage) {
  struct Case {
    int language;
    const char *system, *act, *adv;
  };
  // Language 0 is the one whose names end in en. Languages 1 and 2 give the same plain names, so 2
  // stands for a value that has no bank names of its own.
  const Case cases[] = {{0, "SYS_VOICEen", "ACTSEen", "ADV_VOICEen"},
                        {1, "SYS_VOICE", "ACTSE", "ADV_VOICE"},
                        {2, "SYS_VOICE", "ACTSE", "ADV_VOICE"}};
  for (const Case& c : cases) {
    SetVoiceLanguage(c.language);
    EXPECT_STREQ(GetSystemVoiceBankName(), c.system);
    EXPECT_STREQ(GetActSeBankName(), c.act);
    EXPECT_STREQ(GetAdvVoiceBankName(), c.adv);
    // These four names take no part in the language choice. They are read inside the loop to show
    // that they stay the same after each switch.
    EXPECT_STREQ(GetBgmBank(), "BGM");
    EXPECT_STREQ(GetSystemSeBankName(), "SYSTEM");
    EXPECT_STREQ(GetSystemSoundBank(), "SYSTEM");
    EXPECT_STREQ(GetAdvSeBankName(), "ADVSE");
  }
}

TEST_F(VoiceLanguageTest, VoiceGroupsMapToTheLanguagesCharacterBanks) {
  struct Case {
    int language;
    const char* from;
    const char* to;
  };
  // In language 0 both the g and the n form of a group lead to one bank: g03 and n03 both give
  // n03en. In language 1 they give n03. Names that are already mapped (n03en), outside the ten
  // groups (g10) or of another kind (ACTSE) must come back unchanged, so mapping a name twice does
  // no harm.
  const Case cases[] = {
      {0, "g03", "n03en"}, {0, "n03", "n03en"},   {0, "g00", "n00en"}, {0, "n09", "n09en"},
      {1, "g03", "n03"},   {1, "n03", "n03"},     {1, "g09", "n09"},   {0, "n03en", "n03en"},
      {0, "g10", "g10"},   {1, "ACTSE", "ACTSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " " << c.from);
    SetVoiceLanguage(c.language);
    EXPECT_EQ(MapVoiceGroup(Key(c.from)), Key(c.to));
  }
}

TEST_F(VoiceLanguageTest, EachLanguageHasItsOwnTablesAndTheSecondFormsOf8And9Share) {
  for (int language : {0, 1}) {
    SetVoiceLanguage(language);
    // The set is compared by address: the current tables must be the built-in object itself,
    // chosen through VoiceTableSetOf, and not merely one with equal contents.
    const VoiceTableSet& tables = BuiltInVoiceTables(VoiceTableSetOf(language));
    EXPECT_EQ(&CurrentVoiceTables(), &tables);
    // Sharing is also a matter of addresses. Characters 18 and 19 point at the lines of 8 and 9,
    // while 17 keeps lines apart from 7, so adding 10 for a second form does not always lead to a
    // separate table.
    EXPECT_EQ(GetCharaVoiceLines(18), GetCharaVoiceLines(8));
    EXPECT_EQ(GetCharaVoiceLines(19), GetCharaVoiceLines(9));
    EXPECT_NE(GetCharaVoiceLines(17), GetCharaVoiceLines(7));
    EXPECT_NE(GetCharaVoiceLines(8), GetCharaVoiceLines(9));
  }
  EXPECT_NE(BuiltInVoiceTables(0).charaLines[0], BuiltInVoiceTables(1).charaLines[0]);

  // The rows given so far, per language.
  SetVoiceLanguage(0);
  // The getters answer for the language set at the time of the call. The rows for language 1 are
  // therefore fetched anew after the switch below, and this pointer is not used again there.
  const CharaKeyVoiceRow* keys = GetCharaKeyVoiceTable();
  EXPECT_EQ(keys[2].chara, 0);
  EXPECT_EQ(keys[2].key, 1);
  EXPECT_EQ(keys[2].cue, 66);
  EXPECT_EQ(GetVoiceSequenceTable()[1].cue[1], 867);
  EXPECT_EQ(GetVoiceSequenceTable()[47].lineCount, 2);
  EXPECT_EQ(GetVoiceSequenceTable()[48].lineCount, 1);
  EXPECT_EQ(GetVoiceSequenceTable()[55].cue[0], 615);
  EXPECT_EQ(GetVoiceScriptTable(0)->cue[1], 963);
  EXPECT_EQ(GetStageVoiceLines().special[0], 1484);
  EXPECT_EQ(GetStageVoiceLines().mission[1][3], 805);
  SetVoiceLanguage(1);
  EXPECT_EQ(GetCharaKeyVoiceTable()[4].cue, 1335);
  EXPECT_EQ(GetVoiceSequenceTable()[0].cue[1], 15);
  EXPECT_EQ(GetVoiceScriptTable(0)->cue[0], 1422);
  EXPECT_EQ(GetStageVoiceLines().stage[2], 0);
  EXPECT_EQ(GetStageVoiceLines().random[5], 8);
}

TEST_F(VoiceLanguageTest, VoiceSetRecordsListTwentyCharacterAndSeventyEightEnemySets) {
  for (int language : {0, 1}) {
    SetVoiceLanguage(language);
    // The number of sets is found by walking up to the first null record, so the lookup must
    // return null right after the last set: at 20 for characters and at 78 for enemies. A missing
    // end would keep the loop running.
    int chara = 0;
    while (GetVoiceSetRecord(chara) != nullptr) ++chara;
    EXPECT_EQ(chara, 20);
    int enemy = 0;
    while (GetEnemyVoiceSetRecord(enemy) != nullptr) ++enemy;
    EXPECT_EQ(enemy, 78);
    EXPECT_EQ(GetVoiceSetRecord(0)->nameKey, Key("n00"));
    EXPECT_EQ(GetVoiceSetRecord(19)->nameKey, Key("g09"));

    // One expected row: the set's name, the row's index in its table and the exact lines in order.
    // An empty list stands for a row whose count is 0. The enemy rows further down use the same
    // type.
    struct Row {
      const char* set;
      int row;
      std::vector<int32_t> lines;
    };
    const Row rows[] = {
        {"n00", 0, {100, 101, 102}},
        {"n05", 15, {43, 44, 45, 127}},
        {"n05", 16, {}},
        {"g03", 16, {46, 47, 48}},
        {"n08", 15, {46, 47, 48}},
        {"g08", 16, {}},
        {"n01", 20, {5}},
        {"g07", 35, {126}},
        {"n09", 29, {66, 67, 68, 69, 70, 71}},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << r.set << " row " << r.row);
      const VoiceSetRecord* record = FindVoiceSetRecord(Key(r.set));
      // The assertion ends the test on a missing set, because the lines after it read through the
      // pointer.
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->rowCount, 36);
      const VoiceLineRow& row = record->rowTable[r.row];
      EXPECT_EQ(std::vector<int32_t>(row.lines, row.lines + row.count), r.lines);
    }
    // The second form of 8 shares its line table here too, matching the shared character lines,
    // whereas the second form of 7 has a table of its own.
    EXPECT_EQ(FindVoiceSetRecord(Key("g08"))->lineTable, FindVoiceSetRecord(Key("n08"))->lineTable);
    EXPECT_NE(FindVoiceSetRecord(Key("g07"))->lineTable, FindVoiceSetRecord(Key("n07"))->lineTable);

    const Row enemy_rows[] = {
        {"en00_00", 0, {10}},
        {"en24_03", 6, {1}},
        {"en09_00", 3, {}},
        {"en27_00", 0, {}},
        {"en28_00", 7, {5, 6, 7, 8, 9}},
        {"en27_00", 6, {2, 3, 4, 0}},
        {"en29_00", 0, {10, 11, 12}},
        {"en29_00", 1, {5, 6, 7, 8, 9}},
    };
    for (const Row& r : enemy_rows) {
      SCOPED_TRACE(testing::Message() << r.set << " row " << r.row);
      const VoiceSetRecord* record = FindEnemyVoiceSetRecord(Key(r.set));
      ASSERT_NE(record, nullptr);
      const VoiceLineRow& row = record->rowTable[r.row];
      EXPECT_EQ(std::vector<int32_t>(row.lines, row.lines + row.count), r.lines);
    }
    EXPECT_EQ(FindEnemyVoiceSetRecord(Key("en24_00"))->rowCount, 7);
    EXPECT_EQ(FindEnemyVoiceSetRecord(Key("en29_00"))->rowCount, 8);
    // Gaps in the enemy numbering must give null rather than a neighbouring set. The name n00 is
    // in the list because it is a valid character set: the two lookups do not find each other's
    // names, and en00_00 is tried the other way round below.
    for (const char* missing : {"en02_00", "en03_03", "en25_00", "en26_00", "n00"}) {
      EXPECT_EQ(FindEnemyVoiceSetRecord(Key(missing)), nullptr) << missing;
    }
    EXPECT_EQ(FindVoiceSetRecord(Key("en00_00")), nullptr);
    // One line table per enemy kind; six kinds share one.
    auto lines = [](const char* id) { return FindEnemyVoiceSetRecord(Key(id))->lineTable; };
    EXPECT_EQ(lines("en01_00"), lines("en01_07"));
    // Sets that begin alike need not share a table: en00_00 and en00_03 differ, while en07_00 and
    // en23_04 have one in common.
    EXPECT_NE(lines("en00_00"), lines("en00_03"));
    EXPECT_EQ(lines("en07_00"), lines("en23_04"));
    EXPECT_EQ(lines("en08_02"), lines("en17_01"));
    EXPECT_EQ(lines("en20_00"), lines("en21_03"));
    EXPECT_NE(lines("en22_00"), lines("en21_00"));
  }
  // The built-in sets can be read by index whatever language is current, which allows the two
  // languages to be compared side by side after the loop.
  EXPECT_NE(BuiltInVoiceTables(0).enemySets[0]->lineTable, BuiltInVoiceTables(1).enemySets[0]->lineTable);
}

TEST_F(VoiceTest, VoiceCuesUseTheSystemVoiceBankOfTheLanguage) {
  EXPECT_EQ(GetVoiceBankIndex(), 3);
  int slot = PlayVoiceCue(5);
  ASSERT_GE(slot, 0);
  // A cue id holds the bank index in its upper half and the cue number in the lower 16 bits, so
  // cue 5 of bank 3 is 3 * 65536 + 5 = 196613.
  EXPECT_EQ(GetSlotCueId(slot), (3 << 16) | 5);
  EXPECT_EQ(GetCurrentVoiceCueId(), (3 << 16) | 5);
  EXPECT_EQ(GetCurrentVoiceSlot(), slot);

  SetVoiceLanguage(1);
  // The voice must be played before the bank index is read, since it is this call that picks up
  // the bank of the new language.
  slot = PlayVoiceCue(5);
  EXPECT_EQ(GetVoiceBankIndex(), 2) << "looked up again at the next voice";
  EXPECT_EQ(GetSlotCueId(slot), (2 << 16) | 5);
  // Only the low 16 bits of the number are kept: 0x12345 becomes 0x2345, so a number that is too
  // large cannot spill into the bank index.
  EXPECT_EQ(MakeVoiceCueId(0x12345), (2 << 16) | 0x2345);

  StopCurrentVoice();
  // A stop takes effect as frames are run, so a few pass before silence is expected.
  qv::test::SoundFrontRig::Update(3);
  EXPECT_FALSE(IsCurrentVoicePlaying());
  ResetVoiceState();
  EXPECT_EQ(GetCurrentVoiceCueId(), kNoCue);
  EXPECT_FALSE(IsCurrentVoicePlaying());
  EXPECT_FALSE(IsCurrentVoiceReady());
}

TEST_F(VoiceTest, LinesOfTheChosenCharacterAndItsForms) {
  // No chosen character: nothing.
  SetVoiceLineChara(-1);
  // The result here is 0, which could also be a slot number, so the cue id has to show that
  // nothing was started.
  EXPECT_EQ(PlayVoiceLineOf(3), 0);
  EXPECT_EQ(GetCurrentVoiceCueId(), kNoCue);

  // The field chosenAfter is the line character expected once the call returns. Each case begins
  // with it at -1, so a play that leaves its character chosen can be told from one that does not.
  struct Case {
    int (*play)();
    int cue;
    int chosenAfter;
  };
  const Case cases[] = {
      {[] { return PlayCharaVoiceLine(2, false, 6); }, LineCue(2, 6), -1},
      {[] { return PlayCharaVoiceLine(2, true, 6); }, LineCue(12, 6), -1},
      {[] { return PlayCharaVoiceLine3(4, true); }, LineCue(14, 3), -1},
      {[] { return PlayCharaVoiceLineNow(18, 2); }, LineCue(8, 2), -1},
      {[] { return PlayCharaVoiceLineOfType(5, false, 3); }, LineCue(5, 19), -1},
      {[] { return PlayVoiceLine4Of(7); }, LineCue(7, 4), 7},
      {[] { return PlaySpecialVoiceOf(3, true); }, LineCue(3, 4), -1},
      {[] { return PlaySpecialVoiceOf(3, false); }, LineCue(3, 5), -1},
      {[] { return PlaySpecialVoiceOf(12, true); }, 31, -1},
      {[] { return PlaySpecialVoiceOf(12, false); }, 32, -1},
      {PlaySpecialVoice, 30, -1},
  };
  for (const Case& c : cases) {
    SetVoiceLineChara(-1);
    const int slot = c.play();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(PlayedCue(slot), c.cue);
    EXPECT_EQ(GetVoiceLineChara(), c.chosenAfter);
    // The cue is ended and a few frames are run so that the next case starts with nothing left
    // over from this one.
    StopAllCues();
    qv::test::SoundFrontRig::Update(3);
  }
  EXPECT_EQ(PlayCharaVoiceLineOfType(5, false, 4), -1) << "no such type";

  // Type 0 speaks 16..18, type 1 22..23, type 2 20..21.
  const struct { int type, first, last; } types[] = {{0, 16, 18}, {1, 22, 23}, {2, 20, 21}};
  for (const auto& t : types) {
    std::set<int> seen;
    // The line is drawn at random, so it takes repeated plays to meet both ends of the range. With
    // an even draw among three lines, the chance of missing a given one 40 times is about one in
    // ten million.
    for (int i = 0; i < 40; ++i) {
      const int slot = PlayCharaVoiceLineOfType(1, false, t.type);
      seen.insert(PlayedCue(slot) - 1);
      StopAllCues();
      qv::test::SoundFrontRig::Update(3);
    }
    // The set is sorted, so its first and last elements are the lowest and highest line spoken. A
    // line outside the range would show up at one of these ends.
    EXPECT_EQ(*seen.begin(), t.first) << t.type;
    EXPECT_EQ(*seen.rbegin(), t.last) << t.type;
  }
}

TEST_F(VoiceTest, AKeyNotListedForTheKeyVoiceCharacterPlaysItsLine27) {
  SetKeyVoiceChara(3);
  EXPECT_EQ(PlayedCue(PlayCharaKeyVoice(5)), 40);
  EXPECT_EQ(PlayedCue(PlayCharaKeyVoice(15)), 40);
  EXPECT_EQ(PlayedCue(PlayCharaKeyVoice(6)), LineCue(3, 27));
  EXPECT_EQ(PlayedCue(PlayKeyCharaLine28()), LineCue(3, 28));
  SetKeyVoiceChara(4);
  EXPECT_EQ(PlayedCue(PlayCharaKeyVoice(5)), 41);
  EXPECT_EQ(PlayedCue(PlayCharaKeyVoice(15)), LineCue(4, 27));
}

TEST_F(VoiceTest, ReactionsSpeakTheirKindsLinesOfTheCharacterOrItsSecondForm) {
  SetCurrentVoiceChara(2);
  // Kinds 3 and 4 speak the same lines as kinds 1 and 2, starting at 39 and 42, but from the
  // second form: with current character 2 they use character 12.
  const struct {
    int kind, chara, first;
  } kinds[] = {{0, 2, 36}, {1, 2, 39}, {2, 2, 42}, {3, 12, 39}, {4, 12, 42}};
  for (const auto& k : kinds) {
    std::set<int> seen;
    for (int i = 0; i < 30; ++i) {
      seen.insert(PlayedCue(PlayReactionVoice(k.kind)));
      StopAllCues();
      qv::test::SoundFrontRig::Update(2);
    }
    // The whole set is compared, so the 30 draws must bring up all three lines of the kind and no
    // other.
    EXPECT_EQ(seen, (std::set<int>{LineCue(k.chara, k.first), LineCue(k.chara, k.first + 1),
                                   LineCue(k.chara, k.first + 2)}))
        << "kind " << k.kind;
    StopAllCues();
    qv::test::SoundFrontRig::Update(3);
  }
  EXPECT_EQ(PlayedCue(PlayReactionVoice(5)), 0);
}

TEST_F(VoiceTest, MenuVoicesAndTheVoiceCallbacks) {
  // Menu voice 4 with one member: the lead form, and the choice stays.
  SetFakeParty(1);
  // The two forms differ so that the character heard tells which of them was picked. With one
  // member only the lead can speak, and the result is certain.
  SoundFakes().leadForm = 13;
  SoundFakes().partnerForm = 6;
  EXPECT_EQ(PlayedCue(PlayMenuVoice(4)), LineCue(13, 14));
  EXPECT_EQ(GetVoiceLineChara(), 13);
  // Two members: lead or partner.
  SetFakeParty(2);
  // With two members the choice is random. Twenty plays make it very unlikely that one of the two
  // is never picked.
  std::set<int> chosen;
  for (int i = 0; i < 20; ++i) {
    PlayMenuVoice(4);
    chosen.insert(GetVoiceLineChara());
    StopAllCues();
    qv::test::SoundFrontRig::Update(2);
  }
  EXPECT_EQ(chosen, (std::set<int>{13, 6}));
  // Unlike menu voice 4, menu voice 2 does not pick a speaker but uses the character already
  // chosen.
  SetVoiceLineChara(9);
  EXPECT_EQ(PlayedCue(PlayMenuVoice(2)), LineCue(9, 9));
  EXPECT_EQ(PlayMenuVoice(7), 7);

  // Callback 2: line 9 of party member 0, in its second form.
  SetFakeParty(2, 4, true);
  // Member 4 in its second form speaks as 14, and the callback leaves that character chosen.
  EXPECT_EQ(PlayedCue(RunVoiceCallback(2)), LineCue(14, 9));
  EXPECT_EQ(GetVoiceLineChara(), 14);
  EXPECT_EQ(RunVoiceCallback(0), 0);
  EXPECT_GE(RunVoiceCallback(1), 0);
  // Callback 1 also leaves its character chosen, and it must be a first form, 0 to 9.
  EXPECT_GE(GetVoiceLineChara(), 0);
  EXPECT_LT(GetVoiceLineChara(), 10);

  // Random characters' lines: some character 0..19 (table line 0 of the
  // table voice is line 0); the random line's character is never the one
  // of the call before.
  int previous = -1;
  for (int i = 0; i < 60; ++i) {
    const int cue = PlayedCue(PlayTableVoiceLine(1));
    EXPECT_GE(cue, 10);
    EXPECT_LE(cue, 10 + 19);
    const int random = PlayedCue(PlayRandomCharaVoiceLine(1));
    EXPECT_GE(random, 1);
    EXPECT_LE(random, 1 + 17) << "characters 0..17 only";
    EXPECT_NE(random, previous) << "call " << i;
    previous = random;
    EXPECT_EQ(GetVoiceLineChara(), -1);
    StopAllCues();
    qv::test::SoundFrontRig::Update(2);
  }
}

TEST_F(VoiceTest, AnswerVoicesSpeakForPartyMemberZeroOrARandomCharacter) {
  // The stage's lead slot is someone else: the answers follow the party.
  SoundFakes().leadForm = 6;
  // The cue from the music bank loops, so it cannot end by itself within the few frames run below.
  // If it is silent afterwards, the answer has stopped it.
  const CueId kept = FindCueIdInBank("BGM", "001_Title");
  ASSERT_NE(kept, kNoCue);
  const struct {
    const char* what;
    int member;
    bool second_form;
    int (*play)(bool);
    int line;
  } lead[] = {
      {"confirm, second form", 4, true, PlayConfirmVoice, 4},
      {"decline, second form", 4, true, PlayDeclineVoice, 1},
      {"confirm, first form", 2, false, PlayConfirmVoice, 4},
      {"decline, first form", 9, false, PlayDeclineVoice, 1},
  };
  for (const auto& c : lead) {
    SCOPED_TRACE(c.what);
    SetFakeParty(1, c.member, c.second_form);
    // Whatever spoke before (a looping cue here) is stopped.
    ASSERT_GE(PlayVoiceCueId(kept), 0);
    const int slot = c.play(true);
    ASSERT_GE(slot, 0);
    // The second form adds 10 to the member, so member 4 answers as 14. Had the answer followed
    // the lead form set above, it would be character 6.
    EXPECT_EQ(PlayedCue(slot), LineCue(c.member + (c.second_form ? 10 : 0), c.line));
    EXPECT_EQ(GetCurrentVoiceSlot(), slot);
    qv::test::SoundFrontRig::Update(3);
    EXPECT_FALSE(IsCuePlaying(kept));
    StopAllCues();
    qv::test::SoundFrontRig::Update(3);
  }

  // Without the lead: line 1 (confirm) or 2 (decline) of characters 0..17.
  SetFakeParty(1, 4, true);
  const struct {
    int (*play)(bool);
    int line;
  } anyone[] = {{PlayConfirmVoice, 1}, {PlayDeclineVoice, 2}};
  for (const auto& c : anyone) {
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
      seen.insert(PlayedCue(c.play(false)) - c.line);
      StopAllCues();
      qv::test::SoundFrontRig::Update(2);
    }
    EXPECT_GE(*seen.begin(), 0) << "line " << c.line;
    EXPECT_LE(*seen.rbegin(), 17) << "line " << c.line;
    // The party still holds member 4 in its second form, and its number 14 lies within the allowed
    // range. More than five different characters show that the party is not asked when the flag is
    // false.
    EXPECT_GT(seen.size(), 5u) << "line " << c.line << " of several characters";
  }
}

TEST_F(VoiceTest, AnAnswerStopsTheLeadLineAndMissionVoicesNeedTheirMission) {
  SoundFakes().leadForm = 1;
  const int lead = PlayLeadVoiceLine(2);
  ASSERT_GE(lead, 0);
  EXPECT_EQ(PlayedCue(lead), LineCue(1, 31));
  EXPECT_EQ(GetLeadLineCueId(), GetSlotCueId(lead));
  // No such character: no answer, and the lead line is kept.
  EXPECT_EQ(PlayAnswerVoiceLine(20), -1);
  // A refused answer must leave the lead line's id as it was, so the character has to be checked
  // before anything is stopped.
  EXPECT_EQ(GetLeadLineCueId(), GetSlotCueId(lead));
  qv::test::SoundFrontRig::Update();
  const int answer = PlayAnswerVoiceLine(5);
  const int cue = PlayedCue(answer);
  EXPECT_GE(cue, LineCue(5, 33));
  EXPECT_LE(cue, LineCue(5, 35));
  EXPECT_EQ(GetLeadLineCueId(), kNoCue);
  qv::test::SoundFrontRig::Update(3);
  // The answer may have been given the slot the lead line used. An active slot is therefore only
  // wrong if it still holds the lead line's cue, and the same holds for the mission line below.
  EXPECT_FALSE(IsSlotActive(lead) && GetSlotCueId(lead) == (3 << 16 | LineCue(1, 31)));

  // Outside missions 0 and 1: nothing, and the current voice plays on.
  const int playing = PlayVoiceCue(9);
  qv::test::SoundFrontRig::Update();
  // A mission voice is refused before the current voice is touched: both its id and its slot must
  // be as they were.
  SetCurrentMissionId(7);
  EXPECT_EQ(PlayMissionVoice(13), -1);
  EXPECT_EQ(GetCurrentVoiceCueId(), (3 << 16) | 9);
  EXPECT_TRUE(IsSlotActive(playing));
  SetCurrentMissionId(1);
  const int mission = PlayMissionVoice(14);
  EXPECT_EQ(PlayedCue(mission), 26);
  qv::test::SoundFrontRig::Update(2);
  EXPECT_FALSE(IsSlotActive(playing) && GetSlotCueId(playing) == ((3 << 16) | 9))
      << "a mission line stops the current voice";
  SetCurrentMissionId(0);
  EXPECT_EQ(PlayedCue(PlayMissionVoice(12)), 20);
  const int six = PlayedCue(PlayRandomSixLine());
  EXPECT_GE(six, 57);
  EXPECT_LE(six, 62);
}

TEST_F(VoiceTest, NumbersOutsideTheirTablesStartNothingAndGiveTheFailureValue) {
  // A looping cue as the current voice, to see that nothing stops or
  // replaces it.
  const CueId kept = FindCueIdInBank("BGM", "001_Title");
  ASSERT_NE(kept, kNoCue);

  // One call with a bad number and the value it must return. Slots, flags and addresses are all
  // turned into intptr_t so that one table can hold them. The lambdas capture nothing, as a plain
  // function pointer requires.
  struct Case {
    const char* call;
    intptr_t (*run)();
    intptr_t failure;  // null pointers, false and key -1 as numbers
  };
  // The numbers lie just outside the valid ones or a little further: the set lookups use 21 and
  // 79, one past the null record that ends each list, so they show that the range itself is
  // checked. Cases may change the party, forms and mission, because the loop sets up again what
  // the later ones rely on.
  const Case cases[] = {
      {"GetCharaVoiceLines(-1)", [] { return Address(GetCharaVoiceLines(-1)); }, 0},
      {"GetCharaVoiceLines(20)", [] { return Address(GetCharaVoiceLines(20)); }, 0},
      // The fixture's script table ends at record 3.
      {"GetVoiceScriptTable(-1)", [] { return Address(GetVoiceScriptTable(-1)); }, 0},
      {"GetVoiceScriptTable(4)", [] { return Address(GetVoiceScriptTable(4)); }, 0},
      {"GetVoiceSetRecord(-1)", [] { return Address(GetVoiceSetRecord(-1)); }, 0},
      {"GetVoiceSetRecord(21)", [] { return Address(GetVoiceSetRecord(21)); }, 0},
      {"GetEnemyVoiceSetRecord(79)", [] { return Address(GetEnemyVoiceSetRecord(79)); }, 0},
      {"StartVoiceSequence(56, true), update",
       [] {
         // The result is kept before the update runs. The update is there to show that a refused
         // start leaves the player nothing to play in the next frame.
         const bool started = StartVoiceSequence(56, true);
         UpdateVoiceSequence();
         return intptr_t{started};
       },
       0},
      {"StartVoiceSequence(-1, true), update",
       [] {
         const bool started = StartVoiceSequence(-1, true);
         UpdateVoiceSequence();
         return intptr_t{started};
       },
       0},
      {"VoiceScriptKeyOfEvent(11)", [] { return intptr_t{VoiceScriptKeyOfEvent(11)}; }, -1},
      {"VoiceScriptKeyOfEvent(-1)", [] { return intptr_t{VoiceScriptKeyOfEvent(-1)}; }, -1},
      {"StartVoiceSequenceBForEvent(2, 5, 11), update",
       [] {
         StartVoiceSequenceBForEvent(2, 5, 11);
         UpdateVoiceSequenceB();
         return intptr_t{IsVoiceSequenceBPlaying()};
       },
       0},
      {"PlayTableVoiceLine(5)", [] { return intptr_t{PlayTableVoiceLine(5)}; }, -1},
      {"PlayTableVoiceLine(-1)", [] { return intptr_t{PlayTableVoiceLine(-1)}; }, -1},
      {"PlayVoiceLine(45)", [] { return intptr_t{PlayVoiceLine(45)}; }, -1},
      {"PlayVoiceLine(-1)", [] { return intptr_t{PlayVoiceLine(-1)}; }, -1},
      {"PlayCharaVoiceLine(10, alt, 1)", [] { return intptr_t{PlayCharaVoiceLine(10, true, 1)}; }, -1},
      {"PlayCharaVoiceLineNow(-2, 3)", [] { return intptr_t{PlayCharaVoiceLineNow(-2, 3)}; }, -1},
      {"PlayVoiceLine4Of(20)", [] { return intptr_t{PlayVoiceLine4Of(20)}; }, -1},
      {"SetCurrentVoiceChara(12), PlayReactionVoice(3)",
       [] {
         // Reaction kind 3 uses the second form, so 12 would become 22, past the last character
         // 19. The character is accepted when set and the play is what fails.
         SetCurrentVoiceChara(12);
         return intptr_t{PlayReactionVoice(3)};
       },
       -1},
      {"SetCurrentVoiceChara(-1), PlayReactionVoice(0)",
       [] {
         SetCurrentVoiceChara(-1);
         return intptr_t{PlayReactionVoice(0)};
       },
       -1},
      {"SetKeyVoiceChara(20), PlayCharaKeyVoice(5)",
       [] {
         SetKeyVoiceChara(20);
         return intptr_t{PlayCharaKeyVoice(5)};
       },
       -1},
      {"SetKeyVoiceChara(-1), PlayKeyCharaLine28()",
       [] {
         SetKeyVoiceChara(-1);
         return intptr_t{PlayKeyCharaLine28()};
       },
       -1},
      {"mission 0, PlayMissionVoice(16)",
       [] {
         SetCurrentMissionId(MakeMissionId(0, 0));
         return intptr_t{PlayMissionVoice(16)};
       },
       -1},
      {"mission 1, PlayMissionVoice(11)",
       [] {
         SetCurrentMissionId(MakeMissionId(1, 0));
         return intptr_t{PlayMissionVoice(11)};
       },
       -1},
      {"PlayLeadVoiceLine(4)", [] { return intptr_t{PlayLeadVoiceLine(4)}; }, -1},
      {"PlayLeadVoiceLine(-1)", [] { return intptr_t{PlayLeadVoiceLine(-1)}; }, -1},
      {"lead form 20, PlayLeadVoiceLine(0)",
       [] {
         // Forms run from 0 to 19, so 20 is the first that has no lines. It replaces the valid
         // form the loop sets before each case.
         SoundFakes().leadForm = 20;
         return intptr_t{PlayLeadVoiceLine(0)};
       },
       -1},
      {"lead form 20, PlayMenuVoice(4)",
       [] {
         SoundFakes().leadForm = 20;
         // With a single member the lead must be the speaker. With two, the partner could be drawn
         // and the call might succeed.
         SetFakeParty(1);
         return intptr_t{PlayMenuVoice(4)};
       },
       -1},
      {"PlayAnswerVoiceLine(20)", [] { return intptr_t{PlayAnswerVoiceLine(20)}; }, -1},
      // A cleared party keeps its members' numbers, yet has no member 0.
      {"cleared party, RunVoiceCallback(2)",
       [] {
         SetFakeParty(2, 4, true);
         ClearParty();
         return intptr_t{RunVoiceCallback(2)};
       },
       -1},
      {"cleared party without hooks, PlayLeadVoiceLine(0)",
       [] {
         SetFakeParty(2, 4, true);
         ClearParty();
         // With the hooks empty, the valid lead form of the fakes is out of reach and the cleared
         // party has no member to offer. The slot is saved before the fakes are reset for the
         // cases that follow.
         SetSoundHooks(SoundHooks{});
         const int slot = PlayLeadVoiceLine(0);
         SoundFakes().Reset();
         return intptr_t{slot};
       },
       -1},
      // The message window's answers speak for party member 0 alone.
      {"cleared party, PlayConfirmVoice(true)",
       [] {
         SetFakeParty(2, 4, true);
         ClearParty();
         // The loop has set a valid lead form, so a failure here shows that the answer does not
         // fall back on it, nor on a random character.
         return intptr_t{PlayConfirmVoice(true)};
       },
       -1},
      {"cleared party, PlayDeclineVoice(true)",
       [] {
         SetFakeParty(1, 4);
         ClearParty();
         return intptr_t{PlayDeclineVoice(true)};
       },
       -1},
      {"cleared party without hooks, PlayLeadOrRandomLine4(true)",
       [] {
         SetFakeParty(1, 4);
         ClearParty();
         SetSoundHooks(SoundHooks{});
         const int slot = PlayLeadOrRandomLine4(true);
         SoundFakes().Reset();
         return intptr_t{slot};
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each case from the same start.
    StopAllCues();
    qv::test::SoundFrontRig::Update(3);
    // The order matters: voice state, bank and both players are put back first, and only then is
    // the looping cue played, so that it is the current voice when the case runs.
    ResetVoiceState();
    SelectSystemVoiceBank();
    ResetVoiceSequencePlayer();
    CancelVoiceSequenceB();
    SoundFakes().leadForm = 1;
    const int kept_slot = PlayVoiceCueId(kept);
    ASSERT_GE(kept_slot, 0);

    EXPECT_EQ(c.run(), c.failure);
    EXPECT_EQ(GetCurrentVoiceCueId(), kept);
    EXPECT_EQ(GetLeadLineCueId(), kNoCue);
    // The current voice's id would not reveal a cue started beside it, so the slots are searched
    // too, leaving out the one that holds the looping cue.
    for (int slot = 0; slot < GetSoundSlotCount(); ++slot) {
      if (slot != kept_slot) {
        EXPECT_TRUE(IsSlotFree(slot)) << "a cue started in slot " << slot;
      }
    }
    // A stop requested by the call may need frames to take effect, so playback is checked again
    // after two more.
    qv::test::SoundFrontRig::Update(2);
    EXPECT_TRUE(IsCurrentVoicePlaying()) << "the current voice was stopped";
  }
}
