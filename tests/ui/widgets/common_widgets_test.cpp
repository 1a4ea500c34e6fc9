// The common widgets over the common windows' layouts in the holder's
// slot, on the null device: the scroll bar's range and pose, the help
// window's lines (anchors, squeeze, hidden clips, a missing text, a
// collapsed half), the menu title's picture and bone buffer, the cursors'
// and the finger's clips.
#include "ui/widgets/common_widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assets/cat_asset.h"
#include "cast/model_instance.h"
#include "graphics/cat_objects.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "support/common_win_writer.h"
#include "support/ui_rig_writer.h"
#include "system/memory/block_pool.h"
#include "ui/common_win_fixture.h"

namespace {

using qv::test::CaughtGlyphs;
using qv::test::CommonWinTest;
using qv::test::DrawnGlyph;
using qv::test::kCommonHelpFont;
using qv::test::kCommonTextScale;

// A glyph of the test font at scale 1 is 12.8 units wide and 16 high.
constexpr float kGlyphWidth = 12.8f * kCommonTextScale;
constexpr float kGlyphHeight = 16.0f * kCommonTextScale;

// ------------------------------------------------------------ scroll bar

TEST_F(CommonWinTest, TheScrollBarsThumbHasAFloorAndACeilingAndItsStepSharesTheRest) {
  // The thumb is the visible share of the rows, kept between 0.06 and 1. The step is what is left
  // of the bar divided by the rows that can be scrolled: with 10 rows and 4 visible the thumb is
  // 0.4 and the step 0.6 / 6 = 0.1.
  const struct {
    int total, visible;
    float thumb, step;
  } cases[] = {
      {100, 1, 0.06f, 0.94f / 99.0f},  // 0.01 is raised
      {5, 10, 1.0f, 0.0f},             // lowered after the step is found
      {10, 4, 0.4f, 0.1f},
      {10, 10, 1.0f, 0.0f},
      {0, 0, 0.06f, 0.0f},  // no rows: a thumb, no step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " rows, " << c.visible << " visible");
    CSlideBUi bar;
    bar.Init();
    bar.SetRange(c.total, c.visible);
    EXPECT_NEAR(bar.GetThumbSize(), c.thumb, 1e-6);
    EXPECT_NEAR(bar.GetStep(), c.step, 1e-6);
  }
}

TEST_F(CommonWinTest, TheScrollBarPosesItsFiveNodesFromLengthThumbStepAndRow) {
  // Worked for length 200, thumb 0.4 and step 0.1. The bar is 94 shorter than the default 294, so
  // the ends move 47 each about y 2, to -45 and 49. Half the free length is 100 * 0.6 = 60, which
  // puts the bar's ends at -45 - 60 = -105 and 49 + 60 = 109. The thumb starts at 60 and falls by
  // 0.1 * 200 = 20 a row, reaching -60 at row 6, the last.
  const struct {
    float length;
    int total, visible, row;
    float main_up, main_down, bar_up, bar_down, bar;
  } cases[] = {
      {294, 100, 1, 0, 2, 2, -136.18f, 140.18f, 138.18f},
      {294, 100, 1, 99, 2, 2, -136.18f, 140.18f, -138.18f},
      {200, 10, 4, 0, -45, 49, -105, 109, 60},
      {200, 10, 4, 6, -45, 49, -105, 109, -60},
  };
  CSlideBUi bar;
  bar.Init();
  // The length that Init gives, at which both main nodes rest at the same height.
  EXPECT_EQ(bar.GetLength(), 294.0f);
  bar.SetCommonLayout();
  ASSERT_EQ(bar.GetEntryCount(), 1);
  ASSERT_TRUE(bar.GetModel(0)->HasModel());
  ModelInstance* model = bar.GetModel(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << ", row " << c.row);
    bar.SetLength(c.length);
    bar.SetRange(c.total, c.visible);
    bar.SetPos(c.row);
    // No time passes; the call is needed because the setters' values reach the nodes in Update.
    bar.Update(0.0f);
    const struct {
      const char* node;
      float y;
    } nodes[] = {{"j_main_up", c.main_up},
                 {"j_main_down", c.main_down},
                 {"j_bar_up", c.bar_up},
                 {"j_bar_down", c.bar_down},
                 {"j_bar", c.bar}};
    for (const auto& n : nodes) {
      // The local matrix is relative to the node's parent, and its element (3, 1) is the y
      // translation.
      const Matrix44* local = model->GetLocalMatrix(model->FindBone(n.node));
      ASSERT_NE(local, nullptr) << n.node;
      EXPECT_NEAR(local->At(3, 1), n.y, 1e-3) << n.node;
    }
  }
  bar.Release();
}

