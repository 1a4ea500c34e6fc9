/*
 * Loads, builds, looks up and releases the packages of six menus through one shared structure,
 * UiPackageSet, to which the exported functions mainly forward. A menu calls Load, waits for the
 * loader, calls Build, uses the lookups and finally calls Release; the state byte turns a repeated
 * Load, or a Build or Release without a queued load, into no action. The quest menu differs: its
 * Build copies the looked-up pointers into caches, and its getters read those caches instead of
 * searching the package.
 */
#include "ui/menu_assets.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "graphics/cat_objects.h"
#include "system/memory/game_mem.h"

namespace {

constexpr const char* kUiTable = "UI";
constexpr uint32_t kAreaAlignment = 16;

// One menu's package: its asset with one slot and the state byte.
struct UiPackageSet {
  // The names are kept as pointers, not copied. The sets below pass string literals, which outlive
  // them.
  const char* area;
  const char* label;
  const char* package;
  int32_t area_size;  // 0: the area is not sized by the set
  CCatAsset asset;
  uint8_t state = 0;

  UiPackageSet(const char* a, const char* l, const char* p, int32_t size)
      : area(a), label(l), package(p), area_size(size) {}

  void Load() {
    // A second Load while the first is still held would add the area and initialise the asset
    // again under live pointers.
    if (state != 0) return;
    // Looked up first: a package that is not there takes neither the area
    // nor the asset's work area, which no release would give back.
    const FileNameEntry* file = FindFilePath(kUiTable, package, nullptr, nullptr, 0);
    if (file == nullptr) return;
    CGameMem* mem = GetGameMem();
    mem->AddArea(area);
    // Size 0, as for the quest set, adds the area but reserves nothing in it here.
    if (area_size > 0) mem->ReserveMain(area, area_size, kAreaAlignment);
    asset.Init();
    // Without a work area there is no slot to load into, so the area is given back and state stays
    // 0, which lets a later Load try again.
    if (!asset.MakeBuff(1)) {
      mem->ReleaseArea(area);
      return;
    }
    state = RequestCatLoad(file, asset.FindSlot(label), mem->FindArea(area), nullptr) ? 1 : 0;
  }
  // State stays 1 afterwards, so it says that a load was queued, not that objects exist. Nothing
  // here waits for the loader; the caller must.
  bool Build() {
    if (state != 1) return false;
    return BuildCatObjects(asset.FindSlot(label));
  }
  // Once state is 0, Slot answers null and Load may run again. Pointers got from the lookups must
  // not be used after this.
  void Release() {
    if (state != 1) return;
    GetGameMem()->ReleaseArea(area);
    asset.Release();
    state = 0;
  }
  // Null until a load was queued.
  const CatAssetInfo* Slot() { return state == 1 ? asset.FindSlot(label) : nullptr; }

  CRmd* Model(int n, const char* name) { return GetCatModel(Slot(), name, n); }
  CTexture* Texture(int n, const char* name) { return GetCatTexture(Slot(), name, n); }
  CRmo* Motion(int n, const char* name) { return GetCatMotion(Slot(), name, n); }
  uint8_t* MatAnim(int n, const char* name, int32_t* size = nullptr) {
    // Cleared first, so size reads 0 when the lookup does not set it.
    if (size != nullptr) *size = 0;
    return GetCatMatAnim(Slot(), name, n, size);
  }
};

UiPackageSet g_news("GAMENEWS_UI_MEM", "GAMENEWS_UI_ASSET", "GAMENEWS", 0x100000);
UiPackageSet g_sound("SOUND_UI_MEM", "SOUND_UI_ASSET", "SOUND", 0x20000);
UiPackageSet g_setup("SETUP_UI_MEM", "SETUP_UI_ASSET", "SETUP", 0x80000);
UiPackageSet g_char_sel("CHARSEL_UI_MEM", "CHARSEL_UI_ASSET", "CHARSEL", 0x80000);
UiPackageSet g_tower("TOWER_UI_MEM", "TOWER_UI_ASSET", "TOWER", 0x80000);
UiPackageSet g_quest("QUEST_UI_MEM", "QUEST_UI_ASSET", "QUEST", 0);

constexpr const char* kQuestLayout = "QUEST_UI";

// Borrowed pointers into the quest package, with the sizes of its material animations at the same
// index.
struct QuestCaches {
  CRmd* models[kQuestUiModels] = {};
  CTexture* textures[kQuestUiTextures] = {};
  CRmo* motions[kQuestUiMotions] = {};
  uint8_t* mat_anims[kQuestUiMatAnims] = {};
  int32_t mat_anim_sizes[kQuestUiMatAnims] = {};
};
QuestCaches g_quest_caches;

// N comes from the array type, so the bound follows the declared size: with 5 models, index 4 is
// the last one answered, and -1 or 5 gives null.
template <typename T, int N>
T* Cached(T* const (&cache)[N], int i) {
  return i >= 0 && i < N ? cache[i] : nullptr;
}

}  // namespace

void LoadGameNewsUiAsset() { g_news.Load(); }
void BuildGameNewsUiAsset() { g_news.Build(); }
void ReleaseGameNewsUiAsset() { g_news.Release(); }
CRmd* FindGameNewsUiModel(int n, const char* name) { return g_news.Model(n, name); }
CTexture* FindGameNewsUiTexture(int n, const char* name) { return g_news.Texture(n, name); }
CRmo* FindGameNewsUiMotion(int n, const char* name) { return g_news.Motion(n, name); }
uint8_t* FindGameNewsUiMatAnim(int n, const char* name) { return g_news.MatAnim(n, name); }
uint8_t* FindGameNewsUiMatAnimSized(int n, const char* name, int32_t* size) {
  return g_news.MatAnim(n, name, size);
}

