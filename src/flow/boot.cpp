#include "flow/boot.h"

#include <cstdio>
#include <string>

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/file_name_load.h"
#include "assets/load_queue.h"
#include "assets/subtitle_table.h"
#include "assets/text_table.h"
#include "chara/data/chara_tables.h"
#include "flow/act_cat.h"
#include "flow/flow_scenes.h"
#include "flow/loader_task.h"
#include "game/game_state.h"
#include "game/progress.h"
#include "game/save/save_requests.h"
#include "game/save/save_system.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/shader_package.h"
#include "graphics/text/font.h"
#include "input/input_settings.h"
#include "sound/settings_apply.h"
#include "sound/sound_front.h"
#include "sound/voice/voice.h"
#include "system/achievements.h"
#include "system/files/app_paths.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/pointer_rects_load.h"

namespace {

enum BootStepNumber : uint32_t {
  kStartFonts = 0,
  kStartFileNames = 1,
  kWaitFileNames = 2,
  kLoadFontPackage = 3,
  kSetUpFont = 4,
  kLoadBootstrap = 5,
  kInstallBootstrap = 6,
  kLoadCommonUi = 7,
  kBindCommonUi = 8,
  kStartLoads = 9,
  kWaitLoads = 10,
  kWaitBanks = 11,
  kStartAchievements = 12,
  kWaitAchievements = 13,
  kSpare14 = 14,
  kSpare15 = 15,
  kStartBootScene = 16,
  kWaitBootScene = 17,
  kFinish = 18,
  kStopped = 99,
};

constexpr int kFontSlots = 3;
constexpr const char* kFontArea = "mainfont";
constexpr const char* kFontLabel = "FONT";
// Five seconds in 60 Hz frames: a store that never answers must not hold
// the game at a black screen.
constexpr float kAchievementWaitFrames = 300.0f;

struct BankLoad {
  const char* name;
  bool listed;
};

struct BootState {
  bool done = false;
  bool waiting = false;  // this step started load children and waits for them
  float achievement_wait = 0.0f;
  uint32_t step = 0;
  BankLoad banks[4] = {{"BGM", false}, {"SYSTEM", false}, {"SYS_VOICE", false}, {"SYS_VOICEen", false}};
  std::string failure;
};

BootState g_boot;
CCatAsset g_font_cat;

void Note(const std::string& text) { std::fprintf(stderr, "quorvale: %s\n", text.c_str()); }

// The file a table and key name, for messages: '"T" / "K" (path)'.
std::string DescribeFile(const char* table, const char* key) {
  std::string text = std::string("\"") + table + "\" / \"" + key + "\"";
  if (const FileNameEntry* entry = FindFilePath(table, key, nullptr, nullptr, 0)) {
    text += std::string(" (") + entry->path + ")";
  } else {
    const std::string dropped = FileDbDropNote(table, key, nullptr, nullptr);
    text += " (" + (dropped.empty() ? std::string("not in the file-name files") : dropped) + ")";
  }
  return text;
}

// "WHAT did not load", with the fault the package's load met when known.
std::string NotLoaded(const char* what, const CatAssetInfo* slot) {
  std::string text = std::string(what) + " did not load";
  if (const char* why = GetCatLoadError(slot)) text += std::string(": ") + why;
  return text;
}

// Without this file the game cannot run: the reason goes to stderr and to
// the shell's error box, and the game quits.
// The step is kept beside the task's work value: the boot's tests and
// diagnostics read it after the task has ended.
void SetStep(CTask* task, uint32_t step) {
  g_boot.step = step;
  TaskSetParam(task, step);
}

// The box gets the whole text; stderr has its first line now and the whole
// of it when the box is shown.
void StopWith(CTask* task, const std::string& first_line, const std::string& rest) {
  Note(first_line);
  g_boot.failure = first_line + "\n" + rest;
  SetQuitRequested(true);
  SetStep(task, kStopped);
}

// A failure of the data: with where the data was looked for and how to
// point the program at the game's data.
void Stop(CTask* task, const std::string& what) {
  StopWith(task, "the game data cannot be loaded: " + what, DataFolderAdvice());
}

// Whether a step that started load children is still waiting for their
// one signal. A step that started none goes on at once.
bool StillWaiting(CTask* task) {
  if (g_boot.waiting && TaskGetSignal(task) == 0) return true;
  TaskClearSignal(task);
  g_boot.waiting = false;
  return false;
}

CatAssetInfo* FontSlot() { return g_font_cat.GetSlotCount() > 0 ? g_font_cat.FindSlot(kFontLabel) : nullptr; }

bool CheckFileNames(CTask* task) {
  const FileNamesOutcome outcome = GetFileNamesOutcome();
  if (outcome.failed_path != nullptr) {
    Stop(task,
         std::string("the file-name file ") + outcome.failed_path + " is broken: " + outcome.failed_why);
    return false;
  }
  if (outcome.parsed == 0) {
    Stop(task,
         "no file list in " + AbsoluteDataFolder() + "/Fnames (the folder holding the game's *.fnm files)");
    return false;
  }
  return true;
}

bool QueueFontPackage(CTask* task) {
  // The package is the program's own, not the data's: the advice about the
  // data folder would send the player the wrong way.
  if (std::string why; !LoadInitShaderCat(&why)) {
    StopWith(task, "the program's " + why, "Build the program again: the build writes its shader package.");
    return false;
  }
  const FileNameEntry* entry = FindFilePath("BOOTSTRAP", kFontLabel, nullptr, nullptr, 0);
  CGameMem* mem = GetGameMem();
  if (mem->FindArea(kFontArea) == nullptr) mem->AddArea(kFontArea);
  CatAssetInfo* slot = FontSlot();
  if (entry == nullptr || slot == nullptr) {
    Stop(task, DescribeFile("BOOTSTRAP", kFontLabel) + ": the font package is not listed");
    return false;
  }
  RequestCatLoad(entry, slot, mem->FindArea(kFontArea), nullptr);
  return true;
}

// Step 9's five loads, as children of the boot; the texts and the scenario
// are needed, the rest is noted when missing.
void StartBootLoads(CTask* task) {
  bool started = LoadGameText(task);
  started = LoadSubtitleText(task) || started;
  started = LoadPointerRects(task) || started;
  started = LoadScenarioTable(task) || started;
  started = LoadSoundGlobals(task) || started;
  g_boot.waiting = started;
}

bool CheckBootLoads(CTask* task) {
  if (const char* why = GameTextError()) {
    Stop(task, DescribeFile("TEXT", "GAME") + ": the game texts " +
                   (IsGameTextLoaded() ? "cannot be read: " : "did not load: ") + why);
    return false;
  }
  if (const char* why = ScenarioTableError()) {
    Stop(task, DescribeFile("SCENARIO", "TABLE") + ": the scenario tables " +
                   (IsScenarioTableLoaded() ? "cannot be read: " : "did not load: ") + why);
    return false;
  }
  if (!AreSoundGlobalsLoaded()) {
    Note(DescribeFile("SOUND", "ACF") + ": the sound settings did not load; the game plays no sound");
  }
  return true;
}

void StartSound() {
  if (!AreSoundGlobalsLoaded()) return;
  const std::string fault = StartSoundEngine();
  if (!fault.empty()) Note(DescribeFile("SOUND", "ACF") + ": " + fault + "; the game plays no sound");
}

void StartBankLoads(CTask* task) {
  bool started = false;
  for (BankLoad& bank : g_boot.banks) {
    bank.listed = LoadSoundBankByName(task, bank.name, nullptr) >= 0;
    started = started || bank.listed;
  }
  g_boot.waiting = started;
}

void PrepareBanks() {
  for (const BankLoad& bank : g_boot.banks) {
    const int prepared = PrepareSoundBankByName(bank.name);
    if (prepared >= 0) continue;
    const char* why = !bank.listed                    ? "is not in the file-name files"
                      : prepared == kSoundBankRefused ? "is damaged (the sound engine refuses it)"
                                                      : "did not load";
    Note(std::string("the sound bank \"") + bank.name + "\" " + why + "; its sounds will not play");
  }
}

}  // namespace

