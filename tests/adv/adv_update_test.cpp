// The story scene's frame update over a player whose widget set is bound
// to the ADV writer's package (null device) and whose sounds go to the
// sound front end over tone banks of our own: the blank frame, the
// chapter card, presenting and ending pages, the script's end, the
// effect, music and voice slots, the message voice with its lip-sync,
// and the requests that must not hold a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adv/adv_effect_rig.h"
#include "adv/adv_face_clock.h"
#include "adv/adv_pictures_rig.h"
#include "adv/adv_player.h"
#include "adv/adv_widgets_rig.h"
#include "adv/menu_keys.h"
#include "adv/running_script.h"
#include "assets/csv_table.h"
#include "cast/model_instance.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "input/input.h"
#include "sound/engine/sound_slot.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/portrait_package_writer.h"
#include "support/story_files.h"
#include "support/wait_until.h"
#include "system/memory/memory.h"

namespace {

using qv::test::SoundFrontRig;
using qv::test::Utf8ToCp932;

std::vector<qv::test::FrontBankPlan> Banks() {
  std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
  banks[0].cues = {"001_Title", "002_Field", "jin01", "jin02"};
  banks.push_back({"ADVSE", {"door", "steps"}});
  // Story voices sound once, for a tenth of a second.
  banks.push_back({"ADV_VOICE", qv::test::NumberedCues(4), true, false, 2205});
  banks.push_back({"ADV_VOICEen", qv::test::NumberedCues(4), true, false, 2205});
  return banks;
}

int g_face_clock_steps = 0;

class AdvUpdateTest : public qv::test::AdvWidgetsTest {
 protected:
  void SetUp() override {
    AdvWidgetsTest::SetUp();
    if (HasFatalFailure()) return;
    ResetFlagStore();
    SetGameMode(kGameModeStory);
    sound_.Publish(Banks());
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    for (const char* bank : {"ADVSE", "ADV_VOICE", "ADV_VOICEen"})
      ASSERT_GE(SoundFrontRig::LoadAndPrepare(bank), 0) << bank;
    ASSERT_TRUE(InitMemoryArena());
    keys_.Start();
    player_ = std::make_unique<AdvPlayer>();
    AdvPlayer& p = *player_;
    p.Reset();
    qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
    // In clips long enough to tell whether a frame advanced them.
    for (qv::test::UiLayoutPlan& layout : plan.layouts) layout.clips[0].motion_frames = 40;
    qv::test::ReserveUiArea(AdvWidgetSet::kAreaName);
    package_ = qv::test::BuildUiPackage(plan).bytes;
    ASSERT_NO_FATAL_FAILURE(
        qv::test::LoadUiPackage(p.widgets.GetCatSlot(), AdvWidgetSet::kAreaName, "ui/adv.cat", package_));
    SetMessageSpeed(3);
    p.widgets.Bind();
    p.InitScriptBuffer(block_.data());
    BindTables();
    p.fade_at_end = false;
    p.read_tracking = true;
    p.read_row = 3;
    g_face_clock_steps = 0;
    SetAdvFaceClock([] { ++g_face_clock_steps; });
  }
  void TearDown() override {
    SetAdvFaceClock(nullptr);
    if (player_ != nullptr) {
      while (player_->current_level >= 0) player_->ReturnFromScript();
      player_->Release();
    }
    player_.reset();
    portrait_files_.Stop();
    StopScreenFade();
    keys_.Stop();
    SetGameMode(kGameModeStory);
    AdvWidgetsTest::TearDown();
  }

  void Bind(int index, const std::string& text) {
    texts_.push_back(text);
    csv_[index].Parse(texts_.back().data(), static_cast<int32_t>(texts_.back().size()));
    player_->tables[index] = &csv_[index];
  }
  void BindTables() {
    Bind(0, qv::test::WriteCommandTable(qv::test::SampleCommandPlan()));
    // Speakers: key, lip-sync targets, row id.
    Bind(1, qv::test::WriteCsvRows({{"花子", "0", "-1", "7"}, {"皆", "-2", "-3", "8"}}));
    Bind(3, qv::test::WriteCsvRows({{"花子", "0"}}));
    Bind(7, qv::test::WriteCsvRows({{"夜"}}));
    Bind(16, qv::test::WriteCsvRows({{"普通", "立ち"}, {"笑顔", "座り"}}));
  }
  // The lines (UTF-8) between BEGIN and END, parsed into level 0.
  void Load(const std::vector<std::string>& lines) {
    std::string body = "{開始}\n";
    for (const std::string& l : lines) body += l + "\n";
    texts_.push_back(Utf8ToCp932(body + "{終了}\n"));
    AdvPlayer& p = *player_;
    while (p.current_level >= 0) p.ReturnFromScript();
    p.current_level = 0;
    p.levels[0].cursor = -1;
    p.wait_counter = -1;
    p.ResetBlocks(0);
    p.ParseScript(texts_.back().data(), static_cast<int32_t>(texts_.back().size()));
    ASSERT_EQ(p.script.ErrorCode(), 0) << body;
  }
  // Portraits of seek entries (character id, pose), each id shown in its
  // pose.
  void MakePortraits(const std::vector<std::pair<int, int>>& entries) {
    AdvPlayer& p = *player_;
    for (size_t i = 0; i < entries.size(); ++i) {
      p.portrait_seeks[i] = {static_cast<int32_t>(i), entries[i].first, 0, entries[i].second, true};
      p.characters[entries[i].first].shown = true;
      p.characters[entries[i].first].pose_key = entries[i].second;
    }
    p.CountPortraits();
    // Packages without a face for character 0's poses: the portraits load
    // and know their character, and draw nothing.
    if (!portrait_files_started_) {
      portrait_files_started_ = true;
      std::vector<qv::test::AdvRigFile> files;
      qv::test::PortraitPackagePlan faceless;
      faceless.model = false;
      for (int pose = 0; pose < 8; ++pose)
        files.push_back({qv::test::PortraitKey1(0), qv::test::PortraitKey2(pose),
                         qv::test::PortraitPath(0, pose), qv::test::BuildPortraitPackage(faceless)});
      ASSERT_NO_FATAL_FAILURE(portrait_files_.StartFiles("ADV", files));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      p.LoadPortrait(static_cast<int32_t>(i));
      ASSERT_GE(qv::test::StepUntilIdle(), 0);
      p.FinishPortrait(static_cast<int32_t>(i));
    }
  }
  // The effect bank bound to the effect writer's package.
  void BindEffectBank() {
    ASSERT_NO_FATAL_FAILURE(qv::test::BindEffectPackage(&player_->widgets.GetEffectBank(), &effect_package_));
  }
  // Lip-sync names for the story voices "cue000".."cue003".
  void MakeLipSync() {
    for (int i = 0; i < 4; ++i)
      lipsync_data_.push_back(qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(i + 2, 9)));
    const uint8_t* data[4];
    int32_t sizes[4];
    const char* names[4] = {"cue000.env", "cue001.env", "cue002.env", "cue003.env"};
    for (int i = 0; i < 4; ++i) {
      data[i] = lipsync_data_[i].data();
      sizes[i] = static_cast<int32_t>(lipsync_data_[i].size());
    }
    player_->lipsync_names.SetNames(data, sizes, 4, names, true, 0);
  }

