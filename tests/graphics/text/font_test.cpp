// Font tables, decoding, measuring and the layout of text boxes on the null
// device: the glyph quads handed to the screen-vertex drawer are caught and
// checked against positions worked out by hand.
#include "graphics/text/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/null_renderer.h"
#include "graphics/texture/texture.h"

namespace {

std::vector<std::vector<Vertex2D>> g_batches;
void Catch(const Vertex2D* v, int count) { g_batches.emplace_back(v, v + count); }

// Space, "A", "B", one wide character (0x82A0) and "i", in cell order.
const uint8_t kCharList[] = {' ', 'A', 'B', 0x82, 0xA0, 'i'};
// Shared numbering, cell 32 x 32, line height 32, wide advance 32; advances
// of space, A, B, i.
const uint8_t kWidths[] = {0, 32, 32, 32, 32, 8, 20, 24, 10};

constexpr float kS = 0.4f, kT = 0.5f;

class FontTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    InitTextState();
    g_batches.clear();
    SetTextVertexObserver(Catch);
  }
  void TearDown() override {
    SetTextVertexObserver(nullptr);
    ReleaseFonts();
    NullRendererTest::TearDown();
  }
  void LoadProportional(const uint8_t* widths = kWidths) {
    ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, widths, 0, 11));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 2, 0), 1);
    SelectFont(0);
  }
};

TEST_F(FontTest, BuildFontTableNumbersCellsSharedAndSeparately) {
  EXPECT_FALSE(BuildFontTable(nullptr, 4, kWidths, 0, 11));
  LoadProportional();
  const FontTable* f = GetFontTable(0);
  EXPECT_EQ(f->proportional, 1);
  EXPECT_EQ(f->cell_width, 32);
  EXPECT_EQ(GetNarrowGlyphCell('A'), 1);
  EXPECT_EQ(GetNarrowGlyphCell('B'), 2);
  EXPECT_EQ(GetWideGlyphCell(0x82A0), 3);
  EXPECT_EQ(GetNarrowGlyphCell('i'), 4);
  EXPECT_EQ(GetNarrowGlyphWidth('B'), 24);
  EXPECT_EQ(GetNarrowGlyphWidth('Z'), 8);  // no glyph: the space's advance
  EXPECT_EQ(GetNarrowGlyphCell('Z'), 0);
  EXPECT_EQ(GetNarrowGlyphCell(0x01), 0);

  const uint8_t separate[] = {1, 32, 32, 32, 32, 8, 20, 24, 10};
  ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, separate, 1, 3));
  SelectFont(1);
  EXPECT_EQ(GetNarrowGlyphCell('i'), 3);
  EXPECT_EQ(GetWideGlyphCell(0x82A0), 256);  // first wide glyph, page 1
  EXPECT_EQ(GetWideGlyphCell(0x82A1), 256);  // missing-wide cell 0, plus 256
  SelectFont(7);
  EXPECT_EQ(GetSelectedFont(), 1);
}

TEST_F(FontTest, WithoutWidthTableTheDefaultsApply) {
  ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, nullptr, 0, 0));
  const FontTable* f = GetFontTable(0);
  EXPECT_EQ(f->cell_width, 64);
  EXPECT_EQ(f->cell_height, 64);
  EXPECT_EQ(f->wide_advance, 32);
  EXPECT_EQ(f->line_height, 32);
  EXPECT_EQ(GetNarrowGlyphWidth('A'), 16);
}

TEST_F(FontTest, DecodeTextCharKindsCellsAndLengths) {
  LoadProportional();
  struct Case {
    const char* text;
    int kind, cell, length;
  } cases[] = {
      {"\\n", kTextEscapedBreak, 0, 2},
      {"\\x", kTextNarrowGlyph, 0, 1},  // a backslash without n is a character
      {"<b05", kTextIcon, 0, 4},
      {"<b", kTextIcon, 0, 2},  // cut short: never past the zero
      {"<b0", kTextIcon, 0, 3},
      {"\x82\xA0", kTextWideGlyph, 3, 2},
      {"\x81\x40", kTextWideSpace, 0, 2},
      {"\x82", kTextWideGlyph, 0, 1},  // lead byte at the end
      {"\n", kTextNewline, 0, 1},
      {" ", kTextNarrowSpace, 0, 1},
      {"B", kTextNarrowGlyph, 2, 1},
      {"\x01", kTextNarrowGlyph, 0, 1},
  };
  for (const Case& c : cases) {
    const DecodedTextChar d = DecodeTextChar(c.text);
    EXPECT_EQ(d.kind, c.kind) << c.text;
    EXPECT_EQ(d.cell, c.cell) << c.text;
    EXPECT_EQ(d.length, c.length) << c.text;
  }
}