// The boot scene's end: the stored (or fresh) settings into the sound
// engine and the input system, then keyboard or pad play, by whether a pad
// is connected now. The input layer sits below the save requests, so the
// device switch's own system-file write is asked for here: a changed
// device is written when the boot ends.
void BootSceneEnd(CTask*) {
  ApplySystemSettings();
  GetSysSaveRequest()->Prepare(kSysPartSettings);
  InitInputDeviceSwitch();
  GetSysSaveRequest()->StartIfChanged();
}

void BootStep(CTask* task) {
  if (g_boot.done) {
    TaskSignalParent(task, 1);
    TaskKill(task);
    return;
  }
  switch (TaskGetParam(task)) {
    case kStartFonts:
      g_boot = BootState{};
      g_font_cat.MakeBuff(kFontSlots);
      ClearTextPackTable();
      EnableFastLoading();
      SetStep(task, kStartFileNames);
      break;
    case kStartFileNames:
      // The file-name files are read in the second update pass.
      if (TaskCreate(task, &LoadFileNamesTask, nullptr) != nullptr) SetStep(task, kWaitFileNames);
      break;
    case kWaitFileNames:
      if (TaskGetSignal(task) == 0) break;
      TaskClearSignal(task);
      if (!CheckFileNames(task)) break;
      ResetStageState();
      SetStep(task, kLoadFontPackage);
      [[fallthrough]];
    case kLoadFontPackage:
      if (QueueFontPackage(task)) SetStep(task, kSetUpFont);
      break;
    case kSetUpFont: {
      if (!IsLoaderIdle()) break;
      const char* why = nullptr;
      if (!SetUpBootFont(FontSlot(), &why)) {
        const char* fault = GetCatLoadError(FontSlot());
        Stop(task, DescribeFile("BOOTSTRAP", kFontLabel) + ": " + why +
                       (fault != nullptr ? std::string(": ") + fault : std::string()));
        break;
      }
      if (GetCatData(FontSlot(), "BUTTON", 0, nullptr) == nullptr) {
        Note(DescribeFile("BOOTSTRAP", kFontLabel) + ": no \"BUTTON\" entry; texts show no button icons");
      }
      SetStep(task, kLoadBootstrap);
      [[fallthrough]];
    }
    case kLoadBootstrap:
      if (!LoadBootstrapCat()) {
        Stop(task, DescribeFile("BOOTSTRAP", "MAIN") + ": the resident package is not listed");
        break;
      }
      SetStep(task, kInstallBootstrap);
      [[fallthrough]];
    case kInstallBootstrap:
      if (!IsLoaderIdle()) break;
      if (!IsCatSlotLoaded(GetBootstrapSlot())) {
        Stop(task, DescribeFile("BOOTSTRAP", "MAIN") + ": " +
                       NotLoaded("the resident package", GetBootstrapSlot()));
        break;
      }
      InstallBootstrapTables();
      if (!LoadCommonAttackData()) {
        Note(DescribeFile("BOOTSTRAP", "MAIN") + ": \"COMMON_ATK\" is refused; there are no common attacks");
      }
      SetStep(task, kLoadCommonUi);
      [[fallthrough]];
    case kLoadCommonUi:
      if (!GetCommonUi()->Load()) {
        Stop(task, DescribeFile("UI", "COMMON") + ": the interface package is not listed");
        break;
      }
      SetStep(task, kBindCommonUi);
      break;
    case kBindCommonUi:
      if (!IsLoaderIdle()) break;
      if (!IsCatSlotLoaded(GetCommonUi()->FindAsset())) {
        Stop(task, DescribeFile("UI", "COMMON") + ": " +
                       NotLoaded("the interface package", GetCommonUi()->FindAsset()));
        break;
      }
      GetCommonUi()->Bind();
      SetStep(task, kStartLoads);
      break;
    case kStartLoads:
      StartBootLoads(task);
      SetStep(task, kWaitLoads);
      break;
    case kWaitLoads:
      if (StillWaiting(task)) break;
      if (!CheckBootLoads(task)) break;
      StartSound();
      StartBankLoads(task);
      LoadScenarioData();
      ResetGameData(0);
      ApplySystemSettings();
      SetStep(task, kWaitBanks);
      break;
    case kWaitBanks:
      SetDrawEnabled(true);
      if (StillWaiting(task)) break;
      DisableFastLoading();
      RegisterTextTables();
      if (!RegisterSubtitleText())
        Note(DescribeFile("TEXT", "JIMAKU") + ": no subtitles; movies show no captions");
      if (const char* why = nullptr; !OnPointerRectsLoaded(task, &why)) {
        Note(DescribeFile("MENU", "RECT") + ": " + (why != nullptr ? std::string(why) + "; " : "") +
             "no pointer rectangles; the mouse cannot pick menu entries");
      }
      SelectSystemVoiceBank();
      PrepareBanks();
      GetFlowTasks().init_movies();
      InitSaveSystem();
      SetStep(task, kStartAchievements);
      break;
    case kStartAchievements:
      InitAchievementLayer();
      g_boot.achievement_wait = 0.0f;
      SetStep(task, kWaitAchievements);
      [[fallthrough]];
    case kWaitAchievements:
      if (!AreAchievementsReady()) {
        g_boot.achievement_wait += GetFrameTime60();
        if (g_boot.achievement_wait < kAchievementWaitFrames) break;
        Note("the achievements store did not answer within five seconds; achievements are not kept");
      }
      SetStep(task, kSpare14);
      [[fallthrough]];
    case kSpare14:
      SetStep(task, kSpare15);
      break;
    case kSpare15:
      SetStep(task, kStartBootScene);
      break;
    case kStartBootScene:
      if (CTask* scene = TaskCreate(task, nullptr, GetFlowTasks().boot_scene)) {
        TaskSetOnEnd(scene, &BootSceneEnd);
        SetStep(task, kWaitBootScene);
      }
      break;
    case kWaitBootScene:
      if (TaskGetSignal(task) == 0) break;
      TaskClearSignal(task);
      SetStep(task, kFinish);
      break;
    case kFinish:
      g_boot.done = true;
      break;
    default:
      break;
  }
}

