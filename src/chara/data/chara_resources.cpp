/*
 * Binds the files of up to twelve character builds to slots, so that a file needed by several
 * builds is held once. A request gets its file keys from the equipment rows, then finds its slot
 * or claims a free one. Each label of that slot's cat then keeps its file, shares it from another
 * label, or has a load queued. Queued files are not ready when binding returns, so turning them
 * into objects is a later, separate call. One bit per slot remembers what was bound since the last
 * release, and the release unloads the slots without it.
 */
#include "chara/data/chara_resources.h"

#include <algorithm>
#include <memory>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "chara/data/chara_tables.h"
#include "game/session_state.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

std::unique_ptr<CharaResourceStore> g_store;

constexpr const char* kModelLabel = "MODEL";
constexpr const char* kMotionLabel = "MOTION_0";
constexpr const char* kCostumeLabel = "COS";
constexpr const char* kWeaponLabel = "WEAPON_0";

FileNameEntry* FindFile(const char* table, uint32_t key1, uint32_t key2, uint32_t key3) {
  return FileDbFindPath(HashName(table), key1, key2, key3, 0);
}

// A zero key in the request matches any slot, but a zero key in the slot matches only a request
// that also has zero there. Hair is not compared: two builds that differ only in hair land in the
// same slot, and the later one replaces its model.
bool Matches(const CharaResourceSlot& slot, const CharaResourceRequest& request) {
  return slot.charaId == request.charaId && slot.kind == request.kind &&
         (request.costumeFileKey == 0 || slot.costumeFileKey == request.costumeFileKey) &&
         (request.weaponFileKey == 0 || slot.weaponFileKey == request.weaponFileKey);
}

}  // namespace

// The row lookups return a default row for an unknown key, so the results need no null check.
void MakeCharaResourceRequest(const CharacterBuild& build, CharaResourceRequest* request) {
  if (request == nullptr) return;
  request->costumeFileKey = FindCostumeRow(static_cast<uint32_t>(build.iCostume)).uFileKey;
  request->weaponFileKey = FindWeaponRow(static_cast<uint32_t>(build.iWeapon)).uFileKey;
  request->hairFileKey = FindHairRow(static_cast<uint32_t>(build.iHair)).uFileKey;
}

CharaResourceStore::~CharaResourceStore() { Destroy(); }

// Drops the count without releasing anything, so it belongs before Create. On a store in use,
// Destroy would afterwards walk no slots and leave their files held.
void CharaResourceStore::InitSlots() {
  for (CharaResourceSlot& slot : slots_) {
    slot.cat.Init();
    slot.area = nullptr;
    slot.charaId = 0;
    slot.costumeFileKey = 0;
    slot.weaponFileKey = 0;
    slot.kind = 0;
  }
  bound_since_release_ = 0;
  count_ = 0;
}

bool CharaResourceStore::Create(int n) {
  if (n <= 0) return true;
  // The slots are a fixed array: asking for more is a caller's slip, not a
  // reason to write past it.
  n = std::min(n, kSlots);
  CGameMem* mem = GetGameMem();
  mem->AddArea(kAreaName);
  mem->ReserveMain(kAreaName, kGeneralBytes, kAlignment);
  mem->ReserveKind2(kAreaName, kModelBytes, kAlignment);
  mem->ReserveKind5(kAreaName, kTextureBytes, kAlignment);
  area_ = mem->FindArea(kAreaName);
  for (int i = 0; i < n; ++i) {
    CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    if (!slot.cat.MakeBuff(kLabels)) return false;
    slot.area = area_;
    // Raised slot by slot, so after a failed MakeBuff the loops over count_ visit only slots whose
    // cat was made.
    count_ = i + 1;
  }
  return true;
}

// Each slot is unloaded before its cat is released, because unloading walks the cat's labels, and
// the memory area goes last. With count_ at 0 a second call does nothing, which lets the
// destructor follow an explicit Destroy.
void CharaResourceStore::Destroy() {
  for (int i = 0; i < count_; ++i) {
    CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    UnloadSlot(slot);
    slot.cat.Release();
    slot.area = nullptr;
  }
  if (count_ > 0) GetGameMem()->ReleaseArea(kAreaName);
  count_ = 0;
  area_ = nullptr;
}

