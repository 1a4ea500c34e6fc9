#pragma once
// The in-stage display on the null device: the memory arena and the named
// areas, the renderer's cat object hooks, the stage state reset (display
// flags on), the settings' display switches on, a one-member party of
// character 0, and the display's package loaded from memory as the loader
// would have placed it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "game/session_state.h"
#include "graphics/cat_objects.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "hud_package_load.h"
#include "platform/gfx/null_device.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/gauge_panel.h"
#include "support/hud_package_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/system_settings.h"

namespace qv::test {

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    SetGfxAdapter(&adapter_);
    SetScreenSize(960, 544);
    SetMainTargetFormat(0);
    SetDefaultShaderParams();
    ASSERT_EQ(SystemInit(), 0);
    GetGameMem()->Init();
    ClearCatShareTable();
    SetCatObjectHooks(RendererCatObjectHooks());
    SetDamageNumbersShown(1);
    SetHpGaugeShown(1);
    SetMiniMapShown(1);
    ResetStageState();
    SetPartySize(1);
    SetPartyMember(0, 0, false);
    SetActiveStagePlayer(0);
  }

  void TearDown() override {
    ActUiCtrl::SetDrawObserver(nullptr);
    ActUiCtrl::SetStateObserver(nullptr);
    ActUiCtrl::SetMenus(nullptr, nullptr, nullptr);
    ActUiCtrl::Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    SystemTerm();
    SetGfxAdapter(nullptr);
    FreeMemoryArena();
  }

  // Places the package in the display's asset, as its load would.
  void LoadPackage(const HudPackagePlan& plan) {
    package_ = BuildHudPackage(plan);
    ActUiCtrl::GetPackage()->Release();
    GetGameMem()->ReleaseArea(ActUiCtrl::kPackageArea);
    ASSERT_TRUE(PlaceHudPackage(package_));
  }

  // Init, the package, Setup: the display as a stage starts it.
  void StartDisplay(const HudPackagePlan& plan) {
    ActUiCtrl::Init();
    LoadPackage(plan);
    ActUiCtrl::Setup();
  }

  static StagePlayerRecord Record(int32_t hp, int32_t max_hp) {
    StagePlayerRecord r{};
    r.hp = hp;
    r.max_hp = max_hp;
    r.max_skill_gauge = 10000;
    r.max_form_gauge = 100;
    r.max_damage_state = 1000;
    r.id_name = GetCharacterIdName(0);
    return r;
  }

  qv::gfx::NullAdapter adapter_;
  std::vector<uint8_t> package_;
};

}  // namespace qv::test
