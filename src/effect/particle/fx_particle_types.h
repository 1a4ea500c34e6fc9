#pragma once
// The particle framework's node kinds, registered into the effect runtime's
// by-type table. Until a kind is registered here its type stays inert: it
// counts nothing and is created finished, so effects draw no particles.
#include <cstdint>
#include <span>

// Registers the row of every node kind built so far.
void FxRegisterParticleNodeTypes();
// The node types that FxRegisterParticleNodeTypes registers.
std::span<const uint32_t> FxParticleNodeTypes();
// The kind a record's type code names: "FxGroup", "FxQuadB", "FxQuadA",
// "FxPoint", "FxMesh", "FxModel", "FxTrail", "field" (9 to 15), "FxRef",
// or "unknown".
const char* FxNodeKindName(uint32_t type);
