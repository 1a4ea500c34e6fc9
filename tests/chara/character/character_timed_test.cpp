// The current motion's timeline on a character: effects attached and
// placed at their frames, played once, kept past the motion or stopped at
// their end, sounds and voices at their frames, and what stopping keeps
// when a motion restarts or another one starts. Timelines come from the
// package writer's motion sets; the body plays a motion the tests write.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_data.h"
#include "support/chara_package_writer.h"
#include "system/name_hash.h"

namespace {

using namespace qv::test;

// Selects the timeline slot to fill in the motion set and is also the character's current motion
// id, so the two agree.
constexpr int kMotion = 5;
// Timeline arrays (0-based) of attached and placed effects, sounds, random
// voices and voices by kind.
constexpr int kAttached = 2;
// Like the other constants here, an index into the arrays of a TimelinePlan. The gate test also
// uses array 18, which holds the gates.
constexpr int kPlaced = 3;
constexpr int kSounds = 4;
constexpr int kRandomVoices = 5;
constexpr int kKindVoices = 6;

// Float fields of an entry are stored as raw bits in its integer words.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

// Word 0 is the id that gates are matched against. Frames are stored at half rate, and a negative
// end is a mode: -1 holds until the motion comes round, -2 plays without holding, -4 plays once
// per motion.
std::vector<int32_t> Attached(int32_t start, int32_t end, int32_t id) { return {0, start, end, id, 0}; }

// A placed entry at the character's place (attach kind -1) unless given
// an attach kind and bone.
std::vector<int32_t> Placed(int32_t start, int32_t end, int32_t id, int32_t attach = -1, uint32_t bone = 0,
                            int32_t follow = 0, float turn_y = 0.0f) {
  // Words 7 to 9 are the offset (1, 2, 3), words 10 to 12 the rotation in degrees and words 13 to
  // 15 the scale. The bone is a name hash kept bit for bit in a signed word.
  return {0,          start,      end,        id,         attach,     static_cast<int32_t>(bone),
          follow,     Bits(1.0f), Bits(2.0f), Bits(3.0f), Bits(0.0f), Bits(turn_y),
          Bits(0.0f), Bits(1.0f), Bits(1.0f), Bits(1.0f), 0,          0};
}

// A sound entry naming table-A cue `cue` (-1 none).
std::vector<int32_t> Sound(int32_t start, int32_t end, int32_t cue) {
  // In a sound entry the end frame is the last word, not the one after the start as in the effect
  // entries. An end of -3 keeps the sound past its motion.
  return {0, start, cue, -1, -1, -1, -1, -1, -1, -1, 0, end};
}

// Records what the timed phases ask to be played instead of playing it. Once-only sounds arrive by
// cue id and held sounds by name, so the two lists tell them apart.
class TimedCharacter : public CCharacter {
 public:
  struct Voice {
    int a, b;
    // The motion frame at the start of the step in which the voice was asked for.
    float frame;
  };
  std::vector<int> sounds;
  std::vector<std::string> held_names;
  std::vector<Voice> kind_voices, variants;
  // Each held sound gets a new handle, counting from 300, so a test can follow one sound as it
  // moves between places.
  int next_slot = 300;
  // The answer to a voice by kind; a refusal is what lets a random voice due in the same step
  // play.
  bool kind_answer = true;

