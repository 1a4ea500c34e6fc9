// The gauge panel over the running stage records, on the null device: the
// life bar and its pulse, the skill segments, the form gauges and their
// ready message, the damage-state icon and its shake, the portraits'
// layouts and greying, and what it draws with one member or two.
#include "stage/hud/gauge_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hud_fixture.h"
#include "system/frame_time.h"

namespace {

using qv::test::HudTest;

// The tests write stage records, run Update() and read back the rectangles and flags it built.
// Checks through Drew() need a Draw() after that Update(), because they search the list of draws.
// Draw() also moves the blink on, and the next Update() takes its colours from it. The panel
// remembers earlier values, such as the form gauges, the damage state and the active member, so
// the order of the steps within a test matters. Coordinates are stored as fractions of the screen
// and are multiplied by 960 or 544 to compare them in layout pixels.
class GaugePanelTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    SetPacingMode(0);
  }

  // The display started with the test package; its panel.
  CGaugePanel& Start(int members) {
    // The party is set before the display starts. Member 1 is filled in even for a party of one,
    // so the size alone decides whether there is a partner.
    SetPartySize(members);
    SetPartyMember(0, 0, false);
    SetPartyMember(1, 1, false);
    StartDisplay(qv::test::TestHudPackagePlan());
    return *ActUiCtrl::GetGaugePanel();
  }

  // Measures the edge from vertex 0 to vertex 1; the bar is slanted, so its left and right
  // extremes would give 13 pixels more.
  static float Width(const UiQuad& quad) { return (quad.GetVertex(1)->x - quad.GetVertex(0)->x) * 960.0f; }

  // Looks for one entry that matches in layer, sprite and layer index together; position and order
  // in the list don't count.
  static bool Drew(const CGaugePanel& panel, CGaugePanel::DrawLayer layer, int sprite, int layer_index = 0) {
    for (int i = 0; i < panel.GetDrawCount(); ++i) {
      const CGaugePanel::DrawItem& d = panel.GetDraws()[i];
      if (d.layer == layer && d.sprite == sprite && d.layer_index == layer_index) return true;
    }
    return false;
  }
};

