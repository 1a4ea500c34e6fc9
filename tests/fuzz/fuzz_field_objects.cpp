// The field objects built from an arbitrary object block (an i32 count,
// then the records) as the stage builds them, over a package of object
// models in the field's common slot (field_fuzz_rig.h). No more objects
// are built than the block counts and the pool holds, each on a grid of
// the build's names and on chunks of the store; then the world-collision
// walks, the events' passes and a restart run over them, and the
// controller releases its areas.
#include <cstdint>
#include <cstring>
#include <vector>

#include "cast/cast_ctrl.h"
#include "cast/sweep_query.h"
#include "fuzz/field_fuzz_rig.h"
#include "stage/events/event_ctrl.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/stage_field.h"
#include "stage_fuzz_memory.h"

namespace {

using stage_fuzz::Check;

CFieldCtrl* Field() {
  static CFieldCtrl* field = [] {
    if (!qv::test::SetupFieldFuzz()) return static_cast<CFieldCtrl*>(nullptr);
    static CFieldCtrl ctrl;
    ctrl.Init();
    static const std::vector<uint8_t> bytes = qv::test::BuildFieldPackage(qv::test::FieldFuzzObjectPackage());
    const char* why = nullptr;
    if (!CatLoadFromMemory(ctrl.GetCommonChunk(), GetGameMem()->FindArea("FIELD_COM_MEM"), "objects.cat",
                           bytes.data(), bytes.size(), &why))
      return static_cast<CFieldCtrl*>(nullptr);
    BuildCatObjects(ctrl.GetCommonChunk());
    GetCastList(0)->Create(64, nullptr, 0);
    return &ctrl;
  }();
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFieldCtrl* field = Field();
  if (field == nullptr) return 0;
  // An exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> block(data, data + size);
  // The field's build empties the store before the objects add theirs.
  GetTouchPolyStore()->Clear();
  CFieldObjectCtrl objects;
  objects.Init();
  objects.Build(FieldObjectBuildRecord{block.data(), block.size(), nullptr, nullptr, field});

  int32_t counted = 0;
  if (block.size() >= 4) std::memcpy(&counted, block.data(), 4);
  Check(objects.GetPoolCount() >= 0 && objects.GetPoolCount() <= (counted > 0 ? counted : 0));
  Check(objects.GetBuiltCount() <= objects.GetPoolCount());
  Check(objects.GetNameCount() <= FieldObjectNameTable::kMaxNames);
  for (int i = 0; i < objects.GetObjectCount(); ++i) {
    FieldObjectCollision c;
    if (!objects.GetCollision(i, &c)) continue;
    Check(c.grid < objects.GetNameCount());
    for (int32_t chunk : c.touch_chunk) Check(chunk < GetTouchPolyStore()->Count());
  }

  const Float4 points[] = {{0, 0, 0, 1}, {-50, 100, 50, 1}, {1e6f, -1e6f, 3, 1}};
  CEventCtrl events;
  events.Init();
  events.Load(EventStageRecord{}, 0);
  for (const Float4& a : points) {
    int32_t attribute = 0;
    objects.GetGroundHeight(a, &attribute, nullptr, false);
    objects.GetGroundHeight(a, &attribute, nullptr, true);
    CollisionHit list[8];
    objects.CollectFloors(list, 8, a, 1, false);
    for (const Float4& b : points) {
      for (int kind = 0; kind < 3; ++kind) {
        CollisionHit hit;
        hit.Clear();
        objects.HitObjects(&hit, a, b, a, kind, nullptr, 0, nullptr, false);
      }
    }
    objects.UpdateEnd(&a, &events);
    objects.UpdateAppear(&a, &events);
    objects.Update(1.0f);
  }
  GetCastList(0)->ClearList();
  objects.Restart();
  objects.Release();
  events.Release();
  return 0;
}
