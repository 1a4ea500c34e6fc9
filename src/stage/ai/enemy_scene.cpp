/*
 * Turns stored group records into running enemy groups and steps each one from its start to the
 * all-down state. Parse copies a record and hashes its names, ShouldStart tests the appear links,
 * Start arms the member counters, and Update spawns through SpawnOne until spawning is switched
 * off. The remaining, alive and done values of a member tie these steps together: SpawnOne raises
 * alive, and the member is done once alive reaches remaining. CheckAllDown reads the same counters
 * to see whether anything is left.
 */
#include "stage/ai/enemy_scene.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "chara/data/chara_resources.h"
#include "game/scenes/stage_state.h"
#include "game/session_state.h"
#include "stage/ai/enemy.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/field/stage_field.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Heights below this count as no ground.
constexpr float kGroundFloor = -65536.0f;

// The index of the matching name is the group kind, so the order has to follow EnemyGroupKind. The
// table lengths are repeated as 3 and 2 in EnemyGroupLayoutFamily.
const char* const kGroupKinds[] = {"EnmSolo", "EnmGroup", "EnmBoss"};
const LayoutSection kGroupSections[] = {{"AppearOut2", ReadAppearOut2Section}, {"EndOut", ReadEndOutSection}};

const uint8_t* ReadMember(const uint8_t* data, const uint8_t* end, int32_t data_version,
                          EnemyGroupMemberRecord* m) {
  LayoutCursor in(data, end);
  if (!in.Text(m->id, kLayoutNameMax) || !in.Text(m->variant, kLayoutNameMax) || !in.I32(&m->count) ||
      !in.I32(&m->level) || !in.F32(&m->scale_min) || !in.F32(&m->scale_max) || !in.I32(&m->reinforcements)) {
    return nullptr;
  }
  m->drop_kind = -1;
  if (data_version >= kEnemyDropDataVersion) {
    uint8_t has_drop = 0;
    int32_t kind = 0;
    // Both drop fields are stored even when the flag is 0, so both are read to keep the cursor on
    // the next member. A flag of 0 with kind 7 leaves the drop at -1.
    if (!in.U8(&has_drop) || !in.I32(&kind)) return nullptr;
    if (has_drop != 0) m->drop_kind = kind;
  }
  return in.Position();
}

}  // namespace

const StageLayoutFamily& EnemyGroupLayoutFamily() {
  static const StageLayoutFamily family{kGroupKinds, 3, kLayoutNameMax, kGroupSections, 2};
  return family;
}

const uint8_t* ReadEnemyGroupRecord(const uint8_t* data, const uint8_t* end, int32_t data_version,
                                    EnemyGroupLayoutRecord* record) {
  const StageLayoutFamily& family = EnemyGroupLayoutFamily();
  const uint8_t* p = ReadLayoutHeader(data, end, family, record);
  record->member_count = 0;
  std::memset(record->members, 0, sizeof record->members);
  record->appear_flag = 0;
  if (p == nullptr) return nullptr;
  SetRecordEventArea(record);

  int slots = 0;
  bool matched = false;
  p = MatchLayoutLabel(p, end, "Solo", kLayoutNameMax, &matched);
  if (p != nullptr && matched) {
    slots = 1;
  } else if (p != nullptr) {
    p = MatchLayoutLabel(p, end, "Group", kLayoutNameMax, &matched);
    if (p != nullptr && matched) slots = kEnemyGroupMembers;
  }
  if (p == nullptr) return nullptr;
  // Every slot of the label takes up space in the data, so empty ones are read too. Stored counts
  // 2, 0, 3, 0, 0 give a member_count of 2, with the third stored member at index 1.
  for (int i = 0; i < slots; ++i) {
    EnemyGroupMemberRecord m{};
    p = ReadMember(p, end, data_version, &m);
    if (p == nullptr) return nullptr;
    // A member without enemies is dropped; the next one moves up.
    if (m.count > 0) record->members[record->member_count++] = m;
  }
  if (slots > 0) {
    p = ParseEventLink(p, end, &record->link_a);
    LayoutCursor in(p, end);
    if (p == nullptr || !in.U8(&record->appear_flag)) return nullptr;
    p = in.Position();
  }
  return ReadLayoutSections(p, end, family, record);
}

