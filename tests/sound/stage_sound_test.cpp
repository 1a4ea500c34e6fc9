// The stage's sounds: merged requests and the tracked table, the stage
// voice lines, the stage music with its choice, upkeep and note.
#include "sound/stage_sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/text_table.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "sound/positional_sound.h"
#include "stage_sound_fixture.h"
#include "support/flag_table_rig.h"
#include "support/scenario_writer.h"
#include "support/stereo_mix.h"
#include "support/temp_folder.h"
#include "support/text_table_writer.h"

namespace {

using qv::test::BgmCueName;
using qv::test::SoundFrontRig;
using qv::test::StageSoundTest;

// A facing unlike the default (0, 1, 0), so that a front taken from a request can be told from one
// that was filled in.
const float kFront[3] = {1, 0, 0};

}  // namespace

// ---------------------------------------------------------------- requests

TEST_F(StageSoundTest, RequestsOfOneCueMergeAndEverySixthStartsOneMoreInstance) {
  // A cue id holds its bank above bit 16 and the cue's index in the bank below, so this is cue 3
  // of "STAGESE".
  const CueId cue = StageCue(3);
  // All five land in record 0, which is why each call returns 0 rather than a new index.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PlaySoundAt(cue, 1, nullptr, nullptr), 0);
  EXPECT_EQ(Instances(cue), 0) << "a request starts nothing by itself";
  Frame();
  EXPECT_EQ(Instances(cue), 1);
  // The record stays after its first instance has started and keeps its count of 5, which makes
  // the next request the sixth.
  EXPECT_EQ(GetSoundRequest(0)->count, 5);

  // The sixth within the window starts a second instance, the next five
  // only count, the twelfth starts a third.
  EXPECT_EQ(PlaySoundAt(cue, 1, nullptr, nullptr), 0);
  Frame();
  EXPECT_EQ(Instances(cue), 2);
  // These take the count from 6 to 11. The request after the next frame makes it 12, the second
  // multiple of six.
  for (int i = 0; i < 5; ++i) PlaySoundAt(cue, 1, nullptr, nullptr);
  Frame();
  EXPECT_EQ(Instances(cue), 2);
  PlaySoundAt(cue, 1, nullptr, nullptr);
  Frame();
  EXPECT_EQ(Instances(cue), 3);
  EXPECT_EQ(GetActiveTrackedSoundCount(), 3);

  // The record lives 6 units (12 frames) after its last start.
  EXPECT_EQ(GetLiveSoundRequestCount(), 1);
  // The frame that started the third instance counts as the first of the twelve. Ten more make
  // eleven, and the record still lives; the single frame after them is the twelfth and ends it.
  Frame(10);
  EXPECT_EQ(GetLiveSoundRequestCount(), 1);
  Frame();
  EXPECT_EQ(GetLiveSoundRequestCount(), 0);
  // A request after that is a new record and starts again at once.
  EXPECT_EQ(PlaySoundAt(cue, 1, nullptr, nullptr), 0);
  Frame();
  // The three earlier instances are still sounding, so a fresh start brings the number to four,
  // not to one.
  EXPECT_EQ(Instances(cue), 4);
}

