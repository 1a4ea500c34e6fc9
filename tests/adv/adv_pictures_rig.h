#pragma once
// The scene pictures where AdvPicture finds them: a data folder of its own
// holding the given files, each listed in the file-name database under
// "UI" / key / name, the job pool and the asynchronous file with an empty
// load queue, which Load steps until idle. Start after the engine, Stop
// before it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "adv/widgets/adv_picture.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"

namespace qv::test {

struct AdvPictureEntry {
  std::string key;   // "ADVBG" or "ADVMOB"
  std::string name;  // the number as the database lists it
  std::vector<uint8_t> bytes;
};

// A file listed in the database: table / key1 / key2, at path.
struct AdvRigFile {
  std::string key1, key2, path;
  std::vector<uint8_t> bytes;
};

class AdvPicturesRig {
 public:
  void Start(const std::vector<AdvPictureEntry>& files) {
    std::vector<AdvRigFile> listed;
    for (const AdvPictureEntry& f : files)
      listed.push_back({f.key, f.name, "ui/" + f.key + f.name + ".tex", f.bytes});
    StartFiles("UI", listed);
  }
  // Any table's files (the portrait packages are under "ADV").
  void StartFiles(const std::string& table_name, const std::vector<AdvRigFile>& files) {
    const std::string data = folder_ / "data";
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data << "\n";
    ASSERT_EQ(ReadSettingsFrom(ini.c_str(), nullptr), SettingsResult::kRead);
    FnmTable table{table_name, {}};
    for (const AdvRigFile& f : files) {
      std::filesystem::create_directories(std::filesystem::path(data + "/" + f.path).parent_path());
      ASSERT_TRUE(WriteBytes(data + "/" + f.path, f.bytes));
      table.entries.push_back(FnmEntry{f.key1, f.key2, "", f.key1 + f.key2, f.path, 0, {}});
    }
    FnmPlan plan;
    plan.tables = {table};
    fnm_ = BuildFnm(plan);
    queue_.emplace();
    FileDbInit();
    ASSERT_TRUE(FileDbParse(fnm_.data(), fnm_.size(), nullptr));
  }

  void Stop() {
    if (!queue_) return;
    StepUntilIdle();
    queue_.reset();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
  }

  // Init, the load of the kind, the loader run until idle, BuildTextures:
  // as the scene task's load steps do it. The load's answer.
  static bool Load(AdvPicture* picture, bool background, int n) {
    picture->Init();
    const bool queued = background ? picture->LoadBackground(n) : picture->LoadCrowd(n);
    EXPECT_GE(StepUntilIdle(), 0);
    picture->BuildTextures();
    return queued;
  }

 private:
  TempFolder folder_;
  std::vector<uint8_t> fnm_;
  std::optional<QueueRig> queue_;
};

}  // namespace qv::test