const char* GetBootFailure() { return g_boot.failure.empty() ? nullptr : g_boot.failure.c_str(); }

void StopForMissingData(const char* what) {
  if (!g_boot.failure.empty()) return;
  const std::string first_line =
      std::string("the game data cannot be loaded: ") + (what != nullptr ? what : "?");
  Note(first_line);
  g_boot.failure = first_line + "\n" + DataFolderAdvice();
  SetQuitRequested(true);
}
uint32_t GetBootStepNumber() { return g_boot.step; }
void ResetBootState() { g_boot = BootState{}; }

// ----------------------------------------------------- resident packages

namespace {

constexpr const char* kBootstrapArea = "BOOTSTRAP";
constexpr const char* kBootstrapLabel = "BOOTSTRAP";
constexpr const char* kDlcDevelopLabel = "DLC_DEVELOP";
constexpr int kBootstrapSlots = 2;
constexpr int32_t kBootstrapGeneralBytes = 65536;
constexpr int32_t kBootstrapModelBytes = 32768;
constexpr int kEquipTables = 4;

CCatAsset g_bootstrap_cat;

}  // namespace

void ResetBootstrapCat() { g_bootstrap_cat.Init(); }

void CreateBootstrapMemory() {
  g_bootstrap_cat.MakeBuff(kBootstrapSlots);
  GetGameMem()->ReserveArea(kBootstrapArea, kMemKindGeneral, kBootstrapGeneralBytes, 16);
  GetGameMem()->ReserveArea(kBootstrapArea, kMemKindModel, kBootstrapModelBytes, 16);
}