// ------------------------------------------------------------ help window

class HelpWinTest : public CommonWinTest {
 protected:
  // A failed ASSERT in the base SetUp returns only from that function, so the failure is checked
  // here before the widget is touched.
  void SetUp() override {
    CommonWinTest::SetUp();
    if (HasFatalFailure()) return;
    help_ = GetHelpWin();
    help_->Init();
    help_->SetCommonLayout();
    ASSERT_TRUE(help_->GetModel(0) != nullptr && help_->GetModel(0)->HasModel());
  }

  // Steps until the loop clip holds; false past the limit.
  bool Settle() {
    // Bounded by kFrameLimit, so a window that never reaches its loop makes the caller's ASSERT
    // fail instead of hanging the test.
    for (int i = 0; i < kFrameLimit; ++i) {
      Step(*help_);
      if (help_->IsInLoopClip()) {
        Step(*help_);  // the loop's first draw shows the texts
        return true;
      }
    }
    return false;
  }

  // The glyphs of one line: above or below the window's middle.
  static Extent LineExtent(int line) {
    Extent e;
    for (const DrawnGlyph& g : CaughtGlyphs()) {
      // The interface is 544 high, so 272 is its middle. Each glyph is sorted by its own centre,
      // which works as long as the two lines stay on either side of that height.
      const bool upper = (g.top + g.bottom) / 2 < 272.0f;
      if (upper != (line == 0)) continue;
      e.left = std::min(e.left, g.left);
      e.right = std::max(e.right, g.right);
      e.top = std::min(e.top, g.top);
      e.bottom = std::max(e.bottom, g.bottom);
    }
    return e;
  }

  // Borrowed from GetHelpWin, not owned by the fixture.
  CHelpWinUi* help_ = nullptr;
};

TEST_F(HelpWinTest, LineZeroEndsAtItsNodeLineOneStartsAtItsAndBothAreCentredOnThem) {
  // Both maximum widths start at 960, the full width of the interface, before any text is set.
  EXPECT_EQ(help_->GetMaxWidth(0), 960.0f);
  EXPECT_EQ(help_->GetMaxWidth(1), 960.0f);
  ASSERT_TRUE(help_->SetTextAndOpen("ABC", "AB", 960.0f, 960.0f));
  ASSERT_TRUE(Settle());
  // Three glyphs of the upper line and two of the lower; the lengths differ so that the lines
  // cannot be confused.
  ASSERT_EQ(Shown().size(), 5u);
  // The layout has its origin at the centre with y up, while the glyphs are in screen units with y
  // down. So x gains 480 and y is taken from 272.
  const float x[2] = {kCommonHelpFont[0].x + 480.0f, kCommonHelpFont[1].x + 480.0f};
  const float y[2] = {272.0f - kCommonHelpFont[0].y, 272.0f - kCommonHelpFont[1].y};
  const Extent upper = LineExtent(0), lower = LineExtent(1);
  EXPECT_NEAR(upper.right, x[0], 1.0f) << "line 0 ends at its node";
  EXPECT_NEAR(upper.Width(), 3 * kGlyphWidth, 1.0f);
  EXPECT_NEAR(lower.left, x[1], 1.0f) << "line 1 starts at its node";
  EXPECT_NEAR(lower.Width(), 2 * kGlyphWidth, 1.0f);
  EXPECT_NEAR((upper.top + upper.bottom) / 2, y[0], 1.0f);
  EXPECT_NEAR((lower.top + lower.bottom) / 2, y[1], 1.0f);
  EXPECT_NEAR(upper.bottom - upper.top, kGlyphHeight, 1.0f);
}