TEST_F(GaugePanelTest, TheLifeBarFollowsTheLeadsLifeAndPulsesBelowAThirdAndAHalf) {
  struct Case {
    const char* what;
    int32_t hp, max_hp;
    float width;  // layout pixels
    bool low;
  };
  // Within the limits the width is 256 x life / maximum, held between 0 and 256. A maximum of 0 or
  // above 99999 gives an empty, low bar: 5000 of 100000 shows 0 pixels, not 12.8. The low state
  // begins between 35 % and 34 %.
  const Case cases[] = {
      {"full", 1000, 1000, 256.0f, false},
      {"half", 500, 1000, 128.0f, false},
      {"34 %", 340, 1000, 256.0f * 0.34f, true},
      {"35 %", 350, 1000, 256.0f * 0.35f, false},
      {"maximum above 99999", 5000, 100000, 0.0f, true},
      {"life above 99999", 100000, 50000, 256.0f, false},
      {"negative life", -5, 1000, 0.0f, true},
      {"maximum 0", 10, 0, 0.0f, true},
  };
  CGaugePanel& panel = Start(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStagePlayerRecord(0, Record(c.hp, c.max_hp));
    // The blink is set before the update because the update writes the colour from it. At 0.5 a
    // low bar gets green and blue of 1 - 0.5, and a bar that isn't low ignores it.
    panel.SetBlink(0.5f, CGaugePanel::kBlinkStep);
    panel.Update();
    EXPECT_NEAR(Width(panel.GetLifeQuad()), c.width, 0.01f);
    EXPECT_EQ(panel.IsLowLife(), c.low);
    // The quad runs from (132, 522) to (145 + width, 535).
    EXPECT_NEAR(panel.GetLifeQuad().GetVertex(0)->x * 960.0f, 132.0f, 0.01f);
    EXPECT_NEAR(panel.GetLifeQuad().GetVertex(3)->y * 544.0f, 535.0f, 0.01f);
    // The upper edge runs from 132 to 132 + width, and the lower one lies 13 pixels further right;
    // at half life the corners are 388 - 128 = 260 and 145 + 128 = 273.
    EXPECT_NEAR(panel.GetLifeQuad().GetVertex(3)->x * 960.0f, 145.0f + c.width, 0.01f);
    const Vertex2D& v = *panel.GetLifeQuad().GetVertex(2);
    EXPECT_FLOAT_EQ(v.r, 1.0f);
    EXPECT_FLOAT_EQ(v.g, c.low ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(v.b, c.low ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(v.a, 1.0f);
  }
  // The pulse follows the blink from frame to frame.
  SetStagePlayerRecord(0, Record(340, 1000));
  panel.SetBlink(0.25f, CGaugePanel::kBlinkStep);
  panel.Update();
  EXPECT_FLOAT_EQ(panel.GetLifeQuad().GetVertex(0)->g, 0.75f);
  // Only the draw moves the blink. Between the two updates it gains exactly one step, so the green
  // falls from 0.75 by that step.
  panel.Draw();
  panel.Update();
  EXPECT_FLOAT_EQ(panel.GetLifeQuad().GetVertex(0)->g, 1.0f - (0.25f + CGaugePanel::kBlinkStep));
}

TEST_F(GaugePanelTest, SkillSegmentsFillToTheValueAndTheOnesAboveItHaveNoFill) {
  struct Case {
    const char* what;
    int32_t skill, max_skill;
    std::vector<float> fills;  // segments 0..9
    int centres;               // Down and Center sprites drawn (segments of the maximum)
    int ups;                   // Up glows drawn (full segments)
  };
  // A segment stands for 1000 points and is 16 pixels high, 0.016 a point. With 3500, three
  // segments are full and the fourth has 500 x 0.016 = 8. The maximum decides how many segments
  // appear at all: 3000 gives three.
  const Case cases[] = {
      {"3500 of 10000", 3500, 10000, {16, 16, 16, 8, 0, 0, 0, 0, 0, 0}, 10, 3},
      {"0 of 3000", 0, 3000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 0},
      {"above 10000", 12000, 10000, {16, 16, 16, 16, 16, 16, 16, 16, 16, 16}, 10, 10},
      {"negative", -400, 10000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10, 0},
      {"2999 of 3000", 2999, 3000, {16, 16, 999 * 0.016f, 0, 0, 0, 0, 0, 0, 0}, 3, 2},
  };
  CGaugePanel& panel = Start(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StagePlayerRecord r = Record(1000, 1000);
    r.skill_gauge = c.skill;
    r.max_skill_gauge = c.max_skill;
    SetStagePlayerRecord(0, r);
    panel.Update();
    panel.Draw();
    int centres = 0, ups = 0;
    for (int i = 0; i < CGaugePanel::kSkillSegments; ++i) {
      EXPECT_NEAR(panel.GetSegmentFill(i), c.fills[static_cast<size_t>(i)], 1e-4f) << i;
      const SpriteParams* s = panel.GetSkill(CGaugePanel::kSkillCenter).GetTable().Get(i);
      // Its screen rectangle ends at 520 and rises by the fill.
      EXPECT_NEAR((s->y + s->height) * 544.0f, 520.0f, 1e-3f);
      // Even an empty segment is 9 pixels high. A fill of 8 makes it 17, so its top moves from 511
      // up to 503 while the bottom stays at 520.
      EXPECT_NEAR(s->height * 544.0f, 9.0f + c.fills[static_cast<size_t>(i)], 1e-3f);
      centres += Drew(panel, CGaugePanel::kDrawSkillCenter, i) ? 1 : 0;
      // The glow needs a full segment: at 2999 the third one, filled to 15.984, still has none.
      ups += Drew(panel, CGaugePanel::kDrawSkillUp, i) ? 1 : 0;
    }
    EXPECT_EQ(centres, c.centres);
    EXPECT_EQ(ups, c.ups);
  }
}

TEST_F(GaugePanelTest, TheDamageStateFrameFollowsTheFifthsOfTheMaximum) {
  struct Case {
    int32_t value;
    int frame;
  };
  // X = 1000: a = 200.
  const Case cases[] = {{-1, 0}, {0, 4}, {801, 0}, {800, 1}, {601, 1}, {401, 2}, {201, 3}, {200, 4}, {1, 4}};
  CGaugePanel& panel = Start(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The rule is checked alone first, then through the record, the update and the draw, where the
    // frame is also the icon's sprite number.
    EXPECT_EQ(CGaugePanel::DamageStateFrame(c.value, 1000), c.frame);
    StagePlayerRecord r = Record(1000, 1000);
    r.damage_state = c.value;
    SetStagePlayerRecord(0, r);
    panel.Update();
    panel.Draw();
    EXPECT_EQ(panel.GetIconFrame(), c.frame);
    EXPECT_TRUE(Drew(panel, CGaugePanel::kDrawIcon, c.frame));
  }
}

TEST_F(GaugePanelTest, AFormGaugeCrossingHalfShowsTheReadyMessageOnceAndItsGlow) {
  CGaugePanel& panel = Start(2);
  StagePlayerRecord r0 = Record(1000, 1000), r1 = Record(1000, 1000);
  struct Step {
    int32_t form0, form1;
    int message;  // after the update (cleared before it)
    bool glow0, glow1;
    float width0;  // member 0's form fill, layout pixels
  };
  // The steps build on each other. The message comes when a gauge goes from below half to half or
  // more, for either member, and not while it stays there. Member 0 drops to 30 and so earns it
  // again at 100. The fill is 112 pixels x form / 100, so 40 gives 44.8.
  const Step steps[] = {
      {40, 0, 0, false, false, 44.8f},  {50, 0, 9, true, false, 56.0f}, {70, 0, 0, true, false, 78.4f},
      {70, 60, 9, true, true, 78.4f},   {70, 80, 0, true, true, 78.4f}, {30, 80, 0, false, true, 33.6f},
      {100, 80, 9, true, true, 112.0f},
  };
  for (const Step& s : steps) {
    // Packs both values into one number for the trace: 70060 means 70 and 60.
    SCOPED_TRACE(s.form0 * 1000 + s.form1);
    r0.form_gauge = s.form0;
    r1.form_gauge = s.form1;
    SetStagePlayerRecord(0, r0);
    SetStagePlayerRecord(1, r1);
    // Without this the 9 of an earlier step would still be there and pass for a new message.
    ActUiCtrl::ShowMessage(0);
    panel.Update();
    EXPECT_EQ(ActUiCtrl::GetMessageNumber(), s.message);
    EXPECT_EQ(panel.IsGlowShown(0), s.glow0);
    EXPECT_EQ(panel.IsGlowShown(1), s.glow1);
    const SpriteParams* fill = panel.GetMeter().GetTable().Get(4);
    EXPECT_NEAR(fill->width * 960.0f, s.width0, 1e-3f);
  }
  // Member 0 is the active one: its glow lies on the bottom row, member
  // 1's on the top row; both as long as the form ratio.
  const SpriteParams* glow0 = panel.GetMeter().GetTable().Get(18);
  const SpriteParams* glow1 = panel.GetMeter().GetTable().Get(19);
  EXPECT_NEAR(glow0->x * 960.0f, 110.0f, 1e-3f);
  EXPECT_NEAR(glow0->y * 544.0f, 501.0f, 1e-3f);
  EXPECT_NEAR(glow0->width * 960.0f, 112.0f, 1e-3f);
  EXPECT_NEAR(glow1->x * 960.0f, 96.0f, 1e-3f);
  EXPECT_NEAR(glow1->y * 544.0f, 481.0f, 1e-3f);
  // Member 1 ended at 80, and 0.8 x 112 = 89.6.
  EXPECT_NEAR(glow1->width * 960.0f, 89.6f, 1e-3f);
  // A form maximum of 0 gives an empty fill.
  r0.max_form_gauge = 0;
  SetStagePlayerRecord(0, r0);
  // The form value is still 100 here, so it is the zero maximum alone that empties the fill and
  // turns the glow off.
  panel.Update();
  EXPECT_FLOAT_EQ(panel.GetMeter().GetTable().Get(4)->width, 0.0f);
  EXPECT_FALSE(panel.IsGlowShown(0));
}

TEST_F(GaugePanelTest, TheIconShakesOnlyOnceTheFourSecondHoldHasRunOut) {
  CGaugePanel& panel = Start(1);
  const int hold = 4 * GetTargetFrameRate();
  EXPECT_EQ(panel.GetShakeHoldTimer(), hold);
  StagePlayerRecord r = Record(1000, 1000);
  // A change of the damage state in every frame before the hold's last
  // starts no shake.
  for (int frame = 0; frame < hold - 1; ++frame) {
    // A new value each frame gives the panel a change to react to every time, so only the hold can
    // keep the shake away.
    r.damage_state = frame + 1;
    SetStagePlayerRecord(0, r);
    panel.Update();
    ASSERT_EQ(panel.GetShakeTimer(), 0) << frame;
    ASSERT_EQ(panel.GetShakeX(), 0.0f);
  }
  EXPECT_EQ(panel.GetShakeHoldTimer(), 1);
  r.damage_state += 1;
  SetStagePlayerRecord(0, r);
  // This update takes the hold from 1 to 0 and accepts the change in the same frame, so the shake
  // starts without a frame of delay.
  panel.Update();
  // The shake lasts half a second, and its first frame is already used up.
  EXPECT_EQ(panel.GetShakeTimer(), GetTargetFrameRate() / 2 - 1);
  EXPECT_FLOAT_EQ(panel.GetShakeX(), -1.5f);
  // The offset has to reach the rectangle that is drawn, not just the getter.
  const SpriteParams* frame = panel.GetIcon().GetTable().Get(3);
  EXPECT_NEAR(frame->x * 960.0f, 0.5f, 1e-3f);
  // A change of form with it is no hit: the shake runs out and stops.
  r.damage_state += 1;
  r.second_form = 1;
  SetStagePlayerRecord(0, r);
  // One second of updates is twice the length of a shake. The offsets must then be exactly 0, so
  // the icon doesn't stay displaced.
  for (int i = 0; i < GetTargetFrameRate(); ++i) panel.Update();
  EXPECT_EQ(panel.GetShakeTimer(), 0);
  EXPECT_EQ(panel.GetShakeX(), 0.0f);
  EXPECT_EQ(panel.GetShakeY(), 0.0f);
}

TEST_F(GaugePanelTest, AMemberWithoutLifeHasGreyPortraits) {
  CGaugePanel& panel = Start(2);
  SetStagePlayerRecord(0, Record(1000, 1000));
  SetStagePlayerRecord(1, Record(0, 1000));
  panel.Update();
  for (auto layer :
       {CGaugePanel::kNormal0, CGaugePanel::kSecond0, CGaugePanel::kNormal1, CGaugePanel::kSecond1}) {
    // Life is judged per member, so both of member 1's portrait sets turn grey while member 0's
    // keep their full colour.
    const bool dead = layer == CGaugePanel::kNormal1 || layer == CGaugePanel::kSecond1;
    for (int r = 1; r < 6; ++r) {
      const SpriteParams* s = panel.GetPortrait(layer).GetTable().Get(r);
      EXPECT_FLOAT_EQ(s->r, dead ? 0.3f : 1.0f) << layer << " " << r;
      EXPECT_FLOAT_EQ(s->a, 1.0f);
    }
  }
  // The partner's small life bar is empty.
  EXPECT_FLOAT_EQ(panel.GetMeter().GetTable().Get(16)->width, 0.0f);
}

TEST_F(GaugePanelTest, SwitchingTheActiveMemberSwapsThePortraitsAndRebuildsEveryGaugeAtOnce) {
  CGaugePanel& panel = Start(2);
  // The two members differ in every value, so a gauge left with the old lead's value after the
  // switch would show.
  StagePlayerRecord r0 = Record(1000, 1000), r1 = Record(250, 1000);
  r0.skill_gauge = 10000;
  r1.skill_gauge = 1500;
  r0.form_gauge = 20;
  r1.form_gauge = 60;
  SetStagePlayerRecord(0, r0);
  SetStagePlayerRecord(1, r1);
  panel.Update();
  EXPECT_EQ(panel.GetLeadPortraitMember(), 0);
  EXPECT_NEAR(Width(panel.GetLifeQuad()), 256.0f, 1e-3f);
  // The partner's small bars: 48 pixels at full.
  EXPECT_NEAR(panel.GetMeter().GetTable().Get(16)->width * 960.0f, 12.0f, 1e-3f);

  // Only the active member changes; the records stay as they are, so the rebuild can't rely on a
  // changed record.
  SetActiveStagePlayer(1);
  panel.Update();
  EXPECT_EQ(panel.GetActiveMember(), 1);
  EXPECT_EQ(panel.GetLeadPortraitMember(), 1);
  // The switch also ends the four-second hold, which was still running from the start.
  EXPECT_EQ(panel.GetShakeHoldTimer(), 0);
  // Member 1's rectangle 0 takes the lead layout, member 0's the partner's.
  const SpriteParams* lead = panel.GetPortrait(CGaugePanel::kNormal1).GetTable().Get(0);
  const SpriteParams* partner = panel.GetPortrait(CGaugePanel::kNormal0).GetTable().Get(0);
  EXPECT_NEAR(lead->x * 960.0f, -9.0f, 1e-3f);
  EXPECT_NEAR(lead->y * 544.0f, 472.0f, 1e-3f);
  EXPECT_NEAR(partner->x * 960.0f, 52.0f, 1e-3f);
  EXPECT_NEAR(partner->y * 544.0f, 420.0f, 1e-3f);
  // Every gauge is the new lead's in the same frame, with no record
  // change.
  EXPECT_NEAR(Width(panel.GetLifeQuad()), 64.0f, 1e-3f);
  EXPECT_TRUE(panel.IsLowLife());
  // 1500 points fill segment 0 and half of segment 1, which is 8 of 16 pixels.
  EXPECT_FLOAT_EQ(panel.GetSegmentFill(1), 8.0f);
  EXPECT_FLOAT_EQ(panel.GetSegmentFill(2), 0.0f);
  // The small bars now belong to member 0, whose life and skill are both full.
  EXPECT_NEAR(panel.GetMeter().GetTable().Get(16)->width * 960.0f, 48.0f, 1e-3f);
  EXPECT_NEAR(panel.GetMeter().GetTable().Get(17)->width * 960.0f, 48.0f, 1e-3f);
  // Member 1's glow moves to the bottom row.
  EXPECT_NEAR(panel.GetMeter().GetTable().Get(19)->y * 544.0f, 501.0f, 1e-3f);
  panel.Draw();
  // Some meter sprites depend on who leads: with member 1 active 1, 3, 6 and 8 are drawn, and
  // those used for member 0 must be gone.
  for (int sprite : {1, 3, 6, 8}) EXPECT_TRUE(Drew(panel, CGaugePanel::kDrawMeter, sprite)) << sprite;
  for (int sprite : {5, 7, 2, 4}) EXPECT_FALSE(Drew(panel, CGaugePanel::kDrawMeter, sprite)) << sprite;
}

TEST_F(GaugePanelTest, WithOneMemberNoPartnerPieceIsDrawn) {
  struct Case {
    int members;
    bool partner;
  };
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.members);
    CGaugePanel& panel = Start(c.members);
    EXPECT_EQ(panel.HasTwoMembers(), c.partner);
    StagePlayerRecord r = Record(1000, 1000);
    r.form_gauge = 80;
    r.skill_gauge = 2000;
    SetStagePlayerRecord(0, r);
    // Member 1 gets the same record even in a party of one, so a missing partner piece comes from
    // the party size and not from empty gauges. A form of 80 is above half, so a glow is due for
    // each member present.
    SetStagePlayerRecord(1, r);
    panel.Update();
    panel.Draw();
    for (int sprite : {0, 5, 2, 4, 9, 10, 12, 13}) EXPECT_TRUE(Drew(panel, CGaugePanel::kDrawMeter, sprite));
    for (int sprite : {7, 14, 15, 16, 17}) {
      EXPECT_EQ(Drew(panel, CGaugePanel::kDrawMeter, sprite), c.partner) << sprite;
    }
    EXPECT_TRUE(Drew(panel, CGaugePanel::kDrawMeterGlow, 18));
    EXPECT_EQ(Drew(panel, CGaugePanel::kDrawMeterGlow, 19), c.partner);
    EXPECT_TRUE(Drew(panel, CGaugePanel::kDrawLifeQuad, 0));
    // The display is started again for the next case, so this one has to be released first; the
    // panel reference is not used after it.
    ActUiCtrl::Release();
  }
}

