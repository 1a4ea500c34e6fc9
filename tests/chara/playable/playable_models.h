#pragma once
// Playable characters laid out by hand: model entries 0..11, one variant in
// each entry given, holding its model, for the draw tests that need models
// no package loader places (the hit-point bar) or bone matrices of their
// own choosing.
#include <initializer_list>
#include <utility>

#include "chara/character/character.h"
#include "graphics/model/rmd.h"

inline void GiveModels(CCharacter& c, std::initializer_list<std::pair<int, CRmd*>> models) {
  int counts[CCharacter::kPartSlots] = {};
  for (const auto& [entry, model] : models) counts[entry] = 1;
  c.SetupModels(CCharacter::kPartSlots, nullptr, 0, counts);
  for (const auto& [entry, model] : models) {
    CastModelParams params;
    params.Init();
    params.entry = entry;
    params.model = model;
    params.toon = 1;  // as the package loader places every part
    c.LoadModel(params);
  }
}
