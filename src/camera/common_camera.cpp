/*
 * Hands out the common UI's own camera, not a copy.
 */
#include "camera/common_camera.h"

#include "ui/common_ui.h"

CCamera* GetCommonCameraRecord() { return &GetCommonUi()->GetCamera(); }