  // One frame of the running-scene task: the sound engine, the tick, the
  // update; decide held down for the frame when asked.
  int Frame(bool decide = false) {
    keys_.Poll(decide);
    SoundFrontRig::Update();
    player_->Tick();
    return player_->Update();
  }
  // Frames until done() holds; false past the limit.
  template <class Done>
  bool RunUntil(Done done, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Decide pressed (one frame down, one up) until the page is no longer
  // shown; false past the limit.
  bool EndPage(int limit = 40) {
    for (int i = 0; i < limit && player_->message_shown; ++i) {
      Frame(true);
      if (player_->message_shown) Frame(false);
    }
    return !player_->message_shown;
  }
  // One frame with the buttons of the mask pressed, then one with none, so
  // that the next press counts as new.
  int Press(uint32_t mask) {
    keys_.PollButtons(mask);
    SoundFrontRig::Update();
    player_->Tick();
    const int r = player_->Update();
    keys_.PollButtons(0);
    SoundFrontRig::Update();
    player_->Tick();
    player_->Update();
    return r;
  }
  // The names of the system bank's cues that sound now.
  static std::vector<std::string> SystemCues() {
    std::vector<std::string> names;
    const int bank = FindSoundBank("SYSTEM");
    for (int s = 0; s < GetSoundSlotCount(); ++s) {
      const CueId id = GetSlotCueId(s);
      if (id != kNoCue && CueIdBank(id) == bank) names.push_back(GetBankCueName(bank, CueIdIndex(id)));
    }
    return names;
  }
  static bool Sounds(const char* cue) {
    for (const std::string& name : SystemCues())
      if (name == cue) return true;
    return false;
  }
  // A page of the speaker shown in an open talk window.
  void ShowPage() {
    ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：：1}", "{待機：1000}"}));
    ASSERT_TRUE(RunUntil([&] { return player_->message_shown && player_->widgets.IsWindowOpen(); }, 60));
  }
  // The store filled with n entries whose texts are "e0", "e1"...
  static void FillBacklog(int n) {
    for (int i = 0; i < n; ++i) {
      // (Appended: GCC 12's optimiser warns wrongly about a literal + a
      // temporary string.)
      const std::string t = std::string("e").append(std::to_string(i));
      SetBacklogText(i, t.c_str());
      SetBacklogName(i, "");
      SetBacklogVoice(i, "");
      SetBacklogValue(i, i);
    }
    SetBacklogCount(n);
  }

  // Real time for a one-shot cue to end, updating the engine. The mixer
  // plays it at its own pace, slower on a busy machine; only a cue that
  // never ends takes the minute after which this gives up.
  static bool WaitFor(const std::function<bool()>& done) {
    return qv::test::WaitUntil(
        [&] {
          if (done()) return true;
          SoundFrontRig::Update();
          return false;
        },
        qv::test::kPatientWait, std::chrono::milliseconds(5));
  }
  // A new scene on the same player, as the next scene task would start it.
  void Restart() {
    AdvPlayer& p = *player_;
    p.Release();
    p.Reset();
    p.InitScriptBuffer(block_.data());
    BindTables();
    p.fade_at_end = false;
  }
  // The slot's cue fades out over the steps.
  static bool FadesOut(const AdvSoundSlot& s, int steps) {
    const SoundSlot* slot = s.handle >= 0 ? GetSoundSlot(s.handle) : nullptr;
    return slot != nullptr && (slot->fadeFlags & kFadingOut) != 0 && s.callback.steps == steps;
  }
  static void Silence() {
    StopAllCues();
    SoundFrontRig::Update(2);
  }
  static void Request(AdvSoundSlot* s, const char* name, int action = 0) {
    std::snprintf(s->name, sizeof s->name, "%s", name);
    s->action = action;
    s->pending = true;
    if (action == 0) s->handle = -1;
  }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  SoundFrontRig sound_;
  qv::test::MenuKeys keys_;
  std::vector<uint8_t> package_;
  std::vector<uint8_t> effect_package_;
  qv::test::AdvPicturesRig portrait_files_;
  bool portrait_files_started_ = false;
  std::vector<char> block_ = std::vector<char>(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes));
  std::deque<std::string> texts_;
  std::deque<std::vector<uint8_t>> lipsync_data_;
  CCsvTable csv_[kAdvBoundTables];
  std::unique_ptr<AdvPlayer> player_;
};

// --- the mode word ---

// Command 35: nine updates (2, 3, four times six, 5) in which nothing but
// the sound slots moves: no widget clip, fade, portrait, wait or
// interpreter line; then mode 1 and the tail runs again.
TEST_F(AdvUpdateTest, ABlankFrameHoldsAllButTheSoundsForNineUpdates) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}});
  ASSERT_NO_FATAL_FAILURE(Load({"{空白：1}", "{台詞：花子：ハナコ：後：：1}"}));
  p.widgets.ShowChapterCard(0);
  Frame();
  ASSERT_EQ(p.requests.blank_frame, 1);
  ASSERT_EQ(Frame(), kAdvRunning);
  ASSERT_EQ(p.mode, 2);
  p.script_fade.FadeIn(100.0f, 1.0f);
  p.wait_counter = 7;
  const ModelInstance* card = p.widgets.GetChapterCard().GetModel(0);
  ASSERT_NE(card, nullptr);
  const float card_frame = card->GetFrame(0);
  const float fade_alpha = p.script_fade.GetAlpha();
  // A fade under way counts the portrait's updates.
  p.portraits[0].Show(9, 0, 100);
  const float portrait_fade = p.portraits[0].GetFadeElapsed();
  const int32_t cursor = p.levels[0].cursor;
  const float message_time = p.message_time;
  const int modes[] = {2, 3, 4, 4, 4, 4, 4, 4, 5};
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.mode, modes[i]);
    if (i == 4) Request(&p.effects[0], "door");
    EXPECT_EQ(p.Update(), kAdvRunning);
    if (i == 4) {
      EXPECT_GE(p.effects[0].handle, 0) << "the sounds are served";
      EXPECT_FALSE(p.effects[0].pending);
    }
    EXPECT_FLOAT_EQ(card->GetFrame(0), card_frame);
    EXPECT_FLOAT_EQ(p.script_fade.GetAlpha(), fade_alpha);
    EXPECT_FLOAT_EQ(p.portraits[0].GetFadeElapsed(), portrait_fade);
    EXPECT_EQ(p.levels[0].cursor, cursor);
    EXPECT_EQ(p.wait_counter, 7);
    EXPECT_FLOAT_EQ(p.message_time, message_time);
  }
  EXPECT_EQ(p.mode, 1);
  EXPECT_EQ(p.requests.blank_frame, -1);
  p.Update();
  EXPECT_FLOAT_EQ(p.portraits[0].GetFadeElapsed(), portrait_fade + 1.0f);
  EXPECT_FLOAT_EQ(card->GetFrame(0), card_frame + 1.0f);
}

