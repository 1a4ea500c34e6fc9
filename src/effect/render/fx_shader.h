#pragma once
// The effect shader family: the archive that holds its vertex and pixel
// programs (three sections of entries and 16-aligned blobs), the selection
// rule that turns an emitter's draw features into a row naming a vertex
// program, a pixel program and a vertex layout, the layouts themselves, and
// the programs made from a row, one per pair and shared by count.
#include <cstdint>

#include "platform/gfx/gfx_device.h"

struct FxRenderer;
struct FxProgram;

// Entries of the archive's two filled sections.
constexpr uint32_t kFxVertexPrograms = 110;
constexpr uint32_t kFxPixelPrograms = 436;
// Rows of the selection table (a row of -1 follows them).
constexpr uint32_t kFxShaderRows = 2244;
// Vertex layouts 0..8.
constexpr uint32_t kFxVertexLayouts = 9;
// Elements of the longest layout, with its end element.
constexpr uint32_t kFxLayoutElements = 10;

// Draw kinds are node type - 2: 0 FxQuadB, 1 FxQuadA, 2 FxPoint, 4 FxModel,
// 5 FxTrail; 3 and anything above 5 select nothing.
struct FxShaderRequest {
  uint32_t draw_kind = 0;
  const uint8_t* record = nullptr;  // the emitter record
  const void* model = nullptr;      // model particles: the model resource
  int32_t part = 0;                 // model particles: the part
  uint32_t point_flag = 0;
  FxProgram* result = nullptr;
};

struct FxShaderRow {
  int32_t vertex = -1;
  int32_t pixel = -1;
  int32_t third = -1;
  int32_t layout = -1;
};

// The row of a request, all -1 for a kind without rows.
FxShaderRow FxSelectShaderRow(const FxShaderRequest& request);
// The row number the request selects, -1 for none.
int32_t FxSelectShaderRowNumber(const FxShaderRequest& request);
// Row n of the table; all -1 at and past kFxShaderRows.
FxShaderRow FxShaderTableRow(uint32_t n);

// The element list of a layout, ended by the end element; a number above 8
// gives the end element alone. Answers the element count without the end.
uint32_t FxBuildVertexLayout(uint32_t layout, qv::gfx::VertexElement out[kFxLayoutElements]);
// Bytes of one vertex of the layout, 0 above 8.
uint32_t FxVertexLayoutBytes(uint32_t layout);

// One blob of the archive.
struct FxShaderBlob {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// Whether the archive's three sections lie inside its size: counts, table
// and data sizes as the format gives them, every entry's blob inside its
// data area at a 16-aligned offset.
bool FxCheckShaderArchive(const void* archive, uint32_t size);
// Entry `index` of section 0 (vertex), 1 (pixel) or 2; an empty blob when
// the archive is not valid or the entry is not there.
FxShaderBlob FxShaderArchiveBlob(const void* archive, uint32_t size, uint32_t section, uint32_t index);

struct FxProgramDesc {
  FxShaderBlob vertex;
  FxShaderBlob pixel;
  qv::gfx::VertexElement layout[kFxLayoutElements];
  uint32_t key = 0;
};

// The program of the request's row, found in the renderer's list (one more
// reference) or made; also stored in request->result. Null when the row is
// -1, names an entry the archive lacks, or creation fails.
FxProgram* FxShaderProgram(const void* archive, uint32_t size, FxRenderer* renderer,
                           FxShaderRequest* request);
// A record with count 1, its two programs and declaration made, appended
// to the renderer's program list; null (nothing kept) on any failure or
// without a device.
FxProgram* FxProgramCreate(FxRenderer* renderer, const FxProgramDesc& desc);

// The archive packed into the program from shaders/effect at build time.
const uint8_t* FxBuiltInShaderArchive(uint32_t* size);
