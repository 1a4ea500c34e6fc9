// A line of text with an icon drawn on the GL device (headless) from a font
// made here, read back: each glyph and the icon must land in its own cell of
// the layout, in its own colour.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"
#include "support/headless_engine.h"
#include "support/image_files.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Sized first: GCC 12's optimiser warns wrongly about growing it by
  // inserting a list.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
  }
  return rgba;
}

// A 64 x 64 page of 4 x 4 cells: cell 1 opaque red, cell 2 opaque green, the
// rest transparent.
std::vector<uint8_t> FontPage() {
  std::vector<uint8_t> rgba(64 * 64 * 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 12; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
      p[x < 8 ? 0 : 1] = 255;
      p[3] = 255;
    }
  }
  return rgba;
}

class FontGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    InitTextState();
    font_pack_ = qv::test::MakeTexturePack({qv::test::MakePng(64, 64, FontPage())});
    std::vector<std::vector<uint8_t>> icons;
    for (int i = 0; i < 5; ++i) icons.push_back(qv::test::MakePng(2, 2, Solid(2, 2, 255, 0, 255)));
    icons.push_back(qv::test::MakePng(2, 2, Solid(2, 2, 255, 255, 0)));
    button_pack_ = qv::test::MakeTexturePack(icons);
    ASSERT_TRUE(LoadFontTexture(font_pack_.data(), static_cast<uint32_t>(font_pack_.size()), 0));
    ASSERT_TRUE(LoadButtonTexture(button_pack_.data(), static_cast<uint32_t>(button_pack_.size())));
    CTexture* page = GetFontTextureObject(0);
    page->SetMinFilter(0, 1);
    page->SetMagFilter(0, 1);
    const uint8_t list[] = {' ', 'A', 'B'};
    // Cells 64 x 64, line height 64, wide advance 64; every advance 64.
    const uint8_t widths[] = {0, 64, 64, 64, 64, 64, 64, 64};
    ASSERT_TRUE(BuildFontTable(list, sizeof list, widths, 0, kSpriteTextured));
  }
  void TearDown() override {
    ReleaseFonts();
    engine_.Stop();
  }

  std::vector<uint8_t> font_pack_, button_pack_;
};

TEST_F(FontGlTest, GlyphsAndIconLandInTheirCellsAndTheShadowUnderneath) {
  BeginClearedFrame(0xFF0000FFu);  // opaque blue
  SelectFont(0);
  // Scales 2.5 and 2 map one texel to one unit: A over 100..164, the icon
  // over 164..228, B over 228..292, all from y 100 to 164.
  DrawTextBox("A<b05B", kTextNoShadow, 100, 100, 1, 1, 1, 1, 2.5f, 2.0f, 0.5f, kKeepSpacing, kKeepSpacing);
  EXPECT_EQ(GetSelectedFont(), 0);
  // A shadowed A at (100, 300): black copy over 102..166 x 302..366.
  DrawTextBox("A", 0, 100, 300, 1, 1, 1, 1, 2.5f, 2.0f, 0.5f, kKeepSpacing, kKeepSpacing);

  const std::vector<uint32_t> pixels = ReadTarget();
  const PixelPoint points[] = {
      {"A", 132, 132, 0xFFFF0000u},
      {"icon 5", 196, 132, 0xFFFFFF00u},
      {"B", 260, 132, 0xFF00FF00u},
      {"after B", 320, 132, 0xFF0000FFu},
      {"left of A", 90, 132, 0xFF0000FFu},
      {"below the line", 132, 180, 0xFF0000FFu},
      {"shadowed A", 132, 332, 0xFFFF0000u},
      {"shadow", 165, 365, 0xFF000000u},
      {"beyond the shadow", 170, 370, 0xFF0000FFu},
  };
  for (const auto& p : points) EXPECT_EQ(At(pixels, p.x, p.y), p.argb) << p.what;
  EndFrameTarget();
}

}  // namespace
