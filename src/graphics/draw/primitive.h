#pragma once
// The immediate primitive drawer: vertices game code computes every frame,
// in one of seven input layouts, converted to the shader package's vertex
// formats and drawn with the drawer's own world, view and projection
// matrices. Callers set the type, mode and matrices right before each draw.
#include <cstdint>

#include "system/vector_math.h"

enum PrimitiveVertexType : int {
  kPrimitiveTextured = 0,      // x, y, z, u, v, r, g, b, a
  kPrimitiveColoured = 1,      // x, y, z, r, g, b, a
  kPrimitiveLitTextured = 2,   // Float4 position, uv, normal, colour
  kPrimitiveLit = 3,           // Float4 position, normal, colour
  kPrimitiveLitTextured2 = 4,  // as 2, another program
  kPrimitiveTwoUv = 5,         // x, y, z, u0, v0, u1, v1, r, g, b, a
  kPrimitiveColoured2 = 6,     // as 1, another program
  kPrimitiveVertexTypeCount = 7,
};

// Primitive modes: 0 triangle list, 1 triangle strip, 2 triangle fan,
// 3 quads (four vertices each).
enum PrimitiveMode : int {
  kPrimitiveList = 0,
  kPrimitiveStrip = 1,
  kPrimitiveFan = 2,
  kPrimitiveQuads = 3,
};

void SetPrimitiveVertexType(int type);
void SetPrimitiveMode(int mode);
void SetPrimitiveWorldMatrix(const Matrix44* m);
void SetPrimitiveViewMatrix(const Matrix44* m);
void SetPrimitiveProjMatrix(const Matrix44* m);
// Lists longer than the shared index buffers hold are not drawn.
void DrawPrimitives(const void* vertices, int count);
void LoadPrimitiveShaderBank();

// The byte a normal component becomes: trunc((n + 1) x 127).
uint8_t PackNormalComponent(float n);
// Output vertex size of a type, in bytes.
uint32_t PrimitiveOutputStride(int type);
// Converts count input vertices of a type into out (stride bytes each).
void ConvertPrimitiveVertices(int type, const void* in, int count, void* out);