// The caller keeps ownership of the memory. After a placement new the destructor has to be called
// explicitly before the memory is given back.
CEnemyScene* CEnemyScene::Create(void* memory) {
  return memory != nullptr ? new (memory) CEnemyScene() : nullptr;
}

CEnemyScene::CEnemyScene() { ClearData(); }

void CEnemyScene::ClearData() {
  started_ = all_down_ = spawning_ = escaped_ = 0;
  kind_ = number_ = record_index_ = -1;
  member_count_ = down_checks_ = 0;
  appear_flag_ = 0;
  for (EnemyGroupMember& m : members_) {
    m.done = 0;
    m.versus = 0;
    m.character_id = m.variant = 0;
    m.remaining = 0;
    m.count = 0;
    m.alive = 0;
    m.level = 0;
    m.scale_min = m.scale_max = 1.0f;
    m.reinforcements_left = 0;
    m.reinforcements = 0;
    m.spawn_timer = m.spawn_interval = 0.0f;
    m.drop_kind = -1;
  }
  position_ = rotation_ = Float4{};
  scale_ = {0, 0, 0, 1};
  link_a_.Clear();
  link_b_.Clear();
  end_link_.Clear();
}

void CEnemyScene::Reset() { ClearData(); }
void CEnemyScene::Release() { ClearData(); }

// The record is read into a local first, so a failed read brings no members into the group.
// Members past member_count are left as they were, which is why the group has to be reset
// beforehand.
const uint8_t* CEnemyScene::Parse(const uint8_t* data, const uint8_t* end, int index) {
  link_a_.Clear();
  link_b_.Clear();
  end_link_.Clear();
  record_index_ = index;
  EnemyGroupLayoutRecord record;
  const uint8_t* next =
      ReadEnemyGroupRecord(data, end, static_cast<int32_t>(GetStageHeaderState().dataVersion), &record);
  if (next == nullptr) return nullptr;
  kind_ = record.kind;
  number_ = record.number;
  position_ = record.position;
  rotation_ = record.rotation;
  scale_ = record.scale;
  link_a_ = record.link_a;
  link_b_ = record.link_b;
  end_link_ = record.end_link;
  appear_flag_ = record.appear_flag;

  const char* opponent = GetGameMode() == kGameModeVersus ? GetVersusEnemyName() : nullptr;
  // The versus menu's opponent by id name first, else by its name.
  int32_t opponent_id = static_cast<int32_t>(GetVersusOpponentName());
  if (opponent_id == 0 && opponent != nullptr) opponent_id = static_cast<int32_t>(HashName(opponent));
  const int32_t versus_id = static_cast<int32_t>(HashName(kEnemyVersusName));
  for (int i = 0; i < record.member_count; ++i) {
    const EnemyGroupMemberRecord& r = record.members[i];
    EnemyGroupMember& m = members_[i];
    m.done = 0;
    m.versus = 0;
    m.character_id = static_cast<int32_t>(HashName(r.id));
    m.variant = static_cast<int32_t>(HashName(r.variant));
    m.count = r.count;
    m.remaining = r.count;
    m.level = r.level;
    m.scale_min = r.scale_min;
    m.scale_max = r.scale_max;
    m.reinforcements = r.reinforcements;
    m.reinforcements_left = r.reinforcements;
    m.drop_kind = r.drop_kind;
    // The placeholder member becomes the chosen opponent, one level above GetVersusEnemyValue: a
    // value of 4 gives level 5. Without an opponent it keeps the placeholder's own hash and its
    // stored level.
    if (opponent_id != 0 && m.character_id == versus_id) {
      m.character_id = opponent_id;
      m.versus = 1;
      m.level = GetVersusEnemyValue() + 1;
    }
  }
  member_count_ = record.member_count;
  return next;
}

