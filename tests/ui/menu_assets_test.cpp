// The menus' package sets and the two small loaders on the null device:
// packages of our own listed in the file-name database, queued on the
// loader into their slots and areas, built, looked up and given back.
#include "ui/menu_assets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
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
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "ui/ui_data_folder.h"
#include "ui/ui_loaders.h"

namespace {

using qv::test::FnmEntry;
using qv::test::FnmPlan;
using qv::test::FnmTable;
using qv::test::UiLayoutPlan;
using qv::test::UiPackagePlan;

qv::test::ShaderPackagePlan Shaders() {
  // Takes the stock model shader plan and gives its descriptor 7 the key of "UNL0". The index has
  // to exist in that plan, so a change to the writer's order or count affects this line.
  qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
  plan.descs[7].key = qv::test::RmdShaderKey("UNL0");
  return plan;
}

// A layout named `name` of `models` quads and `clips` clips.
UiLayoutPlan Layout(const std::string& name, int models, int clips) {
  // The quad layout must bring at least one clip, since the added clips are copies of its first.
  // Asking for three keeps the first and adds two copies.
  UiLayoutPlan layout = qv::test::QuadLayout(name);
  layout.models.assign(static_cast<size_t>(models), qv::test::TexturedQuadPlan());
  layout.clips.resize(static_cast<size_t>(clips), layout.clips.front());
  return layout;
}

// Layout "A" of one model and two clips, then "B" of two models and three.
std::vector<uint8_t> TwoLayoutPackage() {
  // The order of the layouts fixes the package-wide numbers the tests use. Models are A's 0, then
  // B's 1 and 2; motions are A's 0 and 1, then B's 2, 3 and 4.
  UiPackagePlan plan;
  plan.layouts = {Layout("A", 1, 2), Layout("B", 2, 3)};
  return qv::test::BuildUiPackage(plan).bytes;
}

// One of the five uniform sets with its names.
struct UniformSet {
  // The key in the "UI" table of the file-name database. The area and label below name the memory
  // area and the asset slot the set makes for itself.
  const char* package;
  const char* area;
  const char* label;
  // Bytes the set reserves in its area's general kind, from 0x20000 (128 KiB) to 0x100000 (1 MiB).
  int32_t area_size;
  void (*load)();
  void (*build)();
  void (*release)();
  // The four lookups take the number first, then the layout name. With a name the number counts
  // within that layout; for models a null name counts through the whole package.
  CRmd* (*model)(int, const char*);
  CTexture* (*texture)(int, const char*);
  CRmo* (*motion)(int, const char*);
  uint8_t* (*mat_anim)(int, const char*);
};

// Plain function pointers let one test body run over all five sets and let TearDown release them
// in a loop. A new uniform set needs only a row here to get both.
const UniformSet kSets[] = {
    {"GAMENEWS", "GAMENEWS_UI_MEM", "GAMENEWS_UI_ASSET", 0x100000, &LoadGameNewsUiAsset,
     &BuildGameNewsUiAsset, &ReleaseGameNewsUiAsset, &FindGameNewsUiModel, &FindGameNewsUiTexture,
     &FindGameNewsUiMotion, &FindGameNewsUiMatAnim},
    {"SOUND", "SOUND_UI_MEM", "SOUND_UI_ASSET", 0x20000, &LoadSoundUiAsset, &BuildSoundUiAsset,
     &ReleaseSoundUiAsset, &FindSoundUiModel, &FindSoundUiTexture, &FindSoundUiMotion, &FindSoundUiMatAnim},
    {"SETUP", "SETUP_UI_MEM", "SETUP_UI_ASSET", 0x80000, &LoadSetupUiAsset, &BuildSetupUiAsset,
     &ReleaseSetupUiAsset, &FindSetupUiModel, &FindSetupUiTexture, &FindSetupUiMotion, &FindSetupUiMatAnim},
    {"CHARSEL", "CHARSEL_UI_MEM", "CHARSEL_UI_ASSET", 0x80000, &LoadCharSelUiAsset, &BuildCharSelUiAsset,
     &ReleaseCharSelUiAsset, &FindCharSelUiModel, &FindCharSelUiTexture, &FindCharSelUiMotion,
     &FindCharSelUiMatAnim},
    {"TOWER", "TOWER_UI_MEM", "TOWER_UI_ASSET", 0x80000, &LoadTowerUiAsset, &BuildTowerUiAsset,
     &ReleaseTowerUiAsset, &FindTowerUiModel, &FindTowerUiTexture, &FindTowerUiMotion, &FindTowerUiMatAnim},
};

class MenuAssetsTest : public NullRendererTest {
 protected:
  // The hooks, shaders and game memory have to stand before a set is built, and the data folder
  // before a file is published. The queue rig comes last and goes before the folder and memory in
  // TearDown.
  void SetUp() override {
    NullRendererTest::SetUp();
    SetCatObjectHooks(RendererCatObjectHooks());
    Load(Shaders());
    GetGameMem()->Init();
    ClearCatShareTable();
    data_ = qv::test::UseUiDataFolder(folder_);
    rig_.emplace();
  }
  void TearDown() override {
    // The sets are program-wide: the next test starts from released ones.
    for (const UniformSet& set : kSets) set.release();
    // Releasing a set that was never loaded does nothing, so each test can release them all, while
    // the game memory that holds their areas still exists.
    ReleaseQuestUiAsset();
    rig_.reset();
    qv::test::LeaveUiDataFolder();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    NullRendererTest::TearDown();
  }

