#pragma once
// Crafted packed-asset and file-name files, good and broken, made with the
// writers: the unit tests load each one, and tests/fuzz/corpus holds them
// as the replayed corpus (written by the make_asset_corpus program).
#include <cstdint>
#include <string>
#include <vector>

#include "support/cat_writer.h"
#include "support/fnm_writer.h"

namespace qv::test {

struct CraftedFile {
  std::string name;
  std::vector<uint8_t> bytes;
  bool accepted;     // whether the parser takes the file
  int entries = -1;  // file-name files: entries added when accepted
};

// A small cat: models "body" and "face" with their names in the group,
// a raw-data entry "table", and a names group with 4-byte extra records.
CatPlan SampleCatPlan();
// A file-name file of width 16 with 4 extra bytes: table "UI" with
// entries ADVBG/0001 and ADVBG/0002, table "STAGE" with one entry.
FnmPlan SampleFnmPlan();

std::vector<CraftedFile> CraftedCatFiles();
std::vector<CraftedFile> CraftedFnmFiles();

}  // namespace qv::test
