// The content switch list drawn on the GL device (headless) and read back
// with the common UI camera, no pack registered: the rows' own meshes
// (15..21) of the title's layout come out grey, and a layout whose model
// has more meshes than the list's 50-entry colour tables is drawn
// uncoloured rather than read past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/control_dlc.h"
#include "support/title_writer.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace {

constexpr const char* kSlot = "CONTROL_DLC_GL";

// Sixty abutting white quads, 10 wide and 20 high, quad i centred at
// x = 10 i - 300 on the layout's x axis.
qv::test::UiRigModel SixtyQuads() {
  qv::test::UiRigModel m{qv::test::QuadRowPlan(60, 0.0f, 2.0f), {{255, 255, 255, 255}}};
  for (auto& v : m.model.vertices) {
    v.position[0] = 5.0f * v.position[0] - 300.0f;
    v.position[1] *= 10.0f;
  }
  auto wide = [](float* lo, float* hi) { lo[0] = -400.0f, lo[1] = -100.0f, hi[0] = 400.0f, hi[1] = 100.0f; };
  wide(m.model.box_min, m.model.box_max);
  for (auto& mesh : m.model.meshes) wide(mesh.box_min, mesh.box_max);
  return m;
}

class ControlDlcGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    qv::test::ReserveUiArea(kSlot);
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    std::vector<qv::test::UiRigLayout> layouts;
    for (const qv::test::UiRigLayout& l : qv::test::TitleLayouts()) {
      if (l.name == "DLC" || l.name == "WIN_DLC") layouts.push_back(l);
    }
    qv::test::UiRigLayout wide = layouts.front();
    wide.name = "DLC_WIDE";
    wide.models = {SixtyQuads()};
    layouts.push_back(wide);
    file_ = qv::test::BuildUiRigPackage(layouts);
    slot_ = cat_.FindSlot(kSlot);
    ASSERT_NO_FATAL_FAILURE(qv::test::LoadUiPackage(slot_, kSlot, "control_dlc_gl.cat", file_));
  }

  void TearDown() override {
    list_.Release();
    cat_.Release();
    UiGlTest::TearDown();
  }

  // Bound to the layout, opened and posed, then drawn once.
  std::vector<uint32_t> OpenAndDraw(const char* layout) {
    list_.Init();
    list_.SetLayout(slot_, layout);
    list_.SetModelVisible(0, true);
    list_.Open();
    for (int i = 0; i < 2; ++i) {
      list_.Update(0.0f);
      list_.Move();
    }
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    BeginModelFrame(kBackground);
    list_.Draw(view, projection);
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  uint32_t AtLayout(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtScreen(pixels, 480.0f + x, 272.0f - y) & 0xFFFFFFu;
  }

  CCatAsset cat_;
  CatAssetInfo* slot_ = nullptr;
  std::vector<uint8_t> file_;
  CControlDLC list_;
};

TEST_F(ControlDlcGlTest, AbsentRowsAreGreyUnlessTheModelOutgrowsTheColourTables) {
  const auto& row = qv::test::kTitleDlcColours[1];
  const uint32_t row_plain =
      static_cast<uint32_t>(row[0]) << 16 | static_cast<uint32_t>(row[1]) << 8 | row[2];
  struct Case {
    const char* layout;
    float x, y;  // a point of mesh 15 (row 0's own mesh)
    uint32_t plain;
    bool grey;
  };
  const Case cases[] = {
      {"DLC", qv::test::kTitleDlcRowX, qv::test::kTitleDlcRowY(0), row_plain, true},
      {"DLC_WIDE", -150.0f, 0.0f, 0xFFFFFFu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::vector<uint32_t> pixels = OpenAndDraw(c.layout);
    const uint32_t got = AtLayout(pixels, c.x, c.y);
    for (int shift : {16, 8, 0}) {
      const int plain = static_cast<int>((c.plain >> shift) & 0xFF);
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                  c.grey ? static_cast<int>(plain * 0.4 + 0.5) : plain, 3)
          << std::hex << got;
    }
    list_.Release();
  }
}

}  // namespace
