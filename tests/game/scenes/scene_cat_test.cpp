// The scene cat: a stage file found in the "STAGE" table, loaded through
// the queue into the "SCENE" slot, its objects built and its stage header
// handed to the game state; and the header reader
// against crafted headers.
#include "game/scenes/scene_cat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/fake_cat_objects.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "game/scenes/stage_state.h"
#include "support/cat_writer.h"
#include "support/fnm_writer.h"
#include "support/save_file_writer.h"
#include "support/stage_header_writer.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

using qv::test::CatEntry;
using qv::test::CatGroup;
using qv::test::CatPlan;
using qv::test::StageHeaderPlan;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A stage file: "FIELD" (when given), "OBJECT", "ENEMY", "EVENT" as raw
// data, a model entry, all named through the names group.
std::vector<uint8_t> StageFile(const std::vector<uint8_t>* field) {
  CatPlan plan;
  CatGroup models{0, {CatEntry::Bytes("stage_model", Bytes("not a model"))}, false};
  CatGroup raw{9, {}, false};
  if (field != nullptr) raw.entries.push_back(CatEntry::Bytes("FIELD", *field));
  raw.entries.push_back(CatEntry::Bytes("OBJECT", Bytes("objects")));
  raw.entries.push_back(CatEntry::Bytes("ENEMY", Bytes("enemies")));
  raw.entries.push_back(CatEntry::Bytes("EVENT", Bytes("events")));
  plan.groups = {models, raw};
  plan.names.present = true;
  return qv::test::CatBytes(plan);
}

// A stage file of the named raw entries alone.
std::vector<uint8_t> StageFileOf(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  CatPlan plan;
  CatGroup raw{9, {}, false};
  for (const auto& [name, bytes] : entries) raw.entries.push_back(CatEntry::Bytes(name, bytes));
  plan.groups = {raw};
  plan.names.present = true;
  return qv::test::CatBytes(plan);
}

std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

void ExpectStageState(const StageHeaderState& expected) {
  const StageHeaderState& s = GetStageHeaderState();
  EXPECT_EQ(s.dataVersion, expected.dataVersion);
  EXPECT_EQ(s.headerKind, expected.headerKind);
  EXPECT_STREQ(s.headerText, expected.headerText);
  EXPECT_EQ(s.fieldHash, expected.fieldHash);
  EXPECT_EQ(s.fieldNumber, expected.fieldNumber);
  EXPECT_EQ(s.headerValue, expected.headerValue);
}

class SceneCatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoaderFakes().Reset();
    CatObjectFakes().Reset();
    ResetStageHeaderState();
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    data = folder / "data";
    mkdir(data.c_str(), 0755);
    mkdir((data + "/stage").c_str(), 0755);
    const std::string ini = folder / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    ASSERT_TRUE(scene.Init());
  }
  void TearDown() override {
    scene.Release();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // The "STAGE" table: one entry per file (stage/sNN.cat), the last keyed
  // "COLOSSEUM" when asked.
  void WriteStages(const std::vector<std::vector<uint8_t>>& files, bool colosseum = false) {
    qv::test::FnmPlan plan;
    qv::test::FnmTable table{"STAGE", {}};
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string name = "stage/s" + std::to_string(i) + ".cat";
      ASSERT_TRUE(qv::test::WriteBytes(data + "/" + name, files[i]));
      const bool colo = colosseum && i + 1 == files.size();
      table.entries.push_back({colo ? "COLOSSEUM" : "S" + std::to_string(i), "", "", "n", name, 0, {}});
    }
    plan.tables = {table};
    const std::vector<uint8_t> fnm = qv::test::BuildFnm(plan);
    ASSERT_TRUE(FileDbParse(fnm.data(), fnm.size(), nullptr));
  }

  // Loads stage n through the queue and reads it; the read's answer goes
  // to *fault when given.
  void LoadAndRead(int n, const char** fault = nullptr) {
    ASSERT_TRUE(scene.LoadSceneCatByIndex(n));
    EXPECT_EQ(std::string(scene.GetPath()), data + "/stage/s" + std::to_string(n) + ".cat");
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    ASSERT_TRUE(IsCatSlotLoaded(scene.GetSlot()));
    const char* answer = scene.ReadSceneSettings();
    if (fault != nullptr) *fault = answer;
  }

  qv::test::TempFolder folder;
  std::string data;
  SceneCat scene;
};

}  // namespace

