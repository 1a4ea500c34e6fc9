// The tournament bracket drawn on the GL device (headless) and read back
// with the common UI camera, over the vsmode writer's "TOURNA" and "ICON":
// the lit line groups are drawn and the others are not, the frame always,
// and an entry that advanced and then lost keeps its icon where the
// advance left it.
#include <gtest/gtest.h>

#include <vector>

#include "front/vs_bracket.h"
#include "support/vsmode_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace {

using qv::test::kVsEntryNode;
using qv::test::kVsLineCentre;

constexpr const char* kSlot = "VS_BRACKET_GL";

uint32_t Rgb(const qv::test::VsRgba& c) {
  return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

class VsBracketGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    qv::test::ReserveUiArea(kSlot);
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    file_ = qv::test::BuildVsModePackage();
    slot_ = cat_.FindSlot(kSlot);
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(slot_, kSlot, "vsmode.cat", file_));
    ResetVsGlobals();
    bracket_.Init();
    bracket_.SetLayout(slot_, "TOURNA");
    bracket_.SetModelVisible(0, true);
    bracket_.Open();
    Frames(12);
  }

  void TearDown() override {
    bracket_.Release();
    ResetVsGlobals();
    cat_.Release();
    UiGlTest::TearDown();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      bracket_.Update(0.5f);
      bracket_.Move();
    }
  }

  // One match of the round won by the side, and the winner's whole advance.
  void Play(int round, int winner) {
    VsTournamentState& t = GetVsTournament();
    t.round = round;
    SetUpRound();
    t.winnerSide = winner;
    ApplyMatchResult(0, nullptr);
    bracket_.ResetAnswer();
    bracket_.StartAdvance();
    for (int n = 0; n < 200 && bracket_.GetMode() != CVsMenuTournamentUi::kAdvanced; ++n) Frames(1);
    ASSERT_EQ(bracket_.GetMode(), CVsMenuTournamentUi::kAdvanced);
  }

  std::vector<uint32_t> Draw() {
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    std::vector<uint32_t> pixels;
    // The first draw lets the parts that clips started show.
    for (int pass = 0; pass < 2; ++pass) {
      BeginModelFrame(kBackground);
      bracket_.Draw(view, projection);
      pixels = ReadTarget();
      EndFrameTarget();
    }
    return pixels;
  }

  uint32_t AtLayout(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtScreen(pixels, 480.0f + x, 272.0f - y) & 0xFFFFFFu;
  }

  CCatAsset cat_;
  CatAssetInfo* slot_ = nullptr;
  std::vector<uint8_t> file_;
  CVsMenuTournamentUi bracket_;
};

TEST_F(VsBracketGlTest, LitLinesAndIconsWhereTheirAdvancesLeftThem) {
  bracket_.PrepareManualEntry();
  for (int s = 0; s < kVsSlots; ++s) GetVsTournament().entries[s].chara = s;
  ResetTournament(&bracket_);
  ASSERT_NO_FATAL_FAILURE(Play(0, 0));  // slot 0 beats slot 1
  ASSERT_NO_FATAL_FAILURE(Play(1, 0));  // slot 2 beats slot 3
  ASSERT_NO_FATAL_FAILURE(Play(5, 1));  // slot 2 beats slot 0
  const std::vector<uint32_t> pixels = Draw();

  const uint32_t line = Rgb(qv::test::kVsLineColour);
  for (int mesh = 0; mesh < kVsBracketMeshes; ++mesh) {
    const bool lit =
        mesh >= 29 || mesh == 0 || mesh == 1 || mesh == 3 || mesh == 5 || mesh == 7 || mesh == 23;
    const auto at = kVsLineCentre(mesh);
    EXPECT_EQ(AtLayout(pixels, at.x, at.y), lit ? line : (kBackground & 0xFFFFFFu)) << "mesh " << mesh;
  }

  // Slot 0 won round 0 and lost round 5: its icon stays at the end of its
  // round-0 path; slot 2 moved on; slot 1 lost at once and never moved.
  const struct {
    int slot;
    float dx, dy;
  } icons[] = {{0, 48, 172}, {2, 48 - 90, 172 + 125}, {1, 0, 0}, {5, 0, 0}};
  for (const auto& icon : icons) {
    const auto node = kVsEntryNode(icon.slot);
    EXPECT_EQ(AtLayout(pixels, node.x + icon.dx, node.y + icon.dy), Rgb(qv::test::kVsIconColour(icon.slot)))
        << "slot " << icon.slot;
    if (icon.dx != 0 || icon.dy != 0) {
      EXPECT_EQ(AtLayout(pixels, node.x, node.y), kBackground & 0xFFFFFFu) << "slot " << icon.slot << " left";
    }
  }
  EXPECT_EQ(GetVsTournament().entries[0].inTournament, 0);
  EXPECT_EQ(bracket_.GetIcon(0)->GetChosenClip(), 3);
}

}  // namespace