TEST_F(FontTest, MonospaceFontDrawsNarrowCharactersWithFullWidthGlyphs) {
  // Full-width A (0x8260), a (0x8281), "!" (0x8149), "~" (0x8160).
  const uint8_t list[] = {0x82, 0x60, 0x82, 0x81, 0x81, 0x49, 0x81, 0x60};
  ASSERT_TRUE(BuildFontTable(list, sizeof list, nullptr, 0, 0));
  EXPECT_EQ(GetFontTable(0)->proportional, 0);
  struct Case {
    const char* text;
    int kind, cell;
  } cases[] = {
      {"A", kTextNarrowGlyph, 0}, {"a", kTextNarrowGlyph, 1}, {"!", kTextNarrowGlyph, 2},
      {"~", kTextNarrowGlyph, 3}, {" ", kTextNarrowSpace, 0}, {"\x01", kTextNarrowSpace, 0},
  };
  for (const Case& c : cases) {
    const DecodedTextChar d = DecodeTextChar(c.text);
    EXPECT_EQ(d.kind, c.kind) << c.text;
    EXPECT_EQ(d.cell, c.cell) << c.text;
  }
  // The icon markup measures as four full-width characters here.
  float widths[kMaxTextLines];
  float height = 0;
  EXPECT_EQ(MeasureText("<b05", widths, &height, 1.0f, 1.0f), 1);
  EXPECT_FLOAT_EQ(widths[0], 4 * 32 * kS);
}

TEST_F(FontTest, MeasureTextCountsLinesWidthsAndHeight) {
  LoadProportional();
  struct Case {
    const char* text;
    int lines;
    float width0, width1;
  } cases[] = {
      {"", 0, 0, 0},
      {"\n\\n\n", 0, 0, 0},
      {"A\n", 1, 20 * kS, 0},
      {"A\\nB", 2, 20 * kS, 24 * kS},
      {"A\\xB", 1, (20 + 8 + 8 + 24) * kS, 0},  // backslash and x have no glyph
      {"<b05", 1, 64 * kS, 0},
      {"<b", 1, 64 * kS, 0},
      {"A\x82\xA0i", 1, (20 + 32 + 10) * kS, 0},
      {"A\x82", 1, (20 + 32) * kS, 0},
      {"A\n\nB", 3, 20 * kS, 0},
  };
  for (const Case& c : cases) {
    float widths[kMaxTextLines];
    float height = -1;
    EXPECT_EQ(MeasureText(c.text, widths, &height, 1.0f, 1.0f), c.lines) << c.text;
    EXPECT_FLOAT_EQ(widths[0], c.width0) << c.text;
    EXPECT_FLOAT_EQ(widths[1], c.width1) << c.text;
    EXPECT_FLOAT_EQ(height, c.lines * 32 * kT) << c.text;
  }
  float height = 0;
  EXPECT_EQ(MeasureText(nullptr, nullptr, &height, 1, 1), 0);
  // More lines than the layout holds are cut at its bound.
  std::string many;
  for (int i = 0; i < 70; ++i) many += "A\n";
  EXPECT_EQ(MeasureText(many.c_str(), nullptr, &height, 1, 1), kMaxTextLines);

  int longest = 0, breaks = 0;
  MeasureTextLines("AB\\nA\x82\xA0i\n", &longest, &breaks);
  EXPECT_EQ(longest, 3);
  EXPECT_EQ(breaks, 2);
}

