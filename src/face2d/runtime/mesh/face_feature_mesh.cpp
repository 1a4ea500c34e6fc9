/*
 * Makes the quads, tinted grids and cut-outs of the base mesh that carry the textures of the
 * face's features. Quads and grids need only a texture rectangle, whereas sub-meshes take their
 * points from meshes[0], so the base mesh, the outlines and the tail values must be in place
 * first. The public builders choose a rectangle, and for sub-meshes a cell range, pass them to the
 * private makers and keep the results in the face, where meshes made before a failure stay too.
 */
#include "face2d/runtime/mesh/face_feature_mesh.h"

#include <algorithm>

#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_frame.h"
#include "face2d/runtime/mesh/face_prepare.h"

namespace {

constexpr int32_t kNoPart = -1;

bool Detailed(const FaceContext* face) { return (face->flags & kFaceFlagDetailedEyes) != 0; }

// A 1 x 1 grid over the rectangle's texture, its positions the model
// rectangle centred on the middle of the model square.
Anim2DMesh* BuildQuad(FaceContext* face, const FaceTexRect& r) {
  // Room for four vertices of 2 and 3 floats. Both buffers are taken before the mesh, so a scratch
  // failure leaves no mesh to free.
  FaceScratch uv(face, kFaceScratchFirst, 32);
  FaceScratch xyz(face, kFaceScratchSecond, 48);
  if (uv.data() == nullptr || xyz.data() == nullptr) return nullptr;
  // Vertices run left to right along the y1 row, then along the y0 row; coordinates and positions
  // must keep the same order.
  const float tex[8] = {r.u0, r.v1, r.u1, r.v1, r.u0, r.v0, r.u1, r.v0};
  // Subtracting 0.5 turns a model span of 0.25..0.75 into -0.25..0.25.
  const float positions[12] = {r.x0 - 0.5f, r.y1 - 0.5f, 0.0f, r.x1 - 0.5f, r.y1 - 0.5f, 0.0f,
                               r.x0 - 0.5f, r.y0 - 0.5f, 0.0f, r.x1 - 0.5f, r.y0 - 0.5f, 0.0f};
  std::copy(tex, tex + 8, uv.data());
  std::copy(positions, positions + 12, xyz.data());
  Anim2DMesh* mesh = FaceNewGrid(1, 1, false);
  if (mesh == nullptr) return nullptr;
  FacePort().set_tex_coords(FacePortRecord(), mesh, uv.data());
  FacePort().set_positions(FacePortRecord(), mesh, xyz.data());
  return mesh;
}

// An 8 x 4 grid of plain maps over the rectangle, tinted.
Anim2DMesh* BuildTextureGrid(FaceContext* face, const FaceTexRect& r, const float* tint) {
  // 9 x 5 vertices of two floats make 360 bytes.
  FaceScratch uv(face, kFaceScratchFirst, 360);
  if (uv.data() == nullptr) return nullptr;
  for (int32_t i = 0; i <= 4; ++i) {
    for (int32_t j = 0; j <= 8; ++j) {
      // The row fraction falls from 1 to 0, matching the quads, whose first row takes v1.
      FacePlainMap(r, static_cast<float>(j) / 8.0f, 1.0f - static_cast<float>(i) / 4.0f,
                   uv.data() + 2 * (i * 9 + j));
    }
  }
  Anim2DMesh* mesh = FaceNewGrid(8, 4, false);
  if (mesh == nullptr) return nullptr;
  FacePort().set_tex_coords(FacePortRecord(), mesh, uv.data());
  FacePort().set_mesh_colour(FacePortRecord(), mesh, tint);
  return mesh;
}

// Where a sub-mesh's vertex goes in its texture: the clamped map of the
// base-mesh point, moved into the box first for eye boxes.
struct SubMeshSpace {
  FaceTexRect rect;
  // These defaults leave a point unchanged, which FaceBuildPart1SubMesh relies on.
  float origin_x = 0, origin_y = 0, stretch = 1;
};

// A sub-mesh of the base mesh: the grid of its cells c0..c1 by r0..r1, or
// the free mesh of the descriptor when it lists vertices. An empty range
// makes no mesh (nothing to draw).
bool BuildSubMesh(FaceContext* face, const int32_t* range, const FaceMeshOutline& outline,
                  const SubMeshSpace& space, Anim2DMesh** into) {
  const FaceMesh& base = face->meshes[0];
  const int64_t stride = int64_t{base.columns} + 1;
  const bool free_mesh = outline.ids != nullptr && outline.id_count > 0;
  const int32_t columns = range[1] - range[0], rows = range[3] - range[2];
  // Success with *into untouched, so the result alone does not tell whether a mesh was made.
  if (!free_mesh && (columns <= 0 || rows <= 0)) return true;
  const int64_t vertices = free_mesh ? outline.id_count : (int64_t{columns} + 1) * (rows + 1);
  FaceScratch uv(face, kFaceScratchFirst, vertices * 8);
  if (uv.data() == nullptr) return false;
  for (int64_t k = 0; k < vertices; ++k) {
    int64_t id;
    if (free_mesh) {
      // Ids number the vertices of meshes[0] and are used as they come, so they must lie within
      // it.
      id = outline.ids[k];
    } else {
      // Turns the running number into a row and column of the range, then into a base vertex. For
      // columns 10..12 and rows 20..21 of a 48-column base, k = 4 gives i = 1 and j = 1, so id =
      // 21 x 49 + 11 = 1040.
      const int64_t i = k / (columns + 1), j = k % (columns + 1);
      id = (range[2] + i) * stride + range[0] + j;
    }
    const float x = (base.vertices[2 * id] - space.origin_x) * space.stretch;
    const float y = (base.vertices[2 * id + 1] - space.origin_y) * space.stretch;
    FaceClampedMap(space.rect, x, y, uv.data() + 2 * k);
  }
  Anim2DMesh* mesh =
      free_mesh ? FaceNewMesh(outline.width, outline.height, outline.id_count, outline.index_count, false)
                : FaceNewGrid(columns, rows, false);
  if (mesh == nullptr) return false;
  *into = mesh;
  FacePort().set_tex_coords(FacePortRecord(), mesh, uv.data());
  if (free_mesh && outline.indices != nullptr)
    FacePort().set_indices(FacePortRecord(), mesh, outline.indices);
  return true;
}

// The box around eye e's anchor: columns and rows of the base mesh (no
// widening), and the space that stretches the box over the unit square.
void EyeBox(const FaceContext* face, int32_t eye, int32_t* range, SubMeshSpace* space) {
  const FaceMesh& base = face->meshes[0];
  const float ax = face->block.tail[eye == 0 ? kFaceTailAnchor0X : kFaceTailAnchor1X];
  const float ay = face->block.tail[eye == 0 ? kFaceTailAnchor0Y : kFaceTailAnchor1Y];
  range[0] = FaceFindColumn(&base, ax - 0.125f);
  range[1] = FaceFindColumn(&base, ax + 0.125f);
  // The larger y goes first because rows are numbered downwards and BuildSubMesh needs range[2]
  // below range[3].
  range[2] = FaceFindRow(&base, ay + 0.1875f);
  range[3] = FaceFindRow(&base, ay - 0.0625f);
  space->origin_x = ax - 0.125f;
  space->origin_y = ay - 0.0625f;
  // The box is 0.25 wide and high, so 4 spreads it over 0..1; the anchor itself lands at 0.125 x 4
  // = 0.5 across and 0.0625 x 4 = 0.25 up.
  space->stretch = 4.0f;
}

// The second outline describes eye 1's box, the third eye 0's.
const FaceMeshOutline& EyeOutline(const FaceContext* face, int32_t eye) {
  return face->outlines[eye == 0 ? 2 : 1];
}

}  // namespace