TEST_F(GaugePanelTest, TheCaptionLineGivesTheExpressionForFourSeconds) {
  CGaugePanel& panel = Start(1);
  // -1 means no expression. The first argument is accepted at 0 and 20 but refused at -1 and 21,
  // the second accepted at 25 and refused at 28.
  EXPECT_EQ(CGaugePanel::Expression(0, 0), 2);
  EXPECT_EQ(CGaugePanel::Expression(19, 25), 3);
  EXPECT_EQ(CGaugePanel::Expression(20, 5), 3);
  EXPECT_EQ(CGaugePanel::Expression(21, 5), -1);
  EXPECT_EQ(CGaugePanel::Expression(-1, 5), -1);
  EXPECT_EQ(CGaugePanel::Expression(3, 28), -1);
  panel.Update();
  EXPECT_EQ(panel.GetExpression(), -1);
  EXPECT_EQ(panel.GetExpressionTimer(), 0);
  // Line 5 of the second form of character 8 (id 18) speaks with face 8.
  ActUiCtrl::SetCharacter(5, GetCharacterIdName(18));
  panel.Update();
  EXPECT_EQ(panel.GetExpression(), 3);
  // The update that picks up the caption line already counts as the first frame of the four
  // seconds.
  EXPECT_EQ(panel.GetExpressionTimer(), 4 * GetTargetFrameRate() - 1);
  // This is one update more than the timer has left. It has to stop at 0, neither going below it
  // nor starting again for the same line.
  for (int i = 0; i < 4 * GetTargetFrameRate(); ++i) panel.Update();
  EXPECT_EQ(panel.GetExpressionTimer(), 0);
}

