#pragma once
// The model resource ("FR3M") the host's model lookup returns: parts with
// their vertices, indices, names, colours and surface tables. FxModelCheck
// tests magic and version; FxModelCheckSize also that every offset and
// every part's ranges lie inside the resource, which the part accessors
// then rely on. Every part accessor answers 0 or null for an index at or
// above the part count.
#include <cstddef>
#include <cstdint>

constexpr uint32_t kFxModelMagic = 0x4d335246;  // "FR3M"
constexpr uint32_t kFxModelVersion = 0x23;
constexpr uint32_t kFxModelPartBytes = 88;

bool FxModelCheck(const void* model);
// Null when the resource can be read whole, else why not.
const char* FxModelCheckSize(const void* model, std::size_t size);

int32_t FxModelPartCount(const void* model);
const uint8_t* FxModelPartAt(const void* model, int32_t i);
uint32_t FxModelPartVertexCount(const void* model, int32_t i);
uint32_t FxModelPartStride(const void* model, int32_t i);
uint32_t FxModelPartIndexCount(const void* model, int32_t i);
const uint8_t* FxModelPartVertices(const void* model, int32_t i);
const uint8_t* FxModelPartIndices(const void* model, int32_t i);
// 2 up to 65535 vertices, 4 from 65536; 0 for a bad index.
int FxModelIndexSize(const void* model, int32_t i);
// which 0: the first name, any other: the second; null for -1.
const char* FxModelPartName(const void* model, int32_t i, int which);
// Bytes R, G, B, A / 255; white for a null model or a bad index.
void FxModelPartColor(float out[4], const void* model, int32_t i);
// The block of area offsets from 0x10 (string, part table, index, vertex
// and surface areas).
const uint8_t* FxModelPartTable(const void* model);
