/*
 * Loads the event records of the stage and of its field package into one memory area and answers
 * queries about them. Load limits the two counts to what the data can hold, reserves the area and
 * has ReadBlock construct the events one after another. event_count_ covers just the constructed
 * ones, so a damaged block leaves a shorter but usable list. Start and Restart play the markers,
 * whose effect handles live in a slot array shared by the controller. Release destroys the events
 * before it gives their memory back.
 */
#include "stage/events/event_ctrl.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/cat_asset.h"
#include "cast/effect_request.h"
#include "effect/fx3_ctrl.h"
#include "game/scenes/stage_state.h"
#include "game/session_state.h"
#include "stage/field/stage_field.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

std::atomic<CEventCtrl*> g_current{nullptr};

constexpr const char* kDefaultArea = "EVT_OBJ_MEM";
// The fewest bytes a record takes: the name's length byte and the three
// f32 triples.
constexpr size_t kMinRecordBytes = 1 + 36;
// The beneficial statuses whose areas show their marker from the start.
constexpr int32_t kBeneficial[] = {0, 1, 2, 4, 6, 8};

// Rounds up to a multiple of 16: 20 becomes 32, and 16 stays 16.
size_t Align16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

int32_t ReadCount(const uint8_t* p) {
  int32_t n = 0;
  // The count may lie at any address, as behind the 9-byte header, so it is copied rather than
  // read through an int32_t pointer.
  std::memcpy(&n, p, 4);
  return n;
}

}  // namespace

// ------------------------------------------------------------------ CEvent

CEvent::CEvent() { ClearEventData(); }

void CEvent::ClearEventData() {
  consumed = busy = effect_running = 0;
  status_bits = 0;
  for (int32_t& p : params) p = -1;
  // The two hashes use 0 for none, unlike the other parameters, which use -1.
  params[kParamNameHash] = params[kParamBossHash] = 0;
  std::memset(adv_name, 0, sizeof adv_name);
  link_a.Clear();
  link_b.Clear();
  mission[0] = mission[1] = mission[2] = -1;
  end_link.Clear();
  effect_slot = -1;
}

void CEvent::Reset() {
  ClearEventData();
  CCast::Reset();
  ClearFlag(1);
}

void CEvent::Release() {
  ClearEventData();
  CCast::Release();
}

void CEvent::PostUpdate() {
  if (Kind() == kEventAreaGoal) AddStageMarker(5, PositionRef());
}

void CEvent::Setup(const EventLayoutRecord& r) {
  Float4 position = r.position;
  Float4 rotation = r.rotation;
  Float4 scale = r.scale;
  SetPosition(position);
  RotationRef() = rotation;
  ScaleRef() = scale;
  params[kParamKind] = r.kind;
  params[kParamNumber] = r.number;
  params[kParamA] = r.param_a;
  params[kParamB] = r.param_b;
  params[kParamNameHash] = r.name_hash;
  params[kParamWarpMode] = r.warp_mode;
  // Just the two boss event kinds carry a hash of their name; 0 marks the rest.
  params[kParamBossHash] =
      r.kind == kEventBossEvent1 || r.kind == kEventBossEvent2 ? static_cast<int32_t>(HashName(r.name)) : 0;
  std::memcpy(adv_name, r.adv_name, sizeof adv_name);
  // Ends the text even when the record fills the whole array.
  adv_name[sizeof adv_name - 1] = '\0';
  link_a = r.link_a;
  link_b = r.link_b;
  std::memcpy(mission, r.mission, sizeof mission);
  end_link = r.end_link;
  effect_slot = -1;
  if (link_a.kind == -1) status_bits |= 1;
  // Built after the links are copied from the record, since those copies would overwrite the
  // corners. Both links then hold the same area.
  BuildEventArea(r.position, r.rotation, r.scale, link_a.corners);
  std::memcpy(link_b.corners, link_a.corners, sizeof link_a.corners);
}

int32_t CEvent::GetParam(int i) const { return i >= 0 && i < kParams ? params[i] : 0; }

// -------------------------------------------------------------- CEventCtrl

