// The character resource store over a file-name database and packed files
// written from scratch, with the real load queue carrying out its loads:
// the area it reserves, how requests find their slots, which file each
// label binds, sharing between slots and unloading.
#include "chara/data/chara_resources.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "assets/load_queue.h"
#include "chara/data/chara_tables.h"
#include "support/cat_writer.h"
#include "support/chara_table_writer.h"
#include "support/fnm_writer.h"
#include "support/name_key.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"
#include "ui/ui_data_folder.h"

namespace {

using qv::test::NameKey;

// LabelFiles answers in this order, and the expected lists in the tests are written to match it.
constexpr const char* kLabels[] = {"MODEL", "MOTION_0", "COS", "WEAPON_0"};

// Every file the database lists, by table and keys. "e01" and "e02" are
// not character ids; "e02"'s model is the same file as "e01"'s.
qv::test::FnmPlan StorePlan() {
  // In each row the first two names are the keys and the third tells motion files apart, cmn or
  // act. SetUp uses the plan twice, for the database and for the files on disk, so a row added
  // here gets its file as well.
  qv::test::FnmPlan plan;
  plan.tables = {
      {"CHARA",
       {
           {"n00", "n00_hair00", "", "m", "n00_h1.cat", 0, {}},
           {"n00", "n00_hair01", "", "m", "n00_h2.cat", 0, {}},
           {"n00", "h0", "", "m", "n00_h0.cat", 0, {}},
           {"n00", "MOTION", "cmn", "m", "n00_mot.cat", 0, {}},
           {"n01", "h0", "", "m", "n01_h0.cat", 0, {}},
           {"n01", "MOTION", "act", "m", "n01_act.cat", 0, {}},
           {"e01", "MODEL", "", "m", "e01.cat", 0, {}},
           {"e01", "MOTION", "act", "m", "e01_mot.cat", 0, {}},
           {"e02", "MODEL", "", "m", "e01.cat", 0, {}},
       }},
      {"CHARACOS",
       {
           {"n00", "n00_cos_a", "", "c", "n00_cos_a.cat", 0, {}},
           {"n00", "c0", "", "c", "n00_c0.cat", 0, {}},
           {"e01", "c0", "", "c", "e01_c0.cat", 0, {}},
       }},
      {"WEAPON",
       {
           {"n00", "w_n00_a", "", "w", "n00_w_a.cat", 0, {}},
           {"e01", "w_e01", "", "w", "e01_w.cat", 0, {}},
       }},
  };
  return plan;
}

// A small package whose one data entry names its file.
std::vector<uint8_t> PackageNamed(const std::string& file) {
  // The text holds the path of the file, so a test can tell from the loaded bytes which file a
  // label received.
  qv::test::CatPlan plan;
  plan.groups = {{kCatData, {qv::test::CatEntry::Text("FILE", file)}, false}};
  plan.names.present = true;
  return qv::test::CatBytes(plan);
}

// An empty name becomes key 0 without being hashed. Key 0 stands for a part not asked for: it
// matches any costume or weapon in a slot search and leads to the default file for costume and
// hair.
CharaResourceRequest Request(const char* id, const char* costume, const char* weapon, const char* hair,
                             int kind = 1) {
  auto key = [](const char* name) { return name[0] != '\0' ? HashName(name) : 0u; };
  return {key(id), key(costume), key(weapon), key(hair), kind};
}

// Counts the loads still waiting in the queue. It has to be called after BindFiles and before the
// queue is stepped, since stepping carries the loads out.
int QueuedLoads() {
  int n = 0;
  for (int i = 0; i < kLoadQueueSize; ++i) n += LoadQueueRecord(i)->procedure != nullptr ? 1 : 0;
  return n;
}

// Each test starts with an empty share table, all files on disk and a store without slots. A test
// calls Create itself before it binds anything.
class CharaResourceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    // The share table belongs to the whole program, so counts left by an earlier test would make a
    // file look as if a slot already held it.
    ClearCatShareTable();
    LoaderFakes().Reset();
    data_ = qv::test::UseUiDataFolder(folder_);
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(StorePlan());
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
    // Binding the loop to a member of the temporary plan keeps the whole plan alive until the loop
    // ends. e01.cat is listed twice and simply written twice with the same bytes.
    for (const auto& table : StorePlan().tables) {
      for (const auto& entry : table.entries) {
        ASSERT_TRUE(qv::test::WriteBytes(data_ + "/" + entry.path, PackageNamed(entry.path)));
      }
    }
    rig_.emplace();
    store_.InitSlots();
  }
  void TearDown() override {
    // The store goes first, while the load queue and the memory its slots use still exist; the
    // arena goes last because the game memory is built on it.
    store_.Destroy();
    rig_.reset();
    qv::test::LeaveUiDataFolder();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Binds and carries out the loads.
  void Bind(const CharaResourceRequest& request) {
    // BindFiles only queues the loads. Tests that count queued loads therefore call it directly
    // and step the queue themselves.
    store_.BindFiles(request);
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
  }

  // The file each of the four labels of slot i carries, "" when unbound.
  std::vector<std::string> LabelFiles(int i) {
    std::vector<std::string> files;
    CharaResourceSlot* slot = store_.SlotAt(i);
    for (const char* label : kLabels) {
      // A missing slot, an unbound label and a label whose load has not finished all come out as
      // an empty name, so the queue has to be idle before this is asked.
      CatAssetInfo* info = slot != nullptr ? slot->cat.FindLabelledSlot(label) : nullptr;
      std::string file;
      if (info != nullptr && IsCatSlotLoaded(info)) {
        int32_t size = 0;
        const uint8_t* data = GetCatData(info, "FILE", 0, &size);
        if (data != nullptr) file.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        // The file is known by the hash of its full path, data folder included, and not by the
        // bare name in the database.
        EXPECT_EQ(info->fileHash, HashName((data_ + "/" + file).c_str())) << label;
      }
      files.push_back(file);
    }
    return files;
  }

  // Compares the free space of all three kinds with their full size, so a single block left behind
  // in any of them shows. It makes sense only after Create has reserved the area.
  bool AreaIsEmpty() {
    GameMemArea* area = store_.Area();
    return AreaKindFreeSpace(area, kMemKindGeneral) == CharaResourceStore::kGeneralBytes &&
           AreaKindFreeSpace(area, kMemKindModel) == CharaResourceStore::kModelBytes &&
           AreaKindFreeSpace(area, kMemKindTexture) == CharaResourceStore::kTextureBytes;
  }

  qv::test::TempFolder folder_;
  std::string data_;
  // Optional so that the queue can be started after the arena and the files are ready and be
  // stopped before the memory is released.
  std::optional<qv::test::QueueRig> rig_;
  CharaResourceStore store_;
};