// The chapter card: 181 updates in mode 11, then 12 until the message
// voice ends, 13 until the card's closing clip ends, then 0. A voice
// command while the card counts moves it to 12 at once and plays even in
// skip mode.
TEST_F(AdvUpdateTest, TheChapterCardCountsThenWaitsForTheVoiceThenForItsClip) {
  struct Case {
    const char* what;
    bool voice, skip;
  };
  const Case cases[] = {
      {"no voice", false, false}, {"a voice", true, false}, {"a voice in skip mode", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    p.mode = 0;
    p.skip_mode = c.skip;
    p.widgets.SetSkipMode(c.skip);
    std::vector<std::string> lines = {"{章：2}"};
    if (c.voice) lines.push_back("{声：cue001}");
    lines.push_back("{待機：1000}");
    ASSERT_NO_FATAL_FAILURE(Load(lines));
    ASSERT_TRUE(RunUntil([&] { return p.mode == 11; }, 5));
    EXPECT_EQ(p.requests.chapter.index, 1);
    EXPECT_TRUE(p.widgets.IsDrawEnabled());
    int counting = 0;
    while (p.mode == 11 && counting < 300) {
      Frame();
      ++counting;
    }
    if (!c.voice) {
      EXPECT_EQ(counting, 181);
    } else {
      EXPECT_LE(counting, 2) << "the voice command moved the card on";
      Frame();
      EXPECT_GE(p.voice_handle, 0) << "the voice plays";
      EXPECT_TRUE(p.IsVoiceBusy());
      EXPECT_EQ(p.mode, 12);
      ASSERT_TRUE(WaitFor([&] { return !p.IsVoiceBusy(); }));
    }
    EXPECT_EQ(p.mode, 12);
    Frame();
    EXPECT_EQ(p.mode, 13);
    EXPECT_TRUE(p.widgets.GetChapterCard().IsClipCurrent(2));
    ASSERT_TRUE(RunUntil([&] { return p.mode != 13; }, 200));
    EXPECT_EQ(p.mode, 0);
    EXPECT_TRUE(p.widgets.IsChapterCardDone());
  }
}

// --- pages ---

// The first message switches drawing on and shows the active reading
// mode's indicator; the page itself comes one frame later.
TEST_F(AdvUpdateTest, TheFirstMessageOpensDrawingAndItsPageComesAFrameLater) {
  AdvPlayer& p = *player_;
  p.auto_mode = true;
  p.widgets.SetAutoMode(true);
  ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：：1}"}));
  Frame();
  ASSERT_TRUE(p.requests.message.pending);
  EXPECT_FALSE(p.widgets.IsDrawEnabled());
  Frame();
  EXPECT_EQ(p.mode, 1);
  EXPECT_TRUE(p.widgets.IsDrawEnabled());
  EXPECT_TRUE(p.widgets.IsModeIndicatorShown());
  EXPECT_TRUE(p.requests.message.pending) << "still pending";
  EXPECT_FALSE(p.message_shown);
  Frame();
  EXPECT_FALSE(p.requests.message.pending);
  EXPECT_TRUE(p.message_shown);
  EXPECT_EQ(p.shown_message, 1);
  ASSERT_TRUE(RunUntil([&] { return p.widgets.IsWindowOpen(); }, 40));
  EXPECT_EQ(std::string(p.widgets.GetShownText()), Utf8ToCp932("一"));
}

// In a news scene the place-name command sets the headline and opens the
// news bar instead of the place-name window, and the pages run in the
// news window: shown there with the speaker kept for the backlog, and
// ended by decide.
TEST_F(AdvUpdateTest, ANewsScenesHeadlineAndPagesGoToTheNewsWindow) {
  AdvPlayer& p = *player_;
  p.news_mode = true;
  p.widgets.SetNewsMode(true);
  ASSERT_NO_FATAL_FAILURE(Load({"{場所：：北の駅}", "{台詞：花子：ハナコ：一：：1}", "{待機：1000}"}));
  ASSERT_TRUE(RunUntil([&] { return p.message_shown; }, 10));
  CAdvNewsUi& news = p.widgets.GetNewsWindow();
  EXPECT_EQ(std::string(news.GetHeadline()), Utf8ToCp932("北の駅"));
  EXPECT_TRUE(p.widgets.GetNewsBar().IsOpen());
  EXPECT_FALSE(p.widgets.GetPlaceName().IsOpen());
  ASSERT_TRUE(RunUntil([&] { return news.IsClipCurrent(1); }, 40));
  EXPECT_EQ(std::string(p.widgets.GetShownText()), Utf8ToCp932("一"));
  ASSERT_STRNE(p.requests.message.speaker, "");
  EXPECT_EQ(std::string(p.widgets.GetSpeakerName()), std::string(p.requests.message.speaker));
  EXPECT_FALSE(p.widgets.GetTalkWindow().IsOpen());
  ASSERT_TRUE(EndPage());
  EXPECT_FALSE(p.widgets.GetTalkWindow().IsOpen());
}

// A page that ends applies every timed portrait entry still queued at
// once, stops the message voice and the lip-sync and empties the queues.
// While a colour fade runs or the screen fades out, decide ends no page.
TEST_F(AdvUpdateTest, APageThatEndsAppliesItsQueuedEntriesAndStopsItsVoice) {
  struct Case {
    const char* what;
    bool (*fade)(float, float);
  };
  const Case cases[] = {{"no fade", nullptr},
                        {"a colour fade", &StartScreenFadeIn},
                        {"the screen fading out", &StartScreenFadeOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    p.mode = 0;
    MakePortraits({{0, 0}});
    MakeLipSync();
    ASSERT_NO_FATAL_FAILURE(
        Load({"{表情：花子：笑顔：500}", "{台詞：花子：ハナコ：一：cue001：1}", "{待機：1000}"}));
    ASSERT_TRUE(RunUntil([&] { return p.message_shown; }, 10));
    Frame();
    ASSERT_GE(p.voice_handle, 0);
    const int32_t voice_slot = p.voice_handle;
    ASSERT_EQ(p.lipsyncing_count, 1);
    EXPECT_EQ(p.lipsyncing[0], 0);
    ASSERT_EQ(p.CountExpressionQueue(), 1);
    if (c.fade != nullptr) {
      c.fade(1000.0f, 1.0f);
      for (int i = 0; i < 6; ++i) {
        Frame(true);
        Frame(false);
      }
      EXPECT_TRUE(p.message_shown) << "decide did nothing";
      StopScreenFade();
    }
    ASSERT_TRUE(EndPage());
    EXPECT_EQ(p.portraits[0].GetExpression(), 1) << "the queued expression was applied";
    EXPECT_EQ(p.CountExpressionQueue(), 0);
    EXPECT_EQ(p.voice_handle, -1);
    SoundFrontRig::Update(2);
    EXPECT_FALSE(IsSlotActive(voice_slot)) << "the voice was stopped";
    EXPECT_EQ(p.lipsyncing_count, 0);
    EXPECT_FLOAT_EQ(p.message_time, 0.0f);
    EXPECT_TRUE(IsMessageRead(3, 1));
    ResetFlagStore();
    p.lipsync_names.Release();
    p.ReleaseSceneAssets();
  }
}

// A read mark needs an event row 0..249 and a message number 0..159: a
// scene without an event row, or a message without a number, marks
// nothing.
TEST_F(AdvUpdateTest, OnlyAMessageWithARowAndANumberIsMarkedRead) {
  struct Case {
    const char* what;
    int32_t row;
    const char* number;
    bool marks;
  };
  const Case cases[] = {
      {"row and number", 3, "5", true},
      {"no event row", -1, "5", false},
      {"no message number", 3, "", false},
  };
  std::vector<uint8_t> before(5000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    ResetFlagStore();
    std::memcpy(before.data(), GetMessageReadRecord(), before.size());
    p.mode = 0;
    p.read_row = c.row;
    // Skip mode ends every page by itself.
    p.skip_mode = true;
    p.widgets.SetSkipMode(true);
    ASSERT_NO_FATAL_FAILURE(Load({std::string("{台詞：花子：ハナコ：一：：") + c.number + "}"}));
    int frames = 0;
    while (p.Update() == kAdvRunning && frames < 200) {
      p.Tick();
      ++frames;
    }
    EXPECT_TRUE(p.IsScriptEnded());
    const bool changed = std::memcmp(before.data(), GetMessageReadRecord(), before.size()) != 0;
    EXPECT_EQ(changed, c.marks);
    if (c.marks) {
      EXPECT_TRUE(IsMessageRead(3, 5));
    }
  }
}

// A background variant is withdrawn when the update serves it, so the
// wait it set ends and the message after it comes.
TEST_F(AdvUpdateTest, ABackgroundVariantDoesNotHoldTheScene) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(Load({"{背景変：夜}", "{台詞：花子：ハナコ：後：：1}"}));
  ASSERT_TRUE(RunUntil([&] { return p.message_shown; }, 20));
  EXPECT_FALSE(p.requests.background.pending);
  EXPECT_EQ(p.mode, 1);
}

