// The resident act package on the null device: its memory, the shadow
// texture and the cameras found after the build, the common attack entry,
// and its load queued through the file-name database.
#include "flow/act_cat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "chara/data/chara_tables.h"
#include "graphics/cat_objects.h"
#include "graphics/null_renderer.h"
#include "support/cat_writer.h"
#include "support/chara_package_writer.h"
#include "support/image_files.h"
#include "support/rmo_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::CatEntry;
using qv::test::CatGroup;
using qv::test::CatPlan;

// The area is looked up again by this name at each use. It is not the slot's label, which is
// hashed from "BOOTSTRAP".
constexpr const char* kArea = "BOOTSTRAP_ACT";
constexpr uint32_t kKinds[] = {kMemKindGeneral, kMemKindModel, kMemKindTexture};

// A white square is enough because the tests tell textures apart by width alone: Square(4) is 4 *
// 4 * 4 = 64 bytes of 255 and later reads back as GetWidth(0) == 4.
Bytes Square(int pixels) {
  return qv::test::MakeTexturePack(
      {qv::test::MakePng(pixels, pixels, Bytes(size_t(pixels) * pixels * 4, 255))});
}

// Only the frame count varies between cameras, so GetFrameCount() shows which entry a lookup
// returned.
Bytes Camera(int16_t frames) {
  return qv::test::MotionBytes(
      qv::test::CameraMotionPlan(frames, {{0, 0.0f, 10.0f, 50.0f}}, {{0, 0.0f, 0.0f, 0.0f}}, 36.0f));
}

// Attack entries told apart by their attack counts.
Bytes AttackEntry(int attacks) {
  qv::test::AttackEntryPlan plan = qv::test::SampleAttackPlan();
  // Cuts or extends the sample's list to the wanted count. Added attacks are copies of the first,
  // so the sample must hold at least one.
  plan.attacks.resize(static_cast<size_t>(attacks), plan.attacks[0]);
  return qv::test::BuildAttackEntry(plan);
}
// The two share a name in OwnPackage, so a count of 3 after a load means the first was read and 4
// would mean the second.
const Bytes kFirstAttack = AttackEntry(3);
const Bytes kSecondAttack = AttackEntry(4);

// An act package of our own: "SHADOW" is the second texture and comes
// twice (4 then 2 pixels wide); "CAM_A" comes twice around "START_CAM"
// (10, 20 and 30 frames); "COMMON_ATK" comes twice after another entry.
Bytes OwnPackage() {
  CatPlan plan;
  // GLOW stands ahead of SHADOW so that a lookup by position would show: it would give 8 pixels,
  // and taking the last SHADOW would give 2. Only the first match by name gives 4.
  plan.groups.push_back(CatGroup{1,
                                 {CatEntry::Bytes("GLOW", Square(8)), CatEntry::Bytes("SHADOW", Square(4)),
                                  CatEntry::Bytes("SHADOW", Square(2))},
                                 true});
  // START_CAM sits between the two CAM_A entries, so the second CAM_A has index 1 by name but is
  // third in the group. Counting entries without regard to the name would return 20 frames instead
  // of 30.
  plan.groups.push_back(
      CatGroup{3,
               {CatEntry::Bytes("CAM_A", Camera(10)), CatEntry::Bytes("START_CAM", Camera(20)),
                CatEntry::Bytes("CAM_A", Camera(30))},
               true});
  plan.groups.push_back(
      CatGroup{9,
               {CatEntry::Bytes("OTHER", Bytes(8, 0)), CatEntry::Bytes("COMMON_ATK", kFirstAttack),
                CatEntry::Bytes("COMMON_ATK", kSecondAttack)},
               true});
  plan.names.present = true;
  return qv::test::CatBytes(plan);
}

