// Placed-object records over arbitrary bytes: the first byte picks the
// family (0: a name limit of 31, 2: the event family, read as the stage
// events read it, 3 and 4: enemy groups read into a group as the stage's
// groups read them, from data of version 101 and 100, 5: field objects
// read as the field-object controller reads them, else a limit of 63),
// then records are read one after
// another until the data ends or a record fails. A record taken ends
// within the data and after its start, and its names end within their
// buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/scenes/stage_state.h"
#include "stage/ai/enemy_scene.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/stage_layout.h"

namespace {

const char* const kKinds[] = {"Start", "AreaCheck", "Area", "Warp", "Object"};
const LayoutSection kSections[] = {{"AppearOut", ReadAppearOutSection},
                                   {"AppearOut2", ReadAppearOut2Section},
                                   {"EndOut", ReadEndOutSection}};

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  const int name_max = data[0] == 0 ? kLayoutNameMax : kLayoutObjectNameMax;
  const StageLayoutFamily family{kKinds, 5, name_max, kSections, 3};
  const uint8_t* p = bytes.data();
  const uint8_t* end = p + bytes.size();
  if (data[0] == 2) {
    while (p != nullptr && p < end) {
      EventLayoutRecord record;
      const uint8_t* next = ReadEventRecord(p, end, 3, &record);
      if (next == nullptr) break;
      Check(next > p && next <= end);
      Check(std::strlen(record.adv_name) < sizeof record.adv_name);
      Check(record.kind >= -1 && record.kind < kEventKindCount);
      CEvent event;
      event.Reset();
      event.Setup(record);
      Check(event.Kind() == record.kind);
      p = next;
    }
    return 0;
  }
  if (data[0] == 3 || data[0] == 4) {
    SetStageDataVersion(data[0] == 3 ? 101 : 100);
    for (int index = 0; p != nullptr && p < end; ++index) {
      CEnemyScene group;
      group.Reset();
      const uint8_t* next = group.Parse(p, end, index);
      if (next == nullptr) break;
      Check(next > p && next <= end);
      Check(group.GetMemberCount() >= 0 && group.GetMemberCount() <= kEnemyGroupMembers);
      Check(group.GetKind() >= -1 && group.GetKind() <= kEnemyGroupBoss);
      Check(group.GetRecordIndex() == index);
      for (int m = 0; m < group.GetMemberCount(); ++m) Check(group.GetRemaining(m) > 0);
      group.CheckAllDown();
      p = next;
    }
    SetStageDataVersion(0);
    return 0;
  }
  if (data[0] == 5) {
    while (p != nullptr && p < end) {
      FieldObjectLayout layout;
      layout.camera_manager = nullptr;
      layout.items = nullptr;
      layout.field = nullptr;
      layout.ClearRecord();
      FieldObjectParams params;
      params.Clear();
      char name[FieldObjectNameTable::kNameBytes];
      const uint8_t* next = CFieldObjectCtrl::ParseObject(p, end, &layout, &params, name);
      if (next == nullptr) break;
      Check(next > p && next <= end);
      Check(std::memchr(name, 0, sizeof name) != nullptr);
      Check(params.break_kind >= -1 && params.break_kind <= 3);
      Check(params.effect_index >= -1 && params.effect_index <= 1);
      p = next;
    }
    return 0;
  }
  while (p != nullptr && p < end) {
    StageLayoutRecord record;
    const uint8_t* next = ReadStageLayoutRecord(p, end, family, &record);
    if (next == nullptr) break;
    Check(next > p && next <= end);
    Check(std::strlen(record.name) <= static_cast<size_t>(name_max));
    Check(std::memchr(record.link_a.flag_name, 0, sizeof record.link_a.flag_name) != nullptr);
    Check(std::memchr(record.link_b.flag_name, 0, sizeof record.link_b.flag_name) != nullptr);
    Check(std::memchr(record.end_link.flag_name, 0, sizeof record.end_link.flag_name) != nullptr);
    Check(record.kind >= -1 && record.kind < 5);
    SetRecordEventArea(&record);
    IsPointInEventArea(&record.position, record.link_a.corners);
    p = next;
  }
  return 0;
}
