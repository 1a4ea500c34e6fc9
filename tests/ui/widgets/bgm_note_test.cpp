// The now-playing note drawn by the interface as the sound library's note
// state steps: its fade, its glyphs and colour, and nothing once faded out.
#include "ui/widgets/bgm_note.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "assets/text_table.h"
#include "graphics/null_renderer.h"
#include "graphics/text/font.h"
#include "graphics/text/text_draw.h"
#include "graphics/texture/texture.h"
#include "sound/stage_sound.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"

namespace {

// One entry for each call of the observer, which lets the test count draws as well as vertices.
std::vector<std::vector<Vertex2D>> g_noteBatches;
// Copies the vertices, so a batch can still be read after the draw that produced it has returned.
void CatchNote(const Vertex2D* v, int count) { g_noteBatches.emplace_back(v, v + count); }

// Font 0 with "A" and "B" on the null device; the note's label texts bound.
class BgmNoteDrawTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    InitTextState();
    g_noteBatches.clear();
    // From here on the text drawing reports its vertices to CatchNote; TearDown takes the observer
    // off again so that other tests do not add to the list.
    SetTextVertexObserver(CatchNote);
    static const uint8_t kChars[] = {' ', 'A', 'B'};
    static const uint8_t kWidths[] = {0, 32, 32, 32, 32, 8, 20, 24};
    ASSERT_TRUE(BuildFontTable(kChars, sizeof kChars, kWidths, 0, 0));
    ASSERT_EQ(GetFontTextureObject(0)->Create(64, 64, "font", false, 0, 1, 0), 1);
    // The two tables hold different letters, so the finished text shows that the label comes first
    // and the title second.
    names_ = qv::test::BuildTextTable({{HashName("BGM_NOTE"), "A"}});
    titles_ = qv::test::BuildTextTable({{HashName("SOUND_TITLE_01"), "B"}});
    ASSERT_TRUE(BindTextTable(kTextName, names_.data(), static_cast<int32_t>(names_.size())));
    ASSERT_TRUE(BindTextTable(kTextSound, titles_.data(), static_cast<int32_t>(titles_.size())));
  }
  void TearDown() override {
    const std::vector<uint8_t> empty = qv::test::BuildTextTable({});
    BindTextTable(kTextName, empty.data(), static_cast<int32_t>(empty.size()));
    BindTextTable(kTextSound, empty.data(), static_cast<int32_t>(empty.size()));
    SetTextVertexObserver(nullptr);
    ReleaseFonts();
    NullRendererTest::TearDown();
  }

  // The bytes of the bound tables, kept here for the whole test.
  std::vector<uint8_t> names_, titles_;
};

}  // namespace

TEST_F(BgmNoteDrawTest, TheNoteFadesInHoldsThreeSecondsAndFadesOutInWhite) {
  MakeBgmNote("002_WorldMap");
  ResetBgmNote();
  // The text is still there after the reset: "A" from the label and "B" from the title.
  EXPECT_STREQ(GetBgmNoteText(), "AB");
  std::vector<float> alphas;
  // The limit is well above the expected 221 frames, so a note that never ends fails the length
  // check instead of hanging.
  for (int frame = 0; frame < 400; ++frame) {
    g_noteBatches.clear();
    DrawBgmNote();
    if (g_noteBatches.empty()) break;
    ASSERT_EQ(g_noteBatches.size(), 1u) << "drawn without a shadow";
    // Four vertices for each glyph. A shadow would have come as a second batch.
    ASSERT_EQ(g_noteBatches[0].size(), 8u) << "two glyphs";
    const Vertex2D& v = g_noteBatches[0][0];
    EXPECT_EQ(v.r, 1.0f);
    EXPECT_EQ(v.b, 1.0f);
    alphas.push_back(v.a);
  }
  ASSERT_FALSE(alphas.empty());
  // The fade rises by 1/20 a frame and the first draw already shows one step, so frame 10 has 11 /
  // 20 = 0.55.
  EXPECT_NEAR(alphas[0], 0.05f, 1e-6);
  EXPECT_NEAR(alphas[10], 0.55f, 1e-5);
  // 20 frames in, 90 units (180 frames at 60 per second) at full, 20 out.
  int full = 0;
  // Counts the frames at exactly 1, so the alpha has to settle there and not merely come close.
  for (float a : alphas) full += a == 1.0f ? 1 : 0;
  EXPECT_NEAR(full, 181, 2);
  EXPECT_NEAR(static_cast<int>(alphas.size()), 20 + 181 + 20, 3);
  EXPECT_LT(alphas.back(), 0.1f);
  EXPECT_STREQ(GetBgmNoteText(), "") << "emptied once faded out";
  // Drawing a finished note adds nothing; the list is emptied first so that only this call counts.
  g_noteBatches.clear();
  DrawBgmNote();
  EXPECT_TRUE(g_noteBatches.empty());
}