  int PlaySoundAt(int cue, int, const Float4*, const Float4*) override {
    sounds.push_back(cue);
    return 0;
  }
  int PlayVoiceAt(const char* name, int, const Float4*, const Float4*) override {
    held_names.push_back(name);
    return next_slot++;
  }
  bool PlayVoiceOfKind(int kind, int value) override {
    kind_voices.push_back({kind, value, fPrevMotionFrame});
    return kind_answer;
  }
  bool PlayVoiceVariant(int voice, int value) override {
    variants.push_back({voice, value, fPrevMotionFrame});
    return true;
  }
};

class TimedTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(SkinnedBoxPlan());
    MotionPlan plan;
    plan.frameCount = 30;
    plan.floatKeys = true;
    plan.tracks.resize(1);
    plan.tracks[0].name = HashName("tip");
    // The tip moves one unit per frame, from 0 at frame 0 to 30 at frame 30.
    plan.tracks[0].channels[0] = {{0, 0.0f}, {30, 30.0f}};
    motion_ = BuildMotion(plan);
  }

  // A character whose current motion has the timeline; table-A cues
  // resolve to 100 + index and table-B voices to 200 + index, as loaded
  // banks would give them.
  TimedCharacter& WithTimeline(const TimelinePlan& timeline, const CueTablesPlan& cues = {}) {
    // Goes through the real reader: the timeline is written as package bytes, read into the
    // character's own motion set and then made current directly, without starting a motion through
    // the character.
    TimedCharacter& c = Make<TimedCharacter>();
    GiveBody(c, box_);
    c.SetMotionOnEntry(kBody, motion_, true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
    MotionSetPlan plan;
    plan.cues = cues;
    plan.timelines[kMotion] = timeline;
    // The fixture keeps the bytes for the whole test. Each block sits behind its own pointer, so
    // its address holds when another character's entry is added.
    entries_.push_back(std::make_unique<std::vector<uint8_t>>(BuildMotionSetEntry(plan)));
    const std::vector<uint8_t>& bytes = *entries_.back();
    DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t version = 0;
    // The version comes first in the entry and is passed to the reader separately, so the cursor
    // must already stand behind it.
    EXPECT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    EXPECT_TRUE(ReadMotionSet(version, &cursor, &c.motionSet));
    // No sound banks are loaded here, so the cue ids are filled in by hand. Cue 1 of table A is
    // then reported as 101.
    for (int i = 0; i < c.motionSet.cueTables.iCountA; ++i) c.motionSet.cueTables.iCueIdA[i] = 100 + i;
    for (int i = 0; i < c.motionSet.cueTables.iCountB; ++i) c.motionSet.cueTables.iCueIdB[i] = 200 + i;
    c.pMotionSet = &c.motionSet;
    c.pCurTimeline = &c.motionSet.timelines[kMotion];
    c.iCurMotionId = kMotion;
    return c;
  }

  // Fills a single array and leaves the others empty, so only the phase under test has anything to
  // do.
  static TimelinePlan Timeline(int array, std::vector<std::vector<int32_t>> records) {
    TimelinePlan t;
    t.arrays[array].records = std::move(records);
    return t;
  }

  // One frame of the timed phases from frame a to frame b.
  static void Step(TimedCharacter& c, float a, float b) {
    // Sets the step's bounds by hand, so a test can pause, jump or run backwards. It does not
    // touch fStepTime, which governs how long an effect counts as held.
    c.fPrevMotionFrame = a;
    c.fMotionFrame = b;
    c.UpdateTimedEffects();
    c.UpdateTimedVoices();
  }
  // Half-frame steps from `from` up to `to`.
  static void Run(TimedCharacter& c, float from, float to) {
    // Half frames are exact in binary, so the frames do not drift and comparing them for equality
    // is sound. Running to 30 takes 60 steps.
    for (float f = from; f < to; f += 0.5f) Step(c, f, f + 0.5f);
  }
  // One lap of the looping 30-frame motion and its wrap to frame 0.
  static void Lap(TimedCharacter& c) {
    Run(c, 0.0f, 30.0f);
    // The wrap is a step whose current frame lies below its previous one, the sign by which held
    // effects notice that the motion came round.
    Step(c, 30.0f, 0.0f);
  }

  CRmd* box_ = nullptr;
  CRmo* motion_ = nullptr;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> entries_;
};

