// The enemies' overhead gauges drawn on the GL device (headless) and read
// back: the grey frame, the black bar and the red life bar at the
// projected anchor, and nothing out of the shown player's range or while
// the display hides the gauges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/cat_object_hooks.h"
#include "chara/camera_services.h"
#include "chara/data/chara_resources.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/cat_objects.h"
#include "stage/ai/enemy_manager.h"
#include "stage/stage_hooks.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "support/headless_engine.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"

namespace {

// The frame centre is pixel (80, 40). A gauge 50 wide and 4 high covers columns 55 to 104 and rows
// 38 to 41, so background stays visible on every side of it.
constexpr int kWidth = 160, kHeight = 80;
constexpr int32_t kEnemyId = 0x10;
constexpr const char* kArea = "ENEMY_GL_MEM";
// Opaque blue in ARGB. It differs from the gauge's grey, red and black, so a pixel the gauge did
// not touch cannot be mistaken for part of it.
constexpr uint32_t kBackground = 0xFF0000FF;

// Read by the captureless lambda installed in SetUp, so a test can switch the answer without
// installing the hooks again.
bool g_gauges_allowed = true;
// The camera manager's current camera (null: none).
CCamera* g_camera = nullptr;
// Ignores the manager it is handed, which is why SetUp can pass any non-null pointer in its place.
CCamera* CurrentCamera(const CameraManager*, int*, bool*) { return g_camera; }

// Spawns one real enemy in front of a fixed view and reads back what DrawGauges paints. Tests vary
// the shown player's position and the two globals, then call Render.
class EnemyGaugeGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kArea, kind, 1 << 20, 16);
    }
    qv::test::CharaPackagePlan plan;
    plan.labels["MODEL"].models = {{"BODY", qv::test::TexturedQuadPlan(), 1}};
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&resource_.cat, GetGameMem()->FindArea(kArea),
                                                qv::test::BuildCharaPackage(plan), &error))
        << error;
    resource_.charaId = kEnemyId;
    StageHooks hooks;
    hooks.can_show_hp_gauge = [] { return g_gauges_allowed; };
    SetStageHooks(hooks);
    // The globals outlive the fixture, so both are set again here in case an earlier test stopped
    // halfway through its cases.
    g_gauges_allowed = true;

    CharaCameraServices cameras{};
    cameras.current_camera = &CurrentCamera;
    SetCharaCameraServices(&cameras);
    g_camera = &camera_;

    manager_.Reset();
    // Any manager: the services answer for it.
    manager_.SetStageParams(EnemyStageParams{reinterpret_cast<CameraManager*>(&camera_), 1, 0});
    manager_.AllocateMemory(2, 0);
    EnemySpawnRecord r;
    r.character_id = kEnemyId;
    r.resource = &resource_;
    r.position = {0, 0, 500, 1};
    enemy_ = manager_.Spawn(&r);
    ASSERT_NE(enemy_, nullptr);
    enemy_->fMaxHp = 100.0f;
    // 50 of 100 hit points is a ratio of 0.5, which puts the end of the red bar at the middle of
    // the 50-pixel gauge.
    enemy_->fHp = 50.0f;
    enemy_->fGaugeHeight = 0.0f;
    ShowPlayerAt(0, 0, 500);

    // The eye at the origin looking down +z; depth runs 0..1 over z 0..1000.
    SetIdentityMatrix(&view_);
    // Only the x, y and z scales change and w stays 1, so the projection is orthographic. A point
    // at z 500 gets depth 0.5, and moving the anchor 30 units nearer gives 0.47 without shifting
    // it on screen.
    projection_ = view_;
    projection_.r[0].x = projection_.r[1].y = projection_.r[2].z = 0.001f;
  }

  // The manager goes first because its enemy was built from resource_, and the resource goes
  // before the memory its files were loaded into. The hooks and services are global and would
  // otherwise reach the next test.
  void TearDown() override {
    manager_.Release();
    resource_.cat.Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    SetStageHooks({});
    SetCharaCameraServices(nullptr);
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // Writes the global record of the active stage player, so the position stays until the next
  // call.
  void ShowPlayerAt(float x, float y, float z) {
    StagePlayerRecord* shown = GetStagePlayerRecord(GetActiveStagePlayer());
    shown->position[0] = x;
    shown->position[1] = y;
    shown->position[2] = z;
  }

  std::vector<uint32_t> Render() {
    BeginClearedFrame(kBackground);
    manager_.DrawGauges(view_, projection_);
    // The pixels are read while the frame target is still open; EndFrameTarget comes after.
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  CharaResourceSlot resource_;
  CCamera camera_;
  EnemyManager manager_;
  CCharacter* enemy_ = nullptr;
  Matrix44 view_, projection_;
};

// Accepts equal channels from 0x4B to 0x4E and ignores alpha: 0xFF4C4C4C passes, 0xFF4C4D4C does
// not.
bool IsGrey(uint32_t argb) {
  const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  return r >= 0x4B && r <= 0x4E && g == r && b == r;
}

TEST_F(EnemyGaugeGlTest, AnEnemyAtHalfLifeShowsAHalfRedBarAtItsAnchor) {
  const std::vector<uint32_t> pixels = Render();
  // The anchor lies 30 units toward the eye: still the screen's centre.
  const int cx = kWidth / 2, cy = kHeight / 2;
  // The grey frame: 50 wide, 4 high.
  EXPECT_TRUE(IsGrey(At(pixels, cx - 24, cy - 2))) << std::hex << At(pixels, cx - 24, cy - 2);
  // Together with the sample above this covers opposite corners: (56, 38) in the top row and (104,
  // 41) in the bottom row. The four background samples that follow lie just outside the frame.
  EXPECT_TRUE(IsGrey(At(pixels, cx + 24, cy + 1))) << std::hex << At(pixels, cx + 24, cy + 1);
  EXPECT_EQ(At(pixels, cx - 26, cy), kBackground);
  EXPECT_EQ(At(pixels, cx + 26, cy), kBackground);
  EXPECT_EQ(At(pixels, cx, cy - 3), kBackground);
  EXPECT_EQ(At(pixels, cx, cy + 2), kBackground);
  // The inner rows: red over the left 25 pixels, black after them.
  for (int y : {cy - 1, cy}) {
    EXPECT_EQ(At(pixels, cx - 24, y), 0xFFFF0000u);
    // Columns 79 and 81 bracket the change from red to black; column 80 itself is not sampled.
    EXPECT_EQ(At(pixels, cx - 1, y), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, cx + 1, y), 0xFF000000u);
    EXPECT_EQ(At(pixels, cx + 24, y), 0xFF000000u);
  }
}

