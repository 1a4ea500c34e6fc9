#pragma once
// What the back and lock-on camera tests share: the memory the cast lists
// take, the previous frame's cast list filled with characters, the fake
// pad, the camera settings at their defaults, a followed character, and
// small vector checks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "camera/camera_pad.h"
#include "camera_views.h"
#include "cast/cast_ctrl.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "fake_camera_pad.h"
#include "graphics/camera.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"
#include "system/system_settings.h"

namespace camera_test {

constexpr float kPi = 3.14159265358979f;
constexpr int kPartyKind = 0;
constexpr int kEnemyKind = 1;

inline float Degrees(float d) { return d * kPi / 180.0f; }

inline void SetYawPitch(CCamera& c, float yaw, float pitch) {
  Float4 a = Angles(c);
  a.x = pitch;
  a.y = yaw;
  c.SetAngles(&a);
}

// Places the cast and makes that the start of its step too: it stands.
inline void Stand(CCast& cast, const Float4& at) {
  Float4 p = at;
  cast.SetPosition(p);
  cast.StorePosition();
}

// Moves the cast from where its step began.
inline void Step(CCast& cast, const Float4& by) {
  Float4 p = cast.StartPositionRef();
  p = {p.x + by.x, p.y + by.y, p.z + by.z, 0};
  cast.SetPosition(p);
}

class CameraRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    GetCastList(0)->Create(64, nullptr, 0);
    GetCastList(1)->Create(64, nullptr, 0);
    SetCharaStageServices(nullptr);
    SetGameTimeScale(1.0f);
    ResetSystemSettings();
    pad_ = &InstallFakeCameraPad();
    MakeCharacter(hero_, kPartyKind, {0, 0, 0, 0});
  }

  void TearDown() override {
    SetCameraPad(nullptr);
    SetCharaStageServices(nullptr);
    SetGameTimeScale(1.0f);
    ResetSystemSettings();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    TermMemoryMap();
    FreeMemoryArena();
  }

  static void MakeCharacter(CCharacter& c, int kind, const Float4& at, float height = 160.0f) {
    c.SetKind(kind);
    c.SetHeight(height);
    c.SetRadius(50.0f);
    c.SetScale({1, 1, 1, 0});
    c.fHp = 100.0f;
    c.iAction = 0;
    c.iActionStep = 0;
    Stand(c, at);
  }

  // A standing character of the kind, listed in the previous frame's list.
  CCharacter& AddListed(int kind, const Float4& at, int scale_class = 0, float life = 100.0f) {
    others_.push_back(std::make_unique<CCharacter>());
    CCharacter& c = *others_.back();
    MakeCharacter(c, kind, at);
    c.iScaleClass = scale_class;
    c.fHp = life;
    GetCastList(1)->Append(&c);
    return c;
  }

  void ClearListed() {
    GetCastList(1)->ClearList();
    others_.clear();
  }

  FakeCameraPad* pad_ = nullptr;
  CCharacter hero_;
  std::vector<std::unique_ptr<CCharacter>> others_;
};

}  // namespace camera_test