// Gives each test an empty slot with its memory reserved and a data folder on disk. Tests then
// load a package through LoadPackage or the real queue, and call the build and attack steps
// themselves, since neither SetUp nor LoadPackage runs them.
class ActCatTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the setup would go on without a working renderer.
    if (HasFatalFailure()) return;
    // The slots get their textures and cameras from the renderer.
    SetCatObjectHooks(RendererCatObjectHooks());
    // The memory must be initialised before CreateActCatMemory reserves the area's kinds in it.
    GetGameMem()->Init();
    ClearCatShareTable();
    ClearCharaTables();
    std::string error;
    ASSERT_TRUE(qv::test::WriteTestDataFolder(folder_.path(), {}, &error)) << error;
    folder_package_ = qv::test::ReadBytes(folder_ / "bootstrap/act.cat");
    ResetActCat();
    CreateActCatMemory();
  }
  void TearDown() override {
    // The package goes first, while the memory area, the object hooks and the renderer that gave
    // it its textures still exist. The rest is undone after it.
    ReleaseActCat();
    ClearCharaTables();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    NullRendererTest::TearDown();
  }

  // The package into the slot, as the load queue would put it there.
  void LoadPackage(const Bytes& bytes) {
    // The member copy keeps the bytes alive after a temporary argument such as OwnPackage() is
    // gone. The next load overwrites it, so each load in these tests comes after a fresh SetUp or
    // a release of the previous package.
    bytes_ = bytes;
    const char* error = nullptr;
    // A failed assertion here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(CatLoadFromMemory(GetActCatSlot(), GetGameMem()->FindArea(kArea), "act.cat", bytes_.data(),
                                  bytes_.size(), &error))
        << (error != nullptr ? error : "");
  }

  // Returns to the state SetUp leaves, so a later case can't pass on the package or shadow of an
  // earlier one. It also runs when the slot has already been released.
  static void Renew() {
    ReleaseActCat();
    ResetActCat();
    CreateActCatMemory();
  }

  qv::test::TempFolder folder_;
  Bytes folder_package_;
  Bytes bytes_;
};

}  // namespace

TEST_F(ActCatTest, TheMemoryIsTwoSlotsAndThreeKindsOfItsOwnArea) {
  GameMemArea* area = GetGameMem()->FindArea(kArea);
  ASSERT_NE(area, nullptr);
  for (uint32_t kind : kKinds) EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->reserved, 65536) << kind;
  CatAssetInfo* slot = GetActCatSlot();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->labelHash, HashName("BOOTSTRAP"));
  EXPECT_FALSE(IsCatSlotLoaded(slot));
  // Nothing built yet.
  EXPECT_EQ(GetShadowTexture(), nullptr);
  // With an empty slot the search gives null instead of failing.
  EXPECT_EQ(FindStartCameraMotion(), nullptr);

  ReleaseActCat();
  EXPECT_EQ(GetActCatSlot(), nullptr);
  // The area itself outlives the release, so it can still be found, but its three kinds no longer
  // reserve anything.
  area = GetGameMem()->FindArea(kArea);
  for (uint32_t kind : kKinds) EXPECT_EQ(GameMemArea::KindBuffer(area, kind)->reserved, 0) << kind;

  // A release without the area must not add one.
  GetGameMem()->Release();
  // A fresh Init leaves no area of this name. A negative index afterwards means that the release
  // only looked for the area and did not create it.
  GetGameMem()->Init();
  ReleaseActCat();
  EXPECT_LT(GetGameMem()->FindAreaIndex(kArea), 0);
}