// The slot count is clamped to 0 to 12, and a clamped request still succeeds: 13 and 100 give 12
// slots, -3 gives none. With no slots the area can still be found by name but reserves nothing.
TEST_F(CharaResourceStoreTest, CreateReservesTheAreaAndMakesAtMostTwelveSlots) {
  struct Case {
    int n;
    int slots;
  } cases[] = {{12, 12}, {5, 5}, {13, 12}, {100, 12}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    // Each round ends in Destroy, so the slots are set up afresh before the next Create.
    store_.InitSlots();
    EXPECT_TRUE(store_.Create(c.n));
    EXPECT_EQ(store_.SlotCount(), c.slots);
    GameMemArea* area = GetGameMem()->FindArea("CHARA_RESORCE");
    const int32_t reserved[] = {GameMemArea::KindBuffer(area, kMemKindGeneral)->reserved,
                                GameMemArea::KindBuffer(area, kMemKindModel)->reserved,
                                GameMemArea::KindBuffer(area, kMemKindTexture)->reserved};
    if (c.slots > 0) {
      EXPECT_EQ(store_.Area(), area);
      EXPECT_EQ(reserved[0], 0x1780000);
      EXPECT_EQ(reserved[1], 0x400000);
      EXPECT_EQ(reserved[2], 0x1800000);
      for (int i = 0; i < c.slots; ++i) {
        EXPECT_EQ(store_.SlotAt(i)->cat.GetSlotCount(), 12);
        EXPECT_EQ(store_.SlotAt(i)->area, area);
      }
    } else {
      EXPECT_EQ(reserved[0] + reserved[1] + reserved[2], 0);
    }
    // The first index past the slots gives null; for a count of 5 that is index 5, although the
    // store could hold 12.
    EXPECT_EQ(store_.SlotAt(c.slots), nullptr);
    store_.Destroy();
    EXPECT_EQ(store_.SlotCount(), 0);
    // Destroy gives the buffers back but the area itself stays, which is why the pointer from
    // before can still be read here.
    EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindGeneral)->reserved, 0);
    EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindModel)->reserved, 0);
    EXPECT_EQ(GameMemArea::KindBuffer(area, kMemKindTexture)->reserved, 0);
  }
}

