#pragma once
// The game's sound files as the front end hands them in: a 16-byte header
// of four little-endian words, then the audio engine's data. The global
// settings file's word 1 is its category count and the global settings
// follow the header. A bank file's words give the offset and size of its
// sound bank and of its in-memory wave bank (size 0: the wave bank is
// streamed from its own file); offsets count from the file's first byte.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kSoundFileHeaderBytes = 16;

struct BankFileHeader {
  uint32_t soundBankOffset, soundBankSize;
  uint32_t waveBankOffset, waveBankSize;
};

// False, with nothing written, when the file is shorter than its header,
// the sound bank is empty, or either bank reaches past the file's end.
bool ReadBankFileHeader(const uint8_t* file, size_t size, BankFileHeader* out);

// Word `word` (0..3) of a file that holds its header.
uint32_t SoundFileWord(const uint8_t* file, int word);
