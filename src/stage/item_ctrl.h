#pragma once
// The stage's items: the common item package and the items placed or
// dropped on the stage.
//
// No item package is read yet: loading it asks for nothing and the stage
// has no item.
//
// Runs on MainThread.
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

 private:
  ItemBuildRecord record_{};
};
