/*
 * Decodes a sound file's little-endian header words and fills BankFileHeader only after the bank
 * ranges pass their bounds checks.
 */
#include "sound/engine/sound_bank_file.h"

#include "platform/core/byte_read.h"

uint32_t SoundFileWord(const uint8_t* file, int word) { return ReadLe32(file + 4 * word); }

bool ReadBankFileHeader(const uint8_t* file, size_t size, BankFileHeader* out) {
  if (file == nullptr || size < kSoundFileHeaderBytes) return false;
  const BankFileHeader h{SoundFileWord(file, 0), SoundFileWord(file, 1), SoundFileWord(file, 2),
                         SoundFileWord(file, 3)};
  // Summed in 64 bits, because two 32-bit words could wrap round to a small total.
  if (h.soundBankSize == 0 || uint64_t{h.soundBankOffset} + h.soundBankSize > size) return false;
  if (h.waveBankSize != 0 && uint64_t{h.waveBankOffset} + h.waveBankSize > size) return false;
  *out = h;
  return true;
}
