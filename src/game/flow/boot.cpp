/*
 * Runs the boot mode as a two-state task and holds the font and bootstrap packages with the
 * functions that load, install and release their data. The task's own parameter is the state: the
 * first call does the start work and creates the boot scene as a child, later calls wait for it.
 * The bootstrap package follows a fixed path: its slots and memory area are made, the load is
 * requested into them, and the tables are installed from the loaded data. The font is set up
 * separately, from a slot the caller passes in.
 */
#include "game/flow/boot.h"

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "chara/chara_tables.h"
#include "front/boot_scene.h"
#include "game/flow/settings_apply.h"
#include "game/progress.h"
#include "game/save_system.h"
#include "game/scenario_tables.h"
#include "graphics/device/shader_package.h"
#include "graphics/font.h"
#include "input/input_settings.h"
#include "movie/movie.h"
#include "system/achievements.h"
#include "system/game_mem.h"
#include "system/task.h"

namespace {

enum BootStepNumber : uint32_t { kStartWork = 0, kWaitBootScene = 1 };

// The boot scene's end: the stored (or fresh) settings into the sound
// engine and the input system, then keyboard or pad play, by whether a pad
// is connected now.
void BootSceneEnd(CTask*) {
  ApplySystemSettings();
  InitInputDeviceSwitch();
}

}  // namespace

void BootStep(CTask* task) {
  // The first call does all start work at once and returns, so the wait below begins with the next
  // call at the earliest.
  if (TaskGetParam(task) == kStartWork) {
    LoadInitShaderCat();
    InitMovieSystem();
    InitMedalKeys();
    ResetGameData(0);
    InitSaveSystem();
    InitAchievementLayer();
    // If no scene task is created, BootSceneEnd is never attached and the stored settings are not
    // applied here; the next call then finds no child and ends the boot.
    if (CTask* scene = TaskCreate(task, nullptr, &BootSceneMove)) TaskSetOnEnd(scene, &BootSceneEnd);
    TaskSetParam(task, kWaitBootScene);
    return;
  }
  // Waits only while there is no signal and the child still exists; either a signal or the child's
  // disappearance lets the boot finish.
  if (TaskGetSignal(task) == 0 && TaskGetChild(task) != nullptr) return;
  TaskClearSignal(task);
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// ----------------------------------------------------- resident packages

namespace {

constexpr const char* kBootstrapArea = "BOOTSTRAP";
constexpr const char* kBootstrapLabel = "BOOTSTRAP";
constexpr const char* kDlcDevelopLabel = "DLC_DEVELOP";
constexpr int kBootstrapSlots = 2;
constexpr int32_t kBootstrapGeneralBytes = 65536;
constexpr int32_t kBootstrapModelBytes = 32768;
constexpr int kEquipTables = 4;

CCatAsset g_font_cat;
CCatAsset g_bootstrap_cat;

}  // namespace

void ResetBootstrapCat() { g_bootstrap_cat.Init(); }

void CreateBootstrapMemory() {
  g_bootstrap_cat.MakeBuff(kBootstrapSlots);
  // Both reservations share one name, which the load and the release below use to find them.
  GetGameMem()->ReserveArea(kBootstrapArea, kMemKindGeneral, kBootstrapGeneralBytes, 16);
  GetGameMem()->ReserveArea(kBootstrapArea, kMemKindModel, kBootstrapModelBytes, 16);
}

// Needs CreateBootstrapMemory first: without slots GetBootstrapSlot gives null and this returns
// false before requesting anything.
bool LoadBootstrapCat() {
  const FileNameEntry* entry = FindFilePath(kBootstrapLabel, "MAIN", nullptr, nullptr, 0);
  CatAssetInfo* slot = GetBootstrapSlot();
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoad(entry, slot, GetGameMem()->FindArea(kBootstrapArea), nullptr);
}

void BuildBootstrapObjects() { g_bootstrap_cat.BuildAllCatObjects(); }

void ReleaseBootstrapCat() {
  // The holder lets go of its package before the area given to its load is released.
  g_bootstrap_cat.Release();
  // Releasing by name would add the area when it was never made.
  if (GetGameMem()->FindAreaIndex(kBootstrapArea) >= 0) GetGameMem()->ReleaseArea(kBootstrapArea);
  ClearCharaTables();
}

CatAssetInfo* GetBootstrapSlot() {
  return g_bootstrap_cat.GetSlotCount() > 0 ? g_bootstrap_cat.FindSlot(kBootstrapLabel) : nullptr;
}

// A missing table gives null and size 0, so a caller never sees a stale size; size itself may be
// null.
const uint8_t* GetGameStatusTable(int32_t* size) {
  int32_t bytes = 0;
  const uint8_t* table = GetCatData(GetBootstrapSlot(), "GAMESTATUS", 0, &bytes);
  if (size != nullptr) *size = table != nullptr ? bytes : 0;
  return table;
}

// The area is written even when the returned slot is null, so check the two separately.
CatAssetInfo* GetDlcDevelopSlot(GameMemArea** area) {
  if (area != nullptr) *area = GetGameMem()->FindArea(kBootstrapArea);
  return g_bootstrap_cat.GetSlotCount() > 0 ? g_bootstrap_cat.FindSlot(kDlcDevelopLabel) : nullptr;
}

// Call once the package's data is loaded. Each table is optional: one that is missing is skipped
// and the rest are still installed.
void InstallBootstrapTables() {
  BuildBootstrapObjects();
  int32_t size = 0;
  if (const uint8_t* status = GetGameStatusTable(&size)) LoadStatusRecords(status, size);
  CatAssetInfo* slot = GetBootstrapSlot();
  // The order is the index order of the "EQUIP_PARAM" entries: 0 costume, 1 weapon, 2 outfit, 3
  // accessory. Reordering this list would hand a table to the wrong installer.
  void (*const kEquip[kEquipTables])(const uint8_t*, int32_t) = {&InstallCostumeTable, &InstallWeaponTable,
                                                                 &InstallOutfitTable, &InstallAccessoryTable};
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
    // A lead byte takes the next byte with it, whatever that is; a lead byte at the very end
    // counts as narrow. The bytes 41 82 A0 42 (hex) give 2.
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
  if (slot == nullptr) {
    reason = "the font package did not load";
  } else if (tex == nullptr || filter == nullptr || width == nullptr) {
    // The conditions run in order and the later ones do the loading, so each may rely on the
    // checks before it.
    reason = "the font package lacks its \"TEX\", \"FILTER\" or \"WIDTH\" entry";
  } else if (width_size < kWidthTableHeader + CountNarrowCharacters(filter, filter_size)) {
    reason = "the font's \"WIDTH\" table is shorter than its \"FILTER\" list needs";
  } else if (!LoadFontTexture(tex, static_cast<uint32_t>(tex_size), 0)) {
    reason = "the font's \"TEX\" texture cannot be read";
  } else if (!BuildFontTable(filter, filter_size, width, 0, kFontBlendMode)) {
    reason = "the font's \"FILTER\" list cannot be read";
  }
  // On success the caller's reason is set to null.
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