CEventCtrl::~CEventCtrl() {
  // A failed exchange writes the value it found into its first argument, so a local copy of this
  // is passed. A different current controller is left in place.
  CEventCtrl* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

bool CEventCtrl::IsCurrentFlagSet(int flag) {
  const CEventCtrl* current = g_current.load();
  return current != nullptr && current->IsFlagSet(flag);
}

void CEventCtrl::Init() {
  // Clearing comes before publishing, so a reader that finds this controller does not see flags
  // from earlier use.
  ClearOwnData();
  g_current.store(this);
}

void CEventCtrl::ResetMissionCounters() {
  std::fill(std::begin(item_counts_), std::end(item_counts_), 0);
  for (EnemyEntry& e : enemy_table_) e = {};
  timer_running_ = 0;
  timer_elapsed_ = 0.0f;
}

// Forgets the pointers without destroying or freeing anything. Loaded events and their area must
// be released first, as Release does.
void CEventCtrl::ClearOwnData() {
  events_ = nullptr;
  candidates_ = nullptr;
  event_count_ = 0;
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  services_ = {};
  area_name_[0] = '\0';
  saved_pad_mode_ = 0;
  std::fill(std::begin(handles_), std::end(handles_), -1);
  flags_.store(0);
  state_applied_ = menu_armed_ = state_hit_ = menu_hit_ = 0;
  start_number_ = -1;
  cos_break_count_ = 0;
  ResetMissionCounters();
}

void CEventCtrl::LoadStage(const EventStageRecord& record, int field_variant) {
  if (field_variant < 0) field_variant = static_cast<int>(GetStageHeaderState().fieldNumber);
  Load(record, field_variant);
}

void CEventCtrl::Load(const EventStageRecord& record, int field_variant) {
  // Stored before the test for data, so the services are available even for a stage without event
  // records.
  services_ = record;
  start_number_ = -1;
  if (record.scene_data == nullptr) return;

  // The stage's block: i32 n1, then the records.
  const uint8_t* scene = record.scene_data;
  size_t scene_size = record.scene_data_size;
  int32_t n1 = scene_size >= 4 ? ReadCount(scene) : 0;
  // The field package's block, after its optional version header.
  const uint8_t* field = nullptr;
  int32_t field_size = 0;
  if (record.field != nullptr) field = GetCatData(record.field->GetFieldChunk(), "data", 0, &field_size);
  size_t field_skip = 0;
  int32_t n2 = 0;
  if (field != nullptr && field_size > 0) {
    const auto size = static_cast<size_t>(field_size);
    // The header is a length byte of 4, the text "Ver." and four more bytes, 9 in all. With it the
    // count lies at byte 9 and the records start at byte 13.
    if (size >= 9 && field[0] == 4 && std::memcmp(field + 1, "Ver.", 4) == 0) field_skip = 9;
    n2 = size >= field_skip + 4 ? ReadCount(field + field_skip) : 0;
  }
  // A count larger than its bytes can hold is cut to what they can.
  auto fit = [](int32_t n, size_t bytes, const char* what) {
    // A block of 100 bytes leaves 96 after its count, room for 2 records of at least 37 bytes. The
    // cut comes before the count sizes the memory, so a damaged count cannot demand a huge area.
    const size_t room = bytes >= 4 ? (bytes - 4) / kMinRecordBytes : 0;
    if (n < 0) n = 0;
    if (static_cast<size_t>(n) > room) {
      std::fprintf(stderr, "quorvale: the %s event block counts %d records where %zu fit; %zu are read\n",
                   what, static_cast<int>(n), room, room);
      n = static_cast<int32_t>(room);
    }
    return n;
  };
  n1 = fit(n1, scene_size, "stage's");
  // The subtraction cannot wrap: the skip is 9 only when the block has at least 9 bytes.
  n2 = field != nullptr ? fit(n2, static_cast<size_t>(field_size) - field_skip, "field's") : 0;
  const int n = n1 + n2;
  if (n <= 0) return;

  const char* area = record.area_name != nullptr ? record.area_name : kDefaultArea;
  std::snprintf(area_name_, sizeof area_name_, "%s", area);
  const size_t table_bytes = Align16(sizeof(CEvent*) * static_cast<size_t>(n));
  const size_t cast_table_bytes = Align16(sizeof(CCast*) * static_cast<size_t>(n));
  // Each event is rounded up separately, which reserves at least as much as the contiguous array
  // needs.
  const size_t event_bytes = Align16(sizeof(CEvent)) * static_cast<size_t>(n);
  CGameMem* mem = GetGameMem();
  mem->ReserveMain(area_name_, static_cast<int32_t>(table_bytes + cast_table_bytes + event_bytes), 16);
  void* table = mem->AllocInArea(area_name_, static_cast<int32_t>(table_bytes), 1);
  void* cast_table = mem->AllocInArea(area_name_, static_cast<int32_t>(cast_table_bytes), 1);
  void* events = mem->AllocInArea(area_name_, static_cast<int32_t>(event_bytes), 1);
  if (table == nullptr || cast_table == nullptr || events == nullptr) {
    std::fprintf(stderr, "quorvale: no room for %d stage events in \"%s\"\n", n, area_name_);
    // Giving the area back and clearing its name returns the controller to the unloaded state, so
    // Release does not free the area a second time.
    mem->ReleaseArea(area_name_);
    area_name_[0] = '\0';
    return;
  }
  candidates_ = static_cast<CEvent**>(table);
  events_ = static_cast<CEvent*>(events);
  std::memset(cast_table, 0, cast_table_bytes);
  // The cast table has to be handed over before ReadBlock, which registers each event as it is
  // built.
  Create(n, static_cast<CCast**>(cast_table), 0);

  // A stage block of fewer than 4 bytes counts nothing: its records would
  // start past its end.
  if (n1 > 0) ReadBlock(scene + 4, scene_size - 4, false, field_variant, n1);
  if (n2 > 0)
    ReadBlock(field + field_skip + 4, static_cast<size_t>(field_size) - field_skip - 4, true, field_variant,
              n2);
}

// Appends to the shared array, so field events follow those of the stage. Load ignores the result:
// a failure in the stage's block does not keep the field's block from being read.
bool CEventCtrl::ReadBlock(const uint8_t* data, size_t size, bool from_field, int32_t variant, int count) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  for (int i = 0; i < count; ++i) {
    EventLayoutRecord record;
    const uint8_t* next = ReadEventRecord(p, end, variant, &record);
    if (next == nullptr) {
      // The rest of a block cannot be found past a record that fails.
      std::fprintf(stderr, "quorvale: %s event record %d cannot be read; the block's last %d are dropped\n",
                   from_field ? "field" : "stage", i, count - i);
      return false;
    }
    p = next;
    // The area is raw memory, so the event is constructed in place; Release calls the destructor
    // explicitly to match.
    CEvent* event = new (&events_[event_count_]) CEvent();
    event->Reset();
    event->Setup(record);
    Register(event, event_count_);
    ++event_count_;
    // FindCosBreakTransform uses this count as the upper bound of the numbers it looks up.
    if (record.kind == kEventCosBreakPos) ++cos_break_count_;
  }
  return true;
}

