/*
 * Turns an effect pack plan into the bytes of a packed asset file. Entries are gathered into at
 * most two groups, the texture object first and the raw entries second, while a parallel list of
 * second texts grows by one per entry. That list becomes the fixed-stride records of the names
 * group, so text and entry are matched by position alone and have to be appended together.
 */
#include "support/effect_pack_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/cat_writer.h"
#include "support/image_files.h"

namespace qv::test {

namespace {

// Copies in the host's byte order and does not grow the buffer, so at + 4 must lie within it.
void PutI32(std::vector<uint8_t>* out, size_t at, int32_t v) { std::memcpy(out->data() + at, &v, sizeof v); }

// A text of `stride` bytes or more is cut there and ends without a terminator; a shorter one is
// padded with zeros.
std::vector<uint8_t> TextBytes(const std::string& text, uint32_t stride) {
  std::vector<uint8_t> bytes(stride, 0);
  std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), stride));
  return bytes;
}

}  // namespace

std::string EffectText(int id, bool screen, int count) {
  // Id 7, screen and count 3 give "  7 2D  3"; an id above 999 widens its field and shifts the
  // later columns.
  char text[16];
  std::snprintf(text, sizeof text, "%3d %s %2d", id, screen ? "2D" : "xx", count);
  return text;
}

EffectPackEntry EffectPackEffect(int id, bool screen, int count, std::vector<uint8_t> data) {
  return {"FX_EFF_" + std::to_string(id), EffectText(id, screen, count), std::move(data)};
}

std::vector<uint8_t> EffectTextureTable(const std::vector<std::string>& names, int32_t count,
                                        const std::vector<int32_t>& lengths) {
  std::vector<uint8_t> table(4 + 40 * names.size(), 0);
  PutI32(&table, 0, count);
  for (size_t j = 0; j < names.size(); ++j) {
    const size_t at = 4 + 40 * j;
    // Names past the end of `lengths` fall back to their real size, which may exceed the 32 bytes
    // copied below.
    const int32_t length = j < lengths.size() ? lengths[j] : static_cast<int32_t>(names[j].size());
    PutI32(&table, at + 4, length);
    std::memcpy(table.data() + at + 8, names[j].data(), std::min<size_t>(names[j].size(), 32));
  }
  return table;
}

std::vector<uint8_t> BuildEffectPack(const EffectPackPlan& plan) {
  CatPlan cat;
  std::vector<std::string> texts;
  if (plan.texture_object) {
    std::vector<std::vector<uint8_t>> images;
    for (size_t i = 0; i < plan.textures.size(); ++i) {
      // 4 x 4 pixels of 4 bytes, alpha included in the grey; the cast wraps, so texture 6 gets 280
      // - 256 = 24.
      std::vector<uint8_t> rgba(64, static_cast<uint8_t>(40 * (i + 1)));
      if (i < plan.texture_colours.size()) {
        for (size_t p = 0; p < rgba.size(); ++p) rgba[p] = plan.texture_colours[i][p % 4];
      }
      images.push_back(MakePng(4, 4, rgba));
    }
    if (images.empty()) images.push_back(MakePng(4, 4, std::vector<uint8_t>(64, 255)));
    cat.groups.push_back(CatGroup{1, {CatEntry::Bytes("FX_EFF_TEX", MakeTexturePack(images))}, true});
    // The texture entry has no second text, but an empty one keeps the later texts in step with
    // their entries.
    texts.emplace_back();
  }
  CatGroup raw{9, {}, true};
  for (const EffectPackEntry& e : plan.effects) {
    raw.entries.push_back(CatEntry::Bytes(e.name, e.data));
    texts.push_back(e.text);
  }
  for (const EffectPackEntry& m : plan.models) {
    raw.entries.push_back(CatEntry::Bytes("FX_EFF_MODEL", m.data));
    texts.push_back(m.text);
  }
  if (plan.texture_table) {
    const int32_t count = plan.table_count.value_or(static_cast<int32_t>(plan.textures.size()));
    raw.entries.push_back(
        CatEntry::Bytes("FX_EFF_TEX_ID", EffectTextureTable(plan.textures, count, plan.name_lengths)));
    texts.emplace_back();
  }
  if (!raw.entries.empty()) cat.groups.push_back(raw);
  uint32_t stride = plan.text_stride;
  if (stride == 0) {
    size_t longest = 0;
    for (const std::string& t : texts) longest = std::max(longest, t.size());
    // One byte for the terminator, then rounded up to 4: a longest text of 9 gives 13 / 4 * 4 =
    // 12.
    stride = static_cast<uint32_t>((longest + 1 + 3) / 4 * 4);
  }
  cat.names.present = true;
  cat.names.stride2 = stride;
  for (const std::string& t : texts) cat.names.extras.push_back(TextBytes(t, stride));
  return CatBytes(cat);
}

}  // namespace qv::test
