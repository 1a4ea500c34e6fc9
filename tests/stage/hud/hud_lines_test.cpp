// The display's counters, message line, caption and remaining-count line
// on the null device, stepped and drawn as a stage steps the display in
// play: the stage counters it reads, the quads each counter draws (read
// back as their glyphs in screen order), the goal message of each quest
// kind, the form-ready message, the caption's box and its clock, and the
// bounded text building.
#include "stage/hud/hud_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "hud_fixture.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/gauge_panel.h"
#include "support/scenario_rig.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using ActUiCtrl::CHudLines;
using qv::test::HudTest;

// Read by the lambda the caption test installs as the caption clock: false holds the caption's
// timer, true lets it run.
bool g_partner_quiet = false;

// Adds to the base fixture what the lines need for their words: text tables bound before the
// display starts, subtitles on, story mode, and the display already in play mode when a test body
// begins.
class HudLinesTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the code
    // below would go on without a working arena or device.
    if (HasFatalFailure()) return;
    InitTextTables();
    for (int kind : {kTextName, kTextHelp, kTextVoice}) {
      std::vector<qv::test::TextEntry> entries;
      for (const qv::test::TestText& t : qv::test::TestGameTexts()) {
        // Entries are keyed by the hash of their label, the same HashName the goal test uses for
        // its target keys.
        if (t.kind == kind) entries.push_back({HashName(t.label), t.text});
      }
      // Held in a member, not a local, so the bytes handed over by pointer and size last until
      // TearDown has released the tables.
      tables_[kind] = qv::test::BuildTextTable(entries);
      ASSERT_TRUE(BindTextTable(kind, tables_[kind].data(), static_cast<int32_t>(tables_[kind].size())));
    }
    SetSubtitlesShown(1);
    SetGameMode(kGameModeStory);
    g_partner_quiet = false;
    StartDisplay(qv::test::TestHudPackagePlan());
    ActUiCtrl::Start();
    ActUiCtrl::EnterPlayMode();
  }

  // Undoes the global state the tests change, then lets the base release the display and the
  // arena. The clock goes first, so that no test's lambda stays installed for the next one.
  void TearDown() override {
    ActUiCtrl::SetCaptionClock(nullptr);
    ReleaseTextTables();
    SetGameMode(kGameModeStory);
    SetCurrentMissionId(-1);
    for (int i = 0; i < 3; ++i) SetStageCounter(i, 0);
    HudTest::TearDown();
  }

  static CHudLines& Lines() { return *ActUiCtrl::GetLines(); }

  // One Update moves the slides and timers by half a unit: 20 frames bring a slide to 10, and 240
  // frames use up a message's 120 units. The frame counts in the tests below rest on this.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) ActUiCtrl::Update();
  }

  // One texture's quads of the last Draw, left to right: its glyphs, or
  // its labels and boxes.
  static std::vector<CHudLines::DrawnQuad> Quads(ActUiCtrl::HudTexture texture, bool labels = false) {
    std::vector<CHudLines::DrawnQuad> quads;
    for (int i = 0; i < Lines().GetDrawCount(); ++i) {
      const CHudLines::DrawnQuad& q = Lines().GetDraws()[i];
      // A label or box carries 'L' or 'B' in place of its character, so one texture's quads split
      // into readable glyphs and the art around them.
      const bool label = q.glyph == 'L' || q.glyph == 'B';
      if (q.texture == texture && label == labels) quads.push_back(q);
    }
    // Sorting by left edge makes the result independent of the order in which the digits were
    // drawn, so "1,234" reads back as written.
    std::sort(quads.begin(), quads.end(), [](const auto& a, const auto& b) { return a.x0 < b.x0; });
    return quads;
  }
  static std::string Glyphs(ActUiCtrl::HudTexture texture) {
    std::string s;
    for (const auto& q : Quads(texture)) s += q.glyph;
    return s;
  }
  static bool HasLabel(ActUiCtrl::HudTexture texture) { return !Quads(texture, true).empty(); }
  // The text drawn at an x of the layout, or null.
  static const char* TextAt(float x) {
    // The exact float comparison works because callers pass the layout's own constant, such as
    // 481; the first text at that x is returned.
    for (int i = 0; i < Lines().GetTextCount(); ++i) {
      if (Lines().GetTexts()[i].x == x) return Lines().GetTexts()[i].text;
    }
    return nullptr;
  }

  std::vector<uint8_t> tables_[kTextKindCount];
};

