#pragma once
// The rig of the cast tests on the null device: the renderer with a shader
// package that draws the writer's models ("PRC0" and "UNL0"), the
// memory-map pools (instances and casts take pool 2), a white model colour,
// and models and motions built on blocks the rig keeps until TearDown.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "graphics/null_renderer.h"
#include "graphics/scene_setters.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/block_pool.h"

class CastRendererTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    ASSERT_TRUE(SetupMemoryMap());
    qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
    plan.descs[4].key = qv::test::RmdShaderKey("PRC0");
    plan.descs[7].key = qv::test::RmdShaderKey("UNL0");
    Load(plan);
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
  }
  void TearDown() override {
    for (auto& m : motions_) m->Release();
    for (auto& m : models_) m->Release();
    motions_.clear();
    models_.clear();
    TermMemoryMap();
    NullRendererTest::TearDown();
  }

  // A model built on the plan's bytes.
  template <class Model = CRmd>
  Model* BuildModel(const qv::test::RmdPlan& plan) {
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(qv::test::BuildRmd(plan)));
    auto model = std::make_unique<Model>();
    Model* raw = model.get();
    EXPECT_EQ(raw->MakeFromMemory(blocks_.back()->data(), blocks_.back()->size(), 0, 1), 0);
    models_.push_back(std::move(model));
    return raw;
  }
  // A motion built on the plan's bytes.
  CRmo* BuildMotion(const qv::test::MotionPlan& plan) {
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(qv::test::MotionBytes(plan)));
    motions_.push_back(std::make_unique<CRmo>());
    EXPECT_EQ(motions_.back()->MakeFromMemory(blocks_.back()->data(), blocks_.back()->size()), 0);
    return motions_.back().get();
  }

  // Blocks outlive the models and motions built on them.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks_;
  std::vector<std::unique_ptr<CRmd>> models_;
  std::vector<std::unique_ptr<CRmo>> motions_;
};