// Id and kind must be equal. Costume and weapon must be equal or 0 in the request, and hair is
// never compared, so two builds that differ only in hair share a slot. With claim set, a request
// that matches nothing takes a free slot.
TEST_F(CharaResourceStoreTest, RequestsFindTheirSlotByIdKindCostumeAndWeapon) {
  ASSERT_TRUE(store_.Create(12));
  const CharaResourceRequest first = Request("n00", "ca", "wa", "h1");
  ASSERT_EQ(store_.GetSlotIndex(&first, true), 0);
  struct Case {
    const char* what;
    CharaResourceRequest request;
    bool claim;
    int index;
  } cases[] = {
      {"the same build", first, false, 0},
      {"another hair only", Request("n00", "ca", "wa", "h2"), false, 0},
      {"costume 0 matches any costume", Request("n00", "", "wa", "h1"), false, 0},
      {"weapon 0 matches any weapon", Request("n00", "ca", "", "h1"), false, 0},
      {"both 0", Request("n00", "", "", ""), false, 0},
      {"another costume, not claimed", Request("n00", "cb", "wa", "h1"), false, -1},
      {"another weapon, not claimed", Request("n00", "ca", "wb", "h1"), false, -1},
      {"another kind", Request("n00", "ca", "wa", "h1", 0), false, -1},
      {"another id", Request("n01", "ca", "wa", "h1"), false, -1},
      {"another costume, claimed", Request("n00", "cb", "wa", "h1"), true, 1},
      {"claimed already: found", Request("n00", "cb", "wa", "h9"), true, 1},
      {"id 0 claims nothing", Request("", "ca", "wa", "h1"), true, -1},
  };
  // The cases share one store and run in order: the claimed costume cb takes slot 1, and the case
  // after it relies on finding it there. The wildcard cases still give 0, as the lowest matching
  // slot wins.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store_.GetSlotIndex(&c.request, c.claim), c.index);
  }
  EXPECT_EQ(store_.GetSlotIndex(nullptr, true), -1);
  EXPECT_EQ(store_.SlotAt(1)->costumeFileKey, HashName("cb"));
  EXPECT_EQ(store_.SlotAt(1)->weaponFileKey, HashName("wa"));
  // Slot 2 is still free, so the lookups that did not claim, and the one with id 0, took nothing.
  EXPECT_EQ(store_.SlotAt(2)->charaId, 0u);
  EXPECT_EQ(store_.FindSlot(Request("n00", "cb", "", "")), store_.SlotAt(1));
  EXPECT_EQ(store_.FindSlot(Request("n05", "", "", "")), nullptr);
}

