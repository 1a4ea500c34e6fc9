// The medal set page drawn on the GL device (headless) over the medal
// writer's set-up package, with the test font and the medal game texts,
// and read back: each row's threshold in the colour of the set's count,
// red below it, green once reached, white while the set holds none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/load_helpers.h"
#include "assets/text_table.h"
#include "game/progress.h"
#include "game/scenes/scenario_tables.h"
#include "graphics/text/font.h"
#include "menu/medal_pages.h"
#include "support/fnm_writer.h"
#include "support/medal_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "ui/menu_assets.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_gl_fixture.h"

namespace qv::test {
namespace {

// Opens the medal set page on a chosen set, draws one frame and sorts the brightest pixel around
// each threshold into a colour class. SetUp loads the package, texts and font and binds the page;
// OpenAndDraw returns the pixels of one frame; ThresholdInk samples them at the node places the
// medal writer gives. The medal count has to be set before the page is opened, and the page is
// released, initialised and bound again between cases.
constexpr int kFontBlendMode = 11;

// kNone stands for a window that stayed dark and kOther for bright ink outside the three expected
// colours, so a missing number and a wrongly coloured one fail differently.
enum class Ink { kNone, kWhite, kRed, kGreen, kOther };

const char* InkName(Ink ink) {
  switch (ink) {
    case Ink::kNone:
      return "none";
    case Ink::kWhite:
      return "white";
    case Ink::kRed:
      return "red";
    case Ink::kGreen:
      return "green";
    default:
      return "other";
  }
}

class MedalPagesGlTest : public UiGlTest {
 protected:
  // A failed ASSERT leaves only the function it stands in, so the base set-up's result has to be
  // asked for before going on. The package must be loaded and built before Bind, and the row model
  // check at the end proves that the binding found its models.
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    rig_.emplace();
    data_ = UseUiDataFolder(folder_);
    ASSERT_TRUE(WriteBytes(data_ + "/ui/setup.cat", BuildMedalSetupPackage()));
    FnmPlan plan;
    plan.tables = {FnmTable{"UI", {FnmEntry{"SETUP", "", "", "SETUP", "ui/setup.cat", 0, {}}}}};
    const std::vector<uint8_t> fnm = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));

