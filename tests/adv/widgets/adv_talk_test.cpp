// The talk window with its name plate and page cursor, bound through the
// widget set to the ADV writer's package on the null device: the reveal
// by message speed and frame factor, what a page counts, the advance test
// in its modes, the auto wait around a voice, the two clip styles, the
// name images, texts cut to their buffers, and parts and joints the
// package lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adv/adv_widgets_rig.h"
#include "adv/widgets/adv_talk_ui.h"
#include "cast/model_instance.h"
#include "graphics/texture/texture.h"
#include "sound/engine/sound_slot.h"
#include "support/name_key.h"

namespace {

using qv::test::AdvWidgetsTest;

// The pressed bit that CheckAdvance answers to in these tests. It goes in as the second argument;
// 0x200 in the same place has no effect.
constexpr uint32_t kDecide = 0x400;

// 「テスト」 in cp932.
const char kTesuto[] = "\x81\x75\x83\x65\x83\x58\x83\x67\x81\x76";

class AdvTalkTest : public AdvWidgetsTest {
 protected:
  // Frames after the page is taken until the cursor opens.
  int FramesToCursor(const char* text, float factor) {
    // HandOver only queues the page. The next Frame takes it, which is why that frame stays out of
    // the count.
    HandOver(text);
    Frame(factor);
    EXPECT_EQ(Talk().GetCharsShown(), 0) << "taken, nothing shown yet";
    int frames = 0;
    // The cap of 400 turns a cursor that never opens into a failed comparison instead of an
    // endless loop. The longest case here needs 40 frames.
    while (!Talk().GetCursor().IsOpen() && frames < 400) {
      Frame(factor);
      ++frames;
    }
    EXPECT_GE(Talk().GetCharsShown(), Talk().GetCharCount());
    return frames;
  }
};

// A step happens when the timer drops below zero, so reaching zero is not enough. At factor 1 an
// interval of 7 therefore takes 8 frames per character, and "AAAAA" takes 5 x 8 = 40. Speed 3
// shares the interval 1 of speed 2 but shows the whole page in one step, so the same five
// characters need 2 frames instead of 10.
TEST_F(AdvTalkTest, TheMessageSpeedGivesTheRevealIntervalAndAPageTakesItsFrames) {
  const struct {
    int speed;
    float factor;
    const char* text;
    float interval;
    int frames;
  } cases[] = {
      {0, 1.0f, "AAAAA", 7, 5 * 8},
      {1, 1.0f, "AB", 3, 2 * 4},
      {2, 1.0f, "AAAAA", 1, 5 * 2},
      // The whole page at the first step, after interval + 1 frames.
      {3, 1.0f, "AAAAA", 1, 2},
      // An empty page opens the cursor at the first step.
      {1, 1.0f, "", 3, 4},
      // The timer falls twice as fast: 7, 5, 3, 1, -1.
      {0, 2.0f, "AA", 7, 2 * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", factor " << c.factor << ", '" << c.text
                                    << "'");
    ASSERT_NO_FATAL_FAILURE(Bind(c.speed));
    EXPECT_EQ(Talk().GetRevealInterval(), c.interval);
    EXPECT_EQ(FramesToCursor(c.text, c.factor), c.frames);
    // A negative timer is the window's sign that nothing is left to reveal. The advance tests
    // below read the same sign.
    EXPECT_LT(Talk().GetRevealTimer(), 0.0f) << "the reveal is over";
  }
}

TEST_F(AdvTalkTest, APageCountsItsCharactersButNotColoursOrLineFeeds) {
  // The coloured text counts A, B, C, D and E. Its literal is split after \x07 because a hex
  // escape takes in every hex digit that follows, and "cFF0000FF" would become part of it. The
  // cp932 text is ten bytes long and counts five, one for each two-byte character.
  const struct {
    std::string text;
    int count;
  } cases[] = {
      {kTesuto, 5},
      {"A\x07"
       "cFF0000FFBC\x07rD\nE",
       5},
      {"\n\n", 0},
  };
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HandOver(c.text.c_str());
    Frame();
    EXPECT_EQ(Talk().GetCharCount(), c.count);
  }
}

