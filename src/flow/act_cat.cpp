/*
 * Holds the act package and what is taken from it: a shadow texture, camera motions and the common
 * attack tables. The memory and slots are made first, then the load is requested, and the objects
 * are built and looked up once the package is in. Attack data falls back to the bootstrap package,
 * and releasing undoes the install only if the act package's bytes are still the ones in use.
 */
#include "flow/act_cat.h"

#include "assets/cat_asset.h"
#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "flow/boot.h"
#include "graphics/cat_objects.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr const char* kActArea = "BOOTSTRAP_ACT";
constexpr const char* kActLabel = "BOOTSTRAP";
constexpr const char* kActFileTable = "BOOTSTRAP";
constexpr const char* kActFileKey = "ACT";
constexpr int kActSlots = 2;
constexpr int32_t kActKindBytes = 65536;
constexpr uint32_t kActAlignment = 16;
constexpr const char* kShadowName = "SHADOW";
constexpr const char* kCommonAttackName = "COMMON_ATK";
constexpr const char* kStartCameraName = "START_CAM";

CCatAsset g_act_cat;
CTexture* g_shadow_texture = nullptr;
// The entry LoadCommonAttackData installed, so that the release only
// uninstalls tables whose bytes go with the package.
const uint8_t* g_installed_attack = nullptr;

}  // namespace

void ResetActCat() {
  g_act_cat.Init();
  g_shadow_texture = nullptr;
}

void CreateActCatMemory() {
  g_shadow_texture = nullptr;
  g_act_cat.MakeBuff(kActSlots);
  for (uint32_t kind : {kMemKindGeneral, kMemKindModel, kMemKindTexture}) {
    GetGameMem()->ReserveArea(kActArea, kind, kActKindBytes, kActAlignment);
  }
}

void ReleaseActCat() {
  // The texture comes from the package, so the pointer is dropped before the package goes.
  g_shadow_texture = nullptr;
  g_act_cat.Release();
  // Releasing by name would add the area when it was never made.
  if (GetGameMem()->FindAreaIndex(kActArea) >= 0) GetGameMem()->ReleaseArea(kActArea);
  // If other tables were installed since, the pointers differ and those stay. Otherwise the tables
  // are uninstalled and the load is tried again, which can now take the bootstrap package's entry.
  if (g_installed_attack != nullptr && GetCommonAttackEntry().data == g_installed_attack) {
    ReadCommonAttackTables(nullptr, 0);
    g_installed_attack = nullptr;
    LoadCommonAttackData();
  }
  g_installed_attack = nullptr;
}

bool LoadActCat() {
  const FileNameEntry* entry = FindFilePath(kActFileTable, kActFileKey, nullptr, nullptr, 0);
  CatAssetInfo* slot = GetActCatSlot();
  // No slot means CreateActCatMemory has not run.
  if (entry == nullptr || slot == nullptr) return false;
  return RequestCatLoad(entry, slot, GetGameMem()->FindArea(kActArea), nullptr);
}

void BuildShadowTexture() {
  // The objects have to be built before the texture can be looked up among them.
  g_act_cat.BuildAllCatObjects();
  g_shadow_texture = GetCatTexture(GetActCatSlot(), kShadowName, 0);
}

CatAssetInfo* GetActCatSlot() {
  return g_act_cat.GetSlotCount() > 0 ? g_act_cat.FindSlot(kActLabel) : nullptr;
}

CTexture* GetShadowTexture() { return g_shadow_texture; }

bool LoadCommonAttackData() {
  int32_t size = 0;
  const uint8_t* data = GetCatData(GetActCatSlot(), kCommonAttackName, 0, &size);
  const bool own = data != nullptr;
  if (!own) data = GetCatData(GetBootstrapSlot(), kCommonAttackName, 0, &size);
  // An entry missing from both packages is no failure; the installed tables stay as they are.
  if (data == nullptr) return true;
  g_installed_attack = own ? data : nullptr;
  return ReadCommonAttackTables(data, size);
}

CRcm* FindActCatEntry(const char* name) { return FindCatEntryType3(GetActCatSlot(), name, 0); }

CRcm* FindStartCameraMotion() { return FindActCatEntry(kStartCameraName); }

CRcm* FindCatEntryType3(const CatAssetInfo* slot, const char* name, int32_t n) {
  // Lets the lookups above be called with no act slot; they then give null.
  if (slot == nullptr) return nullptr;
  return GetCatCameraMotionObject(slot, FindCatEntryIndex(slot, name, n, kCatCameraMotion));
}