// A listed hair or costume gives its own file; otherwise h0 or c0 is tried, while a weapon has no
// default. For n00 with hair zz, costume n00_cos_a and no weapon, that makes n00_h0.cat, the
// motion and the costume: three loads. e01 has a c0 row, yet COS stays empty because it is not a
// character id.
TEST_F(CharaResourceStoreTest, EachLabelBindsTheFileItsKeysChoose) {
  ASSERT_TRUE(store_.Create(12));
  struct Case {
    const char* what;
    CharaResourceRequest request;
    int queued;
    std::vector<std::string> files;  // MODEL, MOTION_0, COS, WEAPON_0
  } cases[] = {
      {"a full build",
       Request("n00", "n00_cos_a", "w_n00_a", "n00_hair00"),
       4,
       {"n00_h1.cat", "n00_mot.cat", "n00_cos_a.cat", "n00_w_a.cat"}},
      {"an unlisted hair takes h0",
       Request("n00", "n00_cos_a", "", "zz"),
       3,
       {"n00_h0.cat", "n00_mot.cat", "n00_cos_a.cat", ""}},
      {"hair key 0 takes h0, not the first entry of the character",
       Request("n00", "n00_cos_a", "", ""),
       3,
       {"n00_h0.cat", "n00_mot.cat", "n00_cos_a.cat", ""}},
      {"costume 0 takes c0",
       Request("n00", "", "", "n00_hair01"),
       3,
       {"n00_h2.cat", "n00_mot.cat", "n00_c0.cat", ""}},
      {"an unlisted costume takes c0",
       Request("n00", "zz", "", "n00_hair01"),
       3,
       {"n00_h2.cat", "n00_mot.cat", "n00_c0.cat", ""}},
      {"an unlisted weapon stays unbound",
       Request("n00", "", "zz", "n00_hair01"),
       3,
       {"n00_h2.cat", "n00_mot.cat", "n00_c0.cat", ""}},
      {"no costume file at all: the motion of kind act",
       Request("n01", "zz", "", ""),
       2,
       {"n01_h0.cat", "n01_act.cat", "", ""}},
      {"not a character: MODEL by id, never COS",
       Request("e01", "c0", "w_e01", "n00_hair00"),
       3,
       {"e01.cat", "e01_mot.cat", "", "e01_w.cat"}},
      {"no model file: nothing bound", Request("e09", "c0", "w_e01", ""), 0, {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the store puts each case in slot 0 and keeps it from sharing a file that an earlier
    // case loaded, which would lower the number of queued loads.
    store_.UnloadAll();
    store_.BindFiles(c.request);
    EXPECT_EQ(QueuedLoads(), c.queued);
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    const int index = store_.GetSlotIndex(&c.request, false);
    ASSERT_EQ(index, 0);  // claimed even when nothing binds
    EXPECT_EQ(LabelFiles(index), c.files);
    // A claimed slot with nothing bound does not count as loaded, so the request for e09 stays
    // false although its slot is found.
    EXPECT_EQ(store_.IsLoaded(c.request), c.queued > 0);
  }
  store_.UnloadAll();
  EXPECT_TRUE(AreaIsEmpty());
}

TEST_F(CharaResourceStoreTest, ASecondHairRebindsOnlyTheModelOfTheSameSlot) {
  ASSERT_TRUE(store_.Create(12));
  Bind(Request("n00", "n00_cos_a", "w_n00_a", "n00_hair00"));
  const CharaResourceRequest other_hair = Request("n00", "n00_cos_a", "w_n00_a", "n00_hair01");
  store_.BindFiles(other_hair);
  // Binding again compares each label's file with the one it carries. Only MODEL changes, from
  // n00_h1.cat to n00_h2.cat, so one load is queued and not four.
  EXPECT_EQ(QueuedLoads(), 1);  // the other labels carry their files already
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(store_.GetSlotIndex(&other_hair, false), 0);
  // Slot 1 is still free: the new hair did not claim a second slot.
  EXPECT_EQ(store_.SlotAt(1)->charaId, 0u);
  EXPECT_EQ(LabelFiles(0),
            (std::vector<std::string>{"n00_h2.cat", "n00_mot.cat", "n00_cos_a.cat", "n00_w_a.cat"}));

  // Once loaded, every label's objects are built.
  store_.BuildAll();
  for (const char* label : kLabels) {
    SCOPED_TRACE(label);
    EXPECT_EQ(store_.SlotAt(0)->cat.FindLabelledSlot(label)->built, 1);
  }
}

TEST_F(CharaResourceStoreTest, AFileAnotherSlotHoldsIsSharedWithoutALoad) {
  ASSERT_TRUE(store_.Create(12));
  // Slots 0..2 and 4 are claimed by ids without files.
  for (const char* id : {"x0", "x1", "x2"}) Bind(Request(id, "", "", ""));
  // x0, x1 and x2 hold slots 0 to 2, so e01 lands in slot 3. x4 then takes slot 4, and e02 will
  // get slot 5, away from the slot it shares with.
  Bind(Request("e01", "", "", ""));
  Bind(Request("x4", "", "", ""));
  const CharaResourceRequest sharer = Request("e02", "", "", "");
  store_.BindFiles(sharer);
  // e02's model is e01.cat, which slot 3 already holds, and it has no motion row, so nothing is
  // left to load.
  EXPECT_EQ(QueuedLoads(), 0);
  EXPECT_TRUE(IsLoaderIdle());
  ASSERT_EQ(store_.GetSlotIndex(&sharer, false), 5);
  EXPECT_EQ(LabelFiles(5), (std::vector<std::string>{"e01.cat", "", "", ""}));
  CatAssetInfo* model = store_.SlotAt(5)->cat.FindLabelledSlot("MODEL");
  ASSERT_NE(model, nullptr);
  // The shared asset is found under the sharer's own label, while the share count goes by the file
  // and now covers both slots.
  EXPECT_EQ(model->labelHash, HashName("MODEL"));
  EXPECT_EQ(CatShareCount(model->fileHash), 2);

  // The holder going first leaves the sharer its data; the last one frees
  // it, and the area is whole again.
  store_.UnloadCharacter(HashName("e01"));
  EXPECT_EQ(store_.SlotAt(3)->charaId, 0u);
  EXPECT_EQ(LabelFiles(5), (std::vector<std::string>{"e01.cat", "", "", ""}));
  // The area must not be whole yet, since the file's data stays in it for slot 5 after its first
  // holder has gone.
  EXPECT_FALSE(AreaIsEmpty());
  store_.UnloadAll();
  EXPECT_TRUE(AreaIsEmpty());
  EXPECT_EQ(store_.SlotAt(5)->charaId, 0u);

  // A rebound sharer loads into its own cat again.
  Bind(Request("e02", "", "", ""));
  // After UnloadAll every slot is free, so e02 now gets slot 0. No other slot holds the file any
  // more, and it has to be loaded from disk into this slot's own work area.
  EXPECT_EQ(LabelFiles(0), (std::vector<std::string>{"e01.cat", "", "", ""}));
  EXPECT_EQ(store_.SlotAt(0)->cat.FindLabelledSlot("MODEL")->workArea, store_.SlotAt(0)->cat.WorkArea());
}

// Ids without files claim slots just the same, so twelve of them fill the store. A further request
// is dropped quietly: nothing is queued, no slot is found and IsLoaded is false, which is all a
// caller has to go by.
TEST_F(CharaResourceStoreTest, WithEverySlotTakenANewRequestBindsNothing) {
  ASSERT_TRUE(store_.Create(12));
  for (int i = 0; i < 12; ++i) {
    const std::string id = "x" + std::to_string(i);
    store_.BindFiles(Request(id.c_str(), "", "", ""));
  }
  const CharaResourceRequest late = Request("e01", "", "", "");
  store_.BindFiles(late);
  EXPECT_EQ(QueuedLoads(), 0);
  EXPECT_EQ(store_.GetSlotIndex(&late, false), -1);
  EXPECT_FALSE(store_.IsLoaded(late));
  // Freeing one makes room.
  store_.UnloadCharacter(HashName("x7"));
  Bind(late);
  // x7 was the eighth id and held slot 7, so that is the one free place for the late request.
  EXPECT_EQ(store_.GetSlotIndex(&late, false), 7);
  EXPECT_EQ(LabelFiles(7), (std::vector<std::string>{"e01.cat", "e01_mot.cat", "", ""}));
}

// The program's store: FindCharaResource sees ordinary slots only.
TEST_F(CharaResourceStoreTest, FindCharaResourceIgnoresPartySlots) {
  // Before the program's store exists, and again after it is destroyed, the lookup gives null
  // instead of failing.
  EXPECT_EQ(FindCharaResource(HashName("e01")), nullptr);  // no store yet
  InitCharaResourceStore();
  CharaResourceStore* store = GetCharaResourceStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->SlotCount(), 12);
  const CharaResourceRequest party = Request("e01", "", "", "", 1);
  const CharaResourceRequest plain = Request("e01", "", "", "", 0);
  const CharaResourceRequest party_only = Request("e02", "", "", "", 1);
  // The party request goes first so that e01 stands in slot 0 with kind 1. The lookup has to pass
  // over that slot and go on to slot 2; stopping at the first equal id would give the wrong one.
  ASSERT_EQ(store->GetSlotIndex(&party, true), 0);
  ASSERT_EQ(store->GetSlotIndex(&party_only, true), 1);
  ASSERT_EQ(store->GetSlotIndex(&plain, true), 2);
  EXPECT_EQ(FindCharaResource(HashName("e01")), store->SlotAt(2));
  EXPECT_EQ(FindCharaResource(HashName("e02")), nullptr);
  // Free slots have character id 0, so a search for id 0 must be turned down or it would return
  // one of them.
  EXPECT_EQ(FindCharaResource(0), nullptr);
  DestroyCharaResourceStore();
  EXPECT_EQ(GetCharaResourceStore(), nullptr);
  EXPECT_EQ(FindCharaResource(HashName("e01")), nullptr);
}

// The request's keys are the file keys of the build's rows.
TEST(CharaResourceRequestTest, KeysAreTheFileKeysOfTheBuildsRows) {
  using qv::test::EquipEntry;
  // In each row the first key is the one a build refers to and the last is the file key the
  // request needs.
  const std::vector<uint8_t> costumes = EquipEntry(
      std::vector<qv::test::CostumeRowPlan>{{NameKey("cos_a"), NameKey("n00"), NameKey("n00_cos_a"), 100}});
  const std::vector<uint8_t> weapons = EquipEntry(
      std::vector<qv::test::WeaponRowPlan>{{NameKey("wep_a"), NameKey("n00"), NameKey("w_n00_a"), {}}});
  const std::vector<uint8_t> hair = EquipEntry(
      std::vector<qv::test::HairRowPlan>{{NameKey("hair_a"), NameKey("n00"), NameKey("n00_hair00")}});
  ASSERT_TRUE(InstallCostumeTable(costumes.data(), static_cast<int32_t>(costumes.size())));
  ASSERT_TRUE(InstallWeaponTable(weapons.data(), static_cast<int32_t>(weapons.size())));
  ASSERT_TRUE(InstallHairTable(hair.data(), static_cast<int32_t>(hair.size())));

  CharacterBuild build{};
  // The keys are unsigned hashes while the build's fields are signed, so the cast keeps the bits
  // and the value may turn negative.
  build.iCostume = static_cast<int32_t>(NameKey("cos_a"));
  build.iWeapon = static_cast<int32_t>(NameKey("wep_a"));
  build.iHair = static_cast<int32_t>(NameKey("hair_a"));
  // The file keys start as 1, 2 and 3 so that each one left unwritten shows. Id and kind are
  // filled in by the caller and must come through unchanged.
  CharaResourceRequest request{HashName("n00"), 1, 2, 3, 1};
  MakeCharaResourceRequest(build, &request);
  EXPECT_EQ(request.charaId, HashName("n00"));
  EXPECT_EQ(request.kind, 1);
  EXPECT_EQ(request.costumeFileKey, HashName("n00_cos_a"));
  EXPECT_EQ(request.weaponFileKey, HashName("w_n00_a"));
  EXPECT_EQ(request.hairFileKey, HashName("n00_hair00"));

  // Keys no row has take the default rows' file key 0.
  build.iCostume = build.iWeapon = build.iHair = 12345;
  MakeCharaResourceRequest(build, &request);
  EXPECT_EQ(request.costumeFileKey, 0u);
  EXPECT_EQ(request.weaponFileKey, 0u);
  EXPECT_EQ(request.hairFileKey, 0u);
  // A null request is accepted and does nothing that the test can see.
  MakeCharaResourceRequest(build, nullptr);
  // The equipment tables belong to the whole program, so they are cleared to keep these rows out
  // of later tests.
  ClearEquipmentTables();
}

}  // namespace