TEST_F(SceneCatTest, HeadersReachTheGameStateAndTheLayoutDataFollowsThem) {
  const std::vector<uint8_t> layout = Bytes("layout bytes");
  StageHeaderPlan kind2;  // no text: the field name follows the two numbers
  kind2.number = 7;
  kind2.kind = 2;
  kind2.name = "forest";
  kind2.fieldNumber = 12;
  kind2.value = 5;
  kind2.layout = layout;
  StageHeaderPlan kind3 = kind2;
  kind3.kind = 3;
  kind3.text = std::string(19, 'v');
  StageHeaderPlan plain = kind2;  // no "Ver.": version 0, first string is the name
  plain.version = false;
  plain.name = std::string(31, 'f');
  const uint32_t forest = HashName("forest");
  // The record the game state holds after each stage: a header without
  // text leaves the text as it was (empty after the reset).
  const struct {
    StageHeaderPlan plan;
    StageHeaderState state;
  } cases[] = {
      {kind2, {7, 2, "", forest, 12, 5}},
      {kind3, {7, 3, "vvvvvvvvvvvvvvvvvvv", forest, 12, 5}},
      {plain, {0, 0, "", HashName(std::string(31, 'f').c_str()), 12, 5}},
  };
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::vector<uint8_t>> fields;
  for (const auto& c : cases) fields.push_back(qv::test::BuildStageHeader(c.plan));
  for (const auto& f : fields) files.push_back(StageFile(&f));
  WriteStages(files);
  qv::test::QueueRig rig;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ResetStageHeaderState();
    CatObjectFakes().Reset();
    const char* fault = "not read";
    LoadAndRead(static_cast<int>(i), &fault);
    EXPECT_EQ(fault, nullptr);
    ExpectStageState(cases[i].state);
    EXPECT_EQ(CatObjectFakes().builds, 1);
    EXPECT_EQ(CatObjectFakes().built[0], 1);
    ASSERT_NE(scene.GetFieldData(), nullptr);
    EXPECT_EQ(Text(scene.GetFieldData(), scene.GetFieldDataSize()), "layout bytes");
    ASSERT_NE(scene.GetObjectData(), nullptr);
    EXPECT_EQ(Text(scene.GetObjectData(), 7), "objects");
    EXPECT_EQ(Text(scene.GetEnemyData(), 7), "enemies");
    EXPECT_EQ(Text(scene.GetEventData(), 6), "events");
    scene.Release();
    ASSERT_TRUE(scene.Init());
    EXPECT_EQ(scene.GetFieldData(), nullptr);
  }
}

TEST_F(SceneCatTest, ABadHeaderOrNoFieldHandsNothingOverAndLeavesTheFieldDataNull) {
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::string> names;
  for (const auto& h : qv::test::CraftedStageHeaders()) {
    if (h.accepted) continue;
    files.push_back(StageFile(&h.bytes));
    names.push_back(h.name);
  }
  files.push_back(StageFile(nullptr));
  names.push_back("no FIELD entry");
  WriteStages(files);
  qv::test::QueueRig rig;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // A record the stage file must leave alone.
    ResetStageHeaderState();
    SetStageDataVersion(99);
    SetStageHeaderText("before");
    SetStageFieldNumber(77);
    // The answer says why the stage has no field to load.
    const char* fault = nullptr;
    LoadAndRead(static_cast<int>(i), &fault);
    ASSERT_NE(fault, nullptr);
    EXPECT_GT(std::string(fault).size(), 0u);
    if (i + 1 == files.size()) {
      EXPECT_STREQ(fault, "it has no \"FIELD\" entry");
    }
    ExpectStageState({99, 0, "before", 0, 77, 0});
    EXPECT_EQ(scene.GetFieldData(), nullptr);
    // The other layout data is kept all the same.
    ASSERT_NE(scene.GetObjectData(), nullptr);
    EXPECT_EQ(Text(scene.GetObjectData(), 7), "objects");
    scene.Release();
    ASSERT_TRUE(scene.Init());
  }
}

