#pragma once
// The registry of installed content packs.
#include <cstdint>

// Whether the pack whose id hashes to `id_hash` is installed. No pack is
// found yet: the registry is not filled.
bool IsContentPackRegistered(uint32_t id_hash);
