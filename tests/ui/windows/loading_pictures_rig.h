#pragma once
// The loading screen's pictures where its loaders find them: a data folder
// of their own holding "back0N" of "UI" / "COMMON" for the given members
// (support/loading_screen_writer.h), listed in the file-name database, and
// the asynchronous file with an empty load queue, which a test steps
// (assets/load_helpers.h). The engine's job threads must run already.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "support/fnm_writer.h"
#include "support/loading_screen_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/files/async_file.h"

namespace qv::test {

class LoadingPicturesRig {
 public:
  // Pictures of the members listed; any other member's file is absent.
  void Start(const std::vector<int>& characters) {
    const std::string data = folder_ / "data";
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data << "\n";
    std::filesystem::create_directories(data + "/ui");
    ASSERT_EQ(ReadSettingsFrom(ini.c_str(), nullptr), SettingsResult::kRead);
    FnmTable table{"UI", {}};
    for (int c : characters) {
      const std::string name = "back0" + std::to_string(c);
      ASSERT_TRUE(WriteBytes(data + "/ui/" + name + ".tex", LoadingPictureFile(c)));
      table.entries.push_back(FnmEntry{"COMMON", name, "", name, "ui/" + name + ".tex", 0, {}});
    }
    FnmPlan plan;
    plan.tables = {table};
    fnm_ = BuildFnm(plan);
    FileDbInit();
    ASSERT_TRUE(FileDbParse(fnm_.data(), fnm_.size(), nullptr));
    AsyncFileInit();
    ResetChildLoads();
    ResetLoader();
    started_ = true;
  }

  void Stop() {
    if (!started_) return;
    StepUntilIdle();
    AsyncFileRequest none{nullptr};
    for (int i = 0; i < 1000 && AsyncFileClose(&none) == 0; ++i) WaitJobsIdle();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    started_ = false;
  }

 private:
  TempFolder folder_;
  std::vector<uint8_t> fnm_;
  bool started_ = false;
};

}  // namespace qv::test
