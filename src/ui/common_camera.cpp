#include "ui/common_camera.h"

#include "ui/common_ui.h"

namespace {

CCamera* HolderCamera() { return &GetCommonUi()->GetCamera(); }

CommonCameraQuery g_query = &HolderCamera;

}  // namespace

void SetCommonCameraQuery(CommonCameraQuery query) { g_query = query != nullptr ? query : &HolderCamera; }

CCamera* GetUiCameraRecord() {
  CCamera* camera = g_query();
  // A registered query that answers nothing must not leave the layers
  // without a camera.
  return camera != nullptr ? camera : HolderCamera();
}
