#pragma once
// The interface drawn on the GL device (headless) at the size of the
// interface space and read back: the engine started at 960 x 544, the
// memory-map pools (widgets take their cast work from pool 2), cast
// objects built through the renderer's hooks and the common UI holder
// initialised. Also the probes that find a filled quad's corners.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "assets/cat_asset.h"
#include "support/headless_engine.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "ui/common_ui.h"
#include "ui/ui_cat_fixture.h"

namespace qv::test {

class UiGlTest : public GlReadBackTest {
 protected:
  // The screen itself: one layout unit is one pixel.
  static constexpr int kWidth = 960, kHeight = 544;
  static constexpr uint32_t kBackground = argb::kBlack;
  // Probes sit this many pixels inside or outside an edge.
  static constexpr int kMargin = 3;

  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    StartUiCatObjects();
    GetCommonUi()->Init();
  }

  void TearDown() override {
    GetCommonUi()->Release();
    StopUi();
  }

  // What TearDown does past the holder's release, for fixtures that look
  // at what that release left.
  void StopUi() {
    StopUiCatObjects();
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // Loads the package as the holder's own, as the boot would from
  // "ui/common.cat"; the holder binds nothing yet.
  void LoadCommonUiPackage(std::vector<uint8_t> bytes) {
    common_package_ = std::move(bytes);
    LoadUiPackage(FindCommonUiAsset(GetCommonUi()), CCommonUi::kAreaName, "ui/common.cat", common_package_);
  }

  // The pixel under the screen point (x, y).
  uint32_t AtScreen(const std::vector<uint32_t>& pixels, float x, float y) const {
    return At(pixels, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }

  // A corner of a quad spanning layout x0..x1, y0..y1 (y up), with the
  // screen direction (y down) towards the quad's inside.
  struct QuadCorner {
    const char* what;
    float x, y;
    float in_x, in_y;
  };
  static std::array<QuadCorner, 4> QuadCorners(float x0, float y0, float x1, float y1) {
    return {{
        {"top left", x0, y1, 1, 1},
        {"top right", x1, y1, -1, 1},
        {"bottom left", x0, y0, 1, -1},
        {"bottom right", x1, y0, -1, -1},
    }};
  }

  // The corner standing at screen point (sx, sy) is probed just inside,
  // where `inside` shows, and just outside across either edge and across
  // both, where the background shows.
  void ExpectCorner(const std::vector<uint32_t>& pixels, const QuadCorner& c, float sx, float sy,
                    uint32_t inside) const {
    const float dx = kMargin * c.in_x, dy = kMargin * c.in_y;
    EXPECT_EQ(AtScreen(pixels, sx + dx, sy + dy), inside) << "inside";
    EXPECT_EQ(AtScreen(pixels, sx - dx, sy + dy), kBackground) << "outside across the side";
    EXPECT_EQ(AtScreen(pixels, sx + dx, sy - dy), kBackground) << "outside across the top or bottom";
    EXPECT_EQ(AtScreen(pixels, sx - dx, sy - dy), kBackground) << "outside diagonally";
  }

 private:
  std::vector<uint8_t> common_package_;
};

}  // namespace qv::test