TEST_F(HelpWinTest, AWiderLineIsSqueezedInXAloneToItsMaximumWidth) {
  // The measurement uses the selected font, so font 0 has to be chosen first.
  SelectFont(0);
  const float wide = MeasureTextWidth("ABCDE", kCommonTextScale);
  ASSERT_NEAR(wide, 5 * kGlyphWidth, 1.0f);
  const struct {
    const char* what;
    float max_width;
    float drawn;  // width of the line as drawn
  } cases[] = {
      {"fits", wide + 10, wide},
      {"exactly", wide, wide},
      {"half", wide / 2, wide / 2},
      {"a fifth", wide / 5, wide / 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset the window would still be shown from the case before, and opening it again
    // would answer false.
    help_->ResetAnim();
    ASSERT_TRUE(help_->SetTextAndOpen("ABCDE", "ABCDE", c.max_width, 960.0f));
    ASSERT_TRUE(Settle());
    // A line wider than its maximum is drawn at maximum / width in x, one half or one fifth here.
    // The lower line has 960 to itself and keeps its full width in each case.
    const Extent upper = LineExtent(0), lower = LineExtent(1);
    EXPECT_NEAR(upper.Width(), c.drawn, 1.0f);
    EXPECT_NEAR(upper.bottom - upper.top, kGlyphHeight, 1e-3) << "y scale unchanged";
    EXPECT_NEAR(upper.right, kCommonHelpFont[0].x + 480.0f, 1.0f) << "still ends at its node";
    EXPECT_NEAR(lower.Width(), wide, 1.0f) << "the other line keeps its own maximum";
  }
}

// Walks the window through its clips: 0 while it opens, then the loop, then 2 while it closes.
// Texts are drawn in the loop alone, and a null text empties its line without closing the window.
TEST_F(HelpWinTest, TextsShowOnlyInTheLoopClipAndANullTextDrawsNothing) {
  ASSERT_TRUE(help_->SetTextAndOpen("AB", "CD", 960.0f, 960.0f));
  EXPECT_TRUE(help_->IsClipCurrent(0));
  Step(*help_);
  EXPECT_TRUE(CaughtGlyphs().empty()) << "in clip";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Shown(), "ABCD");
  EXPECT_FALSE(help_->Open()) << "already shown";

  help_->SetText1(nullptr, 960.0f);
  Step(*help_);
  EXPECT_EQ(Shown(), "CD");
  EXPECT_TRUE(help_->IsInLoopClip()) << "the window stays open";
  help_->SetText2(nullptr, 960.0f);
  Step(*help_);
  EXPECT_TRUE(CaughtGlyphs().empty());

  // A text can be given back while the window is open, and it shows at the next step without a new
  // in clip.
  help_->SetText1("AB", 960.0f);
  Step(*help_);
  EXPECT_EQ(Shown(), "AB");
  ASSERT_TRUE(help_->Close());
  Step(*help_);
  EXPECT_TRUE(help_->IsClipCurrent(2));
  EXPECT_TRUE(CaughtGlyphs().empty()) << "out clip";
  // The reset also forgets the texts, so the "AB" set above is gone.
  help_->ResetAnim();
  EXPECT_EQ(help_->GetText(0), nullptr);
}

TEST_F(HelpWinTest, HidingAHalfScalesItsWindowNodeToNothingAndShowingRestoresIt) {
  ModelInstance* model = help_->GetModel(0);
  const int up = help_->GetWindowNode(0), down = help_->GetWindowNode(1);
  ASSERT_GE(up, 0);
  ASSERT_GE(down, 0);
  // The length of the matrix's first row is the scale in x, and a rotation of the node would not
  // change it.
  auto scale_of = [&](int node) {
    const Matrix44* m = model->GetBoneMatrix(node);
    return std::sqrt(m->At(0, 0) * m->At(0, 0) + m->At(0, 1) * m->At(0, 1) + m->At(0, 2) * m->At(0, 2));
  };
  help_->Open();
  help_->HideUpper();
  // The change reaches the bone matrices only when the window is stepped, so each check follows a
  // Step.
  Step(*help_);
  EXPECT_NEAR(scale_of(up), 0.0f, 1e-6);
  EXPECT_NEAR(scale_of(down), 1.0f, 1e-6);
  // Showing one half and hiding the other before a single step shows that the two are independent.
  help_->ShowUpper();
  help_->HideLower();
  Step(*help_);
  EXPECT_NEAR(scale_of(up), 1.0f, 1e-6);
  EXPECT_NEAR(scale_of(down), 0.0f, 1e-6);
  help_->ShowLower();
  Step(*help_);
  EXPECT_NEAR(scale_of(down), 1.0f, 1e-6);
}

