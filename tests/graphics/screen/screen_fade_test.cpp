// The screen fade, the cross-fade's bookkeeping, fade instances and the
// screen-filter entry, on the null device. What the fades look like is
// checked on the GL device (screen_fade_gl_test.cpp).
#include "graphics/screen/screen_fade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "graphics/null_renderer.h"
#include "graphics/screen/screen_filter.h"
#include "support/cat_writer.h"
#include "system/memory/game_mem.h"

namespace {

// Fixture for the fade tests. The fade is one state shared by the whole program, so each test
// starts from a fresh InitScreenFade and ends with the fade stopped. Tests drive it with a
// starter, then UpdateScreenFade, then a draw call, and judge the result by the state and by how
// many draws reached the null device.
class ScreenFadeTest : public NullRendererTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because InitScreenFade makes a texture; TearDown runs the other
    // way round, so the texture goes while the renderer is still up.
    NullRendererTest::SetUp();
    ASSERT_EQ(InitScreenFade(), 1);
  }
  void TearDown() override {
    StopScreenFade();
    ReleaseCrossFadeTexture();
    NullRendererTest::TearDown();
  }
  // A running total since the device started, so tests note it before a draw and compare the
  // difference.
  uint64_t Draws() const { return Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive); }
  // Refers to the live state, not a snapshot: each call in a test sees the values of that moment.
  const ScreenFadeState& Fade() const { return GetScreenFadeState(); }
};

// Enabled and the cross-fade texture go together: initialising sets both, and releasing the
// texture switches the fade off.
TEST_F(ScreenFadeTest, InitMakesTheCrossFadeTargetAndAnIdleFade) {
  EXPECT_TRUE(IsScreenFadeIdle());
  EXPECT_TRUE(Fade().enabled);
  EXPECT_FLOAT_EQ(Fade().max_alpha, 1.0f);
  EXPECT_EQ(Fade().cross_fade_tex.GetCount(), 1);
  EXPECT_EQ(Fade().cross_fade_tex.GetWidth(0), kScreenWidth);
  EXPECT_EQ(Fade().cross_fade_tex.GetHeight(0), kScreenHeight);
  // A second start-up makes the target again rather than keeping two.
  ASSERT_EQ(InitScreenFade(), 1);
  EXPECT_EQ(Fade().cross_fade_tex.GetCount(), 1);
  ReleaseCrossFadeTexture();
  EXPECT_FALSE(Fade().enabled);
  EXPECT_EQ(Fade().cross_fade_tex.GetCount(), 0);
}

// A fade out moves alpha by frame time / duration, here 0.25 / 1. Reaching the end and going idle
// are separate updates, so the frame at full cover is still reported as fading out.
TEST_F(ScreenFadeTest, FadeOutReachesOneOnTheFourthUpdateAndIdlesOnTheFifth) {
  ASSERT_TRUE(StartScreenFadeOut(1.0f, 1.0f));
  for (int update = 1; update <= 3; ++update) {
    UpdateScreenFade(0.25f);
    EXPECT_FALSE(IsScreenFadeOutDone()) << update;
  }
  UpdateScreenFade(0.25f);
  // Exact comparison works because 0.25 has an exact binary form: four steps give 1.0 with no
  // rounding.
  EXPECT_EQ(Fade().alpha, 1.0f);
  EXPECT_TRUE(IsScreenFadeOutDone());
  EXPECT_TRUE(IsScreenFadingOut());
  UpdateScreenFade(0.25f);
  EXPECT_TRUE(IsScreenFadeIdle());
  // The screen stays covered until a fade in starts.
  EXPECT_EQ(Fade().alpha, 1.0f);
  // Going idle does not stop the drawing: at alpha 1 the cover is still drawn, which hides the
  // scene between a fade out and the next fade in.
  const uint64_t before = Draws();
  DrawScreenFade();
  EXPECT_EQ(Draws(), before + 1);
  ASSERT_TRUE(StartScreenFadeIn(1.0f, 1.0f));
  EXPECT_TRUE(IsScreenFadingIn());
  EXPECT_FALSE(IsScreenFadeInDone());
}

