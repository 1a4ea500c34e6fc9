// The sound front end over real files: banks found by name in the
// file-name database and loaded through the load queue, the bank table and
// the resident list, interface sounds, music and its heard mark, pausing
// and stopping by bank.
#include "sound/sound_front.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/engine/sound_engine.h"
#include "sound_front_fixture.h"
#include "support/flag_table_rig.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using qv::test::FrontBankPlan;
using qv::test::SoundFrontRig;
using qv::test::SoundFrontTest;

// Gives the id that the tests compare with GetSlotCueId. A misspelt name would give kNoCue rather
// than fail here, so the name must match one in the SYSTEM list of StandardBanks.
CueId SystemCue(const char* name) { return FindCueIdInBank("SYSTEM", name); }

}  // namespace

// The indices come from the order in which Boot loads its four names into an empty table, so
// changing that order breaks these numbers and the tests that unload or look up a bank by index.
TEST_F(SoundFrontTest, ResidentBanksAreEntriesZeroToThreeAndALoadedNameIsNotLoadedAgain) {
  EXPECT_EQ(FindSoundBank("BGM"), 0);
  EXPECT_EQ(FindSoundBank("SYSTEM"), 1);
  EXPECT_EQ(FindSoundBank("SYS_VOICE"), 2);
  EXPECT_EQ(FindSoundBank("SYS_VOICEen"), 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GetSoundBankEntry(i)->handedOver, 1) << i;

  // Taken before the repeated load, so that the equality below shows that asking for a loaded name
  // claims no second block from the pool.
  const int32_t free_space = GetSoundPool()->FreeSpace();
  EXPECT_EQ(LoadSoundBankByName(nullptr, "SYSTEM", nullptr), 1);
  EXPECT_TRUE(IsLoaderIdle()) << "no second load was asked for";
  EXPECT_EQ(GetSoundPool()->FreeSpace(), free_space);

  // Names the database lacks, and no name at all.
  EXPECT_EQ(LoadSoundBankByName(nullptr, "NOPE", nullptr), -1);
  EXPECT_EQ(LoadSoundBankByName(nullptr, nullptr, nullptr), -1);
  // A zero file hash with a zero key is refused just like a missing name, and takes no entry.
  EXPECT_EQ(LoadSoundBank(nullptr, 0, 0), -1);
  EXPECT_EQ(FindSoundBank(nullptr), -1);
  EXPECT_EQ(PrepareSoundBankByName(nullptr), -1);
  EXPECT_EQ(GetBankCueName(-1, 0), nullptr);
  // Entry 1 is SYSTEM, and cue indices follow the order of its list in StandardBanks: CANCEL is 0,
  // CANCEL2 1, COMPLETE 2, CURSOR 3, CURSOR2 4, DECIDE 5. Inserting a cue before DECIDE shifts
  // this number.
  EXPECT_STREQ(GetBankCueName(1, 5), "DECIDE");
}

TEST_F(SoundFrontTest, ABankIsHandedOverOnlyOnceItsFileHasLoaded) {
  const int index = LoadSoundBankByName(nullptr, "ACTSE", nullptr);
  // Boot fills entries 0 to 3, so the next load takes the first free one, 4. The entry is claimed
  // at once, while the file itself arrives only when the queue is stepped.
  ASSERT_EQ(index, 4);
  EXPECT_EQ(PrepareSoundBankByName("ACTSE"), -1) << "still loading";
  // An index just below the table and one just past its end are both refused, even with the hash
  // of a bank that is being loaded.
  EXPECT_EQ(PrepareSoundBank(-1, HashName("ACTSE")), -1);
  EXPECT_EQ(PrepareSoundBank(kSoundBankEntries, HashName("ACTSE")), -1);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(PrepareSoundBankByName("ACTSE"), index);
  EXPECT_EQ(PrepareSoundBankByName("ACTSE"), index) << "a second hand-over does nothing";
  EXPECT_NE(FindCueIdInBank("ACTSE", "hit"), kNoCue);

  // The same file under keys of its own fills the table; the 21st is refused.
  int last = index;
  // Five entries are taken already, Boot's four and ACTSE, so the first refusal comes when k
  // equals kSoundBankEntries - 5. The refused load returns a negative index, which is copied into
  // last and so ends the loop.
  for (int k = 0; last >= 0; ++k) {
    const std::string key = "key" + std::to_string(k);
    // The second hash is the key the entry is found by. A fresh key makes the load count as a new
    // bank, although the file is the same; with a repeated key the table would not fill.
    const int got = LoadSoundBank(nullptr, HashName("ACTSE"), HashName(key.c_str()));
    if (got < 0) {
      EXPECT_EQ(k, kSoundBankEntries - 5) << "every free entry was used first";
    }
    last = got;
  }
  // Lets the queued reads finish before the rig's destructor shuts down the sound system and the
  // file database.
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
}