CharaResourceSlot* CharaResourceStore::SlotAt(int i) {
  return i >= 0 && i < count_ ? &slots_[static_cast<size_t>(i)] : nullptr;
}

// Looks through all slots for a match before it claims one. With slot 0 free and slot 1 holding
// the build, the answer is 1; claiming in the same pass would bind the build twice.
int CharaResourceStore::GetSlotIndex(const CharaResourceRequest* request, bool claim) {
  if (request == nullptr || request->charaId == 0) return -1;
  for (int i = 0; i < count_; ++i) {
    const CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    if (slot.charaId != 0 && Matches(slot, *request)) return i;
  }
  if (!claim) return -1;
  for (int i = 0; i < count_; ++i) {
    CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    if (slot.charaId != 0) continue;
    slot.charaId = request->charaId;
    // The keys are stored as asked, zero included. A slot claimed with costume key 0 is not found
    // by a later request that names a costume; that request takes another slot.
    slot.costumeFileKey = request->costumeFileKey;
    slot.weaponFileKey = request->weaponFileKey;
    slot.kind = request->kind;
    return i;
  }
  return -1;
}

CharaResourceSlot* CharaResourceStore::FindSlot(const CharaResourceRequest& request) {
  return SlotAt(GetSlotIndex(&request, false));
}

bool CharaResourceStore::IsLoaded(const CharaResourceRequest& request) {
  CharaResourceSlot* slot = FindSlot(request);
  return slot != nullptr && slot->cat.AnyLoaded();
}

CharaResourceSlot* CharaResourceStore::FindByCharaId(uint32_t chara_id) {
  if (chara_id == 0) return nullptr;
  for (int i = 0; i < count_; ++i) {
    CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    if (slot.charaId == chara_id && slot.kind == 0) return &slot;
  }
  return nullptr;
}

void CharaResourceStore::LoadRequest(const CharaResourceRequest& request) { BindFiles(request); }

void CharaResourceStore::BindFiles(const CharaResourceRequest& request) {
  const int index = GetSlotIndex(&request, true);
  if (index < 0) return;
  CharaResourceSlot& slot = slots_[static_cast<size_t>(index)];
  slot.kind = request.kind;
  slot.charaId = request.charaId;
  // Set before any file is looked up, so the next ReleaseUnused keeps the slot even when no model
  // is found. Twelve slots fit the 32 bits.
  bound_since_release_ |= 1u << index;
  const uint32_t id = request.charaId;

  bool playable = IsCharacterId(id);
  FileNameEntry* model = nullptr;
  if (playable) {
    // A zero key matches any entry of the character (its motion file
    // among them), so it picks nothing: the default hair decides.
    if (request.hairFileKey != 0) model = FindFile("CHARA", id, request.hairFileKey, 0);
    if (model == nullptr) model = FindFile("CHARA", id, HashName("h0"), 0);
  }
  if (model == nullptr) {
    // Reached by ids outside the character table and by characters with neither the requested hair
    // nor "h0". Clearing playable also skips the costume below.
    model = FindFile("CHARA", id, HashName("MODEL"), 0);
    playable = false;
  }
  // Without a model no other label is bound, though the slot stays claimed.
  if (model == nullptr) return;
  BindLabel(slot, kModelLabel, model);

  FileNameEntry* motion = FindFile("CHARA", id, HashName("MOTION"), HashName("cmn"));
  if (motion == nullptr) motion = FindFile("CHARA", id, HashName("MOTION"), HashName("act"));
  if (motion != nullptr) BindLabel(slot, kMotionLabel, motion);

  if (playable) {
    FileNameEntry* costume = nullptr;
    if (request.costumeFileKey != 0) costume = FindFile("CHARACOS", id, request.costumeFileKey, 0);
    if (costume == nullptr) costume = FindFile("CHARACOS", id, HashName("c0"), 0);
    if (costume != nullptr) BindLabel(slot, kCostumeLabel, costume);
  }

  // Unlike hair and costume, a weapon has no default file: a zero or unlisted key leaves the label
  // as it is.
  if (request.weaponFileKey != 0) {
    if (FileNameEntry* weapon = FindFile("WEAPON", id, request.weaponFileKey, 0)) {
      BindLabel(slot, kWeaponLabel, weapon);
    }
  }
}

