#pragma once
// The stage's items: the common item package and the items placed or
// dropped on the stage.
//
// No item package is read yet: loading it asks for nothing and the stage
// has no item.
//
// Runs on MainThread.
#include <cstdint>

#include "system/vector_math.h"

class CTask;
class CEventCtrl;
class CFieldCtrl;

struct ItemBuildRecord {
  CFieldCtrl* field = nullptr;
  CEventCtrl* events = nullptr;
  void* reserved = nullptr;
};

class CItemCtrl {
 public:
  void Init();
  // Queues the common item package under the loader task.
  void LoadCommon(CTask* loader);
  void BuildCommon();
  void Build(const ItemBuildRecord& record);
  void ClearAll();
  void Release();

  void Update(float dt);

  // An item of the kind at the position (timeout 0: none; the pop-up, the
  // tag, whether it moves and its velocity (null: none), its value); the
  // item's index, -1 when none is made. Stand-in until the items are
  // built: none is made. Virtual so that the events' tests can record it.
  virtual ~CItemCtrl() = default;
  virtual int Spawn(int /*kind*/, const Float4& /*position*/, float /*timeout*/, int /*popup*/,
                    uint32_t /*tag*/, bool /*moving*/, const Float4* /*velocity*/, int /*value*/) {
    return -1;
  }

 private:
  ItemBuildRecord record_{};
};
