/*
 * Runs per-frame passes over fixed tables of cast pointers. CCasts places casts by index and walks
 * them until live_count_ casts are met, while CCastCtrl fills places with Append and walks the
 * first list_count_ of them, so the two counts are kept apart. Casts and attacks gather in
 * g_cast_lists[0], where the overlap, restore and attack passes work and SortByDepth reorders the
 * table itself. RotateCastLists then hands that order to g_cast_lists[1] and empties list 0 for
 * the next frame.
 */
#include "cast/cast_ctrl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cast/attack/attack.h"
#include "cast/cast.h"
#include "cast/character_hooks.h"
#include "cast/collision.h"
#include "graphics/camera.h"
#include "system/memory/block_pool.h"

namespace {

constexpr int kCastPool = 2;
constexpr int kFieldObjectKind = 4;
constexpr int kAttackKind = 10;

int Align16(int x) { return (x + 15) & ~15; }

// The two global lists live from before the program's entry to its exit.
CCastCtrl g_cast_lists[2];

// Compares x and z and leaves height out, so casts far apart in y still pass and the exact test
// must decide. Touching edges count: x ranges 0..2 and 2..3 overlap.
bool BoundsOverlap(const CCast* p, const CCast* q) {
  const Float4& p_min = p->GetBoundsCorner(0);
  const Float4& p_max = p->GetBoundsCorner(1);
  const Float4& q_min = q->GetBoundsCorner(0);
  const Float4& q_max = q->GetBoundsCorner(1);
  return p_min.x <= q_max.x && p_max.x >= q_min.x && p_max.z >= q_min.z && p_min.z <= q_max.z;
}

int CompareForSort(const void* a, const void* b) {
  const CCast* ca = *static_cast<CCast* const*>(a);
  const CCast* cb = *static_cast<CCast* const*>(b);
  return CompareCastDepth(&ca, &cb);
}

}  // namespace

// ------------------------------------------------------------------ CCasts

CCasts::CCasts() : capacity_(0), live_count_(0), table_(nullptr), owns_table_(0) {
  ZeroMatrix(&view_);
  ZeroMatrix(&projection_);
}

// Drops the table pointer without freeing it; an owned table goes back to the pool through Release
// or a later Create.
CCasts::~CCasts() {
  capacity_ = live_count_ = 0;
  table_ = nullptr;
  owns_table_ = 0;
}

void CCasts::Create(int capacity, CCast** table, int) {
  if (owns_table_ != 0) MemoryMapFree(kCastPool, table_);  // a table of an earlier Create
  capacity_ = capacity > 0 ? capacity : 0;
  live_count_ = 0;
  table_ = nullptr;
  owns_table_ = 0;
  if (capacity_ == 0) return;
  if (table == nullptr) {
    table = static_cast<CCast**>(MemoryMapAlloc(kCastPool, GetWorkSize(capacity_), 16));
    if (table == nullptr) {
      capacity_ = 0;  // nothing can be added
      return;
    }
    owns_table_ = 1;
  }
  table_ = table;
  // A caller's table may hold leftover values, and Clear calls through pointers that are not null,
  // so the bytes are zeroed first.
  std::memset(table_, 0, sizeof(CCast*) * static_cast<size_t>(capacity_));
  Clear();
}

int CCasts::GetWorkSize(int capacity) {
  return capacity > 0 ? Align16(static_cast<int>(sizeof(CCast*)) * capacity) : 0;
}

void CCasts::Release() {
  if (owns_table_ != 0) MemoryMapFree(kCastPool, table_);
  table_ = nullptr;
  owns_table_ = 0;
  capacity_ = live_count_ = 0;
}

// Writes to the casts it lets go, so they must still exist. For a cast in list 1 that means until
// the next RotateCastLists has run.
void CCasts::Clear() {
  for (int i = 0; i < capacity_; ++i) {
    if (table_[i] != nullptr) table_[i]->SetIndex(-1);
    table_[i] = nullptr;
  }
  live_count_ = 0;
}

// Does not look for the cast elsewhere in the table: a second registration takes a second place,
// and the cast's index then names the later one.
int CCasts::Register(CCast* cast, int index) {
  if (cast == nullptr || index < 0 || index >= capacity_ || table_[index] != nullptr) return -1;
  table_[index] = cast;
  cast->SetIndex(index);
  ++live_count_;
  return index;
}

int CCasts::Add(CCast* cast) {
  if (cast == nullptr) return -1;
  const int index = FindFreeIndex();
  return index < 0 ? -1 : Register(cast, index);
}

