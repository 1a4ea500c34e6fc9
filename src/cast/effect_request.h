#pragma once
// The request game code fills to start an effect: which effect, where, how
// it is turned, scaled and tinted, which cast (and bone of it) it follows,
// its stop group and how it stops. A plain value record built on the
// caller's stack; the effect controller's Play copies what it needs. It
// lives with the casts because every game object below and above the
// effects core fills it.
#include <cstdint>

#include "system/vector_math.h"

class CCast;

struct EffectPlayRequest {
  // Constructed with every field zero (the six vectors too); Reset gives
  // the defaults.
  CCast* owner = nullptr;  // the cast the effect follows; null: a world placement
  int32_t effect_id = 0;
  Float4 position{};
  Float4 rotation{};  // angles about x, y, z
  Float4 scale{};
  Float4 offset{};           // of the attachment
  Float4 rotation_offset{};  // angles added to the orientation
  Float4 colour{};
  int32_t model_entry = 0;        // the owner's model entry whose bone it follows; -1 none
  int32_t bone = 0;               // -1 none
  int32_t group_key = 0;          // a name hash stopping the group together; 0 none
  uint8_t kind = 0;               // 1: an effect without an end frame of its own
  uint8_t follow_time_scale = 0;  // 0 for an owner exempt from the per-cast slow motion
  float speed = 0.0f;

  // No owner, effect 0, position, rotation, offsets (0, 0, 0, 1), scale and
  // colour (1, 1, 1, 1), no model entry or bone, no group, kind 0, following
  // the owner's time scale, speed 1.
  void Reset();
};

// Reset, then the owner is the cast (null: none).
void InitCastEffectRequest(EffectPlayRequest* request, CCast* cast);
