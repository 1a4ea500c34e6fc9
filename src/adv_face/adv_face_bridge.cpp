/*
 * Supplies the story scene's face hooks by forwarding them to the matching Anim2D calls on the
 * portrait held in an AdvFace. The create hook returns the pointer, the lambdas unwrap its
 * portrait for the runtime, and the release hook ends both portrait and record. The begin_draw and
 * end_draw entries point straight at the runtime's own functions.
 */
#include "adv_face/adv_face_bridge.h"

struct AdvFace {
  Anim2DPortrait portrait;
};

namespace {

// The caller owns the result and gives it back through the release hook. Null comes back when the
// load reports 0 or leaves no face in the portrait; the half-built portrait is released first, so
// a failed create leaves the caller nothing to free.
AdvFace* Create(const void* model, size_t model_size, const void* tex, uint32_t tex_size) {
  auto* face = new AdvFace;
  Anim2DPortraitInit(&face->portrait);
  if (Anim2DPortraitLoad(&face->portrait, model, model_size, tex, tex_size) == 0 ||
      face->portrait.face == nullptr) {
    Anim2DPortraitRelease(&face->portrait);
    delete face;
    return nullptr;
  }
  return face;
}

// Null is accepted here; the lambdas in the table below form the portrait's address from the
// pointer and need a live face.
void Release(AdvFace* face) {
  if (face == nullptr) return;
  Anim2DPortraitRelease(&face->portrait);
  delete face;
}

}  // namespace

const AdvFaceHooks& AdvFaceBridge() {
  // Static, so the reference handed out stays valid for the whole run.
  static constexpr AdvFaceHooks kHooks{
      .create = &Create,
      .release = &Release,
      .param_count = [](AdvFace* f) { return Anim2DPortraitParamCount(&f->portrait); },
      .alloc_clips = [](AdvFace* f, int32_t n) { Anim2DAllocClips(&f->portrait, n); },
      .set_clip = [](AdvFace* f, const void* entry, size_t size,
                     int32_t i) { Anim2DSetClip(&f->portrait, entry, size, i); },
      .play_clip = [](AdvFace* f, int32_t clip, int32_t transition,
                      int32_t loop) { return Anim2DPortraitPlayClip(&f->portrait, clip, transition, loop); },
      .is_idle = [](const AdvFace* f) { return Anim2DPortraitIsIdle(&f->portrait); },
      .frame = [](AdvFace* f, int32_t* x, int32_t* y, int32_t* w,
                  int32_t* h) { Anim2DPortraitFrame(&f->portrait, x, y, w, h); },
      .draw = [](AdvFace* f, int32_t x, int32_t y, int32_t w,
                 int32_t h) { Anim2DPortraitDraw(&f->portrait, x, y, w, h); },
      .lip_sync =
          [](AdvFace* f, const uint8_t* entry, int32_t size, int32_t lead_in, int32_t lead_out) {
            Anim2DPortraitLipSync(&f->portrait, entry, size, lead_in, lead_out);
          },
      .stop_lip_sync = [](AdvFace* f) { Anim2DPortraitStopLipSync(&f->portrait); },
      .pause_lip_sync = [](AdvFace* f) { Anim2DPortraitPauseLipSync(&f->portrait); },
      .resume_lip_sync = [](AdvFace* f) { Anim2DPortraitResumeLipSync(&f->portrait); },
      .show_layer = [](AdvFace* f, int32_t key,
                       int32_t on) { Anim2DPortraitShowLayer(&f->portrait, key, on); },
      .set_layer_float = [](AdvFace* f, int32_t key,
                            float value) { Anim2DPortraitSetLayerFloat(&f->portrait, key, value); },
      .select_variant = [](AdvFace* f, int32_t group,
                           int32_t variant) { Anim2DPortraitSelectVariant(&f->portrait, group, variant); },
      .set_mouth_layers = [](AdvFace* f, int32_t a, int32_t b,
                             int32_t c) { return Anim2DPortraitSetMouthLayers(&f->portrait, a, b, c); },
      .start_layer_waves = [](AdvFace* f) { Anim2DPortraitStartLayerWaves(&f->portrait); },
      .begin_draw = &Anim2DBeginDraw,
      .end_draw = &Anim2DEndDraw,
  };
  return kHooks;
}

// The result is borrowed from the face and ends with its release.
const Anim2DPortrait* GetAdvFacePortrait(const AdvFace* face) {
  return face != nullptr ? &face->portrait : nullptr;
}