TEST_F(SoundFrontTest, UnloadingFreesOnlyHandedOverEntriesAndSparesOtherBanks) {
  const int32_t before = GetSoundPool()->FreeSpace();
  const int loaded = LoadSoundBankByName(nullptr, "ACTSE", nullptr);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  const int32_t with_bank = GetSoundPool()->FreeSpace();
  // Makes sure the load really took pool space; otherwise the later comparisons with both readings
  // would hold without proving anything.
  ASSERT_LT(with_bank, before);

  // Loaded, never handed over: it keeps its block and key.
  UnloadSoundBank(loaded);
  EXPECT_EQ(FindSoundBank("ACTSE"), loaded);
  EXPECT_NE(GetSoundBankEntry(loaded)->data, nullptr);
  EXPECT_EQ(GetSoundPool()->FreeSpace(), with_bank);

  // The hand-over is what makes the entry eligible for unloading: the same unload that left it
  // alone above now clears its key and data and gives the block back.
  ASSERT_EQ(PrepareSoundBank(loaded, HashName("ACTSE")), loaded);
  UnloadSoundBankByName("ACTSE");
  EXPECT_EQ(FindSoundBank("ACTSE"), -1);
  EXPECT_EQ(GetSoundBankEntry(loaded)->data, nullptr);
  EXPECT_EQ(GetSoundPool()->FreeSpace(), before);
  EXPECT_EQ(FindBankSlot(loaded), -1) << "the engine let go of it";

  // Unloading the music bank stops nothing of the others.
  const int effect = PlaySeDecidePlain();
  // DECIDE belongs to bank 1, so it must go on sounding when bank 0 is unloaded. The update that
  // follows gets it under way first, and the two after the unload give a wrongly sent stop time to
  // show.
  ASSERT_GE(effect, 0);
  SoundFrontRig::Update();
  UnloadSoundBank(0);
  SoundFrontRig::Update(2);
  EXPECT_TRUE(IsSlotActive(effect));
  EXPECT_EQ(GetSlotCueId(effect), SystemCue("DECIDE"));
  UnloadSoundBank(-1);  // nothing
}

