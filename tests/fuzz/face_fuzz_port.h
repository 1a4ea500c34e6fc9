#pragma once
// A face drawing port for the fuzz targets that need vertex memory but no
// device: meshes are plain tokens that own their vertices' memory (stride
// 24).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "face2d/runtime/face_port.h"

namespace face_fuzz {

inline void RegisterVertexMemoryPort() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t columns, int32_t rows, bool) {
    return reinterpret_cast<Anim2DMesh*>(
        new std::vector<uint8_t>(static_cast<size_t>(columns + 1) * (rows + 1) * 24));
  };
  ops.create_mesh = [](Anim2DDrawPort*, int32_t, int32_t, int32_t vertices, int32_t, bool) {
    return reinterpret_cast<Anim2DMesh*>(
        new std::vector<uint8_t>(static_cast<size_t>(vertices > 0 ? vertices : 0) * 24));
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh* mesh) {
    delete reinterpret_cast<std::vector<uint8_t>*>(mesh);
  };
  ops.get_vertices = [](Anim2DDrawPort*, Anim2DMesh* mesh, int32_t* stride) -> void* {
    *stride = 24;
    auto* memory = reinterpret_cast<std::vector<uint8_t>*>(mesh);
    return memory->empty() ? nullptr : memory->data();
  };
  FaceSetPort(&ops);
}

}  // namespace face_fuzz