// ------------------------------------------------------------ menu title

TEST_F(CommonWinTest, OpenTitleWhileShownChangesThePictureAndKeepsTheClip) {
  // GetMenuTitleUi hands out the shared title, so the test begins with Init and does not rely on
  // the state it was left in.
  CMenuTitleUi* title = GetMenuTitleUi();
  title->Init();
  EXPECT_EQ(title->GetSwapTextures(), nullptr);
  title->SetCommonLayout();
  ASSERT_NE(title->GetSwapTextures(), nullptr);
  ASSERT_EQ(title->GetSwapTextures(), GetCatTexture(Common(), "TITLE_SWAP", 0));
  ModelInstance* model = title->GetModel(0);
  // Finds the material place whose texture set is the title's swap set and answers the picture
  // number it shows. Places with a zero name hash are skipped, and -1 means that no place uses the
  // set.
  auto shown_picture = [&]() {
    for (int i = 0; i < ModelInstance::kMaterialPlaces; ++i) {
      const ModelInstance::MaterialPlace& p = model->GetMaterialPlace(i);
      if (p.name_hash != 0 && p.GetSet() == title->GetSwapTextures()) return p.number;
    }
    return -1;
  };
  // True means that the in clip was started, here from a title that was not shown.
  EXPECT_TRUE(title->OpenTitle(1));
  EXPECT_EQ(shown_picture(), 1);
  EXPECT_TRUE(title->IsClipCurrent(0));
  for (int i = 0; i < kFrameLimit && !title->IsInLoopClip(); ++i) Step(*title);
  ASSERT_TRUE(title->IsInLoopClip());
  // False means that no clip was started, yet the picture has changed all the same. A caller must
  // not read it as a failure.
  EXPECT_FALSE(title->OpenTitle(2));
  EXPECT_EQ(shown_picture(), 2) << "at once";
  EXPECT_TRUE(title->IsInLoopClip()) << "the in clip does not replay";
}

TEST_F(CommonWinTest, TheTitlesBoneBufferIsItsFixedSizeOrWhatALargerModelNeeds) {
  CCatAsset cat;
  cat.Init();
  ASSERT_TRUE(cat.MakeBuff(1));
  // The area has to exist before the package is loaded, and LoadUiPackage looks it up by this same
  // name.
  qv::test::ReserveUiArea("TITLE_TEST");
  const std::vector<uint8_t> file = qv::test::BuildUiRigPackage({qv::test::CommonTitleLayout(8)});
  CatAssetInfo* slot = cat.FindSlot("TITLE_TEST");
  // The loader's own ASSERTs return only from the loader; this wrapper ends the test too, before
  // the slot is used unbuilt.
  ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(slot, "TITLE_TEST", "title.cat", file));
  const struct {
    const char* what;
    const CatAssetInfo* package;
    int bones;
  } cases[] = {{"two bones", Common(), 2}, {"ten bones", slot, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CMenuTitleUi title;
    title.Init();
    title.SetLayout(c.package, "TITLE");
    ASSERT_EQ(title.GetEntryCount(), 1);
    ModelInstance* model = title.GetModel(0);
    ASSERT_TRUE(model->HasModel());
    ASSERT_EQ(model->GetBoneCount(), c.bones);
    // The fixed size is a minimum. A model whose matrices need more gets exactly what
    // ModelWorkBytes asks for its bone count.
    const int want = std::max(CMenuTitleUi::kBoneWorkBytes, ModelWorkBytes(c.bones));
    EXPECT_EQ(title.GetBoneWorkBytes(), want);
    // The instance's matrices lie in that buffer, whole.
    EXPECT_FALSE(model->OwnsArrays());
    const auto* begin = static_cast<const uint8_t*>(title.GetBoneWorkBuffer());
    // Each matrix array must start and end inside the title's buffer. Arrays the instance does not
    // have are null and are skipped.
    for (int a = 0; a < ModelInstance::kArrayCount; ++a) {
      const auto* array = reinterpret_cast<const uint8_t*>(model->GetMatrixBuffer(a));
      if (array == nullptr) continue;
      EXPECT_GE(array, begin) << "array " << a;
      EXPECT_LE(array + sizeof(Matrix44) * c.bones, begin + want) << "array " << a;
    }
    // Opens and steps the title once, so the matrices in that buffer are really worked on before
    // it is released.
    title.OpenTitle(0);
    Step(title);
    title.Release();
    EXPECT_EQ(title.GetBoneWorkBuffer(), nullptr);
  }
  // The package was loaded from the bytes in file, which is declared later than cat and so is
  // destroyed first. Releasing here ends the slot's use of them in time.
  cat.Release();
}

