#pragma once
// Texts of the game's data are 8-bit cp932 (ASCII and two-byte Japanese);
// the file system takes UTF-8.
#include <cstddef>

namespace qv::platform {

// Converts a zero-terminated cp932 text into out (size bytes, zero
// terminated). False, with out empty, when the text is not valid cp932 or
// does not fit.
bool Cp932ToUtf8(const char* text, char* out, size_t size);

}  // namespace qv::platform
