/*
 * Gives access to a face's keyed parameters and their cross-fade settings, and to the meshes,
 * images and draw state behind slot numbers. Functions that look up a key go through Find and
 * return -1 without a face, 0 for an unknown key and 1 otherwise. Mesh and image queries translate
 * the slot number through fixed tables, while the draw-state getters index per-slot arrays after
 * SlotInRange has checked the slot. Mesh, matrix and list pointers are read straight from the
 * face, not copied.
 */
#include "face2d/runtime/anim/face_params.h"

#include <cmath>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_setup.h"

namespace {

// Linear search; when a key occurs twice the first entry wins. The entry is writable even though
// the face is const, which the setters rely on.
FaceKeyedParam* Find(const FaceContext* face, int32_t key) {
  if (face == nullptr || face->params == nullptr) return nullptr;
  for (int32_t i = 0; i < face->param_count; ++i) {
    if (face->params[i].key == key) return &face->params[i];
  }
  return nullptr;
}

float Unit(float v) {
  // The negated test catches NaN because each comparison with NaN is false; std::clamp would hand
  // it back.
  if (!(v >= 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

// Guards the fade tables, which are indexed by the key itself and not by the parameter's position.
bool KeyInTables(int32_t key) { return key >= 0 && key < kFaceKeyCount; }

bool SlotInRange(const FaceContext* face, int32_t slot) {
  // The drawn array stands for its sibling arrays. A missing face also counts as a bad argument
  // here and sets the error.
  if (face != nullptr && slot >= 0 && slot < kFaceDrawItems && face->draw_slots.drawn != nullptr) return true;
  FaceSetLastError(kFaceErrorBadArgument);
  return false;
}

// The mesh of a fixed draw item 0..25.
Anim2DMesh* FixedPart(const FaceContext* face, int32_t item) {
  const FaceEyeMeshes* eyes = face->eye_meshes;
  if (item == 0) return face->part1_mesh;
  // Five quads per eye: item 8 gives 7 / 5 = 1 and 7 % 5 = 2, so the second eye's third quad. The
  // grids below work the same way with two per eye.
  if (item >= 1 && item <= 10) return eyes[(item - 1) / 5].quads[(item - 1) % 5];
  if (item >= 11 && item <= 14) return eyes[(item - 11) / 2].grids[(item - 11) % 2];
  switch (item) {
    case 15:
    case 16:
      return eyes[item - 15].box;
    case 17:
      return face->part4_grid;
    case 18:
      return face->part3_grid;
    case 19:
    case 20:
      return eyes[item - 19].contour_strip;
    case 21:
      return face->shade_strip;
    case 22:
    case 23:
      return eyes[item - 22].line_strip;
    case 24:
    case 25:
      return eyes[item - 24].band;
    default:
      return nullptr;
  }
}

Anim2DMesh* KeyMesh(const FaceContext* face, int32_t key) {
  // The array has key_count + 1 entries but at least 3, so keys 0..2 are valid even when key_count
  // is 0. This size must match the one used where the array is allocated.
  const int32_t size = face->key_count + 1 > 3 ? face->key_count + 1 : 3;
  if (face->param_meshes == nullptr || key < 0 || key >= size) return nullptr;
  return face->param_meshes[key];
}

}  // namespace

void FaceResetParamFades(FaceContext* face) {
  if (face == nullptr) return;
  for (int32_t k = 0; k < kFaceKeyCount; ++k) {
    // Each pair is a length and a delay as fractions of the transition. Length 1 and delay 0 give
    // a plain cross-fade whose two weights add up to 1.
    face->fade_in[k][0] = face->fade_out[k][0] = 1.0f;
    face->fade_in[k][1] = face->fade_out[k][1] = 0.0f;
  }
}

int32_t FaceGetInfo(const FaceContext* face, int32_t selector) {
  if (face == nullptr) return -1;
  if (selector == 0) return static_cast<int32_t>(face->flags);
  if (selector == 1) return face->layer_count;
  FaceSetLastError(kFaceErrorBadArgument);
  return -1;
}

int FaceGetParam(const FaceContext* face, int32_t key, int32_t selector, int32_t* out) {
  if (face == nullptr) return -1;
  // The count does not depend on a key, so it is answered before the lookup could fail.
  if (selector == 2) {
    *out = face->param_count;
    return 1;
  }
  const FaceKeyedParam* p = Find(face, key);
  if (p == nullptr) return 0;
  *out = selector == 0 ? p->enabled : 0;
  return 1;
}

int FaceSetParamFlag(FaceContext* face, int32_t key, int32_t selector, int32_t value) {
  if (face == nullptr) return -1;
  FaceKeyedParam* p = Find(face, key);
  if (p == nullptr) return 0;
  // Only the low byte is stored, so 256 reads back as 0. Other selectors store nothing but still
  // return 1 for a known key.
  if (selector == 0) p->enabled = static_cast<uint8_t>(value & 0xFF);
  return 1;
}

int FaceGetParamValue(const FaceContext* face, int32_t key, int32_t selector, float* out) {
  if (face == nullptr) return -1;
  const FaceKeyedParam* p = Find(face, key);
  if (p == nullptr) return 0;
  // Any other selector leaves the output as it was and still returns 1, unlike FaceGetParam, which
  // writes 0.
  if (selector == 1) *out = p->value;
  return 1;
}

int FaceSetParamValue(FaceContext* face, int32_t key, int32_t selector, float value) {
  if (face == nullptr) return -1;
  FaceKeyedParam* p = Find(face, key);
  if (p == nullptr) return 0;
  if (selector == 1) p->value = value;
  return 1;
}

int FaceSetParamFade(FaceContext* face, int32_t key, int32_t which, float length, float delay) {
  if (face == nullptr) return -1;
  // A found key is one the model reader accepted: 0..130.
  if (Find(face, key) == nullptr || !KeyInTables(key)) return 0;
  // A selector other than 0 or 1 changes nothing, yet the call returns 1.
  float* pair = which == 0 ? face->fade_in[key] : which == 1 ? face->fade_out[key] : nullptr;
  if (pair != nullptr) {
    pair[0] = Unit(length);
    pair[1] = Unit(delay);
  }
  return 1;
}

// Turns the elapsed time into the weights of the incoming and outgoing sides, each with its own
// delay and length. For a length of 1000, an incoming pair of 0.5 and 0.25 starts at 250 ms and is
// full at 750; at 500 ms it is 250 / 500 = 0.5. Without a face or with a key outside the tables
// the plain cross-fade applies.
FaceFadeWeights FaceParamFadeWeights(const FaceContext* face, int32_t key, int32_t length, int32_t elapsed) {
  float in_length = 1.0f, in_delay = 0.0f, out_length = 1.0f, out_delay = 0.0f;
  if (face != nullptr && KeyInTables(key)) {
    in_length = face->fade_in[key][0];
    in_delay = face->fade_in[key][1];
    out_length = face->fade_out[key][0];
    out_delay = face->fade_out[key][1];
  }
  const double t = elapsed, total = length;
  // Whole milliseconds past each side's delay.
  const double u = std::trunc(t - static_cast<double>(in_delay) * total);
  // Truncation goes towards zero, so less than 1 ms before its delay a side already counts as
  // begun.
  const double v = std::trunc(t - static_cast<double>(out_delay) * total);
  // A side of no length (or a transition of none) switches at once rather
  // than dividing by zero.
  const double in_span = total * in_length, out_span = total * out_length;
  FaceFadeWeights w;
  if (u < 0) {
    w.incoming = 0.0f;
  } else if (!(in_span > 0)) {
    // The negated test also covers a negative transition length.
    w.incoming = 1.0f;
  } else {
    w.incoming = static_cast<float>(u / in_span < 1.0 ? u / in_span : 1.0);
  }
  if (v < 0) {
    // Before its delay the outgoing side is still fully present, the mirror of the incoming side's
    // 0.
    w.outgoing = 1.0f;
  } else if (!(out_span > 0)) {
    w.outgoing = 0.0f;
  } else {
    const double o = 1.0 - v / out_span;
    w.outgoing = static_cast<float>(o > 0.0 ? o : 0.0);
  }
  return w;
}

int FaceGetSizePair(const FaceContext* face, int32_t* width, int32_t* height) {
  if (face == nullptr) {
    *width = *height = 512;
    return 0;
  }
  *width = face->size_pair[0];
  *height = face->size_pair[1];
  // One non-zero dimension is enough for 1; without a face the 512 x 512 default comes with 0.
  return *width != 0 || *height != 0 ? 1 : 0;
}

Anim2DMesh* FaceGetBuiltPart(const FaceContext* face, int32_t slot) {
  if (face == nullptr) return nullptr;
  if (slot >= 0 && slot <= 25) return FixedPart(face, slot);
  // Slots 30..160 are keys 0..130.
  if (slot >= 30 && slot <= 160) return KeyMesh(face, slot - 30);
  switch (slot) {
    case 161:
    case 163:
    case 165:
    case 166:
    case 168:
    case 170:
    case 171:
    case 172:
    case 173:
    case 174:
      // These slots are second numbers for fixed items 1..14: 163 is item 3 and 172 is item 12.
      // Items 2, 4, 7 and 9 have none, so 162, 164, 167 and 169 give null.
      return FixedPart(face, slot - 160);
    case 175:
      return KeyMesh(face, 0);
    case 176:
      return face->texture_quad;
    default:
      return nullptr;
  }
}

FaceImage* FaceGetSlotImage(const FaceContext* face, int32_t slot) {
  if (face == nullptr) return nullptr;
  // The flag picks between two sets of part images for the eye slots, and some slots have no image
  // at all when it is set.
  const bool detailed = (face->flags & kFaceFlagDetailedEyes) != 0;
  auto part = [face](int32_t id) { return FacePartImage(face, id); };
  // A missing part 14 or 15 falls back to part 0.
  auto or_base = [&](int32_t id) {
    // With the flag set there is no image and no fallback to part 0 either.
    if (detailed) return static_cast<FaceImage*>(nullptr);
    FaceImage* image = part(id);
    return image != nullptr ? image : part(0);
  };
  // Layer images begin at key 3. Slots 30..32, keys 0..2, take fixed parts in the switch below.
  if (slot >= 33 && slot <= 160) return FaceLayerImage(face, slot - 30);
  if (slot >= 19 && slot <= 23) return part(2);
  switch (slot) {
    case 0:
    case 12:
    case 14:
    case 172:
    case 174:
      return part(1);
    case 1:
      return part(detailed ? 16 : 8);
    case 2:
    case 4:
    case 7:
    case 9:
      return detailed ? nullptr : part(17);
    case 3:
      return part(detailed ? 18 : 6);
    case 5:
      return part(detailed ? 19 : 10);
    case 6:
      return part(detailed ? 16 : 9);
    case 8:
      return part(detailed ? 18 : 7);
    case 10:
      return part(detailed ? 19 : 11);
    case 11:
    case 13:
    case 30:
    case 31:
    case 171:
    case 173:
    case 175:
      return part(0);
    case 15:
      return or_base(14);
    case 16:
      return or_base(15);
    case 17:
      return part(4);
    case 18:
      return part(3);
    case 24:
    case 25:
      return part(20);
    case 32:
    case 176:
      return part(5);
    // From here to slot 170 the images are those that slots 1, 3, 5, 6, 8 and 10 use without the
    // flag, whatever the flag says.
    case 161:
      return part(8);
    case 163:
      return part(6);
    case 165:
      return part(10);
    case 166:
      return part(9);
    case 168:
      return part(7);
    case 170:
      return part(11);
    default:
      return nullptr;
  }
}

Anim2DMesh* const* FaceGetVariantParts(const FaceContext* face) {
  // A face without variants gives null, so the caller has to test the result before indexing it.
  if (face == nullptr || face->variant_count <= 0) return nullptr;
  return face->group_current;
}

const float* FaceGetSlotMatrix(const FaceContext* face, int32_t slot) {
  return SlotInRange(face, slot) ? face->draw_slots.matrices[slot] : nullptr;
}

float FaceGetSlotThreshold(const FaceContext* face, int32_t slot) {
  // The 0 for a bad slot does not stand out in the result; SlotInRange reports it through the
  // error word. The integer getters below do the same.
  return SlotInRange(face, slot) ? face->draw_slots.thresholds[slot] : 0.0f;
}

int32_t FaceGetSlotBlend(const FaceContext* face, int32_t slot) {
  return SlotInRange(face, slot) ? face->draw_slots.blend_modes[slot] : 0;
}

int32_t FaceGetSlotStencil(const FaceContext* face, int32_t slot) {
  return SlotInRange(face, slot) ? face->draw_slots.stencil_modes[slot] : 0;
}

int32_t FaceGetSlotHookMode(const FaceContext* face, int32_t slot) {
  return SlotInRange(face, slot) ? face->draw_slots.hook_modes[slot] : 0;
}

int32_t FaceGetSlotDrawn(const FaceContext* face, int32_t slot) {
  return SlotInRange(face, slot) ? face->draw_slots.drawn[slot] : 0;
}

int32_t FaceGetSlotMaskPass(const FaceContext* face, int32_t slot, int32_t* x, int32_t* y, int32_t* width,
                            int32_t* height) {
  // On a bad slot the outputs are not written, so the caller's values remain. Each output may be
  // null when it is not wanted.
  if (!SlotInRange(face, slot)) return 0;
  const FaceDrawSlots& s = face->draw_slots;
  if (x != nullptr) *x = s.rect_x[slot];
  if (y != nullptr) *y = s.rect_y[slot];
  if (width != nullptr) *width = s.rect_width[slot];
  if (height != nullptr) *height = s.rect_height[slot];
  return s.mask_pass_modes[slot];
}

int32_t FaceGetDrawListCount(const FaceContext* face) {
  if (face == nullptr) return 0;
  // FaceGetDrawList makes the same test, so count and list belong together as long as
  // stencil_masking does not change between the two calls. Any value other than 1 selects list b.
  return face->stencil_masking == 1 ? face->list_a_count : face->list_b_count;
}

const int32_t* FaceGetDrawList(const FaceContext* face) {
  if (face == nullptr) return nullptr;
  return face->stencil_masking == 1 ? face->list_a : face->list_b;
}
