// The save and load window bound by the common UI holder and drawn on the
// GL device (headless), read back: its veil over a known background, the
// veil switched off and on again, and the row titles at their nodes.
#include <gtest/gtest.h>

#include <vector>

#include "assets/text_table.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "graphics/text/font.h"
#include "menu/save_load_win.h"
#include "support/common_win_writer.h"
#include "support/message_win_writer.h"
#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace {

constexpr int kFontBlendMode = 11;
constexpr uint8_t kBackR = 200, kBackG = 100, kBackB = 50;

bool IsInk(uint32_t argb) {
  return qv::test::Channel(argb, 16) > 200 && qv::test::Channel(argb, 8) > 200 &&
         qv::test::Channel(argb, 0) > 200;
}

class SaveLoadWinGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    InitTextTables();
    // Built as the program builds it at start-up.
    CSaveLoadWin::Construct();
    SetSaveLoadWinHooks(MenuSaveLoadWinHooks());
    // The holder's Init ran before the hooks: the window's own now.
    GetSaveLoadWin()->Init();
    std::vector<qv::test::UiRigLayout> layouts = qv::test::CommonWinLayouts();
    for (qv::test::UiRigLayout& l : qv::test::MessageWinLayouts()) layouts.push_back(std::move(l));
    ASSERT_NO_FATAL_FAILURE(LoadCommonUiPackage(qv::test::BuildUiRigPackage(layouts)));
    GetCommonUi()->Bind();
    GetCommonUi()->Move();
    font_ = qv::test::TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(qv::test::kTestFontChars), 6,
                               qv::test::kTestFontWidthTable.data(), 0, kFontBlendMode));
    for (SaveSlotRow& r : records_) {
      ClearSaveSlotRow(&r);
      std::snprintf(r.date, sizeof r.date, "A");
    }
  }

  void TearDown() override {
    ReleaseFonts();
    GetCommonUi()->Release();
    SetSaveLoadWinHooks(nullptr);
    CSaveLoadWin::Destroy();
    ReleaseTextTables();
    StopUi();
  }

  // Opens for loading and steps the holder until the list loops.
  void Open() {
    CSaveLoadWin* win = GetSaveLoadWin();
    ASSERT_TRUE(win->OpenLoad(records_, kSaveSlotCount));
    for (int n = 0; n < 100 && win->GetState() != CSaveLoadWin::kSelect; ++n) {
      GetCommonUi()->Update(1.0f);
      GetCommonUi()->Move();
    }
    ASSERT_EQ(win->GetState(), CSaveLoadWin::kSelect);
    GetCommonUi()->Move();
  }

  // The background over the whole screen, then the window.
  std::vector<uint32_t> Frame() {
    BeginModelFrame(kBackground);
    SetShaderKind(0);
    SetBlendMode(1);
    const SpriteRect back{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, kBackR / 255.0f, kBackG / 255.0f, kBackB / 255.0f,
                          1.0f};
    DrawSprite(&back, 0.0f);
    SetShaderKind(3);
    GetSaveLoadWinHooks().draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  bool RowHasInk(const std::vector<uint32_t>& pixels, int y) const {
    for (int x = 0; x < kWidth; ++x) {
      if (IsInk(At(pixels, x, y))) return true;
    }
    return false;
  }

  std::vector<uint8_t> font_;
  SaveSlotRow records_[kSaveSlotCount];
};

}  // namespace

TEST_F(SaveLoadWinGlTest, TheVeilDarkensTheScreenUntilSwitchedOffAndEveryOpeningBringsItBack) {
  // A corner clear of every widget.
  const int x = 20, y = 520;
  std::vector<uint32_t> pixels = Frame();
  ASSERT_EQ(At(pixels, x, y), 0xFF000000u | kBackR << 16 | kBackG << 8 | kBackB) << "closed: nothing drawn";

  ASSERT_NO_FATAL_FAILURE(Open());
  pixels = Frame();
  const uint8_t want[3] = {kBackR, kBackG, kBackB};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(qv::test::Channel(At(pixels, x, y), 16 - 8 * c), want[c] * 0.4, 2) << "channel " << c;
  }

  GetSaveLoadWinHooks().set_dim_background(false);
  pixels = Frame();
  EXPECT_EQ(At(pixels, x, y), 0xFF000000u | kBackR << 16 | kBackG << 8 | kBackB) << "no veil";

  // Closed and opened again: the veil is back.
  CSaveLoadWin* win = GetSaveLoadWin();
  win->Release();
  win->Init();
  win->Bind();
  ASSERT_NO_FATAL_FAILURE(Open());
  pixels = Frame();
  EXPECT_NEAR(qv::test::Channel(At(pixels, x, y), 16), kBackR * 0.4, 2);
}

TEST_F(SaveLoadWinGlTest, TheVisibleRowsTitlesStandAtTheirNodesRaisedByTheList) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::vector<uint32_t> pixels = Frame();
  // Row k's glyphs are centred on its node 85 higher: ink on that line and
  // only right of the node (the text starts there); none past the ten.
  for (int k = 0; k < CSaveLoadWin::kVisibleRows; ++k) {
    SCOPED_TRACE(testing::Message() << "row " << k);
    const qv::test::CommonPoint node = qv::test::CommonSaveLoadTextNode(k);
    const int row_y = static_cast<int>(272.0f - (node.y + CSaveLoadWin::kListRaise));
    EXPECT_TRUE(RowHasInk(pixels, row_y));
    for (int x = 0; x < static_cast<int>(480.0f + node.x); ++x) {
      ASSERT_FALSE(IsInk(At(pixels, x, row_y))) << "ink left of the node at " << x;
    }
  }
  const qv::test::CommonPoint last = qv::test::CommonSaveLoadTextNode(CSaveLoadWin::kVisibleRows - 1);
  const int below =
      static_cast<int>(272.0f - (last.y + CSaveLoadWin::kListRaise - qv::test::kCommonSaveLoadTextStep));
  EXPECT_FALSE(RowHasInk(pixels, below)) << "an eleventh row";
  const qv::test::CommonPoint first = qv::test::CommonSaveLoadTextNode(0);
  const int above = static_cast<int>(272.0f - (first.y + CSaveLoadWin::kListRaise + 20.0f));
  EXPECT_FALSE(RowHasInk(pixels, above)) << "above the first row";
}