// The script's end: with fade at end off and no sound fading, 2 on the
// update that finds it; with fade at end on, the sounds start fading out
// on that update and 2 comes after the 30 frames of the end fade.
TEST_F(AdvUpdateTest, TheScriptsEndWaitsForTheEndFadeOnly) {
  for (const bool fade : {false, true}) {
    SCOPED_TRACE(fade);
    AdvPlayer& p = *player_;
    Restart();
    p.fade_at_end = fade;
    ASSERT_NO_FATAL_FAILURE(Load({"{音楽：001_Title}"}));
    ASSERT_TRUE(RunUntil([&] { return p.IsScriptEnded(); }, 10));
    ASSERT_GE(p.music[0].handle, 0);
    const int first = Frame();
    if (!fade) {
      EXPECT_EQ(first, kAdvScriptEnded);
      EXPECT_FALSE(FadesOut(p.music[0], kAdvSoundFadeSteps)) << "nothing faded";
      Silence();
      continue;
    }
    EXPECT_EQ(first, kAdvRunning);
    EXPECT_TRUE(FadesOut(p.music[0], kAdvSoundFadeSteps)) << "the music fades out";
    int updates = 1;
    while (Frame() == kAdvRunning && updates < 100) ++updates;
    EXPECT_EQ(updates, 30) << "2 on the 31st update";
    EXPECT_FLOAT_EQ(p.end_fade.GetAlpha(), 1.0f);
    Silence();
  }
}

// --- sounds ---

// Starting music fades both music slots out over 30 steps first, also
// for the same music.
TEST_F(AdvUpdateTest, StartingMusicFadesBothMusicSlotsFirst) {
  AdvPlayer& p = *player_;
  Request(&p.music[0], "001_Title");
  Frame();
  const int32_t first = p.music[0].handle;
  ASSERT_GE(first, 0);
  Request(&p.music[1], "001_Title");
  Frame();
  EXPECT_TRUE(FadesOut(p.music[0], 30));
  ASSERT_GE(p.music[1].handle, 0);
  EXPECT_NE(p.music[1].handle, first);
  EXPECT_STREQ(GetCurrentBgmName(), "001_Title");
  SoundFrontRig::Update(32);
  Frame();
  EXPECT_STREQ(p.music[0].name, "") << "the faded slot is free again";
  EXPECT_EQ(p.music[0].handle, -1);
  EXPECT_STREQ(p.music[1].name, "001_Title");
}

// "jin01" does not hold the script's end; other "jin" music holds it
// until the music ends.
TEST_F(AdvUpdateTest, JinMusicOtherThanTheFirstHoldsTheEnd) {
  struct Case {
    const char* name;
    bool holds;
  };
  qv::test::RunningScript script;
  AdvPlayer& p = *player_;
  for (const Case& c : {Case{"jin01", false}, Case{"jin02", true}, Case{"001_Title", false}}) {
    SCOPED_TRACE(c.name);
    Restart();
    script.Open(&p);
    Request(&p.music[0], c.name);
    Frame();
    ASSERT_GE(p.music[0].handle, 0);
    qv::test::RunningScript::Close(&p);
    if (c.holds) {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(), kAdvRunning) << "held while the music sounds";
      StopCueSlot(p.music[0].handle);
      ASSERT_TRUE(WaitFor([&] { return p.music[0].callback.handle < 0; }));
    }
    EXPECT_EQ(Frame(), kAdvScriptEnded);
    Silence();
  }
  // The rig's script goes before the player's release.
  Restart();
}

// FadeOutAllSounds fades effects, voice and music, but keeps the music
// in game mode 1.
TEST_F(AdvUpdateTest, FadeOutAllSoundsKeepsTheMusicInGameMode1) {
  for (const int game_mode : {0, 1}) {
    SCOPED_TRACE(game_mode);
    AdvPlayer& p = *player_;
    Restart();
    SetGameMode(game_mode);
    Request(&p.music[0], "001_Title");
    Request(&p.effects[0], "door");
    Frame();
    ASSERT_GE(p.music[0].handle, 0);
    ASSERT_GE(p.effects[0].handle, 0);
    p.FadeOutAllSounds(30);
    EXPECT_TRUE(FadesOut(p.effects[0], 30));
    EXPECT_EQ(FadesOut(p.music[0], 30), game_mode != 1);
    Silence();
  }
}

// Targets -2 and -3 lip-sync the shown characters 0..3 then 4..7 that
// have a portrait in their current pose, each portrait with the voice's
// entry and its size.
TEST_F(AdvUpdateTest, GroupTargetsLipSyncUpToEightPortraitsInIdOrder) {
  AdvPlayer& p = *player_;
  // Portrait i belongs to id 7 - i; id 2 is not shown, id 5 is in a pose
  // without a portrait.
  std::vector<std::pair<int, int>> entries;
  for (int i = 0; i < 8; ++i) entries.push_back({7 - i, 0});
  MakePortraits(entries);
  p.characters[2].shown = false;
  p.characters[5].pose_key = 3;
  MakeLipSync();
  ASSERT_NO_FATAL_FAILURE(Load({"{台詞：皆：皆さん：一：cue002：1}", "{待機：1000}"}));
  ASSERT_TRUE(RunUntil([&] { return p.message_shown; }, 10));
  Frame();
  ASSERT_GE(p.voice_handle, 0);
  const std::vector<int32_t> ids = {0, 1, 3, 4, 6, 7};
  ASSERT_EQ(p.lipsyncing_count, static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(p.lipsyncing[i], 7 - ids[i]) << "entry " << i;
  }
  EXPECT_TRUE(p.lipsync_waiting);
}

// Voice commands take the two voice callbacks in turn, stop the voice
// before and never lip-sync; a voice missing from the story bank comes
// from the system bank.
TEST_F(AdvUpdateTest, VoiceCommandsAlternateTheTwoCallbacks) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}});
  MakeLipSync();
  const char* const voices[] = {"cue001", "cue040", "cue002"};
  CGameSoundCallback* expected[] = {&p.voice_callbacks[1], &p.voice_callbacks[0], &p.voice_callbacks[1]};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(voices[i]);
    ASSERT_NO_FATAL_FAILURE(Load({std::string("{声：") + voices[i] + "}", "{待機：1000}"}));
    Frame();
    Frame();
    EXPECT_EQ(p.current_voice_callback, expected[i]);
    Frame();
    ASSERT_GE(p.voice_handle, 0) << "cue040 is only in the system bank";
    EXPECT_EQ(expected[i]->handle, p.voice_handle);
    EXPECT_EQ(p.lipsyncing_count, 0);
    EXPECT_EQ(p.voice_message_id, -1);
  }
}

