/*
 * Runs the stage's pool of 256 items and the package their models come from. Init readies the
 * package slot, LoadCommon queues its file, and BuildCommon builds it and keeps the slot that
 * Spawn hands to the items. Build sets up the pool in two named memory areas; until that has
 * worked, items_ stays null, Spawn returns -1 and ClearAll does nothing. Scatter goes through
 * Spawn, and Release takes down pool, package and areas.
 */
#include "stage/items/item_ctrl.h"

#include <cmath>
#include <new>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "chara/stage_services.h"
#include "graphics/cat_objects.h"
#include "stage/field/stage_field.h"
#include "system/frame_time.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr const char* kPackageLabel = "ITEM_COM";
constexpr const char* kPackageArea = "ITEM_COM_RESOURCE";
constexpr const char* kMatrixArea = "ITEM_MTX_MEM";
constexpr const char* kObjectArea = "ITEM_OBJ_MEM";
constexpr float kTwoPi = 6.2831855f;

// A quarter turn takes +x to -z; height and w are kept.
Float4 TurnedAboutY(const Float4& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c, v.w};
}

}  // namespace

// ------------------------------------------------------------ controller

CItemCtrl::~CItemCtrl() = default;

// Drops the pool pointer without destroying the items, so a built pool must go through Release
// first.
void CItemCtrl::Init() {
  items_ = nullptr;
  field_ = nullptr;
  events_ = nullptr;
  definition_source_ = nullptr;
  work_ = nullptr;
  key_present_ = 0;
  tag_counter_ = 0;
  record_ = {};
  if (package_.GetSlotCount() > 0) package_.Release();
  package_.Init();
  package_.MakeBuff(1);
  package_.FindSlot(kPackageLabel);
  slot_ = nullptr;
}

CatAssetInfo* CItemCtrl::GetPackage() { return package_.FindLabelledSlot(kPackageLabel); }

void CItemCtrl::LoadCommon(CTask* loader) {
  CatAssetInfo* slot = package_.FindSlot(kPackageLabel);
  GameMemArea* area = GetGameMem()->FindArea(kPackageArea);
  const FileNameEntry* entry = FileDbFindPath(HashName("ITEM"), HashName("ITEM_COMMON"), 0, 0, 0);
  if (slot == nullptr || area == nullptr || entry == nullptr) return;
  RequestCatLoadTask(loader, entry, slot, area, nullptr);
}

// Until this has run, Spawn hands a null package to the items, which then run without models.
bool CItemCtrl::BuildCommon() {
  slot_ = GetPackage();
  if (slot_ != nullptr) BuildCatObjects(slot_);
  return true;
}

void CItemCtrl::Build(const ItemBuildRecord& record) {
  record_ = record;
  field_ = record.field;
  events_ = record.events;
  if (items_ != nullptr) return;  // the pool lives for the whole stage
  CGameMem* mem = GetGameMem();
  constexpr int32_t kWorkBytes = kPoolSize * kWorkBlockSize;
  // Each item's two model entries follow the items.
  const auto entry_bytes = static_cast<size_t>(CItemBase().GetWorkSize(2, nullptr) + 15) & ~size_t{15};
  constexpr size_t kItemsBytes = (kPoolSize * sizeof(CItemBase) + 15) & ~size_t{15};
  const auto object_bytes = static_cast<int32_t>(kItemsBytes + kPoolSize * entry_bytes);
  mem->ReserveMain(kMatrixArea, kWorkBytes, 16);
  mem->ReserveMain(kObjectArea, object_bytes, 16);
  auto* work = static_cast<uint8_t*>(mem->AllocInArea(kMatrixArea, kWorkBytes, 1));
  void* objects = mem->AllocInArea(kObjectArea, object_bytes, 1);
  if (work == nullptr || objects == nullptr) return;
  CCasts::Create(kPoolSize, nullptr, 0);
  if (GetCapacity() < kPoolSize) return;
  // items_ is set only once both blocks and enough capacity are there, because the other methods
  // take a non-null items_ for a complete pool.
  work_ = work;
  items_ = static_cast<CItemBase*>(objects);
  for (int i = 0; i < kPoolSize; ++i) {
    new (&items_[i]) CItemBase();
    items_[i].Reset();
    uint8_t* entries = static_cast<uint8_t*>(objects) + kItemsBytes + static_cast<size_t>(i) * entry_bytes;
    items_[i].SetupModels(2, entries, static_cast<int>(entry_bytes), nullptr);
  }
  definition_source_ = &record_;
}

