// Face model files over arbitrary bytes: the header and body readers on an
// exact-size copy, a walk over every array the accepted face holds (within
// the counts and indices the reader promises), then the release; then the
// whole creation of a face with the image size, a walk over its working
// tables and lookups, its preparation under the model's flags and under
// the other eye kind (through a port of plain tokens) with grey maps in
// every slot, a few frames of deformation, the depth samplers and every
// part-variant selection, one idle update and a render with the stencil
// masks and one with the mask passes, the parameter operations and the
// queries over every key and draw slot, a shape overlay and a keyframe text,
// and its destruction. The memory hooks and the
// port's meshes must balance.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_eye_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_frame.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_anim_text.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_model.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"
#include "face_fuzz_memory.h"

namespace {

using face_fuzz::Alloc;
using face_fuzz::Free;
using face_fuzz::g_live;
int64_t g_meshes = 0;

// Each mesh owns exactly its vertices' memory (stride 24), so that a drawer
// writing past a mesh is caught by the sanitizers.
struct MeshToken {
  int32_t vertices;
  std::vector<uint8_t> memory;
};
Anim2DMesh* Token(int32_t vertices) {
  ++g_meshes;
  return reinterpret_cast<Anim2DMesh*>(
      new MeshToken{vertices, std::vector<uint8_t>(static_cast<size_t>(vertices > 0 ? vertices : 0) * 24)});
}
void RegisterPort() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool) {
    if (columns <= 0 || rows <= 0) __builtin_trap();  // never an empty grid
    return Token((columns + 1) * (rows + 1));
  };
  ops.create_mesh = [](Anim2DDrawPort*, int32_t, int32_t, int32_t vertices, int32_t, bool) {
    return Token(vertices);
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) {
    if (mesh == nullptr) return;
    --g_meshes;
    delete reinterpret_cast<MeshToken*>(mesh);
  };
  ops.get_vertices = [](Anim2DDrawPort*, Anim2DMesh* mesh, int32_t* stride) -> void* {
    *stride = 24;
    auto* token = reinterpret_cast<MeshToken*>(mesh);
    return token->memory.empty() ? nullptr : token->memory.data();
  };
  FaceSetPort(&ops);
}

// Sums what the builders will read, so that an index past an array is
// caught by the sanitizers here.
float Walk(const FaceContext& f) {
  float sum = 0;
  for (const FacePointList& list : f.block.lists) {
    for (int i = 0; i < list.count; ++i) sum += list.points[i][0];
  }
  for (const FaceEyeOutline& eye : f.block.eyes) {
    for (int i = 0; i < eye.count; ++i) sum += eye.points[i][1];
  }
  for (int i = 0; i < f.param_count; ++i) {
    const int32_t key = f.params[i].key;
    if (key < 0 || key > kFaceMaxKey || key >= f.key_count) __builtin_trap();
    if (key >= 3) sum += f.parts[key + 30].model_rect[0];
  }
  for (int i = 0; i < f.variant_count; ++i) sum += f.variants[i].tex_b[3];
  for (int m = 0; m < f.mesh_count; ++m) {
    const FaceMesh& mesh = f.meshes[m];
    for (int i = 0; i < mesh.id_count; ++i) sum += mesh.vertices[2 * mesh.ids[i]];
    for (int i = 0; i < mesh.index_count; ++i) sum += mesh.vertices[2 * mesh.indices[i] + 1];
    for (int k = 0; k < kFaceLookupSize; ++k) {
      if (mesh.column_lookup[k] > mesh.columns || mesh.row_lookup[k] > mesh.rows) __builtin_trap();
    }
  }
  if (f.mesh_count > 0) {
    const FaceMesh& base = f.meshes[0];
    sum += base.vertices[2 * base.columns] + base.vertices[2 * (base.rows * (base.columns + 1)) + 1];
    for (const FaceMeshOutline& o : f.outlines) {
      for (int i = 0; i < o.index_count; ++i) sum += base.vertices[2 * o.ids[o.indices[i]]];
    }
  }
  for (int i = 0; i < f.mask_count; ++i) {
    for (int l = 0; l < f.layer_count; ++l) sum += f.masks[i][l];
  }
  for (int i = 0; i < f.mouth_row_count; ++i) {
    const FaceMouthRow& row = f.mouth_rows[i];
    for (int k = 0; k < row.layer_count; ++k) sum += row.edge_weights[k] + row.speaking_weights[k];
  }
  return sum;
}