TEST_F(SceneCatTest, TheLayoutEntriesKeepTheirSizesAndAMissingOneIsNullAndZero) {
  const std::vector<uint8_t> forty(40, 0x5a);
  // Sizes of "OBJECT", "ENEMY" and "EVENT"; -1 for an entry the file lacks.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    int sizes[3];
  } cases[] = {
      {"all three", {{"OBJECT", Bytes("objects")}, {"ENEMY", Bytes("ab")}, {"EVENT", forty}}, {7, 2, 40}},
      {"no event", {{"OBJECT", Bytes("objects")}, {"ENEMY", Bytes("ab")}}, {7, 2, -1}},
      {"none of them", {{"FIELD", Bytes("no header")}}, {-1, -1, -1}},
  };
  std::vector<std::vector<uint8_t>> files;
  for (const auto& c : cases) files.push_back(StageFileOf(c.entries));
  WriteStages(files);
  qv::test::QueueRig rig;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    LoadAndRead(static_cast<int>(i));
    const std::pair<const uint8_t*, size_t> got[3] = {{scene.GetObjectData(), scene.GetObjectDataSize()},
                                                      {scene.GetEnemyData(), scene.GetEnemyDataSize()},
                                                      {scene.GetEventData(), scene.GetEventDataSize()}};
    for (int e = 0; e < 3; ++e) {
      SCOPED_TRACE(e);
      if (cases[i].sizes[e] < 0) {
        EXPECT_EQ(got[e].first, nullptr);
        EXPECT_EQ(got[e].second, 0u);
      } else {
        EXPECT_NE(got[e].first, nullptr);
        EXPECT_EQ(got[e].second, static_cast<size_t>(cases[i].sizes[e]));
      }
    }
    scene.Release();
    ASSERT_TRUE(scene.Init());
    EXPECT_EQ(scene.GetEventData(), nullptr);
    EXPECT_EQ(scene.GetEventDataSize(), 0u);
  }
}

TEST_F(SceneCatTest, AnIndexPastTheTableQueuesNothingAndTheColosseumIsFoundByKey) {
  StageHeaderPlan plan;
  const std::vector<uint8_t> field = qv::test::BuildStageHeader(plan);
  WriteStages({StageFile(&field), StageFile(&field)}, true);
  qv::test::QueueRig rig;
  for (int n : {2, 3, 100, -1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(scene.LoadSceneCatByIndex(n));
    EXPECT_EQ(scene.GetPath(), nullptr) << "no file was queued";
    EXPECT_TRUE(IsLoaderIdle());
    EXPECT_EQ(LoadQueueRecord(0)->procedure, nullptr);
  }
  ASSERT_TRUE(scene.LoadSceneCatByName());
  ASSERT_GE(qv::test::StepUntilIdle(), 0);
  EXPECT_EQ(scene.GetSlot()->fileHash, HashName((data + "/stage/s1.cat").c_str()));
  EXPECT_EQ(std::string(scene.GetPath()), data + "/stage/s1.cat");
  // A later request that finds no file names none.
  EXPECT_FALSE(scene.LoadSceneCatByIndex(5));
  EXPECT_EQ(scene.GetPath(), nullptr);
  scene.Release();
  // The area's buffers are given back; the slot is empty again.
  GameMemArea* area = GetGameMem()->FindArea("SCENE_MEM");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(AreaKindFreeSpace(area, kMemKindGeneral), 0);
  ASSERT_TRUE(scene.Init());
  EXPECT_FALSE(IsCatSlotLoaded(scene.GetSlot()));
}

TEST(StageHeaderTest, CraftedHeadersAreTakenOrRefusedAndLimitsHoldExactly) {
  for (const auto& h : qv::test::CraftedStageHeaders()) {
    SCOPED_TRACE(h.name);
    StageHeader out;
    EXPECT_EQ(ReadStageHeader(h.bytes.data(), h.bytes.size(), &out) == nullptr, h.accepted);
    if (h.accepted) {
      EXPECT_EQ(out.bytes, h.bytes.size());
    }
  }
  // At the limits: a 31-byte name and a 19-character text are taken.
  StageHeaderPlan plan;
  plan.kind = 3;
  plan.text = std::string(19, 't');
  plan.name = std::string(31, 'n');
  const std::vector<uint8_t> bytes = qv::test::BuildStageHeader(plan);
  StageHeader out;
  ASSERT_EQ(ReadStageHeader(bytes.data(), bytes.size(), &out), nullptr);
  EXPECT_EQ(std::string(out.text), plan.text);
  EXPECT_EQ(std::string(out.fieldName), plan.name);
  EXPECT_EQ(out.bytes, bytes.size());
  // A first string that only starts like the marker is the field name.
  StageHeaderPlan near;
  near.version = false;
  near.name = "Ver.x";
  const std::vector<uint8_t> near_bytes = qv::test::BuildStageHeader(near);
  ASSERT_EQ(ReadStageHeader(near_bytes.data(), near_bytes.size(), &out), nullptr);
  EXPECT_FALSE(out.hasVersion);
  EXPECT_EQ(std::string(out.fieldName), "Ver.x");
}