CEvent* CEventCtrl::GetEvent(int i) const { return i >= 0 && i < event_count_ ? &events_[i] : nullptr; }

int CEventCtrl::GetEffectHandle(int i) const { return i >= 0 && i < kEffectHandles ? handles_[i] : -1; }

int CEventCtrl::PlayInRange(int first, int last, const EffectPlayRequest& request) {
  for (int i = first; i <= last; ++i) {
    if (handles_[i] != -1) continue;
    // Returns the slot, not the effect's handle. A failed play ends the search at once and leaves
    // the slot free.
    const int handle = GetFx3Ctrl()->Play(request);
    if (handle < 0) return -1;
    handles_[i] = handle;
    return i;
  }
  return -1;
}

void CEventCtrl::StopHandle(int slot, bool now) {
  if (slot < 0 || slot >= kEffectHandles || handles_[slot] < 0) return;
  if (now) {
    GetFx3Ctrl()->StopNow(handles_[slot], 1);
  } else {
    GetFx3Ctrl()->StopLetFinish(handles_[slot], 1);
  }
  // The slot is free at once, even when the effect was only told to finish and may still be
  // running.
  handles_[slot] = -1;
}

void CEventCtrl::PlayMarker(CEvent* event) {
  EffectPlayRequest request;
  request.Reset();
  request.effect_id = 0;
  request.position = event->PositionRef();
  request.rotation = event->RotationRef();
  request.scale = {1.0f, 1.0f, 1.0f, 1.0f};
  // Markers share slots 0 to 99, both included. When none is free or the effect fails to start,
  // the event keeps its old slot and running mark.
  const int slot = PlayInRange(0, 99, request);
  if (slot < 0) return;
  event->effect_slot = slot;
  event->effect_running = 1;
}