// Needs no package: Init alone is enough for the setter, so the window is used here without Bind.
TEST_F(AdvTalkTest, SetRevealIntervalStoresZeroAsOne) {
  CAdvTalkUi talk;
  talk.Init();
  for (const auto& [given, stored] : {std::pair{0.0f, 1.0f}, {7.0f, 7.0f}, {3.0f, 3.0f}}) {
    talk.SetRevealInterval(given);
    EXPECT_EQ(talk.GetRevealInterval(), stored) << given;
  }
}

// Advancing takes two accepted tests. The first ends the reveal and opens the cursor but still
// answers -1; the second answers 0 and starts the cursor's out clip. In the cancel row the first
// test is ignored, so the decide of the second only ends the reveal and the answer is -1 again.
TEST_F(AdvTalkTest, TheAdvanceTestEndsTheRevealThenClosesTheCursor) {
  const struct {
    const char* what;
    bool skip, read_skip, read;
    uint32_t first, second;  // pressed masks of the two tests
    bool first_ends_reveal;
    int second_result;
  } cases[] = {
      {"decide, then decide", false, false, false, kDecide, kDecide, true, 0},
      {"decide, then nothing", false, false, false, kDecide, 0, true, -1},
      {"cancel does nothing", false, false, false, 0x200, kDecide, false, -1},
      {"skip mode needs no button", true, false, false, 0, 0, true, 0},
      {"read-skip on a line read", false, true, true, 0, 0, true, 0},
      {"read-skip on an unread line", false, true, false, 0, 0, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Speed 0 makes the five characters last 40 frames, long enough for the reveal to outlive the
    // window's in clip. The assertion after OpenTalk guards this.
    ASSERT_NO_FATAL_FAILURE(Bind(0));
    Talk().SetSkipMode(c.skip);
    Talk().SetReadSkipMode(c.read_skip);
    HandOver("AAAAA");
    Talk().SetLineRead(c.read);
    Frame();
    ASSERT_TRUE(Talk().IsClipCurrent(0));
    // The press is dropped, not stored: the timer stays at or above zero, so the page is still
    // being revealed when the loop begins.
    EXPECT_EQ(Talk().CheckAdvance(0, kDecide, 0), -1) << "nothing while the in clip plays";
    EXPECT_GE(Talk().GetRevealTimer(), 0.0f);
    ASSERT_TRUE(OpenTalk());
    ASSERT_GE(Talk().GetRevealTimer(), 0.0f) << "the reveal still runs";
    EXPECT_EQ(Talk().CheckAdvance(0, c.first, 0), -1);
    EXPECT_EQ(Talk().GetRevealTimer() < 0.0f, c.first_ends_reveal);
    EXPECT_EQ(Talk().GetCursor().IsOpen(), c.first_ends_reveal);
    EXPECT_EQ(Talk().CheckAdvance(0, c.second, 0), c.second_result);
    if (c.second_result == 0) {
      EXPECT_TRUE(Talk().GetCursor().IsClipCurrent(2)) << "the cursor closes";
    }
  }
}

// The message auto setting of 50 enters the wait as 0.5, which gives 0.5 x 240 + 60 = 180.
TEST_F(AdvTalkTest, TheAutoWaitCountsOnlyWhileTheCursorLoopsAndNoVoicePlays) {
  SetMessageAuto(50);
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  CGameSoundCallback voice;
  voice.handle = 7;
  Talk().SetAutoMode(true);
  HandOver("A");
  Talk().SetVoiceSlot(7);
  // The window keeps this pointer and reads the handle anew at each test, so changing the local
  // object later is enough to end the voice. The object has to outlive its use by the window.
  Talk().SetVoiceCallback(&voice);
  for (int n = 0; n < 100 && !Talk().GetCursor().IsInLoopClip(); ++n) {
    Frame();
    EXPECT_EQ(Talk().CheckAdvance(0, 0, 0), -1);
  }
  ASSERT_TRUE(Talk().GetCursor().IsInLoopClip());
  // 300 frames are well beyond the 180 of the wait, so a count that ignored the voice would have
  // advanced the page here.
  for (int n = 0; n < 300; ++n) {
    Frame();
    EXPECT_EQ(Talk().CheckAdvance(0, 0, 0), -1);
  }
  EXPECT_EQ(Talk().GetAutoWait(), 0.0f) << "nothing counted while the voice plays";
  voice.handle = -1;
  int tests = 0, result = -1;
  while (result != 0 && tests < 400) {
    // The test comes before the frame, so the tally includes the test that answers 0, and no frame
    // follows it. The cursor is then still at the start of its out clip for the last check.
    result = Talk().CheckAdvance(0, 0, 0);
    ++tests;
    if (result != 0) Frame();
  }
  EXPECT_EQ(tests, 180) << "0.5 x 240 + 60 counted frames";
  EXPECT_TRUE(Talk().GetCursor().IsClipCurrent(2));
}

TEST_F(AdvTalkTest, RestyleSwitchesOnlyALoopingWindowAndTheSecondStyleUsesClipsThreeToFive) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  HandOver("A");
  Frame();
  ASSERT_TRUE(Talk().IsClipCurrent(0));
  // Only records the choice; the running clip stays until Restyle finds the window in its loop.
  // Clips 0, 1 and 2 are the first style's in, loop and out, and 3, 4 and 5 the second's.
  Talk().SetSecondStyle(true);
  EXPECT_FALSE(Talk().Restyle()) << "opening";
  EXPECT_TRUE(Talk().IsClipCurrent(0));
  ASSERT_TRUE(OpenTalk());
  EXPECT_TRUE(Talk().IsClipCurrent(1));
  EXPECT_TRUE(Talk().Restyle());
  EXPECT_TRUE(Talk().IsClipCurrent(4)) << "the loop switches style at once";
  Talk().Close();
  EXPECT_TRUE(Talk().IsClipCurrent(5));
  EXPECT_FALSE(Talk().Restyle()) << "closing";
  EXPECT_TRUE(Talk().IsClipCurrent(5));
  for (int n = 0; n < 20; ++n) Frame();
  EXPECT_FALSE(Talk().IsOpen());
  // Open picks its in clip by the recorded style, so no Restyle is needed for a closed window.
  Talk().Open();
  EXPECT_TRUE(Talk().IsClipCurrent(3));
  Frame();
  ASSERT_TRUE(OpenTalk());
  EXPECT_TRUE(Talk().IsClipCurrent(4));
}

