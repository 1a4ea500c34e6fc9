// The field built from an arbitrary field package as the stage builds it:
// the bytes are loaded into the field's slot, the field models, their
// touch chunks and the ground grid built, then the world-collision queries,
// the passes and both draws run over the field and the controller releases
// it. No more field models are built than the package has models; the
// chunks a query names are the store's; every height is a number.
#include <cmath>
#include <cstdint>
#include <vector>

#include "cast/sweep_query.h"
#include "fuzz/field_fuzz_rig.h"
#include "stage/field/field.h"
#include "stage/field/stage_field.h"
#include "stage_fuzz_memory.h"
#include "system/vector_math.h"

namespace {

using stage_fuzz::Check;

bool Ready() {
  static const bool ready = qv::test::SetupFieldFuzz();
  return ready;
}

constexpr size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Ready() || size > kMaxInput) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  CFieldCtrl field;
  field.Init();
  const char* why = nullptr;
  if (CatLoadFromMemory(field.GetFieldChunk(), GetGameMem()->FindArea("FIELD_MEM"), "field/fuzz.cat",
                        bytes.data(), bytes.size(), &why)) {
    const int models = CountSlotModels(field.GetFieldChunk(), nullptr);
    field.Build(nullptr, 0);
    Check(field.GetFieldModelCount() >= 0 && field.GetFieldModelCount() <= (models > 0 ? models : 0));
    if (const CField* first = field.GetFirstModel()) {
      for (int kind = 0; kind < 3; ++kind)
        Check(first->GetTouchChunkIndex(kind) < GetTouchPolyStore()->Count());
    }

    const Float4 points[] = {{0, 0, 0, 1}, {-50, 100, 50, 1}, {300, -20, -700, 1}, {1e6f, -1e6f, 3, 1}};
    for (const Float4& a : points) {
      int32_t attribute = 0;
      const float h = field.QueryGroundHeight(a, &attribute, false, false);
      Check(!std::isnan(h));
      CollisionHit list[8];
      field.CollectFieldFloors(list, 8, a, 1);
      Float4 position, normal;
      field.FindGroundPoint(a, &position, &normal, false, false);
      for (const Float4& b : points) {
        for (int kind = 0; kind < 3; ++kind) {
          CollisionHit hit;
          hit.Clear();
          field.HitField(&hit, a, b, a, kind, nullptr, 0);
        }
        SweepQuery move;
        move.Clear();
        move.Set(a, b, nullptr, 30.0f, 1, 0, 0, 0.0f);
        field.MoveWithCollision(&move, &position, &normal, nullptr, false, false);
      }
    }
    field.PostUpdateAll();
    Matrix44 identity;
    SetIdentityMatrix(&identity);
    field.DrawMain(identity, identity);
    field.DrawTranslucent(identity, identity);
  }
  field.Release();
  return 0;
}
