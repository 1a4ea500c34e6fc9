#pragma once
// The rig of the character step tests on the null device: the cast rig
// (renderer, pools, models and motions the tests write), the fake stage,
// effect and camera services, the frame's two cast lists, normal game
// speed, and characters made and reset here and released at the end. A
// character's body is entry 2 of three, holding one model.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cast/cast_ctrl.h"
#include "cast/cast_rig.h"
#include "cast/game_speed.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "chara/stage_services.h"
#include "fake_camera_services.h"
#include "fake_effect_services.h"
#include "fake_stage_services.h"
#include "support/rmo_writer.h"
#include "system/frame_time.h"
#include "system/name_hash.h"

class CharaModelTest : public CastRendererTest {
 protected:
  static constexpr int kBody = 2;

  void SetUp() override {
    CastRendererTest::SetUp();
    stage = &InstallFakeStage();
    fx = &InstallFakeEffects();
    cameras = &InstallFakeCameras();
    GetCastList(0)->Create(64, nullptr, 0);
    GetCastList(1)->Create(64, nullptr, 0);
    ResetGameSpeed();
    SetGameTimeScale(1.0f);
    SetStageTimeScale(1.0f);
  }

  void TearDown() override {
    for (auto& c : made_) c->Release();
    made_.clear();
    GetCastList(0)->Release();
    GetCastList(1)->Release();
    ResetGameSpeed();
    SetStageTimeScale(1.0f);
    SetCharaStageServices(nullptr);
    SetCharaEffectServices(nullptr);
    SetCharaCameraServices(nullptr);
    CastRendererTest::TearDown();
  }

  // A constructed and reset character, released by the rig.
  template <class T = CCharacter>
  T& Make() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    raw->Reset();
    made_.push_back(std::move(c));
    return *raw;
  }

  // A motion of `frames` frames in which bone "tip" moves along x by the
  // frame number.
  CRmo* BuildTipRamp(int frames = 30) {
    qv::test::MotionPlan plan;
    plan.frameCount = static_cast<int16_t>(frames);
    plan.floatKeys = true;
    plan.tracks.resize(1);
    plan.tracks[0].name = HashName("tip");
    for (int f = 0; f <= frames; ++f) {
      plan.tracks[0].channels[0].push_back({static_cast<uint16_t>(f), static_cast<float>(f)});
    }
    return BuildMotion(plan);
  }

  // Entries 0..2 with one variant in the body entry, holding the model.
  static void GiveBody(CCharacter& c, CRmd* model) {
    const int counts[3] = {0, 0, 1};
    c.SetupModels(3, nullptr, 0, counts);
    CastModelParams params;
    params.Init();
    params.entry = kBody;
    params.model = model;
    c.LoadModel(params);
  }

  // Whether the cast is in the frame's cast list.
  static bool Listed(const CCast* cast) {
    const CCastCtrl* list = GetCastList(0);
    for (int i = 0; i < list->GetListCount(); ++i) {
      if (list->GetListed(i) == cast) return true;
    }
    return false;
  }

  FakeStage* stage = nullptr;
  FakeEffects* fx = nullptr;
  FakeCameras* cameras = nullptr;

 private:
  std::vector<std::unique_ptr<CCharacter>> made_;
};
