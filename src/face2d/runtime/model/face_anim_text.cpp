#include "face2d/runtime/model/face_anim_text.h"

#include <cstring>

#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_text_lines.h"

namespace {

using face_text::Fields;
using face_text::Line;
using face_text::Lines;

constexpr int32_t kHeaderlessLayers = 16;
constexpr int32_t kStillLayer = 4;  // the one layer that does not ease
constexpr char kHeader[] = "faceanim:";

// Where each of the eight frame lines goes in the frame (x0 y0 .. x3 y3).
constexpr int kFrameOrder[8] = {7, 5, 3, 1, 6, 4, 2, 0};

int32_t Recode(int32_t mask) {
  switch (mask) {
    case 1:
      return 3;
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 0;
  }
}

void ReadPoint(Line line, FaceControlPoint* p) {
  Fields f(line);
  float* values[7] = {&p->centre_x, &p->centre_y, &p->move_x,  &p->move_y,
                      &p->radius_x, &p->radius_y, &p->rotation};
  if (!f.Int(&p->mask)) return;
  for (float* v : values) {
    if (!f.Float(v)) return;
  }
}

// Per-layer state sized for the layer count: it exists once the face was
// prepared (even partly).
bool SizedForLayers(const FaceContext* face) {
  if (face->pose.layer_values != nullptr || face->idle.fade.current != nullptr) return true;
  for (void* array : face->layer_arrays) {
    if (array != nullptr) return true;
  }
  return false;
}

FaceLayerMotion* DefaultMotions(int32_t n) {
  auto* motions = static_cast<FaceLayerMotion*>(FaceAllocZeroed(n > 0 ? n : 1, sizeof(FaceLayerMotion)));
  for (int32_t i = 0; motions != nullptr && i < n; ++i) {
    for (FaceMotionChannel& c : motions[i].channels) {
      c.pivot_x = c.pivot_y = c.move_x = c.move_y = 0.5f;
      c.scale[0] = c.scale[1] = 1.0f;
    }
  }
  return motions;
}

}  // namespace

int FaceParseAnimText(const char* text, size_t length, FaceDeformLayer** layers, int32_t* count,
                      float* frame) {
  if (layers == nullptr || count == nullptr || frame == nullptr) return 0;
  Lines lines(text, length);

  // 1. Header and layer count.
  int32_t version = 0;
  int32_t n = kHeaderlessLayers;
  bool header = false;
  {
    Fields f(lines.Current());
    int32_t v = 0;
    if (lines.More() && f.Literal(kHeader) && f.Int(&v)) {
      header = true;
      version = v;
      lines.Next();
    }
  }
  if (header && version >= 1) {
    n = 0;
    Fields f(lines.Current());
    if (lines.More() && f.Int(&n)) lines.Next();
    if (n < 1 || (version <= 2 && n < 16) || version > kFaceAnimTextMaxVersion) return 0;
    // Each layer takes its weight line, 16 point lines and, from version 2,
    // its name line: a count the text cannot hold is refused before
    // anything is allocated for it.
    const int64_t per_layer = version >= 2 ? 18 : 17;
    if (int64_t{n} * per_layer > lines.Remaining()) return 0;
  }
  const bool names = version >= 2;
  const bool recode = version <= 3;

  // 2. The frame, while its lines match.
  float values[8] = {};
  for (int i = 0; i < 8 && lines.More(); ++i) {
    Fields f(lines.Current());
    if (!f.Float(&values[i])) break;
    lines.Next();
  }

  // 3. The table.
  auto* table =
      static_cast<FaceDeformLayer*>(FaceAllocZeroed(static_cast<size_t>(n), sizeof(FaceDeformLayer)));
  if (table == nullptr) {
    FaceSetLastError(kFaceErrorOutOfMemory);
    return 0;
  }

  // 4. The layers.
  for (int32_t l = 0; l < n; ++l) {
    FaceDeformLayer& layer = table[l];
    if (names && lines.More() && Fields(lines.Current()).Word()) lines.Next();
    if (lines.More() && Fields(lines.Current()).Float(&layer.weight)) lines.Next();
    layer.ease_mode = l == kStillLayer ? 0 : 1;
    for (FaceControlPoint& point : layer.points) {
      if (lines.More()) {
        ReadPoint(lines.Current(), &point);
        lines.Next();
      }
      if (recode) point.mask = Recode(point.mask);
    }
  }

  for (int i = 0; i < 8; ++i) frame[kFrameOrder[i]] = values[i];
  *layers = table;
  *count = n;
  return 1;
}

int FaceLoadAnimTextFile(FaceContext* face, const char* text, size_t length) {
  if (face == nullptr) {
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }
  // 1. The model's own tables stand.
  if (face->precomputed != 0) return -1;

  // 2. The new layers.
  FaceDeformLayer* layers = nullptr;
  int32_t n = 0;
  float frame[8];
  if (FaceParseAnimText(text, length, &layers, &n, frame) != 1) return 0;
  const bool prepared = SizedForLayers(face);
  if (prepared && n != face->layer_count) {
    FaceFree(layers);
    FaceSetLastError(kFaceErrorBadArgument);
    return 0;
  }

  // 3. Everything new is taken before anything old goes, so a failure
  // leaves the face as it was.
  FaceSlotTable displacements{};
  const int32_t error = FaceBuildDisplacementSlots(face, n, &displacements);
  FaceLayerMotion* motions = DefaultMotions(n);
  auto* eased = static_cast<float*>(FaceAllocZeroed(n, sizeof(float)));
  if (error != kFaceErrorNone || motions == nullptr || eased == nullptr) {
    FaceFreeSlotTable(&displacements);
    FaceFree(motions);
    FaceFree(eased);
    FaceFree(layers);
    FaceSetLastError(error != kFaceErrorNone ? error : kFaceErrorOutOfMemory);
    return 0;
  }

  // 4. Out with the old: layers, displacement tables, masks, motions and
  // eased values.
  FaceFree(face->layers);
  FaceDropLayerIndex(face);
  FaceFreeSlotTable(&face->displacement_slots);
  for (int32_t i = 0; face->masks != nullptr && i < face->mask_count; ++i) FaceFree(face->masks[i]);
  FaceFree(face->masks);
  face->masks = nullptr;
  face->mask_count = 0;
  FaceFree(face->layer_motions);
  FaceFree(face->eased_layers);

  // 5. In with the new.
  face->layers = layers;
  face->layer_count = n;
  std::memcpy(face->deform_frame, frame, sizeof(frame));
  face->layer_motions = motions;
  face->displacement_slots = displacements;
  face->eased_layers = eased;
  // A prepared face draws from these tables at its next frame; an
  // unprepared one gets them from preparation.
  if (prepared && face->meshes != nullptr) {
    FacePrecomputeLayerDisplacement(face);
    FaceIndexLayerDisplacement(face);
  }
  return 1;
}
