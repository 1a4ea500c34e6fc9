// The common UI holder on the null device: the package "UI"/"COMMON" found
// through the file-name database and queued on the loader into the holder's
// slot and area, the widgets bound to its layouts, everything given back at
// Release; and the holder's camera, which puts a layout point (X, Y) at
// screen (X + 480, 272 - Y).
#include "ui/common_ui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "graphics/cat_objects.h"
#include "graphics/null_renderer.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/ui_package_writer.h"
#include "system/files/app_paths.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "ui/ui_data_folder.h"
#include "ui/widgets/menu_base_ui.h"

namespace {

using qv::test::FnmEntry;
using qv::test::FnmPlan;
using qv::test::FnmTable;

class Widget : public CMenuClipUi<3> {};

constexpr const char* kPackagePath = "ui/common.cat";

// The shader package the quad's material needs to build.
qv::test::ShaderPackagePlan Shaders() {
  qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
  plan.descs[7].key = qv::test::RmdShaderKey("UNL0");
  return plan;
}

// Two layouts: a one-quad frame and a help window of two quads.
std::vector<uint8_t> CommonPackage() {
  qv::test::UiPackagePlan plan;
  qv::test::UiLayoutPlan help = qv::test::QuadLayout("MENU_HELP");
  help.models.push_back(qv::test::TexturedQuadPlan());
  plan.layouts = {qv::test::QuadLayout("COMMON_WIN_C"), help};
  return qv::test::BuildUiPackage(plan).bytes;
}

class CommonUiTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    // Widgets take their cast work from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    Load(Shaders());
    GetGameMem()->Init();
    ClearCatShareTable();
    data_ = qv::test::UseUiDataFolder(folder_);
    rig_.emplace();
    GetCommonUi()->Init();
  }
  void TearDown() override {
    // The holder is program-wide: the next test starts from a released one.
    GetCommonUi()->Release();
    rig_.reset();
    qv::test::LeaveUiDataFolder();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    NullRendererTest::TearDown();
  }

  // Lists the package file in the database under table / key.
  void List(const std::string& table, const std::string& key) {
    FnmPlan plan;
    plan.tables = {FnmTable{table, {FnmEntry{key, "", "", "common", kPackagePath, 0, {}}}}};
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  static CatAssetInfo* Slot() { return FindCommonUiAsset(GetCommonUi()); }

  qv::test::TempFolder folder_;
  std::string data_;
  std::optional<qv::test::QueueRig> rig_;
};

}  // namespace

TEST_F(CommonUiTest, WithoutTheEntryNothingIsQueuedAndWidgetsBindNoParts) {
  ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + kPackagePath, CommonPackage()));
  struct Case {
    const char* what;
    const char* table;  // null: the database stays empty
    const char* key;
  };
  const Case cases[] = {
      {"empty database", nullptr, nullptr},
      {"other key in UI", "UI", "COMMON2"},
      {"COMMON in another table", "MENU", "COMMON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileDbTerm();
    FileDbInit();
    if (c.table != nullptr) List(c.table, c.key);
    EXPECT_FALSE(GetCommonUi()->Load());
    EXPECT_TRUE(IsLoaderIdle());
    EXPECT_EQ(LoadQueueRecord(0)->procedure, nullptr);

    GetCommonUi()->Bind();
    ASSERT_NE(Slot(), nullptr);
    EXPECT_FALSE(IsCatSlotLoaded(Slot()));
    Widget widget;
    widget.Init();
    widget.SetLayoutDefaultClips(Slot(), "COMMON_WIN_C");
    EXPECT_EQ(widget.GetEntryCount(), 0);
    // A widget without parts steps and draws as nothing.
    widget.PlayOpenClip();
    widget.Update(1.0f);
    widget.Move();
    Matrix44 view, projection;
    GetCommonUi()->Move();
    GetCommonUi()->GetCamera().GetView(&view);
    GetCommonUi()->GetCamera().GetProjection(&projection);
    widget.Draw(view, projection);
    widget.Release();
  }
}

