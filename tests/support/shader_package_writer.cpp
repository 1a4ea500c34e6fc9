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

CatSpec ProgramCat(const std::vector<std::string>& programs) {
  CatGroup group;
  group.type = 0;
  for (const std::string& text : programs) {
    group.entries.push_back(CatEntry::Text("", text));
  }
  return CatSpec{{group}, {}};
}

}  // namespace

std::vector<uint8_t> DescBytes(const std::vector<ShaderDescRecord>& descs) {
  std::vector<uint8_t> out;
  for (const ShaderDescRecord& d : descs) {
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

std::vector<uint8_t> BuildShaderPackage(const ShaderPackageSpec& spec) {
  std::vector<uint8_t> flags;
  for (uint32_t f : spec.pixel_flags) Put32(&flags, f);
  CatGroup group;
  group.type = 0;
  group.entries = {
      CatEntry::Text("about", "test shader package"),
      NestedCat("vertex", ProgramCat(spec.vertex_programs)),
      NestedCat("pixel", ProgramCat(spec.pixel_programs)),
      CatEntry::Bytes("shaders", DescBytes(spec.descs)),
      CatEntry::Bytes("pixel_flags", flags),
  };
  return CatBytes(CatSpec{{group}, {}});
}

ShaderPackageSpec PlainShaderPackage(int vertex_programs, int pixel_programs, int ids) {
  ShaderPackageSpec spec;
  for (int i = 0; i < vertex_programs; ++i) spec.vertex_programs.push_back("vs" + std::to_string(i));
  for (int i = 0; i < pixel_programs; ++i) spec.pixel_programs.push_back("ps" + std::to_string(i));
  spec.descs.resize(static_cast<size_t>(ids));
  spec.pixel_flags.assign(static_cast<size_t>(pixel_programs), 0);
  return spec;
}

uint32_t ShaderKey(const char (&text)[5]) {
  uint32_t key = 0;
  for (int i = 0; i < 4; ++i) key |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return key;
}

}  // namespace qv::test