bool LoadBootstrapCat() {
  const FileNameEntry* entry = FindFilePath(kBootstrapLabel, "MAIN", nullptr, nullptr, 0);
  CatAssetInfo* slot = GetBootstrapSlot();
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoad(entry, slot, GetGameMem()->FindArea(kBootstrapArea), nullptr);
}

void BuildBootstrapObjects() { g_bootstrap_cat.BuildAllCatObjects(); }

void ReleaseBootstrapCat() {
  // Common attack tables read from this package refer into it.
  const uint8_t* attack = GetCatData(GetBootstrapSlot(), "COMMON_ATK", 0, nullptr);
  if (attack != nullptr && GetCommonAttackEntry().data == attack) ReadCommonAttackTables(nullptr, 0);
  g_bootstrap_cat.Release();
  // Releasing by name would add the area when it was never made.
  if (GetGameMem()->FindAreaIndex(kBootstrapArea) >= 0) GetGameMem()->ReleaseArea(kBootstrapArea);
  // Only the tables this package installed: the act package's attack
  // tables may still be in use.
  ClearEquipmentTables();
}

CatAssetInfo* GetBootstrapSlot() {
  return g_bootstrap_cat.GetSlotCount() > 0 ? g_bootstrap_cat.FindSlot(kBootstrapLabel) : nullptr;
}