// A bank load given up before the hand-over (its task ended): cancelling
// frees what arrived and the entry, so the next load reads the file again;
// a handed-over bank is left to UnloadSoundBank.
TEST_F(SoundFrontTest, CancellingALoadFreesTheEntryUnlessHandedOver) {
  // The three points at which a load can be given up: before the file is read, after it has
  // arrived but before the hand-over, and after the hand-over.
  enum State { kCutOff, kLoaded, kHandedOver };
  for (const State state : {kCutOff, kLoaded, kHandedOver}) {
    SCOPED_TRACE(state);
    const int32_t before = GetSoundPool()->FreeSpace();
    const int index = LoadSoundBankByName(nullptr, "ACTSE", nullptr);
    ASSERT_GE(index, 0);
    if (state == kCutOff) {
      // Dropping the queue leaves an entry that is claimed but whose file will not arrive, which
      // is the case a plain unload does not clear because the entry was not handed over.
      ResetLoader();  // the queued load never runs
    } else {
      ASSERT_GE(qv::test::StepUntilIdle(), 0);
    }
    if (state == kHandedOver) {
      ASSERT_EQ(PrepareSoundBankByName("ACTSE"), index);
    }
    CancelSoundBankLoad("ACTSE");
    if (state == kHandedOver) {
      EXPECT_EQ(FindSoundBank("ACTSE"), index);
      EXPECT_NE(FindCueIdInBank("ACTSE", "hit"), kNoCue);
      // The cancel left this bank in place, so it is unloaded here; that lets the free-space check
      // below hold for all three states.
      UnloadSoundBankByName("ACTSE");
    } else {
      EXPECT_EQ(FindSoundBank("ACTSE"), -1);
      EXPECT_EQ(GetSoundBankEntry(index)->data, nullptr);
    }
    EXPECT_EQ(GetSoundPool()->FreeSpace(), before);
    // Loaded afresh, it plays.
    ASSERT_GE(SoundFrontRig::LoadAndPrepare("ACTSE"), 0);
    EXPECT_NE(FindCueIdInBank("ACTSE", "hit"), kNoCue);
    // Returns the entry and its block, so the next state starts with ACTSE absent and its load is
    // a real one.
    UnloadSoundBankByName("ACTSE");
  }
  // A null name and a name with no entry must simply return; there is no result to check.
  CancelSoundBankLoad(nullptr);
  CancelSoundBankLoad("NOPE");
}

TEST_F(SoundFrontTest, StopSoundBanksSparesTheMusicOfBankZeroUnlessAllAreAsked) {
  struct Case {
    bool stop, all;
    bool musicPlays, effectPlays;
  };
  // The second flag only widens a stop: with stop false, all has no effect and both sounds go on.
  // With stop true, all decides whether bank 0 is included.
  const Case cases[] = {
      {false, false, true, true},
      {false, true, true, true},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stop " << c.stop << " all " << c.all);
    const int music = PlayBgmCue("002_Field", nullptr, 0);
    const int effect = PlaySysCursor();
    ASSERT_GE(music, 0);
    ASSERT_GE(effect, 0);
    SoundFrontRig::Update();
    StopSoundBanks(c.stop, c.all);
    SoundFrontRig::Update(3);
    EXPECT_EQ(IsSlotActive(music), c.musicPlays);
    EXPECT_EQ(IsSlotActive(effect), c.effectPlays);
    // Clears what the case left sounding, the music in three of the four, so that no slot carries
    // over into the next one.
    StopAllCues();
    SoundFrontRig::Update(3);
  }
}

TEST_F(SoundFrontTest, PauseSoundsKeepsTheMusicOrTheKeptCue) {
  const int music = PlayBgmCue("002_Field", nullptr, 0);
  const int cursor = PlaySysCursor();
  const int decide = PlaySeDecidePlain();
  SoundFrontRig::Update();
  // A sound that had already ended could not show whether it was paused or spared, so all three
  // must be active first.
  ASSERT_TRUE(IsSlotActive(music) && IsSlotActive(cursor) && IsSlotActive(decide));

  // Banks 1..13 only.
  PauseSounds(false, kNoCue);
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(music)->state, kSlotPlaying);
  EXPECT_EQ(GetSoundSlot(cursor)->state, kSlotPaused);
  EXPECT_EQ(GetSoundSlot(decide)->state, kSlotPaused);
  ResumeAllSounds();
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(cursor)->state, kSlotPlaying);

  // Everything but the kept cue and bank 0.
  PauseSounds(false, SystemCue("DECIDE"));
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(music)->state, kSlotPlaying);
  EXPECT_EQ(GetSoundSlot(cursor)->state, kSlotPaused);
  EXPECT_EQ(GetSoundSlot(decide)->state, kSlotPlaying);
  ResumeAllSounds();

  // With the first argument true nothing is spared: DECIDE is passed as the kept cue again, yet it
  // is paused along with the music.
  PauseSounds(true, SystemCue("DECIDE"));
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(music)->state, kSlotPaused);
  EXPECT_EQ(GetSoundSlot(decide)->state, kSlotPaused);
  ResumeAllSounds();
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(music)->state, kSlotPlaying);
}

