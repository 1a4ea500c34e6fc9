// Writes the logo step list corpus: lists whose count does not fit their
// entry, an empty one, no bytes at all, a record cut short, and good lists.
// With --packages, instead three "LOGO" / "TABLE" packages for the
// assettool test: good.cat (a picture and a movie), one_past.cat (a count
// one past its entry) and no_step.cat (no "STEP" entry).
// usage: make_logo_corpus [--packages] FOLDER
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/logo_writer.h"

int main(int argc, char** argv) {
  const bool packages = argc == 3 && std::string(argv[1]) == "--packages";
  if (argc != 2 && !packages) {
    std::fprintf(stderr, "usage: make_logo_corpus [--packages] FOLDER\n");
    return 1;
  }
  const std::string folder = argv[argc - 1];
  using qv::test::BuildLogoSteps;
  using qv::test::BuildLogoStepsRaw;
  using qv::test::LogoStepPlan;
  const LogoStepPlan picture{0, 1, 1, 2.0f}, movie{1, 2, 0, 1.5f};
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const File files[] = {
      {"count_2p30.bin", BuildLogoStepsRaw(1u << 30, {picture}, 20)},
      {"count_one_past.bin", BuildLogoStepsRaw(2, {picture}, 20)},
      {"count_max.bin", BuildLogoStepsRaw(0xFFFFFFFFu, {picture, movie}, 36)},
      {"count_zero.bin", BuildLogoStepsRaw(0, {picture}, 20)},
      {"empty_entry.bin", {}},
      {"count_cut.bin", {1, 0}},
      {"record_cut.bin", BuildLogoStepsRaw(1, {picture}, 19)},
      {"nan_seconds.bin",
       BuildLogoSteps({{1, 2, 1, __builtin_nanf("")}, {0, 0, 0, -1.0f}, {0, 3, 0, 1e30f}})},
      {"good.bin", BuildLogoSteps({picture, movie})},
  };
  const std::vector<uint8_t> good = BuildLogoSteps({picture, movie});
  const std::vector<uint8_t> one_past = BuildLogoStepsRaw(2, {picture}, 20);
  const File tables[] = {
      {"good.cat", qv::test::BuildLogoTable(&good)},
      {"one_past.cat", qv::test::BuildLogoTable(&one_past)},
      {"no_step.cat", qv::test::BuildLogoTable(nullptr)},
  };
  const std::vector<File> chosen = packages ? std::vector<File>(std::begin(tables), std::end(tables))
                                            : std::vector<File>(std::begin(files), std::end(files));
  for (const File& f : chosen) {
    std::ofstream out(folder + "/" + f.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", f.name);
      return 1;
    }
  }
  return 0;
}