const uint8_t* GetGameStatusTable(int32_t* size) {
  int32_t bytes = 0;
  const uint8_t* table = GetCatData(GetBootstrapSlot(), "GAMESTATUS", 0, &bytes);
  if (size != nullptr) *size = table != nullptr ? bytes : 0;
  return table;
}

CatAssetInfo* GetDlcDevelopSlot(GameMemArea** area) {
  if (area != nullptr) *area = GetGameMem()->FindArea(kBootstrapArea);
  return g_bootstrap_cat.GetSlotCount() > 0 ? g_bootstrap_cat.FindSlot(kDlcDevelopLabel) : nullptr;
}

void InstallBootstrapTables() {
  BuildBootstrapObjects();
  int32_t size = 0;
  if (const uint8_t* status = GetGameStatusTable(&size)) LoadStatusRecords(status, size);
  CatAssetInfo* slot = GetBootstrapSlot();
  // A refused entry (the installer logs why) installs nothing.
  bool (*const kEquip[kEquipTables])(const uint8_t*, int32_t) = {&InstallCostumeTable, &InstallWeaponTable,
                                                                 &InstallHairTable, &InstallAccessoryTable};
  for (int n = 0; n < kEquipTables; ++n) {
    const uint8_t* table = GetCatData(slot, "EQUIP_PARAM", n, &size);
    if (table != nullptr) kEquip[n](table, size);
  }
  if (const uint8_t* levels = GetCatData(slot, "CHARA_PARAM", 0, &size)) InstallLevelTables(levels, size);
}

namespace {

constexpr int kWidthTableHeader = 5;
constexpr int kFontBlendMode = 11;

// Characters of a list that take one byte (the others are two-byte
// characters, a lead byte and its partner).
int CountNarrowCharacters(const uint8_t* list, int32_t length) {
  int narrow = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int b = list[i];
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (lead && i + 1 < length) {
      ++i;
    } else {
      ++narrow;
    }
  }
  return narrow;
}

}  // namespace

bool SetUpBootFont(CatAssetInfo* slot, const char** why) {
  const char* reason = nullptr;
  int32_t tex_size = 0, filter_size = 0, width_size = 0, button_size = 0;
  const uint8_t* tex = GetCatData(slot, "TEX", 0, &tex_size);
  const uint8_t* filter = GetCatData(slot, "FILTER", 0, &filter_size);
  const uint8_t* width = GetCatData(slot, "WIDTH", 0, &width_size);
  if (slot == nullptr || !IsCatSlotLoaded(slot)) {
    reason = "the font package did not load (missing, cut short or damaged)";
  } else if (tex == nullptr || filter == nullptr || width == nullptr) {
    reason = "the font package lacks its \"TEX\", \"FILTER\" or \"WIDTH\" entry";
  } else if (width_size < kWidthTableHeader + CountNarrowCharacters(filter, filter_size)) {
    reason = "the font's \"WIDTH\" table is shorter than its \"FILTER\" list needs";
  } else if (!LoadFontTexture(tex, static_cast<uint32_t>(tex_size), 0)) {
    reason = "the font's \"TEX\" texture cannot be read";
  } else if (!BuildFontTable(filter, filter_size, width, 0, kFontBlendMode)) {
    reason = "the font's \"FILTER\" list cannot be read";
  }
  if (why != nullptr) *why = reason;
  if (reason != nullptr) return false;
  // Without its button glyphs the text shows none.
  if (const uint8_t* button = GetCatData(slot, "BUTTON", 0, &button_size)) {
    LoadButtonTexture(button, static_cast<uint32_t>(button_size));
  }
  return true;
}

void InitBootCatAsset() { g_font_cat.Init(); }
void ReleaseBootCatAsset() { g_font_cat.Release(); }
CCatAsset* GetFontCatAsset() { return &g_font_cat; }
