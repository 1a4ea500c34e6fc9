// A game data folder for the interface tests: "data" with its "ui" folder
// under a temporary folder, named by an ApplicationConfig.ini beside it
// and read into the settings, with the file-name database started over it.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "assets/file_name_db.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"

namespace qv::test {

// The data folder's path.
inline std::string UseUiDataFolder(const TempFolder& folder) {
  const std::string data = folder / "data";
  mkdir(data.c_str(), 0755);
  mkdir((data + "/ui").c_str(), 0755);
  const std::string ini = folder / "ApplicationConfig.ini";
  std::ofstream(ini) << "[database]\npath=" << data << "\n";
  ReadSettingsFrom(ini.c_str(), nullptr);
  FileDbInit();
  return data;
}

// The database stopped and the settings read from no file again.
inline void LeaveUiDataFolder() {
  FileDbTerm();
  ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
}

}  // namespace qv::test