void CEventCtrl::StartMarkers() {
  for (int i = 0; i < event_count_; ++i) {
    CEvent* e = &events_[i];
    if (e->Kind() != kEventAreaState) continue;
    if (std::find(std::begin(kBeneficial), std::end(kBeneficial), e->params[CEvent::kParamA]) ==
        std::end(kBeneficial))
      continue;
    // A second link with a kind must pass its check before the marker is shown; a kind of -1 means
    // no such requirement.
    if (e->link_b.kind != -1 && CheckLink(e->link_b, nullptr) != 1) continue;
    PlayMarker(e);
  }
}

void CEventCtrl::Start() {
  StartMarkers();
  ClearFlag(kEventFlagCleared);
  ClearFlag(kEventFlagDown);
}

void CEventCtrl::ResetSpecialSlots() {
  std::fill(std::begin(slots_), std::end(slots_), nullptr);
  // Flags 0, 5, 9 and those from 13 up are left as they are.
  for (int flag : {1, 2, 3, 4, 6, 7, 8, 10, 11, 12}) ClearFlag(flag);
}

void CEventCtrl::Restart() {
  for (int i = 0; i < event_count_; ++i) {
    CEvent* e = &events_[i];
    e->consumed = e->busy = e->effect_running = 0;
    // The events drop their slot numbers here and the loop below stops the effects themselves.
    // Both must happen before StartMarkers, which fills the slots again.
    e->effect_slot = -1;
    e->end_link.elapsed = 0.0f;
  }
  for (int i = 0; i < kEffectHandles; ++i) StopHandle(i, true);
  state_applied_ = menu_armed_ = 0;
  ResetSpecialSlots();
  StartMarkers();
  ResetMissionCounters();
  ClearFlag(kEventFlagCleared);
  ClearFlag(kEventFlagDown);
}