TEST_F(StageSoundTest, AMergedPositionalRequestKeepsThePlaceNearestTheCamera) {
  // Distances are measured from the camera's eye. With the eye at the origin the three places lie
  // 1000, 300 and 800 away, and the nearest is asked for second, so neither a "first wins" nor a
  // "last wins" rule would pass.
  UseCamera(0, 0, 0);
  const float far[3] = {1000, 0, 0}, near[3] = {0, 300, 0}, middle[3] = {0, 0, 800};
  const CueId cue = StageCue(1);
  ASSERT_EQ(PlaySoundAt(cue, 1, far, nullptr), 0);
  EXPECT_EQ(GetSoundRequest(0)->front[1], 1.0f) << "no front given: (0, 1, 0)";
  // The front travels with the place: the nearer request replaces both, and the later one at 800
  // changes neither, though it still raises the count.
  EXPECT_EQ(PlaySoundAt(cue, 1, near, kFront), 0);
  EXPECT_EQ(PlaySoundAt(cue, 1, middle, nullptr), 0);
  const SoundRequest* r = GetSoundRequest(0);
  EXPECT_EQ(r->count, 3);
  EXPECT_EQ(r->position[1], 300.0f);
  EXPECT_EQ(r->front[0], 1.0f);
  Frame();
  const TrackedSound* t = GetTrackedSound(0);
  ASSERT_TRUE(t->active);
  // The merged place has to reach the engine's slot as well, since the record only describes what
  // is to be started.
  const SoundSlot* slot = GetSoundSlot(t->slot);
  EXPECT_EQ(slot->positional, 1);
  EXPECT_EQ(slot->emitter.position.y, 300.0f);

  // A request without a place stays without one whatever merges into it.
  const CueId plain = StageCue(2);
  // Another cue cannot merge into record 0 and takes record 1.
  ASSERT_EQ(PlaySoundAt(plain, 1, nullptr, nullptr), 1);
  EXPECT_EQ(PlaySoundAt(plain, 1, near, nullptr), 1);
  EXPECT_EQ(GetSoundRequest(1)->positional, 0);

  // Beyond the hearing distance nothing is recorded.
  const float beyond[3] = {0, 0, -3600};
  // The place is 3600 from the eye. The refusal leaves the two records of cues 1 and 2 as the only
  // live ones.
  EXPECT_EQ(PlaySoundAt(StageCue(4), 1, beyond, nullptr), -1);
  EXPECT_EQ(GetLiveSoundRequestCount(), 2);
}

TEST_F(StageSoundTest, AFullRequestQueueRefusesAndStartsNothing) {
  // Each request needs a cue of its own, because requests for the same cue would merge and never
  // fill the queue.
  for (int i = 0; i < kSoundRequestCount; ++i) {
    EXPECT_EQ(PlaySoundAt(StageCue(i), 1, nullptr, nullptr), i);
  }
  // Cue 10 is not among those queued, so it cannot merge and would need a free record.
  EXPECT_EQ(PlaySoundAt(StageCue(10), 1, nullptr, nullptr), -1);
  Frame();
  EXPECT_EQ(Instances(StageCue(10)), 0);
  for (int i = 0; i < kSoundRequestCount; ++i) EXPECT_EQ(Instances(StageCue(i)), 1) << i;
}

TEST_F(StageSoundTest, AFullTrackedTableReplacesTheOldestOfTheLowestPriority) {
  // Cue 5 is the oldest of priority 1, cue 9 a younger one.
  ASSERT_GE(PlayTrackedSound(StageCue(5), 1, nullptr, nullptr), 0);
  // Started directly through the engine, this second instance of cue 5 has no entry in the tracked
  // table. It shows that a replacement stops the cue everywhere, not only in the slot the table
  // knows.
  const int loose = SoundPlayCue(StageCue(5), kSoundEffect, -1, nullptr, 1.0f, 0);
  ASSERT_GE(loose, 0);
  // These frames age the entry of cue 5, so that it is older than the entries added below.
  Frame(3);
  for (int i = 0; i < kTrackedSoundCount; ++i) {
    // Cue 5 already holds one entry, so the others fill the table exactly.
    if (i == 5) continue;
    ASSERT_GE(PlayTrackedSound(StageCue(i), i == 9 ? 1 : 2, nullptr, nullptr), 0) << i;
  }
  ASSERT_EQ(GetActiveTrackedSoundCount(), kTrackedSoundCount);

  // With no entry free, the lowest priority is searched first. That is 1, held by cues 5 and 9,
  // and cue 5 goes because it is older.
  const int slot = PlayTrackedSound(StageCue(20), 2, nullptr, nullptr);
  ASSERT_GE(slot, 0);
  SoundFrontRig::Update();  // stops take effect at the engine's update
  EXPECT_EQ(GetActiveTrackedSoundCount(), kTrackedSoundCount);
  EXPECT_EQ(Instances(StageCue(5)), 0) << "every instance of the replaced cue stops";
  EXPECT_FALSE(IsSlotActive(loose));
  // Cue 9 has the same low priority as the replaced cue, but only one entry has to make room.
  EXPECT_EQ(Instances(StageCue(9)), 1);
  EXPECT_EQ(Instances(StageCue(20)), 1);
  // The voice kind from priority 3 on.
  EXPECT_EQ(GetSoundSlot(slot)->kind, kSoundEffect);
}