void CCasts::Unregister(int index) {
  if (index < 0 || index >= capacity_ || table_[index] == nullptr) return;
  table_[index]->SetIndex(-1);
  table_[index] = nullptr;
  --live_count_;
}

int CCasts::IndexOf(const CCast* cast) const {
  // Without this test a null would match the first free place.
  if (cast == nullptr) return -1;
  for (int i = 0; i < capacity_; ++i) {
    if (table_[i] == cast) return i;
  }
  return -1;
}

CCast* CCasts::Get(int index) const { return index >= 0 && index < capacity_ ? table_[index] : nullptr; }

int CCasts::FindFreeIndex() const {
  for (int i = 0; i < capacity_; ++i) {
    if (table_[i] == nullptr) return i;
  }
  return -1;
}

void CCasts::SetCamera(CCamera* camera) {
  if (camera == nullptr) return;
  camera->GetView(&view_);
  camera->GetProjection(&projection_);
}

// The met counter ends the walk early: with casts in places 0 and 2 of 8, the loop stops after
// place 2. The count is fixed at the start, so a cast registered during the pass can use up the
// turn of a later one.
void CCasts::UpdateAll(float dt) {
  const int count = live_count_;
  for (int i = 0, met = 0; i < capacity_ && met < count; ++i) {
    if (table_[i] == nullptr) continue;
    ++met;
    table_[i]->Update(dt);
  }
}

void CCasts::PostUpdateAll() {
  const int count = live_count_;
  for (int i = 0, met = 0; i < capacity_ && met < count; ++i) {
    if (table_[i] == nullptr) continue;
    ++met;
    table_[i]->PostUpdate();
  }
}

void CCasts::DrawAll() {
  const Matrix44 view = view_, projection = projection_;
  const int count = live_count_;
  for (int i = 0, drawn = 0; i < capacity_ && drawn < count; ++i) {
    CCast* cast = table_[i];
    if (cast == nullptr || !cast->TestFlag(kCastActive)) continue;
    ++drawn;
    cast->Draw(view, projection);
  }
}

// --------------------------------------------------------------- CCastCtrl

CCastCtrl::CCastCtrl()
    : list_count_(0), attack_capacity_(0), attack_count_(0), camera_(nullptr), attack_list_(nullptr) {}

CCastCtrl::~CCastCtrl() {
  list_count_ = attack_capacity_ = attack_count_ = 0;
  camera_ = nullptr;
  attack_list_ = nullptr;
}

void CCastCtrl::Create(int capacity, CCast**, int) {
  CCasts::Create(capacity, nullptr, 0);
  MemoryMapFree(kCastPool, attack_list_);  // a list of an earlier Create
  list_count_ = attack_capacity_ = attack_count_ = 0;
  camera_ = nullptr;
  attack_list_ = nullptr;
}

void CCastCtrl::CreateWithAttackList(int capacity, int attack_capacity) {
  Create(capacity, nullptr, 0);
  if (attack_capacity <= 0) return;
  const int bytes = Align16(static_cast<int>(sizeof(CAtkObj*)) * attack_capacity);
  attack_list_ = static_cast<CAtkObj**>(MemoryMapAlloc(kCastPool, bytes, 16));
  if (attack_list_ == nullptr) return;  // no attack list: nothing can be added
  // Set once the allocation has succeeded, so a failed one leaves the capacity at 0 and the attack
  // loops do not touch the null list.
  attack_capacity_ = attack_capacity;
  std::memset(attack_list_, 0, sizeof(CAtkObj*) * static_cast<size_t>(attack_capacity));
}

void CCastCtrl::Release() {
  CCasts::Release();
  MemoryMapFree(kCastPool, attack_list_);
  list_count_ = attack_capacity_ = attack_count_ = 0;
  camera_ = nullptr;
  attack_list_ = nullptr;
}

// After ClearList, appending fills places 0, 1, 2 and so on without gaps, which the passes over
// the first list_count_ places rely on. live_count_ is not raised, so the inherited UpdateAll does
// not count casts listed this way.
void CCastCtrl::Append(CCast* cast) {
  if (cast == nullptr) return;
  const int index = FindFreeIndex();
  if (index < 0) return;
  table_[index] = cast;
  ++list_count_;
}

void CCastCtrl::AddAttack(CAtkObj* attack) {
  if (attack == nullptr) return;
  const int index = FindFreeAttackIndex();
  if (index < 0) return;
  attack_list_[index] = attack;
  attack->SetIndex(index);
  ++attack_count_;
}

int CCastCtrl::FindFreeAttackIndex() const {
  for (int i = 0; i < attack_capacity_; ++i) {
    if (attack_list_[i] == nullptr) return i;
  }
  return -1;
}

