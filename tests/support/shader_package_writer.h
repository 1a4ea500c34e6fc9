#pragma once
// Shader packages made from scratch: a cat whose type-0 group holds a short
// text, the nested cats of vertex and pixel programs, the 20-byte shader
// descriptors and the pixel flag words. Programs are any text (the null
// device takes any program that is not empty); the package the build makes
// from the GLSL sources is read from the build folder instead.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct ShaderDescRecord {
  int16_t vertex[2] = {-1, -1};  // pass 0, pass 1
  int16_t vertex_skinned[2] = {-1, -1};
  int16_t pixel[2] = {-1, -1};
  uint32_t key = 0;
  int16_t kind = 0;
  int16_t setup = 0;
};

struct ShaderPackagePlan {
  std::vector<std::string> vertex_programs;  // an empty text is an entry of 0 bytes
  std::vector<std::string> pixel_programs;
  std::vector<ShaderDescRecord> descs;  // by shader id
  std::vector<uint32_t> pixel_flags;
};

std::vector<uint8_t> DescBytes(const std::vector<ShaderDescRecord>& descs);
std::vector<uint8_t> BuildShaderPackage(const ShaderPackagePlan& plan);
// Programs "vs0".."vsN" and "ps0".."psM", one descriptor per id with both
// passes unset.
ShaderPackagePlan PlainShaderPackage(int vertex_programs, int pixel_programs, int ids);
// 110 ids with 4 vertex programs, for models: every id draws its first
// pass with "vs0" ("vs2" when skinned) and "ps0".
ShaderPackagePlan ModelShaderPackage(int pixel_programs);
// The four characters as a little-endian key.
uint32_t ShaderKey(const char (&text)[5]);

}  // namespace qv::test