// Each case spoils one condition of the drawable setup. The height cases use 251, one unit past
// the limit of 250 in either direction.
TEST_F(EnemyGaugeGlTest, NothingIsDrawnOutOfRangeOrWhileTheDisplayHidesGauges) {
  struct Case {
    const char* what;
    Float4 player;
    bool allowed;
    bool camera;
  };
  const Case cases[] = {
      {"1500 units away", {1500, 0, 500, 1}, true, true},
      {"more than 250 below", {0, -251, 500, 1}, true, true},
      {"more than 250 above", {0, 251, 500, 1}, true, true},
      {"gauges hidden", {0, 0, 500, 1}, false, true},
      {"no current camera", {0, 0, 500, 1}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShowPlayerAt(c.player.x, c.player.y, c.player.z);
    g_gauges_allowed = c.allowed;
    g_camera = c.camera ? &camera_ : nullptr;
    // Render does not run the manager's Update, so the stage parameters are given again to make
    // the slots take up the camera chosen for this case, or its absence.
    manager_.SetStageParams(EnemyStageParams{reinterpret_cast<CameraManager*>(&camera_), 1, 0});
    const std::vector<uint32_t> pixels = Render();
    // The assertion ends the test at the first wrong pixel instead of reporting up to 12,800 of
    // them.
    for (uint32_t p : pixels) ASSERT_EQ(p, kBackground);
  }
}

}  // namespace
