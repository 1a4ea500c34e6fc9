/*
 * Reads little-endian words from a sound file and checks that the banks its header names lie
 * inside it.
 */
#include "sound/sound_bank_file.h"

uint32_t SoundFileWord(const uint8_t* file, int word) {
  const uint8_t* p = file + 4 * word;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool ReadBankFileHeader(const uint8_t* file, size_t size, BankFileHeader* out) {
  if (file == nullptr || size < kSoundFileHeaderBytes) return false;
  const BankFileHeader h{SoundFileWord(file, 0), SoundFileWord(file, 1), SoundFileWord(file, 2),
                         SoundFileWord(file, 3)};
  // The sum is taken in 64 bits: 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass.
  if (h.soundBankSize == 0 || uint64_t{h.soundBankOffset} + h.soundBankSize > size) return false;
  if (h.waveBankSize != 0 && uint64_t{h.waveBankOffset} + h.waveBankSize > size) return false;
  *out = h;
  return true;
}