TEST_F(HudLinesTest, CountersShowTheirValuesUpToTheirCaps) {
  struct Case {
    const char* what;
    int hits, damage, defeats;
    std::string combo, combo_damage, defeat_digits;
  };
  // The last row goes past each cap: 1000 hits must read 999, 12345678 damage 9,999,999 and 12000
  // defeats 9999, the same as the row at the caps.
  const Case cases[] = {
      {"small values", 7, 1234, 3, "7", "1,234", "3"},
      {"two and three digits", 42, 120, 56, "42", "120", "56"},
      {"at the caps", 999, 9999999, 9999, "999", "9,999,999", "9999"},
      {"beyond the caps", 1000, 12345678, 12000, "999", "9,999,999", "9999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restart takes the slides back to 0, so every row has to slide its counters in again and none
    // passes on what the row before left behind.
    ActUiCtrl::Restart();
    ActUiCtrl::EnterPlayMode();
    SetStageCounter(0, c.hits);
    SetStageCounter(1, c.damage);
    SetStageCounter(2, c.defeats);
    Frames(20);  // the slides reach 10
    ActUiCtrl::Draw();
    EXPECT_EQ(Glyphs(ActUiCtrl::kTexCombo), c.combo);
    EXPECT_EQ(Glyphs(ActUiCtrl::kTexComboDamage), c.combo_damage);
    EXPECT_EQ(Glyphs(ActUiCtrl::kTexDefeat), c.defeat_digits);
    EXPECT_TRUE(HasLabel(ActUiCtrl::kTexCombo));
    EXPECT_TRUE(HasLabel(ActUiCtrl::kTexComboDamage));
    EXPECT_TRUE(HasLabel(ActUiCtrl::kTexDefeat));

    // The combo's digits stand at their fixed places; the combo damage is
    // centred at x 72; the defeat digits end at x 866 + their width.
    const auto combo = Quads(ActUiCtrl::kTexCombo);
    // Rows are picked by digit count and columns run left to right, with digits 28 apart: "42"
    // uses the second row, its 4 at 24 and its 2 at 52.
    static const float kComboX[3][3] = {{40}, {24, 52}, {12, 40, 68}};
    const int n = static_cast<int>(c.combo.size());
    for (int k = 0; k < n; ++k) EXPECT_FLOAT_EQ(combo[k].x0, kComboX[n - 1][k]) << k;
    const auto damage = Quads(ActUiCtrl::kTexComboDamage);
    // The centre is taken from the outer edges of the whole number, commas included, so it must
    // stay at 72 however many digits there are.
    EXPECT_FLOAT_EQ((damage.front().x0 + damage.back().x1) / 2.0f, 72.0f);
    for (const auto& q : damage) {
      if (q.glyph == ',') {
        EXPECT_FLOAT_EQ(q.x1 - q.x0, 9.0f);
      }
      EXPECT_FLOAT_EQ(q.y1 - q.y0, 28.0f);
    }
    // The last digit keeps its place and the number grows to the left: the 3 of "3" and the 6 of
    // "56" both start at 866.
    EXPECT_FLOAT_EQ(Quads(ActUiCtrl::kTexDefeat).back().x0, 866.0f);
  }
}

TEST_F(HudLinesTest, TheComboSlidesOutWhileItsDamageStaysAndTheDefeatCounterStays) {
  Frames(10);
  ActUiCtrl::Draw();
  EXPECT_EQ(Lines().GetDrawCount(), 0) << "nothing before the first hit";

  SetStageCounter(0, 5);
  SetStageCounter(1, 300);
  SetStageCounter(2, 1);
  // 30 frames are 15 units, more than the 10 a slide needs, so the counters stand fully in before
  // the combo ends.
  Frames(30);
  EXPECT_TRUE(Lines().IsComboDrawn());
  EXPECT_FLOAT_EQ(Lines().GetDefeatSlide(), 10.0f);

  // The combo ends: its counter slides out over 10 units, its damage stays
  // for 180 units after the last hit, then slides out too.
  SetStageCounter(0, 0);
  // The stage's damage counter drops to 0 with the hits, yet 300 is still drawn further down: the
  // display keeps the last combo's value for as long as it shows it.
  SetStageCounter(1, 0);
  // 10 frames take 5 units off the full slide of 10; the 11 after them make 10.5 units in all,
  // just past the end.
  Frames(10);
  EXPECT_FLOAT_EQ(Lines().GetComboSlide(), 5.0f);
  EXPECT_TRUE(Lines().IsComboDrawn());
  Frames(11);
  EXPECT_FALSE(Lines().IsComboDrawn());
  EXPECT_EQ(Lines().GetComboShown(), 0);
  // 10 + 11 + 337 = 358 frames, or 179 units: one short of the 180 for which the damage stays, so
  // its slide must still be full.
  Frames(337);  // 179 units after the last hit
  EXPECT_FLOAT_EQ(Lines().GetComboDamageSlide(), 10.0f);
  ActUiCtrl::Draw();
  EXPECT_EQ(Glyphs(ActUiCtrl::kTexCombo), "");
  EXPECT_EQ(Glyphs(ActUiCtrl::kTexComboDamage), "300");
  // Now 388 frames or 194 units have passed, beyond the 180 of waiting and the 10 of sliding out.
  Frames(30);
  EXPECT_FLOAT_EQ(Lines().GetComboDamageSlide(), 0.0f);
  ActUiCtrl::Draw();
  EXPECT_EQ(Glyphs(ActUiCtrl::kTexComboDamage), "");
  // The defeat counter never slides out.
  EXPECT_EQ(Glyphs(ActUiCtrl::kTexDefeat), "1");
  EXPECT_FLOAT_EQ(Lines().GetDefeatSlide(), 10.0f);
  EXPECT_FLOAT_EQ(Quads(ActUiCtrl::kTexDefeat, true).front().x0, 772.0f) << "the label slid fully in";
  // A retry takes it away.
  ActUiCtrl::Restart();
  EXPECT_FLOAT_EQ(Lines().GetDefeatSlide(), 0.0f);
}

TEST_F(HudLinesTest, TheGoalMessageFollowsTheQuestKind) {
  struct Case {
    const char* what;
    int goal_type;
    const char* name;
    int16_t kind;  // 1 irregular
    int mode;
    int message;  // -1: nothing shown
    std::string text;
  };
  using qv::test::kTestHudMessages;
  // The message follows the goal type unless something overrides it: the quest names q1_02 and
  // q1_03 turn 4 into 5, the irregular kind gives 7 whatever the type, and versus mode shows
  // nothing even for a type that has a message.
  const Case cases[] = {
      {"kind 0", 0, "q0_00", 0, kGameModeStory, 0, kTestHudMessages[0]},
      {"kind 1 names the goal's target", 1, "q0_01", 0, kGameModeStory, 2, std::string("Name 03") + "C"},
      {"kind 2 gives the remaining count", 2, "q0_02", 0, kGameModeStory, 1, " 7B"},
      {"kind 3", 3, "q0_03", 0, kGameModeStory, 4, "E"},
      {"kind 3, q1_02", 3, "q1_02", 0, kGameModeStory, 5, "AB"},
      {"kind 3, q1_03", 3, "q1_03", 0, kGameModeStory, 5, "AB"},
      {"kind 4", 4, "q0_04", 0, kGameModeStory, 8, "AD"},
      {"kind 5", 5, "q0_05", 0, kGameModeStory, 8, "AD"},
      {"kind 6 fills its count into the text", 6, "q0_06", 0, kGameModeStory, 6, " 25CAB"},
      {"kind 7", 7, "q0_07", 0, kGameModeStory, 8, "AD"},
      {"kind 8", 8, "q0_08", 0, kGameModeStory, 13, "BE"},
      {"kind 9", 9, "q0_09", 0, kGameModeStory, 0, "A"},
      {"kind 10 has no message", 10, "q0_10", 0, kGameModeStory, -1, ""},
      {"an irregular quest", 2, "q2_05", 1, kGameModeStory, 7, "AC"},
      {"tower mode", 8, "q0_08", 0, kGameModeTower, 13, "BE"},
      {"versus mode", 2, "q0_02", 0, kGameModeVersus, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::QuestRowPlan quest;
    quest.name = c.name;
    quest.kind = c.kind;
    quest.goal_type = static_cast<int16_t>(c.goal_type);
    quest.goal_entries = 2;
    // Two goal entries with different values show which one a message uses. With goal 1 set, the
    // target's name comes from the second key, "Name 03", while kind 6 prints 25, the first count.
    quest.goal_counts = {25, 3};
    quest.goal_keys = {static_cast<int32_t>(HashName("n01")), static_cast<int32_t>(HashName("n03"))};
    // A named local, so the installed rows last to the end of this pass; a temporary would be gone
    // before the calls that look the quest up.
    const qv::test::InstalledScenario scenario({{}, {}, {quest}, {}});
    SetCurrentMissionId(0);
    SetGameMode(c.mode);
    SetStageRemainingCount(7);
    ActUiCtrl::Restart();
    ActUiCtrl::EnterPlayMode();
    ActUiCtrl::SetGoal(0);
    ActUiCtrl::SetGoal(1);  // a change of the goal shows its message
    // Neither a change of goal nor a direct request may start the timer when the quest has no
    // message.
    if (c.message < 0) {
      EXPECT_FLOAT_EQ(Lines().GetMessageTimer(), 0.0f);
      ActUiCtrl::ShowGoalMessage();
      EXPECT_FLOAT_EQ(Lines().GetMessageTimer(), 0.0f);
      continue;
    }
    EXPECT_EQ(ActUiCtrl::GetMessageNumber(), c.message);
    // The change of goal has already started the message; with the timer cleared, what is drawn
    // below must come from ShowGoalMessage itself.
    Lines().ClearMessageTimer();
    ActUiCtrl::ShowGoalMessage();
    EXPECT_EQ(ActUiCtrl::GetMessageNumber(), c.message);
    EXPECT_EQ(std::string(Lines().GetMessageText()), c.text);
    // Shown for 120 time units.
    Frames(239);
    ActUiCtrl::Draw();
    ASSERT_NE(TextAt(481.0f), nullptr);
    EXPECT_STREQ(TextAt(481.0f), c.text.c_str());
    EXPECT_EQ(Quads(ActUiCtrl::kTexMessage, true).size(), 1u);
    Frames(1);
    ActUiCtrl::Draw();
    EXPECT_TRUE(Quads(ActUiCtrl::kTexMessage, true).empty());
    EXPECT_EQ(TextAt(481.0f), nullptr);
  }
}

TEST_F(HudLinesTest, TheRemainingLineShowsOnlyForDefeatCountQuests) {
  struct Case {
    const char* what;
    int goal_type;
    int remaining;
    const char* text;  // null: not built
  };
  // The printed count is held between 0 and 99999999: -3 reads 0 and 123456789 reads 99999999. The
  // last row installs a quest as well, one of goal type 0.
  const Case cases[] = {
      {"kind 2", 2, 12, "EDA 12BAD"},
      {"kind 2, none left", 2, 0, "EDA 0BAD"},
      {"kind 2, a count beyond 8 digits", 2, 123456789, "EDA 99999999BAD"},
      {"kind 2, a negative count", 2, -3, "EDA 0BAD"},
      {"kind 1", 1, 12, nullptr},
      {"no quest", 0, 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::QuestRowPlan quest;
    quest.name = "q0_00";
    quest.goal_type = static_cast<int16_t>(c.goal_type);
    const qv::test::InstalledScenario scenario({{}, {}, {quest}, {}});
    SetCurrentMissionId(0);
    SetStageRemainingCount(c.remaining);
    ActUiCtrl::Restart();
    ActUiCtrl::EnterPlayMode();
    Frames(1);
    ActUiCtrl::Draw();
    if (c.text == nullptr) {
      EXPECT_EQ(Lines().GetNormKind(), CHudLines::kNormNone);
      EXPECT_FALSE(Lines().IsRemainingBuilt());
      EXPECT_TRUE(Quads(ActUiCtrl::kTexMapSheet, true).empty());
      continue;
    }
    EXPECT_EQ(Lines().GetNormKind(), CHudLines::kNormShown);
    EXPECT_STREQ(Lines().GetRemainingText(), c.text);
    const auto box = Quads(ActUiCtrl::kTexMapSheet, true);
    ASSERT_EQ(box.size(), 1u);
    // The box ends at the right edge of the 960-wide screen, and the text is placed at 955, 5
    // units inside it.
    EXPECT_FLOAT_EQ(box[0].x1, 960.0f);
    ASSERT_EQ(Lines().GetTextCount(), 1);
    EXPECT_FLOAT_EQ(Lines().GetTexts()[0].x, 955.0f);
    EXPECT_EQ(Lines().GetTexts()[0].flags, 0x80000001u);
  }
}

TEST_F(HudLinesTest, TheFormReadyMessageNamesAMemberInItsFirstFormWithLife) {
  struct Case {
    const char* what;
    int32_t hp;
    uint8_t second_form;
    bool shown;
  };
  const Case cases[] = {
      {"first form with life", 500, 0, true},
      {"already in its second form", 500, 1, false},
      {"no life left", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActUiCtrl::Restart();
    ActUiCtrl::EnterPlayMode();
    StagePlayerRecord r = Record(c.hp, 1000);
    // The gauge goes from 40 to 60 out of 100 between two frames, and the second record also
    // brings the row's form, so hp and form alone decide whether the message appears.
    r.form_gauge = 40;
    SetStagePlayerRecord(0, r);
    Frames(1);
    r.form_gauge = 60;
    r.second_form = c.second_form;
    SetStagePlayerRecord(0, r);
    Frames(1);
    EXPECT_EQ(ActUiCtrl::GetMessageNumber(), c.shown ? 9 : 0);
    // Number 0 is also a real message, the one for goal type 0, so the number can't show that
    // nothing appeared; the timer has to.
    EXPECT_EQ(Lines().GetMessageTimer() > 0.0f, c.shown);
    if (c.shown) {
      EXPECT_STREQ(Lines().GetMessageText(), "Name 00AE");
    }
  }
  // The partner's name and the notices of items and field objects.
  ActUiCtrl::ShowPartnerName();
  EXPECT_EQ(ActUiCtrl::GetMessageNumber(), 10);
  ActUiCtrl::ShowMessage11();
  EXPECT_STREQ(Lines().GetMessageText(), "BC");
  ActUiCtrl::ShowMessage12();
  EXPECT_STREQ(Lines().GetMessageText(), "BD");
}

TEST_F(HudLinesTest, TheCaptionShowsItsLineAndWaitsWhileThePartnerSpeaks) {
  ActUiCtrl::SetCaptionClock([] { return g_partner_quiet; });
  struct Case {
    const char* what;
    bool subtitles;
  };
  // The setting governs drawing and nothing else: with subtitles off the line is still taken up,
  // timed and replaced as with them on, but no box or text is drawn.
  for (const Case& c : {Case{"subtitles on", true}, Case{"subtitles off", false}}) {
    SCOPED_TRACE(c.what);
    SetSubtitlesShown(c.subtitles ? 1 : 0);
    ActUiCtrl::Restart();
    ActUiCtrl::EnterPlayMode();
    // The pass before leaves this true, which would let the timer run while the caption is
    // expected to hold.
    g_partner_quiet = false;
    ActUiCtrl::SetCharacter(2, GetCharacterIdName(0));
    // SetCharacter only queues the line; the next Update takes it up as the shown caption and
    // starts its timer.
    EXPECT_EQ(Lines().GetPendingCaption(), qv::test::TestCaptionLine(2));
    Frames(1);
    EXPECT_EQ(Lines().GetCaptionText(), qv::test::TestCaptionLine(2));
    EXPECT_FLOAT_EQ(Lines().GetCaptionTimer(), CHudLines::kCaptionTime);
    // The gauge panel's face overlay changes whatever the setting.
    EXPECT_EQ(ActUiCtrl::GetGaugePanel()->GetExpression(), CGaugePanel::Expression(0, 2));
    EXPECT_GT(ActUiCtrl::GetGaugePanel()->GetExpressionTimer(), 0);

    // The partner speaks: the timer holds.
    Frames(100);
    EXPECT_FLOAT_EQ(Lines().GetCaptionTimer(), CHudLines::kCaptionTime);
    ActUiCtrl::Draw();
    const auto box = Quads(ActUiCtrl::kTexCaption, true);
    if (c.subtitles) {
      ASSERT_EQ(box.size(), 1u);
      EXPECT_FLOAT_EQ(box[0].x0, 72.0f);
      // The box is the measured text plus fixed margins, 50 in width and 16 in height, so it grows
      // with the line.
      EXPECT_FLOAT_EQ(box[0].x1, 72.0f + Lines().GetCaptionWidth() + 50.0f);
      EXPECT_FLOAT_EQ(box[0].y1, 335.0f + Lines().GetCaptionHeight() + 16.0f);
      EXPECT_GT(Lines().GetCaptionWidth(), 0.0f);
      ASSERT_EQ(Lines().GetTextCount(), 1);
      EXPECT_EQ(Lines().GetTexts()[0].text, qv::test::TestCaptionLine(2));
    } else {
      EXPECT_TRUE(box.empty());
      EXPECT_EQ(Lines().GetTextCount(), 0);
    }

    // Quiet: it runs out after 15 units, and the next pending line follows.
    g_partner_quiet = true;
    ActUiCtrl::SetCharacter(3, GetCharacterIdName(0));
    Frames(29);
    EXPECT_EQ(Lines().GetCaptionText(), qv::test::TestCaptionLine(2));
    Frames(1);
    EXPECT_FLOAT_EQ(Lines().GetCaptionTimer(), 0.0f);
    Frames(1);
    EXPECT_EQ(Lines().GetCaptionText(), qv::test::TestCaptionLine(3));
    ActUiCtrl::ClearCaption();
    EXPECT_STREQ(Lines().GetCaptionText(), "");
    EXPECT_STREQ(Lines().GetPendingCaption(), "");
  }
  // Without a partner the clock never runs.
  ActUiCtrl::SetCaptionClock(nullptr);
  ActUiCtrl::SetCharacter(4, GetCharacterIdName(0));
  // 60 frames are 30 units, twice the caption's time, and the timer must still be full.
  Frames(60);
  EXPECT_FLOAT_EQ(Lines().GetCaptionTimer(), CHudLines::kCaptionTime);
}

// Runs without the display fixture: the text functions work on plain buffers, and no font is
// loaded, which the box measurements at the end depend on.
TEST(HudTextTest, TextsAreFilledAndAppendedWithinTheirBuffers) {
  char message[CHudLines::kMessageBytes];
  struct Case {
    const char* what;
    const char* text;
    const char* prefix;
    std::string want;
  };
  // Must outlive the table, whose rows keep pointers into it.
  const std::string long_text(300, 'A');
  const Case cases[] = {
      {"the prefix in place of %s", "AB%sCD", "xy", "ABxyCD"},
      {"the prefix in place of %d", "%d left", "12", "12 left"},
      {"only the first pair is filled, the rest copied", "%s%s %d %n %x", "P", "P%s %d %n %x"},
      {"no pair: the text alone", "plain", "P", "plain"},
      {"a lone % at the end", "AB%", "P", "AB%"},
      {"no text", nullptr, "P", ""},
      {"a long text is cut to 127", long_text.c_str(), "P", std::string(127, 'A')},
      {"a long prefix is cut to 127", "%sZ", long_text.c_str(), std::string(127, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The text is never treated as a printf format. The first %s or %d is replaced and everything
    // after it copied, so "%s%s %d %n %x" with "P" keeps its second %s and its %n as plain
    // characters.
    ActUiCtrl::FillPrefixInto(message, sizeof message, c.text, c.prefix);
    EXPECT_EQ(std::string(message), c.want);
  }
  char small[8] = "ABC";
  // Eight bytes hold seven characters and the terminator: "ABC" has room for "DEFG", and the rest
  // is dropped. A further append to the full buffer changes nothing.
  ActUiCtrl::AppendBounded(small, sizeof small, "DEFGHIJ");
  EXPECT_STREQ(small, "ABCDEFG");
  ActUiCtrl::AppendBounded(small, sizeof small, "K");
  EXPECT_STREQ(small, "ABCDEFG");

  CHudLines lines;
  lines.Init();
  lines.SetPrefix(long_text.c_str());
  // The prefix has a smaller limit of its own, 31 characters, so a long name is already cut before
  // it is filled into a message.
  EXPECT_EQ(std::string(lines.GetPrefix()), std::string(31, 'A'));

  // Without a font the box is 14 x scale per character of the longest line
  // and 41 x scale per line.
  float w = 0.0f, h = 0.0f;
  // The longest line is "ABCD", not the first or last: 4 characters at 7 give 28 wide, and 3 lines
  // at 20.5 give 61.5 high.
  ActUiCtrl::MeasureTextBox("AB\nABCD\nA", 0.5f, 0.5f, &w, &h);
  EXPECT_FLOAT_EQ(w, 14.0f * 0.5f * 4);
  EXPECT_FLOAT_EQ(h, 41.0f * 0.5f * 3);
  // Empty text measures 0 by 0, not the height of one empty line.
  ActUiCtrl::MeasureTextBox("", 1.0f, 1.0f, &w, &h);
  EXPECT_FLOAT_EQ(w, 0.0f);
  EXPECT_FLOAT_EQ(h, 0.0f);
}

}  // namespace
