#pragma once
// Effect packs: packed asset files holding the texture object "FX_EFF_TEX"
// (textures made in code), the raw table "FX_EFF_TEX_ID" naming them, raw
// "FX_EFF_MODEL" entries whose second texts name the models, and raw
// effect entries "FX_EFF_<id>" whose fixed-column second texts give the
// effect id, the screen pass and the instance count. Effect entries come
// first among the raw entries. Knobs craft the bad packs: a table count past
// the entry, names without terminators, second texts of the wrong columns.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct EffectPackEntry {
  std::string name;  // the entry's name
  std::string text;  // its second text
  std::vector<uint8_t> data;
};

struct EffectPackPlan {
  // One texture of 4 x 4 pixels per name; names go into "FX_EFF_TEX_ID".
  std::vector<std::string> textures;
  // Per texture, a plain RGBA colour in place of the grey of its number.
  std::vector<std::array<uint8_t, 4>> texture_colours;
  bool texture_object = true;  // writes "FX_EFF_TEX"
  bool texture_table = true;   // writes "FX_EFF_TEX_ID"
  // The table's count word; unset: the number of names.
  std::optional<int32_t> table_count;
  // The names' length fields; unset: each name's length. A name written
  // with all 32 bytes used has no terminator.
  std::vector<int32_t> name_lengths;
  std::vector<EffectPackEntry> models;   // named "FX_EFF_MODEL"
  std::vector<EffectPackEntry> effects;  // first among the raw entries
  // Bytes of each second text in the names group; 0 picks the longest text
  // plus its terminator, rounded up to 4.
  uint32_t text_stride = 0;
};

// The fixed-column second text of an effect: id in columns 0..2, "2D" or
// "xx" in 4..5, count in 7..8.
std::string EffectText(int id, bool screen, int count);
// An effect entry named "FX_EFF_<id>" with that second text.
EffectPackEntry EffectPackEffect(int id, bool screen, int count, std::vector<uint8_t> data);

std::vector<uint8_t> BuildEffectPack(const EffectPackPlan& plan);

// The "FX_EFF_TEX_ID" table alone: count, then 40-byte records {0, length,
// name[32]}.
std::vector<uint8_t> EffectTextureTable(const std::vector<std::string>& names, int32_t count,
                                        const std::vector<int32_t>& lengths);

}  // namespace qv::test
