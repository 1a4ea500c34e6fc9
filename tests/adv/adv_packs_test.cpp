// The scenario packs of the story-scene player: the three packs of a
// scenario kind found through the file-name database and loaded by the
// load queue from files of our own, their binding, the scene start by
// name and by index, and the portraits' clip switch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/story_packs.h"
#include "assets/cat_asset.h"
#include "assets/csv_table.h"
#include "assets/fake_loading_screen.h"
#include "assets/file_name_db.h"
#include "assets/load_helpers.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "support/adv_ui_writer.h"
#include "support/fnm_writer.h"
#include "support/scenario_rig.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/system_settings.h"

namespace {

using qv::test::ScenarioPackPlan;
using qv::test::ScenarioPacks;

constexpr const char* kLabels[] = {"ADV_SCRIPT", "LIPSYNC_MP", "SCRIPT_CSV"};

// A data folder whose file-name database lists the packs published, the
// load queue on the job pool and a player of the test's own.
class PackRig {
 public:
  PackRig() {
    data_ = folder_ / "data";
    mkdir(data_.c_str(), 0755);
    const std::string ini = folder_ / "ApplicationConfig.ini";
    std::ofstream(ini) << "[database]\npath=" << data_ << "\n";
    ReadSettingsFrom(ini.c_str(), nullptr);
    FileDbInit();
    LoaderFakes().Reset();
    EXPECT_TRUE(InitMemoryArena());
    ResetSessionState();
    SetVoiceLanguage(1);
  }
  ~PackRig() {
    player->Release();
    FileDbTerm();
    ReadSettingsFrom("/nonexistent/ApplicationConfig.ini", nullptr);
    ResetSessionState();
    SetVoiceLanguage(1);
    SetSceneDrawsCrossFade(false);
  }

  // Writes the packs (broken first by `edit`, when given) and lists them.
  void Publish(const ScenarioPackPlan& plan, void (*edit)(ScenarioPacks*) = nullptr) {
    ScenarioPacks packs = qv::test::BuildScenarioPacks(plan);
    if (edit != nullptr) edit(&packs);
    ASSERT_TRUE(qv::test::WriteScenarioPacks(data_, packs));
    qv::test::FnmPlan fnm;
    fnm.tables = packs.tables;
    // The widget set's packages, which LoadPacks queues last.
    fnm.tables.emplace_back();
    ASSERT_TRUE(qv::test::WriteAdvUiPackages(data_, &fnm.tables.back()));
    const std::vector<uint8_t> bytes = qv::test::BuildFnm(fnm);
    ASSERT_TRUE(FileDbParse(bytes.data(), bytes.size(), nullptr));
  }

  // Reset, the packs of the kind queued and loaded, then bound.
  bool LoadAndBind(int kind) {
    player->Reset();
    const bool loaded = player->LoadPacks(kind);
    EXPECT_GE(qv::test::StepUntilIdle(), 0);
    player->BindPacks();
    return loaded;
  }

  static int Queued() {
    int n = 0;
    while (n < kLoadQueueSize && LoadQueueRecord(n)->procedure != nullptr) ++n;
    return n;
  }

  std::unique_ptr<AdvPlayer> player = std::make_unique<AdvPlayer>();