TEST_F(StageSoundTest, SixInstancesOfACuePlayAndTheSeventhIsRefused) {
  const CueId cue = StageCue(7);
  for (int i = 0; i < kTrackedSoundsPerCue; ++i) {
    ASSERT_GE(PlayTrackedSound(cue, 1, nullptr, nullptr), 0);
  }
  // The limit for one cue does not yield to priority: even 9 gets no seventh instance.
  EXPECT_EQ(PlayTrackedSound(cue, 9, nullptr, nullptr), -1);
  EXPECT_EQ(Instances(cue), kTrackedSoundsPerCue);
  // One ends: the next is taken once the update has seen it go.
  StopCueSlotNow(GetTrackedSound(0)->slot);
  // Frame looks at the tracked sounds before it updates the engine, and a stop takes effect only
  // in the engine's update. The engine therefore runs once beforehand, so that the ended slot is
  // seen in this frame.
  SoundFrontRig::Update();
  Frame();
  EXPECT_EQ(GetActiveTrackedSoundCount(), kTrackedSoundsPerCue - 1);
  const int voice = PlayTrackedSound(cue, 3, nullptr, nullptr);
  ASSERT_GE(voice, 0);
  // Priority 3 is the lowest that gives the voice kind; the same call with 2 gives an effect.
  EXPECT_EQ(GetSoundSlot(voice)->kind, kSoundVoice);
}

TEST_F(StageSoundTest, PauseFreezesTheQueueAndPausesTheStageCues) {
  const CueId playing = StageCue(0);
  ASSERT_GE(PlaySoundAt(playing, 1, nullptr, nullptr), 0);
  Frame();
  const int slot = GetTrackedSound(0)->slot;

  SetSoundPause(true);
  // The pause reaches the slot's state in the engine's update, not in the call that sets it.
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(slot)->state, kSlotPaused);
  const CueId later = StageCue(1);
  // Requests are still accepted during a pause; they wait in the queue instead of starting.
  ASSERT_GE(PlaySoundAt(later, 1, nullptr, nullptr), 0);
  // Twenty frames are more than the twelve a record lives, so both records would be gone if their
  // time ran on.
  Frame(20);
  EXPECT_EQ(Instances(later), 0);
  EXPECT_EQ(GetLiveSoundRequestCount(), 2) << "no time passes for the requests";

  SetSoundPause(false);
  SoundFrontRig::Update();
  EXPECT_EQ(GetSoundSlot(slot)->state, kSlotPlaying);
  // The request made during the pause has kept its place and starts in the first frame after it.
  Frame();
  EXPECT_EQ(Instances(later), 1);
}

TEST_F(StageSoundTest, ActionEffectsAndStageVoicesRefuseIndicesOutsideTheirTables) {
  const int bank = GetActionSoundBank();
  EXPECT_EQ(bank, FindSoundBank("ACTSEen"));
  struct Case {
    int i;
    // Indices 0 and 2 share cue 152. The table ends at index 2, so 3 is the first one refused.
    int cue;  // -1: refused
  } cases[] = {{0, 152}, {1, 163}, {2, 152}, {3, -1}, {-1, -1}, {1000, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.i);
    // An empty queue for each case makes the expected record 0. Without the reset index 1 would
    // get a later record, and the refused cases would find live requests.
    ResetStageSounds();
    const int record = PlayActionSe(c.i);
    if (c.cue < 0) {
      EXPECT_EQ(record, -1);
      EXPECT_EQ(GetLiveSoundRequestCount(), 0);
      continue;
    }
    ASSERT_EQ(record, 0);
    EXPECT_EQ(GetSoundRequest(0)->cueId, bank << 16 | c.cue);
    EXPECT_EQ(GetSoundRequest(0)->priority, 1);
  }
  EXPECT_EQ(GetActionCue91(), bank << 16 | 91);
  ResetStageSounds();
  // Unlike a plain request, this one does not merge: while its first request is live, a repeat is
  // refused.
  EXPECT_EQ(PlayActionSe151(), 0);
  EXPECT_EQ(PlayActionSe151(), -1) << "only while no live request holds it";
  EXPECT_EQ(GetSoundRequest(0)->priority, 2);

  // The plain lines end at 2 and the flagged ones at 1, so 3 and 2 are the first indices past
  // each.
  for (int n : {-1, 3, 70}) EXPECT_EQ(PlayStageVoiceLine(n), -1) << n;
  for (int n : {-1, 2}) EXPECT_EQ(PlayFlaggedStageVoiceLine(n, 1), -1) << n;
  EXPECT_EQ(GetActiveTrackedSoundCount(), 0);
  EXPECT_FALSE(IsStageVoicePlaying());
}

