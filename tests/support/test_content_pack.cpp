/*
 * Builds a small content pack in memory and writes it under the data folder's "dlc" directory. The
 * pack number fixes one id, which names the folder and two of the files and prefixes the path
 * stored in the file-name table, so all of these must change together. Contents come from the
 * shared support writers.
 */
#include "support/test_content_pack.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/cat_writer.h"
#include "support/chara_table_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/pack_info_writer.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"

namespace qv::test {

namespace {

// The folder error is dropped on purpose: without the folder the stream fails to open, and the
// check on the stream reports it.
bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  if (error != nullptr) *error = "cannot write " + path.string();
  return false;
}

}  // namespace

bool WriteTestContentPack(const std::string& data_dir, bool bad_info, std::string* error, int number) {
  if (number < 0 || number > 31) {
    if (error != nullptr) *error = "no content pack number " + std::to_string(number) + " (0..31)";
    return false;
  }
  // Two uppercase hex digits: 10 gives "ACTIONQUORVALE0A", 31 gives "ACTIONQUORVALE1F".
  char id_text[32];
  std::snprintf(id_text, sizeof id_text, "ACTIONQUORVALE%02X", number);
  const std::string id = id_text;
  const std::filesystem::path folder = std::filesystem::path(data_dir) / "dlc" / id;

  FnmPlan fnm;
  fnm.tables.push_back(
      FnmTable{"DLCADDTEXT", {FnmEntry{"ADDTEXT", "", "", "addtext.cat", id + "/addtext.cat", 0, {}}}});

  PackInfoPlan info{{kTestPackFlagA, kTestPackFlagB}, 32, {kTestPackNotice}, 256};
  // Only the count changes: 100 records of 32 bytes claim 3200 bytes, while the two flags and the
  // notice fill 64 + 256 = 320.
  if (bad_info) info.flag_count = 100;

  const uint32_t label = NameKey(kTestPackTextLabel);
  const std::vector<CostumeRowPlan> costumes = {
      {NameKey(kTestPackCostume), NameKey("n00"), 7, kTestPackCostumeDurability}};
  CatGroup data;
  data.type = 9;
  data.entryNames = true;
  data.entries = {CatEntry::Bytes("ADDTEXT", BuildTextTable({{label, kTestPackText7}})),
                  CatEntry::Bytes("ADDTEXT2", BuildTextTable({{label, kTestPackText14}})),
                  CatEntry::Bytes("EQUIP_COS", EquipEntry(costumes))};
  CatPlan plan;
  plan.groups.push_back(data);
  plan.names.present = true;
  const std::vector<uint8_t> addtext = CatBytes(plan);

  // Stops at the first failure, so *error describes that file; files already written stay on disk.
  return Write(folder / (id + ".fnm"), BuildFnm(fnm), error) &&
         Write(folder / (id + ".ifo"), BuildPackInfo(info), error) &&
         Write(folder / "addtext.cat", addtext, error);
}

}  // namespace qv::test