TEST_F(SoundFrontTest, PlayBgmMarksTheTrackHeardOnceAndStopCurrentBgmFadesItOut) {
  // The heard marks are flags of the "FLAG" table; before one is installed
  // nothing is marked.
  ASSERT_GE(PlayBgm("001_Title", nullptr, 0), 0);
  EXPECT_FALSE(IsFlagSet("bgm001"));
  StopCurrentBgm(0);
  // The flag name is "bgm" plus the first three characters of the cue name, so "001_Title" marks
  // "bgm001". "x1_Bad" would give "bgmx1_"; that flag is installed too, so that finding it unset
  // later means the mark was withheld and not that the flag is absent.
  const qv::test::InstalledFlagTable flags({{0, 2, "bgm001"}, {0, 2, "bgm002"}, {0, 2, "bgmx1_"}});

  CGameSoundCallback callback;
  const int slot = PlayBgm("001_Title", &callback, 0);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetSlotCueId(slot), FindCueIdInBank("BGM", "001_Title"));
  EXPECT_EQ(GetSoundSlot(slot)->kind, kSoundMusic);
  EXPECT_TRUE(IsFlagSet("bgm001"));
  EXPECT_TRUE(IsBgmSet());
  EXPECT_STREQ(GetCurrentBgmName(), "001_Title");

  SoundFrontRig::Update();
  EXPECT_EQ(StopCurrentBgm(60), 1);
  // The current track is forgotten as soon as the fade is asked for, while its slot stays active
  // until the fade has run out. IsBgmSet therefore does not tell whether music can still be heard.
  EXPECT_FALSE(IsBgmSet());
  EXPECT_STREQ(GetCurrentBgmName(), "");
  SoundFrontRig::Update(30);
  // The fade is linear over 60 updates, so 30 of them leave 1 - 30/60 = 0.5. The tolerance of 0.02
  // allows for one step of 1/60, about 0.017.
  EXPECT_NEAR(callback.GetVolume(), 0.5f, 0.02f) << "half way down after 30 of 60 updates";
  EXPECT_TRUE(IsSlotActive(slot));
  SoundFrontRig::Update(30);
  EXPECT_NEAR(callback.GetVolume(), 0.0f, 0.02f);
  // The slot is not free at the very update where the volume reaches zero; up to six more are
  // allowed for the cue to stop and be released.
  EXPECT_GE(SoundFrontRig::UpdatesUntilFree(slot, 6), 0);

  // Heard already: no second write. A name without a track number plays
  // unmarked; the unmarked form remembers nothing.
  ASSERT_GE(PlayBgm("001_Title", nullptr, 0), 0);
  EXPECT_TRUE(IsFlagSet("bgm001"));
  ASSERT_GE(PlayBgm("x1_Bad", nullptr, 0), 0);
  EXPECT_FALSE(IsFlagSet("bgmx1_"));
  // Forgets the track PlayBgm remembered, so that the IsBgmSet check below speaks for PlayBgmCue
  // alone.
  StopCurrentBgm(0);
  ASSERT_GE(PlayBgmCue("002_Field", nullptr, 0), 0);
  EXPECT_FALSE(IsBgmSet());
  EXPECT_FALSE(IsFlagSet("bgm002"));
  EXPECT_EQ(PlayBgm("no_such_track", nullptr, 0), -1);
  EXPECT_EQ(PlayBgm(nullptr, nullptr, 0), -1);
}