TEST_F(StageSoundTest, StageVoiceLinesPlayThroughTheTrackedTableAsVoices) {
  // Plain lines run up from cue 50, so n = 2 gives 52. For flagged lines the flag takes part in
  // the choice: n = 1 with flag 0 gives 54, while n = 0 with flag 7 gives 55.
  struct Case {
    int n, flag;
    bool flagged;
    int cue;  // in the fixture's stage lines
  } cases[] = {{0, 0, false, 50}, {2, 0, false, 52}, {1, 0, true, 54}, {0, 7, true, 55}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cue);
    const int slot = c.flagged ? PlayFlaggedStageVoiceLine(c.n, c.flag) : PlayStageVoiceLine(c.n);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(GetSlotCueId(slot), MakeVoiceCueId(c.cue));
    EXPECT_EQ(GetSoundSlot(slot)->kind, kSoundVoice);
    EXPECT_TRUE(IsStageVoicePlaying());
    // Each case ends its own line, so that the next slot and the playing state belong to the next
    // case alone.
    StopStageVoiceLine();
    SoundFrontRig::Update();
    EXPECT_FALSE(IsSlotActive(slot));
    EXPECT_FALSE(IsStageVoicePlaying());
  }
  bool priority_four = false;
  for (int i = 0; i < kTrackedSoundCount; ++i) {
    // The entries are read whether active or not, because the voices have been stopped by now and
    // only the priority left in their entries shows how they were played.
    if (GetTrackedSound(i)->priority == kStageVoicePriority) priority_four = true;
  }
  EXPECT_TRUE(priority_four);

  struct Mission {
    int id, index;
  } missions[] = {{0, 0}, {1, 1}, {2, 2}, {-1, 2}};
  // With no mission, id -1, the index is 2, the same as for mission 2.
  for (const Mission& m : missions) {
    SetCurrentMissionId(m.id);
    EXPECT_EQ(GetMissionVoiceIndex(), m.index) << m.id;
  }
}

// ------------------------------------------------------------------- music

// The running quest's row of the quest-event table, for mission 0.
class RunningQuest {
 public:
  // The bytes are a member, so they live until the destructor has put another table in their
  // place. Selecting mission 0 is part of the setup: the table alone does not make a quest run.
  RunningQuest() : rows_(qv::test::BuildQuestEventTable({{"q1_00"}})) {
    SetQuestEventTable(rows_.data(), static_cast<int32_t>(rows_.size()));
    SetCurrentMissionId(0);
  }
  // The replacement table is static and outlives the object. The mission id stays at 0, so code
  // that needs "no quest" afterwards has to set -1 itself.
  ~RunningQuest() { SetQuestEventTable(kNoRows, sizeof kNoRows); }

 private:
  static constexpr uint8_t kNoRows[4] = {};
  std::vector<uint8_t> rows_;
};

