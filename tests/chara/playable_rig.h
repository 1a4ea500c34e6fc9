#pragma once
// The playable-character rig: the character model rig on the null device
// (renderer, pools, fake stage, effect and camera services) plus a
// game-memory area and the renderer's cat object builders, so that
// character packages from the package writer load as the store loads
// them. Characters are made and reset here and released before the
// package.
#include <gtest/gtest.h>

#include <vector>

#include "chara_model_rig.h"
#include "playable_package.h"

class PlayableTest : public CharaModelTest {
 protected:
  static constexpr int32_t kAreaBytes = PlayablePackage::kAreaBytes;
  static constexpr const char* kArea = PlayablePackage::kArea;

  void SetUp() override {
    CharaModelTest::SetUp();
    package_.SetUp();
  }

  void TearDown() override {
    package_.TearDown();
    CharaModelTest::TearDown();
  }

  template <class T = CPlayableCharacter>
  T& MakePlayable() {
    return package_.Make<T>();
  }

  void LoadPackage(const qv::test::CharaPackagePlan& plan) { package_.Load(plan); }

  // A character bound to the loaded package with its model entries laid
  // out, as the store leaves it for the loader.
  template <class T = CPlayableCharacter>
  T& Bound() {
    return package_.Bound<T>();
  }

 public:
  // Public for the case tables' checks.
  CRmd* ModelOf(const CPlayableCharacter& c, int entry, int variant = -1) const {
    const ModelInstance* m = c.GetModel(entry, variant);
    return m != nullptr ? m->GetModel() : nullptr;
  }
  CatAssetInfo* Slot(const char* label) { return cat.FindLabelledSlot(label); }

 private:
  PlayablePackage package_;

 protected:
  CCatAsset& cat = package_.cat;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(static_cast<size_t>(GetPlayableCharacterMemorySize()));
};