// Writes every entry of every working table (within the lengths creation
// gave them) and runs the lookups over the meshes the targets name.
float WalkCreated(FaceContext& f) {
  float sum = 0;
  for (FaceSlotTable* table : {&f.position_slots, &f.depth_slots, &f.torso_slots, &f.displacement_slots}) {
    for (int32_t s = 0; s < table->count; ++s) {
      for (int32_t i = 0; table->buffers[s] != nullptr && i < table->lengths[s]; ++i)
        sum += table->buffers[s][i]++;
    }
  }
  for (int32_t key = 0; key < kFaceKeyMapSize; ++key) {
    int32_t count = 0;
    const uint16_t* indices = FaceKeyMeshIndices(&f, key, &count);
    for (int32_t i = 0; indices != nullptr && i < count; ++i) sum += indices[i];
    if (FaceKeyDisplacement(&f, key, nullptr) != nullptr) sum += 1;
  }
  for (int32_t t = 0; t <= FaceTargetCount(&f); ++t) {
    const FaceMesh* mesh = &f.meshes[FaceTargetMesh(&f, t)];
    for (float v : {-0.5f, 0.0f, 0.37f, 1.0f, 2.0f}) sum += FaceFindColumn(mesh, v) + FaceFindRow(mesh, v);
  }
  for (int32_t i = 0; i < f.layer_count; ++i) sum += f.eased_layers[i];
  return sum;
}

// Grey maps of 5 x 3 texels in every depth and torso slot, so that every
// parameter's mesh samples one.
void GiveMaps(FaceContext* face) {
  static const uint8_t kGrey[15] = {0, 64, 128, 192, 255, 255, 192, 128, 64, 0, 9, 99, 199, 250, 1};
  const uint8_t* sources[3] = {kGrey, kGrey, kGrey};
  const int32_t indices[3] = {0, 1, 2};
  FaceSetSourceImages(face, 3, indices, 5, 3, sources);
  for (int32_t i = 0; i < 34; ++i) FaceSetDepthMap(face, i, kGrey);
  for (int32_t i = 0; i < 33; ++i) FaceSetTorsoMap(face, i, kGrey);
  FaceSetBaseImage(face, nullptr);
}

// Every drawer once, with a texture.
void Draw(FaceContext* face) {
  static int texel;
  auto* image = reinterpret_cast<FaceImage*>(&texel);
  std::vector<float> eased(face->layer_count > 0 ? face->layer_count : 1, 0.5f);
  const float gaze[3] = {0.01f, 0.02f, 0.0f}, rotation[3] = {5, 10, 15}, size[2] = {1, 1};
  FaceSetHeadMatrix(0, 0, 0, 5, 10, 15, 0, 0, 0);
  for (int32_t key = 0; key <= face->key_count; ++key) {
    FaceDrawParameterMesh(key, face, image, 0, 1, 1, 2, eased.data());
    FaceDrawParameterMeshFlat(key, face, image, 0, 1, 1, 2);
  }
  FaceDrawSubMesh(face, image, 1);
  FaceDrawAnchorGrid(size, face, 3, image, 0, 0, 0, 1);
  FaceDrawAnchorGrid(size, face, 4, image, 0, 0, 1, 1);
  FaceDrawMaskReset(face);
  for (int32_t eye = 0; eye < 2; ++eye) {
    FaceDrawEyeBoxMesh(face, eye, image, 1);
    FaceDrawEyeball(face, eye, gaze, rotation, 1);
    FaceDrawEyeQuads(face, eye, gaze, 1, 160);
    for (int32_t mode = 0; mode < 4; ++mode) FaceDrawEyeGrid(face, eye, image, 0.5f, 1, 0.2f, 1, mode, 0, 11);
    FaceDrawEyeBand(face, eye, image, 0.5f, 1, 0.2f, 1);
    FaceDrawEyeLineStrip(face, eye, image, 0.5f, 1, 0.2f, 1);
    FaceDrawContourStrip(face, eye, image, 0.5f, 0.2f, 1);
  }
  FaceDrawShadeStrip(face, image, 1);
}

// A few frames of deformation with a gaze, the depth samplers, and every
// part-group variant selection.
void Animate(FaceContext* face) {
  std::vector<float> weights(face->layer_count > 0 ? face->layer_count : 1, 0.0f);
  const float gaze[2] = {0.05f, -0.03f};
  FaceSetGaze(face, 0, gaze);
  FaceSetGaze(face, 1, gaze);
  for (float w : {0.0f, 0.5f, 1.0f}) {
    std::fill(weights.begin(), weights.end(), w);
    FaceSetLayerValues(face, weights.data());
    if (face->param_count > 0) {
      FaceDeformParameterMeshes(weights.data(), face);
    } else {
      FaceDeformDefaultMeshes(weights.data(), face);
    }
  }
  volatile float depth = FaceSampleBaseDepth(face, 0.3f, 0.7f);
  for (int32_t key = 0; key <= kFaceKeyMapSize; ++key)
    depth = depth + FaceSampleParamDepth(face, key, 0.5f, 0.5f);
  (void)depth;
  for (int32_t group = -1; group <= 11; ++group) {
    for (int32_t variant : {1, 2, 0, 21, -1}) FaceSelectPartVariant(face, group, variant);
  }
  FaceSelectPartVariant(face, 10, 1);
  Draw(face);
}

