// The face drawing port on a headless GL device, read back: the engine and
// port started together, images made as point-sampled textures, and both
// given back in the right order at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "face2d/anim2d_port.h"
#include "support/headless_engine.h"

namespace qv::test {

class Anim2DGlFixture : public GlReadBackTest {
 protected:
  void StartPort(int width, int height) {
    StartEngine(width, height);
    port_ = Anim2DMakeDrawPort(width, device_);
  }
  // After the test's own meshes and faces are given back.
  void StopPort() {
    Anim2DSetTexture(&port_, nullptr);
    for (FaceImage& image : images_) image.texture->Release();
    images_.clear();
    Anim2DReleaseDeviceObjects();
    engine_.Stop();
  }
  // A w x h image; a deque, so earlier images keep their place.
  FaceImage* Image(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    images_.push_back(FaceImage{MakeArgbTexture(device_, w, h, texels.data())});
    return &images_.back();
  }
  void PointSampling() {
    device_->SetSamplerState(0, qv::gfx::SamplerState::kMinFilter, qv::gfx::kFilterPoint);
    device_->SetSamplerState(0, qv::gfx::SamplerState::kMagFilter, qv::gfx::kFilterPoint);
    device_->SetSamplerState(0, qv::gfx::SamplerState::kAddressU, qv::gfx::kAddressClamp);
    device_->SetSamplerState(0, qv::gfx::SamplerState::kAddressV, qv::gfx::kAddressClamp);
  }

  Anim2DDrawPort port_;
  std::deque<FaceImage> images_;
};

}  // namespace qv::test