int FaceBuildEyeQuads(FaceContext* face) {
  // One row per eye, one column per quad slot; slots 1 and 3 have no part and take the whole
  // rectangle. Detailed models use the same parts for both eyes.
  static constexpr int32_t kPlain[2][5] = {{8, kNoPart, 6, kNoPart, 10}, {9, kNoPart, 7, kNoPart, 11}};
  static constexpr int32_t kDetailed[5] = {16, 17, 18, 19, 0};
  for (int32_t q = 0; q < 5; ++q) {
    for (int32_t eye = 0; eye < 2; ++eye) {
      const int32_t part = Detailed(face) ? kDetailed[q] : kPlain[eye][q];
      const FaceTexRect rect = part == kNoPart ? FaceWholeRect() : FacePartRect(face, part);
      if ((face->eye_meshes[eye].quads[q] = BuildQuad(face, rect)) == nullptr) return 0;
    }
  }
  FaceScratch uv(face, kFaceScratchFirst, 32);
  if (uv.data() == nullptr) return 0;
  static constexpr float kWhole[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  std::copy(kWhole, kWhole + 8, uv.data());
  // Given no positions, unlike the other quads, so it keeps those of the regular grid.
  if ((face->texture_quad = FaceNewGrid(1, 1, false)) == nullptr) return 0;
  FacePort().set_tex_coords(FacePortRecord(), face->texture_quad, uv.data());
  return 1;
}

int FaceBuildPartGrids(FaceContext* face) {
  float tint[4] = {1, 1, 1, 1};
  if (Detailed(face)) {
    const float mean =
        (face->block.tail[kFaceTailBrightness0] + face->block.tail[kFaceTailBrightness1]) / 2.0f;
    // The tint darkens below a mean of 35: brightnesses 14 and 28 give a mean of 21, k = 0.6 and a
    // tint of 0.45, 0.45, 0.39. Alpha stays 1.
    const float k = std::min(1.0f, mean / 35.0f);
    tint[0] = tint[1] = 0.75f * k;
    tint[2] = 0.65f * k;
  }
  if ((face->part3_grid = BuildTextureGrid(face, FacePartRect(face, 3), tint)) == nullptr) return 0;
  if ((face->part4_grid = BuildTextureGrid(face, FacePartRect(face, 4), tint)) == nullptr) return 0;
  return 1;
}

int FaceBuildPart1SubMesh(FaceContext* face) {
  const FaceMesh& base = face->meshes[0];
  const float* tail = face->block.tail;
  int32_t* range = face->part1_range;
  range[0] = FaceFindColumn(&base, tail[kFaceTailBoxX0]);
  // The far edges go one past the found column or row to widen the box, capped at the size of the
  // base mesh: of 48 columns, a found 47 gives 48.
  range[1] = std::min(FaceFindColumn(&base, tail[kFaceTailBoxX1]) + 1, base.columns);
  range[2] = FaceFindRow(&base, tail[kFaceTailBoxY0]);
  range[3] = std::min(FaceFindRow(&base, tail[kFaceTailBoxY1]) + 1, base.rows);
  SubMeshSpace space;
  space.rect = FacePartRect(face, 1);
  return BuildSubMesh(face, range, face->outlines[0], space, &face->part1_mesh) ? 1 : 0;
}

int FaceBuildEyeBoxMesh(FaceContext* face, int32_t eye) {
  SubMeshSpace space;
  // This range is kept in the face, while FaceBuildVariantEyeBox works it out again from the same
  // anchors and discards it.
  EyeBox(face, eye, face->eye_box_range[eye], &space);
  space.rect = FacePartRect(face, eye == 0 ? 14 : 15);
  return BuildSubMesh(face, face->eye_box_range[eye], EyeOutline(face, eye), space,
                      &face->eye_meshes[eye].box)
             ? 1
             : 0;
}

int FaceBuildVariantGrid(int32_t variant, FaceContext* face) {
  static constexpr float kWhite[4] = {1, 1, 1, 1};
  // The slot is overwritten even with null, and its former mesh is not freed here.
  face->variant_meshes[variant] = BuildTextureGrid(face, FaceVariantRect(face, variant), kWhite);
  return face->variant_meshes[variant] != nullptr ? 1 : 0;
}

int FaceBuildVariantQuad(int32_t variant, FaceContext* face) {
  face->variant_meshes[variant] = BuildQuad(face, FaceVariantRect(face, variant));
  return face->variant_meshes[variant] != nullptr ? 1 : 0;
}

int FaceBuildVariantEyeBox(FaceContext* face, int32_t eye, int32_t variant) {
  int32_t range[4];
  SubMeshSpace space;
  EyeBox(face, eye, range, &space);
  space.rect = FaceVariantRect(face, variant);
  // An empty range returns 1 and leaves the variant's slot as it was.
  return BuildSubMesh(face, range, EyeOutline(face, eye), space, &face->variant_meshes[variant]) ? 1 : 0;
}