TEST_F(ScreenFadeTest, AStarterOfTheRunningDirectionChangesNothingTheOtherTakesOver) {
  ASSERT_TRUE(StartScreenFadeOut(2.0f, 1.0f));
  UpdateScreenFade(1.0f);
  EXPECT_FLOAT_EQ(Fade().alpha, 0.5f);
  // The starter returns true even though it is ignored, so its result does not tell whether a new
  // fade began.
  EXPECT_TRUE(StartScreenFadeOut(8.0f, 0.25f));
  EXPECT_TRUE(StartScreenFadeOutWhite(8.0f, 0.25f));
  EXPECT_FLOAT_EQ(Fade().alpha, 0.5f);
  EXPECT_FLOAT_EQ(Fade().duration, 2.0f);
  EXPECT_FLOAT_EQ(Fade().max_alpha, 1.0f);
  // Still black: the ignored white starter did not touch the colour either.
  EXPECT_FLOAT_EQ(Fade().r, 0.0f);

  EXPECT_TRUE(StartScreenFadeIn(4.0f, 1.0f));
  EXPECT_TRUE(IsScreenFadingIn());
  // The opposite direction starts from its own end, not from the 0.5 reached so far, so alpha
  // jumps to 1. One second of four then takes it to 0.75.
  EXPECT_EQ(Fade().alpha, 1.0f);
  UpdateScreenFade(1.0f);
  EXPECT_FLOAT_EQ(Fade().alpha, 0.75f);
  EXPECT_TRUE(StartScreenFadeInWhite(1.0f, 1.0f));
  EXPECT_FLOAT_EQ(Fade().alpha, 0.75f);
  EXPECT_FLOAT_EQ(Fade().duration, 4.0f);
}

