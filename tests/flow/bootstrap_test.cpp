// The resident BOOTSTRAP package over the test data folder's package: its
// memory, its slots and the tables it installs.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/data/chara_tables.h"
#include "flow/act_cat.h"
#include "flow/boot.h"
#include "game/progress.h"
#include "support/temp_folder.h"
#include "support/test_data_folder.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

class BootstrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    std::string error;
    ASSERT_TRUE(qv::test::WriteTestDataFolder(folder_.path(), {}, &error)) << error;
    ResetBootstrapCat();
    CreateBootstrapMemory();
  }
  void TearDown() override {
    ReleaseBootstrapCat();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // The package into its slot, as the load queue would put it there.
  void LoadPackage() {
    const std::string path = folder_ / "bootstrap/main.cat";
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* error = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(GetBootstrapSlot(), GetGameMem()->FindArea("BOOTSTRAP"), path.c_str(),
                                  bytes_.data(), bytes_.size(), &error))
        << (error != nullptr ? error : "");
  }

  qv::test::TempFolder folder_;
  std::vector<uint8_t> bytes_;
};

TEST_F(BootstrapTest, TheMemoryHasTwoSlotsAndItsArea) {
  GameMemArea* area = GetGameMem()->FindArea("BOOTSTRAP");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindGeneral)->reserved, 65536);
  EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindModel)->reserved, 32768);
  GameMemArea* dlc_area = nullptr;
  CatAssetInfo* dlc = GetDlcDevelopSlot(&dlc_area);
  ASSERT_NE(dlc, nullptr);
  EXPECT_EQ(dlc_area, area);
  ASSERT_NE(GetBootstrapSlot(), nullptr);
  EXPECT_NE(GetBootstrapSlot(), dlc);
  // Nothing loaded: no tables.
  EXPECT_EQ(GetGameStatusTable(nullptr), nullptr);
}

TEST_F(BootstrapTest, TheTablesGoToTheStatusRecordsAndTheCharacters) {
  ASSERT_NO_FATAL_FAILURE(LoadPackage());
  InstallBootstrapTables();
  int32_t size = 0;
  ASSERT_NE(GetGameStatusTable(&size), nullptr);
  EXPECT_GT(size, 0);
  EXPECT_NE(FindStatusRecord(HashName("n00")), nullptr);
  EXPECT_NE(FindStatusRecord(HashName("n01")), nullptr);
  // Each equipment entry goes to its own table, the level tables too.
  EXPECT_EQ(GetCostumeRowCount(), 2);
  EXPECT_EQ(GetCostumeBaseRowCount(), 2);
  EXPECT_EQ(GetWeaponRowCount(), 3);  // character 0 has two
  EXPECT_EQ(GetHairRowCount(), 2);
  EXPECT_EQ(GetAccessoryRowCount(), 2);
  EXPECT_EQ(GetLevelTableCount(), 2);
  EXPECT_EQ(FindWeaponRow(HashName("wep_n01_00")).iBonus[3], 10);
  EXPECT_EQ(FindHairRow(HashName("hair_n00_00")).uFileKey, HashName("n00_hair00"));
  EXPECT_EQ(FindAccessoryRow(HashName("acce001")).sEffectType, 10);
  EXPECT_EQ(GetLevelRow(HashName("n01"), 2).sStat[0], 1100);

  // Without an act package the common attack tables come from here.
  ASSERT_TRUE(LoadCommonAttackData());
  EXPECT_EQ(GetCommonAttackEntry().data, GetCatData(GetBootstrapSlot(), "COMMON_ATK", 0, nullptr));
  EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 2);
  EXPECT_EQ(GetCommonAttackTables().table->iRowCount[2], 3);

  // The release lets the tables go with the package.
  ReleaseBootstrapCat();
  EXPECT_EQ(GetCommonAttackEntry().data, nullptr);
  EXPECT_EQ(GetCommonAttackTables().data->iAttackCount, 0);
  EXPECT_EQ(GetCostumeRowCount(), 0);
  EXPECT_EQ(GetLevelTableCount(), 0);
  EXPECT_EQ(GetBootstrapSlot(), nullptr);
}

}  // namespace