TEST_F(CommonWinTest, ANullPackageOrNameLeavesTheWidgetsUnbound) {
  CMenuTitleUi title;
  CHelpWinUi help;
  CSlideBUi bar;
  CCursorLRUi cursor;
  CYubiIconUi finger;
  CSoundIconUi icon;
  CNewIconUi mark;
  // All seven widgets go through the base class, so each must refuse a null package and a null
  // name in its own SetLayout or in the shared one.
  CMenuBaseUi* widgets[] = {&title, &help, &bar, &cursor, &finger, &icon, &mark};
  for (CMenuBaseUi* w : widgets) {
    w->Init();
    w->SetLayout(nullptr, "TITLE");
    w->SetLayout(Common(), nullptr);
    EXPECT_EQ(w->GetEntryCount(), 0);
  }
  bar.SetScrollLayout(nullptr);
  EXPECT_EQ(bar.GetEntryCount(), 0);
  // The widgets' getters have to cope with having no model: -1 for a node, null for a texture set.
  EXPECT_EQ(help.GetWindowNode(0), -1);
  EXPECT_EQ(title.GetSwapTextures(), nullptr);
  title.SetTitleFrame(1);  // no model: nothing
  icon.DrawWithCommonCamera();
}

// ------------------------------------------------------------ cursors

TEST_F(CommonWinTest, CursorsHaveTenClipsAndTurnActiveAndInactiveOnlyFromTheRightClips) {
  CCursorLRUi cursor;
  cursor.Init();
  cursor.SetCommonLayout();
  ASSERT_EQ(cursor.GetEntryCount(), 1);
  // The clip that follows when one ends, or -1 for none. Clips 0 and 4 lead to the loop 1, and
  // clips 5 and 9 to the loop 6; clips 3 and 8 loop as well but are not reached this way.
  const int follow_ups[10] = {1, -1, -1, -1, 1, 6, -1, -1, -1, 6};
  const int loops[10] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0};
  for (int n = 0; n < 10; ++n) {
    const ClipTableEntry* clip = cursor.GetAnimInfo(n);
    ASSERT_NE(clip, nullptr) << n;
    EXPECT_EQ(clip->follow_up, follow_ups[n]) << n;
    EXPECT_EQ(clip->loop, loops[n]) << n;
    EXPECT_EQ(clip->motion, GetCatMotion(Common(), "CUR_WIDTH", n)) << n;
  }
  EXPECT_EQ(cursor.GetAnimInfo(10), nullptr);

  // Turning active plays clip 5 and works with no clip playing or from 1 and 7. Turning inactive
  // plays clip 7 and works from 5 and 6. From the other listed clips the call answers false and
  // the current clip stays.
  const struct {
    int from;
    bool active_result;
    int after_active;
    bool inactive_result;
    int after_inactive;
  } cases[] = {
      {-1, true, 5, false, -1}, {1, true, 5, false, 1}, {5, false, 5, true, 7},
      {6, false, 6, true, 7},   {7, true, 5, false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from clip " << c.from);
    cursor.ResetAnim();
    if (c.from >= 0) cursor.PlayAnim(0, c.from, 1.0f, -1);
    EXPECT_EQ(cursor.PlayActive(), c.active_result);
    EXPECT_EQ(cursor.GetCurrentClip(), c.after_active);
    // PlayActive may have changed the clip, so the starting state is built again before
    // PlayInactive is tried.
    cursor.ResetAnim();
    if (c.from >= 0) cursor.PlayAnim(0, c.from, 1.0f, -1);
    EXPECT_EQ(cursor.PlayInactive(), c.inactive_result);
    EXPECT_EQ(cursor.GetCurrentClip(), c.after_inactive);
  }
  cursor.Release();
}

