/*
 * Keeps the one table of drawing operations that the face runtime calls through. Entries the host
 * does not supply fall back to functions that do nothing, so callers need not test an entry for
 * null. The table is a plain global without a lock, so it must not be replaced while another
 * thread is drawing.
 */
#include "face2d/runtime/face_port.h"

#include "face2d/runtime/face_system.h"

namespace {

// An operation added to the table needs an entry here as well as a Take line below, or it stays
// null. The creators return null, so callers must cope with getting no mesh.
FacePortOps StandIns() {
  FacePortOps ops{};
  ops.create_grid = [](Anim2DDrawPort*, int32_t, int32_t, bool) -> Anim2DMesh* { return nullptr; };
  ops.create_mesh = [](Anim2DDrawPort*, int32_t, int32_t, int32_t, int32_t, bool) -> Anim2DMesh* {
    return nullptr;
  };
  ops.free_mesh = [](Anim2DDrawPort*, Anim2DMesh*) {};
  ops.set_positions = [](Anim2DDrawPort*, Anim2DMesh*, const float*) {};
  ops.get_vertices = [](Anim2DDrawPort*, Anim2DMesh*, int32_t* stride) -> void* {
    // The stride is set even without vertices, so the caller never reads an unset value.
    if (stride != nullptr) *stride = 0;
    return nullptr;
  };
  ops.set_indices = [](Anim2DDrawPort*, Anim2DMesh*, const uint16_t*) {};
  ops.set_tex_coords = [](Anim2DDrawPort*, Anim2DMesh*, const float*) {};
  ops.set_vertex_colours = [](Anim2DDrawPort*, Anim2DMesh*, const float*) {};
  ops.set_mesh_colour = [](Anim2DDrawPort*, Anim2DMesh*, const float*) {};
  ops.pack_colours = [](Anim2DDrawPort*, Anim2DMesh*) {};
  ops.draw_grid = [](Anim2DDrawPort*, Anim2DMesh*) {};
  ops.draw_if_textured = [](Anim2DDrawPort*, Anim2DMesh*) {};
  ops.set_texture = [](Anim2DDrawPort*, FaceImage*) {};
  ops.set_world_matrix = [](Anim2DDrawPort*, const float*) {};
  ops.begin_output = [](Anim2DDrawPort*, int32_t, int32_t, int32_t, int32_t) {};
  ops.set_blend = [](Anim2DDrawPort*, int32_t, float) {};
  ops.set_stencil = [](Anim2DDrawPort*, int32_t) {};
  ops.mask_region = [](Anim2DDrawPort*, int32_t, const void*) {};
  return ops;
}

FacePortOps g_port = StandIns();

template <class F>
void Take(F* into, F from) {
  if (from != nullptr) *into = from;
}

}  // namespace

void FaceSetPort(const FacePortOps* ops) {
  g_port = StandIns();
  if (ops == nullptr) return;
  Take(&g_port.create_grid, ops->create_grid);
  Take(&g_port.create_mesh, ops->create_mesh);
  Take(&g_port.free_mesh, ops->free_mesh);
  Take(&g_port.set_positions, ops->set_positions);
  Take(&g_port.get_vertices, ops->get_vertices);
  Take(&g_port.set_indices, ops->set_indices);
  Take(&g_port.set_tex_coords, ops->set_tex_coords);
  Take(&g_port.set_vertex_colours, ops->set_vertex_colours);
  Take(&g_port.set_mesh_colour, ops->set_mesh_colour);
  Take(&g_port.pack_colours, ops->pack_colours);
  Take(&g_port.draw_grid, ops->draw_grid);
  Take(&g_port.draw_if_textured, ops->draw_if_textured);
  Take(&g_port.set_texture, ops->set_texture);
  Take(&g_port.set_world_matrix, ops->set_world_matrix);
  Take(&g_port.begin_output, ops->begin_output);
  Take(&g_port.set_blend, ops->set_blend);
  Take(&g_port.set_stencil, ops->set_stencil);
  Take(&g_port.mask_region, ops->mask_region);
}

// The reference is to the live table, so one that is held sees later changes.
const FacePortOps& FacePort() { return g_port; }

// Read from the system on each call; the cast is unchecked, so the host pointer must really be a
// drawing port.
Anim2DDrawPort* FacePortRecord() { return static_cast<Anim2DDrawPort*>(FaceGetSystem().host); }
