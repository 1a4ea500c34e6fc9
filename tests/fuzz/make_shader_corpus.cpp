// Writes crafted shader packages, good and broken, as the corpus of the
// shader_package fuzz target (tests/fuzz/corpus/shader_package).
// usage: make_shader_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/cat_writer.h"
#include "support/shader_package_writer.h"

namespace {

using qv::test::ShaderPackagePlan;

// Each case in main starts from a fresh copy of this plan or its descriptors, so the indices here
// must stay in range: 0 to 3 for the four vertex programs, 0 and 1 for the two pixel programs.
ShaderPackagePlan Good() {
  ShaderPackagePlan plan = qv::test::PlainShaderPackage(4, 2, 110);
  for (size_t id = 0; id < plan.descs.size(); ++id) {
    auto& d = plan.descs[id];
    d.vertex[0] = 0;
    d.vertex_skinned[0] = 2;
    d.pixel[0] = static_cast<int16_t>(id % 2);
    // Adding the id gives each descriptor its own key: descriptor 5 gets 0x30303035.
    d.key = static_cast<uint32_t>(0x30303030 + id);
  }
  // Besides slot 0, descriptor 3 also gets valid programs in slot 1, the slot that
  // indices_out_of_range later breaks on descriptor 5.
  plan.descs[3].vertex[1] = 2;
  plan.descs[3].pixel[1] = 1;
  plan.pixel_flags = {0xE, 0x2};
  return plan;
}

// The package's type-0 group with its entries replaced.
std::vector<uint8_t> WithEntries(std::vector<qv::test::CatEntry> entries) {
  // Takes finished entries rather than a plan, so a caller picks the raw bytes of each one and can
  // leave entries out.
  qv::test::CatGroup group;
  group.type = 0;
  group.entries = std::move(entries);
  return qv::test::CatBytes(qv::test::CatPlan{{group}, {}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_shader_corpus OUT_FOLDER\n");
    return 1;
  }
  // The result is not checked because the folder may exist from an earlier run; a real failure
  // shows up when the corpus is written below it.
  mkdir(argv[1], 0755);

  std::vector<qv::test::CorpusFile> files;
  files.push_back({"good.cat", qv::test::BuildShaderPackage(Good())});
  {
    ShaderPackagePlan s = Good();
    s.descs[0].vertex[0] = 3;  // its coloured twin is past the end
    s.descs[1].pixel[0] = 2;   // one past the pixel programs
    s.descs[2].vertex_skinned[0] = 32767;
    s.descs[4].vertex[0] = -5;
    s.descs[5].pixel[1] = -2;
    s.descs[5].vertex[1] = 1;
    files.push_back({"indices_out_of_range.cat", qv::test::BuildShaderPackage(s)});
  }
  {
    ShaderPackagePlan s = Good();
    // Keeps descriptors 0 to 39, so the changed descriptor 3 is still among them.
    s.descs.resize(40);
    files.push_back({"fewer_descriptors.cat", qv::test::BuildShaderPackage(s)});
  }
  {
    ShaderPackagePlan s = Good();
    s.vertex_programs[1] = "";
    s.pixel_programs[0] = "";
    // One flag is left for two pixel programs, so pixel program 1 has none.
    s.pixel_flags.resize(1);
    files.push_back({"empty_programs_short_flags.cat", qv::test::BuildShaderPackage(s)});
  }
  {
    std::vector<uint8_t> descs = qv::test::DescBytes(Good().descs);
    // Seven bytes less leaves the entry ending inside its last descriptor.
    descs.resize(descs.size() - 7);
    files.push_back({"descriptors_cut.cat", WithEntries({qv::test::CatEntry::Text("about", "cut"),
                                                         qv::test::CatEntry::Text("vertex", "not a cat"),
                                                         qv::test::CatEntry::Bytes("pixel", {1, 2, 3}),
                                                         qv::test::CatEntry::Bytes("shaders", descs)})});
  }
  {
    // A nested cat whose group claims more than the entry holds.
    std::vector<uint8_t> bytes = qv::test::BuildShaderPackage(Good());
    qv::test::CatFile inner = qv::test::BuildCat(qv::test::CatPlan{
        {qv::test::CatGroup{
            0, {qv::test::CatEntry::Text("", "vs0"), qv::test::CatEntry::Text("", "vs1")}, false}},
        {}});
    // The sizes are patched after building, so the inner bytes stay short while group 0 claims
    // 0x7FFFFFF0 bytes and its second entry 0x10000.
    qv::test::PutCatU32(&inner.bytes, inner.layout.SizeField(0), 0x7FFFFFF0u);
    qv::test::PutCatU32(&inner.bytes, inner.layout.EntrySizeField(0, 1), 0x10000);
    files.push_back({"nested_cat_too_large.cat",
                     WithEntries({qv::test::CatEntry::Text("about", "big"),
                                  qv::test::CatEntry::Bytes("vertex", inner.bytes),
                                  qv::test::CatEntry::Bytes("pixel", inner.bytes),
                                  qv::test::CatEntry::Bytes("shaders", qv::test::DescBytes(Good().descs))})});
  }
  // A cat with one empty group, unlike the next case, which is a file of zero bytes.
  files.push_back({"no_entries.cat", WithEntries({})});
  files.push_back({"empty.cat", {}});

  return qv::test::WriteCorpusFolder(std::string(argv[1]) + "/shader_package", files) ? 0 : 1;
}