TEST_F(SoundFrontTest, InterfaceSoundsPlayTheirSystemCues) {
  CGameSoundCallback callback;
  using WithCallback = int (*)(BRELOK::ISoundPlaybackCallback*, int);
  // Pairs each function with the cue it must play, so a new interface sound needs a row here and
  // its cue in the SYSTEM list of StandardBanks.
  const struct {
    WithCallback play;
    const char* cue;
  } sounds[] = {
      {PlaySeCancel, "CANCEL"},
      {PlaySeCancel2, "CANCEL2"},
      {PlaySeComplete, "COMPLETE"},
      {PlaySeCursor, "CURSOR"},
      {PlaySeCursor2, "CURSOR2"},
      {PlaySeDecide, "DECIDE"},
      {PlaySeEncounterAttack, "ENCNT_ATTACK"},
      {PlaySeEquip, "EQUIP"},
      {PlaySeError, "ERROR"},
      {PlaySeImproper, "IMPROPER"},
      {PlaySeLoveUp, "sys_love_up"},
      {PlaySeMenuClose, "MENU_CLOSE"},
      {PlaySeMenuOpen, "MENU_OPEN"},
      {PlaySeMenuOpen2, "MENU_OPEN2"},
      {PlaySeRanking, "sys_ranking"},
      {PlaySeSet, "SET"},
      {PlaySeWndClose, "WND_CLOSE"},
      {PlaySeWndOpen, "WND_OPEN"},
      {PlaySeWndPage, "WND_PAGE"},
  };
  for (const auto& s : sounds) {
    SCOPED_TRACE(s.cue);
    const int slot = s.play(&callback, 10);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(GetSlotCueId(slot), SystemCue(s.cue));
    // The play call writes the slot number into the callback, which is how its owner can find the
    // sound later.
    EXPECT_EQ(callback.handle, slot);
    // The 10 passed above is a fade-in length, so the slot must be marked as fading in straight
    // away, before any update has run.
    EXPECT_EQ(GetSoundSlot(slot)->fadeFlags & kFadingIn, kFadingIn);
    StopAllCues();
    SoundFrontRig::Update(3);
  }
  using Plain = int (*)();
  const struct {
    Plain play;
    const char* cue;
  } plain[] = {{PlaySeDecidePlain, "DECIDE"}, {PlaySeCancelPlain, "CANCEL"},
               {PlaySysCursor, "CURSOR"},     {PlaySysError, "ERROR"},
               {PlaySysPause, "sys_pause"},   {PlaySysScreenChange, "sys_gamen_seni"}};
  // These forms take neither callback nor fade, and their cues are left sounding together, so each
  // play needs a slot of its own.
  for (const auto& s : plain) {
    SCOPED_TRACE(s.cue);
    const int slot = s.play();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(GetSlotCueId(slot), SystemCue(s.cue));
    EXPECT_EQ(GetSoundSlot(slot)->callback, nullptr);
  }
  EXPECT_EQ(PlaySe("SYSTEM", "NO_SUCH_CUE", nullptr, 0), -1);
  EXPECT_EQ(PlaySe("NO_BANK", "DECIDE", nullptr, 0), -1);
}

TEST_F(SoundFrontTest, SlotOperationsRefuseNegativeSlots) {
  EXPECT_EQ(StopCueSlotFade(-1, 10), -1);
  EXPECT_EQ(PauseCueSlot(-1), -1);
  EXPECT_EQ(ResumeCueSlot(-1), -1);
  EXPECT_FALSE(IsCueSlotActive(-1));
  EXPECT_EQ(SetCueSlotVolume(-1, 0.5f), -1);
  // A null callback and one that was not given to a play call both count as ready, so code that
  // waits on a callback is not held up when there is no sound.
  EXPECT_TRUE(IsCallbackSlotReady(nullptr));
  CGameSoundCallback idle;
  EXPECT_TRUE(IsCallbackSlotReady(&idle));

  CGameSoundCallback callback;
  const int slot = PlaySeDecide(&callback, 0);
  ASSERT_GE(slot, 0);
  SoundFrontRig::Update();
  EXPECT_TRUE(IsCallbackSlotReady(&callback));
  EXPECT_TRUE(IsCueSlotActive(slot));
  EXPECT_EQ(StopCueSlotFade(slot, 0), 1);
  SoundFrontRig::Update(3);
  EXPECT_FALSE(IsCueSlotActive(slot));
}

