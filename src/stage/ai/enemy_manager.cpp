/*
 * Cuts one pool allocation into memory blocks for a fixed array of enemy slots, and picks a slot
 * for each spawn record. Reset comes first and makes the manager current; AllocateMemory then sets
 * the slot ranges and blocks that Spawn depends on. Spawn chooses a range, FindSlot a slot within
 * it, and the slot's Setup loads the character. Spawn also raises the live count, which lets the
 * distance queries stop scanning once they have seen that many active enemies. Release frees the
 * slots and the memory and gives up the current place.
 */
#include "stage/ai/enemy_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/data/chara_resources.h"
#include "chara/playable/playable_character.h"
#include "stage/ai/enemy_scene.h"
#include "stage/party/player_manager.h"
#include "stage/stage_hooks.h"
#include "system/memory/block_pool.h"

namespace {

std::atomic<EnemyManager*> g_current{nullptr};

constexpr int32_t kMemoryAlignment = 16;

float DistanceSq(const Float4& a, const Float4& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// A resource with a costume or a body in more than one model needs a large
// slot.
bool NeedsLargeSlot(CharaResourceSlot* resource) {
  CCatAsset* cat = &resource->cat;
  if (cat->IsLoaded("COS")) return true;
  int models = 0;
  // The three names share one count: a BODYUP and a BODYDOWN with one model each make 2 and need a
  // large slot, a lone BODY makes 1 and does not.
  for (const char* name : {"BODY", "BODYUP", "BODYDOWN"}) models += CountCatModels(cat, "MODEL", name);
  return models > 1;
}

bool IsSlotFree(CEnemy& e) { return e.GetCharacter() == nullptr || !e.Chara().TestFlag(kCastActive); }

}  // namespace

EnemyManager* EnemyManager::GetCurrent() { return g_current.load(); }

EnemyManager::~EnemyManager() {
  EnemyManager* self = this;
  // Clears the pointer only while it still names this manager, so another one that was reset since
  // stays current.
  g_current.compare_exchange_strong(self, nullptr);
}

void EnemyManager::Reset() {
  g_current.store(this);
  camera_manager_ = nullptr;
  targeted_ = nullptr;
  live_count_ = total_ = ordinary_ = large_ = boss_count_ = 0;
  defeats_ = total_defeats_ = 0;
  params_ = {};
  display_byte_ = 0;
  field_ = nullptr;
  items_ = nullptr;
  memory_ = nullptr;
  costume_break_candidate_ = nullptr;
  brains_stopped_ = 0;
  for (CEnemy& e : slots_) {
    e.Reset();
    e.SetMemoryBlock(nullptr, 0);
    e.SetCamera(nullptr);
  }
  for (FacialController& f : facials_) f.Clear();
}

void EnemyManager::AllocateMemory(int ordinary, int large) {
  // The large count is clamped first and the ordinary count gets what remains: 40 ordinary and 10
  // large become 34 and 10.
  large = std::clamp(large, 0, kSlots);
  ordinary = std::clamp(ordinary, 0, kSlots - large);
  ordinary_ = ordinary;
  large_ = large;
  total_ = ordinary + large;
  // The old block goes back before the new one is requested, so a second call does not need room
  // for both.
  if (memory_ != nullptr) MemoryMapFree(kEnemyMemoryPool, memory_);
  const int32_t small_bytes = GetEnemyCharacterMemory();
  const int32_t large_bytes = GetPlayableCharacterMemory();
  const int32_t bytes = large * large_bytes + ordinary * small_bytes;
  memory_ =
      bytes > 0 ? static_cast<uint8_t*>(MemoryMapAlloc(kEnemyMemoryPool, bytes, kMemoryAlignment)) : nullptr;
  if (memory_ == nullptr && bytes > 0) {
    std::fprintf(stderr, "EnemyManager::AllocateMemory: pool %d has no %d bytes; no enemy can spawn\n",
                 kEnemyMemoryPool, bytes);
  }
  uint8_t* at = memory_;
  for (int i = 0; i < kSlots; ++i) {
    CEnemy& e = slots_[static_cast<size_t>(i)];
    if (memory_ == nullptr || i >= total_) {
      e.SetMemoryBlock(nullptr, 0);
      continue;
    }
    // With 2 ordinary slots and 1 large, the blocks start at 0, small_bytes and 2 * small_bytes.
    const int32_t size = i < ordinary ? small_bytes : large_bytes;
    e.SetMemoryBlock(at, size);
    at += size;
  }
}

void EnemyManager::SetStageParams(const EnemyStageParams& params) {
  params_ = params;
  // Set after the copy, which would otherwise overwrite it with the caller's byte. Spawn hands
  // params_ to Setup.
  params_.set = 1;
  camera_manager_ = params.camera_manager;
  CCamera* camera = CurrentCamera();
  for (CEnemy& e : slots_) e.SetCamera(camera);
}

CCamera* EnemyManager::CurrentCamera() const {
  if (camera_manager_ == nullptr) return nullptr;
  const CharaCameraServices& cameras = GetCharaCameraServices();
  return cameras.current_camera != nullptr ? cameras.current_camera(camera_manager_, nullptr, nullptr)
                                           : nullptr;
}

void EnemyManager::SetStageValue(CFieldCtrl* field) {
  field_ = field;
  for (CEnemy& e : slots_) e.SetStageValue(field);
}

void EnemyManager::SetItemCtrl(CItemCtrl* items) {
  items_ = items;
  for (CEnemy& e : slots_) e.SetItemCtrl(items);
}

bool EnemyManager::HasFreeSlot(int first, int last) const {
  // An empty range gives false. The test is the same as IsSlotFree, so after a true result
  // FindSlot finds a slot in that range.
  for (int i = std::max(first, 0); i < std::min(last, kSlots); ++i) {
    const CEnemy& e = slots_[static_cast<size_t>(i)];
    if (e.GetCharacter() == nullptr || !const_cast<CEnemy&>(e).Chara().TestFlag(kCastActive)) return true;
  }
  return false;
}

int EnemyManager::FindSlot(int first, int last, uint32_t id) {
  first = std::max(first, 0);
  last = std::min(last, kSlots);
  // Three passes in order of preference: an inactive character with the same id, which Setup can
  // restart without a load; a slot with no character; an inactive character of another id, which
  // is evicted. With inactive A in slot 0 and slot 1 empty, a request for A takes 0 and one for B
  // takes 1; were slot 1 active, B would evict A.
  for (int i = first; i < last; ++i) {
    CEnemy& e = slots_[static_cast<size_t>(i)];
    CPlayableCharacter& c = e.Chara();
    if (c.GetName() != 0 && !c.TestFlag(kCastActive) && c.GetName() == id) return i;
  }
  for (int i = first; i < last; ++i) {
    CEnemy& e = slots_[static_cast<size_t>(i)];
    CPlayableCharacter& c = e.Chara();
    if (e.GetCharacter() == nullptr) return i;
    if (!c.TestFlag(kCastActive) && c.GetName() == 0) return i;
  }
  for (int i = first; i < last; ++i) {
    CEnemy& e = slots_[static_cast<size_t>(i)];
    if (!IsSlotFree(e)) continue;
    // The previous character must be gone before another loads into this slot; the item controller
    // and field are handed over again after the clearing.
    e.Release();
    e.Reset();
    e.SetItemCtrl(items_);
    e.SetStageValue(field_);
    return i;
  }
  return -1;
}

CCharacter* EnemyManager::Spawn(const EnemySpawnRecord* record) {
  if (record == nullptr || record->resource == nullptr) return nullptr;
  // The bosses that find no large slot take the last ordinary slots.
  const int d = std::clamp(boss_count_ - large_, 0, ordinary_);
  int first = 0;
  int last = 0;
  // With 10 ordinary slots, 2 large ones and 3 bosses, d is 1: plain records use slots 0 to 8, a
  // record marked large tries slot 9 and then 10 to 11, and a resource that needs a large slot
  // uses only 10 to 11.
  if (NeedsLargeSlot(record->resource)) {
    first = ordinary_;
    last = ordinary_ + large_;
  } else if (record->large == 0) {
    first = 0;
    last = ordinary_ - d;
  } else if (HasFreeSlot(ordinary_ - d, ordinary_)) {
    first = ordinary_ - d;
    last = ordinary_;
  } else {
    first = ordinary_;
    last = ordinary_ + large_;
  }
  const int i = FindSlot(first, last, static_cast<uint32_t>(record->character_id));
  if (i < 0) return nullptr;
  CEnemy& e = slots_[static_cast<size_t>(i)];
  // A slot the pool could not supply never hands a block to a character.
  if (e.GetMemoryBlock() == nullptr) return nullptr;
  e.SetStageValue(field_);
  FacialController* facial = nullptr;
  if (record->versus != 0) {
    // Takes the first controller not loaded; when all are in use, facial stays null and the spawn
    // still goes ahead.
    for (FacialController& f : facials_) {
      if (!f.IsLoaded()) {
        facial = &f;
        break;
      }
    }
  }
  if (!e.Setup(*record, params_, facial)) return nullptr;
  // Stored only after Setup succeeds, because RetireGroup reads the group from this copy.
  records_[static_cast<size_t>(i)] = *record;
  CPlayableCharacter* c = e.GetPlayable();
  c->SetKind(record->neutral != 0 ? 2 : 1);
  c->SetPushable(record->neutral == 0);
  ++live_count_;
  char line[64];
  std::snprintf(line, sizeof line, "enemy spawned slot %d id %08x", i,
                static_cast<uint32_t>(record->character_id));
  StageTraceLine(line);
  return c;
}

// The total defeat count is kept; only the current one restarts.
void EnemyManager::ResetCounts() {
  live_count_ = 0;
  targeted_ = nullptr;
  defeats_ = 0;
  for (CEnemy& e : slots_) e.Leave();
}

void EnemyManager::StopBrains() {
  brains_stopped_ = 1;
  for (CEnemy& e : slots_) e.Brain().SetActive(false);
}

void EnemyManager::Release() {
  // The characters are released before the pool memory their blocks point into is freed.
  for (CEnemy& e : slots_) {
    e.Release();
    e.SetMemoryBlock(nullptr, 0);
  }
  if (memory_ != nullptr) MemoryMapFree(kEnemyMemoryPool, memory_);
  memory_ = nullptr;
  ordinary_ = large_ = total_ = 0;
  live_count_ = 0;
  targeted_ = nullptr;
  field_ = nullptr;
  items_ = nullptr;
  EnemyManager* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  for (FacialController& f : facials_) f.Clear();
}

void EnemyManager::EscapeGroup(int group) {
  for (CEnemy& e : slots_) {
    CEnemyScene* scene = e.GetGroup();
    // Enemies already leaving are skipped, so a repeated call does not start their leave again.
    if (!e.IsActive() || scene == nullptr || scene->GetNumber() != group || e.IsLeaving()) continue;
    scene->SetEscaped(true);
    e.StartLeaving();
  }
}

void EnemyManager::RetireGroup(int index) {
  for (int i = 0; i < kSlots; ++i) {
    CEnemy& e = slots_[static_cast<size_t>(i)];
    const CEnemyScene* scene = records_[static_cast<size_t>(i)].group;
    // The stored record outlives its enemy, so the active test must hold before its group counts.
    if (e.IsActive() && scene != nullptr && scene->GetRecordIndex() == index) e.Retire(true);
  }
}

CCharacter* EnemyManager::FindNearest(const Float4& position) {
  CCharacter* best = nullptr;
  float best_sq = 0.0f;
  int seen = 0;
  for (CEnemy& e : slots_) {
    // live_count_ may be too high until the next Update but then only costs a longer scan.
    if (seen >= live_count_) break;
    if (!e.IsActive()) continue;
    ++seen;
    const float d = DistanceSq(e.Chara().PositionRef(), position);
    // Squared distances are enough for comparing; on a tie the lower slot wins.
    if (best == nullptr || d < best_sq) {
      best = e.GetCharacter();
      best_sq = d;
    }
  }
  return best;
}

int EnemyManager::CountActive(const Float4& point, float radius, bool* large) {
  if (large != nullptr) *large = false;
  int count = 0;
  int seen = 0;
  for (CEnemy& e : slots_) {
    if (seen >= live_count_) break;
    if (!e.IsActive()) continue;
    ++seen;
    if (DistanceSq(e.Chara().PositionRef(), point) < radius * radius) {
      ++count;
      if (large != nullptr && e.IsLarge()) *large = true;
    }
  }
  return count;
}

bool EnemyManager::AnyAlive() {
  for (CEnemy& e : slots_) {
    if (e.IsActive() && !IsCharacterDead(e.GetPlayable())) return true;
  }
  return false;
}

int EnemyManager::CountUnfinished() const {
  int n = 0;
  for (const CEnemy& e : slots_) {
    auto& m = const_cast<CEnemy&>(e);
    // Goes by the finished flag, not by life, so a dead enemy still counts until it is finished.
    if (m.IsActive() && !m.IsFinished()) ++n;
  }
  return n;
}
