#pragma once
// The stage's field objects: doors, switches, breakables and the other
// objects of the stage's object data.
//
// No object is read yet: the stage has none.
//
// Runs on MainThread.
#include <cstddef>
#include <cstdint>

class CameraManager;
class CFieldCtrl;
class CItemCtrl;

struct FieldObjectBuildRecord {
  const uint8_t* layout = nullptr;
  size_t layout_size = 0;
  CameraManager* camera_manager = nullptr;
  CItemCtrl* items = nullptr;
  CFieldCtrl* field = nullptr;
};

class CFieldObjectCtrl {
 public:
  void Init();
  void Build(const FieldObjectBuildRecord& record);
  void Restart();
  void Release();

  void Update(float dt);

 private:
  FieldObjectBuildRecord record_{};
};