    // Only the game texts: the rows' own texts stay empty, so that the
    // thresholds are the only ink beside the count.
    InitTextTables();
    std::vector<TextEntry> entries;
    for (const TestText& t : kTestMedalGameTexts) {
      if (t.kind == 1) entries.push_back({NameKey(t.label), t.text});
    }
    texts_ = BuildTextTable(entries);
    ASSERT_TRUE(BindTextTable(1, texts_.data(), static_cast<int32_t>(texts_.size())));
    font_ = TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(kTestFontChars), 6,
                               kTestFontWidthTable.data(), 0, kFontBlendMode));
    ResetGameData(0);

    CSetupMenuMedalCollection_Grandchild::Construct();
    page_ = GetSetupMedalSetPage();
    page_->Init();
    LoadSetupUiAsset();
    ASSERT_GE(StepUntilIdle(), 0);
    BuildSetupUiAsset();
    page_->Bind();
    ASSERT_NE(page_->GetLayer().GetRowModel(1), nullptr);
  }

  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then the page pointer may still be null.
    if (page_ != nullptr) page_->Release();
    CSetupMenuMedalCollection_Grandchild::Destroy();
    ReleaseSetupUiAsset();
    ReleaseFonts();
    ReleaseTextTables();
    rig_.reset();
    LeaveUiDataFolder();
    UiGlTest::TearDown();
  }

  // Opened on the set and run until it takes input, then drawn once.
  std::vector<uint32_t> OpenAndDraw(int set) {
    page_->SetSetIndex(set);
    page_->Open();
    // At most 100 frames, so a page that never reaches step 2 fails the check below instead of
    // hanging the test.
    for (int n = 0; n < 100 && page_->GetStep() != 2; ++n) {
      page_->Move();
      page_->Update(1.0f);
    }
    EXPECT_EQ(page_->GetStep(), 2);
    page_->Move();
    BeginModelFrame(kBackground);
    page_->Draw();
    // The pixels are read while the frame's target is still open, before EndFrameTarget.
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The ink around row k's threshold node: the colour class of its
  // brightest pixels.
  Ink ThresholdInk(const std::vector<uint32_t>& pixels, int k) const {
    const MedalPoint row = MedalRowNode(k);
    // Node places count from the middle of the picture at (480, 272) with y upward, while pixel
    // rows count downward, so y is subtracted: a summed node y of 100 lands on pixel row 172.
    const int cx = static_cast<int>(480.0f + row.x + kMedalRowThresholdNode.x);
    const int cy = static_cast<int>(272.0f - (row.y + kMedalRowThresholdNode.y));
    int best = 0;
    uint32_t colour = 0;
    for (int y = cy - 20; y <= cy + 20; ++y) {
      for (int x = cx - 60; x <= cx + 60; ++x) {
        const uint32_t p = At(pixels, x, y);
        const int sum = Channel(p, 16) + Channel(p, 8) + Channel(p, 0);
        // The strict comparison keeps the first of several equally bright pixels. Dim pixels at a
        // glyph's edge lose to its full colour.
        if (sum > best) {
          best = sum;
          colour = p;
        }
      }
    }
    // The sum runs from 0 to 765. Pure red or green gives 255, well above the limit of 150, while
    // a dark background stays under it.
    if (best < 150) return Ink::kNone;
    const int r = Channel(colour, 16), g = Channel(colour, 8), b = Channel(colour, 0);
    if (r > 200 && g > 200 && b > 200) return Ink::kWhite;
    if (r > 200 && g < 90 && b < 90) return Ink::kRed;
    if (g > 200 && r < 120 && b < 120) return Ink::kGreen;
    return Ink::kOther;
  }

  TempFolder folder_;
  std::string data_;
  std::optional<QueueRig> rig_;
  std::vector<uint8_t> texts_;
  std::vector<uint8_t> font_;
  CSetupMenuMedalCollection_Grandchild* page_ = nullptr;
};

TEST_F(MedalPagesGlTest, ThresholdsAreRedBelowTheCountGreenOnceReachedAndWhiteWithoutMedals) {
  struct Case {
    const char* what;
    int set;
    int count;
    std::vector<Ink> rows;
  };
  // Set 29 has a single row, so its second entry expects no ink at all. The case at 50 pins the
  // comparison: a count equal to the threshold counts as reached.
  const Case cases[] = {
      {"set 24 at 30: 10 reached, 50 and 150 not", 24, 30, {Ink::kGreen, Ink::kRed, Ink::kRed}},
      {"set 24 at 50: reached exactly", 24, 50, {Ink::kGreen, Ink::kGreen, Ink::kRed}},
      {"set 24 at 0: all white", 24, 0, {Ink::kWhite, Ink::kWhite, Ink::kWhite}},
      {"set 29 at 1: its one row reached", 29, 1, {Ink::kGreen, Ink::kNone}},
      {"set 0 at 999: every row reached",
       0,
       999,
       {Ink::kGreen, Ink::kGreen, Ink::kGreen, Ink::kGreen, Ink::kGreen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Overwrites what an earlier case left, as set 24 goes through 30, 50 and 0, and comes before
    // the opening.
    SetMedalCount(c.set, c.count);
    const std::vector<uint32_t> pixels = OpenAndDraw(c.set);
    for (size_t k = 0; k < c.rows.size(); ++k) {
      EXPECT_STREQ(InkName(ThresholdInk(pixels, static_cast<int>(k))), InkName(c.rows[k])) << "row " << k;
    }
    page_->Release();
    page_->Init();
    page_->Bind();
  }
}

}  // namespace
}  // namespace qv::test