// A play request that starts no cue frees its slot at once: after nine
// skipped or missing effects a tenth still plays.
TEST_F(AdvUpdateTest, EffectsThatStartNoCueFreeTheirSlots) {
  struct Case {
    const char* what;
    bool skip;
    const char* cue;
  };
  const Case cases[] = {{"skipped", true, "door"}, {"in neither bank", false, "nowhere"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    p.skip_mode = c.skip;
    for (int i = 0; i < 9; ++i) {
      ASSERT_NO_FATAL_FAILURE(Load({std::string("{効果音：") + c.cue + "}", "{待機：1000}"}));
      Frame();
      Frame();
      EXPECT_EQ(p.CountPendingSe(), 0);
    }
    for (const AdvSoundSlot& s : p.effects) EXPECT_STREQ(s.name, "");
    p.skip_mode = false;
    ASSERT_NO_FATAL_FAILURE(Load({"{効果音：steps}", "{待機：1000}"}));
    Frame();
    Frame();
    ASSERT_GE(p.effects[0].handle, 0);
    EXPECT_TRUE(IsCueSlotActive(p.effects[0].handle));
    Silence();
    Frame();
  }
}

// The tick advances the face clock once per frame.
TEST_F(AdvUpdateTest, TheTickStepsTheFaceClockAndThePortraits) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}, {1, 0}});
  // A portrait's tick runs its effect: one clip frame per nominal frame.
  ASSERT_NO_FATAL_FAILURE(BindEffectBank());
  CAdvEffectUi* effect = p.widgets.GetEffectBank().GetInstance(0, 0);
  p.portraits[1].AttachWidget(effect);
  ASSERT_NE(effect->GetModel(0), nullptr);
  for (int i = 0; i < 3; ++i) p.Tick();
  EXPECT_EQ(g_face_clock_steps, 3);
  EXPECT_FLOAT_EQ(effect->GetModel(0)->GetFrame(0), 3.0f);
}

// --- reading modes ---

constexpr uint32_t kAutoButton = 0x80;
constexpr uint32_t kAutoButton2 = 0x02;
constexpr uint32_t kSkipButton = 0x800;
constexpr uint32_t kReadSkipButton = 0x40;
constexpr uint32_t kBacklogButton = 0x100;
using qv::test::kMenuCancel;

struct Modes {
  bool auto_on, skip_on, read_skip_on;
};

// A mode button toggles its mode and switches the one other mode that was
// on off; the running game's flags follow, and the indicator shows while a
// mode is on. The middle mouse button's release toggles skip.
TEST_F(AdvUpdateTest, ModeButtonsToggleOneModeAtATime) {
  struct Case {
    const char* what;
    Modes before;
    uint32_t buttons;  // 0: the middle mouse button
    Modes after;
  };
  const Case cases[] = {
      {"auto on", {false, false, false}, kAutoButton, {true, false, false}},
      {"auto's other button off", {true, false, false}, kAutoButton2, {false, false, false}},
      {"skip over auto", {true, false, false}, kSkipButton, {false, true, false}},
      {"read-skip over skip", {false, true, false}, kReadSkipButton, {false, false, true}},
      {"auto over read-skip", {false, false, true}, kAutoButton, {true, false, false}},
      {"read-skip off", {false, false, true}, kReadSkipButton, {false, false, false}},
      {"middle mouse button: skip over auto", {true, false, false}, 0, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    ASSERT_NO_FATAL_FAILURE(ShowPage());
    p.SetAuto(c.before.auto_on);
    p.SetSkip(c.before.skip_on);
    p.SetReadSkip(c.before.read_skip_on);
    if (c.before.auto_on || c.before.skip_on || c.before.read_skip_on) p.widgets.ShowAutoIndicator();
    Frame();
    if (c.buttons != 0) {
      Press(c.buttons);
    } else {
      keys_.Source().SetMouseButton(2, true);
      Frame();
      keys_.Source().SetMouseButton(2, false);
      Frame();
      Frame();
    }
    EXPECT_EQ(p.auto_mode, c.after.auto_on);
    EXPECT_EQ(p.skip_mode, c.after.skip_on);
    EXPECT_EQ(p.read_skip_mode, c.after.read_skip_on);
    EXPECT_EQ(GetAdvAutoFlag(), c.after.auto_on);
    EXPECT_EQ(GetAdvSkipFlag(), c.after.skip_on);
    EXPECT_EQ(GetAdvReadSkipFlag(), c.after.read_skip_on);
    EXPECT_EQ(p.widgets.IsAutoMode(), c.after.auto_on) << "the talk window follows";
    const bool any = c.after.auto_on || c.after.skip_on || c.after.read_skip_on;
    for (int i = 0; i < 60 && p.widgets.IsModeIndicatorShown() != any; ++i) Frame();
    EXPECT_EQ(p.widgets.IsModeIndicatorShown(), any);
    p.SetAuto(false);
    p.SetSkip(false);
    p.SetReadSkip(false);
    p.widgets.HideModeIndicator();
  }
}

// Cancel first switches the active mode off, a second cancel hides the
// window, a third shows it again; any mode button also shows it. While a
// fade runs cancel only shows a hidden window.
TEST_F(AdvUpdateTest, CancelSwitchesTheModeOffThenHidesAndShowsTheWindow) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  p.SetSkip(true);
  Press(kMenuCancel);
  EXPECT_FALSE(p.skip_mode);
  EXPECT_FALSE(GetAdvSkipFlag());
  EXPECT_TRUE(p.widgets.IsWindowOpen()) << "the first cancel only ends the mode";
  Press(kMenuCancel);
  EXPECT_TRUE(p.window_hidden);
  EXPECT_TRUE(p.widgets.IsWindowHiddenByPlayer());
  EXPECT_FALSE(p.widgets.IsWindowOpen());
  for (int i = 0; i < 20; ++i) Frame(true);
  EXPECT_TRUE(p.message_shown) << "decide ends no page of a hidden window";
  Press(kMenuCancel);
  EXPECT_FALSE(p.window_hidden);
  EXPECT_TRUE(RunUntil([&] { return p.widgets.IsWindowOpen(); }, 40));

  // Each mode button shows the hidden window.
  for (uint32_t button : {kAutoButton, kSkipButton, kReadSkipButton}) {
    SCOPED_TRACE(button);
    p.SetAuto(false);
    p.SetSkip(false);
    p.SetReadSkip(false);
    Press(kMenuCancel);
    ASSERT_TRUE(p.window_hidden);
    Press(button);
    EXPECT_FALSE(p.window_hidden);
    EXPECT_FALSE(p.widgets.IsWindowHiddenByPlayer());
    EXPECT_TRUE(RunUntil([&] { return p.widgets.IsWindowOpen(); }, 40));
  }
  p.SetAuto(false);
  p.SetSkip(false);
  p.SetReadSkip(false);

  // During a fade: the mode stays, an open window stays, a hidden one shows.
  struct Case {
    const char* what;
    bool (*fade)(float, float);
  };
  const Case fades[] = {{"a colour fade", &StartScreenFadeIn},
                        {"the screen fading out", &StartScreenFadeOut}};
  for (const Case& c : fades) {
    SCOPED_TRACE(c.what);
    p.SetAuto(true);
    c.fade(100000.0f, 1.0f);
    Press(kMenuCancel);
    EXPECT_TRUE(p.auto_mode);
    EXPECT_FALSE(p.window_hidden);
    StopScreenFade();
    p.SetAuto(false);
    Press(kMenuCancel);
    ASSERT_TRUE(p.window_hidden);
    c.fade(100000.0f, 1.0f);
    Press(kMenuCancel);
    EXPECT_FALSE(p.window_hidden) << "a hidden window still shows";
    StopScreenFade();
    ASSERT_TRUE(RunUntil([&] { return p.widgets.IsWindowOpen(); }, 40));
  }

  // The script's own fade, running or ended with the screen covered.
  struct ScriptFade {
    const char* what;
    float duration;
  };
  for (const ScriptFade& c : {ScriptFade{"running", 100000.0f}, ScriptFade{"covering", 0.0f}}) {
    SCOPED_TRACE(c.what);
    p.SetAuto(true);
    p.script_fade.FadeOut(c.duration, 1.0f);
    Press(kMenuCancel);
    EXPECT_TRUE(p.auto_mode) << "the mode stays";
    p.script_fade.Reset();
    Press(kMenuCancel);
    EXPECT_FALSE(p.auto_mode);
  }
}

