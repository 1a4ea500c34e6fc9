#pragma once
// The face runtime's drawing port on the graphics device: textured meshes
// in plain memory (regular grids or free triangle lists, with per-vertex or
// per-mesh colour), the transform of a face into a screen rectangle, a
// world matrix, blend, alpha-test and stencil modes, and the current
// texture. Anim2DPortOps() is the table the runtime is given (FaceSetPort).
//
// Every draw is texture x mesh colour (vertex colours are kept but take no
// part), positions through world x view x projection, drawn by the port's
// own small program as one indexed triangle list appended to the renderer's
// dynamic vertex buffer and to the port's dynamic index buffer. A draw
// leaves the states the renderer keeps as it found them or marks them
// unknown, so the renderer's next draw sets its own again.
//
// Threads: meshes are plain memory and may be made, filled and freed on any
// thread; the setters and draws run only on the drawing thread. The port's
// state (current texture, matrices, modes) is process-wide.
#include <cstdint>

#include "face2d/runtime/face_port.h"
#include "platform/gfx/gfx_device.h"

// The host's drawing record: width, then the 16:9 height of that width
// ((int)(width / 16.0 x 9.0)), whatever the real screen height.
struct Anim2DDrawPort {
  int32_t width = 0;
  int32_t height = 0;
  void* object = nullptr;
  qv::gfx::Device* device = nullptr;
};
// A port record for a screen width on a device.
Anim2DDrawPort Anim2DMakeDrawPort(int32_t screen_width, qv::gfx::Device* device);

// An image holder: one texture, owned by whoever made the holder.
struct FaceImage {
  qv::gfx::Texture* texture = nullptr;
};

struct Anim2DMesh {
  int32_t columns = 0;  // for a free mesh: as given at creation
  int32_t rows = 0;
  int32_t vertex_count = 0;
  int32_t index_count = 0;
  bool coloured = false;
  // Interleaved: x, y, z; when coloured a packed 0xAARRGGBB; u, v.
  uint8_t* vertices = nullptr;
  uint16_t* indices = nullptr;
  float* vertex_colours = nullptr;  // 4 per vertex, only when coloured
  float mesh_colour[4] = {1, 1, 1, 1};
};

// 24 bytes when coloured, else 20.
int32_t Anim2DVertexStride(bool coloured);
// Each channel trunc(255 x value), low 8 bits, no clamping.
uint32_t Anim2DPackColour(const float* rgba);

// A grid of columns x rows cells over -1..1 (y up): vertex (i, j) of row i
// from the top at (2j / c - 1, 1 - 2i / r, 0), uv (j / c, 1 - i / r); two
// triangles (a, a + 1, b), (a + 1, b + 1, b) per cell. Null when the
// record cannot be made; an array that cannot be made stays null.
Anim2DMesh* Anim2DCreateGrid(Anim2DDrawPort* port, int32_t columns, int32_t rows, bool coloured);
// A mesh of the given counts with unset positions, coordinates and indices
// (coloured: every colour white). Null for a negative count.
Anim2DMesh* Anim2DCreateMesh(Anim2DDrawPort* port, int32_t columns, int32_t rows, int32_t vertex_count,
                             int32_t index_count, bool coloured);
void Anim2DFreeMesh(Anim2DDrawPort* port, Anim2DMesh* mesh);
void Anim2DSetPositions(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* xyz);
void* Anim2DGetMeshVertices(Anim2DDrawPort* port, Anim2DMesh* mesh, int32_t* stride);
void Anim2DSetMeshIndices(Anim2DDrawPort* port, Anim2DMesh* mesh, const uint16_t* indices);
// u = first value, v = 1 - second value.
void Anim2DSetTexCoords(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* uv);
void Anim2DSetVertexColours(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba);
void Anim2DSetMeshColour(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba);
// Coloured meshes: every packed colour = pack(vertex colour x mesh colour).
void Anim2DPackMeshColours(Anim2DDrawPort* port, Anim2DMesh* mesh);

// Draws with the current texture; nothing without one. Draws beyond the
// room of the dynamic buffers, or with an index past the vertices, are
// refused and counted (Anim2DRefusedDraws); an index count that is not a
// multiple of 3 is drawn up to its last whole triangle.
void Anim2DDrawGrid(Anim2DDrawPort* port, Anim2DMesh* mesh);
void Anim2DDrawIfTextured(Anim2DDrawPort* port, Anim2DMesh* mesh);
// The current texture (null: none) and its binding to stage 0.
void Anim2DSetTexture(Anim2DDrawPort* port, FaceImage* image);
FaceImage* Anim2DCurrentTexture();
void Anim2DSetWorldMatrix(Anim2DDrawPort* port, const float* matrix);
// Prepares drawing a face into a rectangle: a face built in -2..2 covers
// width x height pixels of the port, centred x pixels right of and y above
// the screen centre. Depth test and write, culling and lighting off.
void Anim2DBeginOutput(Anim2DDrawPort* port, int32_t x, int32_t y, int32_t width, int32_t height);
// -1 no blending or alpha test; 2 multiply; any other alpha blending;
// except for -1 the alpha test passes alphas above trunc(255 x threshold).
void Anim2DSetBlend(Anim2DDrawPort* port, int32_t mode, float threshold);
// 0 clear where drawn, 1 mark (reference 1), 3 draw only where unmarked;
// any other off. Masks 1, fail and depth-fail keep.
void Anim2DSetStencil(Anim2DDrawPort* port, int32_t mode);
// The mask-region hook: nothing to do on this device.
void Anim2DMaskRegion(Anim2DDrawPort* port, int32_t mode, const void* region);
// out = a x b (row vectors); out may be a or b.
void Anim2DMultiplyMatrix(float* out, const float* a, const float* b);
// The view and projection Anim2DBeginOutput set (16 floats each).
const float* Anim2DViewMatrix();
const float* Anim2DProjectionMatrix();

// The runtime's table of the operations above.
const FacePortOps& Anim2DPortOps();
// Releases the port's program, layouts and index buffer (before the device
// goes or is reset) and forgets the current texture; they are made again
// at the next draw.
void Anim2DReleaseDeviceObjects();
uint64_t Anim2DRefusedDraws();