// A started group is accepted again only after it escaped or was rewound. While a special event is
// pending or the events are frozen, one of the two links has to be of the special kind.
bool CEnemyScene::ShouldStart(const Float4* point, CEventCtrl* events) {
  if (events == nullptr || IsSpawning()) return false;
  const bool special = link_a_.kind == kEnemySpecialEventLink || link_b_.kind == kEnemySpecialEventLink;
  if ((events->IsSpecialEventPending() || events->IsFlagSet(kEventFlagFrozen)) && !special) return false;
  if (IsStarted() && !IsEscaped()) return false;
  const bool a = events->CheckLink(link_a_, point) > 0;
  // A negative kind means there is no link B, so link A decides alone. If A holds and B does not,
  // combine_mode 0 gives false and any other mode gives true.
  if (link_b_.kind < 0) return a;
  const bool b = events->CheckLink(link_b_, point) > 0;
  return link_b_.combine_mode == 0 ? a && b : a || b;
}

// Starts fresh or resumes after an escape. A fresh start refills remaining and reinforcements from
// the parsed values; a resumed one keeps them, so a member of 5 with 2 remaining spawns against a
// limit of 2. The escaped state is read first because it is cleared at the end.
void CEnemyScene::Start() {
  const bool escaped = IsEscaped();
  started_ = 1;
  SetSpawning(true);
  down_checks_ = 0;
  for (int i = 0; i < kEnemyGroupMembers; ++i) {
    EnemyGroupMember& m = members_[i];
    SetAlive(i, 0);
    m.spawn_timer = m.spawn_interval = kEnemySpawnInterval;
    if (!escaped) {
      SetDone(i, false);
      SetRemaining(i, m.count);
      SetReinforcementsLeft(i, m.reinforcements);
    } else if (GetRemaining(i) > 0) {
      SetDone(i, false);
    }
  }
  escaped_ = 0;
  end_link_.elapsed = 0.0f;
}

// Escape is tested before the event holds, so spawning is switched off even while events are
// frozen. Timers run only past those holds, which makes a hold pause the wait instead of using it
// up.
void CEnemyScene::Update(CEventCtrl* events) {
  if (IsEscaped()) {
    SetSpawning(false);
    return;
  }
  if (events == nullptr || events->IsSpecialEventPending() || events->IsFlagSet(kEventFlagFrozen)) return;
  const float dt = GetScaledFrameTime();
  switch (kind_) {
    case kEnemyGroupSolo:
      UpdateSingle(events, false, dt);
      break;
    case kEnemyGroupBoss:
      UpdateSingle(events, true, dt);
      break;
    case kEnemyGroupGroup:
      UpdateGroup(events, dt);
      break;
    default:
      break;
  }
}

// Uses only member 0 and ends spawning after one success, whatever the member's count. After a
// failed spawn the timer stays at or below zero, so the next update tries again.
void CEnemyScene::UpdateSingle(CEventCtrl* events, bool boss, float dt) {
  if (member_count_ < 1) return;
  EnemyGroupMember& m = members_[0];
  m.spawn_timer -= dt;
  if (boss && link_a_.kind == kEnemyBossAtOnceLink) m.spawn_timer = 0.0f;
  if (m.spawn_timer > 0.0f) return;
  if (SpawnOne(events, 0, position_, rotation_, boss ? 0 : 1, boss)) SetSpawning(false);
}

// Draws points in the bounding box of link A's corners and keeps the first one inside the area
// with ground below. The box can be larger than the area: around a square turned by 45 degrees
// about half of the draws miss.
bool CEnemyScene::FindPlacement(CEventCtrl* events, Float4* point) {
  CFieldCtrl* field = events->GetFieldCtrl();
  if (field == nullptr) return false;
  const Float4* c = link_a_.corners;
  float min_x = c[0].x, max_x = c[0].x, min_z = c[0].z, max_z = c[0].z, top = c[0].y;
  for (int i = 1; i < 4; ++i) {
    min_x = std::min(min_x, c[i].x);
    max_x = std::max(max_x, c[i].x);
    min_z = std::min(min_z, c[i].z);
    max_z = std::max(max_z, c[i].z);
    top = std::max(top, c[i].y);
  }
  // The area test without its height: every corner at the point's height.
  Float4 flat[4];
  for (int i = 0; i < 4; ++i) flat[i] = {c[i].x, top, c[i].z, c[i].w};
  CGameRandom* random = GetGameRandom();
  for (int i = 0; i < kEnemyPlacementTries; ++i) {
    const Float4 p{random->RangeFloat(min_x, max_x), top, random->RangeFloat(min_z, max_z), 1.0f};
    if (!IsPointInEventArea(&p, flat)) continue;
    if (field->QueryGroundHeight(p, nullptr, false, false) > kGroundFloor) {
      *point = p;
      return true;
    }
  }
  return false;
}

