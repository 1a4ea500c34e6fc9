/*
 * Packs a plan of programs and descriptors into cat bytes for tests. The program texts become two
 * nested cats, the descriptors and flag words become little-endian byte runs, and one type-0 group
 * holds them under fixed names. Descriptors refer to programs by position, so reordering a program
 * list changes what the descriptors draw with.
 */
#include "support/shader_package_writer.h"

#include "support/cat_writer.h"

namespace qv::test {

namespace {

void Put16(std::vector<uint8_t>* out, int16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Entries get an empty name, so a program is known by its position, which is the number a
// descriptor stores.
CatPlan ProgramCat(const std::vector<std::string>& programs) {
  CatGroup group;
  group.type = 0;
  for (const std::string& text : programs) {
    group.entries.push_back(CatEntry::Text("", text));
  }
  return CatPlan{{group}, {}};
}

}  // namespace

std::vector<uint8_t> DescBytes(const std::vector<ShaderDescRecord>& descs) {
  std::vector<uint8_t> out;
  for (const ShaderDescRecord& d : descs) {
    // Written pass by pass, not in struct order: two passes of 6 bytes, then 4 + 2 + 2, make 20.
    for (int p = 0; p < 2; ++p) {
      Put16(&out, d.vertex[p]);
      Put16(&out, d.vertex_skinned[p]);
      Put16(&out, d.pixel[p]);
    }
    Put32(&out, d.key);
    Put16(&out, d.kind);
    Put16(&out, d.setup);
  }
  return out;
}

std::vector<uint8_t> BuildShaderPackage(const ShaderPackagePlan& plan) {
  std::vector<uint8_t> flags;
  for (uint32_t f : plan.pixel_flags) Put32(&flags, f);
  CatGroup group;
  group.type = 0;
  group.entries = {
      CatEntry::Text("about", "test shader package"),
      NestedCat("vertex", ProgramCat(plan.vertex_programs)),
      NestedCat("pixel", ProgramCat(plan.pixel_programs)),
      CatEntry::Bytes("shaders", DescBytes(plan.descs)),
      CatEntry::Bytes("pixel_flags", flags),
  };
  return CatBytes(CatPlan{{group}, {}});
}

ShaderPackagePlan PlainShaderPackage(int vertex_programs, int pixel_programs, int ids) {
  ShaderPackagePlan plan;
  for (int i = 0; i < vertex_programs; ++i) plan.vertex_programs.push_back("vs" + std::to_string(i));
  for (int i = 0; i < pixel_programs; ++i) plan.pixel_programs.push_back("ps" + std::to_string(i));
  plan.descs.resize(static_cast<size_t>(ids));
  plan.pixel_flags.assign(static_cast<size_t>(pixel_programs), 0);
  return plan;
}

// Needs at least one pixel program, because the descriptors name index 0. The second pass stays at
// -1.
ShaderPackagePlan ModelShaderPackage(int pixel_programs) {
  ShaderPackagePlan plan = PlainShaderPackage(4, pixel_programs, 110);
  for (auto& d : plan.descs) {
    d.vertex[0] = 0;
    d.vertex_skinned[0] = 2;
    d.pixel[0] = 0;
  }
  return plan;
}

uint32_t ShaderKey(const char (&text)[5]) {
  uint32_t key = 0;
  // The uint8_t cast stops characters above 127 from sign-extending over the higher bytes; "ABCD"
  // gives 0x44434241.
  for (int i = 0; i < 4; ++i) key |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return key;
}

}  // namespace qv::test
