#pragma once
// "rmd0" models and material-animation blocks made from scratch. Every
// field is written at its byte offset, so the tests do not lean on the
// engine's own record layouts. The two fixtures: a textured quad and a
// two-bone skinned box; and figures of boxes on bones.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct RmdVertexPlan {
  float position[3] = {0, 0, 0};
  uint8_t weights[4] = {255, 0, 0, 0};
  uint8_t bones[4] = {0, 0, 0, 0};  // palette slots
  float normal[3] = {0, 0, 1};
  uint8_t colour[4] = {0, 0, 0, 0};  // as stored in the file
  int16_t uv[3][2] = {};             // as stored: u x 1024, v x 1024 - 1024
};

struct RmdBindingPlan {
  uint32_t stage = 0;
  int32_t slot = -1;
  float const_a = 1.0f;
  float const_b = 1.0f;
};

struct RmdMaterialPlan {
  std::string name = "mat";
  uint32_t shader_key = 0;               // e.g. ShaderKey("PRC0")
  std::vector<RmdBindingPlan> bindings;  // at most 5 are written
  int64_t binding_count = -1;            // -1: the number of bindings
  float alpha_ref = 0.0f;
  float alpha = 1.0f;
  float shininess1 = 30.0f;
  float shininess2 = 0.0f;
};

struct RmdMeshPlan {
  float box_min[3] = {-1, -1, -1};
  float box_max[3] = {1, 1, 1};
  std::vector<uint16_t> words;  // an end word (0x1000) is appended
  int command_count = -1;       // -1: the words before the end
  uint16_t flags = 0;           // bit 0: culled clockwise
};

struct RmdPalettePlan {
  int32_t count = 0;
  std::vector<int32_t> bones;  // up to 32 are written, the rest 0
};

struct RmdBonePlan {
  std::string name;
  float offset[3] = {0, 0, 0};
  int32_t parent = -1;
};

struct RmdPlan {
  uint16_t flags = 0;
  uint16_t palette_size = 0;
  float box_min[3] = {-1, -1, -1};
  float box_max[3] = {1, 1, 1};
  std::vector<RmdVertexPlan> vertices;
  std::vector<uint32_t> indices;
  std::vector<std::array<uint32_t, 2>> ranges;  // triangle count, first triangle
  std::vector<RmdMaterialPlan> materials;
  std::vector<RmdPalettePlan> palettes;
  std::vector<RmdMeshPlan> meshes;
  std::vector<RmdBonePlan> bones;
  // Inverse bind matrices (row vectors); when empty and there are bones,
  // each is the translation by minus the bone's bind position.
  std::vector<std::array<float, 16>> inverse_bind;
  std::vector<int32_t> texture_slots;  // texture table records
  bool write_bones = true;             // bone sections even in unskinned models
  int64_t vertex_count = -1;           // -1: the number of vertices
};

// Where BuildRmd put each section (offsets from the block's start).
struct RmdLayout {
  uint32_t vertices = 0, indices = 0, ranges = 0, materials = 0, palettes = 0, meshes = 0, words = 0,
           bones = 0, inverse_bind = 0, texture_table = 0, size = 0;
};

std::vector<uint8_t> BuildRmd(const RmdPlan& plan, RmdLayout* layout = nullptr);

// A 2 x 2 quad in the z = 0 plane facing +z, one material of shader key
// "UNL0" whose binding 0 takes texture slot 0, compact layout.
RmdPlan TexturedQuadPlan();
// TexturedQuadPlan stretched to half sizes (half_x, half_y), its boxes too.
RmdPlan ScaledQuadPlan(float half_x, float half_y);

// The index of the first bone of the plan named so; -1 when absent.
int PlanBone(const RmdPlan& plan, const std::string& name);
// A box from x = -1 to 1 (y and z -0.5..0.5) in two halves: x < 0 is
// skinned to bone "root" (palette slot 0), x > 0 to bone "tip" (slot 1),
// whose joint is at the origin. Material of shader key "PRC0" (plain
// colour), both meshes two-sided.
RmdPlan SkinnedBoxPlan();
// `count` quads like TexturedQuadPlan's, each its own mesh drawing its own
// range, centred at x = first_x + i x spacing on the x axis.
RmdPlan QuadRowPlan(int count, float first_x, float spacing);
// A closed cube of half size 0.5 whose corner normals point out along the
// diagonals, culled clockwise: its near face is counter-clockwise on the
// screen, its far face clockwise. One material, binding 0 on texture slot
// 0, of the plain-colour shader "PRC0", whose set-up leaves the outline
// values as set.
RmdPlan OutlinedCubePlan();
// Skins a quad plan's meshes so that its bones have matrices: whole to
// palette bone 0, or by the edges (the top vertices to bone 0, the bottom
// ones to bone 1). The bones themselves are the caller's.
void SkinQuadPlan(RmdPlan* p, bool by_edges);

// A box of a figure: its corners at rest, the bone (by name among the
// plan's bones) it is skinned to whole, and its material.
struct FigureBoxPlan {
  std::string bone;
  std::array<float, 3> min = {0, 0, 0};
  std::array<float, 3> max = {0, 0, 0};
  int material = 0;
};
// A skinned figure of boxes over `bones` (at most 32): one mesh, one
// palette of every bone in order, and per material 0..n-1 of the boxes
// one range and one unlit material of shader key "UNL0" whose binding 0
// takes texture slot n, so that a plain texture per slot colours the
// boxes; the mesh takes each material, then the palette, then its range.
// Each face has its own corners, so its normal is flat; a box whose bone
// is not among the bones hangs on bone 0.
RmdPlan BoxFigurePlan(const std::vector<RmdBonePlan>& bones, const std::vector<FigureBoxPlan>& boxes);

// File values of texture coordinates (u, v).
std::array<int16_t, 2> RmdTexCoord(float u, float v);
// The four characters as a little-endian key.
uint32_t RmdShaderKey(const char (&text)[5]);

struct MatAnimKeyPlan {
  int32_t material = 0;
  float u = 0, v = 0, alpha = 1;
};
// frames x entries keys, frame-major; keys.size() may differ to make bad
// blocks.
std::vector<uint8_t> BuildMatAnim(float frames, int16_t entries, int16_t loops,
                                  const std::vector<MatAnimKeyPlan>& keys);

}  // namespace qv::test