TEST_F(CommonUiTest, TheListedPackageLoadsIntoTheSlotAndReleaseGivesItAllBack) {
  ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + kPackagePath, CommonPackage()));
  List("UI", "COMMON");
  const FileNameEntry* entry = FindFilePath("UI", "COMMON", nullptr, nullptr, 0);
  ASSERT_NE(entry, nullptr);

  ASSERT_TRUE(GetCommonUi()->Load());
  // Exactly one cat load: the entry into the holder's slot and area.
  const LoadRequest* record = LoadQueueRecord(0);
  EXPECT_EQ(record->procedure, &CatLoadProc);
  EXPECT_EQ(record->arg0, entry);
  ASSERT_EQ(record->arg1, static_cast<void*>(Slot()));
  EXPECT_EQ(Slot()->labelHash, HashName(CCommonUi::kSlotLabel));
  EXPECT_EQ(record->arg2, reinterpret_cast<intptr_t>(GetGameMem()->FindArea(CCommonUi::kAreaName)));
  EXPECT_EQ(LoadQueueRecord(1)->procedure, nullptr);

  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  ASSERT_TRUE(IsCatSlotLoaded(Slot()));
  EXPECT_EQ(Slot()->fileHash, HashName((data_ + "/" + kPackagePath).c_str()));
  GetCommonUi()->Bind();
  EXPECT_NE(Slot()->built, 0);

  // One part per model of the layout's name; the first holds its model.
  struct Case {
    const char* layout;
    int parts;
  };
  const Case cases[] = {{"COMMON_WIN_C", 1}, {"MENU_HELP", 2}, {"NOT_IN_PACKAGE", 0}};
  Widget widgets[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].layout);
    widgets[i].Init();
    widgets[i].SetLayoutDefaultClips(Slot(), cases[i].layout);
    ASSERT_EQ(widgets[i].GetEntryCount(), cases[i].parts);
    if (cases[i].parts == 0) continue;
    ASSERT_NE(widgets[i].GetModel(0), nullptr);
    EXPECT_TRUE(widgets[i].GetModel(0)->HasModel());
    EXPECT_NE(widgets[i].GetAnimInfo(0)->motion, nullptr);
  }

  GameMemArea* area = GetGameMem()->FindArea(CCommonUi::kAreaName);
  ASSERT_NE(area, nullptr);
  const uint32_t kinds[] = {kMemKindGeneral, kMemKindModel, kMemKindTexture};
  for (uint32_t kind : kinds) EXPECT_GT(GameMemArea::KindBuffer(area, kind)->reserved, 0) << "kind " << kind;
  const uint32_t file_hash = Slot()->fileHash;

  // Widgets let go of the package's models before the holder frees them.
  for (Widget& w : widgets) w.Release();
  GetCommonUi()->Release();
  area = GetGameMem()->FindArea(CCommonUi::kAreaName);
  ASSERT_NE(area, nullptr);
  for (uint32_t kind : kinds) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->reserved, 0);
    EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->info.block, nullptr);
    EXPECT_EQ(AreaKindFreeSpace(area, kind), 0);
  }
  EXPECT_EQ(CatShareCount(file_hash), 0);
  // Made again, the slot is there and empty.
  GetCommonUi()->Init();
  ASSERT_NE(Slot(), nullptr);
  EXPECT_FALSE(IsCatSlotLoaded(Slot()));
  EXPECT_EQ(Slot()->fileHash, 0u);
}

TEST_F(CommonUiTest, TheCameraPutsLayoutPointsAtTheirScreenPixels) {
  GetCommonUi()->Move();
  Matrix44 view, projection;
  GetCommonUi()->GetCamera().GetView(&view);
  GetCommonUi()->GetCamera().GetProjection(&projection);
  const struct {
    float x, y;    // layout
    float sx, sy;  // screen, y down
  } cases[] = {
      {0, 0, 480, 272}, {-480, 272, 0, 0}, {480, -272, 960, 544}, {100, -50, 580, 322}, {-240, 136, 240, 136},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    Float4 screen{-1, -1, 7, 9};
    ProjectToUiScreen(&screen, Float4{c.x, c.y, 0.0f, 1.0f}, view, projection);
    EXPECT_NEAR(screen.x, c.sx, 1e-3);
    EXPECT_NEAR(screen.y, c.sy, 1e-3);
    // z and w are left alone.
    EXPECT_EQ(screen.z, 7.0f);
    EXPECT_EQ(screen.w, 9.0f);
  }
}
