#pragma once
// What the characters ask of the effects core, which sits above them:
// playing, stopping, showing and watching effect instances by handle, the
// effect data an instance plays, effect textures, and the model effects
// that motion timelines start. The effects core registers its controller's
// calls at start-up; until then (and for a null table or a null entry)
// nothing plays (-1), every handle has ended, no data is in use, and no
// model-effect controller exists.
//
// Handles are int32, -1 for none; callers never pass a negative handle on.
// Called on the stage's update thread.
#include <cstdint>

#include "cast/effect_request.h"
#include "system/vector_math.h"

class CCharacter;

// The request with which a motion timeline starts a model effect.
struct ModelEffectRequest {
  int32_t iResult;  // with keep: the started effect's id, negative for none
  CCharacter* pOwner;
  int32_t iEffectId;
  int32_t iBone;
  // The owner's model entry whose bone iBone the effect follows every
  // frame; -1: it stays where vPosition and vRotation put it.
  int32_t iModel;
  Float4 vPosition;
  Float4 vRotation;
  Float4 vScale;
  Float4 vColour;
};

struct CharaEffectServices {
  int (*play)(const EffectPlayRequest& request);
  bool (*is_finished)(int handle);
  void (*stop_let_finish)(int handle, int force);
  void (*stop_now)(int handle, int force);
  void (*show)(int handle);
  void (*hide)(int handle);
  int32_t (*get_data)(int handle);
  void (*stop_by_data)(int32_t data_id, int mode);
  bool (*is_data_in_use)(int32_t data_id);
  void (*bind_texture)(const char* name, const void* texture);
  void (*show_type_one)();
  void (*resume_all)();
  // Whether a model-effect controller exists.
  bool (*has_model_effects)();
  // Starts the request's model effect; with keep, writes the started id
  // into iResult (negative when none started).
  void (*spawn_model_effect)(ModelEffectRequest* request, bool keep);
};

// Null restores the defaults; a null entry keeps its default. Register
// before the update thread runs.
void SetCharaEffectServices(const CharaEffectServices* services);
const CharaEffectServices& GetCharaEffectServices();