TEST_F(StageSoundTest, TheTrackIsChosenByGameModeAndQuest) {
  struct Case {
    const char* what;
    int mode;
    bool quest;
    std::string track;
    bool follow;
  } cases[] = {
      {"versus", 1, false, "051_Tessaridun", false},
      {"no quest", 0, false, BgmCueName(30), false},
      // The quest rows name no music: the quest track, which follows.
      {"quest", 0, true, BgmCueName(35), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetGameMode(c.mode);
    // This has to come before the quest is built, whose constructor selects mission 0.
    SetCurrentMissionId(-1);
    // Declared inside the loop, the quest and its table go away at the end of each case.
    std::optional<RunningQuest> quest;
    if (c.quest) quest.emplace();
    ChooseStageMusic();
    const StageMusicState s = GetStageMusicState();
    ASSERT_NE(s.track, nullptr);
    EXPECT_EQ(std::string(s.track), c.track);
    // A missing alternative may be null, and a string cannot be built from null, so null is
    // compared as an empty name.
    EXPECT_EQ(std::string(s.alternative != nullptr ? s.alternative : ""), "");
    EXPECT_EQ(s.follow, c.follow);
  }
  // The tower: the last floor has its own track, the other floors one of
  // cues 14..25.
  const std::vector<uint8_t> floors = qv::test::BuildQuestTable({{"floor48"}, {"floor49"}});
  // Two rows are enough for both kinds of floor: with "floor49" the highest row, floor 50 counts
  // as the last and floor 49 does not.
  ASSERT_TRUE(SetQuestTable(floors.data(), static_cast<int32_t>(floors.size())));
  SetGameMode(2);
  SetTowerFloor(50);
  ASSERT_TRUE(IsLastTowerFloor());
  ChooseStageMusic();
  EXPECT_EQ(std::string(GetStageMusicState().track), BgmCueName(26));
  SetTowerFloor(49);
  // The track is drawn anew each time, so one draw would prove little about the range. Cue 14 is
  // named "015_Track" and cue 25 "026_Track", which gives the bounds 15 and 26.
  for (int i = 0; i < 20; ++i) {
    ChooseStageMusic();
    const std::string track = GetStageMusicState().track;
    const int number = std::stoi(track.substr(0, 3));
    EXPECT_GE(number, 15);
    EXPECT_LE(number, 26);
    EXPECT_NE(track, BgmCueName(26));
  }
  // Neither key 0 nor the hash of a name outside the bank finds a track.
  EXPECT_EQ(FindBgmTrackName(0), nullptr);
  EXPECT_EQ(FindBgmTrackName(HashName("nothing")), nullptr);
  EXPECT_STREQ(FindBgmTrackName(HashName("002_WorldMap")), "002_WorldMap");
}

TEST_F(StageSoundTest, StartingATrackPlaysItMarksItHeardAndWritesTheNote) {
  const std::vector<uint8_t> names = qv::test::BuildTextTable({{HashName("BGM_NOTE"), "Now: "}});
  // The title's number is one less than the track's: "002_WorldMap" reads SOUND_TITLE_01 and
  // "051_Tessaridun" reads SOUND_TITLE_50. The entry "Wrong" would show up if the track's number
  // were used unchanged.
  const std::vector<uint8_t> titles = qv::test::BuildTextTable({{HashName("SOUND_TITLE_01"), "World Map"},
                                                                {HashName("SOUND_TITLE_02"), "Wrong"},
                                                                {HashName("SOUND_TITLE_50"), "Tessaridun"}});
  ASSERT_TRUE(BindTextTable(kTextName, names.data(), static_cast<int32_t>(names.size())));
  ASSERT_TRUE(BindTextTable(kTextSound, titles.data(), static_cast<int32_t>(titles.size())));

  // The flag that marks a track as heard is "bgm" and the three digits of its name, here 051.
  const qv::test::InstalledFlagTable flags({{0, 2, "bgm051"}});
  SetGameMode(1);
  StartStageMusic();
  EXPECT_TRUE(IsSoundPlaying(FindCueIdInBank("BGM", "051_Tessaridun")));
  EXPECT_STREQ(GetCurrentBgmName(), "051_Tessaridun");
  EXPECT_TRUE(IsFlagSet("bgm051"));
  EXPECT_STREQ(GetBgmNoteText(), "Now: Tessaridun");
  // The note starts invisible with a rising step; at 0.05 a step, twenty steps take the alpha from
  // 0 to 1.
  EXPECT_EQ(GetBgmNoteAlpha(), 0.0f);
  EXPECT_EQ(GetBgmNoteStep(), 0.05f);
  EXPECT_EQ(GetBgmNoteHold(), 90.0f);

  struct Case {
    const char* name;
    const char* note;
  } cases[] = {
      {"002_WorldMap", "Now: World Map"},
      {"x", "Now: "},          // too short to carry a number
      {"0ab_Thing", "Now: "},  // no number
      {"", "Now: "},
  };
  for (const Case& c : cases) {
    // The note is written from the name alone, with no track started. Without a readable number
    // the prefix stays and the title is left out; a leading digit, as in "0ab_Thing", is not
    // enough.
    MakeBgmNote(c.name);
    EXPECT_STREQ(GetBgmNoteText(), c.note) << c.name;
  }

  const std::vector<uint8_t> empty = qv::test::BuildTextTable({});
  BindTextTable(kTextName, empty.data(), static_cast<int32_t>(empty.size()));
  BindTextTable(kTextSound, empty.data(), static_cast<int32_t>(empty.size()));
}

TEST_F(StageSoundTest, TheUpkeepCrossFadesToTheWantedTrackAndRestartsAnEndedOne) {
  // The quest has to run before the music starts, since the track is chosen at the start.
  const RunningQuest quest;
  StartStageMusic();
  const std::string quest_track = BgmCueName(35);
  const CueId chosen = FindCueIdInBank("BGM", quest_track.c_str());
  ASSERT_TRUE(IsSoundPlaying(chosen));
  UpdateStageMusic();
  EXPECT_TRUE(IsSoundPlaying(chosen));

  // The quest names no alternative track: wanting it changes nothing.
  UseAlternativeStageMusic();
  UpdateStageMusic();
  // The wish is dropped by the update rather than kept for later.
  EXPECT_FALSE(GetStageMusicState().alternativeWanted);
  EXPECT_STREQ(GetCurrentBgmName(), quest_track.c_str());

  // A second form's battle theme wins over the quest's track; normal forms
  // and keys that are no character id have none.
  for (const char* none : {"n03", "nobody"}) {
    // A refused key also leaves the stored key at 0, so no character's music takes part in the
    // choice.
    EXPECT_EQ(SetCharacterMusic(HashName(none)), nullptr) << none;
    EXPECT_EQ(GetStageMusicState().characterMusicKey, 0u) << none;
  }
  const char* theme = "006_theme_GREWOLD_Team";
  EXPECT_STREQ(SetCharacterMusic(HashName("g03")), theme);
  UpdateStageMusic();
  // The new track is current and playing after this one update, while the old one still sounds:
  // the two overlap during the fade.
  EXPECT_STREQ(GetCurrentBgmName(), theme);
  EXPECT_TRUE(IsSoundPlaying(FindCueIdInBank("BGM", theme)));
  // The old track fades out rather than stopping at once.
  EXPECT_EQ(Instances(chosen), 1);
  // Sixty-one updates outlast the fade, after which the old instance is gone.
  SoundFrontRig::Update(61);
  EXPECT_EQ(Instances(chosen), 0);

  // A track that ended is started again.
  StopCueByName("BGM", theme, 0);
  SoundFrontRig::Update();
  UpdateStageMusic();
  EXPECT_TRUE(IsSoundPlaying(FindCueIdInBank("BGM", theme)));
}

TEST_F(StageSoundTest, StoppingWithoutFollowLeavesTheMusicAndEndsTheUpkeep) {
  SetGameMode(1);  // versus: the track does not follow
  StartStageMusic();
  const CueId track = FindCueIdInBank("BGM", "051_Tessaridun");
  ASSERT_FALSE(GetStageMusicState().follow);
  StopStageMusic();
  // Five updates would bring out a stop at once; the track is still playing after them.
  SoundFrontRig::Update(5);
  EXPECT_TRUE(IsSoundPlaying(track));
  EXPECT_TRUE(GetStageMusicState().stopped);
  // The track is ended by hand because a running upkeep would now start it again.
  StopCueByName("BGM", "051_Tessaridun", 0);
  SoundFrontRig::Update();
  UpdateStageMusic();
  EXPECT_FALSE(IsSoundPlaying(track)) << "no upkeep once stopped";

  // With follow the music fades out.
  SetGameMode(0);
  StartStageMusic();
  const CueId chosen = FindCueIdInBank("BGM", BgmCueName(30).c_str());
  ASSERT_TRUE(IsSoundPlaying(chosen));
  // Built only here, since a running quest would have changed the choice above from cue 30 to cue
  // 35, the track that follows.
  const RunningQuest quest;
  StartStageMusic();
  ASSERT_TRUE(GetStageMusicState().follow);
  StopStageMusic();
  SoundFrontRig::Update(61);
  EXPECT_FALSE(IsSoundPlaying(FindCueIdInBank("BGM", BgmCueName(35).c_str())));
}

TEST_F(StageSoundTest, TheClearJingleHoldsTheUpkeep) {
  SetGameMode(1);
  StartStageMusic();
  FadeOutStageMusic();
  EXPECT_TRUE(GetStageMusicState().hold);
  // The faded track has to be gone before the upkeep runs; otherwise its silence below would say
  // nothing about the hold.
  SoundFrontRig::Update(61);
  PlayQuestClearJingle();
  const CueId jingle = FindCueIdInBank("BGM", "052_jingle_quest_clear");
  EXPECT_TRUE(IsSoundPlaying(jingle));
  UpdateStageMusic();
  EXPECT_FALSE(IsSoundPlaying(FindCueIdInBank("BGM", "051_Tessaridun")))
      << "held: the ended track is not started again";
  // Lifting the hold does not cut the jingle: the next upkeep leaves it playing.
  SetStageMusicHold(false);
  UpdateStageMusic();
  EXPECT_TRUE(IsSoundPlaying(jingle));
}

// ------------------------------------------------------- heard on the mix

namespace {

using Sides = qv::test::StereoLevels;

// The stage banks over SDL's disk driver: what the requests start is read
// back from the mix the driver writes.
class StageSoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_.Publish(qv::test::StageBanks());
    rig_.Boot();
    ASSERT_GE(SoundFrontRig::LoadAndPrepare("STAGESE"), 0);
    // The levels are read back as a left and a right channel, so any other channel count would
    // spoil the measurement.
    ASSERT_EQ(GetSoundEngineRecord()->outputChannels, 2u);
    ResetStageSounds();
    // With the eye at the origin, negative x is heard on the left and positive x on the right.
    SoundFakes().eye = Float4{0, 0, 0, 1};
    SoundFakes().hasCamera = true;
    CacheCameraManager();
    SoundSetListener(0, nullptr, nullptr, nullptr);
    cue_ = FindSoundBank("STAGESE") << 16 | 0;
  }
  // The camera flag lives in the shared fakes and would carry over into the next test.
  void TearDown() override { SoundFakes().hasCamera = false; }

  // Both channels' levels once the mix has settled, running the stage's
  // frames meanwhile.
  Sides Listen() {
    // A request starts only in UpdateSoundRequests, so the frames have to go on while the mix is
    // recorded.
    return qv::test::ListenSettled(output_, [] {
      UpdateSoundRequests();
      SoundEngineUpdate();
    });
  }

  // The order of these members matters. They are built from top to bottom, so the folder exists
  // before the driver gets its output path and the driver before the rig boots; they are destroyed
  // in reverse, the folder last.
  qv::test::TempFolder folder_;
  std::string output_ = folder_ / "mix.raw";
  qv::test::ScopedAudioDriver driver_{"disk", output_};
  SoundFrontRig rig_;
  CueId cue_ = kNoCue;
};

}  // namespace

TEST_F(StageSoundOutputTest, MergedRequestsAreHeardOnceFromTheNearestPlace) {
  // Out of hearing: nothing is heard.
  const float beyond[3] = {-4000, 0, 0};
  EXPECT_EQ(PlaySoundAt(cue_, 1, beyond, nullptr), -1);
  const Sides silent = Listen();
  EXPECT_LT(silent.left + silent.right, 1e-3);

  // Far on the left, then near on the right in the same frame: one
  // instance, placed on the right.
  const float far_left[3] = {-2000, 0, 0}, near_right[3] = {800, 0, 0};
  // No frame runs between the two requests, so they merge before anything has started. The second
  // is nearer, 800 against 2000, and moves the record from the left to the right.
  ASSERT_EQ(PlaySoundAt(cue_, 1, far_left, nullptr), 0);
  ASSERT_EQ(PlaySoundAt(cue_, 1, near_right, nullptr), 0);
  const Sides heard = Listen();
  EXPECT_EQ(GetActiveTrackedSoundCount(), 1);
  EXPECT_GT(heard.right, 0.05);
  // Had the first place been kept, the left channel would lead instead.
  EXPECT_GT(heard.right, 2.0 * heard.left) << heard.left << " / " << heard.right;
}
