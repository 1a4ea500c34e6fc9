#pragma once
// Portrait effects: eleven small one-shot marks ("K_EFF_00".."K_EFF_10"),
// four copies each so several portraits can show the same mark at once,
// bound from a UI package of their own ("UI" / "ADVEFF", slot "ADVEFF_UI",
// memory area "adveff_ui"). The scene hands a free copy to a portrait,
// which plays it, advances, places and draws it, and forgets it once its
// clip has ended; a copy whose clip has ended is free again.
//
// Lifecycle: the bank follows the widget set (adv/widgets/adv_widgets.h): Reset at
// the scene's start, Load with the set's load, Bind once the loader is
// idle, Release at the scene's end. An effect without a model in the
// package stays empty: it counts as free and shows nothing.
//
// Threads: as every scene widget; the bank itself is touched only by the
// scene's update pass (hand-out) and lifecycle.
#include "assets/cat_asset.h"
#include "ui/widgets/menu_base_ui.h"

class CAdvEffectUi : public CMenuClipUi<1> {
 public:
  // The portrait plays an effect at this clip speed; Update halves the
  // frame time again for all but the fast effect, so marks run at nominal
  // speed and "K_EFF_02" at twice that.
  static constexpr float kPlaySpeed = 2.0f;

  // Part 0 from the j-th model and texture set named `name` (hidden), its
  // clip 0 from the motion "<name>_ON" (and the material animation of that
  // name, but for "K_EFF_06_ON"), and the anchor of effect i. Nothing
  // without a slot or name; a missing model leaves the copy empty.
  void LoadEffect(const CatAssetInfo* slot, const char* name, int i, int j);
  // Clip 0 on part 0 at kPlaySpeed, from frame 0.
  void Play() { PlayAnim(0, 0, kPlaySpeed, -1); }
  // The effect's place next to its portrait, before the portrait's scale.
  void GetAnchor(float* x, float* y) const;
  bool IsFullSpeed() const { return full_speed_; }
  // The base update with dt for the fast effect, dt x 0.5 for the others.
  void Update(float dt) override;

 private:
  float anchor_[2] = {0.0f, 0.0f};
  bool full_speed_ = false;
};

class AdvEffectBank {
 public:
  static constexpr const char* kSlotLabel = "ADVEFF_UI";
  static constexpr const char* kAreaName = "adveff_ui";
  static constexpr int kEffects = 11;
  static constexpr int kCopies = 4;

  AdvEffectBank() = default;
  AdvEffectBank(const AdvEffectBank&) = delete;
  AdvEffectBank& operator=(const AdvEffectBank&) = delete;

  // The package emptied to one slot, every copy Init.
  void Reset();
  // Queues ("UI", "ADVEFF") into the slot; false without that file.
  bool Load();
  // Builds the slot's objects (when loaded) and binds every copy.
  void Bind();
  // Every copy released, the package and its memory area freed.
  void Release();
  // The first copy of effect n whose clip has ended or never started;
  // null when all four run or n is outside 0..10.
  CAdvEffectUi* GetFreeInstance(int n);
  CatAssetInfo* GetCatSlot() { return package_.FindSlot(kSlotLabel); }
  // Copy j of effect i; null outside the bank.
  CAdvEffectUi* GetInstance(int i, int j);

 private:
  CAdvEffectUi instances_[kEffects][kCopies];
  CCatAsset package_;
};
