// The text calls over the font layer: counting and copying visible
// characters over markup, and the segments, pens and colours of texts with
// colour markup, caught at the screen-vertex drawer on the null device.
#include "graphics/text/text_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/null_renderer.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"

namespace {

std::vector<std::vector<Vertex2D>> g_batches;
void Catch(const Vertex2D* v, int count) { g_batches.emplace_back(v, v + count); }

// Space, A, B, one wide character, i; advances 8, 20, 24, 10; cells 32.
const uint8_t kCharList[] = {' ', 'A', 'B', 0x82, 0xA0, 'i'};
const uint8_t kWidths[] = {0, 32, 32, 32, 32, 8, 20, 24, 10};
constexpr float kS = 0.4f;

class TextDrawTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    InitTextState();
    g_batches.clear();
    SetTextVertexObserver(Catch);
    ASSERT_TRUE(BuildFontTable(kCharList, sizeof kCharList, kWidths, 0, 0));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    SelectFont(0);
  }
  void TearDown() override {
    SetTextVertexObserver(nullptr);
    ReleaseFonts();
    NullRendererTest::TearDown();
  }
};

TEST(TextCharsTest, CountTextCharsSkipsMarkupAndControlBytes) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {
      {"", 0},
      {"\x07"
       "cFF0000FF\x82\xA0\x82\xA1",
       2},
      {"AB\nC", 3},
      {"A\x07rB\x07xC", 4},  // 0x07 before any other byte is dropped alone
      {"\xDF\xE0\x40", 2},
      {"A\x07"
       "cFF",
       1},           // markup cut short by the end
      {"A\x82", 2},  // lead byte at the end
      {"\x01\x02", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountTextChars(c.text), c.count) << c.text;
  EXPECT_EQ(CountTextChars(nullptr), 0);
}

TEST(TextCharsTest, CopyTextCharsTakesCountAfterSkipWithMarkupWhole) {
  struct Case {
    const char* source;
    int count, skip;
    const char* copied;
    int result;
  } cases[] = {
      {"abcde", 3, 2, "cde", 3},
      {"abcde", 10, 0, "abcde", 5},
      {"ab\x82\xA0"
       "c",
       2, 1, "b\x82\xA0", 2},
      {"a\x07"
       "c11223344b\x07rc",
       3, 0,
       "a\x07"
       "c11223344b\x07rc",
       3},
      {"a\x07"
       "c11223344b",
       1, 1,
       "\x07"
       "c11223344b",
       1},  // markup after the skip is copied
      {"a\nb", 2, 0, "a\nb", 2},
      {"a\x07"
       "c1",
       5, 0,
       "a\x07"
       "c1",
       1},  // cut-short markup, copied up to the zero
      {"a\x82", 5, 0, "a\x82", 2},
      {"abc", 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(CopyTextChars(out, c.source, c.count, c.skip), c.result) << c.source;
    EXPECT_STREQ(out, c.copied) << c.source;
  }
}

TEST_F(TextDrawTest, PlainTextIsOneDrawAtThePen) {
  DrawColourMarkupText("AB", 100, 50, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 1u);  // no shadow
  ASSERT_EQ(g_batches[0].size(), 8u);
  EXPECT_FLOAT_EQ(g_batches[0][0].x, (100 - 6 * kS) / 960);
  EXPECT_FLOAT_EQ(g_batches[0][0].y, 50.0f / 544);
}

TEST_F(TextDrawTest, ColourMarkupContinuesTheLineInTheNewColourAndRestores) {
  DrawColourMarkupText(
      "A\x07"
      "cFF000080B\x07rA\x07"
      "cxy",
      100, 50, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  ASSERT_EQ(g_batches.size(), 3u);
  EXPECT_FLOAT_EQ(g_batches[0][0].r, 0.5f);
  // B right after the width of A, red with 0x80/255 of the call's alpha.
  const float b_x = static_cast<float>(static_cast<int>(100 + 20 * kS));
  EXPECT_FLOAT_EQ(g_batches[1][0].x, (b_x - 4 * kS) / 960);
  EXPECT_FLOAT_EQ(g_batches[1][0].r, 1.0f);
  EXPECT_FLOAT_EQ(g_batches[1][0].g, 0.0f);
  EXPECT_FLOAT_EQ(g_batches[1][0].a, 0x80 / 255.0f * 0.5f);
  // "r" brings back the call's colour.
  EXPECT_FLOAT_EQ(g_batches[2][0].r, 0.5f);
  EXPECT_FLOAT_EQ(g_batches[2][0].a, 0.5f);
}

TEST_F(TextDrawTest, NewlinesStartLinesAtXOneLineStepDown) {
  DrawColourMarkupText("A\nB", 100, 50, 1, 1, 1, 1, 1, 2, 0, kKeepSpacing, 4.0f);
  ASSERT_EQ(g_batches.size(), 2u);
  EXPECT_FLOAT_EQ(g_batches[1][0].x, (100 - 4 * kS) / 960);
  EXPECT_FLOAT_EQ(g_batches[1][0].y, (50 + (32 + 4) * 2.0f) / 544);
}

TEST_F(TextDrawTest, BacklogStepsOverMarkupAndKeepsTheColour) {
  DrawBacklogText(
      "A\x07"
      "cFF0000FFB\x07rA",
      100, 50, 0.25f, 0.5f, 0.75f, 1, 1, 1, 0, 0, 0, 0, 3.0f, 2.0f);
  size_t vertices = 0;
  for (const auto& batch : g_batches) {
    vertices += batch.size();
    EXPECT_FLOAT_EQ(batch[0].r, 0.25f);
    EXPECT_FLOAT_EQ(batch[0].b, 0.75f);
  }
  EXPECT_EQ(vertices, 3u * 4);  // three glyphs, none for the markup bytes
  EXPECT_FLOAT_EQ(GetLineSpacing(), 2.0f);
}

TEST_F(TextDrawTest, EmptyTextsDrawNothingAndLongSegmentsAreCut) {
  DrawColourMarkupText(nullptr, 100, 50, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  DrawColourMarkupText("", 100, 50, 1, 1, 1, 1, 1, 1, 0, kKeepSpacing, kKeepSpacing);
  DrawBacklogText("\x07", 100, 50, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, kKeepSpacing, kKeepSpacing);
  EXPECT_TRUE(g_batches.empty());
  EXPECT_FLOAT_EQ(MeasureTextWidth("AB", 2.0f), 44 * kS * 2.0f);
  const std::string long_line(300, 'A');
  DrawColourMarkupText(long_line.c_str(), 0, 50, 1, 1, 1, 1, 0.1f, 1, 0, kKeepSpacing, kKeepSpacing);
  size_t vertices = 0;
  for (const auto& batch : g_batches) vertices += batch.size();
  EXPECT_EQ(vertices, 255u * 4);
}

}  // namespace