// The modes go back to the running game, so the next scene starts with
// the modes this one left; the window-hidden flag does not carry over.
TEST_F(AdvUpdateTest, TheModesCarryOverToTheNextScene) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(ShowPage());
  Press(kReadSkipButton);
  ASSERT_TRUE(p.read_skip_mode);
  Press(kMenuCancel);
  Press(kMenuCancel);
  ASSERT_FALSE(p.read_skip_mode);
  ASSERT_TRUE(p.window_hidden);
  Press(kSkipButton);
  ASSERT_TRUE(p.skip_mode);
  Restart();
  EXPECT_TRUE(p.skip_mode);
  EXPECT_FALSE(p.auto_mode);
  EXPECT_FALSE(p.read_skip_mode);
  EXPECT_TRUE(p.widgets.IsSkipMode());
  EXPECT_FALSE(p.window_hidden);
  p.SetSkip(false);
}

// In the chapter card's mode only skip and read-skip are read.
TEST_F(AdvUpdateTest, TheChapterCardReadsOnlyTheSkipButtons) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(Load({"{待機：1000}"}));
  p.mode = 11;
  p.chapter_frames = 0;
  Press(kAutoButton);
  EXPECT_FALSE(p.auto_mode);
  Press(kSkipButton);
  EXPECT_TRUE(p.skip_mode);
  EXPECT_FALSE(p.widgets.IsModeIndicatorShown()) << "no indicator on the card";
  Press(kReadSkipButton);
  EXPECT_TRUE(p.read_skip_mode);
  EXPECT_FALSE(p.skip_mode);
  p.SetReadSkip(false);
}

// --- backlog recording and opening ---

// Each page that ends is recorded with its text, speaker (empty while
// names are off), voice and tag; the 101st drops the oldest. The text is
// zero-filled to the end of its field whatever the slot held before.
TEST_F(AdvUpdateTest, AnEndedPageIsRecordedAndTheOldestDropsWhenFull) {
  struct Case {
    const char* what;
    int before;
    bool names;
    int index;  // where the page lands
  };
  const Case cases[] = {{"empty store", 0, true, 0},
                        {"names off", 5, false, 5},
                        {"full store", kBacklogEntries, true, kBacklogEntries - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    FillBacklog(c.before);
    // Stale bytes in the slot the page lands in.
    if (c.before < kBacklogEntries) std::memset(GetRunTimeData()->backlog[c.index].text, 'z', 511);
    ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：cue001：1}", "{待機：1000}"}));
    p.names_shown = c.names;
    ASSERT_TRUE(RunUntil([&] { return p.message_shown && p.widgets.IsWindowOpen(); }, 60));
    p.names_shown = c.names;
    ASSERT_TRUE(EndPage());
    ASSERT_EQ(GetBacklogCount(), c.index + 1);
    const BacklogEntry& e = GetRunTimeData()->backlog[c.index];
    EXPECT_EQ(std::string(e.text), Utf8ToCp932("一"));
    for (size_t i = std::strlen(e.text); i < sizeof e.text; ++i) ASSERT_EQ(e.text[i], 0) << "byte " << i;
    EXPECT_EQ(std::string(e.name), c.names ? std::string(p.widgets.GetSpeakerName()) : "");
    if (c.names) {
      EXPECT_NE(std::string(e.name), "");
    }
    EXPECT_EQ(std::string(e.voice), "cue001");
    EXPECT_EQ(e.value, p.widgets.GetPageTag());
    if (c.before == kBacklogEntries) {
      EXPECT_EQ(std::string(GetBacklogText(0)), "e1") << "entry 0 holds what was entry 1";
      EXPECT_EQ(std::string(GetBacklogText(98)), "e99");
    }
    p.names_shown = true;
  }
  SetBacklogCount(0);
}

// The backlog opens on its button or the wheel in either direction when
// the store holds an entry and nothing on screen or in the voice holds
// it; with an empty store the cancel cue plays and the frame goes on.
TEST_F(AdvUpdateTest, TheBacklogOpensOnlyWhenTheSceneCanPause) {
  struct Case {
    const char* what;
    int entries;
    int how;   // 0 button, 4 or 5 the wheel
    int hold;  // 0 none, 1 lip-sync waiting, 2 screen fading out, 3 colour fade
    bool opens;
    const char* cue;
  };
  const Case cases[] = {
      // First, on a fresh scene.
      {"lip-sync waiting", 3, 0, 1, false, nullptr},     {"button", 3, 0, 0, true, "DECIDE"},
      {"wheel away", 3, kWheelAway, 0, true, "DECIDE"},  {"wheel toward", 3, kWheelToward, 0, true, "DECIDE"},
      {"empty store", 0, 0, 0, false, "CANCEL"},         {"fading to black", 3, 0, 2, false, nullptr},
      {"colour fade", 3, kWheelAway, 3, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdvPlayer& p = *player_;
    if (c.hold == 1) {
      // A lip-synced voice that still sounds.
      MakePortraits({{0, 0}});
      MakeLipSync();
      ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：cue001：1}", "{待機：1000}"}));
      ASSERT_TRUE(RunUntil([&] { return p.message_shown; }, 10));
      Frame();
      ASSERT_TRUE(p.lipsync_waiting);
    } else {
      ASSERT_NO_FATAL_FAILURE(ShowPage());
      Silence();
    }
    FillBacklog(c.entries);
    if (c.hold == 2) StartScreenFadeOut(100000.0f, 1.0f);
    if (c.hold == 3) StartScreenFadeIn(100000.0f, 1.0f);
    if (c.how == 0) {
      keys_.PollButtons(kBacklogButton);
    } else {
      keys_.Source().TurnWheel(c.how == kWheelAway ? 120 : -120);
      keys_.PollButtons(0);
    }
    SoundFrontRig::Update();
    p.Tick();
    if (c.how != 0 && c.hold == 0) {
      ASSERT_EQ(GetMouseWheel(), c.how);
    }
    const float time_before = p.message_time;
    p.Update();
    EXPECT_EQ(p.mode == 14, c.opens);
    if (c.opens) {
      EXPECT_FLOAT_EQ(p.message_time, time_before) << "the frame ended at the opening";
    }
    SoundFrontRig::Update();
    if (c.cue != nullptr) {
      EXPECT_TRUE(Sounds(c.cue)) << c.cue;
    }
    if (c.cue == nullptr) {
      EXPECT_FALSE(Sounds("DECIDE"));
      EXPECT_FALSE(Sounds("CANCEL"));
    }
    StopScreenFade();
    if (c.hold == 1) {
      p.lipsync_names.Release();
      p.ReleaseSceneAssets();
    }
    p.mode = 0;
    p.widgets.SetPaused(false);
    keys_.PollButtons(0);
  }
  SetBacklogCount(0);
}

