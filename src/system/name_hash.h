#pragma once
// The key of every lookup by name: named memory areas, asset entries, file
// keys, text labels, flags, sound banks and cues.
#include <cstdint>

// Key of a zero-terminated 8-bit name (ASCII or cp932). A null name and ""
// both give 0. Case-sensitive and byte-exact.
uint32_t HashName(const char* name);

// The byte loop of HashName over an explicit length: starts from the length
// itself and runs the reflected CRC-32 table step per byte, with no final
// inversion. A length of 0 or less runs no step and returns the length.
uint32_t CrcStep(const void* bytes, int32_t length);