TEST_F(TimedTest, OnceOnlyEffectsPlayOncePerMotion) {
  struct Case {
    const char* what;
    int array;
    std::vector<int32_t> entry;
  };
  const Case cases[] = {{"attached", kAttached, Attached(2, -4, 11)}, {"placed", kPlaced, Placed(2, -4, 11)}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh fake for each row, so plays counted for the attached entry do not carry over to the
    // placed one.
    fx = &InstallFakeEffects();
    TimedCharacter& c = WithTimeline(Timeline(k.array, {k.entry}));
    Lap(c);
    Lap(c);
    EXPECT_EQ(fx->plays.size(), 1u) << "the loop does not play it again";
    EXPECT_EQ(fx->plays[0].effect_id, 11);
    EXPECT_EQ(fx->plays[0].kind, 1) << "no end frame of its own";
    // With false the record of what was already played is kept, so a restart does not repeat the
    // effect. With true it is cleared and the next lap plays it again.
    c.StopTimedEffects(false);  // the same motion starts again
    Lap(c);
    EXPECT_EQ(fx->plays.size(), 1u);
    c.StopTimedEffects(true);  // another motion started
    Lap(c);
    EXPECT_EQ(fx->plays.size(), 2u);
    EXPECT_EQ(c.iAttachedEffectCount + c.iPlacedEffectCount, 0) << "nothing is held";
  }
}