  // Writes the file and lists it in the database as table / key.
  void Publish(const std::string& table, const std::string& key, const std::vector<uint8_t>& bytes) {
    // The file is written under the data folder, but the database lists the path relative to it.
    // The assertions are fatal and only leave this function, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const std::string path = "ui/" + key + ".cat";
    ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + path, bytes));
    FnmPlan plan;
    plan.tables = {FnmTable{table, {FnmEntry{key, "", "", key, path, 0, {}}}}};
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  // A record counts as queued while it has a procedure. Finished loads no longer count, so a test
  // can expect 1 again after a second load.
  static int QueuedRecords() {
    int n = 0;
    for (int i = 0; i < kLoadQueueSize; ++i) n += LoadQueueRecord(i)->procedure != nullptr ? 1 : 0;
    return n;
  }
  // Answers -1 when there is no such area, which is different from 0, an area that exists with
  // nothing reserved.
  static int32_t Reserved(const char* area, uint32_t kind) {
    const int index = GetGameMem()->FindAreaIndex(area);
    if (index < 0) return -1;
    return GameMemArea::KindBuffer(GetGameMem()->AreaAt(index), kind)->reserved;
  }

  qv::test::TempFolder folder_;
  std::string data_;
  // Optional so that it is made in SetUp, after the memory and folder, and not together with the
  // fixture.
  std::optional<qv::test::QueueRig> rig_;
};

// ------------------------------------------------------------ uniform sets

TEST_F(MenuAssetsTest, EachSetLoadsOnceIntoItsAreaBuildsLooksUpAndReleases) {
  const std::vector<uint8_t> package = TwoLayoutPackage();
  for (const UniformSet& set : kSets) {
    SCOPED_TRACE(set.package);
    ASSERT_NO_FATAL_FAILURE(Publish("UI", set.package, package));
    set.load();
    set.load();  // a second load before the release queues nothing
    ASSERT_EQ(QueuedRecords(), 1);
    // Record 0 is the set's own request, since exactly one is queued.
    const LoadRequest* record = LoadQueueRecord(0);
    EXPECT_EQ(record->procedure, &CatLoadProc);
    EXPECT_EQ(record->arg0, FindFilePath("UI", set.package, nullptr, nullptr, 0));
    // The slot is reached through the request because the set does not hand it out. It is read
    // only up to the release below.
    const auto* slot = static_cast<const CatAssetInfo*>(record->arg1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->labelHash, HashName(set.label));
    EXPECT_EQ(record->arg2, reinterpret_cast<intptr_t>(GetGameMem()->FindArea(set.area)));
    EXPECT_EQ(Reserved(set.area, kMemKindGeneral), set.area_size);
    if (std::strcmp(set.package, "CHARSEL") == 0) {
      EXPECT_EQ(GetCharSelUiAssetState(), 1);
    }

    // The build works on what the loader has put in the slot, so the queue has to run dry first.
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    set.build();
    EXPECT_NE(slot->built, 0);
    // The n-th entry of a name counts only that name's entries.
    EXPECT_NE(set.model(0, "A"), nullptr);
    EXPECT_EQ(set.model(1, "A"), nullptr);
    // B's model 1 is package model 2, as A's single model comes before B's two. In the same way
    // B's motion 2 is package motion 4, after A's two.
    EXPECT_EQ(set.model(1, "B"), GetCatModel(slot, nullptr, 2));
    EXPECT_EQ(set.texture(1, "B"), GetCatTexture(slot, nullptr, 2));
    EXPECT_NE(set.texture(0, "A"), nullptr);
    EXPECT_EQ(set.motion(2, "B"), GetCatMotion(slot, nullptr, 4));
    EXPECT_EQ(set.motion(3, "B"), nullptr);
    EXPECT_EQ(set.mat_anim(1, "A"), GetCatMatAnim(slot, "A", 1, nullptr));
    EXPECT_NE(set.mat_anim(1, "A"), nullptr);
    // Each clip brings its own material animation, so A's two clips must give two different
    // entries.
    EXPECT_NE(set.mat_anim(1, "A"), set.mat_anim(0, "A"));
    EXPECT_NE(set.mat_anim(0, "B"), nullptr);
    EXPECT_EQ(set.mat_anim(0, "C"), nullptr);

    set.release();
    // Zero and not -1: the area itself stays and only its reservation is given back.
    EXPECT_EQ(Reserved(set.area, kMemKindGeneral), 0);
    EXPECT_EQ(set.model(0, "A"), nullptr) << "nothing is found after the release";
    if (std::strcmp(set.package, "CHARSEL") == 0) {
      EXPECT_EQ(GetCharSelUiAssetState(), 0);
    }
    // Released, the set loads again.
    set.load();
    EXPECT_EQ(QueuedRecords(), 1);
    // The load is finished before the release, so the loader is not left with a request into
    // memory that has gone back. The set is not built this time, which the release has to allow.
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    set.release();
  }
}

