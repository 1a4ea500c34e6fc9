// The common windows over their layouts in the holder's slot, on the null
// device: the yes/no frame stepped as the system dialog task steps it with
// scripted keys and mouse (selection, answers, sounds, when input counts,
// closing), frame B's nodes and text, the save/load list's rows and scroll
// marker.
#include "ui/windows/common_windows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cast/model_instance.h"
#include "support/common_win_writer.h"
#include "ui/common_win_fixture.h"
#include "ui/pointer.h"

namespace {

using qv::test::CaughtGlyphs;
using qv::test::CommonWinTest;
using qv::test::kKeyCancel;
using qv::test::kKeyDecide;
using qv::test::kKeyGoLeft;
using qv::test::kKeyGoRight;
using Cues = std::vector<std::string>;

constexpr int kSelected = 1, kOther = 2, kPressed = 3;  // button clips

// ------------------------------------------------------------ frame C

class YesNoFrameTest : public CommonWinTest {
 protected:
  // HasFatalFailure() is checked because a failed ASSERT in the base set-up only returns from that
  // function, and the binding below would still run. The pointer is parked and stepped once before
  // the cues are cleared, so no sound of the set-up counts in a test's list.
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = BindFrame();
    ASSERT_TRUE(frame_->IsBound());
    MoveCursorTo(100, 100);
    FrameStep();
    ClearCues();
  }

  // A key down for one frame of the frame's, then up for one.
  void TapKey(int32_t key) {
    // The key's release gets a step of its own, so two taps of the same key in a row count as two
    // presses. A tap therefore takes two steps of the frame.
    input_.PressKey(key);
    FrameStep();
    input_.ReleaseKey(key);
    FrameStep();
  }
  // The button released over the pointer: a click, in one frame.
  void Click() {
    // The release is set but not stepped: the caller's next FrameStep() shows it to the frame.
    input_.SetMouseButton(0, true);
    FrameStep();
    input_.SetMouseButton(0, false);
  }

  // Gives -1 when both buttons or neither are selected, so comparing with 0 or 1 also checks that
  // the other button is not selected.
  int SelectedButton() {
    const bool first = frame_->GetButton(0)->IsSelected(), second = frame_->GetButton(1)->IsSelected();
    return first && !second ? 0 : second && !first ? 1 : -1;
  }

  CCommonWinTypeC* frame_ = nullptr;
};

TEST_F(YesNoFrameTest, OpeningSelectsTheSecondButtonAndPlacesBothAtTheirNodes) {
  EXPECT_TRUE(frame_->IsClosed());
  EXPECT_EQ(frame_->GetText(), std::string("none"));
  ASSERT_TRUE(frame_->Open());
  EXPECT_TRUE(frame_->IsOpen());
  EXPECT_FALSE(frame_->Open()) << "in clip";
  EXPECT_EQ(SelectedButton(), 1);
  EXPECT_EQ(frame_->GetButton(0)->GetCurrentClip(), kOther);
  EXPECT_EQ(frame_->GetButton(1)->GetCurrentClip(), kSelected);
  ASSERT_GT(SettleFrame(), 0);
  // Each step places the buttons at "j_cur_00" and "j_cur_02".
  for (int i = 0; i < 2; ++i) {
    // Button i belongs to cursor entry i * 2, so button 1 is compared with entry 2.
    const Float4 at = frame_->GetButton(i)->GetCollisionPosition();
    EXPECT_FLOAT_EQ(at.x, qv::test::kCommonCursors[i * 2].x) << i;
    EXPECT_FLOAT_EQ(at.y, qv::test::kCommonCursors[i * 2].y) << i;
  }
  EXPECT_FALSE(frame_->Open()) << "loop clip";
  EXPECT_TRUE(cues_.empty());
}

