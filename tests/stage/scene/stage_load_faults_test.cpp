// Which of a stage's files the stage cannot be played without, and what a
// load that met a damaged file says: a required file fails the load with
// its path and reason, any other is noted once per scene on stderr; and
// the reason a package's slot holds no file, read back from the load
// queue.
#include "stage/scene/stage_load_faults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "support/cat_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

struct FileCase {
  StageFile file;
  bool required;
  const char* kind;
};

const FileCase kFiles[] = {
    {StageFile::kStagePackage, true, "stage package"},
    {StageFile::kFieldPackage, true, "field package"},
    {StageFile::kItemPackage, false, "item package"},
    {StageFile::kEffectPack, false, "effect pack"},
    {StageFile::kDisplayPackage, false, "display package"},
    {StageFile::kModelEffectSet, false, "model-effect set"},
};

TEST(StageLoadFaultsTest, ARequiredFileFailsTheLoadAndAnyOtherIsNotedAndPlayedWithout) {
  for (const FileCase& c : kFiles) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(IsStageFileRequired(c.file), c.required);
    EXPECT_STREQ(StageFileKind(c.file), c.kind);
    StageLoadFaults faults;
    testing::internal::CaptureStderr();
    const bool ends = faults.Report(c.file, "data/x/y.cat", "the file is empty");
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = std::string("the ") + c.kind + " data/x/y.cat did not load: the file is empty";
    EXPECT_EQ(ends, c.required);
    EXPECT_EQ(faults.HasFailed(), c.required);
    if (c.required) {
      // The scene says it when the load ends; the flow shows it.
      EXPECT_EQ(faults.GetMessage(), said);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(faults.GetMessage(), "");
      EXPECT_EQ(err, "quorvale: " + said + "; the stage plays without it\n");
    }
  }
}

TEST(StageLoadFaultsTest, EachFileIsNotedOncePerLoadAndTheFirstRequiredOneIsTheMessage) {
  StageLoadFaults faults;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(faults.Report(StageFile::kEffectPack, "effect/a.cat", "cut"));
  EXPECT_FALSE(faults.Report(StageFile::kEffectPack, "effect/a.cat", "cut"));
  // One file in two roles is one fault.
  EXPECT_FALSE(faults.Report(StageFile::kModelEffectSet, "effect/a.cat", "cut"));
  EXPECT_FALSE(faults.Report(StageFile::kEffectPack, "effect/b.cat", "zeroed"));
  EXPECT_FALSE(faults.HasFailed());
  EXPECT_TRUE(faults.Report(StageFile::kFieldPackage, "field/f.cat", "a folder"));
  EXPECT_TRUE(faults.Report(StageFile::kStagePackage, "stage/s.cat", "a pipe"));
  EXPECT_EQ(faults.GetMessage(), "the field package field/f.cat did not load: a folder");
  // A pack noted in one scene is noted again in the next.
  faults.Clear();
  EXPECT_FALSE(faults.HasFailed());
  EXPECT_EQ(faults.GetMessage(), "");
  EXPECT_FALSE(faults.Report(StageFile::kEffectPack, "effect/a.cat", "cut"));
  EXPECT_FALSE(faults.Report(StageFile::kItemPackage, nullptr, nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "quorvale: the effect pack effect/a.cat did not load: cut; the stage plays without it\n"
            "quorvale: the effect pack effect/b.cat did not load: zeroed; the stage plays without it\n"
            "quorvale: the effect pack effect/a.cat did not load: cut; the stage plays without it\n"
            "quorvale: the item package (no path) did not load: no reason was given; the stage plays "
            "without it\n");
}

// Packages loaded through the queue from files of a temporary folder.
class StagePackageFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    asset_.Init();
    ASSERT_TRUE(asset_.MakeBuff(1));
  }
  void TearDown() override {
    asset_.Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // The file of those bytes (none when null) loaded into the slot; the
  // slot.
  CatAssetInfo* Load(const char* name, const std::vector<uint8_t>* bytes) {
    FileNameEntry entry{};
    const std::string path = folder_ / name;
    std::snprintf(entry.path, sizeof entry.path, "%s", path.c_str());
    if (bytes != nullptr) {
      EXPECT_TRUE(qv::test::WriteBytes(path, *bytes));
    }
    CatAssetInfo* slot = asset_.FindSlot("PACKAGE");
    RequestCatLoad(&entry, slot, GetGameMem()->FindArea("PACKAGE_MEM"), nullptr);
    EXPECT_GE(qv::test::StepUntilIdle(), 0);
    return slot;
  }

  qv::test::TempFolder folder_;
  CCatAsset asset_;
};

TEST_F(StagePackageFaultTest, AnEmptySlotGivesTheQueuesReasonAndAFilledOneNone) {
  qv::test::CatPlan plan;
  plan.groups = {{9, {qv::test::CatEntry::Bytes("DATA", {1, 2, 3, 4})}, false}};
  plan.names.present = true;
  const std::vector<uint8_t> sound = qv::test::CatBytes(plan);
  const std::vector<uint8_t> cut(sound.begin(), sound.begin() + static_cast<long>(sound.size() / 2));
  const std::vector<uint8_t> zeroed(sound.size(), 0);
  qv::test::QueueRig rig;

  EXPECT_STREQ(GetCatSlotFault(nullptr), "no file was read");
  EXPECT_STREQ(GetCatSlotFault(asset_.FindSlot("PACKAGE")), "no file was read");

  const struct {
    const char* name;
    const std::vector<uint8_t>* bytes;
    bool loads;
  } cases[] = {
      {"sound.cat", &sound, true},
      {"cut.cat", &cut, false},
      {"zeroed.cat", &zeroed, false},
      {"missing.cat", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CatAssetInfo* slot = Load(c.name, c.bytes);
    const char* why = GetCatSlotFault(slot);
    if (c.loads) {
      EXPECT_EQ(why, nullptr);
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_STREQ(why, GetCatLoadError(slot));
      EXPECT_STRNE(why, "no file was read");
    }
    asset_.Release();
    asset_.Init();
    ASSERT_TRUE(asset_.MakeBuff(1));
  }
}

}  // namespace