 private:
  qv::test::TempFolder folder_;
  std::string data_;
  qv::test::QueueRig queue_;
};

bool EndsWith(const char* text, const std::string& end) {
  const std::string s = text;
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Each kind's three packs by their names (the lip-sync pack by the voice
// language) into their labelled slots and areas, then the widget set's
// package into its slot, loaded by the queue;
// kind 2 alone puts the widget set in news mode, before its layout.
TEST(AdvPacksTest, LoadPacksQueuesTheThreePacksOfTheKind) {
  PackRig rig;
  for (int kind = 0; kind < 8; ++kind) ASSERT_NO_FATAL_FAILURE(rig.Publish(qv::test::StoryPackPlan(kind)));
  AdvPlayer& p = *rig.player;
  for (int kind = 0; kind < 8; ++kind) {
    for (int language : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", voice language " << language);
      SetVoiceLanguage(language);
      p.Reset();
      ASSERT_TRUE(p.LoadPacks(kind));
      ASSERT_EQ(PackRig::Queued(), 5);
      const std::string files[] = {"scenario/script_" + std::to_string(kind) + ".cat",
                                   language == 0 ? "scenario/lipsync_en.cat" : "scenario/lipsync.cat",
                                   "scenario/csv.cat"};
      const char* areas[] = {"adv_script", "lipsync_mp", "script_csv"};
      for (int i = 0; i < 3; ++i) {
        const LoadRequest* r = LoadQueueRecord(i);
        EXPECT_TRUE(EndsWith(static_cast<const FileNameEntry*>(r->arg0)->path, files[i])) << files[i];
        EXPECT_EQ(r->arg1, p.packs.FindSlot(kLabels[i])) << kLabels[i];
        EXPECT_EQ(reinterpret_cast<GameMemArea*>(r->arg2), GetGameMem()->FindArea(areas[i])) << areas[i];
      }
      const LoadRequest* ui = LoadQueueRecord(3);
      EXPECT_TRUE(EndsWith(static_cast<const FileNameEntry*>(ui->arg0)->path, "ui/adv.cat"));
      EXPECT_EQ(ui->arg1, p.widgets.GetCatSlot());
      EXPECT_EQ(reinterpret_cast<GameMemArea*>(ui->arg2), GetGameMem()->FindArea("adv_ui"));
      // The effect bank's own package after the widget set's.
      const LoadRequest* effects = LoadQueueRecord(4);
      EXPECT_TRUE(EndsWith(static_cast<const FileNameEntry*>(effects->arg0)->path, "ui/adveff.cat"));
      EXPECT_EQ(effects->arg1, p.widgets.GetEffectBank().GetCatSlot());
      EXPECT_EQ(reinterpret_cast<GameMemArea*>(effects->arg2), GetGameMem()->FindArea("adveff_ui"));
      ASSERT_GE(qv::test::StepUntilIdle(), 0);
      for (const char* label : kLabels) EXPECT_TRUE(IsCatSlotLoaded(p.packs.FindSlot(label))) << label;
      EXPECT_TRUE(IsCatSlotLoaded(p.widgets.GetEffectBank().GetCatSlot()));
      EXPECT_EQ(p.scenario_kind, kind);
      EXPECT_EQ(p.news_mode, kind == 2);
      EXPECT_EQ(p.widgets.IsNewsMode(), kind == 2);
      EXPECT_EQ(p.widgets.WasLoadedForNews(), kind == 2) << "news mode before the layout";
      p.Release();
    }
  }
}

// The first pack the database lacks ends LoadPacks with false and nothing
// queued after it; a kind outside 0..7 has no script pack.
TEST(AdvPacksTest, AMissingPackStopsTheLoads) {
  struct Case {
    const char* what;
    int kind;
    int language;
    bool scripts, lipsync, lipsync_en, csv;
    int queued;
  };
  const Case cases[] = {
      {"no script pack", 0, 1, false, true, true, true, 0},
      {"no lip-sync pack", 0, 1, true, false, true, true, 1},
      {"no English lip-sync pack", 0, 0, true, true, false, true, 1},
      {"no CSV pack, news kind", 2, 1, true, true, true, false, 2},
      {"kind 8", 8, 1, true, true, true, true, 0},
      {"kind -1", -1, 1, true, true, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackRig rig;
    ScenarioPackPlan plan = qv::test::StoryPackPlan(c.kind >= 0 && c.kind < 8 ? c.kind : 0);
    plan.list_scripts = c.scripts;
    plan.list_lipsync = c.lipsync;
    plan.list_lipsync_en = c.lipsync_en;
    plan.list_csv = c.csv;
    ASSERT_NO_FATAL_FAILURE(rig.Publish(plan));
    SetVoiceLanguage(c.language);
    AdvPlayer& p = *rig.player;
    p.Reset();
    EXPECT_FALSE(p.LoadPacks(c.kind));
    EXPECT_EQ(PackRig::Queued(), c.queued);
    EXPECT_FALSE(p.news_mode);
    EXPECT_FALSE(p.widgets.IsNewsMode());
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
  }
}

// 38 CSV tables: all parsed, the first 37 bound in pack order; the
// scripts' block of 164528 bytes, 16-aligned, in "adv_script_mem", holding
// the ten slots' work areas; every script entry listed with its size and
// name; the lip-sync entries indexed by voice.
TEST(AdvPacksTest, BindPacksBindsTablesScriptsAndLipSync) {
  PackRig rig;
  const ScenarioPackPlan plan = qv::test::StoryPackPlan();
  ASSERT_NO_FATAL_FAILURE(rig.Publish(plan));
  AdvPlayer& p = *rig.player;
  ASSERT_TRUE(rig.LoadAndBind(0));

  ASSERT_EQ(p.csv_count, qv::test::kStoryCsvTables);
  for (int i = 0; i < qv::test::kStoryCsvTables; ++i) {
    SCOPED_TRACE(i);
    const CCsvTable& t = p.csv_tables[i];
    ASSERT_GT(t.GetRowCount(), 0) << "parsed";
    const CsvCell cell = t.GetCell(0, 0);
    if (i > 2) {
      EXPECT_EQ(std::string(cell.text, cell.length), qv::test::FirstCellOf(i));
    }
    if (i < kAdvBoundTables) {
      EXPECT_EQ(p.tables[i], &p.csv_tables[i]);
    }
  }
  EXPECT_EQ(p.FindCsvRow(8, "bg2", 3, nullptr, 0), 1) << "the bound tables answer lookups";

  GameMemArea* area = GetGameMem()->FindArea("adv_script_mem");
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->kind1.reserved, kAdvScriptMemBytes);
  const auto* block = static_cast<const char*>(area->kind1.info.block);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  ASSERT_EQ(p.script.GetSlotCount(), CScript::kSlots);
  for (int i = 0; i < CScript::kSlots; ++i) {
    const ScriptSlot* s = p.script.GetSlot(i);
    EXPECT_EQ(s->work_bytes, CScript::kSlotBytes);
    EXPECT_GE(s->work, block) << i;
    EXPECT_LE(s->work + s->work_bytes, block + kAdvScriptMemBytes) << i;
  }

  ASSERT_EQ(p.script_count, 3);
  ASSERT_EQ(p.GetScriptCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string& text = plan.scripts[i].second;
    EXPECT_STREQ(p.script_names[i], (plan.scripts[i].first + ".TXT").c_str());
    ASSERT_EQ(p.script_sizes[i], text.size());
    EXPECT_EQ(std::string(p.script_data[i], p.script_sizes[i]), text);
  }
  EXPECT_EQ(p.script_kind, 0);
  EXPECT_EQ(p.FindScript("adv102"), 1);

  ASSERT_EQ(p.lipsync_table, &p.lipsync_names);
  const LipSyncEntry v2 = p.lipsync_table->Find("v002");
  ASSERT_NE(v2.data, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(v2.data, v2.data + v2.size), plan.lipsync[1].second);

  // Release lets go of the tables, the script list and the lip-sync names.
  p.Release();
  for (const CCsvTable* t : p.tables) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(p.GetScriptCount(), 0);
  EXPECT_EQ(p.script_data, nullptr);
  EXPECT_EQ(p.lipsync_names.Find("v002").data, nullptr);
}

// A pack that is missing or that the loader refused binds nothing: no
// table answers a lookup, no script starts and the scene ends at its
// first update.
TEST(AdvPacksTest, AMissingOrRefusedPackBindsNothing) {
  struct Case {
    const char* what;
    bool csv_listed;
    void (*edit)(ScenarioPacks*);
    bool tables, scripts;
  };
  const Case cases[] = {
      {"no CSV pack", false, nullptr, false, true},
      {"a CSV pack cut short", true, [](ScenarioPacks* s) { s->files[3].bytes.resize(20); }, false, true},
      {"a script pack whose group lies past its end", true,
       [](ScenarioPacks* s) {
         // The group's size field (12 + 4 N) grown past the file.
         auto& bytes = s->files[0].bytes;
         const uint32_t grown = 0x100000;
         std::memcpy(bytes.data() + 16, &grown, 4);
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackRig rig;
    ScenarioPackPlan plan = qv::test::StoryPackPlan();
    plan.list_csv = c.csv_listed;
    ASSERT_NO_FATAL_FAILURE(rig.Publish(plan, c.edit));
    AdvPlayer& p = *rig.player;
    testing::internal::CaptureStderr();
    rig.LoadAndBind(0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.csv_count > 0, c.tables);
    EXPECT_EQ(p.tables[0] != nullptr, c.tables);
    EXPECT_EQ(p.GetScriptCount() > 0, c.scripts);
    if (!c.tables) {
      for (const CCsvTable* t : p.tables) EXPECT_EQ(t, nullptr);
      EXPECT_EQ(p.FindCsvRow(8, "bg1", 3, nullptr, 0), -1);
      EXPECT_EQ(p.LookupCsvInt(4, 1, 0), -1);
      EXPECT_EQ(p.FindColourRow("t11"), -1);
    }
    if (!c.scripts) {
      p.StartSceneByIndex(0, false);
      EXPECT_EQ(p.StartSceneByName("adv101", false, false), 0);
      EXPECT_TRUE(p.IsScriptEnded());
      EXPECT_EQ(p.Update(), kAdvScriptEnded);
    }
  }
}

// By name: the scene's flag set to 1 (also on a replay), read tracking
// on, the seek pass run, the script's index back. By index: modulo the
// count, no flag, no read tracking. With no scripts nothing starts.
TEST(AdvPacksTest, ScenesStartByNameOrByIndex) {
  qv::test::ScenarioPlan scenario;
  for (const char* name : {"adv101", "adv102", "adv308"}) scenario.flags.push_back({0, 1, name});
  const qv::test::InstalledScenario installed(scenario);
  PackRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Publish(qv::test::StoryPackPlan()));
  AdvPlayer& p = *rig.player;
  ASSERT_TRUE(rig.LoadAndBind(0));

  for (int play = 0; play < 2; ++play) {
    SCOPED_TRACE(play == 0 ? "first play" : "replay");
    SetFlagValue("adv102", play == 0 ? 0 : 1);
    p.read_tracking = false;
    EXPECT_EQ(p.StartSceneByName("adv102", true, true), 1);
    EXPECT_EQ(GetFlagValue("adv102"), 1);
    EXPECT_TRUE(p.read_tracking);
    EXPECT_TRUE(p.fade_at_end);
    EXPECT_TRUE(p.start_hold);
    EXPECT_EQ(p.scene_index, 1);
    EXPECT_STREQ(p.scene_name, "adv102");
    EXPECT_EQ(p.CountSeekPortraits(), 2);
    EXPECT_EQ(p.CountSeekMobs(), 1);
    EXPECT_FALSE(p.IsScriptEnded());
  }

  struct Case {
    int index;
    int scene;
    const char* name;
  };
  const Case cases[] = {{0, 0, "adv101"}, {2, 2, "adv308"}, {4, 1, "adv102"}, {6, 0, "adv101"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    for (const char* name : {"adv101", "adv102", "adv308"}) SetFlagValue(name, 0);
    p.read_tracking = true;
    p.StartSceneByIndex(c.index, false);
    EXPECT_EQ(p.scene_index, c.scene);
    EXPECT_EQ(p.script_index, c.scene);
    EXPECT_STREQ(p.scene_name, c.name);
    EXPECT_FALSE(p.read_tracking);
    EXPECT_FALSE(p.fade_at_end);
    EXPECT_EQ(GetFlagValue(c.name), 0) << "no flag";
  }
  EXPECT_EQ(p.CountSeekPortraits(), 12) << "adv101's seek pass";
  EXPECT_EQ(p.CountSeekMobs(), 3);
  EXPECT_EQ(p.CountSeekBackgrounds(), 2);
}

// The seven scenes whose portraits are built without clips; every other
// scene's portraits read theirs, and each portrait is told when loaded.
TEST(AdvPacksTest, PortraitsUseClipsButInSevenScenes) {
  struct Case {
    const char* scene;
    bool clips;
  };
  const Case cases[] = {{"adv306", false},   {"adv306_2", false}, {"adv308", false},   {"adv308_2", false},
                        {"adv308_3", false}, {"adv308_4", false}, {"adv308_5", false}, {"adv307", true},
                        {"adv306_3", true},  {"ADV306", true},    {"adv30", true},     {"", true}};
  ASSERT_TRUE(InitMemoryArena());
  AdvPlayer p;
  p.Reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    std::strcpy(p.scene_name, c.scene);
    EXPECT_EQ(p.PortraitsUseClips(), c.clips);
    p.ReleaseSceneAssets();
    p.portrait_seeks[0] = {0, 1, 1, 0, true};
    ASSERT_EQ(p.CountPortraits(), 1);
    p.LoadPortrait(0);
    EXPECT_EQ(p.portraits[0].GetLoadClips(), c.clips);
  }
  p.Release();
  SetSceneDrawsCrossFade(false);
}

}  // namespace