// While the backlog is open the scene stands still: the message voice and
// the lip-sync are paused and the talk window too; once the window has
// closed all of them go on and the mode is 0 again.
TEST_F(AdvUpdateTest, TheBacklogPausesTheSceneUntilItHasClosed) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}});
  MakeLipSync();
  ASSERT_NO_FATAL_FAILURE(Load({"{台詞：花子：ハナコ：一：cue001：1}", "{待機：1000}"}));
  ASSERT_TRUE(RunUntil([&] { return p.voice_handle >= 0 && p.lipsyncing_count > 0; }, 10));
  const int32_t voice = p.voice_handle;
  // The scene holds the backlog while the voice's lip-sync is awaited; let
  // it through so that both are running when it opens.
  p.lipsync_waiting = false;
  FillBacklog(3);
  keys_.PollButtons(kBacklogButton);
  SoundFrontRig::Update();
  p.Tick();
  p.Update();
  ASSERT_EQ(p.mode, 14);
  SoundFrontRig::Update();
  ASSERT_NE(GetSoundSlot(voice), nullptr);
  EXPECT_EQ(GetSoundSlot(voice)->state, kSlotPaused);
  EXPECT_TRUE(p.widgets.GetTalkWindow().IsPaused());
  EXPECT_EQ(p.backlog->GetState(), 1);

  keys_.PollButtons(0);
  ASSERT_TRUE(RunUntil([&] { return p.backlog->IsClipCurrent(1); }, 100)) << "the window takes input";
  EXPECT_EQ(p.mode, 14);
  Press(kMenuCancel);
  ASSERT_TRUE(RunUntil([&] { return p.mode != 14; }, 100));
  EXPECT_EQ(p.mode, 0);
  EXPECT_TRUE(p.backlog->IsInactive());
  EXPECT_FALSE(p.widgets.GetTalkWindow().IsPaused());
  SoundFrontRig::Update();
  const SoundSlot* slot = GetSoundSlot(voice);
  EXPECT_TRUE(slot == nullptr || slot->state != kSlotPaused) << "the voice goes on";
  p.lipsync_names.Release();
  p.ReleaseSceneAssets();
  SetBacklogCount(0);
}

// --- visual requests ---

// The show, hide and move requests against portraits of (id 0, pose 0)
// and (id 0, pose 1): each case starts with pose 0 shown at slot 2 with an
// effect attached. A request the player's tables do not know, or one for
// a character whose current pose has no portrait, changes nothing but is
// consumed.
TEST_F(AdvUpdateTest, ShowHideAndMoveRequestsReachOnlyAKnownPortrait) {
  struct Case {
    const char* what;
    int32_t id, pose, slot, code;
    int32_t current_pose;  // the character's pose key before
    bool a_visible, b_visible, a_effect;
    int32_t a_slot, b_slot;
    int32_t pose_after, slot_after;
    bool shown_after;
  };
  const Case cases[] = {
      {"show pose 1", 0, 1, 4, 9, 0, false, true, false, 2, 4, 1, 4, true},
      {"show a pose without a portrait", 0, 7, 4, 9, 0, true, false, true, 2, -1, 0, 2, true},
      {"show an id past the table", 21, 1, 4, 9, 0, true, false, true, 2, -1, 0, 2, true},
      {"show a negative id", -1, 1, 4, 9, 0, true, false, true, 2, -1, 0, 2, true},
      {"hide (a slide out stays visible)", 0, -1, -1, 10, 0, true, false, true, 2, -1, 0, 2, false},
      {"hide in a pose without a portrait", 0, -1, -1, 10, 5, true, false, true, 2, -1, 5, 2, true},
      {"move", 0, -1, 7, 11, 0, true, false, true, 7, -1, 0, 7, true},
      {"move in a pose without a portrait", 0, -1, 7, 11, 5, true, false, true, 2, -1, 5, 2, true},
  };
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(BindEffectBank());
  CMenuBaseUi* effect = p.widgets.GetEffectBank().GetInstance(0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakePortraits({{0, 0}, {0, 1}});
    p.portraits[0].Show(2, 0, 0);
    p.portraits[0].SetVisible(true);
    p.portraits[0].SetVisible(true);
    p.portraits[0].AttachWidget(effect);
    p.portraits[0].ApplyExpression(3, false);
    p.portraits[1].ApplyExpression(6, false);
    p.characters[0] = {c.current_pose, 3, 2, true};
    AdvPortraitRequest& r = p.portrait_requests[0];
    r.character_id = c.id;
    r.pose = c.pose;
    r.slot = c.slot;
    r.placement = 1;
    r.duration = 10;
    r.code = c.code;
    r.used = true;
    Frame();
    EXPECT_FALSE(p.portrait_requests[0].used) << "consumed";
    EXPECT_EQ(p.portraits[0].IsVisible(), c.a_visible);
    EXPECT_EQ(p.portraits[1].IsVisible(), c.b_visible);
    EXPECT_EQ(p.portraits[0].GetAttachment() == effect, c.a_effect);
    EXPECT_EQ(p.portraits[0].GetSlot(), c.a_slot);
    EXPECT_EQ(p.portraits[1].GetSlot(), c.b_slot);
    EXPECT_EQ(p.GetCharacterPose(0), c.pose_after);
    EXPECT_EQ(p.GetCharacterSlot(0), c.slot_after);
    EXPECT_EQ(p.characters[0].shown, c.shown_after);
    // A show takes the expression of the portrait it shows: the neutral
    // one a shown portrait starts with.
    EXPECT_EQ(p.GetCharacterExpression(0), c.b_visible ? 0 : 3);
    p.ReleaseSceneAssets();
  }
}

// Two expression entries due in one frame are applied latest first, so
// the earlier one stays; an entry not yet due waits for its time.
TEST_F(AdvUpdateTest, ExpressionsDueTogetherAreAppliedLatestFirst) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}});
  p.QueueExpression(4, 3, 0, 0);
  p.QueueExpression(5, 5, 0, 0);
  p.QueueExpression(6, 20, 0, 0);
  ASSERT_EQ(p.CountExpressionQueue(), 3);
  p.message_time = 9.0f;
  Frame();
  EXPECT_EQ(p.portraits[0].GetExpression(), 4) << "the earlier start stays";
  EXPECT_EQ(p.GetCharacterExpression(0), 4);
  ASSERT_EQ(p.CountExpressionQueue(), 1);
  EXPECT_EQ(p.expression_queue[0].value, 6);
  p.message_time = 25.0f;
  Frame();
  EXPECT_EQ(p.portraits[0].GetExpression(), 6);
  EXPECT_EQ(p.CountExpressionQueue(), 0);
  p.ReleaseSceneAssets();
}

// Timed entries of an id outside 0..20, or of a pose without a portrait,
// are consumed and change no portrait or character state.
TEST_F(AdvUpdateTest, TimedEntriesForUnknownIdsOrPosesDoNothing) {
  AdvPlayer& p = *player_;
  for (const int32_t id : {21, 200, -1}) {
    SCOPED_TRACE(id);
    MakePortraits({{0, 0}});
    p.portraits[0].Show(2, 0, 0);
    p.portraits[0].SetVisible(true);
    p.portraits[0].SetVisible(true);
    p.portraits[0].ApplyExpression(3, false);
    p.characters[0] = {0, 3, 2, true};
    p.QueueExpression(4, 0, id, 0);
    p.QueuePose(0, 0, id, 0);
    p.QueuePoseClip(1, 0, id, 0, 0);
    p.QueueEffect(1, 0, id, 0);
    // A pose the character has no portrait in.
    p.QueuePose(5, 0, 0, 0);
    p.QueuePoseClip(1, 0, 0, 0, 5);
    Frame();
    EXPECT_EQ(p.CountExpressionQueue() + p.CountPoseQueue() + p.CountPoseClipQueue() + p.CountEffectQueue(),
              0);
    EXPECT_EQ(p.portraits[0].GetExpression(), 3);
    EXPECT_EQ(p.portraits[0].GetClip(), -1);
    EXPECT_TRUE(p.portraits[0].IsVisible());
    EXPECT_EQ(p.GetCharacterPose(0), 0);
    EXPECT_EQ(p.GetCharacterExpression(0), 3);
    p.ReleaseSceneAssets();
  }
}