TEST_F(FontTest, SkipToLineEndStopsAtBreaksAndStepsOverWideCharacters) {
  // The backslash is the trail byte of a wide character: no break.
  const char text[] = "A\x82\\nB\nC";
  EXPECT_EQ(SkipToLineEnd(text), text + 5);
  const char plain[] = "AB\nC";
  EXPECT_EQ(SkipToLineEnd(plain), plain + 2);
  const char cut[] = "A\x82";
  EXPECT_EQ(SkipToLineEnd(cut), cut + 2);
}

TEST_F(FontTest, GlyphsOfALineArePlacedByPenAndAdvance) {
  LoadProportional();
  DrawTextBox("AB", kTextNoShadow, 100, 50, 1, 0.5f, 0.25f, 0.75f, 1, 1, 0.5f, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 1u);
  const std::vector<Vertex2D>& v = g_batches[0];
  ASSERT_EQ(v.size(), 8u);
  // A: pen 0, advance 20, a 32-texel cell centred on the advance.
  EXPECT_FLOAT_EQ(v[0].x, (100 + -6 * kS) / 960);
  EXPECT_FLOAT_EQ(v[1].x, (100 + 26 * kS) / 960);
  EXPECT_FLOAT_EQ(v[0].y, 50.0f / 544);
  EXPECT_FLOAT_EQ(v[2].y, (50 + 32 * kT) / 544);
  EXPECT_FLOAT_EQ(v[0].u, 1.0f / 16);
  EXPECT_FLOAT_EQ(v[3].u, 2.0f / 16);
  EXPECT_FLOAT_EQ(v[3].v, 1.0f / 16);
  EXPECT_FLOAT_EQ(v[0].z, 0.5f);
  EXPECT_FLOAT_EQ(v[0].g, 0.5f);
  EXPECT_FLOAT_EQ(v[0].a, 0.75f);
  // B: pen 20, advance 24.
  EXPECT_FLOAT_EQ(v[4].x, (100 + 16 * kS) / 960);
  EXPECT_FLOAT_EQ(v[4].u, 2.0f / 16);
}

TEST_F(FontTest, ShadowIsABlackCopyOffsetByTwoWithTheTextAlpha) {
  LoadProportional();
  DrawTextBox("A", 0, 100, 50, 1, 1, 1, 0.5f, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 2u);
  EXPECT_FLOAT_EQ(g_batches[0][0].x, (102 + -6 * kS) / 960);
  EXPECT_FLOAT_EQ(g_batches[0][0].y, 52.0f / 544);
  EXPECT_FLOAT_EQ(g_batches[0][0].r, 0);
  EXPECT_FLOAT_EQ(g_batches[0][0].a, 0.5f);
  EXPECT_FLOAT_EQ(g_batches[1][0].x, (100 + -6 * kS) / 960);
  EXPECT_FLOAT_EQ(g_batches[1][0].r, 1);

  // The Ex box shadows in the state's shadow colour.
  g_batches.clear();
  DrawTextBoxEx("A", 0, 100, 50, 1, 1, 1, 1, 1, 1, 0, 0.25f, 0.5f, 0.75f);
  ASSERT_EQ(g_batches.size(), 2u);
  EXPECT_FLOAT_EQ(g_batches[0][0].g, 0.5f);
  EXPECT_FLOAT_EQ(g_batches[0][0].b, 0.75f);
}