TEST_F(ScreenFadeTest, PackedColoursAreRedGreenBlueFromTheHighByteDown) {
  const struct {
    uint32_t packed;
    float r, g, b;
  } cases[] = {
      {0xFF000000u, 1, 0, 0}, {0xFF0000FFu, 1, 0, 0},  // the low byte has no effect
      {0xFF00007Fu, 1, 0, 0}, {0x00FF0000u, 0, 1, 0},
      {0x0000FF00u, 0, 0, 1}, {0x804020EEu, 128 / 255.0f, 64 / 255.0f, 32 / 255.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    // Without this stop the fade of the previous case would still be running and the guard would
    // ignore the new colour.
    StopScreenFade();
    StartScreenFadeOutColor(1.0f, c.packed, 1.0f);
    EXPECT_TRUE(IsScreenFadingOut());
    EXPECT_FLOAT_EQ(Fade().r, c.r);
    EXPECT_FLOAT_EQ(Fade().g, c.g);
    EXPECT_FLOAT_EQ(Fade().b, c.b);
    StopScreenFade();
    StartScreenFadeInColor(1.0f, c.packed, 0.5f);
    EXPECT_TRUE(IsScreenFadingIn());
    // Alpha is the progress of the fade and starts at 1 although the maximum given is 0.5; the
    // maximum is kept apart from it.
    EXPECT_EQ(Fade().alpha, 1.0f);
    EXPECT_FLOAT_EQ(Fade().r, c.r);
    EXPECT_FLOAT_EQ(Fade().g, c.g);
    EXPECT_FLOAT_EQ(Fade().b, c.b);
  }
}

TEST_F(ScreenFadeTest, UpdatesThatDoNotCountAndDurationsOfNoLength) {
  StartScreenFadeOut(1.0f, 1.0f);
  UpdateScreenFade(0.0f);
  UpdateScreenFade(-0.5f);
  EXPECT_EQ(Fade().alpha, 0.0f);
  // Without the cross-fade texture the fade stands still.
  ReleaseCrossFadeTexture();
  // With the texture in place this step would have taken alpha to 0.5.
  UpdateScreenFade(0.5f);
  EXPECT_EQ(Fade().alpha, 0.0f);
  ASSERT_EQ(InitScreenFade(), 1);

  // 0 or less is one whole step, whatever the frame time.
  for (float duration : {0.0f, -3.0f}) {
    SCOPED_TRACE(duration);
    StopScreenFade();
    StartScreenFadeOut(duration, 1.0f);
    // A step of 0.01 is enough to finish, but one update is still needed; a CFadeInst of no
    // duration ends inside its starter instead.
    UpdateScreenFade(0.01f);
    EXPECT_EQ(Fade().alpha, 1.0f);
    EXPECT_TRUE(IsScreenFadeOutDone());
  }
}

// The test runs' switch: every starter takes one step while it is on, and
// the lengths count again once it is off.
TEST_F(ScreenFadeTest, WithFadesInOneStepEveryStarterEndsOnTheFirstUpdate) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    bool (*start)();
    bool out;  // the fade rises to 1 (else falls to 0)
  };
  const Case cases[] = {
      {"out", [] { return StartScreenFadeOut(120.0f, 1.0f); }, true},
      {"in", [] { return StartScreenFadeIn(120.0f, 1.0f); }, false},
      {"out, white", [] { return StartScreenFadeOutWhite(120.0f, 1.0f); }, true},
      {"in, white", [] { return StartScreenFadeInWhite(120.0f, 1.0f); }, false},
      {"out, colour", [] { return StartScreenFadeOutColor(120.0f, 0x40608000u, 1.0f); }, true},
      {"in, colour", [] { return StartScreenFadeInColor(120.0f, 0x40608000u, 1.0f); }, false},
      {"cross-fade", [] { return StartCrossFade(120.0f, 1.0f); }, false},
  };
  for (bool one_step : {true, false}) {
    SetScreenFadesOneStep(one_step);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (one_step ? ", one step" : ", at length"));
      StopScreenFade();
      ASSERT_TRUE(c.start());
      // At full length one update covers 1 / 120 of the fade, far from done; with the switch on
      // the same update completes it.
      UpdateScreenFade(1.0f);
      const bool done = c.out ? IsScreenFadeOutDone() : IsScreenFadeInDone();
      EXPECT_EQ(done, one_step) << "alpha " << Fade().alpha;
    }
  }
  // StopScreenFade does not clear the switch, as the loop relies on, so it is left off here for
  // later tests.
  SetScreenFadesOneStep(false);
}

// A cross-fade needs one draw to copy the old screen before it can lay that copy over the new one.
// It runs as a fade in: the old screen starts at alpha 1 and falls away.
TEST_F(ScreenFadeTest, TheCrossFadeCapturesFirstThenDrawsAndLeavesTheColourFadeOut) {
  StartScreenFadeOut(1.0f, 1.0f);
  EXPECT_TRUE(IsColorFadeActive());
  ASSERT_TRUE(StartCrossFade(2.0f, 1.0f));  // no guard: it replaces a running fade
  EXPECT_TRUE(IsScreenFadingIn());
  EXPECT_FALSE(IsColorFadeActive());
  EXPECT_EQ(Fade().alpha, 1.0f);
  EXPECT_FALSE(Fade().captured);

  const uint64_t before = Draws();
  DrawScreenFade();  // not during a cross-fade
  EXPECT_EQ(Draws(), before);
  DrawCrossFade();  // the copy only: one draw into the cross-fade target
  EXPECT_TRUE(Fade().captured);
  EXPECT_EQ(Draws(), before + 1);
  DrawCrossFade();
  EXPECT_EQ(Draws(), before + 2);
  EXPECT_EQ(GetShaderKind(), 3);

  // Two steps of 1 / 2 bring alpha to 0, and the third turns the finished fade idle.
  UpdateScreenFade(1.0f);
  UpdateScreenFade(1.0f);
  EXPECT_TRUE(IsScreenFadeInDone());
  UpdateScreenFade(1.0f);
  EXPECT_TRUE(IsScreenFadeIdle());
  DrawCrossFade();  // alpha 0
  EXPECT_EQ(Draws(), before + 2);

  // A colour starter leaves cross-fade mode.
  StartScreenFadeOut(1.0f, 1.0f);
  EXPECT_TRUE(IsColorFadeActive());
}