// Each case starts from a fresh Open() with no selected, and its sounds must match in number and
// order. Answer 1 is yes and 0 is no.
TEST_F(YesNoFrameTest, KeysAndThePointerChooseAndAnswerWithTheirSounds) {
  const struct {
    const char* what;
    std::function<void()> act;
    int answer;
    Cues cues;
  } cases[] = {
      {"decide at once: the default no", [this] { TapKey(kKeyDecide); }, 0, {"CANCEL"}},
      {"left, then decide: yes",
       [this] {
         TapKey(kKeyGoLeft);
         TapKey(kKeyDecide);
       },
       1,
       {"CURSOR", "sys_gamen_seni"}},
      {"right twice, then decide: no",
       [this] {
         // Both presses sound and the selection ends where it began, on the second button, so the
         // decision gives 0 with "CANCEL".
         TapKey(kKeyGoRight);
         TapKey(kKeyGoRight);
         TapKey(kKeyDecide);
       },
       0,
       {"CURSOR", "CURSOR", "CANCEL"}},
      {"cancel while yes is selected: no, the selection moved first",
       [this] {
         TapKey(kKeyGoLeft);
         // A failure here leaves the lambda only; the loop body still goes on to
         // RunFrameUntilClosed().
         ASSERT_EQ(SelectedButton(), 0);
         TapKey(kKeyCancel);
         // Cancel moves the selection from 0 to 1 without a "CURSOR" of its own: the one in the
         // list comes from the left key.
         EXPECT_EQ(SelectedButton(), 1);
         EXPECT_TRUE(frame_->GetButton(1)->IsClipCurrent(kPressed));
         EXPECT_FALSE(frame_->GetButton(0)->IsClipCurrent(kPressed));
       },
       0,
       {"CURSOR", "CANCEL"}},
      {"pointer onto yes and a click in that frame: selected first, then decided",
       [this] {
         // The button goes down while the pointer is still away from yes. The move and the release
         // then reach the frame in the same step, which has to select before it decides, or the
         // answer would be 0.
         input_.SetMouseButton(0, true);
         FrameStep();
         MoveCursorOnto("sel2_yes");
         input_.SetMouseButton(0, false);
         FrameStep();
         EXPECT_EQ(SelectedButton(), 0);
         EXPECT_TRUE(frame_->GetButton(0)->IsClipCurrent(kPressed));
       },
       1,
       {"CURSOR", "sys_gamen_seni"}},
      {"a click on yes decides for no when the keys selected it",
       [this] {
         MoveCursorOnto("sel2_yes");
         FrameStep();
         ASSERT_EQ(SelectedButton(), 0);
         // The pointer still rests on yes, yet the key's choice holds through both steps of the
         // tap: a resting pointer does not take the selection back. The click then answers for the
         // selected button, not for the one under the pointer.
         TapKey(kKeyGoRight);
         ASSERT_EQ(SelectedButton(), 1);
         Click();  // still over "sel2_yes"
         FrameStep();
       },
       0,
       {"CURSOR", "CURSOR", "CANCEL"}},
      {"a click on no with no selected",
       [this] {
         // No is selected already, so moving onto it makes no "CURSOR" sound.
         MoveCursorOnto("sel2_no");
         FrameStep();
         Click();
         FrameStep();
       },
       0,
       {"CANCEL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An earlier case may have left the pointer on a button. It is moved away and stepped before
    // the cues are cleared, so each case starts alike.
    MoveCursorTo(100, 100);
    FrameStep();
    ClearCues();
    // The left button decides through the pads unless masked: this screen
    // tests the rectangles alone.
    SetPointerClickMasked(1);
    ASSERT_TRUE(frame_->Open());
    ASSERT_GT(SettleFrame(), 0);
    c.act();
    ASSERT_GT(RunFrameUntilClosed(), 0);
    EXPECT_EQ(frame_->GetAnswer(), c.answer);
    EXPECT_EQ(cues_, c.cues);
    SetPointerClickMasked(0);
  }
}

TEST_F(YesNoFrameTest, InputIsIgnoredInTheInClipAndAfterAButtonWasPressed) {
  ASSERT_TRUE(frame_->Open());
  // In clip: nothing counts.
  for (int32_t key : {kKeyGoLeft, kKeyDecide, kKeyCancel}) {
    // Checked before each key because a tap takes two steps: the in clip must still play after
    // four steps for the third key to be a valid try.
    ASSERT_TRUE(frame_->IsClipCurrent(0));
    TapKey(key);
  }
  EXPECT_TRUE(cues_.empty());
  EXPECT_EQ(SelectedButton(), 1);
  ASSERT_GT(SettleFrame(), 0);
  ASSERT_TRUE(frame_->IsOpen());

  TapKey(kKeyGoLeft);
  TapKey(kKeyDecide);
  // The answer is set as soon as the button is pressed, before the frame has closed.
  EXPECT_EQ(frame_->GetAnswer(), 1);
  ASSERT_TRUE(frame_->GetButton(0)->IsClipCurrent(kPressed));
  // The pressed clip plays: keys change nothing.
  for (int32_t key : {kKeyGoRight, kKeyCancel, kKeyDecide}) {
    // The pressed clip may end during these taps, and later keys would then test another state.
    // The first key is sure to be tried, as the clip was asserted just above.
    if (!frame_->GetButton(0)->IsClipCurrent(kPressed)) break;
    TapKey(key);
    EXPECT_EQ(frame_->GetAnswer(), 1);
  }
  EXPECT_EQ(cues_, (Cues{"CURSOR", "sys_gamen_seni"}));
  ASSERT_GT(RunFrameUntilClosed(), 0);
  EXPECT_EQ(frame_->GetAnswer(), 1) << "kept until the next decision";
  EXPECT_FALSE(frame_->IsShown());
  EXPECT_FALSE(frame_->Close()) << "closed already";
  // Open again: no is the default again.
  ASSERT_TRUE(frame_->Open());
  // The yes chosen before closing does not carry over to the next opening.
  EXPECT_EQ(SelectedButton(), 1);
}

TEST_F(YesNoFrameTest, TheTextIsDrawnCentredAtItsNodeOnlyFromTheThirdDrawInTheLoopClip) {
  frame_->SetText("AB");
  ASSERT_TRUE(frame_->Open());
  EXPECT_EQ(frame_->GetDrawDelay(), 2);
  ASSERT_GT(SettleFrame(), 2);
  EXPECT_EQ(frame_->GetDrawDelay(), 0);
  ASSERT_EQ(Shown(), "AB");
  // The middle of the drawn glyphs is compared, not an edge, so the check does not depend on the
  // width of "AB". Layout x becomes screen x + 480 and layout y becomes 272 - y.
  const Extent e = TextExtent();
  EXPECT_NEAR((e.left + e.right) / 2, qv::test::kCommonFrameCFont.x + 480.0f, 1.0f);
  EXPECT_NEAR((e.top + e.bottom) / 2, 272.0f - qv::test::kCommonFrameCFont.y, 1.0f);
  // A null text is accepted and draws no glyphs at the next step.
  frame_->SetText(nullptr);
  FrameStep();
  EXPECT_TRUE(CaughtGlyphs().empty());
}

TEST_F(CommonWinTest, AFrameWithoutItsLayoutIsNotBound) {
  CCommonWinTypeC* frame = GetYesNoFrame();
  frame->Init();
  frame->SetMemArea(0);
  // Two ways to stay unbound are tried: a layout name the package lacks, then a null package with
  // a layout name.
  frame->SetLayout(Common(), "NOT_IN_PACKAGE");
  EXPECT_FALSE(frame->IsBound());
  frame->SetLayout(nullptr, "COMMON_WIN_C");
  EXPECT_FALSE(frame->IsBound());
  frame->Release();
  ASSERT_TRUE(BindFrame()->IsBound());
  frame->Release();
  EXPECT_FALSE(frame->IsBound());
  EXPECT_TRUE(frame->IsClosed());
}

// ------------------------------------------------------------ frame B

TEST_F(CommonWinTest, FrameBRaisesItsFrameNodesAndOffsetsThemFromTheirRestHeights) {
  CCommonWinTypeB frame;
  frame.Init();
  EXPECT_EQ(frame.GetText(), std::string("none"));
  frame.SetLayout(Common(), "COMMON_WIN_B");
  ASSERT_EQ(frame.GetEntryCount(), 1);
  ModelInstance* model = frame.GetModel(0);
  const float rest[4] = {0, 60, -60, 0};  // root, j_up, j_down, j_main
  const struct {
    float offset;
    // With no offset the root goes up by 30, j_up and j_main go up by 36 and j_down goes down by
    // 36: -60 becomes -96. The offset is then added to all four, so 10 gives j_down -86.
    float y[4];
  } cases[] = {{0, {30, 96, -96, 36}}, {10, {40, 106, -86, 46}}, {-20, {10, 76, -116, 16}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // The first case makes no call, so it checks the heights SetLayout() leaves. Offsets do not
    // add up: after 10, -20 puts j_up at 60 + 36 - 20 = 76, not 86.
    if (c.offset != 0) frame.SetHeightOffset(c.offset);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(frame.GetRestHeight(i), rest[i]) << i;
      Float4 at{};
      // Rest height i belongs to node i + 1, so the two indices differ by one.
      ASSERT_TRUE(model->GetJointRest(&at, frame.GetNode(i + 1), nullptr));
      EXPECT_FLOAT_EQ(at.y, c.y[i]) << i;
    }
  }
  // The text: left and top at the font node, raised by 36 and the offset.
  frame.SetText("ABC");
  frame.Open();
  // The limit keeps a clip that never reaches its loop from hanging the test.
  for (int i = 0; i < kFrameLimit && !frame.IsInLoopClip(); ++i) Step(frame);
  Step(frame);
  ASSERT_EQ(Shown(), "ABC");
  const Extent e = TextExtent();
  EXPECT_NEAR(e.left, qv::test::kCommonFrameBFont.x + 480.0f, 1.0f);
  // The last case's offset of -20 still applies, so the text's top is 16 above its node.
  EXPECT_NEAR(e.top, 272.0f - (qv::test::kCommonFrameBFont.y + 36.0f - 20.0f), 1.0f);
  frame.Release();
}

// ------------------------------------------------------------ save/load list

TEST_F(CommonWinTest, RowHighlightsShowOrCollapseTheirRowAndRowsOutsideTenAreRowZero) {
  CSaveLoad* list = GetSaveLoadWidget();
  list->Init();
  list->SetMemArea(0);
  list->SetCommonLayout();
  ASSERT_EQ(list->GetEntryCount(), 1);
  ModelInstance* model = list->GetModel(0);
  list->Update(1.0f);
  list->Move();
  const Float4 scroll = list->GetScrollPosition();
  EXPECT_FLOAT_EQ(scroll.x, qv::test::kCommonScroll.x);
  EXPECT_FLOAT_EQ(scroll.y, qv::test::kCommonScroll.y);

  auto diagonal = [&](int row) {
    char name[16];
    std::snprintf(name, sizeof name, "j_select_%02d", row);
    const Matrix44& m = model->GetMatrixBuffer(model->GetFrontIndex())[model->FindBone(name)];
    // The diagonal adds up to 3 for a row at full scale and to 0 for a collapsed one.
    return m.At(0, 0) + m.At(1, 1) + m.At(2, 2);
  };
  const struct {
    int row;
    bool on;
    int acts_on;
  } cases[] = {{3, false, 3}, {3, true, 3}, {12, false, 0}, {12, true, 0}, {-1, false, 0}, {9, false, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << (c.on ? " on" : " off"));
    // All rows are switched on first, so a row collapsed by the case before does not count in this
    // one.
    for (int r = 0; r < CSaveLoad::kRows; ++r) list->SetRowHighlight(r, true);
    list->SetRowHighlight(c.row, c.on);
    for (int r = 0; r < CSaveLoad::kRows; ++r) {
      // Only switching off collapses a row: {12, false} gives 0 for row 0 and 3 for the others,
      // while {12, true} leaves 3 everywhere.
      EXPECT_FLOAT_EQ(diagonal(r), r == c.acts_on && !c.on ? 0.0f : 3.0f) << "row " << r;
    }
  }
  list->Release();
}

}  // namespace