TEST_F(FontTest, AlignmentPlacesEveryLine) {
  LoadProportional();
  struct Case {
    uint32_t flags;
    float x0, x1, y;  // the left of A on line 0 and line 1 before the cell's centring, top
  } cases[] = {
      {1, 200 - 20 * kS, 200 - 24 * kS, 100},  // right edge at x
      {2, 200 - 10 * kS, 200 - 12 * kS, 100},  // centred on x
      {3 | (1u << 2), 0, 0, 100 - 64 * kT},    // alignment 3: x = 0; bottom
      {(2u << 2), 200, 200, 100 - 32 * kT},    // left; middle
      {0, 200, 200, 100},
  };
  for (const Case& c : cases) {
    g_batches.clear();
    DrawTextBox("A\nB", c.flags | kTextNoShadow, 200, 100, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
    ASSERT_EQ(g_batches.size(), 2u) << c.flags;
    const float x0 = static_cast<float>(static_cast<int>(c.x0)),
                x1 = static_cast<float>(static_cast<int>(c.x1));
    const float y = static_cast<float>(static_cast<int>(c.y));
    EXPECT_FLOAT_EQ(g_batches[0][0].x, (x0 - 6 * kS) / 960) << c.flags;
    EXPECT_FLOAT_EQ(g_batches[1][0].x, (x1 - 4 * kS) / 960) << c.flags;
    EXPECT_FLOAT_EQ(g_batches[0][0].y, y / 544) << c.flags;
    EXPECT_FLOAT_EQ(g_batches[1][0].y, (y + 32 * kT) / 544) << c.flags;
  }
}

TEST_F(FontTest, ClippingEndsTheTextSkipsLinesAndDropsGlyphs) {
  LoadProportional();
  // Top below the screen: nothing.
  DrawTextBox("AB", kTextNoShadow, 100, 600, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(g_batches.empty());
  // Line 0 above the screen is skipped, line 1 drawn.
  DrawTextBox("AB\nB", kTextNoShadow, 100, -20, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 1u);
  EXPECT_EQ(g_batches[0].size(), 4u);
  // Past the right edge: the rest of the line goes, the next line stays.
  g_batches.clear();
  DrawTextBox("AAAA\nB", kTextNoShadow, 955, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 2u);
  EXPECT_EQ(g_batches[0].size(), 4u);  // the first A starts on screen
  // Left of the screen: dropped one by one.
  g_batches.clear();
  DrawTextBox("AAAAA", kTextNoShadow, -20, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 1u);
  EXPECT_EQ(g_batches[0].size(), 12u);  // A at pen 0 and 20 end left of 0
}

TEST_F(FontTest, GlyphsOnSeveralPagesDrawAsBatchesInPageOrder) {
  const uint8_t separate[] = {1, 32, 32, 32, 32, 8, 20, 24, 10};
  ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, separate, 0, 0));
  ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 2, 0), 1);
  SelectFont(0);
  DrawTextBox(
      "\x82\xA0"
      "A\n\x82\xA0",
      kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 3u);
  EXPECT_FLOAT_EQ(g_batches[0][0].u, 1.0f / 16);  // A, page 0, cell 1
  EXPECT_FLOAT_EQ(g_batches[1][0].u, 0.0f);       // wide, page 1, cell 0
  EXPECT_FLOAT_EQ(g_batches[2][0].u, 0.0f);
}

TEST_F(FontTest, LinesPastSixtyFourAndGlyphsPastSixteenPagesAreCut) {
  LoadProportional();
  // Seventy short lines, all on the screen at this scale: the layout keeps
  // one origin per line for 64 lines and stops there.
  std::string lines;
  for (int i = 0; i < 70; ++i) lines += "A\n";
  DrawTextBox(lines.c_str(), kTextNoShadow, 100, 0, 1, 1, 1, 1, 1, 0.1f, 0, kKeepSpacing, kKeepSpacing);
  size_t glyphs = 0;
  for (const auto& batch : g_batches) glyphs += batch.size() / 4;
  EXPECT_EQ(glyphs, 64u);
  ReleaseFonts();

  // 4097 wide characters in shared numbering: the last one's cell is 4096,
  // on a 17th page, which a font cannot have: it is dropped, the one on the
  // 16th page is drawn.
  std::vector<uint8_t> list;
  for (int lead = 0x89; lead <= 0x9F && list.size() < 2 * 4097; ++lead) {
    for (int trail = 0x40; trail <= 0xFC && list.size() < 2 * 4097; ++trail) {
      if (trail == 0x7F) continue;
      list.push_back(static_cast<uint8_t>(lead));
      list.push_back(static_cast<uint8_t>(trail));
    }
  }
  ASSERT_TRUE(BuildFontTable(list.data(), static_cast<int>(list.size()), nullptr, 0, 0));
  ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 2, 0), 1);
  SelectFont(0);
  g_batches.clear();
  const std::string both = std::string(reinterpret_cast<const char*>(&list[2 * 4095]), 2) +
                           std::string(reinterpret_cast<const char*>(&list[2 * 4096]), 2);
  DrawTextBox(both.c_str(), kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 1u);
  EXPECT_EQ(g_batches[0].size(), 4u);
  EXPECT_FLOAT_EQ(g_batches[0][0].u, 15.0f / 16);  // cell 4095: column 15 of page 15
}