void CItemCtrl::ClearIfReady() {
  if (definition_source_ != nullptr) ClearAll();
}

CItemBase* CItemCtrl::GetItem(int index) const {
  return items_ != nullptr && index >= 0 && index < kPoolSize ? &items_[index] : nullptr;
}

int CItemCtrl::Spawn(int kind, const Float4& position, bool no_timeout, bool pop_up, bool tagged, bool moving,
                     const Float4* velocity, int value) {
  if (items_ == nullptr || kind < 0 || kind >= kItemKinds) return -1;
  int index = FindFreeIndex();
  if (index < 0) {
    // Only a key may take over a slot, and even it gets -1 when all 256 hold keys. The old item is
    // unregistered before its slot is registered anew.
    if (kind != kItemKindKey) return -1;
    for (int i = 0; i < kPoolSize; ++i) {
      if (!items_[i].IsDirectPickup()) {
        index = i;
        break;
      }
    }
    if (index < 0) return -1;
    Unregister(index);
  }
  CItemBase& item = items_[index];
  ItemDefinition definition;
  definition.no_timeout = no_timeout ? 1 : 0;
  definition.pop_up = pop_up ? 1 : 0;
  definition.work = work_ + static_cast<size_t>(index) * kWorkBlockSize;
  definition.work_size = kWorkBlockSize;
  definition.field = field_;
  // SpawnMoving takes no value, so a thrown item has 0 whatever was passed.
  if (moving && velocity != nullptr) {
    item.SpawnMoving(definition, slot_, kind, position, *velocity);
  } else {
    item.Spawn(definition, slot_, kind, position, value);
  }
  if (tagged) {
    // The counter wraps from 65535 to 0, so a tag never equals the -1 of an untagged item.
    item.SetTag(tag_counter_);
    tag_counter_ = static_cast<uint16_t>(tag_counter_ + 1);
  } else {
    item.SetTag(-1);
  }
  Register(&item, index);
  return index;
}

// The steepness is drawn once for the whole burst and only the heading differs per medal.
// SpawnMoving sets the length: a base height of 1 gives about 21.6 across and 21.6 up. Medals that
// find the pool full are dropped.
void CItemCtrl::Scatter(const Float4& position, int count) {
  if (count < 1) return;
  CGameRandom* random = GetGameRandom();
  const Float4 base =
      TurnedAboutY({1.0f, random->RangeFloat(0.25f, 3.25f), 0.0f, 1.0f}, random->RangeFloat(0.0f, kTwoPi));
  for (int i = 0; i < count; ++i) {
    const Float4 velocity = TurnedAboutY(base, random->RangeFloat(0.0f, kTwoPi));
    Spawn(kItemKindMedal, position, false, false, true, true, &velocity, 0);
  }
}

void CItemCtrl::ClearAll() {
  if (items_ == nullptr) return;
  for (int i = 0; i < kPoolSize; ++i) {
    items_[i].Clear();
    Unregister(i);
  }
}

void CItemCtrl::Release() {
  if (items_ != nullptr) {
    // The items live in kObjectArea by placement new, so they are destroyed by hand, and before
    // the area is released below.
    for (int i = 0; i < kPoolSize; ++i) {
      items_[i].Release();
      items_[i].~CItemBase();
    }
    items_ = nullptr;
  }
  CCasts::Release();
  work_ = nullptr;
  definition_source_ = nullptr;
  field_ = nullptr;
  events_ = nullptr;
  record_ = {};
  key_present_ = 0;
  if (package_.GetSlotCount() > 0) package_.Release();
  slot_ = nullptr;
  CGameMem* mem = GetGameMem();
  for (const char* area : {kMatrixArea, kObjectArea, kPackageArea}) mem->ReleaseArea(area);
}
