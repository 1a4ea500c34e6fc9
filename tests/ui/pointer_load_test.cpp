// The rectangle table loaded at boot through a child load of the boot's
// task, found through the file-name database.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "support/fnm_writer.h"
#include "support/rect_table_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "ui/pointer.h"
#include "ui/pointer_rects_load.h"

namespace {

using qv::test::FnmEntry;
using qv::test::FnmPlan;
using qv::test::FnmTable;

std::atomic<bool> g_requested{false};

class PointerLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = folder / "data";
    mkdir(data.c_str(), 0755);
    mkdir((data + "/menu").c_str(), 0755);
    const std::string ini = folder / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    FileDbInit();
    GetPointerState().Clear();
  }
  void TearDown() override {
    GetPointerState().Clear();
    FileDbTerm();
    GetGameMem()->Release();
    FreeMemoryArena();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
  }

  void List(const std::string& table, const std::string& key, const std::string& path) {
    FnmPlan plan;
    plan.tables = {FnmTable{table, {FnmEntry{key, "", "", "rect", path, 0, {}}}}};
    const std::vector<uint8_t> bytes = BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  // The boot's steps: the load, then, once the loads are done, the table.
  bool Boot(const char** why = nullptr) {
    g_requested = false;
    qv::test::FrameRig rig([](CTask* root) {
      if (TaskGetFrameCount(root) != 0) return;
      LoadPointerRects(root);
      g_requested = true;
    });
    // Done when the task's child load, if one was made, has ended.
    EXPECT_TRUE(rig.RunUntil([&] { return g_requested.load() && TaskGetChild(rig.root()) == nullptr; }));
    return OnPointerRectsLoaded(rig.root(), why);
  }

  qv::test::TempFolder folder;
  std::string data;
};

}  // namespace

TEST_F(PointerLoadTest, TheBootLoadsTheListedTableAndActivatesThePointer) {
  const std::vector<uint8_t> table =
      qv::test::BuildRectTable({{{"Title_Start", 100, 200, 300, 50}}, {}, {{"A", 0, 0, 1, 1}}});
  struct Case {
    const char* what;
    const char* table;  // where the file-name database lists the file
    const char* key;
    std::vector<uint8_t> bytes;  // the file; none when empty
    size_t size;                 // the table's size once loaded
    int32_t count0;
    const char* why;  // what the boot is told of a listed file that gives no table
  };
  const std::vector<uint8_t> cut(table.begin(),
                                 table.begin() + static_cast<std::ptrdiff_t>(table.size() / 2));
  const Case cases[] = {
      {"listed", "MENU", "RECT", table, table.size(), 1, nullptr},
      {"listed elsewhere", "MENU", "RECTS", table, 0, 0, nullptr},
      {"not on disk", "MENU", "RECT", {}, 0, 0, "cannot be read"},
      {"larger than the buffer", "MENU", "RECT", std::vector<uint8_t>(kPointerRectBytes + 1, 0), 0, 0,
       "larger than 65536 bytes"},
      {"zeroed", "MENU", "RECT", std::vector<uint8_t>(table.size(), 0), table.size(), 0, "holds no screens"},
      {"cut short", "MENU", "RECT", cut, cut.size(), 0, "past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDbTerm();
    FileDbInit();
    GetGameMem()->ReleaseArea(kPointerRectArea);
    GetPointerState().Clear();
    const std::string path = data + "/menu/rect.cat";
    std::remove(path.c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(qv::test::WriteBytes(path, c.bytes));
    }
    List(c.table, c.key, "menu/rect.cat");

    const char* why = nullptr;
    EXPECT_EQ(Boot(&why), c.count0 != 0);
    if (c.why == nullptr) {
      EXPECT_EQ(why, nullptr);
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
    }
    // Without the file the pointer still works, with a table of no screens.
    EXPECT_EQ(GetPointerState().CheckActive(), 0);
    EXPECT_EQ(GetPointerState().table_size(), c.size);
    EXPECT_EQ(PointerRectTable::Count(0), c.count0);
    EXPECT_EQ(PointerRectTable::Count(2), c.count0 == 0 ? 0 : 1);
    EXPECT_EQ(PointerRectTable::FindRect(0, "Start") != nullptr, c.count0 == 1);
  }
}
