/*
 * Puts an effect request into its default state, so that a caller needs to set only the fields in
 * which its effect differs.
 */
#include "cast/effect_request.h"

void EffectPlayRequest::Reset() {
  constexpr Float4 kOrigin{0.0f, 0.0f, 0.0f, 1.0f};
  constexpr Float4 kOne{1.0f, 1.0f, 1.0f, 1.0f};
  owner = nullptr;
  effect_id = 0;
  position = rotation = offset = rotation_offset = kOrigin;
  scale = colour = kOne;
  model_entry = bone = -1;
  group_key = 0;
  kind = 0;
  follow_time_scale = 1;
  speed = 1.0f;
}

void InitCastEffectRequest(EffectPlayRequest* request, CCast* cast) {
  if (request == nullptr) return;
  request->Reset();
  request->owner = cast;
}