// One idle update and a render under each mask strategy, with every
// parameter switched through its operations between them; then every
// query.
void Render(FaceContext* face) {
  FaceUpdateIdleMotion(face, 1000);
  if (FaceRender(face, 0, 0, 512, 512) != 1) __builtin_trap();
  for (int32_t key = -1; key <= kFaceKeyMapSize; ++key) {
    float value = 0;
    int32_t flag = 0;
    FaceGetParamValue(face, key, 1, &value);
    FaceSetParamValue(face, key, 1, 1.0f - value);
    FaceGetParam(face, key, 0, &flag);
    FaceSetParamFlag(face, key, 0, 1);
    FaceSetParamFade(face, key, key & 1, 0.5f, 0.25f);
    volatile FaceFadeWeights w = FaceParamFadeWeights(face, key, 300, 100);
    (void)w;
  }
  FaceSetStencilMasking(face, 0);
  FaceUpdateIdleMotion(face, 1033);
  if (FaceRender(face, 10, 20, 300, 200) != 1) __builtin_trap();
  volatile uintptr_t sum = 0;
  for (int32_t slot = -1; slot <= kFaceDrawItems; ++slot) {
    sum = sum + reinterpret_cast<uintptr_t>(FaceGetBuiltPart(face, slot)) +
          reinterpret_cast<uintptr_t>(FaceGetSlotImage(face, slot)) +
          static_cast<uintptr_t>(FaceGetSlotDrawn(face, slot));
    const float* m = FaceGetSlotMatrix(face, slot);
    if (m != nullptr) {
      // The bits, not the value: a float outside the integers' range has no
      // defined conversion.
      uint32_t bits;
      std::memcpy(&bits, &m[15], sizeof bits);
      sum = sum + bits;
    }
    int32_t x, y, w, h;
    FaceGetSlotMaskPass(face, slot, &x, &y, &w, &h);
  }
  const int32_t* list = FaceGetDrawList(face);
  for (int32_t i = 0; i < FaceGetDrawListCount(face); ++i) sum = sum + static_cast<uintptr_t>(list[i]);
  FaceGetLastError();
}

// A shape overlay fitted to the face's outline and drawn with it; then
// the layers replaced by a text of 16 empty ones (refused unless the face
// has 16).
void Attachments(FaceContext* face) {
  static const std::vector<uint8_t> map(512 * 512, 200);
  static const char kOutline[] = "6\n0.5 0.9\n0.75 0.7\n0.75 0.35\n0.5 0.1\n0.25 0.35\n0.25 0.7\n";
  if (FaceShapeOverlay* overlay = FaceCreateShapeOverlay(kOutline, sizeof(kOutline) - 1, map.data())) {
    FaceSetShapeOverlayImage(overlay, 0, face->base_image);
    FaceAttachShapeOverlay(face, overlay);
    FaceSetShapeOverlayControls(face, overlay, 1.5f, 1.0f, 0.1f, -0.1f);
    FaceRender(face, 0, 0, 64, 64);
    FaceDetachShapeOverlay(face, overlay);
    FaceFreeShapeOverlay(overlay);
  }
  static const char kLayers[] = "faceanim:0\n";
  FaceLoadAnimTextFile(face, kLayers, sizeof(kLayers) - 1);
  FaceRender(face, 0, 0, 64, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool ready = [] {
    FaceSetAllocator(&Alloc, &Free);
    RegisterPort();
    return FaceInitSystem(nullptr, nullptr) == 1;
  }();
  if (!ready) __builtin_trap();
  const int64_t before = g_live;
  const std::vector<uint8_t> copy(bytes, bytes + size);
  FaceHeaderInfo info;
  FaceReadHeader(copy.data(), copy.size(), &info);
  auto face = std::make_unique<FaceContext>();
  const uint8_t* tables = nullptr;
  if (FaceReadBody(copy.data(), copy.size(), face.get(), &tables) == 1) {
    volatile float sum = Walk(*face);
    (void)sum;
    if (tables != nullptr && (tables < copy.data() || tables > copy.data() + copy.size())) __builtin_trap();
  }
  FaceGetLastError();
  FaceReleaseModel(face.get());
  if (g_live != before) __builtin_trap();

  for (uint32_t flip : {0u, 1u}) {
    if (FaceContext* created = FaceCreate(copy.data(), copy.size())) {
      volatile float sum = WalkCreated(*created);
      (void)sum;
      created->flags ^= flip;
      GiveMaps(created);
      if (FacePrepare(created) == 1) {
        Animate(created);
        Render(created);
        Attachments(created);
      }
      FaceDestroy(created);
    }
    FaceGetLastError();
    if (g_live != before || g_meshes != 0) __builtin_trap();
  }
  return 0;
}