TEST_F(CommonWinTest, TheNewMarkHasTheDefaultInLoopAndOutClips) {
  CNewIconUi mark;
  mark.Init();
  mark.SetCommonLayout();
  ASSERT_EQ(mark.GetEntryCount(), 1);
  // The in clip 0 leads to the loop 1, while the loop and the out clip 2 lead nowhere.
  const int follow_ups[3] = {1, -1, -1};
  const int loops[3] = {0, 1, 0};
  for (int n = 0; n < 3; ++n) {
    const ClipTableEntry* clip = mark.GetAnimInfo(n);
    ASSERT_NE(clip, nullptr) << n;
    EXPECT_EQ(clip->follow_up, follow_ups[n]) << n;
    EXPECT_EQ(clip->loop, loops[n]) << n;
    EXPECT_EQ(clip->motion, GetCatMotion(Common(), "NEW", n)) << n;
  }
  EXPECT_EQ(mark.GetAnimInfo(3), nullptr);
  // In, then its loop; out ends it.
  EXPECT_TRUE(mark.Open());
  EXPECT_TRUE(mark.IsShown());
  for (int i = 0; i < kFrameLimit && mark.IsClipCurrent(0); ++i) Step(mark);
  EXPECT_TRUE(mark.IsInLoopClip());
  EXPECT_TRUE(mark.Close());
  EXPECT_TRUE(mark.IsClipCurrent(2));
  // The mark counts as not shown as soon as the out clip starts, although that clip is still
  // playing until IsAnimEnd answers true.
  EXPECT_FALSE(mark.IsShown());
  for (int i = 0; i < kFrameLimit && !mark.IsAnimEnd(); ++i) Step(mark);
  EXPECT_TRUE(mark.IsAnimEnd());
  mark.Release();
}

TEST_F(CommonWinTest, TheFingersSecondOutClipPlaysOnlyFromItsOwnSet) {
  CYubiIconUi finger;
  finger.Init();
  // Binds the cursor's layout, which has ten motions; the finger's table still ends after six
  // clips.
  finger.SetLayout(Common(), "CUR_WIDTH");
  for (int n = 0; n < 6; ++n) {
    ASSERT_NE(finger.GetAnimInfo(n), nullptr);
    EXPECT_EQ(finger.GetAnimInfo(n)->material_animation, nullptr) << "motions only";
  }
  EXPECT_EQ(finger.GetAnimInfo(6), nullptr);
  const struct {
    int from;
    bool result;
    int after;
  } cases[] = {{0, false, 0}, {2, false, 2}, {4, false, 4}, {1, true, 5}, {3, true, 5}, {-1, false, -1}};
  // CloseAlt starts clip 5 from clips 1 and 3 only. From the other cases, including no clip at
  // all, it answers false.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from clip " << c.from);
    finger.ResetAnim();
    if (c.from >= 0) finger.PlayAnim(0, c.from, 1.0f, -1);
    // Taken before the call: the clip number alone would not show whether the same clip had been
    // started again from its beginning.
    const float frame = finger.GetModel(0)->GetFrame(0);
    EXPECT_EQ(finger.CloseAlt(), c.result);
    EXPECT_EQ(finger.GetCurrentClip(), c.after);
    if (!c.result) {
      EXPECT_EQ(finger.GetModel(0)->GetFrame(0), frame) << "nothing plays";
    }
  }
  // Clip 0 hands over to its loop, 2.
  finger.ResetAnim();
  finger.PlayAnim(0, 0, 1.0f, -1);
  for (int i = 0; i < kFrameLimit && finger.IsClipCurrent(0); ++i) Step(finger);
  EXPECT_TRUE(finger.IsClipCurrent(2));
  finger.Release();
}

}  // namespace