TEST_F(ActCatTest, TheBuildKeepsTheFirstShadowAndCamerasAreFoundByName) {
  struct Case {
    const char* what;
    const Bytes* package;
    int shadow_pixels;
    int start_frames;
  };
  // The cases keep pointers to the packages, so this one needs a name and must outlive the loop.
  const Bytes own = OwnPackage();
  const Case cases[] = {
      {"test data folder", &folder_package_, qv::test::kTestShadowPixels, qv::test::kTestStartCamFrames},
      {"own package", &own, 4, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Renew();
    ASSERT_NO_FATAL_FAILURE(LoadPackage(*c.package));
    CatAssetInfo* slot = GetActCatSlot();
    BuildShadowTexture();
    ASSERT_NE(GetShadowTexture(), nullptr);
    // Comparing addresses with index 0 proves that the first SHADOW entry was kept, even where the
    // widths alone could not tell.
    EXPECT_EQ(GetShadowTexture(), GetCatTexture(slot, "SHADOW", 0));
    EXPECT_EQ(GetShadowTexture()->GetState(), CTexture::kStateReady);
    EXPECT_EQ(GetShadowTexture()->GetWidth(0), c.shadow_pixels);

    CRcm* start = FindStartCameraMotion();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetFrameCount(), c.start_frames);
    EXPECT_EQ(FindActCatEntry("START_CAM"), start);
    EXPECT_EQ(FindCatEntryType3(slot, "START_CAM", 0), start);
    // Indices start at 0, so index 1 asks for a second START_CAM, and neither package has one.
    EXPECT_EQ(FindCatEntryType3(slot, "START_CAM", 1), nullptr);
    EXPECT_EQ(FindCatEntryType3(nullptr, "START_CAM", 0), nullptr);
    EXPECT_EQ(FindActCatEntry("SHADOW"), nullptr);  // a texture, not a camera
  }

  // The n-th camera of a name counts only that name.
  CatAssetInfo* slot = GetActCatSlot();
  // The loop's last case leaves our own package loaded, and these checks rely on that.
  ASSERT_NE(FindCatEntryType3(slot, "CAM_A", 1), nullptr);
  EXPECT_EQ(FindActCatEntry("CAM_A")->GetFrameCount(), 10);
  EXPECT_EQ(FindCatEntryType3(slot, "CAM_A", 1)->GetFrameCount(), 30);
  EXPECT_EQ(FindCatEntryType3(slot, "CAM_A", 2), nullptr);
  EXPECT_EQ(FindCatEntryType3(slot, "CAM_A", -1), nullptr);

  // A reset and a release forget the shadow.
  ResetActCat();
  EXPECT_EQ(GetShadowTexture(), nullptr);
  // The reset drops only the remembered texture. The package is still in the slot, so building
  // again finds the shadow, whereas after a release there is nothing left to find.
  BuildShadowTexture();
  ASSERT_NE(GetShadowTexture(), nullptr);
  ReleaseActCat();
  EXPECT_EQ(GetShadowTexture(), nullptr);
  EXPECT_EQ(FindStartCameraMotion(), nullptr);
}

TEST_F(ActCatTest, TheFirstCommonAttackEntryIsReadAndAMissingOneChangesNothing) {
  // The installed entry points at these very bytes, so the vector has to stay alive and unchanged
  // while expect_earlier compares addresses.
  const Bytes earlier = AttackEntry(5);
  ASSERT_TRUE(ReadCommonAttackTables(earlier.data(), static_cast<int32_t>(earlier.size())));
  auto expect_earlier = [&] {
    EXPECT_EQ(GetCommonAttackEntry().data, earlier.data());
    EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 5);
  };

  // Nothing loaded, then a package without the entry.
  EXPECT_TRUE(LoadCommonAttackData());
  expect_earlier();
  ASSERT_NO_FATAL_FAILURE(LoadPackage(folder_package_));
  EXPECT_TRUE(LoadCommonAttackData());
  expect_earlier();
  // Its release leaves tables it did not install.
  ReleaseActCat();
  expect_earlier();

  Renew();
  ASSERT_NO_FATAL_FAILURE(LoadPackage(OwnPackage()));
  ASSERT_TRUE(LoadCommonAttackData());
  int32_t size = 0;
  // Fetches the first entry's address and size straight from the slot, to show that the installed
  // tables refer to the package's own memory and not to a copy.
  const uint8_t* first = GetCatData(GetActCatSlot(), "COMMON_ATK", 0, &size);
  EXPECT_EQ(GetCommonAttackEntry().data, first);
  EXPECT_EQ(GetCommonAttackEntry().size, static_cast<int32_t>(kFirstAttack.size()));
  const CommonAttackTables tables = GetCommonAttackTables();
  EXPECT_EQ(tables.data->iAttackCount, 3);
  EXPECT_EQ(tables.table->iRowCount[1], 2);
  // The attacks' arrays are read in place.
  const auto* motions = static_cast<const uint8_t*>(tables.data->records[0].arrays[0].data);
  // The pointer must lie strictly inside the entry, which is why the tables cannot be kept once
  // the package is released.
  EXPECT_TRUE(motions > first && motions < first + size);
  // The entry's bytes go with the package.
  ReleaseActCat();
  // The release has to clear the entry, the counts and the array pointers together, or the tables
  // would still point into memory that went with the package.
  EXPECT_EQ(GetCommonAttackEntry().data, nullptr);
  EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 0);
  EXPECT_EQ(GetCommonAttackTables().data->records[0].arrays[0].data, nullptr);

  // Tables installed over the package's since stay at its release.
  Renew();
  ASSERT_NO_FATAL_FAILURE(LoadPackage(OwnPackage()));
  LoadCommonAttackData();
  // Replaces the package's tables while it is still loaded. The release must then see that the
  // installed entry is no longer its own and leave it: 5 attacks at the earlier address, not 0.
  ASSERT_TRUE(ReadCommonAttackTables(earlier.data(), static_cast<int32_t>(earlier.size())));
  ReleaseActCat();
  expect_earlier();
}