TEST_F(AdvTalkTest, TheNamePlateShowsAnImageOfTheSetOrItsOwnTexture) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  CAdvNameUi& plate = Talk().GetNamePlate();
  ASSERT_TRUE(plate.IsBound());
  ASSERT_NE(plate.GetNameImages(), nullptr);
  ASSERT_EQ(plate.GetNameImages()->GetCount(), qv::test::kAdvNameImages);
  // Images and fallbacks alternate, so each fallback has to undo the image set just before it. The
  // image count itself is the first index past the end.
  const struct {
    int index;
    bool image;  // an image of the set, else the material's own texture
  } cases[] = {{2, true}, {-1, false}, {0, true}, {qv::test::kAdvNameImages, false}, {99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Talk().SetPage("A");
    Talk().SetNextName(c.index, "Hana");
    Frame();
    EXPECT_STREQ(Talk().GetSpeakerName(), "Hana") << "kept for the backlog";
    const ModelInstance::MaterialPlace& place = plate.GetModel(0)->GetMaterialPlace(0);
    // Makes sure that place 0 is the name material, as the checks below would mean nothing on
    // another one.
    EXPECT_EQ(place.name_hash, qv::test::NameKey(CAdvNameUi::kNameMaterial));
    EXPECT_EQ(place.GetSet(), c.image ? plate.GetNameImages() : nullptr);
    if (c.image) {
      EXPECT_EQ(place.number, c.index);
    }
  }
}

