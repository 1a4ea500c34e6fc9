// The story scene's backlog window over the ADV writer's package (null
// device) with the scroll bar and speaker icon bound from the same
// package, the sound front end on tone banks of our own and a scripted
// keyboard: opening on the newest entry, moving and scrolling the
// selection with the cursors' clips, replaying voices on the two
// callbacks, closing; and the speaker name cut to its buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "adv/adv_widgets_rig.h"
#include "adv/menu_keys.h"
#include "adv/widgets/adv_backlog_ui.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "sound/engine/sound_slot.h"
#include "sound/sound_front.h"
#include "sound/sound_front_fixture.h"
#include "support/story_files.h"
#include "support/wait_until.h"

namespace {

using qv::test::kMenuCancel;
using qv::test::kMenuDecide;
using qv::test::kMenuDown;
using qv::test::kMenuUp;
using qv::test::SoundFrontRig;

// Cursor clips.
constexpr int kCurIn = 0, kCurMore = 1, kCurEnd = 2, kCurOn = 3;
// The speaker icon's out clip outlasts every other clip by far.
constexpr int16_t kIconOutFrames = 400;

std::vector<qv::test::FrontBankPlan> Banks() {
  std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
  // Story voices sound until stopped; the system voices (cue000..cue063)
  // once, for a tenth of a second.
  banks.push_back({"ADV_VOICE", qv::test::NumberedCues(4)});
  banks.push_back({"ADV_VOICEen", qv::test::NumberedCues(4)});
  return banks;
}

class AdvBacklogTest : public qv::test::AdvWidgetsTest {
 protected:
  void SetUp() override {
    AdvWidgetsTest::SetUp();
    if (HasFatalFailure()) return;
    sound_.Publish(Banks());
    ASSERT_NO_FATAL_FAILURE(sound_.Boot());
    for (const char* bank : {"ADV_VOICE", "ADV_VOICEen"})
      ASSERT_GE(SoundFrontRig::LoadAndPrepare(bank), 0) << bank;
    keys_.Start();
    qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
    plan.layouts.push_back(qv::test::QuadLayout("SCROLL", 4));
    qv::test::UiLayoutPlan icon = qv::test::QuadLayout("SOUND_ICON", 4);
    icon.clips[2].motion_frames = kIconOutFrames;
    plan.layouts.push_back(icon);
    ASSERT_NO_FATAL_FAILURE(Bind(plan));
    // The common parts from this package, as the set binds them from the
    // common one.
    Log().BindCommonParts(set_.GetCatSlot());
  }
  void TearDown() override {
    StopAllCues();
    SoundFrontRig::Update(2);
    SetBacklogCount(0);
    keys_.Stop();
    AdvWidgetsTest::TearDown();
  }

  CAdvBackLogUi& Log() { return *set_.GetBackLog(); }

  // The store with n entries "e0".., each with the voice voices(i).
  template <class Voice>
  static void Fill(int n, Voice voice) {
    for (int i = 0; i < n; ++i) {
      const std::string text = "e" + std::to_string(i);
      SetBacklogText(i, text.c_str());
      SetBacklogName(i, i % 2 == 0 ? "Hana" : "");
      SetBacklogVoice(i, std::string(voice(i)).c_str());
      SetBacklogValue(i, i);
    }
    SetBacklogCount(n);
  }
  static void Fill(int n) {
    Fill(n, [](int) { return ""; });
  }

  // One scene frame of the open window with the buttons of the mask held.
  void Step(uint32_t held = 0) {
    keys_.PollButtons(held);
    SoundFrontRig::Update();
    Log().Update(1.0f);
    Log().Move();
  }
  // One frame with the buttons, then one without, so that the next press
  // counts as new.
  void Press(uint32_t mask) {
    Step(mask);
    Step(0);
  }
  // Opens and runs frames until the window takes input.
  bool OpenAndWait() {
    if (!Log().Open()) return false;
    for (int n = 0; n < 60 && !Log().IsClipCurrent(1); ++n) Step();
    return Log().IsClipCurrent(1);
  }
  // Frames until the cursor shows its loop.
  template <class Cursor>
  void SettleCursor(Cursor& cursor) {
    for (int n = 0; n < 40 && (cursor.IsClipCurrent(kCurIn) || cursor.IsClipCurrent(kCurOn)); ++n) Step();
  }