// Language 0 asks ACTSEen and any cue missing there is looked for in the resident banks; language
// 1 asks ACTSE in the same way. Both action banks are loaded here, so a miss comes from the choice
// of bank and not from an absent one.
TEST_F(SoundFrontTest, ActionCuesComeFromTheLanguagesBankThenTheResidentBanks) {
  ASSERT_GE(SoundFrontRig::LoadAndPrepare("ACTSE"), 0);
  ASSERT_GE(SoundFrontRig::LoadAndPrepare("ACTSEen"), 0);
  ASSERT_TRUE(LoadResidentSoundBank(nullptr, HashName("STAGE01")));
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  // Loading a resident bank only queues its file. The queue must be run dry before this call,
  // because a bank still loading cannot be handed over and its cues would not be found.
  PrepareResidentSoundBanks();

  SetVoiceLanguage(0);
  EXPECT_EQ(FindActionCueId("hit_en"), FindCueIdInBank("ACTSEen", "hit_en"));
  EXPECT_EQ(FindActionCueId("hit"), kNoCue) << "the other language's bank is not asked";
  EXPECT_EQ(FindActionCueId("only_here"), FindCueIdInBank("STAGE01", "only_here"));
  // The comparison above would also hold if both lookups gave kNoCue; this rules that out.
  EXPECT_NE(FindActionCueId("only_here"), kNoCue);
  SetVoiceLanguage(1);
  EXPECT_EQ(FindActionCueId("hit"), FindCueIdInBank("ACTSE", "hit"));
  EXPECT_EQ(FindActionCueId("nowhere"), kNoCue);

  UnloadResidentSoundBanks();
  EXPECT_EQ(FindSoundBank("STAGE01"), -1);
  EXPECT_FALSE(IsResidentSoundBank(HashName("STAGE01")));
}

TEST(SoundFrontResidentTest, AFullResidentListStillLoadsTheBankButDoesNotListIt) {
  qv::test::ScopedAudioDriver driver{"dummy"};
  SoundFrontRig rig;
  std::vector<FrontBankPlan> banks = qv::test::StandardBanks();
  // One bank more than the list holds: R0 to R9 fill it and R10 is left over. They must be added
  // before Publish, which writes the files and the database entries.
  for (int i = 0; i < 11; ++i) banks.push_back({"R" + std::to_string(i), {"c"}});
  rig.Publish(banks);
  rig.Boot();
  for (int i = 0; i < kResidentSoundBanks; ++i) {
    const std::string name = "R" + std::to_string(i);
    EXPECT_TRUE(LoadResidentSoundBank(nullptr, HashName(name.c_str())));
  }
  EXPECT_FALSE(LoadResidentSoundBank(nullptr, HashName("R0"))) << "already resident";
  // The result tells that the bank was loaded, not that it was listed, so a caller that needs to
  // know must ask IsResidentSoundBank. A bank left off the list is also skipped by
  // PrepareResidentSoundBanks and has to be prepared by name.
  EXPECT_TRUE(LoadResidentSoundBank(nullptr, HashName("R10")));
  EXPECT_GE(FindSoundBank("R10"), 0) << "loaded";
  EXPECT_FALSE(IsResidentSoundBank(HashName("R10"))) << "but not listed";
  EXPECT_FALSE(LoadResidentSoundBank(nullptr, HashName("NOT_LISTED")));
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  PrepareResidentSoundBanks();
  EXPECT_NE(FindCueIdInBank("R9", "c"), kNoCue);
  EXPECT_EQ(FindCueIdInBank("R10", "c"), kNoCue) << "only listed banks are prepared with the list";
}

TEST(SoundFrontStartTest, GlobalSettingsMissingFromTheDatabaseAreNotRequested) {
  qv::test::ScopedAudioDriver driver{"dummy"};
  SoundFrontRig rig;
  // Publish is not called, so the database holds no entry for the settings file and the request
  // fails before anything is queued.
  InitSoundSystem();
  EXPECT_FALSE(LoadSoundGlobals(nullptr));
  StartSoundEngine();
  EXPECT_EQ(GetSoundEngineRecord(), nullptr) << "no engine without its settings";
  EXPECT_EQ(PlaySysCursor(), -1);
}