// A mob request needs a picture id the scene's mob table knows.
TEST_F(AdvUpdateTest, AMobRequestNeedsAKnownPicture) {
  AdvPlayer& p = *player_;
  p.mob_seeks[0] = {0, 4, true};
  auto request = [&](int32_t picture, int32_t code) {
    p.mob_requests[0] = {picture, 4, 0, 0, code, true};
    Frame();
    EXPECT_FALSE(p.mob_requests[0].used) << "consumed";
  };
  request(9, 15);
  EXPECT_FALSE(p.widgets.GetCrowd().IsShown()) << "an unknown picture is not shown";
  request(4, 15);
  ASSERT_TRUE(p.widgets.GetCrowd().IsShown());
  request(9, 16);
  EXPECT_TRUE(p.widgets.GetCrowd().IsShown()) << "an unknown picture hides nothing";
  request(4, 16);
  EXPECT_FALSE(p.widgets.GetCrowd().IsShown());
}

// A colour background hides both background layers, keeps its colour for
// the draw and shows no picture.
TEST_F(AdvUpdateTest, AColourBackgroundHidesBothLayers) {
  AdvPlayer& p = *player_;
  p.widgets.SetBackgroundsVisible(true);
  p.background_shown = 0;
  p.requests.background.kind = 1;
  p.requests.background.colour[0] = 0.25f;
  p.requests.background.colour[1] = 0.5f;
  p.requests.background.colour[2] = 0.75f;
  p.requests.background.pending = true;
  Frame();
  EXPECT_FALSE(p.requests.background.pending);
  EXPECT_EQ(p.background_shown, -1);
  EXPECT_EQ(p.background_rgba[0], 0.25f);
  EXPECT_EQ(p.background_rgba[1], 0.5f);
  EXPECT_EQ(p.background_rgba[2], 0.75f);
  for (CMenuBaseUi* layer : {static_cast<CMenuBaseUi*>(&p.widgets.GetBackground()),
                             static_cast<CMenuBaseUi*>(&p.widgets.GetStillBackground())}) {
    ASSERT_NE(layer->GetModel(0), nullptr);
    EXPECT_FALSE(layer->GetModel(0)->IsVisible());
  }
}

// With the effect package bound, the effect queue attaches the first free
// copy of the effect to the portrait its entry names.
TEST_F(AdvUpdateTest, TheEffectQueueAttachesACopyOfTheBank) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}, {1, 0}});
  AdvEffectBank& bank = p.widgets.GetEffectBank();
  ASSERT_NO_FATAL_FAILURE(qv::test::BindEffectPackage(&bank, &effect_package_));
  p.QueueEffect(9, 0, 1, 1);
  Frame();
  EXPECT_EQ(p.portraits[1].GetAttachment(), bank.GetInstance(9, 0));
  EXPECT_EQ(p.portraits[0].GetAttachment(), nullptr);
  EXPECT_EQ(p.CountEffectQueue(), 0);
}

// The effect queue attaches a free effect of the bank, none (an effect
// number past the bank) detaching; the
// banner, shake, zoom and restore requests reach the portraits and the
// zoom, and each is consumed.
TEST_F(AdvUpdateTest, TheOtherRequestsReachThePortraitsAndTheZoom) {
  AdvPlayer& p = *player_;
  MakePortraits({{0, 0}, {1, 0}});
  p.portraits[0].Show(2, 0, 0);
  p.portraits[0].SetVisible(true);
  p.portraits[0].AttachWidget(&p.widgets.GetModeIndicator());
  p.QueueEffect(11, 0, 0, 0);
  p.requests.banner.code = 37;
  p.requests.banner.pending = true;
  p.requests.shake.kind = 1;
  p.requests.shake.frames = 12;
  p.requests.shake.pending = true;
  p.requests.zoom.code = 7;
  p.requests.zoom.scale = 2.0f;
  p.requests.zoom.frames = 0;
  p.requests.zoom.pending = true;
  p.requests.portrait_restore = 1;
  Frame();
  EXPECT_EQ(p.portraits[0].GetAttachment(), nullptr) << "the bank has no such effect";
  EXPECT_EQ(p.CountEffectQueue(), 0);
  EXPECT_FLOAT_EQ(p.portraits[0].GetDrawOffset(), 39.0f);
  EXPECT_FLOAT_EQ(p.portraits[1].GetDrawOffset(), 39.0f);
  EXPECT_TRUE(p.zoom.IsShaking());
  EXPECT_FLOAT_EQ(p.zoom.GetShakeAmplitude(), 4.0f);
  EXPECT_TRUE(p.zoom.IsZoomActive());
  EXPECT_FALSE(p.requests.banner.pending || p.requests.shake.pending || p.requests.zoom.pending);
  EXPECT_EQ(p.requests.portrait_restore, -1);
  p.requests.banner.code = 38;
  p.requests.banner.pending = true;
  Frame();
  EXPECT_FLOAT_EQ(p.portraits[0].GetDrawOffset(), 0.0f);
  EXPECT_FLOAT_EQ(p.portraits[1].GetDrawOffset(), 0.0f);
  p.ReleaseSceneAssets();
}

// --- the scene's draw ---

// Portraits drawn band by band (19..23, 0..4, 24..27, 15..18, 5..9,
// 10..14, 31..33), inside a band by size (the slot's width) then slot;
// hidden portraits and slots outside the bands are not drawn, and the
// scene's portrait order never changes. Many frames, then the scene's
// release: nothing is released twice.
TEST_F(AdvUpdateTest, PortraitsAreDrawnInDepthBandsBySizeThenSlot) {
  struct Case {
    const char* what;
    std::vector<int32_t> slots;
    std::vector<int> order;  // portraits in drawing order
  };
  const Case cases[] = {
      {"slot 26 between bands", {15, 26, 4, 23, 0, 19, 18}, {5, 3, 4, 2, 1, 0, 6}},
      {"one size: ascending slot", {9, 6, 8, 5}, {3, 1, 2, 0}},
      // 24 and 27 are small (464), 25 and 26 middle-sized (544).
      {"size first", {25, 27, 24, 26}, {2, 1, 0, 3}},
      {"all bands", {33, 12, 7, 16, 25, 3, 20, 31}, {6, 5, 4, 3, 2, 1, 7, 0}},
      {"outside the bands", {28, 30, 34, -1, 2}, {4}},
  };
  AdvPlayer& p = *player_;
  p.mode = 1;
  auto drawing_order = [&p] {
    std::vector<int> order;
    AdvPortrait* band[kAdvMaxPortraits];
    for (int k = 0; k < 7; ++k) {
      const int n = p.CollectPortraitBand(k, band);
      for (int i = 0; i < n; ++i) order.push_back(static_cast<int>(band[i] - p.portraits));
    }
    return order;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<int, int>> entries;
    for (size_t i = 0; i < c.slots.size(); ++i) entries.push_back({static_cast<int>(i), 0});
    p.ClearPortraitSeekTable();
    MakePortraits(entries);
    for (size_t i = 0; i < c.slots.size(); ++i) {
      p.portraits[i].Show(c.slots[i], 0, 0);
      p.portraits[i].SetVisible(true);
    }
    // A hidden portrait in a band is passed over.
    p.portraits[0].SetVisible(false);
    for (int i : drawing_order()) EXPECT_NE(i, 0) << "hidden";
    p.portraits[0].SetVisible(true);
    for (int frame = 0; frame < 50; ++frame) p.Draw();
    for (int i = 0; i < p.portrait_count; ++i) EXPECT_EQ(p.portraits[i].GetIndex(), i) << "the scene's order";
    EXPECT_EQ(drawing_order(), c.order);
    p.ReleaseSceneAssets();
    p.mode = 1;
  }
  p.Release();
  EXPECT_EQ(p.portraits, nullptr);
}

}  // namespace