TEST_F(GaugePanelTest, TheBlinkBouncesBetweenZeroAndOneAndHoldsWhilePaused) {
  CGaugePanel& panel = Start(1);
  panel.Update();
  // One step from 0.95 would pass the end, so the value stops at exactly 1 and the direction
  // turns; the next draw goes down by a full step.
  panel.SetBlink(0.95f, CGaugePanel::kBlinkStep);
  panel.Draw();
  EXPECT_FLOAT_EQ(panel.GetBlink(), 1.0f);
  panel.Draw();
  EXPECT_FLOAT_EQ(panel.GetBlink(), 1.0f - CGaugePanel::kBlinkStep);
  ActUiCtrl::OpenPause();
  // Drawing goes on during the pause, but the blink keeps its value.
  panel.Draw();
  EXPECT_FLOAT_EQ(panel.GetBlink(), 1.0f - CGaugePanel::kBlinkStep);
  ActUiCtrl::ClosePause();
  // The lower end works the same way: 0.03 less a step is cut to 0, and the draw after it rises
  // again.
  panel.SetBlink(0.03f, -CGaugePanel::kBlinkStep);
  panel.Draw();
  EXPECT_FLOAT_EQ(panel.GetBlink(), 0.0f);
  panel.Draw();
  EXPECT_FLOAT_EQ(panel.GetBlink(), CGaugePanel::kBlinkStep);
}

}  // namespace