  // The cues of a bank that sound now.
  static std::vector<std::string> Playing(const char* bank_name) {
    std::vector<std::string> names;
    const int bank = FindSoundBank(bank_name);
    for (int s = 0; s < GetSoundSlotCount(); ++s) {
      const CueId id = GetSlotCueId(s);
      if (id != kNoCue && CueIdBank(id) == bank) names.push_back(GetBankCueName(bank, CueIdIndex(id)));
    }
    return names;
  }
  static bool Sounds(const char* bank, const char* cue) {
    for (const std::string& name : Playing(bank))
      if (name == cue) return true;
    return false;
  }
  static void Silence() {
    StopAllCues();
    SoundFrontRig::Update(2);
  }
  const char* StoryBank() const { return GetAdvVoiceBankName(); }

  qv::test::ScopedAudioDriver driver_{"dummy"};
  SoundFrontRig sound_;
  qv::test::MenuKeys keys_;
};

// The store's size decides where the window opens, what up and down do and
// what the cursors and the scroll bar show.
TEST_F(AdvBacklogTest, TheWindowOpensOnTheNewestEntryAndMovesWithinTheStore) {
  struct Case {
    const char* what;
    int entries;
    int selected, top;       // after opening
    int up_clip, down_clip;  // the cursors' loops after opening
  };
  const Case cases[] = {
      {"1 entry", 1, 0, 0, kCurEnd, kCurEnd},
      {"2 entries", 2, 1, 0, kCurMore, kCurEnd},
      {"100 entries", 100, 99, 97, kCurMore, kCurEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(c.entries);
    ASSERT_TRUE(OpenAndWait());
    SettleCursor(Log().GetUpCursor());
    SettleCursor(Log().GetDownCursor());
    EXPECT_EQ(Log().GetEntryCount(), c.entries);
    EXPECT_EQ(Log().GetSelected(), c.selected);
    EXPECT_EQ(Log().GetTop(), c.top);
    for (int row = 0; row < CAdvBackLogUi::kRows; ++row) {
      SCOPED_TRACE(row);
      const bool selected = row == c.selected - c.top;
      EXPECT_EQ(Log().GetLine(row).GetStyle(), selected ? 2 : 3);
      EXPECT_EQ(Log().GetLine(row).GetCurrentClip(), selected ? 2 : 3) << "the row's loop";
      if (row < c.entries) {
        EXPECT_STREQ(Log().GetLine(row).GetText(), ("e" + std::to_string(c.top + row)).c_str());
      }
    }
    EXPECT_EQ(Log().GetUpCursor().GetCurrentClip(), c.up_clip);
    EXPECT_EQ(Log().GetDownCursor().GetCurrentClip(), c.down_clip);
    EXPECT_EQ(Log().GetScrollBar().GetPos(), c.top);
    Silence();

    if (c.entries == 1) {
      // Nothing to move to: no step, no cursor sound, no flash.
      for (uint32_t button : {kMenuUp, kMenuDown}) {
        Step(button);
        EXPECT_EQ(Log().GetSelected(), 0);
        EXPECT_FALSE(Sounds("SYSTEM", "CURSOR"));
        EXPECT_EQ(Log().GetUpCursor().GetCurrentClip(), kCurEnd);
        EXPECT_EQ(Log().GetDownCursor().GetCurrentClip(), kCurEnd);
        Step();
      }
    } else if (c.entries == 2) {
      Step(kMenuUp);
      EXPECT_EQ(Log().GetSelected(), 0);
      EXPECT_EQ(Log().GetTop(), 0) << "no scrolling";
      EXPECT_TRUE(Sounds("SYSTEM", "CURSOR"));
      EXPECT_EQ(Log().GetLine(0).GetStyle(), 2);
      EXPECT_EQ(Log().GetLine(1).GetStyle(), 3);
      EXPECT_EQ(Log().GetUpCursor().GetCurrentClip(), kCurOn);
      EXPECT_EQ(Log().GetUpCursor().GetChosenClip(), kCurEnd);
      EXPECT_EQ(Log().GetDownCursor().GetCurrentClip(), kCurMore);
    } else {
      // Held up: each repeat step moves one entry, first within the rows,
      // then scrolling the rows and the bar.
      int steps = 0;
      bool flashed_at_zero = false;
      for (int frame = 0; frame < 4000 && Log().GetSelected() > 0; ++frame) {
        const int before = Log().GetSelected();
        Step(kMenuUp);
        const bool repeat = (GetMenuButtonsRepeat() & kMenuUp) != 0;
        ASSERT_EQ(Log().GetSelected(), repeat ? before - 1 : before) << "frame " << frame;
        if (!repeat) continue;
        ++steps;
        const int selected = Log().GetSelected();
        const int expected_top = selected < 97 ? selected : 97;
        ASSERT_EQ(Log().GetTop(), expected_top) << selected;
        ASSERT_EQ(Log().GetScrollBar().GetPos(), expected_top);
        ASSERT_STREQ(Log().GetLine(0).GetText(), ("e" + std::to_string(expected_top)).c_str());
        ASSERT_EQ(Log().GetLine(selected - expected_top).GetStyle(), 2);
        ASSERT_EQ(Log().GetUpCursor().GetCurrentClip(), kCurOn);
        ASSERT_EQ(Log().GetDownCursor().GetChosenClip(), kCurMore);
        flashed_at_zero = selected == 0;
      }
      EXPECT_EQ(steps, 99);
      EXPECT_TRUE(flashed_at_zero);
      EXPECT_EQ(Log().GetUpCursor().GetChosenClip(), kCurEnd);
      SettleCursor(Log().GetUpCursor());
      EXPECT_EQ(Log().GetUpCursor().GetCurrentClip(), kCurEnd) << "ON, then the end loop";
      Step(kMenuUp);
      EXPECT_EQ(Log().GetSelected(), 0);
    }
    Press(kMenuCancel);
    for (int n = 0; n < 60 && !Log().IsInactive(); ++n) Step();
    ASSERT_TRUE(Log().IsInactive());
    Silence();
  }
}

// Decide replays the selected entry's voice on the other callback, the
// one still sounding stopped in the same frame; an entry without a voice
// answers with the cancel cue; a voice only the system bank has comes from
// there. Cancel stops the voice, plays the cancel cue and closes without
// waiting for the speaker icon.
TEST_F(AdvBacklogTest, DecideReplaysVoicesOnAlternateCallbacksAndCancelStopsThem) {
  // e0 cue000, e1 none, e2 cue002, e3 cue010 (system bank only).
  Fill(4, [](int i) { return i == 1 ? "" : i == 3 ? "cue010" : (i == 0 ? "cue000" : "cue002"); });
  ASSERT_TRUE(OpenAndWait());
  Press(kMenuUp);  // e2
  Silence();
  ASSERT_EQ(Log().GetSelected(), 2);

  Press(kMenuDecide);
  const int first = Log().GetCallbackIndex();
  EXPECT_EQ(first, 1);
  const int32_t first_slot = Log().GetCallback(first).handle;
  ASSERT_GE(first_slot, 0);
  EXPECT_EQ(Log().GetVoiceHandle(), first_slot);
  EXPECT_TRUE(Sounds(StoryBank(), "cue002"));
  EXPECT_TRUE(Log().GetSpeakerIcon().IsShown());

  // Decide again while it sounds: stopped at once, the new one on the
  // other callback within the same frame.
  Step(kMenuDecide);
  EXPECT_EQ(Log().GetCallbackIndex(), 1 - first);
  const int32_t second_slot = Log().GetCallback(1 - first).handle;
  ASSERT_GE(second_slot, 0);
  EXPECT_EQ(Log().GetVoiceHandle(), second_slot);
  // Stopped without a fade: gone at the engine's next update.
  SoundFrontRig::Update();
  EXPECT_LT(Log().GetCallback(first).handle, 0);
  const std::vector<std::string> voices = Playing(StoryBank());
  EXPECT_EQ(voices, std::vector<std::string>{"cue002"}) << "only the new voice sounds";
  Step();

  // The entry without a voice: the voice stops, the cancel cue plays.
  Press(kMenuUp);
  ASSERT_EQ(Log().GetSelected(), 1);
  Press(kMenuDecide);
  SoundFrontRig::Update();
  EXPECT_TRUE(Playing(StoryBank()).empty());
  EXPECT_TRUE(Sounds("SYSTEM", "CANCEL"));
  EXPECT_LT(Log().GetVoiceHandle(), 0);
  Silence();

  // The system bank's voice; when it ends the icon closes.
  Press(kMenuDown);
  Press(kMenuDown);
  ASSERT_EQ(Log().GetSelected(), 3);
  Press(kMenuDecide);
  ASSERT_GE(Log().GetVoiceHandle(), 0);
  EXPECT_TRUE(Sounds(GetSystemVoiceBankName(), "cue010"));
  // The voice ends at the mixer's pace, slower on a busy machine; only a
  // voice that never ends takes the minute.
  qv::test::WaitUntil(
      [&] {
        if (Log().GetVoiceHandle() < 0) return true;
        Step();
        return false;
      },
      qv::test::kPatientWait, std::chrono::milliseconds(2));
  EXPECT_LT(Log().GetVoiceHandle(), 0);
  EXPECT_FALSE(Log().GetSpeakerIcon().IsShown());

  // Cancel while a voice sounds.
  for (int n = 0; n < 3; ++n) Press(kMenuUp);
  ASSERT_EQ(Log().GetSelected(), 0);
  Silence();
  Press(kMenuDecide);
  ASSERT_TRUE(Sounds(StoryBank(), "cue000"));
  Step(kMenuCancel);
  SoundFrontRig::Update();
  EXPECT_TRUE(Playing(StoryBank()).empty());
  EXPECT_TRUE(Sounds("SYSTEM", "CANCEL"));
  EXPECT_EQ(Log().GetState(), 2);
  for (int n = 0; n < 60 && !Log().IsInactive(); ++n) Step();
  EXPECT_TRUE(Log().IsInactive());
  EXPECT_FALSE(Log().GetSpeakerIcon().IsAnimEnd()) << "the icon's out clip still runs";
}

// Input waits for the window's loop clip; a window without its model
// never opens, so a scene is never held by it.
TEST_F(AdvBacklogTest, InputWaitsForTheLoopAndAnUnboundWindowStaysClosed) {
  Fill(3);
  ASSERT_TRUE(Log().Open());
  Step(kMenuCancel);
  EXPECT_EQ(Log().GetState(), 1) << "cancel during the in clip is not read";
  Step();

  ASSERT_NO_FATAL_FAILURE(Bind(qv::test::AdvUiPlan({"LOG"})));
  EXPECT_FALSE(Log().Open());
  EXPECT_TRUE(Log().IsInactive());
}

// "<open><name><close>" fills at most 31 bytes and never ends inside a
// two-byte character.
TEST(BacklogNameTest, TheBracketedNameIsCutAtACharacterBoundary) {
  const std::string open = qv::test::Utf8ToCp932("【");
  const std::string close = qv::test::Utf8ToCp932("】");
  const std::string kana = qv::test::Utf8ToCp932("ハ");
  struct Case {
    const char* what;
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"fits", "Hana", open + "Hana" + close},
      {"27 bytes fill it to 31", std::string(27, 'a'), open + std::string(27, 'a') + close},
      {"the close bracket cut whole", std::string(28, 'a'), open + std::string(28, 'a')},
      {"a two-byte character across byte 31 dropped whole", std::string(28, 'a') + kana,
       open + std::string(28, 'a')},
      {"two-byte characters up to the end",
       [&] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += kana;
         return s;
       }(),
       [&] {
         std::string s = open;
         for (int i = 0; i < 14; ++i) s += kana;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char out[CBkLogSelWinUi::kNameBytes];
    std::memset(out, 'x', sizeof out);
    FormatBacklogName(out, sizeof out, open.c_str(), c.name.c_str(), close.c_str());
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_LE(std::strlen(out), 31u);
  }
  char out[8];
  FormatBacklogName(out, sizeof out, nullptr, "ab", nullptr);
  EXPECT_STREQ(out, "ab") << "missing brackets count as empty";
}

}  // namespace
