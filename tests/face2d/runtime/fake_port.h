#pragma once
// A recording drawing port for the runtime's tests: meshes are tokens it
// hands out and takes back (each once), world matrices and the record they
// came with are kept. Registered for its lifetime, the stand-ins after.
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "face2d/runtime/face_port.h"

struct Anim2DMesh {
  int32_t columns, rows, vertex_count, index_count;
};

namespace qv::test {

class FakePort {
 public:
  FakePort() {
    current_ = this;
    FacePortOps ops{};
    ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool) {
      return current_->Make(columns, rows, (columns + 1) * (rows + 1), columns * rows * 6);
    };
    ops.create_mesh = [](Anim2DDrawPort*, int32_t columns, int32_t rows, int32_t vertices, int32_t indices,
                         bool) { return current_->Make(columns, rows, vertices, indices); };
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
    auto* mesh = new Anim2DMesh{columns, rows, vertices, indices};
    live.insert(mesh);
    return mesh;
  }

  std::set<Anim2DMesh*> live;
  int frees = 0;
  int bad_frees = 0;  // meshes it never made or already took back
  std::vector<std::array<float, 16>> worlds;
  std::vector<Anim2DDrawPort*> records;

 private:
  static inline FakePort* current_ = nullptr;
};

}  // namespace qv::test
