/*
 * Stores the host's pictures, grey maps and render values in a FaceContext, prepares it once, and
 * later answers which image a part is drawn with. The layer, part and single-map setters go
 * through SetLayer, SetPart and SetMap, which check the index before they store a pointer. The
 * state written beside an image decides in FacePartImage and FaceLayerImage between the base image
 * and the part's own. Order therefore matters: FaceSetBaseImage puts parts back on the base image,
 * so their own images go in after it, and grey maps must be in place before FacePrepare.
 */
#include "face2d/runtime/model/face_setup.h"

#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_mouth.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"

namespace {

constexpr int32_t kPartImages = 21;
constexpr int32_t kDepthMaps = 34;
constexpr int32_t kTorsoMaps = 33;

int Refuse() {
  FaceSetLastError(kFaceErrorBadArgument);
  return 0;
}

// Ids run up to key_count + 30, the part id of the highest key SetLayer accepts. Without a state
// table, or for an id past it, the write is dropped and the calling setter still answers 1.
void SetState(FaceContext* face, int32_t id, int32_t state) {
  if (face->part_states != nullptr && id >= 0 && id < face->key_count + 31) face->part_states[id] = state;
}

// An id without an entry reads as 0, so the image getters then return the part's own image, not
// the base image.
int32_t StateOf(const FaceContext* face, int32_t id) {
  if (face->part_states == nullptr || id < 0 || id >= face->key_count + 31) return 0;
  return face->part_states[id];
}

// The highest key taken is key_count itself, one past the keys FaceSetBaseImage resets: with 40
// keys, 0..40 are stored and 41 is refused.
int SetLayer(FaceContext* face, int32_t key, FaceImage* image, int32_t state) {
  if (face == nullptr) return -1;
  if (key < 0 || key > face->key_count || key > kFaceKeyCount) return Refuse();
  // Key 131 stands for the base image, which follows the layer images.
  if (key == kFaceKeyCount) {
    // Only the pointer changes here; parts in state 0 or 2 stay on their own images, where
    // FaceSetBaseImage would move them to state 1.
    face->base_image = image;
  } else {
    face->layer_images[key] = image;
  }
  SetState(face, key + 30, state);
  return 1;
}

int SetPart(FaceContext* face, int32_t id, FaceImage* image, int32_t state) {
  if (face == nullptr) return -1;
  if (id < 0 || id >= kPartImages) return Refuse();
  face->part_images[id] = image;
  SetState(face, id, state);
  return 1;
}

// No size comes with the map, so its bytes must match the one grey_width x grey_height that
// FaceSetSourceImages stores for the face.
int SetMap(FaceContext* face, const uint8_t** maps, int32_t count, int32_t index, const uint8_t* map) {
  if (face == nullptr) return -1;
  if (index < 0 || index >= count) return Refuse();
  maps[index] = map;
  return 1;
}

// Repoints the group's mesh field and records the number only when the variant is found, so an
// unknown one leaves both as they were. A group without a default mesh is never changed, since
// there would be nothing to go back to.
void SelectOne(FaceContext* face, int32_t group, int32_t variant) {
  if (face->group_default[group] == nullptr) return;
  Anim2DMesh** field = FaceGroupMeshField(face, group);
  if (variant == 0) {
    *field = face->group_default[group];
    face->selected_variants[group] = 0;
    return;
  }
  // Only a group's own variants 1..20: a number beyond would name the next
  // group's part ids and put a mesh of another kind into this group.
  if (variant < 1 || variant > 20) return;
  // Group 2, variant 3 gives 161 + 40 + 3 - 1 = 203. The variants are searched by this id because
  // their position in the list need not follow it.
  const int64_t id = kFaceFirstVariantPartId + 20 * int64_t{group} + variant - 1;
  for (int32_t i = 0; i < face->variant_count; ++i) {
    if (face->variants[i].id != id) continue;
    *field = face->variant_meshes != nullptr ? face->variant_meshes[i] : nullptr;
    face->selected_variants[group] = variant;
    return;
  }
}

}  // namespace