TEST_F(ScreenFadeTest, TheSceneSwitchForDrawingTheCrossFade) {
  SetSceneDrawsCrossFade(true);
  EXPECT_TRUE(IsSceneDrawingCrossFade());
  ASSERT_EQ(InitScreenFade(), 1);  // start-up clears it
  EXPECT_FALSE(IsSceneDrawingCrossFade());
}

TEST_F(ScreenFadeTest, ANewInstanceNeitherAdvancesNorDraws) {
  CFadeInst fade;
  EXPECT_FALSE(fade.IsEnabled());
  fade.FadeOutWhite(1.0f, 1.0f);  // a new instance counts as fading out already
  fade.FadeInWhite(1.0f, 1.0f);
  // Read after both starters, so the test holds whatever alpha they leave; what matters is that
  // Update does not move it before Reset has enabled the instance.
  const float alpha = fade.GetAlpha();
  fade.Update(0.5f);
  EXPECT_EQ(fade.GetAlpha(), alpha);
  const uint64_t before = Draws();
  fade.Draw();
  EXPECT_EQ(Draws(), before);
}

// With no duration the starter itself sets the final alpha and goes idle, with no Update in
// between. The fade in is accepted straight after because an idle instance has no running
// direction to guard.
TEST_F(ScreenFadeTest, InstancesOfNoDurationFinishAtOnce) {
  CFadeInst fade;
  fade.Reset();
  ASSERT_TRUE(fade.FadeOut(0.0f, 1.0f));
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_EQ(fade.GetAlpha(), 1.0f);
  EXPECT_TRUE(fade.IsFadeOutDone());
  ASSERT_TRUE(fade.FadeIn(0.0f, 1.0f));
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_EQ(fade.GetAlpha(), 0.0f);
}

TEST_F(ScreenFadeTest, InstancesAdvanceLikeTheScreenAndStopWhenDisabled) {
  CFadeInst fade;
  fade.Reset();
  ASSERT_TRUE(fade.FadeOut(1.0f, 1.0f));
  for (int update = 1; update <= 4; ++update) fade.Update(0.25f);
  EXPECT_EQ(fade.GetAlpha(), 1.0f);
  EXPECT_TRUE(fade.IsFadingOut());
  fade.Update(0.25f);
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_TRUE(fade.IsFadeOutDone());

  fade.FadeIn(2.0f, 1.0f);
  EXPECT_TRUE(fade.IsFadingIn());
  // Had the guard let this through, the zero duration would have put alpha at 0 at once.
  fade.FadeInWhite(0.0f, 1.0f);  // guarded while fading in: not finished at once
  EXPECT_TRUE(fade.IsFadingIn());
  EXPECT_EQ(fade.GetAlpha(), 1.0f);
  fade.Update(1.0f);
  EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.5f);
  // Disabling freezes alpha at 0.5 rather than clearing it, and the half-transparent cover is no
  // longer drawn; Reset is what returns it to 0.
  fade.Disable();
  fade.Update(1.0f);
  EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.5f);
  const uint64_t before = Draws();
  fade.Draw();
  EXPECT_EQ(Draws(), before);
  fade.Reset();
  EXPECT_TRUE(fade.IsIdle());
  EXPECT_EQ(fade.GetAlpha(), 0.0f);
}

// ---------------------------------------------------------------- filter

std::vector<uint8_t> FilterRecord(uint32_t word, float first) {
  // The word takes bytes 0 to 3 and float k starts at byte 4 + 4k, so the twelfth ends at byte 52.
  // The floats count up by one from first, which makes a misplaced read show as a wrong value.
  std::vector<uint8_t> bytes(kScreenFilterEntryBytes);
  std::memcpy(bytes.data(), &word, 4);
  for (int k = 0; k < 12; ++k) {
    const float v = first + static_cast<float>(k);
    std::memcpy(bytes.data() + 4 + 4 * k, &v, 4);
  }
  return bytes;
}

