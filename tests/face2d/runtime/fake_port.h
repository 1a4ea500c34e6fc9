#pragma once
// A recording drawing port for the runtime's tests: meshes are tokens it
// hands out and takes back (each once), keeping what the runtime handed
// them (texture coordinates, colours, positions, indices); world matrices
// and the record they came with are kept, and so is every draw (the mesh's
// positions, tint, the bound texture and world matrix at that moment) and
// every mask-region call, output rectangle, blend and stencil mode (each
// draw also keeps the blend and stencil in force). The port gives no
// vertex memory. Creation number
// `fail_at` (from 0) is refused. Registered for its lifetime, the
// stand-ins after.
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "face2d/runtime/face_port.h"

struct Anim2DMesh {
  int32_t columns, rows, vertex_count, index_count;
  bool coloured = false;
  std::vector<float> uv;    // (u, y) per vertex, as handed over
  std::vector<float> rgba;  // per vertex
  std::vector<float> xyz;
  std::vector<uint16_t> indices;
  std::array<float, 4> tint{};
  bool tinted = false;
};

namespace qv::test {

struct FakeDraw {
  Anim2DMesh* mesh;
  std::vector<float> xyz;
  std::array<float, 4> tint;
  FaceImage* texture;
  std::array<float, 16> world;
  bool if_textured;
  int32_t blend_mode;
  float threshold;
  int32_t stencil;
};

struct FakeBlend {
  int32_t mode;
  float threshold;
};

// A mask-region call: the region's first four words (a rectangle, or the
// first row of a matrix as bits); no region: `has_region` false.
struct FakeMaskCall {
  int32_t mode;
  bool has_region;
  std::array<int32_t, 4> words;
};

class FakePort {
 public:
  FakePort() {
    current_ = this;
    FacePortOps ops{};
    ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool coloured) {
      return current_->Create(columns, rows, (columns + 1) * (rows + 1), columns * rows * 6, coloured);
    };
    ops.create_mesh = [](Anim2DDrawPort*, int32_t columns, int32_t rows, int32_t vertices, int32_t indices,
                         bool coloured) {
      return current_->Create(columns, rows, vertices, indices, coloured);
    };
    ops.set_tex_coords = [](Anim2DDrawPort*, Anim2DMesh* mesh, const float* uv) {
      mesh->uv.assign(uv, uv + 2 * mesh->vertex_count);
    };
    ops.set_vertex_colours = [](Anim2DDrawPort*, Anim2DMesh* mesh, const float* rgba) {
      mesh->rgba.assign(rgba, rgba + 4 * mesh->vertex_count);
    };
    ops.set_positions = [](Anim2DDrawPort*, Anim2DMesh* mesh, const float* xyz) {
      mesh->xyz.assign(xyz, xyz + 3 * mesh->vertex_count);
    };
    ops.set_indices = [](Anim2DDrawPort*, Anim2DMesh* mesh, const uint16_t* indices) {
      mesh->indices.assign(indices, indices + mesh->index_count);
    };
    ops.set_mesh_colour = [](Anim2DDrawPort*, Anim2DMesh* mesh, const float* rgba) {
      for (int i = 0; i < 4; ++i) mesh->tint[i] = rgba[i];
      mesh->tinted = true;
    };
    ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) {
      if (mesh == nullptr) return;
      ++current_->frees;
      if (current_->live.erase(mesh) == 0) {
        ++current_->bad_frees;
        return;
      }
      delete mesh;
    };
    ops.set_world_matrix = [](Anim2DDrawPort* port, const float* m) {
      std::array<float, 16> copy;
      for (int i = 0; i < 16; ++i) copy[i] = m[i];
      current_->worlds.push_back(copy);
      current_->records.push_back(port);
    };
    ops.set_texture = [](Anim2DDrawPort*, FaceImage* image) { current_->texture = image; };
    ops.draw_grid = [](Anim2DDrawPort*, Anim2DMesh* mesh) { current_->Draw(mesh, false); };
    ops.draw_if_textured = [](Anim2DDrawPort*, Anim2DMesh* mesh) { current_->Draw(mesh, true); };
    ops.begin_output = [](Anim2DDrawPort*, int32_t x, int32_t y, int32_t width, int32_t height) {
      current_->outputs.push_back({x, y, width, height});
    };
    ops.set_blend = [](Anim2DDrawPort*, int32_t mode, float threshold) {
      current_->blends.push_back({mode, threshold});
    };
    ops.set_stencil = [](Anim2DDrawPort*, int32_t mode) { current_->stencils.push_back(mode); };
    ops.mask_region = [](Anim2DDrawPort*, int32_t mode, const void* region) {
      FakeMaskCall call{mode, region != nullptr, {}};
      if (region != nullptr) std::memcpy(call.words.data(), region, sizeof(call.words));
      current_->masks.push_back(call);
    };
    FaceSetPort(&ops);
  }
  ~FakePort() {
    FaceSetPort(nullptr);
    for (Anim2DMesh* mesh : live) delete mesh;
    current_ = nullptr;
  }
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  Anim2DMesh* Make(int32_t columns, int32_t rows, int32_t vertices, int32_t indices) {
    auto* mesh = new Anim2DMesh;
    mesh->columns = columns;
    mesh->rows = rows;
    mesh->vertex_count = vertices;
    mesh->index_count = indices;
    live.insert(mesh);
    return mesh;
  }
  // A creation through the port's operations.
  Anim2DMesh* Create(int32_t columns, int32_t rows, int32_t vertices, int32_t indices, bool coloured) {
    if (creations++ == fail_at) return nullptr;
    Anim2DMesh* mesh = Make(columns, rows, vertices, indices);
    mesh->coloured = coloured;
    made.push_back(mesh);
    return mesh;
  }

  void Draw(Anim2DMesh* mesh, bool if_textured) {
    std::array<float, 16> world{};
    if (!worlds.empty()) world = worlds.back();
    const FakeBlend blend = blends.empty() ? FakeBlend{-2, -1.0f} : blends.back();
    const int32_t stencil = stencils.empty() ? -2 : stencils.back();
    draws.push_back(
        {mesh, mesh->xyz, mesh->tint, texture, world, if_textured, blend.mode, blend.threshold, stencil});
  }

  std::set<Anim2DMesh*> live;
  std::vector<Anim2DMesh*> made;  // by the operations, in order
  int creations = 0;
  int fail_at = -1;
  int frees = 0;
  int bad_frees = 0;  // meshes it never made or already took back
  std::vector<std::array<float, 16>> worlds;
  std::vector<Anim2DDrawPort*> records;
  FaceImage* texture = nullptr;
  std::vector<FakeDraw> draws;
  std::vector<FakeMaskCall> masks;
  std::vector<std::array<int32_t, 4>> outputs;
  std::vector<FakeBlend> blends;
  std::vector<int32_t> stencils;

 private:
  static inline FakePort* current_ = nullptr;
};

}  // namespace qv::test
