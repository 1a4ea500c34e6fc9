#pragma once
// A cast with one model entry holding one of the model writer's fixtures
// (the textured quad or the skinned box), for the tests of casts,
// controllers, widgets and attacks. The renderer (null or GL device) and
// the memory-map pools must be running: the model builds its buffers on
// the device and the cast takes its work buffer from pool 2.
#include <cstdint>
#include <memory>
#include <vector>

#include "cast/cast.h"
#include "graphics/model/rmd.h"
#include "graphics/model/toon_model.h"
#include "support/rmd_writer.h"

namespace qv::test {

class CastFixture {
 public:
  CastFixture() = default;
  CastFixture(const CastFixture&) = delete;
  CastFixture& operator=(const CastFixture&) = delete;
  ~CastFixture() { Release(); }

  // Builds the model of `plan` (a toon model with `toon`) and a reset cast
  // with one entry of one variant holding it. False when the model does
  // not build or the cast gets no instance.
  bool Build(const RmdPlan& plan, bool toon = false) {
    Release();
    block_ = BuildRmd(plan);
    model_.reset(toon ? new CRmd_Toon() : new CRmd());
    if (model_->MakeFromMemory(block_.data(), block_.size(), 0, 1) != 0) return false;
    cast_.Reset();
    cast_.SetupModels(1, nullptr, 0, nullptr);
    CastModelParams params;
    params.Init();
    params.model = model_.get();
    params.toon = toon ? 1 : 0;
    cast_.LoadModel(params);
    built_ = cast_.GetModel(0) != nullptr && cast_.GetModel(0)->HasModel();
    return built_;
  }
  bool BuildQuad() { return Build(TexturedQuadPlan()); }
  bool BuildBox(bool toon = false) { return Build(SkinnedBoxPlan(), toon); }

  // Releases the cast (entries, work buffer) and the model.
  void Release() {
    if (model_ != nullptr) {
      cast_.Release();
      model_->Release();
      model_.reset();
    }
    built_ = false;
  }

  CCast& cast() { return cast_; }
  CRmd& model() { return *model_; }
  ModelInstance* instance() { return cast_.GetModel(0); }

 private:
  std::vector<uint8_t> block_;
  std::unique_ptr<CRmd> model_;
  CCast cast_;
  bool built_ = false;
};

}  // namespace qv::test