TEST_F(MenuAssetsTest, ModelLookupWithoutANameCountsEveryModel) {
  ASSERT_NO_FATAL_FAILURE(Publish("UI", "SOUND", TwoLayoutPackage()));
  LoadSoundUiAsset();
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  BuildSoundUiAsset();
  struct Case {
    int n;
    const char* layout;  // the same model by name; null: none
    int n_in_layout;
  };
  // Number 2 passes A's one model and B's first, so it is B's number 1. Number 3 is one past the
  // last of the three models and finds nothing.
  const Case cases[] = {{0, "A", 0}, {1, "B", 0}, {2, "B", 1}, {3, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    if (c.layout == nullptr) {
      EXPECT_EQ(FindSoundUiModel(c.n, nullptr), nullptr);
      continue;
    }
    ASSERT_NE(FindSoundUiModel(c.n, nullptr), nullptr);
    EXPECT_EQ(FindSoundUiModel(c.n, nullptr), FindSoundUiModel(c.n_in_layout, c.layout));
  }
}

TEST_F(MenuAssetsTest, APackageNotInTheDatabaseTakesNothingAndKeepsStateZero) {
  // Another package is listed, so the table exists but lacks these.
  ASSERT_NO_FATAL_FAILURE(Publish("UI", "OTHER", TwoLayoutPackage()));
  for (const UniformSet& set : kSets) {
    SCOPED_TRACE(set.package);
    set.load();
    EXPECT_EQ(QueuedRecords(), 0);
    EXPECT_EQ(GetGameMem()->FindAreaIndex(set.area), -1) << "no area taken for nothing";
    // Build, release and lookup after a failed load must all cope with a set that has no slot
    // contents.
    set.build();
    set.release();
    EXPECT_EQ(set.model(0, nullptr), nullptr);
  }
  EXPECT_EQ(GetCharSelUiAssetState(), 0);
  // A release before any load does nothing either.
  ReleaseTowerUiAsset();
  EXPECT_EQ(GetGameMem()->FindAreaIndex("TOWER_UI_MEM"), -1);

  // The quest set keeps its own caches, so the same case is gone through for it separately.
  LoadQuestUiAsset();
  EXPECT_EQ(QueuedRecords(), 0);
  BuildQuestUiAsset();
  EXPECT_EQ(GetQuestUiModel(0), nullptr);
  EXPECT_EQ(GetQuestUiMotion(0), nullptr);
}

// -------------------------------------------------------------- quest set

TEST_F(MenuAssetsTest, QuestSetCachesItsLayoutsEntriesAndLoadsOnceUntilReleased) {
  UiPackagePlan plan;
  // "OTHER" comes first on purpose: package model 0 belongs to it, so a cache filled without the
  // layout's name would hold the wrong model at 0.
  plan.layouts = {Layout("OTHER", 1, 1), Layout("QUEST_UI", 2, 3)};
  ASSERT_NO_FATAL_FAILURE(Publish("UI", "QUEST", qv::test::BuildUiPackage(plan).bytes));
  LoadQuestUiAsset();
  // Loading again while the first load may still be queued must not
  // remake the slot that load writes into.
  LoadQuestUiAsset();
  ASSERT_EQ(QueuedRecords(), 1);
  EXPECT_EQ(LoadQueueRecord(0)->arg1, static_cast<void*>(GetQuestUiCat()->FindSlot("QUEST_UI_ASSET")));
  // The area exists, as the answer is 0 and not -1, but unlike the uniform sets this one reserves
  // no size of its own.
  EXPECT_EQ(Reserved("QUEST_UI_MEM", kMemKindGeneral), 0) << "the quest area is not sized by the set";
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  BuildQuestUiAsset();

  const CatAssetInfo* slot = GetQuestUiCat()->FindSlot("QUEST_UI_ASSET");
  EXPECT_EQ(GetQuestUiModel(0), GetCatModel(slot, "QUEST_UI", 0));
  EXPECT_NE(GetQuestUiModel(1), nullptr);
  EXPECT_EQ(GetQuestUiModel(2), nullptr);
  EXPECT_EQ(GetQuestUiTexture(1), GetCatTexture(slot, "QUEST_UI", 1));
  EXPECT_EQ(GetQuestUiMotion(2), GetCatMotion(slot, "QUEST_UI", 2));
  EXPECT_EQ(GetQuestUiMotion(3), nullptr);
  EXPECT_EQ(GetQuestUiMatAnim(0), GetCatMatAnim(slot, "QUEST_UI", 0, nullptr));
  EXPECT_NE(GetQuestUiMatAnim(0), nullptr);
  // Outside the caches.
  for (int i : {-1, 5}) EXPECT_EQ(GetQuestUiModel(i), nullptr) << i;
  for (int i : {-1, 8}) EXPECT_EQ(GetQuestUiTexture(i), nullptr) << i;
  for (int i : {-1, 28}) EXPECT_EQ(GetQuestUiMotion(i), nullptr) << i;
  for (int i : {-1, 20}) EXPECT_EQ(GetQuestUiMatAnim(i), nullptr) << i;

  // The counts follow the clips, three for the quest layout and one for the other, and a null name
  // adds them to 4. An unknown name and a null slot both count 0.
  EXPECT_EQ(CountCatMatAnims(slot, "QUEST_UI"), 3);
  EXPECT_EQ(CountCatMatAnims(slot, "OTHER"), 1);
  EXPECT_EQ(CountCatMatAnims(slot, nullptr), 4);
  EXPECT_EQ(CountCatMatAnims(slot, "NONE_OF_THEM"), 0);
  EXPECT_EQ(CountCatMatAnims(nullptr, nullptr), 0);

  ReleaseQuestUiAsset();
  // The release has to empty the caches too, or they would keep pointers into a package that is
  // gone.
  EXPECT_EQ(GetQuestUiModel(0), nullptr);
  EXPECT_EQ(GetQuestUiMatAnim(0), nullptr);
  LoadQuestUiAsset();
  EXPECT_EQ(QueuedRecords(), 1) << "released, it loads again";
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
}

// ---------------------------------------------------------- TextureLoader

TEST_F(MenuAssetsTest, TextureLoaderReadsTheFileIntoItsBlockAndReleaseResetsIt) {
  // Thirteen arbitrary bytes will do, since the loader only brings the file into its block and
  // nothing here reads them as a picture.
  const std::vector<uint8_t> image = {'I', 'M', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_NO_FATAL_FAILURE(Publish("PICT", "LOADING", image));
  TextureLoader loader;
  EXPECT_EQ(loader.GetMemorySize(), 0x20000);
  EXPECT_STREQ(loader.GetName(), "");
  loader.SetName("A_NAME_LONGER_THAN_FIFTEEN");
  // Fifteen characters are kept and the rest is cut off.
  EXPECT_STREQ(loader.GetName(), "A_NAME_LONGER_T");
  loader.SetMemorySize(0x1000);

  EXPECT_FALSE(loader.Load("PICT", "ABSENT", nullptr, nullptr));
  EXPECT_EQ(QueuedRecords(), 0);
  // Taken just before the block is allocated, so that the same count after Release shows the block
  // was returned.
  const uint32_t used_before = GetHeapState().usedCount;

  ASSERT_TRUE(loader.Load("PICT", "LOADING", nullptr, nullptr));
  ASSERT_EQ(QueuedRecords(), 1);
  EXPECT_EQ(LoadQueueRecord(0)->procedure, &LoadProcPoolFile);
  // The loader owns one block at a time. A second load is refused and queues nothing, so the first
  // request keeps its target.
  EXPECT_FALSE(loader.Load("PICT", "LOADING", nullptr, nullptr)) << "its block is still in use";
  EXPECT_EQ(QueuedRecords(), 1);
  EXPECT_EQ(loader.GetFileData(), nullptr) << "nothing before the loader has run";
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  ASSERT_NE(loader.GetFileData(), nullptr);
  ASSERT_EQ(loader.GetFileSize(), static_cast<int32_t>(image.size()));
  EXPECT_EQ(std::memcmp(loader.GetFileData(), image.data(), image.size()), 0);

  loader.Release();
  EXPECT_EQ(GetHeapState().usedCount, used_before) << "the block went back";
  EXPECT_EQ(loader.GetMemorySize(), 0x20000);
  EXPECT_STREQ(loader.GetName(), "");
  EXPECT_EQ(loader.GetFileData(), nullptr);
  EXPECT_EQ(loader.GetFileSize(), 0);

  // A block the arena cannot give queues nothing.
  loader.SetMemorySize(0x7FFFFFF0);
  EXPECT_FALSE(loader.Load("PICT", "LOADING", nullptr, nullptr));
  EXPECT_EQ(QueuedRecords(), 0);
  loader.Release();
}

// ------------------------------------------------------------ AssetLoader

TEST_F(MenuAssetsTest, AssetLoaderKeepsItsNameAndSizeWhileItsSlotIsSet) {
  ASSERT_NO_FATAL_FAILURE(Publish("UI", "TUTORIAL", TwoLayoutPackage()));
  AssetLoader loader;
  EXPECT_STREQ(loader.GetName(), "AssetLoader");
  EXPECT_EQ(loader.GetMemorySize(), 0x20000);
  ASSERT_TRUE(loader.Init());
  EXPECT_TRUE(loader.Init()) << "a second Init before any load";

  // Load has no result checked here, so a missing key shows by the empty queue and the null
  // package. The loader stays free, and its name and size can still be set below.
  loader.Load("UI", "ABSENT", nullptr, nullptr);
  EXPECT_EQ(QueuedRecords(), 0);
  EXPECT_EQ(loader.GetPackage(), nullptr);

  loader.SetName("TUTORIAL_PACKAGE_AREA");
  // The shortened name is the one that counts from here on: both the slot's label and the area are
  // looked up by it.
  EXPECT_STREQ(loader.GetName(), "TUTORIAL_PACKAG");
  loader.SetMemorySize(0x40000);
  loader.Load("UI", "TUTORIAL", nullptr, nullptr);
  loader.Load("UI", "TUTORIAL", nullptr, nullptr);
  ASSERT_EQ(QueuedRecords(), 1);
  const auto* slot = static_cast<const CatAssetInfo*>(LoadQueueRecord(0)->arg1);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->labelHash, HashName("TUTORIAL_PACKAG"));
  EXPECT_EQ(LoadQueueRecord(0)->arg2, reinterpret_cast<intptr_t>(GetGameMem()->FindArea("TUTORIAL_PACKAG")));
  EXPECT_EQ(Reserved("TUTORIAL_PACKAG", kMemKindGeneral), 0x40000);

  // With the slot set, the setters change nothing and Init refuses, because the name and size
  // already describe an area in use.
  loader.SetName("ANOTHER");
  loader.SetMemorySize(0x1000);
  EXPECT_FALSE(loader.Init());
  EXPECT_STREQ(loader.GetName(), "TUTORIAL_PACKAG");
  EXPECT_EQ(loader.GetMemorySize(), 0x40000);

  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  // The flag has to be read before GetPackage, as that call builds the objects the first time it
  // finds the file loaded.
  EXPECT_EQ(slot->built, 0);
  EXPECT_EQ(loader.GetPackage(), slot);
  EXPECT_NE(slot->built, 0);
  EXPECT_NE(GetCatModel(loader.GetPackage(), "B", 1), nullptr);

  EXPECT_TRUE(loader.Release());
  EXPECT_EQ(loader.GetPackage(), nullptr);
  EXPECT_EQ(Reserved("TUTORIAL_PACKAG", kMemKindGeneral), 0);
  // Only after the release does a new name take hold again.
  loader.SetName("ANOTHER");
  EXPECT_STREQ(loader.GetName(), "ANOTHER");
}

}  // namespace
