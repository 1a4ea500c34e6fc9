#pragma once
// The logo's files built from scratch: the step list "STEP" (u32 count,
// then 16-byte records: u32 kind, u32 id, u32 skippable, f32 seconds, all
// little-endian), the package ("LOGO", "TABLE") that carries it as a named
// raw-data entry, and pictures of one colour as texture packs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct LogoStepPlan {
  uint32_t kind;  // 0 a picture, else a movie
  uint32_t id;
  uint32_t skippable;
  float seconds;
};

// The entry as the game reads it: the count of records, then each.
std::vector<uint8_t> BuildLogoSteps(const std::vector<LogoStepPlan>& steps);
// A broken list: the count given, the records given, then the bytes cut
// to `size` (or padded with zeros).
std::vector<uint8_t> BuildLogoStepsRaw(uint32_t count, const std::vector<LogoStepPlan>& steps, size_t size);
// The package: one raw-data group (type 9) whose one entry is named
// "STEP", with a names group. Without an entry when `steps` is null.
std::vector<uint8_t> BuildLogoTable(const std::vector<uint8_t>* steps);
// A texture pack of one PNG of width x height in 0xRRGGBB, opaque.
std::vector<uint8_t> BuildLogoPicture(int width, int height, uint32_t rgb);

// The file-name key under which the game finds logo file `id` of a kind
// ("TEXTURE" or "MOVIE"): a name whose hash is the id.
std::string LogoFileKey(uint32_t id);

}  // namespace qv::test