// Members spawn one after another, and only the timer of the first one not done runs. With
// remaining counts 2 and 3, the first member spawns twice before the second begins its own wait.
void CEnemyScene::UpdateGroup(CEventCtrl* events, float dt) {
  int slot = -1;
  for (int i = 0; i < member_count_; ++i) {
    if (!IsDone(i)) {
      slot = i;
      break;
    }
  }
  if (slot >= 0) {
    EnemyGroupMember& m = members_[slot];
    m.spawn_timer -= dt;
    if (m.spawn_timer > 0.0f) return;
    const Float4 rotation{0.0f, GetGameRandom()->NextFloat() * kTwoPi, 0.0f, 1.0f};
    Float4 at{0, 0, 0, 1};
    if (!FindPlacement(events, &at)) {
      CCharacter* lead = EventLead();
      at = lead != nullptr ? lead->PositionRef() : Float4{0, 0, 0, 1};
    }
    SpawnOne(events, slot, at, rotation, 1, false);
  }
  // Spawning ends once the last member has all its enemies out.
  const int last = member_count_ - 1;
  // The slot was chosen before the spawn, so finishing an earlier member does not end spawning in
  // this update, even if the last one is already done. The next update picks another open slot or
  // finds none.
  if (last < 0 || ((slot < 0 || slot == last) && IsDone(last))) SetSpawning(false);
}

// An enemy is counted only after the manager has returned one. If the manager returns null, alive
// and the timer stay unchanged and the caller can repeat the call.
bool CEnemyScene::SpawnOne(CEventCtrl* events, int member, const Float4& position, const Float4& rotation,
                           int appear_effect, bool large) {
  if (events == nullptr || !InRange(member)) return false;
  EnemyGroupMember& m = members_[member];
  CharaResourceStore* store = GetCharaResourceStore();
  CharaResourceRequest request{};
  request.charaId = static_cast<uint32_t>(m.character_id);
  // The loader binds a versus opponent's own build, any costume.
  request.costumeFileKey = m.versus != 0 ? 0u : static_cast<uint32_t>(m.variant);
  CharaResourceSlot* resource = nullptr;
  if (store != nullptr && store->IsLoaded(request)) resource = FindCharaResource(request.charaId);
  if (resource == nullptr) {
    // Nothing to spawn from: the member asks no more.
    SetDone(member, true);
    return false;
  }

  EnemySpawnRecord record;
  record.character_id = m.character_id;
  record.variant = m.variant;
  record.neutral = 0;
  record.level = m.level;
  record.appear_effect = appear_effect;
  record.slot_index = member;
  record.drop_kind = m.drop_kind;
  record.large = large ? 1 : 0;
  record.versus = m.versus;
  record.position = position;
  record.rotation = rotation;
  const float s = GetGameRandom()->RangeFloat(m.scale_min, m.scale_max);
  record.scale = {s, s, s, 1.0f};
  record.group = this;
  record.events = events;
  record.resource = resource;

  if (CFieldCtrl* field = events->GetFieldCtrl(); field != nullptr) {
    Float4 probe = position;
    // Probes from the spawn height upwards in steps of 200, so the tenth probe is 1800 above the
    // start. If none finds ground, the record keeps the height it was given.
    for (int i = 0; i < kEnemySnapTries; ++i) {
      const float ground = field->QueryGroundHeight(probe, nullptr, false, false);
      if (ground > kGroundFloor) {
        record.position.y = ground;
        break;
      }
      probe.y += kEnemySnapRise;
    }
  }

  EnemyManager* enemies = events->GetEnemyManager();
  if (enemies == nullptr || enemies->Spawn(&record) == nullptr) return false;
  const int32_t alive = GetAlive(member) + 1;
  SetAlive(member, alive);
  if (alive >= GetRemaining(member)) SetDone(member, true);
  m.spawn_timer = m.spawn_interval;
  return true;
}

