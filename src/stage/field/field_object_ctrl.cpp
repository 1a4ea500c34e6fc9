#include "stage/field/field_object_ctrl.h"

#include "chara/stage_services.h"
#include "stage/field/collision_math.h"

using namespace collision_math;

namespace {

constexpr float kGroundFloor = -65536.0f;

}  // namespace

void CFieldObjectCtrl::Init() {
  record_ = {};
  SetCollisionObjects(nullptr, 0, nullptr, 0);
}

void CFieldObjectCtrl::Build(const FieldObjectBuildRecord& record) { record_ = record; }

void CFieldObjectCtrl::Restart() {}

void CFieldObjectCtrl::Release() {
  record_ = {};
  SetCollisionObjects(nullptr, 0, nullptr, 0);
}

void CFieldObjectCtrl::SetCollisionObjects(const FieldObjectCollision* objects, int count,
                                           const GroundGrid* grids, int grid_count) {
  objects_ = objects;
  object_count_ = objects != nullptr && count > 0 ? count : 0;
  grids_ = grids;
  grid_count_ = grids != nullptr && grid_count > 0 ? grid_count : 0;
}

bool CFieldObjectCtrl::TakesPart(const FieldObjectCollision& object, int index, bool restricted,
                                 bool restricted_only, const Float4& point) const {
  if (!object.exists || !object.collision_on || index < 0) return false;
  if (restricted_only && !restricted) return false;
  return object.bounds_min.x <= point.x && point.x < object.bounds_max.x && object.bounds_min.z <= point.z &&
         point.z < object.bounds_max.z;
}

float CFieldObjectCtrl::GetGroundHeight(const Float4& point, int32_t* attribute, const Float4*,
                                        bool restricted_only) const {
  float best = kNoGround;
  for (int i = 0; i < object_count_; ++i) {
    const FieldObjectCollision& object = objects_[i];
    if (!TakesPart(object, object.grid, object.grid_restricted, restricted_only, point)) continue;
    if (object.grid >= grid_count_ || !grids_[object.grid].IsLoaded()) continue;
    const float h = grids_[object.grid].GetHeightAt(point, attribute, &object.world);
    if (h >= kGroundFloor && h > best) best = h;
  }
  return best;
}

void CFieldObjectCtrl::HitObjects(CollisionHit* hit, const Float4& from, const Float4& to,
                                  const Float4& reference, int kind, const SweepQuery* move,
                                  uint32_t exclude_mask, const Float4*, bool restricted_only) const {
  hit->bHit = 0;
  if (kind < 0 || kind > 2) return;
  const float radius = move != nullptr ? move->fRadius : 50.0f;
  const bool single_ray = move != nullptr && move->bCoarse != 0;
  TouchPolyStore* store = GetTouchPolyStore();
  CollisionHit candidate;
  for (int i = 0; i < object_count_; ++i) {
    const FieldObjectCollision& object = objects_[i];
    const int index = object.touch_chunk[kind];
    if (!TakesPart(object, index, object.touch_restricted[kind], restricted_only, reference)) continue;
    ChunkSpace space;
    if (!store->SetChunkMatrix(object.world, index, &space)) continue;
    if (kind == kTouchWalls) {
      store->HitWall(&candidate, from, to, radius, index, exclude_mask, single_ray, &space);
    } else if (kind == kTouchCeilings) {
      store->HitCeiling(&candidate, from, to, index, &space);
    } else {
      store->HitGround(&candidate, from, to, index, &space);
    }
    if (candidate.bHit == 0) continue;
    if (hit->bHit == 0 ||
        DistanceSquared(candidate.vStop, reference) < DistanceSquared(hit->vStop, reference)) {
      *hit = candidate;
    }
  }
}

void CFieldObjectCtrl::CollectFloors(CollisionHit* list, int capacity, const Float4& point, int mode,
                                     bool restricted_only) const {
  if (list == nullptr || capacity <= 0) return;
  list[0].bHit = 0;
  TouchPolyStore* store = GetTouchPolyStore();
  for (int i = 0; i < object_count_; ++i) {
    const FieldObjectCollision& object = objects_[i];
    const int index = object.touch_chunk[kTouchGround];
    if (!TakesPart(object, index, object.touch_restricted[kTouchGround], restricted_only, point)) continue;
    ChunkSpace space;
    if (!store->SetChunkMatrix(object.world, index, &space)) continue;
    const int count = mode == 0 ? store->CollectBelow(list, capacity, point, index, &space)
                                : store->CollectBelowAndAbove(list, capacity, point, index, &space);
    TouchPolyStore::SortHits(list, count);
    if (list[0].bHit != 0) return;
  }
}
