#pragma once
// The drawing port: the host's table of drawing operations through which
// the runtime puts everything on screen and makes its meshes. The runtime
// draws nothing itself. The host registers its table once (FaceSetPort)
// before faces are created; the record the host handed to FaceInitSystem
// goes first to every operation.
//
// Meshes are plain memory of the host's: the mesh operations may run on any
// thread, the drawing operations only on the host's drawing thread. Without
// a registered table every operation is a stand-in that makes no mesh and
// draws nothing.
#include <cstdint>

struct Anim2DDrawPort;  // the host's drawing record (FaceInitSystem's host)
struct Anim2DMesh;      // a mesh of the host's
struct FaceImage;       // an image holder of the host (one texture)

struct FacePortOps {
  // A regular grid over -1..1 (y up), or a free mesh of the given counts;
  // null when it cannot be made.
  Anim2DMesh* (*create_grid)(Anim2DDrawPort* port, int32_t columns, int32_t rows, bool coloured);
  Anim2DMesh* (*create_mesh)(Anim2DDrawPort* port, int32_t columns, int32_t rows, int32_t vertex_count,
                             int32_t index_count, bool coloured);
  void (*free_mesh)(Anim2DDrawPort* port, Anim2DMesh* mesh);  // null is ignored
  void (*set_positions)(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* xyz);
  void* (*get_vertices)(Anim2DDrawPort* port, Anim2DMesh* mesh, int32_t* stride);
  void (*set_indices)(Anim2DDrawPort* port, Anim2DMesh* mesh, const uint16_t* indices);
  void (*set_tex_coords)(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* uv);
  void (*set_vertex_colours)(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba);
  void (*set_mesh_colour)(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba);
  void (*pack_colours)(Anim2DDrawPort* port, Anim2DMesh* mesh);
  void (*draw_grid)(Anim2DDrawPort* port, Anim2DMesh* mesh);
  void (*draw_if_textured)(Anim2DDrawPort* port, Anim2DMesh* mesh);
  void (*set_texture)(Anim2DDrawPort* port, FaceImage* image);
  void (*set_world_matrix)(Anim2DDrawPort* port, const float* matrix);  // 16 floats, row vectors
  void (*begin_output)(Anim2DDrawPort* port, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*set_blend)(Anim2DDrawPort* port, int32_t mode, float threshold);
  void (*set_stencil)(Anim2DDrawPort* port, int32_t mode);
  // Called around mask passes with a rectangle (4 x int32) or a matrix.
  void (*mask_region)(Anim2DDrawPort* port, int32_t mode, const void* region);
};

// Registers the host's table (copied; a null entry keeps its stand-in);
// null restores the stand-ins.
void FaceSetPort(const FacePortOps* ops);
// The registered table; every entry is callable.
const FacePortOps& FacePort();
// The record FaceInitSystem stored, as the port's first argument.
Anim2DDrawPort* FacePortRecord();
