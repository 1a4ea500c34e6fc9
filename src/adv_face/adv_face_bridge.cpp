#include "adv_face/adv_face_bridge.h"

struct AdvFace {
  Anim2DPortrait portrait;
};

namespace {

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

void Release(AdvFace* face) {
  if (face == nullptr) return;
  Anim2DPortraitRelease(&face->portrait);
  delete face;
}

}  // namespace

const AdvFaceHooks& AdvFaceBridge() {
  static constexpr AdvFaceHooks kHooks{
      &Create,
      &Release,
      [](AdvFace* f) { return Anim2DPortraitParamCount(&f->portrait); },
      [](AdvFace* f, int32_t n) { Anim2DAllocClips(&f->portrait, n); },
      [](AdvFace* f, const void* entry, size_t size, int32_t i) {
        Anim2DSetClip(&f->portrait, entry, size, i);
      },
      [](AdvFace* f, int32_t clip, int32_t transition, int32_t loop) {
        return Anim2DPortraitPlayClip(&f->portrait, clip, transition, loop);
      },
      [](const AdvFace* f) { return Anim2DPortraitIsIdle(&f->portrait); },
      [](AdvFace* f, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
        Anim2DPortraitFrame(&f->portrait, x, y, w, h);
      },
      [](AdvFace* f, int32_t x, int32_t y, int32_t w, int32_t h) {
        Anim2DPortraitDraw(&f->portrait, x, y, w, h);
      },
      [](AdvFace* f, const uint8_t* entry, int32_t size, int32_t lead_in, int32_t lead_out) {
        Anim2DPortraitLipSync(&f->portrait, entry, size, lead_in, lead_out);
      },
      [](AdvFace* f) { Anim2DPortraitStopLipSync(&f->portrait); },
      [](AdvFace* f) { Anim2DPortraitPauseLipSync(&f->portrait); },
      [](AdvFace* f) { Anim2DPortraitResumeLipSync(&f->portrait); },
      [](AdvFace* f, int32_t key, int32_t on) { Anim2DPortraitShowLayer(&f->portrait, key, on); },
      [](AdvFace* f, int32_t key, float value) { Anim2DPortraitSetLayerFloat(&f->portrait, key, value); },
      [](AdvFace* f, int32_t group, int32_t variant) {
        Anim2DPortraitSelectVariant(&f->portrait, group, variant);
      },
      [](AdvFace* f, int32_t a, int32_t b, int32_t c) {
        return Anim2DPortraitSetMouthLayers(&f->portrait, a, b, c);
      },
      [](AdvFace* f) { Anim2DPortraitStartLayerWaves(&f->portrait); },
      &Anim2DBeginDraw,
      &Anim2DEndDraw,
  };
  return kHooks;
}

const Anim2DPortrait* GetAdvFacePortrait(const AdvFace* face) {
  return face != nullptr ? &face->portrait : nullptr;
}