// A member is down only with none alive, none remaining and reinforcements_left below zero; a
// value of 0 still holds the group up. A failed check restarts the count, so down, up, down, down
// sets all_down_ on the fourth check. A group without members passes each check.
void CEnemyScene::CheckAllDown() {
  bool down = true;
  for (int i = 0; i < member_count_; ++i) {
    if (GetReinforcementsLeft(i) >= 0 || GetAlive(i) > 0 || GetRemaining(i) > 0) down = false;
  }
  if (!down) {
    down_checks_ = 0;
    return;
  }
  if (++down_checks_ >= 2) all_down_ = 1;
}

// The member counters stay as they are. With escaped_ cleared, the next Start takes the fresh path
// and refills them.
void CEnemyScene::Rewind() {
  started_ = all_down_ = escaped_ = 0;
  SetSpawning(false);
  down_checks_ = 0;
}

// Setting started_ on a group that never ran keeps ShouldStart from starting it later, unless it
// is marked escaped.
void CEnemyScene::End() {
  started_ = 1;
  SetSpawning(false);
}

// The lock orders the writers; readers take none and rely on the atomic for a whole value. Relaxed
// order promises nothing about other fields, so a reader must not infer one counter from another.
void CEnemyScene::SetSpawning(bool spawning) {
  spawning_lock_.Lock();
  spawning_.store(spawning ? 1 : 0, std::memory_order_relaxed);
  spawning_lock_.Unlock();
}

void CEnemyScene::SetDone(int slot, bool done) {
  if (!InRange(slot)) return;
  done_lock_.Lock();
  members_[slot].done.store(done ? 1 : 0, std::memory_order_relaxed);
  done_lock_.Unlock();
}

void CEnemyScene::SetRemaining(int slot, int32_t n) {
  if (!InRange(slot)) return;
  remaining_lock_.Lock();
  members_[slot].remaining.store(n, std::memory_order_relaxed);
  remaining_lock_.Unlock();
}

// Clearing all_down_ on a positive count makes UpdateGroups check a started group again after it
// had already gone down.
void CEnemyScene::SetAlive(int slot, int32_t n) {
  if (!InRange(slot)) return;
  alive_lock_.Lock();
  members_[slot].alive.store(n, std::memory_order_relaxed);
  if (n > 0) all_down_.store(0, std::memory_order_relaxed);
  alive_lock_.Unlock();
}

void CEnemyScene::SetReinforcementsLeft(int slot, int32_t n) {
  if (!InRange(slot)) return;
  reinforcements_lock_.Lock();
  members_[slot].reinforcements_left.store(n, std::memory_order_relaxed);
  reinforcements_lock_.Unlock();
}

void CEnemyScene::SetEscaped(bool escaped) {
  escaped_.store(escaped ? 1 : 0, std::memory_order_relaxed);
  if (escaped) SetSpawning(false);
}

int32_t CEnemyScene::GetCharacterId(int slot) const {
  return InRange(slot) ? members_[slot].character_id : 0;
}
int32_t CEnemyScene::GetVariant(int slot) const { return InRange(slot) ? members_[slot].variant : 0; }
bool CEnemyScene::IsVersus(int slot) const { return InRange(slot) && members_[slot].versus != 0; }
int32_t CEnemyScene::GetRemaining(int slot) const {
  return InRange(slot) ? members_[slot].remaining.load(std::memory_order_relaxed) : 0;
}
int32_t CEnemyScene::GetAlive(int slot) const {
  return InRange(slot) ? members_[slot].alive.load(std::memory_order_relaxed) : 0;
}
int32_t CEnemyScene::GetReinforcementsLeft(int slot) const {
  return InRange(slot) ? members_[slot].reinforcements_left.load(std::memory_order_relaxed) : 0;
}
bool CEnemyScene::IsDone(int slot) const {
  return InRange(slot) && members_[slot].done.load(std::memory_order_relaxed) != 0;
}
