#pragma once
// Rigs of the idle-motion, settings and mouth tests: a scripted random
// source, and a face read from a model of the writer with its shared
// tables built and its idle motion prepared.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_random.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_model.h"
#include "support/face_model_writer.h"

namespace qv::test {

// Hands out the queued values in order, then `fallback`; counts the draws.
// Installed for its lifetime.
class ScriptedRandom {
 public:
  ScriptedRandom() {
    current_ = this;
    FaceSetRandomSource(&Next);
  }
  ~ScriptedRandom() {
    FaceSetRandomSource(nullptr);
    current_ = nullptr;
  }
  ScriptedRandom(const ScriptedRandom&) = delete;
  ScriptedRandom& operator=(const ScriptedRandom&) = delete;

  void Push(std::initializer_list<int32_t> values) { queue.insert(queue.end(), values); }

  std::deque<int32_t> queue;
  int32_t fallback = 0;
  int draws = 0;

 private:
  static int32_t Next() {
    ScriptedRandom& r = *current_;
    ++r.draws;
    if (r.queue.empty()) return r.fallback;
    const int32_t v = r.queue.front();
    r.queue.pop_front();
    return v;
  }
  static inline ScriptedRandom* current_ = nullptr;
};

// The sample face with `layers` deformation layers (motions and masks
// sized to match).
inline FaceModelPlan SampleFaceWithLayers(int layers) {
  FaceModelPlan plan = SampleFacePlan();
  plan.layers.resize(layers);
  plan.motions.resize(layers, plan.motions[0]);
  for (auto& mask : plan.masks) mask.resize(layers, 0);
  return plan;
}

// A face read from `plan` and prepared for idle motion. The first face
// alive builds the shared tables (FaceInitSystem) and gives them back.
class IdleFace {
 public:
  explicit IdleFace(const FaceModelPlan& plan = SampleFacePlan())
      : bytes_(BuildFaceModel(plan)), face_(std::make_unique<FaceContext>()) {
    if (FaceGetSystem().column_stops == nullptr) {
      owns_system_ = true;
      EXPECT_EQ(FaceInitSystem(nullptr, nullptr), 1);
    }
    const uint8_t* tables = nullptr;
    EXPECT_EQ(FaceReadBody(bytes_.data(), bytes_.size(), face_.get(), &tables), 1);
    EXPECT_EQ(FaceInitIdleMotion(face_.get()), 1);
    FaceGetLastError();
  }
  ~IdleFace() {
    FaceFreeIdleMotion(face_.get());
    FaceReleaseModel(face_.get());
    if (owns_system_) FaceShutdownSystem();
  }
  IdleFace(const IdleFace&) = delete;
  IdleFace& operator=(const IdleFace&) = delete;

  FaceContext* get() { return face_.get(); }
  FaceContext& operator*() { return *face_; }
  FaceContext* operator->() { return face_.get(); }

  // Updates at every `step` ms after `from` up to and including `to`.
  void Run(uint32_t from, uint32_t to, uint32_t step) {
    for (uint32_t t = from + step; t <= to; t += step) FaceUpdateIdleMotion(face_.get(), t);
  }

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<FaceContext> face_;
  bool owns_system_ = false;
};

}  // namespace qv::test
