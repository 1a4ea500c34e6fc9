#pragma once
// Helpers that live with the effect control.
#include <cstdint>

#include "system/vector_math.h"

struct CatAssetInfo;

// out = (v.x, v.y, v.z, 0) x m: the direction turned (and scaled) by the
// matrix, its translation left out. out may be v. Answers out.
Float4* TransformDirection(Float4* out, const Matrix44* m, const Float4* v);

// The bytes of the i-th raw-data entry of a loaded package slot, counted
// in package order whatever its name, and its size through size_out when
// given (0 when there is none). Null for a null slot, a slot without raw
// data, or i outside its raw-data entries.
uint8_t* GetCatDataEntry(const CatAssetInfo* slot, int32_t i, int32_t* size_out);