// The page holds 300 bytes. A two-byte character after 299 would end at 301 and is dropped whole,
// leaving 299; after 298 it ends at exactly 300 and stays. The speaker and voice names follow the
// same rule with shorter limits.
TEST_F(AdvTalkTest, TextsLongerThanTheirBuffersAreCutAtACharacterBoundary) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  const struct {
    const char* what;
    std::string text;
    size_t kept;  // bytes of text[0..kept) kept
  } pages[] = {
      {"fits", std::string(300, 'A'), 300},
      {"one byte over", std::string(300, 'A') + "B", 300},
      {"a two-byte character across the end", std::string(299, 'A') + "\x83\x65", 299},
      {"a two-byte character at the end", std::string(298, 'A') + "\x83\x65", 300},
  };
  for (const auto& c : pages) {
    SCOPED_TRACE(c.what);
    Talk().SetPage(c.text.c_str());
    Talk().SetNextName(-1, (std::string(31, 'N') + "\x83\x65").c_str());
    Talk().SetNextVoiceName((std::string(30, 'V') + "\x83\x65").c_str());
    Frame();
    EXPECT_EQ(std::string(Talk().GetShownText()), c.text.substr(0, c.kept));
    EXPECT_EQ(std::string(Talk().GetSpeakerName()), std::string(31, 'N'));
    EXPECT_EQ(std::string(Talk().GetVoiceName()), std::string(30, 'V'));
  }
  // Null is taken as an empty text and must replace what the last page left behind.
  Talk().SetNextName(-1, nullptr);
  Talk().SetPage(nullptr);
  Frame();
  EXPECT_STREQ(Talk().GetSpeakerName(), "");
  EXPECT_STREQ(Talk().GetShownText(), "");
}

TEST_F(AdvTalkTest, APartOrJointThePackageLacksStaysUnbound) {
  const struct {
    const char* what;
    std::vector<std::string> without;
    bool window, plate, cursor;
  } cases[] = {
      // The plate and the cursor follow the window's joints: without it
      // neither opens.
      {"no talk window", {"TALK"}, false, true, true},
      {"no name plate", {"NAME"}, true, false, true},
      {"no cursor", {"CUR"}, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Speed 3 shows the page in one step, so 30 frames are ample for the cursor to open where it
    // can.
    ASSERT_NO_FATAL_FAILURE(Bind(qv::test::AdvUiPlan(c.without), 3));
    EXPECT_EQ(Talk().IsBound(), c.window);
    HandOver("A");
    Talk().SetNextName(0, "Hana");
    for (int n = 0; n < 30; ++n) {
      Frame();
      Talk().CheckAdvance(0, 0, 0);
    }
    EXPECT_EQ(Talk().IsOpen(), c.window);
    EXPECT_EQ(set_.IsWindowOpen(), c.window);
    EXPECT_EQ(Talk().GetNamePlate().IsOpen(), c.window && c.plate);
    EXPECT_EQ(Talk().GetCursor().IsOpen(), c.window && c.cursor);
    // The speaker's name is held by the talk window as text, so it survives without a plate or
    // even a bound window.
    EXPECT_STREQ(Talk().GetSpeakerName(), "Hana");
    if (!c.window) {
      EXPECT_EQ(Talk().CheckAdvance(0, kDecide, 0), -1);
    }
  }
}

TEST_F(AdvTalkTest, AWindowWithoutJointsDrawsWithoutText) {
  // The standard window is left out of the plan so that the one built below, with its own bone
  // list, is the only "TALK" in the package.
  qv::test::UiPackagePlan plan = qv::test::AdvUiPlan({"TALK"});
  qv::test::UiLayoutPlan talk = qv::test::AdvUiLayout("TALK", 100, 50, qv::test::kAdvTalkColour);
  talk.models[0].bones.resize(1);  // the root only
  plan.layouts.push_back(talk);
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 3));
  // -1 stands for a joint that was not found. Drawing has to cope with it, since the window itself
  // is bound and opens.
  EXPECT_EQ(Talk().GetTextJoint(), -1);
  EXPECT_EQ(Talk().GetNameJoint(), -1);
  EXPECT_EQ(Talk().GetCursorJoint(), -1);
  HandOver("ABC");
  ASSERT_TRUE(OpenTalk());
  for (int n = 0; n < 10; ++n) Frame();
  // The reveal runs on without a text joint, so the page still completes and opens its cursor.
  EXPECT_TRUE(Talk().GetCursor().IsOpen());
}

}  // namespace