TEST_F(ActCatTest, ARefusedCommonAttackEntryLeavesNoTables) {
  Bytes cut = kFirstAttack;
  // Ten bytes are missing from the end, so the entry is found by name but cannot be read whole.
  cut.resize(cut.size() - 10);
  CatPlan plan;
  plan.groups.push_back(CatGroup{9, {CatEntry::Bytes("COMMON_ATK", cut)}, true});
  plan.names.present = true;
  // Valid tables with 4 attacks are installed first, so the zero counts below come from the
  // refused read and not from tables that were empty all along.
  ASSERT_TRUE(ReadCommonAttackTables(kSecondAttack.data(), static_cast<int32_t>(kSecondAttack.size())));
  ASSERT_NO_FATAL_FAILURE(LoadPackage(qv::test::CatBytes(plan)));
  EXPECT_FALSE(LoadCommonAttackData());
  EXPECT_EQ(GetCommonAttackEntry().data, nullptr);
  EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 0);
  EXPECT_EQ(GetCommonAttackTables().table->iRowCount[0], 0);
}

TEST_F(ActCatTest, TheLoadIsQueuedOnlyForAListedPackageAndASlot) {
  qv::test::QueueRig rig;
  const std::string ini = folder_ / "ApplicationConfig.ini";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // settings are read from it.
  std::ofstream(ini) << "[database]\npath=" << folder_.path() << "\n";
  ReadSettingsFrom(ini.c_str(), nullptr);

  struct Case {
    const char* what;
    std::vector<std::string> without;
    bool slot;
    bool queued;
  };
  const Case cases[] = {
      {"not listed", {"BOOTSTRAP/ACT"}, true, false},
      {"no slot", {}, false, false},
      {"listed", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the database between cases, so a name listed for one case cannot still be found in
    // the next.
    FileDbTerm();
    FileDbInit();
    std::string error;
    ASSERT_TRUE(qv::test::WriteTestDataFolder(folder_.path(), c.without, &error)) << error;
    const Bytes fnm = qv::test::ReadBytes(folder_ / qv::test::kTestDataFnmPath);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    Renew();
    // Without the slot the package is still listed, so this case fails for the missing slot alone,
    // just as the first case fails for the missing name alone.
    if (!c.slot) ReleaseActCat();

    EXPECT_EQ(LoadActCat(), c.queued);
    if (!c.queued) {
      EXPECT_TRUE(IsLoaderIdle());
      continue;
    }
    // One cat load of the listed file into the slot and the area.
    const LoadRequest* record = LoadQueueRecord(0);
    EXPECT_EQ(record->procedure, &CatLoadProc);
    EXPECT_EQ(record->arg0, FindFilePath("BOOTSTRAP", "ACT", nullptr, nullptr, 0));
    EXPECT_EQ(record->arg1, static_cast<void*>(GetActCatSlot()));
    EXPECT_EQ(record->arg2, reinterpret_cast<intptr_t>(GetGameMem()->FindArea(kArea)));
    // An empty second record shows that a single load was queued.
    EXPECT_EQ(LoadQueueRecord(1)->procedure, nullptr);

    // The package fits the area and builds.
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    ASSERT_TRUE(IsCatSlotLoaded(GetActCatSlot()));
    // The hash covers the full path, so it also confirms that the listed name was resolved against
    // the folder set in the ini file.
    EXPECT_EQ(GetActCatSlot()->fileHash, HashName((folder_ / "bootstrap/act.cat").c_str()));
    BuildShadowTexture();
    ASSERT_NE(GetShadowTexture(), nullptr);
    EXPECT_EQ(GetShadowTexture()->GetWidth(0), qv::test::kTestShadowPixels);
    ASSERT_NE(FindStartCameraMotion(), nullptr);
    EXPECT_EQ(FindStartCameraMotion()->GetFrameCount(), qv::test::kTestStartCamFrames);
  }
  ReleaseActCat();
  FileDbTerm();
  // Settings outlast the test, so reading a path that does not exist takes the place of the ini
  // file that pointed at the temporary folder.
  ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
}
