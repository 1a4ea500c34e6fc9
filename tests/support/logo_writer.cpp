/*
 * Builds the logo's step list, the package around it and its pictures. BuildLogoSteps goes through
 * BuildLogoStepsRaw with a count and size that agree, so good and broken lists share one record
 * layout. The finished list is then passed to BuildLogoTable as plain bytes, which are not checked
 * there.
 */
#include "support/logo_writer.h"

#include <cstring>

#include "support/cat_writer.h"
#include "support/image_files.h"
#include "support/name_key.h"

namespace qv::test {

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildLogoStepsRaw(uint32_t count, const std::vector<LogoStepPlan>& steps, size_t size) {
  std::vector<uint8_t> out;
  PutU32(&out, count);
  for (const LogoStepPlan& s : steps) {
    PutU32(&out, s.kind);
    PutU32(&out, s.id);
    PutU32(&out, s.skippable);
    uint32_t bits = 0;
    // Copies the float's bits unchanged: 1.5 is 0x3FC00000, stored as 00 00 C0 3F.
    std::memcpy(&bits, &s.seconds, sizeof bits);
    PutU32(&out, bits);
  }
  // Comes last so that it can cut inside a record: with one step, size 10 leaves the count, the
  // kind and half of the id.
  out.resize(size, 0);
  return out;
}

std::vector<uint8_t> BuildLogoSteps(const std::vector<LogoStepPlan>& steps) {
  // Two steps make 4 + 32 = 36 bytes, so the resize changes nothing.
  return BuildLogoStepsRaw(static_cast<uint32_t>(steps.size()), steps, 4 + 16 * steps.size());
}

std::vector<uint8_t> BuildLogoTable(const std::vector<uint8_t>* steps) {
  CatPlan plan;
  CatGroup group{9, {}, true};
  if (steps != nullptr) {
    group.entries.push_back(CatEntry::Bytes("STEP", *steps));
  } else {
    // A package needs an entry: one of another name.
    group.entries.push_back(CatEntry::Bytes("NOTE", {0, 0, 0, 0}));
  }
  plan.groups.push_back(group);
  plan.names.present = true;
  return BuildCat(plan).bytes;
}

std::vector<uint8_t> BuildLogoPicture(int width, int height, uint32_t rgb) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // The casts keep the low byte of each shift: 0xFF8000 becomes 255, 128, 0, and bits above the
    // 24 are ignored.
    rgba[i] = static_cast<uint8_t>(rgb >> 16);
    rgba[i + 1] = static_cast<uint8_t>(rgb >> 8);
    rgba[i + 2] = static_cast<uint8_t>(rgb);
    rgba[i + 3] = 255;
  }
  return MakeTexturePack({MakePng(width, height, rgba)});
}

std::string LogoFileKey(uint32_t id) { return NameWithKey(id, "LOGO"); }

}  // namespace qv::test