void CEventCtrl::Release() {
  // Destruction needs event_count_ and the area still in place, so the area is released afterwards
  // and ClearOwnData, which wipes the count and the area's name, runs later still.
  for (int i = 0; i < event_count_; ++i) {
    events_[i].Release();
    events_[i].~CEvent();
  }
  CCasts::Release();
  if (area_name_[0] != '\0') GetGameMem()->ReleaseArea(area_name_);
  ClearOwnData();
  camera_manager_ = nullptr;
  CEventCtrl* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

// ------------------------------------------------------- flags and slots

void CEventCtrl::SetFlag(int flag) {
  // Numbers outside 0 to 31 are ignored, as shifting by them would be undefined. The atomic update
  // keeps changes to other flags made at the same time.
  if (flag >= 0 && flag < 32) flags_.fetch_or(1u << flag);
}
void CEventCtrl::ClearFlag(int flag) {
  if (flag >= 0 && flag < 32) flags_.fetch_and(~(1u << flag));
}
bool CEventCtrl::IsFlagSet(int flag) const {
  return flag >= 0 && flag < 32 && (flags_.load() >> flag & 1u) != 0;
}

void CEventCtrl::SetSlot(int i, CEvent* event) {
  if (i >= 0 && i < kSpecialSlots) slots_[i] = event;
}

void CEventCtrl::ResetSpecialEvent() {
  // Slot 5 is emptied only while the flag is set; otherwise its event stays.
  if (!IsFlagSet(kEventFlagFrozen)) return;
  slots_[5] = nullptr;
  ClearFlag(kEventFlagFrozen);
}

bool CEventCtrl::IsSpecialEventPending() const {
  return (IsFlagSet(kEventFlagSpecial6) || IsFlagSet(kEventFlagSpecial7)) && slots_[5] != nullptr &&
         slots_[5]->mission[0] != 4;
}

// ------------------------------------------------------------------ queries

bool CEventCtrl::FindStartTransform(Float4* position, Float4* rotation) const {
  return FindEventTransform(kEventStart, start_number_, position, rotation);
}

bool CEventCtrl::FindCosBreakTransform(const Float4& point, Float4* position, Float4* rotation) const {
  const CEvent* nearest = nullptr;
  float best = 0.0f;
  // Tries the numbers from 0 up to the count, skipping missing ones; of events with the same
  // number, the first loaded is used. An area containing the point wins at once, and otherwise the
  // nearest event does.
  for (int n = 0; n < cos_break_count_; ++n) {
    const CEvent* e = nullptr;
    for (int i = 0; i < event_count_ && e == nullptr; ++i) {
      if (events_[i].Kind() == kEventCosBreakPos && events_[i].params[CEvent::kParamNumber] == n)
        e = &events_[i];
    }
    if (e == nullptr) continue;
    CEvent* m = const_cast<CEvent*>(e);
    const Float4* c = e->link_a.corners;
    // Equal first and second corners mean the event has no extent, so it can win only by distance.
    const bool sized = c[0].x != c[1].x || c[0].y != c[1].y || c[0].z != c[1].z;
    if (sized && IsPointInEventArea(&point, c)) {
      *position = m->PositionRef();
      *rotation = m->RotationRef();
      return true;
    }
    const Float4& p = m->PositionRef();
    const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
    // Squared distances order the same as real ones, so no root is needed: offsets 3, 4 and 0 give
    // 25.
    const float d = dx * dx + dy * dy + dz * dz;
    if (nearest == nullptr || d < best) {
      nearest = e;
      best = d;
    }
  }
  if (nearest != nullptr) {
    *position = const_cast<CEvent*>(nearest)->PositionRef();
    *rotation = const_cast<CEvent*>(nearest)->RotationRef();
  } else {
    *position = *rotation = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  return cos_break_count_ > 0;
}

bool CEventCtrl::GetArea(Float4 corners[4], int kind, int number) const {
  for (int i = 0; i < event_count_; ++i) {
    const CEvent& e = events_[i];
    // A number of -1 accepts any event of the kind. The first match in load order is used, and
    // without one the corners stay unchanged.
    if (e.Kind() != kind || (number != -1 && e.params[CEvent::kParamNumber] != number)) continue;
    std::memcpy(corners, e.link_a.corners, sizeof e.link_a.corners);
    return true;
  }
  return false;
}

// The buffer must hold four corners for each of kMaxAreas areas; matches beyond that limit are
// left out.
int CEventCtrl::CollectAreas(Float4* buffer, int kind, int number) const {
  int count = 0;
  for (int i = 0; i < event_count_ && count < kMaxAreas; ++i) {
    const CEvent& e = events_[i];
    if (e.Kind() != kind || (number != -1 && e.params[CEvent::kParamNumber] != number)) continue;
    std::memcpy(buffer + 4 * count, e.link_a.corners, sizeof e.link_a.corners);
    ++count;
  }
  return count;
}

bool CEventCtrl::PointInAreas(int number, const Float4* point) const {
  // Sized for the most CollectAreas can write, so its limit and this array must change together.
  Float4 areas[kMaxAreas * 4];
  const int n = CollectAreas(areas, kEventAreaCheck, number);
  for (int i = 0; i < n; ++i) {
    if (IsPointInEventArea(point, areas + 4 * i)) return true;
  }
  return false;
}