int FacePrepare(FaceContext* face) {
  // A second preparation would build every mesh and table again over the
  // first's, which nothing would then free.
  if (face != nullptr && face->prepare_begun != 0) return Refuse();
  // Set before any step runs, so a preparation that fails halfway also bars a second one.
  if (face != nullptr) face->prepare_begun = 1;
  // An answer other than 1, a negative one included, ends the preparation as 0.
  if (FaceBuildMeshes(face, face != nullptr ? face->flags : 0) != 1) return 0;
  if (FaceInitIdleMotion(face) != 1) return 0;
  FaceResetParamFades(face);
  FaceSetMouthLayers(face, 5, 6, 7);
  FaceApplyIdleSettings(face, &face->idle_settings);
  // The reader already put a byte-swapped table into host order.
  FaceSetLayerWaveTable(face, &face->wave_table, 0);
  if (face->look_limits_present != 0) {
    const float* l = face->look_limits;
    // The first three limits are stored once and passed as symmetric pairs: l[0] = 30 goes in as
    // 30 and -30. The fourth is passed as it is.
    FaceSetLookLimits(face, l[0], -l[0], l[1], -l[1], l[2], -l[2], l[3]);
  }
  return 1;
}

// Images set earlier for single parts keep their pointers but are no longer looked up, because
// state 1 wins until a part or layer setter changes it. Part ids 21..29 and the key equal to
// key_count keep their state.
void FaceSetBaseImage(FaceContext* face, FaceImage* image) {
  if (face == nullptr) return;
  face->base_image = image;
  for (int32_t id = 0; id < kPartImages; ++id) SetState(face, id, 1);
  for (int32_t key = 0; key < face->key_count; ++key) SetState(face, key + 30, 1);
}

int FaceSetLayer(FaceContext* face, int32_t key, FaceImage* image) { return SetLayer(face, key, image, 0); }
int FaceSetLayerAlt(FaceContext* face, int32_t key, FaceImage* image) {
  return SetLayer(face, key, image, 2);
}
int FaceSetPartImage(FaceContext* face, int32_t id, FaceImage* image) { return SetPart(face, id, image, 0); }
int FaceSetPartImageAlt(FaceContext* face, int32_t id, FaceImage* image) {
  return SetPart(face, id, image, 2);
}

int FaceSetSourceImages(FaceContext* face, int32_t n, const int32_t* indices, int32_t width, int32_t height,
                        const uint8_t* const* images) {
  if (face == nullptr) return -1;
  // A map is sampled between texel pairs, so it needs two of each.
  if (width < 2 || height < 2 || n < 0 || n > 3) return Refuse();
  // Sources not named in this call keep the pointers of earlier calls, though the new size will
  // apply to them too.
  for (int32_t i = 0; i < n; ++i) {
    if (indices[i] < 0 || indices[i] > 2) return Refuse();
    face->grey_sources[indices[i]] = images[i];
  }
  // These three slots are overwritten on each successful call, even with n = 0, so a
  // FaceSetDepthMap for index 0 or 2 or a FaceSetTorsoMap for index 0 must come after it to last.
  face->depth_maps[0] = face->grey_sources[0];
  face->depth_maps[2] = face->grey_sources[2];
  face->torso_maps[0] = face->grey_sources[1];
  face->grey_width = width;
  face->grey_height = height;
  return 1;
}

int FaceSetDepthMap(FaceContext* face, int32_t index, const uint8_t* map) {
  // The conditional keeps a null face from being dereferenced before SetMap can answer -1.
  return SetMap(face, face != nullptr ? face->depth_maps : nullptr, kDepthMaps, index, map);
}

int FaceSetTorsoMap(FaceContext* face, int32_t index, const uint8_t* map) {
  return SetMap(face, face != nullptr ? face->torso_maps : nullptr, kTorsoMaps, index, map);
}

void FaceSetMouthDepth(FaceContext* face, float value) {
  if (face != nullptr) face->mouth_depth = value;
}

void FaceSetEyeDepth(FaceContext* face, float value) {
  if (face != nullptr) face->eye_depth = value;
}