void CCastCtrl::ClearList() {
  Clear();
  list_count_ = 0;
  for (int i = 0; i < attack_capacity_; ++i) attack_list_[i] = nullptr;
  attack_count_ = 0;
}

CCast* CCastCtrl::GetListed(int i) const { return i >= 0 && i < list_count_ ? table_[i] : nullptr; }

CAtkObj* CCastCtrl::GetAttack(int i) const {
  return i >= 0 && i < attack_capacity_ ? attack_list_[i] : nullptr;
}

// A null camera leaves the last view and projection in the base but clears camera_, so drawing
// keeps its matrices while SortByDepth stops computing keys.
void CCastCtrl::SetCamera(CCamera* camera) {
  CCasts::SetCamera(camera);
  camera_ = camera;
}

void CCastCtrl::SortByDepth() {
  const int n = list_count_;
  if (camera_ != nullptr && n > 0) {
    Matrix44 view;
    camera_->GetView(&view);
    // The key is this row of the view applied to the position: with row (0, 0, 1, 5) and position
    // (2, 3, 10) it is 10 + 5 = 15.
    const Float4 row = view.r[3];
    for (int i = 0; i < n; ++i) {
      CCast* cast = table_[i];
      if (cast == nullptr) continue;
      const Float4& p = cast->PositionRef();
      cast->SetDepth(p.x * row.x + p.y * row.y + p.z * row.z + row.w);
      cast->SetDrawOrder(i);
      cast->SetModelsCamera(camera_);
    }
    // Moves pointers between places without updating the index stored in a cast. qsort promises no
    // order for equal keys, so casts of equal depth may come out either way round.
    std::qsort(table_, static_cast<size_t>(n), sizeof(CCast*), &CompareForSort);
  }
  for (int i = 0; i < n; ++i) {
    if (table_[i] != nullptr) table_[i]->SetDrawOrder(i);
  }
}

void CCastCtrl::PostUpdateAll() {
  SortByDepth();
  for (int i = 0; i < list_count_; ++i) {
    if (table_[i] != nullptr) table_[i]->PostUpdate();
  }
}

void CCastCtrl::LateUpdateAll() {
  SortByDepth();
  for (int i = 0; i < list_count_; ++i) {
    if (table_[i] != nullptr) table_[i]->LateUpdate();
  }
}

void CCastCtrl::DrawAll() {
  const Matrix44 view = view_, projection = projection_;
  for (int i = 0; i < list_count_; ++i) {
    CCast* cast = table_[i];
    if (cast != nullptr && cast->TestFlag(kCastActive) && cast->IsShown()) cast->Draw(view, projection);
  }
}

// On a sorted list this walks from the largest depth key to the smallest, the reverse of DrawAll.
// Unlike DrawAll it does not ask for the active flag.
void CCastCtrl::DrawPassAAll() {
  for (int i = list_count_ - 1; i >= 0; --i) {
    CCast* cast = table_[i];
    if (cast != nullptr && cast->IsShown()) cast->DrawPassA(view_, projection_);
  }
}

void CCastCtrl::DrawPassBAll() {
  for (int i = list_count_ - 1; i >= 0; --i) {
    CCast* cast = table_[i];
    if (cast != nullptr && cast->IsShown()) cast->DrawPassB(view_, projection_);
  }
}

void CCastCtrl::DrawPassCAll() {
  for (int i = 0; i < list_count_; ++i) {
    CCast* cast = table_[i];
    if (cast != nullptr && cast->IsShown()) cast->DrawPassC(view_, projection_);
  }
}

void CCastCtrl::CountDownHide() {
  for (int i = 0; i < list_count_; ++i) {
    CCast* cast = table_[i];
    if (cast != nullptr && cast->TestFlag(kCastActive) && cast->GetHideCount() > 0)
      cast->DecrementHideCount();
  }
}

// Takes ordered pairs, so two overlapping solid casts of kind 2 are tested as (p, q) and again as
// (q, p). A cast of kind 2 meets a field object once, as (2, 4), and two field objects are not
// tested.
void CCastCtrl::CheckOverlaps() {
  for (int i = 0; i < list_count_; ++i) {
    CCast* p = table_[i];
    if (p == nullptr || !p->TestFlag(kCastActive) || !p->TestFlag(kCastSolid)) continue;
    if (p->GetKind() == kFieldObjectKind) continue;  // only ever the second cast
    const bool p_is_fighter = p->GetKind() == 0 || p->GetKind() == 1;
    for (int j = 0; j < list_count_; ++j) {
      CCast* q = table_[j];
      if (j == i || q == nullptr || !q->TestFlag(kCastActive) || !q->TestFlag(kCastSolid)) continue;
      if (p_is_fighter && q->GetKind() == kFieldObjectKind) continue;
      if (!BoundsOverlap(p, q)) continue;
      p->CheckOverlapWith(q);
    }
  }
}