TEST_F(FontTest, IconMarkupOffsetsTheFollowingGlyphsAndSelectsFontZero) {
  LoadProportional();
  ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, kWidths, 1, 0));
  ASSERT_EQ(GetFontTextureObject(1)->Create(64, 64, "font1", false, 0, 1, 0), 1);
  SelectFont(1);
  DrawTextBox("A<b05B", kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 2u);  // A flushed before the icon, B after
  EXPECT_FLOAT_EQ(g_batches[1][0].x, (static_cast<int>(100 + 64 * kS) + 16 * kS) / 960);
  EXPECT_EQ(GetSelectedFont(), 0);
  // Cut-short markup never reads past the zero.
  g_batches.clear();
  DrawTextBox("A<b", kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  DrawTextBox("A<b0", kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  DrawTextBox("A\x82", kTextNoShadow, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_EQ(g_batches.size(), 3u);
}

TEST_F(FontTest, EmptyTextsDrawNothingAndSpacingsAreRestored) {
  LoadProportional();
  SetTextDrawParams(3.0f, 4.0f);
  SetTextDrawParams(kKeepSpacing, 5.0f);
  EXPECT_FLOAT_EQ(GetCharSpacing(), 3.0f);
  EXPECT_FLOAT_EQ(GetLineSpacing(), 5.0f);
  for (const char* text : {"", "\n", "\\n\\n"}) {
    DrawTextBox(text, 1, 100, 10, 1, 1, 1, 1, 1, 1, 0, 9.0f, 9.0f);
    DrawTextBox(text, 0, 100, 10, 1, 1, 1, 1, 1, 1, 0, 9.0f, 9.0f);
  }
  DrawTextBox(nullptr, 0, 100, 10, 1, 1, 1, 1, 1, 1, 0, 9.0f, 9.0f);
  EXPECT_TRUE(g_batches.empty());
  EXPECT_FLOAT_EQ(GetCharSpacing(), 3.0f);
  EXPECT_FLOAT_EQ(GetLineSpacing(), 5.0f);
  // More than 64 lines stop at the bound.
  std::string many;
  for (int i = 0; i < 70; ++i) many += "A\n";
  DrawTextBox(many.c_str(), kTextNoShadow, 0, -2000, 1, 1, 1, 1, 1, 1, 0, 0, -31.5f);
}

TEST_F(FontTest, NothingIsDrawnWhileTheFontHasNoTextures) {
  ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, kWidths, 0, 0));
  DrawTextBox("AB", 0, 100, 10, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(g_batches.empty());
}

}  // namespace

namespace {

TEST_F(FontTest, StartUpStateAndExIconsThirteenAndFourteenKeepTheirSize) {
  EXPECT_FLOAT_EQ(GetCharSpacing(), -1.0f);
  EXPECT_FLOAT_EQ(GetLineSpacing(), 0.0f);
  EXPECT_EQ(GetSelectedFont(), 0);
  LoadProportional();
  // At s = 0.2 icon 13 advances 64 units plus the spacing (-1) x s; icon 5
  // advances (64 - 1) x s.
  struct Case {
    const char* text;
    float origin;
  } cases[] = {
      {"<b13A", 100 + 64 - 0.2f},
      {"<b14A", 100 + 64 - 0.2f},
      {"<b05A", 100 + 63 * 0.2f},
  };
  for (const Case& c : cases) {
    g_batches.clear();
    DrawTextBoxEx(c.text, kTextNoShadow, 100, 10, 1, 1, 1, 1, 0.5f, 1, 0, 0, 0, 0);
    ASSERT_EQ(g_batches.size(), 1u) << c.text;
    const float origin = static_cast<float>(static_cast<int>(c.origin));
    EXPECT_FLOAT_EQ(g_batches[0][0].x, (origin - 6 * 0.2f) / 960) << c.text;
  }
}

}  // namespace