void CharaResourceStore::BindLabel(CharaResourceSlot& slot, const char* label, const FileNameEntry* file) {
  CatAssetInfo* target = slot.cat.FindSlot(label);
  if (target == nullptr) return;
  const uint32_t file_hash = HashName(file->path);
  // Binding the same build again ends here, so its files are neither released nor queued a second
  // time.
  if (CatSlotHasLabelHash(target, file_hash)) return;
  ReleaseCatSlotData(target, false);
  // A label that shared another slot's file took that cat's work area for
  // its tables; an empty label works in its own again.
  target->workArea = slot.cat.WorkArea();
  const uint32_t label_hash = target->labelHash;
  for (int i = 0; i < count_; ++i) {
    CharaResourceSlot& other = slots_[static_cast<size_t>(i)];
    if (other.charaId == 0) continue;
    CatAssetInfo* holder = other.cat.FindSlotByHash(file_hash);
    // The slot's own cat is searched too, so a file under another of its labels can be shared;
    // only the target itself is passed over.
    if (holder == nullptr || holder == target) continue;
    // The share copies the whole record, the label with it; the label
    // slot keeps its own label.
    if (CopyCatSlot(holder, target)) {
      target->labelHash = label_hash;
      return;
    }
    break;  // a full share table: load it instead
  }
  RequestCatLoad(file, target, slot.area, nullptr);
}

void CharaResourceStore::BuildAll() {
  for (int i = 0; i < count_; ++i) slots_[static_cast<size_t>(i)].cat.BuildAllCatObjects();
}

void CharaResourceStore::UnloadSlot(CharaResourceSlot& slot) {
  if (slot.charaId == 0) return;
  for (int i = 0; i < slot.cat.GetSlotCount(); ++i) {
    CatAssetInfo* label = slot.cat.GetSlot(i);
    ReleaseCatSlotData(label, false);
    // As in BindLabel, a label that shared a file must not keep another cat's work area once its
    // data is gone.
    if (label != nullptr) label->workArea = slot.cat.WorkArea();
  }
  slot.kind = 0;
  slot.charaId = 0;
  slot.costumeFileKey = 0;
  slot.weaponFileKey = 0;
}

// Goes on after the first hit, since one character can hold several slots with different builds or
// kinds. Id 0 matches the free slots, which UnloadSlot skips.
void CharaResourceStore::UnloadCharacter(uint32_t chara_id) {
  for (int i = 0; i < count_; ++i) {
    CharaResourceSlot& slot = slots_[static_cast<size_t>(i)];
    if (slot.charaId == chara_id) UnloadSlot(slot);
  }
}

void CharaResourceStore::UnloadAll() {
  for (int i = 0; i < count_; ++i) UnloadSlot(slots_[static_cast<size_t>(i)]);
}

// With four slots and bits 0 and 2 set, slots 1 and 3 are unloaded. The bits are then cleared, so
// a second call with no binding in between unloads the remaining slots as well.
void CharaResourceStore::ReleaseUnused() {
  for (int i = 0; i < count_; ++i) {
    if ((bound_since_release_ & (1u << i)) == 0) UnloadSlot(slots_[static_cast<size_t>(i)]);
  }
  bound_since_release_ = 0;
}

int CharaResourceStore::UsedCount() const {
  int used = 0;
  for (int i = 0; i < count_; ++i) used += slots_[static_cast<size_t>(i)].charaId != 0 ? 1 : 0;
  return used;
}

void InitCharaResourceStore() {
  g_store = std::make_unique<CharaResourceStore>();
  g_store->InitSlots();
  g_store->Create(CharaResourceStore::kSlots);
}

void DestroyCharaResourceStore() {
  if (g_store != nullptr) g_store->Destroy();
  g_store.reset();
}

CharaResourceStore* GetCharaResourceStore() { return g_store.get(); }

CharaResourceSlot* FindCharaResource(uint32_t chara_id) {
  return g_store != nullptr ? g_store->FindByCharaId(chara_id) : nullptr;
}

void ReleaseCharaResources() {
  if (g_store != nullptr) g_store->ReleaseUnused();
}

void BuildCharaResources() {
  if (g_store != nullptr) g_store->BuildAll();
}