void CCastCtrl::RestorePositions() {
  // Two loops, so that OnPositionRestored runs after the positions of the whole list are back.
  // RestoreListedPosition reaches into g_cast_lists[0], so this pass belongs to that list.
  for (int i = 0; i < list_count_; ++i) {
    if (table_[i] != nullptr) RestoreListedPosition(i);
  }
  for (int i = 0; i < list_count_; ++i) {
    if (table_[i] != nullptr) table_[i]->OnPositionRestored();
  }
}

void CCastCtrl::CheckAttacks() {
  if (attack_list_ == nullptr) return;
  const CharacterHooks& characters = GetCharacterHooks();
  // Counts down the attacks still to be found, which ends the walk early. With a count of 3 and
  // two listed, 1 is left over and the count is corrected to 2.
  int remaining = attack_count_;
  for (int a = 0; a < attack_capacity_ && remaining > 0; ++a) {
    CAtkObj* attack = attack_list_[a];
    if (attack == nullptr) continue;
    --remaining;
    const CCast* owner = attack->GetOwner();
    CCharacter* owner_character = attack->GetOwnerCharacter();
    const void* record = attack->GetActionRecord();
    const int frame = attack->GetTimelineFrame();
    for (int i = 0; i < list_count_; ++i) {
      // The cheap filters come first: the owner, casts of the owner's kind and kinds from 10 up
      // are passed over, then the hook may refuse, then the flat bounds. An attack without an
      // owner character, a record or a frame of at least 0 skips the hook and can still hit.
      CCast* target = table_[i];
      if (target == nullptr || target == owner) continue;
      if (owner != nullptr && target->GetKind() == owner->GetKind()) continue;
      if (target->GetKind() >= kAttackKind) continue;
      if (owner_character != nullptr && record != nullptr && frame >= 0 &&
          !characters.run_action_timeline(owner_character, record, frame, target->AsCharacter())) {
        continue;
      }
      if (!BoundsOverlap(attack, target)) continue;
      if ((attack->CheckOverlapWith(target) & kContactTouch) != 0) attack->OnHit(target);
    }
  }
  // Attacks counted but not listed are forgotten.
  if (remaining > 0) attack_count_ -= remaining;
}

// --------------------------------------------------------- free functions

CCastCtrl* GetCastList(int n) { return n == 0 || n == 1 ? &g_cast_lists[n] : nullptr; }

// List 1 must be emptied first, or the new casts would land behind the old ones. Run it after the
// depth sort, since the copy keeps place order and the draw passes follow it. Emptied places are
// skipped, casts beyond list 1's capacity are dropped, and attacks are not carried over.
void RotateCastLists() {
  CCastCtrl& current = g_cast_lists[0];
  CCastCtrl& previous = g_cast_lists[1];
  previous.ClearList();
  for (int i = 0; i < current.GetListCount(); ++i) {
    if (CCast* cast = current.GetListed(i)) previous.Append(cast);
  }
  current.ClearList();
}

void RestoreListedPosition(int i) {
  if (CCast* cast = g_cast_lists[0].GetListed(i)) cast->RestorePosition();
}

int CompareCastDepth(const CCast** a, const CCast** b) {
  // An emptied place (a cast unregistered from a list) sorts last.
  if (*a == nullptr || *b == nullptr) return *a == *b ? 0 : (*a == nullptr ? 1 : -1);
  const float da = (*a)->GetDepth(), db = (*b)->GetDepth();
  // Not-a-number sorts after every number, equal among itself: a strict
  // order the sort can rely on.
  const bool na = std::isnan(da), nb = std::isnan(db);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return da < db ? -1 : (da > db ? 1 : 0);
}

// The swaps let either end come first: (5, 1) and (4, 9) become 1..5 and 4..9, and out receives 4
// and 5. out needs room for two floats and is left alone when the answer is false. Ranges that
// share just one value overlap.
bool IntervalOverlap(float a, float b, float c, float d, float* out) {
  if (a > b) std::swap(a, b);
  if (c > d) std::swap(c, d);
  if (a > d || b < c) return false;
  if (out != nullptr) {
    out[0] = a > c ? a : c;
    out[1] = b < d ? b : d;
  }
  return true;
}