// Gives the filter loader a real package to read: an arena, memory areas for three kinds under one
// name, and a package table. TearDown releases them in reverse, since the packages take their
// memory from the areas and the areas lie in the arena.
class ScreenFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : {kMemKindGeneral, kMemKindModel, kMemKindTexture}) {
      GetGameMem()->ReserveArea("TEST_MEM", kind, 65536, 16);
    }
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(2));
  }
  void TearDown() override {
    ClearScreenFilter();
    cat_.Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // A field package whose raw-data group holds the entries.
  const CatAssetInfo* Package(std::vector<qv::test::CatEntry> entries) {
    qv::test::CatPlan plan;
    qv::test::CatGroup data;
    data.type = kCatData;
    data.entries = std::move(entries);
    plan.groups.push_back(data);
    plan.names.present = true;
    // Kept in a member so the package bytes outlive this call.
    file_ = qv::test::BuildCat(plan).bytes;
    CatAssetInfo* slot = cat_.FindSlot("FIELD");
    // A test loads several packages into this one slot, so the data of the previous load is
    // released first.
    ReleaseCatSlotData(slot, false);
    const char* error = nullptr;
    EXPECT_TRUE(CatLoadFromMemory(slot, GetGameMem()->FindArea("TEST_MEM"), "field.cat", file_.data(),
                                  file_.size(), &error))
        << (error != nullptr ? error : "");
    return slot;
  }

  CCatAsset cat_;
  std::vector<uint8_t> file_;
};

TEST_F(ScreenFilterTest, TheFilterEntryIsReadWhenWholeAndZeroedOtherwise) {
  const auto whole = FilterRecord(0x12345678u, 0.5f);
  LoadScreenFilter(Package({qv::test::CatEntry::Bytes("OTHER", FilterRecord(7, 9.0f)),
                            qv::test::CatEntry::Bytes("FILTER", whole)}));
  // A reference to the live parameters, so p shows the outcome of each later load or clear without
  // being fetched again.
  const ScreenFilterParams& p = GetScreenFilterParams();
  EXPECT_EQ(p.word, 0x12345678u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Each colour takes three floats in turn, so colour 2 is 6.5, 7.5, 8.5. The file holds no
    // fourth component; loading sets w to 1, while w = 0 marks zeroed parameters.
    EXPECT_FLOAT_EQ(p.colours[i].x, 0.5f + 3 * i);
    EXPECT_FLOAT_EQ(p.colours[i].y, 1.5f + 3 * i);
    EXPECT_FLOAT_EQ(p.colours[i].z, 2.5f + 3 * i);
    EXPECT_EQ(p.colours[i].w, 1.0f);
  }

  // An entry one byte short of the record is not read past its end.
  auto short_record = whole;
  short_record.pop_back();
  LoadScreenFilter(Package({qv::test::CatEntry::Bytes("FILTER", short_record)}));
  // The word is complete even in the short record, yet it reads 0: the entry is refused as a
  // whole, not filled as far as it goes.
  EXPECT_EQ(p.word, 0u);
  EXPECT_EQ(p.colours[3].w, 0.0f);

  LoadScreenFilter(Package({qv::test::CatEntry::Bytes("FILTER", whole)}));
  EXPECT_EQ(p.word, 0x12345678u);
  ClearScreenFilter();
  EXPECT_EQ(p.word, 0u);
  EXPECT_EQ(p.colours[0].w, 0.0f);

  // Loaded again so that the zero below comes from the missing entry and not from the clear above.
  LoadScreenFilter(Package({qv::test::CatEntry::Bytes("FILTER", whole)}));
  // The name ends in FILTER, so this also shows that the whole name has to match.
  LoadScreenFilter(Package({qv::test::CatEntry::Bytes("NOFILTER", whole)}));  // missing: zero
  EXPECT_EQ(p.word, 0u);
  // A null slot is accepted and leaves the parameters at zero.
  LoadScreenFilter(nullptr);
  EXPECT_EQ(p.colours[1].x, 0.0f);
}

}  // namespace
