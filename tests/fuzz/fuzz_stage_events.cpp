// The stage events read from arbitrary blocks as the stage loads them: the
// stage's block and the field package's "data" entry. The input is a flags
// byte (bit 0: the field package is there; bits 1-3: the field variant),
// a little-endian u32 length, that many bytes of the stage's block (cut at
// the input's end), and the rest as the "data" entry. No more events are
// made than both blocks count, each of a known kind; then the queries the
// stage makes run over them and the controller releases its area.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/cat_asset.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage_fuzz_memory.h"
#include "support/cat_writer.h"

namespace {

using stage_fuzz::Check;

// A field package holding the one "data" entry, as the field's slot
// holds it after its load.
bool LoadFieldData(CFieldCtrl* field, const std::vector<uint8_t>& entry) {
  qv::test::CatGroup group;
  group.type = 9;
  group.entryNames = true;
  group.entries.push_back(qv::test::CatEntry::Bytes("data", entry));
  qv::test::CatPlan plan;
  plan.groups.push_back(group);
  plan.names.present = true;
  const std::vector<uint8_t> bytes = qv::test::CatBytes(plan);
  const char* why = nullptr;
  return CatLoadFromMemory(field->GetFieldChunk(), GetGameMem()->FindArea("FIELD_MEM"), "field/fuzz.cat",
                           bytes.data(), bytes.size(), &why);
}

int32_t CountOf(const std::vector<uint8_t>& block, size_t skip) {
  int32_t n = 0;
  if (block.size() >= skip + 4) std::memcpy(&n, block.data() + skip, 4);
  return std::max<int32_t>(n, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!stage_fuzz::MemoryReady() || size < 5) return 0;
  const uint8_t flags = data[0];
  uint32_t length;
  std::memcpy(&length, data + 1, 4);
  const size_t scene_size = std::min<size_t>(length, size - 5);
  // Exact-size copies, so any read past either end is caught.
  const std::vector<uint8_t> scene(data + 5, data + 5 + scene_size);
  const std::vector<uint8_t> entry(data + 5 + scene_size, data + size);
  const bool with_field = (flags & 1) != 0;

  CFieldCtrl field;
  field.Init();
  if (with_field && !LoadFieldData(&field, entry)) {
    field.Release();
    return 0;
  }
  CEventCtrl events;
  events.Init();
  EventStageRecord record;
  record.scene_data = scene.data();
  record.scene_data_size = scene.size();
  record.area_name = "EVT_FUZZ_MEM";
  record.field = with_field ? &field : nullptr;
  events.Load(record, (flags >> 1) & 7);

  const bool versioned = entry.size() >= 9 && entry[0] == 4 && std::memcmp(entry.data() + 1, "Ver.", 4) == 0;
  const int64_t counted =
      static_cast<int64_t>(CountOf(scene, 0)) + (with_field ? CountOf(entry, versioned ? 9 : 0) : 0);
  Check(events.GetEventCount() >= 0 && events.GetEventCount() <= counted);
  int cos_breaks = 0;
  for (int i = 0; i < events.GetEventCount(); ++i) {
    const CEvent* event = events.GetEvent(i);
    Check(event != nullptr);
    Check(event->Kind() >= -1 && event->Kind() < kEventKindCount);
    Check(std::memchr(event->adv_name, 0, sizeof event->adv_name) != nullptr);
    if (event->Kind() == kEventCosBreakPos) ++cos_breaks;
  }
  Check(events.GetCosBreakCount() == cos_breaks);
  Check(events.GetEvent(events.GetEventCount()) == nullptr);

  Float4 position, rotation;
  events.FindStartTransform(&position, &rotation);
  events.FindCosBreakTransform({0, 0, 0, 1}, &position, &rotation);
  Float4 areas[CEventCtrl::kMaxAreas * 4];
  for (int kind = 0; kind < kEventKindCount; ++kind) {
    Check(events.CollectAreas(areas, kind, -1) <= CEventCtrl::kMaxAreas);
    events.GetArea(areas, kind, -1);
  }
  events.GetBossEventName();
  events.Release();
  field.Release();
  return 0;
}