void FaceSetPivot(FaceContext* face, float x, float y, float z) {
  if (face == nullptr) return;
  // Maps 0..1 onto -2..2, the scale the pivot is kept in: 0.5 becomes 0 and 0.75 becomes 1.
  // FaceGetPivot undoes it, (1 + 2) * 0.25 = 0.75, so the two formulas must change together.
  face->pivot[0] = 4.0f * x - 2.0f;
  face->pivot[1] = 4.0f * y - 2.0f;
  face->pivot[2] = z;
}

void FaceGetPivot(const FaceContext* face, float* x, float* y, float* z) {
  if (face == nullptr) return;
  *x = (face->pivot[0] + 2.0f) * 0.25f;
  *y = (face->pivot[1] + 2.0f) * 0.25f;
  *z = face->pivot[2];
}

// Overwrites the iris colour in the face's own block, so the previous one cannot be restored from
// here. Values are stored unclamped.
void FaceSetEyeColour(FaceContext* face, float red, float green, float blue) {
  if (face == nullptr) return;
  for (FaceEyeOutline& eye : face->block.eyes) {
    eye.iris[0] = red;
    eye.iris[1] = green;
    eye.iris[2] = blue;
  }
}

void FaceSelectPartVariant(FaceContext* face, int32_t group, int32_t variant) {
  if (face == nullptr) return;
  if (group >= 0 && group < kFacePartGroups) {
    SelectOne(face, group, variant);
  } else if (group == kFacePartGroups) {
    // Each group looks up its own id, so variant 3 means 203 for group 2 and 223 for group 3; a
    // group lacking it keeps its mesh while the others switch.
    for (int32_t g = 2; g <= 7; ++g) SelectOne(face, g, variant);
  }
  // Copies all the mesh fields, whichever group was named, so group_current agrees with them even
  // after a call that selected nothing.
  for (int32_t g = 0; g < kFacePartGroups; ++g) face->group_current[g] = *FaceGroupMeshField(face, g);
}

int32_t FaceGetPartVariant(const FaceContext* face, int32_t group) {
  if (face == nullptr || group < 0 || group >= kFacePartGroups) return 0;
  return face->selected_variants[group];
}

// States 0 and 2 both return the part's own image, which is null if the slot holds none; they
// differ in the texture rectangle, not in the picture.
FaceImage* FacePartImage(const FaceContext* face, int32_t id) {
  if (face == nullptr || id < 0 || id >= kPartImages) return nullptr;
  return StateOf(face, id) == 1 ? face->base_image : face->part_images[id];
}

// A key above key_count has no state entry, reads as 0 and so returns its layer_images slot.
FaceImage* FaceLayerImage(const FaceContext* face, int32_t key) {
  if (face == nullptr || key < 0 || key > kFaceKeyCount) return nullptr;
  if (key == kFaceKeyCount || StateOf(face, key + 30) == 1) return face->base_image;
  return face->layer_images[key];
}

void FaceSetGroupHidden(FaceContext* face, int32_t bit, int32_t on) {
  if (face == nullptr) return;
  // Masking keeps the shift below 32, where it is defined: 33 names bit 1 and -1 names bit 31.
  const uint32_t flag = 1u << (static_cast<uint32_t>(bit) & 31u);
  if ((on & 1) != 0) {
    face->group_hide_mask |= flag;
  } else {
    face->group_hide_mask &= ~flag;
  }
}

uint32_t FaceIsGroupHidden(const FaceContext* face, int32_t bit) {
  if (face == nullptr) return 0;
  // Returns the flag itself, 8 for bit 3, so compare it with zero and not with 1.
  return face->group_hide_mask & (1u << (static_cast<uint32_t>(bit) & 31u));
}

void FaceSetBaseAlphaThreshold(FaceContext* face, float value) {
  if (face != nullptr) face->base_alpha_threshold = value;
}

void FaceSetStencilMasking(FaceContext* face, int32_t value) {
  if (face != nullptr) face->stencil_masking = value;
}