// Settings the engine refuses are reported, and so is a bank it refuses
// once it runs: that entry is freed, so the file can be read again.
TEST(SoundFrontStartTest, DamagedSettingsAndBanksAreRefusedWithTheirReason) {
  qv::test::ScopedAudioDriver driver{"dummy"};
  const std::string settings = "/sound/global.acf";
  struct Case {
    const char* what;
    size_t keep;  // bytes of the settings file kept, the rest cut
    bool zeroed;
    const char* fault;  // empty: the engine starts
  };
  // SIZE_MAX exceeds any file size, so those rows are not cut. Forty bytes still hold the whole
  // 16-byte header, so that fault comes from the engine; eight do not, so that one is found before
  // the engine sees the file.
  const Case cases[] = {
      {"whole", SIZE_MAX, false, ""},
      {"zeroed", SIZE_MAX, true, "the sound engine refuses the settings ("},
      {"cut", 40, false, "the sound engine refuses the settings ("},
      {"cut inside its header", 8, false, "the file is shorter than its 16-byte header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig for each case, because its destructor shuts down the sound system and the
    // database that the case before had set up.
    SoundFrontRig rig;
    rig.Publish({{"BGM", {"001_Title"}}});
    std::vector<uint8_t> bytes = qv::test::GameGlobalSettingsFile();
    if (c.zeroed) bytes.assign(bytes.size(), 0);
    if (c.keep < bytes.size()) bytes.resize(c.keep);
    // Overwrites the good file that Publish wrote and listed. This must come before
    // LoadSoundGlobals, which queues the read.
    ASSERT_TRUE(qv::test::WriteBytes(rig.data() + settings, bytes));
    InitSoundSystem();
    ASSERT_TRUE(LoadSoundGlobals(nullptr));
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    // Returns the reason as text, empty when the engine runs. The refusal text goes on after its
    // opening bracket, so the check below looks for the expected words inside it.
    const std::string fault = StartSoundEngine();
    if (c.fault[0] == '\0') {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    }
    // Without a running engine no bank is refused for itself.
    ASSERT_GE(LoadSoundBankByName(nullptr, "BGM", nullptr), 0);
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    EXPECT_GE(PrepareSoundBankByName("BGM"), 0);
  }

  SoundFrontRig rig;
  rig.Publish({{"BGM", {"001_Title"}}});
  const std::string bank = rig.data() + "/sound/BGM.acb";
  std::vector<uint8_t> good;
  {
    std::ifstream in(bank, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Zeros of the same length, so the file loads in full and the refusal comes at the hand-over and
  // not at the read.
  ASSERT_TRUE(qv::test::WriteBytes(bank, std::vector<uint8_t>(good.size(), 0)));
  InitSoundSystem();
  ASSERT_TRUE(LoadSoundGlobals(nullptr));
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  // A bank is only refused for its content while the engine runs, as the cases above show, so the
  // settings must be good here.
  ASSERT_EQ(StartSoundEngine(), "");
  const int32_t before = GetSoundPool()->FreeSpace();
  ASSERT_EQ(LoadSoundBankByName(nullptr, "BGM", nullptr), 0);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(PrepareSoundBankByName("BGM"), kSoundBankRefused);
  EXPECT_EQ(FindSoundBank("BGM"), -1);
  EXPECT_EQ(GetSoundPool()->FreeSpace(), before);
  EXPECT_EQ(FindCueIdInBank("BGM", "001_Title"), kNoCue);
  // Mended, the file is read anew.
  ASSERT_TRUE(qv::test::WriteBytes(bank, good));
  // Entry 0 again: the refused bank gave its entry back, otherwise this name would still count as
  // loaded and the mended file would not be read.
  ASSERT_EQ(LoadSoundBankByName(nullptr, "BGM", nullptr), 0);
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(PrepareSoundBankByName("BGM"), 0);
  EXPECT_NE(FindCueIdInBank("BGM", "001_Title"), kNoCue);
}