TEST_F(TimedTest, HeldEffectsStopAtTheirEnd) {
  struct Case {
    const char* what;
    int array;
    std::vector<int32_t> entry;
    int stop_lap;
    float stop_frame;  // the step from this frame stops it
    int force;
  };
  // An effect's end is doubled and given one frame of grace: 5 becomes 11, and the step leaving 11
  // stops it. End 20 would be 41, beyond this motion, so the step back from 30 to 0 ends it
  // instead.
  const Case cases[] = {
      {"attached, end 5: once frame 11 is passed", kAttached, Attached(2, 5, 12), 0, 11.0f, 0},
      {"attached, negative end: when frame 0 comes round", kAttached, Attached(2, -1, 12), 1, 0.0f, 0},
      {"placed, end 5: once frame 11 is passed", kPlaced, Placed(2, 5, 12), 0, 11.0f, 1},
      {"placed, end 20: the loop runs the motion backwards", kPlaced, Placed(2, 20, 12), 0, 30.0f, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fx = &InstallFakeEffects();
    TimedCharacter& c = WithTimeline(Timeline(k.array, {k.entry}));
    // Stays -1 until the first stop is seen, which also ends both loops before the entry can start
    // a second time.
    int lap = -1;
    float frame = -1.0f;
    for (int l = 0; l < 2 && lap < 0; ++l) {
      for (float f = 0.0f; f <= 30.0f && lap < 0; f += 0.5f) {
        // The last step of each lap is the wrap from 30 to 0, so a stop reported at frame 30
        // happened in the wrap.
        Step(c, f, f < 30.0f ? f + 0.5f : 0.0f);
        if (!fx->stops.empty()) {
          lap = l;
          frame = f;
        }
      }
    }
    ASSERT_EQ(fx->plays.size(), 1u);
    EXPECT_EQ(lap, k.stop_lap);
    EXPECT_EQ(frame, k.stop_frame);
    ASSERT_EQ(fx->stops.size(), 1u);
    EXPECT_EQ(fx->stops[0].handle, 0);
    EXPECT_FALSE(fx->stops[0].now);
    EXPECT_EQ(fx->stops[0].force, k.force);
    EXPECT_EQ(c.iAttachedEffectCount + c.iPlacedEffectCount, 0);
  }
}

TEST_F(TimedTest, AKeptPlacedEffectOutlivesARestartOfItsMotion) {
  TimedCharacter& c = WithTimeline(Timeline(kPlaced, {Placed(1, -3, 13), Placed(1, 20, 14)}));
  // Chosen to be exact in binary. The effect starts in the step from 2 to 2.5, and the five steps
  // up to frame 5 add 0.25 each, giving 1.25.
  c.fStepTime = 0.25f;
  Run(c, 0.0f, 5.0f);
  ASSERT_EQ(fx->plays.size(), 2u);
  EXPECT_EQ(c.bPlacedEffectKeep[0], 1);
  EXPECT_EQ(c.fPlacedEffectTime[0], 1.25f) << "five held steps after the one that started it";
  // Runs beyond the 30 frames without wrapping, so the plain entry reaches its own end at stored
  // frame 20 while the kept one goes on.
  Run(c, 5.0f, 45.0f);
  EXPECT_TRUE(fx->stops.size() == 1u && fx->stops[0].handle == 1) << "only the plain one ends at its frame";

  c.StopTimedEffects(false);  // the same motion starts again
  // The plain entry starts anew under handle 2. The kept one still holds handle 0 and is not
  // started twice.
  Run(c, 0.0f, 5.0f);
  EXPECT_EQ(fx->plays.size(), 3u) << "the plain one plays again, the kept one is still held";
  EXPECT_EQ(fx->running, (std::vector<int>{0, 2}));

  c.StopTimedEffects(true);  // another motion started
  EXPECT_TRUE(fx->running.empty());
  // Three stops in all: the plain effect at its end, its second run and finally the kept effect,
  // which only a change of motion releases.
  ASSERT_EQ(fx->stops.size(), 3u);
  for (const FakeEffectStop& s : fx->stops) {
    EXPECT_FALSE(s.now) << "both have run: they finish by themselves";
  }
  EXPECT_EQ(fx->stops[1].force, 1);
  EXPECT_EQ(c.iPlacedEffectCount, 0);
}

TEST_F(TimedTest, StoppingBeforeAnyTimeRanRemovesAtOnce) {
  TimedCharacter& c = WithTimeline(Timeline(kPlaced, {Placed(1, 20, 13)}));
  // A single step that starts the effect and adds no held time. Stopping then removes it at once
  // instead of letting it finish, as there is nothing to fade.
  Step(c, 1.5f, 2.5f);
  // Handle 0 is a valid handle; an empty place is marked by -1.
  ASSERT_EQ(c.iPlacedEffect[0], 0);
  c.StopTimedEffects(false);
  ASSERT_EQ(fx->stops.size(), 1u);
  EXPECT_TRUE(fx->stops[0].now);
}

TEST_F(TimedTest, EntriesBeyondTheHandleTablesAreSkipped) {
  CueTablesPlan cues;
  cues.table_a = {"step"};
  struct Case {
    const char* what;
    int array;
    std::vector<int32_t> entry;
    int count;
    size_t played;
    int held;
  };
  // Effects have 96 places for each sort and sounds have 16. Once-only sounds are limited to 16 as
  // well, although none of them counts as held.
  const Case cases[] = {
      {"97 attached effects", kAttached, Attached(1, 40, 9), 97, 96, 96},
      {"97 placed effects", kPlaced, Placed(1, 40, 9), 97, 96, 96},
      {"18 once-only sounds", kSounds, Sound(1, -4, 0), 18, 16, 0},
      {"17 held sounds at once", kSounds, Sound(1, 40, 0), 17, 16, 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fx = &InstallFakeEffects();
    TimedCharacter& c =
        WithTimeline(Timeline(k.array, std::vector<std::vector<int32_t>>(k.count, k.entry)), cues);
    // All entries start at motion frame 2 and the held ones end far beyond 5, so no place is freed
    // during the run.
    Run(c, 0.0f, 5.0f);
    // Each row reaches just one of the three recorders, so their sum is the number played.
    const size_t played = fx->plays.size() + c.sounds.size() + c.held_names.size();
    EXPECT_EQ(played, k.played);
    EXPECT_EQ(c.iAttachedEffectCount + c.iPlacedEffectCount + c.iTimedSoundCount, k.held);
  }
}

TEST_F(TimedTest, SoundsPlayAtTheirFramesAndAPausedMotionOnlyAtItsEnd) {
  TimedCharacter& probe = Make<TimedCharacter>();
  GiveBody(probe, box_);
  probe.SetMotionOnEntry(kBody, motion_, false, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  const float end = probe.GetModel(kBody)->GetEndFrame(0);
  // The sound stored at frame 15 is due at 30. The paused row works only if that is exactly the
  // motion's end.
  ASSERT_EQ(end, 30.0f);

  CueTablesPlan cues;
  cues.table_a = {"swing", "land"};
  struct Case {
    const char* what;
    float a, b;
    std::vector<int> sounds;
  };
  // A motion standing on frame 10 does not repeat its sound, but one standing on its last frame
  // still plays the sound placed there. Running backwards over both frames plays neither.
  const Case cases[] = {
      {"running past frame 10", 9.5f, 10.5f, {101}},
      {"paused at frame 10", 10.0f, 10.0f, {}},
      {"paused at the end frame", end, end, {100}},
      {"running backwards over both", 31.0f, 9.0f, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TimedCharacter& c = WithTimeline(Timeline(kSounds, {Sound(15, -2, 0), Sound(5, -2, 1)}), cues);
    Step(c, k.a, k.b);
    EXPECT_EQ(c.sounds, k.sounds);
  }
}

TEST_F(TimedTest, HeldSoundsStopAtTheirEndAndFollowingOnesSurviveARestart) {
  CueTablesPlan cues;
  cues.table_a = {"hum", "roar"};
  TimedCharacter& c =
      WithTimeline(Timeline(kSounds, {Sound(1, 4, 0), Sound(1, -3, 1), Sound(1, 30, 0)}), cues);
  // Starts all three in order under handles 300, 301 and 302. The second has end -3 and is marked
  // to follow the character past the motion.
  Step(c, 1.5f, 2.5f);
  EXPECT_EQ(c.held_names, (std::vector<std::string>{"hum", "roar", "hum"}));
  ASSERT_EQ(c.iTimedSoundCount, 3);
  EXPECT_EQ(c.bTimedSoundFollow[1], 1) << "kept past the motion";
  // The first sound ends at stored frame 4, motion frame 8. Its place becomes -1 while the others
  // stay where they are.
  Run(c, 2.5f, 9.0f);
  EXPECT_EQ(c.iTimedSound[0], -1) << "stopped once frame 8 was passed";
  EXPECT_EQ(c.iTimedSoundCount, 2);
  // Crosses the start frame again. The two plain entries start once more, and with the two sounds
  // still held this makes four.
  Step(c, 1.5f, 2.5f);
  EXPECT_EQ(c.held_names, (std::vector<std::string>{"hum", "roar", "hum", "hum", "hum"}))
      << "the following sound is not started twice";
  EXPECT_EQ(c.iTimedSoundCount, 4);

  c.StopTimedEffects(false);
  EXPECT_EQ(c.iTimedSoundCount, 1);
  EXPECT_EQ(c.iTimedSound[0], 301) << "moved down into the first free place";
  // The entry index moves along with the handle; it is what identifies the sound as already
  // running when its start frame comes round again.
  EXPECT_EQ(c.sTimedSoundEntry[0], 1);
  EXPECT_EQ(c.bTimedSoundFollow[0], 1);
  for (int k = 1; k < CCharacter::kTimedSounds; ++k) EXPECT_EQ(c.iTimedSound[k], -1) << k;
  c.StopTimedEffects(true);
  EXPECT_EQ(c.iTimedSoundCount, 0);
  EXPECT_EQ(c.iTimedSound[0], -1);
}

TEST_F(TimedTest, VoicesByKindAtTheirStoredFrameAndRandomVoicesOtherwise) {
  CueTablesPlan cues;
  cues.table_b = {"shout"};
  // A voice by kind holds its frame in word 1, undoubled, the value in word 3 and the kind in word
  // 4. The random voice's stored 5 becomes 10, so both fall due in the same step.
  TimelinePlan timeline = Timeline(kKindVoices, {{0, 10, 0, 3, 6}});
  timeline.arrays[kRandomVoices].records = {{0, 5, 0, 2, 0, -1, -1, -1}};
  struct Case {
    const char* what;
    bool kind_plays;
    size_t variants;
  };
  for (const Case& k :
       {Case{"a voice by kind plays", true, 0}, Case{"the voice by kind is refused", false, 1}}) {
    SCOPED_TRACE(k.what);
    TimedCharacter& c = WithTimeline(timeline, cues);
    c.kind_answer = k.kind_plays;
    // Runs past frame 20, so a voice by kind whose frame was wrongly doubled would show up as
    // well.
    Run(c, 0.0f, 25.0f);
    ASSERT_EQ(c.kind_voices.size(), 1u) << "frame 10 as stored, never 20";
    EXPECT_EQ(c.kind_voices[0].a, 6);
    EXPECT_EQ(c.kind_voices[0].b, 3);
    // The step that begins at the frame plays the voice, not the one from 9.5 that only reaches
    // it.
    EXPECT_EQ(c.kind_voices[0].frame, 10.0f);
    ASSERT_EQ(c.variants.size(), k.variants);
    if (k.variants > 0) {
      EXPECT_EQ(c.variants[0].a, 200);
      EXPECT_EQ(c.variants[0].b, 2);
      EXPECT_EQ(c.variants[0].frame, 10.0f) << "random-voice frames are doubled";
    }
  }
}

TEST_F(TimedTest, EachEntryRunsOnlyWhenTheGatesCoveringItsIdHold) {
  // Gates (first id, -, kind, whose, value, mode): ids 4..9 need character
  // id 7 (the nearest kind-4 gate, at 9, ends them, not the later one at
  // 20); ids 12..20 need a name other than 5; from 22 on, a test of another
  // character holds, as no other is given. Every entry is named by its id.
  TimelinePlan timeline;
  // With character id 3 and name 5 the first two ranges are closed. A closing gate's own id still
  // belongs to its range, so 9 and 20 are held back while 10 and 21 run.
  timeline.arrays[18].records = {
      {4, 0, 0, 0, 7, 0}, {9, 0, 4, 0, 0, 0}, {12, 0, 2, 0, 5, 1}, {20, 0, 4, 0, 0, 0}, {22, 0, 0, 1, 7, 0}};
  // The ids sit on both edges of each range and just outside them.
  const std::vector<int32_t> ids = {3, 4, 9, 10, 12, 20, 21, 22};
  for (int32_t id : ids) {
    std::vector<int32_t> attached = Attached(1, -2, id);
    attached[0] = id;
    timeline.arrays[kAttached].records.push_back(attached);
    // Voices by kind store motion frame 2 directly and effects store it as 1, so both are due in
    // the single step below. The id doubles as the voice's value, to be read back from the
    // recorder.
    timeline.arrays[kKindVoices].records.push_back({id, 2, 0, id, 6});
  }
  fx = &InstallFakeEffects();
  TimedCharacter& c = WithTimeline(timeline);
  c.SetCharaId(3);
  c.uNameHash = 5;
  Step(c, 1.5f, 2.5f);
  std::vector<int32_t> effects, voices;
  for (const auto& play : fx->plays) effects.push_back(play.effect_id);
  for (const auto& voice : c.kind_voices) voices.push_back(voice.b);
  const std::vector<int32_t> open = {3, 10, 21, 22};
  EXPECT_EQ(effects, open);
  EXPECT_EQ(voices, open);
}

// A voice player whose voice plays while `playing` holds.
class FollowingVoice : public CCharaActVoice {
 public:
  // Cleared by the test to report that the voice has ended; Follow then answers false.
  bool playing = true;
  int follows = 0;
  bool Follow(const VoiceSource*) override {
    ++follows;
    return playing;
  }
};

TEST_F(TimedTest, TheCurrentVoiceFollowsUntilItEnds) {
  TimedCharacter& c = WithTimeline(Timeline(kKindVoices, {}));
  FollowingVoice voice;
  c.pVoiceSet = &voice;
  c.iCurVoice = 4;
  Step(c, 0.0f, 0.5f);
  EXPECT_EQ(voice.follows, 1);
  EXPECT_EQ(c.iCurVoice, 4);
  voice.playing = false;
  Step(c, 0.5f, 1.0f);
  // A Follow that answers false releases the current voice, so the next step has none to follow
  // and the count stays at 2.
  EXPECT_EQ(c.iCurVoice, -1);
  Step(c, 1.0f, 1.5f);
  EXPECT_EQ(voice.follows, 2) << "no voice, nothing to place";
  // The voice player is a local object while the character belongs to the fixture, so the pointer
  // is cleared before the player goes away.
  c.pVoiceSet = nullptr;
}

TEST_F(TimedTest, ModelEffectsFromId1024) {
  struct Case {
    const char* what;
    bool controller;
    int32_t end;
    size_t started;
    int32_t held;
  };
  // Ids from 1024 on leave the particle system: 1031 asks for model effect 7. Without a controller
  // nothing starts and no place is taken.
  const Case cases[] = {
      {"with the controller", true, -2, 1, -1},
      {"without the controller", false, -2, 0, -1},
      {"kept", true, 20, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fx = &InstallFakeEffects();
    fx->model_effect_controller = k.controller;
    TimedCharacter& c = WithTimeline(Timeline(kPlaced, {Placed(1, k.end, 1024 + 7, -1, 0, 0, 90.0f)}));
    // The entry turns 90 degrees about y on top of the character's facing of 0.5 radians, about
    // 2.07 in all.
    c.SetFacing({0.0f, 0.5f, 0.0f, 0.0f});
    Step(c, 1.5f, 2.5f);
    EXPECT_TRUE(fx->plays.empty()) << "no particle effect";
    ASSERT_EQ(fx->model_effects.size(), k.started);
    EXPECT_EQ(c.iPlacedEffect[0], k.held);
    if (k.started == 0) continue;
    const ModelEffectRequest& r = fx->model_effects[0];
    EXPECT_EQ(r.iEffectId, 7);
    EXPECT_EQ(r.pOwner, &c);
    EXPECT_NEAR(r.vRotation.y, 0.5f + std::numbers::pi_v<float> / 2, 1e-5f);
    EXPECT_EQ(r.vScale.w, 1.0f);
    // The held place is emptied without a stop request to the particle system, whose handles could
    // otherwise be hit by the same number.
    c.StopTimedEffects(true);
    EXPECT_TRUE(fx->stops.empty()) << "a model effect's id is no particle handle";
    EXPECT_EQ(c.iPlacedEffect[0], -1);
    EXPECT_EQ(c.iPlacedEffectCount, 0);
  }
}

TEST_F(TimedTest, PlacedEffectsOnABone) {
  struct Case {
    const char* what;
    uint32_t bone;
    int32_t follow;
    bool plays;
  };
  const Case cases[] = {
      {"at the bone's place", HashName("tip"), 0, true},
      {"following the bone", HashName("tip"), 1, true},
      {"a bone no model has", HashName("tail"), 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fx = &InstallFakeEffects();
    TimedCharacter& c = WithTimeline(Timeline(kPlaced, {Placed(1, -2, 21, 0, k.bone, k.follow)}));
    // Brings the bone matrices up to date, as both the placement and the comparison below read the
    // bone's world place.
    c.UpdateSkeleton();
    Step(c, 1.5f, 2.5f);
    ASSERT_EQ(fx->plays.size(), k.plays ? 1u : 0u);
    if (!k.plays) continue;
    const EffectPlayRequest& r = fx->plays[0];
    const int tip = c.FindBodyBone(HashName("tip"));
    Matrix44 m;
    c.GetBoneWorldMatrix(&m, kBody, tip);
    // Only a following effect is tied to the model and bone. Otherwise both are -1 and the effect
    // stays at the world place where the bone was when it started.
    EXPECT_EQ(r.model_entry, k.follow != 0 ? kBody : -1);
    EXPECT_EQ(r.bone, k.follow != 0 ? tip : -1);
    if (k.follow == 0) {
      // Row 3 of the matrix is its translation.
      EXPECT_EQ(r.position.x, m.r[3].x);
    }
    // The entry's offset is handed over separately from the position, whether or not the effect
    // follows.
    EXPECT_EQ(r.offset.x, 1.0f);
    EXPECT_EQ(r.offset.z, 3.0f);
  }
}

TEST_F(TimedTest, ModelEffectsOnABoneFollowItOnlyWithTheFollowFlag) {
  struct Case {
    const char* what;
    int32_t follow;
    int32_t model;
  };
  const Case cases[] = {{"at the bone's place", 0, -1}, {"following the bone", 1, kBody}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    fx = &InstallFakeEffects();
    TimedCharacter& c =
        WithTimeline(Timeline(kPlaced, {Placed(1, -2, 1024 + 7, 0, HashName("tip"), k.follow)}));
    c.UpdateSkeleton();
    Step(c, 1.5f, 2.5f);
    // Unlike a particle request, a model effect names the bone in both rows; a model of -1 is what
    // marks it as not following.
    ASSERT_EQ(fx->model_effects.size(), 1u);
    const ModelEffectRequest& r = fx->model_effects[0];
    const int tip = c.FindBodyBone(HashName("tip"));
    Matrix44 m;
    c.GetBoneWorldMatrix(&m, kBody, tip);
    EXPECT_EQ(r.pOwner, &c);
    EXPECT_EQ(r.iModel, k.model);
    EXPECT_EQ(r.iBone, tip);
    EXPECT_EQ(r.vPosition.x, m.r[3].x);
    EXPECT_EQ(r.vPosition.y, m.r[3].y);
  }
}

TEST_F(TimedTest, TheStepRunsTheTimedPhases) {
  CueTablesPlan cues;
  cues.table_a = {"swing"};
  TimelinePlan timeline = Timeline(kAttached, {Attached(1, -2, 9)});
  timeline.arrays[kSounds].records = {Sound(1, -2, 0)};
  TimedCharacter& c = WithTimeline(timeline, cues);
  c.bAppeared = 1;
  // The character's own step has to use these bounds before it advances them, or the entries at
  // motion frame 2 would be missed.
  c.fPrevMotionFrame = 1.5f;
  c.fMotionFrame = 2.5f;
  c.Step(0.5f);
  EXPECT_EQ(fx->plays.size(), 1u);
  EXPECT_EQ(c.sounds, std::vector<int>{100});
  // The next step begins where this one ended, so frame 2 is not crossed a second time.
  EXPECT_EQ(c.fPrevMotionFrame, 2.5f);
}

TEST_F(TimedTest, NothingRunsWithoutATimeline) {
  TimedCharacter& c = WithTimeline(Timeline(kAttached, {Attached(1, -2, 9)}));
  // Saved so that the second half can restore it and test a timeline that is set but marked as not
  // present.
  const TimelineRecord* timeline = c.pCurTimeline;
  c.pCurTimeline = nullptr;
  Step(c, 1.5f, 2.5f);
  // Two separate conditions are tried with the same step: first no timeline pointer, then a valid
  // pointer to a timeline whose iPresent is 0.
  c.motionSet.timelines[kMotion].iPresent = 0;
  c.pCurTimeline = timeline;
  Step(c, 1.5f, 2.5f);
  EXPECT_TRUE(fx->plays.empty());
}

}  // namespace