void LoadSoundUiAsset() { g_sound.Load(); }
void BuildSoundUiAsset() { g_sound.Build(); }
void ReleaseSoundUiAsset() { g_sound.Release(); }
CRmd* FindSoundUiModel(int n, const char* name) { return g_sound.Model(n, name); }
CTexture* FindSoundUiTexture(int n, const char* name) { return g_sound.Texture(n, name); }
CRmo* FindSoundUiMotion(int n, const char* name) { return g_sound.Motion(n, name); }
uint8_t* FindSoundUiMatAnim(int n, const char* name) { return g_sound.MatAnim(n, name); }
uint8_t* FindSoundUiMatAnimSized(int n, const char* name, int32_t* size) {
  return g_sound.MatAnim(n, name, size);
}

void LoadSetupUiAsset() { g_setup.Load(); }
void BuildSetupUiAsset() { g_setup.Build(); }
void ReleaseSetupUiAsset() { g_setup.Release(); }
CRmd* FindSetupUiModel(int n, const char* name) { return g_setup.Model(n, name); }
CTexture* FindSetupUiTexture(int n, const char* name) { return g_setup.Texture(n, name); }
CRmo* FindSetupUiMotion(int n, const char* name) { return g_setup.Motion(n, name); }
uint8_t* FindSetupUiMatAnim(int n, const char* name) { return g_setup.MatAnim(n, name); }
uint8_t* FindSetupUiMatAnimSized(int n, const char* name, int32_t* size) {
  return g_setup.MatAnim(n, name, size);
}

void LoadCharSelUiAsset() { g_char_sel.Load(); }
void BuildCharSelUiAsset() { g_char_sel.Build(); }
void ReleaseCharSelUiAsset() { g_char_sel.Release(); }
CRmd* FindCharSelUiModel(int n, const char* name) { return g_char_sel.Model(n, name); }
CTexture* FindCharSelUiTexture(int n, const char* name) { return g_char_sel.Texture(n, name); }
CRmo* FindCharSelUiMotion(int n, const char* name) { return g_char_sel.Motion(n, name); }
uint8_t* FindCharSelUiMatAnim(int n, const char* name) { return g_char_sel.MatAnim(n, name); }
uint8_t* FindCharSelUiMatAnimSized(int n, const char* name, int32_t* size) {
  return g_char_sel.MatAnim(n, name, size);
}
uint8_t GetCharSelUiAssetState() { return g_char_sel.state; }

void LoadTowerUiAsset() { g_tower.Load(); }
void BuildTowerUiAsset() { g_tower.Build(); }
void ReleaseTowerUiAsset() { g_tower.Release(); }
CRmd* FindTowerUiModel(int n, const char* name) { return g_tower.Model(n, name); }
CTexture* FindTowerUiTexture(int n, const char* name) { return g_tower.Texture(n, name); }
CRmo* FindTowerUiMotion(int n, const char* name) { return g_tower.Motion(n, name); }
uint8_t* FindTowerUiMatAnim(int n, const char* name) { return g_tower.MatAnim(n, name); }
uint8_t* FindTowerUiMatAnimSized(int n, const char* name, int32_t* size) {
  return g_tower.MatAnim(n, name, size);
}

void LoadQuestUiAsset() { g_quest.Load(); }

// The caches are a snapshot taken at this call: run before the package has loaded, they would keep
// what was found then until the next build.
void BuildQuestUiAsset() {
  g_quest.Build();
  QuestCaches& c = g_quest_caches;
  for (int i = 0; i < kQuestUiModels; ++i) c.models[i] = g_quest.Model(i, kQuestLayout);
  for (int i = 0; i < kQuestUiTextures; ++i) c.textures[i] = g_quest.Texture(i, kQuestLayout);
  for (int i = 0; i < kQuestUiMotions; ++i) c.motions[i] = g_quest.Motion(i, kQuestLayout);
  for (int i = 0; i < kQuestUiMatAnims; ++i)
    c.mat_anims[i] = g_quest.MatAnim(i, kQuestLayout, &c.mat_anim_sizes[i]);
}

void ReleaseQuestUiAsset() {
  g_quest.Release();
  // Without this the getters would go on handing out pointers into the released area.
  g_quest_caches = QuestCaches{};
}

CRmd* GetQuestUiModel(int i) { return Cached(g_quest_caches.models, i); }
CTexture* GetQuestUiTexture(int i) { return Cached(g_quest_caches.textures, i); }
CRmo* GetQuestUiMotion(int i) { return Cached(g_quest_caches.motions, i); }
uint8_t* GetQuestUiMatAnim(int i) { return Cached(g_quest_caches.mat_anims, i); }
// The pointer is tested too, so size and animation agree: no animation, no size.
int32_t GetQuestUiMatAnimSize(int i) {
  return i >= 0 && i < kQuestUiMatAnims && g_quest_caches.mat_anims[i] != nullptr
             ? g_quest_caches.mat_anim_sizes[i]
             : 0;
}
// Gives the asset in either state, unlike Slot, which hides it until a load is queued.
CCatAsset* GetQuestUiCat() { return &g_quest.asset; }

int CountCatMatAnims(const CatAssetInfo* slot, const char* name) {
  return CountCatEntries(slot, kCatMatAnim, name);
}
